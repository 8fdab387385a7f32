/*
 * Holds the one host in use and the session-end handler, and turns file errors and raw bytes into
 * text for a user. A host must be installed before anything here ends the program, since both ways
 * out reach it through current(). end_session runs the handler first, then leaves through
 * exit_program, which hands the status to the host.
 */
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace host {

namespace {
Host* installed = nullptr;
SessionEndHandler session_end_handler = nullptr;
}

Host& current() {
    if (!installed) std::abort();  // a host must be installed before the editor runs
    return *installed;
}

// Only the pointer is kept, so the host must outlive its use; after a null, current() aborts.
void install(Host* host) { installed = host; }

void exit_program(int status) {
    current().exit_program(status);
    std::abort();  // a host's exit never returns
}

void set_session_end_handler(SessionEndHandler handler) { session_end_handler = handler; }

void end_session(int exit_status) {
    // Once only: whatever the handler does cannot end the session a second time.
    SessionEndHandler handler = session_end_handler;
    // Cleared before the call, so a handler that comes back to end_session goes straight to
    // exit_program.
    session_end_handler = nullptr;
    if (handler) handler(exit_status);
    exit_program(exit_status);
}

const char* file_error_text(FileError error) {
    switch (error) {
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
    case FileError::OTHER: break;
    }
    return "File system error";
}

std::string printable_text(std::string_view text, bool keep_line_ends) {
    std::string shown;
    std::mbstate_t state{};
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c == '\n' && keep_line_ends) || (c >= 0x20 && c < 0x7F)) {
            shown += char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            shown += '^';
            // Flipping bit 6 gives the letter: 0x0A becomes 0x4A, "^J", and 0x7F becomes 0x3F,
            // "^?".
            shown += char(c ^ 0x40);
            ++i;
        } else {
            wchar_t character;
            size_t length = std::mbrtowc(&character, text.data() + i, text.size() - i, &state);
            // The two size_t values mean a broken and a cut-off sequence. Both must be ruled out
            // before length is used to append and advance.
            if (length != size_t(-1) && length != size_t(-2) && length != 0 && std::iswprint(wint_t(character))) {
                shown.append(text, i, length);
                i += length;
                continue;
            }
            // C1 controls (also as UTF-8), broken sequences and the rest: by number.
            state = std::mbstate_t{};
            // A failed conversion can leave state unusable, so it starts afresh. Only one byte is
            // taken, and the next is tried on its own: in UTF-8, 0xC2 0x85 shows as "\302\205".
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
            shown += octal;
            ++i;
        }
    }
    return shown;
}

}  // namespace host
