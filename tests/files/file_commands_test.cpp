/*
 * Runs the commands that find, view, insert, write and save files against real files in a
 * temporary directory, while a fake host supplies typed keys, the screen and faults on demand. A
 * typical test puts bytes on disk, queues the replies, calls a command, then compares its status,
 * the message, the buffer and the bytes on disk. Replies must be queued before the call that asks
 * for them, so keys left over or used up show whether a question was put. The failure suites load
 * the file first, arm their faults just before the save, and clear them before the retry.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "host/fake/fake_host.h"
#include "core/line.h"
#include "core/modes.h"
#include "edit/char_commands.h"
#include "files/cipher.h"
#include "files/file_commands.h"
#include "files/file_io.h"
#include "keys/command_table.h"
#include "keys/key_codes.h"
#include "support/editor_fixture.h"
#include "temp_files.h"

namespace {

// Base fixture of the editor tests here. The directory is a member, so each test gets a fresh one,
// and it outlives the test body: files and links made in a test need no removal of their own
// unless a loop reuses the names.
class FileCommands : public EditorTest {
protected:
    TempDir dir;
    std::string path(const std::string& name) const { return dir.file(name); }
    // Types a reply and Return for the next prompt.
    void answer(const std::string& text) { pc().type(text + "\r"); }
    // Looks a buffer up without making it (the FALSE), so a name that is not in the list gives
    // null instead of a new empty buffer that would hide a mistake.
    Buffer* buffer_named(const char* name) { return find_buffer(name, FALSE, 0); }
    // Rebinds a key for one test. The old binding has to go first: the live count is taken after
    // the removal, so the new entry lands in the first slot behind the bindings that remain.
    void bind(KeyCode code, CommandFunction function) {
        remove_key_binding(code);
        key_bindings[live_binding_count()] = {code, function};
    }
    // Searches the fake screen row by row, so a text that wraps from one row to the next is not
    // found. The tests use it to show that a key or a prompt is not on the screen, so keep the
    // text looked for short.
    bool screen_shows(const std::string& text) const {
        for (int row = 0; row < host::SCREEN_ROWS; ++row)
            if (host::fake().row_text(row).find(text) != std::string::npos) return true;
        return false;
    }
};

// The first line ends in CR LF and the second in LF alone; both count as lines and no CR reaches
// the buffer text. The rest pins the state a window has after a find: point and top at the first
// line, no mark, the buffer unchanged, and the window counted for the new buffer and no longer for
// main.
TEST_F(FileCommands, FindFileReadsTheFileIntoABufferNamedAfterIt) {
    write_bytes(path("notes.txt"), "first\r\nsecond\n");
    answer(path("notes.txt"));
    EXPECT_EQ(find_file(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->name, "notes.txt");
    EXPECT_EQ(current_buffer->file_name, path("notes.txt"));
    EXPECT_EQ(buffer_text(), "first\nsecond\n");
    EXPECT_EQ(message(), "[Read 2 lines]");
    EXPECT_EQ(current_window->buffer, current_buffer);
    EXPECT_EQ(current_window->top_line, current_buffer->header->next);
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_EQ(current_window->mark_line, nullptr);
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
    EXPECT_EQ(current_buffer->window_count, 1);
    EXPECT_EQ(buffer_named("main")->window_count, 0);
}

// The file is rewritten between the two finds, so a second reading would show as "changed on disk"
// in the buffer. Finding a file that is already held only switches to its buffer, which may hold
// edits.
TEST_F(FileCommands, FindFileOfAFileAlreadyReadSwitchesWithoutReadingAgain) {
    write_bytes(path("a"), "old\n");
    ASSERT_EQ(get_file_buffer(path("a").c_str()), TRUE);
    Buffer* first = current_buffer;
    ASSERT_EQ(switch_to_buffer(buffer_named("main")), TRUE);
    write_bytes(path("a"), "changed on disk\n");
    answer(path("a"));
    EXPECT_EQ(find_file(FALSE, 1), TRUE);
    EXPECT_EQ(current_buffer, first);
    EXPECT_EQ(message(), "[Old buffer]");
    EXPECT_EQ(buffer_text(), "old\n");
}

TEST_F(FileCommands, FileNamesAreCaseSensitive) {
    write_bytes(path("README.md"), "upper\n");
    write_bytes(path("readme.md"), "lower\n");
    ASSERT_EQ(get_file_buffer(path("README.md").c_str()), TRUE);
    Buffer* upper = current_buffer;
    EXPECT_EQ(get_file_buffer(path("readme.md").c_str()), TRUE);
    EXPECT_NE(current_buffer, upper);
    EXPECT_EQ(buffer_text(), "lower\n");
    EXPECT_EQ(upper->file_name, path("README.md"));
}

// view_file gives FALSE for a file that does not exist and leaves view mode off, since a new file
// opened for viewing could otherwise not be typed into. The buffer still carries the file name, so
// a later save makes the file.
TEST_F(FileCommands, MissingFileGivesANewEmptyBufferTiedToIt) {
    answer(path("new.txt"));
    EXPECT_EQ(view_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[New file]");
    EXPECT_STREQ(current_buffer->name, "new.txt");
    EXPECT_EQ(current_buffer->file_name, path("new.txt"));
    EXPECT_EQ(buffer_text(), "");
    EXPECT_EQ(current_buffer->modes & MODE_VIEW, 0);
}

// A directory exists but cannot be read as text, which sets this case apart from a new file. The
// buffer is made, but its file name is cleared.
TEST_F(FileCommands, FileThatCannotBeReadLeavesTheBufferUntied) {
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
    EXPECT_EQ(get_file_buffer(path("sub").c_str()), FALSE);
    EXPECT_EQ(message(), "Cannot read file: Is a directory");
    EXPECT_STREQ(current_buffer->name, "sub");
    EXPECT_STREQ(current_buffer->file_name, "");
    // So a save cannot touch it.
    insert_chars(1, 'x');
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No file name");
}

// Both "notes" and the first reply "taken" are in use, so the question comes twice and only
// "fresh" is accepted. The empty key queue at the end proves that both replies were consumed, and
// the buffer that caused the clash keeps its empty text.
TEST_F(FileCommands, BufferNameClashAsksForAnotherName) {
    write_bytes(path("notes"), "text\n");
    Buffer* notes = find_buffer("notes", TRUE, 0);
    find_buffer("taken", TRUE, 0);
    pc().type("taken\rfresh\r");
    EXPECT_EQ(get_file_buffer(path("notes").c_str()), TRUE);
    EXPECT_STREQ(current_buffer->name, "fresh");
    EXPECT_EQ(buffer_text(), "text\n");
    EXPECT_EQ(buffer_text(notes), "");
    EXPECT_TRUE(pc().keys.empty());
}

// Return alone at the clash question means the existing buffer of that name is to be used: the
// file is read into it and no further buffer is made.
TEST_F(FileCommands, EmptyAnswerToTheClashReadsIntoTheBufferOfThatName) {
    write_bytes(path("notes"), "from the file\n");
    Buffer* notes = find_buffer("notes", TRUE, 0);
    answer("");
    EXPECT_EQ(get_file_buffer(path("notes").c_str()), TRUE);
    EXPECT_EQ(current_buffer, notes);
    EXPECT_EQ(buffer_text(), "from the file\n");
}

// The abort key is tried at each of the two prompts in turn. View mode is set only after a
// successful find, so after either abort no buffer in the list may carry it.
TEST_F(FileCommands, AbortedClashChangesNothing) {
    write_bytes(path("notes"), "x\n");
    find_buffer("notes", TRUE, 0);
    Buffer* before = current_buffer;
    pc().type("\x07");
    EXPECT_EQ(view_file(FALSE, 1), ABORTED);  // the file name prompt
    pc().type(path("notes") + "\r\x07");
    EXPECT_EQ(view_file(FALSE, 1), ABORTED);  // the buffer name question
    EXPECT_EQ(current_buffer, before);
    EXPECT_EQ(current_window->buffer, before);
    for (Buffer* b = buffer_list_head; b; b = b->next) EXPECT_EQ(b->modes & MODE_VIEW, 0);
}

// These live outside the fixture because a key binding holds a plain function pointer, which
// cannot carry a test object with it.
Line* hook_point_line = nullptr;
Line* hook_top_line = nullptr;
// Starts as true so that the later check for false also proves that the hook ran.
bool hook_mark_set = true;
int recording_read_hook(int, int) {
    hook_point_line = current_window->point_line;
    hook_top_line = current_window->top_line;
    hook_mark_set = current_window->mark_line != nullptr;
    return TRUE;
}

// The read hook runs after the window has moved to the new buffer but before any text is in it. An
// empty buffer has no line but its header, so point and top must both be there; a pointer left
// over from main would lead the hook into the wrong buffer's lines.
TEST_F(FileCommands, ReadHookFindsTheWindowOnTheNewBuffer) {
    set_text("main text\nmore");
    set_point(1, 2);
    current_window->mark_line = current_window->point_line;
    bind(READ_HOOK_KEY, recording_read_hook);
    write_bytes(path("f"), "x\n");
    ASSERT_EQ(get_file_buffer(path("f").c_str()), TRUE);
    // x is on disk by now but not yet in the buffer when the hook looks, hence the header and not
    // a first line.
    EXPECT_EQ(hook_point_line, current_buffer->header);
    EXPECT_EQ(hook_top_line, current_buffer->header);
    EXPECT_FALSE(hook_mark_set);
    // The buffer left behind kept its point and mark.
    Buffer* main_buffer = buffer_named("main");
    EXPECT_EQ(main_buffer->point_line, line_at(1, main_buffer));
    EXPECT_EQ(main_buffer->point_offset, 2);
    EXPECT_EQ(main_buffer->mark_line, line_at(1, main_buffer));
}

// The window switches to the taken buffer before the question about its changes is asked. After a
// no, point and top must therefore be lines of that buffer, here its header, and the mark must be
// gone; otherwise the window would still refer to lines of main.
TEST_F(FileCommands, DeclinedDiscardLeavesTheWindowInsideTheTakenBuffer) {
    write_bytes(path("notes"), "file\n");
    Buffer* notes = find_buffer("notes", TRUE, 0);
    ASSERT_EQ(switch_to_buffer(notes), TRUE);
    set_text("unsaved\nwork");
    insert_chars(1, '!');
    ASSERT_EQ(switch_to_buffer(buffer_named("main")), TRUE);
    set_text("main");
    pc().type("\rn");  // take "notes", then do not discard its changes
    EXPECT_EQ(get_file_buffer(path("notes").c_str()), FALSE);
    EXPECT_EQ(current_window->buffer, notes);
    EXPECT_EQ(current_window->point_line, notes->header);
    EXPECT_EQ(current_window->top_line, notes->header);
    EXPECT_EQ(current_window->mark_line, nullptr);
    EXPECT_EQ(buffer_text(notes), "!unsaved\nwork\n");
}

// Reading replaces the text and the file name but not the buffer name, which stays "main". The
// missing last line end is supplied, so one unterminated line counts as 1.
TEST_F(FileCommands, ReadFileReplacesTheTextAndKeepsTheNameAsTyped) {
    set_text("old");
    write_bytes(path("One"), "single line");
    answer(path("One"));
    EXPECT_EQ(read_file(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "single line\n");
    EXPECT_EQ(message(), "[Read 1 line]");
    EXPECT_EQ(current_buffer->file_name, path("One"));
    EXPECT_STREQ(current_buffer->name, "main");
    write_bytes(path("empty"), "");
    EXPECT_EQ(read_into_buffer(path("empty").c_str()), TRUE);
    // Zero takes the singular when reading, while writing an empty buffer says "[Wrote 0 lines]".
    // Both wordings are fixed by these tests.
    EXPECT_EQ(message(), "[Read 0 line]");
}

// The argument is the buffer's own file_name array, the same storage that the read sets when it
// records the name. Clearing or copying over it before the file is opened would lose the name.
TEST_F(FileCommands, ReadingTheBuffersOwnFileName) {
    write_bytes(path("self"), "again\n");
    std::strcpy(current_buffer->file_name, path("self").c_str());
    EXPECT_EQ(read_into_buffer(current_buffer->file_name), TRUE);
    EXPECT_EQ(current_buffer->file_name, path("self"));
    EXPECT_EQ(buffer_text(), "again\n");
}

// 100000 does not fit in 16 bits: cut to that width it would be 34464, or -31072 with a sign. The
// count is checked in both directions, and the copy must match byte for byte.
TEST_F(FileCommands, CountsAreNotSixteenBits) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "l\n";
    write_bytes(path("big"), text);
    EXPECT_EQ(read_into_buffer(path("big").c_str()), TRUE);
    EXPECT_EQ(message(), "[Read 100000 lines]");
    EXPECT_EQ(write_buffer_to_file(path("copy").c_str()), TRUE);
    EXPECT_EQ(message(), "[Wrote 100000 lines]");
    EXPECT_EQ(read_bytes(path("copy")), text);
}

TEST_F(FileCommands, ReadErrorKeepsTheLinesReadButNotTheFileName) {
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "0123456789\n";  // 330,000 bytes
    write_bytes(path("f"), text);
    // Reading goes through a stream buffer of this size, so the first block arrives whole and the
    // fault meets the next one. The file is 330,000 bytes long so that there is more to read after
    // it.
    pc().fail_read_after_bytes = FILE_STREAM_BUFFER_SIZE;  // the second block fails
    EXPECT_EQ(read_into_buffer(path("f").c_str()), FALSE);
    // Each line is 11 bytes with its line end. The division drops the line cut by the end of the
    // first block: a part of a line is not kept as if it were whole.
    int whole_lines = FILE_STREAM_BUFFER_SIZE / 11;
    EXPECT_EQ(message(), "[I/O ERROR, Read " + std::to_string(whole_lines) + " lines]");
    EXPECT_EQ(buffer_text().size(), size_t(whole_lines) * 11);
    // With the name gone, a plain save cannot put the shortened text over the complete file.
    EXPECT_STREQ(current_buffer->file_name, "");
    EXPECT_EQ(read_bytes(path("f")), text);
}

// The third allocation, for the second line, is the one that fails. Running out of memory still
// gives TRUE, unlike a read error, so the cleared file name is what protects the file on disk from
// being saved over with one line of three.
TEST_F(FileCommands, OutOfMemoryKeepsTheLinesReadButNotTheFileName) {
    write_bytes(path("f"), "one\ntwo\nthree\n");
    pc().skip_allocations = 2;  // the block buffer and the first line
    pc().fail_allocations = 1;
    EXPECT_EQ(read_into_buffer(path("f").c_str()), TRUE);
    EXPECT_EQ(message(), "[OUT OF MEMORY, Read 1 line]");
    EXPECT_EQ(buffer_text(), "one\n");
    EXPECT_STREQ(current_buffer->file_name, "");
}

TEST_F(FileCommands, LineOfManyBlocksIsHeldOnceWhileItIsRead) {
    const std::string line(size_t(8 * FILE_STREAM_BUFFER_SIZE) + 3, 'v');
    write_bytes(path("f"), "one\n" + line + "\r\ntwo\n");
    // Sets the peak back to the present level, so that the later difference measures this one read
    // and not what the test did before.
    pc().peak_bytes = pc().live_bytes;
    const long before = pc().live_bytes;
    EXPECT_EQ(read_into_buffer(path("f").c_str()), TRUE);
    EXPECT_EQ(message(), "[Read 3 lines]");
    EXPECT_EQ(buffer_text(), "one\n" + line + "\ntwo\n");
    // The line, the block it is read through and the first part gathered: never a
    // second copy of the line.
    EXPECT_LT(pc().peak_bytes - before, long(line.size() + line.size() / 8 + 2 * FILE_STREAM_BUFFER_SIZE + 4096));
    // A record's capacity is a multiple of 8 and never less than the length, even for a line
    // gathered from many blocks.
    const Line* held = line_at(1);
    EXPECT_EQ(held->length, int32_t(line.size()));
    EXPECT_EQ(held->capacity % 8, 0);
    EXPECT_GE(held->capacity, held->length);
}

// Lines are 1, 2 and 3 characters long in turn, so three lines take 9 bytes with their ends. The
// loop stops at 300002 bytes and 100001 lines. A record per line of even a few bytes more would go
// past the limits below.
TEST_F(FileCommands, VeryShortLinesTakeNoMoreThan32BytesALineWhileReadOrAfter) {
    std::string text;
    long lines = 0;
    for (int i = 0; text.size() < 300000; ++i, ++lines) text += std::string(size_t(1 + i % 3), char('a' + i % 26)) + "\n";
    write_bytes(path("f"), text);
    set_text("");
    pc().peak_bytes = pc().live_bytes;
    const long before = pc().live_bytes;
    EXPECT_EQ(read_into_buffer(path("f").c_str()), TRUE);
    EXPECT_EQ(buffer_text(), text);
    // A record of up to 8 characters is 32 bytes, carved from slabs of 64 KiB; the
    // block the file is read through comes and goes.
    const long slabs = 2 * 64 * 1024;
    // With 100001 lines the limit is 3200032 bytes of records, 50000 of allowance and 131072 for
    // two slabs, 3381104 in all.
    EXPECT_LE(pc().live_bytes - before, 32 * lines + lines / 2 + slabs);
    EXPECT_LE(pc().peak_bytes - before, 32 * lines + lines / 2 + slabs + FILE_STREAM_BUFFER_SIZE + 4096);
}

// The long line comes first and most of the file follows it. Room taken while the length is still
// unknown must not stay with the line: its record ends up with the capacity for its own length,
// not for what was left of the file.
TEST_F(FileCommands, LongLineEarlyInALongerFileGetsARecordOfItsOwnLength) {
    const std::string line(size_t(2 * FILE_STREAM_BUFFER_SIZE) + 1, 'x');
    std::string rest;
    while (rest.size() < size_t(16 * FILE_STREAM_BUFFER_SIZE)) rest += "a short line\n";
    write_bytes(path("f"), line + "\n" + rest);
    EXPECT_EQ(read_into_buffer(path("f").c_str()), TRUE);
    EXPECT_EQ(buffer_text(), line + "\n" + rest);
    EXPECT_EQ(line_at(0)->capacity, line_capacity_for(int32_t(line.size())));
}

// Fails the first allocation of a read, then the second, and so on, until a run needs fewer
// allocations than are let through. This reaches every point of failure without the test having to
// know how many there are.
TEST_F(FileCommands, AnyAllocationFailingWhileALongLineIsReadKeepsWholeLinesOnly) {
    const std::string line(size_t(3 * FILE_STREAM_BUFFER_SIZE) + 7, 'w');
    const std::string text = "one\n" + line + "\ntwo\n";
    write_bytes(path("f"), text);
    for (int skip = 0;; ++skip) {
        SCOPED_TRACE(skip);
        set_text("");
        // Taken with the buffer empty, and compared with the count after the buffer is emptied
        // again, so a block lost on any failing path shows up as a difference.
        const long live = pc().live_allocations;
        pc().skip_allocations = skip;
        pc().fail_allocations = 1;
        read_into_buffer(path("f").c_str());
        // The host counts the pending failure down when it strikes. Zero means that this run met
        // it; 1 means that the read finished first.
        const bool failed = pc().fail_allocations == 0;
        // Disarmed before the text is collected and the buffer emptied, since in the last run the
        // failure is still pending and would strike there.
        pc().skip_allocations = pc().fail_allocations = 0;
        const std::string got = buffer_text();
        // A complete read is accepted even when a failure was met, because a smaller record may
        // have been tried with success. Otherwise the text must end at a line boundary: nothing,
        // "one", or "one" and the whole long line.
        if (message() == "[Read 3 lines]") {
            EXPECT_EQ(got, text);
        } else {
            // A failed record for the whole rest of the file falls back to a smaller
            // one; only a failure with nothing left to try stops the reading.
            ASSERT_TRUE(failed);
            ASSERT_EQ(message().rfind("[OUT OF MEMORY, Read ", 0), 0u) << message();
            EXPECT_TRUE(got == "" || got == "one\n" || got == "one\n" + line + "\n") << got.size();
            EXPECT_STREQ(current_buffer->file_name, "");
        }
        set_text("");
        EXPECT_EQ(pc().live_allocations, live);
        if (!failed) break;
    }
}

// The name part alone is as long as the whole limit, and the directory comes on top. Cutting the
// name would read or later write some other file, so it is refused before the buffer, its text or
// the current buffer change.
TEST_F(FileCommands, NameLongerThanTheLimitIsRefusedNotCut) {
    std::string name = path(std::string(size_t(FILE_NAME_SIZE), 'n'));
    set_text("kept");
    EXPECT_EQ(read_into_buffer(name.c_str()), FALSE);
    EXPECT_EQ(message(), "File name too long");
    EXPECT_EQ(buffer_text(), "kept\n");
    EXPECT_EQ(get_file_buffer(name.c_str()), FALSE);
    EXPECT_STREQ(current_buffer->name, "main");
}

TEST_F(FileCommands, InsertFileInTheMiddle) {
    set_text("l1\nl2\nl3\nl4\nl5\nl6");
    set_point(4, 1);
    write_bytes(path("ins"), "a\nb\nc\n");
    answer(path("ins"));
    EXPECT_EQ(insert_file(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "l1\nl2\nl3\nl4\na\nb\nc\nl5\nl6\n");
    EXPECT_EQ(message(), "[Inserted 3 lines]");
    EXPECT_EQ(point(), std::make_pair(7, 0));
    EXPECT_EQ(current_window->mark_line, line_at(4));
    EXPECT_EQ(current_window->mark_offset, 0);
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
}

TEST_F(FileCommands, InsertFileAtTheEndAndAtTheStart) {
    set_text("x\ny");
    write_bytes(path("ins"), "a\nb");
    set_point(2, 0);
    EXPECT_EQ(insert_file_at_point(path("ins").c_str()), TRUE);
    EXPECT_EQ(buffer_text(), "x\ny\na\nb\n");
    EXPECT_EQ(current_window->point_line, current_buffer->header);
    EXPECT_EQ(current_window->mark_line, line_at(2));
    set_point(0, 1);
    EXPECT_EQ(insert_file_at_point(path("ins").c_str()), TRUE);
    EXPECT_EQ(buffer_text(), "a\nb\nx\ny\na\nb\n");
    EXPECT_EQ(point(), std::make_pair(2, 0));
    EXPECT_EQ(current_window->mark_line, line_at(0));
}

// An empty file still moves point to the start of its line and puts the mark there, just as a file
// with lines does.
TEST_F(FileCommands, InsertAnEmptyFileOrAMissingOne) {
    set_text("x\ny");
    set_point(1, 1);
    write_bytes(path("empty"), "");
    EXPECT_EQ(insert_file_at_point(path("empty").c_str()), TRUE);
    EXPECT_EQ(message(), "[Inserted 0 line]");
    EXPECT_EQ(buffer_text(), "x\ny\n");
    EXPECT_EQ(point(), std::make_pair(1, 0));
    EXPECT_EQ(current_window->mark_line, line_at(1));
    // Wipes the flag left by the steps before, so that the last check shows what the insertion of
    // a missing file does by itself.
    current_buffer->flags = 0;
    EXPECT_EQ(insert_file_at_point(path("none").c_str()), FALSE);
    EXPECT_EQ(message(), "[No such file]");
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
}

TEST_F(FileCommands, ViewFileRefusesEdits) {
    write_bytes(path("v"), "look\n");
    answer(path("v"));
    ASSERT_EQ(view_file(FALSE, 1), TRUE);
    EXPECT_TRUE(current_buffer->modes & MODE_VIEW);
    EXPECT_EQ(execute_key('x', FALSE, 1), FALSE);
    EXPECT_EQ(delete_next_character(FALSE, 1), FALSE);
    EXPECT_EQ(insert_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    // The flag is forced because no edit gets through in view mode. Without it the save would have
    // nothing to write, and the unchanged file would prove nothing about the refusal.
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(buffer_text(), "look\n");
    EXPECT_EQ(read_bytes(path("v")), "look\n");
}

// The line count covers 2, 1 and 0 lines, with the singular for 1 alone. A line without an end
// gets one on disk, while an empty buffer gives an empty file and not a single line end.
TEST_F(FileCommands, WriteFileNamesTheBufferAndCountsItsLines) {
    set_text("a\nb");
    current_buffer->flags |= BUFFER_CHANGED;
    answer(path("out"));
    EXPECT_EQ(write_file(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "[Wrote 2 lines]");
    EXPECT_EQ(read_bytes(path("out")), "a\nb\n");
    EXPECT_EQ(current_buffer->file_name, path("out"));
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
    set_text("one");
    EXPECT_EQ(write_buffer_to_file(path("out").c_str()), TRUE);
    EXPECT_EQ(message(), "[Wrote 1 line]");
    set_text("");
    EXPECT_EQ(write_buffer_to_file(path("out").c_str()), TRUE);
    EXPECT_EQ(message(), "[Wrote 0 lines]");
    EXPECT_EQ(read_bytes(path("out")), "");
}

// Saving an unchanged buffer succeeds without writing, so the file is not even made. A changed
// buffer is written and its flag cleared; one without a name fails and has no place to write to.
TEST_F(FileCommands, SaveFileWritesOnlyAChangedBufferWithAName) {
    set_text("text");
    std::strcpy(current_buffer->file_name, path("s").c_str());
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(pc().file_exists(path("s").c_str()));
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("s")), "text\n");
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
    current_buffer->file_name[0] = '\0';
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No file name");
}

// The mode 0600 is narrower than a new file would commonly get, so a save that makes a new file
// and renames it over the old must carry the permissions across.
TEST_F(FileCommands, EditAndSaveKeepsThePermissions) {
    write_bytes(path("p"), "abc\n");
    ASSERT_EQ(::chmod(path("p").c_str(), 0600), 0);
    ASSERT_EQ(get_file_buffer(path("p").c_str()), TRUE);
    execute_key('x', FALSE, 1);
    ASSERT_EQ(execute_key(0x0553, FALSE, 1), TRUE);  // ^X^S
    EXPECT_EQ(read_bytes(path("p")), "xabc\n");
    EXPECT_EQ(permission_bits(path("p")), mode_t(0600));
}

// The two ways a save reaches the disk. RENAME writes a new file and puts it over the old name;
// IN_PLACE writes into the existing file, which keeps its other names tied to the same bytes.
enum class SavePath { RENAME, IN_PLACE };

void PrintTo(SavePath by, std::ostream* os) { *os << (by == SavePath::RENAME ? "a new file renamed" : "in place"); }

// A file f holding old, read into a changed buffer holding text, to be saved by the
// path given; the names that the file has.
class SaveFaults : public FileCommands {
protected:
    // Leaves f read into the current buffer, then replaces the buffer's text and marks it changed.
    // The read must come before the new text, since the buffer then knows the file on disk and the
    // save has no question to ask. The names come back in sorted order, as expect_old_file needs
    // them.
    std::vector<std::string> edit_for_save(SavePath by, const std::string& old, const std::string& text) {
        write_bytes(path("f"), old);
        std::vector<std::string> names = {"f"};
        // A second name makes the save write over the file itself.
        if (by == SavePath::IN_PLACE) {
            // A hard link raises the file's link count to 2. Renaming a new file over f would
            // leave g with the old text, so the save has to write into the file that both names
            // share.
            EXPECT_EQ(::link(path("f").c_str(), path("g").c_str()), 0);
            names.push_back("g");
        }
        EXPECT_EQ(get_file_buffer(path("f").c_str()), TRUE);
        set_text(text);
        current_buffer->flags |= BUFFER_CHANGED;
        return names;
    }
    // Every name holds the old bytes, and nothing else is in the directory.
    void expect_old_file(const std::vector<std::string>& names, const std::string& old) {
        for (const std::string& n : names) EXPECT_EQ(read_bytes(path(n)), old) << n;
        std::vector<std::string> entries = dir.entries();
        // The comparison is of whole lists, so the order must not depend on how the directory
        // gives its names. Comparing the complete list also catches a temporary file left behind
        // by a failed save.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, names);
    }
};

// One way for a save to fail. Rows in the table that stop at the message take the defaults of the
// last two fields, so their rename works and memory can be held.
struct FailingSave {
    const char* name;
    SavePath path;
    long fail_after;    // bytes written to disk; -1 = the writes succeed
    int write_error;    // what the failing write gives
    int reserve_error;  // what reserving the new length gives; 0 = it works
    bool fail_close;
    const char* message;
    int rename_error = 0;    // what renaming the new file over the old gives; 0 = it works
    bool no_memory = false;  // the memory an in-place save holds cannot grow
};

void PrintTo(const FailingSave& c, std::ostream* os) { *os << c.name; }

class FailingSaves : public SaveFaults, public ::testing::WithParamInterface<FailingSave> {
protected:
    // Each line is 40 bytes and its number. Over 6000 lines that makes 262890 bytes, and the table
    // places its faults by this length.
    static std::string old_text() {
        std::string text;
        for (int i = 0; i < 6000; ++i) text += "the old file, line " + std::to_string(i) + ", which must survive\n";
        return text;
    }
    // 20000 lines of 19 bytes, 380000 in all, longer than the old text. A fault after 150000 bytes
    // thus falls inside the old length, and one after 300000 falls past the old end but before the
    // new one.
    static std::string new_text() {
        std::string text;
        for (int i = 0; i < 20000; ++i) text += "a new line of text\n";
        return text;
    }
};

// A failed save must lose nothing: the old bytes stay under each name, the buffer keeps its
// changed flag and its file name, and no temporary file remains. The same save is then repeated
// without the fault, which shows that the failure left no state behind that blocks the next one.
TEST_P(FailingSaves, KeepTheOldBytesTheFlagAndTheName) {
    const FailingSave& c = GetParam();
    const std::string old = old_text();
    std::vector<std::string> names = edit_for_save(c.path, old, new_text());
    // Clears what earlier writes counted, since the count is compared below with the place where
    // the fault was meant to strike.
    pc().bytes_written = 0;
    pc().fail_write_after_bytes = c.fail_after;
    pc().fail_write_error = c.write_error;
    pc().fail_reserve = c.reserve_error;
    pc().fail_close = c.fail_close;
    pc().fail_rename = c.rename_error;
    pc().fail_hold = c.no_memory;
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), c.message);
    // Rows with -1 let all the writes succeed and fail elsewhere, so they have no byte count to
    // compare.
    if (c.fail_after > 0) {
        EXPECT_EQ(pc().bytes_written, c.fail_after);  // the fault struck where meant
    }
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    EXPECT_EQ(current_buffer->file_name, path("f"));
    expect_old_file(names, old);

    // The editor goes on, and the next save, with the disk well again, works.
    pc().fail_write_after_bytes = -1;
    pc().fail_reserve = 0;
    pc().fail_close = false;
    pc().fail_rename = 0;
    pc().fail_hold = false;
    EXPECT_EQ(execute_key(0x0553, FALSE, 1), TRUE);  // ^X^S
    for (const std::string& n : names) EXPECT_EQ(read_bytes(path(n)), new_text()) << n;
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
}

// The message tells where the failure was met. With a new file a failed write says "Write I/O
// error" whatever the reason. In place, lack of room (ENOSPC, EDQUOT, EFBIG) and lack of memory to
// hold the new text say the same, while another reason at a write comes out as "Error closing
// file". After a rename that fails with EBUSY or EXDEV the save goes on in place; with EIO it ends
// there.
const FailingSave failing_saves[] = {
    {"new file: disk full in the first block", SavePath::RENAME, 10, ENOSPC, 0, false,
     "Write I/O error: No space left on device"},
    {"new file: disk full after some blocks", SavePath::RENAME, 200000, ENOSPC, 0, false,
     "Write I/O error: No space left on device"},
    {"new file: quota used up", SavePath::RENAME, 150000, EDQUOT, 0, false, "Write I/O error: Disk quota exceeded"},
    {"new file: failure at the close", SavePath::RENAME, -1, 0, 0, true, "Error closing file: Input/output error"},
    {"in place: no room for the new length", SavePath::IN_PLACE, -1, 0, ENOSPC, false,
     "Write I/O error: No space left on device"},
    {"in place: quota used up at the reservation", SavePath::IN_PLACE, -1, 0, EDQUOT, false,
     "Write I/O error: Disk quota exceeded"},
    {"in place: no reservation here, disk full past the old end", SavePath::IN_PLACE, 10, ENOSPC, EOPNOTSUPP,
     false, "Write I/O error: No space left on device"},
    {"in place: disk full after the first old bytes", SavePath::IN_PLACE, 10, ENOSPC, 0, false,
     "Write I/O error: No space left on device"},
    {"in place: too large past the old length", SavePath::IN_PLACE, 300000, EFBIG, 0, false,
     "Write I/O error: File too large"},
    {"in place: I/O error in the middle", SavePath::IN_PLACE, 150000, EIO, 0, false,
     "Error closing file: Input/output error"},
    {"in place: failure at the flush after all was written", SavePath::IN_PLACE, -1, 0, 0, true,
     "Error closing file: Input/output error"},
    // Every reason by its name, where the editor has a text of its own and where the
    // system's text tells it.
    {"new file: out of memory", SavePath::RENAME, 150000, ENOMEM, 0, false, "Write I/O error: Out of memory"},
    {"new file: busy", SavePath::RENAME, 150000, EBUSY, 0, false, "Write I/O error: Device or resource busy"},
    {"new file: another file system", SavePath::RENAME, 150000, EXDEV, 0, false,
     "Write I/O error: Invalid cross-device link"},
    {"new file: I/O error", SavePath::RENAME, 150000, EIO, 0, false, "Write I/O error: Input/output error"},
    {"new file: read-only file system", SavePath::RENAME, 150000, EROFS, 0, false,
     "Write I/O error: Read-only file system"},
    {"new file: no access", SavePath::RENAME, 150000, EACCES, 0, false, "Write I/O error: Permission denied"},
    {"new file: not permitted", SavePath::RENAME, 150000, EPERM, 0, false,
     "Write I/O error: Operation not permitted"},
    {"in place: out of memory at a write", SavePath::IN_PLACE, 150000, ENOMEM, 0, false,
     "Error closing file: Out of memory"},
    {"in place: busy", SavePath::IN_PLACE, 150000, EBUSY, 0, false, "Error closing file: Device or resource busy"},
    {"in place: another file system", SavePath::IN_PLACE, 150000, EXDEV, 0, false,
     "Error closing file: Invalid cross-device link"},
    {"in place: disk full", SavePath::IN_PLACE, 150000, ENOSPC, 0, false, "Write I/O error: No space left on device"},
    {"in place: quota", SavePath::IN_PLACE, 150000, EDQUOT, 0, false, "Write I/O error: Disk quota exceeded"},
    {"in place: read-only file system", SavePath::IN_PLACE, 150000, EROFS, 0, false,
     "Error closing file: Read-only file system"},
    {"in place: no access", SavePath::IN_PLACE, 150000, EACCES, 0, false, "Error closing file: Permission denied"},
    {"in place: not permitted", SavePath::IN_PLACE, 150000, EPERM, 0, false,
     "Error closing file: Operation not permitted"},
    {"in place: no memory to hold the new text", SavePath::IN_PLACE, -1, 0, 0, false,
     "Write I/O error: Out of memory", 0, true},
    // A rename that cannot replace the file sends the save in place, which can fail too.
    // The new file takes the new text's 380000 bytes; writing over the old fails after 10.
    {"cannot rename over the file, then disk full in place", SavePath::RENAME, 380000 + 10, ENOSPC, 0, false,
     "Write I/O error: No space left on device", EBUSY},
    {"cannot rename over the file, then no memory to read the new text back", SavePath::RENAME, -1, 0, 0, false,
     "Error closing file: Out of memory", EXDEV, true},
    {"rename fails with an I/O error", SavePath::RENAME, -1, 0, 0, false, "Error closing file: Input/output error",
     EIO},
};

// Runs the test once per row. On a failure the row is shown by its name, through PrintTo above,
// and not as raw bytes.
INSTANTIATE_TEST_SUITE_P(FileCommands, FailingSaves, ::testing::ValuesIn(failing_saves));

// A real file-size limit, set in a child process so that the tests themselves keep
// theirs; the child ignores SIGXFSZ as the real host does.
struct LimitedSave {
    const char* name;
    SavePath path;
    size_t old_size;  // bytes of the old file
    size_t new_size;  // bytes of the buffer's text
};

// Lets the test output show the row's name.
void PrintTo(const LimitedSave& c, std::ostream* os) { *os << c.name; }

class SavesPastTheSizeLimit : public SaveFaults, public ::testing::WithParamInterface<LimitedSave> {};

// 65536 bytes. The new texts, of 200013 and 100016 bytes once filled up to whole lines, both go
// past it.
constexpr rlim_t SIZE_LIMIT = 64 * 1024;

// The save runs in the child and the outcome comes back through a pipe, because the child's memory
// is a copy: the parent sees neither its message nor its buffer flags. The files are shared, so
// the parent checks those itself.
TEST_P(SavesPastTheSizeLimit, FailWithTheReasonAndKeepTheOldFile) {
    const LimitedSave& c = GetParam();
    std::string old;
    while (old.size() < c.old_size) old += "old line " + std::to_string(old.size()) + "\n";
    std::string text;
    while (text.size() < c.new_size) text += "a new line of text\n";
    std::vector<std::string> names = edit_for_save(c.path, old, text);

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // Empties the stdio buffers before the fork, so that the child does not hold a second copy of
    // output still waiting to be written.
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path. It must not fall through into the rest of the
    // test or run the exit handlers of the test program, which belong to the parent.
    if (child == 0) {
        ::close(report[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are lowered. An ordinary process cannot raise its hard
        // limit again, one more reason to do this in a child.
        struct rlimit limit = {SIZE_LIMIT, SIZE_LIMIT};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        int status = save_file(FALSE, 1);
        std::string said = std::to_string(status) + "|" + message() + "|" +
                           ((current_buffer->flags & BUFFER_CHANGED) ? "changed" : "unchanged");
        // The editor goes on: another command still runs.
        said += "|" + std::to_string(execute_key('z', FALSE, 1));
        // A short write would give the parent half a report, so it counts as a failure. The exit
        // statuses 2 and 3 tell a limit that could not be set from a report that could not be
        // sent.
        if (::write(report[1], said.data(), said.size()) != ssize_t(said.size())) ::_exit(3);
        ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char chunk[256];
    // The loop ends when read gives 0, which happens only when no write end is open any more. That
    // is why the parent closed its own copy first; otherwise it would wait here for good after the
    // child had ended.
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) said.append(chunk, size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Writing past the limit raises SIGXFSZ, which ends a process by default. A child ended in
    // that way is reported with its signal instead of as a puzzling empty report.
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read as: the save gave FALSE (0), the reason, the buffer still changed, and the key z typed
    // afterwards gave TRUE (1).
    EXPECT_EQ(said, "0|Write I/O error: File too large|changed|1");
    expect_old_file(names, old);
}

// The first two rows start from a small old file and hit the limit at the same place by the two
// ways of saving. The sizes are minimums, since the texts are filled up with whole lines.
const LimitedSave limited_saves[] = {
    {"new file beside the old", SavePath::RENAME, 1000, 200000},
    {"in place, growing past the limit", SavePath::IN_PLACE, 1000, 200000},
    // The old file is past the limit already: the first bytes are written over before
    // the limit stops the rest.
    {"in place, over an old file larger than the limit", SavePath::IN_PLACE, 200000, 100000},
};

INSTANTIATE_TEST_SUITE_P(FileCommands, SavesPastTheSizeLimit, ::testing::ValuesIn(limited_saves));

// An in-place save whose writing fails puts the old bytes back; when that fails too,
// the file is neither text and the message says so.
struct FailedRestore {
    const char* name;
    long fail_after;   // bytes written to disk before the writes fail; -1 = they do not
    int write_error;
    int reserve_error;
    int restore_error;  // what the writes that put the old bytes back give
    const char* message;
    // False where the file is left damaged. The test then makes no claim about its bytes until the
    // next save has worked.
    bool old_kept;
};

void PrintTo(const FailedRestore& c, std::ostream* os) { *os << c.name; }

class FailedRestores : public SaveFaults, public ::testing::WithParamInterface<FailedRestore> {};

// The old text is 54890 bytes and the new one 152000, so faults after 10 or 50000 bytes strike
// while old bytes are being written over and there is something to put back. The buffer is then
// the only whole copy of the new text, so it must keep its changed flag and its name.
TEST_P(FailedRestores, SayWhetherTheOldTextIsBack) {
    const FailedRestore& c = GetParam();
    std::string old, text;
    for (int i = 0; i < 4000; ++i) old += "old line " + std::to_string(i) + "\n";
    for (int i = 0; i < 8000; ++i) text += "a new line of text\n";
    std::vector<std::string> names = edit_for_save(SavePath::IN_PLACE, old, text);
    pc().bytes_written = 0;
    pc().fail_write_after_bytes = c.fail_after;
    pc().fail_write_error = c.write_error;
    pc().fail_reserve = c.reserve_error;
    pc().fail_restore = c.restore_error;
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), c.message);
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    EXPECT_EQ(current_buffer->file_name, path("f"));
    if (c.old_kept) expect_old_file(names, old);

    // What to do then: save again once the disk is well, or save elsewhere.
    pc().fail_write_after_bytes = -1;
    pc().fail_restore = 0;
    // No key is queued for an answer. The failed save changed the file itself, and the retry must
    // not mistake that for another program's change and ask about it.
    EXPECT_EQ(execute_key(0x0553, FALSE, 1), TRUE);  // ^X^S
    for (const std::string& n : names) EXPECT_EQ(read_bytes(path(n)), text) << n;
}

// In the last row the reservation fails before any byte is written. The restore error is armed
// there too, but nothing has to be restored, so the plain write message appears and the old file
// is whole.
const FailedRestore failed_restores[] = {
    {"the old bytes cannot be written back", 10, ENOSPC, 0, EIO,
     "File damaged: the old text could not be put back: Input/output error", false},
    // On a copy-on-write file system writing the old bytes back needs room as well.
    {"copy-on-write: no room to write the old bytes back", 50000, ENOSPC, 0, ENOSPC,
     "File damaged: the old text could not be put back: No space left on device", false},
    {"nothing written over yet: nothing to put back", -1, 0, ENOSPC, EIO, "Write I/O error: No space left on device",
     true},
};

INSTANTIATE_TEST_SUITE_P(FileCommands, FailedRestores, ::testing::ValuesIn(failed_restores));

// View mode goes with the old file name, even when the new name is empty and the buffer ends up
// tied to no file. Aborting the prompt keeps the old name and does not take the part already
// typed.
TEST_F(FileCommands, ChangeFileNameAlwaysDropsViewMode) {
    current_buffer->modes |= MODE_VIEW;
    answer("other name");
    EXPECT_EQ(change_file_name(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->file_name, "other name");
    EXPECT_EQ(current_buffer->modes & MODE_VIEW, 0);
    current_buffer->modes |= MODE_VIEW;
    answer("");
    EXPECT_EQ(change_file_name(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->file_name, "");
    EXPECT_EQ(current_buffer->modes & MODE_VIEW, 0);
    std::strcpy(current_buffer->file_name, "kept");
    pc().type("x\x07");
    EXPECT_EQ(change_file_name(FALSE, 1), ABORTED);
    EXPECT_STREQ(current_buffer->file_name, "kept");
}

TEST_F(FileCommands, RestrictedModeRefusesNamedFilesAndWritesNone) {
    set_text("t");
    write_bytes(path("r"), "old\n");
    std::strcpy(current_buffer->file_name, path("r").c_str());
    current_buffer->flags |= BUFFER_CHANGED;
    restricted = true;
    const CommandFunction refused[] = {read_file,  insert_file,      find_file, view_file,
                                       write_file, change_file_name, save_file, quick_exit};
    // No reply is queued, so each command must refuse before it prompts. The beeps are set back in
    // each round, which shows one beep per refusal and not one for the whole list.
    for (CommandFunction command : refused) {
        pc().beeps = 0;
        EXPECT_EQ(command(FALSE, 1), FALSE);
        EXPECT_EQ(message(), "[That command is RESTRICTED]");
        EXPECT_EQ(pc().beeps, 1);
    }
    EXPECT_EQ(read_bytes(path("r")), "old\n");
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    // The same save works once the restriction is lifted, so the refusals above came from the
    // restriction and not from the buffer or the file.
    restricted = false;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("r")), "t\n");
}

// The text holds a tab and a byte above 127 on purpose: both appear on disk unchanged while the
// letters do not. The length stays the same, as each character is replaced by one character.
TEST_F(FileCommands, CryptBufferRoundTripsThroughTheDiskWithoutShowingTheKey) {
    current_buffer->modes |= MODE_CRYPT;
    set_text("Secret plans\n\tindented, caf\xE9\n");
    current_buffer->flags |= BUFFER_CHANGED;
    pc().type(path("c") + "\r" + "hunter2\r");  // the file name, then the key prompt
    ASSERT_EQ(write_file(FALSE, 1), TRUE);
    EXPECT_FALSE(screen_shows("hunter2"));
    std::string disk = read_bytes(path("c"));
    EXPECT_EQ(disk.size(), std::string("Secret plans\n\tindented, caf\xE9\n").size());
    EXPECT_EQ(disk.find("Secret"), std::string::npos);
    // "Secret plans" and its line end take the bytes 0 to 12, so the tab that opens the second
    // line is at 13. The byte before the last line end is the accented letter.
    EXPECT_EQ(disk[13], '\t');
    EXPECT_EQ(disk[disk.size() - 2], '\xE9');
    // The buffer does not keep the key as it was typed.
    EXPECT_STRNE(current_buffer->encryption_key, "hunter2");

    set_text("");
    EXPECT_EQ(read_into_buffer(path("c").c_str()), TRUE);
    EXPECT_EQ(buffer_text(), "Secret plans\n\tindented, caf\xE9\n");

    // Another key reads something else.
    current_buffer->encryption_key[0] = '\0';
    pc().type("a different key\r");
    // Reading with another key succeeds: nothing in the file tells a right key from a wrong one,
    // and only the text shows the difference.
    EXPECT_EQ(read_into_buffer(path("c").c_str()), TRUE);
    EXPECT_NE(buffer_text(), "Secret plans\n\tindented, caf\xE9\n");
}

// The automatic save comes in the middle of typing: a CRYPT buffer without a key is
// not saved, since the question for the key would take the next keys typed as the
// key. With a key it is saved enciphered.
TEST_F(FileCommands, AnAutomaticSaveOfACryptBufferWithoutAKeyIsSkipped) {
    struct Case {
        const char* why;
        const char* on_disk;  // null: a new file
        const char* key;      // null: none
    } cases[] = {
        {"a new file", nullptr, nullptr},
        {"a file read before CRYPT was set", "old text\n", nullptr},
        {"a key set", nullptr, "a key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir here;
        const std::string file = here.file("c.txt");
        if (c.on_disk) write_bytes(file, c.on_disk);
        get_file_buffer(file.c_str());
        current_buffer->modes |= MODE_CRYPT | MODE_ASAVE;
        if (c.key) store_encryption_key(current_buffer->encryption_key, c.key);
        // With 3 for both, the third of the three keys typed below brings on the automatic save,
        // after which the countdown is back at 3.
        autosave_interval = 3;
        autosave_countdown = 3;
        pc().type("typed on");
        for (char ch : std::string("abc")) EXPECT_EQ(execute_key(KeyCode(ch), FALSE, 1), TRUE);
        EXPECT_EQ(autosave_countdown, 3);
        EXPECT_EQ(pc().keys.size(), 8u);  // the keys typed next are still the editor's
        pc().keys.clear();
        EXPECT_FALSE(screen_shows("Encryption String"));
        if (c.key) {
            EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
            std::string disk = read_bytes(file);
            // The three letters and one line end; enciphering does not change the size.
            EXPECT_EQ(disk.size(), 4u);
            EXPECT_EQ(disk.find("abc"), std::string::npos);
            EXPECT_EQ(read_into_buffer(file.c_str()), TRUE);
            EXPECT_EQ(buffer_text(), "abc" + std::string(c.on_disk ? c.on_disk : "\n"));
        } else {
            EXPECT_EQ(message(), "CRYPT buffer has no key: not saved");
            EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
            EXPECT_EQ(read_bytes(file), c.on_disk ? c.on_disk : "");
            // An empty result from read_bytes does not tell a missing file from an empty one, so
            // this asks whether the file exists. The skipped save must not have made it.
            EXPECT_EQ(::access(file.c_str(), F_OK) == 0, c.on_disk != nullptr);
            // Asked for, the save asks for the key as ever.
            pc().type("the key\r");
            EXPECT_EQ(save_file(FALSE, 1), TRUE);
            // Something other than line ends was written, and the next check shows that it is not
            // the typed text.
            EXPECT_NE(read_bytes(file).find_first_not_of("\n"), std::string::npos);
            EXPECT_EQ(read_bytes(file).find("abc"), std::string::npos);
        }
        // Without its changed flag the buffer can be discarded with no question. It has to go,
        // because the next case reads another c.txt, and a buffer of that name would bring up the
        // name clash prompt and take the queued keys.
        current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
        ASSERT_EQ(switch_to_buffer(buffer_named("main")), TRUE);
        ASSERT_EQ(discard_buffer(buffer_named("c.txt")), TRUE);
    }
}

// An empty reply to the key prompt gives up the read before the old text is dropped. A CRYPT
// buffer is thus not filled with text read without a key.
TEST_F(FileCommands, CryptBufferWithoutAKeyAnsweredEmptyReadsNothing) {
    write_bytes(path("c"), "x\n");
    set_text("kept");
    current_buffer->modes |= MODE_CRYPT;
    answer("");
    EXPECT_EQ(read_into_buffer(path("c").c_str()), FALSE);
    EXPECT_EQ(buffer_text(), "kept\n");
}

struct NameCase {
    const char* file_name;
    const char* buffer_name;
};

// The name begins after the last slash, backslash or colon and ends at a semicolon: "a:b;1" gives
// "b". A path that ends in a slash gives an empty name. The long name is cut to 15 characters,
// "a-very-long-fil", to leave room for the terminator.
TEST(BufferNameFromFile, TakesTheLastComponent) {
    const NameCase cases[] = {
        {"/home/me/notes.txt", "notes.txt"}, {"d:\\text\\notes.txt", "notes.txt"}, {"a:b;1", "b"},
        {"dir/", ""}, {"plain", "plain"}, {"/x/a-very-long-file-name.txt", "a-very-long-fil"},
    };
    for (const NameCase& c : cases) {
        char name[BUFFER_NAME_SIZE];
        buffer_name_from_file(name, c.file_name);
        EXPECT_STREQ(name, c.buffer_name) << c.file_name;
    }
}

// With "notes" and "notes0" to "notes9" taken, the single digits are used up and another digit is
// added behind the 9, which gives "notes90" and not "notes10".
TEST_F(FileCommands, UniqueBufferNamesCountUp) {
    char name[BUFFER_NAME_SIZE] = "notes";
    make_buffer_name_unique(name);
    EXPECT_STREQ(name, "notes");
    find_buffer("notes", TRUE, 0);
    for (int i = 0; i < 10; ++i) {
        std::string taken = "notes" + std::to_string(i);
        find_buffer(taken.c_str(), TRUE, 0);
    }
    make_buffer_name_unique(name);
    EXPECT_STREQ(name, "notes90");
    // A name that fills its array has no room for a digit. It must become unique by changing a
    // character it already has, so the length stays 15 and the result is a name that no buffer
    // bears.
    char full[BUFFER_NAME_SIZE] = "fifteen-chars-x";
    find_buffer(full, TRUE, 0);
    make_buffer_name_unique(full);
    EXPECT_EQ(std::strlen(full), 15u);
    EXPECT_EQ(find_buffer(full, FALSE, 0), nullptr);
}

}  // namespace

// Another program's change to a file that a buffer holds.
namespace {

// One change by another program. It returns nothing, which is what lets the lambdas in the table
// use the ASSERT macros, and it is a plain function pointer, so they cannot capture anything.
struct DiskChange {
    const char* name;
    bool file_at_first;  // false: the buffer starts as a "[New file]"
    void (*change)(const std::string& path);
    bool through_link = false;  // the file at first is a link to target.txt
};

// In place of the name: a link to a file that is not there.
void link_leading_nowhere(const std::string& p) {
    ::unlink(p.c_str());
    // The link's target is never made, so the name exists as a link while opening it for reading
    // finds no file.
    ASSERT_EQ(::symlink((p + ".nowhere").c_str(), p.c_str()), 0);
}

void PrintTo(const DiskChange& c, std::ostream* os) { *os << c.name; }

// Sets the access time as well as the modification time. With no flags given the call follows a
// link, so it is the file behind the name that gets the time.
void set_modified_time(const std::string& path, const struct timespec& when) {
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Follows links too, so for a link this is the time of its target.
struct timespec modified_time(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

// The changes are chosen so that no single sign is enough to notice them all. Some alter the size,
// one only the time, one only which file bears the name, and others only the link or where it
// leads.
const DiskChange disk_changes[] = {
    {"appended to", true, [](const std::string& p) { write_bytes(p, read_bytes(p) + "the other program's line\n"); }},
    {"rewritten to the same size a nanosecond later", true,
     [](const std::string& p) {
         // "OLD TEXT" has the same 9 bytes with its line end as the text it replaces, so the time
         // alone tells them apart. It is taken before the write, which would set a new one.
         struct timespec when = modified_time(p);
         write_bytes(p, "OLD TEXT\n");
         // Nanoseconds run from 0 to 999999999. One more than that must carry into the seconds, or
         // the time would be refused as invalid.
         if (++when.tv_nsec == 1000000000) {
             when.tv_nsec = 0;
             ++when.tv_sec;
         }
         set_modified_time(p, when);
     }},
    {"replaced by another file of the same size and time", true,
     [](const std::string& p) {
         // The new file is given the old size and the old time and then takes over the name. What
         // remains different is the file itself, so comparing size and time would miss the change.
         struct timespec when = modified_time(p);
         write_bytes(p + ".new", "OLD TEXT\n");
         set_modified_time(p + ".new", when);
         ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
     }},
    {"made where there was none", false, [](const std::string& p) { write_bytes(p, "the other program's file\n"); }},
    {"made, as a link leading nowhere, where there was none", false, link_leading_nowhere},
    {"replaced by a link leading nowhere", true, link_leading_nowhere},
    {"appended to, through its link", true,
     [](const std::string& p) { write_bytes(p, read_bytes(p) + "the other program's line\n"); }, true},
    {"its link replaced by one leading nowhere", true, link_leading_nowhere, true},
    {"its link replaced by one to another file of the same size and time", true,
     [](const std::string& p) {
         // Even the bytes are the same here. The time is read through the old link before that
         // link is removed, and only the link and the file it leads to are different.
         const std::string other = p + ".other";
         write_bytes(other, "old text\n");
         set_modified_time(other, modified_time(p));
         ASSERT_EQ(::unlink(p.c_str()), 0);
         ASSERT_EQ(::symlink(other.c_str(), p.c_str()), 0);
     },
     true},
};

// The question stays in the message line after a no, so the tests can compare it as a message.
constexpr const char* CHANGED_QUESTION = "File changed on disk since it was read. Save anyway [y/n]?";

class ChangedOnDisk : public FileCommands, public ::testing::WithParamInterface<DiskChange> {
protected:
    // The order matters: the file and its link first, then the read by which the buffer gets to
    // know them, then the other program's change, and last the buffer's own text. A change made
    // before the read would simply be the file as read.
    void SetUp() override {
        FileCommands::SetUp();
        const DiskChange& c = GetParam();
        if (c.file_at_first) write_bytes(path(c.through_link ? "target.txt" : "a.txt"), "old text\n");
        if (c.through_link) {
            ASSERT_EQ(::symlink("target.txt", path("a.txt").c_str()), 0);
        }
        // The status is not checked, since it is FALSE for the rows that start without a file.
        get_file_buffer(path("a.txt").c_str());
        c.change(path("a.txt"));
        // What the file holds after the change; the tests compare with it to show that nothing was
        // written. For a link leading nowhere it is whatever read_bytes gives when there is no
        // file.
        theirs = read_bytes(path("a.txt"));
        set_text("my text\n");
        current_buffer->flags |= BUFFER_CHANGED;
    }
    std::string theirs;
};

// No and abort both leave the file and give different statuses, FALSE and ABORTED. Neither may
// mark the change as accepted, since the save after each of them has to ask again.
TEST_P(ChangedOnDisk, SaveAsksAndWritesOnlyOnYes) {
    pc().type("n");
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), CHANGED_QUESTION);
    EXPECT_EQ(read_bytes(path("a.txt")), theirs);
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);

    pc().type("\x07");  // the abort key
    EXPECT_EQ(save_file(FALSE, 1), ABORTED);
    EXPECT_EQ(read_bytes(path("a.txt")), theirs);

    pc().type("y");
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("a.txt")), "my text\n");
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);

    // The written file is the buffer's now: the next save asks nothing (no key waits).
    set_text("more of my text\n");
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("a.txt")), "more of my text\n");
}

// A no keeps the program running with the file untouched. After a yes the fake host reports the
// exit by throwing ProgramExit, so the status of -1 would remain if the command came back instead
// of leaving.
TEST_P(ChangedOnDisk, QuickExitAsksAndStaysOnNo) {
    pc().type("n");
    EXPECT_EQ(quick_exit(FALSE, 1), FALSE);
    EXPECT_EQ(read_bytes(path("a.txt")), theirs);
    pc().type("y");
    int status = -1;
    try {
        quick_exit(FALSE, 1);
    } catch (const host::ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_bytes(path("a.txt")), "my text\n");
}

// The automatic save comes in the middle of typing: it asks nothing, so the keys typed
// next ('y' among them) are text, never the answer that would write over theirs.
TEST_P(ChangedOnDisk, AnAutomaticSaveLeavesTheirFileAndTakesNoKey) {
    current_buffer->modes |= MODE_ASAVE;
    // The countdown is 1, so the single x typed below sets off the automatic save, and it then
    // starts again from the interval, 2.
    autosave_interval = 2;
    autosave_countdown = 1;
    pc().type("y");
    EXPECT_EQ(execute_key('x', FALSE, 1), TRUE);
    EXPECT_EQ(message(), "File changed on disk since it was read: not saved");
    EXPECT_EQ(read_bytes(path("a.txt")), theirs);
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    EXPECT_EQ(autosave_countdown, 2);
    EXPECT_EQ(pc().keys.size(), 1u);  // the typed key is still there, for the editor
    pc().keys.clear();
    EXPECT_EQ(buffer_text(current_buffer), "xmy text\n");

    // Asked for, the save asks as ever.
    pc().type("y");
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("a.txt")), "xmy text\n");
}

// The question protects only the file that the buffer is tied to. A name typed at the write prompt
// that is not the buffer's own is written without asking, even when a file is there, as the last
// step shows for a.txt.
TEST_P(ChangedOnDisk, WriteFileAsksOnlyForTheBuffersOwnFile) {
    answer(path("elsewhere.txt"));
    EXPECT_EQ(write_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("elsewhere.txt")), "my text\n");
    EXPECT_EQ(read_bytes(path("a.txt")), theirs);
    // Under its name again, the buffer holds what it wrote there: no question.
    set_text("second\n");
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("elsewhere.txt")), "second\n");

    answer(path("a.txt"));
    EXPECT_EQ(write_file(FALSE, 1), TRUE);  // a.txt was never this buffer's file since
    EXPECT_EQ(read_bytes(path("a.txt")), "second\n");
}

INSTANTIATE_TEST_SUITE_P(FileCommands, ChangedOnDisk, ::testing::ValuesIn(disk_changes));

// Another program writes to the file the moment a save has finished: the buffer took
// the identity of what it wrote, so the next save asks.
class ChangedJustAfterTheSave : public SaveFaults, public ::testing::WithParamInterface<SavePath> {};

// The hook adds 11 bytes to the 8 just saved, after the save but before the test looks. Had the
// buffer taken the file's identity afterwards, it would regard the 19 bytes as its own and the
// next save would drop their line unasked.
TEST_P(ChangedJustAfterTheSave, IsTakenForAChangeOnDisk) {
    std::vector<std::string> names = edit_for_save(GetParam(), "old text\n", "my text\n");
    pc().after_commit = [this] {
        pc().after_commit = nullptr;
        std::ofstream(path("f"), std::ios::app) << "their line\n";
    };
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("f")), "my text\ntheir line\n");

    set_text("my second text\n");
    current_buffer->flags |= BUFFER_CHANGED;
    pc().type("n");
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), CHANGED_QUESTION);
    EXPECT_EQ(read_bytes(path("f")), "my text\ntheir line\n");
}

INSTANTIATE_TEST_SUITE_P(FileCommands, ChangedJustAfterTheSave,
                         ::testing::Values(SavePath::RENAME, SavePath::IN_PLACE));

// Typing the buffer's own file name at the write prompt gives no way around the question: it
// counts as a save of that file.
TEST_F(FileCommands, WriteFileUnderItsOwnChangedFileAsks) {
    write_bytes(path("a.txt"), "old\n");
    ASSERT_EQ(get_file_buffer(path("a.txt").c_str()), TRUE);
    write_bytes(path("a.txt"), "old and more\n");
    set_text("mine\n");
    answer(path("a.txt"));
    pc().type("n");
    EXPECT_EQ(write_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), CHANGED_QUESTION);
    EXPECT_EQ(read_bytes(path("a.txt")), "old and more\n");
}

// A file that has been removed holds nothing that a save could destroy, so it is made again
// without a question, although it is no longer as the buffer left it.
TEST_F(FileCommands, UnchangedOrRemovedFileIsSavedWithoutAQuestion) {
    write_bytes(path("a.txt"), "old\n");
    ASSERT_EQ(get_file_buffer(path("a.txt").c_str()), TRUE);
    set_text("one\n");
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("a.txt")), "one\n");
    ASSERT_EQ(::unlink(path("a.txt").c_str()), 0);
    set_text("two\n");
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("a.txt")), "two\n");
}

// A buffer that never read the file its save would write over (its name given by
// change-file-name, or no file there when it was read) asks first, naming a buffer
// that holds that file; where no file is, or the name stayed, nothing is asked.
TEST_F(FileCommands, ASaveOverAFileTheBufferNeverReadAsks) {
    struct Case {
        const char* why;
        const char* renamed_to;  // the reply to change-file-name, after a.txt was read
        const char* question;    // null: none
    } cases[] = {
        {"a file nobody holds", "free.txt", CHANGED_QUESTION},
        {"the file of another buffer", "held.txt",
         "File changed on disk, also in buffer held.txt. Save anyway [y/n]?"},
        {"the file of another buffer, through a link", "link.txt",
         "File changed on disk, also in buffer held.txt. Save anyway [y/n]?"},
        {"the file of another buffer, by another path", "sub/../held.txt",
         "File changed on disk, also in buffer held.txt. Save anyway [y/n]?"},
        {"no file", "missing.txt", nullptr},
        {"its own name again", "a.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir here;
        auto at = [&](const std::string& name) { return here.file(name); };
        // The path "sub/../held.txt" leads to the file only if sub exists.
        ASSERT_EQ(::mkdir(at("sub").c_str(), 0700), 0);
        write_bytes(at("free.txt"), "free\n");
        write_bytes(at("held.txt"), "held\n");
        write_bytes(at("a.txt"), "a\n");
        ASSERT_EQ(::symlink("held.txt", at("link.txt").c_str()), 0);
        // held.txt is read before a.txt, so two buffers hold files when the second one is given
        // its new name. Renaming reads nothing, so the buffer does not know what is in the file
        // now behind its name.
        ASSERT_EQ(get_file_buffer(at("held.txt").c_str()), TRUE);
        Buffer* held = current_buffer;
        ASSERT_EQ(get_file_buffer(at("a.txt").c_str()), TRUE);
        answer(at(c.renamed_to));
        ASSERT_EQ(change_file_name(FALSE, 1), TRUE);
        set_text("mine\n");
        current_buffer->flags |= BUFFER_CHANGED;
        const std::string target = at(c.renamed_to);
        const std::string before = read_bytes(target);
        if (c.question) {
            pc().type("n");
            EXPECT_EQ(save_file(FALSE, 1), FALSE);
            EXPECT_EQ(message(), c.question);
            EXPECT_EQ(read_bytes(target), before);
            EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
            // The automatic save never asks: it leaves the file as it is.
            EXPECT_EQ(save_file_unasked(), FALSE);
            EXPECT_EQ(message(), "File changed on disk since it was read: not saved");
            EXPECT_EQ(read_bytes(target), before);
            // Queued for the save after the block. The empty queue checked afterwards shows that
            // the question took it, and for the rows without a question nothing is queued at all.
            pc().type("y");
        }
        EXPECT_EQ(save_file(FALSE, 1), TRUE);
        EXPECT_TRUE(pc().keys.empty());
        EXPECT_EQ(read_bytes(target), "mine\n");
        // Saved, the file is this buffer's: the next save asks nothing.
        set_text("again\n");
        current_buffer->flags |= BUFFER_CHANGED;
        EXPECT_EQ(save_file(FALSE, 1), TRUE);
        EXPECT_EQ(read_bytes(target), "again\n");
        // The buffer that held the file now holds what the disk no longer has: its
        // own save asks, and names the buffer that wrote over it.
        if (c.question && std::strstr(c.question, "held.txt")) {
            ASSERT_EQ(switch_to_buffer(held), TRUE);
            set_text("held, changed\n");
            current_buffer->flags |= BUFFER_CHANGED;
            pc().type("n");
            EXPECT_EQ(save_file(FALSE, 1), FALSE);
            // The other buffer is still called a.txt, since changing the file name does not change
            // the buffer name.
            EXPECT_EQ(message(), "File changed on disk, also in buffer a.txt. Save anyway [y/n]?");
            EXPECT_EQ(read_bytes(at("held.txt")), "again\n");
        }
        // All changes are dropped and main is shown, so both buffers can be discarded without a
        // question and the next row can read files of the same names into new buffers.
        for (Buffer* b = buffer_list_head; b; b = b->next) b->flags &= uint8_t(~BUFFER_CHANGED);
        ASSERT_EQ(switch_to_buffer(buffer_named("main")), TRUE);
        ASSERT_EQ(discard_buffer(held), TRUE);
        ASSERT_EQ(discard_buffer(buffer_named("a.txt")), TRUE);
    }
}

// Two buffers of one new file: the one that saves second asks, naming the other.
TEST_F(FileCommands, ANewFileSavedFromAnotherBufferIsAskedAbout) {
    EXPECT_EQ(get_file_buffer(path("new.txt").c_str()), FALSE);  // "[New file]"
    Buffer* first = current_buffer;
    set_text("first\n");
    first->flags |= BUFFER_CHANGED;
    ASSERT_EQ(switch_to_buffer(find_buffer("scratch", TRUE, 0)), TRUE);
    set_text("scratch\n");
    current_buffer->flags |= BUFFER_CHANGED;
    answer(path("new.txt"));
    ASSERT_EQ(change_file_name(FALSE, 1), TRUE);
    EXPECT_EQ(save_file(FALSE, 1), TRUE);  // no file there yet: nothing to ask
    EXPECT_EQ(read_bytes(path("new.txt")), "scratch\n");
    ASSERT_EQ(switch_to_buffer(first), TRUE);
    pc().type("n");
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "File changed on disk, also in buffer scratch. Save anyway [y/n]?");
    EXPECT_EQ(read_bytes(path("new.txt")), "scratch\n");
}

// A buffer name is shown as it is, never taken for a format.
TEST_F(FileCommands, TheOtherBuffersNameIsShownAsItIs) {
    write_bytes(path("a.txt"), "a\n");
    ASSERT_EQ(get_file_buffer(path("a.txt").c_str()), TRUE);
    // Written straight into the buffer, as the name holds %% and %s. If the message were used as a
    // format, the doubled sign would shrink to one and %s would ask for an argument that is not
    // there.
    std::strcpy(current_buffer->name, "100%%d%s");
    ASSERT_EQ(switch_to_buffer(buffer_named("main")), TRUE);
    answer(path("a.txt"));
    ASSERT_EQ(change_file_name(FALSE, 1), TRUE);
    current_buffer->flags |= BUFFER_CHANGED;
    pc().type("n");
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "File changed on disk, also in buffer 100%%d%s. Save anyway [y/n]?");
}

// A link that stays as it was, to a file that stays as it was, is the buffer's file
// as it read it, whether the link leads to a file or nowhere yet.
TEST_F(FileCommands, FileReadThroughAnUnchangedLinkIsSavedWithoutAQuestion) {
    write_bytes(path("target.txt"), "old\n");
    ASSERT_EQ(::symlink("target.txt", path("a.txt").c_str()), 0);
    ASSERT_EQ(::symlink("later.txt", path("b.txt").c_str()), 0);
    for (const char* name : {"a.txt", "b.txt"}) {
        get_file_buffer(path(name).c_str());
        for (const char* text : {"one\n", "two\n"}) {
            set_text(text);
            current_buffer->flags |= BUFFER_CHANGED;
            EXPECT_EQ(save_file(FALSE, 1), TRUE) << name;  // no key waits for a question
            EXPECT_EQ(read_bytes(path(name)), text) << name;
        }
    }
    // The text is in the file the link names, so the save wrote through the link and did not put a
    // plain file in its place.
    EXPECT_EQ(read_bytes(path("later.txt")), "two\n");
}

// As root, a new file in a directory such as /tmp: another user plants a link to
// root's file under its name before the save.
TEST_F(FileCommands, SaveRefusesALinkPlantedByAnotherUserInASharedDirectory) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "giving a link to another user needs root and the user nobody";
    const std::string shared = path("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask, so the shared mode is set in a second step.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    write_bytes(path("authorized_keys"), "root's keys\n");
    const std::string notes = shared + "/notes";
    get_file_buffer(notes.c_str());
    set_text("my notes\n");
    current_buffer->flags |= BUFFER_CHANGED;
    ASSERT_EQ(::symlink(path("authorized_keys").c_str(), notes.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away the file it
    // points to.
    ASSERT_EQ(::lchown(notes.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    // A yes is ready, so an unanswered question cannot be what stops the save. The refusal has to
    // come from opening the file, whatever the reply.
    pc().type("y");
    EXPECT_EQ(save_file(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Cannot open file for writing: Permission denied");
    EXPECT_EQ(read_bytes(path("authorized_keys")), "root's keys\n");
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    // The failed save leaves no temporary file in the shared directory.
    EXPECT_EQ(TempDir::names_in(shared), std::vector<std::string>{"notes"});
}

// Names of one file: each finds the buffer that holds it.
struct OtherName {
    const char* name;
    std::string (*make)(const TempDir& dir);  // the other name, made in dir
};

void PrintTo(const OtherName& c, std::ostream* os) { *os << c.name; }

class FileUnderAnotherName : public FileCommands, public ::testing::WithParamInterface<OtherName> {};

const OtherName other_names[] = {
    {"a path through the directory's own entry", [](const TempDir& d) { return d.path() + "/./shared.txt"; }},
    {"a path from the current directory", [](const TempDir& d) {
         // This moves the whole test process into the directory, which is why the test puts the
         // old one back.
         EXPECT_EQ(::chdir(d.path().c_str()), 0);
         return std::string("./shared.txt");
     }},
    {"a symbolic link", [](const TempDir& d) {
         EXPECT_EQ(::symlink("shared.txt", d.file("link.txt").c_str()), 0);
         return d.file("link.txt");
     }},
    {"a hard link", [](const TempDir& d) {
         EXPECT_EQ(::link(d.file("shared.txt").c_str(), d.file("hard.txt").c_str()), 0);
         return d.file("hard.txt");
     }},
};

// The test's current directory comes back however the test ends.
struct KeptDirectory {
    // With a null buffer getcwd allocates the space itself, so the destructor has to free it. If
    // it fails the pointer is null, and then there is nothing to go back to and freeing is
    // harmless.
    char* here = ::getcwd(nullptr, 0);
    ~KeptDirectory() {
        // Without the old directory the tests that follow would resolve relative names in the
        // wrong place, so the run stops here.
        if (here && ::chdir(here) != 0) std::abort();
        std::free(here);
    }
};

// A file must be known by what it is, not by how its name is spelled. A second buffer for it would
// let two sets of edits save over each other. The edited text is still there after the find, so
// the file was not read again.
TEST_P(FileUnderAnotherName, FindsTheBufferThatHoldsIt) {
    // Declared first in the body, and the fixture's directory is a member, so the process has left
    // the temporary directory by the time that directory is destroyed.
    KeptDirectory kept;
    write_bytes(path("shared.txt"), "shared\n");
    ASSERT_EQ(get_file_buffer(path("shared.txt").c_str()), TRUE);
    Buffer* first = current_buffer;
    set_text("edited\n");  // not read again: the edit stays
    first->flags |= BUFFER_CHANGED;
    ASSERT_EQ(switch_to_buffer(buffer_named("main")), TRUE);
    std::string other = GetParam().make(dir);
    answer(other);
    EXPECT_EQ(find_file(FALSE, 1), TRUE);
    EXPECT_EQ(current_buffer, first);
    EXPECT_EQ(message(), "[Old buffer]");
    EXPECT_EQ(buffer_text(), "edited\n");
    ASSERT_EQ(switch_to_buffer(buffer_named("main")), TRUE);
    answer(other);
    EXPECT_EQ(view_file(FALSE, 1), TRUE);
    EXPECT_EQ(current_buffer, first);
    EXPECT_EQ(message(), "[Old buffer]");
    // Counts the buffers tied to a file. One means that neither the find nor the view made another
    // for the same file.
    int buffers_with_files = 0;
    for (Buffer* b = buffer_list_head; b; b = b->next) buffers_with_files += b->file_name[0] != '\0';
    EXPECT_EQ(buffers_with_files, 1);
}

INSTANTIATE_TEST_SUITE_P(FileCommands, FileUnderAnotherName, ::testing::ValuesIn(other_names));

// Line ends keep the form the file had.
struct LineEndForm {
    const char* name;
    std::string on_disk;  // "" with exists false: a new file
    bool exists;
    std::string saved;    // after "X" is typed at the start and the buffer saved
};

void PrintTo(const LineEndForm& c, std::ostream* os) { *os << c.name; }

class LineEnds : public FileCommands, public ::testing::WithParamInterface<LineEndForm> {};

// The first line end decides the form for the whole file. When it is LF, a later CR LF is saved as
// LF: "first", LF, "second", CR LF loses its CR. When it is CR LF, a CR inside a line stays and a
// missing last end is added as CR LF. A file without any line end, or a new one, gets LF.
const LineEndForm line_end_forms[] = {
    {"CR LF file", "first\r\nsecond\r\n\r\nlast\r\n", true, "Xfirst\r\nsecond\r\n\r\nlast\r\n"},
    {"CR LF file without a last line end", "first\r\nlast", true, "Xfirst\r\nlast\r\n"},
    {"CR LF file with a lone CR inside a line", "a\rb\r\nc\r\n", true, "Xa\rb\r\nc\r\n"},
    {"LF file", "first\nsecond\n", true, "Xfirst\nsecond\n"},
    {"LF first, CR LF later", "first\nsecond\r\n", true, "Xfirst\nsecond\n"},
    {"one line without a line end", "only", true, "Xonly\n"},
    {"new file", "", false, "X\n"},
};

TEST_P(LineEnds, SavedInTheFormTheFileHad) {
    const LineEndForm& c = GetParam();
    if (c.exists) write_bytes(path("f"), c.on_disk);
    // The status is left unchecked, since the row without a file gives FALSE.
    get_file_buffer(path("f").c_str());
    execute_key('X', FALSE, 1);
    ASSERT_EQ(execute_key(0x0553, FALSE, 1), TRUE);  // ^X^S
    EXPECT_EQ(read_bytes(path("f")), c.saved);
    // Written elsewhere, the buffer keeps its form.
    answer(path("copy"));
    ASSERT_EQ(write_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("copy")), c.saved);
}

INSTANTIATE_TEST_SUITE_P(FileCommands, LineEnds, ::testing::ValuesIn(line_end_forms));

TEST_F(FileCommands, CrLfFileComesBackByteForByte) {
    std::string bytes;
    for (int i = 0; i < 30000; ++i) bytes += "line " + std::to_string(i) + (i % 7 ? "" : "\r with a CR") + "\r\n";
    write_bytes(path("dos.txt"), bytes);
    ASSERT_EQ(get_file_buffer(path("dos.txt").c_str()), TRUE);
    current_buffer->flags |= BUFFER_CHANGED;
    ASSERT_EQ(save_file(FALSE, 1), TRUE);
    // Compared as a plain truth value, so that a failure does not print both long texts.
    EXPECT_TRUE(read_bytes(path("dos.txt")) == bytes);
    // Another file read into the buffer sets the form anew.
    write_bytes(path("unix.txt"), "a\nb\n");
    answer(path("unix.txt"));
    // The form belongs to the file last read and not to the buffer for good: after the LF file has
    // been read into the same buffer, no CR may be added when it is saved.
    ASSERT_EQ(read_file(FALSE, 1), TRUE);
    current_buffer->flags |= BUFFER_CHANGED;
    ASSERT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(path("unix.txt")), "a\nb\n");
}

}  // namespace
