/*
 * Converts between the texts the macro language works with and C++ integers, and adds small
 * helpers for letter case, random numbers and searching. Reading goes through text_to_long, whose
 * result text_to_int narrows to 16 bits and text_to_bool tests against zero. Both number writers
 * share number_text, so a caller must use or copy one result before asking for the next.
 */
#include "macro/values.h"

#include <cstdio>

#include "search/search.h"

int16_t random_seed = 0;

namespace {

// "-2147483648" and a terminator.
char number_text[12];

}  // namespace

int32_t text_to_long(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    int sign = 1;
    if (*text == '-') {
        sign = -1;
        ++text;
    }
    if (*text == '+') ++text;
    uint32_t value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return 0;
        // Unsigned arithmetic makes an overflow wrap instead of being undefined; through
        // text_to_int "70000" ends as 4464.
        value = value * 10u + unsigned(*text - '0');
    }
    return int32_t(sign < 0 ? 0u - value : value);
}

// The low 16 bits of the 32-bit reading are what 16-bit arithmetic gives.
int16_t text_to_int(const char* text) { return int16_t(uint16_t(uint32_t(text_to_long(text)))); }

const char* int_to_text(int16_t number) {
    std::snprintf(number_text, sizeof number_text, "%d", int(number));
    return number_text;
}

const char* long_to_text(int32_t number) {
    std::snprintf(number_text, sizeof number_text, "%ld", long(number));
    return number_text;
}

int text_to_bool(const char* text) {
    if (text[0] == 'F') return 0;
    if (text[0] == 'T') return 1;
    return text_to_int(text) != 0 ? 1 : 0;
}

const char* bool_to_text(int flag) { return flag ? "TRUE" : "FALSE"; }

char* to_upper_ascii(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    return text;
}

char* to_lower_ascii(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
    return text;
}

int16_t abs_value(int16_t number) { return number < 0 ? int16_t(uint16_t(0u - uint16_t(number))) : number; }

int16_t next_random() {
    // From seed 0 the first result is 10007; the next product's low 16 bits are 61622, read as
    // -3914 and returned as 3914.
    uint16_t product = uint16_t(uint16_t(random_seed) * 1721u + 10007u);
    random_seed = abs_value(int16_t(product));
    return random_seed;
}

int find_substring(const char* text, const char* sought) {
    for (int start = 0; text[start]; ++start) {
        int i = 0;
        while (sought[i] && text[start + i] &&
               chars_equal(static_cast<unsigned char>(text[start + i]), static_cast<unsigned char>(sought[i])))
            ++i;
        // Running out of sought is the match, so an empty sought gives 1 in a non-empty text.
        if (!sought[i]) return start + 1;
    }
    return 0;
}

int label_value(const char*) { return 1; }

void reset_values() { random_seed = 0; }
