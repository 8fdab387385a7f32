#include "host/real/posix_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host.h"

extern char** environ;

namespace host {

namespace {

// The signals that programs get back at their default action.
sigset_t restored_for_programs;
bool restored_for_programs_made = false;

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The private directories that exist now, for the ways out that skip their removal.
// A signal handler reads them: a place is filled before it is marked known.
struct PrivateDirectory {
    char path[PATH_MAX];
    volatile sig_atomic_t known;
};
PrivateDirectory private_directories[PosixCommands::PRIVATE_DIRECTORIES];

// Unlinks every entry of a directory, through system calls alone.
void empty_directory(const char* path) {
    int fd = open_retrying(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // On the stack: the handler of a signal may come in while it runs.
    alignas(8) char entries[1024];
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (::unlinkat(fd, name, 0) != 0) ::unlinkat(fd, name, AT_REMOVEDIR);
        }
    }
    ::close(fd);
}

// The known directories change with the ending signals held off, so that their
// handlers see each one whole, and never one that another program made.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &kept_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &kept_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t kept_;
};

// Runs argv[0] with the given standard input, output and error (-1: the editor's own)
// and waits for it. While it runs, the editor ignores the terminal's interrupt and quit
// keys, which reach the program: a ^C ends the command, not the editor.
int spawn_and_wait(const char* const argv[], bool search_path, int input_fd, int output_fd, int error_fd = -1) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old_interrupt, old_quit;
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program starts with the signal actions it would have had without the
    // editor: caught ones are reset by exec anyway, these two are only ignored now.
    sigset_t defaults;
    sigemptyset(&defaults);
    if (old_interrupt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (old_quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGXFSZ);  // ignored by the editor alone
    if (restored_for_programs_made) sigorset(&defaults, &defaults, &restored_for_programs);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &no_mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_fd >= 0) posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
    if (output_fd >= 0) posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    if (error_fd >= 0) posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);

    // Whether the terminal's foreground is the editor's, to be taken back below.
    bool in_front = ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    pid_t child;
    char* const* args = const_cast<char* const*>(argv);
    auto spawn = [&] {
        return search_path ? posix_spawnp(&child, argv[0], &actions, &attributes, args, environ)
                           : posix_spawn(&child, argv[0], &actions, &attributes, args, environ);
    };
    int failed = spawn();
    // The child's stack is a mapping of its own; under a limit on the address space
    // the heap may hold the room for it, free, until it is given back.
    if (failed == ENOMEM && ::malloc_trim(0)) failed = spawn();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    int result = COMMAND_NOT_STARTED;
    if (failed == 0) {
        int status = 0;
        pid_t ended;
        for (;;) {
            ended = ::waitpid(child, &status, WUNTRACED);
            if (ended < 0 && errno == EINTR) continue;
            // The program cannot be left stopped (a shell's "suspend"): nothing but
            // the editor, which waits for it, would be there to continue it.
            if (ended == child && WIFSTOPPED(status)) {
                ::kill(child, SIGCONT);
                continue;
            }
            break;
        }
        if (ended == child) result = WIFEXITED(status) ? WEXITSTATUS(status) : COMMAND_KILLED;
    }
    // A shell that made its own group the terminal's foreground and ended without
    // handing it back (killed by a signal) would leave the editor in the background,
    // stopped by its next change of the terminal's modes.
    if (in_front && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) {
        sigset_t stop_on_output, old_mask;
        sigemptyset(&stop_on_output);
        sigaddset(&stop_on_output, SIGTTOU);
        sigprocmask(SIG_BLOCK, &stop_on_output, &old_mask);
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    }
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return result;
}

// One of our own files, appended to: never through a symbolic link.
int open_for_appending(const char* path) {
    return open_retrying(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
}

}  // namespace

int PosixCommands::run_command(const char* command_line, const char* input_path, const char* output_path,
                               const char* error_path) {
    int input_fd = -1, output_fd = -1, error_fd = -1;
    auto close_all = [&] {
        for (int fd : {input_fd, output_fd, error_fd})
            if (fd >= 0) ::close(fd);
    };
    if (input_path && (input_fd = open_retrying(input_path, O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0) {
        close_all();
        return COMMAND_NOT_STARTED;
    }
    if ((output_path && (output_fd = open_for_appending(output_path)) < 0) ||
        (error_path && (error_fd = open_for_appending(error_path)) < 0)) {
        close_all();
        return COMMAND_NOT_STARTED;
    }
    // "--" keeps a command line that begins with '-' from being taken for options.
    const char* argv[] = {"/bin/sh", "-c", "--", command_line, nullptr};
    int result = spawn_and_wait(argv, false, input_fd, output_fd, error_fd);
    close_all();
    return result;
}

int PosixCommands::run_program(const char* program) {
    if (!program || !*program) return COMMAND_NOT_STARTED;
    const char* argv[] = {program, nullptr};
    return spawn_and_wait(argv, std::strchr(program, '/') == nullptr, -1, -1);
}

bool PosixCommands::make_private_directory(const char* parent, char* path, size_t size) {
    static const char suffix[] = "/quelm-XXXXXX";
    size_t length = std::strlen(parent);
    if (size > 0) path[0] = '\0';
    if (length + sizeof suffix > size || length + sizeof suffix > sizeof private_directories[0].path) return false;
    SignalsHeld held;
    PrivateDirectory* free_place = nullptr;
    for (PrivateDirectory& d : private_directories)
        if (!d.known) free_place = &d;
    if (!free_place) return false;
    std::memcpy(path, parent, length);
    std::memcpy(path + length, suffix, sizeof suffix);
    // mkdtemp makes it with mode 0700.
    if (!::mkdtemp(path)) {
        path[0] = '\0';
        return false;
    }
    std::memcpy(free_place->path, path, length + sizeof suffix);
    free_place->known = 1;
    return true;
}

bool PosixCommands::remove_directory(const char* path) {
    SignalsHeld held;
    if (::rmdir(path) != 0) return false;
    for (PrivateDirectory& d : private_directories)
        if (d.known && std::strcmp(d.path, path) == 0) d.known = 0;
    return true;
}

void PosixCommands::remove_private_directories() {
    for (PrivateDirectory& d : private_directories) {
        if (!d.known) continue;
        // After a crash the table may be overwritten: only a name of ours is emptied.
        const char* last = std::strrchr(d.path, '/');
        if (!last || std::strncmp(last, "/quelm-", 7) != 0) continue;
        empty_directory(d.path);
        if (::rmdir(d.path) == 0 || errno == ENOENT) d.known = 0;
    }
}

bool PosixCommands::create_private_file(const char* path) {
    int fd = create_private_stream(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int PosixCommands::create_private_stream(const char* path) {
    return open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
}

bool PosixCommands::sync_stream(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

bool PosixCommands::sync_directory_of(const char* path) {
    // Fixed storage: this serves when no memory is left.
    static char directory[PATH_MAX + 1];
    const char* slash = std::strrchr(path, '/');
    size_t length = slash ? size_t(slash - path) : 0;
    if (length >= sizeof directory) return false;
    if (!slash) directory[length++] = '.';
    else if (length == 0) directory[length++] = '/';
    else std::memcpy(directory, path, length);
    directory[length] = '\0';
    int fd = open_retrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = sync_stream(fd);
    ::close(fd);
    return synced;
}

void PosixCommands::restore_for_programs(int sig) {
    if (!restored_for_programs_made) sigemptyset(&restored_for_programs);
    restored_for_programs_made = true;
    sigaddset(&restored_for_programs, sig);
}

}  // namespace host
