// The host: everything the editor needs from the machine it runs on. The editor was
// written against a PC text console (BIOS video, screen memory, ports, DOS console
// input) and DOS text streams; this interface offers those services, and its two
// faces supply them: the real one on a Linux terminal, the fake one for tests.
// Nothing here knows anything of the editor.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Segments of text screen memory. Both map onto one array of cells.
inline constexpr uint16_t COLOR_SCREEN_SEGMENT = 0xB800;
inline constexpr uint16_t MONO_SCREEN_SEGMENT = 0xB000;
inline constexpr int SCREEN_ROWS = 50;
inline constexpr int SCREEN_COLUMNS = 80;

// The CGA status port, polled for the vertical retrace (bit 3).
inline constexpr uint16_t CGA_STATUS_PORT = 0x3DA;

// A file stream handle; negative means none.
using FileHandle = int;

// Why the last failing file call failed.
struct FileError {
    enum class Kind : uint8_t {
        NONE,
        NOT_FOUND,      // no such file (or a directory on its road is missing)
        NO_PERMISSION,
        IS_DIRECTORY,
        NOT_REGULAR,    // a device, a pipe, a socket
        NO_SPACE,       // the disk is full
        QUOTA,          // the user's disk quota is used up
        TOO_LARGE,      // past the largest file allowed (the process's file-size limit)
        NAME_TOO_LONG,
        READ_ONLY,      // a read-only file system
        IO_ERROR,
        NO_MEMORY,
        SYSTEM,         // any other: code holds the errno value, told by the system's text
    };
    using enum Kind;
    Kind kind = NONE;
    int code = 0;
    // An in-place save failed and its old bytes could not be put back either: the
    // file holds neither text, and kind and code tell why the putting back failed.
    bool damaged = false;

    constexpr FileError(Kind k = NONE) : kind(k) {}
    static FileError system(int errno_value) {
        FileError e(SYSTEM);
        e.code = errno_value;
        return e;
    }
    bool operator==(const FileError&) const = default;
};
// A short text for a user: "Permission denied" and the like; the damage is not part
// of it.
const char* file_error_text(FileError error);

// Text as it may go to the terminal outside the editor's screen, where a file name
// could otherwise bring escape sequences: a control byte shows as "^" and its letter
// ("^[" for ESC, "^?" for DEL), a byte that makes no printable character in the
// locale as "\" and three octal digits; printable characters, those of UTF-8 in a
// UTF-8 locale too, stay as they are. With line ends kept, "\n" stays a line end.
std::string printable_text(std::string_view text, bool keep_line_ends = false);
// The same, a piece at a time and without memory of its own, for what must reach the
// user when none is left: as much of text as fits shown into out (room bytes, at
// least 8), never half a character. Gives the number of text's bytes taken; shown
// tells the bytes written.
size_t printable_piece(std::string_view text, char* out, size_t room, size_t& shown,
                       bool keep_line_ends = false);

// Why a file may not be run as a script with the user's rights.
enum class RunRefusal : uint8_t {
    NONE,                // it may
    UNCHECKED,           // it could not be looked at
    OWNER,               // it belongs to another user than this one or root
    WORLD_WRITABLE,      // anyone may write it
    GROUP_WRITABLE,      // its group, which has other members, may write it
    ACCESS_LIST,         // its access list lets some others write it
    DIRECTORY_OWNER,     // its directory belongs to another user than this one or root
    DIRECTORY_WRITABLE,  // others may replace it: its directory is theirs to write, not sticky
};

// Which file a name stands for, and the state it was in: two names of one file have
// the same device and inode; a change by any program moves the size or the time.
// The name's own entry counts too when it is a symbolic link, so that a link put in
// its place shows as a change wherever it leads, even nowhere.
struct FileIdentity {
    // The file at the end of the name's links; all zero when they lead nowhere.
    bool reached = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified_seconds = 0;
    long modified_nanoseconds = 0;
    // The link the name is, itself; all zero when the name is no link.
    uint64_t link_device = 0;
    uint64_t link_inode = 0;
    int64_t link_changed_seconds = 0;
    long link_changed_nanoseconds = 0;
    bool same_file(const FileIdentity& o) const {
        return reached && o.reached && device == o.device && inode == o.inode;
    }
    bool operator==(const FileIdentity&) const = default;
};

class Host {
public:
    virtual ~Host() = default;

    // Console keyboard: a blocking read without echo of one byte 0..255; an extended
    // key arrives as 0 and then its scan code. key_waiting never consumes a key.
    // A read gives TERMINAL_RESIZED instead, once, when the terminal has changed size
    // since the last read; the BIOS row and column counts then tell the new size.
    virtual int read_key_byte() = 0;
    virtual bool key_waiting() = 0;
    // The bell.
    virtual void beep() = 0;

    // BIOS video services (page 0).
    virtual void set_cursor(uint8_t row, uint8_t column) = 0;
    virtual void get_cursor(uint8_t& row, uint8_t& column) = 0;
    virtual void teletype(uint8_t character, uint8_t color) = 0;
    // Scroll-up with a line count of 0: fills the rectangle with blanks in attribute.
    virtual void clear_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                              uint8_t right) = 0;
    virtual void set_video_mode_3() = 0;
    virtual void load_8x8_font() = 0;
    virtual void select_alternate_print_screen() = 0;
    virtual void set_cursor_shape(uint16_t shape) = 0;
    // EGA information: given BX, returns BX as the BIOS leaves it.
    virtual uint16_t ega_information(uint16_t bx) = 0;
    virtual uint16_t equipment_list() = 0;
    // The BIOS data byte holding the number of screen rows minus one, and the word
    // holding the number of columns: the terminal's size.
    virtual uint8_t bios_rows_byte() = 0;
    virtual uint16_t bios_columns() = 0;
    virtual uint8_t read_port(uint16_t port) = 0;
    virtual void write_port(uint16_t port, uint8_t value) = 0;
    // Text screen memory of a segment: SCREEN_ROWS x SCREEN_COLUMNS cells, character in
    // the low byte, attribute in the high byte.
    virtual uint16_t* screen_memory(uint16_t segment) = 0;
    // Makes everything written so far visible.
    virtual void present() = 0;

    // Byte file streams, unbuffered: callers read and write in large blocks.
    // open_read opens regular files only (a directory or a device is refused).
    // open_write creates or empties the file. read returns the number of bytes read,
    // 0 at the end, -1 on error; write writes all of the bytes or fails. After a
    // failure last_file_error tells why.
    virtual FileHandle open_read(const char* path) = 0;
    virtual FileHandle open_write(const char* path) = 0;
    virtual long read(FileHandle file, char* data, size_t size) = 0;
    virtual bool write(FileHandle file, const char* data, size_t size) = 0;
    virtual bool close(FileHandle file) = 0;
    virtual bool file_exists(const char* path) = 0;
    virtual bool remove_file(const char* path) = 0;
    virtual FileError last_file_error() = 0;
    // The identity of what a path names; false when there is no such name (a link
    // that leads nowhere is a name).
    virtual bool file_identity(const char* path, FileIdentity& identity) = 0;

    // Saving a file without ever losing the old one. open_save gives a stream for the
    // new contents: a new file beside the target (the file that a chain of symbolic
    // links names; in a sticky directory that others can write, a link is followed
    // only when it belongs to this user or to the directory's owner, as the kernel
    // would, else the save fails with NO_PERMISSION), which commit_save flushes to the
    // disk and renames over the target, keeping its permission bits, owner and
    // extended attributes (ACLs included), never granting more than the old file
    // meanwhile. A new target is born as open(O_CREAT) with mode 0666 would make it.
    // A target with more than one hard link, or one whose directory cannot take a new
    // file, whose protection cannot all be given to a new file, that a new file cannot
    // be renamed over (a mount point) or whose neighbour's name would be too long, is
    // written in place instead. abandon_save removes the new file and leaves the
    // target as it was. commit_save fails without harm to the target (an in-place save
    // gets back its old bytes and length, or its error is damaged when even that
    // fails); the stream is closed either way.
    virtual FileHandle open_save(const char* path) = 0;
    virtual bool commit_save(FileHandle file) = 0;
    virtual void abandon_save(FileHandle file) = 0;
    // After a commit_save that worked: the identity of the file it wrote, taken from
    // the stream before it was closed (so a change by another program since shows as
    // one), with the link the name was when the save was opened. False otherwise.
    virtual bool saved_identity(FileIdentity& identity) = 0;

    // Environment variables; null when not set.
    virtual const char* get_environment(const char* name) = 0;
    // The running program's own file, as an absolute path; null when it cannot be told.
    virtual const char* program_path() = 0;

    // Outside programs. Each runs on the terminal the editor has handed over, and the
    // call waits until it has ended. The result is the program's exit status 0..255,
    // or COMMAND_NOT_STARTED or COMMAND_KILLED.
    // run_command hands the command line as it stands to the command interpreter,
    // /bin/sh -c. Its standard input is read from input_path, its standard output
    // appended to output_path and its standard error to error_path (each created with
    // mode 0600 when missing); a null path leaves that stream on the terminal.
    virtual int run_command(const char* command_line, const char* input_path, const char* output_path,
                            const char* error_path = nullptr) = 0;
    // run_program starts a program with no arguments (looked for along PATH when the
    // name has no '/'), for a user to work with interactively.
    virtual int run_program(const char* program) = 0;
    // The terminal goes to other programs and comes back. While it is handed over the
    // editor's screen is not shown: teletype output goes straight to the terminal as
    // text, and keys are read from it one at a time as typed. Taking it back shows the
    // screen again, every cell repainted.
    virtual void hand_over_terminal() = 0;
    virtual void take_back_terminal() = 0;

    // Temporary files that no other user can see, replace or plant. The directory is
    // made inside parent with a name no other program has, open to this user only;
    // its path (at most size - 1 characters) is written into path. create_private_file
    // makes a new empty file of mode 0600 and fails when the name exists already.
    virtual bool make_private_directory(const char* parent, char* path, size_t size) = 0;
    virtual bool remove_directory(const char* path) = 0;
    virtual bool create_private_file(const char* path) = 0;
    // Whether a file may be run as a script with this user's rights: it belongs to
    // this user or to root, nobody else may write it (a group may, when nobody but the
    // owner and root is in it: no other name in its member list, and no other account
    // has it as its primary group), and no access list lets anyone else; the
    // directory its name is in, and for a symbolic link those of the links it leads
    // through and of the real file, belong to this user or root, and nobody else may
    // write them, unless they are sticky. Symbolic links are followed.
    virtual RunRefusal refusal_to_run(const char* path) = 0;
    // The absolute name of a path, symbolic links, "." and ".." resolved (the file
    // must exist); false when it cannot be had or does not fit in size.
    virtual bool resolve_path(const char* path, char* resolved, size_t size) = 0;

    // Ends the program with a status; the terminal is restored first.
    [[noreturn]] virtual void exit_program(int status) = 0;
    // Text for the user once the editor's screen is gone: written on standard error
    // after the terminal is restored, when the program ends.
    virtual void leave_note(const char* text) = 0;
    // A new file of mode 0600 open for writing, made only where no file of that name
    // exists (a symbolic link counts as one); written and closed as any stream.
    virtual FileHandle create_private_stream(const char* path) = 0;
    // What has been written to such a stream is on the disk (fsync), so that it
    // outlasts a crash of the machine; and so is the entry of the directory that holds
    // path, without which the file may vanish with it. Neither needs memory.
    virtual bool flush_to_disk(FileHandle file) = 0;
    virtual bool flush_directory_of(const char* path) = 0;

    // The heap. allocate returns null when no memory can be had. allocate_aligned
    // gives a block at a multiple of alignment (a power of two), released as any.
    virtual void* allocate(size_t size) = 0;
    virtual void* allocate_aligned(size_t size, size_t alignment) = 0;
    virtual void release(void* block) = 0;
    // Small records the editor carves out of its own large blocks are no allocations
    // of the heap. A face that keeps account of every record (the fake one, whose
    // switches make chosen allocations fail) sets counts_carved_records, and the editor
    // then tells it of each one carved and given back; carve_record may refuse the
    // record as allocate would fail. Unset, the editor makes no such call.
    bool counts_carved_records = false;
    virtual bool carve_record() { return true; }
    virtual void uncarve_record() {}

    // The editor has come to a safe point while the session's end is asked for: the
    // host ends the session here (see end_session), or returns when the end must
    // wait, as it does while a save is under way.
    virtual void session_end_at_safe_point() = 0;
};

// What read_key_byte gives when the terminal has changed size.
inline constexpr int TERMINAL_RESIZED = 0x100;

// What run_command and run_program give instead of an exit status.
inline constexpr int COMMAND_NOT_STARTED = -1;  // the program could not be started
inline constexpr int COMMAND_KILLED = -2;       // it was ended by a signal

// The host in use. The program installs the real one, tests the fake one.
Host& current();
void install(Host* host);
// Ends the program through the host in use, which restores the terminal first.
[[noreturn]] void exit_program(int status);

// The session ends from outside: a hang-up, a terminate signal or the end of input.
// A host face notices it in its key read (never in a signal handler) and calls
// end_session, which runs the handler set here, then ends the program with the
// status. The handler may keep what must be kept and end the program itself.
using SessionEndHandler = void (*)(int exit_status);
void set_session_end_handler(SessionEndHandler handler);
[[noreturn]] void end_session(int exit_status);

// The session's end is also taken up at the editor's safe points, so that a long
// command or a script that never ends keeps the work as well. A host face sets this
// flag once the end is asked for (the real one in its signal handler); the editor
// tests it inline in its long loops, wherever every buffer's lines are whole and
// linked (between the lines of a script, the steps of a keyboard macro, the lines of
// a scan, the blocks of a file), and calls into the host only when it is set.
extern volatile std::sig_atomic_t session_end_asked;
void reach_safe_point();
inline void safe_point() {
    if (session_end_asked) reach_safe_point();
}

// A stretch where the editor has a buffer's text half rearranged, as a replacement
// does: the safe points inside it wait for its end.
class SafePointsHeld {
public:
    SafePointsHeld();
    ~SafePointsHeld();
    SafePointsHeld(const SafePointsHeld&) = delete;
    SafePointsHeld& operator=(const SafePointsHeld&) = delete;
};

}  // namespace host
