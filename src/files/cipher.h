// The file cipher of CRYPT mode: a byte-stream cipher over the 95 printable
// characters, keyed by the current buffer's key, and the command that sets the key.
#pragma once

#include <cstddef>
#include <cstdint>

// The reseed value; every reseed passes this one value. Files written with one set
// of these constants can only be read with the same set.
inline constexpr uint16_t CIPHER_SEED = 0x2F6B;
inline constexpr uint32_t CIPHER_STATE_MASK = 0x1FFFFFFF;
inline constexpr uint32_t CIPHER_TEST_BIT = 0x10000000;
inline constexpr uint32_t CIPHER_FEEDBACK = 0x0C3A5E97;
inline constexpr int16_t CIPHER_COUNTER_LIMIT = 211;

// Whether the bytes read and written through the file layer pass the cipher; decided
// by every reset_cipher_key.
extern bool file_cipher_on;

// With null bytes: reseeds the cipher from length (taken as 16 bits). Otherwise
// enciphers or deciphers length bytes in place (one operation serves both ways),
// carrying the state from call to call. Bytes outside space..tilde pass unchanged
// and leave the state as it was.
void cipher_bytes(unsigned char* bytes, int32_t length);
inline void cipher_bytes(char* bytes, int32_t length) {
    cipher_bytes(reinterpret_cast<unsigned char*>(bytes), length);
}
inline void cipher_bytes(std::nullptr_t, int32_t seed) {
    cipher_bytes(static_cast<unsigned char*>(nullptr), seed);
}
// The remainder of value modulo 95, in 0..94.
int16_t cipher_mod_range(int16_t value);

// Whether the current buffer is in CRYPT mode without a key, so that reading or
// writing its file would first ask for one.
bool cipher_key_missing();
// Prepares the cipher for the file that is about to be read or written for the
// current buffer, asking for a key when a CRYPT buffer has none. TRUE: go on.
int reset_cipher_key();
// Stores a plain key into a buffer's key field in its kept form (enciphered once
// from a fresh reseed); an empty key leaves the field empty, which is no key.
void store_encryption_key(char* field, const char* plain_key);
// Overwrites a secret so that it does not linger in memory.
void wipe_secret(void* secret, int32_t size);

int set_encryption_key(int f, int n);

void reset_cipher();
