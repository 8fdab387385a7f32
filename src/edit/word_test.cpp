/*
 * Checks the offset before reading, so nothing is read at or past the line's length.
 */
#include "edit/word_test.h"

#include "core/status.h"
#include "core/window.h"

int in_word() {
    const Line* line = current_window->point_line;
    int32_t at = current_window->point_offset;
    if (at >= line->length) return FALSE;
    return is_word_char(line->char_at(at)) ? TRUE : FALSE;
}
