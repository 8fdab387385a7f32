// Opening and saving a large file, timed: reading it into a buffer, saving it over
// itself (the safe save, fsync included), and writing it to a new file. Run by hand
// through run_file_bench.sh; never part of the tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/editor_state.h"
#include "core/startup.h"
#include "files/file_commands.h"
#include "host/fake/fake_host.h"
#include "screen/virtual_screen.h"

namespace {

// steady_clock never runs backwards, so a clock adjustment during a run cannot distort an
// interval.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seed is fixed, so equal sizes give the same file and runs can be compared. A line has 0 to
// 119 characters plus its line end.
void make_file(const std::string& path, long megabytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string line;
    unsigned seed = 12345;
    // Megabytes are decimal: 100 means 100,000,000 bytes. The size is checked before a whole line
    // of at most 120 bytes is added, so the file may end up to 119 bytes over.
    long target = megabytes * 1000 * 1000, written = 0;
    while (written < target) {
        line.clear();
        seed = seed * 1103515245u + 12345u;
        int length = int(seed >> 16) % 120;
        for (int i = 0; i < length; ++i) line += char('a' + (i * 7 + int(seed)) % 26);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
        written += long(line.size());
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
    // mkdtemp fills in the X's in place, so this must be a writable array, and dir may point into
    // it for the rest of main.
    char dir_template[] = "/tmp/quelm-bench-XXXXXX";
    const char* dir = argc > 2 ? argv[2] : mkdtemp(dir_template);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string path = std::string(dir) + "/big.txt", copy = std::string(dir) + "/copy.txt";
    std::printf("making a %ld MB file in %s\n", megabytes, dir);
    make_file(path, megabytes);

    // Editor records come from the current host's heap, so the host goes in before anything resets
    // or builds editor state.
    host::install(&host::fake());
    host::fake().reset();
    reset_editor();
    open_virtual_screen();
    create_first_buffer_and_window("main");

    auto start = std::chrono::steady_clock::now();
    int read = read_into_buffer(path.c_str());
    double read_time = seconds_since(start);
    // Nothing edits the text between the read and the save, so the changed flag is set by hand.
    current_buffer->flags |= BUFFER_CHANGED;
    start = std::chrono::steady_clock::now();
    int saved = write_buffer_to_file(path.c_str());
    double save_time = seconds_since(start);
    start = std::chrono::steady_clock::now();
    int wrote = write_buffer_to_file(copy.c_str());
    double write_time = seconds_since(start);
    std::printf("open:              %.3f s (%s)\n", read_time, read == 1 ? "ok" : "FAILED");
    std::printf("save over itself:  %.3f s (%s)\n", save_time, saved == 1 ? "ok" : "FAILED");
    std::printf("write a new file:  %.3f s (%s)\n", write_time, wrote == 1 ? "ok" : "FAILED");

    start = std::chrono::steady_clock::now();
    reset_editor();
    std::printf("free the buffer:   %.3f s\n", seconds_since(start));
    ::unlink(path.c_str());
    ::unlink(copy.c_str());
    // Only a directory made here is removed; one given as the second argument stays.
    if (argc <= 2) ::rmdir(dir);
    return read == 1 && saved == 1 && wrote == 1 ? 0 : 1;
}
