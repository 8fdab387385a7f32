/*
 * Runs the buffer commands in a simulated editor and checks the buffer list, windows, messages and
 * files they leave behind. The fixture starts with two buffers, "[List]" and "main", which is
 * where the expected names and counts come from. Replies to prompts are queued with pc().type
 * before the command that reads them, and allocation failures are armed just ahead of the call
 * meant to hit them. Results are read from shared globals such as current_buffer, current_window
 * and list_buffer, so a pointer saved before a command shows whether the same buffer is still in
 * use afterwards.
 */
#include "core/buffer_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/command_loop.h"
#include "core/modes.h"
#include "core/window_layout.h"
#include "core/window_navigation.h"
#include "files/file_commands.h"
#include "files/temp_files.h"
#include "keys/command_table.h"
#include "keys/key_codes.h"
#include "support/editor_fixture.h"

namespace {

// The helpers follow and build the linked structures directly instead of going through the
// commands under test, so a wrong link shows up as a wrong list.
class BufferListTest : public EditorTest {
protected:
    // Gives the names in list order, invisible buffers included, so "[List]" is counted and an
    // untouched editor yields two names.
    static std::vector<std::string> names() {
        std::vector<std::string> list;
        for (Buffer* b = buffer_list_head; b; b = b->next) list.push_back(b->name);
        return list;
    }
    // Appends a line by linking it in just before the header, which closes the ring of lines. In
    // an empty buffer header->prev is the header itself, so both of its links end up on the new
    // line. BUFFER_CHANGED is not set here; tests that need it set it themselves.
    static void add_line(Buffer* b, const std::string& text) {
        Line* l = allocate_line(int32_t(text.size()));
        std::memcpy(l->text(), text.data(), text.size());
        l->next = b->header;
        l->prev = b->header->prev;
        // header->prev must still be the old last line here: with the next statement done first,
        // this one would link l to itself.
        b->header->prev->next = l;
        b->header->prev = l;
    }
    // Stops on coming back to the header, which holds no text, so an empty buffer gives an empty
    // list. The strings carry no line ends, unlike those of buffer_text.
    static std::vector<std::string> lines_of(const Buffer* b) {
        std::vector<std::string> list;
        for (Line* l = b->header->next; l != b->header; l = l->next)
            list.emplace_back(reinterpret_cast<const char*>(l->text()), size_t(l->length));
        return list;
    }
    static int window_count() {
        int count = 0;
        for_each_window([&](Window*) { ++count; });
        return count;
    }
};

TEST_F(BufferListTest, NewBuffersGoInNameOrder) {
    // The names are created out of order, so the sorted result below can come only from where each
    // one is inserted.
    for (const char* name : {"b", "a", "c", "B"}) ASSERT_NE(find_buffer(name, TRUE, 0), nullptr);
    // Upper case sorts before '[', which sorts before lower case.
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "[List]", "a", "b", "c", "main"}));
    EXPECT_EQ(find_buffer("b", TRUE, 0), find_buffer("b", FALSE, 0));  // no second b
    EXPECT_EQ(names().size(), 6u);
    EXPECT_EQ(find_buffer("nothing", FALSE, 0), nullptr);
}

TEST_F(BufferListTest, ARenamedBufferKeepsItsPlace) {
    find_buffer("a", TRUE, 0);
    switch_to_buffer(find_buffer("a", FALSE, 0));
    pc().type("z\r");
    ASSERT_EQ(name_buffer(FALSE, 1), TRUE);
    // The renamed record is not moved: z stays where a was, ahead of main, and the list is no
    // longer sorted.
    EXPECT_EQ(names(), (std::vector<std::string>{"[List]", "z", "main"}));
    EXPECT_TRUE(current_window->update_flags & UPDATE_MODE_LINE);
    // Insertion goes before the first name that compares greater: z.
    find_buffer("m", TRUE, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"[List]", "m", "z", "main"}));
}

// A name keeps its first 15 characters. Look-up has to cut the same way as creation: comparing all
// 20 characters with the stored 15 would miss the buffer and make a second one of the same name.
TEST_F(BufferListTest, LongNamesAreCutTheSameWayForLookUpAndCreation) {
    Buffer* b = find_buffer("abcdefghijklmnopqrst", TRUE, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "abcdefghijklmno");
    EXPECT_EQ(find_buffer("abcdefghijklmnopqrst", FALSE, 0), b);
    // This name differs only after the 15th character, so even with creation allowed it gives the
    // existing buffer.
    EXPECT_EQ(find_buffer("abcdefghijklmnoXYZ", TRUE, 0), b);
    EXPECT_EQ(find_buffer("abcdefghijklmno", FALSE, 0), b);
}

// The empty name is refused on all three ways in: the direct call, the prompt for selecting and
// the prompt for renaming.
TEST_F(BufferListTest, NoBufferIsEverNamedEmpty) {
    EXPECT_EQ(find_buffer("", TRUE, 0), nullptr);
    pc().type("\r");
    EXPECT_EQ(select_buffer(FALSE, 1), FALSE);
    pc().type("\r");
    EXPECT_EQ(name_buffer(FALSE, 1), FALSE);
    EXPECT_STREQ(current_buffer->name, "main");
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(BufferListTest, OutOfMemoryCreatesNothing) {
    pc().fail_allocations = 1;
    EXPECT_EQ(find_buffer("x", TRUE, 0), nullptr);
    pc().fail_allocations = 1;
    pc().skip_allocations = 1;  // the record, then not its header line
    EXPECT_EQ(find_buffer("x", TRUE, 0), nullptr);
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    // The second attempt got its record but no header line, and that half-built buffer must not be
    // left in the list.
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(BufferListTest, SelectBufferCreatesAndShows) {
    // Set before the buffer is made, because a new buffer takes its modes from global_modes at
    // creation, as the check of its modes below shows.
    global_modes = MODE_EXACT;
    Buffer* main_buffer = current_buffer;
    pc().type("notes\r");
    ASSERT_EQ(select_buffer(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->name, "notes");
    EXPECT_EQ(current_window->buffer, current_buffer);
    EXPECT_EQ(current_buffer->modes, MODE_EXACT);
    EXPECT_EQ(current_buffer->window_count, 1);
    EXPECT_EQ(main_buffer->window_count, 0);
    // A new buffer has no lines yet, so point can rest only on the header.
    EXPECT_EQ(current_window->point_line, current_buffer->header);
    EXPECT_TRUE(current_window->update_flags & UPDATE_REFRAME);
    pc().type("[List]\r");
    ASSERT_EQ(select_buffer(FALSE, 1), TRUE);
    // Being invisible does not keep a buffer from being selected by name.
    EXPECT_EQ(current_buffer, list_buffer);
    pc().type("\x07");  // the abort key
    EXPECT_EQ(select_buffer(FALSE, 1), ABORTED);
    EXPECT_EQ(current_buffer, list_buffer);
}

TEST_F(BufferListTest, PointAndMarkPassThroughTheBuffer) {
    set_text("one\ntwo\nthree\n");
    set_point(1, 2);
    current_window->mark_line = line_at(2);
    current_window->mark_offset = 1;
    Buffer* main_buffer = current_buffer;
    Buffer* other = find_buffer("other", TRUE, 0);
    switch_to_buffer(other);
    // When the last window leaves a buffer, its point is stored in the buffer; that is where the
    // switch back finds it.
    EXPECT_EQ(main_buffer->point_line, line_at(1, main_buffer));
    switch_to_buffer(main_buffer);
    EXPECT_EQ(point(), std::make_pair(1, 2));
    EXPECT_EQ(current_window->mark_line, line_at(2));
    // Selecting the shown buffer again, alone, keeps point and mark too.
    switch_to_buffer(main_buffer);
    EXPECT_EQ(point(), std::make_pair(1, 2));
    EXPECT_EQ(current_window->mark_offset, 1);
    // Selecting the buffer already shown must leave the count at 1, since delete_buffer refuses
    // buffers on display and a count that drifts would mislead such checks.
    EXPECT_EQ(main_buffer->window_count, 1);
}

TEST_F(BufferListTest, ABufferShownElsewhereLendsThatWindowsPoint) {
    set_text("one\ntwo\nthree\n");
    Buffer* main_buffer = current_buffer;
    ASSERT_EQ(split_current_window(TRUE, 1), TRUE);
    Window* lower = current_window->next;
    // The two windows on main get different points, (2, 3) here and (0, 1) in the current one, so
    // the check after the switch back can tell whose point was taken.
    lower->point_line = line_at(2);
    lower->point_offset = 3;
    set_point(0, 1);
    switch_to_buffer(find_buffer("other", TRUE, 0));
    // One of the two windows has left, so the count falls from 2 to 1 and the lower window still
    // holds the live point.
    EXPECT_EQ(main_buffer->window_count, 1);
    main_buffer->point_line = line_at(1, main_buffer);  // stale while a window shows it
    switch_to_buffer(main_buffer);
    EXPECT_EQ(point(), std::make_pair(2, 3));
    EXPECT_EQ(main_buffer->window_count, 2);
    // The same buffer again: the other window's point, not this one's.
    set_point(0, 0);
    switch_to_buffer(main_buffer);
    EXPECT_EQ(point(), std::make_pair(2, 3));
}

// What the read hook saw of the window.
bool hook_saw_window_on_buffer = false;
// Stands in for the read hook. A key binding holds a plain function taking two ints, so what it
// saw has to go out through a global flag. It expects the window to be on the buffer already, with
// point on the header because no line has been read in.
int record_window_in_hook(int, int) {
    hook_saw_window_on_buffer = current_window->buffer == current_buffer &&
                                current_window->point_line == current_buffer->header;
    return TRUE;
}

// Sets up buffers that have a file name but whose file has not been read, the state in which
// switch_to_buffer does the reading.
class UnreadBufferTest : public BufferListTest {
protected:
    TempDir dir;
    Buffer* unread(const char* name, const std::string& contents, bool file_exists = true) {
        Buffer* b = find_buffer(name, TRUE, 0);
        // find_buffer makes buffers that count as read already, so the mark is cleared to have the
        // next switch load the file.
        b->active = 0;
        std::string path = dir.file(name);
        // Without this step the buffer names a path where no file exists, which is the new-file
        // case.
        if (file_exists) write_bytes(path, contents);
        std::strcpy(b->file_name, path.c_str());
        return b;
    }
};

TEST_F(UnreadBufferTest, ABufferNamedAtStartUpIsReadWhenFirstShown) {
    Buffer* b = unread("later.txt", "one\ntwo\n");
    // The table ends at an entry with a null function. If no entry had the hook's key, the flag
    // would stay false and the check below would fail instead of passing unnoticed.
    for (KeyBinding* k = key_bindings; k->function; ++k)
        if (k->code == READ_HOOK_KEY) k->function = record_window_in_hook;
    // The flag is global, so a value left from before must not be able to satisfy the check.
    hook_saw_window_on_buffer = false;
    EXPECT_EQ(switch_to_buffer(b), TRUE);
    EXPECT_TRUE(hook_saw_window_on_buffer);  // the window was on the buffer already
    EXPECT_EQ(b->active, 1);
    EXPECT_EQ(buffer_text(b), "one\ntwo\n");
    EXPECT_EQ(current_window->buffer, b);
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_EQ(current_window->top_line, b->header->next);
    EXPECT_EQ(message(), "[Read 2 lines]");
    EXPECT_EQ(b->window_count, 1);
    // Shown again it is not read again.
    std::memcpy(b->header->next->text(), "ONE", 3);
    switch_to_buffer(find_buffer("main", FALSE, 0));
    switch_to_buffer(b);
    // The capitals were written in memory only. The file still says "one", so a second read would
    // have brought the old text back.
    EXPECT_EQ(buffer_text(b), "ONE\ntwo\n");
}

TEST_F(UnreadBufferTest, AMissingFileCountsAsRead) {
    Buffer* b = unread("new.txt", "", false);
    switch_to_buffer(b);
    EXPECT_EQ(message(), "[New file]");
    // Finding no file settles the matter too: the buffer is marked as read, although nothing was
    // loaded.
    EXPECT_EQ(b->active, 1);
}

// A declined cipher key stops the read before the file is opened. The buffer shown
// empty must not be tied to the file, or typing and saving would replace the file.
TEST_F(UnreadBufferTest, AReadStoppedBeforeTheFileWasOpenedLetsNoSaveReachTheFile) {
    // The rows pair two ways of declining the key, abort and an empty answer, with two commands
    // that save. The reply is queued before the switch, because the read is what asks for it.
    struct Case {
        const char* why;
        const char* reply;  // to "Encryption String: "
        int (*save)(int, int);
    } cases[] = {
        {"abort key, save-file", "\x07", save_file},
        {"empty key, save-file", "\r", save_file},
        {"abort key, quick-exit", "\x07", quick_exit},
        {"empty key, quick-exit", "\r", quick_exit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Buffer* b = unread("secret.txt", "one\ntwo\nthree\n");
        // Copied now because the stopped read empties b->file_name, and the path is needed later
        // to check the file itself.
        std::string path = b->file_name;
        b->modes |= MODE_CRYPT;  // no key yet: the read asks for one
        pc().type(c.reply);
        // The switch succeeds even though the read was stopped: the buffer is shown, empty.
        EXPECT_EQ(switch_to_buffer(b), TRUE);
        EXPECT_EQ(current_window->buffer, b);
        EXPECT_EQ(current_window->point_line, b->header);
        EXPECT_EQ(buffer_text(b), "");
        // The emptied name is what protects the file: both commands below then stop with "No file
        // name" before anything is written.
        EXPECT_STREQ(b->file_name, "");
        EXPECT_EQ(b->active, 1);  // not read again behind the user's back
        EXPECT_EQ(insert_chars(1, 'x'), TRUE);
        ASSERT_TRUE(b->flags & BUFFER_CHANGED);
        // The start value equals neither TRUE nor FALSE, so leaving by the exception also fails
        // the status check.
        int status = -1;
        try {
            // In this host, leaving the editor arrives as an exception. Catching it records the
            // failure and lets the check of the file's contents still run.
            status = c.save(FALSE, 1);
        } catch (const host::ProgramExit&) {
            ADD_FAILURE() << "left the editor";
        }
        EXPECT_EQ(status, FALSE);
        EXPECT_EQ(message(), "No file name");
        EXPECT_EQ(read_bytes(path), "one\ntwo\nthree\n");
        // Shown again, it stays the buffer the user typed in.
        switch_to_buffer(find_buffer("main", FALSE, 0));
        switch_to_buffer(b);
        EXPECT_EQ(buffer_text(b), "x\n");
        // The rows share one editor, so the buffer has to go before the next row asks for the same
        // name. The change mark is cleared and the buffer taken off the screen first, as changed
        // or displayed buffers are not simply removed.
        b->flags &= uint8_t(~BUFFER_CHANGED);
        switch_to_buffer(find_buffer("main", FALSE, 0));
        ASSERT_EQ(discard_buffer(b), TRUE);
    }
}

TEST_F(BufferListTest, NextBufferSkipsInvisibleBuffersAndWraps) {
    EXPECT_EQ(next_buffer(FALSE, 1), FALSE);  // main is the only visible one
    EXPECT_STREQ(current_buffer->name, "main");
    find_buffer("a", TRUE, 0);
    find_buffer("c", TRUE, 0);
    // It sorts between c and main, so the step from c to main below has to pass over it.
    find_buffer("hidden", TRUE, BUFFER_INVISIBLE);
    EXPECT_EQ(next_buffer(FALSE, 1), TRUE);  // main is last: wrap to a
    EXPECT_STREQ(current_buffer->name, "a");
    EXPECT_EQ(next_buffer(TRUE, 2), TRUE);  // c, then main
    EXPECT_STREQ(current_buffer->name, "main");
    // A count of zero or less fails and leaves the current buffer alone.
    EXPECT_EQ(next_buffer(TRUE, 0), FALSE);
    EXPECT_EQ(next_buffer(TRUE, -3), FALSE);
    EXPECT_STREQ(current_buffer->name, "main");
    switch_to_buffer(list_buffer);
    EXPECT_EQ(next_buffer(FALSE, 1), TRUE);  // from an invisible buffer too
    EXPECT_STREQ(current_buffer->name, "a");
}

TEST_F(BufferListTest, DeleteBuffer) {
    // The typed text holds the name and, after the return, the answer to the question where one is
    // expected. TRUE does not mean that a buffer went: an unknown name, the list buffer and an
    // invisible buffer all give TRUE with nothing removed.
    struct Case {
        const char* what;
        const char* typed;
        int result;
        bool still_there;
        const char* message;
    } cases[] = {
        {"the current buffer", "main\r", FALSE, true, "Buffer is being displayed"},
        {"a buffer shown in another window", "shown\r", FALSE, true, "Buffer is being displayed"},
        {"no such buffer", "nothing\r", TRUE, false, ""},
        {"the list buffer", "[List]\r", TRUE, true, ""},
        {"a changed buffer, kept", "changed\rn", FALSE, true, "Discard changes [y/n]?"},
        {"a changed buffer, discarded", "changed\ry", TRUE, false, "Discard changes [y/n]?"},
        {"an unchanged buffer", "plain\r", TRUE, false, ""},
        {"an invisible changed buffer", "hidden\r", TRUE, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh editor for each row keeps deletions, windows and messages of one row out of the
        // next.
        start_test_editor();
        Buffer* shown = find_buffer("shown", TRUE, 0);
        Buffer* changed = find_buffer("changed", TRUE, 0);
        add_line(changed, "text");
        changed->flags |= BUFFER_CHANGED;
        Buffer* plain = find_buffer("plain", TRUE, 0);
        add_line(plain, "x");
        Buffer* hidden = find_buffer("hidden", TRUE, BUFFER_INVISIBLE | BUFFER_CHANGED);
        ASSERT_EQ(split_current_window(TRUE, 1), TRUE);
        current_window = current_window->next;
        // current_buffer does not follow from setting current_window by hand, so both are set
        // together, here and on the way back to the top window. The result is main above and
        // "shown" below.
        current_buffer = current_window->buffer;
        switch_to_buffer(shown);
        current_window = window_list_head;
        current_buffer = current_window->buffer;
        (void)hidden;
        pc().type(c.typed);
        // Counted after all the setup, so a lower number afterwards comes from the deletion.
        long before = pc().live_allocations;
        EXPECT_EQ(delete_buffer(FALSE, 1), c.result);
        // Cuts the queued keys at the return: "changed\rn" gives the name "changed".
        std::string name(c.typed, std::strcspn(c.typed, "\r"));
        EXPECT_EQ(find_buffer(name.c_str(), FALSE, 0) != nullptr, c.still_there);
        EXPECT_EQ(message(), c.message);
        // Leaves the rows where a buffer was really removed; an unknown name also gives TRUE but
        // frees nothing.
        if (c.result == TRUE && !c.still_there && name != "nothing") {
            EXPECT_LT(pc().live_allocations, before);  // its lines, header and record are freed
        }
        if (name == "changed" && c.still_there) {
            // The question must come before any line is freed: after the answer n the single line
            // is still there.
            EXPECT_EQ(lines_of(changed).size(), 1u);
        }
    }
}

TEST_F(BufferListTest, TheListBufferIsNeverRemoved) {
    // Reading a file into "[List]" makes it visible, as for any buffer read into.
    TempDir dir;
    write_bytes(dir.file("f"), "text\n");
    ASSERT_EQ(switch_to_buffer(list_buffer), TRUE);
    ASSERT_EQ(read_into_buffer(dir.file("f").c_str()), TRUE);
    ASSERT_EQ(list_buffer->flags & BUFFER_INVISIBLE, 0);
    // The list buffer has to leave the screen first, or the deletion would be refused for being
    // displayed and its own protection would not be reached.
    ASSERT_EQ(switch_to_buffer(find_buffer("main", FALSE, 0)), TRUE);
    pc().type("[List]\r");
    EXPECT_EQ(delete_buffer(FALSE, 1), TRUE);
    ASSERT_EQ(find_buffer("[List]", FALSE, 0), list_buffer);
    // A script file named [List] runs in that buffer and is discarded after the run.
    list_buffer->flags |= BUFFER_INVISIBLE;
    // Here the refusal is reported as FALSE, while delete_buffer gives TRUE for the same buffer.
    EXPECT_EQ(discard_buffer(list_buffer), FALSE);
    ASSERT_EQ(find_buffer("[List]", FALSE, 0), list_buffer);
    // Listed again, the list goes to a new "[List]"; the file stays in its buffer.
    Buffer* held = list_buffer;
    EXPECT_EQ(list_buffers(FALSE, 1), TRUE);
    EXPECT_NE(list_buffer, held);
    EXPECT_EQ(find_buffer("[List]", FALSE, 0), list_buffer);
    // Three heading lines, then main and the buffer that kept the file. The new "[List]" is
    // invisible and does not list itself.
    EXPECT_EQ(lines_of(list_buffer).size(), 5u);
    EXPECT_EQ(lines_of(held), (std::vector<std::string>{"text"}));
}

TEST_F(BufferListTest, NameBufferAsksAgainForATakenName) {
    find_buffer("other", TRUE, 0);
    pc().type("other\rmain\r");  // taken, then its own name, which is accepted
    EXPECT_EQ(name_buffer(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->name, "main");
    // No key is left over, so the prompt did come twice: once for the taken name and once for the
    // buffer's own.
    EXPECT_TRUE(pc().keys.empty());
    pc().type("other\rfresh\r");
    EXPECT_EQ(name_buffer(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->name, "fresh");
    pc().type("\x07");
    EXPECT_EQ(name_buffer(FALSE, 1), FALSE);  // aborted: FALSE
    EXPECT_STREQ(current_buffer->name, "fresh");
}

TEST_F(BufferListTest, UnmarkBufferAndAnyBufferChanged) {
    EXPECT_EQ(any_buffer_changed(), FALSE);
    list_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(any_buffer_changed(), FALSE);  // invisible buffers do not count
    current_buffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(any_buffer_changed(), TRUE);
    EXPECT_EQ(unmark_buffer(FALSE, 1), TRUE);
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
    EXPECT_TRUE(current_window->update_flags & UPDATE_MODE_LINE);
    // The list buffer still carries its change mark, so the answer is back to FALSE because main
    // alone had counted.
    EXPECT_EQ(any_buffer_changed(), FALSE);
}

// The width is a minimum: 12 is padded with five blanks to seven characters, while 10000000 needs
// eight and is written whole rather than cut.
TEST_F(BufferListTest, FormatRightAlignedNumber) {
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {{0, "      0"}, {12, "     12"}, {9999999, "9999999"}, {10000000, "10000000"},
                 {2147483647, "2147483647"}};
    for (const Case& c : cases) {
        char field[32];
        // With the field full of x, a missing terminator would let the comparison run on into them
        // and fail.
        std::memset(field, 'x', sizeof field);
        format_right_aligned_number(field, 7, c.value);
        EXPECT_STREQ(field, c.text);
    }
}

TEST_F(BufferListTest, ListBuffersShowsEveryVisibleBuffer) {
    // main exists already and keeps its own modes, so it is listed without W, unlike the buffers
    // created from here on.
    global_modes = MODE_WRAP;
    Buffer* notes = find_buffer("notes", TRUE, 0);
    add_line(notes, "hello");
    add_line(notes, "world");
    notes->flags |= BUFFER_CHANGED;
    notes->modes = MODE_WRAP | MODE_EXACT;
    std::strcpy(notes->file_name, "notes.txt");
    Buffer* long_name = find_buffer("verylongbufname", TRUE, 0);
    // 15 + 120 + 9 = 144 characters, to show that the list gives a long path in full.
    std::string path = "/home/somebody/" + std::string(120, 'd') + "/file.txt";
    std::strcpy(long_name->file_name, path.c_str());
    add_line(long_name, "");
    Buffer* unread = find_buffer("unread", TRUE, 0);
    // An unread buffer is listed without the @ and with size 0.
    unread->active = 0;
    std::strcpy(unread->file_name, "u.c");
    Buffer* big = find_buffer("big", TRUE, 0);
    // Its size has eight digits in a column of seven, which pushes the name one place to the
    // right.
    add_line(big, std::string(9999999, 'x'));  // 10,000,000 with its line end
    find_buffer("hidden", TRUE, BUFFER_INVISIBLE);

    Window* w = current_window;
    ASSERT_EQ(list_buffers(FALSE, 1), TRUE);
    // Sizes count one for each line end: "hello" and "world" make 5 + 1 + 5 + 1 = 12, and a single
    // empty line makes 1. The 15-character name overruns its column, so the path follows it
    // without a blank.
    EXPECT_EQ(lines_of(list_buffer), (std::vector<std::string>{
                                         "AC MODES        Size Buffer        File",
                                         "-- -----        ---- ------        ----",
                                         "   W........         Global Modes",
                                         "@  W........ 10000000 big",
                                         "@  .........       0 main",
                                         "@* W..E.....      12 notes      notes.txt",
                                         "   W........       0 unread     u.c",
                                         "@  W........       1 verylongbufname" + path,
                                     }));
    EXPECT_EQ(list_buffer->flags & BUFFER_CHANGED, 0);
    // One window: the screen was split and the list shown in the other half.
    ASSERT_EQ(window_count(), 2);
    EXPECT_EQ(current_window, w);
    EXPECT_STREQ(current_buffer->name, "main");
    // The split may leave the current window in either half, so the other one is looked up rather
    // than assumed.
    Window* other = w == window_list_head ? w->next : window_list_head;
    EXPECT_EQ(other->buffer, list_buffer);
    EXPECT_EQ(other->point_line, list_buffer->header->next);
    EXPECT_EQ(other->top_line, list_buffer->header->next);
    EXPECT_EQ(list_buffer->window_count, 1);
    EXPECT_EQ(current_buffer->window_count, 1);
}

TEST_F(BufferListTest, ListBuffersWithAnArgumentListsInvisibleBuffers) {
    ASSERT_EQ(list_buffers(TRUE, 1), TRUE);
    std::vector<std::string> lines = lines_of(list_buffer);
    ASSERT_EQ(lines.size(), 5u);
    // The heading lines are 39, 39 and 33 characters long; with their line ends that is 40 + 40 +
    // 34 = 114. The buffer is measured before its own entry is added.
    EXPECT_EQ(lines[3], "@  .........     114 [List]");  // the three lines before it
    EXPECT_EQ(lines[4], "@  .........       0 main");
    // Rebuilding reuses the window that shows the list.
    Buffer* list = list_buffer;
    ASSERT_EQ(list_buffers(FALSE, 1), TRUE);
    EXPECT_EQ(list_buffer, list);
    // Three heading lines and main: without the argument the list leaves itself out, and the old
    // text was replaced, not added to.
    EXPECT_EQ(lines_of(list_buffer).size(), 4u);
    EXPECT_EQ(window_count(), 2);
}

// "[List]" that holds a file or changed text keeps them as a buffer of the user's,
// under a name of its own, and the list goes to a new "[List]": no text is lost.
TEST_F(BufferListTest, TheListIsRebuiltOnlyInABufferThatHoldsNothingElse) {
    // The kept buffer is named after its file, or after the list when there is none. If that name
    // is taken a 0 is added, so "main" becomes "main0".
    struct Case {
        const char* why;
        const char* file;  // read into "[List]", null: none
        bool typed;        // text typed into it afterwards
        const char* kept_as;  // null: the list is rebuilt in the same buffer
    } cases[] = {
        {"a file read into it", "b.txt", false, "b.txt"},
        {"a file read into it, and typed in", "b.txt", true, "b.txt"},
        {"text typed into the list", nullptr, true, "[List]0"},
        {"a file of the name of a buffer", "main", false, "main0"},
        {"a file named after the list itself", "[List]", true, "[List]0"},
        {"a read that found a directory", "sub", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        start_test_editor();
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
        ASSERT_EQ(list_buffers(FALSE, 1), TRUE);
        // Listing leaves the user in the old window with the list in the other half, so this step
        // moves into the list.
        ASSERT_EQ(next_window(FALSE, 1), TRUE);
        ASSERT_EQ(current_buffer, list_buffer);
        Buffer* held = list_buffer;
        std::vector<std::string> kept = lines_of(held);
        if (c.file) {
            if (std::strcmp(c.file, "sub") != 0) write_bytes(dir.file(c.file), "file text\n");
            // The status is not asserted because one row names a directory. That read brings in no
            // file, so the buffer can still be reused for the list.
            read_into_buffer(dir.file(c.file).c_str());
            kept = lines_of(held);
        }
        if (c.typed) {
            // Going through the key dispatcher types the letter as a user would, which also marks
            // the buffer changed. Point is at the start of the text, so X lands in front of the
            // first line.
            ASSERT_EQ(execute_key('X', FALSE, 1), TRUE);
            kept[0] = "X" + kept[0];
        }
        ASSERT_EQ(list_buffers(FALSE, 1), TRUE);
        EXPECT_STREQ(list_buffer->name, "[List]");
        EXPECT_TRUE(list_buffer->flags & BUFFER_INVISIBLE);
        EXPECT_EQ(lines_of(list_buffer)[0], "AC MODES        Size Buffer        File");
        EXPECT_EQ(list_buffer->flags & BUFFER_CHANGED, 0);
        if (!c.kept_as) {
            EXPECT_EQ(list_buffer, held);
            continue;
        }
        ASSERT_NE(list_buffer, held);
        EXPECT_STREQ(held->name, c.kept_as);
        std::vector<std::string> order = names();
        // This renaming must put the buffer in its sorted place, unlike name_buffer, which leaves
        // the record where it was.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
        EXPECT_EQ(lines_of(held), kept);
        EXPECT_EQ(held->flags & BUFFER_INVISIBLE, 0);
        EXPECT_EQ(held->flags & BUFFER_CHANGED, c.typed ? BUFFER_CHANGED : 0);
        if (c.file) EXPECT_EQ(held->file_name, dir.file(c.file));
        // The window the user was in still shows it, the list is in the other one.
        EXPECT_EQ(current_window->buffer, held);
        EXPECT_EQ(current_buffer, held);
        EXPECT_TRUE(current_window->update_flags & UPDATE_MODE_LINE);
        EXPECT_EQ(list_buffer->window_count, 1);
        std::vector<std::string> list = lines_of(list_buffer);
        std::string line = std::string("@") + (c.typed ? "*" : " ");
        EXPECT_NE(std::find_if(list.begin(), list.end(),
                               [&](const std::string& l) {
                                   // rfind from position 0 matches only at the start of the line.
                                   // Names begin at column 21: 3 for the marks, 9 for the modes, a
                                   // blank, 7 for the size and another blank.
                                   return l.rfind(line, 0) == 0 && l.find(c.kept_as) == 20 + 1;
                               }),
                  list.end());
        // It is a buffer like any other now: it can go, and the list cannot.
        EXPECT_EQ(any_buffer_changed(), c.typed ? TRUE : FALSE);
        // Cleared so that the discard below does not depend on an answer to the question about
        // changes.
        held->flags &= uint8_t(~BUFFER_CHANGED);
        ASSERT_EQ(switch_to_buffer(find_buffer("main", FALSE, 0)), TRUE);
        EXPECT_EQ(discard_buffer(held), TRUE);
        EXPECT_EQ(discard_buffer(list_buffer), FALSE);
    }
}

// Without memory for a new "[List]" the buffer that held the list stays as it was.
TEST_F(BufferListTest, NoMemoryForANewListKeepsTheOldOneAsItWas) {
    ASSERT_EQ(switch_to_buffer(list_buffer), TRUE);
    ASSERT_EQ(execute_key('X', FALSE, 1), TRUE);
    Buffer* held = list_buffer;
    // Refuses the first allocation, which is needed for the new list buffer.
    pc().fail_allocations = 1;
    EXPECT_EQ(list_buffers(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Cannot create buffer");
    EXPECT_EQ(list_buffer, held);
    EXPECT_STREQ(held->name, "[List]");
    EXPECT_EQ(lines_of(held), (std::vector<std::string>{"X"}));
    EXPECT_TRUE(held->flags & BUFFER_CHANGED);
    // A rename done ahead of the failed creation would show up here as a leftover "[List]0".
    EXPECT_EQ(find_buffer("[List]0", FALSE, 0), nullptr);
}

TEST_F(BufferListTest, ListBuffersTakesTheTopWindowUnlessItIsCurrent) {
    ASSERT_EQ(split_current_window(TRUE, 1), TRUE);
    ASSERT_EQ(split_current_window(TRUE, 1), TRUE);  // three windows, the top one current
    Window* second = window_list_head->next;
    ASSERT_EQ(list_buffers(FALSE, 1), TRUE);
    EXPECT_EQ(second->buffer, list_buffer);
    EXPECT_EQ(window_list_head->buffer, current_buffer);
    // The top and bottom windows still show the buffer; the list took the middle one because the
    // top was current.
    EXPECT_EQ(current_buffer->window_count, 2);
}

TEST_F(BufferListTest, ListBuffersFailsCleanlyWithoutMemory) {
    pc().fail_allocations = 1;
    // Two allocations succeed and the third fails, so the first two heading lines are in the list
    // and the third is refused. The command then gives up before it splits the screen.
    pc().skip_allocations = 2;
    EXPECT_EQ(list_buffers(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    EXPECT_EQ(lines_of(list_buffer).size(), 2u);
    EXPECT_EQ(window_count(), 1);
    // A screen that cannot be split gives no list window.
    current_window->rows = 2;
    // The armed failure is used up, so this time the list itself can be built and it is the split
    // that fails.
    EXPECT_EQ(list_buffers(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Cannot split a 2 line window");
}

}  // namespace
