// Search: the search pattern and what is derived from it, the search commands, the
// pattern prompt and the scan primitives every search of the editor is built from.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/line.h"

inline constexpr int DIRECTION_FORWARD = 0;
inline constexpr int DIRECTION_REVERSE = 1;

// Where point goes after a match: on its first character, or just after its last
// (first and last in buffer order, whatever the direction of the scan).
inline constexpr int PLACEMENT_START = 0;
inline constexpr int PLACEMENT_END = 1;

// What step_char gives when the step crosses from the header line onto the first line
// or back: no character at all, so nothing can match there.
inline constexpr int NO_CHARACTER = -1;

// A place in a buffer: offset == line->length is the line end; the header line is the
// end of the buffer.
struct ScanPosition {
    Line* line;
    int32_t offset;
};

// The pattern, its reversed copy and its compiled form (pattern.h) are one unit:
// whoever writes search_pattern keeps the other two in step, most simply through
// set_search_pattern.
extern char search_pattern[STRING_SIZE];
extern char reversed_pattern[STRING_SIZE];
extern char replacement_text[STRING_SIZE];

// The last match: its length (a line end counts one), its first character in buffer
// order, and a heap copy of its text. match_text is never null: "" when there is none.
extern int32_t match_length;
extern Line* match_start_line;
extern int32_t match_start_offset;
extern char* match_text;

int search_forward(int f, int n);
int search_reverse(int f, int n);
int hunt_forward(int f, int n);
int hunt_backward(int f, int n);

// Asks for a pattern (or, with search FALSE, any text such as the replacement) with the
// old text of target offered in brackets; Return is part of the answer, the meta key
// ends it. An empty answer keeps an old text (TRUE) or fails (FALSE) when there is none.
// With search TRUE the reversed and compiled patterns follow the new text.
int prompt_for_pattern(const char* prompt, char* target, int search);

// Replaces the search pattern (cut to 127 characters), rebuilds its reversed copy and
// empties the compiled pattern, which the next scan in a MAGIC buffer compiles again.
void set_search_pattern(const char* text);

// Writes the visible form of source into destination, which must hold
// max(budget, 4) + 2 bytes. FALSE when the text had to be cut (shown ending in '$').
int make_printable(const char* source, char* destination, int16_t budget);

// Character comparison of every search: case folds for the ASCII letters only, unless
// the current buffer is in EXACT mode.
int chars_equal(int a, int b);

// One character step; the position moves even when the result is NO_CHARACTER.
int step_char(ScanPosition& position, int direction);
int at_scan_limit(const ScanPosition& position, int direction);

// The literal scan from point; the pattern is given in the order of the scan
// (reversed_pattern for a reverse scan).
int find_literal(const char* pattern, int direction, int placement);

// Point goes to the match's first character (PLACEMENT_START) or after its last, and
// the match is recorded (length and start).
void place_after_match(const ScanPosition& attempt_start, const ScanPosition& attempt_end,
                       int32_t length, int direction, int placement);

void remember_match();
void copy_reversed(char* destination, const char* source);

void reset_search();
