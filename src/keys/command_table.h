// The command-name table and the binding table.
#pragma once

#include "core/status.h"
#include "keys/key_codes.h"

struct CommandEntry {
    const char* name;
    CommandFunction function;
};

struct KeyBinding {
    KeyCode code;
    CommandFunction function;
};

// The command names in their fixed order, closed by an entry with an empty name.
extern const CommandEntry command_table[];

inline constexpr int KEY_BINDINGS_SIZE = 256;
// The live bindings end at the first entry without a function; at most 255 are live.
extern KeyBinding key_bindings[KEY_BINDINGS_SIZE];
extern const KeyBinding default_key_bindings[];

CommandFunction function_for_key_code(KeyCode code);
void reset_key_bindings();
