#include "edit/char_commands.h"

#include <cstring>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/c_mode.h"
#include "edit/columns.h"
#include "keys/key_codes.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "keys/prompts.h"
#include "screen/message_line.h"

namespace {

bool in_view_mode() { return current_buffer->modes & MODE_VIEW; }

Line* header_line() { return current_buffer->header; }

int insert_newlines(int n) {
    while (n-- > 0) {
        int status = insert_newline();
        if (status != TRUE) return status;
    }
    return TRUE;
}

// delete_chars takes a 32-bit count; a kill of many long lines may need more.
int delete_count(int64_t count, int kill) {
    while (count > 0) {
        // A count of 3,000,000,000 is deleted as 2,147,483,647 and then 852,516,353.
        int32_t chunk = count > INT32_MAX ? INT32_MAX : int32_t(count);
        int status = delete_chars(chunk, kill);
        if (status != TRUE) return status;
        count -= chunk;
    }
    return TRUE;
}

}  // namespace

int32_t current_line_number() {
    int32_t number = 1;
    for (Line* l = header_line()->next; l != current_window->point_line && l != header_line(); l = l->next)
        ++number;
    return number;
}

int set_column(int32_t target) {
    const Line* line = current_window->point_line;
    int32_t column = 0, i = 0;
    while (i < line->length && column < target) column = advance_column(column, line->char_at(i++));
    current_window->point_offset = i;
    return column >= target ? TRUE : FALSE;
}

int set_fill_column(int, int n) {
    fill_column = int16_t(n);
    message_write("[Fill column is %d]", n);
    return TRUE;
}

int buffer_position(int, int) {
    Window* w = current_window;
    Line* header = header_line();
    int64_t lines = 0, chars = 0, lines_before = 0, chars_before = 0;
    unsigned character = '\n';
    bool seen_point = false;
    // Each line counts its length plus one for its end. With lines abc and de and point on the e,
    // 5 of 7 characters lie before it, shown as 71%.
    for (Line* l = header->next; l != header; l = l->next) {
        if (l == w->point_line) {
            seen_point = true;
            lines_before = lines;
            chars_before = chars + w->point_offset;
            if (w->point_offset < l->length) character = l->char_at(w->point_offset);
        }
        ++lines;
        chars += l->length + 1;
    }
    // At the end of the buffer everything is before point, and the character shown
    // is the line end, as everywhere else a line ends.
    if (!seen_point) {
        lines_before = lines;
        chars_before = chars;
    }
    int32_t column = current_column();
    // current_column measures up to point, so point is put at the line end for a moment to get the
    // full width, then restored.
    int32_t saved_offset = w->point_offset;
    w->point_offset = w->point_line->length;
    int32_t end_column = current_column();
    w->point_offset = saved_offset;
    int64_t percent = chars == 0 ? 0 : chars_before * 100 / chars;
    message_write("Line %D/%D Col %D/%D Char %D/%D (%d%%) char = 0x%x", long(lines_before + 1), long(lines + 1),
                  long(column), long(end_column), long(chars_before), long(chars), int(percent), character);
    return TRUE;
}

int transpose_characters(int, int) {
    if (in_view_mode()) return refuse_in_view_mode();
    Line* line = current_window->point_line;
    int32_t o = current_window->point_offset;
    // At a line end the last two characters are swapped: abc becomes acb. A line start, or a line
    // with fewer than two characters, has no pair and gives FALSE.
    if (o == line->length) --o;
    if (o < 0) return FALSE;
    if (o - 1 < 0) return FALSE;
    unsigned char* text = line->text();
    unsigned char c = text[o - 1];
    text[o - 1] = text[o];
    text[o] = c;
    note_buffer_change(UPDATE_LINE);
    return TRUE;
}

int quote_character(int, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    uint16_t c = read_raw_key();
    // An extended key is its 0 here; the scan code after it would otherwise run as a
    // key of its own (^@, 0 then 03h, would insert a NUL and then run ^C).
    if (c == 0) read_raw_key();
    if (n < 0) return FALSE;
    if (n == 0) return TRUE;
    if (c == '\n') return insert_newlines(n);
    return insert_chars(n, c);
}

int open_line(int f, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return FALSE;
    if (n == 0) return TRUE;
    int status = insert_newlines(n);
    if (status != TRUE) return status;
    // Each new line end is one character, so n steps back return point to where it was, ahead of
    // them.
    return backward_character(f, n);
}

int newline(int, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return FALSE;
    if (n == 1 && (current_buffer->modes & MODE_CMODE) && current_window->point_line != header_line())
        return c_mode_newline();
    // Wrapping runs before the line end goes in, and only when point is past fill_column, not on
    // it.
    if ((current_window->buffer->modes & MODE_WRAP) && fill_column > 0 && current_column() > fill_column)
        execute_key(WRAP_HOOK_KEY, FALSE, 1);
    return insert_newlines(n);
}

int delete_blank_lines(int, int) {
    if (in_view_mode()) return refuse_in_view_mode();
    Line* header = header_line();
    // s ends on the line above the blank run, or on the buffer's first line, which stays even if
    // blank. Deleting k characters from the start of the next line removes k line ends: a, two
    // blanks and b become a and b.
    Line* s = current_window->point_line;
    while (s->length == 0 && s->prev != header) s = s->prev;
    int32_t k = 0;
    for (Line* l = s->next; l != header && l->length == 0; l = l->next) ++k;
    if (k == 0) return TRUE;
    current_window->point_line = s->next;
    current_window->point_offset = 0;
    return delete_chars(k, FALSE);
}

int delete_next_character(int f, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return delete_previous_character(f, opposite_count(int16_t(n)));
    // f is also the kill flag given to delete_chars, so a call with FALSE and a count, as in
    // outdent_to_column, deletes without start_kill.
    if (f) start_kill();
    return delete_chars(n, f);
}

int delete_previous_character(int f, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return delete_next_character(f, opposite_count(int16_t(n)));
    if (f) start_kill();
    int status = backward_character(f, n);
    if (status != TRUE) return status;
    return delete_chars(n, f);
}

int kill_to_end_of_line(int f, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    start_kill();
    Window* w = current_window;
    Line* line = w->point_line;
    int64_t count;
    if (!f) {
        count = line->length - w->point_offset;
        // With nothing left on the line, the line end itself is taken, which joins the next line.
        if (count == 0) count = 1;
    } else if (n == 0) {
        count = w->point_offset;
        // Deletion runs forward, so point must first go to the line start.
        w->point_offset = 0;
    } else if (n > 0) {
        // The 1 is the line end. With 10 characters, point at 4, n = 2 and a next line of 5, the
        // count is 7 + 6 = 13.
        count = int64_t(line->length) - w->point_offset + 1;
        Line* l = line;
        for (int i = 1; i < n; ++i) {
            l = l->next;
            // Fewer than n lines left refuses the whole kill before any text is deleted.
            if (l == header_line()) return FALSE;
            count += int64_t(l->length) + 1;
        }
    } else {
        message_write("neg kill");
        return FALSE;
    }
    return delete_count(count, TRUE);
}

int insert_string(int f, int n) {
    char text[128];
    int status = reply_line_until("String to insert<META>: ", text, 128, meta_key);
    if (status != TRUE) return status;
    int32_t times = f ? n : 1;
    if (times < 0) times = -times;
    int32_t length = int32_t(std::strlen(text));
    // Copies of a text without a line end join on one line: they go in with one
    // insertion, as one at a time would leave them, so the line is not copied again
    // for every copy.
    const Line* line = current_window->point_line;
    const int32_t room = LINE_MAX_CAPACITY - (line == current_buffer->header ? 0 : line->length);
    if (times > 1 && length > 0 && !std::memchr(text, '\n', size_t(length)) && times <= room / length) {
        if (insert_chars(times * length, ' ') != TRUE) return FALSE;
        unsigned char* to = current_window->point_line->text() + current_window->point_offset - times * length;
        for (int32_t copy = 0; copy < times; ++copy, to += length) std::memcpy(to, text, size_t(length));
        return TRUE;
    }
    while (times-- > 0) {
        int32_t inserted;
        if (insert_text(text, length, inserted) != TRUE) return FALSE;
    }
    return TRUE;
}
