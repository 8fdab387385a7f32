#include "edit/tabs.h"

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/columns.h"

int16_t soft_tab_size = 0;

namespace {

bool in_view_mode() { return current_buffer->modes & MODE_VIEW; }

unsigned char char_at_point() {
    return current_window->point_line->char_at(current_window->point_offset);
}

bool at_line_end() { return current_window->point_offset >= current_window->point_line->length; }

// Reworks point's line and the ones after it (or, for a negative count, before it).
// Passes beyond the buffer's last line rework the empty end-of-buffer position; passes
// above its first line repeat on the first line.
int rework_lines(int f, int n, void (*rework)()) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (!f) n = 1;
    const int step = n > 0 ? 1 : -1;
    while (n != 0) {
        rework();
        next_line(TRUE, step);
        n -= step;
    }
    // These commands move by lines but are no line motion: the next one takes a fresh
    // goal column.
    this_command_flags &= uint16_t(~LINE_MOTION_FLAG);
    note_buffer_change(UPDATE_LINE);
    return TRUE;
}

void detab_current_line() {
    Window* w = current_window;
    w->point_offset = 0;
    while (!at_line_end()) {
        if (char_at_point() == '\t') {
            const int spaces = 8 - (w->point_offset & 7);
            delete_chars(1, FALSE);
            // Without memory for the spaces the TAB goes back: it fits in the room it
            // left, so the line never loses its layout.
            if (insert_space(TRUE, spaces) != TRUE && insert_chars(1, '\t') == TRUE)
                backward_character(FALSE, 1);
        }
        forward_character(FALSE, 1);
    }
    w->point_offset = 0;
}

// Runs of spaces (and TABs among them) that reach a tab stop become one TAB. Columns
// here are simplified: a TAB runs to the next multiple of 8, anything else counts one.
void entab_current_line() {
    Window* w = current_window;
    w->point_offset = 0;
    int32_t run_column = -1;  // column where the open run started; -1: no run
    int32_t run_offset = 0;   // and the offset of its first space
    int32_t column = 0;
    while (!at_line_end()) {
        if (run_column >= 0 && column >= (run_column & ~7) + 8) {
            if (column - run_column >= 2) {
                // Only the run's own characters go, never text before it.
                const int32_t count = w->point_offset - run_offset;
                backward_character(FALSE, count);
                delete_chars(count, FALSE);
                insert_chars(1, '\t');
            }
            run_column = -1;
        }
        const unsigned char c = char_at_point();
        forward_character(FALSE, 1);
        if (c == '\t') {
            column = (column & ~7) + 8;
        } else if (c == ' ') {
            if (run_column < 0) {
                run_column = column;
                run_offset = w->point_offset - 1;
            }
            ++column;
        } else {
            ++column;
            run_column = -1;
        }
    }
    w->point_offset = 0;
}

void trim_current_line() {
    Window* w = current_window;
    Line* line = w->point_line;
    if (line == current_buffer->header) return;
    int32_t length = line->length;
    while (length > w->point_offset && (line->char_at(length - 1) == ' ' || line->char_at(length - 1) == '\t'))
        --length;
    if (length == line->length) return;
    line->length = length;
    // Other windows on this line may have stood in the blanks that went.
    for_each_window([&](Window* other) {
        if (other->point_line == line && other->point_offset > length) other->point_offset = length;
        if (other->mark_line == line && other->mark_offset > length) other->mark_offset = length;
    });
}

// The indentation of point's whole line, in display columns.
int32_t indentation_of_point_line() {
    const Line* line = current_window->point_line;
    int32_t column = 0;
    for (int32_t i = 0; i < line->length; ++i) {
        const unsigned char c = line->char_at(i);
        if (c == ' ') ++column;
        else if (c == '\t') column = (column | 7) + 1;
        else break;
    }
    return column;
}

}  // namespace

int handle_tab(int, int n) {
    if (n < 0) return FALSE;
    if (n == 1) {
        if (soft_tab_size == 0) return insert_chars(1, '\t');
        return insert_chars(soft_tab_size - current_column() % soft_tab_size, ' ');
    }
    soft_tab_size = int16_t(n);
    return TRUE;
}

int detab_line(int f, int n) { return rework_lines(f, n, detab_current_line); }

int entab_line(int f, int n) { return rework_lines(f, n, entab_current_line); }

int trim_line(int f, int n) { return rework_lines(f, n, trim_current_line); }

int newline_and_indent(int, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return FALSE;
    while (n-- > 0) {
        const int32_t column = indentation_of_point_line();
        if (insert_newline() != TRUE) return FALSE;
        if (column / 8 > 0 && insert_chars(column / 8, '\t') != TRUE) return FALSE;
        if (column % 8 > 0 && insert_chars(column % 8, ' ') != TRUE) return FALSE;
    }
    return TRUE;
}

void reset_tabs() { soft_tab_size = 0; }
