// Whether a file may be run as a script with the user's rights, on real files.
#include "host/real/script_files.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../files/temp_files.h"
#include "support/unprivileged.h"

namespace {

using host::Account;
using host::AccountLookups;
using host::RunRefusal;

// Databases made up for a test: the group's member list (none: the lookup fails) and
// the accounts (none: the lookup fails).
AccountLookups made_up(std::optional<std::vector<std::string>> members, std::optional<std::vector<Account>> accounts) {
    return AccountLookups{
        [members](uint32_t, std::vector<std::string>& out) {
            if (members) out = *members;
            return members.has_value();
        },
        [accounts](std::vector<Account>& out) {
            if (accounts) out = *accounts;
            return accounts.has_value();
        },
    };
}

TEST(GroupHasOnly, NobodyButTheOwnerAndRootMayBeInTheGroup) {
    const uint32_t owner = 1000, group = 1000;
    const Account me{"me", 1000, 1000}, alias{"me2", 1000, 50}, root{"root", 0, 0}, toor{"toor", 0, 1000},
        other{"other", 1001, 1001}, other_in_mine{"other", 1001, 1000};
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> members;
        std::optional<std::vector<Account>> accounts;
        bool only_owner;
    };
    const Case cases[] = {
        {"the owner's private group", {{}}, {{me, root, other}}, true},
        {"the owner listed as a member", {{"me"}}, {{me, root, other}}, true},
        {"another name of the owner's account", {{"me2"}}, {{me, alias, other}}, true},
        {"root listed as a member", {{"root"}}, {{me, root, other}}, true},
        {"root's primary group it is", {{}}, {{me, toor, other}}, true},
        {"another user listed", {{"me", "other"}}, {{me, root, other}}, false},
        {"a member without an account", {{"ghost"}}, {{me, root}}, false},
        {"another user's primary group", {{}}, {{me, root, other_in_mine}}, false},
        {"the group database cannot answer", std::nullopt, {{me}}, false},
        {"the account database cannot answer", {{}}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::group_has_only(group, owner, made_up(c.members, c.accounts)), c.only_owner);
    }
    // A file of root's, in root's group: root alone may be in it.
    const Account daemon{"daemon", 1, 1};
    EXPECT_TRUE(host::group_has_only(0, 0, made_up({{"root"}}, {{root, daemon}})));
    EXPECT_FALSE(host::group_has_only(0, 0, made_up({{"root", "daemon"}}, {{root, daemon}})));
}

// A group whose only members are the file's owner and root, and one that has another.
const AccountLookups private_group = made_up({{}}, {{}});
const AccountLookups shared_group = made_up({{"someone"}}, {{{"someone", 4242, 4242}}});

void make(const std::string& path, mode_t mode) {
    write_bytes(path, "\n");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The same table as root and as an ordinary user: the rule is about who else may
// write, which root's rights do not change.
void check_permission_table(const std::string& base) {
    struct Case {
        const char* what;
        mode_t directory_mode;
        mode_t file_mode;
        const AccountLookups& lookups;
        RunRefusal expected;
    };
    const Case cases[] = {
        {"0600", 0700, 0600, shared_group, RunRefusal::NONE},
        {"0640", 0755, 0640, shared_group, RunRefusal::NONE},
        {"0664, the private group", 0755, 0664, private_group, RunRefusal::NONE},
        {"0660, the private group", 0755, 0660, private_group, RunRefusal::NONE},
        {"0660, a shared group", 0755, 0660, shared_group, RunRefusal::GROUP_WRITABLE},
        {"0666", 0755, 0666, private_group, RunRefusal::WORLD_WRITABLE},
        {"0602", 0755, 0602, private_group, RunRefusal::WORLD_WRITABLE},
        {"a directory others can write", 0777, 0644, private_group, RunRefusal::DIRECTORY_WRITABLE},
        {"a directory a shared group can write", 0775, 0644, shared_group, RunRefusal::DIRECTORY_WRITABLE},
        {"a directory the private group can write", 0775, 0644, private_group, RunRefusal::NONE},
        {"a sticky directory others can write", 01777, 0644, shared_group, RunRefusal::NONE},
        {"0666 in a sticky directory", 01777, 0666, private_group, RunRefusal::WORLD_WRITABLE},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string directory = base + "/d" + std::to_string(n++);
        ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
        std::string file = directory + "/quelm.rc";
        make(file, c.file_mode);
        ASSERT_EQ(::chmod(directory.c_str(), c.directory_mode), 0);
        EXPECT_EQ(host::script_refusal(file.c_str(), c.lookups), c.expected);
    }

    // A link is judged by its own directory, by those of the links it leads through,
    // and by the real file's.
    std::string open_directory = base + "/open", safe_directory = base + "/safe";
    ASSERT_EQ(::mkdir(open_directory.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(safe_directory.c_str(), 0700), 0);
    make(open_directory + "/real.rc", 0644);
    make(safe_directory + "/real.rc", 0644);
    ASSERT_EQ(::chmod(open_directory.c_str(), 0777), 0);
    ASSERT_EQ(::symlink("../open/real.rc", (safe_directory + "/to_open.rc").c_str()), 0);
    ASSERT_EQ(::symlink("../safe/real.rc", (open_directory + "/to_safe.rc").c_str()), 0);
    ASSERT_EQ(::symlink("../safe/real.rc", (safe_directory + "/to_safe.rc").c_str()), 0);
    EXPECT_EQ(host::script_refusal((safe_directory + "/to_open.rc").c_str(), private_group),
              RunRefusal::DIRECTORY_WRITABLE);
    EXPECT_EQ(host::script_refusal((open_directory + "/to_safe.rc").c_str(), private_group),
              RunRefusal::DIRECTORY_WRITABLE);
    EXPECT_EQ(host::script_refusal((safe_directory + "/to_safe.rc").c_str(), private_group), RunRefusal::NONE);
    ASSERT_EQ(::symlink("../open/to_safe.rc", (safe_directory + "/through_open.rc").c_str()), 0);
    EXPECT_EQ(host::script_refusal((safe_directory + "/through_open.rc").c_str(), private_group),
              RunRefusal::DIRECTORY_WRITABLE);

    EXPECT_EQ(host::script_refusal((base + "/missing.rc").c_str(), private_group), RunRefusal::UNCHECKED);
}

TEST(ScriptRefusal, ThePermissionTableForThisUser) {
    TempDir dir;
    check_permission_table(dir.path());
}

TEST(ScriptRefusal, ThePermissionTableForAnOrdinaryUser) {
    TempDir dir;
    run_unprivileged(dir.path(), check_permission_table);
}

// Root's files may be run by anyone; another user's file, or one in another user's
// directory, by nobody else.
TEST(ScriptRefusal, TheFileAndItsDirectoryMustBeThisUsersOrRoots) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to root and to another user needs root";
    TempDir dir;
    const uid_t stranger = 12345;
    make(dir.file("roots.rc"), 0644);
    make(dir.file("strangers.rc"), 0644);
    ASSERT_EQ(::chown(dir.file("strangers.rc").c_str(), stranger, stranger), 0);
    ASSERT_EQ(::mkdir(dir.file("strangers").c_str(), 0755), 0);
    make(dir.file("strangers/roots.rc"), 0644);
    ASSERT_EQ(::chown(dir.file("strangers").c_str(), stranger, stranger), 0);

    EXPECT_EQ(host::script_refusal(dir.file("roots.rc").c_str(), private_group), RunRefusal::NONE);
    EXPECT_EQ(host::script_refusal(dir.file("strangers.rc").c_str(), private_group), RunRefusal::OWNER);
    EXPECT_EQ(host::script_refusal(dir.file("strangers/roots.rc").c_str(), private_group),
              RunRefusal::DIRECTORY_OWNER);
    run_unprivileged(dir.path(), [](const std::string& base) {
        EXPECT_EQ(host::script_refusal((base + "/roots.rc").c_str(), private_group), RunRefusal::NONE);
        EXPECT_EQ(host::script_refusal((base + "/strangers.rc").c_str(), private_group), RunRefusal::OWNER);
        EXPECT_EQ(host::script_refusal((base + "/strangers/roots.rc").c_str(), private_group),
                  RunRefusal::DIRECTORY_OWNER);
    });
}

// An access list giving another user (nobody) write access, in the kernel's attribute
// form; the mask caps what it gives, and stands in the mode's group bits.
std::string access_list(uint16_t mask) {
    struct Entry {
        uint16_t tag, permissions;
        uint32_t id;
    };
    const uint32_t none = 0xFFFFFFFF;
    struct {
        uint32_t version;
        Entry entries[5];
    } list = {2, {{0x01, 6, none}, {0x02, 6, 65534}, {0x04, 4, none}, {0x10, mask, none}, {0x20, 4, none}}};
    return std::string(reinterpret_cast<const char*>(&list), sizeof list);
}

TEST(ScriptRefusal, AnAccessListThatLetsOthersWriteIsRefused) {
    TempDir dir;
    const std::string file = dir.file("quelm.rc");
    make(file, 0644);
    const std::string writable = access_list(6), capped = access_list(4);
    if (::setxattr(file.c_str(), "system.posix_acl_access", capped.data(), capped.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no access lists: " << std::strerror(errno);
    EXPECT_EQ(host::script_refusal(file.c_str(), private_group), RunRefusal::NONE);  // the mask forbids
    ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", writable.data(), writable.size(), 0), 0);
    ASSERT_EQ(permission_bits(file) & 070, 060u);
    EXPECT_EQ(host::script_refusal(file.c_str(), private_group), RunRefusal::ACCESS_LIST);
}

std::vector<passwd> every_account() {
    std::vector<passwd> accounts;
    ::setpwent();
    while (const passwd* p = ::getpwent()) accounts.push_back(*p);  // the numbers are all we read
    ::endpwent();
    return accounts;
}

// A group number that no group entry and no account has on this machine.
gid_t unused_group() {
    std::vector<passwd> accounts = every_account();
    for (gid_t g = 47000;; ++g) {
        bool used = ::getgrgid(g) != nullptr;
        for (const passwd& p : accounts) used = used || p.pw_gid == g;
        if (!used) return g;
    }
}

// The machine's own databases, in cases built from what it has.
TEST(GroupHasOnly, ReadsTheMachinesGroupAndAccountDatabases) {
    const host::AccountLookups& system = host::system_accounts();
    EXPECT_TRUE(host::group_has_only(unused_group(), 0, system));

    std::optional<passwd> ordinary;
    for (const passwd& p : every_account())
        if (p.pw_uid != 0 && !ordinary) ordinary = p;
    ASSERT_TRUE(ordinary) << "no account but root's";
    // Its primary group holds it, so a file of root's in that group is not private.
    EXPECT_FALSE(host::group_has_only(ordinary->pw_gid, 0, system));

    // A group listing a member that is not root.
    ::setgrent();
    std::optional<gid_t> with_member;
    while (const group* g = ::getgrent()) {
        for (char** m = g->gr_mem; m && *m && !with_member; ++m) {
            const passwd* p = ::getpwnam(*m);
            if (!p || p->pw_uid != 0) with_member = g->gr_gid;
        }
    }
    ::endgrent();
    if (with_member) {
        EXPECT_FALSE(host::group_has_only(*with_member, 0, system));
    }

    if (::geteuid() != 0) return;
    // As root, real files in those groups.
    TempDir dir;
    make(dir.file("private.rc"), 0660);
    make(dir.file("shared.rc"), 0660);
    ASSERT_EQ(::chown(dir.file("private.rc").c_str(), 0, unused_group()), 0);
    ASSERT_EQ(::chown(dir.file("shared.rc").c_str(), 0, ordinary->pw_gid), 0);
    EXPECT_EQ(host::script_refusal(dir.file("private.rc").c_str()), RunRefusal::NONE);
    EXPECT_EQ(host::script_refusal(dir.file("shared.rc").c_str()), RunRefusal::GROUP_WRITABLE);
}

TEST(ResolveFilePath, LinksDotsAndDotDotsAreResolved) {
    TempDir dir;
    char real_directory[PATH_MAX];
    ASSERT_NE(::realpath(dir.path().c_str(), real_directory), nullptr);
    const std::string real = real_directory;
    ASSERT_EQ(::mkdir(dir.file("a").c_str(), 0755), 0);
    make(dir.file("a/f"), 0644);
    ASSERT_EQ(::symlink("a", dir.file("link").c_str()), 0);
    char resolved[PATH_MAX];
    for (const std::string& name : {dir.file("a/f"), dir.file("link/f"), dir.file("a/./../link/f")}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(host::resolve_file_path(name.c_str(), resolved, sizeof resolved));
        EXPECT_EQ(std::string(resolved), real + "/a/f");
    }
    EXPECT_FALSE(host::resolve_file_path(dir.file("missing").c_str(), resolved, sizeof resolved));
    const size_t exact = real.size() + 5;  // "/a/f" and the terminator
    EXPECT_TRUE(host::resolve_file_path(dir.file("a/f").c_str(), resolved, exact));
    EXPECT_FALSE(host::resolve_file_path(dir.file("a/f").c_str(), resolved, exact - 1));
}

}  // namespace
