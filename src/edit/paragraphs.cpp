#include "edit/paragraphs.h"

#include <cstdint>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/regions.h"
#include "edit/word_test.h"
#include "screen/message_line.h"

namespace {

constexpr int32_t FILL_WORD_SIZE = STRING_SIZE - 1;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

struct Fill {
    int32_t length = 0;  // characters on the line being filled
    bool first = true;   // no word placed yet
    bool dot = false;    // the word ends in '.'
    int32_t gathered = 0;
    unsigned char word[FILL_WORD_SIZE];
};

// Puts the gathered word back at point, followed in the text by rest characters of the
// same word that were never gathered. The word's characters go in first: they were
// just taken from this very line, so they fit again without new memory and a failure
// of what follows loses no text. The separator (a space, or a line break when the word
// would pass the fill column) then goes in before them.
int place_word(Fill& fill, int32_t rest) {
    Window* w = current_window;
    for (int32_t i = 0; i < fill.gathered; ++i)
        if (insert_chars(1, fill.word[i]) != TRUE) return FALSE;
    int64_t size = int64_t(fill.gathered) + rest;
    w->point_offset -= fill.gathered;
    int status = TRUE;
    if (fill.length + 1 + size <= fill_column) {
        if (!fill.first) {
            status = insert_chars(1, ' ');
            if (status == TRUE) ++fill.length;
        }
    } else {
        status = insert_newline();
        if (status == TRUE) fill.length = 0;
    }
    // Also after a line break: otherwise a first word that did not fit would be glued
    // to the word after it.
    fill.first = false;
    w->point_offset += fill.gathered + rest;
    if (status != TRUE) return status;
    fill.length += int32_t(size);
    fill.gathered = 0;
    if (fill.dot) {
        status = insert_chars(1, ' ');
        if (status != TRUE) return status;
        ++fill.length;
    }
    return TRUE;
}

// The characters of the word at point that are still in the text, up to the next
// blank or the line end; dot tells whether the last of them is '.'.
int32_t rest_of_word(bool& dot) {
    const Line* line = current_window->point_line;
    int32_t at = current_window->point_offset;
    int32_t end = at;
    while (end < line->length && !is_blank(line->char_at(end))) ++end;
    dot = line->char_at(end - 1) == '.';
    return end - at;
}

bool is_paragraph_break(const Line* line) {
    return line->length == 0 || is_blank(line->char_at(0));
}

// The paragraph motion never tests the buffer's very first character, so on a
// paragraph that starts the buffer it steps past the first word's first character (or
// past a whole first word of one character). Walking back over the non-word text it
// skipped finds that word again; the fill must start there or it would break the word
// or leave it unfilled.
void start_at_buffer_start_word() {
    Window* w = current_window;
    Line* header = current_buffer->header;
    Line* first = header->next;
    Line* line = w->point_line;
    int32_t offset = w->point_offset;
    for (;;) {
        if (offset == 0) {
            if (line == first) return;
            // The motion stops at a break line; it cannot have come from before one.
            if (line != header && is_paragraph_break(line)) return;
            line = line->prev;
            offset = line->length;
            continue;
        }
        if (is_word_char(line->char_at(offset - 1))) {
            if (line == first && offset == 1) {
                w->point_line = first;
                w->point_offset = 0;
            }
            return;
        }
        --offset;
    }
}

}  // namespace

int fill_paragraph(int, int) {
    if (current_buffer->modes & MODE_VIEW) return refuse_in_view_mode();
    if (fill_column == 0) {
        message_write("No fill column set");
        return FALSE;
    }
    Window* w = current_window;
    Line* header = current_buffer->header;
    next_paragraph(FALSE, 1);
    Line* end_line = w->point_line->next;
    previous_paragraph(FALSE, 1);
    start_at_buffer_start_word();

    Fill fill;
    fill.length = w->point_offset;
    if (fill.length != 0 && w->point_line->char_at(0) == '\t') fill.length = 8;
    bool at_end = false;
    while (!at_end) {
        Line* line = w->point_line;
        bool line_end = w->point_offset == line->length;
        unsigned char c = line_end ? ' ' : line->char_at(w->point_offset);
        if (line_end && line->next == end_line) at_end = true;
        if (is_blank(c)) {
            // The word goes back before the blank is taken, so a failed join below
            // cannot cost it.
            if (fill.gathered > 0) {
                int status = place_word(fill, 0);
                if (status != TRUE) return status;
            }
        } else if (fill.gathered == FILL_WORD_SIZE) {
            // A word longer than the word buffer stays whole: the rest of it is left
            // where it is and placed with what was gathered.
            int status = place_word(fill, rest_of_word(fill.dot));
            if (status != TRUE) return status;
            continue;
        }
        // Fails only where a join finds no memory (or at the end of a buffer without
        // words): the fill ends there instead of trying the same place again.
        if (delete_chars(1, FALSE) != TRUE) {
            if (fill.gathered > 0) place_word(fill, 0);
            return FALSE;
        }
        if (!is_blank(c)) {
            fill.dot = c == '.';
            fill.word[fill.gathered++] = c;
        }
    }
    if (end_line == header) {
        // The paragraph ends the buffer: no empty line is added after it.
        w->point_line = header;
        w->point_offset = 0;
        w->update_flags |= UPDATE_MOVED;
        return TRUE;
    }
    return insert_newline();
}

int kill_paragraph(int, int n) {
    if (n < 0) return FALSE;
    Window* w = current_window;
    bool first = true;
    while (n-- > 0) {
        next_paragraph(FALSE, 1);
        w->mark_line = w->point_line;
        w->mark_offset = w->point_offset;
        previous_paragraph(FALSE, 1);
        w->point_offset = 0;
        int status = kill_current_region(first);
        if (status != TRUE) return status;
        first = false;
        // The line end left where the paragraph was and the one of the blank line
        // after it.
        delete_chars(2, TRUE);
    }
    return TRUE;
}

int count_words(int, int) {
    Region region;
    int status = get_region(&region);
    if (status != TRUE) return status;
    int32_t characters = 0;
    int32_t words = 0;
    int32_t lines = 0;
    bool after_word = false;
    walk_region(region, [&](Line* line, int32_t offset, bool line_end) {
        unsigned char c = line_end ? '\n' : line->char_at(offset);
        if (line_end) ++lines;
        ++characters;
        bool word_char = is_word_char(c);
        if (word_char && !after_word) ++words;
        after_word = word_char;
        return TRUE;
    });
    // In 64 bits: characters × 100 passes 32 bits from about 21 million characters.
    int64_t average = words == 0 ? 0 : int64_t(characters) * 100 / words;
    if (average <= INT16_MAX) {
        message_write("Words %D Chars %D Lines %D Avg chars/word %f", words, characters, lines + 1, int(average));
    } else {
        // Past what the hundredths conversion holds: the same text, built in two parts.
        char hundredths[3] = {char('0' + average % 100 / 10), char('0' + average % 10), '\0'};
        message_write("Words %D Chars %D Lines %D Avg chars/word %D.%s", words, characters, lines + 1,
                      int(average / 100), hundredths);
    }
    return TRUE;
}
