#include "search/replace.h"

#include <cstring>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "host/host.h"
#include "keys/key_reader.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "search/pattern.h"
#include "search/search.h"

namespace {

constexpr char HELP_LINE[] = "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: ";

// The pattern and the replacement in the question are cut to this budget.
constexpr int16_t QUERY_BUDGET = 42;

enum ScanResult { SCAN_FOUND, SCAN_NOT_FOUND, SCAN_BAD_PATTERN };

void put_point(Line* line, int32_t offset) {
    current_window->point_line = line;
    current_window->point_offset = offset;
}

bool through_matcher() { return (current_buffer->modes & MODE_MAGIC) && pattern_has_magic; }

// One forward scan from point, which lands on the match's first character.
ScanResult scan_forward() {
    if ((current_buffer->modes & MODE_MAGIC) && compiled_pattern_empty() && !compile_pattern())
        return SCAN_BAD_PATTERN;
    const int found = through_matcher() ? find_pattern(compiled_pattern, DIRECTION_FORWARD, PLACEMENT_START)
                                        : find_literal(search_pattern, DIRECTION_FORWARD, PLACEMENT_START);
    return found == TRUE ? SCAN_FOUND : SCAN_NOT_FOUND;
}

// Whether the matches can be replaced a line at a time (replace_matches_on_line): what
// the scan finds from a position depends only on the text from there on, so scanning
// the old text after a match finds what scanning after its replacement would. Only the
// matches that end inside their line (found_inside) go so; one that takes a line end
// (a class may) goes on its own. Empty matches go so only into a replacement without
// a line end.
bool line_at_a_time(bool replacement_has_line_end) {
    if (!through_matcher()) return std::strchr(search_pattern, '\n') == nullptr;
    bool takes_a_character = false;
    for (const PatternElement* e = compiled_pattern; e->kind != ELEMENT_END; ++e) {
        const uint16_t kind = uint16_t(e->kind & 0xFF);
        if (kind == ELEMENT_LINE_START) return false;  // looks at the offset, which a replacement moves
        if (kind == ELEMENT_LINE_END) continue;
        if (!(e->kind & ELEMENT_CLOSURE)) takes_a_character = true;
    }
    return takes_a_character || !replacement_has_line_end;
}

// Where the scan goes on after a match: its end, or past one more character after an
// empty match, which would be found again there.
int32_t after_match() { return match_start_offset + (match_length > 0 ? match_length : 1); }

// The match a scan has just found starts on line and ends inside it; an empty one has
// a character of the line after it.
bool found_inside(const Line* line) { return current_window->point_line == line && after_match() <= line->length; }

// A heap copy of length characters from a position on, a line end as '\n'; null when
// the heap is exhausted.
char* copy_text_at(Line* line, int32_t offset, int32_t length) {
    char* copy = static_cast<char*>(host::current().allocate(size_t(length) + 1));
    if (!copy) return nullptr;
    ScanPosition p{line, offset};
    for (int32_t i = 0; i < length; ++i) copy[i] = char(step_char(p, DIRECTION_FORWARD));
    copy[length] = '\0';
    return copy;
}

class ReplaceRun {
public:
    ReplaceRun(int query, int f, int n)
        : query_(query != FALSE), limited_(f != FALSE), limit_(n),
          replacement_length_(int32_t(std::strlen(replacement_text))) {
        const size_t pattern_length = std::strlen(search_pattern);
        ends_with_newline_ = pattern_length > 0 && search_pattern[pattern_length - 1] == '\n';
        if (query_) {
            build_query_text();
            note_first_point();
        }
    }
    ~ReplaceRun() { drop_undo_text(); }
    ReplaceRun(const ReplaceRun&) = delete;
    ReplaceRun& operator=(const ReplaceRun&) = delete;

    int run();

private:
    enum Outcome { REPLACE, SKIP, END };

    bool below_limit(int32_t visited) const { return !limited_ || limit_ > visited; }
    void build_query_text();
    void note_first_point();
    void return_to_first_point();
    Outcome ask(int& status);
    int replace_match(bool& go_on);
    int replace_matches_on_line();
    int replace_matches_on_line_from_the_end(int32_t count);
    int undo();
    void drop_undo_text() {
        if (undo_text_) host::current().release(undo_text_);
        undo_text_ = nullptr;
    }

    bool query_;
    bool limited_;
    int32_t limit_;
    int32_t replacement_length_;
    bool ends_with_newline_ = false;
    bool match_on_last_line_ = false;
    int32_t visited_ = 0;
    int32_t substitutions_ = 0;
    char query_text_[STRING_SIZE] = {};

    // The first point as a line number and offset: replacements only happen after it,
    // so they never change the lines before it nor its offset, while its own line may
    // be replaced by a larger one or split. The end of the buffer is the header line,
    // which never goes.
    bool first_at_end_ = false;
    int32_t first_line_index_ = 0;
    int32_t first_offset_ = 0;

    // The latest replacement made while asking, for the undo: where point stood after
    // it and the text it replaced.
    bool has_last_end_ = false;
    Line* last_end_line_ = nullptr;
    int32_t last_end_offset_ = 0;
    char* undo_text_ = nullptr;
    int32_t undo_length_ = 0;
};

void ReplaceRun::build_query_text() {
    // make_printable doubles '%', so the question is a safe message format.
    char pattern[QUERY_BUDGET + 2];
    char replacement[QUERY_BUDGET + 2];
    make_printable(search_pattern, pattern, QUERY_BUDGET);
    make_printable(replacement_text, replacement, QUERY_BUDGET);
    std::strcpy(query_text_, "Replace '");
    std::strcat(query_text_, pattern);
    std::strcat(query_text_, "' with '");
    std::strcat(query_text_, replacement);
    std::strcat(query_text_, "'? ");
}

void ReplaceRun::note_first_point() {
    Line* const header = current_buffer->header;
    first_offset_ = current_window->point_offset;
    first_at_end_ = current_window->point_line == header;
    first_line_index_ = 0;
    for (Line* l = header->next; l != current_window->point_line && l != header; l = l->next) ++first_line_index_;
}

void ReplaceRun::return_to_first_point() {
    Line* const header = current_buffer->header;
    Line* line = header;
    if (!first_at_end_) {
        line = header->next;
        for (int32_t i = 0; i < first_line_index_ && line != header; ++i) line = line->next;
    }
    put_point(line, line == header ? 0 : (first_offset_ < line->length ? first_offset_ : line->length));
    current_window->update_flags |= UPDATE_MOVED;
}

int ReplaceRun::run() {
    int status = TRUE;
    bool checked_lines = false;
    bool line_batches = false;
    bool under_way = false;
    for (;;) {
        host::safe_point();  // between replacements
        if (!below_limit(visited_)) break;
        if (ends_with_newline_ && match_on_last_line_) break;
        // A run passes over the buffer once. Point on the header line after a
        // replacement is the end of the buffer, from where a scan would go round to the
        // top and find text already passed, or the replacement itself, for ever; only a
        // run started there scans from the top.
        if (under_way && current_window->point_line == current_buffer->header) break;
        under_way = true;
        const ScanResult found = scan_forward();
        if (found == SCAN_BAD_PATTERN) return FALSE;
        if (found == SCAN_NOT_FOUND) break;
        if (!checked_lines) {
            // Asked once the pattern is compiled; it does not change during the run.
            line_batches = line_at_a_time(std::memchr(replacement_text, '\n', size_t(replacement_length_)));
            checked_lines = true;
        }
        if (!query_ && line_batches && found_inside(current_window->point_line)) {
            status = replace_matches_on_line();
            if (status != TRUE) return status;
            continue;
        }
        ++visited_;
        match_on_last_line_ = current_window->point_line->next == current_buffer->header;
        if (query_) {
            const Outcome outcome = ask(status);
            if (outcome == END) return status;
            if (outcome == SKIP) {
                // Only fails for an empty match at the end of the buffer, which the
                // next scan would find again.
                if (forward_character(FALSE, 1) != TRUE) break;
                continue;
            }
        }
        bool go_on = true;
        status = replace_match(go_on);
        if (status != TRUE) return status;
        if (!go_on) break;
    }
    message_write("%D substitutions", substitutions_);
    return TRUE;
}

ReplaceRun::Outcome ReplaceRun::ask(int& status) {
    // A pending full redraw would clear the question before it was read.
    update_display(TRUE);
    message_write(query_text_);
    for (;;) {
        update_display(TRUE);
        const uint16_t c = read_raw_key();
        // An extended key is no answer, nor is its scan code, which could look like one.
        if (c == 0) read_raw_key();
        message_write("");
        switch (c) {
        case 7:
            message_write("Aborted!");
            status = FALSE;
            return END;
        case ' ':
        case 'y':
            remember_match();
            drop_undo_text();
            undo_text_ = copy_text_at(match_start_line, match_start_offset, match_length);
            undo_length_ = match_length;
            return REPLACE;
        case '!':
            query_ = false;
            return REPLACE;
        case 'n':
            return SKIP;
        case '.':
            return_to_first_point();
            message_write("Aborted!");
            status = FALSE;
            return END;
        case 'u':
            if (!has_last_end_) {
                terminal.beep();
            } else {
                status = undo();
                if (status != TRUE) return END;
            }
            message_write(query_text_);
            break;
        case '?':
            message_write(HELP_LINE);
            break;
        default:
            terminal.beep();
            message_write(HELP_LINE);
            break;
        }
    }
}

int ReplaceRun::replace_match(bool& go_on) {
    const bool empty = match_length == 0;
    const int status = replace_at_point(match_length, replacement_text, replacement_length_);
    if (status != TRUE) return status;
    // The matched text is gone; its line may have gone with it.
    match_start_line = nullptr;
    if (query_) {
        last_end_line_ = current_window->point_line;
        last_end_offset_ = current_window->point_offset;
        // Without a copy of the old text there is nothing to undo with.
        has_last_end_ = undo_text_ != nullptr;
    }
    ++substitutions_;
    if (empty) {
        // The next scan would find the same empty match again: move on one character,
        // and stop where there is none left.
        ScanPosition p{current_window->point_line, current_window->point_offset};
        if (p.line == current_buffer->header || at_scan_limit(p, DIRECTION_FORWARD)) go_on = false;
        else forward_character(FALSE, 1);
    }
    return TRUE;
}

// The points of the other windows and every mark on a line replaced a line at a time
// (replace_matches_on_line) follow the pass so that each ends where the primitives
// would put it if the matches were replaced one after another: a place before a match
// or at its first character stays before its replacement, a place inside a match or at
// its end goes after it. The old text from read on is being moved to write, and the
// match at start takes length characters. Places up to read are settled already (they
// are never beyond write, which never passes read); those from there to the match's end
// are settled now.
void settle_places(Line* line, int32_t read, int32_t write, int32_t start, int32_t length,
                   int32_t replacement_length) {
    const auto settle = [&](int32_t& offset) {
        if (offset <= read) return;
        if (offset <= start) offset = write + (offset - read);
        else if (offset <= start + length) offset = write + (start - read) + replacement_length;
    };
    for_each_window([&](Window* w) {
        if (w->buffer != current_buffer) return;
        if (w != current_window && w->point_line == line) settle(w->point_offset);
        if (w->mark_line == line) settle(w->mark_offset);
    });
}

// One match after another, a replacement that starts with a line end takes a place
// inside a match (or, when it is nothing but line ends, at its start) to the text after
// it, which is where the next match starts when the two are adjacent, and that match's
// replacement then moves the place again. Replaced from the last, that next match is
// gone before the place gets there, so such a place is moved first to the match it
// would reach: the start of the next one, as far along a run of adjacent matches as it
// goes. places holds each match's start and length, in order.
void carry_over_adjacent_matches(Line* line, const int32_t* places, int32_t count, bool only_line_ends) {
    if (replacement_text[0] != '\n') return;
    const auto carry = [&](int32_t& offset) {
        // The last match that starts at or before the place.
        int32_t low = 0;
        int32_t high = count;
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (places[2 * middle] <= offset) low = middle + 1;
            else high = middle;
        }
        for (int32_t i = low - 1; i >= 0 && i + 1 < count; ++i) {
            const int32_t start = places[2 * i];
            const int32_t end = start + places[2 * i + 1];
            const bool moves_on = (offset > start && offset < end) || (offset == start && only_line_ends);
            if (!moves_on || places[2 * (i + 1)] != end) return;
            offset = end;
        }
    };
    for_each_window([&](Window* w) {
        if (w->buffer != current_buffer) return;
        if (w != current_window && w->point_line == line) carry(w->point_offset);
        if (w->mark_line == line) carry(w->mark_offset);
    });
}

// Every match on point's line, from the one point is on, replaced in one pass over the
// line: its tail moves once, not once per match, so a long line with many matches costs
// time in its length. A first scan over the old text counts the matches and the room
// they need; room for the worst moment is made at the first match, and a second scan
// copies the text between the matches and the replacements to the left, always writing
// behind the old text that is still to be read; the room left over is deleted. The
// insertion of the room and that deletion move the other places on the line as any
// insertion and deletion do; settle_places moves them through the pass in between.
int ReplaceRun::replace_matches_on_line() {
    Line* line = current_window->point_line;
    const int32_t first = current_window->point_offset;
    int32_t count = 0;
    int64_t growth = 0;
    int64_t room = 0;
    for (;;) {
        ++count;
        growth += int64_t(replacement_length_) - match_length;
        if (growth > room) room = growth;
        if (!below_limit(visited_ + count)) break;
        put_point(line, after_match());
        if (scan_forward() != SCAN_FOUND || !found_inside(line)) break;
    }
    put_point(line, first);
    if (std::memchr(replacement_text, '\n', size_t(replacement_length_)))
        return replace_matches_on_line_from_the_end(count);
    if (room > int64_t(LINE_MAX_CAPACITY) - line->length) {
        put_point(line, first);
        message_write("%%Out of memory while inserting");
        return FALSE;
    }
    put_point(line, first);
    if (room > 0) {
        if (insert_chars(int32_t(room), ' ') != TRUE) {
            message_write("%%Out of memory while inserting");
            return FALSE;
        }
        line = current_window->point_line;  // perhaps a larger record now
    }
    int32_t write = first;
    int32_t read = first + int32_t(room);
    bool last_empty = false;
    // The line holds blanks between write and read until the pass is over.
    host::SafePointsHeld half_moved;
    for (int32_t i = 0; i < count; ++i) {
        put_point(line, read + (last_empty ? 1 : 0));
        // The text from read on is the old text the first scan went through.
        if (scan_forward() != SCAN_FOUND || !found_inside(line)) break;
        const int32_t start = match_start_offset;
        settle_places(line, read, write, start, match_length, replacement_length_);
        unsigned char* text = line->text();
        std::memmove(text + write, text + read, size_t(start - read));
        write += start - read;
        std::memcpy(text + write, replacement_text, size_t(replacement_length_));
        write += replacement_length_;
        read = start + match_length;
        last_empty = match_length == 0;
        ++visited_;
        ++substitutions_;
    }
    note_buffer_change(UPDATE_LINE);
    put_point(line, write);
    if (read > write && delete_chars(read - write, FALSE) != TRUE) {
        message_write("%%ERROR while deleting");
        return FALSE;
    }
    // As after an empty match replaced on its own: on past the character after it.
    if (last_empty) put_point(line, write + 1);
    match_start_line = nullptr;
    return TRUE;
}

// The count matches on point's line from point on, replaced by a text that holds line
// ends. Each replacement splits the line, and a split costs what follows it on the
// line, so the matches are replaced from the last to the first: what follows each is
// then only the text up to the next match. Every place on the line goes where
// replacing the matches one after another from the first would put it, since each
// replacement is made by the same primitives on the same text around it (once the
// places that would pass from a match on to the next are moved there); point ends
// after the last replacement, as then. Without memory for the matches' places they
// are replaced one at a time from the first.
int ReplaceRun::replace_matches_on_line_from_the_end(int32_t count) {
    Line* line = current_window->point_line;
    auto* places = static_cast<int32_t*>(host::current().allocate(2 * sizeof(int32_t) * size_t(count)));
    if (!places) count = 1;
    for (int32_t i = 0; i < count; ++i) {
        if (scan_forward() != SCAN_FOUND || !found_inside(line)) {
            count = i;
            break;
        }
        if (!places) break;
        places[2 * i] = match_start_offset;
        places[2 * i + 1] = match_length;
        put_point(line, match_start_offset + match_length);
    }
    int32_t line_ends = 0;
    int32_t after_last_end = 0;  // the characters of the replacement after its last line end
    for (int32_t k = 0; k < replacement_length_; ++k) {
        ++after_last_end;
        if (replacement_text[k] == '\n') {
            ++line_ends;
            after_last_end = 0;
        }
    }
    if (places) carry_over_adjacent_matches(line, places, count, line_ends == replacement_length_);
    int status = TRUE;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (places) put_point(line, places[2 * i]);
        status = replace_at_point(places ? places[2 * i + 1] : match_length, replacement_text, replacement_length_);
        if (status != TRUE) break;
        ++visited_;
        ++substitutions_;
        // The text before the match stays on the line that the replacement's first
        // line end ends, perhaps in another record now.
        line = current_window->point_line;
        for (int32_t k = 0; k < line_ends; ++k) line = line->prev;
    }
    if (places) host::current().release(places);
    if (status != TRUE) return status;
    for (int32_t k = 0; k < count * line_ends; ++k) line = line->next;
    put_point(line, after_last_end);
    match_start_line = nullptr;
    return TRUE;
}

int ReplaceRun::undo() {
    put_point(last_end_line_, last_end_offset_);
    has_last_end_ = false;
    backward_character(FALSE, replacement_length_);
    const int status = replace_at_point(replacement_length_, undo_text_, undo_length_);
    if (status != TRUE) return status;
    --substitutions_;
    backward_character(FALSE, undo_length_);
    match_start_line = current_window->point_line;
    match_start_offset = current_window->point_offset;
    match_length = undo_length_;
    current_window->update_flags |= UPDATE_MOVED;
    return TRUE;
}

}  // namespace

int replace_at_point(int32_t count, const char* text, int32_t length) {
    // Between the insertion and the deletion the buffer holds both texts.
    host::SafePointsHeld whole_replacement;
    int32_t inserted = 0;
    if (insert_text(text, length, inserted) != TRUE) {
        if (inserted > 0 && backward_character(FALSE, inserted) == TRUE) delete_chars(inserted, FALSE);
        message_write("%%Out of memory while inserting");
        return FALSE;
    }
    if (delete_chars(count, FALSE) != TRUE) {
        message_write("%%ERROR while deleting");
        return FALSE;
    }
    return TRUE;
}

int run_replace(int query, int f, int n) {
    if (current_buffer->modes & MODE_VIEW) return refuse_in_view_mode();
    if (f && n < 0) return FALSE;
    int status = prompt_for_pattern(query ? "Query replace" : "Replace", search_pattern, TRUE);
    if (status != TRUE) return status;
    // An empty answer with no old replacement replaces by nothing.
    status = prompt_for_pattern("with", replacement_text, FALSE);
    if (status == ABORTED) return ABORTED;
    ReplaceRun run(query, f, n);
    return run.run();
}

int replace_string(int f, int n) { return run_replace(FALSE, f, n); }

int query_replace_string(int f, int n) { return run_replace(TRUE, f, n); }
