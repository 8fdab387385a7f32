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

// What a search for a file to run tells besides the name.
struct FoundScript {
    // It lies where the current directory leads: found under a relative name (the name
    // as given, a relative or empty PATH element), or along PATH in a directory that
    // really is the current directory or inside it, unless that is the home directory.
    bool in_current_directory = false;
    // The first file that opened may not be run; nothing was found.
    bool refused = false;
};

// The first place where the file can be opened for reading: the home directory (only
// with use_home), the name as given, each directory of PATH, then the fixed ones. The
// result is the name itself when found as given, else a text that lives until the
// next search; null when none opens.
//
// With use_home the file is to be run: the first one that opens must be one that no
// other user could have written (Host::refusal_to_run), or the search ends with null
// and a message that names the file and the reason. No other message is shown.
const char* find_on_search_path(const char* name, bool use_home, FoundScript* found = nullptr);

// The message of the last refusal to run a file, as a message format, or null when
// there was none since the last call. Start-up, whose own later messages would hide
// it, shows it again when they are done.
const char* take_run_refusal();
void reset_help();

// Runs a start-up file, "quelm.rc" for the empty name, found as a file to run; one
// that is not found is no error and gives TRUE, one that is refused gives FALSE. The
// default file found in the current directory (a tree the user may not have written)
// runs in restricted mode.
int run_startup_file(const char* name);

// Shows the help file in a window of its own, in VIEW mode. Past the search above, the
// help file is also looked for beside the program and in ../share/quelm/ from there.
int help(int f, int n);
