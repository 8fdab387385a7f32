#include "files/emergency_save.h"

#include <cstring>
#include <string_view>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "files/cipher.h"
#include "host/host.h"
#include "screen/virtual_screen.h"

namespace {

constexpr size_t BLOCK_SIZE = 64 * 1024;
constexpr int MOST_NUMBERS = 1000;  // NAME.save, NAME.save.1, ... NAME.save.999

// The session often ends because memory ran out: nothing here asks for any. What it
// needs lies here from the start.
char block[BLOCK_SIZE];
// A name tried, and the name the current buffer went to.
char path[FILE_NAME_SIZE];
char kept[FILE_NAME_SIZE];

bool some_buffers_file(const char* name) {
    for (const Buffer* b = buffer_list_head; b; b = b->next)
        if (std::strcmp(name, b->file_name) == 0) return true;
    return false;
}

// Whether the buffer is to be written enciphered; the cipher is then set for a file
// that starts now. A CRYPT buffer that never had a key has no enciphered form.
bool start_cipher(Buffer* b) {
    if (!(b->modes & MODE_CRYPT) || b->encryption_key[0] == '\0') return false;
    Buffer* kept_current = current_buffer;
    current_buffer = b;
    reset_cipher_key();  // with a key it asks nothing
    current_buffer = kept_current;
    bool on = file_cipher_on;
    file_cipher_on = false;
    return on;
}

bool write_lines(Buffer* b, host::FileHandle file) {
    host::Host& h = host::current();
    bool encipher = start_cipher(b);
    // The form the buffer's file has, so the copy can take its place as it stands.
    std::string_view line_end = b->disk.crlf ? "\r\n" : "\n";
    size_t held = 0;
    auto put = [&](const char* bytes, size_t length, bool through_cipher) {
        while (length > 0) {
            if (held == BLOCK_SIZE) {
                if (!h.write(file, block, held)) return false;
                held = 0;
            }
            size_t piece = length < BLOCK_SIZE - held ? length : BLOCK_SIZE - held;
            std::memcpy(block + held, bytes, piece);
            if (through_cipher) cipher_bytes(block + held, int32_t(piece));
            held += piece;
            bytes += piece;
            length -= piece;
        }
        return true;
    };
    for (Line* l = b->header->next; l != b->header; l = l->next) {
        if (!put(reinterpret_cast<const char*>(l->text()), size_t(l->length), encipher) ||
            !put(line_end.data(), line_end.size(), false))
            return false;
    }
    return held == 0 || h.write(file, block, held);
}

enum class Attempt { WRITTEN, TAKEN, FAILED };

// Kept means on the disk: a copy that the machine's end would take with it keeps
// nothing, so the file and the entry naming it are synced before the copy counts.
Attempt try_name(Buffer* b) {
    if (some_buffers_file(path)) return Attempt::TAKEN;
    host::Host& h = host::current();
    host::FileHandle file = h.create_private_stream(path);
    if (file < 0) return h.file_exists(path) ? Attempt::TAKEN : Attempt::FAILED;
    bool written = write_lines(b, file) && h.flush_to_disk(file);
    if (!h.close(file)) written = false;
    if (written && h.flush_directory_of(path)) return Attempt::WRITTEN;
    // Half a buffer is no copy of it: the next place may take it whole.
    h.remove_file(path);
    return Attempt::FAILED;
}

// Puts text at path's end; false when the name would not fit.
bool append(size_t& length, std::string_view text) {
    if (text.size() >= sizeof path - length) return false;
    std::memcpy(path + length, text.data(), text.size());
    length += text.size();
    path[length] = '\0';
    return true;
}

// The first free name of base (in path, length long), base.1, base.2, ... that takes
// the buffer whole, left in kept.
bool keep_as(Buffer* b, size_t length) {
    for (int n = 0; n < MOST_NUMBERS; ++n) {
        size_t end = length;
        path[end] = '\0';
        if (n > 0) {
            char number[8] = {'.'};
            int digits = n >= 100 ? 3 : n >= 10 ? 2 : 1;
            for (int d = digits, rest = n; d > 0; --d, rest /= 10) number[d] = char('0' + rest % 10);
            if (!append(end, std::string_view(number, size_t(digits) + 1))) return false;
        }
        switch (try_name(b)) {
        case Attempt::WRITTEN: std::memcpy(kept, path, end + 1); return true;
        case Attempt::TAKEN: break;
        case Attempt::FAILED: return false;
        }
    }
    return false;
}

bool keep_beside_file(Buffer* b) {
    size_t length = 0;
    return b->file_name[0] && append(length, b->file_name) && append(length, ".save") && keep_as(b, length);
}

bool keep_at_home(Buffer* b) {
    const char* home = host::current().get_environment("HOME");
    size_t length = 0;
    if (!home || !*home || !append(length, home) || !append(length, "/quelm-")) return false;
    size_t name_start = length;
    if (!append(length, b->name) || !append(length, ".save")) return false;
    // A buffer name may hold a '/', which would lead out of the home directory.
    for (size_t i = name_start; i < length; ++i)
        if (path[i] == '/') path[i] = '_';
    return keep_as(b, length);
}

// A name for the note: shown as text, a line end in it too, so that it can neither
// act on the terminal nor make a line of its own.
void note_name(const char* name) {
    std::string_view rest(name);
    char piece[256];
    while (!rest.empty()) {
        size_t shown;
        rest.remove_prefix(host::printable_piece(rest, piece, sizeof piece - 1, shown));
        piece[shown] = '\0';
        host::current().leave_note(piece);
    }
}

}  // namespace

void keep_changed_buffers() {
    host::Host& h = host::current();
    for (Buffer* b = buffer_list_head; b; b = b->next) {
        if (!(b->flags & BUFFER_CHANGED) || (b->flags & BUFFER_INVISIBLE)) continue;
        bool done = keep_beside_file(b) || keep_at_home(b);
        h.leave_note("quelm: ");
        note_name(b->name);
        if (!done) {
            h.leave_note(" could not be saved\n");
            continue;
        }
        h.leave_note(" saved to ");
        note_name(kept);
        if ((b->modes & MODE_CRYPT) && b->encryption_key[0] == '\0') h.leave_note(" (no key: not enciphered)");
        h.leave_note("\n");
    }
}

void end_session_keeping_changes(int exit_status) {
    keep_changed_buffers();
    close_virtual_screen();
    host::exit_program(exit_status);
}
