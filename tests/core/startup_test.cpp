#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/buffer_list.h"
#include "core/modes.h"
#include "core/editor_state.h"
#include "core/startup.h"
#include "macro/variables.h"
#include "screen/display_state.h"
#include "screen/terminal.h"
#include "search/search.h"
#include "support/editor_fixture.h"
#include "support/temp_dir.h"

namespace {

// Runs the program with arguments until it waits for the first key.
class StartupTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        reset_editor();
    }
    void run(std::vector<std::string> args) {
        last_args = std::move(args);
        last_args.insert(last_args.begin(), "quelm");
        std::vector<char*> argv;
        for (auto& a : last_args) argv.push_back(a.data());
        try {
            run_editor(int(argv.size()), argv.data());
        } catch (const host::KeyQueueEmpty&) {
        }
    }
    std::string make_file(const char* name, const char* text) {
        std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TempDir dir;
    std::vector<std::string> last_args;  // as the program left them
};

TEST_F(StartupTest, NoArgumentsLeavesMain) {
    run({});
    ASSERT_NE(current_buffer, nullptr);
    EXPECT_STREQ(current_buffer->name, "main");
    EXPECT_NE(list_buffer, nullptr);
}

TEST_F(StartupTest, TheFirstFileIsShownAndMainGoes) {
    std::string a = make_file("a.txt", "one\ntwo\n");
    std::string b = make_file("b.txt", "other\n");
    // An option acts on the files after it: -v puts a in view mode, and -e ends that before b.
    run({"-v", a, "-e", b});
    EXPECT_STREQ(current_buffer->file_name, a.c_str());
    EXPECT_EQ(buffer_text(), "one\ntwo\n");
    EXPECT_TRUE(current_buffer->modes & MODE_VIEW);
    EXPECT_EQ(find_buffer("main", FALSE, 0), nullptr);
    Buffer* second = nullptr;
    for (Buffer* x = buffer_list_head; x; x = x->next)
        if (std::strcmp(x->file_name, b.c_str()) == 0) second = x;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->active, 0);  // read when first shown
    EXPECT_FALSE(second->modes & MODE_VIEW);
}

// One file named several ways is one buffer, the one its first name made, as
// find-file would find it; the options before a later name leave that buffer alone.
TEST_F(StartupTest, OneFileNamedSeveralWaysGetsOneBuffer) {
    std::string a = make_file("a.txt", "one\n");
    std::string b = make_file("b.txt", "other\n");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("a.txt", dir.file("sl.txt").c_str()), 0);
    ASSERT_EQ(::link(a.c_str(), dir.file("hard.txt").c_str()), 0);
    std::string missing = dir.file("new.txt");
    struct Case {
        std::vector<std::string> args;
        const char* shown;  // the buffer shown at start
        std::vector<std::string> buffers;  // the visible ones, in list order
    } cases[] = {
        {{a, a}, "a.txt", {"a.txt"}},
        {{a, dir.path() + "/./a.txt", dir.file("sl.txt")}, "a.txt", {"a.txt"}},
        {{dir.file("sl.txt"), dir.file("sub/../a.txt"), dir.file("hard.txt")}, "sl.txt", {"sl.txt"}},
        {{b, dir.file("sl.txt"), "-v", "-ksecret", a}, "b.txt", {"b.txt", "sl.txt"}},
        {{missing, missing}, "new.txt", {"new.txt"}},
        // Files of one base name in two places are two files.
        {{a, dir.file("sub/a.txt")}, "a.txt", {"a.txt", "a.txt0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        start_test_editor();
        run(c.args);
        EXPECT_STREQ(current_buffer->name, c.shown);
        std::vector<std::string> visible;
        for (Buffer* x = buffer_list_head; x; x = x->next)
            if (!(x->flags & BUFFER_INVISIBLE)) visible.push_back(x->name);
        EXPECT_EQ(visible, c.buffers);
        for (Buffer* x = buffer_list_head; x; x = x->next) EXPECT_FALSE(x->modes & (MODE_VIEW | MODE_CRYPT)) << x->name;
    }
}

// Recognising a file named again costs no look-up on the disk for every buffer
// before it, or a start-up on thousands of files would take seconds.
TEST_F(StartupTest, ManyFilesAreEachLookedUpAFewTimes) {
    std::vector<std::string> args;
    for (int i = 0; i < 300; ++i) args.push_back(make_file(("f" + std::to_string(i) + ".txt").c_str(), "x\n"));
    args.push_back(args[150]);
    run(args);
    EXPECT_LE(pc().identity_lookups, 2 * 301 + 10);
    int buffers = 0;
    for (Buffer* x = buffer_list_head; x; x = x->next) buffers += !(x->flags & BUFFER_INVISIBLE);
    EXPECT_EQ(buffers, 300);
}

// A file already in a buffer when its argument comes (a start-up file read it) is
// that buffer, shown as the first file.
TEST_F(StartupTest, AFileAStartUpFileReadIsItsBuffer) {
    std::string a = make_file("a.txt", "one\n");
    std::string script = make_file("reads.rc", ("find-file \"" + a + "\"\nname-buffer \"mine\"\n").c_str());
    run({"@" + script, dir.path() + "/./a.txt"});
    EXPECT_STREQ(current_buffer->name, "mine");
    EXPECT_EQ(buffer_text(), "one\n");
    for (Buffer* x = buffer_list_head; x; x = x->next) EXPECT_STRNE(x->name, "a.txt");
}

TEST_F(StartupTest, KeyOptionGivesTheFollowingFilesCrypt) {
    std::string a = make_file("k1.txt", "");
    std::string b = make_file("k2.txt", "");
    std::string c = make_file("k3.txt", "");
    std::string key_argument = "-ksecret";
    run({a, key_argument, b, c});
    // Slots are filled by file name, so the checks don't depend on the order of the buffer list. A
    // slot left null means the file got no buffer.
    Buffer* buffers[3] = {};
    for (Buffer* x = buffer_list_head; x; x = x->next)
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(x->file_name, (i == 0 ? a : i == 1 ? b : c).c_str()) == 0) buffers[i] = x;
    ASSERT_TRUE(buffers[0] && buffers[1] && buffers[2]);
    EXPECT_FALSE(buffers[0]->modes & MODE_CRYPT);
    EXPECT_TRUE(buffers[1]->modes & MODE_CRYPT);
    EXPECT_TRUE(buffers[2]->modes & MODE_CRYPT);
    EXPECT_STREQ(buffers[1]->encryption_key, buffers[2]->encryption_key);
    EXPECT_STRNE(buffers[1]->encryption_key, "secret");  // kept enciphered
    // The key does not stay readable in the program's arguments.
    EXPECT_EQ(std::string(last_args[2].c_str()).find("secret"), std::string::npos);
}

TEST_F(StartupTest, GotoAndSearchOptions) {
    std::string a = make_file("goto.txt", "one\ntwo\nthree\n");
    run({"-g2", a});
    // Line numbers on the command line count from 1, while point() counts from 0, so -g2 gives row
    // 1.
    EXPECT_EQ(point(), (std::pair{1, 0}));
    reset_editor();
    run({"-g0", a});
    EXPECT_EQ(message(), "[Bogus goto argument]");
    reset_editor();
    run({"-g9", a});
    EXPECT_EQ(point(), (std::pair{3, 0}));  // beyond the last line: the end of the buffer
    reset_editor();
    run({"-sthr", a});
    // The search leaves point behind the match: "thr" covers offsets 0 to 2 of row 2, so point is
    // at offset 3.
    EXPECT_EQ(point(), (std::pair{2, 3}));
    reset_editor();
    run({"-g2", "-sx", a});
    EXPECT_EQ(message(), "[Can not search and goto at the same time!]");
}

TEST_F(StartupTest, GotoLinesBeyond16Bits) {
    std::string text;
    for (int i = 1; i <= 100000; ++i) text += std::to_string(i) + "\n";
    std::string a = make_file("long.txt", text.c_str());
    for (int line : {70000, 40000, 65537}) {
        run({"-g" + std::to_string(line), a});
        EXPECT_EQ(point(), (std::pair{line - 1, 0}));
        EXPECT_NE(message(), "[Bogus goto argument]");
        reset_editor();
    }
    run({"-g-40000", a});
    EXPECT_EQ(message(), "[Bogus goto argument]");
}

TEST_F(StartupTest, RestrictedAndIgnoredOptions) {
    run({"-", "-x", "-R"});
    EXPECT_TRUE(restricted);
    EXPECT_STREQ(current_buffer->name, "main");
}

// Past "--" every argument is a file to edit, whatever it begins with, so that
// "quelm -- *" edits a tree's files even when their names look like options.
TEST_F(StartupTest, AfterTwoDashesEveryArgumentIsAFile) {
    std::string script = make_file("s.rc", "set %ran yes\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // the buffers' file names, sorted
        bool view;
    } cases[] = {
        {{"--"}, {}, false},
        {{"--", "-kx"}, {"-kx"}, false},
        {{"--", "@" + script}, {"@" + script}, false},
        {{"--", "--"}, {"--"}, false},
        {{"--", "-r", "-e", "-"}, {"-", "-e", "-r"}, false},
        {{"-v", "--", "-e", "plain"}, {"-e", "plain"}, true},  // an option before it counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        start_test_editor();
        reset_editor();
        run(c.args);
        std::vector<std::string> files;
        for (Buffer* b = buffer_list_head; b; b = b->next) {
            if (!b->file_name[0]) continue;
            files.push_back(b->file_name);
            EXPECT_FALSE(b->modes & MODE_CRYPT) << b->file_name;
            EXPECT_EQ(bool(b->modes & MODE_VIEW), c.view) << b->file_name;
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        EXPECT_FALSE(restricted);
        EXPECT_STREQ(user_variable_value("ran"), "ERROR");
    }
}

TEST_F(StartupTest, AnOverlongFileNameIsRefusedNotCut) {
    run({std::string(FILE_NAME_SIZE + 10, 'a')});
    EXPECT_STREQ(current_buffer->name, "main");
    EXPECT_EQ(buffer_list_head->next->next, nullptr);  // "[List]" and "main" only
}

// What the start-up had to say is on the message line once the first screen is up:
// the first repaint comes after it and must not wipe it.
TEST_F(StartupTest, StartUpMessagesOutliveTheFirstRepaint) {
    std::string two = make_file("two_lines.txt", "one\ntwo\n");
    std::string script = make_file("says.rc", "write-message \"from the start-up file\"\n");
    std::string missing = dir.file("missing.txt");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{two}, "[Read 2 lines]"},
        {{missing}, "[New file]"},
        {{dir.path()}, "Cannot read file: Is a directory"},
        {{"-snowhere", two}, "Not found"},
        {{"@" + script}, "from the start-up file"},
    };
    for (const Case& c : cases) {
        start_test_editor();
        run(c.args);
        EXPECT_FALSE(full_redraw_pending) << c.message;
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(host::fake().row_text(terminal.last_row - 1).substr(0, 14), "== QuelmWrite ") << c.message;
    }
}

}  // namespace
