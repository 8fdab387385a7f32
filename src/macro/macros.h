// Stored macros and procedures, and script files: the numbered macros 1 to 40 are
// the buffers "[Macro 01]" to "[Macro 40]", a procedure p the buffer "[p]"; a script
// file is read into a buffer of its own, run and removed again.
#pragma once

inline constexpr int NUMBERED_MACRO_COUNT = 40;

int store_macro(int f, int n);
int store_procedure(int f, int n);
// execute-procedure, also named run.
int execute_procedure(int f, int n);
int execute_buffer(int f, int n);
int execute_file(int f, int n);

// Reads the file into a buffer named after it and runs it; the buffer goes once the
// run has succeeded, unless a window shows it.
int run_script_file(const char* file_name);
// Runs numbered macro k count times.
int run_numbered_macro(int f, int n, int k);

// The commands execute-macro-1 to execute-macro-40.
int execute_macro_1(int f, int n);
int execute_macro_2(int f, int n);
int execute_macro_3(int f, int n);
int execute_macro_4(int f, int n);
int execute_macro_5(int f, int n);
int execute_macro_6(int f, int n);
int execute_macro_7(int f, int n);
int execute_macro_8(int f, int n);
int execute_macro_9(int f, int n);
int execute_macro_10(int f, int n);
int execute_macro_11(int f, int n);
int execute_macro_12(int f, int n);
int execute_macro_13(int f, int n);
int execute_macro_14(int f, int n);
int execute_macro_15(int f, int n);
int execute_macro_16(int f, int n);
int execute_macro_17(int f, int n);
int execute_macro_18(int f, int n);
int execute_macro_19(int f, int n);
int execute_macro_20(int f, int n);
int execute_macro_21(int f, int n);
int execute_macro_22(int f, int n);
int execute_macro_23(int f, int n);
int execute_macro_24(int f, int n);
int execute_macro_25(int f, int n);
int execute_macro_26(int f, int n);
int execute_macro_27(int f, int n);
int execute_macro_28(int f, int n);
int execute_macro_29(int f, int n);
int execute_macro_30(int f, int n);
int execute_macro_31(int f, int n);
int execute_macro_32(int f, int n);
int execute_macro_33(int f, int n);
int execute_macro_34(int f, int n);
int execute_macro_35(int f, int n);
int execute_macro_36(int f, int n);
int execute_macro_37(int f, int n);
int execute_macro_38(int f, int n);
int execute_macro_39(int f, int n);
int execute_macro_40(int f, int n);
