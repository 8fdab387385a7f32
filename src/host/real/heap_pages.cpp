#include "host/real/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace host {

namespace {

constexpr size_t HEAP_STEP = size_t(32) << 20;

uintptr_t round_up(uintptr_t a) { return (a + HUGE_PAGE_SIZE - 1) & ~uintptr_t(HUGE_PAGE_SIZE - 1); }
uintptr_t round_down(uintptr_t a) { return a & ~uintptr_t(HUGE_PAGE_SIZE - 1); }

uintptr_t advised_end = 0;  // of the main heap: advised up to here
bool refused = false;       // the kernel takes no such advice: not asked again
bool stepping = false;      // the heap grows a step at a time
void* reserve = nullptr;    // HEAP_RESERVE bytes the editor's records may not have

}  // namespace

bool advise_huge_pages(void* begin, void* end) {
    const uintptr_t from = round_up(reinterpret_cast<uintptr_t>(begin));
    const uintptr_t to = round_down(reinterpret_cast<uintptr_t>(end));
    if (to <= from) return false;
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0) return true;
    if (errno == EINVAL) refused = true;
    return false;
}

void advise_heap_after(void* block, size_t size) {
    if (refused) return;
    if (size >= 2 * HUGE_PAGE_SIZE) advise_huge_pages(block, static_cast<char*>(block) + size);
    // sbrk(0) only reads the break the library keeps.
    const uintptr_t heap_end = reinterpret_cast<uintptr_t>(::sbrk(0));
    if (advised_end == 0 || heap_end < advised_end) advised_end = heap_end;
    if (round_down(heap_end) <= round_up(advised_end)) return;
    if (advise_huge_pages(reinterpret_cast<void*>(advised_end), reinterpret_cast<void*>(heap_end)))
        advised_end = round_down(heap_end);
}

namespace {

// A block at the alignment (0: malloc's own), null when none can be had.
void* take_block(size_t size, size_t alignment) {
    if (alignment == 0) return std::malloc(size);
    void* block = nullptr;
    return ::posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

// Under a limit on the address space a growth of the heap by a whole step fails while
// the block itself would still fit: then it grows by no more than the block needs.
void* malloc_in_any_step(size_t size, size_t alignment = 0) {
    void* block = take_block(size, alignment);
    if (block || !stepping) return block;
    ::mallopt(M_TOP_PAD, 0);
    block = take_block(size, alignment);
    ::mallopt(M_TOP_PAD, int(HEAP_STEP));
    return block;
}

}  // namespace

void* allocate_record_block(size_t size, size_t alignment) {
    if (!reserve && !(reserve = malloc_in_any_step(HEAP_RESERVE))) return nullptr;
    void* block = malloc_in_any_step(size, alignment);
    if (block) {
        advise_heap_after(block, size);
        return block;
    }
    std::free(reserve);
    reserve = nullptr;
    return nullptr;
}

void set_up_heap() {
    stepping = true;
    ::mallopt(M_TOP_PAD, int(HEAP_STEP));
    // Setting the pad fixes the threshold for blocks of their own pages at its smallest;
    // long lines that grow would then be mapped and unmapped at every new record.
    ::mallopt(M_MMAP_THRESHOLD, int(HEAP_STEP));
    advised_end = reinterpret_cast<uintptr_t>(::sbrk(0));
}

}  // namespace host
