// A private temporary directory for a test: made with mkdtemp inside $TMPDIR (else
// /tmp), readable by this user only, and removed with all it holds when the object
// goes. Every test that needs files on disk works in one of these, so that tests
// running at once never meet and a run leaves nothing behind.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quelm-test-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // Thrown, so the test fails at once rather than work with names that would
        // land elsewhere.
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("cannot make a directory " + pattern + ": " + std::strerror(errno));
        path_ = name.data();
    }
    ~TempDir() { remove_tree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names in the directory, "." and ".." left out.
    std::vector<std::string> entries() const { return names_in(path_); }
    // Names in any directory, the same way.
    static std::vector<std::string> names_in(const std::string& directory) {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(directory.c_str())) {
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
        if (::lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            ::chmod(path.c_str(), 0700);
            for (const std::string& n : names_in(path)) remove_tree(path + "/" + n);
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }
    std::string path_;
};
