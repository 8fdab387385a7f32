#include "host/real/padded_output.h"

// Kept apart from the presenter: the terminfo header names every capability as a
// macro (columns, lines, ...).
#if __has_include(<ncursesw/term.h>)
#include <ncursesw/term.h>
#else
#include <term.h>
#endif

namespace host {

namespace {

std::string* collected = nullptr;

int collect(int byte) {
    collected->push_back(char(byte));
    return byte;
}

}  // namespace

std::string padded_output(const std::string& bytes) {
    std::string out;
    if (bytes.empty()) return out;
    collected = &out;
    tputs(bytes.c_str(), 1, collect);
    collected = nullptr;
    return out;
}

}  // namespace host
