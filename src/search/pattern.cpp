#include "search/pattern.h"

#include <cstring>

#include "core/heap.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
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

// Failed (element, position) pairs. The result of matching the elements from a
// position depends on nothing else, so a pair that failed once fails again:
// remembering them turns the exponential worst case of nested closures into a
// polynomial one without changing any result. The scan forgets them whenever it moves
// to another line (an attempt never looks back before its start), so the table stays
// the size of one line's work. It grows on the host heap a few times at most; when it
// cannot grow it stops remembering, which only costs time.
class FailureMemo {
public:
    ~FailureMemo() {
        if (slots_) host::current().release(slots_);
    }
    bool contains(int element, const ScanPosition& p) const {
        if (!slots_) return false;
        for (uint32_t i = hash(element, p) & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) return false;
            if (s.line == p.line && s.offset == p.offset && s.element == element) return true;
        }
    }
    void add(int element, const ScanPosition& p) {
        if ((used_ + 1) * 2 > capacity_ && !grow()) return;
        insert(Slot{p.line, p.offset, int16_t(element), generation_});
        ++used_;
    }
    // Forgets every pair at once: slots of an older generation count as free.
    void forget() {
        used_ = 0;
        if (++generation_ == 0) {
            if (slots_) std::memset(slots_, 0, sizeof(Slot) * capacity_);
            generation_ = 1;
        }
    }

private:
    struct Slot {
        Line* line;
        int32_t offset;
        int16_t element;
        uint16_t generation;  // 0 = never used
    };
    static constexpr uint32_t FIRST_CAPACITY = 1024;
    static constexpr uint32_t MAX_CAPACITY = uint32_t(1) << 22;

    static uint32_t hash(int element, const ScanPosition& p) {
        uint64_t h = reinterpret_cast<uintptr_t>(p.line) + uint64_t(uint32_t(p.offset)) * 0x9E3779B97F4A7C15ull +
                     uint64_t(element) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return uint32_t(h ^ (h >> 31));
    }
    void insert(const Slot& slot) {
        uint32_t i = hash(slot.element, ScanPosition{slot.line, slot.offset}) & (capacity_ - 1);
        while (slots_[i].generation == generation_) i = (i + 1) & (capacity_ - 1);
        slots_[i] = slot;
    }
    bool grow() {
        uint32_t capacity = slots_ ? capacity_ * 2 : FIRST_CAPACITY;
        if (capacity > MAX_CAPACITY) return false;
        void* block = host::current().allocate(sizeof(Slot) * capacity);
        if (!block) return false;
        Slot* old = slots_;
        const uint32_t old_capacity = capacity_;
        slots_ = static_cast<Slot*>(block);
        std::memset(slots_, 0, sizeof(Slot) * capacity);
        capacity_ = capacity;
        for (uint32_t i = 0; i < old_capacity; ++i)
            if (old[i].generation == generation_) insert(old[i]);
        if (old) host::current().release(old);
        return true;
    }

    Slot* slots_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint16_t generation_ = 1;
};

// The backtracking matcher over one element array. Each element's test is a table of
// the 256 characters, made once per scan, and steps inside a line read the text
// directly; only line ends go through step_char. Every shortcut here ends where the
// plain rule would: a closure's run is measured in place instead of stepping one
// character past it and back, and a give-back whose next character the following
// element cannot take is not tried, since that try would fail at once.
class Matcher {
public:
    Matcher(const PatternElement* elements, int direction, FailureMemo* memo)
        : base_(elements), direction_(direction), memo_(memo) {
        for (int i = 0; elements[i].kind != ELEMENT_END; ++i) {
            const uint16_t kind = base_kind(elements[i].kind);
            consumes_[i] = kind == ELEMENT_CHAR || kind == ELEMENT_ANY || kind == ELEMENT_CLASS ||
                           kind == ELEMENT_NOT_CLASS;
            if (consumes_[i])
                for (int c = 0; c < 256; ++c) takes_[i][c] = element_matches(c, elements[i]);
        }
    }

    // The first element takes one character, and c is not one it takes.
    bool first_refuses(int c) const {
        return consumes_[0] && !(base_[0].kind & ELEMENT_CLOSURE) && !takes_[0][c];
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
            const bool* takes = takes_[i];
            const unsigned char* text = position.line->text();
            const int32_t line_length = position.line->length;
            if (e.kind & ELEMENT_CLOSURE) {
                // As many as possible, never across a line end; then give them back
                // one at a time until the rest matches.
                const int32_t start = position.offset;
                int32_t end = start;
                if (forward)
                    while (end < line_length && text[end] != '\n' && takes[text[end]]) ++end;
                else
                    while (end > 0 && text[end - 1] != '\n' && takes[text[end - 1]]) --end;
                const bool next_consumes = consumes_[i + 1] && !(base_[i + 1].kind & ELEMENT_CLOSURE);
                const bool* next_takes = takes_[i + 1];
                for (int32_t count = forward ? end - start : start - end;; --count) {
                    position.offset = forward ? start + count : start - count;
                    bool worth_trying = true;
                    if (next_consumes) {
                        if (forward && position.offset < line_length)
                            worth_trying = next_takes[text[position.offset]];
                        else if (!forward && position.offset > 0)
                            worth_trying = next_takes[text[position.offset - 1]];
                    }
                    if (worth_trying && (!memo_ || !memo_->contains(i + 1, position))) {
                        ScanPosition trial = position;
                        int32_t rest = 0;
                        if (match(i + 1, trial, rest)) {
                            position = trial;
                            length += matched + count + rest;
                            return true;
                        }
                        if (memo_) memo_->add(i + 1, position);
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
    int direction_;
    FailureMemo* memo_;
    bool consumes_[PATTERN_ELEMENTS] = {};
    bool takes_[PATTERN_ELEMENTS][256];
};

int closure_count(const PatternElement* elements) {
    int count = 0;
    for (const PatternElement* e = elements; e->kind != ELEMENT_END; ++e)
        if (e->kind & ELEMENT_CLOSURE) ++count;
    return count;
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
    if (!Matcher(elements, direction, nullptr).match(0, p, matched)) return FALSE;
    position = p;
    if (length) *length = matched;
    return TRUE;
}

int find_pattern(const PatternElement* elements, int direction, int placement) {
    if (elements[0].kind == ELEMENT_END) return FALSE;
    // One closure backtracks in linear time; only nested give-backs can repeat work.
    FailureMemo memo;
    const bool remember = closure_count(elements) >= 2;
    const Matcher matcher(elements, direction, remember ? &memo : nullptr);
    const bool forward = direction == DIRECTION_FORWARD;
    const uint16_t first_kind = elements[0].kind;
    ScanPosition scan{current_window->point_line, current_window->point_offset};
    Line* memo_line = scan.line;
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
        if (remember && scan.line != memo_line) {
            memo.forget();
            memo_line = scan.line;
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
