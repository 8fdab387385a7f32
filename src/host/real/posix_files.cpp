#include "host/real/posix_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

namespace host {

namespace {

constexpr int MAX_LINK_HOPS = 40;
// Room left in a directory entry for the temporary name's own parts.
constexpr size_t TEMPORARY_BASE_LIMIT = 200;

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
    case EACCES: return FileError::NO_PERMISSION;
    case EISDIR: return FileError::IS_DIRECTORY;
    case ENXIO:
    case ENODEV: return FileError::NOT_REGULAR;
    case ENOSPC: return FileError::NO_SPACE;
    case EDQUOT: return FileError::QUOTA;
    case EFBIG: return FileError::TOO_LARGE;
    case ENAMETOOLONG: return FileError::NAME_TOO_LONG;
    case EROFS: return FileError::READ_ONLY;
    case EIO: return FileError::IO_ERROR;
    case ENOMEM: return FileError::NO_MEMORY;
    default: return FileError::system(code);
    }
}

// Where a new file beside the target cannot take its place but writing over the
// target may still work: a mount point (a file bound into a container), another file
// system, a directory entry that may not be replaced, a name too long to have a
// longer neighbour.
bool in_place_may_do(int code) {
    return code == EBUSY || code == EXDEV || code == EPERM || code == EACCES || code == EROFS ||
           code == ENAMETOOLONG;
}

void take_file_status(const struct stat& st, FileIdentity& identity) {
    identity.reached = true;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = int64_t(st.st_size);
    identity.modified_seconds = int64_t(st.st_mtim.tv_sec);
    identity.modified_nanoseconds = long(st.st_mtim.tv_nsec);
}

void take_link_status(const struct stat& st, FileIdentity& identity) {
    identity.link_device = uint64_t(st.st_dev);
    identity.link_inode = uint64_t(st.st_ino);
    // A link is never changed, only made: its time tells a new one that was given
    // the number of one removed.
    identity.link_changed_seconds = int64_t(st.st_ctim.tv_sec);
    identity.link_changed_nanoseconds = long(st.st_ctim.tv_nsec);
}

// Six letters or digits for a temporary name, unlike those of other runs.
void random_letters(char* out) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t state = 0;
    uint64_t r;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != ssize_t(sizeof r))
        r = state = state * 6364136223846793005ULL + uint64_t(::getpid()) + uint64_t(std::time(nullptr));
    for (int i = 0; i < 6; ++i, r /= sizeof letters - 1) out[i] = letters[r % (sizeof letters - 1)];
}

// A new file ".NAME.XXXXXX" beside the target, made as open(O_CREAT) makes one with
// that mode, so the kernel applies the umask or the directory's default ACL.
int make_temporary(const std::string& directory, const std::string& target, mode_t mode, std::string& name) {
    name = directory + "/." + base_of(target).substr(0, TEMPORARY_BASE_LIMIT) + ".XXXXXX";
    for (int attempt = 0; attempt < 100; ++attempt) {
        random_letters(&name[name.size() - 6]);
        int fd;
        do {
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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

// Saves under way: from before the temporary file is made to after it is renamed or
// removed, and in place until the last byte is written or put back.
volatile sig_atomic_t saves_under_way = 0;

// One save over, however its call leaves.
struct SaveOver {
    ~SaveOver() { saves_under_way = saves_under_way - 1; }
};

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
        if (!has_name(names, &made[i]) && remove_attribute(to, &made[i]) != 0) return false;
    return true;
} catch (const std::bad_alloc&) {
    return false;  // written in place instead
}

long PosixFiles::disk_write(int fd, const char* data, size_t size, long at) {
    return long(at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, off_t(at)));
}

int PosixFiles::disk_reserve(int fd, long length) { return ::posix_fallocate(fd, 0, off_t(length)); }

int PosixFiles::disk_sync(int fd) { return ::fsync(fd); }

int PosixFiles::set_attribute(int fd, const char* name, const void* value, size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}

int PosixFiles::remove_attribute(int fd, const char* name) { return ::fremovexattr(fd, name); }

int PosixFiles::set_mode(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int PosixFiles::set_owner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int PosixFiles::rename_file(const char* from, const char* to) { return ::rename(from, to); }

long PosixFiles::restore_write(int fd, const char* data, size_t size, long at) {
    return long(::pwrite(fd, data, size, off_t(at)));
}

bool PosixFiles::hold(std::string& bytes, size_t size) {
    try {
        bytes.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void PosixFiles::set_error_from_errno() { error = error_for(errno); }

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
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? FileError::IS_DIRECTORY : FileError::NOT_REGULAR;
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FileHandle PosixFiles::open_write(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) set_error_from_errno();
    return fd;
}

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
        size_t had = save->text.size();
        if (size > save->text.max_size() - had || !hold(save->text, had + size)) {
            error = FileError::NO_MEMORY;
            return false;
        }
        std::memcpy(save->text.data() + had, data, size);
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
        error = FileError::system(EBADF);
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
        take_link_status(st, identity);
        if (::stat(path, &st) != 0) return true;
    }
    take_file_status(st, identity);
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
    error = FileError::system(ELOOP);
    return false;
}

// The new file is given the old one's owner, attributes and mode in an order that
// never lets it grant anyone more than the old one did: narrowed first to what both
// allow, then the owner, then the attributes (an ACL narrows the owning group to its
// own entry), and only last the full mode. False when one of them cannot be given.
bool PosixFiles::protect_like(const char* target, const struct stat& old, int to) {
    struct stat made;
    if (::fstat(to, &made) != 0) return false;
    mode_t narrow = made.st_mode & old.st_mode & 0777;
    if (narrow != (made.st_mode & 0777) && set_mode(to, narrow) != 0) return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && set_owner(to, old.st_uid, old.st_gid) != 0)
        return false;
    if (!copy_attributes(target, to)) return false;
    // After the owner: a change of owner may clear the set-id bits.
    return set_mode(to, old.st_mode & 07777) == 0;
}

int PosixFiles::open_in_place(PendingSave& save) {
    int fd;
    do {
        fd = ::open(save.target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        // A new file that cannot have a temporary neighbour is made under its own name.
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(save.target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
            save.created = fd >= 0;
        }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) set_error_from_errno();
    return fd;
}

bool PosixFiles::save_under_way() { return saves_under_way > 0; }

FileHandle PosixFiles::open_save(const char* path) {
    saves_under_way = saves_under_way + 1;
    FileHandle file = -1;
    try {
        file = start_save(path);
    } catch (const std::bad_alloc&) {
        error = FileError::NO_MEMORY;
    }
    if (file < 0) saves_under_way = saves_under_way - 1;
    return file;
}

FileHandle PosixFiles::start_save(const char* path) {
    // Room for the save first, so nothing can fail once a file has been made.
    pending_saves.reserve(pending_saves.size() + 1);
    PendingSave save;
    if (!resolve_links(path, save.target)) return -1;
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) take_link_status(st, save.name_link);
    // Not followed: a link that came in place of the target since is no file to write.
    bool exists = ::lstat(save.target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        set_error_from_errno();
        return -1;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? FileError::IS_DIRECTORY : FileError::NOT_REGULAR;
        return -1;
    }
    // A file that could not be opened for writing is not replaced behind its back.
    if (exists && ::access(save.target.c_str(), W_OK) != 0) {
        set_error_from_errno();
        return -1;
    }
    save.directory = directory_of(save.target);
    // Renaming a new file over a file with several names would part those names.
    bool in_place = exists && (st.st_nlink > 1 || ::access(save.directory.c_str(), W_OK) != 0);
    if (!in_place) {
        // A new file is born as the kernel makes one in this directory; one to replace
        // an old file is born private and given the old one's protection.
        int fd = make_temporary(save.directory, save.target, exists ? 0600 : 0666, save.temporary);
        if (fd < 0) {
            int code = errno;
            if (!in_place_may_do(code)) {
                error = error_for(code);
                return -1;
            }
        } else if (!exists || protect_like(save.target.c_str(), st, fd)) {
            save.file = fd;
            pending_saves.push_back(std::move(save));
            return fd;
        } else {
            ::close(fd);
            ::unlink(save.temporary.c_str());
        }
        save.temporary.clear();
    }
    // In place: the new contents are held until the commit, which needs the old bytes
    // too (to put them back when the writing fails).
    save.file = open_in_place(save);
    if (save.file < 0) return -1;
    pending_saves.push_back(std::move(save));
    return pending_saves.back().file;
}

// All the bytes of an open file, and its status as they were read.
bool PosixFiles::read_whole(int fd, std::string& bytes, struct stat& st) {
    if (::fstat(fd, &st) != 0) {
        set_error_from_errno();
        return false;
    }
    if (!hold(bytes, size_t(st.st_size))) {
        error = FileError::NO_MEMORY;
        return false;
    }
    size_t have = 0;
    while (have < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + have, bytes.size() - have, off_t(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            set_error_from_errno();
            return false;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    bytes.resize(have);
    return true;
}

// Writes the held contents over the file so that it ends up holding either them or,
// after any failure, exactly its old bytes and length. The new length is reserved
// before the first old byte is touched, so a full disk, a quota or a file-size limit
// fails while nothing has changed; the old bytes are kept in memory for anything
// that fails after that. Where even they cannot be written back, the error says the
// file is damaged.
bool PosixFiles::commit_in_place(PendingSave& save) {
    int fd = save.file;
    std::string old;
    struct stat st;
    if (!read_whole(fd, old, st)) return false;

    const std::string& text = save.text;
    size_t touched = 0;  // the old bytes overwritten from the start
    auto put_back = [&](int code) {
        error = error_for(code);
        // On a copy-on-write file system even these writes need new blocks, so they
        // can fail as the new text did.
        int failed = 0;
        size_t done = 0, end = std::min(touched, old.size());
        while (done < end) {
            long n = restore_write(fd, old.data() + done, end - done, long(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = n == 0 ? EIO : errno;
                break;
            }
            done += size_t(n);
        }
        struct stat now;
        if ((::fstat(fd, &now) != 0 || now.st_size != off_t(old.size())) && ::ftruncate(fd, off_t(old.size())) != 0 &&
            !failed)
            failed = errno;
        // Its time too, or the file would look changed by another program; a time
        // that cannot be set leaves the text whole, and the next save asks first.
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::futimens(fd, times);
        if (::fsync(fd) != 0 && errno != EINVAL && !failed) failed = errno;
        if (failed) {
            error = error_for(failed);
            error.damaged = true;
        }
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

// When the new file cannot be renamed over the target: its contents, read back, are
// written over the target in place, and the new file goes.
bool PosixFiles::replace_in_place(PendingSave& save) {
    struct stat st;
    if (!read_whole(save.file, save.text, st)) return false;
    PendingSave over;
    over.target = save.target;
    over.text = std::move(save.text);
    over.name_link = save.name_link;
    over.file = open_in_place(over);
    if (over.file < 0) return false;
    bool ok = finish_save(over);
    if (!ok) drop_save(over);
    ::close(over.file);
    return ok;
}

// Finishes a save whose stream stays open; the identity is taken from it on success.
bool PosixFiles::finish_save(PendingSave& save) {
    bool ok;
    if (save.temporary.empty()) {
        ok = commit_in_place(save);
    } else if (disk_sync(save.file) != 0 && errno != EINVAL) {
        set_error_from_errno();
        ok = false;
    } else if (rename_file(save.temporary.c_str(), save.target.c_str()) != 0) {
        int code = errno;
        if (!in_place_may_do(code)) {
            error = error_for(code);
            return false;
        }
        return replace_in_place(save);  // which takes the identity of the file it writes
    } else {
        ok = true;
        save.temporary.clear();
        // The new name reaches the disk only with its directory.
        int dir = ::open(save.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    struct stat st;
    if (ok && ::fstat(save.file, &st) == 0) {
        saved = save.name_link;
        take_file_status(st, saved);
        saved_known = true;
    }
    return ok;
}

bool PosixFiles::commit_save(FileHandle file) {
    PendingSave* found = find_save(file);
    if (!found) return close(file);
    SaveOver over;
    PendingSave save = std::move(*found);
    forget_save(file);
    saved_known = false;
    bool ok;
    try {
        ok = finish_save(save);
    } catch (const std::bad_alloc&) {
        error = FileError::NO_MEMORY;
        ok = false;
    }
    // The new file also goes when it was written over the target instead.
    if (!ok || !save.temporary.empty()) drop_save(save);
    if (::close(file) != 0 && ok) {
        set_error_from_errno();
        ok = false;
        saved_known = false;
    }
    return ok;
}

// What a failed save made goes: the new file beside the target, or a target made for
// it under its own name, while the name still stands for that file.
void PosixFiles::drop_save(PendingSave& save) {
    if (!save.temporary.empty()) {
        ::unlink(save.temporary.c_str());
        save.temporary.clear();
        return;
    }
    struct stat made, named;
    // Once it is gone, no old text was lost either.
    if (save.created && ::fstat(save.file, &made) == 0 && ::lstat(save.target.c_str(), &named) == 0 &&
        made.st_ino == named.st_ino && made.st_dev == named.st_dev && ::unlink(save.target.c_str()) == 0)
        error.damaged = false;
}

bool PosixFiles::saved_identity(FileIdentity& identity) const {
    if (saved_known) identity = saved;
    return saved_known;
}

void PosixFiles::abandon_save(FileHandle file) {
    PendingSave* found = find_save(file);
    if (!found) {
        ::close(file);
        return;
    }
    SaveOver over;
    PendingSave save = std::move(*found);
    forget_save(file);
    drop_save(save);
    ::close(file);
}

}  // namespace host
