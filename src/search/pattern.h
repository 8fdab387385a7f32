// The pattern language of MAGIC mode: the compiler from search_pattern to elements and
// the backtracking matcher over them.
#pragma once

#include <cstdint>

#include "search/search.h"

inline constexpr uint16_t ELEMENT_END = 0;
inline constexpr uint16_t ELEMENT_CHAR = 1;
inline constexpr uint16_t ELEMENT_ANY = 2;
inline constexpr uint16_t ELEMENT_CLASS = 3;
inline constexpr uint16_t ELEMENT_NOT_CLASS = 4;
inline constexpr uint16_t ELEMENT_LINE_START = 5;
inline constexpr uint16_t ELEMENT_LINE_END = 6;
inline constexpr uint16_t ELEMENT_CLOSURE = 0x0100;  // added to the kind: zero or more

inline constexpr int PATTERN_ELEMENTS = 128;
inline constexpr int CLASS_MAP_SIZE = 32;  // one bit per character 0..255

struct PatternElement {
    uint16_t kind;
    union {
        int character;   // ELEMENT_CHAR
        uint8_t* map;    // ELEMENT_CLASS, ELEMENT_NOT_CLASS
    } value;
};

// Both arrays end at their first ELEMENT_END; empty when that is the first element.
// The reversed array shares the class maps, which belong to compiled_pattern.
extern PatternElement compiled_pattern[PATTERN_ELEMENTS];
extern PatternElement compiled_pattern_reversed[PATTERN_ELEMENTS];
// The last compile met a metacharacter or an escape: a MAGIC buffer scans through
// find_pattern.
extern int16_t pattern_has_magic;

int compile_pattern();
void clear_compiled_pattern();
inline bool compiled_pattern_empty() { return compiled_pattern[0].kind == ELEMENT_END; }

int find_pattern(const PatternElement* elements, int direction, int placement);
// TRUE when the elements match from the position, which then is the match's end in
// the direction of the scan; length (when given) gets the match's length.
int match_pattern_at(const PatternElement* elements, int direction, ScanPosition& position,
                     int32_t* length = nullptr);
int element_matches(int c, const PatternElement& element);

// position points at the '[' and is left on the ']' that closes the class.
int compile_char_class(const unsigned char*& position, PatternElement& element);
uint8_t* new_class_map();
void class_add_char(int c, uint8_t* map);
int class_has_char(int c, const uint8_t* map);
