/*
 * Moves point, a line and an offset held in the current window, through a buffer whose lines form
 * a ring closed by a header record. The header doubles as the end-of-buffer position, so the scans
 * compare lines with it instead of testing for null. Paragraph motions are built from the
 * character motions, and line motions share a goal column through the command flags. Changes that
 * need redrawing are noted in the window's update_flags.
 */
#include "core/motion.h"

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/columns.h"
#include "edit/word_test.h"
#include "keys/prompts.h"
#include "macro/values.h"
#include "screen/message_line.h"

namespace {

// In an empty buffer the header is its own neighbour, so first_line() then returns the header
// itself.
Line* header_line() { return current_window->buffer->header; }
Line* first_line() { return header_line()->next; }

// Sets no update flag; callers add the one that suits their move. The offset has to fit the new
// line.
void move_point(Line* line, int32_t offset) {
    current_window->point_line = line;
    current_window->point_offset = offset;
}

bool starts_paragraph_break(const Line* line) {
    // The length test comes first so that char_at(0) is not asked of an empty line.
    return line->length == 0 || line->char_at(0) == '\t' || line->char_at(0) == ' ';
}

// A page without an argument: the window's rows less two, so two lines stay in view.
int32_t default_page(const Window* w) { return w->rows < 3 ? 1 : w->rows - 2; }

}  // namespace

// A line end counts as one character: from offset 1 of "ab" a count of 3 goes to offset 2, then to
// offsets 0 and 1 of the next line. Running out of text returns FALSE but keeps the steps already
// made.
int forward_character(int f, int n) {
    if (n < 0) return backward_character(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    while (n--) {
        if (w->point_offset == w->point_line->length) {
            if (w->point_line == header_line()) return FALSE;
            move_point(w->point_line->next, 0);
            w->update_flags |= UPDATE_MOVED;
        } else {
            ++w->point_offset;
        }
    }
    return TRUE;
}

int backward_character(int f, int n) {
    if (n < 0) return forward_character(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    while (n--) {
        if (w->point_offset == 0) {
            Line* previous = w->point_line->prev;
            if (previous == header_line()) return FALSE;
            // Lands after the last character, on the line break, which mirrors the step
            // forward_character makes.
            move_point(previous, previous->length);
            w->update_flags |= UPDATE_MOVED;
        } else {
            --w->point_offset;
        }
    }
    return TRUE;
}

int beginning_of_line(int, int) {
    current_window->point_offset = 0;
    return TRUE;
}

int end_of_line(int, int) {
    current_window->point_offset = current_window->point_line->length;
    return TRUE;
}

int beginning_of_file(int, int) {
    move_point(first_line(), 0);
    current_window->update_flags |= UPDATE_ALL;
    return TRUE;
}

int end_of_file(int, int) {
    // Point rests on the header, one past the last line, not at the end of that line.
    move_point(header_line(), 0);
    current_window->update_flags |= UPDATE_ALL;
    return TRUE;
}

// Adds up columns until one passes the goal. With one-column letters and goal 3, "abcdef" reaches
// column 4 at i = 3 and gives offset 3. A goal that falls inside a wide character gives that
// character's offset.
int32_t offset_for_goal_column(const Line* line) {
    int32_t column = 0;
    for (int32_t i = 0; i < line->length; ++i) {
        column = advance_column(column, line->char_at(i));
        if (column > goal_column) return i;
    }
    return line->length;
}

namespace {

// A run of line motions keeps the column the first one started from.
void take_goal_column() {
    if (!(last_command_flags & LINE_MOTION_FLAG)) goal_column = current_column();
    this_command_flags |= LINE_MOTION_FLAG;
}

}  // namespace

int next_line(int f, int n) {
    if (n < 0) return previous_line(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    Line* header = header_line();
    if (w->point_line == header) return FALSE;
    // Comes after the failure test, so a motion refused at the buffer's end neither changes the
    // goal nor marks itself as a line motion. It must precede move_point, while point still shows
    // the starting column.
    take_goal_column();
    Line* line = w->point_line;
    while (n-- && line != header) line = line->next;
    move_point(line, offset_for_goal_column(line));
    w->update_flags |= UPDATE_MOVED;
    return TRUE;
}

int previous_line(int f, int n) {
    if (n < 0) return next_line(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    Line* header = header_line();
    if (w->point_line->prev == header) return FALSE;
    take_goal_column();
    Line* line = w->point_line;
    while (n-- && line->prev != header) line = line->prev;
    move_point(line, offset_for_goal_column(line));
    w->update_flags |= UPDATE_MOVED;
    return TRUE;
}

namespace {

// Where one step of a counted paragraph motion began. A step is fixed by point alone,
// so one that ends where it began (at an end of the buffer) would be repeated as it
// is by every step after it: a long count stops there instead of walking the same
// text again and again.
struct ScanStart {
    const Line* line;
    int32_t offset;
    bool unmoved(const Window* w) const { return w->point_line == line && w->point_offset == offset; }
};

}  // namespace

// Each step backs up to a word, climbs to a blank or indented line or the first line, then goes
// forward to a word. From the end of "three four" below a blank line, it climbs to the blank line
// and lands on "three".
int previous_paragraph(int f, int n) {
    if (n < 0) return next_paragraph(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    while (n--) {
        const ScanStart from{w->point_line, w->point_offset};
        int moved = backward_character(FALSE, 1);
        while (moved == TRUE && !in_word()) moved = backward_character(FALSE, 1);
        // Zero is a valid offset on whichever line the climb below stops at.
        w->point_offset = 0;
        while (w->point_line != first_line() && !starts_paragraph_break(w->point_line))
            w->point_line = w->point_line->prev;
        moved = forward_character(FALSE, 1);
        while (moved == TRUE && !in_word()) moved = forward_character(FALSE, 1);
        if (from.unmoved(w)) break;
    }
    w->update_flags |= UPDATE_MOVED;
    return TRUE;
}

// Each step finds a word ahead, descends to the next break line or the header, then backs up to
// the last line with a word and takes its end.
int next_paragraph(int f, int n) {
    if (n < 0) return previous_paragraph(f, opposite_count(int16_t(n)));
    Window* w = current_window;
    Line* header = header_line();
    while (n--) {
        const ScanStart from{w->point_line, w->point_offset};
        int moved = forward_character(FALSE, 1);
        while (moved == TRUE && !in_word()) moved = forward_character(FALSE, 1);
        w->point_offset = 0;
        // Steps off the word's own line first; if that line is indented, the loop below would
        // otherwise stop on it at once.
        if (moved == TRUE) w->point_line = w->point_line->next;
        while (w->point_line != header && !starts_paragraph_break(w->point_line))
            w->point_line = w->point_line->next;
        moved = backward_character(FALSE, 1);
        while (moved == TRUE && !in_word()) moved = backward_character(FALSE, 1);
        w->point_offset = w->point_line->length;
        if (from.unmoved(w)) break;
    }
    w->update_flags |= UPDATE_MOVED;
    return TRUE;
}

// Counts from the window's top line, not from point. In 20 rows, no argument moves 18 lines, while
// an argument of 2 moves 40. Without an argument n is ignored, sign included.
int next_page(int f, int n) {
    Window* w = current_window;
    int32_t distance;
    if (f) {
        if (n < 0) return previous_page(f, opposite_count(int16_t(n)));
        distance = int32_t(n) * w->rows;  // 32 bits: a large count must not wrap
    } else {
        distance = default_page(w);
    }
    Line* header = header_line();
    Line* line = w->top_line;
    while (distance-- > 0 && line != header) line = line->next;
    w->top_line = line;
    move_point(line, 0);
    w->update_flags |= UPDATE_ALL;
    return TRUE;
}

int previous_page(int f, int n) {
    Window* w = current_window;
    int32_t distance;
    if (f) {
        if (n < 0) return next_page(f, opposite_count(int16_t(n)));
        distance = int32_t(n) * w->rows;
    } else {
        distance = default_page(w);
    }
    Line* first = first_line();
    Line* line = w->top_line;
    while (distance-- > 0 && line != first) line = line->prev;
    w->top_line = line;
    move_point(line, 0);
    w->update_flags |= UPDATE_ALL;
    return TRUE;
}

int goto_line(int f, int n) {
    if (!f) {
        char reply[STRING_SIZE];
        int status = reply_line("Line to GOTO: ", reply, STRING_SIZE);
        if (status != TRUE) {
            message_write("[Aborted]");
            return status;
        }
        // The answer is read whole: the buffer's lines are not counted in 16 bits.
        n = text_to_long(reply);
    }
    // Zero or a negative number fails here, before point has moved.
    if (n < 1) return FALSE;
    move_point(first_line(), 0);
    return next_line(f, n - 1);
}

int set_mark(int, int) {
    current_window->mark_line = current_window->point_line;
    current_window->mark_offset = current_window->point_offset;
    message_write("[Mark set]");
    return TRUE;
}

int exchange_point_and_mark(int, int) {
    Window* w = current_window;
    // A null mark_line means that no mark has been set in this window.
    if (!w->mark_line) {
        message_write("No mark in this window");
        return FALSE;
    }
    Line* line = w->point_line;
    int32_t offset = w->point_offset;
    w->point_line = w->mark_line;
    w->point_offset = w->mark_offset;
    w->mark_line = line;
    w->mark_offset = offset;
    w->update_flags |= UPDATE_MOVED;
    return TRUE;
}
