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
    // Bound in restricted mode: the command runs restricted, as if the restricted
    // script that bound it ran it.
    bool restricted = false;
};

// The command names in their fixed order, closed by an entry with an empty name.
extern const CommandEntry command_table[];

inline constexpr int KEY_BINDINGS_SIZE = 256;
// At most this many bindings are live, so the end entry always lies inside the table.
inline constexpr int KEY_BINDINGS_LIMIT = KEY_BINDINGS_SIZE - 1;
// The live bindings end at the first entry without a function.
extern KeyBinding key_bindings[KEY_BINDINGS_SIZE];
extern const KeyBinding default_key_bindings[];

// The look-ups; each takes the first match in table order.
CommandFunction function_for_key_code(KeyCode code);
const KeyBinding* binding_for_key_code(KeyCode code);
// The name of the first entry with the function; null when none has it.
const char* command_name_for_function(CommandFunction function);
// Exact and case-sensitive; null when no entry has the name.
CommandFunction function_for_command_name(const char* name, const CommandEntry* table = command_table);
// The name of the command bound to a key text, or "ERROR" when it is unbound.
const char* command_name_for_key_text(const char* text);

int live_binding_count();
// Removes the first binding of the key, moving the last live binding into its place.
int remove_key_binding(KeyCode code);

void reset_key_bindings();
