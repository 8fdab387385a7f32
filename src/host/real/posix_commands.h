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

    // A private directory is known from its making until remove_directory takes it,
    // so that no way out of the program leaves it behind: see remove_private_directories.
    // At most PRIVATE_DIRECTORIES are known at once; another is refused.
    static constexpr int PRIVATE_DIRECTORIES = 8;
    static bool make_private_directory(const char* parent, char* path, size_t size);
    static bool remove_directory(const char* path);
    // Removes every private directory still known, with whatever it holds (its files;
    // a directory inside is removed only when empty). Safe in a signal handler: it
    // needs no memory and makes only system calls that are safe there.
    static void remove_private_directories();
    static bool create_private_file(const char* path);
    // The same file left open for writing: its descriptor, or -1.
    static int create_private_stream(const char* path);
    // fsync of the stream, and of the directory holding path; a file system that
    // cannot sync (EINVAL) is taken as having done so.
    static bool sync_stream(int fd);
    static bool sync_directory_of(const char* path);
    // A signal that the editor ignores for itself: every program run from now on gets
    // its default action back.
    static void restore_for_programs(int sig);
};

}  // namespace host
