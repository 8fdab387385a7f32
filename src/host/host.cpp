#include "host/host.h"

#include <cstdlib>

namespace host {

namespace {
Host* installed = nullptr;
SessionEndHandler session_end_handler = nullptr;
}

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
    case FileError::OTHER: break;
    }
    return "File system error";
}

}  // namespace host
