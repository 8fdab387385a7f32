#include "edit/paragraphs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
#include "host/host.h"
#include "screen/message_line.h"

namespace {

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// A place the fill keeps on its character: where it stands, as an index into the
// paragraph's text (a line end counts one), and where it goes, as a line of the filled
// paragraph (0 the first) and an offset on it.
struct FillPlace {
    Line** line;
    int32_t* offset;
    int64_t at;
    int32_t new_line;
    int32_t new_offset;
};

// The filled paragraph, made one line at a time from the old text, which stays as it
// is until all the new lines are in. Words are the runs of characters between blanks
// and line ends; each is kept whole, however long. The places, in the paragraph's
// order, are settled as the scan passes them: one on a word stays on its character,
// and the blanks and line ends between two words (or after the last) go one for one
// to what stands there now, the space or two or the line end, the extra ones onto
// its last character.
class FillScan {
public:
    FillScan(Line* line, int32_t offset, const Line* last_line, int32_t length, FillPlace* places,
             FillPlace* places_end)
        : line_(line), offset_(offset), last_line_(last_line), length_(length), out_offset_(offset),
          place_(places), places_end_(places_end) {}

    // The same scan settling no place, to measure the next line before it is made.
    FillScan measuring() const {
        FillScan copy = *this;
        copy.place_ = copy.places_end_ = nullptr;
        return copy;
    }

    // Hands the pieces of the next new line to put(text, count) and tells whether
    // another line follows it.
    template <typename Put>
    bool next_line(Put put) {
        const auto emit = [&](const unsigned char* text, int32_t count) {
            put(text, count);
            out_offset_ += count;
        };
        for (;;) {
            if (!find_word()) {
                settle_run(INT64_MAX);
                return false;
            }
            const unsigned char* word = line_->text() + offset_;
            int32_t end = offset_;
            while (end < line_->length && !is_blank(line_->char_at(end))) ++end;
            const int32_t size = end - offset_;
            const int64_t at = line_start_ + offset_;
            if (!word_starts_line_) {
                if (int64_t(length_) + 1 + size <= fill_column) {
                    if (!first_) {
                        emit(&SPACE, 1);
                        ++length_;
                    }
                } else {
                    // The word starts the next line. Also the paragraph's first word,
                    // which then leaves its line empty (or to the indentation).
                    settle_run(at);
                    length_ = 0;
                    first_ = false;
                    word_starts_line_ = true;
                    ++out_line_;
                    out_offset_ = 0;
                    return true;
                }
            }
            settle_run(at);
            word_starts_line_ = false;
            first_ = false;
            for (; place_ != places_end_ && place_->at < at + size; ++place_) {
                place_->new_line = out_line_;
                place_->new_offset = out_offset_ + int32_t(place_->at - at);
            }
            emit(word, size);
            length_ += size;
            offset_ = end;
            after_word_ = true;
            run_start_ = at + size;
            run_line_ = out_line_;
            run_offset_ = out_offset_;
            run_length_ = 1;
            // A sentence's end gets a second space.
            if (word[size - 1] == '.') {
                emit(&SPACE, 1);
                ++length_;
                run_length_ = 2;
            }
        }
    }

private:
    static constexpr unsigned char SPACE = ' ';

    // Moves over blanks and line ends to the next word; false at the paragraph's end.
    bool find_word() {
        for (;;) {
            if (offset_ == line_->length) {
                if (line_ == last_line_) return false;
                line_start_ += int64_t(line_->length) + 1;
                line_ = line_->next;
                offset_ = 0;
            } else if (is_blank(line_->char_at(offset_))) {
                ++offset_;
            } else {
                return true;
            }
        }
    }

    // Settles the places before limit, which lie between the last word and the next
    // one (before the first word only the indentation, which stays as it is).
    void settle_run(int64_t limit) {
        for (; place_ != places_end_ && place_->at < limit; ++place_) {
            const int64_t into = after_word_ ? place_->at - run_start_ : place_->at;
            place_->new_line = run_line_;
            place_->new_offset = run_offset_ + int32_t(!after_word_ || into < run_length_ ? into : run_length_ - 1);
        }
    }

    Line* line_;
    int32_t offset_;
    const Line* last_line_;  // the paragraph's last line
    int64_t line_start_ = 0;  // the index of line_'s start in the paragraph
    int32_t length_;         // characters on the line being made
    bool first_ = true;      // no word placed yet
    bool word_starts_line_ = false;  // the word at the scan did not fit the last line
    int32_t out_line_ = 0;   // the new line being made
    int32_t out_offset_;     // its characters so far
    // What stands after the last word: from the index run_start_ of the old text, and
    // from run_offset_ on the new line run_line_, run_length_ characters.
    bool after_word_ = false;
    int64_t run_start_ = 0;
    int32_t run_line_ = 0;
    int32_t run_offset_ = 0;
    int32_t run_length_ = 0;
    FillPlace* place_;  // the next place to settle
    FillPlace* places_end_;
};

// Runs f(line, offset) on every place the fill keeps on its character: the other
// windows' points, the marks of all the buffer's windows, the buffer's saved point and
// mark.
template <typename F>
void for_each_kept_place(F f) {
    for_each_window([&](Window* w) {
        if (w->buffer != current_buffer) return;
        if (w != current_window) f(w->point_line, w->point_offset);
        f(w->mark_line, w->mark_offset);
    });
    f(current_buffer->point_line, current_buffer->point_offset);
    f(current_buffer->mark_line, current_buffer->mark_offset);
}

// The kept places on the lines from first_line to end_line, in the paragraph's order,
// count of them; places is null when no place could be there. False without memory.
bool gather_places(Line* first_line, Line* end_line, FillPlace*& places, int32_t& count) {
    places = nullptr;
    count = 0;
    int32_t possible = 0;
    for_each_kept_place([&](Line* line, int32_t) {
        if (line && line != current_buffer->header && line != end_line) ++possible;
    });
    if (possible == 0) return true;
    places = static_cast<FillPlace*>(host::current().allocate(sizeof(FillPlace) * size_t(possible)));
    if (!places) return false;
    int64_t start = 0;
    for (Line* l = first_line; l != end_line; l = l->next) {
        for_each_kept_place([&](Line*& line, int32_t& offset) {
            if (line == l) places[count++] = FillPlace{&line, &offset, start + offset, 0, 0};
        });
        start += int64_t(l->length) + 1;
    }
    std::sort(places, places + count, [](const FillPlace& a, const FillPlace& b) { return a.at < b.at; });
    return true;
}

bool is_paragraph_break(const Line* line) {
    return line->length == 0 || is_blank(line->char_at(0));
}

// The paragraph motion never tests the buffer's very first character, so on a
// paragraph that starts the buffer it steps past the first word's first character (or
// past a whole first word of one character). Walking back over the non-word text it
// skipped finds that word again; the fill and the kill must start there or they would
// break the word or leave it behind.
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

// The new lines go in before the line after the paragraph, and only then do the old
// lines go, whole: filling never moves the rest of a long line once per word, and
// when the memory for a new line runs out the old text is still all there.
int fill_paragraph(int, int) {
    if (current_buffer->modes & MODE_VIEW) return refuse_in_view_mode();
    if (fill_column == 0) {
        message_write("No fill column set");
        return FALSE;
    }
    Window* w = current_window;
    Line* header = current_buffer->header;
    next_paragraph(FALSE, 1);
    Line* const end_line = w->point_line->next;
    previous_paragraph(FALSE, 1);
    start_at_buffer_start_word();
    Line* const first_line = w->point_line;
    const int32_t indentation = w->point_offset;
    // No word to fill (the paragraph motion ran to the end of the buffer).
    if (first_line == header || first_line == end_line) return FALSE;
    for (Line* l = first_line; l != end_line; l = l->next)
        if (l == header) return FALSE;
    Line* const last_line = end_line->prev;

    FillPlace* places;
    int32_t place_count;
    if (!gather_places(first_line, end_line, places, place_count)) {
        message_write("[OUT OF MEMORY]");
        w->point_line = first_line;
        w->point_offset = indentation;
        return FALSE;
    }
    int32_t length = indentation;
    if (length != 0 && first_line->char_at(0) == '\t') length = 8;
    FillScan scan(first_line, indentation, last_line, length, places, places + place_count);
    w->point_line = end_line;
    w->point_offset = 0;
    bool ok = insert_newline() == TRUE;
    // Each new line is built in the empty line before end_line and then broken off.
    bool more = true;
    for (bool first = true; ok && more; first = false) {
        int64_t size = first ? indentation : 0;
        FillScan measure = scan.measuring();
        measure.next_line([&](const unsigned char*, int32_t count) { size += count; });
        if (size > LINE_MAX_CAPACITY) {
            message_write("[OUT OF MEMORY]");
            ok = false;
            break;
        }
        w->point_line = end_line->prev;
        w->point_offset = 0;
        if (size > 0 && insert_chars(int32_t(size), ' ') != TRUE) {
            ok = false;
            break;
        }
        unsigned char* text = w->point_line->text();
        int32_t at = 0;
        auto put = [&](const unsigned char* piece, int32_t count) {
            std::memcpy(text + at, piece, size_t(count));
            at += count;
        };
        if (first) put(first_line->text(), indentation);
        more = scan.next_line(put);
        if (more) ok = insert_newline() == TRUE;
    }
    if (ok) {
        // Off the old lines before they go, so that none is handed on to what follows.
        Line* line = last_line->next;
        int32_t index = 0;
        for (int32_t i = 0; i < place_count; ++i) {
            for (; index < places[i].new_line; ++index) line = line->next;
            *places[i].line = line;
            *places[i].offset = places[i].new_offset;
        }
    }
    if (places) host::current().release(places);
    // Out of memory: the new lines go again, the paragraph is as it was.
    Line* const gone_from = ok ? first_line : last_line->next;
    Line* const gone_to = ok ? last_line->next : end_line;
    for (Line* l = gone_from; l != gone_to;) {
        Line* next = l->next;
        free_line(l);
        l = next;
    }
    note_buffer_change(UPDATE_ALL);
    if (!ok) {
        w->point_line = first_line;
        w->point_offset = indentation;
        return FALSE;
    }
    // The paragraph ends the buffer: no empty line is added after it.
    w->point_line = end_line;
    w->point_offset = 0;
    return TRUE;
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
        start_at_buffer_start_word();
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
