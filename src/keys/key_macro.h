// The keyboard macro and the prefix keys.
#pragma once

#include <cstdint>

#include "keys/key_codes.h"

inline constexpr int KEY_MACRO_SIZE = 256;
inline constexpr uint16_t MACRO_STOPPED = 0;
inline constexpr uint16_t MACRO_PLAYING = 1;
inline constexpr uint16_t MACRO_RECORDING = 2;

extern uint16_t key_macro[KEY_MACRO_SIZE];
extern uint16_t* key_macro_next;
extern uint16_t* key_macro_end;
extern uint16_t key_macro_state;
extern int16_t key_macro_repeat;

extern KeyCode meta_key;
extern KeyCode ctlx_key;
extern KeyCode universal_argument_key;
extern KeyCode abort_key;

void reset_key_macro();
