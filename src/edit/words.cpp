/*
 * Moves over, recases and deletes words by stepping point one character at a time and asking
 * in_word after the steps. A line end is no word character, so a word ends with its line while a
 * search for the next one crosses lines. The deletions first count characters by moving point,
 * then remove them with a single delete_chars. The case and delete commands refuse view mode
 * before they move.
 */
#include "edit/words.h"

#include <cstdint>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/char_commands.h"
#include "edit/word_test.h"

namespace {

bool in_view_mode() { return current_buffer->modes & MODE_VIEW; }

int step_forward() { return forward_character(FALSE, 1); }
int step_back() { return backward_character(FALSE, 1); }

bool at_line_end() { return current_window->point_offset == current_window->point_line->length; }

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// The character at point is a space or a TAB; a line end is neither.
bool on_blank() { return !at_line_end() && is_blank(current_window->point_line->char_at(current_window->point_offset)); }

enum class CaseChange { UPPER, LOWER, CAPITALIZE };

unsigned char to_upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
unsigned char to_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Begins at point, not at the word's start: from inside a word only the rest of it changes. A
// digit uses up the capital, so capitalizing "2ND" gives "2nd".
int change_word_case(int n, CaseChange change) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return FALSE;
    Window* w = current_window;
    while (n-- > 0) {
        while (!in_word())
            if (step_forward() != TRUE) return FALSE;
        bool first = true;
        while (in_word()) {
            unsigned char& c = w->point_line->text()[w->point_offset];
            unsigned char changed = change == CaseChange::UPPER || (change == CaseChange::CAPITALIZE && first)
                                        ? to_upper(c)
                                        : to_lower(c);
            // Text that already has the wanted case is not reported as a change.
            if (changed != c) {
                c = changed;
                note_buffer_change(UPDATE_ALL);
            }
            first = false;
            if (step_forward() != TRUE) return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

// Counts the characters between the blank and the old point so that point can return to its place
// in the text. With point after "foo bar", count reaches 3 at the blank; the blank gives way to a
// line end and three steps forward put point after "bar" again.
int wrap_word(int, int) {
    if (step_back() != TRUE) return FALSE;
    int32_t count = 0;
    while (!on_blank()) {
        ++count;
        if (step_back() != TRUE) return FALSE;
        if (current_window->point_offset == 0) {
            // No blank before the word on this line: break at its end instead.
            end_of_line(FALSE, 1);
            return insert_newline();
        }
    }
    if (delete_next_character(FALSE, 1) != TRUE) return FALSE;
    if (insert_newline() != TRUE) return FALSE;
    while (count-- > 0)
        if (step_forward() != TRUE) return FALSE;
    return TRUE;
}

// Stops on the first character of a following word: from offset 1 of "foo bar" it goes to 4. When
// the text runs out it returns FALSE and point stays where the steps ended.
int next_word(int f, int n) {
    if (n < 0) return previous_word(f, opposite_count(int16_t(n)));
    while (n-- > 0) {
        while (in_word())
            if (step_forward() != TRUE) return FALSE;
        while (!in_word())
            if (step_forward() != TRUE) return FALSE;
    }
    return TRUE;
}

// The first step back takes point off a word's start, which would otherwise stop the search at
// once. The loops end on the character before the word, hence the last step forward. In "a foo
// bar" from offset 6, point goes back to 1 and then forward to 2.
int previous_word(int f, int n) {
    if (n < 0) return next_word(f, opposite_count(int16_t(n)));
    if (step_back() != TRUE) return FALSE;
    while (n-- > 0) {
        while (!in_word())
            if (step_back() != TRUE) return FALSE;
        while (in_word())
            if (step_back() != TRUE) return FALSE;
    }
    return step_forward();
}

int case_word_upper(int, int n) { return change_word_case(n, CaseChange::UPPER); }

int case_word_lower(int, int n) { return change_word_case(n, CaseChange::LOWER); }

int case_word_capitalize(int, int n) { return change_word_case(n, CaseChange::CAPITALIZE); }

// A count of 0 deletes through the end of the word only; a positive count also takes the blanks
// and line ends after the last word. At the start of "foo  bar" that is 3 characters against 5.
int delete_next_word(int, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return FALSE;
    start_kill();
    Window* w = current_window;
    Line* start_line = w->point_line;
    int32_t start_offset = w->point_offset;
    int32_t size = 0;
    auto step_counted = [&] {
        if (step_forward() != TRUE) return false;
        ++size;
        return true;
    };
    while (!in_word())
        if (!step_counted()) return FALSE;
    if (n == 0) {
        while (in_word())
            if (!step_counted()) return FALSE;
    } else {
        while (n-- > 0) {
            while (in_word())
                if (!step_counted()) return FALSE;
            // n is already lowered, so 0 means the last word is done; the gap behind it is left to
            // the loop below, which stops at punctuation.
            if (n == 0) break;
            while (!in_word())
                if (!step_counted()) return FALSE;
        }
        // A failed step here only ends the loop, so a word at the end of the buffer can still be
        // deleted.
        while ((at_line_end() || on_blank()) && step_counted()) {
        }
    }
    w->point_line = start_line;
    w->point_offset = start_offset;
    return delete_chars(size, TRUE);
}

int delete_previous_word(int, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n <= 0) return FALSE;
    start_kill();
    if (step_back() != TRUE) return FALSE;
    int32_t size = 0;
    bool at_buffer_start = false;
    while (n-- > 0 && !at_buffer_start) {
        while (!in_word()) {
            if (step_back() != TRUE) return FALSE;
            ++size;
        }
        while (in_word()) {
            ++size;
            if (step_back() != TRUE) {
                // Point already rests on the word's first character, which has been counted, so
                // the step forward below must be left out.
                at_buffer_start = true;
                break;
            }
        }
    }
    if (!at_buffer_start && step_forward() != TRUE) return FALSE;
    return delete_chars(size, TRUE);
}
