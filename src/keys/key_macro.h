// The keyboard macro and the prefix keys.
#pragma once

#include <cstdint>

#include "keys/key_codes.h"

inline constexpr int KEY_MACRO_SIZE = 256;
// A recording stops once this many raw characters are stored.
inline constexpr int KEY_MACRO_LIMIT = KEY_MACRO_SIZE - 1;
inline constexpr uint16_t MACRO_STOPPED = 0;
inline constexpr uint16_t MACRO_PLAYING = 1;
inline constexpr uint16_t MACRO_RECORDING = 2;

// Raw characters as the terminal delivered them; an extended key takes two entries.
extern uint16_t key_macro[KEY_MACRO_SIZE];
extern uint16_t* key_macro_next;
extern uint16_t* key_macro_end;
extern uint16_t key_macro_state;
extern int16_t key_macro_repeat;
// The replay was started in restricted mode: the keys it plays run restricted.
extern bool key_macro_restricted;

// The last raw character read from the terminal ($lastkey).
extern uint16_t last_key;
// The last character read from the terminal was the 0 that begins an extended key, so
// the next one is its scan code.
extern bool scan_code_due;

extern KeyCode meta_key;
extern KeyCode ctlx_key;
extern KeyCode universal_argument_key;
extern KeyCode abort_key;

void reset_key_macro();
