// The host on a Linux terminal: the emulated PC console shown through curses, the
// keyboard in raw mode through the key decoder, POSIX files, outside programs and
// malloc.
// The terminal is taken over at the first use of the screen or keyboard and given back
// on every way out of the program.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/real/emulated_pc.h"
#include "host/real/key_decoder.h"
#include "host/real/presenter.h"

namespace host {

class RealHost : public Host {
public:
    int read_key_byte() override;
    bool key_waiting() override;
    void beep() override;
    void set_cursor(uint8_t row, uint8_t column) override;
    void get_cursor(uint8_t& row, uint8_t& column) override;
    void teletype(uint8_t character, uint8_t color) override;
    void clear_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override;
    void set_video_mode_3() override;
    void load_8x8_font() override;
    void select_alternate_print_screen() override;
    void set_cursor_shape(uint16_t shape) override;
    uint16_t ega_information(uint16_t bx) override;
    uint16_t equipment_list() override;
    uint8_t bios_rows_byte() override;
    uint16_t bios_columns() override;
    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;
    uint16_t* screen_memory(uint16_t segment) override;
    void present() override;

    // real_files.cpp
    FileHandle open_read(const char* path) override;
    FileHandle open_write(const char* path) override;
    long read(FileHandle file, char* data, size_t size) override;
    bool write(FileHandle file, const char* data, size_t size) override;
    bool close(FileHandle file) override;
    bool file_exists(const char* path) override;
    bool remove_file(const char* path) override;
    FileError last_file_error() override;
    bool file_identity(const char* path, FileIdentity& identity) override;
    FileHandle open_save(const char* path) override;
    bool commit_save(FileHandle file) override;
    void abandon_save(FileHandle file) override;
    bool saved_identity(FileIdentity& identity) override;
    const char* get_environment(const char* name) override;
    const char* program_path() override;

    // real_commands.cpp
    int run_command(const char* command_line, const char* input_path, const char* output_path,
                    const char* error_path) override;
    int run_program(const char* program) override;
    bool make_private_directory(const char* parent, char* path, size_t size) override;
    bool remove_directory(const char* path) override;
    bool create_private_file(const char* path) override;
    RunRefusal refusal_to_run(const char* path) override;
    bool resolve_path(const char* path, char* resolved, size_t size) override;
    void* allocate(size_t size) override;
    void* allocate_aligned(size_t size, size_t alignment) override;
    void release(void* block) override;

    void session_end_at_safe_point() override;
    [[noreturn]] void exit_program(int status) override;
    void leave_note(const char* text) override;
    FileHandle create_private_stream(const char* path) override;
    bool flush_to_disk(FileHandle file) override;
    bool flush_directory_of(const char* path) override;
    void hand_over_terminal() override;
    void take_back_terminal() override;

    // The terminal goes to another program (a shell command) and comes back, redrawn.
    void suspend_terminal();
    void resume_terminal();
    bool handed_over() const { return handed_over_; }

private:
    void start();
    void started() {
        if (!started_) start();
    }
    void show();
    // Takes what the terminal has sent into the decoder, waiting at most timeout_ms
    // (-1: until something comes).
    void gather_input(int timeout_ms);
    void give_back_terminal();
    // Takes the terminal's size after a resize; true when the editor's size changes.
    bool take_new_size();
    int next_key_byte();
    // The editor keeps what it must, then the program ends with the status.
    [[noreturn]] void end_session_now(int status);
    // Teletype output while another program has the terminal: written to it as text.
    void echo_to_terminal(uint8_t character);

    // How long after the last look at the terminal key_waiting looks again.
    static constexpr int64_t TYPE_AHEAD_LOOK_MS = 10;
    int64_t last_look_ms_ = 0;
    bool started_ = false;
    bool input_ended_ = false;
    bool handed_over_ = false;
    bool echo_line_open_ = false;  // echoed text since the last line feed
    EmulatedPc pc_;
    Presenter presenter_;
    std::unique_ptr<KeyDecoder> decoder_;
};

// The one real host; install it with host::install(&host::real()).
RealHost& real();

}  // namespace host
