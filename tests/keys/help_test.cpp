#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "../files/temp_files.h"
#include "core/buffer_list.h"
#include "core/modes.h"
#include "core/window_layout.h"
#include "screen/message_line.h"
#include "files/file_commands.h"
#include "keys/help.h"
#include "support/editor_fixture.h"
#include "support/scoped_environment.h"

namespace {

// Each test works in a directory of its own, with HOME and PATH pointing into it.
class SearchPath : public EditorTest {
protected:
    // The order of these members matters: the paths are built from dir and the environment
    // settings from the paths, and members are initialized in the order they are declared.
    TempDir dir;
    std::string home = dir.file("home");
    std::string bin = dir.file("bin");
    std::string work = dir.file("work");
    ScopedEnvironment home_variable{"HOME", home.c_str()};
    ScopedEnvironment path_variable{"PATH", bin.c_str()};
    // Stays empty if SetUp stops before it has read the current directory; TearDown then fails to
    // change to it and reports that.
    char old_directory[PATH_MAX] = "";

    void SetUp() override {
        EditorTest::SetUp();
        for (const std::string& d : {home, bin, work}) ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        // Has to be read before the chdir below, or TearDown would have no way back.
        ASSERT_NE(::getcwd(old_directory, sizeof old_directory), nullptr);
        ASSERT_EQ(::chdir(work.c_str()), 0);
    }
    void TearDown() override {
        // Records the failure without returning, so that the fixture's own TearDown still runs.
        if (::chdir(old_directory) != 0) ADD_FAILURE() << "cannot go back to " << old_directory;
        EditorTest::TearDown();
    }
    static std::string found(const char* name, bool use_home) {
        const char* result = find_on_search_path(name, use_home);
        // A std::string must not be built from a null pointer, so a failed search gets a text of
        // its own.
        return result ? result : "(none)";
    }
    int window_count() {
        int n = 0;
        for_each_window([&](Window*) { ++n; });
        return n;
    }
};

TEST_F(SearchPath, CandidatesComeInTheirFixedOrder) {
    // Four entries: bin, an empty one, /opt/x and, after the last colon, another empty one. With
    // the home directory, the name as given and the five fixed places that makes eleven names.
    ScopedEnvironment path("PATH", (bin + "::/opt/x:").c_str());
    EXPECT_EQ(found("quelm.rc", true), "(none)");
    std::vector<std::string> expected = {
        home + "/quelm.rc", "quelm.rc",  // the home directory, the name as given
        bin + "/quelm.rc",  "quelm.rc", "/opt/x/quelm.rc", "quelm.rc",  // PATH; empty = here
        "/usr/local/share/quelm/quelm.rc", "/usr/bin/quelm.rc", "/bin/quelm.rc", "/quelm.rc", "quelm.rc",
    };
    EXPECT_EQ(pc().read_opens, expected);

    // Forgets the first search, so that front and size below describe the second one alone.
    pc().read_opens.clear();
    EXPECT_EQ(found("quelm.hlp", false), "(none)");
    EXPECT_EQ(pc().read_opens.front(), "quelm.hlp");  // no home directory
    EXPECT_EQ(pc().read_opens.size(), expected.size() - 1);
}

// PATH is split at ':'; an empty element, wherever it stands, is the current directory.
TEST_F(SearchPath, PathElementsAreSplitAtColonsAndAnEmptyOneIsHere) {
    struct Case {
        const char* path;
        std::vector<std::string> candidates;  // those that PATH gives
    };
    const Case cases[] = {
        {"/a", {"/a/quelm.hlp"}},
        {"/a:/b/c", {"/a/quelm.hlp", "/b/c/quelm.hlp"}},
        {":/a", {"quelm.hlp", "/a/quelm.hlp"}},
        {"/a:", {"/a/quelm.hlp", "quelm.hlp"}},
        {"/a::/b", {"/a/quelm.hlp", "quelm.hlp", "/b/quelm.hlp"}},
        {"", {"quelm.hlp"}},
        {"/a;/b", {"/a;/b/quelm.hlp"}},  // ';' is part of a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PATH=") + c.path);
        ScopedEnvironment path("PATH", c.path);
        pc().read_opens.clear();
        EXPECT_EQ(found("quelm.hlp", false), "(none)");
        // The name as given, then PATH's, then the five fixed places.
        ASSERT_EQ(pc().read_opens.size(), 1 + c.candidates.size() + 5);
        EXPECT_EQ(std::vector<std::string>(pc().read_opens.begin() + 1, pc().read_opens.end() - 5), c.candidates);
    }
}

TEST_F(SearchPath, TheFirstCandidateThatOpensIsTheOne) {
    write_bytes(home + "/quelm.rc", "home\n");
    write_bytes(work + "/quelm.rc", "here\n");
    write_bytes(bin + "/quelm.rc", "path\n");
    EXPECT_EQ(found("quelm.rc", true), home + "/quelm.rc");
    EXPECT_EQ(found("quelm.rc", false), "quelm.rc");

    // The name as given comes back as the caller's own text.
    const char* name = "quelm.rc";
    // Both sides are const char*, so this compares the pointers and not the texts.
    EXPECT_EQ(find_on_search_path(name, false), name);

    ::unlink((work + "/quelm.rc").c_str());
    EXPECT_EQ(found("quelm.rc", false), bin + "/quelm.rc");
    // The file in home still exists; it is passed over because HOME is no longer set. The variable
    // is therefore looked at on each call.
    ScopedEnvironment no_home("HOME", nullptr);
    EXPECT_EQ(found("quelm.rc", true), bin + "/quelm.rc");
}

TEST_F(SearchPath, WhatCannotBeOpenedIsPassedOverWithoutAMessage) {
    ASSERT_EQ(::mkdir((home + "/quelm.rc").c_str(), 0755), 0);  // a directory
    write_bytes(bin + "/quelm.rc", "\n");
    std::string long_home(5000, 'h');
    EXPECT_EQ(found("quelm.rc", true), bin + "/quelm.rc");
    {
        // The 5000 characters make a candidate longer than a path may be; it must be skipped like
        // a file that does not exist.
        ScopedEnvironment too_long("HOME", long_home.c_str());
        EXPECT_EQ(found("quelm.rc", true), bin + "/quelm.rc");
    }
    EXPECT_EQ(message(), "");
}

// The first file that opens is the one the user means: when it may not be run, none
// runs in its place, and the message says which file it is and why.
TEST_F(SearchPath, AFileToRunThatOthersCouldChangeEndsTheSearchSayingWhy) {
    write_bytes(work + "/quelm.rc", "\n");
    ASSERT_EQ(::chmod((work + "/quelm.rc").c_str(), 0666), 0);
    write_bytes(bin + "/quelm.rc", "\n");
    FoundScript where;
    EXPECT_EQ(find_on_search_path("quelm.rc", true, &where), nullptr);
    EXPECT_TRUE(where.refused);
    EXPECT_EQ(message(), "[Not running quelm.rc: anyone can write it]");
    EXPECT_EQ(pc().read_opens.back(), "quelm.rc");  // nothing tried after it

    erase_message_line();
    EXPECT_EQ(found("quelm.rc", false), "quelm.rc");  // only to be read: taken
    EXPECT_EQ(message(), "");
    ASSERT_EQ(::chmod((work + "/quelm.rc").c_str(), 0644), 0);
    EXPECT_EQ(find_on_search_path("quelm.rc", true, &where), std::string("quelm.rc"));
    EXPECT_FALSE(where.refused);
    EXPECT_EQ(message(), "");
}

// Whatever the name's length, the reason shows whole on the 79 columns of the message
// line; a name too long loses its start. Its characters are shown as they are.
TEST_F(SearchPath, TheRefusalsReasonAlwaysShowsAndTheNameGivesWay) {
    const std::string deep = home + "/" + std::string(60, 'd') + "/100%";
    ASSERT_EQ(::mkdir(deep.substr(0, deep.rfind('/')).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(deep.c_str(), 0777), 0);
    ScopedEnvironment deep_home("HOME", deep.c_str());
    write_bytes(deep + "/quelm.rc", "\n");
    EXPECT_EQ(found("quelm.rc", true), "(none)");
    const std::string shown = message();
    EXPECT_EQ(shown.size(), 79u);
    EXPECT_TRUE(shown.starts_with("[Not running ...")) << shown;
    EXPECT_TRUE(shown.ends_with("dd/100%/quelm.rc: others can write its directory]")) << shown;

    erase_message_line();
    ScopedEnvironment short_home("HOME", "100%%");  // in the current directory
    ASSERT_EQ(::mkdir((work + "/100%%").c_str(), 0755), 0);
    write_bytes(work + "/100%%/quelm.rc", "\n");
    ASSERT_EQ(::chmod((work + "/100%%/quelm.rc").c_str(), 0646), 0);
    EXPECT_EQ(found("quelm.rc", true), "(none)");
    EXPECT_EQ(message(), "[Not running 100%%/quelm.rc: anyone can write it]");
}

// A name found along PATH lies in the current directory's tree when the element is
// relative, or when the directory really is inside the current one, however PATH
// names it; the home directory as the current one is the exception.
TEST_F(SearchPath, WhatPathFindsInsideTheCurrentDirectoryIsTheTrees) {
    ASSERT_EQ(::mkdir((work + "/.venv").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work + "/.venv/bin").c_str(), 0755), 0);
    write_bytes(work + "/.venv/bin/script.cmd", "\n");
    write_bytes(bin + "/script.cmd", "\n");
    ASSERT_EQ(::symlink((work + "/.venv").c_str(), dir.file("venv-link").c_str()), 0);
    ASSERT_EQ(::mkdir((home + "/bin").c_str(), 0755), 0);
    write_bytes(home + "/bin/script.cmd", "\n");
    struct Case {
        const char* what;
        std::string path;
        std::string current_directory;
        bool in_current_directory;
    };
    const Case cases[] = {
        {"absolute, inside", work + "/.venv/bin", work, true},
        {"absolute with '..', inside", bin + "/../work/.venv/bin", work, true},
        {"relative", ".venv/bin", work, true},
        {"through a link into the current directory", dir.file("venv-link/bin"), work, true},
        {"outside", bin, work, false},
        {"inside, from a directory above", work + "/.venv/bin", dir.path(), true},
        {"the home directory is the current one", home + "/bin", home, false},
        {"relative, from the home directory", "bin", home, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chdir(c.current_directory.c_str()), 0);
        ScopedEnvironment path("PATH", c.path.c_str());
        ScopedEnvironment no_home("HOME", c.current_directory == home ? home.c_str() : dir.file("elsewhere").c_str());
        FoundScript where;
        const char* result = find_on_search_path("script.cmd", true, &where);
        ASSERT_NE(result, nullptr);
        EXPECT_NE(std::string(result), "script.cmd");  // found along PATH, not as given
        EXPECT_EQ(where.in_current_directory, c.in_current_directory) << result;
    }
}

class Help : public SearchPath {};

TEST_F(Help, ShowsTheHelpFileInAViewWindowOfItsOwn) {
    // Text in the first buffer, to show later that help leaves it alone.
    set_text("my text\n");
    write_bytes(bin + "/quelm.hlp", "Help text\nline two\n");
    EXPECT_EQ(help(FALSE, 1), TRUE);
    EXPECT_EQ(window_count(), 2);
    EXPECT_STREQ(current_buffer->name, "quelm.hlp");
    EXPECT_EQ(current_window->buffer, current_buffer);
    EXPECT_EQ(buffer_text(), "Help text\nline two\n");
    EXPECT_TRUE(current_buffer->modes & MODE_VIEW);
    EXPECT_TRUE(current_buffer->flags & BUFFER_INVISIBLE);
    EXPECT_EQ(buffer_text(find_buffer("main", FALSE, 0)), "my text\n");

    // Again: the same buffer, not read again, in one more window.
    Buffer* shown = current_buffer;
    // The file now differs from the buffer, so reading it again would show up in the text below.
    write_bytes(bin + "/quelm.hlp", "changed on disk\n");
    EXPECT_EQ(help(FALSE, 1), TRUE);
    EXPECT_EQ(window_count(), 3);
    EXPECT_EQ(current_buffer, shown);
    EXPECT_EQ(buffer_text(), "Help text\nline two\n");
}

TEST_F(Help, AHelpFileOnlyInTheHomeDirectoryIsNotOnline) {
    // help searches without the home directory, so this copy is not found, and no window is split
    // for it.
    write_bytes(home + "/quelm.hlp", "in home\n");
    EXPECT_EQ(help(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Help file is not online]");
    EXPECT_EQ(window_count(), 1);
    EXPECT_EQ(find_buffer("quelm.hlp", FALSE, 0), nullptr);
}

// Past the usual places, help is looked for where a build or an installation puts it.
TEST_F(Help, PastTheUsualPlacesHelpIsBesideTheProgramOrInItsShareDirectory) {
    struct Case {
        const char* program;                 // relative to the test's directory; "" = unknown
        std::vector<const char*> help_files;  // the copies of quelm.hlp there are
        const char* shown;                   // the file shown; null = none
    };
    const Case cases[] = {
        {"build/quelm", {"build/quelm.hlp"}, "build/quelm.hlp"},
        {"prefix/bin/quelm", {"prefix/share/quelm/quelm.hlp"}, "prefix/bin/../share/quelm/quelm.hlp"},
        {"prefix/bin/quelm", {"prefix/share/quelm/quelm.hlp", "prefix/bin/quelm.hlp"}, "prefix/bin/quelm.hlp"},
        {"prefix/bin/quelm", {"prefix/bin/quelm.hlp", "bin/quelm.hlp"}, "bin/quelm.hlp"},  // PATH first
        {"prefix/bin/quelm", {"prefix/share/quelm.hlp", "share/quelm/quelm.hlp"}, nullptr},
        {"", {"build/quelm.hlp"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " with " + c.help_files.front());
        start_test_editor();
        TempDir tree;
        for (const char* d : {"build", "bin", "prefix", "prefix/bin", "prefix/share", "prefix/share/quelm", "share",
                              "share/quelm"})
            ASSERT_EQ(::mkdir(tree.file(d).c_str(), 0755), 0);
        for (const char* f : c.help_files) write_bytes(tree.file(f), std::string("help in ") + f + "\n");
        pc().program_file = *c.program ? tree.file(c.program) : "";
        ScopedEnvironment path("PATH", tree.file("bin").c_str());

        int result = help(FALSE, 1);
        if (!c.shown) {
            EXPECT_EQ(result, FALSE);
            EXPECT_EQ(message(), "[Help file is not online]");
            continue;
        }
        ASSERT_EQ(result, TRUE);
        EXPECT_EQ(current_buffer->file_name, tree.file(c.shown));
        EXPECT_EQ(buffer_text().rfind("help in ", 0), 0u);
        EXPECT_TRUE(current_buffer->modes & MODE_VIEW);
    }
}

TEST_F(Help, TheProgramsPlacesComeAfterEveryOtherAndOnlyForHelp) {
    pc().program_file = dir.file("prefix/bin/quelm");
    EXPECT_EQ(help(FALSE, 1), FALSE);
    ASSERT_GE(pc().read_opens.size(), 2u);
    const std::vector<std::string> last(pc().read_opens.end() - 2, pc().read_opens.end());
    EXPECT_EQ(last, (std::vector<std::string>{dir.file("prefix/bin/quelm.hlp"),
                                              dir.file("prefix/bin/../share/quelm/quelm.hlp")}));

    // The start-up file is not looked for there.
    pc().read_opens.clear();
    EXPECT_EQ(found("quelm.rc", true), "(none)");
    for (const std::string& candidate : pc().read_opens) EXPECT_EQ(candidate.find("prefix"), std::string::npos);
}

TEST_F(Help, AWindowTooSmallToSplitFailsWithTheSplitsMessage) {
    // The file can be found, so the split is the one step left to fail.
    write_bytes(work + "/quelm.hlp", "help\n");
    while (current_window->rows >= 3) ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    int windows = window_count();
    EXPECT_EQ(help(FALSE, 1), FALSE);
    // rfind with position 0 tests whether the message starts with this text.
    EXPECT_EQ(message().rfind("Cannot split a ", 0), 0u);
    EXPECT_EQ(window_count(), windows);
    EXPECT_EQ(find_buffer("quelm.hlp", FALSE, 0), nullptr);
}

TEST_F(Help, AHelpFileTheUserIsEditingStaysAnOrdinaryBuffer) {
    write_bytes(work + "/quelm.hlp", "draft\n");
    // Opens the file as the user would, before help is called. help then finds a buffer of that
    // name and shows it as it is; view mode and the invisible flag are for a buffer that help read
    // itself.
    ASSERT_EQ(get_file_buffer("quelm.hlp"), TRUE);
    Buffer* edited = current_buffer;
    edited->flags |= BUFFER_CHANGED;
    ASSERT_EQ(switch_to_buffer(find_buffer("main", FALSE, 0)), TRUE);

    EXPECT_EQ(help(FALSE, 1), TRUE);
    EXPECT_EQ(current_buffer, edited);
    EXPECT_FALSE(edited->flags & BUFFER_INVISIBLE);
    EXPECT_FALSE(edited->modes & MODE_VIEW);
    EXPECT_EQ(any_buffer_changed(), TRUE);  // still asked about at exit
}

}  // namespace
