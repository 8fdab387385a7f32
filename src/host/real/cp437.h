// The PC character set: every byte 00h..FFh has a glyph, and none of them is a
// control character, so any byte can be shown on a terminal as it is.
#pragma once

#include <cstdint>

namespace host {

// The Unicode character showing each byte.
extern const char32_t cp437_glyphs[256];

// The byte 80h..FFh whose glyph is the character; -1 when there is none (the lower half
// is left out: those bytes are control keys when typed).
int cp437_upper_byte_for(char32_t character);

}  // namespace host
