// The file layer: arbitrary bytes read as a file into a buffer and written back. The
// input: a case byte, two bytes of a count N, a CRYPT key up to a NUL, then the file.
// Cases: the plain round trip (its reads perhaps giving N % 97 + 1 bytes at most),
// whose written bytes must be the read ones with every line end in the form of the
// first, CR LF or LF (the last line gets one); a read that stops with an error after N bytes,
// which must leave the buffer without a file name; a save whose writes fail after N
// bytes or whose close fails, which must leave the old file whole; a CRYPT save read
// back with the same key, which must give the same lines.
#include <fstream>
#include <iterator>
#include <string>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "files/cipher.h"
#include "files/file_commands.h"
#include "support/fuzz_input.h"
#include "support/test_editor.h"

namespace {

const char* const SOURCE = "in.txt";
const char* const TARGET = "out.txt";
const std::string OLD_TEXT = "the old file\nstays whole\n";

void put_file(const char* name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string get_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file's lines as read, each followed by LF: a CR before a line end is no part of
// its line, and the last line needs no line end.
std::string lines_read(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += bytes[i];
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// The bytes a save writes of those lines: every line end in the form of the file's first.
std::string saved_form(const std::string& bytes) {
    const std::string lines = lines_read(bytes);
    const size_t first_end = bytes.find('\n');
    if (first_end == std::string::npos || first_end == 0 || bytes[first_end - 1] != '\r') return lines;
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string lines_of(const Buffer* b) {
    std::string text;
    for (Line* l = b->header->next; l != b->header; l = l->next) {
        text.append(reinterpret_cast<const char*>(l->text()), size_t(l->length));
        text += '\n';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int kind = in.below(5);
    const long count = long(in.byte()) << 8 | in.byte();
    const std::string key = in.until(0);
    const std::string bytes = in.rest();

    SandboxHost& pc = sandbox();
    start_test_editor(pc);
    pc.empty_directory();
    put_file(SOURCE, bytes);
    const std::string expected_lines = lines_read(bytes);
    const std::string expected = saved_form(bytes);

    if (kind == 1) {
        pc.fail_read_after_bytes = count;
        const int status = read_into_buffer(SOURCE);
        // The read that finds the end is refused too when count is the file's size.
        if (count <= long(bytes.size())) {
            if (count < long(bytes.size())) FUZZ_CHECK(status != TRUE, "a short read succeeded");
            if (status != TRUE)
                FUZZ_CHECK(current_buffer->file_name[0] == '\0', "a short read kept the file name");
        } else {
            FUZZ_CHECK(status == TRUE, "a whole read failed");
            FUZZ_CHECK(lines_of(current_buffer) == expected_lines, "the read lines");
        }
    } else {
        // Reads that give fewer bytes than asked change nothing.
        if (kind == 0 && count > 0) pc.read_chunk = size_t(count % 97 + 1);
        FUZZ_CHECK(read_into_buffer(SOURCE) == TRUE, "reading the file");
        pc.read_chunk = 0;
        FUZZ_CHECK(lines_of(current_buffer) == expected_lines, "the read lines");
        put_file(TARGET, OLD_TEXT);
        if (kind == 4 && !key.empty()) {
            current_buffer->modes |= MODE_CRYPT;
            store_encryption_key(current_buffer->encryption_key, key.substr(0, 100).c_str());
        }
        pc.bytes_written = 0;
        if (kind == 2) pc.fail_write_after_bytes = count;
        if (kind == 3) pc.fail_close = true;
        const int status = write_buffer_to_file(TARGET);
        pc.fail_write_after_bytes = -1;
        pc.fail_close = false;
        const bool must_fail = kind == 3 || (kind == 2 && count < long(expected.size()));
        if (must_fail) {
            FUZZ_CHECK(status != TRUE, "a failing save succeeded");
            FUZZ_CHECK(get_file(TARGET) == OLD_TEXT, "a failed save harmed the old file");
        } else {
            FUZZ_CHECK(status == TRUE, "a save failed");
            if (!(current_buffer->modes & MODE_CRYPT)) {
                FUZZ_CHECK(get_file(TARGET) == expected, "the written bytes");
            } else {
                // Read back through the cipher with the same key: the lines as saved (in
                // a file of LF ends, a line that ends in CR comes back without it).
                const std::string lines = current_buffer->disk.crlf ? lines_of(current_buffer)
                                                                    : lines_read(lines_of(current_buffer));
                FUZZ_CHECK(read_into_buffer(TARGET) == TRUE, "reading the enciphered file");
                FUZZ_CHECK(lines_of(current_buffer) == lines, "the deciphered lines");
            }
        }
    }
    reset_editor();
    pc.empty_directory();
    FUZZ_CHECK(sandbox().blocks.empty(), "blocks left after the reset");
    return 0;
}
