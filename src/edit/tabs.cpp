#include "edit/tabs.h"

#include <cstring>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/columns.h"
#include "screen/message_line.h"

int16_t soft_tab_size = 0;

namespace {

bool in_view_mode() { return current_buffer->modes & MODE_VIEW; }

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

// The detabbed offset of the character at offset in text: each TAB runs to the next
// multiple of 8 of the new line.
int32_t detabbed_offset(const unsigned char* text, int32_t offset) {
    int32_t column = 0;
    for (int32_t i = 0; i < offset; ++i) column = text[i] == '\t' ? (column | 7) + 1 : column + 1;
    return column;
}

// The whole line is reworked in one pass: going TAB by TAB would move the rest of a
// long line once per TAB. The room for all the spaces is made at the line's start in
// one insertion, so the old text lies behind the place being written and is read
// before it is overwritten. Without that room the line keeps its TABs.
void detab_current_line() {
    Window* w = current_window;
    w->point_offset = 0;
    Line* line = w->point_line;
    const int32_t length = line->length;
    int64_t new_length = 0;
    bool has_tab = false;
    for (int32_t i = 0; i < length; ++i) {
        if (line->char_at(i) == '\t') {
            has_tab = true;
            new_length = (new_length | 7) + 1;
        } else {
            ++new_length;
        }
    }
    if (!has_tab) return;
    if (new_length > LINE_MAX_CAPACITY) {
        message_write("[OUT OF MEMORY]");
        return;
    }
    const int32_t extra = int32_t(new_length) - length;
    if (extra > 0) {
        if (insert_chars(extra, ' ') != TRUE) return;
        line = w->point_line;  // perhaps a larger record now
    } else {
        note_buffer_change(UPDATE_LINE);
    }
    unsigned char* text = line->text();
    const unsigned char* old_text = text + extra;
    // Points and marks keep their characters; one on a TAB goes to the first of its
    // spaces. The insertion moved every offset but 0 by extra.
    auto remap = [&](int32_t offset) { return detabbed_offset(old_text, offset == 0 ? 0 : offset - extra); };
    for_each_window([&](Window* other) {
        if (other->point_line == line) other->point_offset = remap(other->point_offset);
        if (other->mark_line == line) other->mark_offset = remap(other->mark_offset);
    });
    int32_t write = 0;
    for (int32_t read = 0; read < length; ++read) {
        const unsigned char c = old_text[read];
        if (c == '\t') {
            const int32_t spaces = 8 - (write & 7);
            std::memset(text + write, ' ', size_t(spaces));
            write += spaces;
        } else {
            text[write++] = c;
        }
    }
    w->point_offset = 0;
}

// Calls visit(first, end) for each run of spaces (with the TABs inside it) that entab
// turns into one TAB, [first, end) being its offsets. Columns here are simplified: a
// TAB runs to the next multiple of 8, anything else counts one.
template <typename Visit>
void for_each_entab_run(const unsigned char* text, int32_t length, Visit visit) {
    int32_t run_column = -1;  // column where the open run started; -1: no run
    int32_t run_first = 0;    // and the offset of its first space
    int32_t column = 0;
    for (int32_t i = 0; i < length;) {
        if (run_column >= 0 && column >= (run_column & ~7) + 8) {
            if (column - run_column >= 2) visit(run_first, i);
            run_column = -1;
        }
        const unsigned char c = text[i++];
        if (c == '\t') {
            column = (column & ~7) + 8;
        } else if (c == ' ') {
            if (run_column < 0) {
                run_column = column;
                run_first = i - 1;
            }
            ++column;
        } else {
            ++column;
            run_column = -1;
        }
    }
}

// Runs of spaces (and TABs among them) that reach a tab stop become one TAB; only the
// run's own characters go, never text before it. The line is compacted in one pass
// and its end cut once, so a long line is not moved once per run.
void entab_current_line() {
    Window* w = current_window;
    w->point_offset = 0;
    Line* line = w->point_line;
    unsigned char* text = line->text();
    const int32_t length = line->length;
    // Points and marks keep their characters; one inside a run goes to its TAB.
    auto remap = [&](int32_t offset) {
        int32_t removed = 0;
        int32_t inside = -1;
        for_each_entab_run(text, length, [&](int32_t first, int32_t end) {
            if (inside >= 0 || first > offset) return;
            if (offset < end) inside = first - removed;
            else removed += end - first - 1;
        });
        return inside >= 0 ? inside : offset - removed;
    };
    for_each_window([&](Window* other) {
        if (other->point_line == line) other->point_offset = remap(other->point_offset);
        if (other->mark_line == line) other->mark_offset = remap(other->mark_offset);
    });
    int32_t write = 0;
    int32_t read = 0;
    // Writing stays behind reading: every run gives way to a single TAB.
    for_each_entab_run(text, length, [&](int32_t first, int32_t end) {
        std::memmove(text + write, text + read, size_t(first - read));
        write += first - read;
        text[write++] = '\t';
        read = end;
    });
    if (read > write) {
        std::memmove(text + write, text + read, size_t(length - read));
        write += length - read;
        w->point_offset = write;
        delete_chars(length - write, FALSE);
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
