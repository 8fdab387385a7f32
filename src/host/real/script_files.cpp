#include "host/real/script_files.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

bool read_group_members(uint32_t group, std::vector<std::string>& members) {
    members.clear();
    long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> room(suggested > 0 ? size_t(suggested) : 4096);
    for (;;) {
        struct group entry;
        struct group* found = nullptr;
        int error = ::getgrgid_r(gid_t(group), &entry, room.data(), room.size(), &found);
        if (error == ERANGE && room.size() < (size_t(1) << 24)) {
            room.resize(room.size() * 2);
            continue;
        }
        if (error != 0) return false;
        if (found && found->gr_mem)
            for (char** name = found->gr_mem; *name; ++name) members.emplace_back(*name);
        return true;
    }
}

bool read_all_accounts(std::vector<Account>& accounts) {
    accounts.clear();
    ::setpwent();
    errno = 0;
    while (const passwd* entry = ::getpwent()) {
        accounts.push_back({entry->pw_name ? entry->pw_name : "", uint32_t(entry->pw_uid), uint32_t(entry->pw_gid)});
        errno = 0;
    }
    // The end of the database leaves errno alone (or at ENOENT on some C libraries).
    bool complete = errno == 0 || errno == ENOENT;
    ::endpwent();
    return complete;
}

// An access list beyond the mode bits: then the group bits are its mask, and the
// names it lists may write as far as the mask lets them.
bool has_access_list(const char* path) {
    return ::getxattr(path, "system.posix_acl_access", nullptr, 0) >= 0;
}

// Whether anyone but the owner (who must be this user or root) and root may write it.
RunRefusal writers_refusal(const char* path, const struct stat& st, const AccountLookups& lookups, bool directory) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return directory ? RunRefusal::DIRECTORY_OWNER : RunRefusal::OWNER;
    // Nobody can replace or rename another's file in a sticky directory.
    if (directory && (st.st_mode & S_ISVTX)) return RunRefusal::NONE;
    if (st.st_mode & S_IWOTH) return directory ? RunRefusal::DIRECTORY_WRITABLE : RunRefusal::WORLD_WRITABLE;
    if (!(st.st_mode & S_IWGRP)) return RunRefusal::NONE;
    if (has_access_list(path)) return directory ? RunRefusal::DIRECTORY_WRITABLE : RunRefusal::ACCESS_LIST;
    if (group_has_only(uint32_t(st.st_gid), uint32_t(st.st_uid), lookups)) return RunRefusal::NONE;
    return directory ? RunRefusal::DIRECTORY_WRITABLE : RunRefusal::GROUP_WRITABLE;
}

RunRefusal directory_refusal(const char* file, const AccountLookups& lookups) {
    const char* slash = std::strrchr(file, '/');
    const std::string directory = slash ? std::string(file, slash == file ? 1 : size_t(slash - file)) : ".";
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return RunRefusal::UNCHECKED;
    return writers_refusal(directory.c_str(), st, lookups, true);
}

}  // namespace

const AccountLookups& system_accounts() {
    static const AccountLookups lookups{read_group_members, read_all_accounts};
    return lookups;
}

bool group_has_only(uint32_t group, uint32_t owner, const AccountLookups& lookups) {
    std::vector<std::string> members;
    std::vector<Account> accounts;
    if (!lookups.group_members(group, members) || !lookups.all_accounts(accounts)) return false;
    auto trusted = [owner](uint32_t uid) { return uid == owner || uid == 0; };
    for (const Account& a : accounts)
        if (a.group == group && !trusted(a.uid)) return false;
    for (const std::string& name : members) {
        bool known = false;
        for (const Account& a : accounts) {
            if (a.name != name) continue;
            known = true;
            if (!trusted(a.uid)) return false;
        }
        if (!known) return false;
    }
    return true;
}

RunRefusal script_refusal(const char* path, const AccountLookups& lookups) {
    struct stat st;
    if (::stat(path, &st) != 0) return RunRefusal::UNCHECKED;
    RunRefusal refusal = writers_refusal(path, st, lookups, false);
    // Whoever may write a directory on the way, where the name or a link it leads
    // through stands, may put another file there. The links are read one by one, as
    // resolving the whole name needs every directory above to be searchable.
    std::string name = path;
    for (int links = 0; refusal == RunRefusal::NONE; ++links) {
        refusal = directory_refusal(name.c_str(), lookups);
        struct stat link;
        if (refusal != RunRefusal::NONE || ::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        char target[PATH_MAX];
        ssize_t length = links < 40 ? ::readlink(name.c_str(), target, sizeof target - 1) : -1;
        if (length <= 0) return RunRefusal::UNCHECKED;
        target[length] = '\0';
        size_t slash = name.rfind('/');
        name = target[0] == '/' || slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
    }
    return refusal;
}

bool resolve_file_path(const char* path, char* resolved, size_t size) {
    char* real = ::realpath(path, nullptr);
    if (!real) return false;
    size_t length = std::strlen(real);
    bool fits = length < size;
    if (fits) std::memcpy(resolved, real, length + 1);
    std::free(real);
    return fits;
}

}  // namespace host
