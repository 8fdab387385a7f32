/*
 * Stored macros, procedures, plain buffers and script files are all run here through command
 * lines, and each test reads the effect back from the point, the message line, buffer text or user
 * variables. Scripts record that they ran by setting a %variable, which var() then fetches.
 * Storing is shared global state: a store command sets storing_macro and macro_store_buffer, and
 * the script lines that follow go to that buffer until !endm. Most scripts come from make_buffer;
 * the script-file tests write real files into dir_.
 */
#include "macro/macros.h"

#include <string>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/window_layout.h"
#include "files/temp_files.h"
#include "keys/command_table.h"
#include "macro/macro_fixture.h"
#include "macro/scripts.h"
#include "macro/values.h"
#include "macro/variables.h"
#include "support/scoped_environment.h"

namespace {

class Macros : public MacroTest {
protected:
    // A variable that was never set reads as "ERROR", so the tests use that value to show that a
    // line did not run.
    std::string var(const char* name) { return user_variable_value(name); }
    int run(const char* line) { return run_command_line(line); }
    // Runs the lines as a script, as a script file would run.
    int run_script(const std::string& lines) { return run_script_buffer(make_buffer("script", lines)); }
    // Lists every buffer by name, in list order.
    static std::string buffer_names() {
        std::string names;
        for (Buffer* b = buffer_list_head; b; b = b->next) names += std::string(b->name) + ";";
        return names;
    }
    TempDir dir_;
    // A file of dir_ as one token of a command line, as $TMPDIR may hold a space.
    std::string file_token(const char* name) const { return '"' + dir_.file(name) + '"'; }
};

TEST_F(Macros, StoreMacroThenRunIt) {
    // One run moves 1 + 2 = 3 characters, so the two further runs end at 3 + 6 = 9. The twelve
    // letters keep the point on the first line throughout.
    set_text("abcdefghijkl\n");
    EXPECT_EQ(run_script("3 store-macro\nforward-character\n2 forward-character\n!endm\nexecute-macro-3"), TRUE);
    Buffer* macro = find_buffer("[Macro 03]", FALSE, 0);
    ASSERT_NE(macro, nullptr);
    EXPECT_TRUE(macro->flags & BUFFER_INVISIBLE);
    EXPECT_EQ(buffer_text(macro), "forward-character\n2 forward-character\n");
    EXPECT_EQ(point(), std::make_pair(0, 3));  // stored, not run, then run once
    EXPECT_EQ(run("2 execute-macro-3"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 9));
}

TEST_F(Macros, StoringAgainEmptiesTheMacroFirst) {
    // Were the second store to append, the buffer would hold both set lines.
    EXPECT_EQ(run_script("7 store-macro\nset %a 1\n!endm\n7 store-macro\nset %b 2\n!endm"), TRUE);
    EXPECT_EQ(buffer_text(find_buffer("[Macro 07]", FALSE, 0)), "set %b 2\n");
}

TEST_F(Macros, StoreMacroNeedsANumberInRange) {
    EXPECT_EQ(store_macro(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No macro specified");
    // The accepted range is 1 to 40: 0 and 41 lie just outside it, and 40 is accepted below.
    for (int n : {0, 41, -1}) {
        EXPECT_EQ(store_macro(TRUE, n), FALSE);
        EXPECT_EQ(message(), "Macro number out of range");
    }
    // A refused number must not leave storing switched on, or later script lines would be
    // swallowed instead of run.
    EXPECT_FALSE(storing_macro);
    EXPECT_EQ(store_macro(TRUE, 40), TRUE);
    EXPECT_TRUE(storing_macro);
    EXPECT_EQ(macro_store_buffer, find_buffer("[Macro 40]", FALSE, 0));
}

TEST_F(Macros, UndefinedMacro) {
    EXPECT_EQ(execute_macro_5(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Macro not defined");
    EXPECT_EQ(run_numbered_macro(FALSE, 0, 12), FALSE);  // looked up before the count
}

TEST_F(Macros, ShiftFunctionKeysRunTheFirstTenMacros) {
    make_buffer("[Macro 01]", "set %one 1", BUFFER_INVISIBLE);
    make_buffer("[Macro 10]", "set %ten 10", BUFFER_INVISIBLE);
    // The ten keys have consecutive codes: 0x0854 runs macro 1, and 0x0854 + 9 = 0x085D runs macro
    // 10.
    EXPECT_EQ(execute_key(0x0854, FALSE, 1), TRUE);
    EXPECT_EQ(execute_key(0x085D, FALSE, 1), TRUE);
    EXPECT_EQ(var("one"), "1");
    EXPECT_EQ(var("ten"), "10");
    EXPECT_EQ(function_for_command_name("execute-macro-40"), execute_macro_40);
}

TEST_F(Macros, ProceduresAreInvisibleBuffersInBrackets) {
    set_text("abcdef\n");
    EXPECT_EQ(run_script("store-procedure tidy\nforward-character\n!endm\nexecute-procedure tidy"), TRUE);
    Buffer* tidy = find_buffer("[tidy]", FALSE, 0);
    ASSERT_NE(tidy, nullptr);
    EXPECT_TRUE(tidy->flags & BUFFER_INVISIBLE);
    EXPECT_EQ(point(), std::make_pair(0, 1));
    // Three repetitions take the point from 1 to 4. The zero count then succeeds without moving
    // it, and the negative one fails before running anything.
    EXPECT_EQ(run("3 run tidy"), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 4));
    EXPECT_EQ(run("0 execute-procedure tidy"), TRUE);
    EXPECT_EQ(run("-2 execute-procedure tidy"), FALSE);  // a count cannot be negative
    EXPECT_EQ(point(), std::make_pair(0, 4));
    EXPECT_EQ(function_for_command_name("run"), function_for_command_name("execute-procedure"));
    EXPECT_EQ(list_buffers(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(list_buffer).find("[tidy]"), std::string::npos);
}

TEST_F(Macros, StoreProcedureWithAnArgumentStoresAMacro) {
    // The numeric argument is taken as a macro number, so no procedure name is needed.
    EXPECT_EQ(run("4 store-procedure"), TRUE);
    EXPECT_EQ(macro_store_buffer, find_buffer("[Macro 04]", FALSE, 0));
}

TEST_F(Macros, ProcedureNames) {
    // This leaves storing on with no !endm, yet the run() calls below still execute: only script
    // lines are captured, not a single command line.
    EXPECT_EQ(run("store-procedure abcdefghijklmnop"), TRUE);  // kept to 13 characters
    EXPECT_NE(find_buffer("[abcdefghijklm]", FALSE, 0), nullptr);
    // With brackets, 13 letters make a 15-character buffer name. Fourteen letters would need 16,
    // and cutting that to 15 drops the closing bracket and gives exactly this name, so the lookup
    // must fail instead of running it.
    make_buffer("[abcdefghijklmn", "set %wrong 1");  // what the cut name would find
    EXPECT_EQ(run("execute-procedure abcdefghijklmn"), FALSE);
    EXPECT_EQ(message(), "No such procedure");
    EXPECT_EQ(var("wrong"), "ERROR");
    EXPECT_EQ(run("execute-procedure nothing"), FALSE);
    EXPECT_EQ(message(), "No such procedure");
    // Called directly, both functions take the name from the keyboard: an empty answer returns
    // FALSE and ^G returns ABORTED.
    pc().type("\r");
    EXPECT_EQ(store_procedure(FALSE, 1), FALSE);
    pc().type("\x07");
    EXPECT_EQ(execute_procedure(FALSE, 1), ABORTED);
}

TEST_F(Macros, ExecuteBufferRunsAnyBufferByItsName) {
    make_buffer("steps", "set %s &add %s 1");
    EXPECT_EQ(run("set %s 0"), TRUE);
    EXPECT_EQ(run("2 execute-buffer steps"), TRUE);
    EXPECT_EQ(var("s"), "2");
    EXPECT_EQ(run("execute-buffer nobuffer"), FALSE);
    EXPECT_EQ(message(), "No such buffer");
}

TEST_F(Macros, RepetitionsStopAtTheFirstFailure) {
    // Three steps succeed: past a, past b, then over the line end to (1, 0). The fourth fails at
    // the end of the buffer and the fifth is never tried.
    set_text("ab\n");
    make_buffer("[step]", "forward-character", BUFFER_INVISIBLE);
    EXPECT_EQ(run("5 execute-procedure step"), FALSE);
    EXPECT_EQ(point(), std::make_pair(1, 0));
}

TEST_F(Macros, ABufferThatRemovesItselfEndsItsRepetitions) {
    // The first pass sets n to 1 and deletes the buffer. The second repetition must notice that it
    // is gone rather than go on with its old lines.
    make_buffer("once", "set %n &add %n 1\ndelete-buffer once");
    EXPECT_EQ(run("set %n 0"), TRUE);
    EXPECT_EQ(run("3 execute-buffer once"), FALSE);
    EXPECT_EQ(message(), "No such buffer");
    EXPECT_EQ(find_buffer("once", FALSE, 0), nullptr);
    EXPECT_EQ(var("n"), "1");
}

TEST_F(Macros, ScriptFileRunsAndGoes) {
    write_bytes(dir_.file("good.cmd"), "set %a 1\nset %b &add %a 1\n");
    std::string line = "execute-file " + file_token("good.cmd");
    EXPECT_EQ(run(line.c_str()), TRUE);
    EXPECT_EQ(var("b"), "2");
    // After a successful run the script's buffer is removed and the user's buffer is current
    // again.
    EXPECT_EQ(find_buffer("good.cmd", FALSE, 0), nullptr);
    EXPECT_EQ(current_buffer, find_buffer("main", FALSE, 0));
}

TEST_F(Macros, FailingScriptFileStaysInViewModeAtTheFailingLine) {
    write_bytes(dir_.file("bad.cmd"), "set %a 1\nset %b 2\nno-such-command\nset %c 3\n");
    std::string line = "execute-file " + file_token("bad.cmd");
    EXPECT_EQ(run(line.c_str()), FALSE);
    Buffer* b = find_buffer("bad.cmd", FALSE, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->modes, MODE_VIEW);
    EXPECT_FALSE(b->flags & BUFFER_INVISIBLE);
    // Lines count from 0, so this is the third one, no-such-command. The two before it took effect
    // and the one after it did not run.
    EXPECT_EQ(b->point_line, line_at(2, b));
    EXPECT_EQ(var("c"), "ERROR");
    EXPECT_EQ(current_buffer, find_buffer("main", FALSE, 0));
    // Shown in a window, the buffer is kept after a run that succeeds.
    write_bytes(dir_.file("bad.cmd"), "set %c 3\n");
    // The file now holds different text, so the match below also proves that the kept buffer was
    // read afresh.
    switch_to_buffer(b);
    EXPECT_EQ(run(line.c_str()), TRUE);
    EXPECT_EQ(find_buffer("bad.cmd", FALSE, 0), b);
    EXPECT_EQ(buffer_text(b), "set %c 3\n");
}

TEST_F(Macros, ScriptFileIsFoundInTheHomeDirectoryFirst) {
    ScopedEnvironment home("HOME", dir_.path().c_str());
    write_bytes(dir_.file("found.cmd"), "set %where home\n");
    // A bare name is searched for, unlike the full paths that file_token gives.
    EXPECT_EQ(run("2 execute-file found.cmd"), TRUE);
    EXPECT_EQ(var("where"), "home");
    EXPECT_EQ(run("execute-file no-such-file.cmd"), FALSE);
}

TEST_F(Macros, RestrictedModeRunsNoScriptFile) {
    write_bytes(dir_.file("secret.txt"), "not a command\n");
    restricted = true;
    EXPECT_EQ(run(("execute-file " + dir_.file("secret.txt")).c_str()), FALSE);
    EXPECT_EQ(message(), "[That command is RESTRICTED]");
    // No buffer of that name means the refusal came before the file's text was loaded, so none of
    // it can be seen.
    EXPECT_EQ(find_buffer("secret.txt", FALSE, 0), nullptr);
}

TEST_F(Macros, ScriptFileThatRunsItselfStopsAtTheNestingLimit) {
    std::string name = file_token("again.cmd");
    // The counter is raised before the nested call, so n ends as the number of levels entered. The
    // check below asks only for more than 10, leaving the exact limit free to change.
    write_bytes(dir_.file("again.cmd"), "set %n &add %n 1\nexecute-file " + name + "\n");
    EXPECT_EQ(run("set %n 0"), TRUE);
    EXPECT_EQ(run(("execute-file " + name).c_str()), FALSE);
    EXPECT_EQ(message(), "%Macros nested too deeply");
    EXPECT_GT(text_to_int(var("n").c_str()), 10);
}

}  // namespace
