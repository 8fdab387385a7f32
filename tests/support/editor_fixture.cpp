/*
 * Starts and resets the editor around a test and turns its linked structures into plain strings
 * and numbers to compare. A buffer's lines form a ring closed by its header, so a step past the
 * last line lands on the header, which stands for the end of the buffer.
 */
#include "support/editor_fixture.h"

#include <cstring>

#include "core/buffer_list.h"
#include "core/line.h"
#include "core/modes.h"
#include "files/cipher.h"
#include "files/file_commands.h"
#include "screen/terminal.h"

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

void EditorTest::set_text(const std::string& text) { set_buffer_text(text); }

std::string EditorTest::deciphered(const std::string& path, const char* key) {
    Buffer* b = find_buffer("reader", TRUE, 0);
    // Mode and key must be in place before the read that uses them.
    b->modes |= MODE_CRYPT;
    store_encryption_key(b->encryption_key, key);
    Buffer* kept = current_buffer;
    switch_to_buffer(b);
    read_into_buffer(path.c_str());
    std::string text = buffer_text(b);
    switch_to_buffer(kept);
    return text;
}

// With three lines, index 3 gives the header and index 4 wraps round to the first line.
Line* EditorTest::line_at(int index, const Buffer* b) {
    Line* l = b->header->next;
    while (index-- > 0) l = l->next;
    return l;
}

std::pair<int, int> EditorTest::point() {
    int index = 0;
    // Ends only if point_line is in the current buffer's ring; at the header the index equals the
    // line count.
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
