/*
 * Exercises macro variables from both sides: values are set mostly through whole command lines, as
 * a script would, then read back as text and often compared with the editor state behind them.
 * System variables start with $, user variables with %, and &ind takes a name from another value.
 * Tests that must avoid the side effects of a command line locate and assign a variable directly
 * or call the set command at the keyboard. An unknown name reads as "ERROR", while a known
 * variable without a value reads as empty text.
 */
#include "macro/variables.h"

#include <cstring>
#include <string>

#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "host/fake/general_heap.h"
#include "keys/key_macro.h"
#include "keys/prompts.h"
#include "macro/macro_fixture.h"
#include "macro/scripts.h"
#include "macro/values.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"
#include "search/search.h"

namespace {

class Variables : public MacroTest {
protected:
    int run(const std::string& line) { return run_command_line(line.c_str()); }
    // Reads without running a command line, so $status still shows the last run. The result is
    // copied into a string that outlives later reads.
    std::string read(const char* token) { return value_of(token); }
};

TEST_F(Variables, SystemVariablesRoundTrip) {
    struct Case {
        const char* name;
        const char* value;
        const char* read_back;
    } cases[] = {
        {"$fillcol", "60", "60"},      {"$asave", "100", "100"},       {"$acount", "5", "5"},
        {"$lastkey", "65", "65"},      {"$seed", "17", "17"},          {"$tpause", "3", "3"},
        {"$gmode", "9", "9"},          {"$cmode", "8", "8"},           {"$discmd", "FALSE", "FALSE"},
        {"$disinp", "0", "FALSE"},     {"$flicker", "TRUE", "TRUE"},   {"$debug", "1", "TRUE"},
        {"$search", "abc", "abc"},      {"$replace", "xyz", "xyz"},
        {"$cbufname", "renamed", "renamed"}, {"$cfname", "file.txt", "file.txt"},
        {"$curwidth", "60", "60"},     {"$fillcol", "70000", "4464"},
    };
    // Set and read happen in the same pass because $fillcol appears twice. Its last row wraps to
    // 16 bits, 70000 - 65536 = 4464, and that value is the one left for the checks below.
    for (const Case& c : cases) {
        EXPECT_EQ(run(std::string("set ") + c.name + " " + c.value), TRUE) << c.name;
        EXPECT_EQ(read(c.name), c.read_back) << c.name;
    }
    EXPECT_EQ(fill_column, 4464);
    EXPECT_EQ(autosave_interval, 100);
    EXPECT_EQ(last_key, 65);
    EXPECT_EQ(random_seed, 17);
    EXPECT_EQ(global_modes, 9);
    EXPECT_EQ(current_buffer->modes, MODE_EXACT);
    EXPECT_FALSE(display_commands);
    EXPECT_FALSE(display_input);
    EXPECT_TRUE(avoid_flicker);
    // Setting $search also has to refresh the reversed copy of the pattern.
    EXPECT_STREQ(reversed_pattern, "cba");
    EXPECT_STREQ(current_buffer->name, "renamed");
    EXPECT_EQ(terminal.columns, 60);
    EXPECT_TRUE(current_window->update_flags & UPDATE_MODE_LINE);
}

TEST_F(Variables, NamesAreCaseSensitive) {
    EXPECT_EQ(read("$FILLCOL"), "ERROR");
    EXPECT_EQ(read("$fillcol"), "72");
    EXPECT_EQ(run("set %Count 1"), TRUE);
    EXPECT_EQ(read("%count"), "ERROR");
    EXPECT_EQ(read("%Count"), "1");
    EXPECT_EQ(run("set $FILLCOL 5"), FALSE);
    EXPECT_EQ(message(), "%No such variable as '$FILLCOL'");
}

TEST_F(Variables, ReadOnlyVariablesIgnoreSetting) {
    set_text("abc\n");
    for (const char* name : {"$version", "$progname", "$ram", "$match", "$kill", "$pending", "$lwidth"}) {
        std::string before = read(name);
        // Setting a read-only variable reports success and changes nothing, so a script is not
        // stopped by it.
        EXPECT_EQ(run(std::string("set ") + name + " 99"), TRUE) << name;
        EXPECT_EQ(read(name), before) << name;
    }
    EXPECT_EQ(read("$version"), "3.9x");
    EXPECT_EQ(read("$progname"), "QuelmWrite");
    EXPECT_EQ(read("$ram"), "0");
    EXPECT_EQ(read("$lwidth"), "3");
    EXPECT_EQ(read("$pending"), "FALSE");
    EXPECT_EQ(buffer_text(), "abc\n");
}

TEST_F(Variables, StatusFollowsTheLastCommandLine) {
    set_text("a\n");
    EXPECT_EQ(run("backward-character"), FALSE);
    EXPECT_EQ(read("$status"), "FALSE");
    EXPECT_EQ(run("forward-character"), TRUE);
    EXPECT_EQ(read("$status"), "TRUE");
    EXPECT_EQ(run("abort-command"), ABORTED);
    // ABORTED is kept as the command status, but $status has only two words for it and shows
    // "TRUE".
    EXPECT_EQ(command_status, ABORTED);
    EXPECT_EQ(read("$status"), "TRUE");
    // Setting it works, though the set command's own status follows at once.
    VariableRef status;
    locate_variable("$status", status);
    EXPECT_EQ(assign_variable(status, "FALSE"), TRUE);
    EXPECT_EQ(read("$status"), "FALSE");
}

TEST_F(Variables, AllSlotsNamedRefusesANewName) {
    // Every slot must be free at the start, or this loop would run out early. Once all are taken a
    // new name fails, while %v7 can still be set because it already owns a slot.
    for (int i = 0; i < USER_VARIABLE_COUNT; ++i)
        ASSERT_EQ(run("set %v" + std::to_string(i) + " " + std::to_string(i)), TRUE) << i;
    EXPECT_EQ(run("set %new 1"), FALSE);
    EXPECT_EQ(message(), "%No such variable as '%new'");
    EXPECT_EQ(run("set %v7 seven"), TRUE);
    EXPECT_EQ(read("%v7"), "seven");
    EXPECT_EQ(read("%v254"), "254");
}

TEST_F(Variables, UserNamesThatCannotBeSlotsAreRefused) {
    EXPECT_EQ(run("set %abcdefghij 1"), TRUE);  // ten characters fit
    EXPECT_EQ(read("%abcdefghij"), "1");
    // Eleven characters after the % are refused, not cut to ten, so this cannot overwrite
    // %abcdefghij.
    EXPECT_EQ(run("set %abcdefghijk 2"), FALSE);
    EXPECT_EQ(read("%abcdefghijk"), "ERROR");
    EXPECT_EQ(run("set % 3"), FALSE);
    EXPECT_EQ(read("%"), "ERROR");
}

TEST_F(Variables, CurrentCharacter) {
    set_text("abc\n");
    // At the end of a line the current character is the line break, 10, and the end of the buffer
    // reads the same.
    set_point(0, 3);
    EXPECT_EQ(read("$curchar"), "10");
    set_point(1, 0);
    EXPECT_EQ(read("$curchar"), "10");
    set_point(0, 1);
    EXPECT_EQ(read("$curchar"), "98");
    EXPECT_EQ(run("set $curchar 65"), TRUE);
    EXPECT_EQ(buffer_text(), "aAc\n");
    EXPECT_EQ(point(), std::make_pair(0, 1));
    // Storing 10 replaces the A with a real line break, splitting the line in two.
    EXPECT_EQ(run("set $curchar 10"), TRUE);
    EXPECT_EQ(buffer_text(), "a\nc\n");
}

TEST_F(Variables, KillReadsTheStartOfTheKillText) {
    for (int i = 0; i < 300; ++i) append_to_kill_buffer('a' + i % 26);
    std::string kill = read("$kill");
    // Only the first 127 of the 300 characters are returned.
    ASSERT_EQ(kill.size(), 127u);
    EXPECT_EQ(kill.substr(0, 3), "abc");
    clear_kill_buffer();
    EXPECT_EQ(read("$kill"), "");
    for (char c : std::string("line one\ntwo")) append_to_kill_buffer(c);
    EXPECT_EQ(read("$kill"), "line one\ntwo");
    // A zero byte ends the text that is read, so the z after it does not show.
    append_to_kill_buffer('\0');
    append_to_kill_buffer('z');
    EXPECT_EQ(read("$kill"), "line one\ntwo");
}

TEST_F(Variables, PointMeasures) {
    set_text("one\n\ttwo\nthree\n");
    set_point(1, 0);
    EXPECT_EQ(read("$curline"), "2");
    // The width counts characters, with the tab as one: 1 + 3 = 4. $curcol counts screen columns,
    // so column 8, just past the tab, is offset 1.
    EXPECT_EQ(read("$lwidth"), "4");
    EXPECT_EQ(read("$line"), "\ttwo");
    EXPECT_EQ(read("$cwline"), "2");
    EXPECT_EQ(read("$pagelen"), std::to_string(terminal.last_row + 1));
    EXPECT_EQ(read("$wline"), std::to_string(current_window->rows));
    EXPECT_EQ(run("set $curcol 8"), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 1));
    EXPECT_EQ(read("$curcol"), "8");
    EXPECT_EQ(run("set $curline 3"), TRUE);
    EXPECT_EQ(point(), std::make_pair(2, 0));
    EXPECT_EQ(run("set $cwline 1"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_EQ(run("set $line \"new text\""), TRUE);
    EXPECT_EQ(buffer_text(), "new text\n\ttwo\nthree\n");
    // Lines count from 1, so 0 is refused.
    EXPECT_EQ(run("set $curline 0"), FALSE);
}

TEST_F(Variables, LongPointLineIsMeasuredWhole) {
    set_text(std::string(40000, 'x') + "\n");
    set_point(0, 0);
    // 40000 is above the 16-bit maximum of 32767 and must not come back wrapped as -25536. The
    // text itself is still cut to 127 characters.
    EXPECT_EQ(read("$lwidth"), "40000");
    EXPECT_EQ(read("$line"), std::string(127, 'x'));
}

// Read in a script's every loop, the variable takes nothing from the general heap,
// which may be exhausted when the host's is not.
TEST_F(Variables, PointLineIsReadWithoutTheGeneralHeap) {
    set_text(std::string(300, 'y') + "\n");
    set_point(0, 0);
    // The argument reader takes its next token from here, so no command line has to run.
    command_line_rest = "$line";
    char value[STRING_SIZE];
    // Watching covers just this one call, which keeps the strings built by the test itself out of
    // the count.
    host::general_heap().watching = true;
    read_macro_argument(value);
    host::general_heap().watching = false;
    command_line_rest = "";
    EXPECT_EQ(host::general_heap().counted, 0);
    EXPECT_EQ(std::string(value), std::string(127, 'y'));
}

TEST_F(Variables, TargetGivesBackGoalColumnAndLineMotion) {
    last_command_flags = LINE_MOTION_FLAG;
    goal_column = 12;
    EXPECT_EQ(read("$target"), "12");
    last_command_flags = 0;
    // Both flag words are cleared first, so the flag found afterwards can only come from the
    // assignment. Reading looks at the last command's flags, setting marks the current one.
    this_command_flags = 0;
    VariableRef target;
    locate_variable("$target", target);
    EXPECT_EQ(assign_variable(target, "7"), TRUE);
    EXPECT_EQ(goal_column, 7);
    EXPECT_EQ(this_command_flags, LINE_MOTION_FLAG);
}

TEST_F(Variables, RestrictedModeKeepsTheFileName) {
    std::strcpy(current_buffer->file_name, "notes.txt");
    restricted = true;
    int beeps = pc().beeps;
    EXPECT_EQ(run("set $cfname /etc/passwd"), FALSE);
    EXPECT_EQ(message(), "[That command is RESTRICTED]");
    // One beep more than before: the refusal is audible as well as shown. The buffer name is not
    // covered by the restriction.
    EXPECT_EQ(pc().beeps, beeps + 1);
    EXPECT_STREQ(current_buffer->file_name, "notes.txt");
    EXPECT_EQ(run("set $cbufname other"), TRUE);
}

TEST_F(Variables, PaletteKeepsItsFirst48Characters) {
    std::string long_value(60, 'p');
    // The surplus 12 characters are dropped silently and the command still succeeds.
    EXPECT_EQ(run("set $palette " + long_value), TRUE);
    EXPECT_EQ(read("$palette"), std::string(48, 'p'));
}

TEST_F(Variables, IndirectNames) {
    // The quotes store the name %x itself as text. &ind then reads %name, gets "%x" and sets that
    // variable.
    EXPECT_EQ(run("set %name \"%x\""), TRUE);
    EXPECT_EQ(run("set &ind %name 5"), TRUE);
    EXPECT_EQ(read("%x"), "5");
    EXPECT_EQ(run("set %p \"%name\""), TRUE);
    EXPECT_EQ(run("set &ind &ind %p 6"), TRUE);  // %p names %name, which names %x
    EXPECT_EQ(read("%x"), "6");
    // With no token after it, &ind has no name to resolve and the command fails.
    EXPECT_EQ(run("set &ind"), FALSE);
}

TEST_F(Variables, ArgumentIsTheValue) {
    // The numeric argument stands in for the missing value, so no value token follows the name.
    EXPECT_EQ(run("7 set %y"), TRUE);
    EXPECT_EQ(read("%y"), "7");
}

TEST_F(Variables, SetAtTheKeyboard) {
    // Called directly, the command prompts for name and value. The value prompt takes blanks
    // without quotes.
    pc().type("%k\rhello world\r");
    EXPECT_EQ(set_variable(FALSE, 1), TRUE);
    EXPECT_EQ(read("%k"), "hello world");
    // The name prompt has room for nine characters.
    pc().type("%123456789xyz\rv\r");
    EXPECT_EQ(set_variable(FALSE, 1), TRUE);
    // The nine characters include the %, so the name is cut to % and eight digits, shorter than a
    // command line allows.
    EXPECT_EQ(read("%12345678"), "v");
    pc().type("\r");
    EXPECT_EQ(set_variable(FALSE, 1), FALSE);
    // No command line runs, so there is no token for an indirect name to take.
    pc().type("&ind\r");
    EXPECT_EQ(set_variable(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "%No such variable as '&ind'");
    // A refused value leaves the new variable without one.
    pc().type("%fresh\r\x07");
    EXPECT_EQ(set_variable(FALSE, 1), ABORTED);
    // Empty text, not "ERROR", shows that the name was entered before the value was asked for.
    EXPECT_EQ(read("%fresh"), "");
}

TEST_F(Variables, NoMemoryLeavesTheVariableWithoutAValue) {
    EXPECT_EQ(run("set %m old"), TRUE);
    // Makes the next allocation fail. The old value is lost by then, but the variable keeps its
    // name and can be set again.
    pc().fail_allocations = 1;
    EXPECT_EQ(run("set %m new"), FALSE);
    EXPECT_EQ(read("%m"), "");
    EXPECT_EQ(run("set %m again"), TRUE);
    EXPECT_EQ(read("%m"), "again");
}

TEST_F(Variables, ResetFreesTheValues) {
    long before = pc().live_allocations;
    EXPECT_EQ(run("set %a 1"), TRUE);
    // A value costs one allocation, counted from a baseline because the fixture may hold others.
    // Resetting frees it and forgets the name too, hence "ERROR" below.
    EXPECT_EQ(pc().live_allocations, before + 1);
    reset_variables();
    EXPECT_EQ(pc().live_allocations, before);
    EXPECT_EQ(read("%a"), "ERROR");
}

}  // namespace
