// The real host's key decoder: the same bytes must give the same keys whether they
// arrive in one read or one byte per read. The input: a style byte, up to three
// sequences from a terminal description (a length byte, the bytes, a scan code),
// then the bytes typed. No quiet time passes, so only the bytes decide.
#include <cstdio>
#include <string>

#include "host/real/key_decoder.h"
#include "support/fuzz_input.h"

namespace {

struct Setup {
    host::FunctionKeyStyle style;
    struct Sequence {
        std::string bytes;
        uint8_t scan_code;
    };
    Sequence sequences[3];
    int count = 0;
};

std::string drain(host::KeyDecoder& d) {
    std::string out;
    while (d.ready()) out += char(d.take());
    return out;
}

host::KeyDecoder make_decoder(const Setup& setup) {
    host::KeyDecoder d([] { return int64_t(1000); }, setup.style);
    for (int i = 0; i < setup.count; ++i) d.add_sequence(setup.sequences[i].bytes, setup.sequences[i].scan_code);
    return d;
}

std::string visible(const std::string& s) {
    std::string out;
    char hex[8];
    for (unsigned char c : s) {
        std::snprintf(hex, sizeof hex, "%02X ", c);
        out += hex;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Setup setup;
    uint8_t head = in.byte();
    setup.style = head & 1 ? host::FunctionKeyStyle::RXVT : host::FunctionKeyStyle::STANDARD;
    setup.count = (head >> 1) % 4;
    for (int i = 0; i < setup.count; ++i) {
        int length = 1 + in.below(8);
        for (int k = 0; k < length; ++k) setup.sequences[i].bytes += char(in.byte());
        setup.sequences[i].scan_code = in.byte();
    }
    const std::string typed = in.rest();

    host::KeyDecoder whole = make_decoder(setup);
    whole.feed(typed);
    std::string at_once = drain(whole);
    whole.end_of_input();
    at_once += drain(whole);
    FUZZ_CHECK(whole.held() == 0, "bytes held after the end of input");

    host::KeyDecoder single = make_decoder(setup);
    std::string bytewise;
    for (unsigned char c : typed) {
        single.feed(&c, 1);
        bytewise += drain(single);
    }
    single.end_of_input();
    bytewise += drain(single);
    FUZZ_CHECK(at_once == bytewise, "whole: " + visible(at_once) + "\nbytewise: " + visible(bytewise));
    return 0;
}
