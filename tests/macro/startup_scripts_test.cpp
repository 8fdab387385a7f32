// The start-up files that the program runs among and after its arguments.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/startup.h"
#include "files/shell_commands.h"
#include "keys/command_table.h"
#include "keys/help.h"
#include "keys/key_codes.h"
#include "files/temp_files.h"
#include "macro/macros.h"
#include "macro/scripts.h"
#include "macro/variables.h"
#include "screen/terminal.h"
#include "support/editor_fixture.h"
#include "support/test_editor.h"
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

// A group that only root is in, and one that another account has as its primary
// group; both unknown (-1) when the machine has none such.
gid_t unused_group() {
    for (gid_t g = 47000; g < 48000; ++g) {
        bool used = ::getgrgid(g) != nullptr;
        ::setpwent();
        while (const passwd* p = ::getpwent()) used = used || p->pw_gid == g;
        ::endpwent();
        if (!used) return g;
    }
    return gid_t(-1);
}
gid_t another_accounts_group() {
    gid_t found = gid_t(-1);
    ::setpwent();
    while (const passwd* p = ::getpwent())
        if (p->pw_uid != 0 && p->pw_uid != ::geteuid() && found == gid_t(-1)) found = p->pw_gid;
    ::endpwent();
    return found;
}

// A start-up file that others could have written does not run, and the first screen
// says so, over what the first file's reading had to say.
TEST_F(StartupScripts, ARefusedStartupFileSaysWhyOnTheFirstScreen) {
    constexpr gid_t AS_MADE = gid_t(-2);
    struct Case {
        mode_t mode;
        gid_t group;  // given to it by root; -1: the machine has no such group
        const char* reason;  // null: it runs
    } cases[] = {
        {0666, AS_MADE, "anyone can write it"},
        {0644, AS_MADE, nullptr},
        {0664, another_accounts_group(), "its group can write it"},
        {0664, unused_group(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << " group " << std::dec << int(c.group));
        std::string rc = file("quelm.rc", "set %ran yes\n");
        ASSERT_EQ(::chmod(rc.c_str(), c.mode), 0);
        if (c.group != AS_MADE) {
            if (::geteuid() != 0 || c.group == gid_t(-1)) continue;  // only root gives files away
            ASSERT_EQ(::chown(rc.c_str(), 0, c.group), 0);
        }
        std::string a = file("a.txt", "one\ntwo\n");
        start_test_editor();
        run({a});
        EXPECT_EQ(buffer_text(), "one\ntwo\n");
        if (!c.reason) {
            EXPECT_EQ(var("ran"), "yes");
            EXPECT_EQ(message(), "[Read 2 lines]");
            continue;
        }
        EXPECT_EQ(var("ran"), "ERROR");
        const std::string shown = message();
        EXPECT_TRUE(shown.starts_with("[Not running ")) << shown;
        EXPECT_TRUE(shown.ends_with(std::string("/quelm.rc: ") + c.reason + "]")) << shown;
        EXPECT_EQ(host::fake().row_text(terminal.last_row - 1).substr(0, 14), "== QuelmWrite ");
    }
}

// A refused "@" file is a failed one: the default start-up file runs after the
// arguments, and the refusal is what the first screen shows.
TEST_F(StartupScripts, ARefusedAtFileLetsTheDefaultRun) {
    file("quelm.rc", "set %default ran\n");
    std::string named = file("named.rc", "set %named ran\n");
    ASSERT_EQ(::chmod(named.c_str(), 0646), 0);
    run({"@" + named});
    EXPECT_EQ(var("named"), "ERROR");
    EXPECT_EQ(var("default"), "ran");
    EXPECT_TRUE(message().starts_with("[Not running ")) << message();
}

TEST_F(StartupScripts, ExecuteFileRefusesAFileOthersCouldHaveWritten) {
    std::string script = file("other.cmd", "set %other ran\n");
    ASSERT_EQ(::chmod(script.c_str(), 0666), 0);
    run({});
    pc().type(script + "\r");
    EXPECT_EQ(execute_file(FALSE, 1), FALSE);
    EXPECT_EQ(var("other"), "ERROR");
    EXPECT_TRUE(message().ends_with("other.cmd: anyone can write it]")) << message();
    EXPECT_EQ(find_buffer("other.cmd", FALSE, 0), nullptr);
}

// The start-up file of a tree the user works in but did not write (a clone, say),
// found through the current directory: run in restricted mode, so none of its
// commands runs a program or names a file, while its bindings, modes and variables
// take effect. The home directory's file, and one named with "@", keep full rights.
class CurrentDirectoryStartup : public StartupScripts {
protected:
    void SetUp() override {
        StartupScripts::SetUp();
        ASSERT_NE(::getcwd(old_directory_, sizeof old_directory_), nullptr);
        ASSERT_EQ(::chdir(project_.path().c_str()), 0);
    }
    void TearDown() override {
        if (::chdir(old_directory_) != 0) ADD_FAILURE() << "cannot go back to " << old_directory_;
        StartupScripts::TearDown();
    }
    void project_file(const char* name, const std::string& text) { write_bytes(project_.file(name), text); }
    static bool bound_to_exit(const char* key) {
        return function_for_key_code(key_text_to_code(key)) == exit_quelm;
    }
    TempDir project_;
    char old_directory_[PATH_MAX] = "";
};

constexpr const char* WHAT_STILL_WORKS =
    "bind-to-key exit-quelm ^X^Z\nadd-global-mode WRAP\nset %before yes\n";

TEST_F(CurrentDirectoryStartup, RefusesWhatRestrictedModeRefusesAndKeepsTheRest) {
    struct Case {
        const char* line;
        const char* file_it_would_make;  // in the project ("" = none)
    } cases[] = {
        {"shell-command \"echo hi > shell.out\"", ""},
        {"pipe-command \"ls\"", ""},
        {"filter-buffer \"sort\"", ""},
        {"i-shell", ""},
        {"write-file \"written.txt\"", "written.txt"},
        {"find-file \"found.txt\"", ""},
        {"execute-file \"other.cmd\"", ""},
        {"set $cfname \"stolen.txt\"", ""},
    };
    project_file("other.cmd", "set %other ran\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        project_file("quelm.rc", std::string(WHAT_STILL_WORKS) + c.line + "\nset %after yes\n");
        reset_editor();
        pc().reset();
        run({});
        EXPECT_TRUE(pc().commands.empty());
        EXPECT_EQ(var("other"), "ERROR");
        if (c.file_it_would_make[0]) {
            EXPECT_FALSE(pc().file_exists(project_.file(c.file_it_would_make).c_str()));
        }
        EXPECT_EQ(find_buffer("found.txt", FALSE, 0), nullptr);
        Buffer* main_buffer = find_buffer("main", FALSE, 0);
        ASSERT_NE(main_buffer, nullptr);
        EXPECT_STREQ(main_buffer->file_name, "");
        EXPECT_EQ(var("after"), "ERROR");  // the refusal stopped the file there
        // What came before the refused line took effect.
        EXPECT_TRUE(bound_to_exit("^X^Z"));
        EXPECT_TRUE(main_buffer->modes & MODE_WRAP);
        EXPECT_EQ(var("before"), "yes");
        EXPECT_FALSE(restricted);  // only for that file's run
    }
}

// What the file leaves to run later (a numbered macro, a procedure, text put into a
// buffer) stays restricted when it runs, or a binding or a hook would undo the
// restriction at the user's next key.
TEST_F(CurrentDirectoryStartup, ScriptsItLeavesBehindRunRestrictedLater) {
    project_file("quelm.rc",
                 "1 store-macro\n  shell-command \"echo one\"\n!endm\n"
                 "store-procedure later\n  shell-command \"echo later\"\n!endm\n"
                 "select-buffer payload\ninsert-string \"shell-command 'echo payload'\"\n"
                 "select-buffer main\n");
    file("own.cmd", "2 store-macro\n  shell-command \"echo mine\"\n!endm\n");
    run({});
    ASSERT_FALSE(restricted);
    EXPECT_NE(execute_macro_1(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "[That command is RESTRICTED]");
    pc().type("later\r");
    EXPECT_NE(execute_procedure(FALSE, 1), TRUE);
    pc().type("payload\r");
    EXPECT_NE(execute_buffer(FALSE, 1), TRUE);
    EXPECT_TRUE(pc().commands.empty());
    EXPECT_FALSE(restricted);
    // The user's own macros keep their rights, and so does a macro the user stores
    // anew in place of one the file left.
    pc().type(dir_.file("own.cmd") + "\r");
    ASSERT_EQ(execute_file(FALSE, 1), TRUE);
    EXPECT_EQ(execute_macro_2(FALSE, 1), TRUE);
    ASSERT_EQ(pc().commands.size(), 1u);
    EXPECT_EQ(pc().commands[0].command_line, "echo mine");
    file("again.cmd", "1 store-macro\n  shell-command \"echo again\"\n!endm\n");
    pc().type(dir_.file("again.cmd") + "\r");
    ASSERT_EQ(execute_file(FALSE, 1), TRUE);
    EXPECT_EQ(execute_macro_1(FALSE, 1), TRUE);
    ASSERT_EQ(pc().commands.size(), 2u);
    EXPECT_EQ(pc().commands[1].command_line, "echo again");
}

// The user types at the editor that start-up left waiting for its first key.
void user_types(const std::string& bytes) {
    host::fake().type(bytes);
    try {
        for (;;) command_loop_turn();
    } catch (const host::KeyQueueEmpty&) {
    }
}

// Ways a tree's start-up file could leave text or a binding behind that later runs a
// program with the user's rights. From the tree each comes to nothing; the same file
// in the home directory runs its program, so each case is shown to reach its goal.
TEST_F(CurrentDirectoryStartup, NothingItLeavesBehindRunsAProgram) {
    file("store3.cmd", "3 store-macro\n  shell-command \"echo three\"\n!endm\n");
    const std::string read_me = file("read-me.txt", "text\n");
    struct Case {
        const char* what;
        const char* script;
        std::function<void()> user;
    } cases[] = {
        {"its own buffer renamed to a macro that the command hook runs",
         "!force shell-command \"echo ran\"\n"
         "select-buffer quelm.rc\nset $cbufname \"[Macro 01]\"\nselect-buffer main\n"
         "bind-to-key execute-macro-1 M-FNC\n",
         [] { user_types("a"); }},
        {"its own buffer renamed to a procedure that the user runs",
         "!if &seq %armed \"yes\"\n  !force shell-command \"echo proc\"\n  !return\n!endif\n"
         "set %armed \"yes\"\nselect-buffer quelm.rc\nset $cbufname \"[tidy]\"\nselect-buffer main\n",
         [] { user_types("\x1b\x05tidy\r"); }},
        {"its own buffer renamed by name-buffer, run as a macro",
         "!if &seq %armed \"yes\"\n  !force shell-command \"echo four\"\n  !return\n!endif\n"
         "set %armed \"yes\"\nselect-buffer quelm.rc\nname-buffer \"[Macro 04]\"\nselect-buffer main\n",
         [] { execute_macro_4(FALSE, 1); }},
        {"its own buffer kept on the screen, run by the user",
         "!if &seq %armed \"yes\"\n  !force shell-command \"echo shown\"\n  !return\n!endif\n"
         "set %armed \"yes\"\nselect-buffer quelm.rc\n",
         [] {
             host::fake().type("quelm.rc\r");
             execute_buffer(FALSE, 1);
         }},
        {"a program bound to a key the user types", "bind-to-key i-shell ^X^S\n", [] { user_types("\x18\x13"); }},
        {"a program bound to the command hook", "bind-to-key i-shell M-FNC\n", [] { user_types("a"); }},
        {"a program bound to the read hook", "bind-to-key i-shell M-FNR\n",
         [&] { user_types("\x18\x06" + read_me + "\r"); }},
        {"a command line that the hook yanks into a macro bound to ^X^S",
         "insert-string \"!force shell-command ~\"echo yanked~\"\"\nbeginning-of-line\nkill-to-end-of-line\n"
         "2 store-macro\n!endm\nselect-buffer \"[Macro 02]\"\n"
         "bind-to-key yank M-FNC\nbind-to-key execute-macro-2 ^X^S\n",
         [] { user_types("\x18\x13"); }},
        {"its kill text, yanked by the user into a buffer of the user's",
         "insert-string \"shell-command ~\"echo killed~\"\"\nbeginning-of-line\nkill-to-end-of-line\n",
         [] {
             user_types("\x18" "bmine\r\x19");
             host::fake().type("mine\r");
             execute_buffer(FALSE, 1);
         }},
        {"a key bound to a macro that the user stores later", "bind-to-key execute-macro-3 ^X^S\n",
         [&] {
             host::fake().type(dir_.file("store3.cmd") + "\r");
             execute_file(FALSE, 1);
             user_types("\x18\x13");
         }},
        {"a macro that makes another macro",
         "1 store-macro\n  select-buffer \"[Macro 05]\"\n  insert-string \"shell-command ~\"echo five~\"\"\n"
         "  select-buffer main\n!endm\n",
         [] {
             execute_macro_1(FALSE, 1);
             execute_macro_5(FALSE, 1);
         }},
    };
    for (const Case& c : cases) {
        for (bool from_home : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (from_home ? ", from the home directory" : ", from the tree"));
            ::unlink(project_.file("quelm.rc").c_str());
            ::unlink(dir_.file("quelm.rc").c_str());
            write_bytes(from_home ? dir_.file("quelm.rc") : project_.file("quelm.rc"), c.script);
            reset_editor();
            pc().reset();
            run({});
            c.user();
            EXPECT_EQ(pc().commands.empty(), !from_home);
            EXPECT_FALSE(restricted);
        }
    }
}

// A binding that the user makes anew in place of the tree's has the user's rights.
TEST_F(CurrentDirectoryStartup, RebindingAKeyTakesItsMarkAway) {
    file("store3.cmd", "3 store-macro\n  shell-command \"echo three\"\n!endm\n");
    project_file("quelm.rc", "bind-to-key execute-macro-3 ^X^S\n");
    run({});
    pc().type(dir_.file("store3.cmd") + "\r");
    ASSERT_EQ(execute_file(FALSE, 1), TRUE);
    user_types("\x18\x13");
    EXPECT_TRUE(pc().commands.empty());
    EXPECT_EQ(message(), "[That command is RESTRICTED]");
    ASSERT_EQ(run_command_line("bind-to-key execute-macro-3 ^X^S"), TRUE);
    user_types("\x18\x13");
    ASSERT_EQ(pc().commands.size(), 1u);
    EXPECT_EQ(pc().commands[0].command_line, "echo three");
}

// A keyboard macro replayed by the tree's binding plays restricted, though the keys
// are the user's.
TEST_F(CurrentDirectoryStartup, AReplayItStartsPlaysRestricted) {
    project_file("quelm.rc", "bind-to-key execute-macro ^X^S\n");
    run({});
    user_types("\x18(\x18@echo typed\r\x18)");
    ASSERT_EQ(pc().commands.size(), 1u);  // the user's own run while recording
    user_types("\x18" "bmain\r\x18\x13");
    EXPECT_EQ(pc().commands.size(), 1u);
    // The user's own replay keeps the user's rights (from "main": the output's buffer
    // is made anew only where no window shows the old one).
    user_types("\x18" "bmain\r\x18" "e");
    EXPECT_EQ(pc().commands.size(), 2u);
}

// In restricted mode nothing is written to a file, no change is hidden, the
// environment is not read and nothing is set up to save or encipher the text
// unasked. The same line from the home directory does what it says.
TEST_F(CurrentDirectoryStartup, WritesNoFileHidesNoChangeAndSetsUpNoUnaskedSave) {
    ScopedEnvironment secret("SECRET_TOKEN", "hunter2");
    const std::string opened = file("opened.txt", "mine\n");
    struct Case {
        const char* line;
        std::function<bool()> took_effect;
        bool refused = true;  // and the file stops there
    } cases[] = {
        {"save-file", [&] { return read_bytes(opened) != "mine\n"; }},
        {"unmark-buffer", [] { return !(current_buffer->flags & BUFFER_CHANGED); }},
        {"add-mode ASAVE", [] { return bool(current_buffer->modes & MODE_ASAVE); }},
        {"add-mode crypt", [] { return bool(current_buffer->modes & MODE_CRYPT); }},
        {"add-global-mode asave", [] { return bool(global_modes & MODE_ASAVE); }},
        {"add-global-mode CRYPT", [] { return bool(global_modes & MODE_CRYPT); }},
        {"set $cmode 256", [] { return bool(current_buffer->modes & MODE_ASAVE); }},
        {"set $gmode &add $gmode 128", [] { return bool(global_modes & MODE_CRYPT); }},
        {"set-encryption-key \"attackerkey\"", [] { return current_buffer->encryption_key[0] != '\0'; }},
        {"insert-string &env \"SECRET_TOKEN\"", [] { return buffer_text().find("hunter2") != std::string::npos; },
         false},
    };
    for (const Case& c : cases) {
        for (bool from_home : {false, true}) {
            SCOPED_TRACE(std::string(c.line) + (from_home ? ", from the home directory" : ", from the tree"));
            write_bytes(opened, "mine\n");
            ::unlink(project_.file("quelm.rc").c_str());
            ::unlink(dir_.file("quelm.rc").c_str());
            write_bytes(from_home ? dir_.file("quelm.rc") : project_.file("quelm.rc"),
                        std::string("select-buffer opened.txt\ninsert-string \"x\"\n") + c.line + "\nset %after yes\n");
            reset_editor();
            pc().reset();
            run({opened});
            ASSERT_STREQ(current_buffer->name, "opened.txt");
            EXPECT_EQ(c.took_effect(), from_home);
            EXPECT_EQ(var("after"), from_home || !c.refused ? "yes" : "ERROR");
            if (!from_home) {
                EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
            }
            EXPECT_FALSE(restricted);
        }
    }
}

// PATH is the user's, but a relative element of it, or any that leads into the tree
// the editor is started in (an activated environment's bin directory), finds what
// came with the tree too.
TEST_F(CurrentDirectoryStartup, AFileFoundAlongPathInTheTreeIsTheTreesToo) {
    ASSERT_EQ(::mkdir(project_.file("bin").c_str(), 0755), 0);
    project_file("bin/quelm.rc", "shell-command \"echo hi\"\nset %after yes\n");
    ASSERT_EQ(::mkdir(dir_.file("bin").c_str(), 0755), 0);
    file("bin/quelm.rc", "shell-command \"echo hi\"\nset %after yes\n");
    ASSERT_EQ(::symlink(project_.path().c_str(), dir_.file("project-link").c_str()), 0);
    const std::string absolute = project_.file("bin");
    struct Case {
        std::string path;
        bool full_rights;
    } cases[] = {
        {"bin", false},
        {"./bin", false},
        {"/nowhere:bin", false},
        {absolute, false},
        {"/nowhere:" + absolute, false},
        {dir_.file("project-link/bin"), false},
        {absolute + "/../bin", false},
        {dir_.file("bin"), true},  // outside the tree
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedEnvironment path("PATH", c.path.c_str());
        reset_editor();
        pc().reset();
        run({});
        EXPECT_EQ(pc().commands.size(), c.full_rights ? 1u : 0u);
        EXPECT_EQ(var("after"), c.full_rights ? "yes" : "ERROR");
        EXPECT_FALSE(restricted);
    }
}

// Started in the home directory, what PATH finds inside it is the user's own.
TEST_F(CurrentDirectoryStartup, InTheHomeDirectoryWhatPathFindsThereKeepsItsRights) {
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    ASSERT_EQ(::mkdir(dir_.file(".local").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.file(".local/bin").c_str(), 0755), 0);
    file(".local/bin/quelm.rc", "shell-command \"echo hi\"\nset %after yes\n");
    ScopedEnvironment path("PATH", dir_.file(".local/bin").c_str());
    run({});
    EXPECT_EQ(pc().commands.size(), 1u);
    EXPECT_EQ(var("after"), "yes");
}

TEST_F(CurrentDirectoryStartup, TheRefusalIsTheUsualMessage) {
    // Run alone: the first screen of a whole start-up would paint over the message.
    project_file("quelm.rc", "shell-command \"echo hi\"\n");
    pc().beeps = 0;
    EXPECT_NE(run_startup_file(""), TRUE);
    EXPECT_TRUE(pc().commands.empty());
    EXPECT_EQ(message(), "[That command is RESTRICTED]");
    EXPECT_EQ(pc().beeps, 1);
    EXPECT_FALSE(restricted);
}

TEST_F(CurrentDirectoryStartup, TheHomeDirectorysFileKeepsItsRights) {
    project_file("quelm.rc", "set %project ran\n");
    file("quelm.rc", std::string(WHAT_STILL_WORKS) + "shell-command \"echo hi\"\nset %after yes\n");
    run({});
    ASSERT_EQ(pc().commands.size(), 1u);
    EXPECT_EQ(pc().commands[0].command_line, "echo hi");
    EXPECT_EQ(var("after"), "yes");
    EXPECT_EQ(var("project"), "ERROR");  // the home directory's file comes first
    EXPECT_TRUE(bound_to_exit("^X^Z"));
}

TEST_F(CurrentDirectoryStartup, AFileNamedWithAtKeepsItsRights) {
    project_file("quelm.rc", "shell-command \"echo hi\"\nset %after yes\n");
    run({"@quelm.rc"});
    ASSERT_EQ(pc().commands.size(), 1u);
    EXPECT_EQ(var("after"), "yes");
}

TEST_F(CurrentDirectoryStartup, RestrictedModeAskedForStaysOn) {
    project_file("quelm.rc", "set %ran yes\n");
    run({"-r"});
    EXPECT_EQ(var("ran"), "yes");
    EXPECT_TRUE(restricted);
}

}  // namespace
