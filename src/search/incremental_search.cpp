#include "search/incremental_search.h"

#include <cstring>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "keys/prompts.h"
#include "macro/tokens.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "search/pattern.h"
#include "search/search.h"

KeyCode isearch_keys[ISEARCH_KEYS];
int16_t isearch_key_count = 0;
int16_t isearch_replay_index = -1;
int16_t isearch_pushback = -1;
int16_t isearch_pushback_scan = -1;
int (*saved_get_char)() = nullptr;

namespace {

constexpr int KEY_LIMIT = ISEARCH_KEYS - 1;
constexpr int PATTERN_LIMIT = STRING_SIZE - 1;
// What one start of the search gives when a backspace makes it start again.
constexpr int START_AGAIN = -1;

constexpr int CTRL_G = 7;
constexpr int CTRL_H = 8;
constexpr int TAB = 9;
constexpr int NEWLINE = 10;
constexpr int RETURN = 13;
constexpr int CTRL_Q = 17;
constexpr int CTRL_R = 18;
constexpr int CTRL_S = 19;
constexpr int CTRL_V = 22;
constexpr int CTRL_X = 24;
constexpr int DEL = 127;

// Set when next_recorded_key refused a key because the search already holds as many as
// it can keep; the search then ends.
bool key_limit_reached = false;

struct SearchRun {
    Line* first_line;
    int32_t first_offset;
    int first_direction;
    char first_pattern[STRING_SIZE];
    int direction;
};

void bell() {
    terminal.put_char(CTRL_G);
    terminal.flush();
}

bool searches_again(int c) { return c == CTRL_S || c == CTRL_X || c == CTRL_R; }

// A search key with no pattern to look for: one bell, and the search goes on taking
// characters, matching as before (a search for nothing would fail and leave every
// character typed after it unsearched).
bool nothing_to_search_again() {
    if (search_pattern[0] != '\0') return false;
    bell();
    return true;
}

// Columns a message format takes on the screen: "%%" shows as one '%'.
int shown_width(const char* format) {
    int width = 0;
    for (const char* p = format; *p; ++p, ++width)
        if (p[0] == '%' && p[1] == '%') ++p;
    return width;
}

// One run of the search from its start. TRUE or FALSE when the search ends,
// START_AGAIN after a backspace that took a key back.
int search_from_start(SearchRun& run) {
    int column = show_search_prompt("ISearch: ");
    int32_t length = 0;
    bool matching = true;
    // Where the last search failed. While nothing matches the pattern only grows, and
    // what is not found from a place is not found with more characters either, so
    // searching again from there in the same direction fails without a scan of the
    // text, which could be the whole buffer at every key.
    bool failed_here = false;
    int failed_direction = 0;
    ScanPosition failed_at{};
    // The scan starts at point, or, for a pattern grown past what matches where the
    // match stands, over the match's matched characters: the grown pattern may overlap
    // it, as "aab" does the "aa" at 1 of "xaaab". Forward that is from the match's first
    // character (point is after its end), in reverse from its end (point is at its
    // start). When nothing is found point stays where it was.
    const auto search = [&](int32_t matched = 0) {
        Window* w = current_window;
        const ScanPosition here{w->point_line, w->point_offset};
        if (!matching && failed_here && failed_direction == run.direction && failed_at.line == here.line &&
            failed_at.offset == here.offset) {
            bell();
            return false;
        }
        if (run.direction != 0) {
            ScanPosition from = here;
            const int over = run.direction > 0 ? DIRECTION_REVERSE : DIRECTION_FORWARD;
            for (int32_t k = 0; k < matched; ++k) step_char(from, over);
            w->point_line = from.line;
            w->point_offset = from.offset;
        }
        const bool found = search_again(search_pattern, run.direction) == TRUE;
        if (!found) {
            w->point_line = here.line;
            w->point_offset = here.offset;
            // Nothing from the matched characters on means nothing from point either.
            failed_here = true;
            failed_direction = run.direction;
            failed_at = here;
        }
        return found;
    };

    KeyCode k = next_recorded_key();
    int c = key_code_to_char(k);
    if (k != meta_key && !(k & KEY_SPECIAL) && searches_again(c)) {
        // The previous pattern taken up again.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(search_pattern); *p; ++p)
            column = echo_pattern_char(*p, column);
        length = int32_t(std::strlen(search_pattern));
        if (c == CTRL_R) {
            // With no pattern there is nothing to search again: a search that already
            // goes backward stays where it is, or the step would pass over a match that
            // ends at point.
            if (search_pattern[0] != '\0' || run.direction > 0) backward_character(TRUE, 1);
            run.direction = -1;
        } else {
            run.direction = 1;
        }
        if (!nothing_to_search_again()) matching = search();
        k = next_recorded_key();
        c = key_code_to_char(k);
    }

    for (;; k = next_recorded_key(), c = key_code_to_char(k)) {
        if (k == meta_key) return TRUE;
        if (k & KEY_SPECIAL) {
            // A cursor or function key ends the search where it stands and then runs as
            // the command it is bound to; the abort key stays the abort key.
            if (k == abort_key) return FALSE;
            push_back_extended_key(c & 0xFF);
            return TRUE;
        }
        int added;
        switch (c) {
        case CTRL_G:
            return FALSE;
        case CTRL_H:
        case DEL:
            if (isearch_key_count <= 1) return TRUE;
            isearch_key_count = int16_t(isearch_key_count - 2);
            isearch_keys[isearch_key_count] = 0;
            return START_AGAIN;
        case TAB:
        case NEWLINE:
            added = c;
            break;
        case RETURN:
            added = NEWLINE;
            break;
        case CTRL_Q:
        case CTRL_V: {
            const KeyCode quoted = next_recorded_key();
            if (key_limit_reached) return TRUE;
            added = key_code_to_char(quoted);
            break;
        }
        case CTRL_S:
        case CTRL_X:
        case CTRL_R:
            run.direction = c == CTRL_R ? -1 : 1;
            if (!nothing_to_search_again()) matching = search();
            continue;
        default:
            if (c < 32) {
                push_back_key(c);
                return TRUE;
            }
            added = c;
            break;
        }
        if (added == 0) {
            // A terminator cannot be part of the pattern.
            bell();
            continue;
        }
        if (length >= PATTERN_LIMIT) {
            message_write("? Search string too long");
            return TRUE;
        }
        search_pattern[length++] = char(added);
        search_pattern[length] = '\0';
        column = echo_pattern_char(added, column);
        if (!matching) {
            bell();
            continue;
        }
        matching = extend_match(added, search_pattern, run.direction) == TRUE || search(length - 1);
    }
}

int isearch_command(int f, int n, bool reverse) {
    Window* w = current_window;
    Line* const line = w->point_line;
    const int32_t offset = w->point_offset;
    if (reverse) backward_character(TRUE, 1);
    const int direction = reverse ? opposite_count(int16_t(n)) : int16_t(n);
    if (run_incremental_search(f, direction) == TRUE) {
        erase_message_line();
        return TRUE;
    }
    w->point_line = line;
    w->point_offset = offset;
    w->update_flags |= UPDATE_MOVED;
    update_display(FALSE);
    message_write("[search failed]");
    return FALSE;
}

}  // namespace

int incremental_search(int f, int n) { return isearch_command(f, n, false); }

int reverse_incremental_search(int f, int n) { return isearch_command(f, n, true); }

int run_incremental_search(int, int direction) {
    isearch_replay_index = -1;
    isearch_key_count = 0;
    isearch_keys[0] = 0;
    key_limit_reached = false;
    SearchRun run;
    copy_bounded_string(run.first_pattern, search_pattern, PATTERN_LIMIT);
    run.first_line = current_window->point_line;
    run.first_offset = current_window->point_offset;
    run.first_direction = direction;
    run.direction = direction;

    int status;
    while ((status = search_from_start(run)) == START_AGAIN) {
        // Start afresh and replay the keys that are left. The search changes no text,
        // so the first point is still a place in the buffer.
        current_window->point_line = run.first_line;
        current_window->point_offset = run.first_offset;
        current_window->update_flags |= UPDATE_MOVED;
        run.direction = run.first_direction;
        copy_bounded_string(search_pattern, run.first_pattern, PATTERN_LIMIT);
        isearch_replay_index = 0;
    }
    copy_reversed(reversed_pattern, search_pattern);
    clear_compiled_pattern();
    return status;
}

int extend_match(int c, const char* pattern, int direction) {
    if (direction <= 0) return pattern_at_point(pattern);
    Window* w = current_window;
    ScanPosition p{w->point_line, w->point_offset};
    // The header line has no line end of its own; the last line's end is the last place.
    if (p.line == current_buffer->header || at_scan_limit(p, DIRECTION_FORWARD)) return FALSE;
    if (!chars_equal(step_char(p, DIRECTION_FORWARD), c & 0xFF)) return FALSE;
    w->point_line = p.line;
    w->point_offset = p.offset;
    w->update_flags |= UPDATE_MOVED;
    return TRUE;
}

int pattern_at_point(const char* pattern) {
    ScanPosition p{current_window->point_line, current_window->point_offset};
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(pattern); *s; ++s) {
        if (p.line == current_buffer->header || at_scan_limit(p, DIRECTION_FORWARD)) return FALSE;
        if (!chars_equal(step_char(p, DIRECTION_FORWARD), *s)) return FALSE;
    }
    return TRUE;
}

int search_again(const char* pattern, int direction) {
    int found;
    if (direction < 0) {
        if (pattern != reversed_pattern) copy_reversed(reversed_pattern, pattern);
        found = find_literal(reversed_pattern, DIRECTION_REVERSE, PLACEMENT_START);
    } else {
        found = find_literal(pattern, DIRECTION_FORWARD, PLACEMENT_END);
    }
    if (found == TRUE) return TRUE;
    bell();
    return FALSE;
}

int show_search_prompt(const char* prompt) {
    char shown[64 + 2];
    make_printable(search_pattern, shown, 64);
    char line[2 * STRING_SIZE + sizeof shown + 16];
    copy_doubling_percent(line, prompt, 2 * STRING_SIZE);
    std::strcat(line, " [");
    std::strcat(line, shown);
    std::strcat(line, "]<META>: ");
    if (!command_line_mode) message_write(line);
    const int width = shown_width(line);
    const int last_column = terminal.columns - 1;
    return width < last_column ? width : last_column;
}

int echo_pattern_char(int c, int column) {
    c &= 0xFF;
    char form[6];
    if (c == TAB) {
        std::strcpy(form, "<TAB>");
    } else if (c == NEWLINE) {
        std::strcpy(form, "<NL>");
    } else if (c == DEL) {
        std::strcpy(form, "^?");
    } else if (c < 32) {
        form[0] = '^';
        form[1] = char(c + 64);
        form[2] = '\0';
    } else {
        form[0] = char(c);
        form[1] = '\0';
    }
    const int used = int(std::strlen(form));
    // Like every message, the echo stops short of the row's last cell: writing there
    // would move the cursor off the screen.
    const int last_column = terminal.columns - 1;
    if (column < last_column) {
        move_cursor(terminal.last_row, column);
        for (int i = 0; i < used && column + i < last_column; ++i) {
            terminal.put_char(static_cast<unsigned char>(form[i]));
            ++physical_col;
        }
    }
    terminal.flush();
    return column + used;
}

KeyCode next_recorded_key() {
    if (isearch_replay_index >= 0) {
        const KeyCode k = isearch_keys[isearch_replay_index];
        if (k != 0) {
            ++isearch_replay_index;
            return k;
        }
        isearch_replay_index = -1;
    }
    update_display(FALSE);
    if (isearch_key_count >= KEY_LIMIT) {
        message_write("? command too long");
        key_limit_reached = true;
        return meta_key;
    }
    const KeyCode k = read_one_key();
    isearch_keys[isearch_key_count] = k;
    isearch_key_count = int16_t(isearch_key_count + 1);
    isearch_keys[isearch_key_count] = 0;
    return k;
}

namespace {

// A keyboard macro that ended a search with a key recorded it twice: once as the search
// read it and once as the command loop read it back. Played, its next entries are that
// second copy, so nothing needs handing back; put in the slot, the key would wait there
// until the macro is over and come once too often.
bool macro_plays_it_next(const uint16_t* characters, int count) {
    if (key_macro_state != MACRO_PLAYING || key_macro_end - key_macro_next < count) return false;
    for (int i = 0; i < count; ++i)
        if (key_macro_next[i] != characters[i]) return false;
    return true;
}

void hand_back(int c, int scan_code) {
    isearch_pushback = int16_t(c);
    isearch_pushback_scan = int16_t(scan_code);
    saved_get_char = terminal.get_char;
    terminal.get_char = replay_pushed_key;
}

}  // namespace

void push_back_key(int c) {
    if (isearch_pushback != -1) return;
    // A 0 handed back alone would pair with the next key as an extended key.
    if (c == 0) return;
    const uint16_t key[] = {uint16_t(c)};
    if (macro_plays_it_next(key, 1)) return;
    hand_back(c, -1);
}

void push_back_extended_key(int scan_code) {
    if (isearch_pushback != -1) return;
    const uint16_t key[] = {0, uint16_t(scan_code)};
    if (macro_plays_it_next(key, 2)) return;
    hand_back(0, scan_code);
}

int replay_pushed_key() {
    const int c = isearch_pushback;
    if (isearch_pushback_scan != -1) {
        // The slot stays for the scan code's read.
        isearch_pushback = isearch_pushback_scan;
        isearch_pushback_scan = -1;
        return c;
    }
    terminal.get_char = saved_get_char;
    isearch_pushback = -1;
    return c;
}

void reset_incremental_search() {
    if (terminal.get_char == replay_pushed_key && saved_get_char) terminal.get_char = saved_get_char;
    isearch_key_count = 0;
    isearch_keys[0] = 0;
    isearch_replay_index = -1;
    isearch_pushback = -1;
    isearch_pushback_scan = -1;
    saved_get_char = nullptr;
    key_limit_reached = false;
}
