/*
 * Saves real files in a temporary directory through PosixFiles and checks the bytes, mode,
 * attributes, inode and leftover entries. A save runs open_save, then write, then commit_save or
 * abandon_save; saving_in_place tells, once the file is open, whether the old inode will be
 * written over or a new file renamed onto it. Tests of ordinary behaviour use the fixture's own
 * PosixFiles, while those that need a system call to fail go through the one shared host::fake(),
 * whose faults and counters last until reset(). Tests that need root, mounts, ACLs or user
 * attributes skip where the system refuses them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "../files/temp_files.h"
#include "host/fake/fake_host.h"
#include "host/real/posix_files.h"
#include "support/unprivileged.h"

namespace {

using host::FileError;
using host::PosixFiles;

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// its own last_error().
class SafeSave : public ::testing::Test {
protected:
    TempDir dir;
    PosixFiles files;

    // Runs one whole save and gives false if any step fails. A handle that opened but could not be
    // written is given up through abandon_save; after commit_save the handle is not used again,
    // whatever the result. The reason for a failure stays in files.last_error().
    bool save(const std::string& path, const std::string& bytes, bool* in_place = nullptr) {
        host::FileHandle f = files.open_save(path.c_str());
        if (f < 0) return false;
        if (in_place) *in_place = files.saving_in_place(f);
        if (!files.write(f, bytes.data(), bytes.size())) {
            files.abandon_save(f);
            return false;
        }
        return files.commit_save(f);
    }
    // Comparing this before and after a save tells the two ways apart: the same number means
    // written in place, another means replaced. A path that stat cannot reach gives 0.
    static ino_t inode(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(SafeSave, ReplacesTheFileKeepingItsPermissions) {
    std::string path = dir.file("f");
    // The old text is longer than the new, so a tail left behind by a missing truncation would
    // show in the comparison.
    write_bytes(path, "a much longer old text\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Set to the opposite of what is expected, so that a save which never reports its way fails
    // the check below.
    bool in_place = true;
    ASSERT_TRUE(save(path, "new\n", &in_place));
    EXPECT_FALSE(in_place);
    EXPECT_EQ(read_bytes(path), "new\n");
    EXPECT_EQ(permission_bits(path), mode_t(0640));
    // Comparing the whole listing also proves that no temporary file stayed behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST_F(SafeSave, NewFileTakesTheUsualMode) {
    // The umask belongs to the whole process, so it is pinned for the save: 0666 without 022 gives
    // the 0644 expected below, whatever the developer's shell had set.
    mode_t mask = ::umask(022);
    ASSERT_TRUE(save(dir.file("fresh"), "x\n"));
    ::umask(mask);
    EXPECT_EQ(permission_bits(dir.file("fresh")), mode_t(0644));
    EXPECT_EQ(read_bytes(dir.file("fresh")), "x\n");
}

TEST_F(SafeSave, FollowsASymbolicLinkAndKeepsTheLink) {
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    write_bytes(dir.file("real/target"), "old\n");
    // A relative link is resolved from the directory that holds it, not from the working
    // directory. Here link2 leads to link, which leads to real/target, so the save has to resolve
    // two steps and end in another directory.
    ASSERT_EQ(::symlink("real/target", dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink("link", dir.file("link2").c_str()), 0);
    ASSERT_TRUE(save(dir.file("link2"), "through the links\n"));
    struct stat st;
    ASSERT_EQ(::lstat(dir.file("link2").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_bytes(dir.file("real/target")), "through the links\n");
}

TEST_F(SafeSave, DanglingLinkCreatesTheFileItNames) {
    ASSERT_EQ(::symlink("made-later", dir.file("link").c_str()), 0);
    ASSERT_TRUE(save(dir.file("link"), "x\n"));
    EXPECT_EQ(read_bytes(dir.file("made-later")), "x\n");
}

TEST_F(SafeSave, LoopOfLinksIsRefused) {
    // Following a leads to b and back to a, so resolving must give up at some point instead of
    // running for ever.
    ASSERT_EQ(::symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("b").c_str()), 0);
    EXPECT_FALSE(save(dir.file("a"), "x\n"));
}

// Links in a directory that others may write, where anyone can plant one.
struct SharedDirectoryLink {
    const char* name;
    // Applied with chmod, so the umask does not thin it out.
    mode_t directory_mode;
    bool directory_of_other_user;
    bool link_of_other_user;
    // Whether a save running as root should go through the link; if not, NO_PERMISSION is expected
    // and the target must stay untouched.
    bool followed;
};

void PrintTo(const SharedDirectoryLink& c, std::ostream* os) { *os << c.name; }

// The rule behind the last column: in a directory both sticky and writable by everyone, a link is
// followed if it belongs to the follower or to the directory's owner. The first row has root's
// directory and nobody's link, so root is refused; in the third both belong to nobody, so it
// passes. 0777 lacks the sticky bit and 01775 the write bit for others, so there the owners do not
// matter.
const SharedDirectoryLink shared_directory_links[] = {
    {"another user's link in a sticky directory open to all", 01777, false, true, false},
    {"one's own link in another user's sticky directory", 01777, true, false, true},
    {"the sticky directory owner's link", 01777, true, true, true},
    {"another user's link in a directory open to all but not sticky", 0777, false, true, true},
    {"another user's link in a sticky directory only the group may write", 01775, false, true, true},
};

class LinkInASharedDirectory : public SafeSave, public ::testing::WithParamInterface<SharedDirectoryLink> {
protected:
    // Another user's id, for the files this test gives away; only root can give them.
    static uid_t other_user() {
        const passwd* nobody = ::getpwnam("nobody");
        // 0 doubles as "no such user": it is root's own id, which would make no difference in
        // ownership, and SetUp skips on it.
        return nobody ? nobody->pw_uid : 0;
    }
    // A directory of the mode and owner asked for, inside the test's own.
    std::string shared(const SharedDirectoryLink& c, const std::string& name) {
        std::string path = dir.file(name);
        // These are EXPECTs because ASSERT returns without a value, which a function returning a
        // string cannot do.
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(::chmod(path.c_str(), c.directory_mode), 0);
        if (c.directory_of_other_user) {
            EXPECT_EQ(::chown(path.c_str(), other_user(), gid_t(-1)), 0);
        }
        return path;
    }
    void plant(const SharedDirectoryLink& c, const std::string& to, const std::string& link) {
        ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
        if (c.link_of_other_user) {
            // lchown changes the link itself; chown would follow it and give away the target
            // instead. A group of -1 leaves the group as it is.
            ASSERT_EQ(::lchown(link.c_str(), other_user(), gid_t(-1)), 0);
        }
    }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all, so the bodies may take root
        // and a second user for granted.
        if (::geteuid() != 0 || other_user() == 0) GTEST_SKIP() << "giving a link to another user needs root and the user nobody";
        write_bytes(dir.file("target"), "the target's own text\n");
    }
    void expect_saved_or_refused(const SharedDirectoryLink& c, bool saved, const std::string& shared_directory,
                                 const std::string& link) {
        if (c.followed) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(read_bytes(dir.file("target")), "written through\n");
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(files.last_error(), FileError::NO_PERMISSION);
            EXPECT_EQ(read_bytes(dir.file("target")), "the target's own text\n");
        }
        struct stat st;
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // The shared directory must hold the link and nothing else: the target lies outside it, so
        // no new file has any business there, whether the save went through or not.
        EXPECT_EQ(TempDir::names_in(shared_directory), std::vector<std::string>{base_of(link)});
    }
    static std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }
};

TEST_P(LinkInASharedDirectory, IsFollowedOnlyWhereTheKernelWouldFollowIt) {
    const SharedDirectoryLink& c = GetParam();
    std::string d = shared(c, "d");
    plant(c, dir.file("target"), d + "/notes");
    expect_saved_or_refused(c, save(d + "/notes", "written through\n"), d, d + "/notes");
}

// Every link of a chain is held to it, not the first alone.
TEST_P(LinkInASharedDirectory, HoldsForALinkFurtherDownAChain) {
    const SharedDirectoryLink& c = GetParam();
    std::string d = shared(c, "d");
    plant(c, dir.file("target"), d + "/second");
    // The first link lies outside the shared directory and belongs to root, so where a refusal is
    // expected it has to come from the second.
    ASSERT_EQ(::symlink((d + "/second").c_str(), dir.file("first").c_str()), 0);
    expect_saved_or_refused(c, save(dir.file("first"), "written through\n"), d, d + "/second");
}

INSTANTIATE_TEST_SUITE_P(SafeSave, LinkInASharedDirectory, ::testing::ValuesIn(shared_directory_links));

TEST_F(SafeSave, HardLinkedFileIsWrittenInPlace) {
    std::string path = dir.file("f"), other = dir.file("g");
    write_bytes(path, "old text that is longer\n");
    // A rename would give the new text to one name and leave the other with the old inode,
    // splitting the pair; that is why a second link calls for writing in place.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ino_t before = inode(path);
    bool in_place = false;
    ASSERT_TRUE(save(path, "short\n", &in_place));
    EXPECT_TRUE(in_place);
    EXPECT_EQ(inode(path), before);
    EXPECT_EQ(read_bytes(path), "short\n");
    EXPECT_EQ(read_bytes(other), "short\n");
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST_F(SafeSave, InPlaceWithoutReservationFillsPastTheOldEndFirst) {
    std::string path = dir.file("f"), other = dir.file("g");
    write_bytes(path, "old\n");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    host::FakeHost& fake = host::fake();
    fake.reset();
    // Makes reserving disk space fail as on a file system without that call, so room has to be
    // gained by writing zeros past the old end. A full disk then shows before any old byte is
    // overwritten.
    fake.fail_reserve = EOPNOTSUPP;
    std::string text(100000, 'n');
    host::FileHandle f = fake.files.open_save(path.c_str());
    ASSERT_GE(f, 0);
    ASSERT_TRUE(fake.files.write(f, text.data(), text.size()));
    ASSERT_TRUE(fake.files.commit_save(f));
    // The zeros past the old end, then the text over all of it.
    EXPECT_EQ(fake.bytes_written, long(text.size() - 4 + text.size()));
    fake.reset();
    EXPECT_EQ(read_bytes(other), text);
}

// Root may write into any directory and over any file: these two run as an ordinary
// user.
TEST_F(SafeSave, FileInADirectoryThatCannotTakeNewFilesIsWrittenInPlace) {
    run_unprivileged(dir.path(), [&](const std::string& base) {
        ASSERT_EQ(::mkdir((base + "/ro").c_str(), 0755), 0);
        std::string path = base + "/ro/f";
        write_bytes(path, "old\n");
        // Write permission is taken away after the file is made, since making it needs that
        // permission. The file itself stays writable, so its bytes can change though no neighbour
        // can be created.
        ASSERT_EQ(::chmod((base + "/ro").c_str(), 0555), 0);
        bool in_place = false;
        ASSERT_TRUE(save(path, "new\n", &in_place));
        EXPECT_TRUE(in_place);
        EXPECT_EQ(read_bytes(path), "new\n");
    });
}

TEST_F(SafeSave, ReadOnlyFileIsNotReplaced) {
    run_unprivileged(dir.path(), [&](const std::string& base) {
        std::string path = base + "/f";
        write_bytes(path, "old\n");
        // The directory is still writable, so a rename would succeed here; the save has to respect
        // the file's own mode, which a rename does not look at.
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        EXPECT_FALSE(save(path, "new\n"));
        EXPECT_EQ(files.last_error(), FileError::NO_PERMISSION);
        EXPECT_EQ(read_bytes(path), "old\n");
    });
}

TEST_F(SafeSave, AbandonedSaveLeavesTheOldFileAndNoTrace) {
    std::string path = dir.file("f");
    write_bytes(path, "old\n");
    host::FileHandle f = files.open_save(path.c_str());
    ASSERT_GE(f, 0);
    ASSERT_TRUE(files.write(f, "new\n", 4));
    EXPECT_EQ(dir.entries().size(), 2u);  // the new file beside the old one
    files.abandon_save(f);
    EXPECT_EQ(read_bytes(path), "old\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST_F(SafeSave, DirectoriesAndDevicesAreNotSavedOver) {
    EXPECT_LT(files.open_save(dir.path().c_str()), 0);
    EXPECT_EQ(files.last_error(), FileError::IS_DIRECTORY);
    // For root, a rename could put an ordinary file where the device node is, so the kind of file
    // is checked at opening, before anything is written.
    EXPECT_LT(files.open_save("/dev/null"), 0);
    EXPECT_EQ(files.last_error(), FileError::NOT_REGULAR);
}

TEST_F(SafeSave, ReadingRefusesAnythingButARegularFile) {
    EXPECT_LT(files.open_read(dir.path().c_str()), 0);
    EXPECT_EQ(files.last_error(), FileError::IS_DIRECTORY);
    EXPECT_LT(files.open_read(dir.file("none").c_str()), 0);
    EXPECT_EQ(files.last_error(), FileError::NOT_FOUND);
    // Here a directory on the way is missing, not just the last name; both count as NOT_FOUND.
    EXPECT_LT(files.open_read(dir.file("none/deeper").c_str()), 0);
    EXPECT_EQ(files.last_error(), FileError::NOT_FOUND);
}

// Extended attributes and ACLs of a saved file.

std::string attribute(const std::string& path, const char* name) {
    char value[1024];
    ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    // An attribute with an empty value gives "", which keeps it apart from one that is absent. Any
    // failure reads as "(none)", a value longer than the 1024 byte buffer included.
    return n < 0 ? std::string("(none)") : std::string(value, size_t(n));
}

// An ACL in the kernel's attribute form: entries of tag, permissions and id.
std::string acl_bytes(std::initializer_list<std::array<uint32_t, 3>> entries) {
    std::string bytes;
    auto put = [&](uint32_t v, int size) {
        // Low byte first, as the kernel's form wants it whatever the machine's byte order:
        // put(0x10, 2) appends 0x10 and then 0x00. An ACL of five entries takes 4 + 5 * 8 = 44
        // bytes.
        for (int i = 0; i < size; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // the version
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

constexpr uint32_t USER_OBJ = 0x01, USER = 0x02, GROUP_OBJ = 0x04, MASK = 0x10, OTHER = 0x20;
// NO_ID goes with the entries that name nobody in particular; only USER entries here carry an id.
constexpr uint32_t NO_ID = 0xFFFFFFFF, NOBODY = 65534;

// Sets an attribute for a test, or tells why the file system cannot have it.
std::string set_or_why(const std::string& path, const char* name, const std::string& value) {
    // Flags of 0 create the attribute or replace it. An empty result means it was set, so callers
    // can skip on any other text and show it as the reason.
    if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0) return std::string();
    return std::string("this file system refuses ") + name + ": " + std::strerror(errno);
}

TEST_F(SafeSave, NewFileGetsEveryExtendedAttribute) {
    std::string path = dir.file("f");
    write_bytes(path, "old\n");
    if (std::string why = set_or_why(path, "user.origin", "from a test"); !why.empty()) GTEST_SKIP() << why;
    // Asserted rather than skipped: the first attribute has shown that the file system takes them.
    // The empty value tests that a length of 0 is copied and not taken for absence.
    ASSERT_EQ(set_or_why(path, "user.empty", ""), "");
    ino_t before = inode(path);
    bool in_place = true;
    ASSERT_TRUE(save(path, "new\n", &in_place));
    EXPECT_FALSE(in_place);
    // The old file still exists while the new one is made beside it, so their numbers cannot
    // coincide.
    EXPECT_NE(inode(path), before);
    EXPECT_EQ(attribute(path, "user.origin"), "from a test");
    EXPECT_EQ(attribute(path, "user.empty"), "");
    EXPECT_EQ(read_bytes(path), "new\n");
}

TEST_F(SafeSave, NewFileGetsTheAccessListAndTheSameMode) {
    std::string path = dir.file("f");
    write_bytes(path, "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string acl = acl_bytes({{USER_OBJ, 6, NO_ID}, {USER, 6, NOBODY}, {GROUP_OBJ, 4, NO_ID}, {MASK, 6, NO_ID},
                                 {OTHER, 0, NO_ID}});
    if (std::string why = set_or_why(path, "system.posix_acl_access", acl); !why.empty()) GTEST_SKIP() << why;
    // Read back before the save, so that the comparison is with what the kernel keeps and not with
    // the bytes handed to it.
    std::string stored = attribute(path, "system.posix_acl_access");
    mode_t mode = permission_bits(path);  // the mask shows as the group's bits
    bool in_place = true;
    ASSERT_TRUE(save(path, "new\n", &in_place));
    EXPECT_FALSE(in_place);
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), stored);
    EXPECT_EQ(permission_bits(path), mode);
    EXPECT_EQ(read_bytes(path), "new\n");
}

TEST_F(SafeSave, AccessListInheritedByTheNewFileAloneIsTakenAway) {
    std::string path = dir.file("f");
    write_bytes(path, "old\n");
    std::string inherited = acl_bytes({{USER_OBJ, 6, NO_ID}, {USER, 4, NOBODY}, {GROUP_OBJ, 4, NO_ID},
                                       {MASK, 4, NO_ID}, {OTHER, 0, NO_ID}});
    // The default list is set after f was made, so f has no ACL, while a new file made beside it
    // inherits one. Left on, it would let a user read the file whom the old one shut out.
    if (std::string why = set_or_why(dir.path(), "system.posix_acl_default", inherited); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(save(path, "new\n"));
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(read_bytes(path), "new\n");
}

TEST_F(SafeSave, AttributeThatCannotBeCopiedSendsTheSaveInPlace) {
    std::string path = dir.file("f");
    write_bytes(path, "old text\n");
    if (std::string why = set_or_why(path, "user.origin", "kept"); !why.empty()) GTEST_SKIP() << why;
    host::FakeHost& fake = host::fake();
    fake.reset();
    fake.fail_set_attribute = EPERM;
    ino_t before = inode(path);
    host::FileHandle f = fake.files.open_save(path.c_str());
    ASSERT_GE(f, 0);
    // Already true before the first write: the attributes are tried on the new file during
    // open_save, so the choice of way falls there.
    EXPECT_TRUE(fake.files.saving_in_place(f));
    ASSERT_TRUE(fake.files.write(f, "new\n", 4));
    ASSERT_TRUE(fake.files.commit_save(f));
    fake.reset();
    EXPECT_EQ(inode(path), before);
    EXPECT_EQ(attribute(path, "user.origin"), "kept");
    EXPECT_EQ(read_bytes(path), "new\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

}  // namespace

namespace {

// A file bound over another, as containers are given their /etc/hosts: nothing can be
// renamed over it, so the save writes it in place.
class BoundFile {
public:
    BoundFile(const std::string& source, const std::string& target) : target_(target) {
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0) bound_ = true;
        else why_ = std::string("cannot bind a file here (it needs CAP_SYS_ADMIN): ") + std::strerror(errno);
    }
    // The object is local to the test and so goes before the fixture's directory, which could not
    // be removed with a mount in it. MNT_DETACH takes the mount away even if something still holds
    // it busy.
    ~BoundFile() {
        if (bound_) ::umount2(target_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same target a second time.
    BoundFile(const BoundFile&) = delete;
    BoundFile& operator=(const BoundFile&) = delete;
    const std::string& why_not() const { return why_; }

private:
    std::string target_;
    bool bound_ = false;
    std::string why_;
};

TEST_F(SafeSave, BindMountedFileIsWrittenInPlace) {
    std::string source = dir.file("source"), target = dir.file("target");
    write_bytes(source, "the bound file's old text, longer than the new\n");
    write_bytes(target, "the file under the mount\n");
    BoundFile bound(source, target);
    if (!bound.why_not().empty()) GTEST_SKIP() << bound.why_not();
    // Through the mount this is the inode of source, so the write must show under both names.
    ino_t before = inode(target);
    ASSERT_TRUE(save(target, "new\n")) << host::file_error_text(files.last_error());
    EXPECT_EQ(inode(target), before);
    EXPECT_EQ(read_bytes(target), "new\n");
    EXPECT_EQ(read_bytes(source), "new\n");
    std::vector<std::string> entries = dir.entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"source", "target"}));
}

// The rename of the new file over the old one failing in each way.
struct FailingRename {
    int code;
    bool in_place;  // whether writing over the file may still do
    // Looked at only where in_place is false; the other rows carry NONE to fill the field.
    FileError error;
};

void PrintTo(const FailingRename& c, std::ostream* os) { *os << std::strerror(c.code); }

class RenameFailure : public SafeSave, public ::testing::WithParamInterface<FailingRename> {
protected:
    // Runs even when an ASSERT leaves the test early, so a planted rename fault cannot leak into
    // later tests through the shared fake.
    void TearDown() override { host::fake().reset(); }
};

TEST_P(RenameFailure, WritesInPlaceWhereThatMayDoAndNamesTheReasonElse) {
    const FailingRename& c = GetParam();
    std::string path = dir.file("f");
    const std::string old = "the old text\n";
    write_bytes(path, old);
    ino_t before = inode(path);
    host::FakeHost& fake = host::fake();
    fake.reset();
    fake.fail_rename = c.code;
    std::string text(300000, 'n');
    host::FileHandle f = fake.files.open_save(path.c_str());
    ASSERT_GE(f, 0);
    // Nothing shows at opening that the rename will fail; the change to writing in place is made
    // inside commit_save.
    EXPECT_FALSE(fake.files.saving_in_place(f));
    ASSERT_TRUE(fake.files.write(f, text.data(), text.size()));
    EXPECT_EQ(fake.files.commit_save(f), c.in_place);
    if (c.in_place) {
        EXPECT_EQ(read_bytes(path), text);
        EXPECT_EQ(inode(path), before);
    } else {
        EXPECT_EQ(fake.files.last_error(), c.error);
        EXPECT_EQ(read_bytes(path), old);
    }
    // Holds for both outcomes: the new file that could not be renamed has to be removed either
    // way.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

// A suite of its own, so that it can be given just the errors that lead to writing in place, with
// the same TearDown.
class RenameFailureInPlace : public RenameFailure {};

TEST_P(RenameFailureInPlace, KeepsTheOldBytesWhenWritingInPlaceFailsToo) {
    const FailingRename& c = GetParam();
    std::string path = dir.file("f");
    const std::string old(200000, 'o');
    write_bytes(path, old);
    host::FakeHost& fake = host::fake();
    fake.reset();
    fake.fail_rename = c.code;
    std::string text(300000, 'n');
    host::FileHandle f = fake.files.open_save(path.c_str());
    ASSERT_GE(f, 0);
    ASSERT_TRUE(fake.files.write(f, text.data(), text.size()));
    // The new file takes all of the text; then the writing over the old fails midway.
    fake.fail_write_after_bytes = long(text.size()) + 100000;
    fake.fail_write_error = ENOSPC;
    EXPECT_FALSE(fake.files.commit_save(f));
    EXPECT_EQ(fake.files.last_error(), FileError::NO_SPACE);
    EXPECT_EQ(fake.bytes_written, long(text.size()) + 100000);  // the fault struck where meant
    // The old 200000 bytes must be back in full: no new bytes among them, and no length left over
    // from the longer text.
    EXPECT_EQ(read_bytes(path), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

// These errors concern replacing the directory entry and say nothing against writing to the file
// itself, so a second attempt makes sense.
const FailingRename renames_sent_in_place[] = {
    {EBUSY, true, FileError::NONE},  // a mount point
    {EXDEV, true, FileError::NONE},
    {EPERM, true, FileError::NONE},  // a sticky directory, an entry that may not go
    {EACCES, true, FileError::NONE},
    {EROFS, true, FileError::NONE},
};
// Here the save stops and reports the error. EMLINK shows that a code can also be passed on as its
// system number.
const FailingRename renames_that_fail[] = {
    {EIO, false, FileError::IO_ERROR},
    {ENOSPC, false, FileError::NO_SPACE},
    {EMLINK, false, FileError::system(EMLINK)},
};

// RenameFailure is instantiated twice, so the two prefixes must differ.
INSTANTIATE_TEST_SUITE_P(InPlace, RenameFailure, ::testing::ValuesIn(renames_sent_in_place));
INSTANTIATE_TEST_SUITE_P(Failing, RenameFailure, ::testing::ValuesIn(renames_that_fail));
INSTANTIATE_TEST_SUITE_P(SafeSave, RenameFailureInPlace, ::testing::ValuesIn(renames_sent_in_place));

// A path of 4088 to 4095 bytes, whose temporary neighbour's name would be 8 bytes
// longer than a path may be.
std::string path_of_length(const std::string& base, size_t length) {
    std::string path = base;
    // Adds directories of 101 bytes until at most 200 bytes remain for the last name, which keeps
    // it below the usual 255 byte limit. From a base of 20 bytes, 39 directories give 3959, and a
    // length of 4095 leaves a name of 135.
    while (path.size() + 1 + 200 < length) {
        path += "/" + std::string(100, 'd');
        // Both lengths tried by one test share their directories, so finding one there is fine. On
        // any other error the empty result fails the caller's check of the length.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    }
    return path + "/" + std::string(length - path.size() - 1, 'f');
}

TEST_F(SafeSave, PathNearTheLengthLimitIsWrittenInPlace) {
    // The two ends of the range: with 8 bytes added, 4088 becomes 4096, one more than the 4095
    // that fit with the closing null, and 4095 is the longest path there can be.
    for (size_t length : {size_t(4088), size_t(4095)}) {
        std::string path = path_of_length(dir.path(), length);
        ASSERT_EQ(path.size(), length);
        write_bytes(path, "old text\n");
        ASSERT_EQ(read_bytes(path), "old text\n");
        bool in_place = false;
        ASSERT_TRUE(save(path, "new\n", &in_place)) << length << ": " << host::file_error_text(files.last_error());
        EXPECT_TRUE(in_place);
        EXPECT_EQ(read_bytes(path), "new\n");
        std::string directory = path.substr(0, path.rfind('/'));
        EXPECT_EQ(TempDir::names_in(directory), std::vector<std::string>{path.substr(path.rfind('/') + 1)});
        // The next length may end in the same directory, whose listing must then show its own file
        // alone.
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

TEST_F(SafeSave, NewFileNearTheLengthLimitIsMadeUnderItsName) {
    std::string path = path_of_length(dir.path(), 4095);
    ASSERT_EQ(path.size(), 4095u);
    mode_t mask = ::umask(022);
    // The result is kept and checked after the umask is put back, so a failing save does not leave
    // the changed mask to later tests.
    bool saved = save(path, "new\n");
    ::umask(mask);
    ASSERT_TRUE(saved) << host::file_error_text(files.last_error());
    EXPECT_EQ(read_bytes(path), "new\n");
    EXPECT_EQ(permission_bits(path), mode_t(0644));
    // Failing, it takes away the file it made.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    host::FakeHost& fake = host::fake();
    fake.reset();
    // The fault strikes after 2 of the 4 bytes, yet write is expected to succeed and commit_save
    // to report it.
    fake.fail_write_after_bytes = 2;
    host::FileHandle f = fake.files.open_save(path.c_str());
    ASSERT_GE(f, 0);
    ASSERT_TRUE(fake.files.write(f, "new\n", 4));
    EXPECT_FALSE(fake.files.commit_save(f));
    fake.reset();
    EXPECT_FALSE(files.file_exists(path.c_str()));
    EXPECT_TRUE(TempDir::names_in(path.substr(0, path.rfind('/'))).empty());
}

// The new file, at every step of being given the old one's protection, grants nobody
// more than the old one: the owning group, shut out by the ACL, never gets the mode's
// group bits (which show the ACL's mask) before the ACL is on.
TEST_F(SafeSave, NewFileNeverGrantsMoreThanTheOldOne) {
    std::string path = dir.file("f");
    write_bytes(path, "old\n");
    std::string acl = acl_bytes({{USER_OBJ, 6, NO_ID}, {USER, 6, NOBODY}, {GROUP_OBJ, 0, NO_ID}, {MASK, 6, NO_ID},
                                 {OTHER, 0, NO_ID}});
    if (std::string why = set_or_why(path, "system.posix_acl_access", acl); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(permission_bits(path), mode_t(0660));
    std::string stored = attribute(path, "system.posix_acl_access");
    host::FakeHost& fake = host::fake();
    fake.reset();
    host::FileHandle f = fake.files.open_save(path.c_str());
    ASSERT_GE(f, 0);
    ASSERT_FALSE(fake.files.saving_in_place(f));
    ASSERT_TRUE(fake.files.write(f, "new\n", 4));
    ASSERT_TRUE(fake.files.commit_save(f));
    // Copied before reset() so that the record outlives it.
    std::vector<host::FakeHost::ProtectionStep> steps = fake.protection_steps;
    fake.reset();
    // Without a recorded step the loop below would pass without checking anything.
    ASSERT_FALSE(steps.empty());
    for (const host::FakeHost::ProtectionStep& step : steps) {
        // Two states are allowed: the old ACL with no mode bit outside 0660, or no ACL and nothing
        // for group and others. 0600 without an ACL passes, since 0600 & 0077 is 0; 0660 without
        // one leaves 0060 and fails, because the owning group could then read and write.
        bool like_the_old = step.access_acl == stored && (step.mode & ~mode_t(0660)) == 0;
        bool owner_only = step.access_acl.empty() && (step.mode & 0077) == 0;
        EXPECT_TRUE(like_the_old || owner_only) << step.call << " left mode 0" << std::oct << step.mode
                                                << (step.access_acl.empty() ? " without an ACL" : " with an ACL");
    }
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), stored);
    EXPECT_EQ(permission_bits(path), mode_t(0660));
    EXPECT_EQ(read_bytes(path), "new\n");
}

// A new file gets what the kernel gives a file made in its directory: the umask, or
// the directory's default ACL, which a project directory uses to let its group in.
TEST_F(SafeSave, NewFileGetsWhatTheDirectoryGivesANewFile) {
    std::string project_default = acl_bytes({{USER_OBJ, 6, NO_ID}, {USER, 6, NOBODY}, {GROUP_OBJ, 6, NO_ID},
                                             {MASK, 6, NO_ID}, {OTHER, 0, NO_ID}});
    if (std::string why = set_or_why(dir.path(), "system.posix_acl_default", project_default); !why.empty())
        GTEST_SKIP() << why;
    // If the mask were applied, the file would come out as 0600; the default ACL gives 0660
    // instead, so the two cannot be confused.
    mode_t mask = ::umask(077);  // a default ACL takes the umask's place
    // A file made by plain open under the same mask and directory serves as the measure for the
    // saved one.
    int made = ::open(dir.file("made by open").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    bool saved = save(dir.file("fresh"), "x\n");
    ::umask(mask);
    ASSERT_GE(made, 0);
    ::close(made);
    ASSERT_TRUE(saved) << host::file_error_text(files.last_error());
    EXPECT_EQ(permission_bits(dir.file("fresh")), permission_bits(dir.file("made by open")));
    EXPECT_EQ(permission_bits(dir.file("fresh")), mode_t(0660));
    EXPECT_EQ(attribute(dir.file("fresh"), "system.posix_acl_access"),
              attribute(dir.file("made by open"), "system.posix_acl_access"));
    EXPECT_NE(attribute(dir.file("fresh"), "system.posix_acl_access"), "(none)");
    EXPECT_EQ(read_bytes(dir.file("fresh")), "x\n");
}

}  // namespace
