#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

TEST(RunUnprivileged, TheBodyRunsAsAnOrdinaryUserInTheDirectory) {
    TempDir dir;
    run_unprivileged(dir.path(), [](const std::string& base) {
        EXPECT_NE(::geteuid(), 0u);
        std::ofstream(base + "/made") << "by the body\n";
        // Permissions hold: a file nobody may write cannot be opened for writing.
        std::ofstream(base + "/locked") << "x\n";
        ASSERT_EQ(::chmod((base + "/locked").c_str(), 0444), 0);
        EXPECT_NE(::access((base + "/locked").c_str(), W_OK), 0);
    });
    if (::testing::Test::IsSkipped()) return;
    struct stat st;
    ASSERT_EQ(::stat(dir.file("made").c_str(), &st), 0);
    if (::geteuid() == 0) {
        EXPECT_NE(st.st_uid, 0u);  // made by the unprivileged child
    } else {
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
}

}  // namespace
