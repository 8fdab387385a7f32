/*
 * Tiles the screen with windows kept in a list from top to bottom, each taking its text rows plus
 * one row for its mode line. Splitting, deleting and resizing move rows between neighbours and
 * must keep list order, top_row and rows in step. A window is unlinked before release_window frees
 * it. Growing and shrinking pass negative counts to each other and choose the same neighbour;
 * redrawing is only requested here, through flags.
 */
#include "core/window_layout.h"

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/status.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

void release_window(Window* w) {
    Buffer* b = w->buffer;
    // Other windows still showing the buffer hold their own point and mark, so only the last one
    // to leave copies them back.
    if (b && --b->window_count == 0) {
        b->point_line = w->point_line;
        b->point_offset = w->point_offset;
        b->mark_line = w->mark_line;
        b->mark_offset = w->mark_offset;
    }
    heap_delete(w);
}

Line* lines_back(const Buffer* b, Line* line, int32_t k) {
    Line* first = b->header->next;
    while (k-- > 0 && line != first) line = line->prev;
    return line;
}

Line* lines_forward(const Buffer* b, Line* line, int32_t k) {
    while (k-- > 0 && line != b->header) line = line->next;
    return line;
}

namespace {

Window* window_above(const Window* w) {
    for (Window* above = window_list_head; above; above = above->next)
        if (above->next == w) return above;
    return nullptr;
}

// Lines from the window's top line forward to point's line, counted no further than
// limit: only whether point lies above, on or below a row matters.
int32_t point_distance(const Window* w, int32_t limit) {
    int32_t d = 0;
    // The lines form a ring through the header, so limit also ends the walk when point's line lies
    // above top_line.
    for (const Line* l = w->top_line; l != w->point_line && d < limit; l = l->next) ++d;
    return d;
}

int one_window_only() {
    message_write("Only one window");
    return FALSE;
}

int impossible_change() {
    message_write("Impossible change");
    return FALSE;
}

// The neighbour that gives or takes rows: the window below, or above for the bottom one.
Window* neighbour_of(Window* w) { return w->next ? w->next : window_above(w); }

}  // namespace

int split_current_window(int f, int n) {
    Window* w = current_window;
    // Three rows are the least that leave each half a text row once the new mode line has taken
    // one.
    if (w->rows < 3) {
        message_write("Cannot split a %d line window", int(w->rows));
        return FALSE;
    }
    // Allocation comes before any change, so running out of memory leaves the layout as it was.
    Window* fresh = heap_new<Window>();
    if (!fresh) {
        message_write("[OUT OF MEMORY]");
        return FALSE;
    }
    ++current_buffer->window_count;
    fresh->buffer = current_buffer;
    fresh->point_line = w->point_line;
    fresh->point_offset = w->point_offset;
    fresh->mark_line = w->mark_line;
    fresh->mark_offset = w->mark_offset;
    fresh->update_flags = 0;
    fresh->force_row = 0;
    fresh->fg_color = global_fg_color;
    fresh->bg_color = global_bg_color;

    // One row becomes the new mode line and an odd row goes to the lower half: 10 rows give upper
    // 4 and lower 5.
    int upper = (w->rows - 1) / 2;
    int lower = w->rows - 1 - upper;
    int32_t d = point_distance(w, upper + 1);
    Line* line = w->top_line;
    // Without an argument the current window keeps the half that holds point; with one, 1 keeps it
    // above and other counts put it below. For 10 rows, d = 4 stays in the upper half with the top
    // line moved on by one, while d = 5 goes below.
    if ((!f && d <= upper) || (f && n == 1)) {
        if (d == upper) line = line->next;  // point would sit on the new mode line
        w->rows = int8_t(upper);
        fresh->top_row = int8_t(w->top_row + upper + 1);
        fresh->rows = int8_t(lower);
        fresh->next = w->next;
        w->next = fresh;
    } else {
        Window* above = window_above(w);
        fresh->next = w;
        if (above)
            above->next = fresh;
        else
            window_list_head = fresh;
        fresh->top_row = w->top_row;
        fresh->rows = int8_t(upper);
        w->top_row = int8_t(w->top_row + upper + 1);
        w->rows = int8_t(lower);
        // Skips the lines on the upper rows and on the row that becomes a mode line, so the text w
        // keeps does not move on the screen.
        for (int i = 0; i <= upper; ++i) line = line->next;
    }
    w->top_line = fresh->top_line = line;
    w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    fresh->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    return TRUE;
}

int delete_window(int, int) {
    Window* w = current_window;
    if (!window_list_head->next) {
        message_write("Can not delete this window");
        return FALSE;
    }
    Window* receiver;
    if (w == window_list_head) {
        receiver = w->next;
        receiver->top_row = 0;
        window_list_head = receiver;
    } else {
        receiver = window_above(w);
        receiver->next = w->next;
    }
    // The extra row is the deleted window's mode line: 8 rows taking over 5 make 14.
    receiver->rows = int8_t(receiver->rows + w->rows + 1);
    release_window(w);
    current_window = receiver;
    current_buffer = receiver->buffer;
    receiver->update_flags |= UPDATE_ALL;
    mark_mode_lines_changed();  // the current window's mode line looks different
    return TRUE;
}

int delete_other_windows(int, int) {
    Window* w = current_window;
    while (window_list_head != w) {
        Window* gone = window_list_head;
        window_list_head = gone->next;
        release_window(gone);
    }
    while (w->next) {
        Window* gone = w->next;
        w->next = gone->next;
        release_window(gone);
    }
    // Going back as many lines as there were rows above keeps the text on its screen rows, unless
    // the buffer begins sooner.
    w->top_line = lines_back(w->buffer, w->top_line, w->top_row);
    w->top_row = 0;
    w->rows = int8_t(terminal.last_row - 1);
    w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    return TRUE;
}

int grow_window(int f, int n) {
    if (n < 0) return shrink_window(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    if (!window_list_head->next) return one_window_only();
    Window* other = neighbour_of(w);
    if (other->rows <= n) return impossible_change();
    if (other == w->next) {
        // Moving top_line and top_row by the same n leaves the neighbour's remaining text in
        // place. A 5-row window growing by 2 into an 8-row one that starts at row 6 leaves 7 rows,
        // and 6 rows starting at row 8.
        other->top_line = lines_forward(other->buffer, other->top_line, n);
        other->top_row = int8_t(other->top_row + n);
    } else {
        w->top_line = lines_back(w->buffer, w->top_line, n);
        w->top_row = int8_t(w->top_row - n);
    }
    w->rows = int8_t(w->rows + n);
    other->rows = int8_t(other->rows - n);
    w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    other->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    return TRUE;
}

int shrink_window(int f, int n) {
    if (n < 0) return grow_window(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    if (!window_list_head->next) return one_window_only();
    Window* other = neighbour_of(w);
    // At least one text row must remain, so n equal to rows is refused too.
    if (w->rows <= n) return impossible_change();
    if (other == w->next) {
        other->top_line = lines_back(other->buffer, other->top_line, n);
        other->top_row = int8_t(other->top_row - n);
    } else {
        w->top_line = lines_forward(w->buffer, w->top_line, n);
        w->top_row = int8_t(w->top_row + n);
    }
    w->rows = int8_t(w->rows - n);
    other->rows = int8_t(other->rows + n);
    w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    other->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    return TRUE;
}

int resize_window(int f, int n) {
    if (!f || n == current_window->rows) return TRUE;
    // A target of 10 for a 7-row window grows it by 3; a target of 4 gives -3, which grow_window
    // passes to shrink_window.
    int change = n - current_window->rows;
    if (change < INT16_MIN) change = INT16_MIN;  // a count stays 16-bit; any such change is refused
    if (change > INT16_MAX) change = INT16_MAX;
    return grow_window(TRUE, change);
}
