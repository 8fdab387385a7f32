#include "core/buffer_list.h"

#include <cstring>

#include "core/editor_state.h"
#include "core/heap.h"
#include "core/line.h"

namespace {

// Byte order of names, unsigned; a prefix compares smaller.
int compare_names(const char* a, const char* b) {
    return std::strcmp(a, b);  // strcmp compares as unsigned char
}

}  // namespace

Buffer* find_buffer(const char* name, int create, uint8_t flags) {
    char key[BUFFER_NAME_SIZE];
    std::strncpy(key, name, BUFFER_NAME_SIZE - 1);
    key[BUFFER_NAME_SIZE - 1] = '\0';
    for (Buffer* b = buffer_list_head; b; b = b->next)
        if (std::strcmp(b->name, key) == 0) return b;
    if (!create) return nullptr;
    Buffer* b = heap_new<Buffer>();
    if (!b) return nullptr;
    Line* header = allocate_line(0);
    if (!header) {
        heap_delete(b);
        return nullptr;
    }
    if (!buffer_list_head || compare_names(buffer_list_head->name, key) > 0) {
        b->next = buffer_list_head;
        buffer_list_head = b;
    } else {
        Buffer* at = buffer_list_head;
        while (at->next && compare_names(at->next->name, key) <= 0) at = at->next;
        b->next = at->next;
        at->next = b;
    }
    header->next = header->prev = header;
    b->active = 1;
    b->point_line = header;
    b->point_offset = 0;
    b->mark_line = nullptr;
    b->mark_offset = 0;
    b->flags = flags;
    b->modes = global_modes;
    b->window_count = 0;
    b->header = header;
    std::strcpy(b->name, key);
    b->file_name[0] = '\0';
    b->encryption_key[0] = '\0';
    return b;
}
