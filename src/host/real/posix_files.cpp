/*
 * Opens, reads, writes and closes files for the host, and saves a file so that its old contents
 * survive until the new ones are on disk. open_save follows links to the real target, then picks
 * either a temporary file beside it or writing in place, and records the choice in pending_saves.
 * The caller writes to the handle it gets and ends with commit_save or abandon_save, which look
 * the record up and drop it. Failing calls leave their reason in error, mostly translated from
 * errno.
 */
#include "host/real/posix_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

// Following this many links without reaching something that is not a link counts as a loop.
constexpr int MAX_LINK_HOPS = 40;
// Room left in a directory entry for the temporary name's own parts.
constexpr size_t TEMPORARY_BASE_LIMIT = 200;

// "notes.txt" gives ".", "/notes.txt" gives "/" and "/a/notes.txt" gives "/a", so the result can
// always be opened or have "/name" added to it.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileError error_for(int code) {
    switch (code) {
    case 0: return FileError::NONE;
    case ENOENT:
    case ENOTDIR: return FileError::NOT_FOUND;
    case EACCES:
    case EPERM: return FileError::NO_PERMISSION;
    case EISDIR: return FileError::IS_DIRECTORY;
    case ENXIO:
    case ENODEV: return FileError::NOT_REGULAR;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError::NO_SPACE;
    case ENAMETOOLONG: return FileError::NAME_TOO_LONG;
    case EROFS: return FileError::READ_ONLY;
    case EIO: return FileError::IO_ERROR;
    default: return FileError::OTHER;
    }
}

// The mask can only be read by setting it, so the second call puts it back. A mask of 022 gives
// 0644.
mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// Must run before any further system call, which could change errno; hence callers record the
// error first and close the descriptor afterwards.
void PosixFiles::set_error_from_errno() { error = error_for(errno); }

// The pointer leads into pending_saves and is good only until that vector changes, which is why
// commit_save and abandon_save copy the record before forget_save.
PosixFiles::PendingSave* PosixFiles::find_save(FileHandle file) {
    for (PendingSave& s : pending_saves)
        if (s.file == file) return &s;
    return nullptr;
}

void PosixFiles::forget_save(FileHandle file) {
    for (size_t i = 0; i < pending_saves.size(); ++i) {
        if (pending_saves[i].file == file) {
            pending_saves.erase(pending_saves.begin() + long(i));
            return;
        }
    }
}

// An empty temporary name is the mark of an in-place save. A handle with no pending save gives
// false.
bool PosixFiles::saving_in_place(FileHandle file) const {
    for (const PendingSave& s : pending_saves)
        if (s.file == file) return s.temporary.empty();
    return false;
}

FileHandle PosixFiles::open_read(const char* path) {
    // Non-blocking, so that opening a pipe or a device cannot hang the editor before
    // it has been looked at.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        set_error_from_errno();
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        set_error_from_errno();
        ::close(fd);
        return -1;
    }
    // The check is made on the open descriptor, so it concerns the very file that will be read,
    // whatever happens to the path meanwhile.
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? FileError::IS_DIRECTORY : FileError::NOT_REGULAR;
        ::close(fd);
        return -1;
    }
    // Non-blocking mode was wanted only for the open itself.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Unlike open_save, this empties an existing file at once and leaves no record in pending_saves.
FileHandle PosixFiles::open_write(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) set_error_from_errno();
    return fd;
}

// May return fewer bytes than asked for; 0 means the end of the file.
long PosixFiles::read(FileHandle file, char* data, size_t size) {
    for (;;) {
        ssize_t n = ::read(file, data, size);
        if (n >= 0) return long(n);
        if (errno == EINTR) continue;
        set_error_from_errno();
        return -1;
    }
}

// The system may take only part of the data, so the loop goes on from where it stopped: if 4096 of
// 10000 bytes are taken, the next call offers the other 5904.
bool PosixFiles::write(FileHandle file, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(file, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            set_error_from_errno();
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool PosixFiles::close(FileHandle file) {
    if (find_save(file)) {
        // A save is only ever finished by commit_save; closing it otherwise drops it.
        abandon_save(file);
        error = FileError::OTHER;
        return false;
    }
    if (::close(file) != 0) {
        set_error_from_errno();
        return false;
    }
    return true;
}

bool PosixFiles::file_exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool PosixFiles::remove_file(const char* path) {
    if (::unlink(path) == 0) return true;
    set_error_from_errno();
    return false;
}

std::string PosixFiles::resolve_links(const char* path) {
    std::string p = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st;
        // A path that does not exist is also an end of the chain, so a new file, or a link to a
        // file not yet made, yields the path to create.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char link[PATH_MAX + 1];
        ssize_t n = ::readlink(p.c_str(), link, PATH_MAX);
        if (n <= 0) return p;
        std::string to(link, size_t(n));
        // A relative link counts from the directory holding the link: "/a/b" pointing to "c"
        // becomes "/a/c".
        p = to[0] == '/' ? to : directory_of(p) + "/" + to;
    }
    return std::string();
}

FileHandle PosixFiles::open_save(const char* path) {
    std::string target = resolve_links(path);
    if (target.empty()) {
        error = FileError::OTHER;  // a loop of links
        return -1;
    }
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    // Only a missing file means a new one is to be made; after other failures nothing is known
    // about the target.
    if (!exists && errno != ENOENT) {
        set_error_from_errno();
        return -1;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? FileError::IS_DIRECTORY : FileError::NOT_REGULAR;
        return -1;
    }
    // A file that could not be opened for writing is not replaced behind its back.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        set_error_from_errno();
        return -1;
    }
    std::string directory = directory_of(target);
    // Renaming a new file over a file with several names would part those names.
    bool in_place = exists && (st.st_nlink > 1 || ::access(directory.c_str(), W_OK) != 0);
    if (!in_place) {
        // The temporary file sits in the target's directory because rename cannot cross file
        // systems. A base name of 250 bytes is cut to 200, making 208 with the dot and the suffix,
        // within Linux's limit of 255. mkostemp replaces the X's inside name, so it then holds the
        // real path.
        std::string name = directory + "/." + base_of(target).substr(0, TEMPORARY_BASE_LIMIT) + ".XXXXXX";
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            int code = errno;
            // An existing target can still be written in place when its directory takes no new
            // file. A new target has no such way out.
            if (!exists || !(code == EACCES || code == EPERM || code == EROFS)) {
                error = error_for(code);
                return -1;
            }
            in_place = true;
        } else {
            // The new file must carry the old one's owner, group and mode before it may replace
            // it. If it cannot, it is removed and the old file is written in place, which keeps
            // all three.
            bool kept = true;
            if (exists) {
                struct stat made;
                if (::fstat(fd, &made) != 0) kept = false;
                else if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
                         ::fchown(fd, st.st_uid, st.st_gid) != 0)
                    kept = false;
                // After the owner: a change of owner may clear the set-id bits.
                if (kept && ::fchmod(fd, st.st_mode & 07777) != 0) kept = false;
            } else if (::fchmod(fd, new_file_mode()) != 0) {
                kept = false;
            }
            if (kept) {
                pending_saves.push_back({fd, name, target});
                return fd;
            }
            ::close(fd);
            ::unlink(name.c_str());
            if (!exists) {
                error = FileError::OTHER;
                return -1;
            }
            in_place = true;
        }
    }
    // In place: not emptied now but cut to the new length when the save is done, so
    // a full disk cannot strike before the old blocks are reused.
    int fd;
    do {
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        set_error_from_errno();
        return -1;
    }
    pending_saves.push_back({fd, std::string(), target});
    return fd;
}

// Failed writes are not remembered in the record, so after one the caller has to use abandon_save
// instead.
bool PosixFiles::commit_save(FileHandle file) {
    PendingSave* save = find_save(file);
    if (!save) return close(file);
    PendingSave s = *save;
    forget_save(file);
    bool ok = true;
    // Keeps the first error; later failures, often its consequences, do not overwrite it.
    auto fail = [&] {
        if (ok) set_error_from_errno();
        ok = false;
    };
    // The stream began at offset 0, so its position is the new length: 600 bytes written over an
    // old 1000 cut the file to 600.
    if (s.temporary.empty()) {
        off_t end = ::lseek(file, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(file, end) != 0) fail();
    }
    // The data has to be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file. EINVAL means that this file does not support syncing, and the save goes on.
    if (ok && ::fsync(file) != 0 && errno != EINVAL) fail();
    if (::close(file) != 0) fail();
    if (ok && !s.temporary.empty()) {
        if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
            fail();
        } else {
            // The new name reaches the disk only with its directory.
            int dir = ::open(directory_of(s.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    // The target was not replaced, so only the temporary file has to go.
    if (!ok && !s.temporary.empty()) ::unlink(s.temporary.c_str());
    return ok;
}

// With a temporary file the target stays untouched. In place there is nothing to remove, and bytes
// already written stay in the target.
void PosixFiles::abandon_save(FileHandle file) {
    PendingSave* save = find_save(file);
    if (!save) {
        ::close(file);
        return;
    }
    PendingSave s = *save;
    forget_save(file);
    ::close(file);
    if (!s.temporary.empty()) ::unlink(s.temporary.c_str());
}

}  // namespace host
