#include "edit/c_mode.h"

#include "core/buffer.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/char_commands.h"
#include "edit/columns.h"
#include "edit/tabs.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "search/search.h"

namespace {

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Nothing but spaces and TABs before point, and at least one of them.
bool only_blanks_before_point() {
    const Line* line = current_window->point_line;
    const int32_t offset = current_window->point_offset;
    if (offset == 0) return false;
    for (int32_t i = 0; i < offset; ++i)
        if (!is_blank(line->char_at(i))) return false;
    return true;
}

// Deletes the blanks before point, one character after another from point back,
// until point's column is at most target; a refused deletion (a VIEW buffer) ends it.
// The stopping offset is found in one pass, and the deletions go in large steps.
void outdent_to_column(int32_t target) {
    const Line* line = current_window->point_line;
    int32_t keep = 0;
    int32_t column = 0;
    for (int32_t i = 0; i < current_window->point_offset; ++i) {
        column = advance_column(column, line->char_at(i));
        if (column <= target) keep = i + 1;
    }
    int32_t count = current_window->point_offset - keep;
    while (count > 0) {
        const int32_t chunk = count > INT16_MAX ? INT16_MAX : count;
        if (delete_previous_character(FALSE, int(chunk)) != TRUE) return;
        count -= chunk;
    }
}

// A place in the buffer for the fence scans, moved the way forward-character and
// backward-character move point.
struct Place {
    Line* line;
    int32_t offset;

    int character() const { return offset < line->length ? line->char_at(offset) : '\n'; }
    bool step(int direction) {
        Line* const header = current_buffer->header;
        if (direction == DIRECTION_FORWARD) {
            if (offset < line->length) {
                ++offset;
            } else {
                if (line == header) return false;
                line = line->next;
                offset = 0;
            }
        } else if (offset > 0) {
            --offset;
        } else {
            if (line->prev == header) return false;
            line = line->prev;
            offset = line->length;
        }
        return true;
    }
    bool at_limit(int direction) const { return at_scan_limit(ScanPosition{line, offset}, direction) == TRUE; }
};

Place point_place() { return {current_window->point_line, current_window->point_offset}; }

void move_point_to(const Place& place) {
    Window* w = current_window;
    if (w->point_line != place.line) w->update_flags |= UPDATE_MOVED;
    w->point_line = place.line;
    w->point_offset = place.offset;
}

}  // namespace

int c_mode_newline() {
    const Line* line = current_window->point_line;
    const int32_t offset = current_window->point_offset;
    const bool after_brace = offset > 0 && line->char_at(offset - 1) == '{';
    // At most 127 blanks, taken from before the character just before point.
    unsigned char blanks[128];
    int copied = 0;
    while (copied < offset - 1 && copied < 127 && is_blank(line->char_at(copied))) {
        blanks[copied] = line->char_at(copied);
        ++copied;
    }
    if (insert_newline() != TRUE) return FALSE;
    for (int i = 0; i < copied; ++i) insert_chars(1, blanks[i]);
    if (after_brace) handle_tab(FALSE, 1);
    return TRUE;
}

int c_mode_insert_brace(int count, int ch) {
    if (only_blanks_before_point()) {
        const int32_t step = soft_tab_size > 0 ? soft_tab_size : 8;
        int32_t target = current_column() - 1;
        target -= target % step;
        outdent_to_column(target);
    }
    return insert_chars(count, ch);
}

int c_mode_insert_pound() {
    if (only_blanks_before_point()) outdent_to_column(0);
    return insert_chars(1, '#');
}

int flash_matching_fence(int ch) {
    update_display(FALSE);
    const int partner = ch == ')' ? '(' : ch == '}' ? '{' : '[';
    const Line* const stop_line = current_window->top_line->prev;
    const Place remembered = point_place();
    // From the character before the new fence back to the start of the window's top
    // line; the buffer's first character is looked at too.
    Place place = remembered;
    if (!place.step(DIRECTION_REVERSE) || !place.step(DIRECTION_REVERSE)) return TRUE;
    int depth = 1;
    for (;;) {
        if (place.line == stop_line) return TRUE;
        const int d = place.character();
        if (d == ch) ++depth;
        else if (d == partner && --depth == 0) break;
        if (place.at_limit(DIRECTION_REVERSE)) return TRUE;
        place.step(DIRECTION_REVERSE);
    }
    move_point_to(place);
    for (int i = 0; i < terminal.pause_count; ++i) update_display(FALSE);
    move_point_to(remembered);
    return TRUE;
}

int goto_matching_fence(int, int) {
    const Place start = point_place();
    const int c = start.character();
    int partner, direction;
    switch (c) {
    case '(': partner = ')'; direction = DIRECTION_FORWARD; break;
    case ')': partner = '('; direction = DIRECTION_REVERSE; break;
    case '[': partner = ']'; direction = DIRECTION_FORWARD; break;
    case ']': partner = '['; direction = DIRECTION_REVERSE; break;
    case '{': partner = '}'; direction = DIRECTION_FORWARD; break;
    case '}': partner = '{'; direction = DIRECTION_REVERSE; break;
    default:
        terminal.beep();
        return FALSE;
    }
    // Every character from the first step to the scan limit is looked at, the
    // buffer's first character included.
    Place place = start;
    int depth = 1;
    if (place.step(direction)) {
        for (;;) {
            const int d = place.character();
            if (d == c) ++depth;
            else if (d == partner && --depth == 0) break;
            if (place.at_limit(direction) || !place.step(direction)) break;
        }
    }
    if (depth != 0) {
        terminal.beep();
        return FALSE;
    }
    move_point_to(place);
    current_window->update_flags |= UPDATE_MOVED;
    return TRUE;
}
