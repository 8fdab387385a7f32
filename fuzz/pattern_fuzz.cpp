// The MAGIC pattern compiler and matcher, and the literal scan. The input: a flags
// byte (EXACT, where the scans start, which allocation fails), a start byte, the
// pattern up to a NUL, then the buffer's text. Every scan, forward and reverse, MAGIC or literal, must find what the
// plain backtracking reference finds; a compile whose allocation fails must fail whole,
// leaving no block behind, and a scan whose memo cannot grow must find the same.
#include <string>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "search/pattern.h"
#include "search/search.h"
#include "support/fuzz_input.h"
#include "support/reference_matcher.h"
#include "support/test_editor.h"

namespace {

int line_index(Line* l) {
    int i = 0;
    for (Line* p = current_buffer->header->next; p != l; p = p->next) {
        if (p == current_buffer->header) return -1;
        ++i;
    }
    return i;
}

std::string where(const ScanPosition& p) {
    return std::to_string(line_index(p.line)) + ":" + std::to_string(p.offset);
}

// A place chosen by one byte: a line, then an offset within it or at its end.
ScanPosition place_from(uint8_t pick) {
    Line* l = current_buffer->header->next;
    for (int i = pick & 0x0F; i > 0 && l != current_buffer->header; --i) l = l->next;
    int32_t offset = l == current_buffer->header ? 0 : (pick >> 4) % (l->length + 1);
    return ScanPosition{l, offset};
}

// The reference backtracks without memory: with k closures a scan over lines of up to
// L characters may cost about L^(k+1) steps a line. Beyond this the editor's scan still runs
// (and must end in time), unchecked.
constexpr double REFERENCE_STEPS = 2e6;

bool reference_affordable(const PatternElement* elements) {
    int closures = 0;
    for (const PatternElement* e = elements; e->kind != ELEMENT_END; ++e) closures += (e->kind & ELEMENT_CLOSURE) != 0;
    int32_t longest = 0;
    double steps = 1;
    for (Line* l = current_buffer->header->next; l != current_buffer->header; l = l->next) {
        if (l->length > longest) longest = l->length;
        ++steps;
    }
    for (int i = 0; i <= closures; ++i) steps *= double(longest + 2);
    return steps <= REFERENCE_STEPS;
}

void check_scan(const PatternElement* elements, int direction, ScanPosition start, bool starve,
                const std::string& pattern) {
    ScanPosition expected_point{};
    int32_t expected_length = 0;
    if (!reference_affordable(elements)) {
        current_window->point_line = start.line;
        current_window->point_offset = start.offset;
        find_pattern(elements, direction, PLACEMENT_END);
        return;
    }
    const bool expected = reference_scan(elements, direction, start, expected_point, expected_length);
    current_window->point_line = start.line;
    current_window->point_offset = start.offset;
    host::FakeHost& pc = sandbox();
    const long live = pc.live_allocations;
    if (starve) pc.fail_allocations = 1 << 20;
    const int found = find_pattern(elements, direction, PLACEMENT_END);
    pc.fail_allocations = 0;
    const std::string context = "pattern \"" + pattern + "\" direction " + std::to_string(direction) +
                                " from " + where(start);
    FUZZ_CHECK((found == TRUE) == expected, context);
    // The match's text is kept on the heap; the memo is gone.
    FUZZ_CHECK(pc.live_allocations <= live + 1, context);
    if (!expected) return;
    FUZZ_CHECK(match_length == expected_length,
               context + " length " + std::to_string(match_length) + " wanted " + std::to_string(expected_length));
    ScanPosition got{current_window->point_line, current_window->point_offset};
    FUZZ_CHECK(got.line == expected_point.line && got.offset == expected_point.offset,
               context + " at " + where(got) + " wanted " + where(expected_point));
}

// The literal scan of the same text, as a search outside MAGIC mode makes it: the
// reference on the pattern's characters taken as they stand.
void check_literal(const std::string& pattern, int direction, ScanPosition start) {
    PatternElement elements[PATTERN_ELEMENTS] = {};
    const size_t length = pattern.size();
    for (size_t k = 0; k < length; ++k)
        elements[k] = PatternElement{
            ELEMENT_CHAR, {static_cast<unsigned char>(direction == DIRECTION_FORWARD ? pattern[k] : pattern[length - 1 - k])}};
    ScanPosition expected_point{};
    int32_t expected_length = 0;
    const bool expected = reference_scan(elements, direction, start, expected_point, expected_length);
    char scanned[STRING_SIZE];
    copy_reversed(scanned, pattern.c_str());
    current_window->point_line = start.line;
    current_window->point_offset = start.offset;
    const int found = find_literal(direction == DIRECTION_FORWARD ? pattern.c_str() : scanned, direction, PLACEMENT_END);
    const std::string context = "literal \"" + pattern + "\" direction " + std::to_string(direction) + " from " +
                                where(start);
    FUZZ_CHECK((found == TRUE) == expected, context);
    if (!expected) return;
    FUZZ_CHECK(match_length == expected_length, context);
    ScanPosition got{current_window->point_line, current_window->point_offset};
    FUZZ_CHECK(got.line == expected_point.line && got.offset == expected_point.offset,
               context + " at " + where(got) + " wanted " + where(expected_point));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const uint8_t start_pick = in.byte();
    std::string pattern = in.until(0);
    if (pattern.size() > 127) pattern.resize(127);
    const std::string text = in.rest();

    host::FakeHost& pc = sandbox();
    start_test_editor(pc);
    set_buffer_text(text);
    current_buffer->modes = uint16_t(MODE_MAGIC | (flags & 1 ? MODE_EXACT : 0));
    set_search_pattern(pattern.c_str());

    // One allocation of the compile fails: everything it built goes.
    if (!pattern.empty()) {
        Buffer* b = current_buffer;
        check_literal(pattern, DIRECTION_FORWARD, {b->header->next, 0});
        check_literal(pattern, DIRECTION_REVERSE, {b->header, 0});
        check_literal(pattern, DIRECTION_FORWARD, place_from(start_pick));
        check_literal(pattern, DIRECTION_REVERSE, place_from(start_pick));
    }

    const int failing = (flags >> 1) & 0x0F;
    if (failing) {
        const long live = pc.live_allocations;
        pc.skip_allocations = failing - 1;
        pc.fail_allocations = 1;
        const int compiled = compile_pattern();
        const bool failed = pc.fail_allocations == 0;
        pc.skip_allocations = pc.fail_allocations = 0;
        if (failed) {
            FUZZ_CHECK(compiled == FALSE, "a compile without memory succeeded: " + pattern);
            FUZZ_CHECK(compiled_pattern_empty(), "a failed compile left elements");
            FUZZ_CHECK(pc.live_allocations == live, "a failed compile left blocks");
        }
    }
    // An empty pattern finds nothing and has no elements to match.
    if (compile_pattern() != TRUE || compiled_pattern_empty()) {
        FUZZ_CHECK(compiled_pattern_empty(), "a refused pattern left elements");
        reset_editor();
        FUZZ_CHECK(sandbox().blocks.empty(), "blocks left after the reset");
        return 0;
    }
    const bool starve = flags & 0x20;
    Buffer* b = current_buffer;
    check_scan(compiled_pattern, DIRECTION_FORWARD, {b->header->next, 0}, starve, pattern);
    check_scan(compiled_pattern_reversed, DIRECTION_REVERSE, {b->header, 0}, starve, pattern);
    const ScanPosition middle = place_from(start_pick);
    check_scan(compiled_pattern, DIRECTION_FORWARD, middle, starve, pattern);
    check_scan(compiled_pattern_reversed, DIRECTION_REVERSE, middle, starve, pattern);
    reset_editor();
    FUZZ_CHECK(sandbox().blocks.empty(), "blocks left after the reset");
    return 0;
}
