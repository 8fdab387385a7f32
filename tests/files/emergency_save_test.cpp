// The changed buffers kept when the session ends from outside.
#include "files/emergency_save.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer_list.h"
#include "core/modes.h"
#include "core/startup.h"
#include "files/cipher.h"
#include "files/file_commands.h"
#include "support/editor_fixture.h"
#include "support/scoped_environment.h"
#include "temp_files.h"

namespace {

class EmergencySave : public EditorTest {
protected:
    TempDir dir;
    TempDir home;
    ScopedEnvironment home_variable{"HOME", home.path().c_str()};
    ScopedEnvironment path_variable{"PATH", nullptr};

    // A changed buffer holding text, with a file name when one is given.
    Buffer* changed(const char* name, const std::string& text, const std::string& file_name = "") {
        Buffer* b = find_buffer(name, TRUE, 0);
        Buffer* kept = current_buffer;
        current_buffer = b;
        set_text(text);
        current_buffer = kept;
        std::strcpy(b->file_name, file_name.c_str());
        b->flags |= BUFFER_CHANGED;
        return b;
    }
    // Keeps the changed buffers; gives the notes left for the user.
    std::string kept_note() {
        pc().note.clear();
        keep_changed_buffers();
        return pc().note;
    }
    // Runs the program with the arguments and the typed keys; the session then ends
    // from outside with the status. Gives the status the program ended with.
    int run_until_session_ends(std::vector<std::string> args, const std::string& keys, int status) {
        args.insert(args.begin(), "quelm");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        reset_editor();
        pc().type(keys);
        pc().session_end_status = status;
        try {
            run_editor(int(argv.size()), argv.data());
        } catch (const host::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }
};

// Two changed files, one of them CRYPT, and a buffer without a file name, as a
// hang-up finds them: each is kept beside its file or in the home directory, 0600,
// never over a file that exists; the files themselves are left as they were.
TEST_F(EmergencySave, AHangUpKeepsEveryChangedBuffer) {
    std::string notes = dir.file("notes.txt"), secret = dir.file("secret.txt");
    write_bytes(notes, "one\ntwo\n");
    write_bytes(notes + ".save", "an older save\n");
    write_bytes(secret, "");
    // notes.txt shown first: X typed into it; then the CRYPT file (empty, so read
    // with its key), text typed; then a buffer of no file, text typed.
    std::string keys = "X\x18xhidden text\x18" "bscratch\rdraft";
    EXPECT_EQ(run_until_session_ends({notes, "-ksecret", secret}, keys, 129), 129);

    EXPECT_EQ(read_bytes(notes), "one\ntwo\n");
    EXPECT_EQ(read_bytes(notes + ".save"), "an older save\n");
    EXPECT_EQ(read_bytes(notes + ".save.1"), "Xone\ntwo\n");
    EXPECT_EQ(permission_bits(notes + ".save.1"), 0600u);

    EXPECT_EQ(read_bytes(secret), "");
    std::string enciphered = read_bytes(secret + ".save");
    EXPECT_EQ(enciphered.size(), std::string("hidden text\n").size());
    EXPECT_NE(enciphered, "hidden text\n");
    EXPECT_EQ(permission_bits(secret + ".save"), 0600u);
    EXPECT_EQ(deciphered(secret + ".save", "secret"), "hidden text\n");

    EXPECT_EQ(read_bytes(home.file("quelm-scratch.save")), "draft\n");
    EXPECT_EQ(permission_bits(home.file("quelm-scratch.save")), 0600u);
    std::vector<std::string> in_home = home.entries();
    EXPECT_EQ(in_home, std::vector<std::string>{"quelm-scratch.save"});  // main was unchanged

    EXPECT_EQ(pc().note, "quelm: notes.txt saved to " + notes + ".save.1\n" +
                             "quelm: scratch saved to " + home.file("quelm-scratch.save") + "\n" +
                             "quelm: secret.txt saved to " + secret + ".save\n");
}

TEST_F(EmergencySave, TheEndOfInputKeepsThemTooAndEndsWithStatusOne) {
    EXPECT_EQ(run_until_session_ends({}, "typed", 1), 1);
    EXPECT_EQ(read_bytes(home.file("quelm-main.save")), "typed\n");
    EXPECT_EQ(pc().note, "quelm: main saved to " + home.file("quelm-main.save") + "\n");
}

// A copy has the line ends its buffer would be saved with: CR LF for a file read
// with them (a CR inside a line kept as it is), LF otherwise.
TEST_F(EmergencySave, ACopyKeepsTheLineEndsOfItsFile) {
    struct Case {
        const char* on_disk;
        const char* typed;
        const char* kept;
    } cases[] = {
        {"dos one\r\ndos two\r\n", "X", "Xdos one\r\ndos two\r\n"},
        {"a\rb\r\nlast", "Y", "Ya\rb\r\nlast\r\n"},
        {"unix\nfile\n", "Z", "Zunix\nfile\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on_disk);
        std::string file = dir.file("f.txt");
        write_bytes(file, c.on_disk);
        EXPECT_EQ(run_until_session_ends({file}, c.typed, 129), 129);
        EXPECT_EQ(read_bytes(file + ".save"), c.kept);
        EXPECT_EQ(read_bytes(file), c.on_disk);
        for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
    }
}

TEST_F(EmergencySave, NothingChangedWritesNothing) {
    changed("list", "not changed\n", dir.file("list.txt"))->flags &= uint8_t(~BUFFER_CHANGED);
    changed("[macro]", "invisible\n")->flags |= BUFFER_INVISIBLE;
    EXPECT_EQ(kept_note(), "");
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_TRUE(home.entries().empty());
}

TEST_F(EmergencySave, WhereABufferGoes) {
    struct Case {
        const char* why;
        std::string file_name;               // of the buffer, in dir ("" = none)
        std::vector<std::string> existing;   // files there beforehand
        const char* buffer_name;
        std::string expected;                // the file made
    } cases[] = {
        {"beside its file", "a.txt", {"dir/a.txt"}, "a.txt", "dir/a.txt.save"},
        {"a new file", "new.txt", {}, "new.txt", "dir/new.txt.save"},
        {"the next free number", "a.txt", {"dir/a.txt", "dir/a.txt.save", "dir/a.txt.save.1"}, "a.txt",
         "dir/a.txt.save.2"},
        {"no file name", "", {}, "notes", "home/quelm-notes.save"},
        {"a directory that is missing", "gone/a.txt", {}, "a.txt", "home/quelm-a.txt.save"},
        {"a '/' in the buffer name", "", {}, "x/y", "home/quelm-x_y.save"},
        {"the home name taken", "", {"home/quelm-n.save"}, "n", "home/quelm-n.save.1"},
    };
    // "dir/NAME" and "home/NAME" name files in the two directories.
    auto path = [&](const std::string& place) {
        return place.substr(0, 4) == "dir/" ? dir.file(place.substr(4)) : home.file(place.substr(5));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const std::string& e : c.existing) write_bytes(path(e), "there before\n");
        Buffer* b = changed(c.buffer_name, "line 1\nline 2\n", c.file_name.empty() ? "" : dir.file(c.file_name));
        std::string note = kept_note();
        std::string expected = path(c.expected);
        EXPECT_EQ(note, std::string("quelm: ") + c.buffer_name + " saved to " + expected + "\n");
        EXPECT_EQ(read_bytes(expected), "line 1\nline 2\n");
        EXPECT_EQ(permission_bits(expected), 0600u);
        for (const std::string& e : c.existing) EXPECT_EQ(read_bytes(path(e)), "there before\n") << e;
        b->flags &= uint8_t(~BUFFER_CHANGED);
        ASSERT_EQ(discard_buffer(b), TRUE);
        for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
        for (const std::string& name : home.entries()) ::unlink(home.file(name).c_str());
    }
}

// The note goes to the terminal: a name that holds escape sequences or a line end
// must not act on it, nor make a line of its own.
TEST_F(EmergencySave, TheNoteShowsNamesAsText) {
    const std::string hostile = "\x1b[41mX\x1b[2J";
    changed(hostile.c_str(), "kept\n", dir.file(hostile));
    changed("a\nb", "also kept\n");
    EXPECT_EQ(kept_note(), "quelm: ^[[41mX^[[2J saved to " + dir.file("^[[41mX^[[2J.save") +
                                          "\nquelm: a^Jb saved to " + home.file("quelm-a^Jb.save") + "\n");
    // The files themselves have the names as they are.
    EXPECT_EQ(read_bytes(dir.file(hostile + ".save")), "kept\n");
    EXPECT_EQ(read_bytes(home.file("quelm-a\nb.save")), "also kept\n");
}

TEST_F(EmergencySave, NeverOntoAnotherBuffersFile) {
    // b's file does not exist yet, so only its name tells that a.txt.save is taken.
    changed("a.txt", "from a\n", dir.file("a.txt"));
    changed("b", "from b\n", dir.file("a.txt.save"));
    keep_changed_buffers();
    EXPECT_EQ(read_bytes(dir.file("a.txt.save.1")), "from a\n");
    EXPECT_EQ(read_bytes(dir.file("a.txt.save.save")), "from b\n");
    EXPECT_FALSE(pc().file_exists(dir.file("a.txt.save").c_str()));
}

TEST_F(EmergencySave, AWriteThatFailsLeavesNoPartBehind) {
    changed("a.txt", std::string(200, 'a') + "\n", dir.file("a.txt"));
    // The disk is full after 100 bytes, beside the file and in the home directory.
    pc().fail_write_after_bytes = 100;
    EXPECT_EQ(kept_note(), "quelm: a.txt could not be saved\n");
    EXPECT_EQ(pc().file_writes, 2);  // both places were tried
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_TRUE(home.entries().empty());
}

TEST_F(EmergencySave, WithoutAHomeDirectoryABufferOfNoFileIsLost) {
    ScopedEnvironment no_home{"HOME", nullptr};
    changed("scratch", "text\n");
    EXPECT_EQ(kept_note(), "quelm: scratch could not be saved\n");
}

// The session often ends because memory has run out. Run after run, one more
// allocation succeeds before one fails, of the host's heap or the standard library's
// (a string, a container), until a run meets no failure: the save must need none,
// keep every buffer whole in its form and cipher, and name each.
TEST_F(EmergencySave, NoFailedAllocationStopsIt) {
    const std::string crlf_file = dir.file("dos.txt"), crypt_file = dir.file("vault.txt");
    const std::string long_line(200 * 1024, 'L');  // longer than any block of the writing
    for (int n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        changed("dos.txt", "one\n" + long_line + "\n", crlf_file)->disk.crlf = true;
        Buffer* crypt = changed("vault.txt", "hidden text\n", crypt_file);
        crypt->modes |= MODE_CRYPT;
        store_encryption_key(crypt->encryption_key, "secret");
        changed("scratch", "draft\n");
        pc().note.clear();
        pc().skip_allocations = n - 1;
        pc().fail_allocations = 1;
        long blocks = pc().live_allocations;
        bool threw = false;
        host::standard_allocations_counted = true;
        try {
            keep_changed_buffers();
        } catch (...) {
            threw = true;
        }
        host::standard_allocations_counted = false;
        const bool failure_met = pc().fail_allocations == 0;
        pc().skip_allocations = pc().fail_allocations = 0;

        EXPECT_FALSE(threw);
        EXPECT_EQ(pc().live_allocations, blocks);
        EXPECT_EQ(read_bytes(crlf_file + ".save"), "one\r\n" + long_line + "\r\n");
        EXPECT_EQ(deciphered(crypt_file + ".save", "secret"), "hidden text\n");
        EXPECT_EQ(read_bytes(home.file("quelm-scratch.save")), "draft\n");
        EXPECT_EQ(pc().note, "quelm: dos.txt saved to " + crlf_file + ".save\n" +
                                 "quelm: scratch saved to " + home.file("quelm-scratch.save") + "\n" +
                                 "quelm: vault.txt saved to " + crypt_file + ".save\n");
        for (const char* name : {"dos.txt", "vault.txt", "scratch", "reader"}) {
            Buffer* b = find_buffer(name, FALSE, 0);
            b->flags &= uint8_t(~BUFFER_CHANGED);
            ASSERT_EQ(discard_buffer(b), TRUE);
        }
        for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
        for (const std::string& name : home.entries()) ::unlink(home.file(name).c_str());
        if (!failure_met || HasFailure()) break;
    }
}

// A copy is named only once it is on the disk: the file synced, then the directory
// that holds its name. One whose sync fails is no copy: it is removed, and the next
// place takes the buffer.
TEST_F(EmergencySave, ACopyIsOnTheDiskBeforeItIsNamed) {
    struct Case {
        const char* why;
        int fail_flush, fail_flush_directory;
    } cases[] = {
        {"both synced", 0, 0},
        {"the file's sync fails", EIO, 0},
        {"the directory's sync fails", 0, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Buffer* b = changed("a.txt", "text\n", dir.file("a.txt"));
        pc().events.clear();
        pc().fail_flush = c.fail_flush;
        pc().fail_flush_directory = c.fail_flush_directory;
        std::string note = kept_note();
        const std::string beside = dir.file("a.txt.save"), at_home = home.file("quelm-a.txt.save");
        const bool moved = c.fail_flush || c.fail_flush_directory;
        const std::string copy = moved ? at_home : beside;
        EXPECT_EQ(note, "quelm: a.txt saved to " + copy + "\n");
        EXPECT_EQ(read_bytes(copy), "text\n");
        EXPECT_EQ(pc().file_exists(beside.c_str()), !moved);

        // What was done to the copy that was named, up to its note.
        std::vector<std::string> steps;
        for (const std::string& e : pc().events) {
            if (e == "note " + copy) break;
            if (e.find(copy) != std::string::npos) steps.push_back(e);
        }
        EXPECT_EQ(steps, (std::vector<std::string>{"create " + copy, "flush " + copy, "close " + copy,
                                                    "flush-directory " + copy}));
        if (moved) {
            const std::vector<std::string>& e = pc().events;
            EXPECT_NE(std::find(e.begin(), e.end(), "remove " + beside), e.end());
        }
        b->flags &= uint8_t(~BUFFER_CHANGED);
        ASSERT_EQ(discard_buffer(b), TRUE);
        for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
        for (const std::string& name : home.entries()) ::unlink(home.file(name).c_str());
    }
}

// A buffer that no place takes is named as lost, its part copy gone, and the next
// buffer is kept all the same.
TEST_F(EmergencySave, ABufferThatCannotBeKeptDoesNotStopTheNext) {
    ScopedEnvironment no_home{"HOME", nullptr};
    changed("a.txt", "first\n", dir.file("a.txt"));
    changed("b.txt", "second\n", dir.file("b.txt"));
    pc().fail_flush = EIO;  // a.txt's copy does not reach the disk
    EXPECT_EQ(kept_note(), "quelm: a.txt could not be saved\nquelm: b.txt saved to " + dir.file("b.txt.save") + "\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"b.txt.save"});
    EXPECT_EQ(read_bytes(dir.file("b.txt.save")), "second\n");
}

TEST_F(EmergencySave, ACryptBufferThatNeverHadAKeyIsWrittenPlainAndSaysSo) {
    Buffer* b = changed("c.txt", "plain words\n", dir.file("c.txt"));
    b->modes |= MODE_CRYPT;
    EXPECT_EQ(kept_note(),
              "quelm: c.txt saved to " + dir.file("c.txt.save") + " (no key: not enciphered)\n");
    EXPECT_EQ(read_bytes(dir.file("c.txt.save")), "plain words\n");
}

}  // namespace
