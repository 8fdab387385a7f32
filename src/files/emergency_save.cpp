#include "files/emergency_save.h"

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

bool some_buffers_file(const std::string& path) {
    for (const Buffer* b = buffer_list_head; b; b = b->next)
        if (path == b->file_name) return true;
    return false;
}

// Whether the buffer is to be written enciphered; the cipher is then set for a file
// that starts now. A CRYPT buffer that never had a key has no enciphered form.
bool start_cipher(Buffer* b) {
    if (!(b->modes & MODE_CRYPT) || b->encryption_key[0] == '\0') return false;
    Buffer* kept = current_buffer;
    current_buffer = b;
    reset_cipher_key();  // with a key it asks nothing
    current_buffer = kept;
    bool on = file_cipher_on;
    file_cipher_on = false;
    return on;
}

bool write_lines(Buffer* b, host::FileHandle file) {
    host::Host& h = host::current();
    bool encipher = start_cipher(b);
    // The form the buffer's file has, so the copy can take its place as it stands.
    const char* line_end = b->disk.crlf ? "\r\n" : "\n";
    std::string block;
    block.reserve(BLOCK_SIZE);
    for (Line* l = b->header->next; l != b->header; l = l->next) {
        size_t start = block.size();
        block.append(reinterpret_cast<const char*>(l->text()), size_t(l->length));
        if (encipher) cipher_bytes(block.data() + start, l->length);
        block += line_end;
        if (block.size() >= BLOCK_SIZE) {
            if (!h.write(file, block.data(), block.size())) return false;
            block.clear();
        }
    }
    return block.empty() || h.write(file, block.data(), block.size());
}

enum class Attempt { WRITTEN, TAKEN, FAILED };

Attempt try_name(Buffer* b, const std::string& path) {
    if (path.size() >= size_t(FILE_NAME_SIZE)) return Attempt::FAILED;
    if (some_buffers_file(path)) return Attempt::TAKEN;
    host::Host& h = host::current();
    host::FileHandle file = h.create_private_stream(path.c_str());
    if (file < 0) return h.file_exists(path.c_str()) ? Attempt::TAKEN : Attempt::FAILED;
    bool written = write_lines(b, file);
    if (!h.close(file)) written = false;
    if (written) return Attempt::WRITTEN;
    // Half a buffer is no copy of it: the next place may take it whole.
    h.remove_file(path.c_str());
    return Attempt::FAILED;
}

// The first free name of base, base.1, base.2, ... that takes the buffer whole.
bool keep_as(Buffer* b, const std::string& base, std::string& kept) {
    for (int n = 0; n < MOST_NUMBERS; ++n) {
        std::string path = n == 0 ? base : base + "." + std::to_string(n);
        switch (try_name(b, path)) {
        case Attempt::WRITTEN: kept = path; return true;
        case Attempt::TAKEN: break;
        case Attempt::FAILED: return false;
        }
    }
    return false;
}

std::string home_base(const Buffer* b) {
    const char* home = host::current().get_environment("HOME");
    if (!home || !*home) return "";
    // A buffer name may hold a '/', which would lead out of the home directory.
    std::string name = b->name;
    for (char& c : name)
        if (c == '/') c = '_';
    return std::string(home) + "/quelm-" + name + ".save";
}

}  // namespace

std::string keep_changed_buffers() {
    std::string note;
    for (Buffer* b = buffer_list_head; b; b = b->next) {
        if (!(b->flags & BUFFER_CHANGED) || (b->flags & BUFFER_INVISIBLE)) continue;
        std::string kept;
        bool done = b->file_name[0] && keep_as(b, std::string(b->file_name) + ".save", kept);
        if (!done) {
            std::string home = home_base(b);
            done = !home.empty() && keep_as(b, home, kept);
        }
        // The names as text: the note goes to the terminal as it is.
        note += "quelm: ";
        note += host::printable_text(b->name);
        if (!done) {
            note += " could not be saved\n";
            continue;
        }
        note += " saved to " + host::printable_text(kept);
        if ((b->modes & MODE_CRYPT) && b->encryption_key[0] == '\0') note += " (no key: not enciphered)";
        note += '\n';
    }
    return note;
}

void end_session_keeping_changes(int exit_status) {
    std::string note = keep_changed_buffers();
    close_virtual_screen();
    if (!note.empty()) host::current().leave_note(note.c_str());
    host::exit_program(exit_status);
}
