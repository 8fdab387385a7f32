// The functions of the macro language ('&add', '&sin' and the others). A call reads
// its arguments from the command line being executed, so calls nest in prefix order.
#pragma once

#include <cstdint>

inline constexpr int FUNCTION_COUNT = 32;
inline constexpr int FUNCTION_RESULT_SIZE = 256;

struct FunctionEntry {
    const char* name;  // three lower-case letters ("or" has two)
    int16_t arg_count;
};

extern const FunctionEntry function_table[FUNCTION_COUNT];
// The value of the functions that build texts; each such call overwrites it.
extern char function_result[FUNCTION_RESULT_SIZE];

// The value of the function named (without its '&'; cut to three letters, case
// ignored), "ERROR" when there is none. The text is used at once by the caller.
const char* evaluate_function(const char* name);
