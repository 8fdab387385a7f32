// The matcher against an independent one: random patterns from the part of the
// language where MAGIC patterns and POSIX basic expressions (GNU grep -G, C locale)
// mean the same, over a few real text files. The set of lines in which the editor
// finds a match must be the set grep prints.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/modes.h"
#include "core/status.h"
#include "search/pattern.h"
#include "search/search.h"
#include "support/editor_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program with an argument vector (no shell) under LC_ALL=C; its exit status,
// and its standard output in out. -1 when it could not be started.
int run(const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> env_text{"LC_ALL=C"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0) env_text.push_back(*e);
    std::vector<char*> env, argv;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = args;
    for (std::string& s : arg_text) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        return -1;
    }
    out.clear();
    char chunk[4096];
    for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
    close(pipe_ends[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Line numbers (from 1) that grep prints for the pattern; the exit status in status.
std::set<int> grep_lines(const std::string& pattern, bool fold, const std::string& file, int& status) {
    std::vector<std::string> args{"grep", "-a", "-n", "-G"};
    if (fold) args.push_back("-i");
    args.insert(args.end(), {"-e", pattern, file});
    std::string out;
    status = run(args, out);
    std::set<int> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.insert(std::atoi(line.c_str()));
    return lines;
}

// Patterns of the shared subset: no newline; a negated class only under a closure;
// never able to match nothing; no backslash in a class nor before a letter or digit;
// no ']' in a class; ranges rising and never chained; no closure of a closure.
class PatternMaker {
public:
    explicit PatternMaker(unsigned seed) : random_(seed) {}

    std::string make() {
        std::string pattern;
        const bool anchor_start = pick(4) == 0, anchor_end = pick(4) == 0;
        if (anchor_start) pattern += '^';
        if (pick(12) == 0) pattern += '*';  // a star with nothing before it is literal
        const int count = 1 + pick(4);
        bool consumes = false;
        for (int i = 0; i < count; ++i) {
            const bool closure = pick(3) == 0;
            pattern += element(closure);
            if (closure) pattern += '*';
            else consumes = true;
        }
        if (!consumes) pattern += element(false);
        if (anchor_end) pattern += '$';
        return pattern;
    }

private:
    int pick(int n) { return int(random_() % unsigned(n)); }

    std::string element(bool closure) {
        static const char literals[] = "abcdeilnorstxyzABCT _;()=+?|{}<>-,/'\"0124\xe4\xc4";
        static const char escapable[] = ".*[\\^$";
        switch (pick(10)) {
            case 0: return ".";
            case 1: return std::string("\\") + escapable[pick(int(sizeof escapable) - 1)];
            case 2:
            case 3: return char_class(closure && pick(2) == 0);
            default: return std::string(1, literals[pick(int(sizeof literals) - 1)]);
        }
    }

    std::string char_class(bool negated) {
        static const char members[] = "abcdexyzABCXYZ019_ .;(^*$\xe4\xc4";
        static const char* const ranges[] = {"a-e", "c-z", "A-F", "M-Z", "0-9", "3-7", "a-z", "\xc0-\xff"};
        std::string out = negated ? "[^" : "[";
        const int count = 1 + pick(3);
        bool last_was_range = false;
        for (int i = 0; i < count; ++i) {
            if (pick(3) == 0 && !last_was_range) {
                out += ranges[pick(8)];
                last_was_range = true;
                continue;
            }
            char c = members[pick(int(sizeof members) - 1)];
            if (c == '^' && out.size() == 1) c = 'q';  // a leading '^' would negate
            out += c;
            last_was_range = false;
        }
        if (pick(6) == 0 && !last_was_range) out += '-';
        return out + "]";
    }

    std::mt19937 random_;
};

class GrepCrossCheck : public EditorTest {
protected:
    // The editor's answer: the lines in which a scan from each line's start finds a
    // match, the command's rule choosing the literal scan or the matcher.
    std::set<int> editor_lines(const std::map<Line*, int>& index) {
        std::set<int> lines;
        Line* header = current_buffer->header;
        current_window->point_line = header->next;
        current_window->point_offset = 0;
        while (current_window->point_line != header) {
            const int found = pattern_has_magic
                                  ? find_pattern(compiled_pattern, DIRECTION_FORWARD, PLACEMENT_START)
                                  : find_literal(search_pattern, DIRECTION_FORWARD, PLACEMENT_START);
            if (found != TRUE) break;
            lines.insert(index.at(match_start_line) + 1);
            current_window->point_line = match_start_line->next;
            current_window->point_offset = 0;
        }
        return lines;
    }
};

TEST_F(GrepCrossCheck, SameLinesAsGrepOnRealTexts) {
    std::string status_text;
    ASSERT_EQ(run({"grep", "--version"}, status_text), 0) << "grep is needed for this check and was not found";

    const fs::path here = fs::path(__FILE__).parent_path();
    const fs::path sources[] = {here / "data" / "grep_sample.txt", here / ".." / ".." / "src" / "search" / "pattern.cpp",
                                here / "search_test.cpp"};
    std::string text;
    for (const fs::path& p : sources) {
        std::ifstream in(p, std::ios::binary);
        ASSERT_TRUE(in) << p;
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() != '\n') text += '\n';
    }
    ASSERT_EQ(text.find('\r'), std::string::npos);
    TempDir dir;
    const std::string file_name = dir.file("sample.txt");
    std::ofstream out(file_name, std::ios::binary);
    out << text;
    out.close();
    ASSERT_TRUE(out) << file_name;

    set_text(text);
    std::map<Line*, int> index;
    int n = 0;
    for (Line* l = current_buffer->header->next; l != current_buffer->header; l = l->next) index[l] = n++;

    PatternMaker maker(20240611);
    int patterns_with_matches = 0;
    for (int round = 0; round < 120; ++round) {
        const std::string pattern = maker.make();
        for (const bool fold : {false, true}) {
            current_buffer->modes = uint16_t(MODE_MAGIC | (fold ? 0 : MODE_EXACT));
            set_search_pattern(pattern.c_str());
            ASSERT_EQ(compile_pattern(), TRUE) << pattern;
            int status = 0;
            const std::set<int> expected = grep_lines(pattern, fold, file_name, status);
            ASSERT_TRUE(status == 0 || status == 1) << "grep rejected " << pattern;
            EXPECT_EQ(editor_lines(index), expected) << "pattern " << pattern << (fold ? " (folded)" : "");
            if (!expected.empty()) ++patterns_with_matches;
        }
    }
    // The check means little if hardly any pattern matched.
    EXPECT_GT(patterns_with_matches, 50);
}

}  // namespace
