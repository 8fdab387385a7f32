// Records of the editor come from the host's heap, without exceptions, so that every
// out-of-memory path really runs.
#pragma once

#include <cstddef>
#include <new>

#include "host/host.h"

// A record of type T with extra bytes after it (for a line's text); null when the
// heap is exhausted.
template <typename T>
T* heap_new(size_t extra = 0) {
    void* block = host::current().allocate(sizeof(T) + extra);
    return block ? new (block) T{} : nullptr;
}

template <typename T>
void heap_delete(T* record) {
    if (!record) return;
    record->~T();
    host::current().release(record);
}
