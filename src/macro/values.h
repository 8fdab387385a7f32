// The macro language's value texts: numbers are 16-bit signed decimals, flags "TRUE"
// and "FALSE"; the conversions between them and the small operations that the
// functions and other parts of the editor share.
#pragma once

#include <cstdint>

// The state of next_random and the value of $seed.
extern int16_t random_seed;

// A decimal number after blanks and tabs, with an optional '-' then '+', in 16-bit
// arithmetic that wraps; any other character anywhere makes it 0.
int16_t text_to_int(const char* text);
// The same in 32-bit arithmetic, for the line numbers of goto-line and "-g".
int32_t text_to_long(const char* text);
// The decimal text of a number. The text lives until the next call.
const char* int_to_text(int16_t number);
// The same for the 32-bit measures of the text (columns, line numbers and lengths),
// which are shown whole; as numbers of the language they wrap when read back.
const char* long_to_text(int32_t number);
// 'F' first is false, 'T' first true, anything else true when it reads as a non-zero
// number.
int text_to_bool(const char* text);
const char* bool_to_text(int flag);

// Change the ASCII letters of the text in place; other bytes stay.
char* to_upper_ascii(char* text);
char* to_lower_ascii(char* text);

// |number| in 16 bits: -32768 stays -32768.
int16_t abs_value(int16_t number);
// Advances random_seed and returns it.
int16_t next_random();
// Where sought first occurs in text, counted from 1, comparing as searches do; 0 for
// none and for an empty text.
int find_substring(const char* text, const char* sought);
// The value of a label token, always 1.
int label_value(const char* token);

void reset_values();
