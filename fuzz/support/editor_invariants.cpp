#include "support/editor_invariants.h"

#include <string>

#include "core/buffer.h"
#include "core/line.h"
#include "core/window.h"
#include "macro/variables.h"
#include "screen/virtual_screen.h"
#include "search/pattern.h"
#include "search/search.h"
#include "screen/terminal.h"
#include "support/fuzz_input.h"

namespace {

// Walks rather than sets: after every command of a run, over buffers of many lines,
// building sets would cost more than the commands.
void check_ring(const Buffer* b) {
    FUZZ_CHECK(b->header != nullptr, b->name);
    FUZZ_CHECK(b->header->length == 0, b->name);
    const size_t bound = sandbox().blocks.size() + 1;
    size_t count = 0;
    const Line* l = b->header;
    do {
        FUZZ_CHECK(++count <= bound, std::string("the line ring of ") + b->name + " does not close");
        FUZZ_CHECK(l->next && l->next->prev == l, std::string("broken line ring in ") + b->name);
        FUZZ_CHECK(l->length >= 0 && l->length <= l->capacity, b->name);
        l = l->next;
    } while (l != b->header);
}

bool on_ring(const Buffer* b, const Line* line) {
    const Line* l = b->header;
    do {
        if (l == line) return true;
        l = l->next;
    } while (l != b->header);
    return false;
}

void check_place(const Buffer* b, const Line* line, int32_t offset, const char* what) {
    const std::string where = std::string(what) + " of a window on " + b->name;
    FUZZ_CHECK(on_ring(b, line), where + " is not on its buffer's lines");
    FUZZ_CHECK(offset >= 0 && offset <= line->length,
               where + " offset " + std::to_string(offset) + " of " + std::to_string(line->length));
}

}  // namespace

void check_editor_invariants() {
    bool current_listed = false;
    int count = 0;
    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        FUZZ_CHECK(++count < 10000, "the buffer list does not end");
        check_ring(b);
        if (b == current_buffer) current_listed = true;
        if (b->window_count == 0) {
            check_place(b, b->point_line, b->point_offset, "saved point");
            if (b->mark_line) check_place(b, b->mark_line, b->mark_offset, "saved mark");
        }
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
        check_place(w->buffer, w->top_line, 0, "top line");
        check_place(w->buffer, w->point_line, w->point_offset, "point");
        if (w->mark_line) check_place(w->buffer, w->mark_line, w->mark_offset, "mark");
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
    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        own(b);
        const Line* l = b->header;
        do {
            own(l);
            l = l->next;
        } while (l != b->header);
    }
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
