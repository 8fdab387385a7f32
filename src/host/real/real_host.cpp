#include "host/real/real_host.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/real/cp437.h"
#include "host/real/heap_pages.h"
#include "host/real/kept_notes.h"
#include "host/real/posix_commands.h"
#include "host/real/posix_files.h"

namespace host {

namespace {

// What a signal handler needs to give the terminal back, prepared beforehand so the
// handler only calls what is safe there.
struct termios shell_modes;
struct termios editor_modes;
bool have_modes = false;
char leave_bytes[512];
size_t leave_length = 0;
char enter_bytes[256];
size_t enter_length = 0;
volatile sig_atomic_t terminal_taken = 0;
volatile sig_atomic_t resize_seen = 0;
volatile sig_atomic_t continued = 0;
// The signal that ended the session from outside: the editor takes it up at its next
// safe point or key read (the handler wakes the key read through the pipe, as a signal
// just before the wait began would not interrupt it).
volatile sig_atomic_t session_end_signal = 0;
int wake_pipe[2] = {-1, -1};
// How long the editor may take to come to a safe point after such a signal: only a
// single step that reaches none (a read that the disk holds up) takes longer. A
// program it waits for meanwhile is given its time, and so is a save.
constexpr unsigned SESSION_END_GRACE_SECONDS = 10;
volatile sig_atomic_t terminal_lent = 0;
// The alarm is the grace time's, not one sent from outside.
volatile sig_atomic_t grace_timed = 0;
struct sigaction previous_actions[NSIG];

// Every signal whose default action would end the program, and so lose the changed
// buffers, ends the session as a hang-up does: the copies first. SIGPIPE and SIGXFSZ
// are ignored instead, so that a write fails and is reported like any other. SIGTRAP
// and SIGSYS count when another process sends them; raised by a fault they are
// crashes, like the faults below.
constexpr int named_session_end_signals[] = {
    SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGTRAP, SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The program cannot go on after these: the terminal is given back, and the signal
// does what it would have done without the editor.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

template <typename Action>
void for_each_session_end_signal(Action action) {
    for (int sig : named_session_end_signals) action(sig);
    // The real-time signals that the C library leaves to programs.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) action(sig);
}

// The session-end signals, blocked while one is handled and once the ending has begun.
sigset_t session_end_set;

void write_all_to(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        length -= size_t(n);
    }
}

void write_all(const char* bytes, size_t length) { write_all_to(STDOUT_FILENO, bytes, length); }

void write_to_standard_error(const char* bytes, size_t length) { write_all_to(STDERR_FILENO, bytes, length); }

// Everything the program says on standard error goes through here, shown as text.
void write_note(const std::string& note) { write_printable(note.data(), note.size(), write_to_standard_error); }

void release_terminal_now() {
    if (!terminal_taken) return;
    terminal_taken = 0;
    write_all(leave_bytes, leave_length);
    if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
}

void take_terminal_now() {
    if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &editor_modes);
    write_all(enter_bytes, enter_length);
    terminal_taken = 1;
}

// The one place for what every way out of the program must do, its end by a signal
// included (the normal exit, a crash, the grace time run out, a user insisting), and
// so only what is safe in a signal handler.
void run_last_words() {
    release_terminal_now();
    // The private directories of filters and pipes hold the user's text in plain.
    PosixCommands::remove_private_directories();
}

// The program ends by this signal: the last words first, then whatever would have
// happened without us (the default action, or a handler that was there before).
void on_ending_signal(int sig) {
    int saved_errno = errno;
    run_last_words();
    sigaction(sig, &previous_actions[sig], nullptr);
    raise(sig);
    errno = saved_errno;
}

// Stopped from outside: the shell gets its terminal back while we wait, and we take it
// again when continued.
void on_stop_signal(int) {
    int saved_errno = errno;
    bool was_taken = terminal_taken;
    release_terminal_now();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // Continued.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    if (was_taken) take_terminal_now();
    continued = 1;
    resize_seen = 1;  // the terminal may have changed size while we were stopped
    errno = saved_errno;
}

// When the first session-end signal came, in seconds of the monotonic clock.
volatile sig_atomic_t session_end_second = 0;
// Hang-ups and terminates come in bursts: a closed terminal gives one from the shell
// and one from the kernel, a logout a terminate and a hang-up. Only one that comes
// this long after the first is a user insisting.
constexpr int SESSION_END_INSIST_SECONDS = 2;

int monotonic_second() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int(now.tv_sec);
}

bool ignored(int sig) {
    const struct sigaction& old = previous_actions[sig];
    return !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

// Not raised by a fault: sent by another process (kill, sigqueue, tgkill) or the like.
bool sent_by_a_process(const siginfo_t* info) { return info->si_code <= 0; }

// The grace time is over and the editor has reached no safe point: it ends by the
// signal as it would have without the editor, the terminal given back, unless it
// waits for a program it runs or is in the middle of a save, which nothing cuts
// short.
void on_session_end_overdue() {
    if (terminal_lent || PosixFiles::save_under_way()) {
        alarm(SESSION_END_GRACE_SECONDS);
        return;
    }
    on_ending_signal(session_end_signal);
}

// The editor keeps its changed buffers before it goes, outside this handler. A
// second such signal before that has begun ends the program at once, unless it
// belongs to the first one's burst or a save is under way (the end then comes once
// the save is over, with the copies).
void on_session_end_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    if (sig == SIGALRM && grace_timed && info->si_code == SI_KERNEL) {
        on_session_end_overdue();
    } else if ((sig == SIGTRAP || sig == SIGSYS) && !sent_by_a_process(info)) {
        on_ending_signal(sig);
    } else if (sig == SIGALRM && ignored(SIGALRM)) {
        // Started to ignore alarms from outside: the handler is there for the grace time.
    } else if (session_end_signal) {
        if (!PosixFiles::save_under_way() && monotonic_second() - session_end_second >= SESSION_END_INSIST_SECONDS)
            on_ending_signal(sig);
    } else {
        // The time before the flag, so that a handler that sees the flag sees the time.
        session_end_second = monotonic_second();
        session_end_signal = sig;
        session_end_asked = 1;
        if (wake_pipe[1] >= 0) {
            ssize_t ignored_result = ::write(wake_pipe[1], "", 1);
            (void)ignored_result;
        }
        grace_timed = 1;
        alarm(SESSION_END_GRACE_SECONDS);
    }
    errno = saved_errno;
}

void on_continue(int) { continued = 1; }
void on_resize(int) { resize_seen = 1; }

// A resize is let in only while the host waits for input, so one that comes just
// before a wait is not missed by it.
sigset_t waiting_mask;
void wait_for_resize() {
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &waiting_mask);
    sigdelset(&waiting_mask, SIGWINCH);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// What each signal did before curses or we touched it: that is what happens after the
// terminal has been given back.
void remember_signal_actions() {
    for_each_session_end_signal([](int sig) { sigaction(sig, nullptr, &previous_actions[sig]); });
    for (int sig : crash_signals) sigaction(sig, nullptr, &previous_actions[sig]);
    sigaction(SIGTSTP, nullptr, &previous_actions[SIGTSTP]);
}

void install_signal_handlers() {
    sigemptyset(&session_end_set);
    for_each_session_end_signal([](int sig) {
        // A signal the program was started to ignore stays ignored, but for the alarm
        // that times the grace.
        if (!ignored(sig) || sig == SIGALRM) sigaddset(&session_end_set, sig);
    });
    struct sigaction session_end_action {};
    session_end_action.sa_sigaction = on_session_end_signal;
    session_end_action.sa_flags = SA_SIGINFO;
    session_end_action.sa_mask = session_end_set;
    for_each_session_end_signal([&](int sig) {
        if (!sigismember(&session_end_set, sig)) {
            signal(sig, SIG_IGN);
            return;
        }
        sigaction(sig, &session_end_action, nullptr);
        // Caught signals go back to their default action in a program run from the
        // editor anyway; the list says so for all of them.
        if (!ignored(sig)) PosixCommands::restore_for_programs(sig);
    });
    for (int sig : crash_signals) {
        if (ignored(sig)) signal(sig, SIG_IGN);
        else install(sig, on_ending_signal);
    }
    // A write to a pipe nobody reads fails with EPIPE and is reported like any other
    // write error; programs run from the editor get the signal back.
    struct sigaction pipe_action {};
    sigaction(SIGPIPE, nullptr, &pipe_action);
    if (!(pipe_action.sa_flags & SA_SIGINFO) && pipe_action.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
        PosixCommands::restore_for_programs(SIGPIPE);
    }
    if (!ignored(SIGTSTP)) install(SIGTSTP, on_stop_signal);
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_resize);
    // A write past the file-size limit then fails with EFBIG like any other.
    signal(SIGXFSZ, SIG_IGN);
    wait_for_resize();
}

void at_exit() { run_last_words(); }

void keep(char* into, size_t room, size_t& length, const std::string& bytes) {
    length = bytes.size() < room ? bytes.size() : room;
    std::memcpy(into, bytes.data(), length);
}

// The leave sequence names the last row, which moves with the terminal's size. The
// signal handlers that send it must never see it half written.
void keep_leave_sequence(const std::string& bytes) {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    keep(leave_bytes, sizeof leave_bytes, leave_length, bytes);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

int64_t monotonic_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

FunctionKeyStyle style_of_terminal() {
    const char* term = std::getenv("TERM");
    return term && std::strncmp(term, "rxvt", 4) == 0 ? FunctionKeyStyle::RXVT : FunctionKeyStyle::STANDARD;
}

}  // namespace

void RealHost::start() {
    started_ = true;
    set_up_heap();
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &shell_modes) == 0) have_modes = true;
    remember_signal_actions();
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    // Before curses starts: finding the stop signal handled already, it leaves it
    // alone, where it would otherwise change its action around every frame it draws.
    install_signal_handlers();
    if (!presenter_.start()) {
        const char* term = std::getenv("TERM");
        write_note(std::string("quelm: cannot drive the terminal \"") + printable_text(term ? term : "") + "\"\n");
        std::_Exit(1);
    }
    if (have_modes) {
        // Every key reaches the editor as typed: no line editing, echo, signals, flow
        // control or CR/LF translation.
        editor_modes = shell_modes;
        editor_modes.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
        editor_modes.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | ISTRIP));
        editor_modes.c_cc[VMIN] = 1;
        editor_modes.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &editor_modes);
    }
    presenter_.keep_terminal_modes();
    keep_leave_sequence(presenter_.leave_sequence());
    keep(enter_bytes, sizeof enter_bytes, enter_length, presenter_.enter_sequence());
    terminal_taken = 1;
    std::atexit(at_exit);

    decoder_ = std::make_unique<KeyDecoder>(monotonic_ms, style_of_terminal());
    for (const auto& [bytes, scan_code] : presenter_.key_sequences()) decoder_->add_sequence(bytes, scan_code);
    pc_.set_terminal_rows(presenter_.rows());
    pc_.set_terminal_columns(presenter_.columns());
}

// Against what the editor was last told: the library may have learnt the new size
// by itself meanwhile (when taking the terminal back from another program).
bool RealHost::take_new_size() {
    resize_seen = 0;
    presenter_.take_new_size();
    uint8_t rows_byte = pc_.rows_byte;
    uint16_t columns = pc_.terminal_columns;
    pc_.set_terminal_rows(presenter_.rows());
    pc_.set_terminal_columns(presenter_.columns());
    // Without memory for the new sequence the old one stays: leaving would then put the
    // cursor on the old last row, which is better than not going on at all.
    try {
        keep_leave_sequence(presenter_.leave_sequence());
    } catch (const std::bad_alloc&) {
    }
    return pc_.rows_byte != rows_byte || pc_.terminal_columns != columns;
}

void RealHost::give_back_terminal() {
    if (!started_ || !terminal_taken) return;
    presenter_.stop();
    terminal_taken = 0;
    if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
}

void RealHost::exit_program(int status) {
    // Handed over, the terminal may be in raw mode for a key read just now.
    if (handed_over_ && have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    give_back_terminal();
    std::fflush(nullptr);
    if (notes_kept()) {
        // After a program's output ("[End]" last), the note starts a line of its own.
        if (handed_over_ && echo_line_open_) write_all("\r\n", 2);
        show_kept_notes(write_to_standard_error);
    }
    run_last_words();
    // The editor's records are left to the system, as at any exit; ending here also
    // keeps a leak report of a sanitizer build off the user's screen.
    std::_Exit(status);
}

void RealHost::suspend_terminal() {
    if (!started_ || !terminal_taken) return;
    presenter_.suspend();
    terminal_taken = 0;
    if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
}

void RealHost::resume_terminal() {
    if (!started_ || terminal_taken) return;
    if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &editor_modes);
    presenter_.resume();
    terminal_taken = 1;
}

void RealHost::show() {
    if (continued) {
        continued = 0;
        if (terminal_taken && have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &editor_modes);
        presenter_.repaint_all();
    }
    if (terminal_taken) presenter_.draw(pc_.cells, pc_.cursor_row, pc_.cursor_column);
}

void RealHost::gather_input(int timeout_ms) {
    if (input_ended_) return;
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    struct pollfd& input = fds[0];
    struct timespec limit = {timeout_ms / 1000, long(timeout_ms % 1000) * 1000000};
    int ready = ppoll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms < 0 ? nullptr : &limit, &waiting_mask);
    last_look_ms_ = monotonic_ms();
    if (ready <= 0) return;  // nothing yet, or a signal came (a resize is reported next)
    if (fds[1].revents & POLLIN) return;  // the session is ending
    if (input.revents & POLLNVAL) {
        input_ended_ = true;
        return;
    }
    unsigned char bytes[KeyDecoder::FEED_LIMIT];
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) decoder_->feed(bytes, size_t(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_ended_ = true;
}

void RealHost::hand_over_terminal() {
    handed_over_ = true;
    terminal_lent = 1;
    suspend_terminal();
}

void RealHost::take_back_terminal() {
    if (!handed_over_) return;
    handed_over_ = false;
    terminal_lent = 0;
    // The shell's screen comes back when the editor is left, with its cursor where the
    // editor's screen took over: on a fresh line, not on the "[End]" written last.
    if (echo_line_open_) write_all("\r\n", 2);
    echo_line_open_ = false;
    resume_terminal();
    resize_seen = 1;  // a program in a group of its own had the terminal's resizes
}

int RealHost::read_key_byte() {
    started();
    if (!handed_over_ || !have_modes) return next_key_byte();
    // A key asked for while another program has the terminal (after a shell command)
    // is taken as typed, without the line editing of the shell's modes.
    tcsetattr(STDIN_FILENO, TCSANOW, &editor_modes);
    int byte = next_key_byte();
    tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    return byte;
}

void RealHost::end_session_now(int status) {
    // Nothing may cut short what the editor keeps now.
    sigprocmask(SIG_BLOCK, &session_end_set, nullptr);
    alarm(0);
    grace_timed = 0;
    end_session(status);
}

void RealHost::session_end_at_safe_point() {
    // A save under way ends first; the safe point after it ends the session.
    if (session_end_signal && !PosixFiles::save_under_way()) end_session_now(128 + session_end_signal);
}

int RealHost::next_key_byte() {
    for (;;) {
        if (session_end_signal) end_session_now(128 + session_end_signal);
        // The editor hears of a new size before it reads on, but not while another
        // program has the terminal.
        if (resize_seen && !handed_over_ && take_new_size()) return TERMINAL_RESIZED;
        if (decoder_->ready()) return decoder_->take();
        if (input_ended_) {
            decoder_->end_of_input();
            if (decoder_->ready()) return decoder_->take();
            // The terminal has gone: nobody is left to type.
            end_session_now(1);
        }
        show();
        int64_t wait = decoder_->quiet_time_left();
        gather_input(wait < 0 ? -1 : int(wait));
    }
}

// Asked before every row the screen writes, so it draws nothing (the frame goes out
// whole at present) and looks at the terminal again only once the editor has been busy
// a while since the last look: a key typed during a short command costs one frame at
// most, one typed during a long command still cuts the redraw short, and a paste,
// read whole at the last look, is held already.
bool RealHost::key_waiting() {
    started();
    if (decoder_->held() > 0 || session_end_signal) return true;
    if (monotonic_ms() - last_look_ms_ >= TYPE_AHEAD_LOOK_MS) gather_input(0);
    return decoder_->held() > 0 || input_ended_ || session_end_signal;
}

void RealHost::beep() {
    started();
    presenter_.bell();
}

void RealHost::set_cursor(uint8_t row, uint8_t column) { pc_.set_cursor(row, column); }

void RealHost::get_cursor(uint8_t& row, uint8_t& column) {
    row = pc_.cursor_row;
    column = pc_.cursor_column;
}

void RealHost::echo_to_terminal(uint8_t character) {
    char bytes[4];
    size_t length = 1;
    bytes[0] = char(character);
    if (character >= 0x80 || (character < 0x20 && character != '\r' && character != '\n' && character != '\b')) {
        // The byte's PC glyph, in UTF-8; outside a UTF-8 locale "?" as on the screen.
        const char* codeset = nl_langinfo(CODESET);
        bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
        char32_t glyph = utf8 ? cp437_glyphs[character] : U'?';
        if (glyph < 0x80) {
            bytes[0] = char(glyph);
        } else if (glyph < 0x800) {
            bytes[0] = char(0xC0 | (glyph >> 6));
            bytes[1] = char(0x80 | (glyph & 0x3F));
            length = 2;
        } else {
            bytes[0] = char(0xE0 | (glyph >> 12));
            bytes[1] = char(0x80 | ((glyph >> 6) & 0x3F));
            bytes[2] = char(0x80 | (glyph & 0x3F));
            length = 3;
        }
    }
    write_all(bytes, length);
    echo_line_open_ = character != '\n';
}

void RealHost::teletype(uint8_t character, uint8_t color) {
    if (handed_over_ && character != 0x07) echo_to_terminal(character);
    pc_.teletype(character, color);
    if (pc_.bell_pending) {
        pc_.bell_pending = false;
        beep();
    }
}

void RealHost::clear_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right) {
    pc_.clear_window(attribute, top, left, bottom, right);
    // The whole page blanked is the editor's full repaint: the terminal is cleared and
    // drawn anew, so nothing another program wrote on it stays either.
    if (top == 0 && left == 0 && bottom >= SCREEN_ROWS - 1 && right >= SCREEN_COLUMNS - 1) presenter_.repaint_all();
}

void RealHost::set_video_mode_3() { pc_.set_video_mode_3(); }
// The font, print-screen and cursor-shape services have nothing to do on a terminal.
void RealHost::load_8x8_font() {}
void RealHost::select_alternate_print_screen() {}
void RealHost::set_cursor_shape(uint16_t) {}
uint16_t RealHost::ega_information(uint16_t bx) { return pc_.ega_information(bx); }
uint16_t RealHost::equipment_list() { return pc_.equipment_list(); }

uint8_t RealHost::bios_rows_byte() {
    started();
    return pc_.rows_byte;
}

uint16_t RealHost::bios_columns() {
    started();
    return pc_.terminal_columns;
}

uint8_t RealHost::read_port(uint16_t port) { return pc_.read_port(port); }
void RealHost::write_port(uint16_t, uint8_t) {}
uint16_t* RealHost::screen_memory(uint16_t) { return pc_.cells; }

void RealHost::present() {
    started();
    show();
}

void RealHost::leave_note(const char* text) { keep_note(text); }

RealHost& real() {
    static RealHost instance;
    return instance;
}

}  // namespace host
