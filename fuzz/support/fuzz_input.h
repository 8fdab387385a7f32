// What every fuzz target shares: its entry function, a reader that takes the input
// apart, the check that stops a run on a broken invariant, and the fake host confined
// to a private directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "host/fake/fake_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Takes the input apart from the front; past its end every read gives zeros.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    size_t left() const { return empty() ? 0 : size_ - position_; }
    uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    // A number 0..limit-1 from one byte.
    int below(int limit) { return limit <= 0 ? 0 : byte() % limit; }
    // Bytes up to the separator (not included) or the end of the input.
    std::string until(uint8_t separator);
    std::string rest();

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// A broken invariant: says which on standard error and aborts, which the fuzzer and the
// replay driver both report as a fault.
[[noreturn]] void invariant_broken(const char* what, const std::string& detail = "");
#define FUZZ_CHECK(condition, detail) \
    do {                              \
        if (!(condition)) invariant_broken(#condition, detail); \
    } while (0)

// The fake host whose files all lie in one private directory, made at the first call
// and made the current directory ($TMPDIR, $HOME and PATH too). A path that leads
// outside it (absolute elsewhere, or through "..") is refused, so nothing a fuzzed
// command names is read, written or removed anywhere else; outside programs are never
// run by a fake.
class SandboxHost : public host::FakeHost {
public:
    const std::string& directory() const { return directory_; }
    // Removes every file in the directory (not the directory itself).
    void empty_directory();

    // With no key queued, a prompt or a wait gets the abort key (^G), this many times
    // at most; after that the fake's dry queue ends the input (an uncaught throw: a
    // command that ignores ^G is a fault).
    int aborts_when_dry = 0;
    int read_key_byte() override;
    // When set, no read gives more than this many bytes, as a pipe or a slow disk may.
    size_t read_chunk = 0;
    long read(host::FileHandle file, char* data, size_t size) override;

    // The heap holds this much at most, as a machine's does: a count of thousands of
    // yanks of a long kill runs out of memory at once instead of filling gigabytes.
    static constexpr long HEAP_LIMIT = 8L << 20;
    // Every block of the heap handed out and not yet released.
    std::unordered_set<void*> blocks;
    // Records carved from the editor's own slabs and not given back.
    long carved_records = 0;
    void* allocate(size_t size) override;
    void* allocate_aligned(size_t size, size_t alignment) override;
    bool carve_record() override;
    void uncarve_record() override;
    void release(void* block) override;
    // Releases every block still held: after the editor's exit has unwound the stack,
    // whose frames held some, as the end of the program would.
    void release_all_blocks();

    host::FileHandle open_read(const char* path) override;
    host::FileHandle open_write(const char* path) override;
    bool file_exists(const char* path) override;
    bool remove_file(const char* path) override;
    host::FileHandle open_save(const char* path) override;
    host::RunRefusal refusal_to_run(const char* path) override;
    bool make_private_directory(const char* parent, char* path, size_t size) override;
    bool remove_directory(const char* path) override;
    bool create_private_file(const char* path) override;

    friend SandboxHost& sandbox();

private:
    SandboxHost();
    bool inside(const char* path);
    std::string directory_;
};
SandboxHost& sandbox();

// A started editor on the sandbox for a run of commands: its directory emptied,
// restricted mode as asked, scripts held to a budget of lines (a script that loops for
// ever is legal), and each command line or command allowed as many aborts from a dry
// key queue as a line has characters.
inline constexpr int ABORTS_PER_COMMAND = 1000;
void start_editor_run(bool restricted_mode, int script_lines);
// Ends the run: the budget off, the editor reset, and then the heap must hold no
// block, unless the editor's exit (a thrown ProgramExit) unwound frames that held some.
void finish_editor_run(bool exited);
