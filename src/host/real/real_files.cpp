// The real host's files (the Linux file layer, safe saves included), environment, own
// path and heap.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/real/heap_pages.h"
#include "host/real/posix_files.h"
#include "host/real/real_host.h"

namespace host {

namespace {
PosixFiles& files() {
    static PosixFiles instance;
    return instance;
}
}  // namespace

FileHandle RealHost::open_read(const char* path) { return files().open_read(path); }
FileHandle RealHost::open_write(const char* path) { return files().open_write(path); }
long RealHost::read(FileHandle file, char* data, size_t size) { return files().read(file, data, size); }
bool RealHost::write(FileHandle file, const char* data, size_t size) { return files().write(file, data, size); }
bool RealHost::close(FileHandle file) { return files().close(file); }
bool RealHost::file_exists(const char* path) { return files().file_exists(path); }
bool RealHost::remove_file(const char* path) { return files().remove_file(path); }
FileError RealHost::last_file_error() { return files().last_error(); }
bool RealHost::file_identity(const char* path, FileIdentity& identity) { return files().file_identity(path, identity); }
FileHandle RealHost::open_save(const char* path) { return files().open_save(path); }
bool RealHost::commit_save(FileHandle file) { return files().commit_save(file); }
void RealHost::abandon_save(FileHandle file) { files().abandon_save(file); }

const char* RealHost::get_environment(const char* name) { return std::getenv(name); }

const char* RealHost::program_path() {
    static char path[PATH_MAX];
    static bool known = false;
    if (!known) {
        ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return nullptr;
        path[length] = '\0';
        known = true;
    }
    return path;
}

void* RealHost::allocate(size_t size) {
    return allocate_record_block(size);
}

void RealHost::release(void* block) { std::free(block); }

}  // namespace host
