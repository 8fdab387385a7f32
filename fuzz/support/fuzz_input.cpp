/*
 * Confines an editor run to one temporary directory and a counted heap, and brackets that run with
 * a start and a finish. Both ends work on the single host that sandbox() returns, so its counters
 * and block set carry state from one to the other. In between, each host call the editor makes is
 * checked or counted here before the fake host does the work. The heap can be judged only after
 * reset_editor has let go of the editor's state, which fixes the order of steps in
 * finish_editor_run.
 */
#include "support/fuzz_input.h"

#include "core/editor_state.h"
#include "macro/scripts.h"
#include "support/test_editor.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The separator is consumed but not returned: with ';', "ab;c" gives "ab" and leaves "c" to read.
// Two separators in a row give an empty string, as does input already used up.
std::string FuzzInput::until(uint8_t separator) {
    std::string out;
    while (!empty()) {
        uint8_t b = data_[position_++];
        if (b == separator) break;
        out += char(b);
    }
    return out;
}

std::string FuzzInput::rest() {
    std::string out;
    if (!empty()) out.assign(reinterpret_cast<const char*>(data_ + position_), size_ - position_);
    position_ = size_;
    return out;
}

// abort() skips the atexit handlers, so the sandbox directory outlives a broken invariant; under
// the replay driver the parent removes it.
void invariant_broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

SandboxHost::SandboxHost() {
    const char* parent = std::getenv("TMPDIR");
    std::string base = std::string(parent && *parent ? parent : "/tmp") + "/quelm-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so it works on a copy and base stays whole for the
    // failure message.
    std::string buffer = base;
    if (!mkdtemp(buffer.data())) invariant_broken("mkdtemp", base);
    directory_ = buffer;
    // Relative names pass inside() unresolved, which holds only while this directory is the
    // current one.
    if (chdir(directory_.c_str()) != 0) invariant_broken("chdir", directory_);
    setenv("TMPDIR", directory_.c_str(), 1);
    setenv("TMP", directory_.c_str(), 1);
    setenv("HOME", directory_.c_str(), 1);
    setenv("PATH", directory_.c_str(), 1);
}

SandboxHost& sandbox() {
    static SandboxHost instance;
    // Registered after instance is built, so at exit the handler runs before instance is destroyed
    // and can still use directory_.
    static bool registered = [] {
        std::atexit([] {
            instance.empty_directory();
            rmdir(instance.directory_.c_str());
        });
        return true;
    }();
    (void)registered;
    return instance;
}

void SandboxHost::empty_directory() {
    // Private directories of the shell commands may be left inside: one level deep.
    DIR* dir = opendir(directory_.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        std::string path = directory_ + "/" + entry->d_name;
        // unlink fails on a directory, which has to be emptied first because rmdir takes only an
        // empty one.
        if (unlink(path.c_str()) == 0) continue;
        if (DIR* inner = opendir(path.c_str())) {
            while (dirent* e = readdir(inner))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    unlink((path + "/" + e->d_name).c_str());
            closedir(inner);
        }
        rmdir(path.c_str());
    }
    closedir(dir);
}

bool SandboxHost::inside(const char* path) {
    std::string p = path;
    if (p.empty()) return true;  // the layer below refuses it
    if (p[0] == '/') {
        // The slash is part of the comparison: for a directory "/tmp/d", "/tmp/d/f" goes on as
        // "f", while the sibling "/tmp/dx/f" is refused.
        if (p.compare(0, directory_.size() + 1, directory_ + "/") != 0) return false;
        p = p.substr(directory_.size() + 1);
    }
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        // Only a component of exactly two dots counts: "..x" passes, but "a/../b" is refused even
        // though it would lead back inside.
        if (p.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

int SandboxHost::read_key_byte() {
    if (keys.empty() && aborts_when_dry > 0) {
        // Queued keys leave the allowance alone; within_script_budget refills it at each script
        // line.
        --aborts_when_dry;
        return 0x07;
    }
    return FakeHost::read_key_byte();
}

long SandboxHost::read(host::FileHandle file, char* data, size_t size) {
    if (read_chunk > 0 && size > read_chunk) size = read_chunk;
    return FakeHost::read(file, data, size);
}

void* SandboxHost::allocate(size_t size) {
    // Reaching the limit exactly is allowed: with live_bytes at 8388600, a request for 8 succeeds
    // and one for 9 gets null.
    if (live_bytes + long(size) > HEAP_LIMIT) return nullptr;
    void* block = FakeHost::allocate(size);
    if (block) blocks.insert(block);
    return block;
}

void* SandboxHost::allocate_aligned(size_t size, size_t alignment) {
    if (live_bytes + long(size) > HEAP_LIMIT) return nullptr;
    void* block = FakeHost::allocate_aligned(size, alignment);
    if (block) blocks.insert(block);
    return block;
}

bool SandboxHost::carve_record() {
    if (!FakeHost::carve_record()) return false;
    ++carved_records;
    return true;
}

void SandboxHost::uncarve_record() {
    FUZZ_CHECK(carved_records > 0, "a record given back that no slab gave");
    --carved_records;
    FakeHost::uncarve_record();
}

void SandboxHost::release(void* block) {
    // The erase is both the check and the bookkeeping, so a second release of a block aborts
    // before the fake host sees it.
    if (block) FUZZ_CHECK(blocks.erase(block) == 1, "a block released that the heap never gave");
    FakeHost::release(block);
}

// release() erases the entry, so begin() is taken afresh each time rather than kept as an
// iterator.
void SandboxHost::release_all_blocks() {
    while (!blocks.empty()) release(*blocks.begin());
}

host::FileHandle SandboxHost::open_read(const char* path) {
    if (inside(path)) return FakeHost::open_read(path);
    // A read outside looks like a missing file, a write or save like a forbidden one.
    files.set_error(host::FileError::NOT_FOUND);
    return -1;
}
host::FileHandle SandboxHost::open_write(const char* path) {
    if (inside(path)) return FakeHost::open_write(path);
    files.set_error(host::FileError::NO_PERMISSION);
    return -1;
}
bool SandboxHost::file_exists(const char* path) { return inside(path) && FakeHost::file_exists(path); }
bool SandboxHost::remove_file(const char* path) { return inside(path) && FakeHost::remove_file(path); }
host::FileHandle SandboxHost::open_save(const char* path) {
    if (inside(path)) return FakeHost::open_save(path);
    files.set_error(host::FileError::NO_PERMISSION);
    return -1;
}
host::RunRefusal SandboxHost::refusal_to_run(const char* path) {
    return inside(path) ? FakeHost::refusal_to_run(path) : host::RunRefusal::UNCHECKED;
}
bool SandboxHost::make_private_directory(const char* parent, char* path, size_t size) {
    return inside(parent) && FakeHost::make_private_directory(parent, path, size);
}
bool SandboxHost::remove_directory(const char* path) { return inside(path) && FakeHost::remove_directory(path); }
bool SandboxHost::create_private_file(const char* path) {
    return inside(path) && FakeHost::create_private_file(path);
}

namespace {

int script_lines_left = 0;

bool within_script_budget() {
    sandbox().aborts_when_dry = ABORTS_PER_COMMAND;
    // With a budget of 2, the calls leave 1, 0 and -1: two lines run and the third is refused.
    return --script_lines_left >= 0;
}

}  // namespace

void start_editor_run(bool restricted_mode, int script_lines) {
    SandboxHost& pc = sandbox();
    start_test_editor(pc);
    pc.empty_directory();
    pc.aborts_when_dry = ABORTS_PER_COMMAND;
    restricted = restricted_mode;
    script_lines_left = script_lines;
    script_line_hook = within_script_budget;
}

void finish_editor_run(bool exited) {
    SandboxHost& pc = sandbox();
    script_line_hook = nullptr;
    reset_editor();
    pc.empty_directory();
    if (!exited) FUZZ_CHECK(pc.blocks.empty(), std::to_string(pc.blocks.size()) + " blocks left after the reset");
    if (!exited) FUZZ_CHECK(pc.carved_records == 0, std::to_string(pc.carved_records) + " records left after the reset");
    // Finds blocks only after an exit; otherwise the check above has already proved the set empty.
    pc.release_all_blocks();
    pc.carved_records = 0;  // the reset gave their slabs back whole
}
