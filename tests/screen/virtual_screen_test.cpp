/*
 * Drives the display update on a fake PC and reads the resulting cells back. A case sets text,
 * point and update flags, runs update_display, and compares the rows with strings worked out by
 * cells_of and visible. The window's flags, full_redraw_pending, cursor_line_shift and the
 * installed host carry over from one update to the next, so many cases bring the screen up to date
 * first and then look at what a second update changes.
 */
#include "screen/virtual_screen.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer_list.h"
#include "core/heap.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/screen_size.h"
#include "core/motion.h"
#include "core/window_layout.h"
#include "edit/char_commands.h"
#include "keys/command_table.h"
#include "keys/key_macro.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"
#include "support/editor_fixture.h"

namespace {

constexpr int COLUMNS = 80;

// The display cells of a text without any width limit: the display rule, written
// out on its own so the drawing code is checked against something independent.
std::string cells_of(const std::string& text) {
    std::string cells;
    for (unsigned char c : text) {
        if (c == '\t') {
            // At least one blank is added before the test, so a tab in column 8 runs to column 16
            // instead of taking no cells.
            do cells += ' ';
            while (cells.size() % 8 != 0);
        } else if (c < 0x20 || c == 0x7F) {
            cells += '^';
            // Flipping bit 0x40 gives the character after the caret: 0x01 becomes 'A' and 0x7F
            // becomes '?'.
            cells += char(c ^ 0x40);
        } else {
            cells += char(c);
        }
    }
    return cells;
}

// What a screen row shows of those cells when display column `shift` is in screen
// column 0: "$" marks a cut on either side.
std::string visible(const std::string& cells, int shift) {
    std::string row(COLUMNS, ' ');
    for (int c = 0; c < COLUMNS; ++c)
        if (size_t(shift + c) < cells.size()) row[c] = cells[shift + c];
    // 80 cells at shift 0 fit exactly and get no mark; 81 put "$" over the cell in column 79.
    if (cells.size() > size_t(shift + COLUMNS)) row[COLUMNS - 1] = '$';
    if (shift > 0) row[0] = '$';
    return row;
}

std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('a' + i % 26);
    return s;
}

std::string padded(std::string s) {
    s.resize(COLUMNS, ' ');
    return s;
}

class VirtualScreenTest : public EditorTest {
protected:
    void update(int force = FALSE) { update_display(force); }
    std::string row(int r) const { return host::fake().row_text(r); }
    // Writes a mark into the first cell of every screen row above the message line,
    // so a test sees which rows the next update writes.
    void scribble() {
        // The mark goes straight into the fake PC's cells, behind the display code's back, so a
        // row that an update does not write keeps it.
        for (int r = 0; r < terminal.last_row; ++r) host::fake().cells[r * COLUMNS] = '#';
    }
    bool written(int r) const { return row(r)[0] != '#'; }
    // The flags are set by hand after set_point and are added to those already pending. UPDATE_ALL
    // asks for a whole redraw; the default reports a motion and nothing more.
    void select(int line, int offset, uint8_t flags = UPDATE_MOVED) {
        set_point(line, offset);
        current_window->update_flags |= flags;
    }
    int mode_line_row() const { return current_window->top_row + current_window->rows; }
};

// ---------------------------------------------------------------- display rule

struct DisplayCase {
    const char* name;
    std::string text;
    std::string shown;  // the row as it must appear unshifted
};

// In the last case 79 letters fill columns 0 to 78 and ^A needs two cells, 81 in all; its caret
// would stand in column 79 and gives way to "$".
const std::vector<DisplayCase> display_cases = {
    {"exactly the width", letters(80), letters(80)},
    {"one more than the width", letters(81), letters(79) + "$"},
    {"tab at column 5", "abcde\tX", padded("abcde   X")},
    {"tab at column 8", "abcdefgh\tX", padded("abcdefgh        X")},
    {"control byte 01h", "a\x01z", padded("a^Az")},
    {"delete 7Fh", "a\x7fz", padded("a^?z")},
    {"high byte E9h", "a\xe9z", padded("a\xe9z")},
    {"control byte across the edge", letters(79) + "\x01", letters(79) + "$"},
};

TEST_F(VirtualScreenTest, TheRuleItselfGivesTheExpectedRows) {
    for (const auto& c : display_cases) EXPECT_EQ(visible(cells_of(c.text), 0), c.shown) << c.name;
}

TEST_F(VirtualScreenTest, WholeWindowRedrawFollowsTheDisplayRule) {
    for (const auto& c : display_cases) {
        set_text(c.text + "\nsecond\n");
        select(1, 0, UPDATE_ALL);
        update();
        EXPECT_EQ(row(0), c.shown) << c.name;
        EXPECT_EQ(row(1), padded("second")) << c.name;
    }
}

TEST_F(VirtualScreenTest, PointRowRedrawFollowsTheDisplayRule) {
    for (const auto& c : display_cases) {
        set_text("\nbelow\n");
        select(0, 0, UPDATE_ALL);
        update();
        scribble();
        for (char ch : c.text) ASSERT_EQ(insert_chars(1, static_cast<unsigned char>(ch)), TRUE);
        current_window->point_offset = 0;  // no motion flag: only the line is to be drawn
        // Typing may also flag the mode line, so that bit is masked out. A motion flag here would
        // redraw the whole window, and the case would no longer exercise the drawing of a single
        // row.
        ASSERT_EQ(current_window->update_flags & ~UPDATE_MODE_LINE, UPDATE_LINE) << c.name;
        update();
        EXPECT_EQ(row(0), c.shown) << c.name;
        EXPECT_FALSE(written(1)) << c.name;
    }
}

TEST_F(VirtualScreenTest, ShiftedCursorLineFollowsTheDisplayRule) {
    for (const auto& c : display_cases) {
        // The 150 letters push point past column 78, so the row must be shifted. With 80 more
        // letters point is in column 230 and the shift is 230 - 30 + 1 = 201.
        std::string text = letters(150) + c.text;
        set_text(text + "\n");
        select(0, int(text.size()), UPDATE_ALL);
        update();
        ASSERT_GT(cursor_line_shift, 0) << c.name;
        EXPECT_EQ(row(0), visible(cells_of(text), cursor_line_shift)) << c.name;
    }
}

TEST_F(VirtualScreenTest, UnshiftingARowFollowsTheDisplayRule) {
    for (const auto& c : display_cases) {
        std::string text = c.text + letters(150);
        set_text(text + "\n");
        select(0, int(text.size()), UPDATE_ALL);
        update();
        ASSERT_GT(cursor_line_shift, 0) << c.name;
        select(0, 0);
        update();
        EXPECT_EQ(cursor_line_shift, 0) << c.name;
        EXPECT_EQ(row(0), visible(cells_of(text), 0)) << c.name;
    }
}

TEST_F(VirtualScreenTest, ModeLineFollowsTheDisplayRule) {
    for (const auto& c : display_cases) {
        std::strcpy(current_buffer->file_name, c.text.c_str());
        current_window->update_flags |= UPDATE_MODE_LINE;
        update();
        // Every character passed counts one, wherever the rule puts it.
        std::string passed = "== QuelmWrite 3.9x () == main == File: " + c.text + " ";
        // The filler counts characters, not cells. For "a\x01z" the text before it has 43
        // characters and 37 '=' are added, but ^A takes two cells, so the line has 81 cells and
        // ends in "$".
        if (passed.size() < size_t(COLUMNS)) passed += std::string(COLUMNS - passed.size(), '=');
        EXPECT_EQ(row(mode_line_row()), visible(cells_of(passed), 0)) << c.name;
    }
}

// ---------------------------------------------------------------- sideways shift

TEST_F(VirtualScreenTest, LongCursorLineShiftsInStepsOfTheScrollSize) {
    std::string digits;
    for (int i = 0; i < 300; ++i) digits += char('0' + i % 10);
    set_text(digits + "\n");
    // A line is shifted from cursor column 79 on. At 143 the shift is 143 - (63 + 8) + 1 = 73 and
    // the cursor stands in screen column 70; at 144 the remainder wraps to 0, the shift jumps by
    // 64 to 137 and the cursor lands in column 7.
    struct {
        int cursor_col, shift, screen_col;
    } table[] = {{0, 0, 0},     {78, 0, 78},   {79, 73, 6},   {80, 73, 7},  {100, 73, 27},
                 {143, 73, 70}, {144, 137, 7}, {207, 137, 70}, {208, 201, 7}};
    for (const auto& t : table) {
        select(0, t.cursor_col);
        update();
        EXPECT_EQ(cursor_col, t.cursor_col);
        EXPECT_EQ(cursor_line_shift, t.shift) << t.cursor_col;
        EXPECT_EQ(pc().cursor_row, 0);
        EXPECT_EQ(pc().cursor_column, t.screen_col) << t.cursor_col;
        std::string shown = row(0);
        if (t.shift == 0) {
            EXPECT_EQ(shown, digits.substr(0, 79) + "$") << t.cursor_col;
        } else {
            EXPECT_EQ(shown[0], '$');
            EXPECT_EQ(shown[1], digits[t.shift + 1]) << t.cursor_col;
            EXPECT_EQ(shown[78], digits[t.shift + 78]) << t.cursor_col;
            EXPECT_EQ(shown[79], '$');
        }
    }
}

// Each tab takes 8 cells, so 5000 of them reach column 40000. From column 39945 on, 55 blank cells
// are left, which is why the row has a "$" on the left and none on the right.
TEST_F(VirtualScreenTest, ThousandsOfTabsKeepTheCursorOnTheRow) {
    set_text(std::string(5000, '\t') + "\nnext\n");
    select(0, 5000, UPDATE_ALL);
    update();
    EXPECT_EQ(cursor_col, 40000);
    // (40000 - 80) rem 64 = 48: the line is shown from display column 39945.
    EXPECT_EQ(cursor_line_shift, 39945);
    EXPECT_EQ(pc().cursor_row, 0);
    EXPECT_EQ(pc().cursor_column, 55);
    EXPECT_EQ(row(0), padded("$"));
    EXPECT_EQ(row(1), padded("next"));
}

// The cursor's column on a long line comes from marks left by earlier updates. After
// each step the cursor row must be what the display rule makes of the text as it is
// now, with the shift that point's column asks for.
class LongCursorLineTest : public VirtualScreenTest {
protected:
    static std::string line_text(const Line* l) { return std::string(reinterpret_cast<const char*>(l->text()), size_t(l->length)); }
    void expect_cursor_row_by_the_rule(const std::string& step) {
        update();
        const std::string text = line_text(current_window->point_line);
        // A tab's width comes from its own column, so the cells before point depend on nothing
        // after it and the prefix alone gives the cursor column.
        const int col = int(cells_of(text.substr(0, size_t(current_window->point_offset))).size());
        // At column 79 the remainder of -1 by 64 is -1 in C++, giving 79 - 7 + 1 = 73, the same
        // shift as for 80 to 143. Below 79 there is no shift.
        const int shift = col >= COLUMNS - 1 ? col - ((col - COLUMNS) % 64 + 8) + 1 : 0;
        EXPECT_EQ(cursor_col, col) << step;
        EXPECT_EQ(cursor_line_shift, shift) << step;
        EXPECT_EQ(row(cursor_row), visible(cells_of(text), shift)) << step;
        EXPECT_EQ(pc().cursor_column, col - shift) << step;
    }
    // Tabs and control characters all along, so a stale column shows.
    static std::string long_line(int length, char salt) {
        std::string s;
        // Index 0 is a tab, then a tab stands at each multiple of 97 and a ^A at each other
        // multiple of 89. The letters between run through 23 in turn, so a row drawn one cell off
        // looks different.
        for (int i = 0; i < length; ++i) s += i % 97 == 0 ? '\t' : i % 89 == 0 ? '\x01' : char(salt + i % 23);
        return s;
    }
    void to_end() { select(0, line_at(0)->length); }
};

TEST_F(LongCursorLineTest, EditsAndMovesKeepTheCursorRowAsTheRuleDrawsIt) {
    set_text(long_line(30000, 'a') + "\n" + long_line(20000, 'A') + "\n");
    to_end();
    expect_cursor_row_by_the_rule("at the end");
    // Checked after each key, since an update can build on what the one before it left. Steps 0,
    // 9, 18, 27 and 36 type a tab, whose width depends on the column reached.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(insert_chars(1, i % 9 == 0 ? '\t' : 'x'), TRUE);
        expect_cursor_row_by_the_rule("typing at the end " + std::to_string(i));
    }
    ASSERT_EQ(insert_chars(1, 0x7F), TRUE);
    expect_cursor_row_by_the_rule("DEL typed at the end");
    ASSERT_EQ(backward_character(FALSE, 1), TRUE);
    ASSERT_EQ(delete_chars(1, FALSE), TRUE);
    expect_cursor_row_by_the_rule("DEL deleted at the end");
    select(0, 25000);
    expect_cursor_row_by_the_rule("back to the middle");
    // Around the marks: the shown part may begin before the mark point is past.
    for (int offset : {4000, 8100}) {
        for (int i = 0; i < 200; i += 3) {
            select(0, 0);  // the row shows something else before each step
            update();
            select(0, offset + i);
            expect_cursor_row_by_the_rule("near a mark, offset " + std::to_string(offset + i));
        }
    }

    // Changes before the marks, then back to the end where the old columns would be wrong.
    struct Edit {
        const char* name;
        int offset;
        void (*change)();
    } edits[] = {
        {"a TAB inserted near the start", 3, [] { insert_chars(1, '\t'); }},
        {"a control character deleted", 89, [] { delete_chars(1, FALSE); }},
        {"a letter inserted between marks", 5000, [] { insert_chars(1, 'q'); }},
        {"a larger record for the line", 10, [] { insert_chars(7000, 'z'); }},
        {"characters transposed outside the primitives", 2, [] { transpose_characters(FALSE, 1); }},
        {"characters deleted across a mark", 4090, [] { delete_chars(20, FALSE); }},
    };
    // The edits add up: each one works on the line as the ones before it left it.
    for (const Edit& e : edits) {
        // An update at the end comes first, so that columns far along the line are remembered
        // before the edit changes the text in front of them.
        to_end();
        update();
        select(0, e.offset);
        e.change();
        expect_cursor_row_by_the_rule(std::string(e.name) + ", at the edit");
        to_end();
        expect_cursor_row_by_the_rule(std::string(e.name) + ", back at the end");
    }
}

TEST_F(LongCursorLineTest, SwitchingLinesAndBuffersKeepsTheCursorRowAsTheRuleDrawsIt) {
    set_text(long_line(30000, 'a') + "\n" + long_line(30001, 'b') + "\n");
    Buffer* first = current_buffer;
    to_end();
    expect_cursor_row_by_the_rule("first line");
    select(1, line_at(1)->length);
    expect_cursor_row_by_the_rule("second line");
    to_end();
    expect_cursor_row_by_the_rule("first line again");

    Buffer* other = find_buffer("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(switch_to_buffer(other), TRUE);
    set_text("\t" + long_line(29999, 'c') + "\n");
    to_end();
    expect_cursor_row_by_the_rule("another buffer");
    ASSERT_EQ(switch_to_buffer(first), TRUE);
    to_end();
    expect_cursor_row_by_the_rule("the first buffer again");
    ASSERT_EQ(insert_chars(1, '\t'), TRUE);
    ASSERT_EQ(switch_to_buffer(other), TRUE);
    to_end();
    expect_cursor_row_by_the_rule("the other buffer after an edit in the first");
}

TEST_F(VirtualScreenTest, ShiftedRowPastTheEndOfTheBufferIsRedrawnBlank) {
    set_text("short\n" + letters(120) + "\n");
    select(1, 120, UPDATE_ALL);
    update();
    ASSERT_EQ(row(1)[0], '$');
    // The long line goes away without the window being redrawn: only the shifted
    // row's own bookkeeping brings it back to what the buffer holds.
    Line* gone = line_at(1);
    // Point leaves the line before it is unlinked and released, or the window would keep a pointer
    // to a released record.
    set_point(0, 0);
    gone->prev->next = gone->next;
    gone->next->prev = gone->prev;
    release_record(gone);
    // Assigned rather than added, which drops whatever the steps above flagged: UPDATE_MOVED alone
    // does not ask for the whole window to be redrawn.
    current_window->update_flags = UPDATE_MOVED;
    update();
    EXPECT_EQ(row(0), padded("short"));
    EXPECT_EQ(row(1), padded(""));
}

TEST_F(VirtualScreenTest, AWindowWithoutTextRowsGetsNoShift) {
    set_text(letters(120) + "\n");
    update();
    current_window->rows = 0;  // its mode line is now its only row
    select(0, 100, UPDATE_ALL | UPDATE_MODE_LINE);
    update();
    // With text rows, point in column 100 would ask for a shift of 73. Here the mode line must
    // come out whole, its last cell '=' and not "$".
    EXPECT_EQ(cursor_line_shift, 0);
    EXPECT_EQ(row(0).substr(0, 16), "== QuelmWrite 3.");
    EXPECT_EQ(row(0)[79], '=');
}

// ---------------------------------------------------------------- update flags

TEST_F(VirtualScreenTest, UpdateFlagsDecideWhatIsRedrawn) {
    enum Rows { NONE, POINT_ROW, ALL };
    struct Case {
        const char* name;
        uint8_t flags;
        int point_line;
        Rows rows;
        bool mode_line;
        int cursor_row;
    } cases[] = {
        {"moved inside the window", UPDATE_MOVED, 5, NONE, false, 5},
        {"moved out of the window", UPDATE_MOVED, 28, ALL, false, 11},
        {"line and mode line", UPDATE_LINE | UPDATE_MODE_LINE, 3, POINT_ROW, true, 3},
        {"line and moved", UPDATE_LINE | UPDATE_MOVED, 3, ALL, false, 3},
        {"mode line alone", UPDATE_MODE_LINE, 0, ALL, true, 0},
        {"colours", UPDATE_COLORS, 0, ALL, false, 0},
        {"reframe", UPDATE_REFRAME, 14, ALL, false, 11},
    };
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    for (const auto& c : cases) {
        set_text(text);
        select(0, 0, UPDATE_ALL);
        update();
        // The marks go in after the first update has brought the screen up to date, so a mark that
        // vanishes is the work of the second update alone.
        scribble();
        select(c.point_line, 0, c.flags);
        update();
        for (int r = 0; r < current_window->rows; ++r) {
            bool expected = c.rows == ALL || (c.rows == POINT_ROW && r == c.cursor_row);
            EXPECT_EQ(written(r), expected) << c.name << ", row " << r;
        }
        EXPECT_EQ(written(mode_line_row()), c.mode_line) << c.name;
        EXPECT_EQ(current_window->update_flags, 0) << c.name;
        EXPECT_EQ(pc().cursor_row, c.cursor_row) << c.name;
        // (the first cell may still hold the mark when the row was not written)
        EXPECT_EQ(row(c.cursor_row).substr(1), padded("line " + std::to_string(c.point_line)).substr(1)) << c.name;
    }
}

TEST_F(VirtualScreenTest, ReframingPutsPointWhereForceRowAsks) {
    // The window has 23 text rows. A force_row of 0 centres point, 5 means the fifth row from the
    // top, row 4, and -1 the last row, 22; 100 and -100 are held to the last and first row.
    struct {
        int force_row, point_line, row;
    } table[] = {
        {0, 30, 11},   {-1, 30, 22}, {1, 30, 0},   {5, 30, 4},
        {100, 30, 22}, {-100, 30, 0}, {0, 2, 2},    // the buffer's first line stops the walk back
    };
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    for (const auto& t : table) {
        set_text(text);
        current_window->force_row = int8_t(t.force_row);
        select(t.point_line, 0, UPDATE_REFRAME);
        update();
        EXPECT_EQ(pc().cursor_row, t.row) << "force_row " << t.force_row;
        EXPECT_EQ(row(t.row), padded("line " + std::to_string(t.point_line))) << "force_row " << t.force_row;
        EXPECT_EQ(current_window->force_row, 0);
    }
}

// force_row is used up when a flagged window is reframed, so a window with nothing to update still
// has its request for later.
TEST_F(VirtualScreenTest, AWindowWithoutFlagsKeepsItsForceRow) {
    current_window->update_flags = 0;
    current_window->force_row = -3;
    update();
    EXPECT_EQ(current_window->force_row, -3);
}

// ---------------------------------------------------------------- giving way to keys

// A host on which a key arrives after the editor has asked a given number of times.
class KeyArrivesHost : public host::FakeHost {
public:
    int quiet_answers = 0;
    // Counts down as it answers: 3 gives false three times and then true from there on, since the
    // count keeps falling.
    bool key_waiting() override { return quiet_answers-- <= 0; }
};

TEST_F(VirtualScreenTest, AnUnforcedUpdateWithAKeyWaitingChangesNothing) {
    set_text("hello\n");
    current_window->update_flags = UPDATE_ALL | UPDATE_MODE_LINE;
    // The waiting key stops the update before it touches the flags, so no request is lost and a
    // later update still has the whole job to do.
    pc().type("x");
    update();
    EXPECT_EQ(current_window->update_flags, UPDATE_ALL | UPDATE_MODE_LINE);
    EXPECT_TRUE(full_redraw_pending);
    EXPECT_EQ(row(0), padded(""));
    // Forced, it writes everything while the key still waits.
    update(TRUE);
    EXPECT_EQ(row(0), padded("hello"));
    EXPECT_EQ(current_window->update_flags, 0);
    EXPECT_EQ(pc().keys.size(), 1u);
}

TEST_F(VirtualScreenTest, NoUnforcedUpdateWhileAKeyboardMacroPlays) {
    set_text("hello\n");
    key_macro_state = MACRO_PLAYING;
    update();
    EXPECT_EQ(row(0), padded(""));
    update(TRUE);
    EXPECT_EQ(row(0), padded("hello"));
}

TEST_F(VirtualScreenTest, WritingStopsWhenAKeyArrivesAndGoesOnNextTime) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    set_text(text);
    update();
    scribble();
    set_text(text + "more\n");
    current_window->update_flags = UPDATE_ALL;
    KeyArrivesHost arriving;
    arriving.quiet_answers = 3;  // the first test, then two rows
    host::install(&arriving);
    update();
    // The fake host goes back in before arriving leaves scope, since install was given its
    // address.
    host::install(&host::fake());
    EXPECT_TRUE(written(0));
    EXPECT_TRUE(written(1));
    EXPECT_FALSE(written(2));
    // The flags are cleared though rows from 2 on are not written yet: what is still owed to the
    // screen is remembered apart from them, and the next update writes it without new flags.
    EXPECT_EQ(current_window->update_flags, 0);
    update();
    for (int r = 2; r < current_window->rows; ++r) EXPECT_TRUE(written(r)) << r;
}

// ---------------------------------------------------------------- mode lines

TEST_F(VirtualScreenTest, ModeLineOfTheCurrentWindowOnAnUnchangedBuffer) {
    update();
    std::string expected = "== QuelmWrite 3.9x () == main ==";
    expected += std::string(COLUMNS - expected.size(), '=');
    EXPECT_EQ(row(mode_line_row()), expected);
    EXPECT_EQ(pc().attribute_at(mode_line_row(), 0), 0x70);
    EXPECT_EQ(pc().attribute_at(0, 0), 0x07);
}

TEST_F(VirtualScreenTest, ModeLineOfAnotherWindowOnAChangedBufferWithModesAndAFile) {
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    Window* other = current_window == window_list_head ? window_list_head->next : window_list_head;
    Buffer* foo = find_buffer("foo.c", 1, 0);
    ASSERT_NE(foo, nullptr);
    // The window is moved to foo by hand. The old buffer's count drops before the pointer is
    // replaced, and the line pointers must move to foo's lines, or the window would show lines of
    // a buffer it no longer has.
    --other->buffer->window_count;
    other->buffer = foo;
    foo->window_count = 1;
    other->top_line = other->point_line = foo->header;
    other->point_offset = 0;
    foo->flags |= BUFFER_CHANGED;
    foo->modes = MODE_WRAP | MODE_CMODE;
    std::strcpy(foo->file_name, "foo.c");
    mark_mode_lines_changed();
    update();
    // A window that is not current has blanks where the current one has '=', also as filler after
    // the 56 characters; '*' marks the changed buffer.
    std::string expected = " * QuelmWrite 3.9x (WRAP CMODE)    foo.c    File: foo.c ";
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(row(other->top_row + other->rows), padded(expected));
}

TEST_F(VirtualScreenTest, AControlCharacterInANameMakesTheModeLineOneCellLonger) {
    std::strcpy(current_buffer->name, "a\x01");
    update();
    std::string shown = row(mode_line_row());
    EXPECT_EQ(shown.substr(22, 8), "== a^A =");
    EXPECT_EQ(shown[78], '=');
    EXPECT_EQ(shown[79], '$');
}

TEST_F(VirtualScreenTest, MarkModeLinesChangedFlagsEveryWindow) {
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    // Cleared first, so that the equality below shows mark_mode_lines_changed setting this one
    // flag and no other.
    for_each_window([](Window* w) { w->update_flags = 0; });
    mark_mode_lines_changed();
    for_each_window([](Window* w) { EXPECT_EQ(w->update_flags, UPDATE_MODE_LINE); });
}

// ---------------------------------------------------------------- repaint, open, close

TEST_F(VirtualScreenTest, FullRepaintClearsThePageAndTheMessageLine) {
    update();  // the start's repaint
    message_write("[Mark set]");
    ASSERT_TRUE(message_shown);
    full_redraw_pending = true;  // asked for after the message
    pc().calls.clear();
    update();
    EXPECT_FALSE(full_redraw_pending);
    EXPECT_FALSE(message_shown);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(std::count(pc().calls.begin(), pc().calls.end(), "clear_window"), 1);
    pc().calls.clear();
    // A redraw of the whole window is not a repaint: UPDATE_ALL rewrites the rows without clearing
    // the page.
    current_window->update_flags = UPDATE_ALL;
    update();
    EXPECT_EQ(std::count(pc().calls.begin(), pc().calls.end(), "clear_window"), 0);
}

// A message written once the repaint was asked for tells what came before the repaint
// (a file read at start-up, a failed outside program): the repaint shows it again, and
// the next erase takes it away as usual.
TEST_F(VirtualScreenTest, MessageWrittenAfterTheRepaintWasAskedForSurvivesIt) {
    update();
    full_redraw_pending = true;
    message_write("[Read %d lines]", 3);
    update();
    EXPECT_FALSE(full_redraw_pending);
    EXPECT_TRUE(message_shown);
    EXPECT_EQ(message(), "[Read 3 lines]");
    // Shown again, it is an ordinary message: a later repaint wipes it.
    full_redraw_pending = true;
    update();
    EXPECT_EQ(message(), "");
    // Erased before the repaint ran, it stays erased.
    full_redraw_pending = true;
    message_write("[New file]");
    erase_message_line();
    update();
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(message_shown);
}

// The repaint blanks the whole screen, also rows and columns that a smaller screen no
// longer uses, so none of an earlier picture stays there.
TEST_F(VirtualScreenTest, FullRepaintBlanksWhatASmallerScreenLeavesOut) {
    set_text("some text\n");
    current_window->update_flags |= UPDATE_ALL;
    update();
    message_write("Arg: 10");
    ASSERT_EQ(change_screen_size(TRUE, 10), TRUE);
    ASSERT_EQ(change_screen_width(TRUE, 40), TRUE);
    update();
    // With 10 rows the message line is row 9 and the mode line row 8. Row 9 is blank too, as the
    // message was written before the repaint was asked for.
    for (int r = 9; r < host::SCREEN_ROWS; ++r) EXPECT_EQ(row(r), std::string(COLUMNS, ' ')) << r;
    for (int r = 0; r < 9; ++r) EXPECT_EQ(row(r).substr(40), std::string(COLUMNS - 40, ' ')) << r;
    EXPECT_EQ(row(0).substr(0, 9), "some text");
    EXPECT_EQ(row(8).substr(0, 14), "== QuelmWrite ");
}

TEST_F(VirtualScreenTest, UpdateScreenIsAForcedUpdateInTheCommandTable) {
    // The table ends with an entry whose function is null, which stops the walk when the name is
    // not found.
    const CommandEntry* entry = command_table;
    while (entry->function && std::strcmp(entry->name, "update-screen") != 0) ++entry;
    ASSERT_NE(entry->function, nullptr);
    set_text("typed ahead\n");
    pc().type("x");
    EXPECT_EQ(entry->function(FALSE, 1), TRUE);
    EXPECT_EQ(row(0), padded("typed ahead"));
}

TEST_F(VirtualScreenTest, OpeningWithoutMemoryEndsTheProgramWithStatusOne) {
    // The first, second and thirty-first allocations fail in turn, so the opening breaks off at
    // different depths.
    for (int skip : {0, 1, 30}) {
        pc().skip_allocations = skip;
        pc().fail_allocations = 1;
        try {
            open_virtual_screen();
            ADD_FAILURE() << "no exit with " << skip << " allocations";
        } catch (const host::ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
        }
        pc().fail_allocations = 0;
        reset_virtual_screen();
    }
    open_virtual_screen();  // what the fixture's tear-down expects to find
}

TEST_F(VirtualScreenTest, ClosingLeavesTheCursorAtTheStartOfAnEmptyMessageLine) {
    ASSERT_EQ(pc_change_resolution("CGA"), TRUE);  // leaving a CGA sets no video mode
    update();
    message_write("[Saving]");
    // The count taken before closing shows that the cleared line is also presented, not just
    // changed in the cells.
    int presents = pc().presents;
    close_virtual_screen();
    EXPECT_EQ(message(), "");
    EXPECT_EQ(pc().cursor_row, terminal.last_row);
    EXPECT_EQ(pc().cursor_column, 0);
    EXPECT_GT(pc().presents, presents);
}

}  // namespace
