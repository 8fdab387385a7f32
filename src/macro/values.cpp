#include "macro/values.h"

int16_t text_to_int(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    int sign = 1;
    if (*text == '-') {
        sign = -1;
        ++text;
    }
    if (*text == '+') ++text;
    uint16_t value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return 0;
        value = uint16_t(value * 10u + unsigned(*text - '0'));
    }
    return int16_t(uint16_t(sign < 0 ? 0u - value : value));
}
