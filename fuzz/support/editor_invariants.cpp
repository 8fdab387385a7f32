#include "support/editor_invariants.h"

#include <string>
#include <unordered_set>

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

struct BufferLines {
    const Buffer* buffer;
    std::unordered_set<const Line*> lines;  // the header too: the end of the buffer
};

BufferLines lines_of(const Buffer* b) {
    BufferLines out{b, {}};
    FUZZ_CHECK(b->header != nullptr, b->name);
    const Line* l = b->header;
    do {
        FUZZ_CHECK(l->next && l->next->prev == l, std::string("broken line ring in ") + b->name);
        FUZZ_CHECK(l->length >= 0 && l->length <= l->capacity, b->name);
        FUZZ_CHECK(out.lines.insert(l).second, std::string("a line twice in ") + b->name);
        l = l->next;
    } while (l != b->header);
    FUZZ_CHECK(b->header->length == 0, b->name);
    return out;
}

void check_place(const BufferLines& lines, const Line* line, int32_t offset, const char* what) {
    const std::string where = std::string(what) + " of a window on " + lines.buffer->name;
    FUZZ_CHECK(lines.lines.count(line) == 1, where + " is not on its buffer's lines");
    FUZZ_CHECK(offset >= 0 && offset <= line->length,
               where + " offset " + std::to_string(offset) + " of " + std::to_string(line->length));
}

}  // namespace

void check_editor_invariants() {
    std::vector<BufferLines> buffers;
    bool current_listed = false;
    int count = 0;
    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        FUZZ_CHECK(++count < 10000, "the buffer list does not end");
        buffers.push_back(lines_of(b));
        if (b == current_buffer) current_listed = true;
        if (b->window_count == 0) {
            check_place(buffers.back(), b->point_line, b->point_offset, "saved point");
            if (b->mark_line) check_place(buffers.back(), b->mark_line, b->mark_offset, "saved mark");
        }
    }
    FUZZ_CHECK(current_listed, "the current buffer is not listed");

    int expected_top = 0;
    bool current_seen = false;
    count = 0;
    for (const Window* w = window_list_head; w; w = w->next) {
        FUZZ_CHECK(++count < 100, "the window list does not end");
        const BufferLines* lines = nullptr;
        for (const BufferLines& b : buffers)
            if (b.buffer == w->buffer) lines = &b;
        FUZZ_CHECK(lines != nullptr, "a window shows a buffer that is not listed");
        check_place(*lines, w->top_line, 0, "top line");
        check_place(*lines, w->point_line, w->point_offset, "point");
        if (w->mark_line) check_place(*lines, w->mark_line, w->mark_offset, "mark");
        FUZZ_CHECK(w->top_row == expected_top,
                   "window at row " + std::to_string(w->top_row) + " wanted " + std::to_string(expected_top));
        FUZZ_CHECK(w->rows >= 1, "a window without rows");
        expected_top = w->top_row + w->rows + 1;
        if (w == current_window) current_seen = true;
    }
    FUZZ_CHECK(count > 0, "no window");
    FUZZ_CHECK(expected_top == terminal.last_row,
               "windows end at row " + std::to_string(expected_top) + ", the message line is " +
                   std::to_string(terminal.last_row));
    FUZZ_CHECK(current_seen, "the current window is not listed");
    FUZZ_CHECK(current_window->buffer == current_buffer, "the current window shows another buffer");
    for (const BufferLines& b : buffers) {
        int windows = 0;
        for (const Window* w = window_list_head; w; w = w->next) windows += w->buffer == b.buffer;
        FUZZ_CHECK(b.buffer->window_count == windows,
                   std::string("window count of ") + b.buffer->name + " is " +
                       std::to_string(b.buffer->window_count) + " for " + std::to_string(windows));
    }
}

void check_no_stray_block() {
    std::unordered_set<const void*> owned;
    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        owned.insert(b);
        const Line* l = b->header;
        do {
            owned.insert(l);
            l = l->next;
        } while (l != b->header);
    }
    for (const Window* w = window_list_head; w; w = w->next) owned.insert(w);
    for (const KillChunk* k = kill_head; k; k = k->next) owned.insert(k);
    owned.insert(match_text);
    for (const PatternElement* e = compiled_pattern; e->kind != ELEMENT_END; ++e) {
        const uint16_t kind = e->kind & 0xFF;
        if (kind == ELEMENT_CLASS || kind == ELEMENT_NOT_CLASS) owned.insert(e->value.map);
    }
    for (const UserVariable& v : user_variables) owned.insert(v.value);
    if (virtual_screen) {
        owned.insert(virtual_screen);
        for (int i = 0; i < terminal.max_last_row; ++i) owned.insert(virtual_screen[i]);
    }
    size_t stray = 0;
    for (const void* block : sandbox().blocks) stray += owned.count(block) == 0;
    FUZZ_CHECK(stray == 0, std::to_string(stray) + " blocks of the heap belong to nothing");
}
