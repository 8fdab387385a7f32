#include "host/host.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace host {

namespace {
Host* installed = nullptr;
SessionEndHandler session_end_handler = nullptr;
int safe_points_held = 0;
}

volatile std::sig_atomic_t session_end_asked = 0;

void reach_safe_point() {
    if (safe_points_held == 0) current().session_end_at_safe_point();
}

SafePointsHeld::SafePointsHeld() { ++safe_points_held; }

// The end is left to the next safe point, which comes soon: a destructor must not end
// the program.
SafePointsHeld::~SafePointsHeld() { --safe_points_held; }

Host& current() {
    if (!installed) std::abort();  // a host must be installed before the editor runs
    return *installed;
}

void install(Host* host) { installed = host; }

void exit_program(int status) {
    current().exit_program(status);
    std::abort();  // a host's exit never returns
}

void set_session_end_handler(SessionEndHandler handler) { session_end_handler = handler; }

void end_session(int exit_status) {
    // Once only: whatever the handler does cannot end the session a second time.
    SessionEndHandler handler = session_end_handler;
    session_end_handler = nullptr;
    session_end_asked = 0;  // the safe points on the way out are passed
    if (handler) handler(exit_status);
    exit_program(exit_status);
}

const char* file_error_text(FileError error) {
    switch (error.kind) {
    case FileError::NONE: return "No error";
    case FileError::NOT_FOUND: return "No such file";
    case FileError::NO_PERMISSION: return "Permission denied";
    case FileError::IS_DIRECTORY: return "Is a directory";
    case FileError::NOT_REGULAR: return "Not a regular file";
    case FileError::NO_SPACE: return "No space left on device";
    case FileError::QUOTA: return "Disk quota exceeded";
    case FileError::TOO_LARGE: return "File too large";
    case FileError::NAME_TOO_LONG: return "File name too long";
    case FileError::READ_ONLY: return "Read-only file system";
    case FileError::IO_ERROR: return "Input/output error";
    case FileError::NO_MEMORY: return "Out of memory";
    case FileError::SYSTEM: break;
    }
    return std::strerror(error.code);
}

size_t printable_piece(std::string_view text, char* out, size_t room, size_t& shown, bool keep_line_ends) {
    shown = 0;
    std::mbstate_t state{};
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c == '\n' && keep_line_ends) || (c >= 0x20 && c < 0x7F)) {
            if (room - shown < 1) break;
            out[shown++] = char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            if (room - shown < 2) break;
            out[shown++] = '^';
            out[shown++] = char(c ^ 0x40);
            ++i;
        } else {
            wchar_t character;
            size_t length = std::mbrtowc(&character, text.data() + i, text.size() - i, &state);
            if (length != size_t(-1) && length != size_t(-2) && length != 0 && std::iswprint(wint_t(character))) {
                if (room - shown < length) break;
                std::memcpy(out + shown, text.data() + i, length);
                shown += length;
                i += length;
                continue;
            }
            // C1 controls (also as UTF-8), broken sequences and the rest: by number.
            state = std::mbstate_t{};
            if (room - shown < 4) break;
            out[shown++] = '\\';
            for (int shift = 6; shift >= 0; shift -= 3) out[shown++] = char('0' + ((c >> shift) & 7));
            ++i;
        }
    }
    return i;
}

std::string printable_text(std::string_view text, bool keep_line_ends) {
    std::string shown;
    char piece[256];
    while (!text.empty()) {
        size_t length;
        size_t taken = printable_piece(text, piece, sizeof piece, length, keep_line_ends);
        shown.append(piece, length);
        text.remove_prefix(taken);
    }
    return shown;
}

}  // namespace host
