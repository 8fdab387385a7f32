/*
 * These tests pin down how edits to the line list affect the text, the windows' points, marks and
 * top lines, and the kill buffer. Positions are turned from line pointers into index and offset
 * pairs, so an expected result can be written down before the edit replaces or frees records. A
 * table drives the single primitives. Later tests cover allocation failures, size limits and kill
 * chunks, then compare bulk insertion with the same edit made in small steps. Those comparisons
 * rebuild the editor for each run, so both start from equal states.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/heap.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "support/editor_fixture.h"

namespace {

// A position as (line index, offset); line index = line count means the header.
struct Pos {
    int line, offset;
    bool operator==(const Pos&) const = default;
};
// Stands for an unset mark. A pointer to a line no longer in the buffer gives line -2 instead, so
// the two can't be confused in a failed comparison.
constexpr Pos NONE{-1, -1};

// Describes a window both before and after an operation. The top is a line index, and like the
// other places it may name the header.
struct WindowSetup {
    Pos point;
    Pos mark;
    int top;
};

struct Case {
    const char* name;
    const char* text;
    std::vector<WindowSetup> windows;  // the first is the current window
    // The count is read from the second character on, and an insert takes the last character as
    // the one to insert: "i2x" inserts two x's.
    const char* operation;             // "i<count><char>", "n", "d<count>", "k<count>" (kill), "j"
    int expected_status;
    const char* expected_text;
    std::vector<WindowSetup> expected_windows;
    const char* expected_kill;
};

// GoogleTest finds these overloads by argument type and uses them in failure messages, in place of
// a dump of the object's bytes.
void PrintTo(const Pos& p, std::ostream* os) { *os << "(" << p.line << ", " << p.offset << ")"; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Helpers for placing windows by index and reading the places back. They look at the current
// buffer, so a test must not switch buffers between setting up and checking.
class LineStoreTest : public EditorTest {
protected:
    // Makes the windows of a case, all showing the current buffer.
    void make_windows(const std::vector<WindowSetup>& setups) {
        // New windows are linked on behind the current one, while the loop below starts from the
        // list head. The first setup therefore describes the current window as long as that window
        // heads the list.
        Window* last = current_window;
        for (size_t i = 1; i < setups.size(); ++i) {
            Window* w = heap_new<Window>();
            w->buffer = current_buffer;
            // Keeps the buffer's count equal to the number of windows showing it, since a count of
            // zero marks a buffer whose saved places are the ones in use.
            ++current_buffer->window_count;
            last->next = w;
            last = w;
        }
        Window* w = window_list_head;
        for (const WindowSetup& s : setups) {
            place(w->point_line, w->point_offset, s.point);
            // The mark's offset keeps its old value here; pos_of ignores it when the line is null.
            if (s.mark == NONE) w->mark_line = nullptr;
            else place(w->mark_line, w->mark_offset, s.mark);
            w->top_line = line_or_header(s.top);
            w = w->next;
        }
    }
    // The lines form a ring through the header, so the walk ends on coming back to it. With one
    // line "abc", index 0 is that line and index 1, or a larger one, is the header, which is the
    // end of the buffer.
    Line* line_or_header(int index) {
        int count = 0;
        for (Line* l = current_buffer->header->next; l != current_buffer->header; l = l->next) ++count;
        return index >= count ? current_buffer->header : line_at(index);
    }
    // Taking references lets one helper set points and marks alike. The offset is stored
    // unchecked, so the caller must keep it within the line.
    void place(Line*& line, int32_t& offset, Pos p) {
        line = line_or_header(p.line);
        offset = p.offset;
    }
    // The target is compared but never read, so a pointer to a freed record can be passed. For the
    // header the loop condition ends the walk before the stale check, giving the line count.
    int index_of(const Line* target) {
        int index = 0;
        for (Line* l = current_buffer->header->next; l != target; l = l->next) {
            if (l == current_buffer->header) return -2;  // not in the buffer: a stale pointer
            ++index;
        }
        return index;
    }
    Pos pos_of(const Line* line, int32_t offset) {
        return line ? Pos{index_of(line), int(offset)} : NONE;
    }
    // Chunks before the tail count as full, and the tail holds kill_tail_used characters. With no
    // chunks the result is empty.
    std::string kill_text() {
        std::string text;
        for (KillChunk* c = kill_head; c; c = c->next)
            text.append(reinterpret_cast<char*>(c->data), c == kill_tail ? size_t(kill_tail_used) : KILL_CHUNK_SIZE);
        return text;
    }
};

int run_operation(const char* op) {
    // For "n" and "j" there are no digits and the count is 0, which those operations don't use. A
    // digit can't be the inserted character, as it would be read as part of the count.
    int count = std::atoi(op + 1);
    switch (op[0]) {
    case 'i': return insert_chars(count, op[std::strlen(op) - 1]);
    case 'n': return insert_newline();
    case 'd': return delete_chars(count, FALSE);
    case 'k': return delete_chars(count, TRUE);
    case 'j': return join_with_next_line();
    }
    // An unknown letter gives a status that no row expects, so a mistyped operation fails its
    // test.
    return -1;
}

const Case cases[] = {
    {"insert into empty buffer makes the first line", "", {{{0, 0}, NONE, 0}}, "i1a", TRUE, "a\n",
     {{{0, 1}, NONE, 1}}, ""},
    {"insert at the end of the buffer moves only the current window's point", "ab",
     {{{1, 0}, NONE, 0}, {{1, 0}, {1, 0}, 1}}, "i2x", TRUE, "ab\nxx\n",
     {{{1, 2}, NONE, 0}, {{2, 0}, {2, 0}, 2}}, ""},
    {"insert at shared offset: current point moves, other point and mark stay",
     "abcd", {{{0, 2}, {0, 2}, 0}, {{0, 2}, {0, 3}, 0}}, "i2x", TRUE, "abxxcd\n",
     {{{0, 4}, {0, 2}, 0}, {{0, 2}, {0, 5}, 0}}, ""},
    {"insert that fills the capacity stays in place", "0123456789abcde", {{{0, 15}, NONE, 0}},
     "i1f", TRUE, "0123456789abcdef\n", {{{0, 16}, NONE, 0}}, ""},
    {"insert past the capacity replaces the line; all windows follow",
     "0123456789abcdef\nnext", {{{0, 16}, {0, 3}, 0}, {{0, 10}, {0, 16}, 0}, {{1, 2}, {0, 0}, 0}},
     "i1g", TRUE, "0123456789abcdefg\nnext\n",
     {{{0, 17}, {0, 3}, 0}, {{0, 10}, {0, 16}, 0}, {{1, 2}, {0, 0}, 0}}, ""},
    {"split at offset 0 puts an empty line before; top line follows to it",
     "abc\ndef", {{{1, 0}, NONE, 1}, {{1, 2}, {1, 0}, 1}}, "n", TRUE, "abc\n\ndef\n",
     {{{2, 0}, NONE, 1}, {{2, 2}, {2, 0}, 1}}, ""},
    {"split in the middle: offsets before move to the new line",
     "abcdef", {{{0, 3}, {0, 1}, 0}, {{0, 5}, {0, 3}, 0}}, "n", TRUE, "abc\ndef\n",
     {{{1, 0}, {0, 1}, 0}, {{1, 2}, {1, 0}, 0}}, ""},
    {"split near the end: offsets from the split on move to the new line, the top line stays",
     "abcdef", {{{0, 5}, {0, 6}, 0}, {{0, 2}, {0, 5}, 0}, {{0, 4}, {0, 4}, 0}}, "n", TRUE, "abcde\nf\n",
     {{{1, 0}, {1, 1}, 0}, {{0, 2}, {1, 0}, 0}, {{0, 4}, {0, 4}, 0}}, ""},
    {"split at the end of a line adds an empty line after it", "abc\ndef",
     {{{0, 3}, {1, 1}, 0}, {{0, 3}, {0, 2}, 1}}, "n", TRUE, "abc\n\ndef\n",
     {{{1, 0}, {2, 1}, 0}, {{1, 0}, {0, 2}, 2}}, ""},
    {"newline at the end of the buffer adds an empty last line", "abc", {{{1, 0}, NONE, 1}}, "n",
     TRUE, "abc\n\n", {{{2, 0}, NONE, 1}}, ""},
    {"delete across a line end joins in place", "abc\ndef", {{{0, 2}, NONE, 0}, {{1, 1}, {1, 3}, 1}},
     "k3", TRUE, "abef\n", {{{0, 2}, NONE, 0}, {{0, 2}, {0, 4}, 0}}, "c\nd"},
    {"join by replacement when the first line is full",
     "0123456789abcdef\nxyz", {{{0, 16}, NONE, 0}, {{1, 2}, {0, 4}, 1}}, "j", TRUE,
     "0123456789abcdefxyz\n", {{{0, 16}, NONE, 0}, {{0, 18}, {0, 4}, 0}}, ""},
    {"delete at the end of a non-empty last line changes nothing", "abc", {{{0, 3}, NONE, 0}}, "k2",
     TRUE, "abc\n", {{{0, 3}, NONE, 0}}, "\n\n"},
    {"the empty last line goes with its line end", "abc\n", {{{1, 0}, NONE, 0}, {{1, 0}, {1, 0}, 1}},
     "d1", TRUE, "abc\n", {{{1, 0}, NONE, 0}, {{1, 0}, {1, 0}, 1}}, ""},
    {"a larger count removes the empty last line and then fails", "abc\n", {{{1, 0}, NONE, 0}},
     "d2", FALSE, "abc\n", {{{1, 0}, NONE, 0}}, ""},
    {"delete within a line pulls later offsets back", "abcdef",
     {{{0, 1}, {0, 5}, 0}, {{0, 3}, {0, 2}, 0}}, "d3", TRUE, "aef\n",
     {{{0, 1}, {0, 2}, 0}, {{0, 1}, {0, 1}, 0}}, ""},
};

// Adds the table row as a parameter, so each case runs as a test of its own on a new fixture
// object.
class LineStoreCases : public LineStoreTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LineStoreCases, PrimitiveKeepsWindowsValid) {
    const Case& c = GetParam();
    // The fixture's "main" holds the text; an empty last line needs the helper's "\n\n" form.
    std::string text = c.text;
    set_text(text);
    if (!text.empty() && text.back() == '\n') {
        // set_text drops a trailing newline: add the empty last line by hand.
        Line* header = current_buffer->header;
        Line* l = allocate_line(0);
        l->next = header;
        l->prev = header->prev;
        // The old last line must be linked forward while header->prev still points to it; the next
        // statement overwrites that pointer.
        header->prev->next = l;
        header->prev = l;
    }
    // Must follow the text set-up, because indexes are resolved against the lines present. In
    // "abc\n", index 1 is the empty last line, but before that line was added it would have meant
    // the header.
    make_windows(c.windows);
    EXPECT_EQ(run_operation(c.operation), c.expected_status);
    EXPECT_EQ(buffer_text(), c.expected_text);
    Window* w = window_list_head;
    // Setups and windows are matched by list order, so an operation has to leave the window list
    // itself as it was.
    for (const WindowSetup& e : c.expected_windows) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(pos_of(w->point_line, w->point_offset), e.point);
        EXPECT_EQ(pos_of(w->mark_line, w->mark_offset), e.mark);
        EXPECT_EQ(index_of(w->top_line), e.top);
        w = w->next;
    }
    // Also checked for operations that don't kill, where it must stay empty. Deleting past a
    // non-empty last line with "k2" still records two line ends although the text is unchanged.
    EXPECT_EQ(kill_text(), c.expected_kill);
}

INSTANTIATE_TEST_SUITE_P(Table, LineStoreCases, ::testing::ValuesIn(cases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // and punctuation become underscores. Two rows whose names differ
                             // only in punctuation would clash.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A buffer's saved point and mark, stale while a window shows it, stay on its text
// when a join frees the lines they were on, in place and by replacement.
TEST_F(LineStoreTest, JoinKeepsTheBuffersSavedPlacesOnTheJoinedText) {
    // The first text leaves room: 3 + 3 characters fit a capacity of 8, so the join happens in
    // place. The second fills its 16, so the join needs a new record and both old ones go.
    for (const char* first : {"abc", "0123456789abcdef"}) {
        set_text(std::string(first) + "\nxyz");
        const int length = int(std::strlen(first));
        current_buffer->point_line = line_at(1);
        current_buffer->point_offset = 1;
        current_buffer->mark_line = line_at(0);
        current_buffer->mark_offset = 2;
        set_point(0, length);
        ASSERT_EQ(join_with_next_line(), TRUE);
        // The saved point was on the y, at offset 1 of the second line. It must land behind the
        // whole first line: 3 + 1 = 4 for "abc" and 16 + 1 = 17 for the longer one.
        EXPECT_EQ(pos_of(current_buffer->point_line, current_buffer->point_offset), (Pos{0, length + 1})) << first;
        EXPECT_EQ(pos_of(current_buffer->mark_line, current_buffer->mark_offset), (Pos{0, 2})) << first;
    }
}

TEST_F(LineStoreTest, CapacitiesRoundUpToEight) {
    // Each pair sits at or next to a multiple of eight. An empty line still gets room for eight
    // characters, so the first few typed need no new record.
    for (auto [length, capacity] :
         {std::pair{0, 8}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {256, 256}, {257, 264}}) {
        Line* l = allocate_line(length);
        EXPECT_EQ(l->capacity, capacity) << length;
        EXPECT_EQ(l->length, length);
        release_record(l);
    }
}

TEST_F(LineStoreTest, OutOfMemoryLeavesTextUnchangedButMarksTheBuffer) {
    set_text("0123456789abcdef\nxyz");
    // The line fills its capacity of 16, so adding one character must ask for memory. The join
    // further down needs it too, for 16 + 3 characters.
    set_point(0, 16);
    pc().fail_allocations = 1;
    EXPECT_EQ(insert_chars(1, 'g'), FALSE);
    EXPECT_EQ(buffer_text(), "0123456789abcdef\nxyz\n");
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    // The flag is set even though the insertion failed, so a set flag doesn't prove that the text
    // differs.
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    // The switch covers a single failure and is armed again before each operation.
    pc().fail_allocations = 1;
    EXPECT_EQ(insert_newline(), FALSE);
    pc().fail_allocations = 1;
    EXPECT_EQ(join_with_next_line(), FALSE);
    EXPECT_EQ(buffer_text(), "0123456789abcdef\nxyz\n");
    EXPECT_EQ(point(), (std::pair{0, 16}));
}

TEST_F(LineStoreTest, ALineLongerThanTheLargestCapacityIsNeverAllocated) {
    long before = pc().live_allocations;
    EXPECT_EQ(allocate_line(LINE_MAX_CAPACITY + 1), nullptr);
    // A length this close to the 32-bit limit can't be rounded up to a multiple of eight without
    // overflow, so it has to be refused before any rounding.
    EXPECT_EQ(allocate_line(INT32_MAX), nullptr);
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    EXPECT_EQ(pc().live_allocations, before);
}

TEST_F(LineStoreTest, InsertBeyondTheLargestLineIsRefused) {
    set_text("ab");
    set_point(0, 1);
    // The line already holds 2 characters, so the total would be LINE_MAX_CAPACITY + 1, just one
    // too many.
    EXPECT_EQ(insert_chars(LINE_MAX_CAPACITY - 1, 'x'), FALSE);
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    EXPECT_EQ(buffer_text(), "ab\n");
}

TEST_F(LineStoreTest, InsertOnTheHeaderAtAnOffsetIsABug) {
    set_text("");
    // An empty buffer has its point on the header, which holds no text, so 0 is the one valid
    // offset there. Setting 2 by hand breaks that rule and must be reported rather than acted on.
    current_window->point_offset = 2;
    EXPECT_EQ(insert_chars(1, 'a'), FALSE);
    EXPECT_EQ(message(), "bug: linsert");
    EXPECT_EQ(buffer_text(), "");
}

TEST_F(LineStoreTest, ViewModeRefusesEveryPrimitive) {
    set_text("abc");
    current_buffer->modes |= MODE_VIEW;
    EXPECT_EQ(insert_chars(1, 'x'), FALSE);
    EXPECT_EQ(insert_newline(), FALSE);
    EXPECT_EQ(delete_chars(1, FALSE), FALSE);
    EXPECT_EQ(join_with_next_line(), FALSE);
    EXPECT_EQ(yank(FALSE, 1), FALSE);
    EXPECT_EQ(buffer_text(), "abc\n");
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    // One beep for each of the five refused calls: a primitive that refused silently, or called
    // another that beeped as well, would change the count.
    EXPECT_EQ(pc().beeps, 5);
}

TEST_F(LineStoreTest, ChangeFlagsGoToEveryWindowOfTheBuffer) {
    set_text("abc");
    make_windows({{{0, 0}, NONE, 0}, {{0, 0}, NONE, 0}});
    // Cleared so that the flags seen below come from this one change.
    for_each_window([](Window* w) { w->update_flags = 0; });
    note_buffer_change(UPDATE_LINE);
    // Two windows: the change is not one line's any more, and the mode line shows it.
    for_each_window([](Window* w) { EXPECT_EQ(w->update_flags, UPDATE_ALL | UPDATE_MODE_LINE); });
    // The buffer is already marked as changed by now. A second change asks for the text to be
    // redrawn but no longer for the mode line.
    current_window->next->update_flags = 0;
    note_buffer_change(UPDATE_LINE);
    EXPECT_EQ(current_window->next->update_flags, UPDATE_ALL);
}

TEST_F(LineStoreTest, FreeLineMovesSavedPointsOfUnshownBuffers) {
    set_text("one\ntwo");
    current_buffer->window_count = 0;  // as if no window showed it
    current_buffer->point_line = line_at(0);
    current_buffer->point_offset = 2;
    current_buffer->mark_line = line_at(0);
    free_line(line_at(0));
    EXPECT_EQ(current_buffer->point_line, line_at(0));
    EXPECT_EQ(current_buffer->point_offset, 0);
    EXPECT_EQ(current_buffer->mark_line, line_at(0));
    // Put back because the fixture's window does still show this buffer.
    current_buffer->window_count = 1;
}

TEST_F(LineStoreTest, LongLinesBeyondSixteenBits) {
    set_text("");
    EXPECT_EQ(insert_chars(40000, 'a'), TRUE);
    EXPECT_EQ(insert_chars(40000, 'b'), TRUE);
    // 80000 is beyond what 16 bits can hold, signed or unsigned, so a narrowed offset or length
    // would show up here as a smaller number.
    EXPECT_EQ(current_window->point_offset, 80000);
    EXPECT_EQ(line_at(0)->length, 80000);
    set_point(0, 40000);
    EXPECT_EQ(insert_newline(), TRUE);
    EXPECT_EQ(line_at(0)->length, 40000);
    EXPECT_EQ(line_at(1)->length, 40000);
    set_point(0, 40000);
    EXPECT_EQ(delete_chars(1, FALSE), TRUE);
    EXPECT_EQ(line_at(0)->length, 80000);
    // The first b sits right behind the 40000 a's, which shows that the second half was copied to
    // the right offset.
    EXPECT_EQ(line_at(0)->char_at(40000), 'b');
}

// --- kill buffer ---

TEST_F(LineStoreTest, KillChunksSplitAt250) {
    // 250 characters fill one chunk exactly and must not start an empty second one. The 251st
    // opens a new chunk and is alone in it.
    for (int count : {250, 251}) {
        clear_kill_buffer();
        for (int i = 0; i < count; ++i) ASSERT_EQ(append_to_kill_buffer('a' + i % 26), TRUE);
        ASSERT_NE(kill_head, nullptr);
        EXPECT_EQ(kill_head == kill_tail, count == 250) << count;
        EXPECT_EQ(kill_tail_used, count == 250 ? 250 : 1);
        std::string killed = kill_text();
        ASSERT_EQ(killed.size(), size_t(count));
        set_text("");
        EXPECT_EQ(yank(FALSE, 1), TRUE);
        // Yanking the text back shows that the order of characters holds across the chunk
        // boundary.
        EXPECT_EQ(buffer_text(), killed + "\n");
    }
}

TEST_F(LineStoreTest, KillChunkAllocationFailureStopsTheDelete) {
    set_text("abc");
    clear_kill_buffer();
    pc().fail_allocations = 1;
    EXPECT_EQ(delete_chars(2, TRUE), FALSE);
    // Text is removed only once its copy has been stored, so a kill that can't be stored loses
    // nothing.
    EXPECT_EQ(buffer_text(), "abc\n");
    EXPECT_EQ(kill_head, nullptr);
}

TEST_F(LineStoreTest, KillAppendRuleFollowsTheLastCommand) {
    set_text("abcdef");
    // With no kill flag from the command before, start_kill begins a new kill instead of adding to
    // the old one.
    last_command_flags = 0;
    start_kill();
    delete_chars(2, TRUE);
    EXPECT_EQ(this_command_flags & KILL_FLAG, KILL_FLAG);
    // A second kill right after: appended.
    last_command_flags = this_command_flags;
    // Together with the copy above, this plays the step between two commands: the flags of the one
    // just run become the last ones, and the next starts with none.
    this_command_flags = 0;
    start_kill();
    delete_chars(2, TRUE);
    EXPECT_EQ(kill_text(), "abcd");
    // Another command between: the next kill starts afresh.
    last_command_flags = 0;
    this_command_flags = 0;
    start_kill();
    delete_chars(1, TRUE);
    EXPECT_EQ(kill_text(), "e");
}

TEST_F(LineStoreTest, InsertSpaceLeavesPointBeforeTheSpaces) {
    struct {
        uint16_t modes;
        int n;
        int failing_allocations;
        int status;
        const char* expected;
        int beeps;
    } rows[] = {
        {0, 3, 0, TRUE, "0123456789abcde   f\n", 0},
        {0, 0, 0, TRUE, "0123456789abcdef\n", 0},
        {0, -2, 0, FALSE, "0123456789abcdef\n", 0},
        {MODE_VIEW, 3, 0, FALSE, "0123456789abcdef\n", 1},
        {0, 3, 1, FALSE, "0123456789abcdef\n", 0},  // no room for the longer line
    };
    for (auto& r : rows) {
        set_text("0123456789abcdef");
        // Point is just before the f. Three spaces make 16 + 3 = 19 characters, more than the
        // capacity of 16, which is why the last row can fail on memory.
        set_point(0, 15);
        current_buffer->modes = r.modes;
        // Beeps add up over the rows, so each row is judged by the difference.
        const int beeps = pc().beeps;
        pc().fail_allocations = r.failing_allocations;
        EXPECT_EQ(insert_space(TRUE, r.n), r.status) << r.n;
        pc().fail_allocations = 0;
        EXPECT_EQ(buffer_text(), r.expected) << r.n;
        EXPECT_EQ(point(), (std::pair{0, 15})) << r.n;  // point stays before the spaces
        EXPECT_EQ(pc().beeps - beeps, r.beeps) << r.n;
        if (r.beeps) {
            EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
        }
    }
}

TEST_F(LineStoreTest, YankCountsAndLineEnds) {
    set_text("");
    for (char c : std::string("a\nb")) append_to_kill_buffer(c);
    EXPECT_EQ(yank(FALSE, 0), TRUE);
    EXPECT_EQ(yank(FALSE, -1), FALSE);
    EXPECT_EQ(buffer_text(), "");
    // The second copy starts right behind the b of the first, so "a\nb" twice gives the lines "a",
    // "ba" and "b", with point after the last b. The earlier count of 0 succeeds without
    // inserting, while -1 fails.
    EXPECT_EQ(yank(TRUE, 2), TRUE);
    EXPECT_EQ(buffer_text(), "a\nba\nb\n");
    EXPECT_EQ(point(), (std::pair{2, 1}));
    EXPECT_EQ(current_window->mark_line, nullptr);
}

TEST_F(LineStoreTest, CurrentLineTextIsCutAt127) {
    auto text = [](size_t size = 200) {
        char copy[200];
        // The filler isn't zero, so the terminator has to come from the function itself. With a
        // size of 4 that leaves room for three characters.
        std::memset(copy, '?', sizeof copy);
        copy_current_line_text(copy, size);
        return std::string(copy);
    };
    set_text(std::string(200, 'x') + "\nshort");
    EXPECT_EQ(text(), std::string(127, 'x'));
    EXPECT_EQ(text(4), "xxx");  // no more than the room given
    set_point(1, 0);
    EXPECT_EQ(text(), "short");
    set_point(2, 0);
    EXPECT_EQ(text(), "");
}

}  // namespace

namespace {

class ReplaceLineTest : public EditorTest {};

TEST_F(ReplaceLineTest, ReplacesThePointLine) {
    struct {
        const char* text;
        int line;
        const char* replacement;
        int status;
        const char* expected;
        std::pair<int, int> point;
    } rows[] = {
        {"one\ntwo\nthree", 1, "TWO", TRUE, "one\nTWO\nthree\n", {1, 0}},
        // On the last line the kill takes the line and its end; the final break leaves
        // an empty line behind the new text.
        {"one\ntwo", 1, "new", TRUE, "one\nnew\n\n", {1, 0}},
        {"one\ntwo", 0, "a\nb", TRUE, "a\nb\ntwo\n", {1, 0}},
        {"one", 1, "x", FALSE, "one\n", {1, 0}},  // at the end of the buffer
    };
    for (auto& r : rows) {
        set_text(r.text);
        set_point(r.line, 2 % (r.line + 1));
        // Makes the kill in each row start afresh instead of adding to that of the row before.
        last_command_flags = 0;
        EXPECT_EQ(replace_current_line(r.replacement), r.status) << r.text;
        EXPECT_EQ(buffer_text(), r.expected) << r.text;
        EXPECT_EQ(point(), r.point) << r.text;
    }
}

}  // namespace

namespace {

class YankTest : public LineStoreTest {};

TEST_F(YankTest, OtherWindowsSeeTheSameAsOneCharacterAtATime) {
    set_text("abcd");
    // Both windows have equal places, so any difference afterwards comes from one of them being
    // the current window.
    make_windows({{{0, 2}, {0, 3}, 0}, {{0, 2}, {0, 3}, 0}});
    clear_kill_buffer();
    for (char c : std::string("xy\nz")) append_to_kill_buffer(c);
    EXPECT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "abxy\nzcd\n");
    // The current window's point follows the text; the other's point at the same
    // offset stays before it, and marks after it move with their characters.
    EXPECT_EQ(pos_of(current_window->point_line, current_window->point_offset), (Pos{1, 1}));
    Window* other = current_window->next;
    EXPECT_EQ(pos_of(other->point_line, other->point_offset), (Pos{0, 2}));
    EXPECT_EQ(pos_of(other->mark_line, other->mark_offset), (Pos{1, 2}));
    EXPECT_EQ(pos_of(current_window->mark_line, current_window->mark_offset), (Pos{1, 2}));
}

TEST_F(YankTest, AMillionCharacterLineComesBackWhole) {
    std::string line(1000000, 'q');
    // One odd character in a run of equal ones reveals a shifted or lost chunk that the length
    // alone might not show.
    line[123456] = 'r';
    set_text(line);
    last_command_flags = 0;
    start_kill();
    ASSERT_EQ(delete_chars(int32_t(line.size()), TRUE), TRUE);
    // Killing the whole text of a line leaves its line end, so an empty line remains to yank into.
    EXPECT_EQ(buffer_text(), "\n");
    ASSERT_EQ(yank(FALSE, 2), TRUE);
    EXPECT_EQ(buffer_text(), line + line + "\n");
}

// A count yanks what that many single yanks would: the same text, places and point
// line capacity, whether the copies join on one line (then in one insertion) or not.
TEST_F(YankTest, ACountGivesWhatSingleYanksGive) {
    struct Row {
        const char* text;
        Pos point;
        const char* kill;
        int count;
    };
    // The rows insert in the middle, at the start and at the end of a line, on the header, with a
    // line end in the kill, and into an empty buffer.
    const Row rows[] = {
        {"abcd", {0, 2}, "xy", 3},  {"abcd", {0, 0}, "0123456789abcdef", 5}, {"abcd", {0, 4}, "q", 40},
        {"ab\ncd", {2, 0}, "xyz", 4}, {"abcd", {0, 1}, "x\ny", 3},           {"", {0, 0}, "abc", 7},
    };
    struct State {
        std::string text;
        std::vector<Pos> places;
        int32_t capacity;
    };
    for (const Row& r : rows) {
        State states[2];
        // Round 0 makes single yanks and fills states[0], the reference; round 1 makes one yank
        // with the count.
        for (int counted = 0; counted < 2; ++counted) {
            // Starting again gives both rounds the same lines and capacities, without which the
            // comparison of capacities would mean little.
            start_test_editor();
            set_text(r.text);
            make_windows({{r.point, {0, 3}, 0}, {r.point, {0, 1}, 0}});
            clear_kill_buffer();
            for (const char* c = r.kill; *c; ++c) append_to_kill_buffer(*c);
            if (counted) {
                ASSERT_EQ(yank(TRUE, r.count), TRUE) << r.kill;
            } else {
                for (int i = 0; i < r.count; ++i) ASSERT_EQ(yank(FALSE, 1), TRUE) << r.kill;
            }
            State& s = states[counted];
            s.text = buffer_text();
            for (Window* w = window_list_head; w; w = w->next) {
                s.places.push_back(pos_of(w->point_line, w->point_offset));
                s.places.push_back(pos_of(w->mark_line, w->mark_offset));
            }
            // The capacity depends on how a line grew, so one large insertion must end with the
            // same record size as growth in several steps.
            s.capacity = current_window->point_line->capacity;
        }
        EXPECT_EQ(states[1].text, states[0].text) << r.kill << " x" << r.count;
        EXPECT_EQ(states[1].places, states[0].places) << r.kill << " x" << r.count;
        EXPECT_EQ(states[1].capacity, states[0].capacity) << r.kill << " x" << r.count;
    }
}

}  // namespace

namespace {

// A long line split again and again near its end leaves its head in the record it
// always had; once that record is four times too large the head moves to one that
// fits, and every place on it follows.
TEST_F(LineStoreTest, ALongLineSplitAgainAndAgainNearItsEndEndsInARecordThatFits) {
    std::string text;
    for (int i = 0; i < 300000; ++i) text += char('a' + i % 26);
    set_text(text);
    Line* const original = line_at(0);
    current_window->mark_line = original;
    current_window->mark_offset = 5;
    current_window->top_line = original;
    std::string expected = text;
    // Each split falls in the second half of the current head. The original record holds 300000
    // characters: at 120000 it is 2.5 times the head's length, but at 70000 it is over 4 times, so
    // the move comes with the last split.
    for (int at : {200000, 120000, 70000}) {
        set_point(0, at);
        ASSERT_EQ(insert_newline(), TRUE);
        // The offset in the head is also the offset in the whole text, as the head is the first
        // line. Later splits come at smaller offsets, so the line ends added before don't shift
        // them.
        expected.insert(size_t(at), "\n");
        EXPECT_EQ(current_window->point_line, line_at(1));
        EXPECT_EQ(current_window->point_offset, 0);
    }
    EXPECT_EQ(buffer_text(), expected + "\n");
    const Line* head = line_at(0);
    EXPECT_EQ(head->length, 70000);
    // Room for 140000 characters is the most allowed, so staying in the original record would
    // fail.
    EXPECT_LE(head->capacity, line_capacity_for(2 * 70000));
    // Mark and top line were set on the original record. They must now point to the one that
    // replaced it, with the mark's offset kept.
    EXPECT_EQ(current_window->mark_line, head);
    EXPECT_EQ(current_window->mark_offset, 5);
    EXPECT_EQ(current_window->top_line, head);
}

}  // namespace

namespace {

// insert_text and yank put whole lines in before point's line at once; every place
// must still end where inserting the text one character at a time through
// insert_chars and insert_newline puts it. Random texts, points, marks and top lines
// of three windows, with places at the insertion point and at the starts of lines.
TEST_F(LineStoreTest, InsertingLinesAtOnceLeavesEveryPlaceWhereOneCharacterAtATimeDoes) {
    // The fixed seed makes a failing round come up again on the next run.
    std::minstd_rand random(2026);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Line ends make up about half of the characters, so empty lines and runs of line ends are
    // common.
    const auto piece = [&](int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += "ab\n\n"[pick(4)];
        return s;
    };
    struct Outcome {
        std::string text;
        std::vector<WindowSetup> windows;
        bool operator==(const Outcome&) const = default;
    };
    // Stops after the first failing round, so that its trace isn't buried under those of later
    // ones.
    for (int round = 0; round < 600 && !HasFailure(); ++round) {
        const std::string text = piece(1 + pick(10));
        const std::string inserted = piece(1 + pick(8));
        // This text is set just to count its lines, so that the places can be picked; each run
        // sets it again.
        set_text(text);
        int lines = 0;
        for (Line* l = current_buffer->header->next; l != current_buffer->header; l = l->next) ++lines;
        const auto somewhere = [&]() -> Pos {
            const int line = pick(lines + 1);  // the header too
            return Pos{line, line == lines ? 0 : pick(2) ? 0 : pick(3)};
        };
        std::vector<WindowSetup> setups;
        // Values inside braces are evaluated from left to right, so the random numbers go to
        // point, mark and top in a fixed order.
        for (int i = 0; i < 3; ++i) setups.push_back(WindowSetup{somewhere(), somewhere(), pick(lines + 1)});
        const int how = pick(3);  // insert_text, yank, or one at a time
        const auto run = [&](int way) {
            // The editor is rebuilt from nothing, so no window or kill text from the run before
            // can affect this one.
            reset_editor();
            start_test_editor();
            set_text(text);
            make_windows(setups);
            // Offsets past a line's end are brought back to it.
            for (Window* w = window_list_head; w; w = w->next) {
                // Picked offsets go up to 2 while a line may be shorter. The marks can be read
                // without a null check because the picks never give NONE.
                if (w->point_offset > w->point_line->length) w->point_offset = w->point_line->length;
                if (w->mark_offset > w->mark_line->length) w->mark_offset = w->mark_line->length;
            }
            if (way == 0) {
                int32_t count = 0;
                EXPECT_EQ(insert_text(inserted.data(), int32_t(inserted.size()), count), TRUE);
                // The count passed by reference must report the full number of characters, line
                // ends included.
                EXPECT_EQ(count, int32_t(inserted.size()));
            } else if (way == 1) {
                clear_kill_buffer();
                for (char c : inserted) append_to_kill_buffer(c);
                EXPECT_EQ(yank(FALSE, 1), TRUE);
            } else {
                // This is the reference: one primitive call per character, whose effect on windows
                // the table above checks directly.
                for (char c : inserted) EXPECT_EQ(c == '\n' ? insert_newline() : insert_chars(1, c), TRUE);
            }
            Outcome o{buffer_text(), {}};
            for (Window* w = window_list_head; w; w = w->next)
                o.windows.push_back(
                    WindowSetup{pos_of(w->point_line, w->point_offset), pos_of(w->mark_line, w->mark_offset),
                                index_of(w->top_line)});
            return o;
        };
        const Outcome expected = run(2);
        // A pick of 2 also runs insert_text, so that way is tried in about two rounds of three and
        // yank in the rest.
        const Outcome got = run(how == 2 ? 0 : how);
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\" inserted \"" << inserted << "\" by "
                                        << (how == 1 ? "yank" : "insert_text"));
        // Places are compared only if the texts agree, since an index and offset mean nothing
        // across different texts.
        ASSERT_EQ(got.text, expected.text);
        for (size_t i = 0; i < expected.windows.size(); ++i) {
            EXPECT_EQ(got.windows[i].point, expected.windows[i].point) << "window " << i;
            EXPECT_EQ(got.windows[i].mark, expected.windows[i].mark) << "window " << i;
            EXPECT_EQ(got.windows[i].top, expected.windows[i].top) << "window " << i;
        }
    }
}

}  // namespace
