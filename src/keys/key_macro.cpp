/*
 * Holds the keyboard macro's storage and the prefix keys; the key reader moves key_macro_next
 * through the array while recording or replaying, and a recording keeps key_macro_end one past the
 * last stored character.
 */
#include "keys/key_macro.h"

uint16_t key_macro[KEY_MACRO_SIZE];
uint16_t* key_macro_next = key_macro;
uint16_t* key_macro_end = key_macro;
uint16_t key_macro_state = MACRO_STOPPED;
int16_t key_macro_repeat = 0;
bool key_macro_restricted = false;
uint16_t last_key = 0;
bool scan_code_due = false;

KeyCode meta_key = 0x015B;                // ESC
KeyCode ctlx_key = 0x0158;                // ^X
KeyCode universal_argument_key = 0x0155;  // ^U
KeyCode abort_key = 0x0147;               // ^G

// The values repeat the initialisers above, so a changed default has to be changed in both places.
void reset_key_macro() {
    for (auto& entry : key_macro) entry = 0;
    key_macro_next = key_macro;
    key_macro_end = key_macro;
    key_macro_state = MACRO_STOPPED;
    key_macro_repeat = 0;
    key_macro_restricted = false;
    last_key = 0;
    scan_code_due = false;
    meta_key = 0x015B;
    ctlx_key = 0x0158;
    universal_argument_key = 0x0155;
    abort_key = 0x0147;
}
