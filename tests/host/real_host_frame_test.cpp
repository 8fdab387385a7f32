// The real host's frames on a real pseudo-terminal: what a typed key costs the
// terminal, counted by the kernel's own tally of the child's writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/real/real_host.h"

namespace {

using host::SCREEN_COLUMNS;

// What the child sends back: counts it took, or -1 where it could not.
struct Report {
    long values[4] = {-1, -1, -1, -1};
};

struct Outcome {
    int status = 0;
    std::vector<Report> reports;
};

// The write calls and bytes this process has made so far.
bool written_so_far(long& calls, long& bytes) {
    FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return false;
    char name[32];
    long value;
    calls = bytes = -1;
    while (std::fscanf(io, "%31s %ld", name, &value) == 2) {
        if (std::strcmp(name, "syscw:") == 0) calls = value;
        if (std::strcmp(name, "wchar:") == 0) bytes = value;
    }
    std::fclose(io);
    return calls >= 0 && bytes >= 0;
}

// From here on, a change of any signal's action kills the process with SIGSYS.
bool forbid_signal_action_changes() {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigaction, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs body in a child whose terminal is a new 80x25 pseudo-terminal, with the real
// host on it; the child reports through the function it is given. After the first
// report, typed goes to the terminal as keys.
Outcome run_on_pseudo_terminal(const std::function<void(host::RealHost&, const std::function<void(Report)>&)>& body,
                               const std::string& typed = "") {
    Outcome outcome;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return outcome;
    }
    struct winsize size = {25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    std::string slave_name = ptsname(master);
    int reports[2];
    if (pipe(reports) != 0) {
        ADD_FAILURE() << "no pipe";
        return outcome;
    }
    pid_t child = fork();
    if (child == 0) {
        close(reports[0]);
        close(master);
        setsid();
        int slave = open(slave_name.c_str(), O_RDWR);
        if (slave < 0) _exit(120);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        const int out = reports[1];
        body(host::real(), [out](Report r) {
            if (write(out, &r, sizeof r) != sizeof r) _exit(121);
        });
        _exit(0);
    }
    close(reports[1]);
    // The terminal is read all along, so that the child never waits on a full one.
    bool typed_sent = false;
    for (;;) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {reports[0], POLLIN, 0}};
        if (poll(fds, 2, 30000) <= 0) {
            ADD_FAILURE() << "the child said nothing for 30 s";
            kill(child, SIGKILL);
            break;
        }
        char bytes[4096];
        if (fds[0].revents & POLLIN) (void)!read(master, bytes, sizeof bytes);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            Report r;
            if (read(reports[0], &r, sizeof r) != sizeof r) break;  // the child has ended
            outcome.reports.push_back(r);
            if (!typed_sent && !typed.empty()) {
                (void)!write(master, typed.data(), typed.size());
                typed_sent = true;
            }
        }
    }
    waitpid(child, &outcome.status, 0);
    close(reports[0]);
    close(master);
    return outcome;
}

// No row like any other, nor like any row of the other case, so that curses has no
// rows to scroll into place.
void fill_row(uint16_t* cells, int row, char first_letter) {
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
        cells[row * SCREEN_COLUMNS + c] = uint16_t(0x0700 | (first_letter + (row + c * 3) % 26));
}

// A page of new text as the screen writes it: the rows one by one, asking before each
// whether a key waits, and the frame then shown; then a typed character.
TEST(RealHostFrameTest, AKeysFrameIsOneWriteOfTheChangedCellsWithNoSignalActionChanged) {
    Outcome outcome = run_on_pseudo_terminal([](host::RealHost& h, const std::function<void(Report)>& report) {
        uint16_t* cells = h.screen_memory(host::COLOR_SCREEN_SEGMENT);
        for (int r = 0; r < 25; ++r) fill_row(cells, r, 'a');
        h.set_cursor(0, 0);
        h.present();
        Report page;
        page.values[3] = forbid_signal_action_changes() ? 1 : 0;
        long calls, bytes, calls_after, bytes_after;
        if (!written_so_far(calls, bytes)) _exit(122);
        for (int r = 0; r < 23; ++r) {
            (void)h.key_waiting();
            fill_row(cells, r, 'A');
        }
        h.set_cursor(0, 0);
        h.present();
        if (!written_so_far(calls_after, bytes_after)) _exit(122);
        page.values[0] = calls_after - calls;
        page.values[1] = bytes_after - bytes;
        report(page);

        // A character typed at the cursor, in the text's own colours.
        h.set_cursor(5, 10);
        h.present();
        if (!written_so_far(calls, bytes)) _exit(122);
        cells[5 * SCREEN_COLUMNS + 10] = 0x0700 | '#';
        (void)h.key_waiting();
        h.set_cursor(5, 11);
        h.present();
        if (!written_so_far(calls_after, bytes_after)) _exit(122);
        Report typed;
        typed.values[0] = calls_after - calls;
        typed.values[1] = bytes_after - bytes;
        report(typed);
    });
    EXPECT_FALSE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGSYS)
        << "a signal's action was changed while a frame was drawn";
    ASSERT_TRUE(WIFEXITED(outcome.status)) << "status " << outcome.status;
    ASSERT_EQ(WEXITSTATUS(outcome.status), 0);
    ASSERT_EQ(outcome.reports.size(), 2u);
    const Report& page = outcome.reports[0];
    const Report& typed = outcome.reports[1];
    EXPECT_EQ(page.values[3], 1) << "the check of signal actions could not be set up";
    EXPECT_EQ(page.values[0], 1) << "writes for one frame";
    // Every changed cell once, and a line's move and end apiece.
    EXPECT_GE(page.values[1], 23 * SCREEN_COLUMNS);
    EXPECT_LE(page.values[1], 23 * (SCREEN_COLUMNS + 12));
    EXPECT_EQ(typed.values[0], 1) << "writes for one frame";
    // The character, where the cursor was: no colours set around it, no cursor moved.
    EXPECT_LE(typed.values[1], 4) << "bytes for one typed character";
}

// A key typed while a command keeps the editor busy still cuts the redraw short, and
// asking leaves it to be read.
TEST(RealHostFrameTest, AKeyTypedDuringALongCommandIsSeenAsWaitingAndStaysToBeRead) {
    Outcome outcome = run_on_pseudo_terminal(
        [](host::RealHost& h, const std::function<void(Report)>& report) {
            h.present();
            (void)h.key_waiting();
            report(Report{});
            struct pollfd input = {STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 20000) != 1) _exit(123);
            // The command goes on a while after the key has come.
            struct timespec busy = {0, 50 * 1000 * 1000};
            nanosleep(&busy, nullptr);
            Report seen;
            seen.values[0] = h.key_waiting() ? 1 : 0;
            seen.values[1] = h.read_key_byte();
            report(seen);
        },
        "k");
    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << "status " << outcome.status;
    ASSERT_EQ(outcome.reports.size(), 2u);
    EXPECT_EQ(outcome.reports[1].values[0], 1) << "the typed key was not seen as waiting";
    EXPECT_EQ(outcome.reports[1].values[1], 'k');
}

}  // namespace
