// The tests' operator new: malloc, except that the fake host's allocation switches
// can make it fail (see host::standard_allocations_counted), so that a test sees what
// a string or a container asks for where no memory may be asked for.
#include <cstdlib>
#include <new>

#include "host/fake/fake_host.h"

namespace {

void* allocate(std::size_t size, std::size_t alignment, bool throwing) {
    void* block = nullptr;
    if (!host::standard_allocation_fails()) {
        if (size == 0) size = 1;
        if (alignment <= alignof(std::max_align_t)) block = std::malloc(size);
        else if (::posix_memalign(&block, alignment, size) != 0) block = nullptr;
    }
    if (!block && throwing) throw std::bad_alloc();
    return block;
}

constexpr std::size_t PLAIN = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return allocate(size, PLAIN, true); }
void* operator new[](std::size_t size) { return allocate(size, PLAIN, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, PLAIN, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, PLAIN, false); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, std::size_t(alignment), true); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, std::size_t(alignment), true);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(alignment), false);
}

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
