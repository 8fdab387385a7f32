/*
 * Converts key codes to and from their text form, raw characters and scan codes. A control key is
 * stored as its control character plus 0x40, with the control flag set, so the character 0x01 and
 * the text "^A" both become 0x0141.
 */
#include "keys/key_codes.h"

#include <cstring>

namespace {

bool is_lower_letter(unsigned c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void key_code_to_text(KeyCode code, char* text) {
    char* out = text;
    if (code & KEY_META) {
        *out++ = 'M';
        *out++ = '-';
    }
    if (code & KEY_CTLX) {
        *out++ = '^';
        *out++ = 'X';
    }
    if (code & KEY_SPECIAL) {
        *out++ = 'F';
        *out++ = 'N';
    }
    if (code & KEY_CONTROL) *out++ = '^';
    *out++ = char(code & 0xFF);
    *out = '\0';
}

KeyCode key_text_to_code(const char* text) {
    KeyCode flags = 0;
    const char* p = text;
    if (std::strncmp(p, "M-", 2) == 0) {
        flags |= KEY_META;
        p += 2;
    }
    if (std::strncmp(p, "FN", 2) == 0) {
        flags |= KEY_SPECIAL;
        p += 2;
    }
    // An extended key's scan code may be an X after a caret; "^X" is the prefix only
    // for ordinary keys.
    if (!(flags & KEY_SPECIAL) && std::strncmp(p, "^X", 2) == 0) {
        flags |= KEY_CTLX;
        p += 2;
    }
    // A caret with nothing after it is the character itself: "^X^" gives 0x045E.
    if (p[0] == '^' && p[1] != '\0') {
        flags |= KEY_CONTROL;
        ++p;
    }
    unsigned c = static_cast<unsigned char>(*p);
    if (c < 0x20) {
        flags |= KEY_CONTROL;
        c += 0x40;
    }
    // Scan codes keep their case, since "FNS" (0x0853) and "FNs" (0x0873) are different keys.
    if (!(flags & KEY_SPECIAL) && is_lower_letter(c)) c -= 'a' - 'A';
    return KeyCode(flags | c);
}

uint16_t key_code_to_char(KeyCode code) {
    // Must come before the mask below, which drops the control flag: 0x0953 becomes 0x0813, then
    // 0x13.
    if (code & KEY_CONTROL) code = KeyCode(code & ~(KEY_CONTROL | 0x40));
    if (code & KEY_SPECIAL) code &= 0xFF;
    return code;
}

KeyCode char_to_key_code(uint16_t character) {
    if (character < 0x20) return KeyCode(KEY_CONTROL | (character + 0x40));
    return character;
}

// Unlike char_to_key_code, this leaves 0 as 0 instead of making it 0x0140.
KeyCode key_code_of_char(int character) {
    if (character >= 0x01 && character <= 0x1F) return KeyCode(KEY_CONTROL | (character + 0x40));
    return KeyCode(character);
}

KeyCode key_code_of_scan_code(int scan_code) {
    if (scan_code < 0x20) return KeyCode(KEY_SPECIAL | KEY_CONTROL | (scan_code + 0x40));
    return KeyCode(KEY_SPECIAL | scan_code);
}
