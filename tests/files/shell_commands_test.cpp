/*
 * Drives the editor's shell, pipe and filter commands against a fake host that runs no real
 * program. A test queues the keys first, sets what the pretended program writes and how it ends,
 * and then calls the command. Afterwards it looks at the recorded run, the message line, the
 * buffers and windows, and what is left in the temporary directory. Queue and settings must be in
 * place before the call, because the command reads its keys and runs the program before it
 * returns. Host settings and editor globals carry over from one loop case to the next, so the
 * loops set them again for each case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/buffer_list.h"
#include "core/modes.h"
#include "core/window_layout.h"
#include "files/cipher.h"
#include "files/emergency_save.h"
#include "files/file_commands.h"
#include "files/shell_commands.h"
#include "macro/tokens.h"
#include "screen/display_state.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "support/editor_fixture.h"
#include "support/scoped_environment.h"
#include "temp_files.h"

namespace {

// Points the search for a temporary directory at a fresh one, so that an empty `dir` after a
// command proves that the command cleaned up behind itself.
class ShellCommands : public EditorTest {
protected:
    // Declared before the variables that use its path: members are built in this order and
    // destroyed in reverse, so the environment is put back before the directory object goes.
    TempDir dir;
    ScopedEnvironment tmpdir{"TMPDIR", dir.path().c_str()};
    // Unset, so that a value from the surrounding environment cannot take part; the one test that
    // needs TMP sets it itself.
    ScopedEnvironment tmp{"TMP", nullptr};

    void SetUp() override {
        EditorTest::SetUp();
        full_redraw_pending = false;  // so that each run is seen to ask for it
    }

    // Queues a reply to the command line prompt before the command is called; a further key, for a
    // question or a wait, has to be typed after it.
    void answer(const std::string& text) { pc().type(text + "\r"); }
    // Needs at least one run on record, and the reference is good only until the list of runs
    // changes.
    const host::FakeHost::CommandRun& last_run() { return pc().commands.back(); }
    // Cuts before the last slash, so applying it twice to "/t/priv/command" gives "/t", the place
    // where the private directory was made. A path without a slash comes back whole.
    static std::string directory_of(const std::string& path) { return path.substr(0, path.rfind('/')); }
    static std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    // Counts by walking the windows, so a split or a closed window shows up whichever window is
    // current.
    int window_count() {
        int n = 0;
        for_each_window([&](Window*) { ++n; });
        return n;
    }
};

// What every run through the terminal looks like from the outside.
void expect_terminal_lent_and_back(const host::FakeHost& pc, const host::FakeHost::CommandRun& run) {
    // The run holds the state as it was while the program had the terminal; the host's own flag,
    // checked next, tells the state now.
    EXPECT_TRUE(run.terminal_handed_over);
    EXPECT_FALSE(pc.terminal_handed_over);
    // The program may have written anywhere on the screen, so the editor has to repaint all of it.
    // The check means something only if the flag was false before the run.
    EXPECT_TRUE(full_redraw_pending);
}

// No key is queued, so a command that prompted before checking the restriction would find nothing
// to read.
TEST_F(ShellCommands, RestrictedModeRefusesEveryOneOfThem) {
    restricted = true;
    for (CommandFunction command : {i_shell, shell_command, pipe_command, filter_buffer}) {
        // Counted afresh for each command, so that every one of the four must beep exactly once.
        pc().beeps = 0;
        EXPECT_EQ(command(FALSE, 1), FALSE);
        EXPECT_EQ(message(), "[That command is RESTRICTED]");
        EXPECT_EQ(pc().beeps, 1);
    }
    EXPECT_TRUE(pc().commands.empty());
}

// The two ways out of the prompt give different results: a bare return is FALSE, while ^G after
// some typed text is ABORTED.
TEST_F(ShellCommands, AnEmptyOrAbortedCommandLineRunsNothing) {
    for (CommandFunction command : {shell_command, pipe_command, filter_buffer}) {
        answer("");
        EXPECT_EQ(command(FALSE, 1), FALSE);
        pc().type("ls\x07");
        EXPECT_EQ(command(FALSE, 1), ABORTED);
    }
    EXPECT_TRUE(pc().commands.empty());
    // Neither way out may leave a private directory behind for a command that did not run.
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(ShellCommands, ShellCommandRunsTheLineAsTypedAndWaitsForAKeyUnderItsOutput) {
    full_redraw_pending = false;
    // Pipe, semicolon, quotes and redirection all have to reach the interpreter unchanged, so the
    // line holds one of each.
    answer("ls -l | sort; echo \"a b\" > x");
    pc().type("q");
    EXPECT_EQ(shell_command(FALSE, 1), TRUE);
    ASSERT_EQ(pc().commands.size(), 1u);
    const auto& run = last_run();
    EXPECT_EQ(run.command_line, "ls -l | sort; echo \"a b\" > x");
    // False means a line for the command interpreter; the interactive shell is recorded as a
    // program of its own.
    EXPECT_FALSE(run.program);
    // Empty paths mean no redirection: the program reads and writes the terminal itself.
    EXPECT_TRUE(run.input_path.empty());
    EXPECT_TRUE(run.output_path.empty());
    EXPECT_EQ(run.cursor_row, terminal.last_row - 1);
    EXPECT_EQ(run.cursor_column, 0);
    expect_terminal_lent_and_back(pc(), run);
    // "[End]" and the key belong to the program's screen, before the editor's returns.
    EXPECT_EQ(pc().handed_over_output, "\r\n\n[End]");
    // The "q" was read while the terminal was still lent out, so the output stays readable until
    // the user presses a key.
    EXPECT_EQ(pc().keys_read_handed_over, 1);
    EXPECT_TRUE(pc().keys.empty());

    // An extended key is one key: its scan code is dropped with it.
    answer("true");
    // The length is given because the string starts with a zero byte, which would otherwise end it
    // at once. Zero and "K" go together as one key, so only the "x" may be left in the queue.
    pc().type(std::string("\0K", 2));
    pc().type("x");
    EXPECT_EQ(shell_command(FALSE, 1), TRUE);
    ASSERT_EQ(pc().keys.size(), 1u);
    EXPECT_EQ(pc().keys.front(), 'x');
}

TEST_F(ShellCommands, ShellCommandFromACommandLineDoesNotWaitForAKey) {
    command_line_mode = true;
    command_line_rest = "\"ls -l | sort\"";  // the prompt takes the line's next token
    pc().type("q");
    EXPECT_EQ(shell_command(FALSE, 1), TRUE);
    // Switched off before the first ASSERT, which would leave the test at once on a failure and
    // skip a later reset.
    command_line_mode = false;
    ASSERT_EQ(pc().commands.size(), 1u);
    EXPECT_EQ(last_run().command_line, "ls -l | sort");
    expect_terminal_lent_and_back(pc(), last_run());
    EXPECT_EQ(pc().handed_over_output, "");
    // The queued "q" is still there: a command run from a start-up file or macro line must not
    // swallow a key the user typed for something else.
    EXPECT_EQ(pc().keys.size(), 1u);
}

// An unset SHELL and an empty one both lead to /bin/sh. A shell that cannot be started is tried
// first and /bin/sh after it, so that case expects two runs in this order.
TEST_F(ShellCommands, InteractiveShellIsTheUsersShellElseBinSh) {
    struct Case {
        const char* shell;
        int status;
        std::vector<std::string> programs;
    } cases[] = {
        {"/usr/bin/zsh", 0, {"/usr/bin/zsh"}},
        {nullptr, 0, {"/bin/sh"}},
        {"", 0, {"/bin/sh"}},
        {"/no/such/shell", host::COMMAND_NOT_STARTED, {"/no/such/shell", "/bin/sh"}},
    };
    for (const Case& c : cases) {
        ScopedEnvironment shell("SHELL", c.shell);
        pc().commands.clear();
        // Applies to every run of the case, so in the last one /bin/sh fails to start too, and the
        // command still returns TRUE.
        pc().command_status = c.status;
        // A snapshot to compare with, since the count goes on growing from case to case.
        int presents = pc().presents;
        full_redraw_pending = false;
        EXPECT_EQ(i_shell(FALSE, 1), TRUE);
        ASSERT_EQ(pc().commands.size(), c.programs.size());
        for (size_t i = 0; i < c.programs.size(); ++i) {
            EXPECT_TRUE(pc().commands[i].program);
            EXPECT_EQ(pc().commands[i].command_line, c.programs[i]);
        }
        const auto& run = last_run();
        EXPECT_EQ(run.cursor_row, terminal.last_row);
        EXPECT_GT(pc().presents, presents);  // the screen was flushed before leaving it
        expect_terminal_lent_and_back(pc(), run);
        // Leaving an interactive shell is the user's own act, so there is no output to hold on the
        // screen and no wait for a key.
        EXPECT_EQ(pc().keys_read_handed_over, 0);
    }
}

// Follows one run from the redirected output file to the new window: the file is read into the
// buffer "command", then removed with its directory, while the old buffer keeps its text.
TEST_F(ShellCommands, PipeCommandShowsTheOutputInAViewWindowAndLeavesNoFile) {
    set_text("my text\n");
    pc().command_output = "one\ntwo\n";
    answer("ls");
    EXPECT_EQ(pipe_command(FALSE, 1), TRUE);
    const auto& run = last_run();
    EXPECT_EQ(run.command_line, "ls");
    EXPECT_TRUE(run.input_path.empty());
    EXPECT_EQ(run.output_path, pipe_file_name);
    EXPECT_EQ(base_of(run.output_path), "command");
    // Two levels up from the output file lies TMPDIR; the level between is the private directory.
    EXPECT_EQ(directory_of(directory_of(run.output_path)), dir.path());
    expect_terminal_lent_and_back(pc(), run);
    EXPECT_EQ(pc().keys_read_handed_over, 0);

    EXPECT_EQ(window_count(), 2);
    EXPECT_STREQ(current_buffer->name, "command");
    EXPECT_EQ(current_window->buffer, current_buffer);
    EXPECT_EQ(buffer_text(), "one\ntwo\n");
    EXPECT_TRUE(current_buffer->modes & MODE_VIEW);
    // Named after a file that is gone, in a directory that is gone.
    EXPECT_STREQ(current_buffer->file_name, "");
    EXPECT_EQ(buffer_text(find_buffer("main", FALSE, 0)), "my text\n");
    // The file and its private directory are gone.
    EXPECT_TRUE(dir.entries().empty());
}

// Another user may make the removed directory again, and a link in it: the output,
// edited, is never saved there.
TEST_F(ShellCommands, PipeCommandOutputEditedAndSavedAsksForAFileName) {
    pc().command_output = "one\n";
    answer("ls");
    ASSERT_EQ(pipe_command(FALSE, 1), TRUE);
    // Copied out of the record, since the path is still needed after the command has removed the
    // file.
    const std::string gone = last_run().output_path;
    // With the directory back in place a save to the old path could succeed, so the refusal below
    // must come from the missing file name and not from a missing directory.
    ASSERT_EQ(::mkdir(directory_of(gone).c_str(), 0700), 0);
    // The complement is computed as an int, hence the cast back to the width of the modes. VIEW
    // has to go before the text can be treated as edited.
    current_buffer->modes &= uint16_t(~MODE_VIEW);
    set_text("edited\n");
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No file name");
    EXPECT_NE(::access(gone.c_str(), F_OK), 0);
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    // rmdir works only on an empty directory, so success also shows that nothing was written there
    // under another name.
    EXPECT_EQ(::rmdir(directory_of(gone).c_str()), 0);
}

TEST_F(ShellCommands, PipeCommandTakesTheDirectoryFromTmpWhenTmpdirIsUnset) {
    TempDir other;
    // Hides the fixture's TMPDIR until the test ends, which leaves TMP as the only variable naming
    // a directory.
    ScopedEnvironment no_tmpdir("TMPDIR", nullptr);
    ScopedEnvironment tmp_set("TMP", other.path().c_str());
    answer("ls");
    EXPECT_EQ(pipe_command(FALSE, 1), TRUE);
    EXPECT_EQ(directory_of(directory_of(last_run().output_path)), other.path());
    EXPECT_TRUE(other.entries().empty());
}

// The old "command" buffer has to be thrown away before a new run, and a buffer on display cannot
// be. The refusal comes before the program is started, so the count of runs stays at one.
TEST_F(ShellCommands, ASecondPipeCommandReplacesTheFirstOnlyFromAnotherWindow) {
    pc().command_output = "first\n";
    answer("a");
    ASSERT_EQ(pipe_command(FALSE, 1), TRUE);
    Window* output_window = current_window;

    // From the window showing "command": the others go, and the buffer cannot.
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    // Made current by hand, so that the windows that get closed are the others and the one left
    // still shows "command".
    current_window = output_window;
    current_buffer = output_window->buffer;
    answer("b");
    EXPECT_EQ(pipe_command(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Buffer is being displayed");
    // The other windows are closed before the buffer is found to be in use, so the failed command
    // still leaves a single window.
    EXPECT_EQ(window_count(), 1);
    EXPECT_EQ(pc().commands.size(), 1u);

    // From a window on another buffer it is replaced.
    ASSERT_EQ(switch_to_buffer(find_buffer("main", FALSE, 0)), TRUE);
    pc().command_output = "second\n";
    answer("c");
    EXPECT_EQ(pipe_command(FALSE, 1), TRUE);
    EXPECT_EQ(window_count(), 2);
    EXPECT_STREQ(current_buffer->name, "command");
    EXPECT_EQ(buffer_text(), "second\n");
    // Counted over the whole list, because a lookup by name gives one buffer and would not reveal
    // a second of the same name.
    int commands = 0;
    for (Buffer* b = buffer_list_head; b; b = b->next) commands += std::strcmp(b->name, "command") == 0;
    EXPECT_EQ(commands, 1);
}

TEST_F(ShellCommands, PipeCommandWithoutOutputFileOrRoomFailsAndCleansUp) {
    // No value means that the program makes no output file at all; an empty string means a file
    // with nothing in it.
    pc().command_output.reset();
    answer("a");
    EXPECT_EQ(pipe_command(FALSE, 1), FALSE);
    EXPECT_EQ(window_count(), 1);
    EXPECT_EQ(find_buffer("command", FALSE, 0), nullptr);
    EXPECT_TRUE(dir.entries().empty());

    // An interpreter that could not be started wrote nothing, whatever file is there.
    pc().command_output = "";
    // The file exists here, so only the status can tell that there is nothing to show.
    pc().command_status = host::COMMAND_NOT_STARTED;
    answer("a");
    EXPECT_EQ(pipe_command(FALSE, 1), FALSE);
    EXPECT_EQ(window_count(), 1);
    EXPECT_EQ(find_buffer("command", FALSE, 0), nullptr);
    EXPECT_TRUE(dir.entries().empty());
    pc().command_status = 0;

    // Output is ready and the status is good, so the failure can only come from the window, which
    // is split until it has fewer than three rows.
    pc().command_output = "out\n";
    while (current_window->rows >= 3) ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    int windows = window_count();
    answer("a");
    EXPECT_EQ(pipe_command(FALSE, 1), FALSE);
    // rfind from position 0 finds the text only at the start; the rest of the message depends on
    // the window.
    EXPECT_EQ(message().rfind("Cannot split a ", 0), 0u);
    EXPECT_EQ(window_count(), windows);
    EXPECT_TRUE(dir.entries().empty());
}

// The text goes out through "fltinp" and comes back through "fltout", yet the buffer must keep its
// own file name: otherwise the next save would go to a temporary file.
TEST_F(ShellCommands, FilterBufferReplacesTheTextKeepingTheFileName) {
    std::strcpy(current_buffer->file_name, "/home/me/list.txt");
    set_text("pear\napple\n");
    pc().command_output = "apple\npear\n";
    answer("sort");
    EXPECT_EQ(filter_buffer(FALSE, 1), TRUE);
    const auto& run = last_run();
    EXPECT_EQ(run.command_line, "sort");
    EXPECT_EQ(run.input, "pear\napple\n");
    EXPECT_EQ(base_of(run.input_path), "fltinp");
    EXPECT_EQ(base_of(run.output_path), "fltout");
    EXPECT_EQ(directory_of(run.input_path), directory_of(run.output_path));
    EXPECT_EQ(directory_of(directory_of(run.input_path)), dir.path());
    expect_terminal_lent_and_back(pc(), run);

    EXPECT_EQ(buffer_text(), "apple\npear\n");
    EXPECT_STREQ(current_buffer->file_name, "/home/me/list.txt");
    // The new text is in no file of the user's yet, so it counts as unsaved.
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(ShellCommands, FilterBufferOfADosFileSendsLfLinesAndKeepsTheFilesForm) {
    TempDir files;
    std::string path = files.file("list.txt");
    write_bytes(path, "pear\r\napple\r\n");
    ASSERT_EQ(get_file_buffer(path.c_str()), TRUE);
    pc().command_output = "apple\npear\n";
    answer("sort");
    EXPECT_EQ(filter_buffer(FALSE, 1), TRUE);
    // The carriage returns stay out of the program's input, where they would become part of each
    // line, and come back only when the file is saved.
    EXPECT_EQ(last_run().input, "pear\napple\n");
    EXPECT_EQ(buffer_text(), "apple\npear\n");
    // Still the file as it was read: saved without a question, in its own form.
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path), "apple\r\npear\r\n");
}

// Under CRYPT the program still reads and gives plain text, and no key is asked for
// (an empty key queue would throw); the buffer keeps its mode and key for its file.
TEST_F(ShellCommands, FilterBufferUnderCryptExchangesPlainText) {
    struct Case {
        const char* name;
        bool buffer_mode, global_mode;
        const char* key;
    } cases[] = {
        {"buffer mode with a key", true, false, "secret"},
        {"buffer mode without a key", true, false, ""},
        {"global mode", false, true, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_text("pear\napple\n");
        // A changed buffer would make the filter ask a question, and only the command line is
        // queued.
        current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
        // Global CRYPT is given to the buffer as well, so all three cases start with the mode on
        // in the buffer.
        current_buffer->modes = c.buffer_mode || c.global_mode ? MODE_CRYPT : 0;
        global_modes = c.global_mode ? MODE_CRYPT : 0;
        store_encryption_key(current_buffer->encryption_key, c.key);
        char kept_key[STRING_SIZE];
        // The stored form is kept for the comparison, not the plain key, so the check does not
        // depend on how a key is stored.
        std::memcpy(kept_key, current_buffer->encryption_key, STRING_SIZE);
        pc().command_output = "apple\npear\n";
        answer("sort");
        EXPECT_EQ(filter_buffer(FALSE, 1), TRUE);
        EXPECT_EQ(last_run().input, "pear\napple\n");
        EXPECT_EQ(buffer_text(), "apple\npear\n");
        EXPECT_TRUE(current_buffer->modes & MODE_CRYPT);
        EXPECT_EQ(std::memcmp(current_buffer->encryption_key, kept_key, STRING_SIZE), 0);
        EXPECT_EQ(global_modes, c.global_mode ? MODE_CRYPT : 0);
        EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
        EXPECT_TRUE(dir.entries().empty());
    }
    // The last case leaves CRYPT on globally.
    global_modes = 0;
}

TEST_F(ShellCommands, FilteredCryptBufferIsStillSavedEnciphered) {
    std::string path = dir.file("list.txt");
    std::strcpy(current_buffer->file_name, path.c_str());
    current_buffer->modes |= MODE_CRYPT;
    store_encryption_key(current_buffer->encryption_key, "secret");
    set_text("pear\napple\n");
    pc().command_output = "apple\npear\n";
    answer("sort");
    ASSERT_EQ(filter_buffer(FALSE, 1), TRUE);
    ASSERT_EQ(save_file(FALSE, 1), TRUE);
    std::string on_disk = read_bytes(path);
    // Enciphering keeps the length, 11 bytes here, so only the bytes themselves can tell the two
    // texts apart.
    EXPECT_EQ(on_disk.size(), std::string("apple\npear\n").size());
    EXPECT_NE(on_disk, "apple\npear\n");
    // Read back with the key, it is the program's output.
    ASSERT_EQ(read_into_buffer(path.c_str()), TRUE);
    EXPECT_EQ(buffer_text(), "apple\npear\n");
    ::unlink(path.c_str());
}

TEST_F(ShellCommands, PipeCommandUnderGlobalCryptShowsThePlainOutputWithoutAKey) {
    global_modes = MODE_CRYPT;
    pc().command_output = "one\ntwo\n";
    answer("ls");
    EXPECT_EQ(pipe_command(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->name, "command");
    EXPECT_EQ(buffer_text(), "one\ntwo\n");
    // Global CRYPT is not passed on to the output buffer: with the mode on, reading the plain
    // output would decipher it into nonsense or ask for a key.
    EXPECT_FALSE(current_buffer->modes & MODE_CRYPT);
    // The mode must be as it was after the run, or files opened later would lose it.
    EXPECT_EQ(global_modes, MODE_CRYPT);
    EXPECT_TRUE(dir.entries().empty());
    global_modes = 0;
}

// An empty output file from a program that ended well is a valid result, unlike a missing file or
// a bad status.
TEST_F(ShellCommands, FilterBufferOutputThatIsEmptyEmptiesTheBuffer) {
    set_text("a\n");
    pc().command_output = "";
    answer("true");
    EXPECT_EQ(filter_buffer(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "");
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
}

// Either sign of failure is enough: a missing output file with status 0, or a bad status with
// output present. In the third case "partial" is dropped, since half a result must not replace the
// text.
TEST_F(ShellCommands, FilterBufferKeepsTheTextWhenTheCommandFails) {
    struct Case {
        const char* name;
        std::optional<std::string> output;
        int status;
    } cases[] = {
        {"no output file", std::nullopt, 0},
        {"not started", std::nullopt, host::COMMAND_NOT_STARTED},
        {"exit status", std::string("partial\n"), 1},
        {"killed", std::string(""), host::COMMAND_KILLED},
    };
    for (const Case& c : cases) {
        std::strcpy(current_buffer->file_name, "f.txt");
        set_text("keep me\n");
        current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
        pc().command_output = c.output;
        pc().command_status = c.status;
        answer("cmd");
        EXPECT_EQ(filter_buffer(FALSE, 1), FALSE) << c.name;
        EXPECT_EQ(message(), "[Execution failed]") << c.name;
        EXPECT_EQ(buffer_text(), "keep me\n") << c.name;
        EXPECT_STREQ(current_buffer->file_name, "f.txt") << c.name;
        // A failed filter must not mark the buffer as changed, or the user would be asked to save
        // a text that is the same as before.
        EXPECT_FALSE(current_buffer->flags & BUFFER_CHANGED) << c.name;
        EXPECT_TRUE(dir.entries().empty()) << c.name;
    }
}

// What the program writes on its standard error goes to a file beside the others; its
// first line is shown after "[Execution failed]", or after the result when the run
// went well, and the repaint that follows the program leaves it standing.
TEST_F(ShellCommands, ErrorOutputOfPipeAndFilterIsShownOnTheMessageLine) {
    struct Case {
        const char* name;
        CommandFunction command;
        int status;
        std::string errors;
        int result;
        std::string message;
        std::string text;  // the current buffer's afterwards
    } cases[] = {
        {"filter fails", filter_buffer, 2, "sort: bad option\nTry sort --help\n", FALSE,
         "[Execution failed] sort: bad option", "pear\napple\n"},
        {"filter fails silently", filter_buffer, 1, "", FALSE, "[Execution failed]", "pear\napple\n"},
        {"filter warns", filter_buffer, 0, "sort: a warning\n", TRUE, "[Read 2 lines] sort: a warning",
         "apple\npear\n"},
        {"filter quiet", filter_buffer, 0, "", TRUE, "[Read 2 lines]", "apple\npear\n"},
        {"pipe fails", pipe_command, 127, "/bin/sh: 1: x: not found\n", TRUE,
         "[Execution failed] /bin/sh: 1: x: not found", "apple\npear\n"},
        {"pipe warns", pipe_command, 0, "complaint", TRUE, "[Read 2 lines] complaint", "apple\npear\n"},
        {"control bytes", filter_buffer, 3, "a\tb\x07" "c\x1b[1m\r\n", FALSE, "[Execution failed] a b?c?[1m?",
         "pear\napple\n"},
        {"long line", filter_buffer, 1, std::string(300, 'x') + "\n", FALSE,
         "[Execution failed] " + std::string(60, 'x'), "pear\napple\n"},
    };
    for (const Case& c : cases) {
        // A pipe case leaves "command" on display. Its window is made the only one and given back
        // to "main", so that each case starts from the same layout.
        if (Buffer* old = find_buffer("command", FALSE, 0)) {
            delete_other_windows(FALSE, 1);
            ASSERT_EQ(switch_to_buffer(find_buffer("main", FALSE, 0)), TRUE);
            old->flags &= uint8_t(~BUFFER_CHANGED);
        }
        set_text("pear\napple\n");
        current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
        pc().command_output = "apple\npear\n";
        pc().command_status = c.status;
        pc().command_errors = c.errors;
        answer("cmd");
        // Taken after the set-up, so that only the command's own beeps count; an error text is
        // shown in silence.
        int beeps = pc().beeps;
        EXPECT_EQ(c.command(FALSE, 1), c.result) << c.name;
        const auto& run = last_run();
        EXPECT_EQ(base_of(run.error_path), "errors") << c.name;
        EXPECT_EQ(directory_of(run.error_path), directory_of(run.output_path)) << c.name;
        EXPECT_EQ(message(), c.message) << c.name;
        EXPECT_EQ(buffer_text(), c.text) << c.name;
        EXPECT_EQ(pc().beeps, beeps) << c.name;
        EXPECT_TRUE(dir.entries().empty()) << c.name;
        // Without a pending redraw the update below would have nothing to repaint and could not
        // show that the message survives it.
        ASSERT_TRUE(full_redraw_pending);
        update_display(FALSE);
        EXPECT_EQ(message(), c.message) << c.name << ", after the repaint";
    }
    // shell-command keeps the terminal: its errors are the user's to read there.
    answer("cmd");
    // Answers the wait under the output. The status is still the last case's 1, and shell-command
    // returns TRUE all the same.
    pc().type("x");
    EXPECT_EQ(shell_command(FALSE, 1), TRUE);
    EXPECT_TRUE(last_run().error_path.empty());
}

TEST_F(ShellCommands, FilterBufferOnAChangedBufferAsksBeforeTakingTheOutput) {
    set_text("mine\n");
    current_buffer->flags |= BUFFER_CHANGED;
    pc().command_output = "theirs\n";
    answer("cmd");
    // This key is for the question about the changed text, not for the prompt, so it follows the
    // command line without a return.
    pc().type("n");
    EXPECT_EQ(filter_buffer(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Execution failed]");
    EXPECT_EQ(buffer_text(), "mine\n");
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);

    // The refusal left the text in place and still marked as changed, so the same question comes
    // again.
    answer("cmd");
    pc().type("y");
    EXPECT_EQ(filter_buffer(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "theirs\n");
    EXPECT_TRUE(dir.entries().empty());
}

// The session ends while ^X# has the buffer's text out, at the first key it reads
// once the program is done (its question): the buffer is still itself, so its copy
// goes beside its own file, with its file's line ends, enciphered when CRYPT; and
// nothing is left of the private directory.
TEST_F(ShellCommands, TheSessionEndingDuringAFilterKeepsTheBufferBesideItsFile) {
    struct Case {
        const char* why;
        const char* on_disk;  // read into the buffer ("" = a new file)
        const char* key;      // CRYPT with this key ("" = none)
        const char* kept;     // the copy, plain
    } cases[] = {
        {"LF", "pear\napple\n", "", "pear\napple\n"},
        {"CR LF", "pear\r\napple\r\n", "", "pear\r\napple\r\n"},
        {"CRYPT", "", "secret", "pear\napple\n"},
    };
    host::FakeHost& h = pc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Beside the private directories, which are all that may stay out of it.
        const std::string files = dir.file("files"), path = files + "/list.txt";
        ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
        if (*c.on_disk) write_bytes(path, c.on_disk);
        // TRUE when the file was there to read, FALSE for a new one; either way the buffer becomes
        // current and bears the path.
        ASSERT_EQ(get_file_buffer(path.c_str()), *c.on_disk ? TRUE : FALSE);
        Buffer* b = current_buffer;
        if (*c.key) {
            b->modes |= MODE_CRYPT;
            store_encryption_key(b->encryption_key, c.key);
            set_text("pear\napple\n");
        }
        // Gives both effects the test needs: the filter has a question to ask, and the buffer has
        // changes worth a copy.
        b->flags |= BUFFER_CHANGED;
        h.command_output = "apple\npear\n";
        answer("sort");
        // Only the command line is queued and no answer to the question, so the session ends
        // there, after the program has run.
        h.session_end_status = 143;
        h.note.clear();
        host::set_session_end_handler(end_session_keeping_changes);
        // Stays at -1 if the filter returns normally, which then fails the check of the status.
        int status = -1;
        try {
            filter_buffer(FALSE, 1);
        } catch (const host::ProgramExit& e) {
            status = e.status;
        }
        // Switched off before the clean-up, so that no later key read ends the session again.
        h.session_end_status = -1;
        EXPECT_EQ(status, 143);
        EXPECT_EQ(last_run().input, "pear\napple\n");
        EXPECT_EQ(h.note, "quelm: list.txt saved to " + path + ".save\n");
        if (*c.key) {
            EXPECT_NE(read_bytes(path + ".save"), c.kept);
            EXPECT_EQ(deciphered(path + ".save", c.key), c.kept);
        } else {
            EXPECT_EQ(read_bytes(path + ".save"), c.kept);
        }
        // The changes go to the copy alone; the user's file is as it was.
        EXPECT_EQ(read_bytes(path), c.on_disk);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"files"});
        for (Buffer* other = buffer_list_head; other; other = other->next) other->flags &= uint8_t(~BUFFER_CHANGED);
        // A buffer on display cannot be discarded, so "main" takes its window first.
        ASSERT_EQ(switch_to_buffer(find_buffer("main", FALSE, 0)), TRUE);
        ASSERT_EQ(discard_buffer(b), TRUE);
        // In the CRYPT case list.txt was never written, so its unlink fails and the result is
        // ignored.
        for (const char* name : {"list.txt", "list.txt.save"}) ::unlink((files + "/" + name).c_str());
        // Fails if anything else was left beside the file, and clears the name for the next case's
        // mkdir.
        ASSERT_EQ(::rmdir(files.c_str()), 0);
    }
}

// VIEW is checked before the prompt, so no key is queued for the first call. The second call gets
// its command line but cannot open the input file, and must give up before the program runs.
TEST_F(ShellCommands, FilterBufferRefusesAViewBufferAndReportsAFailedWrite) {
    current_buffer->modes |= MODE_VIEW;
    EXPECT_EQ(filter_buffer(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    current_buffer->modes &= uint16_t(~MODE_VIEW);

    std::strcpy(current_buffer->file_name, "f.txt");
    set_text("text\n");
    pc().fail_open = host::FileError::NO_SPACE;
    answer("cmd");
    EXPECT_EQ(filter_buffer(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Cannot write filter file]");
    // The buffer must come out of the failed write under its own name, not that of the temporary
    // file.
    EXPECT_STREQ(current_buffer->file_name, "f.txt");
    EXPECT_EQ(buffer_text(), "text\n");
    EXPECT_TRUE(pc().commands.empty());
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(ShellCommands, NoPlaceForTemporaryFilesRunsNothing) {
    // Hides the fixture's value with a path under it that was never made, so the private directory
    // cannot be created there.
    ScopedEnvironment missing("TMPDIR", dir.file("missing").c_str());
    // As much as the message line holds: the directory may be a long name.
    const std::string expected =
        ("Cannot make temporary files in " + dir.file("missing")).substr(0, size_t(terminal.columns - 1));
    for (CommandFunction command : {pipe_command, filter_buffer}) {
        answer("cmd");
        EXPECT_EQ(command(FALSE, 1), FALSE);
        EXPECT_EQ(message(), expected);
    }
    EXPECT_TRUE(pc().commands.empty());
    // The pipe must fail before it makes or shows an output buffer.
    EXPECT_STREQ(current_buffer->name, "main");
}

}  // namespace
