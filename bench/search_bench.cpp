// Hand-run timing of the scans over a 100 MB buffer; see run_search_bench.sh. Not a
// test: its numbers depend on the machine.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/startup.h"
#include "core/window.h"
#include "host/fake/fake_host.h"
#include "search/pattern.h"
#include "search/search.h"

namespace {

// 100 MB of text in lines of 79 characters and a line end.
void fill_buffer() {
    static const char sample[] =
        "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.";
    Line* header = current_buffer->header;
    // sizeof counts the terminator too, so width is 79 - 1 = 78. Each line then adds 79 to the
    // total, its line end included, which takes 1,265,823 lines.
    const int32_t width = int32_t(sizeof sample - 1);
    for (long total = 0; total < 100L * 1000 * 1000; total += width + 1) {
        Line* l = allocate_line(width);
        std::memcpy(l->text(), sample, size_t(width));
        // The list is circular, so linking in just before the header appends at the end. In an
        // empty buffer header->prev is the header itself, and the same four steps hold.
        l->next = header;
        l->prev = header->prev;
        header->prev->next = l;
        header->prev = l;
    }
}

void time_scan(const char* what, uint16_t modes, const char* pattern, int direction) {
    current_buffer->modes = modes;
    set_search_pattern(pattern);
    // A forward scan starts on the first line, a reverse one on the header, which lies past the
    // last line; either way the whole text is ahead of it.
    current_window->point_line = direction == DIRECTION_FORWARD ? current_buffer->header->next : current_buffer->header;
    current_window->point_offset = 0;
    const bool magic = modes & MODE_MAGIC;
    // Compiled before the clock starts, so the time is that of the scan alone.
    if (magic) compile_pattern();
    const auto start = std::chrono::steady_clock::now();
    int found;
    // A pattern without magic characters takes the literal scan even in MAGIC mode.
    if (magic && pattern_has_magic)
        found = find_pattern(direction == DIRECTION_FORWARD ? compiled_pattern : compiled_pattern_reversed, direction,
                             PLACEMENT_END);
    else
        found = find_literal(direction == DIRECTION_FORWARD ? search_pattern : reversed_pattern, direction,
                             PLACEMENT_END);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %s %6.3f s\n", what, found ? "found    " : "not found", seconds);
}

}  // namespace

int main() {
    host::install(&host::fake());
    host::fake().reset();
    reset_editor();
    create_first_buffer_and_window("main");
    fill_buffer();
    std::printf("100 MB buffer; the literal scans must stay well under a second.\n");
    // Each pattern is absent, so no scan can stop early. "jugz" shares three letters with "jugs"
    // on every line, which makes near misses part of the cost.
    time_scan("literal, folded, forward, absent", 0, "jugz", DIRECTION_FORWARD);
    time_scan("literal, EXACT, forward, absent", MODE_EXACT, "jugz", DIRECTION_FORWARD);
    time_scan("literal, folded, reverse, absent", 0, "jugz", DIRECTION_REVERSE);
    time_scan("literal, common first letter, absent", 0, "the lazy cat", DIRECTION_FORWARD);
    time_scan("MAGIC, class and closure, absent", MODE_MAGIC, "q[0-9]x*z", DIRECTION_FORWARD);
    // The text has no '%', so the match fails only after both closures have been tried from an
    // 'o'.
    time_scan("MAGIC, two closures, absent", MODE_MAGIC, "o.*x.*%", DIRECTION_FORWARD);
    reset_editor();
    return 0;
}
