// An entry function that misbehaves on request, for the replay driver's own test: the
// first byte picks passing, a broken invariant, a read past a block, a run that never
// ends, or a file left in the temporary directory before an abort.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    switch (in.byte()) {
        case 'i':
            FUZZ_CHECK(size == 0, "the probe's invariant");
            break;
        case 'o': {
            volatile char* block = static_cast<char*>(std::malloc(4));
            const char past = block[size + 4];
            std::free(const_cast<char*>(block));
            return past;
        }
        case 'h':
            for (;;) asm volatile("");
        case 'l': {
            const char* tmpdir = std::getenv("TMPDIR");
            std::ofstream(std::string(tmpdir ? tmpdir : "/tmp") + "/left-behind") << "x";
            std::abort();
        }
        default:
            break;
    }
    return 0;
}
