/*
 * Checks the functions of the macro language by the text they return. Most tests pass a line to
 * value_of, which makes it the rest of the command line, reads one argument from it and keeps what
 * is left for rest(). Arguments are read by the same route, so calls nest: a function takes its
 * operands from the line, and these may be calls themselves. Results are text throughout, with
 * "TRUE", "FALSE" and "ERROR" as plain words.
 */
#include "macro/functions.h"

#include <string>

#include "core/modes.h"
#include "macro/macro_fixture.h"
#include "macro/scripts.h"
#include "macro/values.h"
#include "support/scoped_environment.h"

namespace {

using namespace std::string_literals;

class Functions : public MacroTest {};

TEST_F(Functions, Values) {
    // Three letters of a name count, in either case, so &addition is &add. Numbers wrap at 16
    // bits: 300 times 300 is 90000, less 65536 gives 24464. Division rounds towards zero.
    // Positions start at 1, so &rig hello 2 begins at the e. &asc takes a byte as signed (228 -
    // 256 = -28), yet &sle orders \xe4 after a. &chr keeps the low byte: 321 - 256 is 65. A
    // missing argument counts as 0 in &add 1.
    struct Case {
        const char* line;
        std::string value;
    } cases[] = {
        {"&add 2 3", "5"},           {"&ADD 2 3", "5"},             {"&Add 2 3", "5"},
        {"&addition 2 3", "5"},      {"&add 32767 1", "-32768"},    {"&sub 2 5", "-3"},
        {"&tim 300 300", "24464"},   {"&add &tim 2 3 4", "10"},     {"&div -7 2", "-3"},
        {"&mod -7 2", "-1"},         {"&mod 7 -2", "1"},            {"&div -32768 -1", "-32768"},
        {"&mod -32768 -1", "0"},     {"&div 5 0", "ERROR"},         {"&mod 5 0", "ERROR"},
        {"&neg 5", "-5"},            {"&neg -32768", "-32768"},     {"&cat &cat a b c", "abc"},
        {"&lef hello 2", "he"},      {"&lef hello 9", "hello"},     {"&lef hello 0", ""},
        {"&rig hello 2", "ello"},    {"&rig hello 6", ""},          {"&rig hello 0", "hello"},
        {"&rig hello 9", ""},        {"&mid hello 2 3", "ell"},     {"&mid hello 4 9", "lo"},
        {"&mid hello 2 0", ""},      {"&not TRUE", "FALSE"},        {"&not 0", "TRUE"},
        {"&equ 3 3", "TRUE"},        {"&equ 3 4", "FALSE"},         {"&les -1 1", "TRUE"},
        {"&gre -1 1", "FALSE"},      {"&seq abc abc", "TRUE"},      {"&seq abc ABC", "FALSE"},
        {"&sle abc abd", "TRUE"},    {"&sle ab abc", "TRUE"},       {"&sle \xe4 a", "FALSE"},
        {"&sgr abd abc", "TRUE"},    {"&and TRUE FALSE", "FALSE"},  {"&and 1 T", "TRUE"},
        {"&or FALSE 2", "TRUE"},     {"&or F false", "FALSE"},      {"&len hello", "5"},
        {"&len \"\"", "0"},          {"&upp h\xe4llo", "H\xe4LLO"}, {"&low HeLLo", "hello"},
        {"&tru 42", "TRUE"},         {"&tru 1", "FALSE"},           {"&asc A", "65"},
        {"&asc \xe4", "-28"},        {"&asc \"\"", "0"},            {"&chr 65", "A"},
        {"&chr 321", "A"},           {"&chr 0", ""},                {"&abs -32768", "-32768"},
        {"&abs -4", "4"},            {"&sin hello LL", "3"},        {"&sin hello z", "0"},
        {"&add 1", "1"},             {"&xyz 1 2", "ERROR"},         {"&orange 1 2", "ERROR"},
        {"&or 0 1", "TRUE"},         {"&ind \"%nosuch", "ERROR"},   {"&bin ^XA", "set"},
        {"&bin M-X", "execute-named-command"}, {"&bin ^X^Q", "ERROR"}, {"&cat \"a b\" c", "a bc"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_of(c.line), c.value) << c.line;
}

TEST_F(Functions, UnknownNameLeavesItsTokens) {
    // An unknown name gives no number of arguments to read, so what follows it stays on the line.
    EXPECT_EQ(value_of("&xyz 1 2"), "ERROR");
    EXPECT_EQ(rest(), "1 2");
    EXPECT_EQ(value_of("&and FALSE &add 1 2 tail"), "FALSE");  // both arguments are read
    EXPECT_EQ(rest(), "tail");
}

TEST_F(Functions, CaseDependsOnExactModeInSin) {
    // Without this mode &sin ignores case and finds LL at position 3 of hello.
    current_buffer->modes |= MODE_EXACT;
    EXPECT_EQ(value_of("&sin hello LL"), "0");
}

TEST_F(Functions, LongTextsAreBuiltWhole) {
    std::string a(127, 'a'), b(127, 'b');
    std::string line = a + " " + b;
    // The function is called directly to see its full 254 characters; the way through value_of
    // ends in a STRING_SIZE buffer that keeps 127.
    command_line_rest = line.c_str();
    EXPECT_EQ(std::string(evaluate_function("cat")), a + b);
    // The global points into the local string line, so it must not keep that address when the test
    // ends.
    command_line_rest = "";
    // A reader keeps what its buffer holds.
    EXPECT_EQ(value_of(("&cat " + line).c_str()), a);
    EXPECT_EQ(value_of(("&len " + a).c_str()), "127");
}

TEST_F(Functions, IndirectEvaluatesTheValueOnce) {
    // %p holds the text "%x", not its value. &ind reads the argument, which gives "%x", and
    // evaluates that once more, which gives hello.
    EXPECT_EQ(run_command_line("set %x hello"), TRUE);
    EXPECT_EQ(run_command_line("set %p \"%x\""), TRUE);
    EXPECT_EQ(value_of("&ind %p"), "hello");
    EXPECT_EQ(value_of("&ind 42"), "42");
    EXPECT_EQ(value_of("&ind &upp \"%x\""), "ERROR");  // "%X" is no variable
    EXPECT_EQ(value_of("&ind \"&upp x\""), "");        // the call reads the line's end
}

TEST_F(Functions, RandomStaysInItsRange) {
    // The seed is fixed so that the first results can be worked out by hand. Each call advances
    // it, and the next calls go on from there.
    random_seed = 0;
    EXPECT_EQ(value_of("&rnd 10"), "8");  // 10007 mod 10, plus 1
    EXPECT_EQ(random_seed, 10007);
    // A negative range counts by its size: 3914 mod 10 is 4, plus 1 makes 5.
    EXPECT_EQ(value_of("&rnd -10"), "5");  // 3914
    for (int i = 0; i < 200; ++i) {
        int r = text_to_int(value_of("&rnd 6").c_str());
        EXPECT_GE(r, 1);
        EXPECT_LE(r, 6);
    }
    // Zero has to be refused before the remainder is taken, as that would divide by zero.
    EXPECT_EQ(value_of("&rnd 0"), "ERROR");
}

TEST_F(Functions, GetKeyReadsOneRawKey) {
    // The suffix keeps the zero byte in the string. Each &gtk takes one byte, so an extended key
    // needs two calls, and its zero lead-in reads as an empty text.
    pc().type("x\0;"s);
    EXPECT_EQ(value_of("&gtk"), "x");
    EXPECT_EQ(value_of("&gtk"), "");   // the lead-in of an extended key
    EXPECT_EQ(value_of("&gtk"), ";");  // and its scan code
}

TEST_F(Functions, EnvironmentVariables) {
    ScopedEnvironment set("QUELM_TEST_VALUE", "from the host");
    // A null value stands for a variable that is not set; its value reads as empty, not as
    // "ERROR".
    ScopedEnvironment unset("QUELM_TEST_UNSET", nullptr);
    EXPECT_EQ(value_of("&env QUELM_TEST_VALUE"), "from the host");
    EXPECT_EQ(value_of("&env QUELM_TEST_UNSET"), "");
}

}  // namespace
