/*
 * Checks the commands that select, scroll, save and redraw windows. They work on the global window
 * list, current_window and current_buffer, which selection must keep in step. Text positions are
 * checked through the top line of a window together with point, since moving a window may push
 * point along. Redraw requests are read from update flags and full_redraw_pending without drawing
 * the screen.
 */
#include <gtest/gtest.h>

#include "core/modes.h"
#include "core/motion.h"
#include "core/window_layout.h"
#include "core/window_navigation.h"
#include "screen/display_state.h"
#include "support/editor_fixture.h"

namespace {

class WindowNavigationTest : public EditorTest {
protected:
    // Three windows, the top one current.
    void three_windows() {
        // Both splits work on the current window, wherever the first one leaves it. The list head
        // and its buffer are therefore made current at the end, so that tests start from window 1.
        split_current_window(FALSE, 1);
        split_current_window(FALSE, 1);
        current_window = window_list_head;
        current_buffer = current_window->buffer;
    }
    // Counts from 1 at the top, as the window numbers given to the commands do.
    int current_index() {
        int index = 1;
        for (Window* w = window_list_head; w != current_window; w = w->next) ++index;
        return index;
    }
};

TEST_F(WindowNavigationTest, NumberedSelection) {
    three_windows();
    // The rows run in order and start from the window the row before left current. With an
    // argument, next_window counts from the top and, for a negative number, from the bottom: -1 is
    // window 3. previous_window counts the other way, so 1 is window 3. Without an argument both
    // step by one and wrap round at the ends. With three windows, 0, 4 and -4 are out of range and
    // leave the selection alone.
    struct {
        CommandFunction command;
        int f, n, status, index;
    } rows[] = {
        {next_window, TRUE, 3, TRUE, 3},   {next_window, TRUE, -1, TRUE, 3},
        {next_window, TRUE, 1, TRUE, 1},   {next_window, TRUE, 0, FALSE, 1},
        {next_window, TRUE, 4, FALSE, 1},  {next_window, TRUE, -4, FALSE, 1},
        {previous_window, TRUE, 1, TRUE, 3}, {previous_window, TRUE, -1, TRUE, 1},
        {previous_window, TRUE, 2, TRUE, 2}, {next_window, FALSE, 1, TRUE, 3},
        {next_window, FALSE, 1, TRUE, 1},  {previous_window, FALSE, 1, TRUE, 3},
        {previous_window, FALSE, 1, TRUE, 2},
    };
    for (auto& r : rows) {
        EXPECT_EQ(r.command(r.f, r.n), r.status) << r.n;
        EXPECT_EQ(current_index(), r.index) << r.n;
        EXPECT_EQ(current_buffer, current_window->buffer);
        if (r.status == FALSE) {
            EXPECT_EQ(message(), "Window number out of range");
        }
    }
}

TEST_F(WindowNavigationTest, SelectingMarksEveryModeLine) {
    for_each_window([](Window* w) { w->update_flags = 0; });
    next_window(FALSE, 1);  // one window: itself again
    EXPECT_TRUE(current_window->update_flags & UPDATE_MODE_LINE);
}

TEST_F(WindowNavigationTest, MoveWindowKeepsOrPushesPoint) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line" + std::to_string(i) + "\n";
    set_text(text);
    int rows = current_window->rows;
    // At the top of the buffer moving up changes nothing.
    EXPECT_EQ(move_window_up(FALSE, 1), TRUE);
    EXPECT_EQ(current_window->top_line, line_at(0));
    EXPECT_EQ(point(), (std::pair{0, 0}));
    // Point on the last row of a window that starts at line 10: moving up pushes it out.
    current_window->top_line = line_at(10);
    set_point(10 + rows - 1, 3);
    EXPECT_EQ(move_window_up(FALSE, 1), TRUE);
    EXPECT_EQ(current_window->top_line, line_at(9));
    EXPECT_EQ(point(), (std::pair{9 + rows / 2, 0}));
    // Down by more than the buffer holds: the header line becomes the top line.
    EXPECT_EQ(move_window_down(TRUE, 500), TRUE);
    EXPECT_EQ(current_window->top_line, current_buffer->header);
    // The 60 lines have indexes 0 to 59, so row 60 is the end of the buffer. Point has to go there
    // because no text line is left in the window.
    EXPECT_EQ(point(), (std::pair{60, 0}));
}

TEST_F(WindowNavigationTest, RedrawRequests) {
    EXPECT_EQ(redraw_display(TRUE, 200), TRUE);
    // The count wraps as a signed 8-bit number: 200 - 256 = -56. Without an argument the row is 0,
    // whatever the count.
    EXPECT_EQ(current_window->force_row, -56);
    EXPECT_TRUE(current_window->update_flags & UPDATE_REFRAME);
    redraw_display(FALSE, 1);
    EXPECT_EQ(current_window->force_row, 0);
    full_redraw_pending = false;
    EXPECT_EQ(clear_and_redraw(FALSE, 1), TRUE);
    EXPECT_TRUE(full_redraw_pending);
}

TEST_F(WindowNavigationTest, SaveAndRestore) {
    EXPECT_EQ(restore_window(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[No such window exists]");
    three_windows();
    next_window(TRUE, 2);
    save_window(FALSE, 1);
    next_window(TRUE, 3);
    EXPECT_EQ(restore_window(FALSE, 1), TRUE);
    EXPECT_EQ(current_index(), 2);
    delete_window(FALSE, 1);  // the saved window goes
    // The saved window no longer exists, so restoring must be refused rather than make a deleted
    // window current.
    EXPECT_EQ(restore_window(FALSE, 1), FALSE);
}

TEST_F(WindowNavigationTest, ScrollNextReturnsToTheCurrentWindow) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "x\n";
    set_text(text);
    three_windows();
    Window* was = current_window;
    EXPECT_EQ(scroll_next_down(FALSE, 1), TRUE);
    EXPECT_EQ(current_window, was);
    // The window below must really have scrolled. Checking only that the current window is the
    // same again would also pass for a command that does nothing.
    EXPECT_NE(was->next->top_line, line_at(0));
    EXPECT_EQ(scroll_next_up(FALSE, 1), TRUE);
    EXPECT_EQ(current_window, was);
}

TEST_F(WindowNavigationTest, PointRowCountsFromTheTopLine) {
    set_text("a\nb\nc\nd");
    EXPECT_EQ(point_row_in_window(), 1);
    set_point(2, 0);
    EXPECT_EQ(point_row_in_window(), 3);
    // Point above the top line: the count runs over the header line.
    current_window->top_line = line_at(2);
    set_point(1, 0);
    EXPECT_EQ(point_row_in_window(), 5);
}

}  // namespace
