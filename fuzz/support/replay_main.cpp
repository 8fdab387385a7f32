// The plain driver of the regression corpus: every file named (or every file in a
// directory named) goes through the target's entry function in a child process of its
// own, under a time limit. Any input that crashes, trips a sanitizer, breaks an
// invariant or runs past the limit fails the run. No libFuzzer is needed.
#include <dirent.h>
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

// 0 when the input passed; otherwise what went wrong is printed.
int replay(const std::string& path, int seconds) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        alarm(unsigned(seconds));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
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
    int failed = 0;
    for (const std::string& f : files) failed += replay(f, seconds);
    std::printf("%zu inputs replayed, %d failed\n", files.size(), failed);
    return failed ? 1 : 0;
}
