#include <cstring>

#include "core/command_loop.h"
#include "core/line.h"
#include "keys/command_table.h"

// The default bindings, in their fixed order, closed by an empty entry.
const KeyBinding default_key_bindings[] = {
    {0x0147, abort_command},       // ^G
    {0x0155, universal_argument},  // ^U
    {0x0158, ctlx_prefix},         // ^X
    {0x0159, yank},                // ^Y
    {0x015D, meta_prefix},         // ^]
    {0x0428, begin_macro},         // ^X(
    {0x0429, end_macro},           // ^X)
    {0x0445, execute_macro},       // ^XE
    {0x0A43, nop},                 // M-FNC
    {0x0A52, nop},                 // M-FNR
    {0, nullptr},
};

KeyBinding key_bindings[KEY_BINDINGS_SIZE];

void reset_key_bindings() {
    std::memset(key_bindings, 0, sizeof key_bindings);
    for (int i = 0; default_key_bindings[i].function; ++i) key_bindings[i] = default_key_bindings[i];
}

CommandFunction function_for_key_code(KeyCode code) {
    for (const KeyBinding* b = key_bindings; b->function; ++b)
        if (b->code == code) return b->function;
    return nullptr;
}
