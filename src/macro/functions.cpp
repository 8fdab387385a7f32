/*
 * Evaluates one call of a macro function: the name is looked up in a table, the table says how
 * many arguments to read from the command line, and a switch computes the value as text. Reading
 * an argument can itself evaluate another call, so the arguments are copied into local arrays
 * before any work starts. Text results go through the shared function_result, which the next such
 * call overwrites.
 */
#include "macro/functions.h"

#include <cstring>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "host/host.h"
#include "keys/command_table.h"
#include "keys/key_reader.h"
#include "macro/tokens.h"
#include "macro/values.h"

// The position in this table is the function's number, so the rows must stay in the order of the
// Function enumerators; arg_count decides how much of the command line a call consumes.
const FunctionEntry function_table[FUNCTION_COUNT] = {
    {"add", 2}, {"sub", 2}, {"tim", 2}, {"div", 2}, {"mod", 2}, {"neg", 1}, {"cat", 2}, {"lef", 2},
    {"rig", 2}, {"mid", 3}, {"not", 1}, {"equ", 2}, {"les", 2}, {"gre", 2}, {"seq", 2}, {"sle", 2},
    {"sgr", 2}, {"ind", 1}, {"and", 2}, {"or", 2},  {"len", 1}, {"upp", 1}, {"low", 1}, {"tru", 1},
    {"asc", 1}, {"chr", 1}, {"gtk", 0}, {"rnd", 1}, {"abs", 1}, {"sin", 2}, {"env", 1}, {"bin", 1},
};

char function_result[FUNCTION_RESULT_SIZE];

namespace {

enum Function {
    ADD, SUB, TIM, DIV, MOD, NEG, CAT, LEF, RIG, MID, NOT, EQU, LES, GRE, SEQ, SLE,
    SGR, IND, AND, OR, LEN, UPP, LOW, TRU, ASC, CHR, GTK, RND, ABS, SIN, ENV, BIN,
};

constexpr int RESULT_LIMIT = FUNCTION_RESULT_SIZE - 1;

// Only the first three characters count, so "subtract" finds "sub". The whole key must match, so
// "or" is found by "or" but not by "ord".
int function_number(const char* name) {
    char key[4];
    int n = 0;
    for (; n < 3 && name[n]; ++n) key[n] = name[n];
    key[n] = '\0';
    to_lower_ascii(key);
    for (int i = 0; i < FUNCTION_COUNT; ++i)
        if (std::strcmp(function_table[i].name, key) == 0) return i;
    return -1;
}

// Longer text is cut to 255 characters. The move tolerates overlap, because text may already point
// into function_result, as it can when a token's value came from a nested call.
char* result_of(const char* text, size_t length) {
    if (length > size_t(RESULT_LIMIT)) length = RESULT_LIMIT;
    std::memmove(function_result, text, length);
    function_result[length] = '\0';
    return function_result;
}

char* result_of(const char* text) { return result_of(text, std::strlen(text)); }

// The part of text from its character start (counted from 1), at most count long. A
// start below 1 counts from the first character; one past the end gives "".
const char* substring(const char* text, int start, int count) {
    // For "hello" with start 3 and a large count, length is 5 and rest is 5 - 2 = 3, which gives
    // "llo".
    int length = int(std::strlen(text));
    if (start < 1) start = 1;
    if (start > length || count <= 0) return result_of("", 0);
    int rest = length - (start - 1);
    return result_of(text + start - 1, size_t(count < rest ? count : rest));
}

// Keeps the low 16 bits, so results wrap around: 32767 + 1 gives -32768, and 300 * 300 = 90000
// gives 24464.
int16_t wrap(int32_t value) { return int16_t(uint16_t(uint32_t(value))); }

// Division by 0 has no number to give; -32768 / -1 wraps as the other operations do.
const char* quotient(int16_t a, int16_t b, bool remainder) {
    if (b == 0) return "ERROR";
    // Division truncates toward zero and the remainder takes the sign of a: 7 and -2 give -3 and
    // 1. Working in 32 bits keeps -32768 / -1 from overflowing.
    int32_t q = int32_t(a) / int32_t(b);
    int32_t r = int32_t(a) % int32_t(b);
    return int_to_text(wrap(remainder ? r : q));
}

// 1 to |range| for a seed of 0 or more; a range of 0 has no such number.
const char* random_number(int16_t range) {
    int32_t r = next_random();
    int32_t size = range < 0 ? -int32_t(range) : int32_t(range);
    if (size == 0) return "ERROR";
    return int_to_text(wrap(r % size + 1));
}

const char* raw_key_text() {
    // A 0 character becomes the empty text. An extended key therefore takes two calls: the first
    // gives "", the second its scan code as a character.
    uint16_t c = read_raw_key() & 0xFF;
    char text[2] = {char(c), '\0'};
    return result_of(text, c ? 1 : 0);
}

const char* environment_value(const char* name) {
    // The environment holds the user's secrets; restricted text could carry them off.
    const char* value = restricted ? nullptr : host::current().get_environment(name);
    return result_of(value ? value : "");
}

}  // namespace

const char* evaluate_function(const char* name) {
    int number = function_number(name);
    if (number < 0) return "ERROR";
    char arg[3][STRING_SIZE];
    for (int i = 0; i < 3; ++i) arg[i][0] = '\0';
    // Every argument is read before the switch, so "and" and "or" do not short-circuit; leaving
    // one unread would hand it to whatever reads the line next.
    for (int i = 0; i < function_table[number].arg_count; ++i) read_macro_argument(arg[i]);
    int16_t n1 = text_to_int(arg[0]);
    int16_t n2 = text_to_int(arg[1]);
    int f1 = text_to_bool(arg[0]);
    int f2 = text_to_bool(arg[1]);
    switch (number) {
    case ADD: return int_to_text(wrap(int32_t(n1) + n2));
    case SUB: return int_to_text(wrap(int32_t(n1) - n2));
    case TIM: return int_to_text(wrap(int32_t(n1) * n2));
    case DIV: return quotient(n1, n2, false);
    case MOD: return quotient(n1, n2, true);
    case NEG: return int_to_text(wrap(-int32_t(n1)));
    case CAT: {
        // Room for both arguments in full; result_of then cuts the joined text to its limit.
        char joined[2 * STRING_SIZE];
        size_t first = std::strlen(arg[0]);
        std::memcpy(joined, arg[0], first);
        std::strcpy(joined + first, arg[1]);
        return result_of(joined);
    }
    case LEF: return substring(arg[0], 1, n2);
    case RIG: return substring(arg[0], n2, STRING_SIZE);
    case MID: return substring(arg[0], n2, text_to_int(arg[2]));
    case NOT: return bool_to_text(!f1);
    case EQU: return bool_to_text(n1 == n2);
    case LES: return bool_to_text(n1 < n2);
    case GRE: return bool_to_text(n1 > n2);
    case SEQ: return bool_to_text(std::strcmp(arg[0], arg[1]) == 0);
    case SLE: return bool_to_text(std::strcmp(arg[0], arg[1]) < 0);
    case SGR: return bool_to_text(std::strcmp(arg[0], arg[1]) > 0);
    case IND: return result_of(token_value(arg[0]));
    case AND: return bool_to_text(f1 && f2);
    case OR: return bool_to_text(f1 || f2);
    case LEN: return int_to_text(int16_t(std::strlen(arg[0])));
    // Converts the copy in function_result, since arg is gone once this function returns.
    case UPP: return to_upper_ascii(result_of(arg[0]));
    case LOW: return to_lower_ascii(result_of(arg[0]));
    case TRU: return bool_to_text(n1 == 42);
    // Characters from 0x80 up come out negative: 0xE9 gives -23.
    case ASC: return int_to_text(int16_t(static_cast<signed char>(arg[0][0])));
    case CHR: {
        // Only the low byte counts, so 321 gives "A" just as 65 does, and 0 gives the empty text.
        char text[2] = {char(n1 & 0xFF), '\0'};
        return result_of(text);
    }
    case GTK: return raw_key_text();
    case RND: return random_number(n1);
    case ABS: return int_to_text(abs_value(n1));
    case SIN: return int_to_text(int16_t(find_substring(arg[0], arg[1])));
    case ENV: return environment_value(arg[0]);
    case BIN: return command_name_for_key_text(arg[0]);
    default: return "ERROR";
    }
}
