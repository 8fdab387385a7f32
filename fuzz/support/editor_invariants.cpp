#include "support/editor_invariants.h"

#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/line.h"
#include "core/line_slabs.h"
#include "core/window.h"
#include "macro/variables.h"
#include "screen/virtual_screen.h"
#include "search/pattern.h"
#include "search/search.h"
#include "screen/terminal.h"
#include "support/fuzz_input.h"

namespace {

// A place that must lie on a buffer's lines, within its line.
struct Place {
    const Line* line;
    int32_t offset;
    std::string what;
};

// One walk of the ring per buffer checks the ring and finds every place on it: after
// every command of a run, over buffers of many lines, a walk per place would cost far
// more than the commands.
void check_ring(const Buffer* b, const std::vector<Place>& places) {
    FUZZ_CHECK(b->header != nullptr, b->name);
    FUZZ_CHECK(b->header->length == 0, b->name);
    const size_t bound = sandbox().blocks.size() + size_t(sandbox().carved_records) + 1;
    // The lines sought, and how many are found; plain arrays, as the unoptimized
    // sanitizer build spends its time in anything fancier.
    std::vector<const Line*> sought;
    for (const Place& p : places) sought.push_back(p.line);
    std::vector<char> found(places.size(), 0);
    const Line* const* first = sought.data();
    char* seen = found.data();
    const size_t places_count = sought.size();
    size_t count = 0;
    const Line* l = b->header;
    do {
        FUZZ_CHECK(++count <= bound, std::string("the line ring of ") + b->name + " does not close");
        FUZZ_CHECK(l->next && l->next->prev == l, std::string("broken line ring in ") + b->name);
        FUZZ_CHECK(l->length >= 0 && l->length <= l->capacity, b->name);
        for (size_t i = 0; i < places_count; ++i)
            if (first[i] == l) seen[i] = 1;
        l = l->next;
    } while (l != b->header);
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& p = places[i];
        const std::string where = p.what + " on " + b->name;
        FUZZ_CHECK(found[i], where + " is not on its buffer's lines");
        FUZZ_CHECK(p.offset >= 0 && p.offset <= p.line->length,
                   where + " offset " + std::to_string(p.offset) + " of " + std::to_string(p.line->length));
    }
}

}  // namespace

void check_editor_invariants() {
    bool current_listed = false;
    int count = 0;
    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        FUZZ_CHECK(++count < 10000, "the buffer list does not end");
        std::vector<Place> places;
        if (b->window_count == 0) {
            places.push_back({b->point_line, b->point_offset, "saved point"});
            if (b->mark_line) places.push_back({b->mark_line, b->mark_offset, "saved mark"});
        }
        for (const Window* w = window_list_head; w; w = w->next) {
            if (w->buffer != b) continue;
            places.push_back({w->top_line, 0, "top line of a window"});
            places.push_back({w->point_line, w->point_offset, "point of a window"});
            if (w->mark_line) places.push_back({w->mark_line, w->mark_offset, "mark of a window"});
        }
        check_ring(b, places);
        if (b == current_buffer) current_listed = true;
    }
    FUZZ_CHECK(current_listed, "the current buffer is not listed");

    int expected_top = 0;
    bool current_seen = false;
    count = 0;
    for (const Window* w = window_list_head; w; w = w->next) {
        FUZZ_CHECK(++count < 100, "the window list does not end");
        bool listed = false;
        for (const Buffer* b = buffer_list_head; b; b = b->next) listed |= b == w->buffer;
        FUZZ_CHECK(listed, "a window shows a buffer that is not listed");
        FUZZ_CHECK(w->top_row == expected_top,
                   "window at row " + std::to_string(w->top_row) + " wanted " + std::to_string(expected_top));
        // Only change-screen-size may leave a window its mode line alone.
        FUZZ_CHECK(w->rows >= 0, "a window with fewer than no rows");
        expected_top = w->top_row + w->rows + 1;
        if (w == current_window) current_seen = true;
    }
    FUZZ_CHECK(count > 0, "no window");
    FUZZ_CHECK(expected_top == terminal.last_row,
               "windows end at row " + std::to_string(expected_top) + ", the message line is " +
                   std::to_string(terminal.last_row));
    FUZZ_CHECK(current_seen, "the current window is not listed");
    FUZZ_CHECK(current_window->buffer == current_buffer, "the current window shows another buffer");
    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        int windows = 0;
        for (const Window* w = window_list_head; w; w = w->next) windows += w->buffer == b;
        FUZZ_CHECK(b->window_count == windows, std::string("window count of ") + b->name + " is " +
                                                   std::to_string(b->window_count) + " for " +
                                                   std::to_string(windows));
    }
}

void check_no_stray_block() {
    // Every block the state owns is counted once; whatever the heap holds beyond that
    // count belongs to nothing.
    const auto& blocks = sandbox().blocks;
    size_t owned = 0;
    auto own = [&](const void* p) { owned += blocks.count(const_cast<void*>(p)); };
    // Short lines are records of slabs rather than blocks: each must be counted once
    // among the records carved, and the slabs holding them are owned.
    long slab_records = 0;
    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        own(b);
        const Line* l = b->header;
        do {
            if (from_slab(l)) ++slab_records;
            else own(l);
            l = l->next;
        } while (l != b->header);
    }
    FUZZ_CHECK(slab_records == sandbox().carved_records,
               std::to_string(sandbox().carved_records - slab_records) + " records of slabs belong to no buffer");
    owned += slabs_held();
    for (const Window* w = window_list_head; w; w = w->next) own(w);
    for (const KillChunk* k = kill_head; k; k = k->next) own(k);
    own(match_text);
    for (const PatternElement* e = compiled_pattern; e->kind != ELEMENT_END; ++e) {
        const uint16_t kind = e->kind & 0xFF;
        if (kind == ELEMENT_CLASS || kind == ELEMENT_NOT_CLASS) own(e->value.map);
    }
    for (const UserVariable& v : user_variables)
        if (v.value) own(v.value);
    if (virtual_screen) {
        own(virtual_screen);
        for (int i = 0; i < terminal.max_last_row; ++i) own(virtual_screen[i]);
    }
    // The redisplay may keep one block of its own between commands (the display
    // columns of a long line); the reset after the run frees it with the rest, and
    // there every block must be gone.
    constexpr size_t PRIVATE_CACHE_BLOCKS = 1;
    FUZZ_CHECK(owned <= blocks.size() && blocks.size() - owned <= PRIVATE_CACHE_BLOCKS,
               std::to_string(blocks.size() - owned) + " blocks of the heap belong to nothing");
}
