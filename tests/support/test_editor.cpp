/*
 * Brings the editor to a known state and fills the current buffer by linking lines directly into
 * its ring. start_test_editor comes first, as set_buffer_text needs a current buffer.
 */
#include "support/test_editor.h"

#include <cstring>

#include "core/buffer.h"
#include "core/line.h"
#include "core/startup.h"
#include "core/window.h"
#include "core/editor_state.h"
#include "screen/virtual_screen.h"

void start_test_editor(host::FakeHost& pc) {
    host::install(&pc);
    pc.reset();
    reset_editor();
    open_virtual_screen();
    create_first_buffer_and_window("main");
}

void set_buffer_text(const std::string& text) {
    Line* header = current_buffer->header;
    while (header->next != header) free_line(header->next);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Line* l = allocate_line(int32_t(end - start));
        std::memcpy(l->text(), text.data() + start, end - start);
        l->next = header;
        l->prev = header->prev;
        header->prev->next = l;
        header->prev = l;
        // For "a\n" start becomes 2, the size, so the loop ends after one line.
        start = end + 1;
    }
    // Windows on this buffer may still point to freed lines; after an empty text they get the
    // header itself.
    for_each_window([&](Window* w) {
        if (w->buffer != current_buffer) return;
        w->top_line = w->point_line = header->next;
        w->point_offset = 0;
        w->mark_line = nullptr;
        w->mark_offset = 0;
    });
}
