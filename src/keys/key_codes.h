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

// The longest text form: "M-^XFN^" and a character.
inline constexpr int KEY_TEXT_SIZE = 9;

// Writes the text form of a key ("M-", "^X", "FN", "^", then the character) and a
// terminator into text, which has room for KEY_TEXT_SIZE bytes.
void key_code_to_text(KeyCode code, char* text);
// Reads a key text; every text gives some code. Only the first character after the
// prefixes counts.
KeyCode key_text_to_code(const char* text);
// A control key as its control character, an extended key as its scan code.
uint16_t key_code_to_char(KeyCode code);
// A control character 0x00..0x1F as its control key; anything else unchanged.
KeyCode char_to_key_code(uint16_t character);
// The code of a raw character that is not the 0 of an extended key, and of the
// extended key with the given scan code.
KeyCode key_code_of_char(int character);
KeyCode key_code_of_scan_code(int scan_code);
