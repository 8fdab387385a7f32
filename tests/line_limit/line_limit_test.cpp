// Lines at the largest record, in a build whose largest record is small enough to be
// filled in a test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/line.h"
#include "files/file_commands.h"
#include "files/file_io.h"
#include "files/temp_files.h"
#include "support/editor_fixture.h"

static_assert(LINE_MAX_CAPACITY <= 64 << 20, "these tests fill records of the largest size");

namespace {

class LineLimit : public EditorTest {
protected:
    TempDir dir;
    // "one\n", then length NUL bytes of a sparse file, with no line end among them,
    // then the tail.
    std::string file_with_line_of(int64_t length, const std::string& tail = "") {
        const std::string name = dir.file("huge");
        write_bytes(name, "one\n");
        EXPECT_EQ(::truncate(name.c_str(), off_t(4 + length)), 0);
        int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, tail.data(), tail.size()), ssize_t(tail.size()));
        ::close(fd);
        return name;
    }
};

// A line of the largest record's length is read whole, and the lines after it too.
TEST_F(LineLimit, ALineOfTheLargestLengthIsRead) {
    struct Case {
        const char* tail;
        const char* message;
        int lines;
    } cases[] = {{"", "[Read 2 lines]", 2}, {"\ntwo\n", "[Read 3 lines]", 3}};
    for (const Case& c : cases) {
        const std::string name = file_with_line_of(LINE_MAX_CAPACITY, c.tail);
        EXPECT_EQ(read_into_buffer(name.c_str()), TRUE) << c.tail;
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(line_at(0)->length, 3);
        EXPECT_EQ(line_at(1)->length, LINE_MAX_CAPACITY);
        EXPECT_EQ(line_at(1)->text()[LINE_MAX_CAPACITY - 1], '\0');
        if (c.lines == 3) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(line_at(2)->text()), 3), "two");
        }
        EXPECT_EQ(line_at(c.lines), current_buffer->header);
        EXPECT_EQ(current_buffer->file_name, name);
    }
}

// A line past the largest a record can hold is refused, whatever record its first
// part was gathered into: one byte more, or a whole block more.
TEST_F(LineLimit, ALineLongerThanAnyRecordIsRefused) {
    for (int64_t over : {int64_t(1), int64_t(FILE_STREAM_BUFFER_SIZE)}) {
        const std::string name = file_with_line_of(int64_t(LINE_MAX_CAPACITY) + over);
        EXPECT_EQ(read_into_buffer(name.c_str()), TRUE) << over;
        EXPECT_EQ(message(), "[OUT OF MEMORY, Read 1 line]") << over;
        EXPECT_EQ(buffer_text(), "one\n") << over;
        EXPECT_STREQ(current_buffer->file_name, "") << over;
    }
}

}  // namespace
