// The key readers, each built on the one below: raw characters (with keyboard-macro
// playback and recording), key codes, and command keys with the prefixes folded.
#pragma once

#include <cstdint>

#include "keys/key_codes.h"

// The next raw character 0..255: from the playing macro, else from the terminal.
uint16_t read_raw_key();
// One key: control characters and extended keys get their flags.
KeyCode read_one_key();
// One command key: the key after the meta key gets KEY_META, after the ^X key KEY_CTLX,
// and meta then '[' then a key gives that key with KEY_SPECIAL.
KeyCode read_command_key();
// The key of the binding commands; raw (no prefix folding) for the prefix commands.
KeyCode read_binding_key(int raw);
