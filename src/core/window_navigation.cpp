/*
 * Changes which window is current, shifts what a window shows, and flags windows or the whole
 * screen for reframing or repainting. Switching goes through select_window, which keeps
 * current_window and current_buffer in agreement. Windows are numbered from 1 at the top, and
 * without an argument a move past either end wraps round.
 */
#include "core/window_navigation.h"

#include "core/buffer.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window_layout.h"
#include "screen/display_state.h"
#include "screen/message_line.h"
#include "screen/virtual_screen.h"

Window* saved_window = nullptr;

namespace {

// The current window's mode line is drawn differently, so every mode line is redrawn.
int select_window(Window* w) {
    current_window = w;
    current_buffer = w->buffer;
    mark_mode_lines_changed();
    return TRUE;
}

int window_count() {
    int count = 0;
    for_each_window([&](Window*) { ++count; });
    return count;
}

}  // namespace

int redraw_display(int f, int n) {
    current_window->force_row = f ? int8_t(n) : int8_t(0);
    current_window->update_flags |= UPDATE_REFRAME;
    return TRUE;
}

int clear_and_redraw(int f, int) {
    if (f) {
        current_window->force_row = 0;
        current_window->update_flags |= UPDATE_REFRAME;
    } else {
        full_redraw_pending = true;
    }
    return TRUE;
}

int next_window(int f, int n) {
    if (f) {
        int count = window_count();
        // A negative number counts from the bottom: of three windows, -1 is the third and -3 the
        // first, while -4 becomes 0 and is refused.
        if (n < 0) n = n + count + 1;
        if (n <= 0 || n > count) {
            message_write("Window number out of range");
            return FALSE;
        }
        Window* w = window_list_head;
        while (--n > 0) w = w->next;
        return select_window(w);
    }
    return select_window(current_window->next ? current_window->next : window_list_head);
}

int previous_window(int f, int n) {
    // With an argument the numbering is mirrored, so 1 selects the bottom window and 2 the one
    // above it.
    if (f) return next_window(f, opposite_count(int16_t(n)));
    Window* above = nullptr;
    Window* bottom = window_list_head;
    for (Window* w = window_list_head; w; w = w->next) {
        if (w->next == current_window) above = w;
        bottom = w;
    }
    return select_window(above ? above : bottom);
}

int move_window_down(int f, int n) { return move_window_up(f, opposite_count(int16_t(n))); }

int move_window_up(int, int n) {
    Window* w = current_window;
    Buffer* b = w->buffer;
    w->top_line = n >= 0 ? lines_back(b, w->top_line, n) : lines_forward(b, w->top_line, -int32_t(n));
    w->update_flags |= UPDATE_ALL;
    Line* line = w->top_line;
    for (int row = 0; row < w->rows; ++row) {
        // Point is tested before the header, because at the end of the buffer it stands on the
        // header line itself.
        if (line == w->point_line) return TRUE;
        if (line == b->header) break;
        line = line->next;
    }
    // Point is no longer in the window, so it goes to the middle: 4 lines below the top for 9
    // rows, fewer when the buffer ends first.
    w->point_line = lines_forward(b, w->top_line, w->rows / 2);
    w->point_offset = 0;
    return TRUE;
}

int scroll_next_down(int f, int n) {
    // With a single window both switches wrap to that same window, which is then the one scrolled.
    next_window(FALSE, 1);
    next_page(f, n);
    return previous_window(FALSE, 1);
}

int scroll_next_up(int f, int n) {
    next_window(FALSE, 1);
    previous_page(f, n);
    return previous_window(FALSE, 1);
}

int save_window(int, int) {
    saved_window = current_window;
    return TRUE;
}

int restore_window(int, int) {
    // Only addresses are compared, so a saved window that has since been freed is not read
    // through.
    for (Window* w = window_list_head; w; w = w->next)
        if (w == saved_window) return select_window(w);
    message_write("[No such window exists]");
    return FALSE;
}

int16_t point_row_in_window() {
    int16_t row = 1;
    for (Line* line = current_window->top_line; line != current_window->point_line; line = line->next)
        ++row;
    return row;
}

void reset_window_navigation() { saved_window = nullptr; }
