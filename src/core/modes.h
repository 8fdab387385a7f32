// Mode bits of a buffer, window update flags and command flags.
#pragma once

#include <cstdint>

// Each mode's bit position is its index in mode_names and mode_letters: MODE_VIEW, 0x0010, is bit
// 4, "VIEW" and 'V'. A new mode needs all three, and MODE_COUNT.
inline constexpr uint16_t MODE_WRAP = 0x0001;
inline constexpr uint16_t MODE_CMODE = 0x0002;
inline constexpr uint16_t MODE_SPELL = 0x0004;
inline constexpr uint16_t MODE_EXACT = 0x0008;
inline constexpr uint16_t MODE_VIEW = 0x0010;
inline constexpr uint16_t MODE_OVER = 0x0020;
inline constexpr uint16_t MODE_MAGIC = 0x0040;
inline constexpr uint16_t MODE_CRYPT = 0x0080;
inline constexpr uint16_t MODE_ASAVE = 0x0100;
inline constexpr int MODE_COUNT = 9;
// Mode names and one-letter codes, bit 0 first.
inline constexpr const char* mode_names[MODE_COUNT] = {"WRAP", "CMODE", "SPELL", "EXACT", "VIEW",
                                                       "OVER", "MAGIC", "CRYPT", "ASAVE"};
// CRYPT is 'Y' because 'C' already stands for CMODE.
inline constexpr const char mode_letters[] = "WCSEVOMYA";

// These are ORed into a window's 8-bit update_flags, so several can be pending together.
inline constexpr uint8_t UPDATE_REFRAME = 0x01;
inline constexpr uint8_t UPDATE_MOVED = 0x02;
inline constexpr uint8_t UPDATE_LINE = 0x04;
inline constexpr uint8_t UPDATE_ALL = 0x08;
inline constexpr uint8_t UPDATE_MODE_LINE = 0x10;
inline constexpr uint8_t UPDATE_COLORS = 0x20;

// A command sets these in this_command_flags; the next one finds them in last_command_flags and
// can continue a run of motions or kills.
inline constexpr uint16_t LINE_MOTION_FLAG = 0x0001;
inline constexpr uint16_t KILL_FLAG = 0x0002;

// Colour numbers.
inline constexpr int COLOR_COUNT = 8;
// The index is the colour number.
inline constexpr const char* color_names[COLOR_COUNT] = {"BLACK", "RED",     "GREEN", "YELLOW",
                                                         "BLUE",  "MAGENTA", "CYAN",  "WHITE"};
