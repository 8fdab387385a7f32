#include "core/line_slabs.h"

#include <cstddef>

#include "core/line.h"
#include "host/host.h"

// Under the address sanitizer, what a slab holds and no line uses (records given
// back, room never carved) is poisoned, so that a freed line is caught when touched
// as a block of its own would be.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELM_POISON_SLABS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUELM_POISON_SLABS 1
#endif
#ifdef QUELM_POISON_SLABS
extern "C" void __asan_poison_memory_region(void const volatile* begin, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* begin, size_t size);
#endif

namespace {

// Marks memory of a slab as in use by a line or not.
void set_usable(void* begin, size_t size, bool usable) {
#ifdef QUELM_POISON_SLABS
    if (usable) __asan_unpoison_memory_region(begin, size);
    else __asan_poison_memory_region(begin, size);
#else
    (void)begin, (void)size, (void)usable;
#endif
}

// Slabs lie at multiples of the alignment, so a record finds its slab from its own
// address. A slab is a little smaller than the alignment, so that the heap's header of
// the next one fits before the next multiple and slabs follow one another closely.
constexpr size_t SLAB_ALIGNMENT = size_t(64) << 10;
constexpr size_t SLAB_BYTES = SLAB_ALIGNMENT - 64;
constexpr int CLASS_COUNT = SLAB_MAX_CAPACITY / 8;

struct Slab {
    Slab* next;  // among its class's slabs with a record to spare
    Slab* prev;
    Slab* next_of_all;  // among every slab, for the reset
    Slab* prev_of_all;
    Line* given_back;  // records given back, linked through next
    uint32_t fresh;    // offset of the first record never carved
    uint32_t record_size;
    int32_t live;
    int32_t size_class;
};
constexpr uint32_t FIRST_RECORD = (sizeof(Slab) + 7) & ~size_t(7);
static_assert(alignof(Line) <= 8 && sizeof(Line) % 8 == 0);

// Per size class (capacity / 8 - 1), the slabs with a record to spare.
Slab* with_room[CLASS_COUNT] = {};
Slab* all_slabs = nullptr;

bool has_room(const Slab* s) { return s->given_back || s->fresh + s->record_size <= SLAB_BYTES; }

void link_with_room(Slab* s) {
    Slab*& head = with_room[s->size_class];
    s->prev = nullptr;
    s->next = head;
    if (head) head->prev = s;
    head = s;
}

void unlink_with_room(Slab* s) {
    if (s->prev) s->prev->next = s->next;
    else with_room[s->size_class] = s->next;
    if (s->next) s->next->prev = s->prev;
}

Slab* new_slab(int size_class) {
    auto* s = static_cast<Slab*>(host::current().allocate_aligned(SLAB_BYTES, SLAB_ALIGNMENT));
    if (!s) return nullptr;
    s->given_back = nullptr;
    s->fresh = FIRST_RECORD;
    s->record_size = uint32_t(sizeof(Line)) + uint32_t(size_class + 1) * 8;
    s->live = 0;
    s->size_class = size_class;
    set_usable(reinterpret_cast<char*>(s) + FIRST_RECORD, SLAB_BYTES - FIRST_RECORD, false);
    s->prev_of_all = nullptr;
    s->next_of_all = all_slabs;
    if (all_slabs) all_slabs->prev_of_all = s;
    all_slabs = s;
    link_with_room(s);
    return s;
}

void release_slab(Slab* s) {
    if (s->prev_of_all) s->prev_of_all->next_of_all = s->next_of_all;
    else all_slabs = s->next_of_all;
    if (s->next_of_all) s->next_of_all->prev_of_all = s->prev_of_all;
    set_usable(s, SLAB_BYTES, true);
    host::current().release(s);
}

Slab* slab_of(Line* record) {
    return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(record) & ~uintptr_t(SLAB_ALIGNMENT - 1));
}

}  // namespace

Line* take_slab_record(int32_t capacity, bool& refused) {
    const int size_class = capacity / 8 - 1;
    Slab* s = with_room[size_class];
    if (!s && !(s = new_slab(size_class))) return nullptr;
    host::Host& h = host::current();
    if (h.counts_carved_records && !h.carve_record()) {
        refused = true;
        if (s->live == 0) {
            unlink_with_room(s);
            release_slab(s);
        }
        return nullptr;
    }
    Line* record;
    if (s->given_back) {
        record = s->given_back;
        set_usable(record, s->record_size, true);
        s->given_back = record->next;
    } else {
        record = reinterpret_cast<Line*>(reinterpret_cast<char*>(s) + s->fresh);
        s->fresh += s->record_size;
        set_usable(record, s->record_size, true);
    }
    ++s->live;
    if (!has_room(s)) unlink_with_room(s);
    return record;
}

void give_back_slab_record(Line* record) {
    Slab* s = slab_of(record);
    host::Host& h = host::current();
    if (h.counts_carved_records) h.uncarve_record();
    const bool was_full = !has_room(s);
    record->next = s->given_back;
    s->given_back = record;
    set_usable(record, s->record_size, false);
    if (--s->live == 0) {
        if (!was_full) unlink_with_room(s);
        release_slab(s);
    } else if (was_full) {
        link_with_room(s);
    }
}

size_t slabs_held() {
    size_t count = 0;
    for (const Slab* s = all_slabs; s; s = s->next_of_all) ++count;
    return count;
}

void reset_line_slabs() {
    while (all_slabs) release_slab(all_slabs);
    for (Slab*& head : with_room) head = nullptr;
}
