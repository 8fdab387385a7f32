/*
 * Builds and resets the small editor the tests run in, and lets them set and read its text, point
 * and message line directly. A buffer's lines form a ring closed by its header, which also serves
 * as the end position after the last line.
 */
#include "support/editor_fixture.h"

#include <cstring>

#include "core/buffer_list.h"
#include "core/line.h"
#include "core/startup.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

void start_test_editor() {
    host::install(&host::fake());
    host::fake().reset();
    reset_editor();
    open_virtual_screen();
    create_first_buffer_and_window("main");
}

void EditorTest::SetUp() { start_test_editor(); }

void EditorTest::TearDown() { reset_editor(); }

std::string EditorTest::buffer_text(const Buffer* b) {
    std::string text;
    for (Line* l = b->header->next; l != b->header; l = l->next) {
        text.append(reinterpret_cast<const char*>(l->text()), size_t(l->length));
        text += '\n';
    }
    return text;
}

void EditorTest::set_text(const std::string& text) {
    // The loop below ends because free_line takes the line out of the ring.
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
        // Steps over the '\n': "ab\n" leaves start at 3, its size, so no empty extra line is made.
        start = end + 1;
    }
    // Windows on this buffer may still point at freed lines, so their positions are renewed and
    // the mark dropped. For empty text, header->next is the header itself.
    for_each_window([&](Window* w) {
        if (w->buffer != current_buffer) return;
        w->top_line = w->point_line = header->next;
        w->point_offset = 0;
        w->mark_line = nullptr;
        w->mark_offset = 0;
    });
}

Line* EditorTest::line_at(int index, const Buffer* b) {
    Line* l = b->header->next;
    while (index-- > 0) l = l->next;
    return l;
}

std::pair<int, int> EditorTest::point() {
    int index = 0;
    // The current window must show the current buffer, or the walk never meets the point line.
    for (Line* l = current_buffer->header->next; l != current_window->point_line; l = l->next) ++index;
    return {index, int(current_window->point_offset)};
}

void EditorTest::set_point(int line_index, int offset) {
    current_window->point_line = line_at(line_index);
    current_window->point_offset = offset;
}

std::string EditorTest::message() const {
    std::string row = host::fake().row_text(terminal.last_row);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}
