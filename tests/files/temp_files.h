// Real files for the file tests: a fresh directory per test, removed with all it holds.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quelm-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that
        // ends in a null byte.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // If mkdtemp fails, path_ stays empty, and the destructor takes that to mean there is
        // nothing to remove.
        if (::mkdtemp(name.data())) path_ = name.data();
    }
    ~TempDir() {
        if (!path_.empty()) remove_tree(path_);
    }
    // A copy would remove the same tree when it died, while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names in the directory, "." and ".." left out.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        return names;
    }

private:
    static void remove_tree(const std::string& path) {
        struct stat st;
        // lstat looks at a link itself, so a symbolic link to a directory is unlinked below and
        // its target is not entered.
        if (::lstat(path.c_str(), &st) != 0) return;
        // The chmod comes before reading: a test may leave a directory at 0555, and its entries
        // could not be unlinked without write permission.
        if (S_ISDIR(st.st_mode)) {
            ::chmod(path.c_str(), 0700);
            if (DIR* d = ::opendir(path.c_str())) {
                // The names are gathered and the stream closed before the recursion, so nothing is
                // removed in mid-scan and only one directory is open at a time, however deep the
                // tree.
                std::vector<std::string> names;
                while (dirent* e = ::readdir(d)) {
                    std::string n = e->d_name;
                    if (n != "." && n != "..") names.push_back(n);
                }
                ::closedir(d);
                for (const std::string& n : names) remove_tree(path + "/" + n);
            }
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }
    std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline mode_t permission_bits(const std::string& path) {
    // stat follows links, so this gives the mode of a link's target. A result of 0 can also mean
    // that the path could not be examined.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}
