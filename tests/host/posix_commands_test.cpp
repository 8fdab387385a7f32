#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "../files/temp_files.h"
#include "host/host.h"
#include "host/real/posix_commands.h"

namespace {

using host::PosixCommands;

class Commands : public ::testing::Test {
protected:
    TempDir dir;
    // A private directory a test leaves is not known to the next one.
    ~Commands() override { PosixCommands::remove_private_directories(); }
    static mode_t mode_of(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
    }
};

TEST_F(Commands, TheWholeCommandLineGoesThroughTheShellWithItsOutputAppended) {
    std::string out = dir.file("out");
    write_bytes(out, "kept\n");
    // Both parts of the list reach the file, not only the last one.
    EXPECT_EQ(PosixCommands::run_command("echo one; echo two | tr a-z A-Z", nullptr, out.c_str()), 0);
    EXPECT_EQ(read_bytes(out), "kept\none\nTWO\n");
}

TEST_F(Commands, InputComesFromTheFileAndANewOutputFileIsPrivate) {
    std::string in = dir.file("in"), out = dir.file("out");
    write_bytes(in, "b\na\nc\n");
    EXPECT_EQ(PosixCommands::run_command("sort", in.c_str(), out.c_str()), 0);
    EXPECT_EQ(read_bytes(out), "a\nb\nc\n");
    EXPECT_EQ(mode_of(out), mode_t(0600));
}

TEST_F(Commands, ResultIsTheExitStatusOrWhyThereIsNone) {
    std::string out = dir.file("out");
    struct Case {
        const char* line;
        int result;
    } cases[] = {
        {"exit 3", 3},
        {"true", 0},
        {"no-such-program-anywhere 2>/dev/null", 127},
        {"-x 2>/dev/null", 127},  // a line beginning with '-' is a command, not options
        {"kill -TERM $$", host::COMMAND_KILLED},
    };
    for (const Case& c : cases) EXPECT_EQ(PosixCommands::run_command(c.line, nullptr, out.c_str()), c.result) << c.line;
    EXPECT_EQ(PosixCommands::run_command("true", dir.file("missing").c_str(), nullptr), host::COMMAND_NOT_STARTED);
    EXPECT_EQ(PosixCommands::run_program(dir.file("missing").c_str()), host::COMMAND_NOT_STARTED);
    EXPECT_EQ(PosixCommands::run_program("true"), 0);  // found along PATH
}

TEST_F(Commands, OutputIsNeverWrittenThroughASymbolicLink) {
    std::string victim = dir.file("victim"), link = dir.file("out");
    write_bytes(victim, "precious\n");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_EQ(PosixCommands::run_command("echo overwritten", nullptr, link.c_str()), host::COMMAND_NOT_STARTED);
    EXPECT_EQ(read_bytes(victim), "precious\n");
}

volatile sig_atomic_t interrupts_seen = 0;

TEST_F(Commands, AnInterruptWhileTheCommandRunsEndsTheCommandAlone) {
    std::string out = dir.file("out");
    // A ^C typed at the terminal reaches the editor and the command alike: here the
    // command sends it to both. The editor lets it pass, and its own handling of the
    // signal is back afterwards.
    struct sigaction mine {}, before {}, after {};
    mine.sa_handler = [](int) { interrupts_seen = interrupts_seen + 1; };
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, &before);
    EXPECT_EQ(PosixCommands::run_command("kill -INT $PPID $$; sleep 5; echo not reached", nullptr, out.c_str()),
              host::COMMAND_KILLED);
    EXPECT_EQ(interrupts_seen, 0);
    sigaction(SIGINT, &before, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
    EXPECT_EQ(read_bytes(out), "");
}

TEST_F(Commands, TheTerminalComesBackFromAShellKilledWhileInFront) {
    // In a session of its own on a new terminal, a process runs a shell that takes
    // the terminal's foreground for its own group and is killed there. Afterwards
    // the foreground must be the process's again.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || !::ptsname(master))
        GTEST_SKIP() << "no pseudo-terminals here";
    std::string slave_name = ::ptsname(master);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(master);
        if (::setsid() < 0) ::_exit(2);
        int slave = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0) ::_exit(3);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
        if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) ::_exit(4);
        PosixCommands::run_command("sh -mc 'kill -KILL $$'", nullptr, nullptr);
        ::_exit(::tcgetpgrp(STDIN_FILENO) == ::getpgrp() ? 0 : 1);
    }
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(pid, &status, WUNTRACED);
    } while (ended < 0 && errno == EINTR);
    if (ended == pid && WIFSTOPPED(status)) {  // never left hanging
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(master);
    ASSERT_EQ(ended, pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Commands, AProgramThatStopsItselfIsContinued) {
    std::string out = dir.file("out");
    // Run in a process group of its own, so that a wait that never ends fails the
    // test instead of hanging it, and leaves nothing behind; the alarm is far beyond
    // any real run.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setpgid(0, 0);
        ::alarm(120);
        int result = PosixCommands::run_command("kill -STOP $$; echo continued", nullptr, out.c_str());
        ::_exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    ::kill(-pid, SIGKILL);  // the stopped program, if it was left
    ASSERT_EQ(ended, pid);
    ASSERT_TRUE(WIFEXITED(status)) << "still waiting for the stopped program";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_bytes(out), "continued\n");
}

TEST_F(Commands, PrivateDirectoriesAndFilesAreNewAndOwnedByTheUserAlone) {
    char first[4096], second[4096];
    ASSERT_TRUE(PosixCommands::make_private_directory(dir.path().c_str(), first, sizeof first));
    ASSERT_TRUE(PosixCommands::make_private_directory(dir.path().c_str(), second, sizeof second));
    EXPECT_NE(std::string(first), std::string(second));
    EXPECT_EQ(std::string(first).rfind(dir.path() + "/quelm-", 0), 0u);
    EXPECT_EQ(mode_of(first), mode_t(0700));

    std::string file = std::string(first) + "/fltinp";
    EXPECT_TRUE(PosixCommands::create_private_file(file.c_str()));
    EXPECT_EQ(mode_of(file), mode_t(0600));
    EXPECT_FALSE(PosixCommands::create_private_file(file.c_str()));  // never an existing one
    EXPECT_FALSE(PosixCommands::remove_directory(first));            // not while it holds a file
    ASSERT_EQ(::unlink(file.c_str()), 0);
    EXPECT_TRUE(PosixCommands::remove_directory(first));

    char small[8];
    EXPECT_FALSE(PosixCommands::make_private_directory(dir.path().c_str(), small, sizeof small));
    EXPECT_FALSE(PosixCommands::make_private_directory(dir.file("missing").c_str(), first, sizeof first));
}

// A way out that skips the removal (an ending signal, an exit from inside a command)
// still takes every private directory that exists, with its files, and nothing else.
TEST_F(Commands, PrivateDirectoriesLeftAtTheEndAreRemovedWithWhatTheyHold) {
    char first[4096], second[4096], removed[4096];
    ASSERT_TRUE(PosixCommands::make_private_directory(dir.path().c_str(), first, sizeof first));
    ASSERT_TRUE(PosixCommands::make_private_directory(dir.path().c_str(), second, sizeof second));
    for (const char* name : {"fltinp", "fltout", "errors", ".hidden"})
        ASSERT_TRUE(PosixCommands::create_private_file((std::string(first) + "/" + name).c_str()));
    ASSERT_EQ(::mkdir((std::string(second) + "/inner").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), (std::string(second) + "/link").c_str()), 0);
    write_bytes(dir.file("outside"), "not ours to remove\n");
    // One removed the ordinary way is forgotten: another of its name is not ours.
    ASSERT_TRUE(PosixCommands::make_private_directory(dir.path().c_str(), removed, sizeof removed));
    ASSERT_TRUE(PosixCommands::remove_directory(removed));
    ASSERT_EQ(::mkdir(removed, 0700), 0);
    write_bytes(std::string(removed) + "/theirs", "x");

    PosixCommands::remove_private_directories();
    EXPECT_NE(::access(first, F_OK), 0);
    EXPECT_NE(::access(second, F_OK), 0);
    EXPECT_EQ(read_bytes(dir.file("outside")), "not ours to remove\n");
    EXPECT_EQ(read_bytes(std::string(removed) + "/theirs"), "x");
}

// The directories are known in fixed storage: past its room one more is refused
// rather than left unknown, and a place is free again once its directory is removed.
TEST_F(Commands, AtMostSoManyPrivateDirectoriesAtOnce) {
    char path[4096];
    for (int i = 0; i < PosixCommands::PRIVATE_DIRECTORIES; ++i)
        ASSERT_TRUE(PosixCommands::make_private_directory(dir.path().c_str(), path, sizeof path)) << i;
    EXPECT_FALSE(PosixCommands::make_private_directory(dir.path().c_str(), path, sizeof path));
    EXPECT_STREQ(path, "");
    PosixCommands::remove_private_directories();
    EXPECT_TRUE(PosixCommands::make_private_directory(dir.path().c_str(), path, sizeof path));
}

TEST_F(Commands, TheDirectoryOfAFileIsSynced) {
    write_bytes(dir.file("a.save"), "x");
    struct Case {
        std::string path;
        bool synced;
    } cases[] = {
        {dir.file("a.save"), true},
        {"relative.save", true},  // the current directory
        {"/a.save", true},        // the root
        {dir.file("missing/a.save"), false},
        {std::string(5000, 'd') + "/a.save", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PosixCommands::sync_directory_of(c.path.c_str()), c.synced) << c.path;
}

TEST_F(Commands, APrivateStreamIsANewFileNeverAnExistingNameOrALink) {
    std::string file = dir.file("kept.save");
    int fd = PosixCommands::create_private_stream(file.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "text\n", 5), 5);
    ::close(fd);
    EXPECT_EQ(read_bytes(file), "text\n");
    EXPECT_EQ(mode_of(file), mode_t(0600));
    EXPECT_LT(PosixCommands::create_private_stream(file.c_str()), 0);
    EXPECT_EQ(read_bytes(file), "text\n");
    // A link, even one to nowhere, is a name that exists: nothing is made at its end.
    std::string link = dir.file("link.save");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), link.c_str()), 0);
    EXPECT_LT(PosixCommands::create_private_stream(link.c_str()), 0);
    EXPECT_EQ(mode_of(dir.file("target")), mode_t(0));
}

// The editor ignores SIGPIPE for itself; the programs it runs must not inherit that.
TEST_F(Commands, ASignalRestoredForProgramsReachesThemAtItsDefault) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        const char* line = "kill -PIPE $$; exit 7";
        int before = PosixCommands::run_command(line, nullptr, nullptr);
        PosixCommands::restore_for_programs(SIGPIPE);
        int after = PosixCommands::run_command(line, nullptr, nullptr);
        ::_exit(before == 7 && after == host::COMMAND_KILLED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The editor keeps terminal resizes blocked except while it waits for a key; a program
// it runs (a shell, another full-screen program) must get them all the same.
TEST_F(Commands, AProgramGetsTheSignalsTheEditorBlocks) {
    std::string out = dir.file("out");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGWINCH);
        sigaddset(&blocked, SIGTERM);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        int result = PosixCommands::run_command("trap 'echo resized' WINCH; kill -WINCH $$; echo done", nullptr,
                                                out.c_str());
        ::_exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_bytes(out), "resized\ndone\n");
}

}  // namespace
