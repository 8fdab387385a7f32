/*
 * Checks the path of a macro line: next_token cuts off one token, token_kind classes it by its
 * first character, and token_value turns it into text, taking further tokens where a function
 * needs them. The value tests hand a line to value_of and use rest() to see what was left unread.
 * The last group sets command_line_mode and command_line_rest by hand, so that prompts are
 * answered from the line instead of the keyboard. That mode is shared state, so those tests switch
 * it off again.
 */
#include "macro/tokens.h"

#include <string>

#include "core/command_loop.h"
#include "core/modes.h"
#include "core/motion.h"
#include "keys/binding_commands.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "keys/prompts.h"
#include "macro/macro_fixture.h"
#include "screen/message_line.h"

namespace {

// A quoted token keeps its opening quote, which later marks it as a string, and loses the closing
// one. Blanks before a token are skipped, but only one blank after an unquoted token is consumed,
// so "a  b" leaves " b". After a closing quote the blank stays in the rest. A quote inside a word
// also protects blanks, and a tilde at the end of the line is dropped.
TEST(NextToken, SplitsAtBlanksHonouringQuotesAndEscapes) {
    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    } cases[] = {
        {"insert-string \"Hello world\"", "insert-string", "\"Hello world\""},
        {"\"Hello world\" next", "\"Hello world", " next"},
        {"  \"two words\" rest", "\"two words", " rest"},
        {"\"a~\"b\"", "\"a\"b", ""},
        {"abc\"d e\" f", "abc\"d e", " f"},
        {"x~", "x", ""},
        {"~tA", "\tA", ""},
        {"~b~f~n~r~~~\"~ x", "\b\f\n\r~\" x", ""},
        {"\t\tword\tnext", "word", "next"},
        {"    ", "", ""},
        {"", "", ""},
        {"a  b", "a", " b"},
    };
    for (const Case& c : cases) {
        char token[STRING_SIZE];
        const char* rest = next_token(c.text, token);
        EXPECT_STREQ(token, c.token) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
}

// The token holds 127 characters, the opening quote and 126 of the 200 x's. The other 74 are still
// read up to the closing quote, so the next token starts in the right place.
TEST(NextToken, LongTokenIsCutAndItsRestSkipped) {
    std::string line = "\"" + std::string(200, 'x') + "\" after";
    char token[STRING_SIZE];
    const char* rest = next_token(line.c_str(), token);
    EXPECT_EQ(std::string(token), "\"" + std::string(126, 'x'));
    EXPECT_STREQ(rest, " after");
}

// Only a leading digit makes a number, so "-3" is classed as a command name. Its value is still
// "-3", because a command name stands for its own text.
TEST(TokenKind, ByFirstCharacter) {
    struct Case {
        const char* token;
        int kind;
    } cases[] = {
        {"", TOKEN_END},         {"@x", TOKEN_PROMPT},    {"#b", TOKEN_BUFFER_LINE},
        {"%v", TOKEN_USER_VARIABLE}, {"$fillcol", TOKEN_SYSTEM_VARIABLE}, {"&add", TOKEN_FUNCTION},
        {"!if", TOKEN_DIRECTIVE}, {"*lab", TOKEN_LABEL},   {"123", TOKEN_NUMBER},
        {"\"x", TOKEN_STRING},   {"-3", TOKEN_COMMAND_NAME}, {"forward-character", TOKEN_COMMAND_NAME},
    };
    for (const Case& c : cases) EXPECT_EQ(token_kind(c.token), c.kind) << c.token;
}

class TokenValue : public MacroTest {};

// These kinds need nothing more from the line. A label always counts as "1", a directive has no
// value, and unknown variables and functions give "ERROR" instead of stopping the macro.
TEST_F(TokenValue, FixedKinds) {
    EXPECT_STREQ(token_value("*anything"), "1");
    EXPECT_STREQ(token_value("!if"), "ERROR");
    EXPECT_STREQ(token_value("42"), "42");
    EXPECT_STREQ(token_value("-3"), "-3");
    EXPECT_STREQ(token_value("\"quoted"), "quoted");
    EXPECT_STREQ(token_value(""), "");
    EXPECT_STREQ(token_value("%nobody"), "ERROR");
    EXPECT_STREQ(token_value("$nothing"), "ERROR");
    EXPECT_STREQ(token_value("&xyz"), "ERROR");
}

// Each read takes the text from point to the end of the line and moves point to the start of the
// next line, so repeated reads walk through the buffer. From column 6 the first read gives
// "world". At the end of the buffer the result is "ERROR".
TEST_F(TokenValue, BufferLineReadsFromPointLineByLine) {
    set_text("hello world\nsecond\n");
    set_point(0, 6);
    EXPECT_EQ(value_of("#main"), "world");
    EXPECT_EQ(point(), std::make_pair(1, 0));
    EXPECT_TRUE(current_window->update_flags & UPDATE_MOVED);
    EXPECT_EQ(value_of("#main"), "second");
    EXPECT_EQ(value_of("#main"), "ERROR");
    EXPECT_EQ(value_of("#nosuch"), "ERROR");
}

// The value is cut to 127 of the 200 characters, yet point moves past the whole line, so the next
// read gives "last" and not the remaining q's.
TEST_F(TokenValue, BufferLineOfAnotherBufferUsesItsOwnPointAndCutsAt127) {
    Buffer* b = make_buffer("data", std::string(200, 'q') + "\nlast");
    EXPECT_EQ(value_of("#data"), std::string(127, 'q'));
    EXPECT_EQ(b->point_line, b->header->next->next);
    // The buffer name after # is itself a token and may be quoted.
    EXPECT_EQ(value_of("#\"data"), "last");
    // The line list is circular, so a point on the header means the end of the buffer.
    EXPECT_EQ(b->point_line, b->header);
    EXPECT_EQ(point(), std::make_pair(0, 0));  // the current window did not move
}

// An @ token reads the keyboard even while a command line is supplying arguments, and with
// display_commands off. That switch must come back unchanged. Return alone gives an empty answer,
// while ^G (\x07) gives "ERROR".
TEST_F(TokenValue, PromptAlwaysAsksTheKeyboard) {
    display_commands = false;
    pc().type("yes\r");
    command_line_mode = true;
    EXPECT_EQ(value_of("@\"Answer: \" rest"), "yes");
    command_line_mode = false;
    EXPECT_FALSE(display_commands);
    EXPECT_EQ(rest(), " rest");
    pc().type("\r");
    EXPECT_EQ(value_of("@x"), "");
    pc().type("ab\x07");
    EXPECT_EQ(value_of("@x"), "ERROR");
}

// No Return is queued, so the read throws in the middle of the prompt and leaves the message line
// as the user would see it, with the typed z echoed.
TEST_F(TokenValue, PromptTextIsShown) {
    pc().type("z");
    EXPECT_THROW(value_of("@\"Your name: \""), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "Your name: z");
}

TEST_F(TokenValue, FunctionsNestedPastTheLimitGiveError) {
    std::string line;
    for (int i = 0; i < 300; ++i) line += "&neg ";
    line += "5";
    // The innermost call past the limit gives "ERROR" (0 to the calls around it) and
    // leaves its tokens unread.
    EXPECT_EQ(value_of(line.c_str()), "0");
    EXPECT_EQ(rest().substr(0, 5), "&neg ");
    // Below the limit the whole chain is read, and negating 5 three times gives -5.
    EXPECT_EQ(value_of("&neg &neg &neg 5"), "-5");
}

class ReadArgument : public MacroTest {};

// A reply buffer of 16 holds 15 characters and the terminator, so the 30 n's are cut to 15. The
// whole token is consumed all the same, and the next prompt gets "next".
TEST_F(ReadArgument, CommandLineAnswersPromptsWithoutShowingThem) {
    command_line_mode = true;
    std::string line = std::string(30, 'n') + " next";
    // Points into the local string, so it is set back to a literal before the test ends.
    command_line_rest = line.c_str();
    char reply[16];
    EXPECT_EQ(reply_line("Use buffer: ", reply, 16), TRUE);
    EXPECT_EQ(std::string(reply), std::string(15, 'n'));
    EXPECT_EQ(message(), "");
    EXPECT_EQ(reply_line_until("Pattern: ", reply, 16, meta_key), TRUE);
    EXPECT_STREQ(reply, "next");
    EXPECT_EQ(reply_line("More: ", reply, 16), TRUE);  // the line is exhausted
    EXPECT_STREQ(reply, "");
    command_line_mode = false;
    command_line_rest = "";
}

TEST_F(ReadArgument, KeyboardWhenNoCommandLineRuns) {
    pc().type("abc\r");
    char reply[16];
    EXPECT_EQ(reply_line("Name: ", reply, 16), TRUE);
    EXPECT_STREQ(reply, "abc");
}

// Function arguments come from the macro line even with command_line_mode off, and evaluating them
// must not leave the mode switched on.
TEST_F(ReadArgument, MacroArgumentReadsTheLineWhateverTheMode) {
    EXPECT_EQ(value_of("&add 2 3 tail"), "5");
    EXPECT_EQ(rest(), "tail");
    EXPECT_FALSE(command_line_mode);
}

// The line supplies a command name, then a key, then a word that is no command and so gives
// nullptr. In 0x0343 the low byte 0x43 is the letter C, and the bits above it stand for M- and ^.
TEST_F(ReadArgument, CommandNameAndBindingKeyComeFromTheLine) {
    command_line_mode = true;
    command_line_rest = "forward-character M-^C nonsense";
    EXPECT_EQ(read_command_name(), forward_character);
    EXPECT_EQ(read_binding_key(FALSE), 0x0343);
    EXPECT_EQ(read_command_name(), nullptr);
    EXPECT_EQ(read_binding_key(TRUE), 0x0140);  // the exhausted line gives the empty text
    command_line_mode = false;
    command_line_rest = "";
}

// The key is spelled out as text on the line, and the message must pair it with the command bound
// to it.
TEST_F(ReadArgument, DescribeKeyFromACommandLine) {
    command_line_mode = true;
    command_line_rest = "^XA";
    EXPECT_EQ(describe_key(FALSE, 1), TRUE);
    command_line_mode = false;
    EXPECT_NE(message().find("^XA set"), std::string::npos) << message();
}

}  // namespace
