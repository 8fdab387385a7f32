#include "files/cipher.h"

#include <cstring>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "keys/prompts.h"
#include "screen/message_line.h"

bool file_cipher_on = false;

namespace {

uint32_t cipher_state = 0;
int16_t cipher_counter = 0;

constexpr int KEY_REPLY_SIZE = STRING_SIZE - 1;  // a key of at most 126 characters

int32_t key_length(const char* key) { return int32_t(std::strlen(key)); }

}  // namespace

// The volatile writes keep the compiler from dropping the clearing of an array that is not read
// again.
void wipe_secret(void* secret, int32_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(secret);
    for (int32_t i = 0; i < size; ++i) p[i] = 0;
}

// Gives the remainder from 0 to 94, for negative values too: -23 becomes 72. 9500 and 950 are
// multiples of 95, so the larger steps keep the remainder.
int16_t cipher_mod_range(int16_t value) {
    int32_t v = value;
    while (v >= 9500) v -= 9500;
    while (v >= 950) v -= 950;
    while (v >= 95) v -= 95;
    while (v < 0) v += 95;
    return int16_t(v);
}

void cipher_bytes(unsigned char* bytes, int32_t length) {
    // Without bytes, length is the seed, cut to 16 bits for both state and counter.
    if (!bytes) {
        cipher_state = uint32_t(uint16_t(length));
        cipher_counter = int16_t(length);
        return;
    }
    for (int32_t i = 0; i < length; ++i) {
        int32_t c = bytes[i];
        // Other bytes pass unchanged and leave the state alone. Results stay within this range, so
        // deciphering skips the same bytes.
        if (c < 0x20 || c > 0x7E) continue;
        cipher_state &= CIPHER_STATE_MASK;
        if (cipher_state & CIPHER_TEST_BIT) cipher_state ^= CIPHER_FEEDBACK;
        int32_t r = int32_t(cipher_state % 95);
        // Subtracting from r undoes itself, so one routine works both ways: with r = 10, 'A' (33)
        // gives -23, so 72, 'h'; 'h' gives -62, so 33, 'A'.
        int32_t d = cipher_mod_range(int16_t(r - (c - 0x20)));
        int32_t enciphered = d + 0x20;
        if (++cipher_counter >= CIPHER_COUNTER_LIMIT) cipher_counter = 0;
        // Adding both the old and the new byte gives the same sum in either direction, which keeps
        // the states in step.
        cipher_state = 2 * cipher_state + uint32_t(enciphered) + uint32_t(c) + uint32_t(int32_t(cipher_counter));
        bytes[i] = static_cast<unsigned char>(enciphered);
    }
}

void store_encryption_key(char* field, const char* plain_key) {
    copy_bounded_string(field, plain_key, STRING_SIZE - 1);
    cipher_bytes(nullptr, CIPHER_SEED);
    cipher_bytes(field, key_length(field));
}

bool cipher_key_missing() {
    return (current_buffer->modes & MODE_CRYPT) && current_buffer->encryption_key[0] == '\0';
}

int reset_cipher_key() {
    file_cipher_on = false;
    if (!(current_buffer->modes & MODE_CRYPT)) return TRUE;
    if (cipher_key_missing()) {
        int status = set_encryption_key(FALSE, 0);
        if (status != TRUE) return status;
    }
    file_cipher_on = true;
    // The plain key is made in a copy that is wiped at once, so the buffer's field
    // never holds it; enciphering it again leaves the state the file starts from.
    char key[STRING_SIZE];
    copy_bounded_string(key, current_buffer->encryption_key, STRING_SIZE - 1);
    int32_t length = key_length(key);
    cipher_bytes(nullptr, CIPHER_SEED);
    cipher_bytes(key, length);
    cipher_bytes(nullptr, CIPHER_SEED);
    cipher_bytes(key, length);
    wipe_secret(key, STRING_SIZE);
    return TRUE;
}

int set_encryption_key(int, int) {
    // A key the user never chose would encipher the user's next save.
    if (restricted) return refuse_when_restricted();
    bool echoed = display_input;
    display_input = false;
    char reply[STRING_SIZE];
    reply[0] = '\0';
    int status = reply_line("Encryption String: ", reply, KEY_REPLY_SIZE);
    display_input = echoed;
    // A command line that has run out of tokens answers TRUE with nothing; an empty
    // key is no key.
    if (status == TRUE && reply[0] == '\0') status = FALSE;
    if (status != TRUE) {
        wipe_secret(reply, STRING_SIZE);
        return status;
    }
    store_encryption_key(current_buffer->encryption_key, reply);
    wipe_secret(reply, STRING_SIZE);
    message_write(" ");
    return TRUE;
}

void reset_cipher() {
    file_cipher_on = false;
    cipher_state = 0;
    cipher_counter = 0;
}
