// The real host's files (the Linux file layer, safe saves included), environment, own
// path and heap.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/real/heap_pages.h"
#include "host/real/posix_files.h"
#include "host/real/real_host.h"

namespace host {

namespace {

// A slow disk for the end-to-end tests of a signal in the middle of a save or of a
// read: QUELM_TEST_SLOW_SAVES makes every write to the disk while a save is under way,
// QUELM_TEST_SLOW_READS every read of a file, first wait that many milliseconds, as a
// disk that takes its time would, whatever signals come meanwhile.
long test_delay(const char* name) {
    const char* delay = std::getenv(name);
    return delay ? std::atol(delay) : 0;
}

void wait_as_a_slow_disk(long delay_ms) {
    if (delay_ms <= 0) return;
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += delay_ms / 1000;
    until.tv_nsec += (delay_ms % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) {
        ++until.tv_sec;
        until.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

class RealFiles : public PosixFiles {
public:
    const long read_delay_ms = test_delay("QUELM_TEST_SLOW_READS");

protected:
    long disk_write(int fd, const char* data, size_t size, long at) override {
        if (save_under_way()) wait_as_a_slow_disk(save_delay_ms_);
        return PosixFiles::disk_write(fd, data, size, at);
    }

private:
    const long save_delay_ms_ = test_delay("QUELM_TEST_SLOW_SAVES");
};

RealFiles& files() {
    static RealFiles instance;
    return instance;
}

}  // namespace

FileHandle RealHost::open_read(const char* path) { return files().open_read(path); }
FileHandle RealHost::open_write(const char* path) { return files().open_write(path); }
long RealHost::read(FileHandle file, char* data, size_t size) {
    wait_as_a_slow_disk(files().read_delay_ms);
    return files().read(file, data, size);
}
bool RealHost::write(FileHandle file, const char* data, size_t size) { return files().write(file, data, size); }
bool RealHost::close(FileHandle file) { return files().close(file); }
bool RealHost::file_exists(const char* path) { return files().file_exists(path); }
bool RealHost::remove_file(const char* path) { return files().remove_file(path); }
FileError RealHost::last_file_error() { return files().last_error(); }
bool RealHost::file_identity(const char* path, FileIdentity& identity) { return files().file_identity(path, identity); }
FileHandle RealHost::open_save(const char* path) { return files().open_save(path); }
bool RealHost::commit_save(FileHandle file) { return files().commit_save(file); }
void RealHost::abandon_save(FileHandle file) { files().abandon_save(file); }
bool RealHost::saved_identity(FileIdentity& identity) { return files().saved_identity(identity); }

// Null when the variable is not set; the text belongs to the environment and must not be freed.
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

void* RealHost::allocate_aligned(size_t size, size_t alignment) { return allocate_record_block(size, alignment); }

void RealHost::release(void* block) { std::free(block); }

}  // namespace host
