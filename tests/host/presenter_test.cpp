// The presenter on a real terminal: a pseudo-terminal that a child process takes as
// its own, so that the curses library drives it as it would the user's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/fake/general_heap.h"
#include "host/real/presenter.h"
#include "host/real/real_host.h"

namespace {

// Runs body in a child whose standard input and output are a new pseudo-terminal of
// 80 x 25 with TERM=xterm; gives what the child wrote on it and sets status to how it
// ended.
template <typename Body>
std::string on_a_terminal(Body body, int& status) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return "";
    }
    const std::string slave_name = ::ptsname(master);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int slave = ::open(slave_name.c_str(), O_RDWR);
        if (slave < 0) ::_exit(3);
        struct winsize size = {25, 80, 0, 0};
        ::ioctl(slave, TIOCSWINSZ, &size);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::setenv("TERM", "xterm", 1);
        ::_exit(body());
    }
    std::string output;
    status = -1;
    // A generous bound: the child draws one screen and ends.
    for (int waited = 0; waited < 600; ++waited) {
        struct pollfd ready = {master, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            char bytes[4096];
            const ssize_t n = ::read(master, bytes, sizeof bytes);
            if (n > 0) {
                output.append(bytes, size_t(n));
                continue;
            }
            ::usleep(50000);  // no terminal on the other side yet, or none any more
        }
        if (::waitpid(child, &status, WNOHANG) == child) break;
    }
    // What the child wrote last.
    for (;;) {
        struct pollfd ready = {master, POLLIN, 0};
        char bytes[4096];
        ssize_t n = 0;
        if (::poll(&ready, 1, 0) <= 0 || (n = ::read(master, bytes, sizeof bytes)) <= 0) break;
        output.append(bytes, size_t(n));
    }
    if (status == -1) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the child did not end";
    }
    ::close(master);
    return output;
}

// With the general heap exhausted the screen is still drawn: each attribute's cells
// are made in room set aside, as they are needed, instead of being kept.
TEST(Presenter, DrawsWhenNoMemoryIsLeft) {
    int status = 0;
    const std::string output = on_a_terminal(
        [] {
            host::Presenter presenter;
            if (!presenter.start()) return 2;
            uint16_t cells[host::SCREEN_ROWS * host::SCREEN_COLUMNS] = {};
            // Each row in an attribute of its own, and its first cells in another, so
            // that the attributes alternate along the row.
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 80; ++c) {
                    const uint8_t attribute = uint8_t(c < 3 ? 0x70 : 0x01 + r * 9);
                    const char character = c < 3 ? '#' : "QUELMWRITE DRAWS STILL "[(c - 3) % 23];
                    cells[r * host::SCREEN_COLUMNS + c] = uint16_t(attribute << 8 | uint8_t(character));
                }
            host::general_heap().watching = true;
            host::general_heap().fail = 1 << 30;
            presenter.draw(cells, 0, 0);
            host::general_heap() = host::GeneralHeapSwitches{};
            presenter.stop();
            return 0;
        },
        status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("QUELMWRITE DRAWS STILL"), std::string::npos) << output.size();
    EXPECT_NE(output.find("###"), std::string::npos);
}

// A resize read with the general heap exhausted: the way out for a new last row cannot
// be made, so the old one stays, and the editor hears of the new size all the same.
TEST(RealHost, TakesANewSizeWhenNoMemoryIsLeft) {
    int status = 0;
    on_a_terminal(
        [] {
            host::RealHost& pc = host::real();
            if (pc.bios_rows_byte() != 24) return 2;  // started on the 80 x 25 terminal
            struct winsize size = {30, 70, 0, 0};
            ::ioctl(STDIN_FILENO, TIOCSWINSZ, &size);  // the terminal's SIGWINCH follows
            host::general_heap().watching = true;
            host::general_heap().fail = 1 << 30;
            const int key = pc.read_key_byte();
            host::general_heap() = host::GeneralHeapSwitches{};
            if (key != host::TERMINAL_RESIZED) return 4;
            return pc.bios_rows_byte() == 29 && pc.bios_columns() == 70 ? 0 : 5;
        },
        status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
