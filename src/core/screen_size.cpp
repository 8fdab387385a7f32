#include "core/screen_size.h"

#include "core/buffer.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "core/window_layout.h"
#include "screen/display_state.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"

namespace {

void mark_moved(Window* w) { w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL; }

// More rows: the bottom window takes them, its mode line moving to row n - 2.
void extend_bottom_window(int n) {
    Window* bottom = window_list_head;
    while (bottom && bottom->next) bottom = bottom->next;
    if (bottom) {
        bottom->rows = int8_t(n - bottom->top_row - 2);
        mark_moved(bottom);
    }
}

// Fewer rows: the windows that start below the new bottom mode line, row n - 2, are
// released, and one that reaches past it is cut to end there (a window starting on
// it keeps only its mode line). When the current window goes, the top window takes
// its place.
void cut_windows_to(int n, ClosedWindows* closed) {
    Window* kept = nullptr;
    for (Window* w = window_list_head; w;) {
        Window* next = w->next;
        if (w->top_row > n - 2) {
            if (w == current_window) {
                current_window = window_list_head;
                // The current window's mode line is drawn differently.
                current_window->update_flags |= UPDATE_MODE_LINE;
            }
            if (closed) closed->add(w->buffer);
            release_window(w);
        } else {
            kept = w;
            if (w->top_row + w->rows - 1 >= n - 2) {
                w->rows = int8_t(n - w->top_row - 2);
                mark_moved(w);
            }
        }
        w = next;
    }
    if (kept) kept->next = nullptr;
    if (current_window) current_buffer = current_window->buffer;
}

// The current window, left without a text row on n rows, becomes the top window: the
// windows above it close, and it and those below it move up, its first rows and its
// top line staying. It keeps as many rows as fit.
void lift_current_window(int n, ClosedWindows& closed) {
    Window* w = current_window;
    if (!w || w->top_row <= n - 3) return;
    while (window_list_head != w) {
        Window* gone = window_list_head;
        window_list_head = gone->next;
        closed.add(gone->buffer);
        release_window(gone);
    }
    if (w->rows > n - 2) w->rows = int8_t(n - 2);
    int top = 0;
    for (Window* below = w; below; below = below->next) {
        below->top_row = int8_t(top);
        top += below->rows + 1;
        mark_moved(below);
    }
}

bool screen_size_allowed(int n) {
    if (n >= 3 && n <= terminal.max_last_row + 1) return true;
    message_write("%%Screen size out of range");
    return false;
}

void take_rows(int n) {
    terminal.last_row = int16_t(n - 1);
    full_redraw_pending = true;
}

}  // namespace

void ClosedWindows::add(const Buffer* b) {
    ++count;
    for (int i = 0; i < buffer_count; ++i)
        if (buffers[i] == b) return;
    if (buffer_count < MAX_WINDOWS) buffers[buffer_count++] = b;
}

int change_screen_size(int f, int n) {
    // The largest screen is the terminal's own height, as at start-up.
    if (!f) n = pc_read_bios_rows();
    if (!screen_size_allowed(n)) return FALSE;
    if (n == terminal.last_row + 1) return TRUE;
    if (n > terminal.last_row + 1)
        extend_bottom_window(n);
    else
        cut_windows_to(n, nullptr);
    take_rows(n);
    return TRUE;
}

int fit_screen_to_terminal(int n, ClosedWindows& closed) {
    if (!screen_size_allowed(n)) return FALSE;
    if (n == terminal.last_row + 1) return TRUE;
    if (n > terminal.last_row + 1) {
        extend_bottom_window(n);
    } else {
        lift_current_window(n, closed);
        cut_windows_to(n, &closed);
        // The windows above the current one may have left rows free below the bottom.
        extend_bottom_window(n);
    }
    take_rows(n);
    return TRUE;
}

int change_screen_width(int f, int n) {
    if (!f) n = terminal.max_columns;
    if (n < 10 || n > terminal.max_columns) {
        message_write("%%Screen width out of range");
        return FALSE;
    }
    terminal.columns = int16_t(n);
    // The margin is a tenth of the width, on both sides: 80 columns give a margin of 8 and a
    // scroll size of 64.
    terminal.margin = int16_t(n / 10);
    terminal.scroll_size = int16_t(n - 2 * terminal.margin);
    for_each_window([](Window* w) { w->update_flags |= UPDATE_MOVED | UPDATE_ALL | UPDATE_MODE_LINE; });
    full_redraw_pending = true;
    return TRUE;
}
