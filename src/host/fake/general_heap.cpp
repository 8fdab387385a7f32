// The program's operator new and delete, on malloc, with the switches of the tests.
#include "host/fake/general_heap.h"

#include "host/fake/fake_host.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace host {

// The switches are a local static, ready at the first call, even for an allocation made while
// other globals are still being built. They hold plain numbers, so making them calls no operator
// new, which would come back here.
GeneralHeapSwitches& general_heap() {
    static GeneralHeapSwitches switches;
    return switches;
}

}  // namespace host

namespace {

// False when this allocation is to fail.
bool granted() {
    // The fake host's allocation switches too, where a test counts the general heap's
    // allocations among the host's (standard_allocations_counted).
    if (host::standard_allocation_fails()) return false;
    host::GeneralHeapSwitches& s = host::general_heap();
    // The host's switches were asked above even while nobody watches here; an allocation they
    // refuse is not counted. The fake host's own records pass without using up skip or fail.
    if (!s.watching || s.bookkeeping > 0) return true;
    ++s.counted;
    // skip is used up before fail: with skip 2 and fail 1, two allocations succeed, the third
    // fails, the fourth succeeds, and counted has grown by 4.
    if (s.skip > 0) {
        --s.skip;
        return true;
    }
    if (s.fail > 0) {
        --s.fail;
        return false;
    }
    return true;
}

void* take(std::size_t size, std::size_t alignment) {
    if (!granted()) return nullptr;
    // malloc(0) may give null, which take_or_throw would take for a failure.
    if (size == 0) size = 1;
    // posix_memalign refuses alignments smaller than a pointer's size, so small ones go to malloc,
    // whose blocks already meet them.
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* block = nullptr;
    return ::posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

// A switch's refusal and a really full heap both arrive as null and throw alike; no new-handler is
// tried first.
void* take_or_throw(std::size_t size, std::size_t alignment) {
    void* block = take(size, alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

constexpr std::size_t PLAIN = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return take_or_throw(size, PLAIN); }
void* operator new[](std::size_t size) { return take_or_throw(size, PLAIN); }
// The nothrow forms call take directly: an exception leaving a noexcept function would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size, PLAIN); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size, PLAIN); }
void* operator new(std::size_t size, std::align_val_t a) { return take_or_throw(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return take_or_throw(size, std::size_t(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(size, std::size_t(a));
}

// free takes blocks of malloc and posix_memalign alike, and null, so every form of delete ignores
// size and alignment.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
