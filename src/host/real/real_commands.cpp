// The real host's outside programs and the private files they exchange text through.
#include "host/real/posix_commands.h"
#include "host/real/real_host.h"
#include "host/real/script_files.h"

namespace host {

int RealHost::run_command(const char* command_line, const char* input_path, const char* output_path,
                          const char* error_path) {
    // The class name in front is needed: a plain run_command here would find this very method and
    // call itself without end. The same holds for each forwarder below whose name matches the one
    // it calls.
    return PosixCommands::run_command(command_line, input_path, output_path, error_path);
}

int RealHost::run_program(const char* program) { return PosixCommands::run_program(program); }

bool RealHost::make_private_directory(const char* parent, char* path, size_t size) {
    return PosixCommands::make_private_directory(parent, path, size);
}

bool RealHost::remove_directory(const char* path) { return PosixCommands::remove_directory(path); }
bool RealHost::create_private_file(const char* path) { return PosixCommands::create_private_file(path); }
FileHandle RealHost::create_private_stream(const char* path) { return PosixCommands::create_private_stream(path); }
// This answer and resolve_path's come from free functions, not from PosixCommands.
RunRefusal RealHost::refusal_to_run(const char* path) { return script_refusal(path); }
bool RealHost::resolve_path(const char* path, char* resolved, size_t size) {
    return resolve_file_path(path, resolved, size);
}
bool RealHost::flush_to_disk(FileHandle file) { return PosixCommands::sync_stream(file); }
// On Linux, syncing a file does not promise that its directory entry has reached the disk, so a
// new or renamed file needs this as well as flush_to_disk; neither forwarder calls the other.
bool RealHost::flush_directory_of(const char* path) { return PosixCommands::sync_directory_of(path); }

}  // namespace host
