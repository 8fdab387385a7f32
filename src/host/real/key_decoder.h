// Turns the bytes a terminal sends for its keys into what a PC keyboard gives: plain
// characters as they are, and cursor, editing and function keys as the pair 0, scan
// code. Time comes from a clock the owner supplies, so the quiet time that tells a lone
// ESC from the start of a key sequence can be tested without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// How a terminal numbers its shifted function keys in the ESC [ n ~ form.
enum class FunctionKeyStyle {
    STANDARD,  // 23~ 24~ are F11 F12; 25~ to 34~ are Shift-F1 to Shift-F8 (Linux console)
    RXVT,      // 23~ to 34~ are Shift-F1 to Shift-F10
};

class KeyDecoder {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, never going back
    // After this long without a byte, what is held is given out as typed.
    static constexpr int64_t QUIET_MS = 25;

    // Bytes fed at a time: each such feed between takes of everything ready needs no
    // memory, since the decoder has room set aside for it from the start, so that
    // typing goes on when the heap is exhausted.
    static constexpr size_t FEED_LIMIT = 4096;

    // What a key gives the editor: at most ESC, 0 and a scan code.
    struct Output {
        char bytes[3] = {};
        uint8_t length = 0;
        bool empty() const { return length == 0; }
    };

    explicit KeyDecoder(Clock clock, FunctionKeyStyle style = FunctionKeyStyle::STANDARD);

    // A sequence the terminal's description names for a key; it wins over the built-in
    // forms. Only sequences that begin with ESC and are no longer than the longest
    // sequence decoded are taken.
    void add_sequence(const std::string& bytes, uint8_t scan_code);

    void feed(const unsigned char* bytes, size_t count);
    void feed(const std::string& bytes);

    // A byte is ready for the editor (after giving out what the quiet time released).
    bool ready();
    // The next byte; only after ready() said so.
    int take();
    // Bytes held: those ready and those still being decoded. Never consumes any.
    size_t held();
    // Milliseconds until held bytes are released by the quiet time; -1 when none wait.
    int64_t quiet_time_left();
    // The input has ended: everything held is given out.
    void end_of_input();

private:
    struct Sequence {
        std::string bytes;
        uint8_t scan_code;
    };
    // A control sequence that went on past the longest one decoded is garbage: its
    // remaining parameter bytes and its final byte are dropped as they arrive.
    enum class Dropping { NOTHING, CSI, SS3 };
    enum class Kind { KEY, SWALLOW, PREFIX, NONE };
    struct Match {
        Kind kind;
        size_t length;
        Output output;
        Dropping then = Dropping::NOTHING;  // a SWALLOW of garbage that has not ended yet
    };

    void decode(bool quiet);
    bool drop_garbage();
    void settle();
    Match match_escape(bool quiet) const;
    Match match_csi() const;
    Match match_ss3() const;
    Match garbage(Dropping kind) const;

    Clock clock_;
    FunctionKeyStyle style_;
    std::vector<Sequence> sequences_;
    std::string raw_;
    Dropping dropping_ = Dropping::NOTHING;
    // A queue: bytes from out_head_ on are still to be taken.
    std::vector<uint8_t> out_;
    size_t out_head_ = 0;
    int64_t last_arrival_ = 0;
};

}  // namespace host
