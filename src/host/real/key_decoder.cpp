#include "host/real/key_decoder.h"

#include <string_view>

namespace host {

namespace {

constexpr char ESC = 0x1B;
// A sequence that has not ended after this many bytes is garbage.
constexpr size_t LONGEST_SEQUENCE = 64;

// The bytes that carry a CSI on (parameters and intermediates; rxvt's '$' ends one), and
// those of an SS3 (its modifier digits).
bool continues_csi(unsigned char b) { return b >= 0x20 && b <= 0x3F && b != '$'; }
bool ends_csi(unsigned char b) { return b == '$' || (b >= 0x40 && b <= 0x7E); }
bool continues_ss3(unsigned char b) { return (b >= '0' && b <= '9') || b == ';'; }
bool ends_ss3(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Where a garbage sequence read on from the given place ends: just after its final byte,
// or before the first byte that cannot be part of it; npos while it may still go on.
size_t garbage_end(const std::string& raw, size_t from, bool csi) {
    size_t i = from;
    while (i < raw.size() && (csi ? continues_csi(uint8_t(raw[i])) : continues_ss3(uint8_t(raw[i])))) ++i;
    if (i == raw.size()) return std::string::npos;
    return (csi ? ends_csi(uint8_t(raw[i])) : ends_ss3(uint8_t(raw[i]))) ? i + 1 : i;
}

enum Key {
    NO_KEY,
    UP,
    DOWN,
    LEFT,
    RIGHT,
    HOME,
    END,
    PAGE_UP,
    PAGE_DOWN,
    INSERT,
    DELETE,
    SHIFT_TAB,
    F1,  // F1 + n - 1 for Fn, up to F12
};

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// The xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
Modifiers modifiers_from(int parameter) {
    Modifiers m;
    if (parameter < 2) return m;
    int bits = parameter - 1;
    m.shift = bits & 1;
    m.alt = (bits & 2) || (bits & 8);
    m.ctrl = bits & 4;
    return m;
}

// The PC keyboard's scan code for a key; -1 when it has none.
int scan_code_for(int key, Modifiers m) {
    if (key >= F1 && key <= F1 + 9) {
        int n = key - F1;
        return m.ctrl ? 0x5E + n : m.shift ? 0x54 + n : 0x3B + n;
    }
    if (key == F1 + 10) return m.ctrl ? 0x89 : m.shift ? 0x87 : 0x85;
    if (key == F1 + 11) return m.ctrl ? 0x8A : m.shift ? 0x88 : 0x86;
    switch (key) {
    case UP: return m.ctrl ? 0x8D : 0x48;
    case DOWN: return m.ctrl ? 0x91 : 0x50;
    case LEFT: return m.ctrl ? 0x73 : 0x4B;
    case RIGHT: return m.ctrl ? 0x74 : 0x4D;
    case HOME: return m.ctrl ? 0x77 : 0x47;
    case END: return m.ctrl ? 0x75 : 0x4F;
    case PAGE_UP: return m.ctrl ? 0x84 : 0x49;
    case PAGE_DOWN: return m.ctrl ? 0x76 : 0x51;
    case INSERT: return m.ctrl ? 0x92 : 0x52;
    case DELETE: return m.ctrl ? 0x93 : 0x53;
    case SHIFT_TAB: return 0x0F;
    default: return -1;
    }
}

// What the editor gets for a key: Alt (or Meta) as a leading ESC, then the pair.
KeyDecoder::Output pc_pair(int key, Modifiers m) {
    KeyDecoder::Output out;
    int scan = scan_code_for(key, m);
    if (scan < 0) return out;
    if (m.alt) out.bytes[out.length++] = ESC;
    out.bytes[out.length++] = '\0';
    out.bytes[out.length++] = char(scan);
    return out;
}

KeyDecoder::Output one_byte(char byte) {
    KeyDecoder::Output out;
    out.bytes[out.length++] = byte;
    return out;
}

// The ESC [ n ~ numbering of the VT220 family.
// The final bytes that CSI and SS3 forms share: the arrows, Home, End and F1 to F4.
int cursor_key_for(char final_byte) {
    int key = NO_KEY;
    switch (final_byte) {
    case 'A': key = UP; break;
    case 'B': key = DOWN; break;
    case 'C': key = RIGHT; break;
    case 'D': key = LEFT; break;
    case 'H': key = HOME; break;
    case 'F': key = END; break;
    case 'P': case 'Q': case 'R': case 'S': key = F1 + (final_byte - 'P'); break;
    default: break;
    }
    return key;
}

int tilde_key(int n, FunctionKeyStyle style, Modifiers& m) {
    switch (n) {
    case 1: case 7: return HOME;
    case 2: return INSERT;
    case 3: return DELETE;
    case 4: case 8: return END;
    case 5: return PAGE_UP;
    case 6: return PAGE_DOWN;
    case 11: case 12: case 13: case 14: case 15: return F1 + n - 11;
    case 17: case 18: case 19: case 20: case 21: return F1 + 5 + n - 17;
    default: break;
    }
    // The shifted function keys; the codes skip 27 and 30.
    static constexpr int shifted_codes[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 10; ++i) {
        if (shifted_codes[i] != n) continue;
        if (style == FunctionKeyStyle::RXVT) {
            m.shift = true;
            return F1 + i;
        }
        if (i < 2) return F1 + 10 + i;  // F11, F12
        m.shift = true;
        return F1 + i - 2;
    }
    return NO_KEY;
}

// The numbers of "1;5": how many there are, and the first two (the key and its
// modifiers), which are all any key uses. An empty field counts as 1 (a missing
// parameter).
struct Parameters {
    size_t count = 0;
    int first_two[2] = {1, 1};
    void add(int value) {
        if (count < 2) first_two[count] = value;
        ++count;
    }
};

Parameters parameters_of(std::string_view text) {
    Parameters p;
    int value = -1;
    for (char c : text) {
        if (c == ';') {
            p.add(value < 0 ? 1 : value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 9999) value = 9999;
        }
    }
    if (value >= 0 || p.count > 0) p.add(value < 0 ? 1 : value);
    return p;
}

}  // namespace

KeyDecoder::KeyDecoder(Clock clock, FunctionKeyStyle style) : clock_(std::move(clock)), style_(style) {
    // What decoding leaves held is shorter than the longest sequence, and no byte gives
    // more than two bytes out.
    raw_.reserve(FEED_LIMIT + LONGEST_SEQUENCE);
    out_.reserve(2 * (FEED_LIMIT + LONGEST_SEQUENCE));
}

void KeyDecoder::add_sequence(const std::string& bytes, uint8_t scan_code) {
    if (bytes.size() < 2 || bytes.size() > LONGEST_SEQUENCE || bytes[0] != ESC) return;
    for (const Sequence& s : sequences_)
        if (s.bytes == bytes) return;  // the first key named for it keeps it
    sequences_.push_back({bytes, scan_code});
}

void KeyDecoder::feed(const unsigned char* bytes, size_t count) {
    if (count == 0) return;
    const int64_t now = clock_();
    // After a quiet time the garbage is over: what comes now was typed.
    if (now - last_arrival_ >= QUIET_MS) dropping_ = Dropping::NOTHING;
    raw_.append(reinterpret_cast<const char*>(bytes), count);
    last_arrival_ = now;
    decode(false);
}

void KeyDecoder::feed(const std::string& bytes) {
    feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void KeyDecoder::settle() {
    if (!raw_.empty() && clock_() - last_arrival_ >= QUIET_MS) decode(true);
}

bool KeyDecoder::ready() {
    settle();
    return out_head_ < out_.size();
}

int KeyDecoder::take() {
    int byte = out_[out_head_++];
    if (out_head_ == out_.size()) {
        out_.clear();  // keeps its room
        out_head_ = 0;
    }
    return byte;
}

size_t KeyDecoder::held() {
    settle();
    return out_.size() - out_head_ + raw_.size();
}

int64_t KeyDecoder::quiet_time_left() {
    if (raw_.empty()) return -1;
    int64_t left = last_arrival_ + QUIET_MS - clock_();
    return left < 0 ? 0 : left;
}

void KeyDecoder::end_of_input() {
    decode(true);
    dropping_ = Dropping::NOTHING;
}

// Drops the rest of a garbage sequence from the front of the raw bytes; true while it
// may still go on.
bool KeyDecoder::drop_garbage() {
    const size_t end = garbage_end(raw_, 0, dropping_ == Dropping::CSI);
    if (end == std::string::npos) {
        raw_.clear();
        return true;
    }
    raw_.erase(0, end);
    dropping_ = Dropping::NOTHING;
    return false;
}

// Gives out every complete key at the front of the raw bytes. Nothing is given out that
// a later byte could change, so the keys do not depend on how the bytes were split
// across reads. With quiet set, the terminal has stopped sending: a sequence still open
// was typed by hand, so its ESC goes out alone and the bytes after it count as keys of
// their own.
void KeyDecoder::decode(bool quiet) {
    if (dropping_ != Dropping::NOTHING && drop_garbage()) return;
    while (!raw_.empty()) {
        unsigned char b = uint8_t(raw_[0]);
        if (b != ESC) {
            if (b == 0) {
                out_.push_back(0);  // Ctrl-Space, as the PC keyboard gives it
                out_.push_back(0x03);
            } else {
                out_.push_back(b);
            }
            raw_.erase(0, 1);
            continue;
        }
        if (raw_.size() == 1 || raw_[1] == ESC) {
            if (raw_.size() == 1 && !quiet) return;
            out_.push_back(ESC);  // a lone ESC, or the meta prefix before a key sequence
            raw_.erase(0, 1);
            continue;
        }
        Match m = match_escape(quiet);
        switch (m.kind) {
        case Kind::KEY:
            for (uint8_t i = 0; i < m.output.length; ++i) out_.push_back(uint8_t(m.output.bytes[i]));
            raw_.erase(0, m.length);
            break;
        case Kind::SWALLOW:
            raw_.erase(0, m.length);
            dropping_ = m.then;
            break;
        case Kind::PREFIX:
            if (!quiet && raw_.size() < LONGEST_SEQUENCE) return;
            out_.push_back(ESC);
            raw_.erase(0, 1);
            break;
        case Kind::NONE:
            out_.push_back(ESC);  // Alt+key: ESC, then the key
            raw_.erase(0, 1);
            break;
        }
    }
}

KeyDecoder::Match KeyDecoder::match_escape(bool quiet) const {
    const Sequence* best = nullptr;
    bool prefix_of_known = false;
    for (const Sequence& s : sequences_) {
        if (raw_.compare(0, s.bytes.size(), s.bytes) == 0) {
            if (!best || s.bytes.size() > best->bytes.size()) best = &s;
        } else if (s.bytes.compare(0, raw_.size(), raw_) == 0) {
            prefix_of_known = true;
        }
    }
    // What is held may still grow into a sequence of the terminal's, even where it is
    // already a key of its own (ESC O x is keypad 8, ESC O x U may be a function key).
    if (prefix_of_known && !quiet) return {Kind::PREFIX, 0, {}};
    if (best) return {Kind::KEY, best->bytes.size(), {{'\0', char(best->scan_code)}, 2}};
    if (raw_[1] == '[') return match_csi();
    if (raw_[1] == 'O') return match_ss3();
    return {Kind::NONE, 0, {}};
}

// A sequence whose first LONGEST_SEQUENCE bytes did not end it: dropped up to its final
// byte when that is here, else dropped as it goes on arriving. From that length on it
// is read as drop_garbage reads it, so that it ends at the same byte however it came.
KeyDecoder::Match KeyDecoder::garbage(Dropping kind) const {
    const size_t end = garbage_end(raw_, LONGEST_SEQUENCE, kind == Dropping::CSI);
    if (end == std::string::npos) return {Kind::SWALLOW, raw_.size(), {}, kind};
    return {Kind::SWALLOW, end, {}};
}

// ESC [ parameters final, with the Linux console's ESC [ [ letter for F1 to F5 and
// rxvt's '$' ending for shifted keys.
KeyDecoder::Match KeyDecoder::match_csi() const {
    size_t i = 2;
    if (i >= raw_.size()) return {Kind::PREFIX, 0, {}};
    if (raw_[i] == '[') {
        if (raw_.size() < 4) return {Kind::PREFIX, 0, {}};
        char c = raw_[3];
        if (c >= 'A' && c <= 'E') return {Kind::KEY, 4, pc_pair(F1 + (c - 'A'), {})};
        return {Kind::SWALLOW, 4, {}};
    }
    bool private_marker = false;
    const size_t parameters_start = i;
    for (; i < raw_.size() && raw_[i] >= 0x30 && raw_[i] <= 0x3F; ++i)
        if (raw_[i] >= 0x3C) private_marker = true;
    const std::string_view parameter_text = std::string_view(raw_).substr(parameters_start, i - parameters_start);
    while (i < raw_.size() && raw_[i] >= 0x20 && raw_[i] <= 0x2F && raw_[i] != '$') ++i;
    if (i >= LONGEST_SEQUENCE) return garbage(Dropping::CSI);
    if (i >= raw_.size()) return {Kind::PREFIX, 0, {}};
    char final_byte = raw_[i];
    if (final_byte != '$' && (final_byte < 0x40 || final_byte > 0x7E)) return {Kind::SWALLOW, i, {}};
    size_t length = i + 1;
    if (private_marker) return {Kind::SWALLOW, length, {}};

    const Parameters p = parameters_of(parameter_text);
    int first = p.first_two[0];
    Modifiers m = modifiers_from(p.first_two[1]);
    int key = cursor_key_for(final_byte);
    switch (final_byte) {
    case 'Z': key = SHIFT_TAB; break;
    case 'a': key = UP; break;  // rxvt's shifted arrows
    case 'b': key = DOWN; break;
    case 'c': key = RIGHT; break;
    case 'd': key = LEFT; break;
    case '~': key = tilde_key(first, style_, m); break;
    case '^': key = tilde_key(first, style_, m); m.ctrl = true; break;
    case '$': key = tilde_key(first, style_, m); m.shift = true; break;
    case '@': key = tilde_key(first, style_, m); m.ctrl = m.shift = true; break;
    default: break;
    }
    KeyDecoder::Output out = pc_pair(key, m);
    if (out.empty()) return {Kind::SWALLOW, length, {}};
    return {Kind::KEY, length, out};
}

// ESC O final: application cursor keys, F1 to F4, rxvt's Ctrl-arrows and the keypad.
KeyDecoder::Match KeyDecoder::match_ss3() const {
    size_t i = 2;
    while (i < raw_.size() && continues_ss3(uint8_t(raw_[i]))) ++i;
    const std::string_view parameter_text = std::string_view(raw_).substr(2, i - 2);
    if (i >= LONGEST_SEQUENCE) return garbage(Dropping::SS3);
    if (i >= raw_.size()) return {Kind::PREFIX, 0, {}};
    char final_byte = raw_[i];
    if (final_byte < 0x40 || final_byte > 0x7E) return {Kind::SWALLOW, i, {}};
    size_t length = i + 1;
    const Parameters p = parameters_of(parameter_text);
    Modifiers m = modifiers_from(p.count == 1 ? p.first_two[0] : p.first_two[1]);
    int key = cursor_key_for(final_byte);
    switch (final_byte) {
    case 'a': key = UP; m.ctrl = true; break;
    case 'b': key = DOWN; m.ctrl = true; break;
    case 'c': key = RIGHT; m.ctrl = true; break;
    case 'd': key = LEFT; m.ctrl = true; break;
    default: break;
    }
    if (key != NO_KEY) {
        KeyDecoder::Output out = pc_pair(key, m);
        if (out.empty()) return {Kind::SWALLOW, length, {}};
        return {Kind::KEY, length, out};
    }
    // The keypad in application mode gives its characters.
    static constexpr char keypad_finals[] = "pqrstuvwxyjklmnoXM";
    static constexpr char keypad_chars[] = "0123456789*+,-./=\r";
    for (int k = 0; keypad_finals[k]; ++k)
        if (keypad_finals[k] == final_byte) return {Kind::KEY, length, one_byte(keypad_chars[k])};
    return {Kind::SWALLOW, length, {}};
}

}  // namespace host
