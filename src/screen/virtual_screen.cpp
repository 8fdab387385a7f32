#include "screen/virtual_screen.h"

#include <cstdint>
#include <cstring>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "host/host.h"
#include "keys/key_macro.h"
#include "screen/kept_message_line.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"

VideoRow** virtual_screen = nullptr;
int16_t virtual_row = 0;
int32_t virtual_col = 0;
int32_t tab_offset = 0;
int16_t cursor_row = 0;
int32_t cursor_col = 0;
int32_t cursor_line_shift = 0;

namespace {

int virtual_rows_allocated = 0;

// Display columns of the cursor line at every COLUMN_MARK_STEP-th offset, so that on a
// long line the column of point is found by a walk from the mark before it, and its
// shifted row is drawn from there, instead of from the line's start at every update.
// A mark holds while the text before it is unchanged (take_text_changes).
constexpr int32_t COLUMN_MARK_STEP = 4096;
struct ColumnMarks {
    const Line* line = nullptr;
    int32_t* columns = nullptr;  // columns[k]: the display column at offset k * STEP
    int32_t count = 0;           // marks known, from the line's start
    int32_t room = 0;
} marks;

void forget_column_marks() {
    marks.line = nullptr;
    marks.count = 0;
}

void free_column_marks() {
    if (marks.columns) host::current().release(marks.columns);
    marks = ColumnMarks{};
}

// Drops the marks that a text change since the last update has made wrong.
void follow_text_changes() {
    const TextChanges changes = take_text_changes();
    if (changes.anywhere) {
        forget_column_marks();
        return;
    }
    if (!changes.line || !marks.line) return;
    if (changes.replaced && marks.line == changes.replaced) marks.line = changes.line;
    if (marks.line != changes.line) return;
    const int32_t kept = changes.from / COLUMN_MARK_STEP + 1;  // the marks at or before the change
    if (marks.count > kept) marks.count = kept;
}

// Room for the k-th mark; false when there is no memory for it.
bool room_for_mark(int32_t k) {
    if (k < marks.room) return true;
    int32_t room = marks.room ? marks.room * 2 : 256;
    while (room <= k) room *= 2;
    void* block = host::current().allocate(sizeof(int32_t) * size_t(room));
    if (!block) return false;
    if (marks.count > 0) std::memcpy(block, marks.columns, sizeof(int32_t) * size_t(marks.count));
    if (marks.columns) host::current().release(marks.columns);
    marks.columns = static_cast<int32_t*>(block);
    marks.room = room;
    return true;
}

// The display width of the first offset characters of a line: a TAB to the next
// multiple of 8, a control character or DEL two, anything else one. A long line is
// walked from its last mark at or before offset, leaving marks as it goes.
int32_t display_column(const Line* line, int32_t offset) {
    const unsigned char* text = line->text();
    if (offset > line->length) offset = line->length;
    const bool marked = line->length >= 2 * COLUMN_MARK_STEP;
    if (marked && marks.line != line) {
        marks.line = line;
        marks.count = 0;
    }
    if (marked && marks.count == 0 && room_for_mark(0)) {
        marks.columns[0] = 0;
        marks.count = 1;
    }
    int32_t i = 0;
    int32_t col = 0;
    if (marked && marks.count > 0) {
        int32_t k = offset / COLUMN_MARK_STEP;
        if (k > marks.count - 1) k = marks.count - 1;
        i = k * COLUMN_MARK_STEP;
        col = marks.columns[k];
    }
    for (; i < offset; ++i) {
        unsigned char c = text[i];
        if (c == '\t') col = (col | 7) + 1;
        else if (c < 0x20 || c == 0x7F) col += 2;
        else ++col;
        if (col > INT32_MAX - 16) break;  // no line is that wide on any screen
        if (marked && (i + 1) % COLUMN_MARK_STEP == 0) {
            const int32_t k = (i + 1) / COLUMN_MARK_STEP;
            if (k == marks.count && room_for_mark(k)) marks.columns[marks.count++] = col;
        }
    }
    return col;
}

VideoRow* row_record(int row) { return virtual_screen[row]; }

// Lines from top to point, counted no further than the window's rows, so a window
// whose point is not inside it still gives a row of its own.
int lines_from_top(const Window* w) {
    // With 10 rows, a point 15 lines down gives 9; a window of no rows gives 0.
    int count = 0;
    for (const Line* l = w->top_line; l != w->point_line && count < w->rows - 1; l = l->next) {
        if (l == w->buffer->header) break;
        ++count;
    }
    return count;
}

// Draws a line from offset from on at the current position. Once a character has
// fallen past the right edge the rest would only set the same "$", so the walk stops
// there.
void put_line(const Line* line, int32_t from = 0) {
    const unsigned char* text = line->text();
    unsigned char* cells = row_record(virtual_row)->text();
    for (int32_t i = from; i < line->length; ++i) {
        // What virtual_put_char does with a character shown as itself inside the row.
        const unsigned char c = text[i];
        if (c >= 0x20 && c != 0x7F && virtual_col >= 0 && virtual_col < terminal.columns) {
            cells[virtual_col++] = c;
            continue;
        }
        bool past_edge = virtual_col >= terminal.columns;
        virtual_put_char(c);
        if (past_edge) break;
    }
}

void redraw_point_row(Window* w) {
    if (w->rows <= 0) return;
    int row = w->top_row + lines_from_top(w);
    VideoRow* vr = row_record(row);
    vr->flags |= ROW_CHANGED;
    virtual_move(row, 0);
    put_line(w->point_line);
    vr->fg_wanted = w->fg_color;
    vr->bg_wanted = w->bg_color;
    virtual_erase_to_eol();
}

void redraw_window_rows(Window* w) {
    const Line* line = w->top_line;
    const Line* header = w->buffer->header;
    for (int row = w->top_row; row < w->top_row + w->rows; ++row) {
        VideoRow* vr = row_record(row);
        vr->flags |= ROW_CHANGED;
        virtual_move(row, 0);
        if (line != header) {
            put_line(line);
            line = line->next;
        }
        vr->fg_wanted = w->fg_color;
        vr->bg_wanted = w->bg_color;
        virtual_erase_to_eol();
    }
}

// The cursor line is wider than the screen: draw it shifted left so the cursor lands
// inside, stepping by scroll_size columns.
void draw_extended_row() {
    int32_t scroll = terminal.scroll_size > 0 ? terminal.scroll_size : 1;
    int32_t r = (cursor_col - terminal.columns) % scroll;  // sign of the dividend
    cursor_line_shift = cursor_col - (r + terminal.margin) + 1;
    tab_offset = cursor_line_shift;
    // Whatever lies before a mark whose column is left of the shown part falls at
    // negative columns and stores nothing: the drawing may start at that mark.
    const Line* line = current_window->point_line;
    int32_t from = 0;
    int32_t column = 0;
    if (marks.line == line) {
        int32_t low = 0, high = marks.count - 1;
        while (low < high) {
            const int32_t mid = (low + high + 1) / 2;
            if (marks.columns[mid] <= cursor_line_shift) low = mid;
            else high = mid - 1;
        }
        if (marks.count > 0 && marks.columns[low] <= cursor_line_shift) {
            from = low * COLUMN_MARK_STEP;
            column = marks.columns[low];
        }
    }
    virtual_move(cursor_row, column - cursor_line_shift);
    put_line(line, from);
    virtual_erase_to_eol();
    tab_offset = 0;
    row_record(cursor_row)->text()[0] = '$';
}

void restore_extended_rows() {
    for (Window* w = window_list_head; w; w = w->next) {
        const Line* line = w->top_line;
        const Line* header = w->buffer->header;
        for (int row = w->top_row; row < w->top_row + w->rows; ++row) {
            VideoRow* vr = row_record(row);
            // The same limit as in locate_cursor, which must have run first so that cursor_col
            // belongs to the current point.
            bool still_needed = w == current_window && line == w->point_line &&
                                cursor_col >= terminal.columns - 1;
            if ((vr->flags & ROW_SHIFTED) && !still_needed) {
                virtual_move(row, 0);
                if (line != header) put_line(line);
                virtual_erase_to_eol();
                vr->flags = uint16_t((vr->flags & ~ROW_SHIFTED) | ROW_CHANGED);
            }
            if (line != header) line = line->next;
        }
    }
}

void clear_garbage_screen() {
    KeptMessageLine news;
    if (message_outlives_repaint) news = keep_message_line();
    for (int row = 0; row < terminal.last_row; ++row) {
        VideoRow* vr = row_record(row);
        vr->flags |= ROW_CHANGED;
        vr->fg_shown = global_fg_color;
        vr->bg_shown = global_bg_color;
    }
    move_cursor(0, 0);
    terminal.erase_page();
    full_redraw_pending = false;
    message_shown = false;
    erase_message_line();
    show_kept_message_line(news);
}

void write_row_to_screen(int row, VideoRow* vr) {
    // Goes straight to screen memory without moving the hardware cursor, so physical_row and
    // physical_col stay right.
    pc_write_row(row, vr->text(), vr->fg_wanted, vr->bg_wanted);
    vr->fg_shown = vr->fg_wanted;
    vr->bg_shown = vr->bg_wanted;
    vr->flags &= uint16_t(~ROW_CHANGED);
}

int flush_changed_rows(int force) {
    for (int row = 0; row < terminal.last_row; ++row) {
        VideoRow* vr = row_record(row);
        if (!(vr->flags & ROW_CHANGED)) continue;
        // Rows not yet written keep their drawn text and ROW_CHANGED, so a later update sends
        // them.
        if (!force && console_key_waiting()) return TRUE;
        write_row_to_screen(row, vr);
    }
    return TRUE;
}

// The hardware cursor; a cursor left of the screen (possible only on very narrow
// screens) is shown in column 0.
void place_cursor() {
    int32_t column = cursor_col - cursor_line_shift;
    move_cursor(cursor_row, column < 0 ? 0 : int(column));
}

void put_text(const char* text, int& count) {
    for (; *text; ++text, ++count) virtual_put_char(static_cast<unsigned char>(*text));
}

void free_virtual_screen() {
    if (!virtual_screen) return;
    // Counts only the entries already filled, and releases them before the array that holds them.
    for (int i = 0; i < virtual_rows_allocated; ++i) host::current().release(virtual_screen[i]);
    host::current().release(virtual_screen);
    virtual_screen = nullptr;
    virtual_rows_allocated = 0;
}

}  // namespace

void virtual_move(int row, int32_t column) {
    virtual_row = int16_t(row);
    virtual_col = column;
}

void virtual_put_char(int c) {
    if (c == '\t') {
        // A tab gives at least one space: from column 8 it runs to 16.
        do {
            virtual_put_char(' ');
        } while ((virtual_col + tab_offset) % 8 != 0);
        return;
    }
    unsigned char* text = row_record(virtual_row)->text();
    if (virtual_col >= terminal.columns) {
        ++virtual_col;
        text[terminal.columns - 1] = '$';
        return;
    }
    if (c < 0x20 || c == 0x7F) {
        // Toggling bit 0x40 gives the printable partner: 1 shows as ^A and 0x7F as ^?.
        virtual_put_char('^');
        virtual_put_char(c ^ 0x40);
        return;
    }
    if (virtual_col >= 0) text[virtual_col] = uint8_t(c);
    ++virtual_col;
}

void virtual_erase_to_eol() {
    unsigned char* text = row_record(virtual_row)->text();
    for (int32_t col = virtual_col < 0 ? 0 : virtual_col; col < terminal.columns; ++col) text[col] = ' ';
    if (virtual_col < terminal.columns) virtual_col = terminal.columns;
}

int reframe_window(Window* w) {
    const Line* header = w->buffer->header;
    if (!(w->update_flags & UPDATE_REFRAME)) {
        const Line* line = w->top_line;
        for (int i = 0; i < w->rows; ++i) {
            // Compared before the header test, so a point on the header line, past the last line
            // of text, still counts as visible.
            if (line == w->point_line) return TRUE;
            if (line == header) break;
            line = line->next;
        }
    }
    int n;
    // A positive force_row counts rows from the top, a negative one from the bottom, and 0 centres
    // point. In a window of 20 rows, 3 asks for 2 lines above point, -1 for 19 and 0 for 10.
    if (w->force_row > 0) {
        n = w->force_row - 1;
        if (n > w->rows - 1) n = w->rows - 1;
    } else if (w->force_row < 0) {
        n = w->rows + w->force_row;
    } else {
        n = w->rows / 2;
    }
    if (n < 0) n = 0;
    // The walk back stops at the buffer's first line, so near the start point lands higher than
    // asked.
    Line* line = w->point_line;
    while (n-- > 0 && line->prev != header) line = line->prev;
    w->top_line = line;
    w->update_flags = uint8_t((w->update_flags | UPDATE_ALL) & ~UPDATE_REFRAME);
    return TRUE;
}

void draw_mode_line(Window* w) {
    int row = w->top_row + w->rows;
    VideoRow* vr = row_record(row);
    vr->flags |= ROW_CHANGED;
    vr->fg_wanted = 0;
    vr->bg_wanted = 7;
    virtual_move(row, 0);

    char fill = w == current_window ? '=' : (reverse_video_available ? ' ' : '-');
    const Buffer* b = w->buffer;
    int count = 0;
    char fills[3] = {fill, fill, '\0'};
    virtual_put_char(fill);
    ++count;
    virtual_put_char((b->flags & BUFFER_CHANGED) ? '*' : fill);
    ++count;
    put_text(" QuelmWrite 3.9x (", count);
    bool first = true;
    for (int bit = 0; bit < MODE_COUNT; ++bit) {
        if (!(b->modes & (1u << bit))) continue;
        if (!first) put_text(" ", count);
        put_text(mode_names[bit], count);
        first = false;
    }
    put_text(") ", count);
    put_text(fills, count);
    put_text(" ", count);
    put_text(b->name, count);
    put_text(" ", count);
    put_text(fills, count);
    if (b->file_name[0]) {
        put_text(" File: ", count);
        put_text(b->file_name, count);
        put_text(" ", count);
    }
    for (; count < terminal.columns; ++count) virtual_put_char(fill);
}

void locate_cursor() {
    Window* w = current_window;
    cursor_row = int16_t(w->top_row + lines_from_top(w));
    follow_text_changes();
    cursor_col = display_column(w->point_line, w->point_offset);
    // A window without text rows has no cursor line of its own to shift: its cursor
    // row is its mode line.
    if (cursor_col >= terminal.columns - 1 && w->rows > 0) {
        row_record(cursor_row)->flags |= ROW_CHANGED | ROW_SHIFTED;
        draw_extended_row();
    } else {
        cursor_line_shift = 0;
    }
}

int update_display(int force) {
    // Both early returns leave the windows' update flags set, so the work waits for a later call.
    if (!force && console_key_waiting()) return TRUE;
    if (!force && key_macro_state == MACRO_PLAYING) return TRUE;
    for (Window* w = window_list_head; w; w = w->next) {
        if (w->update_flags == 0) continue;
        reframe_window(w);
        // Read after reframe_window, which may have added UPDATE_ALL.
        uint8_t flags = w->update_flags;
        // UPDATE_LINE redraws one row even when the mode line is due as well; UPDATE_MOVED alone
        // redraws no text here.
        if ((flags & ~UPDATE_MODE_LINE) == UPDATE_LINE)
            redraw_point_row(w);
        else if ((flags & ~UPDATE_MOVED) != 0)
            redraw_window_rows(w);
        if (flags & UPDATE_MODE_LINE) draw_mode_line(w);
        w->update_flags = 0;
        w->force_row = 0;
    }
    locate_cursor();
    place_cursor();
    restore_extended_rows();
    if (full_redraw_pending) clear_garbage_screen();
    flush_changed_rows(force);
    // Clearing the screen leaves the cursor on the message line, so it is placed again once the
    // rows are written.
    place_cursor();
    terminal.flush();
    return TRUE;
}

// Only sets flags; the mode lines are drawn by the next update_display that does not give way.
void mark_mode_lines_changed() { for_each_window([](Window* w) { w->update_flags |= UPDATE_MODE_LINE; }); }

int update_screen(int, int) { return update_display(TRUE); }

void open_virtual_screen() {
    terminal.open();
    terminal.open_keyboard();
    terminal.set_reverse(FALSE);
    free_virtual_screen();
    host::Host& h = host::current();
    // With max_last_row 49 the records cover rows 0 to 48, and screen row 49 is the message line.
    int rows = terminal.max_last_row;
    virtual_screen = static_cast<VideoRow**>(h.allocate(sizeof(VideoRow*) * size_t(rows)));
    if (!virtual_screen) h.exit_program(1);
    for (int i = 0; i < rows; ++i) {
        // The record and its characters share one block, which VideoRow::text() relies on.
        void* block = h.allocate(sizeof(VideoRow) + size_t(terminal.max_columns));
        if (!block) h.exit_program(1);
        VideoRow* vr = static_cast<VideoRow*>(block);
        vr->flags = 0;
        vr->fg_shown = 7;
        vr->bg_shown = 0;
        vr->fg_wanted = 7;
        vr->bg_wanted = 0;
        std::memset(vr->text(), ' ', size_t(terminal.max_columns));
        virtual_screen[i] = vr;
        virtual_rows_allocated = i + 1;
    }
}

void close_virtual_screen() {
    // Erasing and flushing still use the terminal, so closing it comes after them.
    erase_message_line();
    move_cursor(terminal.last_row, 0);
    terminal.flush();
    terminal.close();
    terminal.close_keyboard();
}

void reset_virtual_screen() {
    free_virtual_screen();
    free_column_marks();
    virtual_row = 0;
    virtual_col = 0;
    tab_offset = 0;
    cursor_row = 0;
    cursor_col = 0;
    cursor_line_shift = 0;
}
