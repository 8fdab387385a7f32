#include "files/file_commands.h"

#include <cstdio>
#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "files/cipher.h"
#include "files/file_io.h"
#include "keys/key_codes.h"
#include "keys/prompts.h"
#include "screen/message_line.h"
#include "screen/terminal.h"

namespace {

bool file_name_fits(const char* file_name) {
    // Strictly less leaves room for the terminator; the unchecked strcpy calls into FILE_NAME_SIZE
    // arrays rely on it.
    if (std::strlen(file_name) < size_t(FILE_NAME_SIZE)) return true;
    message_write("File name too long");
    return false;
}

// The file name and changed flag belong to the buffer, so each window showing it has a mode line
// to redraw.
void mark_mode_lines_of(const Buffer* b) {
    for_each_window([&](Window* w) {
        if (w->buffer == b) w->update_flags |= UPDATE_MODE_LINE;
    });
}

// "[Read 3 lines]" and its kin, with what stopped the reading in front.
void show_count(int status, const char* verb, int32_t count) {
    char format[64];
    // The text is built in two stages: %%D comes out of snprintf as %D, which message_write then
    // fills with the count. Three lines read give "[Read %D lines]" first and "[Read 3 lines]"
    // after.
    std::snprintf(format, sizeof format, "[%s%s%s %%D line%s]", status == FILE_ERROR ? "I/O ERROR, " : "",
                  status == FILE_NO_MEMORY ? "OUT OF MEMORY, " : "", verb, count > 1 ? "s" : "");
    message_write(format, long(count));
}

// Reads the open file's lines, each linked after the one before: the first after
// `after`. Gives the status that stopped the reading and the count of lines; the
// last line linked is left in `after`.
int read_lines_after(Line*& after, int32_t& count) {
    count = 0;
    for (;;) {
        const unsigned char* text;
        int32_t length;
        int status = file_read_line(text, length);
        if (status != FILE_OK) return status;
        Line* line = file_take_line(length);
        if (!line) {
            line = allocate_line(length);
            if (!line) return FILE_NO_MEMORY;
            std::memcpy(line->text(), text, size_t(length));
        }
        line->prev = after;
        line->next = after->next;
        after->next->prev = line;
        after->next = line;
        after = line;
        ++count;
    }
}

// Whether another program has changed or made the buffer's file since the buffer
// last read or wrote it, or put a link in its place. A file that is gone loses
// nothing by being written.
bool changed_on_disk(const Buffer* b) {
    host::FileIdentity now;
    bool exists = host::current().file_identity(b->file_name, now);
    if (b->disk.state == DISK_ABSENT) return exists;
    return b->disk.state == DISK_PRESENT && exists && !(now == b->disk.identity);
}

// Whether the buffer's file is the one named, under that name or another; `wanted`
// is the name's identity, unreached when it names no file.
bool holds_file(const Buffer* b, const char* file_name, const host::FileIdentity& wanted) {
    if (b->file_name[0] == '\0') return false;
    if (std::strcmp(b->file_name, file_name) == 0) return true;
    if (!wanted.reached) return false;
    // A buffer named at start-up and not read yet is compared by the identity its name
    // had then: each of thousands of files named at start-up is looked up once, not
    // once for every buffer before it.
    if (b->active == 0 && b->disk.identity.reached) return wanted.same_file(b->disk.identity);
    host::FileIdentity held;
    return host::current().file_identity(b->file_name, held) && wanted.same_file(held);
}

bool names_file_of(const Buffer* b, const char* file_name) {
    host::FileIdentity wanted;
    host::current().file_identity(file_name, wanted);
    return holds_file(b, file_name, wanted);
}

// Writing over such a file is the user's choice: TRUE to go on. Another buffer that
// holds the file is named, as the user may be about to write over its text.
int confirm_overwrite(const Buffer* b) {
    if (!changed_on_disk(b)) return TRUE;
    const Buffer* other = buffer_holding_file(b->file_name, b);
    if (!other) return ask_yes_no("File changed on disk since it was read. Save anyway");
    char name[2 * BUFFER_NAME_SIZE];
    copy_doubling_percent(name, other->name, int(sizeof name));
    char question[64 + sizeof name];
    std::snprintf(question, sizeof question, "File changed on disk, also in buffer %s. Save anyway", name);
    return ask_yes_no(question);
}

// A reply of a file name, the refusal of restricted mode first.
int ask_file_name(const char* prompt, char* name) {
    if (restricted) return refuse_when_restricted();
    return reply_line(prompt, name, FILE_NAME_SIZE);
}

}  // namespace

// Each separator moves the start past itself, so the last component wins, and a semicolon ends the
// name: "/src/notes.txt;3" gives "notes.txt". A longer component is cut to BUFFER_NAME_SIZE - 1
// characters, and a path ending in a separator gives an empty name.
void buffer_name_from_file(char* destination, const char* file_name) {
    const char* start = file_name;
    for (const char* p = file_name; *p; ++p)
        if (*p == ':' || *p == '\\' || *p == '/') start = p + 1;
    int n = 0;
    while (n < BUFFER_NAME_SIZE - 1 && start[n] && start[n] != ';') {
        destination[n] = start[n];
        ++n;
    }
    destination[n] = '\0';
}

// While there is room the name grows by a digit that counts up: "main" becomes "main0", then
// "main1" and so on to "main9", then "main90". A final 9 is never incremented, since the next
// character is not a digit.
void make_buffer_name_unique(char* name) {
    constexpr int LIMIT = BUFFER_NAME_SIZE - 1;
    long suffix = -1;  // counting in the tail, once the name has no room to grow
    while (find_buffer(name, FALSE, 0)) {
        int length = int(std::strlen(name));
        if (suffix < 0 && length > 0 && name[length - 1] >= '0' && name[length - 1] <= '8') {
            ++name[length - 1];
        } else if (suffix < 0 && length < LIMIT) {
            name[length] = '0';
            name[length + 1] = '\0';
        } else {
            // The name is full here, so the number overwrites its last d characters and the length
            // stays at LIMIT. Once suffix has left -1, the other two branches are closed and each
            // round tries the next number.
            char digits[24];
            int d = std::snprintf(digits, sizeof digits, "%ld", ++suffix);
            std::strcpy(name + (LIMIT - d), digits);
        }
    }
}

namespace {

// A file read into a buffer or written from it: as the buffer's file, or as the text
// exchanged with another program. The buffer's record of its file (name, identity,
// line-end form) and its cipher are for the first alone; the program sees and gives
// plain text with LF line ends.
enum class Exchange { ITS_FILE, WITH_PROGRAM };

int start_cipher(Exchange as) {
    if (as == Exchange::ITS_FILE) return reset_cipher_key();
    file_cipher_on = false;
    return TRUE;
}

int read_lines_into(const char* file_name, Exchange as, bool& emptied) {
    emptied = false;
    if (!file_name_fits(file_name)) return FALSE;
    // The name may be the buffer's own file name, which is written below.
    char name[FILE_NAME_SIZE];
    std::strcpy(name, file_name);
    Buffer* b = current_buffer;
    const bool own_file = as == Exchange::ITS_FILE;

    int status = start_cipher(as);
    if (status != TRUE) return status;
    status = clear_buffer(b);
    if (status != TRUE) return status;
    emptied = true;
    b->flags &= uint8_t(~(BUFFER_CHANGED | BUFFER_INVISIBLE));
    if (own_file) {
        std::strcpy(b->file_name, name);
        b->disk = DiskFile{};
    }
    execute_key(READ_HOOK_KEY, FALSE, 1);
    terminal.close_keyboard();

    // Taken before the opening: a change made while the file is read shows later.
    host::FileIdentity identity;
    bool identified = own_file && host::current().file_identity(name, identity);
    int opened = file_open_read(name);
    int result = TRUE;
    if (opened == FILE_NOT_FOUND) {
        result = FALSE;
        if (own_file) {
            message_write("[New file]");
            // A link that leads nowhere is the name as it was read: only another in its
            // place is a change.
            b->disk.state = identified ? DISK_PRESENT : DISK_ABSENT;
            b->disk.identity = identity;
        }
    } else if (opened != FILE_OK) {
        // It exists but cannot be read: the buffer must not be saved over it.
        if (own_file) b->file_name[0] = '\0';
        result = FALSE;
    } else {
        message_write("[Reading file]");
        Line* last = b->header->prev;
        int32_t count;
        int stopped = read_lines_after(last, count);
        if (own_file) b->disk.crlf = file_read_crlf();
        file_close();
        show_count(stopped, "Read", count);
        if (stopped == FILE_ERROR) result = FALSE;
        // Only part of the file is in the buffer; saving it would cut the file short.
        if (own_file && (stopped == FILE_ERROR || stopped == FILE_NO_MEMORY)) {
            b->file_name[0] = '\0';
        } else if (identified) {
            b->disk.state = DISK_PRESENT;
            b->disk.identity = identity;
        }
    }
    terminal.open_keyboard();

    for_each_window([&](Window* w) {
        if (w->buffer != b) return;
        w->top_line = w->point_line = b->header->next;
        w->point_offset = 0;
        w->mark_line = nullptr;
        w->mark_offset = 0;
        w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    });
    return result;
}

int write_lines_from(const char* file_name, Exchange as) {
    int status = start_cipher(as);
    if (status != TRUE) return status;
    terminal.close_keyboard();
    Buffer* b = current_buffer;
    const bool own_file = as == Exchange::ITS_FILE;
    if (file_open_write(file_name, own_file && b->disk.crlf) != FILE_OK) {
        terminal.open_keyboard();
        return FALSE;
    }
    message_write("[Writing...]");
    Line* header = current_buffer->header;
    int32_t count = 0;
    int written = FILE_OK;
    for (Line* l = header->next; l != header; l = l->next) {
        written = file_write_line(l->text(), l->length);
        if (written != FILE_OK) break;
        ++count;
    }
    if (written == FILE_OK) {
        written = file_close();
        if (written == FILE_OK) {
            if (own_file) {
                host::FileIdentity identity;
                b->disk.state = host::current().saved_identity(identity) ? DISK_PRESENT : DISK_UNKNOWN;
                b->disk.identity = identity;
            }
            if (count == 1) message_write("[Wrote 1 line]");
            else message_write("[Wrote %D lines]", long(count));
        }
    } else {
        file_close();
    }
    terminal.open_keyboard();
    return written == FILE_OK ? TRUE : FALSE;
}

}  // namespace

int read_into_buffer(const char* file_name) {
    bool emptied;
    return read_lines_into(file_name, Exchange::ITS_FILE, emptied);
}

int read_program_output(const char* file_name, bool& emptied) {
    return read_lines_into(file_name, Exchange::WITH_PROGRAM, emptied);
}

Buffer* buffer_holding_file(const char* file_name, const Buffer* except) {
    host::FileIdentity wanted;
    host::current().file_identity(file_name, wanted);
    for (Buffer* b = buffer_list_head; b; b = b->next)
        if (b != except && !(b->flags & BUFFER_INVISIBLE) && holds_file(b, file_name, wanted)) return b;
    return nullptr;
}

int get_file_buffer(const char* file_name) {
    if (!file_name_fits(file_name)) return FALSE;
    Window* w = current_window;
    if (Buffer* b = buffer_holding_file(file_name)) {
        switch_to_buffer(b);
        Line* top = w->point_line;
        for (int i = 0; i < w->rows / 2 && top->prev != b->header; ++i) top = top->prev;
        w->top_line = top;
        w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
        message_write("[Old buffer]");
        return TRUE;
    }

    char name[BUFFER_NAME_SIZE];
    buffer_name_from_file(name, file_name);
    Buffer* taken = nullptr;
    while (Buffer* existing = find_buffer(name, FALSE, 0)) {
        int answer = reply_line("Buffer name: ", name, BUFFER_NAME_SIZE);
        if (answer == ABORTED) return ABORTED;
        if (answer == FALSE) {
            taken = existing;
            break;
        }
    }
    if (!taken) {
        taken = find_buffer(name, TRUE, 0);
        if (!taken) {
            message_write("Cannot create buffer");
            return FALSE;
        }
    }

    Buffer* old = current_buffer;
    if (--old->window_count == 0) {
        old->point_line = w->point_line;
        old->point_offset = w->point_offset;
        old->mark_line = w->mark_line;
        old->mark_offset = w->mark_offset;
    }
    current_buffer = taken;
    w->buffer = taken;
    ++taken->window_count;
    // The window's lines must lie in the buffer it shows before the read hook runs,
    // and stay so when the read stops at its first questions.
    w->top_line = w->point_line = taken->header;
    w->point_offset = 0;
    w->mark_line = nullptr;
    w->mark_offset = 0;
    w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    return read_into_buffer(file_name);
}

int insert_file_at_point(const char* file_name) {
    if (!file_name_fits(file_name)) return FALSE;
    Buffer* b = current_buffer;
    Window* w = current_window;
    b->flags = uint8_t((b->flags | BUFFER_CHANGED) & ~BUFFER_INVISIBLE);
    mark_mode_lines_of(b);
    int opened = file_open_read(file_name);
    if (opened == FILE_NOT_FOUND) {
        message_write("[No such file]");
        return FALSE;
    }
    if (opened != FILE_OK) return FALSE;
    message_write("[Inserting file]");
    // Asked after the open, so a missing file brings no key question; the file is therefore
    // already open and must be closed when the key is refused.
    int status = reset_cipher_key();
    if (status != TRUE) {
        file_close();
        return status;
    }
    // Lines are linked after a given line, so point steps back one to make them land before its
    // old line. With point on B in A B C and a file of X and Y, point and mark both start on A;
    // reading gives A X Y B C with point on Y. The two steps to next below put the mark on X and
    // point back on B, enclosing the inserted lines. An empty file leaves both on B.
    w->point_line = w->point_line->prev;
    w->point_offset = 0;
    w->mark_line = w->point_line;
    w->mark_offset = 0;
    int32_t count;
    int stopped = read_lines_after(w->point_line, count);
    file_close();
    w->mark_line = w->mark_line->next;
    show_count(stopped, "Inserted", count);
    w->point_line = w->point_line->next;
    w->point_offset = 0;
    // Every window on the buffer shows the new lines, not only this one.
    for_each_window([&](Window* other) {
        if (other->buffer == b) other->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    });
    b->point_line = w->point_line;
    b->point_offset = w->point_offset;
    b->mark_line = w->mark_line;
    b->mark_offset = w->mark_offset;
    return stopped == FILE_ERROR ? FALSE : TRUE;
}

int write_buffer_to_file(const char* file_name) { return write_lines_from(file_name, Exchange::ITS_FILE); }

int write_program_input(const char* file_name) { return write_lines_from(file_name, Exchange::WITH_PROGRAM); }

int read_file(int, int) {
    char name[FILE_NAME_SIZE];
    int status = ask_file_name("Read file: ", name);
    if (status != TRUE) return status;
    return read_into_buffer(name);
}

int insert_file(int, int) {
    if (restricted) return refuse_when_restricted();
    // Refused before the prompt, so no name is asked for in vain.
    if (current_buffer->modes & MODE_VIEW) return refuse_in_view_mode();
    char name[FILE_NAME_SIZE];
    int status = reply_line("Insert file: ", name, FILE_NAME_SIZE);
    if (status != TRUE) return status;
    return insert_file_at_point(name);
}

int find_file(int, int) {
    char name[FILE_NAME_SIZE];
    int status = ask_file_name("Find file: ", name);
    if (status != TRUE) return status;
    return get_file_buffer(name);
}

int view_file(int, int) {
    char name[FILE_NAME_SIZE];
    int status = ask_file_name("View file: ", name);
    if (status != TRUE) return status;
    status = get_file_buffer(name);
    // A missing file returns FALSE from get_file_buffer, so its new empty buffer stays editable.
    // The mode is set on the buffer and thus holds in every window showing it.
    if (status == TRUE) {
        current_window->buffer->modes |= MODE_VIEW;
        for_each_window([](Window* w) { w->update_flags |= UPDATE_MODE_LINE; });
    }
    return status;
}

int write_file(int, int) {
    char name[FILE_NAME_SIZE];
    int status = ask_file_name("Write file: ", name);
    if (status != TRUE) return status;
    if (names_file_of(current_buffer, name)) {
        status = confirm_overwrite(current_buffer);
        if (status != TRUE) return status;
    }
    status = write_buffer_to_file(name);
    if (status == TRUE) {
        std::strcpy(current_buffer->file_name, name);
        current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
        mark_mode_lines_of(current_buffer);
    }
    return status;
}

int save_file(int, int) {
    if (restricted) return refuse_when_restricted();
    if (current_buffer->modes & MODE_VIEW) return refuse_in_view_mode();
    if (!(current_buffer->flags & BUFFER_CHANGED)) return TRUE;
    if (current_buffer->file_name[0] == '\0') {
        message_write("No file name");
        return FALSE;
    }
    int status = confirm_overwrite(current_buffer);
    if (status != TRUE) return status;
    status = write_buffer_to_file(current_buffer->file_name);
    if (status == TRUE) {
        current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
        mark_mode_lines_of(current_buffer);
    }
    return status;
}

int save_file_unasked() {
    Buffer* b = current_buffer;
    // Only a save that would go on to a question is stopped here; save-file says the rest.
    if (!restricted && !(b->modes & MODE_VIEW) && (b->flags & BUFFER_CHANGED) && b->file_name[0]) {
        if (changed_on_disk(b)) {
            message_write("File changed on disk since it was read: not saved");
            return FALSE;
        }
        if (cipher_key_missing()) {
            message_write("CRYPT buffer has no key: not saved");
            return FALSE;
        }
    }
    return save_file(FALSE, 0);
}

int change_file_name(int, int) {
    if (restricted) return refuse_when_restricted();
    char name[FILE_NAME_SIZE];
    int status = reply_line("Name: ", name, FILE_NAME_SIZE);
    if (status == ABORTED) return ABORTED;
    Buffer* b = current_buffer;
    if (status != TRUE) name[0] = '\0';
    // What was known of the old name's file says nothing of the new one's: the buffer
    // has read no file there, so a file that is there is asked about before a save
    // writes over it, as one made since a read that found none.
    if (std::strcmp(b->file_name, name) != 0) b->disk.state = DISK_ABSENT;
    std::strcpy(b->file_name, name);
    mark_mode_lines_of(b);
    b->modes &= uint16_t(~MODE_VIEW);
    return TRUE;
}
