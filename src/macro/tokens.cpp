/*
 * Cuts a command line into tokens and works out what each one stands for. next_token copies a
 * token out and returns the unread text, and token_value uses token_kind to send it to a prompt, a
 * buffer line, a variable or a function. read_argument ties this to the editor's prompts: in
 * command-line mode it takes the next token from command_line_rest instead of asking. Evaluation
 * can itself consume tokens or move a buffer's point, so evaluating a token twice may give two
 * different values.
 */
#include "macro/tokens.h"

#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "keys/prompts.h"
#include "macro/functions.h"
#include "macro/values.h"
#include "macro/variables.h"
#include "screen/message_line.h"

bool command_line_mode = false;
const char* command_line_rest = "";

namespace {

constexpr int TOKEN_LIMIT = STRING_SIZE - 1;

// Function calls nest through their arguments, so a long line of them could run the
// stack out; past this depth a call gives "ERROR" and reads nothing.
constexpr int FUNCTION_DEPTH_LIMIT = 100;
int function_depth = 0;

// The value of the last prompt or buffer-line token.
char token_result[STRING_SIZE];

char escaped_char(char c) {
    switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
    }
}

const char* prompt_value(const char* rest) {
    char prompt[STRING_SIZE];
    // The prompt is itself a token and may be a variable or a function. Its value is copied
    // because it can lie in token_result, which the reply overwrites.
    copy_bounded_string(prompt, token_value(rest), STRING_SIZE - 1);
    bool shown = display_commands;
    // Forced on for the reply and put back afterwards, so a script's own setting of $discmd
    // survives the prompt.
    display_commands = true;
    int status = read_reply_string(prompt, token_result, STRING_SIZE, char_to_key_code('\n'));
    display_commands = shown;
    if (status == ABORTED) return "ERROR";
    if (status == FALSE) token_result[0] = '\0';
    return token_result;
}

// Where the buffer's point is kept just now: in the current window for the current
// buffer, in a window showing it, or in the buffer itself while no window does.
Window* window_holding_point(Buffer* b) {
    if (b == current_buffer) return current_window;
    if (b->window_count == 0) return nullptr;
    for (Window* w = window_list_head; w; w = w->next)
        if (w->buffer == b) return w;
    return nullptr;
}

// Gives the text from the buffer's point to the end of the line, then moves the point to the start
// of the next line. Repeating the token thus reads the buffer line by line, until the header line
// gives "ERROR".
const char* buffer_line_value(const char* rest) {
    char name[STRING_SIZE];
    copy_bounded_string(name, token_value(rest), STRING_SIZE - 1);
    Buffer* b = find_buffer(name, FALSE, 0);
    if (!b) return "ERROR";
    Window* w = window_holding_point(b);
    // A window's point is newer than the buffer's copy, so it is fetched first and both are
    // advanced below.
    if (w) {
        b->point_line = w->point_line;
        b->point_offset = w->point_offset;
    }
    Line* line = b->point_line;
    if (line == b->header) return "ERROR";
    int32_t offset = b->point_offset < line->length ? b->point_offset : line->length;
    int32_t length = line->length - offset;
    // With 200 bytes in the line and the point at 50, 150 remain and 127 are returned; the other
    // 23 are skipped, as the point still goes to the next line.
    if (length > TOKEN_LIMIT) length = TOKEN_LIMIT;
    std::memcpy(token_result, line->text() + offset, size_t(length));
    token_result[length] = '\0';
    b->point_line = line->next;
    b->point_offset = 0;
    if (w) {
        w->point_line = line->next;
        w->point_offset = 0;
        w->update_flags |= UPDATE_MOVED;
    }
    return token_result;
}

const char* function_value(const char* name) {
    // Depths 0 to 99 pass, so the 101st nested call is refused.
    if (function_depth >= FUNCTION_DEPTH_LIMIT) return "ERROR";
    ++function_depth;
    const char* value = evaluate_function(name);
    --function_depth;
    return value;
}

}  // namespace

const char* next_token(const char* text, char* token) {
    while (*text == ' ' || *text == '\t') ++text;
    int n = 0;
    bool quoting = false;
    auto store = [&](char c) {
        if (n < TOKEN_LIMIT) token[n++] = c;
    };
    while (*text) {
        char c = *text;
        if (!quoting && (c == ' ' || c == '\t')) {
            ++text;
            break;
        }
        // The closing quote ends the token without a blank: "ab"cd splits into "ab and cd. The
        // opening quote is kept, since token_kind recognises a string by it.
        if (quoting && c == '"') {
            ++text;
            break;
        }
        // The escaped character skips the tests for blanks and quotes, so ~" does not close a
        // string. A '~' at the very end of the text is dropped.
        if (c == '~') {
            ++text;
            if (!*text) break;
            store(escaped_char(*text++));
            continue;
        }
        if (c == '"') quoting = true;
        store(c);
        ++text;
    }
    token[n] = '\0';
    return text;
}

int token_kind(const char* token) {
    switch (token[0]) {
    case '\0': return TOKEN_END;
    case '@': return TOKEN_PROMPT;
    case '#': return TOKEN_BUFFER_LINE;
    case '%': return TOKEN_USER_VARIABLE;
    case '$': return TOKEN_SYSTEM_VARIABLE;
    case '&': return TOKEN_FUNCTION;
    case '!': return TOKEN_DIRECTIVE;
    case '*': return TOKEN_LABEL;
    case '"': return TOKEN_STRING;
    // A signed number such as -5 counts as a command name, but token_value returns both kinds
    // unchanged, so it still reads as a number.
    default: return token[0] >= '0' && token[0] <= '9' ? TOKEN_NUMBER : TOKEN_COMMAND_NAME;
    }
}

const char* token_value(const char* token) {
    switch (token_kind(token)) {
    case TOKEN_END: return "";
    case TOKEN_PROMPT: return prompt_value(token + 1);
    case TOKEN_BUFFER_LINE: return buffer_line_value(token + 1);
    case TOKEN_USER_VARIABLE: return user_variable_value(token + 1);
    case TOKEN_SYSTEM_VARIABLE: return system_variable_value(token + 1);
    case TOKEN_FUNCTION: return function_value(token + 1);
    case TOKEN_DIRECTIVE: return "ERROR";
    case TOKEN_LABEL: return int_to_text(int16_t(label_value(token)));
    case TOKEN_STRING: return token + 1;
    default: return token;
    }
}

int read_argument(const char* prompt, char* buffer, int size, KeyCode terminator) {
    if (!command_line_mode) return read_reply_string(prompt, buffer, size, terminator);
    char token[STRING_SIZE];
    // The rest moves on before the evaluation, so that a token which reads arguments of its own
    // starts behind itself. At the end of the line the token is empty and the answer is "".
    command_line_rest = next_token(command_line_rest, token);
    if (size > 0) copy_bounded_string(buffer, token_value(token), size - 1);
    return TRUE;
}

int read_macro_argument(char* buffer) {
    bool mode = command_line_mode;
    // Forces the token branch of read_argument; the old mode is restored so that later prompts
    // behave as before.
    command_line_mode = true;
    int status = read_argument("", buffer, STRING_SIZE, char_to_key_code('\n'));
    command_line_mode = mode;
    return status;
}

void reset_tokens() {
    command_line_mode = false;
    command_line_rest = "";
    function_depth = 0;
}
