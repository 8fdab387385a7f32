/*
 * Checks splitting, deleting and resizing windows, and changing the screen's height and width, by
 * calling the commands on a buffer of sixty numbered lines. The tests share the global editor
 * state: the window list, the current window and buffer, and the terminal's sizes. A typical test
 * splits the screen into a known layout, changes one thing, then reads back the row counts, each
 * window's top line and the buffer's window count. The tiling check after a change ties these
 * together, since rows lost or counted twice would leave a gap or an overlap.
 */
#include "core/window_layout.h"

#include <vector>

#include "core/modes.h"
#include "core/screen_size.h"
#include "screen/display_state.h"
#include "screen/terminal.h"
#include "support/editor_fixture.h"

namespace {

// Line i of the text reads "line" followed by i, counted from 0, so an index and the text on a
// line agree. The text is longer than the 23-row window, which leaves room for top lines to move.
class WindowLayoutTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        std::string text;
        for (int i = 0; i < 60; ++i) text += "line" + std::to_string(i) + "\n";
        set_text(text);
    }
    // The lines form a ring closed by the header, which stands for the place after the last line
    // and gives -1 here. The line must belong to the current buffer: the loop stops only when it
    // meets it.
    static int index_of(const Line* line) {
        if (line == current_buffer->header) return -1;
        int i = 0;
        for (Line* l = current_buffer->header->next; l != line; l = l->next) ++i;
        return i;
    }
    // A snapshot from the top of the screen down, so list[0] is the top window. Later splits and
    // deletions do not change a list already taken.
    static std::vector<Window*> windows() {
        std::vector<Window*> list;
        for_each_window([&](Window* w) { list.push_back(w); });
        return list;
    }
    // The windows tile the rows above the message line: each starts below the one
    // above's mode line, and the bottom mode line is the row above the message line.
    static void expect_tiling() {
        int row = 0;
        for (Window* w : windows()) {
            EXPECT_EQ(w->top_row, row);
            // The 1 is the window's own mode line. Rows of 11, 5 and 5 give starts at 0, 12 and 18
            // and end on 24, the message line.
            row = w->top_row + w->rows + 1;
        }
        EXPECT_EQ(row, terminal.last_row);
    }
    // Splits the bottom window until there are count windows: 23 rows give 11, then
    // 11 over 5 and 5.
    static void split_into(int count) {
        while (int(windows().size()) < count) {
            // Argument 1 keeps the current window on top, so its next window is the new lower
            // half, the one to split again. A failed assertion leaves only this helper, not the
            // test that called it.
            ASSERT_EQ(split_current_window(TRUE, 1), TRUE);
            current_window = current_window->next;
        }
        current_window = window_list_head;
    }
};

TEST_F(WindowLayoutTest, SplitPutsTheCurrentWindowWherePointStays) {
    // The split turns row 11 into a mode line between rows 0-10 and 12-22. Point on row 11 stays
    // in the upper window, whose text moves up one line to keep it visible. Point on row 12 goes
    // with the lower window, whose top line becomes 12, so the text stays where it was on the
    // screen. An argument overrides this choice.
    struct Case {
        const char* what;
        int f, n, point_row;
        bool current_on_top;
        int top_line_index;
    } cases[] = {
        {"point on the top line", FALSE, 1, 0, true, 0},
        {"point above the new mode line", FALSE, 1, 10, true, 0},
        {"point on the new mode line", FALSE, 1, 11, true, 1},
        {"point below it", FALSE, 1, 12, false, 12},
        {"argument 1 keeps it on top", TRUE, 1, 20, true, 0},
        {"argument 2 puts it below", TRUE, 2, 0, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_test_editor();
        SetUp();
        ASSERT_EQ(current_window->rows, 23);
        set_point(c.point_row, 0);
        Window* w = current_window;
        ASSERT_EQ(split_current_window(c.f, c.n), TRUE);
        std::vector<Window*> list = windows();
        ASSERT_EQ(list.size(), 2u);
        // The same Window object stays current whichever half it becomes; the new one is linked in
        // above or below it.
        EXPECT_EQ(current_window, w);
        EXPECT_EQ(list[0] == w, c.current_on_top);
        EXPECT_EQ(list[0]->rows, 11);
        EXPECT_EQ(list[1]->rows, 11);
        expect_tiling();
        // Both halves start out with the same top line and point, including the half that is not
        // current.
        for (Window* x : list) {
            EXPECT_EQ(index_of(x->top_line), c.top_line_index);
            EXPECT_EQ(x->point_line, line_at(c.point_row));
            EXPECT_TRUE(x->update_flags & UPDATE_ALL);
            EXPECT_TRUE(x->update_flags & UPDATE_MODE_LINE);
        }
        EXPECT_EQ(current_buffer->window_count, 2);
    }
}

TEST_F(WindowLayoutTest, SplitSizesAndRefusal) {
    struct Case {
        // One row goes to the new mode line and the rest is halved, an odd row going to the lower
        // window: 4 leaves 3, split into 1 and 2.
        int rows, upper, lower;
    } cases[] = {{3, 1, 1}, {4, 1, 2}, {24, 11, 12}};
    for (const Case& c : cases) {
        current_window->rows = int8_t(c.rows);
        // A lone window of r rows has its mode line on row r, which puts the message line on r +
        // 1.
        terminal.last_row = int16_t(c.rows + 1);
        ASSERT_EQ(split_current_window(TRUE, 1), TRUE) << c.rows;
        EXPECT_EQ(current_window->rows, c.upper);
        EXPECT_EQ(current_window->next->rows, c.lower);
        expect_tiling();
        delete_other_windows(FALSE, 1);
    }
    // Two windows need a text row each and a mode line between them, so 3 rows are the least that
    // can be split.
    current_window->rows = 2;
    EXPECT_EQ(split_current_window(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Cannot split a 2 line window");
    EXPECT_EQ(windows().size(), 1u);
}

TEST_F(WindowLayoutTest, SplitTakesTheGlobalColoursAndFailsCleanlyWithoutMemory) {
    current_window->fg_color = 2;
    global_fg_color = 3;
    ASSERT_EQ(split_current_window(TRUE, 1), TRUE);
    EXPECT_EQ(current_window->next->fg_color, 3);
    delete_other_windows(FALSE, 1);
    // The next allocation fails. The refused split must leave the window list, the row count and
    // the buffer's window count as they were.
    pc().fail_allocations = 1;
    EXPECT_EQ(split_current_window(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    EXPECT_EQ(windows().size(), 1u);
    EXPECT_EQ(current_buffer->window_count, 1);
    EXPECT_EQ(current_window->rows, 23);
}

TEST_F(WindowLayoutTest, DeleteWindowGivesTheRowsToANeighbour) {
    split_into(3);  // rows 11, 5, 5
    std::vector<Window*> list = windows();
    ASSERT_EQ(list.size(), 3u);
    // A top line of its own lets the test see that the heir keeps its text when it takes over rows
    // above it.
    Line* middle_top = list[1]->top_line = line_at(30);

    current_window = list[0];  // the top window: the one below takes its rows
    ASSERT_EQ(delete_window(FALSE, 1), TRUE);
    EXPECT_EQ(current_window, list[1]);
    EXPECT_EQ(window_list_head, list[1]);
    EXPECT_EQ(list[1]->top_row, 0);
    // The deleted window's 11 text rows and its mode line, added to the 5 rows the heir had.
    EXPECT_EQ(list[1]->rows, 11 + 1 + 5);
    EXPECT_EQ(list[1]->top_line, middle_top);
    expect_tiling();

    current_window = list[2];  // the bottom window: the one above grows down
    ASSERT_EQ(delete_window(FALSE, 1), TRUE);
    EXPECT_EQ(current_window, list[1]);
    EXPECT_EQ(list[1]->rows, 23);
    EXPECT_EQ(list[1]->next, nullptr);
    expect_tiling();
    EXPECT_EQ(current_buffer->window_count, 1);

    EXPECT_EQ(delete_window(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Can not delete this window");
}

TEST_F(WindowLayoutTest, ReleasingTheLastWindowOfABufferKeepsItsPointAndMark) {
    split_into(2);
    Window* lower = current_window->next;
    Buffer* other = list_buffer;
    // The lower window is moved to another buffer by hand, so both window counts must be corrected
    // too: the deletion relies on the count reaching 0 to know that this was the buffer's last
    // window.
    --current_buffer->window_count;
    lower->buffer = other;
    other->window_count = 1;
    lower->point_line = other->header;
    lower->mark_line = other->header;
    lower->mark_offset = 0;
    current_window = lower;
    current_buffer = other;
    ASSERT_EQ(delete_window(FALSE, 1), TRUE);
    EXPECT_EQ(other->window_count, 0);
    EXPECT_EQ(other->mark_line, other->header);
    // The current buffer must follow the window that remains, or commands would work on a buffer
    // that is not shown.
    EXPECT_EQ(current_buffer, window_list_head->buffer);
}

TEST_F(WindowLayoutTest, DeleteOtherWindowsKeepsTheTextOnItsRows) {
    split_into(3);
    Window* w = windows()[2];  // top row 18
    ASSERT_EQ(w->top_row, 18);
    w->top_line = line_at(25);
    current_window = w;
    ASSERT_EQ(delete_other_windows(FALSE, 1), TRUE);
    EXPECT_EQ(window_list_head, w);
    EXPECT_EQ(w->next, nullptr);
    EXPECT_EQ(w->top_row, 0);
    EXPECT_EQ(w->rows, 23);
    EXPECT_EQ(index_of(w->top_line), 7);
    EXPECT_EQ(current_buffer->window_count, 1);
    w->top_row = 0;
    EXPECT_EQ(delete_other_windows(FALSE, 1), TRUE);  // already alone
    // Near the top of the buffer the top line stops at the first line.
    split_into(2);
    current_window = current_window->next;
    current_window->top_line = line_at(3);
    delete_other_windows(FALSE, 1);
    EXPECT_EQ(index_of(current_window->top_line), 0);
}

TEST_F(WindowLayoutTest, GrowAndShrinkAtTheirLimits) {
    split_into(2);  // 11 over 11, the top one current
    Window* top = windows()[0];
    Window* bottom = windows()[1];
    bottom->top_line = line_at(12);
    EXPECT_EQ(grow_window(TRUE, 11), FALSE);  // the neighbour has just 11
    EXPECT_EQ(message(), "Impossible change");
    ASSERT_EQ(grow_window(TRUE, 10), TRUE);
    EXPECT_EQ(top->rows, 21);
    EXPECT_EQ(bottom->rows, 1);
    // The window's start moved down 10 rows, from 12 to 22, and its top line moved with it from 12
    // to 22.
    EXPECT_EQ(index_of(bottom->top_line), 22);  // its text keeps its screen rows
    expect_tiling();
    EXPECT_EQ(shrink_window(TRUE, 21), FALSE);
    ASSERT_EQ(shrink_window(TRUE, 20), TRUE);
    EXPECT_EQ(top->rows, 1);
    EXPECT_EQ(index_of(bottom->top_line), 2);
    expect_tiling();
    ASSERT_EQ(grow_window(TRUE, -1), FALSE);  // would shrink 1 to 0
    // A negative count turns one command into the other: shrinking by -5 grows the window from 1
    // row to 6.
    ASSERT_EQ(shrink_window(TRUE, -5), TRUE);  // grows
    EXPECT_EQ(top->rows, 6);
    ASSERT_EQ(grow_window(TRUE, 0), TRUE);
    EXPECT_EQ(top->rows, 6);
    expect_tiling();
}

TEST_F(WindowLayoutTest, TheBottomWindowTradesRowsWithTheOneAbove) {
    split_into(2);
    Window* top = windows()[0];
    Window* bottom = windows()[1];
    current_window = bottom;
    bottom->top_line = line_at(20);
    // No window lies below, so the rows come from the one above: the start moves up from 12 to 9
    // and the top line back from 20 to 17.
    ASSERT_EQ(grow_window(TRUE, 3), TRUE);
    EXPECT_EQ(top->rows, 8);
    EXPECT_EQ(bottom->rows, 14);
    EXPECT_EQ(bottom->top_row, 9);
    EXPECT_EQ(index_of(bottom->top_line), 17);
    ASSERT_EQ(shrink_window(TRUE, 5), TRUE);
    EXPECT_EQ(bottom->top_row, 14);
    EXPECT_EQ(index_of(bottom->top_line), 22);
    expect_tiling();
    bottom->top_line = current_buffer->header->prev;  // forward stops on the header line
    ASSERT_EQ(shrink_window(TRUE, 3), TRUE);
    EXPECT_EQ(bottom->top_line, current_buffer->header);
}

TEST_F(WindowLayoutTest, GrowAndShrinkNeedTwoWindows) {
    EXPECT_EQ(grow_window(TRUE, 1), FALSE);
    EXPECT_EQ(message(), "Only one window");
    EXPECT_EQ(shrink_window(TRUE, 1), FALSE);
}

TEST_F(WindowLayoutTest, ResizeWindow) {
    split_into(2);
    // Without an argument the number is ignored and the command succeeds with nothing changed.
    EXPECT_EQ(resize_window(FALSE, 3), TRUE);
    EXPECT_EQ(current_window->rows, 11);
    EXPECT_EQ(resize_window(TRUE, 11), TRUE);
    ASSERT_EQ(resize_window(TRUE, 4), TRUE);
    EXPECT_EQ(current_window->rows, 4);
    ASSERT_EQ(resize_window(TRUE, 15), TRUE);
    EXPECT_EQ(current_window->rows, 15);
    // Two windows share 22 text rows, so a height of 22 would leave the other with none.
    EXPECT_EQ(resize_window(TRUE, 22), FALSE);
    EXPECT_EQ(resize_window(TRUE, -32768), FALSE);
    expect_tiling();
}

TEST_F(WindowLayoutTest, ScreenSizeThatRemovesTheCurrentWindow) {
    split_into(3);  // tops 0, 12, 18
    std::vector<Window*> list = windows();
    current_window = list[2];
    current_buffer = list[2]->buffer;
    // Cleared so that a flag seen below can only come from the size change.
    for (Window* w : list) w->update_flags = 0;
    // With 14 rows the message line is row 13. The window starting on row 12 keeps just its mode
    // line there, and the one starting on row 18 no longer fits and is removed.
    ASSERT_EQ(change_screen_size(TRUE, 14), TRUE);
    EXPECT_EQ(current_window, list[0]);  // the removed current window gave way to the top one
    // The new current window's mode line must be drawn again in the current style.
    EXPECT_TRUE(list[0]->update_flags & UPDATE_MODE_LINE);
    ASSERT_EQ(windows().size(), 2u);
    EXPECT_EQ(list[1]->rows, 0);  // starts on row n - 2: its mode line only
    EXPECT_EQ(list[1]->next, nullptr);
    EXPECT_EQ(current_buffer->window_count, 2);
    expect_tiling();
    // A window without text rows cannot be split, and grows from its neighbour.
    current_window = list[1];
    EXPECT_EQ(split_current_window(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Cannot split a 0 line window");
    EXPECT_EQ(shrink_window(TRUE, 1), FALSE);
    ASSERT_EQ(grow_window(TRUE, 2), TRUE);
    EXPECT_EQ(list[1]->rows, 2);
    expect_tiling();
    // Growing the screen gives the rows to the bottom window; without an argument the
    // screen takes the terminal's height, here the largest.
    pc().rows_byte = uint8_t(terminal.max_last_row);
    ASSERT_EQ(change_screen_size(FALSE, 1), TRUE);
    EXPECT_EQ(terminal.last_row, terminal.max_last_row);
    expect_tiling();
}

TEST_F(WindowLayoutTest, ScreenSizeLimitsAndNoChange) {
    int rows = terminal.last_row + 1;
    full_redraw_pending = false;
    EXPECT_EQ(change_screen_size(TRUE, rows), TRUE);
    EXPECT_FALSE(full_redraw_pending);  // the current size: nothing to redraw
    // One below the smallest height and one above the largest, which is max_last_row + 1 because
    // rows count from 0.
    for (int n : {2, terminal.max_last_row + 2}) {
        EXPECT_EQ(change_screen_size(TRUE, n), FALSE);
        EXPECT_EQ(message(), "%Screen size out of range");
    }
    EXPECT_EQ(terminal.last_row + 1, rows);
    ASSERT_EQ(change_screen_size(TRUE, 3), TRUE);  // the smallest screen: one text row
    EXPECT_EQ(current_window->rows, 1);
    expect_tiling();
}

// Without an argument the screen gets the terminal's own height (its BIOS row count),
// not the largest the editor could hold, which would put the mode and message lines
// below a smaller terminal's last row.
TEST_F(WindowLayoutTest, ScreenSizeWithoutArgumentIsTheTerminals) {
    // The byte holds the row count less one, so 24 means 25 rows. A height out of range is refused
    // rather than brought to the nearest limit, which leaves the 10 rows set before each case.
    struct Case {
        int rows_byte;
        int result, rows;
    } cases[] = {{24, TRUE, 25}, {42, TRUE, 43}, {2, TRUE, 3}, {1, FALSE, 10}, {50, FALSE, 10}};
    for (const Case& c : cases) {
        ASSERT_EQ(change_screen_size(TRUE, 10), TRUE);
        pc().rows_byte = uint8_t(c.rows_byte);
        EXPECT_EQ(change_screen_size(FALSE, 1), c.result) << c.rows_byte;
        EXPECT_EQ(terminal.last_row + 1, c.rows) << c.rows_byte;
        EXPECT_EQ(current_window->top_row + current_window->rows, c.rows - 2) << c.rows_byte;
    }
}

TEST_F(WindowLayoutTest, ScreenWidthSetsMarginAndScrollSize) {
    struct Case {
        // The margin is a tenth of the width, rounded down, and the scroll size is the width less
        // two margins: 45 columns give 4 and 45 - 8 = 37.
        int columns, margin, scroll;
    } cases[] = {{80, 8, 64}, {10, 1, 8}, {45, 4, 37}};
    for (const Case& c : cases) {
        full_redraw_pending = false;
        current_window->update_flags = 0;
        ASSERT_EQ(change_screen_width(TRUE, c.columns), TRUE);
        EXPECT_EQ(terminal.columns, c.columns);
        EXPECT_EQ(terminal.margin, c.margin);
        EXPECT_EQ(terminal.scroll_size, c.scroll);
        EXPECT_TRUE(full_redraw_pending);
        EXPECT_EQ(current_window->update_flags, UPDATE_MOVED | UPDATE_ALL | UPDATE_MODE_LINE);
    }
    EXPECT_EQ(change_screen_width(TRUE, 9), FALSE);
    EXPECT_EQ(message(), "%Screen width out of range");
    EXPECT_EQ(change_screen_width(TRUE, terminal.max_columns + 1), FALSE);
    // Without an argument the width becomes the largest allowed, unlike the height, which is read
    // from the terminal.
    ASSERT_EQ(change_screen_width(FALSE, 1), TRUE);
    EXPECT_EQ(terminal.columns, terminal.max_columns);
}

}  // namespace
