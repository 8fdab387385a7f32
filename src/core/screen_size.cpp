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

int change_screen_size(int f, int n) {
    // The largest screen is the terminal's own height, as at start-up.
    if (!f) n = pc_read_bios_rows();
    if (n < 3 || n > terminal.max_last_row + 1) {
        message_write("%%Screen size out of range");
        return FALSE;
    }
    if (n == terminal.last_row + 1) return TRUE;
    if (n > terminal.last_row + 1) {
        Window* bottom = window_list_head;
        while (bottom && bottom->next) bottom = bottom->next;
        if (bottom) {
            bottom->rows = int8_t(n - bottom->top_row - 2);
            bottom->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
        }
    } else {
        Window* kept = nullptr;
        for (Window* w = window_list_head; w;) {
            Window* next = w->next;
            if (w->top_row > n - 2) {
                if (w == current_window) {
                    current_window = window_list_head;
                    // The current window's mode line is drawn differently.
                    current_window->update_flags |= UPDATE_MODE_LINE;
                }
                release_window(w);
            } else {
                kept = w;
                if (w->top_row + w->rows - 1 >= n - 2) {
                    w->rows = int8_t(n - w->top_row - 2);
                    w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
                }
            }
            w = next;
        }
        if (kept) kept->next = nullptr;
        if (current_window) current_buffer = current_window->buffer;
    }
    terminal.last_row = int16_t(n - 1);
    full_redraw_pending = true;
    return TRUE;
}

int change_screen_width(int f, int n) {
    if (!f) n = terminal.max_columns;
    if (n < 10 || n > terminal.max_columns) {
        message_write("%%Screen width out of range");
        return FALSE;
    }
    terminal.columns = int16_t(n);
    terminal.margin = int16_t(n / 10);
    terminal.scroll_size = int16_t(n - 2 * terminal.margin);
    for_each_window([](Window* w) { w->update_flags |= UPDATE_MOVED | UPDATE_ALL | UPDATE_MODE_LINE; });
    full_redraw_pending = true;
    return TRUE;
}
