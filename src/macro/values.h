// Conversions between the macro language's value texts and numbers.
#pragma once

#include <cstdint>

// A decimal number after blanks and tabs, with an optional '-' then '+', in 16-bit
// arithmetic that wraps; any other character anywhere makes it 0.
int16_t text_to_int(const char* text);
