// The help command, and the search that finds the start-up file, the help file and
// script files.
#pragma once

// The start-up file's and the help file's names, then the fixed directories searched
// last, in their order; the last one is empty (the name alone).
inline constexpr int PATH_TABLE_SIZE = 7;
inline constexpr int STARTUP_FILE_INDEX = 0;
inline constexpr int HELP_FILE_INDEX = 1;
inline constexpr int FIRST_DIRECTORY_INDEX = 2;
extern const char* const path_table[PATH_TABLE_SIZE];

// The first place where the file can be opened for reading: the home directory (only
// with use_home), the name as given, each directory of PATH, then the fixed ones. The
// result is the name itself when found as given, else a text that lives until the
// next search; null when none opens. Shows no message.
//
// With use_home the file is to be run, so a candidate that belongs to another user
// (root aside) or that other users can write to is passed over. When
// in_current_directory is given, it tells whether the result lies where the current
// directory leads: the name as given, or found through a relative PATH element.
const char* find_on_search_path(const char* name, bool use_home, bool* in_current_directory = nullptr);

// Runs a start-up file, "quelm.rc" for the empty name, found as a file to run; one
// that is not found is no error and gives TRUE. The default file found through the
// current directory (a tree the user may not have written) runs in restricted mode.
int run_startup_file(const char* name);

// Shows the help file in a window of its own, in VIEW mode. Past the search above, the
// help file is also looked for beside the program and in ../share/quelm/ from there.
int help(int f, int n);
