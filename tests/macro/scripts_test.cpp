/*
 * Checks the script interpreter, from single command lines to whole buffers with conditions,
 * loops, labels and macro storage. A line is run by run_command_line; run_script_buffer copies a
 * buffer's lines, pairs its loops and then steps through them, and a failing line ends the run.
 * Skipping, the label sought, macro storage and nesting depth live in globals, so several tests
 * check that they are back to rest afterwards. What ran is seen from user variables, where "ERROR"
 * means not set.
 */
#include "macro/scripts.h"

#include <cstring>
#include <string>

#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "macro/macro_fixture.h"
#include "macro/values.h"
#include "macro/variables.h"
#include "screen/message_line.h"

namespace {

class Scripts : public MacroTest {
protected:
    // Runs the lines as the script of the buffer "script".
    int run_script(const std::string& lines) {
        // Each call refills the same buffer "script", whose name also appears in the loop error
        // messages.
        script_ = make_buffer("script", lines);
        return run_script_buffer(script_);
    }
    std::string var(const char* name) { return user_variable_value(name); }
    Buffer* script_ = nullptr;
};

TEST_F(Scripts, CountPrefixAndCommandName) {
    set_text("abcdef\n");
    EXPECT_EQ(run_command_line("3 forward-character"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 3));
    // The count is a token like others and may come from a variable or a function: &sub 5 4 makes
    // 1. The command name may come from a variable too.
    EXPECT_EQ(run_command_line("set %n 2"), TRUE);
    EXPECT_EQ(run_command_line("%n forward-character"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 5));
    EXPECT_EQ(run_command_line("&sub 5 4 backward-character"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 4));
    EXPECT_EQ(run_command_line("set %cmd forward-character"), TRUE);
    EXPECT_EQ(run_command_line("%cmd"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 5));
    for (const char* line : {"-3 forward-character", "3 4 forward-character", "no-such-thing"}) {
        // The status and message are set afresh for each line, to show that a name which cannot be
        // resolved leaves command_status alone and writes its own message. A negative number is
        // not taken as a count, and after one count the next token must be a command.
        command_status = TRUE;
        message_write("");
        EXPECT_EQ(run_command_line(line), FALSE) << line;
        EXPECT_EQ(message(), "[No such Function]") << line;
        EXPECT_EQ(command_status, TRUE) << line;
    }
    EXPECT_EQ(point(), std::make_pair(0, 5));
}

TEST_F(Scripts, EmptyAndCommentOnlyBuffersSucceed) {
    EXPECT_EQ(run_script(""), TRUE);
    EXPECT_EQ(run_script("; a comment\n\n   \n*label\n\t; indented comment"), TRUE);
}

TEST_F(Scripts, UnknownDirectives) {
    // Directives are case-sensitive but matched by their beginning, so !iffy works as !if while
    // !IF is unknown.
    EXPECT_EQ(run_script("!IF TRUE"), FALSE);
    EXPECT_EQ(message(), "%Unknown Directive");
    EXPECT_EQ(run_script("!iffy TRUE\nset %a 1\n!endif"), TRUE);  // read as !if
    EXPECT_EQ(var("a"), "1");
    // The skipped part ends only if !endif is told from !if; taken for another !if it would go one
    // level deeper, and %c would not be set.
    EXPECT_EQ(run_script("!if FALSE\nset %b 1\n!endif\nset %c 2"), TRUE);  // !endif is not !if
    EXPECT_EQ(var("b"), "ERROR");
    EXPECT_EQ(var("c"), "2");
}

TEST_F(Scripts, NestedConditions) {
    std::string lines =
        "!if FALSE\n"
        "  !if TRUE\n"
        "    set %a 1\n"
        "  !else\n"
        "    set %a 2\n"
        "  !endif\n"
        "  set %a 3\n"
        "!else\n"
        "  set %b 4\n"
        "!endif\n"
        "!if &equ 1 1\n"
        "  set %c 5\n"
        "!else\n"
        "  set %c 6\n"
        "!endif\n";
    // While the outer part is skipped, the inner !if must still be counted even though its
    // condition is not used. Otherwise the inner !else would turn execution on and set %a. The
    // outer !else then runs its part, and the level ends at 0.
    EXPECT_EQ(run_script(lines), TRUE);
    EXPECT_EQ(var("a"), "ERROR");
    EXPECT_EQ(var("b"), "4");
    EXPECT_EQ(var("c"), "5");
    EXPECT_EQ(skip_level, 0);
}

TEST_F(Scripts, GotoAndLabels) {
    // A label is matched over the length given after !goto, so "lo" finds loop1. The jump back
    // happens with %i at 1 and 2 and not at 3.
    EXPECT_EQ(run_script("set %i 0\n*loop1\nset %i &add %i 1\n!if &les %i 3\n!goto lo\n!endif"), TRUE);
    EXPECT_EQ(var("i"), "3");
    EXPECT_EQ(run_script("!goto target\nset %x bad\n  *target\n*target\nset %y good"), TRUE);
    EXPECT_EQ(var("x"), "ERROR");  // the indented label is passed over, never found
    EXPECT_EQ(var("y"), "good");
    // A !goto without a label has nothing to compare, so the first label that follows matches.
    EXPECT_EQ(run_script("!goto\nset %z skipped\n*first\nset %w after"), TRUE);
    EXPECT_EQ(var("z"), "ERROR");
    EXPECT_EQ(var("w"), "after");
    EXPECT_EQ(run_script("!goto nowhere\nset %q 1"), FALSE);
    EXPECT_EQ(message(), "%No such label");
    EXPECT_EQ(var("q"), "ERROR");
    // The label sought is still held after the failure; the search ran to the end of the script
    // without running %q.
    EXPECT_STREQ(goto_label, "nowhere");
}

TEST_F(Scripts, ReturnEndsTheRun) {
    EXPECT_EQ(run_script("set %a 1\n!return\nset %a 2"), TRUE);
    EXPECT_EQ(var("a"), "1");
    // A !return inside a skipped part must have no effect, or %a would keep the value of the first
    // script.
    EXPECT_EQ(run_script("!if FALSE\n!return\n!endif\nset %a 3"), TRUE);
    EXPECT_EQ(var("a"), "3");
}

TEST_F(Scripts, WhileLoopRunsItsBodyUntilTheConditionFails) {
    EXPECT_EQ(run_script("set %i 0\nset %n 0\n!while &les %i 3\nset %i &add %i 1\n!endwhile"), TRUE);
    EXPECT_EQ(var("i"), "3");
    // The condition is tested four times: each test advances the random seed once.
    random_seed = 0;
    // &rnd 1 yields 1 whatever the seed, as any number mod 1 is 0. The bound is thus 4 - 1 = 3,
    // and the seed serves as a counter of how often the condition was read: with %i at 0, 1, 2 and
    // 3.
    EXPECT_EQ(run_script("set %i 0\n!while &les %i &sub 4 &rnd 1\nset %i &add %i 1\n!endwhile"), TRUE);
    EXPECT_EQ(var("i"), "3");
    EXPECT_EQ(random_seed, 24242);
    // With a condition that is false at once, the body is passed over and the run goes on behind
    // !endwhile.
    EXPECT_EQ(run_script("set %k 0\n!while FALSE\nset %k 1\n!endwhile\nset %after yes"), TRUE);
    EXPECT_EQ(var("k"), "0");
    EXPECT_EQ(var("after"), "yes");
}

TEST_F(Scripts, BreakLeavesOnlyTheInnerLoop) {
    std::string lines =
        "set %outer 0\nset %inner 0\n"
        "!while &les %outer 2\n"
        "  set %outer &add %outer 1\n"
        "  !while TRUE\n"
        "    set %inner &add %inner 1\n"
        "    !break\n"
        "    set %inner 100\n"
        "  !endwhile\n"
        "!endwhile\n";
    // !break leaves the inner loop at its first pass, so %inner grows by 1 in each of the two
    // outer passes. A break that left both loops would give 1 and 1, and one that did not skip to
    // its own !endwhile would set 100.
    EXPECT_EQ(run_script(lines), TRUE);
    EXPECT_EQ(var("outer"), "2");
    EXPECT_EQ(var("inner"), "2");
}

TEST_F(Scripts, EndwhileWhileSkippingLowersTheLevel) {
    // The false !if leaves an !endwhile of its own to be met at level 1.
    EXPECT_EQ(run_script("set %i 0\n!while &les %i 1\nset %i 1\n!if FALSE\n!endwhile\nset %after 1"), TRUE);
    EXPECT_EQ(var("after"), "1");
    EXPECT_EQ(var("i"), "1");
}

TEST_F(Scripts, LoopPairingErrorsRunNothing) {
    struct Case {
        const char* lines;
        const char* message;
    } cases[] = {
        {"set %a 1\n!break", "%!BREAK outside of any !WHILE loop"},
        {"set %a 1\n!endwhile", "%!ENDWHILE with no preceding !WHILE in 'script'"},
        {"set %a 1\n!while TRUE\n!while TRUE\n!endwhile", "%!WHILE with no matching !ENDWHILE in 'script'"},
    };
    // Loops are paired before the first line runs, so %a stays unset although its line comes
    // before the faulty directive.
    for (const Case& c : cases) {
        EXPECT_EQ(run_script(c.lines), FALSE) << c.lines;
        EXPECT_EQ(message(), c.message) << c.lines;
        EXPECT_EQ(var("a"), "ERROR") << c.lines;
    }
}

TEST_F(Scripts, ForceKeepsAFailingCommandFromStoppingTheScript) {
    // Point is at the start of the text, where moving backward fails. With !force the failure is
    // ignored; in the second script the same command stops the run before %b becomes 2.
    set_text("x\n");
    EXPECT_EQ(run_script("!force backward-character\nset %a 1"), TRUE);
    EXPECT_EQ(var("a"), "1");
    EXPECT_EQ(run_script("set %b 1\nbackward-character\nset %b 2"), FALSE);
    EXPECT_EQ(var("b"), "1");
}

TEST_F(Scripts, FailingLinePutsPointOfTheBufferThere) {
    Buffer* b = make_buffer("shown", "set %a 1\nset %b 2\nno-such-command\nset %c 3");
    // The buffer is put on display first, since a window holds a point of its own. Both that one
    // and the buffer's must move to the failing line, and the window must be marked for redrawing.
    switch_to_buffer(b);
    EXPECT_EQ(run_script_buffer(b), FALSE);
    EXPECT_EQ(message(), "[No such Function]");
    EXPECT_EQ(current_window->point_line, line_at(2, b));
    EXPECT_EQ(current_window->point_offset, 0);
    EXPECT_TRUE(current_window->update_flags & UPDATE_ALL);
    EXPECT_EQ(b->point_line, line_at(2, b));
    EXPECT_EQ(var("c"), "ERROR");
}

TEST_F(Scripts, StoringKeepsLinesWithoutTheirIndentation) {
    Buffer* store = find_buffer("[Macro 01]", TRUE, BUFFER_INVISIBLE);
    store_into(store);
    // While storing, directives and labels are text: !if %x is not evaluated and no skipping
    // begins. Leading blanks are taken off, comments and empty lines are dropped, and !endm itself
    // is not stored. Lines after it run as usual.
    EXPECT_EQ(run_script("   !if %x\n; note\n\n\tset %a 1\n*label\n!endif\n!endm\nset %b 2"), TRUE);
    EXPECT_EQ(buffer_text(store), "!if %x\nset %a 1\n*label\n!endif\n");
    EXPECT_FALSE(storing_macro);
    EXPECT_EQ(macro_store_buffer, nullptr);
    EXPECT_EQ(var("a"), "ERROR");
    EXPECT_EQ(var("b"), "2");
}

TEST_F(Scripts, StoringIntoABufferThatWasRemovedStops) {
    Buffer* store = find_buffer("[gone]", TRUE, BUFFER_INVISIBLE);
    store_into(store);
    // The store buffer goes away while storing is still open. The next line must notice this
    // before writing to it, and storing ends, as otherwise each later script would fail the same
    // way.
    discard_buffer(store);
    EXPECT_EQ(run_script("set %a 1"), FALSE);
    EXPECT_EQ(message(), "Macro buffer no longer exists");
    EXPECT_FALSE(storing_macro);
    EXPECT_EQ(var("a"), "ERROR");
}

TEST_F(Scripts, StoringStopsWhenAnotherBufferHoldsTheStoreRecord) {
    // The record of a removed store buffer can be taken again by a new buffer; as if
    // that happened, the record now carries another name.
    Buffer* store = find_buffer("[store]", TRUE, BUFFER_INVISIBLE);
    store_into(store);
    // The pointer still leads to a buffer, so only the comparison with the remembered name can
    // tell that it is no longer the store. The record must stay empty, as a line written there
    // would land in someone else's text.
    std::strcpy(store->name, "other");
    EXPECT_EQ(run_script("set %a 1"), FALSE);
    EXPECT_EQ(message(), "Macro buffer no longer exists");
    EXPECT_EQ(buffer_text(store), "");
    EXPECT_FALSE(storing_macro);
}

TEST_F(Scripts, OutOfMemory) {
    Buffer* b = make_buffer("script", "set %a 1");
    // The failure is armed after the buffer has been made, as making it allocates too. Here the
    // first allocation of the run fails, before any line is executed.
    pc().fail_allocations = 1;
    EXPECT_EQ(run_script_buffer(b), FALSE);
    EXPECT_EQ(message(), "%Out of Memory during macro execution");
    EXPECT_EQ(var("a"), "ERROR");
    Buffer* loops = make_buffer("loops", "!while FALSE\n!endwhile");
    // Two allocations are let through, so the third one fails, which is the first made by the loop
    // scan.
    pc().skip_allocations = 2;  // the copy of the lines
    pc().fail_allocations = 1;
    EXPECT_EQ(run_script_buffer(loops), FALSE);
    EXPECT_EQ(message(), "%Out of memory during while scan");
    store_into(find_buffer("[Macro 02]", TRUE, BUFFER_INVISIBLE));
    // Again the copy succeeds and the third allocation, for the line to be stored, fails. Unlike
    // the loss of the store buffer, this leaves storing switched on.
    pc().skip_allocations = 2;
    pc().fail_allocations = 1;
    EXPECT_EQ(run_script_buffer(b), FALSE);
    EXPECT_EQ(message(), "Out of memory while storing macro");
    EXPECT_TRUE(storing_macro);
}

TEST_F(Scripts, ScriptThatKillsItsOwnLinesRunsOn) {
    // The run steps through its own copy of the lines.
    Buffer* b = make_buffer("self", "select-buffer self\nbeginning-of-file\n3 kill-to-end-of-line\nset %a 1\nset %b 2");
    // The third line kills the first three lines of its own buffer, itself among them, which
    // leaves the two set lines. Stepping through the live buffer would follow lines that are gone.
    EXPECT_EQ(run_script_buffer(b), TRUE);
    EXPECT_EQ(buffer_text(b), "set %a 1\nset %b 2\n");
    EXPECT_EQ(var("a"), "1");
    EXPECT_EQ(var("b"), "2");
}

TEST_F(Scripts, RunsNestTooDeeplyAndStop) {
    // The procedure calls itself without an end, so only the depth limit stops it. The variable
    // below does the same through a command line: its quoted text names the variable again.
    make_buffer("[self]", "execute-procedure self", BUFFER_INVISIBLE);
    EXPECT_EQ(run_command_line("execute-procedure self"), FALSE);
    EXPECT_EQ(message(), "%Macros nested too deeply");
    EXPECT_EQ(run_command_line("set %v \"execute-command-line %v\""), TRUE);
    EXPECT_EQ(run_command_line("execute-command-line %v"), FALSE);
    EXPECT_EQ(message(), "%Macros nested too deeply");
    EXPECT_EQ(run_command_line("set %ok 1"), TRUE);  // and the depth is back to 0
}

TEST_F(Scripts, NamedCommandsNestedOnOneLineStop) {
    set_text("abc\n");
    std::string line;
    // Nesting on a single line counts against the same limit. The 100 names are refused before the
    // innermost command is reached, so point stays put, while two levels pass.
    for (int i = 0; i < 100; ++i) line += "execute-named-command ";
    EXPECT_EQ(run_command_line((line + "forward-character").c_str()), FALSE);
    EXPECT_EQ(message(), "%Macros nested too deeply");
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_EQ(run_command_line("execute-named-command execute-named-command forward-character"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 1));
}

TEST_F(Scripts, ExecuteCommandLineReadsAndRunsOneLine) {
    set_text("abcdef\n");
    // Outside a command line the text is asked for at the keyboard. An empty reply gives FALSE and
    // an abort gives ABORTED.
    pc().type("2 forward-character\r");
    EXPECT_EQ(execute_command_line(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 2));
    pc().type("\r");
    EXPECT_EQ(execute_command_line(FALSE, 1), FALSE);
    pc().type("\x07");
    EXPECT_EQ(execute_command_line(FALSE, 1), ABORTED);
    // From a command line the line is the next token.
    EXPECT_EQ(run_command_line("execute-command-line \"3 forward-character\""), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 5));
}

TEST_F(Scripts, ExecuteNamedCommandPassesItsArgument) {
    set_text("abcdef\n");
    pc().type("forward-character\r");
    // The argument given to execute-named-command is handed to the command it finds, so point
    // moves by 4.
    EXPECT_EQ(execute_named_command(TRUE, 4), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 4));
    pc().type("nothing\r");
    EXPECT_EQ(execute_named_command(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[No such function]");
    // The name reader returns null for an abort as for an unknown name, so both end in FALSE with
    // this message, which replaces "[Aborted]".
    pc().type("\x07");
    EXPECT_EQ(execute_named_command(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[No such function]");
    EXPECT_EQ(run_command_line("2 execute-named-command backward-character"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 2));
}

TEST_F(Scripts, KillsOfSuccessiveLinesCollectInOneKill) {
    set_text("one\ntwo\nthree\n");
    // The four kills take "one", its newline, "two" and its newline. They join only if each line
    // sees that the command before it was a kill too; otherwise $kill would hold just the last
    // newline.
    EXPECT_EQ(run_script("kill-to-end-of-line\nkill-to-end-of-line\nkill-to-end-of-line\nkill-to-end-of-line"),
              TRUE);
    EXPECT_EQ(value_of("$kill"), "one\ntwo\n");
}

}  // namespace
