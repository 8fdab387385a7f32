// The variables of the macro language: the system variables, windows onto editor
// state, and up to 255 user variables that scripts create; and the set command.
#pragma once

#include <cstdint>

inline constexpr int USER_VARIABLE_COUNT = 255;
inline constexpr int USER_VARIABLE_NAME_SIZE = 11;  // 10 characters and a terminator
inline constexpr int SYSTEM_VARIABLE_COUNT = 35;
inline constexpr int PALETTE_SIZE = 49;

inline constexpr int16_t VARIABLE_USER = 3;
inline constexpr int16_t VARIABLE_SYSTEM = 4;
inline constexpr int16_t VARIABLE_NOT_FOUND = -1;

struct UserVariable {
    char name[USER_VARIABLE_NAME_SIZE];  // without its '%'; "" = a free slot
    char* value;                         // heap copy owned by the slot; null until set
};

struct VariableRef {
    int16_t kind;   // VARIABLE_USER, VARIABLE_SYSTEM or VARIABLE_NOT_FOUND
    int16_t index;  // the slot, or the number of the system variable
};

extern UserVariable user_variables[USER_VARIABLE_COUNT];
extern const char* const system_variable_names[SYSTEM_VARIABLE_COUNT];
extern char palette_text[PALETTE_SIZE];
extern uint16_t saved_command_flags;
extern uint16_t macro_debug;
extern int32_t ram_in_use;

// Empties every slot's name; called once at start-up.
void clear_user_variables();
// The value of the variable of that name (without its '%' or '$'), compared exactly;
// "ERROR" when there is none, "" for a user variable not yet set. The text is used at
// once by the caller.
const char* user_variable_value(const char* name);
const char* system_variable_value(const char* name);
// The first characters of the kill text ($kill), at most 127.
const char* kill_text_prefix();
// Finds the variable that an assignment names (with its '%', '$' or "&ind"), making a
// user variable when a slot is free.
void locate_variable(const char* name, VariableRef& reference);
int assign_variable(const VariableRef& reference, const char* value);

// The set command.
int set_variable(int f, int n);

void reset_variables();
