// Tokens of a command line and their values, and the bridge through which every
// prompt of the editor takes its answer from a running command line.
#pragma once

#include "keys/key_codes.h"

// Token kinds, by the token's first character.
inline constexpr int TOKEN_END = 0;              // the empty token
inline constexpr int TOKEN_PROMPT = 1;           // '@'
inline constexpr int TOKEN_BUFFER_LINE = 2;      // '#'
inline constexpr int TOKEN_USER_VARIABLE = 3;    // '%'
inline constexpr int TOKEN_SYSTEM_VARIABLE = 4;  // '$'
inline constexpr int TOKEN_FUNCTION = 5;         // '&'
inline constexpr int TOKEN_DIRECTIVE = 6;        // '!'
inline constexpr int TOKEN_LABEL = 7;            // '*'
inline constexpr int TOKEN_NUMBER = 8;           // '0' to '9'
inline constexpr int TOKEN_STRING = 9;           // '"'
inline constexpr int TOKEN_COMMAND_NAME = 10;    // anything else

// Set while a command line is executed: prompts then answer from it.
extern bool command_line_mode;
// The unread rest of the command line being executed; never null ("" when none runs).
extern const char* command_line_rest;

// Splits one token off the text into token (STRING_SIZE bytes; a longer token is cut
// to 127 characters and its rest skipped) and returns the rest of the text.
const char* next_token(const char* text, char* token);
int token_kind(const char* token);
// The value of a token. The text is used or copied at once by the caller: it may be
// part of the token itself, or storage that the next evaluation overwrites.
const char* token_value(const char* token);

// The road of every reply prompt: the keyboard, or while a command line is executed
// its next token's value (no prompt shown, always TRUE).
int read_argument(const char* prompt, char* buffer, int size, KeyCode terminator);
// The next token's value into a buffer of STRING_SIZE, whatever command_line_mode says.
int read_macro_argument(char* buffer);

void reset_tokens();
