// The word test shared by word and paragraph motion.
#pragma once

// Whether a character is a word character: an ASCII letter or digit, nothing else.
constexpr bool is_word_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// TRUE when the character at point is a word character; FALSE at a line end (the end
// of the buffer included).
int in_word();
