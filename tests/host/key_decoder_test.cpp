/*
 * Feeds raw terminal bytes to a KeyDecoder and compares what comes out with PC keys: a character
 * as itself, a special key as NUL and its scan code, a meta key with ESC in front. Bytes go in
 * through feed(), and take() removes one output byte at a time while ready() is true. An
 * unfinished sequence stays held until more bytes settle it, the quiet time passes or
 * end_of_input() is called. Time is the fixture's own counter, so the tests never sleep. The last
 * test also uses the general heap's shared switches, which it resets each round.
 */
#include "host/real/key_decoder.h"

#include <gtest/gtest.h>

#include "host/fake/general_heap.h"

#include <string>

namespace {

using host::FunctionKeyStyle;
using host::KeyDecoder;

// Built from a list because a string literal would end at the leading NUL: pair(0x48), the up
// arrow, is the two bytes 00 48.
std::string pair(int scan) { return std::string{'\0', char(scan)}; }
std::string meta_pair(int scan) { return std::string{'\x1b', '\0', char(scan)}; }

class KeyDecoderTest : public ::testing::Test {
protected:
    // Milliseconds. The decoder's clock reads this member at each call, so adding to it is how a
    // test lets time pass.
    int64_t now = 1000;
    KeyDecoder decoder{[this] { return now; }};

    // Takes only what is ready now. Bytes of an unfinished sequence stay held, so a later feed can
    // still complete them.
    std::string drain(KeyDecoder& d) {
        std::string out;
        while (d.ready()) out += char(d.take());
        return out;
    }
    std::string decode(const std::string& bytes, KeyDecoder& d) {
        d.feed(bytes);
        return drain(d);
    }
    std::string decode(const std::string& bytes) { return decode(bytes, decoder); }

    // The same bytes give the same keys whether the terminal's read holds them all or
    // they come one read a byte (the quiet time not passing in between); nothing is left
    // held either way.
    template <typename MakeDecoder>
    void expect_whole_and_split(MakeDecoder make, const std::string& in, const std::string& out,
                                const std::string& name) {
        KeyDecoder whole = make();
        EXPECT_EQ(decode(in, whole), out) << name << ", whole";
        EXPECT_EQ(whole.held(), 0u) << name << ", whole";
        // A second decoder, so that state left by the whole read can neither help nor spoil the
        // split one.
        KeyDecoder split = make();
        std::string got;
        // Draining after each byte shows a key given out too early: ESC [ A must yield nothing,
        // nothing, then the pair.
        for (char c : in) got += decode(std::string(1, c), split);
        EXPECT_EQ(got, out) << name << ", byte by byte";
        EXPECT_EQ(split.held(), 0u) << name << ", byte by byte";
    }
};

// The byte fields are std::string because some cases contain NULs; name only labels a failure.
struct Case {
    const char* name;
    std::string in;
    std::string out;
};

// Digits are parameter bytes and never end a CSI, so n sets its length exactly: ESC [ with 61 ones
// and A is 64 bytes, with 62 it is 65 and is dropped.
const std::string ones(size_t n) { return std::string(n, '1'); }

TEST_F(KeyDecoderTest, TerminalSequencesBecomePcPairs) {
    // The number after the semicolon is the modifier: 2 shift, 3 alt, 5 ctrl. Shift and ctrl
    // select another scan code, while alt keeps the plain key's pair and puts ESC in front. The
    // Linux console's ESC [ [ needs one more byte after the second bracket, so an unknown one is
    // dropped with its letter and only the d after it survives.
    const Case cases[] = {
        {"letter", "a", "a"},
        {"return", "\r", "\r"},
        {"backspace key", "\x7f", "\x7f"},
        {"high byte", "\xe9", "\xe9"},
        {"ctrl-space", std::string(1, '\0'), pair(0x03)},
        {"up", "\x1b[A", pair(0x48)},
        {"up, application mode", "\x1bOA", pair(0x48)},
        {"down", "\x1b[B", pair(0x50)},
        {"right", "\x1b[C", pair(0x4D)},
        {"left", "\x1b[D", pair(0x4B)},
        {"home", "\x1b[H", pair(0x47)},
        {"home, application mode", "\x1bOH", pair(0x47)},
        {"home, vt220", "\x1b[1~", pair(0x47)},
        {"home, rxvt", "\x1b[7~", pair(0x47)},
        {"end", "\x1b[F", pair(0x4F)},
        {"end, vt220", "\x1b[4~", pair(0x4F)},
        {"end, rxvt", "\x1b[8~", pair(0x4F)},
        {"page up", "\x1b[5~", pair(0x49)},
        {"page down", "\x1b[6~", pair(0x51)},
        {"insert", "\x1b[2~", pair(0x52)},
        {"delete", "\x1b[3~", pair(0x53)},
        {"ctrl-left", "\x1b[1;5D", pair(0x73)},
        {"ctrl-left, rxvt", "\x1bOd", pair(0x73)},
        {"ctrl-right", "\x1b[1;5C", pair(0x74)},
        {"ctrl-right, rxvt", "\x1bOc", pair(0x74)},
        {"ctrl-page up", "\x1b[5;5~", pair(0x84)},
        {"ctrl-page up, rxvt", "\x1b[5^", pair(0x84)},
        {"ctrl-page down", "\x1b[6;5~", pair(0x76)},
        {"ctrl-page down, rxvt", "\x1b[6^", pair(0x76)},
        {"f1", "\x1bOP", pair(0x3B)},
        {"f4", "\x1bOS", pair(0x3E)},
        {"f1, vt220", "\x1b[11~", pair(0x3B)},
        {"f5", "\x1b[15~", pair(0x3F)},
        {"f1, linux console", "\x1b[[A", pair(0x3B)},
        {"f5, linux console", "\x1b[[E", pair(0x3F)},
        {"f6", "\x1b[17~", pair(0x40)},
        {"f10", "\x1b[21~", pair(0x44)},
        {"shift-f1", "\x1b[1;2P", pair(0x54)},
        {"shift-f5", "\x1b[15;2~", pair(0x58)},
        {"shift-f10", "\x1b[21;2~", pair(0x5D)},
        {"shift-f1, linux console", "\x1b[25~", pair(0x54)},
        {"shift-f8, linux console", "\x1b[34~", pair(0x5B)},
        {"shift-tab", "\x1b[Z", pair(0x0F)},
        {"keypad enter, application mode", "\x1bOM", "\r"},
        {"meta f9", "\x1b\x1b[20~", meta_pair(0x43)},
        {"alt-f9", "\x1b[20;3~", meta_pair(0x43)},
        {"meta insert", "\x1b\x1b[2~", meta_pair(0x52)},
        {"meta shift-f4", "\x1b\x1b[1;2S", meta_pair(0x57)},
        {"alt-x", "\x1bx", "\x1bx"},
        {"meta meta", "\x1b\x1bx", "\x1b\x1bx"},
        {"unknown tilde key", "\x1b[99~a", "a"},
        {"device report", "\x1b[?1;2cb", "b"},
        {"unknown letter", "\x1b[1;5Ec", "c"},
        {"linux console, not a key", "\x1b[[Zd", "d"},
        {"several keys in one read", "ab\x1b[Acd", "ab" + pair(0x48) + "cd"},
        {"keypad 8, application mode", "\x1bOx", "8"},
        // 64 bytes at most: longer sequences are garbage, dropped up to their final byte.
        {"the longest CSI", "\x1b[" + ones(61) + "A", pair(0x48)},
        {"a CSI one byte too long", "\x1b[" + ones(62) + "Ax", "x"},
        {"a long CSI", "\x1b[" + ones(100) + ";5Dx", "x"},
        {"a long CSI ended by a control character", "\x1b[" + ones(70) + "\r", "\r"},
        {"a long CSI ended by another sequence", "\x1b[" + ones(70) + "\x1b[B", pair(0x50)},
        {"a long CSI with intermediates", "\x1b[" + ones(70) + " 1 !Ay", "y"},
        {"a long SS3", "\x1bO" + ones(70) + "Az", "z"},
        {"a long SS3 ended by a letter", "\x1bO" + ones(70) + "xz", "z"},
    };
    for (const auto& c : cases) expect_whole_and_split([this] { return KeyDecoder([this] { return now; }); }, c.in, c.out, c.name);
}

TEST_F(KeyDecoderTest, RxvtNumbersItsShiftedFunctionKeysFromF11) {
    // The style decides what the same bytes mean: ESC [ 25 ~ is shift-F1 by default but shift-F3
    // here. The numbers have gaps, so the scan code is not a plain offset: 34 is 11 past 23, yet
    // 0x5D is only 9 past 0x54.
    const Case cases[] = {
        {"shift-f1", "\x1b[23~", pair(0x54)},
        {"shift-f3", "\x1b[25~", pair(0x56)},
        {"shift-f10", "\x1b[34~", pair(0x5D)},
        {"shift-insert", "\x1b[2$", pair(0x52)},
    };
    for (const auto& c : cases)
        expect_whole_and_split([this] { return KeyDecoder([this] { return now; }, FunctionKeyStyle::RXVT); }, c.in,
                               c.out, c.name);
}

TEST_F(KeyDecoderTest, ALoneEscapeWaitsForTheQuietTime) {
    // An ESC may be the Escape key or the start of a sequence, and only time can tell them apart.
    decoder.feed("\x1b");
    EXPECT_FALSE(decoder.ready());
    EXPECT_EQ(decoder.held(), 1u);
    EXPECT_EQ(decoder.quiet_time_left(), KeyDecoder::QUIET_MS);
    // The limit is inclusive: one millisecond short still holds the byte, and exactly QUIET_MS
    // releases it.
    now += KeyDecoder::QUIET_MS - 1;
    EXPECT_FALSE(decoder.ready());
    EXPECT_EQ(decoder.quiet_time_left(), 1);
    now += 1;
    EXPECT_EQ(drain(decoder), "\x1b");
    // -1 means that nothing is waiting on the clock.
    EXPECT_EQ(decoder.quiet_time_left(), -1);
}

TEST_F(KeyDecoderTest, ASequenceSplitAcrossReadsIsStillOneKey) {
    decoder.feed("\x1b[");
    // A pause shorter than the quiet time must not break the sequence into separate keys.
    now += 5;
    decoder.feed("1;5");
    EXPECT_FALSE(decoder.ready());
    now += 5;
    EXPECT_EQ(decode("D"), pair(0x73));
}

TEST_F(KeyDecoderTest, EscapeAndBracketTypedByHandStayKeys) {
    decoder.feed("\x1b[");
    // Both prefixes could open a sequence, so they are held, then come out unchanged and in order
    // instead of being dropped.
    now += KeyDecoder::QUIET_MS;
    EXPECT_EQ(drain(decoder), "\x1b[");
    decoder.feed("\x1bO");
    now += KeyDecoder::QUIET_MS;
    EXPECT_EQ(drain(decoder), "\x1bO");
}

TEST_F(KeyDecoderTest, HeldBytesCountAsWaitingWithoutBeingTaken) {
    decoder.feed("\x1b[1");
    EXPECT_EQ(decoder.held(), 3u);
    EXPECT_EQ(decoder.held(), 3u);
    EXPECT_FALSE(decoder.ready());
    decoder.feed("~x");
    // The count covers decoded bytes not yet taken as well as undecoded ones. Five raw bytes have
    // become three here, 00 47 and x, so matching the earlier 3 is chance.
    EXPECT_EQ(decoder.held(), 3u);  // the pair and the x
    EXPECT_EQ(drain(decoder), pair(0x47) + "x");
}

TEST_F(KeyDecoderTest, EndOfInputGivesOutWhatIsHeld) {
    decoder.feed("\x1b[2");
    // No time has passed: the end of input alone releases the bytes.
    decoder.end_of_input();
    EXPECT_EQ(drain(decoder), "\x1b[2");
}

TEST_F(KeyDecoderTest, AnEndlessSequenceIsDropped) {
    // These 102 bytes are over the 64-byte limit. None stay held, but the decoder remembers that
    // it is still inside the garbage.
    decoder.feed("\x1b[" + std::string(100, '1'));
    EXPECT_EQ(decoder.held(), 0u);
    // Straight after, a letter is the garbage's final byte; typed after a pause, a key.
    EXPECT_EQ(decode("1z"), "");
    decoder.feed("\x1b[" + std::string(100, '1'));
    now += KeyDecoder::QUIET_MS;
    EXPECT_EQ(decode("z"), "z");
}

TEST_F(KeyDecoderTest, TheTerminalsOwnSequencesDoNotDependOnTheReads) {
    const auto make = [this] {
        KeyDecoder d([this] { return now; });
        // ESC O x is already a key, yet it must wait for the next byte: U makes it the terminal's
        // key, while a gives 8 and then a.
        d.add_sequence("\x1bOxU", 0x3C);   // longer than keypad 8, ESC O x
        d.add_sequence("\x1bXY", 0x3D);
        d.add_sequence("\x1bXYZ", 0x3E);   // longer than another of the terminal's
        // 65 bytes, one past the limit, so the sequence is not added and its bytes come out as
        // typed.
        d.add_sequence("\x1bQ" + std::string(63, 'a'), 0x3F);  // too long to be taken
        return d;
    };
    const Case cases[] = {
        {"the terminal's key", "\x1bOxU", pair(0x3C)},
        {"keypad 8 after all", "\x1bOxa", "8a"},
        {"keypad 8 before a sequence", "\x1bOx\x1b[A", "8" + pair(0x48)},
        {"the longer of two", "\x1bXYZ", pair(0x3E)},
        {"the shorter of two", "\x1bXYa", pair(0x3D) + "a"},
        {"a sequence too long to name a key", "\x1bQ" + std::string(63, 'a'), "\x1bQ" + std::string(63, 'a')},
    };
    for (const auto& c : cases) expect_whole_and_split(make, c.in, c.out, c.name);
}

TEST_F(KeyDecoderTest, TheTerminalsOwnSequencesComeFirst) {
    // The built-in table would give 0x3B for these bytes; the added entry wins.
    decoder.add_sequence("\x1b[11~", 0x44);  // a terminal whose F1 sends what F10 usually does
    decoder.add_sequence("\x1bXY", 0x3C);
    decoder.add_sequence("q", 0x3D);  // not a sequence: never taken
    EXPECT_EQ(decode("\x1b[11~"), pair(0x44));
    decoder.feed("\x1bX");
    // ESC X could still become ESC X Y, so it is not given out yet.
    EXPECT_FALSE(decoder.ready());
    EXPECT_EQ(decode("Y"), pair(0x3C));
    EXPECT_EQ(decode("q"), "q");
    EXPECT_EQ(decode("\x1bXZ"), "\x1bXZ");  // not the sequence after all: Alt-X, then Z
}

}  // namespace

namespace {

// Keys are still read when memory has run out: a read of the most the host reads at a
// time, taken whole before the next, asks the general heap for nothing, whatever keys
// it holds (sequences with parameters, garbage, Alt-keys, Ctrl-Space).
TEST_F(KeyDecoderTest, DecodingTakesNothingFromTheGeneralHeap) {
    const std::string keys[] = {"\x1b[1;5D", "\x1b[15;2~", "\x1bOb", "\x1b[[A", "\x1bx",  std::string(1, '\0'),
                                "\x1b[" + std::string(70, '1') + "~", "\x1bO5Q", "plain", "\x1b[200;300;400~"};
    // Each round starts at another key, so the order and the end of the read differ, while the
    // decoder itself is kept.
    for (int round = 0; round < 4; ++round) {
        std::string read;
        // The longest key is 73 bytes, so a margin of 80 keeps the read below FEED_LIMIT.
        for (size_t k = 0; read.size() + 80 < KeyDecoder::FEED_LIMIT; ++k) read += keys[(k + size_t(round)) % std::size(keys)];
        host::general_heap() = host::GeneralHeapSwitches{};
        // Watching starts only after the read is built, since the growth of that string could
        // itself be counted.
        host::general_heap().watching = true;
        decoder.feed(reinterpret_cast<const unsigned char*>(read.data()), read.size());
        size_t taken = 0;
        // Counts the bytes instead of calling drain(), whose growing string could take from the
        // heap being watched.
        while (decoder.ready()) {
            decoder.take();
            ++taken;
        }
        // Puts the release of held bytes under the watch too, and leaves nothing over for the next
        // round.
        now += KeyDecoder::QUIET_MS;
        decoder.end_of_input();
        while (decoder.ready()) decoder.take();
        // Off before the checks, as the test library may allocate.
        host::general_heap().watching = false;
        EXPECT_EQ(host::general_heap().counted, 0) << "round " << round;
        // Without this, a decoder that gave out nothing would pass. The bound is low because
        // sequences shrink and garbage vanishes.
        EXPECT_GT(taken, read.size() / 8);  // the keys did come through
    }
}

}  // namespace
