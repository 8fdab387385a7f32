/*
 * Checks a cipher that replaces printable bytes using a running state, and the handling of its
 * key. cipher_bytes with a null pointer sets the state, and later calls go on from where the last
 * one stopped, so text deciphers only when the state is first put back to the same start.
 * reset_cipher_key does that for files from the key stored in current_buffer, asks for a key if
 * none is stored, and sets file_cipher_on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/modes.h"
#include "files/cipher.h"
#include "host/host.h"
#include "keys/prompts.h"
#include "support/editor_fixture.h"

namespace {

// With a null pointer the second argument is the seed, not a length. Reseeding first makes the
// result depend on the text alone; the text is a copy, changed in place.
std::string ciphered(std::string text) {
    cipher_bytes(nullptr, CIPHER_SEED);
    cipher_bytes(text.data(), int32_t(text.size()));
    return text;
}

TEST(CipherModRange, GivesTheNonNegativeRemainder) {
    // The result lies in 0 to 94 for negative values too: -1 gives 94, where the % operator would
    // give -1. Both ends of int16_t are covered.
    const std::pair<int16_t, int16_t> cases[] = {
        {0, 0}, {-1, 94}, {95, 0}, {-96, 94}, {94, 94}, {9500, 0}, {9594, 94}, {32767, 32767 % 95},
        {-32768, int16_t(((-32768 % 95) + 95) % 95)}, {-95, 0}};
    for (auto [value, expected] : cases) EXPECT_EQ(cipher_mod_range(value), expected) << value;
}

// Enciphered texts worked out apart from this code from the cipher's rules and constants:
// files written by this editor must stay readable, so neither may change.
TEST(CipherBytes, KnownTexts) {
    EXPECT_EQ(ciphered("Hello, World! ~ 0123"), "B;w$F;{#g\\KnE n\\l)U.");
    // 600 characters run the counter past its limit and the state through its feedback.
    std::string text;
    // The formula stays within 32 to 126, so each character is printable and moves the state on.
    for (int i = 0; i < 600; ++i) text += char((i * 7 + 3) % 95 + 32);
    EXPECT_EQ(ciphered(text).substr(560), "PF waVnC)M9=S.0YmY^abhMStUSQb{@ENEoBNj8]");
}

class CipherTest : public EditorTest {};

TEST_F(CipherTest, TheSameOperationDeciphers) {
    std::string plain = "The quick brown fox, 0123456789 ~!@#$%^&*()";
    std::string once = ciphered(plain);
    EXPECT_NE(once, plain);
    // The output has to stay printable, because bytes outside that range are passed over and could
    // not be turned back.
    for (char c : once) EXPECT_TRUE(c >= 0x20 && c <= 0x7E);
    EXPECT_EQ(ciphered(once), plain);
}

TEST_F(CipherTest, BytesOutsideThePrintableRangeNeitherChangeNorMoveTheState) {
    std::string with = ciphered(std::string("ab\tc\x01\x7F\x80\xFFz", 9));
    std::string without = ciphered("abcz");
    // The four letters come out as they do in "abcz", which shows that the bytes between them used
    // up no step of the state.
    EXPECT_EQ(with, std::string() + without[0] + without[1] + '\t' + without[2] + "\x01\x7F\x80\xFF" + without[3]);
}

TEST_F(CipherTest, DifferentKeysGiveDifferentStates) {
    char first[STRING_SIZE], second[STRING_SIZE];
    store_encryption_key(first, "alpha");
    store_encryption_key(second, "a longer beta key");
    EXPECT_STRNE(first, "alpha");
    std::string text = "same text in both files";
    std::string a = text, b = text;
    std::strcpy(current_buffer->encryption_key, first);
    current_buffer->modes |= MODE_CRYPT;
    ASSERT_EQ(reset_cipher_key(), TRUE);
    cipher_bytes(a.data(), int32_t(a.size()));
    std::strcpy(current_buffer->encryption_key, second);
    // Without a second reset, b would go on from the state that a left and differ for that reason
    // alone, whatever the key.
    ASSERT_EQ(reset_cipher_key(), TRUE);
    cipher_bytes(b.data(), int32_t(b.size()));
    EXPECT_NE(a, b);
    EXPECT_NE(a, text);
}

TEST_F(CipherTest, AFileStartsFromTheStateTheKeyLeaves) {
    // The stream of a file goes on from enciphering the plain key from a reseed.
    store_encryption_key(current_buffer->encryption_key, "key");
    current_buffer->modes |= MODE_CRYPT;
    ASSERT_EQ(reset_cipher_key(), TRUE);
    std::string probe = "probe\ttext\xE9 on";
    cipher_bytes(probe.data(), int32_t(probe.size()));
    // The literal is split because a hex escape takes in as many hex digits as follow, and F and 0
    // would become part of it.
    EXPECT_EQ(probe, " CW9t\tbi?^\xE9" "F0~");
}

TEST_F(CipherTest, KeyIsAskedWithoutEchoAndKeptEnciphered) {
    pc().type("s3cretKey\r");
    EXPECT_EQ(set_encryption_key(FALSE, 1), TRUE);
    EXPECT_STREQ(current_buffer->encryption_key, ciphered("s3cretKey").c_str());
    EXPECT_STRNE(current_buffer->encryption_key, "s3cretKey");
    for (int row = 0; row < host::SCREEN_ROWS; ++row)
        EXPECT_EQ(pc().row_text(row).find("s3cret"), std::string::npos) << row;
    EXPECT_EQ(message(), "");
    // Echo is off while the key is typed and must be on again afterwards, or later prompts would
    // hide their input.
    EXPECT_TRUE(display_input);
}

TEST_F(CipherTest, EmptyOrAbortedKeyLeavesTheKeyAsItWas) {
    store_encryption_key(current_buffer->encryption_key, "old");
    std::string kept = current_buffer->encryption_key;
    pc().type("\r");
    EXPECT_EQ(set_encryption_key(FALSE, 1), FALSE);
    // ^G aborts the prompt; the "ab" typed before it must not reach the stored key.
    pc().type("ab\x07");
    EXPECT_EQ(set_encryption_key(FALSE, 1), ABORTED);
    EXPECT_EQ(current_buffer->encryption_key, kept);
}

TEST_F(CipherTest, CryptBufferWithoutKeyAsksAndAnEmptyAnswerEngagesNothing) {
    current_buffer->modes |= MODE_CRYPT;
    pc().type("\r");
    EXPECT_EQ(reset_cipher_key(), FALSE);
    // The status alone is not enough here: with the cipher switched on and no key, a following
    // read or write would still go through it.
    EXPECT_FALSE(file_cipher_on);
    EXPECT_STREQ(current_buffer->encryption_key, "");
    pc().type("k\r");
    EXPECT_EQ(reset_cipher_key(), TRUE);
    EXPECT_TRUE(file_cipher_on);
    EXPECT_STREQ(current_buffer->encryption_key, ciphered("k").c_str());
}

TEST_F(CipherTest, BufferWithoutCryptNeedsNoKey) {
    EXPECT_EQ(reset_cipher_key(), TRUE);
    EXPECT_FALSE(file_cipher_on);
    EXPECT_TRUE(pc().keys.empty());
}

}  // namespace
