#include "host/real/posix_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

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
    case ENOSPC: return FileError::NO_SPACE;
    case EDQUOT: return FileError::QUOTA;
    case EFBIG: return FileError::TOO_LARGE;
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

// The names of a file's extended attributes, each ended by a NUL; false when they
// cannot be listed. A file system without attributes has none.
bool attribute_names(const char* path, int fd, std::vector<char>& names) {
    for (;;) {
        ssize_t n = path ? ::listxattr(path, nullptr, 0) : ::flistxattr(fd, nullptr, 0);
        if (n < 0) {
            names.clear();
            return errno == ENOTSUP;
        }
        names.resize(size_t(n));
        if (n == 0) return true;
        n = path ? ::listxattr(path, names.data(), names.size()) : ::flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(size_t(n));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
    }
}

bool has_name(const std::vector<char>& names, const char* name) {
    for (size_t i = 0; i < names.size(); i += std::strlen(&names[i]) + 1)
        if (std::strcmp(&names[i], name) == 0) return true;
    return false;
}

}  // namespace

// Gives the new file exactly the old one's extended attributes (its ACLs are among
// them); false when one of them cannot be set or one the new file was born with
// cannot be removed.
bool PosixFiles::copy_attributes(const char* from, int to) try {
    std::vector<char> names, value, made;
    if (!attribute_names(from, -1, names)) return false;
    for (size_t i = 0; i < names.size(); i += std::strlen(&names[i]) + 1) {
        const char* name = &names[i];
        ssize_t n;
        for (;;) {
            n = ::getxattr(from, name, nullptr, 0);
            if (n < 0) return false;
            value.resize(size_t(n));
            n = ::getxattr(from, name, value.data(), value.size());
            if (n >= 0 || errno != ERANGE) break;
        }
        if (n < 0 || set_attribute(to, name, value.data(), size_t(n)) != 0) return false;
    }
    // A default ACL of the directory gives a new file an access ACL of its own.
    if (!attribute_names(nullptr, to, made)) return false;
    for (size_t i = 0; i < made.size(); i += std::strlen(&made[i]) + 1)
        if (!has_name(names, &made[i]) && ::fremovexattr(to, &made[i]) != 0) return false;
    return true;
} catch (const std::bad_alloc&) {
    return false;  // as attributes that cannot be given: the save goes in place
}

long PosixFiles::disk_write(int fd, const char* data, size_t size, long at) {
    return long(at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, off_t(at)));
}

int PosixFiles::disk_reserve(int fd, long length) { return ::posix_fallocate(fd, 0, off_t(length)); }

int PosixFiles::disk_sync(int fd) { return ::fsync(fd); }

int PosixFiles::set_attribute(int fd, const char* name, const void* value, size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}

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

bool PosixFiles::write(FileHandle file, const char* data, size_t size) {
    if (PendingSave* save = find_save(file); save && save->temporary.empty()) {
        try {
            save->text.append(data, size);
        } catch (const std::bad_alloc&) {
            error = FileError::NO_MEMORY;
            return false;
        }
        return true;
    }
    while (size > 0) {
        long n = disk_write(file, data, size, -1);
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

bool PosixFiles::file_identity(const char* path, FileIdentity& identity) {
    struct stat st;
    if (::lstat(path, &st) != 0) return false;
    identity = FileIdentity{};
    if (S_ISLNK(st.st_mode)) {
        identity.link_device = uint64_t(st.st_dev);
        identity.link_inode = uint64_t(st.st_ino);
        // A link is never changed, only made: its time tells a new one that was given
        // the number of one removed.
        identity.link_changed_seconds = int64_t(st.st_ctim.tv_sec);
        identity.link_changed_nanoseconds = long(st.st_ctim.tv_nsec);
        if (::stat(path, &st) != 0) return true;
    }
    identity.reached = true;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = int64_t(st.st_size);
    identity.modified_seconds = int64_t(st.st_mtim.tv_sec);
    identity.modified_nanoseconds = long(st.st_mtim.tv_nsec);
    return true;
}

// The kernel's rule for links in sticky directories that everyone may write (as in
// /tmp), where anyone can plant one: it is followed only when it belongs to the one
// who follows it or to the directory's owner. The editor follows the links of a save
// itself, so the rule is kept here, whether the kernel keeps it or not.
bool PosixFiles::may_follow(const std::string& link, const struct stat& link_status) {
    if (link_status.st_uid == ::geteuid()) return true;
    struct stat directory;
    if (::stat(directory_of(link).c_str(), &directory) != 0) {
        set_error_from_errno();
        return false;
    }
    const mode_t open_to_all = S_ISVTX | S_IWOTH;
    if ((directory.st_mode & open_to_all) != open_to_all || directory.st_uid == link_status.st_uid) return true;
    error = FileError::NO_PERMISSION;
    return false;
}

bool PosixFiles::resolve_links(const char* path, std::string& target) {
    std::string p = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        if (!may_follow(p, st)) return false;
        char link[PATH_MAX + 1];
        ssize_t n = ::readlink(p.c_str(), link, PATH_MAX);
        if (n <= 0) {
            target = p;
            return true;
        }
        std::string to(link, size_t(n));
        p = to[0] == '/' ? to : directory_of(p) + "/" + to;
    }
    error = FileError::OTHER;  // a loop of links
    return false;
}

FileHandle PosixFiles::open_save(const char* path) {
    try {
        // The room for the pending save is had before any file is made.
        pending_saves.reserve(pending_saves.size() + 1);
        return open_save_unguarded(path);
    } catch (const std::bad_alloc&) {
        error = FileError::NO_MEMORY;
        return -1;
    }
}

FileHandle PosixFiles::open_save_unguarded(const char* path) {
    std::string target;
    if (!resolve_links(path, target)) return -1;
    struct stat st;
    // Not followed: a link that came in place of the target since is no file to write.
    bool exists = ::lstat(target.c_str(), &st) == 0;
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
        std::string name = directory + "/." + base_of(target).substr(0, TEMPORARY_BASE_LIMIT) + ".XXXXXX";
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            int code = errno;
            if (!exists || !(code == EACCES || code == EPERM || code == EROFS)) {
                error = error_for(code);
                return -1;
            }
            in_place = true;
        } else {
            bool kept = true;
            if (exists) {
                struct stat made;
                if (::fstat(fd, &made) != 0) kept = false;
                else if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
                         ::fchown(fd, st.st_uid, st.st_gid) != 0)
                    kept = false;
                // After the owner: a change of owner may clear the set-id bits.
                if (kept && ::fchmod(fd, st.st_mode & 07777) != 0) kept = false;
                if (kept && !copy_attributes(target.c_str(), fd)) kept = false;
            } else if (::fchmod(fd, new_file_mode()) != 0) {
                kept = false;
            }
            if (kept) {
                pending_saves.push_back({fd, std::move(name), std::move(target), std::string()});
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
    // In place: the new contents are held until the commit, which needs the old bytes
    // too (to put them back when the writing fails).
    int fd;
    do {
        fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        set_error_from_errno();
        return -1;
    }
    pending_saves.push_back({fd, std::string(), std::move(target), std::string()});
    return fd;
}

// Writes the held contents over the file so that it ends up holding either them or,
// after any failure, exactly its old bytes and length. The new length is reserved
// before the first old byte is touched, so a full disk, a quota or a file-size limit
// fails while nothing has changed; the old bytes are kept in memory for anything
// that fails after that.
bool PosixFiles::commit_in_place(PendingSave& save) {
    int fd = save.file;
    std::string old;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        set_error_from_errno();
        return false;
    }
    try {
        old.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        error = FileError::NO_MEMORY;
        return false;
    }
    size_t have = 0;
    while (have < old.size()) {
        ssize_t n = ::pread(fd, old.data() + have, old.size() - have, off_t(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            set_error_from_errno();
            return false;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    old.resize(have);

    const std::string& text = save.text;
    size_t touched = 0;  // the old bytes overwritten from the start
    auto put_back = [&](int code) {
        error = error_for(code);
        // Into blocks that are already the file's: these writes need no new space.
        size_t done = 0, end = std::min(touched, old.size());
        while (done < end) {
            ssize_t n = ::pwrite(fd, old.data() + done, end - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        struct stat now;
        if (::fstat(fd, &now) != 0 || now.st_size != off_t(old.size())) ::ftruncate(fd, off_t(old.size()));
        // Its time too, or the file would look changed by another program.
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::futimens(fd, times);
        ::fsync(fd);
        return false;
    };

    if (!text.empty()) {
        int code = disk_reserve(fd, long(text.size()));
        if (code == EOPNOTSUPP || code == ENOSYS) {
            // No reservation here: writing the part past the old end reserves it.
            static const char zeros[4096] = {};
            code = 0;
            for (size_t at = old.size(); at < text.size() && code == 0;) {
                size_t chunk = std::min(sizeof zeros, text.size() - at);
                long n = disk_write(fd, zeros, chunk, long(at));
                if (n > 0) at += size_t(n);
                else if (n == 0) code = EIO;
                else if (errno != EINTR) code = errno;
            }
        }
        if (code != 0) return put_back(code);
    }
    while (touched < text.size()) {
        long n = disk_write(fd, text.data() + touched, text.size() - touched, long(touched));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return put_back(n == 0 ? EIO : errno);
        touched += size_t(n);
    }
    if (text.size() < old.size() && ::ftruncate(fd, off_t(text.size())) != 0) return put_back(errno);
    if (disk_sync(fd) != 0 && errno != EINVAL) return put_back(errno);
    return true;
}

bool PosixFiles::commit_save(FileHandle file) {
    PendingSave* save = find_save(file);
    if (!save) return close(file);
    PendingSave s = std::move(*save);
    forget_save(file);
    bool ok = true;
    auto fail = [&] {
        if (ok) set_error_from_errno();
        ok = false;
    };
    if (s.temporary.empty()) {
        ok = commit_in_place(s);
    } else if (disk_sync(file) != 0 && errno != EINVAL) {
        fail();
    }
    if (::close(file) != 0) fail();
    if (ok && !s.temporary.empty()) {
        if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
            fail();
        } else {
            // The new name reaches the disk only with its directory. The target's own
            // room holds the directory's name: nothing may throw once it is renamed.
            const size_t slash = s.target.rfind('/');
            if (slash == std::string::npos) s.target = ".";
            else s.target.resize(slash == 0 ? 1 : slash);
            int dir = ::open(s.target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    if (!ok && !s.temporary.empty()) ::unlink(s.temporary.c_str());
    return ok;
}

void PosixFiles::abandon_save(FileHandle file) {
    PendingSave* save = find_save(file);
    if (!save) {
        ::close(file);
        return;
    }
    PendingSave s = std::move(*save);
    forget_save(file);
    ::close(file);
    if (!s.temporary.empty()) ::unlink(s.temporary.c_str());
}

}  // namespace host
