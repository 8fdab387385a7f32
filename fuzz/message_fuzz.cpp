// The message-line formatter, and the text form of keys. The input: a format (up to
// a NUL), an argument count byte and the arguments (a kind byte, then four bytes of a
// number or a text up to a NUL), then key texts separated by NULs. The message row
// must show what the format asks for, cut before the row's last cell, and touch no
// other row; a key's text must fit its room and read back as the same key.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "keys/key_codes.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "support/fuzz_input.h"
#include "support/test_editor.h"

namespace {

std::string hex16(int16_t value) {
    char text[16];
    if (value < 0) std::snprintf(text, sizeof text, "-%X", unsigned(-int32_t(value)));
    else std::snprintf(text, sizeof text, "%X", unsigned(value));
    return text;
}

// What the row should read: the conversions as the formatter's header promises.
std::string expected_message(const std::string& format, const std::vector<MessageArg>& args) {
    std::string out;
    size_t next = 0;
    char text[32];
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        char conversion = i + 1 < format.size() ? format[i + 1] : '\0';
        if (conversion == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool wants_text = conversion == 's';
        bool known = wants_text || std::strchr("dxDf", conversion) != nullptr;
        if (!known || conversion == '\0' || next >= args.size() ||
            (args[next].kind == MessageArg::TEXT) != wants_text) {
            out += '%';
            continue;
        }
        const MessageArg& a = args[next++];
        ++i;
        switch (conversion) {
        case 'd': std::snprintf(text, sizeof text, "%d", int(int16_t(a.number))); out += text; break;
        case 'x': out += hex16(int16_t(a.number)); break;
        case 'D': std::snprintf(text, sizeof text, "%ld", long(a.number)); out += text; break;
        case 'f': {
            int16_t v = int16_t(a.number);
            int rest = v % 100;
            std::snprintf(text, sizeof text, "%d.%02d", v / 100, rest < 0 ? -rest : rest);
            out += text;
            break;
        }
        case 's': out += a.text; break;
        }
    }
    return out;
}

// The row's characters go out through the teletype, which takes BEL, BS, CR and LF as
// controls (a bell, cursor moves, a scroll) as the display defines it: the formatter
// is checked on texts without them.
std::string without_controls(std::string text) {
    for (char& c : text)
        if (c == 0x07 || c == 0x08 || c == 0x0A || c == 0x0D) c = '.';
    return text;
}

void check_message(FuzzInput& in) {
    const std::string format = without_controls(in.until(0));
    std::vector<std::string> texts;
    std::vector<MessageArg> args;
    const int count = in.below(5);
    texts.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (in.byte() & 1) {
            texts.push_back(without_controls(in.until(0)));
            args.emplace_back(texts.back().c_str());
        } else {
            uint32_t n = 0;
            for (int k = 0; k < 4; ++k) n = n << 8 | in.byte();
            args.emplace_back(long(int32_t(n)));
        }
    }
    host::FakeHost& pc = sandbox();
    std::vector<std::string> before;
    for (int r = 0; r < host::SCREEN_ROWS; ++r) before.push_back(pc.row_text(r));
    message_write_args(format.c_str(), args.data(), int(args.size()));
    terminal.flush();

    const int row = terminal.last_row;
    std::string shown = pc.row_text(row).substr(0, size_t(terminal.columns));
    std::string expected = expected_message(format, args).substr(0, size_t(terminal.columns - 1));
    expected.resize(size_t(terminal.columns), ' ');
    FUZZ_CHECK(shown == expected, "shown \"" + shown + "\"\nwanted \"" + expected + "\"");
    for (int r = 0; r < host::SCREEN_ROWS; ++r)
        if (r != row) FUZZ_CHECK(pc.row_text(r) == before[size_t(r)], "row " + std::to_string(r));
}

// A key text read, written and read again gives the same key, and a key as the key
// reader builds it (a prefix, then a character or an extended key) writes a text that
// reads back as itself.
void check_key_text(const std::string& text, uint8_t prefix, uint8_t character, bool extended) {
    char written[KEY_TEXT_SIZE + 8];
    std::memset(written, 0x55, sizeof written);
    // The ^X key itself (with meta too) has no text that reads back to it: "^X" is the
    // prefix.
    const KeyCode ctlx_key_code = control_key('X');
    KeyCode code = key_text_to_code(text.c_str());
    key_code_to_text(code, written);
    FUZZ_CHECK(std::memchr(written, 0, KEY_TEXT_SIZE) != nullptr, "text of a key overflows");
    if (KeyCode(code & ~KEY_META) != ctlx_key_code)
        FUZZ_CHECK(key_text_to_code(written) == code, "read \"" + text + "\" wrote \"" + written + "\"");

    KeyCode key = extended ? key_code_of_scan_code(character) : key_code_of_char(character ? character : 1);
    // A lone lower-case letter reads back as its capital, and an extended key after
    // ^X is written ^XFN, which reads back as ^X and F: both as the text forms are
    // defined, so neither is asked of them.
    if (key >= 'a' && key <= 'z') key = KeyCode(key - 0x20);
    if (extended && prefix % 3 == 2) prefix = 0;
    switch (prefix % 3) {
    case 1: key = KeyCode(KEY_META | key); break;
    case 2: key = KeyCode(KEY_CTLX | key); break;
    }
    std::memset(written, 0x55, sizeof written);
    key_code_to_text(key, written);
    FUZZ_CHECK(std::memchr(written, 0, KEY_TEXT_SIZE) != nullptr, "text of a key overflows");
    if (KeyCode(key & ~KEY_META) != ctlx_key_code)
        FUZZ_CHECK(key_text_to_code(written) == key,
               "key " + std::to_string(key) + " wrote \"" + std::string(written) + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    start_test_editor(sandbox());
    check_message(in);
    while (!in.empty()) {
        uint8_t prefix = in.byte();
        uint8_t character = in.byte();
        bool extended = in.byte() & 1;
        check_key_text(in.until(0), prefix, character, extended);
    }
    reset_editor();
    return 0;
}
