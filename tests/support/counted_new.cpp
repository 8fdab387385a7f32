// The tests' operator new: the library's own (the sanitizer's, in a checking build),
// except that the fake host's allocation switches can make it fail (see
// host::standard_allocations_counted), so that a test sees what a string or a
// container asks for where no memory may be asked for. operator delete stays the
// library's, the partner of the new that made each block.
#include <dlfcn.h>

#include <cstddef>
#include <new>

#include "host/fake/fake_host.h"

namespace {

// The definition that this one stands in front of, by its linker name.
template <typename Function>
Function library_new(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using Plain = void* (*)(std::size_t);
using PlainNothrow = void* (*)(std::size_t, const std::nothrow_t&);
using Aligned = void* (*)(std::size_t, std::align_val_t);
using AlignedNothrow = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&);

}  // namespace

void* operator new(std::size_t size) {
    static const Plain next = library_new<Plain>("_Znwm");
    if (host::standard_allocation_fails()) throw std::bad_alloc();
    return next(size);
}

void* operator new[](std::size_t size) {
    static const Plain next = library_new<Plain>("_Znam");
    if (host::standard_allocation_fails()) throw std::bad_alloc();
    return next(size);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
    static const PlainNothrow next = library_new<PlainNothrow>("_ZnwmRKSt9nothrow_t");
    return host::standard_allocation_fails() ? nullptr : next(size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    static const PlainNothrow next = library_new<PlainNothrow>("_ZnamRKSt9nothrow_t");
    return host::standard_allocation_fails() ? nullptr : next(size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    static const Aligned next = library_new<Aligned>("_ZnwmSt11align_val_t");
    if (host::standard_allocation_fails()) throw std::bad_alloc();
    return next(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    static const Aligned next = library_new<Aligned>("_ZnamSt11align_val_t");
    if (host::standard_allocation_fails()) throw std::bad_alloc();
    return next(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    static const AlignedNothrow next = library_new<AlignedNothrow>("_ZnwmSt11align_val_tRKSt9nothrow_t");
    return host::standard_allocation_fails() ? nullptr : next(size, alignment, tag);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    static const AlignedNothrow next = library_new<AlignedNothrow>("_ZnamSt11align_val_tRKSt9nothrow_t");
    return host::standard_allocation_fails() ? nullptr : next(size, alignment, tag);
}
