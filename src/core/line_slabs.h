// Records of short lines, carved from large slabs of the heap. A file of millions of
// one-character lines would otherwise pay the heap's own header and rounding once per
// line, more than its text; here a record costs its own size and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line.h"

// Lines of up to this capacity take their records from slabs. A longer line has a
// block of the heap to itself, whose header and rounding are small beside its text.
inline constexpr int32_t SLAB_MAX_CAPACITY = 256;
// A short line that no slab could take has a block of the heap after all, with this
// much more capacity than its size asks: a capacity that no record of a slab has.
inline constexpr int32_t HEAP_RECORD_EXTRA = 4;

// Whether a record came from a slab; its capacity, which never changes, tells.
inline bool from_slab(const Line* line) { return line->capacity <= SLAB_MAX_CAPACITY && line->capacity % 8 == 0; }

// A record with room for capacity characters (a multiple of 8, 8 to
// SLAB_MAX_CAPACITY), its fields unset. Null when no slab can be had, or when a host
// that counts records refuses this one (refused is then set).
Line* take_slab_record(int32_t capacity, bool& refused);
// Gives back a record that take_slab_record gave. A slab left without records goes
// back to the heap, so the memory of a buffer that is gone serves lines of any length.
void give_back_slab_record(Line* record);
// The slabs taken from the heap and not given back, for the checks of tests.
size_t slabs_held();
// Every slab back to the heap, as at start-up: no record may still be in use.
void reset_line_slabs();
