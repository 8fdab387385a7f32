// The plain driver of the regression corpus: every file named (or every file in a
// directory named) goes through the target's entry function in a child process of its
// own, under a time limit. Any input that crashes, trips a sanitizer, breaks an
// invariant or runs past the limit fails the run. No libFuzzer is needed. Each child
// gets a temporary directory of its own, removed after it, so that a child that dies
// leaves nothing behind.
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fuzz_input.h"

namespace {

void collect(const std::string& path, std::vector<std::string>& files) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: missing\n", path.c_str());
        std::exit(2);
    }
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) collect(path + "/" + name, files);
}

void remove_tree(const std::string& directory) {
    nftw(
        directory.c_str(),
        [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// 0 when the input passed; otherwise what went wrong is printed.
int replay(const std::string& path, int seconds, const std::string& temporary) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string directory = temporary + "/quelm-replay-XXXXXX";
    if (!mkdtemp(directory.data())) {
        std::fprintf(stderr, "FAIL %s: no temporary directory in %s\n", path.c_str(), temporary.c_str());
        return 1;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        remove_tree(directory);
        return 1;
    }
    if (child == 0) {
        setenv("TMPDIR", directory.c_str(), 1);
        alarm(unsigned(seconds));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    remove_tree(directory);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        std::fprintf(stderr, "FAIL %s: ran over %d s\n", path.c_str(), seconds);
    else if (WIFSIGNALED(status))
        std::fprintf(stderr, "FAIL %s: signal %d\n", path.c_str(), WTERMSIG(status));
    else
        std::fprintf(stderr, "FAIL %s: exit status %d\n", path.c_str(), WEXITSTATUS(status));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--timeout=", 0) == 0) seconds = std::atoi(arg.c_str() + 10);
        else collect(arg, files);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--timeout=SECONDS] FILE-OR-DIRECTORY...\n", argv[0]);
        return 2;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string temporary = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int failed = 0;
    for (const std::string& f : files) failed += replay(f, seconds, temporary);
    std::printf("%zu inputs replayed, %d failed\n", files.size(), failed);
    return failed ? 1 : 0;
}
