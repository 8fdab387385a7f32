#include "files/shell_commands.h"

#include <cstring>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "core/window_layout.h"
#include "files/file_commands.h"
#include "host/host.h"
#include "keys/key_reader.h"
#include "keys/prompts.h"
#include "macro/tokens.h"
#include "screen/display_state.h"
#include "screen/kept_message_line.h"
#include "screen/message_line.h"
#include "screen/terminal.h"

char pipe_file_name[FILE_NAME_SIZE] = "command";

namespace {

constexpr int COMMAND_SIZE = 256;
constexpr const char* PIPE_BUFFER_NAME = "command";
constexpr const char* INTERACTIVE_SHELL_FALLBACK = "/bin/sh";

const char* temporary_root() {
    for (const char* variable : {"TMPDIR", "TMP"}) {
        const char* value = host::current().get_environment(variable);
        if (value && *value) return value;
    }
    return "/tmp";
}

// The files of one run, in a directory nobody else can enter: no other user can
// read them, or plant or replace one under the name the editor is about to use.
// Everything is removed when the run is over, however it ended.
class TemporaryFiles {
public:
    TemporaryFiles() = default;
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
    ~TemporaryFiles() {
        if (!made_) return;
        for (const char* name : {"command", "fltinp", "fltout", "errors"}) {
            char path[FILE_NAME_SIZE];
            if (path_of(name, path) && host::current().file_exists(path)) host::current().remove_file(path);
        }
        host::current().remove_directory(directory_);
        forget_names_inside();
    }

    bool make() {
        const char* root = temporary_root();
        made_ = host::current().make_private_directory(root, directory_, sizeof directory_);
        if (!made_) message_write("Cannot make temporary files in %s", root);
        return made_;
    }
    // The path of one of the files (a name of the destructor's list).
    bool path_of(const char* name, char* path) const {
        size_t length = std::strlen(directory_);
        size_t name_length = std::strlen(name);
        if (length + 1 + name_length >= size_t(FILE_NAME_SIZE)) {
            message_write("File name too long");
            return false;
        }
        std::memcpy(path, directory_, length);
        path[length] = '/';
        std::memcpy(path + length + 1, name, name_length + 1);
        return true;
    }

private:
    // Once the directory is gone another user may make one of its name: a buffer that
    // kept a file name inside it would be saved there. Such a buffer has no file name.
    void forget_names_inside() const {
        size_t length = std::strlen(directory_);
        for (Buffer* b = buffer_list_head; b; b = b->next) {
            if (std::strncmp(b->file_name, directory_, length) != 0 || b->file_name[length] != '/') continue;
            b->file_name[0] = '\0';
            b->disk = DiskFile{};
            for_each_window([&](Window* w) {
                if (w->buffer == b) w->update_flags |= UPDATE_MODE_LINE;
            });
        }
    }

    char directory_[FILE_NAME_SIZE] = "";
    bool made_ = false;
};

enum class Run { INTERACTIVE_SHELL, COMMAND_LINE, COMMAND_LINE_THEN_WAIT };

// The terminal goes to the program for as long as it runs. After a command line that
// the user watches, "[End]" is written under its output, still on the program's
// terminal, and a key is waited for before the editor's screen comes back.
int run_outside(Run kind, const char* command_line, const char* input_path, const char* output_path,
                const char* error_path = nullptr) {
    host::Host& h = host::current();
    if (kind == Run::INTERACTIVE_SHELL) {
        move_cursor(terminal.last_row, 0);
        terminal.flush();
    } else {
        move_cursor(terminal.last_row - 1, 0);
    }
    terminal.close_keyboard();
    h.hand_over_terminal();
    int status;
    if (kind == Run::INTERACTIVE_SHELL) {
        const char* shell = h.get_environment("SHELL");
        status = shell && *shell ? h.run_program(shell) : host::COMMAND_NOT_STARTED;
        if (status == host::COMMAND_NOT_STARTED) status = h.run_program(INTERACTIVE_SHELL_FALLBACK);
    } else {
        status = h.run_command(command_line, input_path, output_path, error_path);
    }
    terminal.open_keyboard();
    if (kind == Run::COMMAND_LINE_THEN_WAIT) {
        message_put_string("\r\n\n[End]");
        // The key is dropped whole: an extended key's scan code must not reach the
        // command loop as a key of its own.
        if (read_raw_key() == 0) read_raw_key();
    }
    h.take_back_terminal();
    full_redraw_pending = true;
    return status;
}

bool file_can_be_opened(const char* path) {
    host::FileHandle file = host::current().open_read(path);
    if (file < 0) return false;
    host::current().close(file);
    return true;
}

// The text a program reads and writes is plain: the cipher is for the buffer's own
// file, and the program would see and give back nothing else.
class CryptHeldOff {
public:
    explicit CryptHeldOff(uint16_t& modes) : modes_(modes), had_(modes & MODE_CRYPT) { modes_ &= uint16_t(~MODE_CRYPT); }
    ~CryptHeldOff() {
        if (had_) modes_ |= MODE_CRYPT;
    }
    CryptHeldOff(const CryptHeldOff&) = delete;
    CryptHeldOff& operator=(const CryptHeldOff&) = delete;

private:
    uint16_t& modes_;
    bool had_;
};
// The first line of a program's error output, as the message line can show it; empty
// when it wrote none.
void first_error_line(const char* error_path, char* line, int size) {
    line[0] = '\0';
    host::Host& h = host::current();
    host::FileHandle file = h.open_read(error_path);
    if (file < 0) return;
    long n = h.read(file, line, size_t(size - 1));
    h.close(file);
    if (n <= 0) return;
    int length = 0;
    while (length < n && line[length] != '\n') {
        char& c = line[length++];
        // Shown as text: a control byte would move the cursor or ring the bell.
        if (c == '\t') c = ' ';
        else if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
    }
    line[length] = '\0';
}

// What the program said on its standard error goes on the message line: after
// "[Execution failed]" when it failed, else after the message of the result, so a
// complaint is seen even when something came out.
void report_error_output(const char* error_path, bool failed) {
    char line[COMMAND_SIZE];
    first_error_line(error_path, line, sizeof line);
    if (failed) {
        if (line[0]) message_write("[Execution failed] %s", line);
        else message_write("[Execution failed]");
        return;
    }
    if (!line[0]) return;
    KeptMessageLine result = keep_message_line();
    char shown[sizeof result.text + 1];
    std::memcpy(shown, result.text, size_t(result.length));
    shown[result.length] = '\0';
    if (shown[0]) message_write("%s %s", shown, line);
    else message_write("%s", line);
}

void mark_every_mode_line() {
    for_each_window([](Window* w) { w->update_flags |= UPDATE_MODE_LINE; });
}

}  // namespace

int i_shell(int, int) {
    if (restricted) return refuse_when_restricted();
    run_outside(Run::INTERACTIVE_SHELL, nullptr, nullptr, nullptr);
    return TRUE;
}

int shell_command(int, int) {
    if (restricted) return refuse_when_restricted();
    char line[COMMAND_SIZE];
    int status = reply_line("!", line, COMMAND_SIZE);
    if (status != TRUE) return status;
    // A script or macro does not stop for a key.
    run_outside(command_line_mode ? Run::COMMAND_LINE : Run::COMMAND_LINE_THEN_WAIT, line, nullptr, nullptr);
    return TRUE;
}

int pipe_command(int, int) {
    if (restricted) return refuse_when_restricted();
    char line[COMMAND_SIZE];
    int status = reply_line("@", line, COMMAND_SIZE);
    if (status != TRUE) return status;

    if (Buffer* old = find_buffer(PIPE_BUFFER_NAME, FALSE, 0)) {
        if (old->window_count > 0) delete_other_windows(FALSE, 1);
        if (discard_buffer(old) != TRUE) return FALSE;
    }
    TemporaryFiles files;
    char errors[FILE_NAME_SIZE];
    if (!files.make() || !files.path_of("command", pipe_file_name) || !files.path_of("errors", errors))
        return FALSE;
    int ran = run_outside(Run::COMMAND_LINE, line, nullptr, pipe_file_name, errors);
    // Without an interpreter there is no output, though its file may have been made.
    if (ran == host::COMMAND_NOT_STARTED || !file_can_be_opened(pipe_file_name)) {
        report_error_output(errors, true);
        return FALSE;
    }
    if (split_current_window(FALSE, 1) != TRUE) return FALSE;
    {
        // The output's buffer is made with the global modes.
        CryptHeldOff plain(global_modes);
        status = get_file_buffer(pipe_file_name);
    }
    if (status != TRUE) return status;
    current_window->buffer->modes |= MODE_VIEW;
    mark_every_mode_line();
    // What did come out is shown all the same.
    report_error_output(errors, ran != 0);
    return TRUE;
}

int filter_buffer(int, int) {
    if (restricted) return refuse_when_restricted();
    if (current_buffer->modes & MODE_VIEW) return refuse_in_view_mode();
    char line[COMMAND_SIZE];
    int status = reply_line("#", line, COMMAND_SIZE);
    if (status != TRUE) return status;

    TemporaryFiles files;
    char input[FILE_NAME_SIZE], output[FILE_NAME_SIZE], errors[FILE_NAME_SIZE];
    if (!files.make() || !files.path_of("fltinp", input) || !files.path_of("fltout", output) ||
        !files.path_of("errors", errors))
        return FALSE;
    // The buffer stays itself throughout: its file's name, line-end form and cipher.
    // Whatever happens while the program has the text, a save, or the copy kept when
    // the session ends, goes where it would at any other time.
    Buffer* b = current_buffer;
    // Made first with mode 0600, which the write keeps.
    if (!host::current().create_private_file(input) || write_program_input(input) != TRUE) {
        message_write("[Cannot write filter file]");
        return FALSE;
    }
    auto mark_changed = [&] {
        b->flags |= BUFFER_CHANGED;
        for_each_window([&](Window* w) {
            if (w->buffer == b) w->update_flags |= UPDATE_MODE_LINE;
        });
    };
    int ran = run_outside(Run::COMMAND_LINE, line, input, output, errors);
    // A command that failed leaves the buffer as it was: its output, if any, is not
    // what the user asked to replace the text with.
    if (ran != 0 || !file_can_be_opened(output)) {
        report_error_output(errors, true);
        return FALSE;
    }
    bool replaced;
    status = read_program_output(output, replaced);
    if (status == FALSE) {
        // Only part of the output may have come in: no longer the file's text.
        if (replaced) mark_changed();
        report_error_output(errors, true);
        return FALSE;
    }
    mark_changed();
    report_error_output(errors, false);
    return TRUE;
}

void reset_shell_commands() { std::strcpy(pipe_file_name, "command"); }
