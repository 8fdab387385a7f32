// The start-up files that the program runs among and after its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/buffer_list.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/startup.h"
#include "files/temp_files.h"
#include "macro/variables.h"
#include "support/editor_fixture.h"
#include "support/scoped_environment.h"

namespace {

// Each test writes its files to a temporary directory that also serves as HOME, runs the whole
// program through run() and then inspects the variables and buffers left behind. PATH is unset, so
// a start-up file can only come from HOME or from an argument.
class StartupScripts : public EditorTest {
protected:
    // Runs the program with the arguments until it waits for its first key.
    void run(std::vector<std::string> args) {
        // The program name takes argv[0], as in a real start, so the test's own arguments begin at
        // argv[1].
        args.insert(args.begin(), "quelm");
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so they are taken after the insertion, which
        // may move the strings, and args must stay unchanged while the program runs.
        for (auto& a : args) argv.push_back(a.data());
        // With no keys queued, the first wait for a key throws, and that is how a run normally
        // ends. Start-up is finished by then and its state can be checked.
        try {
            run_editor(int(argv.size()), argv.data());
        } catch (const host::KeyQueueEmpty&) {
        }
    }
    // Returns the full path, so that the result can be passed on as an argument.
    std::string file(const char* name, const std::string& text) {
        write_bytes(dir_.file(name), text);
        return dir_.file(name);
    }
    static std::string var(const char* name) { return user_variable_value(name); }
    // Compares the whole stored path, since two files may share a base name. Gives nullptr when no
    // buffer holds the file.
    static Buffer* buffer_of_file(const std::string& path) {
        for (Buffer* b = buffer_list_head; b; b = b->next)
            if (path == b->file_name) return b;
        return nullptr;
    }

    // Must stay above home_, whose initializer uses its path. Members are built in this order and
    // destroyed in reverse, so the directory outlives both environment settings.
    TempDir dir_;
    ScopedEnvironment home_{"HOME", dir_.path().c_str()};
    ScopedEnvironment path_{"PATH", nullptr};
};

TEST_F(StartupScripts, DefaultStartupFileRunsInMain) {
    file("quelm.rc", "set %started yes\nadd-global-mode WRAP\n");
    run({});
    EXPECT_EQ(var("started"), "yes");
    EXPECT_STREQ(current_buffer->name, "main");
    EXPECT_TRUE(current_buffer->modes & MODE_WRAP);
    EXPECT_EQ(find_buffer("quelm.rc", FALSE, 0), nullptr);  // its script buffer is gone
}

TEST_F(StartupScripts, GlobalModesOfTheStartupFileGoToTheFirstFileOnly) {
    file("quelm.rc", "add-global-mode WRAP\n");
    std::string a = file("a.txt", "one\n"), b = file("b.txt", "two\n");
    run({a, b});
    EXPECT_TRUE(buffer_of_file(a)->modes & MODE_WRAP);
    EXPECT_FALSE(buffer_of_file(b)->modes & MODE_WRAP);
}

// $cbufname gives "main" although later.txt follows on the command line, so the script ran before
// that file became current. A variable that was never set reads as "ERROR", which shows that
// quelm.rc did not run.
TEST_F(StartupScripts, AtFileRunsInItsPlaceAndReplacesTheDefault) {
    file("quelm.rc", "set %default ran\n");
    std::string script = file("first.cmd", "set %seen &bin ^XA\nset %files $cbufname\n");
    std::string later = file("later.txt", "x\n");
    run({"@" + script, later});
    EXPECT_EQ(var("seen"), "set");
    EXPECT_EQ(var("files"), "main");
    EXPECT_EQ(var("default"), "ERROR");
    EXPECT_EQ(buffer_text(), "x\n");
}

// Naming a script is enough to suppress quelm.rc, even when the script cannot be found.
TEST_F(StartupScripts, MissingAtFileAlsoReplacesTheDefault) {
    file("quelm.rc", "set %default ran\n");
    run({"@" + dir_.file("nothing.cmd")});
    EXPECT_EQ(var("default"), "ERROR");
}

TEST_F(StartupScripts, FailingAtFileLetsTheDefaultRunAfterTheArguments) {
    file("quelm.rc", "set %default ran\n");
    std::string bad = file("bad.cmd", "no-such-command\n");
    std::string a = file("a.txt", "a\n");
    run({"@" + bad, a});
    EXPECT_EQ(var("default"), "ran");
    EXPECT_NE(find_buffer("bad.cmd", FALSE, 0), nullptr);  // kept to be looked at
    EXPECT_EQ(buffer_text(), "a\n");
}

// An unset %count reads as "ERROR", which counts as 0, so one run gives 1 and a second would give
// 2.
TEST_F(StartupScripts, AtAloneRunsTheDefaultFileOnce) {
    file("quelm.rc", "set %count &add %count 1\n");
    run({"@"});
    EXPECT_EQ(var("count"), "1");  // "ERROR" + 1
}

// The user's file has the same base name as the start-up script, so their buffers would share a
// name. The script must still run, and the user's buffer must keep its name, path and text.
TEST_F(StartupScripts, FirstFileNamedLikeTheStartupFileIsLeftAlone) {
    file("quelm.rc", "set %ran yes\n");
    std::string sub = dir_.path() + "/sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    write_bytes(sub + "/quelm.rc", "the user's own text\n");
    run({sub + "/quelm.rc"});
    EXPECT_EQ(var("ran"), "yes");
    EXPECT_STREQ(current_buffer->name, "quelm.rc");
    EXPECT_EQ(current_buffer->file_name, sub + "/quelm.rc");
    EXPECT_EQ(buffer_text(), "the user's own text\n");
}

TEST_F(StartupScripts, StartupFileThatRemovesTheFirstFilesBufferLeavesMain) {
    std::string a = file("a.txt", "a\n");
    file("quelm.rc", "delete-buffer a.txt\n");
    run({a});
    EXPECT_EQ(buffer_of_file(a), nullptr);
    EXPECT_STREQ(current_buffer->name, "main");
}

}  // namespace
