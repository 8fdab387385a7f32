#include "search/pattern.h"

#include <cstring>
#include <utility>

#include "core/heap.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "host/host.h"
#include "screen/message_line.h"

PatternElement compiled_pattern[PATTERN_ELEMENTS];
PatternElement compiled_pattern_reversed[PATTERN_ELEMENTS];
int16_t pattern_has_magic = 0;

namespace {

inline uint16_t base_kind(uint16_t kind) { return uint16_t(kind & 0xFF); }
inline bool is_class_kind(uint16_t kind) {
    return base_kind(kind) == ELEMENT_CLASS || base_kind(kind) == ELEMENT_NOT_CLASS;
}
inline bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void free_class_map(uint8_t* map) {
    if (map) host::current().release(map);
}

// Drops everything a failed compile built: the maps of the first `built` elements
// (the failing class has freed its own), and leaves both arrays empty.
void abandon_compile(int built) {
    for (int i = 0; i < built; ++i)
        if (is_class_kind(compiled_pattern[i].kind)) free_class_map(compiled_pattern[i].value.map);
    compiled_pattern[0] = PatternElement{};
    compiled_pattern_reversed[0] = PatternElement{};
    pattern_has_magic = 0;
}

int class_fails(const char* message, PatternElement& element) {
    message_write(message);
    free_class_map(element.value.map);
    element = PatternElement{};
    return FALSE;
}

// Closure states already entered. A closure entered at a position either ends the
// whole match there or fails, and which depends on nothing but the element and the
// position; so a (closure, position) pair entered a second time within one scan can
// only fail again. The repetition passes through a state at every position its run
// covers, and each of those is marked too: a later attempt whose run reaches a marked
// position stops there, since every give-back from that point on was tried already.
// So each pair costs once per scan, and a scan costs the text it passes times the
// pattern's length, whatever the closures and however long the line.
//
// One bitmap per line the scan reaches (a match crosses into other lines only through
// elements that take a line end, so there are few at a time), position-major, over
// the positions the scan has touched only: it starts in the map itself and doubles,
// the way the scan goes, as the scan passes more text, so a scan that finds a match
// soon (as each of a replace's many scans does) sets up next to nothing, however long
// the line. Without memory for a larger bitmap the scan goes on without remembering
// there, which only costs time.
class VisitedStates {
public:
    // Left as they are until a scan takes them: only the maps a scan uses are set up.
    class Map {
    public:
        // Marks the state entered; true when it was entered before.
        bool enter(int32_t offset, int closure) {
            if ((offset < low_ || offset >= high_) && (starved_ || !cover(offset))) return false;
            const size_t bit = size_t(offset - low_) * size_t(closures_) + size_t(closure);
            uint8_t* bits = storage();
            const uint8_t mask = uint8_t(1u << (bit & 7));
            if (bits[bit >> 3] & mask) return true;
            bits[bit >> 3] = uint8_t(bits[bit >> 3] | mask);
            return false;
        }

    private:
        friend class VisitedStates;
        static constexpr int32_t INLINE_BYTES = 64;

        uint8_t* storage() { return heap_ ? heap_ : inline_; }
        size_t bytes_for(int64_t positions) const { return size_t((positions * closures_ + 7) >> 3); }
        void start(const Line* line, int closures, bool forward) {
            line_ = line;
            last_position_ = line->length;
            low_ = high_ = 0;
            starved_ = false;
            closures_ = closures;
            forward_ = forward;
        }
        // Widens the positions covered to take offset: at least twice as many as
        // before, the new ones on the side the scan goes to.
        bool cover(int32_t offset) {
            const int64_t span = high_ - low_;
            int64_t low = span ? (offset < low_ ? offset : low_) : offset;
            int64_t high = span ? (offset >= high_ ? offset + 1 : high_) : offset + 1;
            const int64_t least = span ? 2 * span : int64_t(INLINE_BYTES) * 8 / closures_;
            // low starts a byte of positions, so that moving the old bits is a byte copy.
            if (forward_) {
                low &= ~int64_t(7);
                if (high - low < least) high = low + least;
            } else {
                if (high - low < least) low = high - least;
                if (low < 0) low = 0;
                low = (low + 7) & ~int64_t(7);
                if (low > offset) low = offset & ~int32_t(7);
            }
            if (high > int64_t(last_position_) + 1) high = int64_t(last_position_) + 1;
            const size_t bytes = bytes_for(high - low);
            const size_t old_bytes = span ? bytes_for(span) : 0;
            const size_t shift = span ? size_t((low_ - low) >> 3) * size_t(closures_) : 0;
            uint8_t* old = storage();
            uint8_t* target = old;
            if (bytes > (heap_ ? heap_capacity_ : size_t(INLINE_BYTES))) {
                target = static_cast<uint8_t*>(host::current().allocate(bytes));
                if (!target) {
                    starved_ = true;  // not asked again on this line
                    return false;
                }
            }
            if (old_bytes) std::memmove(target + shift, old, old_bytes);
            std::memset(target, 0, shift);
            std::memset(target + shift + old_bytes, 0, bytes - shift - old_bytes);
            if (target != old) {
                if (heap_) host::current().release(heap_);
                heap_ = target;
                heap_capacity_ = bytes;
            }
            low_ = int32_t(low);
            high_ = int32_t(high);
            return true;
        }

        const Line* line_;
        int32_t last_position_;  // the line's end
        int32_t low_, high_;     // the positions covered; none when equal
        int closures_;
        bool forward_;
        bool starved_;  // a larger bitmap could not be had
        uint8_t* heap_;  // once the bits outgrow inline_; kept for the next line
        size_t heap_capacity_;
        uint8_t inline_[INLINE_BYTES];
    };

    VisitedStates(int closures, int direction) : closures_(closures), forward_(direction == DIRECTION_FORWARD) {}
    ~VisitedStates() {
        for (int i = 0; i < prepared_; ++i)
            if (maps_[i].heap_) host::current().release(maps_[i].heap_);
    }
    VisitedStates(const VisitedStates&) = delete;
    VisitedStates& operator=(const VisitedStates&) = delete;

    Map* map_for(const Line* line) {
        if (last_ && last_->line_ == line) return last_;
        for (int i = 0; i < used_; ++i)
            if (maps_[i].line_ == line) return last_ = &maps_[i];
        // More lines than a match can reach at once: start afresh.
        if (used_ == MAPS) forget_all();
        Map* free_map = &maps_[used_];
        if (used_ == prepared_) {
            free_map->heap_ = nullptr;
            free_map->heap_capacity_ = 0;
            ++prepared_;
        }
        free_map->start(line, closures_, forward_);
        ++used_;
        return last_ = free_map;
    }
    // The scan has left the line for good. The maps in use stay at the front; a map
    // keeps its storage for the next line.
    void forget(const Line* line) {
        for (int i = 0; i < used_; ++i) {
            if (maps_[i].line_ != line) continue;
            maps_[i].line_ = nullptr;
            std::swap(maps_[i], maps_[--used_]);
            break;
        }
        last_ = nullptr;
    }

private:
    static constexpr int MAPS = PATTERN_ELEMENTS + 1;
    void forget_all() {
        for (int i = 0; i < used_; ++i) maps_[i].line_ = nullptr;
        used_ = 0;
        last_ = nullptr;
    }
    int closures_;
    bool forward_;
    Map maps_[MAPS];
    int prepared_ = 0;  // the maps whose storage fields are set
    int used_ = 0;
    Map* last_ = nullptr;
};

// What the matcher asks of each element of an array: its test as a table of the 256
// characters, whether it takes a character, and its number among the closures.
struct ElementTables {
    bool takes[PATTERN_ELEMENTS][256];
    bool consumes[PATTERN_ELEMENTS];
    int closure_number[PATTERN_ELEMENTS];
    int closures;

    // By the current buffer's EXACT mode, as element_matches tests.
    void build(const PatternElement* elements) {
        closures = 0;
        int i = 0;
        for (; elements[i].kind != ELEMENT_END; ++i) {
            const uint16_t kind = base_kind(elements[i].kind);
            consumes[i] = kind == ELEMENT_CHAR || kind == ELEMENT_ANY || kind == ELEMENT_CLASS ||
                          kind == ELEMENT_NOT_CLASS;
            if (consumes[i])
                for (int c = 0; c < 256; ++c) takes[i][c] = element_matches(c, elements[i]);
            closure_number[i] = elements[i].kind & ELEMENT_CLOSURE ? closures++ : 0;
        }
        consumes[i] = false;
    }
};

// The tables of compiled_pattern and of its reversed copy, made by the first scan
// after a compile (again when the EXACT mode it was made for has changed), so that a
// scan, which a replace makes for every match, finds them made. They go with the
// compiled pattern.
struct CompiledTables {
    bool made = false;
    bool exact = false;
    ElementTables forward;
    ElementTables reversed;
};
CompiledTables compiled_tables;

void drop_compiled_tables() { compiled_tables.made = false; }

// The tables of the compiled arrays; null for any other array.
const ElementTables* compiled_tables_for(const PatternElement* elements) {
    if (elements != compiled_pattern && elements != compiled_pattern_reversed) return nullptr;
    const bool exact = current_buffer->modes & MODE_EXACT;
    if (!compiled_tables.made || compiled_tables.exact != exact) {
        compiled_tables.forward.build(compiled_pattern);
        compiled_tables.reversed.build(compiled_pattern_reversed);
        compiled_tables.made = true;
        compiled_tables.exact = exact;
    }
    return elements == compiled_pattern ? &compiled_tables.forward : &compiled_tables.reversed;
}

// The backtracking matcher over one element array and its tables; steps inside a line
// read the text directly, and only line ends go through step_char. Every shortcut here
// ends where the plain rule would: a closure's run is measured in place instead of
// stepping one character past it and back, a give-back whose next character the
// following element cannot take is not tried, since that try would fail at once, and
// a closure state entered before is not entered again (VisitedStates).
class Matcher {
public:
    Matcher(const PatternElement* elements, const ElementTables& tables, int direction, VisitedStates& visited)
        : base_(elements), tables_(tables), direction_(direction), visited_(visited) {}

    // The first element takes one character, and c is not one it takes.
    bool first_refuses(int c) const {
        return tables_.consumes[0] && !(base_[0].kind & ELEMENT_CLOSURE) && !tables_.takes[0][c];
    }

    // Matches base_[first..] from position; on success position is the match's end
    // and length grows by the characters matched.
    bool match(int first, ScanPosition& position, int32_t& length) const {
        const bool forward = direction_ == DIRECTION_FORWARD;
        int32_t matched = 0;
        for (int i = first;; ++i) {
            const PatternElement& e = base_[i];
            const uint16_t kind = base_kind(e.kind);
            if (kind == ELEMENT_END) break;
            // The anchors take no character. Stepping over a line end and back, as a
            // trailing anchor of the array does, ends where this test looks.
            if (kind == ELEMENT_LINE_START) {
                if (position.offset != 0) return false;
                continue;
            }
            if (kind == ELEMENT_LINE_END) {
                if (position.offset != position.line->length) return false;
                continue;
            }
            const bool* takes = tables_.takes[i];
            const unsigned char* text = position.line->text();
            const int32_t line_length = position.line->length;
            if (e.kind & ELEMENT_CLOSURE) {
                // As many as possible, never across a line end; then give them back
                // one at a time until the rest matches. The run stops early at a
                // state entered before: the give-backs from there on have all failed.
                const int32_t start = position.offset;
                int32_t end = start;
                VisitedStates::Map* map = visited_.map_for(position.line);
                const int number = tables_.closure_number[i];
                if (map->enter(start, number)) return false;
                if (forward)
                    while (end < line_length && text[end] != '\n' && takes[text[end]] && !map->enter(end + 1, number))
                        ++end;
                else
                    while (end > 0 && text[end - 1] != '\n' && takes[text[end - 1]] && !map->enter(end - 1, number))
                        --end;
                const bool next_consumes = tables_.consumes[i + 1] && !(base_[i + 1].kind & ELEMENT_CLOSURE);
                const bool* next_takes = tables_.takes[i + 1];
                for (int32_t count = forward ? end - start : start - end;; --count) {
                    position.offset = forward ? start + count : start - count;
                    bool worth_trying = true;
                    if (next_consumes) {
                        if (forward && position.offset < line_length)
                            worth_trying = next_takes[text[position.offset]];
                        else if (!forward && position.offset > 0)
                            worth_trying = next_takes[text[position.offset - 1]];
                    }
                    if (worth_trying) {
                        ScanPosition trial = position;
                        int32_t rest = 0;
                        if (match(i + 1, trial, rest)) {
                            position = trial;
                            length += matched + count + rest;
                            return true;
                        }
                    }
                    if (count == 0) return false;
                }
            }
            int c;
            if (forward && position.offset < line_length)
                c = text[position.offset++];
            else if (!forward && position.offset > 0)
                c = text[--position.offset];
            else
                c = step_char(position, direction_);
            if (c == NO_CHARACTER || !takes[c]) return false;
            ++matched;
        }
        length += matched;
        return true;
    }

private:
    const PatternElement* base_;
    const ElementTables& tables_;
    int direction_;
    VisitedStates& visited_;
};

// The tables for an array: the compiled ones' kept, any other's made into own.
const ElementTables& tables_for(const PatternElement* elements, ElementTables& own) {
    if (const ElementTables* kept = compiled_tables_for(elements)) return *kept;
    own.build(elements);
    return own;
}

}  // namespace

uint8_t* new_class_map() {
    void* block = host::current().allocate(CLASS_MAP_SIZE);
    if (!block) return nullptr;
    std::memset(block, 0, CLASS_MAP_SIZE);
    return static_cast<uint8_t*>(block);
}

void class_add_char(int c, uint8_t* map) {
    if (c < 0 || c > 255) return;
    map[c >> 3] = uint8_t(map[c >> 3] | (1 << (c & 7)));
}

int class_has_char(int c, const uint8_t* map) {
    if (c < 0 || c > 255) return FALSE;
    return (map[c >> 3] >> (c & 7)) & 1 ? TRUE : FALSE;
}

// Every member is read only after checking that the pattern has not ended, so an
// unclosed class never reads past the pattern's terminator.
int compile_char_class(const unsigned char*& position, PatternElement& element) {
    const unsigned char* p = position + 1;  // past the '['
    uint8_t* map = new_class_map();
    if (!map) {
        message_write("%%Out of memory");
        element = PatternElement{};
        return FALSE;
    }
    element.kind = ELEMENT_CLASS;
    element.value.map = map;
    if (*p == '^') {
        element.kind = ELEMENT_NOT_CLASS;
        ++p;
    }
    if (*p == '\0') return class_fails("%%Character class not ended", element);
    if (*p == ']') return class_fails("%%No characters in character class", element);
    if (*p == '\\') {
        ++p;
        if (*p == '\0') return class_fails("%%Character class not ended", element);
    }
    int previous = *p++;
    class_add_char(previous, map);
    while (*p != ']') {
        if (*p == '\0') return class_fails("%%Character class not ended", element);
        if (*p == '-') {
            if (p[1] == '\0') return class_fails("%%Character class not ended", element);
            if (p[1] == ']') {
                class_add_char('-', map);
                ++p;
                continue;
            }
            const int last = p[1];
            for (int c = previous + 1; c <= last; ++c) class_add_char(c, map);
            previous = last;
            p += 2;
        } else if (*p == '\\') {
            if (p[1] == '\0') return class_fails("%%Character class not ended", element);
            previous = p[1];
            class_add_char(previous, map);
            p += 2;
        } else {
            previous = *p++;
            class_add_char(previous, map);
        }
    }
    position = p;
    return TRUE;
}

void clear_compiled_pattern() {
    drop_compiled_tables();
    for (const PatternElement* e = compiled_pattern; e->kind != ELEMENT_END; ++e)
        if (is_class_kind(e->kind)) free_class_map(e->value.map);
    compiled_pattern[0] = PatternElement{};
    compiled_pattern_reversed[0] = PatternElement{};
}

int compile_pattern() {
    clear_compiled_pattern();
    pattern_has_magic = 0;
    bool may_repeat = false;
    const unsigned char* const start = reinterpret_cast<const unsigned char*>(search_pattern);
    int count = 0;
    for (const unsigned char* p = start; *p && count < PATTERN_ELEMENTS - 1; ++p) {
        PatternElement& e = compiled_pattern[count];
        const unsigned char c = *p;
        if (c == '[') {
            if (!compile_char_class(p, e)) {
                abandon_compile(count);
                return FALSE;
            }
            pattern_has_magic = 1;
            may_repeat = true;
            ++count;
        } else if (c == '^' && p == start) {
            e = PatternElement{ELEMENT_LINE_START, {0}};
            pattern_has_magic = 1;
            may_repeat = false;
            ++count;
        } else if (c == '$' && p[1] == '\0') {
            e = PatternElement{ELEMENT_LINE_END, {0}};
            pattern_has_magic = 1;
            may_repeat = false;
            ++count;
        } else if (c == '.') {
            e = PatternElement{ELEMENT_ANY, {0}};
            pattern_has_magic = 1;
            may_repeat = true;
            ++count;
        } else if (c == '*' && may_repeat) {
            compiled_pattern[count - 1].kind |= ELEMENT_CLOSURE;
            pattern_has_magic = 1;
            may_repeat = false;
        } else if (c == '\\' && p[1] != '\0') {
            ++p;
            e = PatternElement{ELEMENT_CHAR, {*p}};
            pattern_has_magic = 1;
            may_repeat = *p != '\n';
            ++count;
        } else {
            e = PatternElement{ELEMENT_CHAR, {c}};
            may_repeat = c != '\n';
            ++count;
        }
    }
    compiled_pattern[count] = PatternElement{};
    for (int i = 0; i < count; ++i) compiled_pattern_reversed[i] = compiled_pattern[count - 1 - i];
    compiled_pattern_reversed[count] = PatternElement{};
    return TRUE;
}

int element_matches(int c, const PatternElement& element) {
    if (c == NO_CHARACTER) return FALSE;
    const bool exact = current_buffer->modes & MODE_EXACT;
    switch (base_kind(element.kind)) {
        case ELEMENT_CHAR:
            return chars_equal(c, element.value.character);
        case ELEMENT_ANY:
            return c != '\n' ? TRUE : FALSE;
        case ELEMENT_CLASS:
            return class_has_char(c, element.value.map) ||
                           (!exact && is_ascii_letter(c) && class_has_char(c ^ 32, element.value.map))
                       ? TRUE
                       : FALSE;
        case ELEMENT_NOT_CLASS:
            return class_has_char(c, element.value.map) ||
                           (!exact && is_ascii_letter(c) && class_has_char(c ^ 32, element.value.map))
                       ? FALSE
                       : TRUE;
        default:
            return FALSE;
    }
}

int match_pattern_at(const PatternElement* elements, int direction, ScanPosition& position,
                     int32_t* length) {
    int32_t matched = 0;
    ScanPosition p = position;
    ElementTables own;
    const ElementTables& tables = tables_for(elements, own);
    VisitedStates visited(tables.closures, direction);
    if (!Matcher(elements, tables, direction, visited).match(0, p, matched)) return FALSE;
    position = p;
    if (length) *length = matched;
    return TRUE;
}

int find_pattern(const PatternElement* elements, int direction, int placement) {
    if (elements[0].kind == ELEMENT_END) return FALSE;
    ElementTables own;
    const ElementTables& tables = tables_for(elements, own);
    VisitedStates visited(tables.closures, direction);
    const Matcher matcher(elements, tables, direction, visited);
    const bool forward = direction == DIRECTION_FORWARD;
    const uint16_t first_kind = elements[0].kind;
    ScanPosition scan{current_window->point_line, current_window->point_offset};
    Line* scan_line = scan.line;
    for (;;) {
        // Inside a line, pass the places where the first element already fails: a
        // character it cannot take, or an offset where its anchor does not hold.
        const unsigned char* text = scan.line->text();
        const int32_t line_length = scan.line->length;
        if (forward) {
            if (first_kind == ELEMENT_LINE_START && scan.offset > 0) scan.offset = line_length;
            else if (first_kind == ELEMENT_LINE_END) scan.offset = line_length;
            else
                while (scan.offset < line_length && matcher.first_refuses(text[scan.offset])) ++scan.offset;
        } else {
            if (first_kind == ELEMENT_LINE_START) scan.offset = 0;
            else if (first_kind == ELEMENT_LINE_END && scan.offset < line_length) scan.offset = 0;
            else
                while (scan.offset > 0 && matcher.first_refuses(text[scan.offset - 1])) --scan.offset;
        }
        if (at_scan_limit(scan, direction)) return FALSE;
        // No attempt reaches back before its start: the line left behind is done.
        if (scan.line != scan_line) {
            visited.forget(scan_line);
            scan_line = scan.line;
            host::safe_point();  // on each new line of a long scan
        }
        ScanPosition end = scan;
        int32_t length = 0;
        if (matcher.match(0, end, length)) {
            place_after_match(scan, end, length, direction, placement);
            return TRUE;
        }
        step_char(scan, direction);
    }
}
