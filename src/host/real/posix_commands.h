// Outside programs on Linux for both host faces: running a command line through
// /bin/sh or an interactive program, with standard input and output taken from files
// when asked; and the private directories and files that such runs exchange text
// through. The real host runs commands through it; the fake host only makes its
// directories and files here, so the tests exercise these on real files.
#pragma once

#include <cstddef>

namespace host {

class PosixCommands {
public:
    // /bin/sh -c command_line; see Host::run_command.
    static int run_command(const char* command_line, const char* input_path, const char* output_path,
                           const char* error_path = nullptr);
    // The program alone, looked for along PATH when its name has no '/'.
    static int run_program(const char* program);

    static bool make_private_directory(const char* parent, char* path, size_t size);
    static bool remove_directory(const char* path);
    static bool create_private_file(const char* path);
    // The same file left open for writing: its descriptor, or -1.
    static int create_private_stream(const char* path);
    // A signal that the editor ignores for itself: every program run from now on gets
    // its default action back.
    static void restore_for_programs(int sig);
};

}  // namespace host
