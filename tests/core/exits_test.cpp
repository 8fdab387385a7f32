/*
 * Leaving the program is simulated by a thrown host::ProgramExit, so a test can check the status
 * and carry on. Tests of exit_quelm and quick_exit set buffer flags by hand, queue the reply keys
 * before the call, then check either the status or the return value. The start-up test makes one
 * allocation fail at chosen points and expects the same exception. Further tests follow autosave
 * through its countdown, from execute_key to the file written.
 */
#include <gtest/gtest.h>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/startup.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "support/editor_fixture.h"
#include "support/temp_dir.h"

namespace {

class ExitTest : public EditorTest {
protected:
    TempDir dir;
    std::string temp_path(const char* name) const { return dir.file(name); }
};

// Turns leaving into a value that can be compared. A command that returns normally gives -1, so a
// test expecting status 0 fails if the command stays; the command's own return value is dropped.
int exit_status_of(int (*command)(int, int), int f) {
    try {
        command(f, 1);
    } catch (const host::ProgramExit& e) {
        return e.status;
    }
    return -1;
}

TEST_F(ExitTest, UnchangedBuffersLeaveAtOnce) {
    EXPECT_EQ(exit_status_of(exit_quelm, FALSE), 0);
}

TEST_F(ExitTest, ChangedBufferAsksAndADeclineStays) {
    set_text("text");
    current_buffer->flags |= BUFFER_CHANGED;
    // The reply is queued first because exit_quelm reads it during the call.
    pc().type("n");
    EXPECT_EQ(exit_quelm(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "");
    pc().type("\x07");  // the abort key
    EXPECT_EQ(exit_quelm(FALSE, 1), ABORTED);
    pc().type("y");
    EXPECT_EQ(exit_status_of(exit_quelm, FALSE), 0);
}

TEST_F(ExitTest, AnExtendedKeyIsNoAnswer) {
    current_buffer->flags |= BUFFER_CHANGED;
    // Shift-F6 arrives as 0, 'Y': not a yes; then n declines.
    pc().type(std::string("\0Yn", 3));
    EXPECT_EQ(exit_quelm(FALSE, 1), FALSE);
}

TEST_F(ExitTest, AnArgumentLeavesWithChangesUnasked) {
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(exit_status_of(exit_quelm, TRUE), 0);
}

TEST_F(ExitTest, InvisibleChangedBuffersDoNotCount) {
    // No key is queued, so status 0 also shows that no question had to be answered.
    list_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(exit_status_of(exit_quelm, FALSE), 0);
}

TEST(StartupExit, NoMemoryForTheFirstRecordsEndsWithStatusOne) {
    // The screen (a table and 49 rows), then "main" and its header, "[List]" and its
    // header, the window: failing any of them ends the start-up with status 1.
    for (int skip : {0, 1, 49, 50, 51, 52, 53, 54}) {
        start_test_editor();
        reset_editor();
        // This many allocations succeed before one fails: 0 refuses the table, 1 and 49 the first
        // and last rows, 50 the record of "main", 54 the window.
        host::fake().skip_allocations = skip;
        host::fake().fail_allocations = 1;
        // Stays -1 if start-up gets through without an exit, which the check below reports along
        // with the skip count.
        int status = -1;
        try {
            open_virtual_screen();
            create_first_buffer_and_window("main");
        } catch (const host::ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 1) << skip;
        // Disarmed before the next round, in case start-up never reached the failing allocation.
        host::fake().fail_allocations = 0;
        reset_editor();
    }
}

}  // namespace

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/buffer_list.h"
#include "core/modes.h"

namespace {

// Reads in binary so that line ends are compared as stored. A file that can't be opened gives an
// empty string.
std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ExitTest, QuickExitStopsAtABufferWithoutAFileName) {
    set_text("unsaved");
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(quick_exit(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No file name");
    EXPECT_EQ(pc().row_text(terminal.last_row - 1).substr(0, 10), "[Saving ] ");
}

TEST_F(ExitTest, QuickExitSavesEveryChangedBufferThenLeaves) {
    std::string path = temp_path("quick.txt");
    // Removing a leftover file first means the text read back must come from this run.
    std::remove(path.c_str());
    set_text("saved text");
    std::strcpy(current_buffer->file_name, path.c_str());
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(exit_status_of(quick_exit, FALSE), 0);
    EXPECT_EQ(file_contents(path), "saved text\n");
    std::remove(path.c_str());
}

TEST_F(ExitTest, QuickExitStopsAtTheFirstFailureWithTheCurrentBufferRestored) {
    std::string path = temp_path("first.txt");
    std::remove(path.c_str());
    set_text("first");
    std::strcpy(current_buffer->file_name, path.c_str());
    current_buffer->flags |= BUFFER_CHANGED;
    Buffer* main_buffer = current_buffer;
    Buffer* other = find_buffer("other", TRUE, 0);  // after "main" in the list, no file name
    ASSERT_NE(other, nullptr);
    other->flags |= BUFFER_CHANGED;
    EXPECT_EQ(quick_exit(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No file name");
    // The failure came while "other" was being handled, yet the caller gets back the buffer it
    // started in.
    EXPECT_EQ(current_buffer, main_buffer);
    EXPECT_EQ(file_contents(path), "first\n");  // saved before the failure, and stays saved
    EXPECT_FALSE(main_buffer->flags & BUFFER_CHANGED);
    EXPECT_TRUE(other->flags & BUFFER_CHANGED);
    std::remove(path.c_str());
}

TEST_F(ExitTest, AutosaveCountsSelfInsertedCharacters) {
    std::string path = temp_path("asave.txt");
    std::remove(path.c_str());
    std::strcpy(current_buffer->file_name, path.c_str());
    current_buffer->modes |= MODE_ASAVE;
    autosave_interval = 3;
    // The five a's take the countdown from 3 to 2 and b takes it to 1. The two commands leave it
    // there, and c brings it to 0, which saves the file and reloads 3.
    autosave_countdown = 3;
    execute_key('a', TRUE, 5);  // one keystroke counts once, whatever the count
    execute_key('b', FALSE, 1);
    execute_key(0x014D, FALSE, 1);  // ^M, bound to newline: commands do not count
    execute_key(0x0148, FALSE, 1);  // ^H joins the lines again
    EXPECT_EQ(autosave_countdown, 1);
    EXPECT_FALSE(host::fake().file_exists(path.c_str()));
    execute_key('c', FALSE, 1);
    EXPECT_EQ(file_contents(path), "aaaaabc\n");
    EXPECT_EQ(autosave_countdown, 3);
    EXPECT_FALSE(current_buffer->flags & BUFFER_CHANGED);
    std::remove(path.c_str());
}

TEST_F(ExitTest, AutosaveIntervalOfZeroWrapsTheCountdown) {
    current_buffer->modes |= MODE_ASAVE;
    autosave_interval = 0;
    autosave_countdown = 0;
    execute_key('a', FALSE, 1);
    // The step goes from 0 to -1 and stays there: a reload from the interval would have left 0.
    EXPECT_EQ(autosave_countdown, -1);
}

}  // namespace
