/*
 * Stands in for the machine under the editor: keys come from a queue, the screen is the emulated
 * cell array, and commands and programs are recorded, not run. File work is real, passing through
 * files, whose FaultyFiles hooks consult this object's fail_ switches before they call PosixFiles.
 * The switches are plain fields set between calls: some clear themselves after one failure, others
 * hold until reset. The logs and counters share the same object, so the order of events can be
 * read back afterwards. Ends of the session or program are carried by end_session and exceptions,
 * so callers must let those pass.
 */
#include "host/fake/fake_host.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <malloc.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "host/fake/general_heap.h"
#include "host/real/kept_notes.h"
#include "host/real/posix_commands.h"
#include "host/real/script_files.h"

namespace host {

FakeHost::FakeHost() {
    // Set once here and left alone by reset, unlike the switches and logs.
    counts_carved_records = true;
    reset();
}

// Puts switches, logs and the emulated screen back to their starting values. live_allocations,
// live_bytes and peak_bytes are left as they are: blocks handed out earlier may still be released
// later, and zeroing the counts would then drive them negative.
void FakeHost::reset() {
    general_heap() = GeneralHeapSwitches{};
    keys.clear();
    beeps = 0;
    fail_allocations = 0;
    fail_aligned_allocations = 0;
    skip_allocations = 0;
    // Assigns just the base part of this object, which renews the emulated machine without
    // touching the fields FakeHost adds.
    static_cast<EmulatedPc&>(*this) = EmulatedPc();
    resize_.reset();
    resizes_reported = 0;
    equipment = 0x0020;
    ega_answer = 0x0003;
    calls.clear();
    port_writes.clear();
    port_reads = 0;
    presents = 0;
    // -1 means no limit, because 0 is a real setting: the first byte written already fails. The
    // read limit and the session_end_ fields use negative values the same way.
    fail_write_after_bytes = -1;
    fail_write_error = 0;
    fail_only_saves = false;
    fail_read_after_bytes = -1;
    fail_reserve = 0;
    fail_close = false;
    fail_set_attribute = 0;
    fail_rename = 0;
    fail_restore = 0;
    fail_hold = false;
    protection_steps.clear();
    after_commit = nullptr;
    fail_open = FileError::NONE;
    file_reads = 0;
    file_writes = 0;
    identity_lookups = 0;
    bytes_written = 0;
    bytes_read = 0;
    files.set_error(FileError::NONE);
    commands.clear();
    // An empty string, not an absent one: by default run_command still makes the output file, with
    // nothing in it.
    command_output = std::string();
    command_errors.clear();
    command_status = 0;
    terminal_handed_over = false;
    handed_over_output.clear();
    keys_read_handed_over = 0;
    read_opens.clear();
    program_file.clear();
    session_end_status = -1;
    session_end_after_safe_points = -1;
    session_end_after_bytes_written = -1;
    safe_points_passed = 0;
    safe_points_to_pass_ = 0;
    session_end_asked = 0;
    note.clear();
    events.clear();
    fail_flush = 0;
    fail_flush_directory = 0;
    private_streams_.clear();
    // What a test's program left behind goes with it, as at the real one's end.
    PosixCommands::remove_private_directories();
    forget_notes();
}

void FakeHost::type(const std::string& bytes) {
    // The cast keeps bytes above 0x7F positive, so they come back from read_key_byte as 128 to 255
    // and cannot be mistaken for negative codes.
    for (char c : bytes) keys.push_back(uint8_t(c));
}

std::string FakeHost::row_text(int row) const {
    std::string text;
    // A cell holds the character in its low byte and the attribute in its high byte; attribute_at
    // takes the other half.
    for (int c = 0; c < SCREEN_COLUMNS; ++c) text += char(cells[row * SCREEN_COLUMNS + c] & 0xFF);
    return text;
}

uint8_t FakeHost::attribute_at(int row, int column) const {
    return uint8_t(cells[row * SCREEN_COLUMNS + column] >> 8);
}

void FakeHost::resize_terminal(int rows, int columns, size_t after_keys) {
    resize_ = Resize{rows, columns, after_keys};
}

// Delivers a pending resize first, then the next queued byte. When the queue is empty, a set
// session_end_status ends the session, and otherwise KeyQueueEmpty is thrown so that a caller
// waiting for more input stops instead of hanging.
int FakeHost::read_key_byte() {
    if (resize_ && resize_->after_keys == 0) {
        // The byte holds the last row's number, not the count, so 25 rows give 24. 256 rows is the
        // largest count that fits, as 255; larger counts are held there, and counts below 1 give
        // 0.
        rows_byte = uint8_t(resize_->rows < 1 ? 0 : resize_->rows > 256 ? 255 : resize_->rows - 1);
        terminal_columns = uint16_t(resize_->columns < 0 ? 0 : resize_->columns);
        resize_.reset();
        ++resizes_reported;
        return TERMINAL_RESIZED;
    }
    // With after_keys at 2, two reads return keys and lower it to 0, and the third read reports
    // the resize without taking a key.
    if (resize_) --resize_->after_keys;
    if (keys.empty() && session_end_status >= 0) end_session(session_end_status);
    if (keys.empty()) throw KeyQueueEmpty{};
    if (terminal_handed_over) ++keys_read_handed_over;
    int byte = keys.front();
    keys.pop_front();
    // The request is made as the last key is handed out, so it is already standing while the
    // editor acts on that key. Setting the field back to -1 keeps keys typed later from asking
    // again.
    if (keys.empty() && session_end_after_safe_points >= 0) {
        ask_for_session_end(session_end_after_safe_points);
        session_end_after_safe_points = -1;
    }
    return byte;
}

// A session end counts as waiting input, so a caller that polls before reading still goes on to
// read_key_byte, where the end takes place.
bool FakeHost::key_waiting() { return !keys.empty() || session_end_status >= 0; }

void FakeHost::beep() { ++beeps; }

void FakeHost::set_cursor(uint8_t row, uint8_t column) { EmulatedPc::set_cursor(row, column); }

void FakeHost::get_cursor(uint8_t& row, uint8_t& column) {
    row = cursor_row;
    column = cursor_column;
}

void FakeHost::teletype(uint8_t character, uint8_t color) {
    FakeBookkeeping keeping;
    // Text written while a program has the terminal is kept apart as well, such as the "[End]"
    // shown after a command line.
    if (terminal_handed_over) handed_over_output += char(character);
    EmulatedPc::teletype(character, color);
    if (bell_pending) {
        ++beeps;
        bell_pending = false;
    }
}

void FakeHost::clear_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right) {
    FakeBookkeeping keeping;
    calls.push_back("clear_window");
    EmulatedPc::clear_window(attribute, top, left, bottom, right);
}

void FakeHost::set_video_mode_3() {
    FakeBookkeeping keeping;
    calls.push_back("set_video_mode_3");
    EmulatedPc::set_video_mode_3();
}
void FakeHost::load_8x8_font() {
    FakeBookkeeping keeping;
    calls.push_back("load_8x8_font");
}
void FakeHost::select_alternate_print_screen() {
    FakeBookkeeping keeping;
    calls.push_back("select_alternate_print_screen");
}
void FakeHost::set_cursor_shape(uint16_t) {
    FakeBookkeeping keeping;
    calls.push_back("set_cursor_shape");
}
uint16_t FakeHost::ega_information(uint16_t) { return ega_answer; }
uint16_t FakeHost::equipment_list() { return equipment; }
uint8_t FakeHost::bios_rows_byte() { return rows_byte; }
uint16_t FakeHost::bios_columns() { return terminal_columns; }

uint8_t FakeHost::read_port(uint16_t port) {
    ++port_reads;
    return EmulatedPc::read_port(port);
}

// Port writes are logged and go no further, whereas read_port passes on to the emulated machine.
void FakeHost::write_port(uint16_t port, uint8_t value) {
    FakeBookkeeping keeping;
    port_writes.emplace_back(port, value);
}
// The segment is ignored: direct screen writes land in the cells that row_text and attribute_at
// read.
uint16_t* FakeHost::screen_memory(uint16_t) { return cells; }
void FakeHost::present() { ++presents; }

FileHandle FakeHost::open_read(const char* path) {
    {
        FakeBookkeeping keeping;
        // Logged before the failure switch is looked at, so refused opens are listed too.
        read_opens.push_back(path);
    }
    if (fail_open != FileError::NONE) {
        files.set_error(fail_open);
        // Cleared on use, so one setting refuses one open. open_save shares the switch, and
        // whichever is called first takes it; open_write does not look at it.
        fail_open = FileError::NONE;
        return -1;
    }
    return files.open_read(path);
}

FileHandle FakeHost::open_write(const char* path) { return files.open_write(path); }

long FakeHost::read(FileHandle file, char* data, size_t size) {
    ++file_reads;
    if (fail_read_after_bytes >= 0) {
        // The limit covers all reads since reset, not one file. With a limit of 10 and 8 bytes
        // read, a request for 4 is cut to 2, and the next call fails with IO_ERROR.
        long room = fail_read_after_bytes - bytes_read;
        if (room <= 0) {
            files.set_error(FileError::IO_ERROR);
            return -1;
        }
        if (size_t(room) < size) size = size_t(room);
    }
    long n = files.read(file, data, size);
    if (n > 0) bytes_read += n;
    return n;
}

bool FakeHost::write(FileHandle file, const char* data, size_t size) {
    ++file_writes;
    return files.write(file, data, size);
}

long FaultyFiles::disk_write(int fd, const char* data, size_t size, long at) {
    long limit = owner.fail_write_after_bytes;
    // Outside a save the limit is lifted, but the bytes written there still count in
    // bytes_written.
    if (owner.fail_only_saves && !save_under_way()) limit = -1;
    if (limit >= 0 && owner.bytes_written + long(size) > limit) {
        size_t room = size_t(limit - owner.bytes_written);
        if (room == 0) {
            errno = owner.fail_write_error ? owner.fail_write_error : ENOSPC;
            return -1;
        }
        size = room;
    }
    long n = PosixFiles::disk_write(fd, data, size, at);
    if (n > 0) owner.bytes_written += n;
    // Checked after the write, so the bytes that reach the mark are already in the file. The mark
    // is cleared first and the request made once; a safe point met while the save is still under
    // way does not end the session.
    if (owner.session_end_after_bytes_written >= 0 && owner.bytes_written >= owner.session_end_after_bytes_written) {
        owner.session_end_after_bytes_written = -1;
        owner.ask_for_session_end(0);
    }
    return n;
}

int FaultyFiles::disk_reserve(int fd, long length) {
    if (int code = owner.fail_reserve) {
        owner.fail_reserve = 0;
        // The error is the return value here, not errno, unlike the other disk hooks.
        return code;
    }
    return PosixFiles::disk_reserve(fd, length);
}

int FaultyFiles::disk_sync(int fd) {
    // fail_close is shared with FakeHost::close. Clearing it here makes the sync take the failure,
    // and the close that follows then succeeds.
    if (owner.fail_close) {
        owner.fail_close = false;
        errno = EIO;
        return -1;
    }
    return PosixFiles::disk_sync(fd);
}

// Records the state after a step: the permission bits and the raw access ACL. The ACL is empty
// when the file has none or it cannot be read into the buffer, and the mode is mode_t(-1) when
// fstat fails.
void FaultyFiles::log_protection(const char* call, int fd) {
    FakeBookkeeping keeping;
    struct stat st;
    mode_t mode = ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    char acl[1024];
    ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", acl, sizeof acl);
    owner.protection_steps.push_back({call, mode, n > 0 ? std::string(acl, size_t(n)) : std::string()});
}

int FaultyFiles::set_attribute(int fd, const char* name, const void* value, size_t size) {
    // Not cleared on use, so every attribute set fails until the switch is changed, and a refused
    // call adds no protection step. fail_rename and fail_restore also stay set.
    if (owner.fail_set_attribute) {
        errno = owner.fail_set_attribute;
        return -1;
    }
    int result = PosixFiles::set_attribute(fd, name, value, size);
    FakeBookkeeping keeping;
    log_protection(("set " + std::string(name)).c_str(), fd);
    return result;
}

int FaultyFiles::remove_attribute(int fd, const char* name) {
    int result = PosixFiles::remove_attribute(fd, name);
    FakeBookkeeping keeping;
    log_protection(("remove " + std::string(name)).c_str(), fd);
    return result;
}

int FaultyFiles::set_mode(int fd, mode_t mode) {
    int result = PosixFiles::set_mode(fd, mode);
    log_protection("mode", fd);
    return result;
}

int FaultyFiles::set_owner(int fd, uid_t user, gid_t group) {
    int result = PosixFiles::set_owner(fd, user, group);
    log_protection("owner", fd);
    return result;
}

int FaultyFiles::rename_file(const char* from, const char* to) {
    if (owner.fail_rename) {
        errno = owner.fail_rename;
        return -1;
    }
    return PosixFiles::rename_file(from, to);
}

long FaultyFiles::restore_write(int fd, const char* data, size_t size, long at) {
    if (owner.fail_restore) {
        errno = owner.fail_restore;
        return -1;
    }
    return PosixFiles::restore_write(fd, data, size, at);
}

bool FaultyFiles::hold(std::string& bytes, size_t size) { return !owner.fail_hold && PosixFiles::hold(bytes, size); }

bool FakeHost::close(FileHandle file) {
    if (auto stream = private_streams_.find(file); stream != private_streams_.end()) {
        FakeBookkeeping keeping;
        events.push_back("close " + stream->second);
        // Forgotten before the real close, since the system may give the same descriptor number to
        // the next file opened.
        private_streams_.erase(stream);
    }
    if (fail_close) {
        fail_close = false;
        // The file is really closed even when failure is reported, so no descriptor leaks. The
        // error is set afterwards so that the close cannot overwrite it.
        files.close(file);
        files.set_error(FileError::IO_ERROR);
        return false;
    }
    return files.close(file);
}

bool FakeHost::file_exists(const char* path) { return files.file_exists(path); }
bool FakeHost::remove_file(const char* path) {
    {
        FakeBookkeeping keeping;
        events.push_back(std::string("remove ") + path);
    }
    return files.remove_file(path);
}
FileError FakeHost::last_file_error() { return files.last_error(); }
bool FakeHost::file_identity(const char* path, FileIdentity& identity) {
    ++identity_lookups;
    return files.file_identity(path, identity);
}

FileHandle FakeHost::open_save(const char* path) {
    if (fail_open != FileError::NONE) {
        files.set_error(fail_open);
        fail_open = FileError::NONE;
        return -1;
    }
    return files.open_save(path);
}

bool FakeHost::commit_save(FileHandle file) {
    bool saved = files.commit_save(file);
    // Runs after a failed commit too; the result was taken beforehand, so the hook cannot change
    // what is returned.
    if (after_commit) after_commit();
    return saved;
}

void FakeHost::abandon_save(FileHandle file) { files.abandon_save(file); }
bool FakeHost::saved_identity(FileIdentity& identity) { return files.saved_identity(identity); }

const char* FakeHost::get_environment(const char* name) { return std::getenv(name); }
const char* FakeHost::program_path() { return program_file.empty() ? nullptr : program_file.c_str(); }
// Starts nothing: it notes the call, plays the prepared output into the given files and returns
// command_status.
int FakeHost::run_command(const char* command_line, const char* input_path, const char* output_path,
                          const char* error_path) {
    FakeBookkeeping keeping;
    CommandRun run;
    run.command_line = command_line;
    run.terminal_handed_over = terminal_handed_over;
    run.cursor_row = cursor_row;
    run.cursor_column = cursor_column;
    if (input_path) {
        run.input_path = input_path;
        // Read now because the caller's temporary files are removed once the run is over.
        std::ifstream in(input_path, std::ios::binary);
        run.input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (output_path) {
        run.output_path = output_path;
        // Without a value no output file is made, which is how a command that never opened its
        // output looks to pipe_command. The error file below is made even when command_errors is
        // empty.
        if (command_output) {
            std::ofstream out(output_path, std::ios::binary | std::ios::app);
            out << *command_output;
        }
    }
    if (error_path) {
        run.error_path = error_path;
        std::ofstream errors(error_path, std::ios::binary | std::ios::app);
        errors << command_errors;
    }
    commands.push_back(run);
    return command_status;
}

// Shares command_status with run_command. Set to COMMAND_NOT_STARTED, it makes i_shell record two
// runs when SHELL is set: that shell, then the fallback.
int FakeHost::run_program(const char* program) {
    FakeBookkeeping keeping;
    CommandRun run;
    run.command_line = program;
    run.program = true;
    run.terminal_handed_over = terminal_handed_over;
    run.cursor_row = cursor_row;
    run.cursor_column = cursor_column;
    commands.push_back(run);
    return command_status;
}

void FakeHost::hand_over_terminal() {
    FakeBookkeeping keeping;
    calls.push_back("hand_over_terminal");
    terminal_handed_over = true;
}

void FakeHost::take_back_terminal() {
    FakeBookkeeping keeping;
    calls.push_back("take_back_terminal");
    terminal_handed_over = false;
}

bool FakeHost::make_private_directory(const char* parent, char* path, size_t size) {
    return PosixCommands::make_private_directory(parent, path, size);
}

bool FakeHost::remove_directory(const char* path) { return PosixCommands::remove_directory(path); }
bool FakeHost::create_private_file(const char* path) { return PosixCommands::create_private_file(path); }
RunRefusal FakeHost::refusal_to_run(const char* path) { return script_refusal(path); }
bool FakeHost::resolve_path(const char* path, char* resolved, size_t size) {
    return resolve_file_path(path, resolved, size);
}

void FakeHost::exit_program(int status) {
    // The process lives on after the throw, so the directories must be removed here and not left
    // to the program's end.
    PosixCommands::remove_private_directories();
    throw ProgramExit{status};
}

void FakeHost::leave_note(const char* text) {
    FakeBookkeeping keeping;
    events.push_back(std::string("note ") + text);
    note += text;
}

FileHandle FakeHost::create_private_stream(const char* path) {
    FileHandle file = PosixCommands::create_private_stream(path);
    FakeBookkeeping keeping;
    events.push_back(std::string("create ") + path);
    // A failed creation is in events but not in the map, so later flush and close events name a
    // path just for streams that exist.
    if (file >= 0) private_streams_[file] = path;
    return file;
}

// A switch's errno value made the failure of one call.
static bool failed_once(int& fail) {
    if (!fail) return false;
    errno = fail;
    fail = 0;
    return true;
}

// The event is logged before the failure is applied, so a refused flush still shows its place in
// the order.
bool FakeHost::flush_to_disk(FileHandle file) {
    {
        FakeBookkeeping keeping;
        auto stream = private_streams_.find(file);
        events.push_back("flush " + (stream != private_streams_.end() ? stream->second : std::to_string(file)));
    }
    if (failed_once(fail_flush)) return false;
    return PosixCommands::sync_stream(file);
}

bool FakeHost::flush_directory_of(const char* path) {
    {
        FakeBookkeeping keeping;
        events.push_back(std::string("flush-directory ") + path);
    }
    if (failed_once(fail_flush_directory)) return false;
    return PosixCommands::sync_directory_of(path);
}

// Skips are used up before failures: with skip_allocations at 2 and fail_allocations at 1, two
// requests succeed, the third fails and the fourth succeeds.
bool FakeHost::next_allocation_fails() {
    if (skip_allocations > 0) {
        --skip_allocations;
    } else if (fail_allocations > 0) {
        --fail_allocations;
        return true;
    }
    return false;
}

void* FakeHost::counted(void* block) {
    if (!block) return nullptr;
    ++live_allocations;
    // The usable size can exceed the size asked for. release subtracts the same measure, which
    // brings live_bytes back to where it was.
    live_bytes += long(malloc_usable_size(block));
    if (live_bytes > peak_bytes) peak_bytes = live_bytes;
    return block;
}

void* FakeHost::allocate(size_t size) {
    if (next_allocation_fails()) return nullptr;
    return counted(std::malloc(size));
}

void* FakeHost::allocate_aligned(size_t size, size_t alignment) {
    // Has a switch of its own and leaves the skip and fail counts of allocate untouched.
    if (fail_aligned_allocations > 0) {
        --fail_aligned_allocations;
        return nullptr;
    }
    void* block = nullptr;
    return counted(::posix_memalign(&block, alignment, size) == 0 ? block : nullptr);
}

// A carved record is a live block of its own; its bytes are the slab's, counted once.
bool FakeHost::carve_record() {
    // Draws on the same counts as allocate, so a record carved from a slab can be made to fail
    // like a separate block.
    if (next_allocation_fails()) return false;
    ++live_allocations;
    return true;
}

void FakeHost::uncarve_record() { --live_allocations; }

void FakeHost::release(void* block) {
    if (!block) return;
    --live_allocations;
    live_bytes -= long(malloc_usable_size(block));
    std::free(block);
}

void FakeHost::ask_for_session_end(int safe_points_first) {
    safe_points_to_pass_ = safe_points_first;
    session_end_asked = 1;
}

// With one safe point to pass, the first call outside a save lowers the count to 0 and the second
// ends the session. Calls during a save are tallied in safe_points_passed but do not use up the
// count, so the end cannot fall inside a save.
void FakeHost::session_end_at_safe_point() {
    if (PosixFiles::save_under_way()) {
        ++safe_points_passed;
        return;
    }
    if (safe_points_to_pass_ > 0) {
        --safe_points_to_pass_;
        ++safe_points_passed;
        return;
    }
    end_session(session_end_status);
}

FakeHost& fake() {
    static FakeHost instance;
    return instance;
}

bool standard_allocations_counted = false;

bool standard_allocation_fails() {
    // next_allocation_fails must come last, because asking it uses up a skip or a failure.
    // Requests made while bookkeeping is nonzero, or while counting is off, therefore leave the
    // planned failure for the code being tested.
    return standard_allocations_counted && general_heap().bookkeeping == 0 && fake().next_allocation_fails();
}

}  // namespace host
