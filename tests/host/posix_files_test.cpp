#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../files/temp_files.h"
#include "host/real/posix_files.h"
#include "support/unprivileged.h"

namespace {

using host::FileError;
using host::PosixFiles;

class SafeSave : public ::testing::Test {
protected:
    TempDir dir;
    PosixFiles files;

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
    static ino_t inode(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(SafeSave, ReplacesTheFileKeepingItsPermissions) {
    std::string path = dir.file("f");
    write_bytes(path, "a much longer old text\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    bool in_place = true;
    ASSERT_TRUE(save(path, "new\n", &in_place));
    EXPECT_FALSE(in_place);
    EXPECT_EQ(read_bytes(path), "new\n");
    EXPECT_EQ(permission_bits(path), mode_t(0640));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST_F(SafeSave, NewFileTakesTheUsualMode) {
    mode_t mask = ::umask(022);
    ASSERT_TRUE(save(dir.file("fresh"), "x\n"));
    ::umask(mask);
    EXPECT_EQ(permission_bits(dir.file("fresh")), mode_t(0644));
    EXPECT_EQ(read_bytes(dir.file("fresh")), "x\n");
}

TEST_F(SafeSave, FollowsASymbolicLinkAndKeepsTheLink) {
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    write_bytes(dir.file("real/target"), "old\n");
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
    ASSERT_EQ(::symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("b").c_str()), 0);
    EXPECT_FALSE(save(dir.file("a"), "x\n"));
}

TEST_F(SafeSave, HardLinkedFileIsWrittenInPlace) {
    std::string path = dir.file("f"), other = dir.file("g");
    write_bytes(path, "old text that is longer\n");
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

// Root may write into any directory and over any file: these two run as an ordinary
// user.
TEST_F(SafeSave, FileInADirectoryThatCannotTakeNewFilesIsWrittenInPlace) {
    run_unprivileged(dir.path(), [&](const std::string& base) {
        ASSERT_EQ(::mkdir((base + "/ro").c_str(), 0755), 0);
        std::string path = base + "/ro/f";
        write_bytes(path, "old\n");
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
    EXPECT_LT(files.open_save("/dev/null"), 0);
    EXPECT_EQ(files.last_error(), FileError::NOT_REGULAR);
}

TEST_F(SafeSave, ReadingRefusesAnythingButARegularFile) {
    EXPECT_LT(files.open_read(dir.path().c_str()), 0);
    EXPECT_EQ(files.last_error(), FileError::IS_DIRECTORY);
    EXPECT_LT(files.open_read(dir.file("none").c_str()), 0);
    EXPECT_EQ(files.last_error(), FileError::NOT_FOUND);
    EXPECT_LT(files.open_read(dir.file("none/deeper").c_str()), 0);
    EXPECT_EQ(files.last_error(), FileError::NOT_FOUND);
}

}  // namespace
