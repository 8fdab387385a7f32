/*
 * Runs the body in place for an ordinary user, and otherwise in a forked child that gives up root
 * first. The child answers in two ways: its exit status tells passed, failed or never started, and
 * a pipe carries the reason for the last. The parent drains the pipe, then reaps the child and
 * turns the status into a skip or a failure.
 */
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The child's exit status when it could not become an ordinary user; why is written
// to the pipe.
constexpr int CANNOT_DROP = 77;

[[noreturn]] void cannot_drop(int report, const std::string& why) {
    if (::write(report, why.data(), why.size()) < 0) {
        // Nothing more can be told.
    }
    ::_exit(CANNOT_DROP);
}

}  // namespace

void run_unprivileged(const std::string& directory, const std::function<void(const std::string& base)>& body) {
    if (::geteuid() != 0) {
        body(directory);
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "run as root, and there is no user \"nobody\" to run this as";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    if (::chown(directory.c_str(), uid, gid) != 0)
        GTEST_SKIP() << "run as root, and " << directory << " cannot be given to nobody: " << std::strerror(errno);

    int report[2];
    if (::pipe(report) != 0) GTEST_SKIP() << "run as root, and no pipe to a child: " << std::strerror(errno);
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        GTEST_SKIP() << "run as root, and no child process: " << std::strerror(errno);
    }
    if (child == 0) {
        ::close(report[0]);
        // Done while still root, as nobody may be unable to search the directories above.
        if (::chdir(directory.c_str()) != 0) cannot_drop(report[1], std::string("chdir: ") + std::strerror(errno));
        // The user id goes last: without root, the groups could no longer be changed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            cannot_drop(report[1], std::string("cannot become nobody: ") + std::strerror(errno));
        if (::setuid(0) == 0) cannot_drop(report[1], "nobody could become root again");
        try {
            body(".");
        } catch (...) {
            // Caught here so that it cannot unwind into the child's copy of the test runner; the
            // recorded failure makes the exit status 1.
            ADD_FAILURE() << "the body run as nobody threw";
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // Straight out: the child must not go on with the parent's tests.
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(report[1]);
    std::string why;
    char chunk[256];
    // The end comes only once no write end is open, so the parent has closed its own.
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) why.append(chunk, size_t(n));
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_DROP) GTEST_SKIP() << "run as root, and " << why;
    // A child killed by a signal fails here too, as does exit status 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as nobody failed (its failures are shown above); wait status " << status;
}
