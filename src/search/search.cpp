#include "search/search.h"

#include <cstring>

#include "core/command_loop.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "host/host.h"
#include "keys/key_macro.h"
#include "keys/prompts.h"
#include "screen/message_line.h"
#include "search/pattern.h"

char search_pattern[STRING_SIZE];
char reversed_pattern[STRING_SIZE];
char replacement_text[STRING_SIZE];

// A newly entered pattern also writes its length here before any scan, so length and start
// describe one match only after a successful scan.
int32_t match_length = 0;
Line* match_start_line = nullptr;
int32_t match_start_offset = 0;

namespace {

// What match_text points at when there is no copy of a match.
char no_match_text[1] = {'\0'};

void release_match_text() {
    // The shared empty string is not a heap block and must not reach release. Resetting the
    // pointer to it makes a second call harmless.
    if (match_text != no_match_text) host::current().release(match_text);
    match_text = no_match_text;
}

// The comparison of chars_equal as a table, so that the literal scan compares bytes
// in a plain loop.
struct FoldTable {
    unsigned char to[256];
    explicit FoldTable(bool exact) {
        // Lower case maps to upper case by flipping bit 32, so 'a' (97) becomes 65. In exact mode
        // each byte maps to itself. Pattern and text must both go through the table.
        for (int c = 0; c < 256; ++c) to[c] = uint8_t(!exact && c >= 'a' && c <= 'z' ? c ^ 32 : c);
    }
};

bool in_exact_mode() { return current_buffer->modes & MODE_EXACT; }

// Where the pattern's first character next stands on a line, in the scan's order:
// found by memchr (memrchr backward) for each form the character takes. Each form is
// looked for a stretch at a time, the stretches growing, and never past a place where
// another form already stands, so a match costs the text up to it even when a form is
// nowhere on the line; what was looked through is remembered until the scan passes
// it, so no stretch of the line is searched twice for one form.
class FirstCharacterFinder {
public:
    FirstCharacterFinder(unsigned char folded, bool exact) {
        forms_[0] = folded;
        count_ = 1;
        if (!exact && folded >= 'A' && folded <= 'Z') forms_[count_++] = uint8_t(folded | 32);
    }
    void new_line(const unsigned char* text, int32_t length) {
        text_ = text;
        length_ = length;
        for (int k = 0; k < count_; ++k) reach_[k] = UNKNOWN;
    }
    // Forward: the first place at or after from where a form stands; length if none.
    // reach_ is where the form stands, or (not found_) how far it is known not to.
    int32_t next(int32_t from) {
        for (int k = 0; k < count_; ++k)
            if (reach_[k] < from) {
                reach_[k] = from;
                found_[k] = false;
            }
        for (int32_t stretch = FIRST_STRETCH;; stretch = stretch < STRETCH ? 2 * stretch : STRETCH) {
            int32_t best = length_;
            for (int k = 0; k < count_; ++k)
                if (found_[k] && reach_[k] < best) best = reach_[k];
            bool looked = false;
            for (int k = 0; k < count_; ++k) {
                if (found_[k] || reach_[k] >= best) continue;
                const int32_t end = best - reach_[k] < stretch ? best : reach_[k] + stretch;
                if (const void* p = std::memchr(text_ + reach_[k], forms_[k], size_t(end - reach_[k]))) {
                    reach_[k] = int32_t(static_cast<const unsigned char*>(p) - text_);
                    found_[k] = true;
                } else {
                    reach_[k] = end;
                }
                looked = true;
            }
            if (!looked) return best;
        }
    }
    // Backward: one past the last place before to where a form stands; 0 if none.
    // reach_ is one past where the form stands, or (not found_) down to where it is
    // known not to.
    int32_t previous(int32_t to) {
        for (int k = 0; k < count_; ++k)
            if (reach_[k] > to || reach_[k] == UNKNOWN) {
                reach_[k] = to;
                found_[k] = false;
            }
        for (int32_t stretch = FIRST_STRETCH;; stretch = stretch < STRETCH ? 2 * stretch : STRETCH) {
            int32_t best = 0;
            for (int k = 0; k < count_; ++k)
                if (found_[k] && reach_[k] > best) best = reach_[k];
            bool looked = false;
            for (int k = 0; k < count_; ++k) {
                if (found_[k] || reach_[k] <= best) continue;
                const int32_t start = reach_[k] - best < stretch ? best : reach_[k] - stretch;
                if (const void* p = ::memrchr(text_ + start, forms_[k], size_t(reach_[k] - start))) {
                    reach_[k] = int32_t(static_cast<const unsigned char*>(p) - text_) + 1;
                    found_[k] = true;
                } else {
                    reach_[k] = start;
                }
                looked = true;
            }
            if (!looked) return best;
        }
    }

private:
    static constexpr int32_t UNKNOWN = -1;
    // The stretches grow from the first to the largest: a checking build's memchr
    // looks at the whole range it is given, wherever the character stands.
    static constexpr int32_t FIRST_STRETCH = 64;
    static constexpr int32_t STRETCH = 4096;

    unsigned char forms_[2];
    int count_;
    const unsigned char* text_ = nullptr;
    int32_t length_ = 0;
    int32_t reach_[2] = {UNKNOWN, UNKNOWN};
    bool found_[2] = {false, false};
};

// The literal scan: an attempt at every place from point in the scan's order, up to
// the scan limit, each matching when the pattern's characters follow it (a match may
// end with the last line's end, never cross the header). Retrying every attempt from
// its start would cost the pattern's length at each place when the text repeats the
// pattern's beginning (as yanked copies do); the matched prefix is carried over
// instead (Knuth-Morris-Pratt), so each character is stepped over once. The first
// match to end is the first to start, as all have one length.
int find_literal_in(const unsigned char* pattern, int direction, int placement) {
    const FoldTable fold(in_exact_mode());
    unsigned char want[STRING_SIZE];
    int16_t fallback[STRING_SIZE];  // the longest proper prefix that ends each prefix
    int32_t length = 0;
    while (pattern[length] && length < STRING_SIZE - 1) {
        want[length] = fold.to[pattern[length]];
        ++length;
    }
    fallback[0] = 0;
    for (int32_t k = 1, q = 0; k < length; ++k) {
        while (q > 0 && want[k] != want[q]) q = fallback[q - 1];
        if (want[k] == want[q]) ++q;
        fallback[k] = int16_t(q);
    }
    const bool forward = direction == DIRECTION_FORWARD;
    FirstCharacterFinder first(want[0], in_exact_mode());
    ScanPosition position{current_window->point_line, current_window->point_offset};
    int64_t index = 0;   // characters stepped over
    int64_t limit = -1;  // the index of the scan limit, once reached
    int32_t q = 0;       // pattern characters matched by the last ones stepped over
    for (;;) {
        // Past the limit only an attempt started before it may go on.
        if (limit >= 0 && (q == 0 || index - q >= limit)) return FALSE;
        // Inside a line: the text itself, and while nothing is matched, only the
        // places where the pattern's first character stands.
        const unsigned char* text = position.line->text();
        const int32_t line_length = position.line->length;
        first.new_line(text, line_length);
        int32_t i = position.offset;
        for (;;) {
            if (forward ? i >= line_length : i <= 0) break;
            if (q == 0) {
                i = forward ? first.next(i) : first.previous(i);
                if (forward ? i >= line_length : i <= 0) break;
            }
            const unsigned char c = fold.to[forward ? text[i++] : text[--i]];
            while (q > 0 && c != want[q]) q = fallback[q - 1];
            if (c == want[q]) ++q;
            if (q == length) break;
        }
        index += forward ? i - position.offset : position.offset - i;
        position.offset = i;
        if (q == length) break;
        // A line end: the step onto the next line, where a long scan may end the session.
        host::safe_point();
        if (limit < 0 && at_scan_limit(position, direction)) limit = index;
        if (limit >= 0 && (q == 0 || index - q >= limit)) return FALSE;
        const int c = step_char(position, direction);
        ++index;
        if (c == NO_CHARACTER) {
            q = 0;
            continue;
        }
        while (q > 0 && fold.to[c] != want[q]) q = fallback[q - 1];
        if (fold.to[c] == want[q]) ++q;
        if (q == length) break;
    }
    // The match's start: its characters stepped back over.
    ScanPosition start = position;
    const int back = forward ? DIRECTION_REVERSE : DIRECTION_FORWARD;
    for (int32_t k = 0; k < length; ++k) step_char(start, back);
    place_after_match(start, position, length, direction, placement);
    return TRUE;
}

// The scan loop shared by the search and hunt commands.
int scan_repeatedly(int n, int direction, int placement) {
    const bool magic_buffer = current_buffer->modes & MODE_MAGIC;
    // An empty compiled form means the pattern was changed without being compiled, so it is built
    // here before the matcher can read it.
    if (magic_buffer && compiled_pattern_empty() && !compile_pattern()) return FALSE;
    const bool through_matcher = magic_buffer && pattern_has_magic;
    const bool forward = direction == DIRECTION_FORWARD;
    int status;
    // At least one scan runs, even for a count of 0. Each scan continues from where the previous
    // one left point, so literal matches do not overlap: "aa" twice in "aaaa" gives offsets 0 to
    // 2, then 2 to 4.
    do {
        status = through_matcher
                     ? find_pattern(forward ? compiled_pattern : compiled_pattern_reversed, direction, placement)
                     : find_literal(forward ? search_pattern : reversed_pattern, direction, placement);
    } while (status == TRUE && --n > 0);
    if (status != TRUE) {
        message_write("Not found");
        return FALSE;
    }
    // Only the final match is copied, not the ones passed over on the way.
    remember_match();
    return TRUE;
}

int hunt(int n, int direction, int placement) {
    // Tested here because an empty pattern would otherwise be reported as not found.
    if (search_pattern[0] == '\0') {
        message_write("No pattern set");
        return FALSE;
    }
    return scan_repeatedly(n, direction, placement);
}

}  // namespace

char* match_text = no_match_text;

int search_forward(int f, int n) {
    // Handing over before the prompt means the user is asked once, with the prompt of the
    // direction really searched.
    if (n < 0) return search_reverse(f, opposite_count(int16_t(n)));
    const int status = prompt_for_pattern("Search", search_pattern, TRUE);
    if (status != TRUE) return status;
    // Point goes past the match, so a repeated forward search starts beyond it.
    return scan_repeatedly(n, DIRECTION_FORWARD, PLACEMENT_END);
}

int search_reverse(int f, int n) {
    if (n < 0) return search_forward(f, opposite_count(int16_t(n)));
    const int status = prompt_for_pattern("Reverse search", search_pattern, TRUE);
    if (status != TRUE) return status;
    return scan_repeatedly(n, DIRECTION_REVERSE, PLACEMENT_START);
}

int hunt_forward(int f, int n) {
    if (n < 0) return hunt_backward(f, opposite_count(int16_t(n)));
    return hunt(n, DIRECTION_FORWARD, PLACEMENT_END);
}

int hunt_backward(int f, int n) {
    if (n < 0) return hunt_forward(f, opposite_count(int16_t(n)));
    return hunt(n, DIRECTION_REVERSE, PLACEMENT_START);
}

int prompt_for_pattern(const char* prompt, char* target, int search) {
    // The prompt text, " [", the old text (at most 64 + 2 bytes), "]<META>: ".
    char shown[66];
    make_printable(target, shown, 64);
    // The fixed pieces add 2 and 9 characters, which the spare 16 bytes cover.
    char prompt_line[STRING_SIZE + sizeof shown + 16];
    copy_bounded_string(prompt_line, prompt, STRING_SIZE - 1);
    std::strcat(prompt_line, " [");
    std::strcat(prompt_line, shown);
    std::strcat(prompt_line, "]<META>: ");

    char answer[STRING_SIZE];
    answer[0] = '\0';
    int status = reply_line_until(prompt_line, answer, STRING_SIZE, meta_key);
    if (status == ABORTED) return ABORTED;
    // Keeping the old text returns before the derived patterns are rebuilt, so they must already
    // be in step with it.
    if (status == FALSE) return target[0] != '\0' ? TRUE : FALSE;
    copy_bounded_string(target, answer, STRING_SIZE - 1);
    if (!search) return TRUE;
    // The lines from here on read search_pattern, not target, so a caller passing search as TRUE
    // must also pass search_pattern as the target.
    match_length = int32_t(std::strlen(search_pattern));
    copy_reversed(reversed_pattern, search_pattern);
    // A pattern that does not compile fails the prompt, and the command stops before scanning,
    // though the new text stays stored.
    if (current_buffer->modes & MODE_MAGIC) return compile_pattern();
    // Without this the form compiled from the previous pattern would be used once MAGIC is
    // switched on.
    clear_compiled_pattern();
    return TRUE;
}

void set_search_pattern(const char* text) {
    copy_bounded_string(search_pattern, text, STRING_SIZE - 1);
    copy_reversed(reversed_pattern, search_pattern);
    // Nothing is compiled here, so a malformed pattern only shows at the next scan in a MAGIC
    // buffer.
    clear_compiled_pattern();
}

int make_printable(const char* source, char* destination, int16_t budget) {
    int remaining = budget;
    // Read as unsigned, so that bytes above 127 are not negative and taken for control characters.
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(source); *s; ++s) {
        const unsigned char c = *s;
        // Tested before the other control characters, which show as a caret and the character with
        // bit 64 flipped: tab (9) gives "^I" (73) and 127 gives "^?" (63).
        if (c == '\n') {
            std::memcpy(destination, "<NL>", 4);
            destination += 4;
            remaining -= 4;
        } else if (c < 32 || c == 127) {
            *destination++ = '^';
            *destination++ = char(c ^ 64);
            remaining -= 2;
        } else if (c == '%') {
            *destination++ = '%';
            *destination++ = '%';
            remaining -= 2;
        } else {
            *destination++ = char(c);
            remaining -= 1;
        }
        // Four is the widest visible form, so going on only with four left keeps within the
        // budget. With a budget of 64 and 4 left, a line end brings the output to 64 bytes, and
        // '$' and the terminator fill bytes 65 and 66.
        if (remaining < 4) {
            *destination++ = '$';
            *destination = '\0';
            return FALSE;
        }
    }
    *destination = '\0';
    return TRUE;
}

// FoldTable applies the same folding to the literal scan; a change to one must be made in the
// other.
int chars_equal(int a, int b) {
    if (!in_exact_mode()) {
        if (a >= 'a' && a <= 'z') a ^= 32;
        if (b >= 'a' && b <= 'z') b ^= 32;
    }
    return a == b ? TRUE : FALSE;
}

int step_char(ScanPosition& position, int direction) {
    Line* const header = current_buffer->header;
    if (direction == DIRECTION_FORWARD) {
        // An empty line meets this test at offset 0, so it yields just its line end.
        if (position.offset == position.line->length) {
            // The header line holds no line end of its own: off it there is nothing.
            const bool off_header = position.line == header;
            position.line = position.line->next;
            position.offset = 0;
            return off_header ? NO_CHARACTER : '\n';
        }
        // Text bytes are unsigned, so a character is 0 to 255 and cannot be confused with
        // NO_CHARACTER.
        return position.line->text()[position.offset++];
    }
    if (position.offset == 0) {
        // Going back, the line being entered decides, where going forward it is the line being
        // left; both mark the same border between header and first line. Stepping back from the
        // header gives the last line's '\n'.
        const bool onto_header = position.line->prev == header;
        position.line = position.line->prev;
        position.offset = position.line->length;
        return onto_header ? NO_CHARACTER : '\n';
    }
    return position.line->text()[--position.offset];
}

// The forward limit lies before the last line's end, so that line end can finish a literal match
// but not start one. An empty buffer, with the header linked to itself, is at the limit both ways.
int at_scan_limit(const ScanPosition& position, int direction) {
    Line* const header = current_buffer->header;
    if (direction == DIRECTION_FORWARD)
        return position.offset == position.line->length && position.line->next == header ? TRUE : FALSE;
    return position.offset == 0 && position.line->prev == header ? TRUE : FALSE;
}

int find_literal(const char* pattern, int direction, int placement) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    if (*p == '\0') return FALSE;
    return find_literal_in(p, direction, placement);
}

void place_after_match(const ScanPosition& attempt_start, const ScanPosition& attempt_end,
                       int32_t length, int direction, int placement) {
    const bool forward = direction == DIRECTION_FORWARD;
    const ScanPosition& first = forward ? attempt_start : attempt_end;
    const ScanPosition& after = forward ? attempt_end : attempt_start;
    match_length = length;
    match_start_line = first.line;
    match_start_offset = first.offset;
    const ScanPosition& point = placement == PLACEMENT_START ? first : after;
    current_window->point_line = point.line;
    current_window->point_offset = point.offset;
    current_window->update_flags |= UPDATE_MOVED;
}

void remember_match() {
    // Released first, so each early return below leaves the empty string and not the text of an
    // older match.
    release_match_text();
    if (!match_start_line || match_length < 0) return;
    char* copy = static_cast<char*>(host::current().allocate(size_t(match_length) + 1));
    if (!copy) return;
    ScanPosition p{match_start_line, match_start_offset};
    int32_t done = 0;
    // Copies whole runs within a line and steps over line ends singly. A match "ab\ncd" of length
    // 5 takes 2 bytes, then the line end, then 2 more.
    while (done < match_length) {
        const int32_t in_line = p.line->length - p.offset;
        if (in_line > 0) {
            const int32_t take = in_line < match_length - done ? in_line : match_length - done;
            std::memcpy(copy + done, p.line->text() + p.offset, size_t(take));
            done += take;
            p.offset += take;
            continue;
        }
        const int c = step_char(p, DIRECTION_FORWARD);
        // The recorded length can run past the end of the buffer; the copy is then shorter, but
        // still terminated.
        if (c == NO_CHARACTER) break;
        copy[done++] = char(c);
    }
    copy[done] = '\0';
    match_text = copy;
}

void copy_reversed(char* destination, const char* source) {
    const size_t length = std::strlen(source);
    if (destination != source) std::memmove(destination, source, length + 1);
    // Swaps from both ends inwards, which also works when source and destination are the same.
    // Length 5 swaps 0 with 4 and 1 with 3, leaving the middle alone. Testing i + 1 < j keeps j -
    // 1 from wrapping at length 0.
    for (size_t i = 0, j = length; i + 1 < j; ++i, --j) {
        const char t = destination[i];
        destination[i] = destination[j - 1];
        destination[j - 1] = t;
    }
}

void reset_search() {
    clear_compiled_pattern();
    pattern_has_magic = 0;
    search_pattern[0] = '\0';
    reversed_pattern[0] = '\0';
    replacement_text[0] = '\0';
    match_length = 0;
    // With no start line remember_match makes no copy, so an old line pointer is not followed.
    match_start_line = nullptr;
    match_start_offset = 0;
    release_match_text();
}
