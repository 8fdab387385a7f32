// Questions on the message line: yes/no, a text reply, a command name.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "keys/command_table.h"
#include "keys/key_codes.h"

extern bool display_input;  // $disinp: typed replies are echoed
extern uint16_t quote_key;  // raw character after which the next key is taken literally

// The question (at most 119 characters, a message format) with " [y/n]? ": TRUE,
// FALSE, or ABORTED for the abort key.
int ask_yes_no(const char* question);
// A reply of at most size - 1 characters ended by Return; the prompt is a message
// format. TRUE for a non-empty reply, FALSE for an empty one, ABORTED.
int reply_line(const char* prompt, char* buffer, int size);
// The same, ended by the given key, so that Return can be part of the answer.
int reply_line_until(const char* prompt, char* buffer, int size, KeyCode terminator);
// The reply editor behind them: always reads the keyboard (or the keyboard macro).
int read_reply_string(const char* prompt, char* buffer, int size, KeyCode terminator);
// A command name with completion on space; null for no such command or the abort key.
// The caller has shown the prompt.
CommandFunction read_command_name();
// The same over another table of the command table's form.
CommandFunction read_command_name_in(const CommandEntry* table);

// Copies text for use inside a prompt or question, which are message formats: every
// '%' is doubled so that it shows as itself. Keeps at most size - 1 characters and
// never ends on half a pair.
char* copy_doubling_percent(char* destination, const char* text, int size);

void echo_if_input_shown(const char* text);
void echo_if_commands_shown(const char* text);

void reset_prompts();
