// The heap asked for huge pages. A file of many megabytes becomes millions of small
// blocks, and first touching their memory a 4 KiB page at a time costs more than
// reading the file; with 2 MiB pages that cost nearly goes. Only advice: where the
// kernel gives no huge pages, nothing changes.
#pragma once

#include <cstddef>

namespace host {

inline constexpr size_t HUGE_PAGE_SIZE = size_t(2) << 20;

// Asks for huge pages for the whole 2 MiB pages that lie between begin and end; false
// when there are none or the kernel refused.
bool advise_huge_pages(void* begin, void* end);

// After a block came from the heap: advises the part of the main heap that grew since
// the last call, or the block itself when it is big enough to have pages of its own.
// Once the kernel has said it takes no such advice, nothing is asked any more.
void advise_heap_after(void* block, size_t size);

// Lets the main heap grow in large steps, so that most of each step is advised before
// anything touches it.
void set_up_heap();

// A block for the editor's records; null when memory has run out. The editor never
// takes the last HEAP_RESERVE bytes: when it runs out they are given back for the
// rest of the program (names of a save, the terminal library, the screen), and the
// editor gets blocks again only once the reserve could be set aside anew. With an
// alignment, the block starts at a multiple of it (a power of two).
inline constexpr size_t HEAP_RESERVE = size_t(1) << 20;
void* allocate_record_block(size_t size, size_t alignment = 0);

}  // namespace host
