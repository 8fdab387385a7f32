// The fake host of the tests: scripted key bytes, inspectable screen memory, logs of
// calls, and switches that make allocations fail. Its exit and a dry key queue throw,
// so a test observes the one and fails at once on the other instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/real/emulated_pc.h"
#include "host/real/posix_files.h"

namespace host {

struct ProgramExit {
    int status;
};
struct KeyQueueEmpty {};

class FakeHost;

// The Linux file layer with the fake host's switches on its disk calls.
class FaultyFiles : public PosixFiles {
public:
    explicit FaultyFiles(FakeHost& host) : owner(host) {}

protected:
    long disk_write(int fd, const char* data, size_t size, long at) override;
    int disk_reserve(int fd, long length) override;
    int disk_sync(int fd) override;
    int set_attribute(int fd, const char* name, const void* value, size_t size) override;
    int remove_attribute(int fd, const char* name) override;
    int set_mode(int fd, mode_t mode) override;
    int set_owner(int fd, uid_t owner, gid_t group) override;
    int rename_file(const char* from, const char* to) override;
    long restore_write(int fd, const char* data, size_t size, long at) override;
    bool hold(std::string& bytes, size_t size) override;

private:
    void log_protection(const char* call, int fd);
    FakeHost& owner;
};

// The screen is the same emulated PC the real host shows (cells, cursor, teletype,
// window clearing), with the services logged. Files are real files (tests work in
// temporary directories), through the Linux file layer, with switches that make
// writes, closes and opens fail.
class FakeHost : public Host, public EmulatedPc {
public:
    FakeHost();

    // --- what a test sets up or inspects ---
    void reset();
    // Queues key bytes; an extended key is 0 then its scan code.
    void type(const std::string& bytes);
    void type_byte(int byte) { keys.push_back(uint8_t(byte)); }
    std::deque<uint8_t> keys;
    int beeps = 0;
    // The next fail_allocations allocations (after skip_allocations more succeed) fail;
    // a record carved from one of the editor's slabs counts as one.
    // While standard_allocations_counted is set, the standard library's allocations
    // (strings, containers) take their turns too; see standard_allocation_fails.
    int fail_allocations = 0;
    int skip_allocations = 0;
    // Aligned blocks have a switch of their own, as the editor takes them for its
    // slabs, whose records already meet the switches above one by one: the next
    // fail_aligned_allocations of them fail.
    int fail_aligned_allocations = 0;
    // Whether the switches make the next allocation fail, counting it.
    bool next_allocation_fails();
    long live_allocations = 0;
    // The bytes the live blocks hold, and the most they held since peak_bytes was set.
    long live_bytes = 0;
    long peak_bytes = 0;
    // The terminal changes size: the read of the key after_keys keys from now reports
    // it, and from then on the BIOS counts give rows - 1 and columns as they are here
    // (as far as a byte and a word can hold them, and not clamped).
    void resize_terminal(int rows, int columns, size_t after_keys = 0);
    int resizes_reported = 0;
    uint16_t equipment = 0x0020;  // a colour display
    uint16_t ega_answer = 0x0003; // what an EGA leaves in BX; 0xFF10 = no EGA
    std::vector<std::string> calls;  // BIOS services called, by name
    std::vector<std::pair<uint16_t, uint8_t>> port_writes;
    int port_reads = 0;
    int presents = 0;
    // File failures, on the disk's side of the file layer (so an in-place save meets
    // them while it overwrites the old bytes): the write to disk that would take the
    // bytes written past fail_write_after_bytes writes up to that count and fails with
    // fail_write_error (a full disk); -1 = off. fail_read_after_bytes likewise for
    // reading. fail_reserve makes the next reservation of a file's length fail with
    // that errno value. fail_close makes the next close, or the flush to disk of the
    // next commit_save, fail. fail_open makes the next open_read or open_save fail
    // with that error. fail_set_attribute makes every extended attribute given to a
    // new file fail with that errno value, fail_rename every rename of a new file over
    // its target, fail_restore every write that puts an in-place save's old bytes
    // back. fail_hold makes every growth of the memory an in-place save holds fail.
    long fail_write_after_bytes = -1;
    int fail_write_error = 0;       // an errno value; 0 means ENOSPC
    bool fail_only_saves = false;   // the writes of a save alone meet that failure
    long fail_read_after_bytes = -1;  // the same for reading, counted from bytes_read
    int fail_reserve = 0;
    bool fail_close = false;
    int fail_set_attribute = 0;
    int fail_rename = 0;
    int fail_restore = 0;
    bool fail_hold = false;
    FileError fail_open = FileError::NONE;
    // Every call that gives a new file its protection, in order, with the mode and the
    // access ACL ("system.posix_acl_access", empty when none) the file had after it.
    struct ProtectionStep {
        std::string call;  // "mode", "owner", "set NAME" or "remove NAME"
        mode_t mode;
        std::string access_acl;
    };
    std::vector<ProtectionStep> protection_steps;
    // Runs right after each commit_save, as another program might at that moment.
    std::function<void()> after_commit;
    // Counts of the file calls, and the bytes written since the last reset.
    int file_reads = 0;
    int file_writes = 0;
    int identity_lookups = 0;  // calls of file_identity
    long bytes_written = 0;
    long bytes_read = 0;

    // Outside programs are not run: each run is logged, and a program whose standard
    // output goes to a file appends command_output to it, or makes no file at all when
    // command_output is unset (as when the interpreter cannot be started). Every run
    // gives command_status. A program whose standard error goes to a file appends
    // command_errors to it.
    struct CommandRun {
        std::string command_line;  // for run_program: the program
        bool program = false;      // run_program rather than run_command
        std::string input_path;
        std::string output_path;
        std::string error_path;
        std::string input;         // what the input file held at the run
        bool terminal_handed_over = false;
        uint8_t cursor_row = 0;    // where the cursor was left for the program
        uint8_t cursor_column = 0;
    };
    std::vector<CommandRun> commands;
    std::optional<std::string> command_output;
    std::string command_errors;
    int command_status = 0;
    // Whether the terminal is handed over, and what was teletyped and how many key
    // bytes were read meanwhile.
    bool terminal_handed_over = false;
    std::string handed_over_output;
    int keys_read_handed_over = 0;
    // The path of every open_read, in order.
    std::vector<std::string> read_opens;
    // The session's end from outside (a hang-up, a terminate, the end of input): once
    // the queued keys are read, the next key read ends the session with this status,
    // as the real host's does; -1 = off, and a dry queue throws.
    int session_end_status = -1;
    // The end asked for while a command runs, as a signal would ask for it, with
    // session_end_status: once the queued keys are read, the safe point after
    // session_end_after_safe_points more have been passed ends the session (0: the
    // first), or a key read does if none comes; -1 = off. Or once the disk writes have
    // taken session_end_after_bytes_written bytes (from bytes_written), as in the
    // middle of a save: its first safe point ends it. A safe point never ends the
    // session while a save is under way.
    int session_end_after_safe_points = -1;
    long session_end_after_bytes_written = -1;
    // How many safe points ended nothing while the end was asked for.
    int safe_points_passed = 0;
    // What the program left for standard error at its end.
    std::string note;
    // The lives of the private streams and the notes, in order: "create PATH",
    // "flush PATH", "close PATH", "flush-directory PATH", "note TEXT", and every
    // "remove PATH".
    std::vector<std::string> events;
    // fail_flush makes the next flush_to_disk, and fail_flush_directory the next
    // flush_directory_of, fail with that errno value (EIO, ENOSPC, ...).
    int fail_flush = 0;
    int fail_flush_directory = 0;

    // The text of a screen row (characters only), and one cell's attribute.
    std::string row_text(int row) const;
    uint8_t attribute_at(int row, int column) const;

    // --- Host ---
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
    // The file layer behind the switches (tests ask it how a save is being made).
    FaultyFiles files{*this};
    const char* get_environment(const char* name) override;
    // What program_path gives; empty for an unknown path.
    std::string program_file;
    const char* program_path() override;
    int run_command(const char* command_line, const char* input_path, const char* output_path,
                    const char* error_path) override;
    int run_program(const char* program) override;
    void hand_over_terminal() override;
    void take_back_terminal() override;
    bool make_private_directory(const char* parent, char* path, size_t size) override;
    bool remove_directory(const char* path) override;
    bool create_private_file(const char* path) override;
    RunRefusal refusal_to_run(const char* path) override;
    bool resolve_path(const char* path, char* resolved, size_t size) override;
    [[noreturn]] void exit_program(int status) override;
    void leave_note(const char* text) override;
    FileHandle create_private_stream(const char* path) override;
    bool flush_to_disk(FileHandle file) override;
    bool flush_directory_of(const char* path) override;
    void* allocate(size_t size) override;
    void* allocate_aligned(size_t size, size_t alignment) override;
    bool carve_record() override;
    void uncarve_record() override;
    void release(void* block) override;
    void session_end_at_safe_point() override;
    // What a signal handler does: the end is asked for, to be taken up after that many
    // safe points.
    void ask_for_session_end(int safe_points_first);

private:
    // Counts a block the library gave (null passes through).
    void* counted(void* block);
    int safe_points_to_pass_ = 0;
    struct Resize {
        int rows, columns;
        size_t after_keys;
    };
    std::optional<Resize> resize_;
    std::map<FileHandle, std::string> private_streams_;
};

// The fake host that every test fixture installs.
FakeHost& fake();

// While set, every allocation through operator new (the tests replace it) meets the
// fake host's allocation switches, outside the fake's own records: a failure throws
// std::bad_alloc as the library's would. Off, it is plain malloc.
extern bool standard_allocations_counted;
bool standard_allocation_fails();

}  // namespace host
