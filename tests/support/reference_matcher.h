// The plain backtracking rule of the MAGIC matcher, step by step as written, with
// nothing remembered and no shortcuts: the reference that the scan's memo and its
// quick rejections are checked against, by the tests and by the pattern fuzz target.
#pragma once

#include <cstdint>

#include "search/pattern.h"

// TRUE when the elements match from position, which then is the match's end in the
// direction of the scan; the match's length is added to length.
bool reference_match(const PatternElement* e, int direction, ScanPosition& position, int32_t& length);

// The first match of a whole scan from start, as find_pattern would find it: its
// length and where point goes with PLACEMENT_END. False when there is none.
bool reference_scan(const PatternElement* elements, int direction, ScanPosition start,
                    ScanPosition& point, int32_t& length);
