// Files on Linux for both host faces: POSIX file streams that refuse to read anything
// but a regular file, and the safe save that writes a new file and renames it over
// the old one. The real host and the fake host of the tests both forward to it, so
// the tests run this very code on real files.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace host {

class PosixFiles {
public:
    virtual ~PosixFiles() = default;
    FileHandle open_read(const char* path);
    FileHandle open_write(const char* path);
    long read(FileHandle file, char* data, size_t size);
    bool write(FileHandle file, const char* data, size_t size);
    bool close(FileHandle file);
    bool file_exists(const char* path);
    bool remove_file(const char* path);
    bool file_identity(const char* path, FileIdentity& identity);
    FileError last_error() const { return error; }
    void set_error(FileError e) { error = e; }
    // A save never throws: memory that runs out fails it with NO_MEMORY, leaving
    // nothing behind.
    FileHandle open_save(const char* path);
    bool commit_save(FileHandle file);
    void abandon_save(FileHandle file);
    // After a commit_save that worked: the identity of what was written, as its
    // descriptor showed it before the close.
    bool saved_identity(FileIdentity& identity) const;

    // Whether a save on this stream writes the target in place.
    bool saving_in_place(FileHandle file) const;
    // Whether a save is under way, from open_save to the end of its commit or
    // abandon (the old bytes put back included), on any instance: nothing may end the
    // program meanwhile, which would leave the file half written or a temporary file
    // beside it. Safe to ask in a signal handler.
    static bool save_under_way();
    // Where a chain of symbolic links ends: the path to write. False, with the error
    // set, when the chain loops, is too long or has a link that may not be followed.
    bool resolve_links(const char* path, std::string& target);

protected:
    // The calls that can meet a full disk or a broken one, each in one place so that
    // the tests' host can make them fail. disk_write writes at `at` (the file position
    // when negative) like pwrite; disk_reserve gives posix_fallocate's result;
    // disk_sync gives fsync's.
    virtual long disk_write(int fd, const char* data, size_t size, long at);
    virtual int disk_reserve(int fd, long length);
    virtual int disk_sync(int fd);
    // The calls that give a new file its protection, each like its f-call: fsetxattr,
    // fremovexattr, fchmod and fchown.
    virtual int set_attribute(int fd, const char* name, const void* value, size_t size);
    virtual int remove_attribute(int fd, const char* name);
    virtual int set_mode(int fd, mode_t mode);
    virtual int set_owner(int fd, uid_t owner, gid_t group);
    // rename's result.
    virtual int rename_file(const char* from, const char* to);
    // The writes that put an in-place save's old bytes back, like pwrite.
    virtual long restore_write(int fd, const char* data, size_t size, long at);
    // Makes bytes hold size bytes; false, the bytes as they were, when no memory can
    // be had.
    virtual bool hold(std::string& bytes, size_t size);

private:
    struct PendingSave {
        FileHandle file = -1;
        std::string temporary;  // empty when writing in place
        std::string target;
        std::string directory;  // the target's
        std::string text;       // in place: the new contents, written whole at the commit
        bool created = false;   // in place: the target was made by this save
        FileIdentity name_link; // the link the name was when the save began, if any
    };
    void set_error_from_errno();
    bool may_follow(const std::string& link, const struct stat& link_status);
    FileHandle start_save(const char* path);
    bool finish_save(PendingSave& save);
    int open_in_place(PendingSave& save);
    bool replace_in_place(PendingSave& save);
    bool read_whole(int fd, std::string& bytes, struct stat& st);
    bool commit_in_place(PendingSave& save);
    bool protect_like(const char* target, const struct stat& old, int to);
    bool copy_attributes(const char* from, int to);
    PendingSave* find_save(FileHandle file);
    void forget_save(FileHandle file);
    void drop_save(PendingSave& save);

    FileError error = FileError::NONE;
    std::vector<PendingSave> pending_saves;
    FileIdentity saved;
    bool saved_known = false;
};

}  // namespace host
