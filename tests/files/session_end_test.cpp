// The session's end from outside taken up while the editor is busy: at the safe points
// of its long loops, never in the middle of a save.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/startup.h"
#include "support/editor_fixture.h"
#include "support/scoped_environment.h"
#include "temp_files.h"

namespace {

constexpr int HANG_UP_STATUS = 129;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "line 1" to "line count", each ended by a line end.
std::string numbered(const char* word, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::string(word) + " " + std::to_string(i) + "\n";
    return text;
}

class SessionEnd : public EditorTest {
protected:
    TempDir dir;
    TempDir home;
    ScopedEnvironment home_variable{"HOME", home.path().c_str()};
    ScopedEnvironment path_variable{"PATH", nullptr};

    // The editor on the file, a start-up file of procedures given, the keys typed; as
    // the last key is read the session's end is asked for, to be taken up after that
    // many safe points. Gives the status the program ended with.
    int run(const std::string& file, const std::string& procedures, const std::string& keys,
            int safe_points_first) {
        std::vector<std::string> args{"quelm"};
        if (!procedures.empty()) {
            write_bytes(dir.file("start.rc"), procedures);
            args.push_back("@" + dir.file("start.rc"));
        }
        args.push_back(file);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        reset_editor();
        pc().type(keys);
        pc().session_end_status = HANG_UP_STATUS;
        pc().session_end_after_safe_points = safe_points_first;
        pc().safe_points_passed = 0;
        try {
            run_editor(int(argv.size()), argv.data());
        } catch (const host::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }

    std::vector<std::string> temporary_files() {
        std::vector<std::string> found;
        for (const std::string& name : dir.entries())
            if (name[0] == '.') found.push_back(name);
        return found;
    }
};

// Each long loop takes the end up at a safe point, as the text then stands: the copy
// shows the command under way, neither undone nor done to its end, and the text after
// it in the procedure never comes. Without the safe points each command would run to
// its end and the session would end only at the next key read.
TEST_F(SessionEnd, ALongCommandEndsAtASafePointWithTheTextAsItStands) {
    const int LINES = 1000;
    struct Case {
        const char* what;
        std::string procedure;  // run as "p"; empty: the keys alone
        std::string keys;       // after an X typed at the top of the file
        int safe_points_first;  // passed before the end is taken up
        std::function<void(const std::vector<std::string>&)> check;  // the copy's lines
    } cases[] = {
        {"a script that would loop long",
         "set %i 0\n!while &les %i 5000\ninsert-string x\nset %i &add %i 1\n!endwhile\n", "", 100,
         [](const std::vector<std::string>& copy) {
             ASSERT_EQ(copy.size(), size_t(LINES));
             const size_t xs = copy[0].find_first_not_of('x', 1) - 1;
             EXPECT_GT(xs, 0u);
             EXPECT_LT(xs, 5000u);
             EXPECT_EQ(copy[0], "X" + std::string(xs, 'x') + "line 1");
         }},
        {"a replace over every line", "", "\x1brline\x1bLINE\x1b", 300,
         [](const std::vector<std::string>& copy) {
             ASSERT_EQ(copy.size(), size_t(LINES));
             size_t replaced = 0;
             while (replaced < copy.size() && copy[replaced].find("LINE") != std::string::npos) ++replaced;
             EXPECT_GT(replaced, 1u);
             EXPECT_LT(replaced, size_t(LINES));
             EXPECT_EQ(copy[0], "XLINE 1");
             for (size_t i = 1; i < copy.size(); ++i)
                 EXPECT_EQ(copy[i], (i < replaced ? "LINE " : "line ") + std::to_string(i + 1));
         }},
        {"a keyboard macro replayed on every line", "", "\x0e\x01\x18(#\x0e\x01\x18)\x1b" "998\x18" "e", 100,
         [](const std::vector<std::string>& copy) {
             ASSERT_EQ(copy.size(), size_t(LINES));
             size_t marked = 1;
             while (marked < copy.size() && copy[marked][0] == '#') ++marked;
             EXPECT_GT(marked, 2u);
             EXPECT_LT(marked, size_t(LINES));
             EXPECT_EQ(copy[0], "Xline 1");
             for (size_t i = 1; i < copy.size(); ++i)
                 EXPECT_EQ(copy[i], (i < marked ? "#line " : "line ") + std::to_string(i + 1));
         }},
        {"a search that finds nothing", "search-forward nomatch\ninsert-string after\n", "", 5,
         [](const std::vector<std::string>& copy) {
             ASSERT_EQ(copy.size(), size_t(LINES));
             EXPECT_EQ(copy[0], "Xline 1");
         }},
        {"a pattern search that finds nothing", "add-mode magic\nsearch-forward q[0-9]q\ninsert-string after\n", "",
         5,
         [](const std::vector<std::string>& copy) {
             ASSERT_EQ(copy.size(), size_t(LINES));
             EXPECT_EQ(copy[0], "Xline 1");
         }},
        {"a kill of the whole buffer",
         "beginning-of-file\nset-mark\nend-of-file\nkill-region\ninsert-string after\n", "", 20,
         [](const std::vector<std::string>& copy) {
             // The lines from the top are gone, the rest whole.
             ASSERT_GT(copy.size(), 1u);
             ASSERT_LT(copy.size(), size_t(LINES - 1));
             const size_t gone = LINES - copy.size();
             for (size_t i = 0; i < copy.size(); ++i) EXPECT_EQ(copy[i], "line " + std::to_string(gone + i + 1));
         }},
        {"a yank of the whole buffer",
         "beginning-of-file\nset-mark\nend-of-file\ncopy-region\nyank\ninsert-string after\n", "", 50,
         [](std::vector<std::string> copy) {
             // The yanked lines come after the old ones, as far as they had gone in; the
             // next goes on the empty line after them.
             ASSERT_EQ(copy.back(), "");
             copy.pop_back();
             ASSERT_GT(copy.size(), size_t(LINES + 1));
             ASSERT_LT(copy.size(), size_t(2 * LINES));
             for (size_t i = 0; i < copy.size(); ++i) {
                 const size_t n = i % LINES + 1;
                 EXPECT_EQ(copy[i], (n == 1 ? "Xline " : "line ") + std::to_string(n));
             }
         }},
        {"an insert of a file of many blocks", "insert-file OTHER\ninsert-string after\n", "", 2,
         [](const std::vector<std::string>& copy) {
             // The lines of the blocks read so far, each whole, before the old text.
             size_t inserted = 0;
             while (inserted < copy.size() && copy[inserted].rfind("other ", 0) == 0) {
                 EXPECT_EQ(copy[inserted], "other " + std::to_string(inserted + 1));
                 ++inserted;
             }
             EXPECT_GT(inserted, 1000u);
             EXPECT_LT(inserted, 60000u);
             ASSERT_EQ(copy.size(), inserted + LINES);
             EXPECT_EQ(copy[inserted], "Xline 1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.file("f.txt");
        write_bytes(file, numbered("line", LINES));
        write_bytes(dir.file("other.txt"), numbered("other", 60000));  // several blocks
        std::string procedure = c.procedure;
        if (size_t at = procedure.find("OTHER"); at != std::string::npos) procedure.replace(at, 5, dir.file("other.txt"));
        std::string procedures = procedure.empty() ? "" : "store-procedure p\n" + procedure + "!endm\n";
        std::string keys = "X" + (c.procedure.empty() ? c.keys : std::string("\x1b\x05p\r"));
        EXPECT_EQ(run(file, procedures, keys, c.safe_points_first), HANG_UP_STATUS);
        EXPECT_EQ(pc().safe_points_passed, c.safe_points_first);
        const std::string copy = read_bytes(file + ".save");
        EXPECT_EQ(copy.find("after"), std::string::npos);
        c.check(lines_of(copy));
        EXPECT_EQ(read_bytes(file), numbered("line", LINES));
        for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
    }
}

// A session end asked for during a save waits for the save's end, whichever way the
// save is made and whether it succeeds or fails: the file then holds the new text or
// the old one, whole, no temporary file is left beside it, and the copies are written.
// The end comes before the save (as the last key is read) or in the middle of its
// writing to the disk; the blocks of a long save are safe points that must not end it.
TEST_F(SessionEnd, ASaveRunsToItsEndBeforeTheCopiesAreWritten) {
    const std::string old_text = numbered("line", 40000);  // several blocks
    const std::string new_text = "X" + old_text;
    for (bool in_place : {false, true}) {
        for (bool during_the_writing : {false, true}) {
            for (bool disk_full : {false, true}) {
                SCOPED_TRACE(std::string(in_place ? "in place" : "by rename") +
                             (during_the_writing ? ", asked during the writing" : ", asked before the save") +
                             (disk_full ? ", the disk full" : ""));
                const std::string file = dir.file("f.txt"), link = dir.file("g.txt");
                write_bytes(file, old_text);
                if (in_place) ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
                std::vector<std::string> args{"quelm", file};
                std::vector<char*> argv;
                for (auto& a : args) argv.push_back(a.data());
                reset_editor();
                pc().type("X\x18\x13");  // ^X^S
                pc().session_end_status = HANG_UP_STATUS;
                if (during_the_writing) pc().session_end_after_bytes_written = 100;
                else pc().session_end_after_safe_points = 0;
                if (disk_full) {
                    // Full for the save, but not for the copies.
                    pc().fail_write_after_bytes = 200000;
                    pc().fail_only_saves = true;
                }
                pc().safe_points_passed = 0;
                int status = -1;
                try {
                    run_editor(int(argv.size()), argv.data());
                } catch (const host::ProgramExit& e) {
                    status = e.status;
                }
                EXPECT_EQ(status, HANG_UP_STATUS);
                // Compared as truth values: the texts are long.
                EXPECT_TRUE(read_bytes(file) == (disk_full ? old_text : new_text));
                if (in_place) EXPECT_TRUE(read_bytes(link) == read_bytes(file));
                EXPECT_EQ(temporary_files(), std::vector<std::string>{});
                EXPECT_TRUE(read_bytes(file + ".save") == new_text);
                // The save went through safe points that had to wait (an in-place save
                // writes to the disk only in its commit, after its last block).
                if (!(in_place && during_the_writing)) EXPECT_GT(pc().safe_points_passed, 0);
                pc().fail_write_after_bytes = -1;
                pc().fail_only_saves = false;
                for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
            }
        }
    }
}

}  // namespace
