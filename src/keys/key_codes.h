// Key codes: a 16-bit code whose low byte is the character (or a PC scan code) and
// whose high bits say how it was typed.
#pragma once

#include <cstdint>

using KeyCode = uint16_t;

inline constexpr KeyCode KEY_CONTROL = 0x0100;
inline constexpr KeyCode KEY_META = 0x0200;
inline constexpr KeyCode KEY_CTLX = 0x0400;
inline constexpr KeyCode KEY_SPECIAL = 0x0800;

// Keys no keyboard produces, whose bindings the editor runs itself.
inline constexpr KeyCode COMMAND_HOOK_KEY = 0x0A43;
inline constexpr KeyCode READ_HOOK_KEY = 0x0A52;
inline constexpr KeyCode WRAP_HOOK_KEY = 0x0A57;

constexpr KeyCode control_key(char c) { return KeyCode(KEY_CONTROL | uint8_t(c)); }
