/*
 * Drives the line-by-line file reading and writing through real files in a temporary directory and
 * compares the bytes on disk, the status codes and the messages. The file functions take no
 * handle, so every successful open is paired with a close before the next open. One table-driven
 * test sends byte patterns through a read and a write back; the others count block transfers,
 * inject failures through pc(), and check the cipher, whose state depends on the current buffer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/modes.h"
#include "files/cipher.h"
#include "files/file_io.h"
#include "support/editor_fixture.h"
#include "temp_files.h"

namespace {

using Lines = std::vector<std::string>;

class FileIoTest : public EditorTest {
protected:
    TempDir dir;

    // Every line of the file, read through the file layer; the last status too.
    Lines read_lines(const std::string& path, int* last_status = nullptr) {
        // The checks in this helper are EXPECT, because ASSERT needs a function that returns void.
        // A failed open therefore marks the test as failed but does not stop the reading below.
        Lines lines;
        EXPECT_EQ(file_open_read(path.c_str()), FILE_OK);
        const unsigned char* text;
        int32_t length;
        int status;
        // The loop stops on an error as well as at the end of the file. A caller that needs to
        // tell the two apart must pass last_status and check for FILE_AT_END.
        while ((status = file_read_line(text, length)) == FILE_OK)
            lines.emplace_back(reinterpret_cast<const char*>(text), size_t(length));
        if (last_status) *last_status = status;
        EXPECT_EQ(file_close(), FILE_OK);
        return lines;
    }

    // Returns the first failure among open, write and close. With crlf left false, lines end in
    // LF.
    int write_lines(const std::string& path, const Lines& lines, bool crlf = false) {
        int status = file_open_write(path.c_str(), crlf);
        if (status != FILE_OK) return status;
        for (const std::string& l : lines) {
            status = file_write_line(reinterpret_cast<const unsigned char*>(l.data()), int32_t(l.size()));
            if (status != FILE_OK) break;
        }
        // Once the open has succeeded the file is closed even after a failed write, so the next
        // open starts with nothing pending.
        int closed = file_close();
        // A write error wins over the result of the close. When the lines were only buffered, the
        // close may be the first call to report a failure.
        return status != FILE_OK ? status : closed;
    }
};

struct ByteCase {
    const char* name;
    std::string on_disk;
    Lines lines;
    // Differs from on_disk where the round trip normalises: mixed line ends take the form of the
    // first one, and a missing last line end is added.
    std::string written_back;
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a case, not a dump of
// the struct.
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

// One byte short of a block, so the byte appended next is the last of the first block. Followed by
// CR LF, the CR fills the block and the LF opens the next. It has to stay above byte_cases, which
// copies it during initialisation in order of definition.
const std::string block_minus_one(size_t(FILE_STREAM_BUFFER_SIZE - 1), 'q');

// Literals such as "ab\x1A" "cd" are split because a hex escape would swallow the following c and
// d as digits. Strings holding NUL need an explicit length, or they would end at the NUL. In the
// case "a\nb\r\r\n" the line read is "b\r"; written with LF it becomes "b\r\n", so a second
// reading would give just "b".
const ByteCase byte_cases[] = {
    {"CR LF ends a line, and is written back", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
    {"the first line end sets the form: LF", "a\nb\r\nc\n", {"a", "b", "c"}, "a\nb\nc\n"},
    {"the first line end sets the form: CR LF", "a\r\nb\nc", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
    {"lone CR in a CR LF file stays", "a\rb\r\n", {"a\rb"}, "a\rb\r\n"},
    {"last line without a line end", "a\nb", {"a", "b"}, "a\nb\n"},
    {"lone CR stays in the line", "a\rb\n", {"a\rb"}, "a\rb\n"},
    {"CR at the very end stays", "a\r", {"a\r"}, "a\r\n"},
    {"only the CR before LF goes", "a\r\r\n", {"a\r"}, "a\r\r\n"},
    {"a line ending in CR in an LF file loses it", "a\nb\r\r\n", {"a", "b\r"}, "a\nb\r\n"},
    {"^Z is an ordinary byte", "ab\x1A" "cd\n", {"ab\x1A" "cd"}, "ab\x1A" "cd\n"},
    {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}, std::string("a\0b\n", 4)},
    {"high bytes pass unchanged", "\x80\xE9\xFF\n", {"\x80\xE9\xFF"}, "\x80\xE9\xFF\n"},
    {"empty file", "", {}, ""},
    {"one empty line", "\n", {""}, "\n"},
    {"empty lines inside", "a\n\n\nb\n", {"a", "", "", "b"}, "a\n\n\nb\n"},
    {"line of 127", std::string(127, 'x') + "\n", {std::string(127, 'x')}, std::string(127, 'x') + "\n"},
    {"line of 128", std::string(128, 'y') + "\nz\n", {std::string(128, 'y'), "z"}, std::string(128, 'y') + "\nz\n"},
    {"line of 100,000", std::string(100000, 'w') + "\nend", {std::string(100000, 'w'), "end"},
     std::string(100000, 'w') + "\nend\n"},
    {"line over several blocks", std::string(size_t(3 * FILE_STREAM_BUFFER_SIZE + 5), 'm') + "\r\n",
     {std::string(size_t(3 * FILE_STREAM_BUFFER_SIZE + 5), 'm')},
     std::string(size_t(3 * FILE_STREAM_BUFFER_SIZE + 5), 'm') + "\r\n"},
    {"CR at a block's end, LF at the next one's start", block_minus_one + "\r\nz", {block_minus_one, "z"},
     block_minus_one + "\r\nz\r\n"},
    {"line end exactly at a block's end", block_minus_one + "\nz\n", {block_minus_one, "z"}, block_minus_one + "\nz\n"},
};

// FileIoTest already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class ByteFixtures : public FileIoTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(ByteFixtures, ReadAndWrittenBack) {
    const ByteCase& c = GetParam();
    std::string in = dir.file("in"), out = dir.file("out");
    write_bytes(in, c.on_disk);
    int last = -1;
    Lines lines = read_lines(in, &last);
    EXPECT_EQ(last, FILE_AT_END);
    // Must be an ASSERT, since the loop below indexes both vectors by the same count.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << "line " << i;
    // file_read_crlf() is asked after read_lines has closed the input, so the detected form has to
    // outlive the close. For "a\r", which has no line end, the expected "a\r\n" shows that the
    // form is then LF.
    ASSERT_EQ(write_lines(out, lines, file_read_crlf()), FILE_OK);
    EXPECT_EQ(read_bytes(out), c.written_back);
}

INSTANTIATE_TEST_SUITE_P(FileIo, ByteFixtures, ::testing::ValuesIn(byte_cases));

TEST_F(FileIoTest, LastLineWithoutLineEndEndsTheReadingWithoutAnotherRead) {
    write_bytes(dir.file("f"), "one\ntwo");
    ASSERT_EQ(file_open_read(dir.file("f").c_str()), FILE_OK);
    const unsigned char* text;
    int32_t length;
    ASSERT_EQ(file_read_line(text, length), FILE_OK);
    ASSERT_EQ(file_read_line(text, length), FILE_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), size_t(length)), "two");
    // Counted after "two" was delivered: finding the end may cost a read before this point, but
    // none after it, however often the end is asked for.
    int reads = pc().file_reads;
    EXPECT_EQ(file_read_line(text, length), FILE_AT_END);
    EXPECT_EQ(file_read_line(text, length), FILE_AT_END);
    EXPECT_EQ(pc().file_reads, reads);
    EXPECT_EQ(file_close(), FILE_OK);
}

TEST_F(FileIoTest, ReadsAndWritesInBlocksNotLines) {
    Lines lines(20000, "a line of text");
    ASSERT_EQ(write_lines(dir.file("f"), lines), FILE_OK);
    // 300,000 bytes: three blocks, not twenty thousand writes.
    EXPECT_LE(pc().file_writes, 3);
    EXPECT_EQ(read_lines(dir.file("f")).size(), lines.size());
    // Three blocks of data, with room for one more read that finds the end.
    EXPECT_LE(pc().file_reads, 4);
}

TEST_F(FileIoTest, MissingFileIsNotFoundWithoutAMessage) {
    EXPECT_EQ(file_open_read(dir.file("absent").c_str()), FILE_NOT_FOUND);
    EXPECT_EQ(message(), "");
}

TEST_F(FileIoTest, FilesThatExistButCannotBeReadAreErrors) {
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    EXPECT_EQ(file_open_read(dir.file("sub").c_str()), FILE_ERROR);
    EXPECT_EQ(message(), "Cannot read file: Is a directory");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    EXPECT_EQ(file_open_read(dir.file("pipe").c_str()), FILE_ERROR);
    EXPECT_EQ(message(), "Cannot read file: Not a regular file");
    write_bytes(dir.file("locked"), "x\n");
    // The refusal is injected, so the result does not depend on the user who runs the tests.
    pc().fail_open = host::FileError::NO_PERMISSION;
    EXPECT_EQ(file_open_read(dir.file("locked").c_str()), FILE_ERROR);
    EXPECT_EQ(message(), "Cannot read file: Permission denied");
}

TEST_F(FileIoTest, WriteThatFailsMidwayLeavesTheOldFileAndNoTemporaryFile) {
    std::string path = dir.file("f");
    write_bytes(path, "old contents\n");
    // Each line below takes 1000 bytes with its LF, yet failed_at must be above 0: lines collect
    // in a block, and the error shows only when a block is written out.
    pc().fail_write_after_bytes = 1000;
    ASSERT_EQ(file_open_write(path.c_str()), FILE_OK);
    std::string line(999, 'n');
    int status = FILE_OK;
    int failed_at = -1;
    for (int i = 0; i < 400 && status == FILE_OK; ++i) {
        status = file_write_line(reinterpret_cast<const unsigned char*>(line.data()), int32_t(line.size()));
        if (status != FILE_OK) failed_at = i;
    }
    EXPECT_EQ(status, FILE_ERROR);
    EXPECT_GT(failed_at, 0);
    EXPECT_EQ(message(), "Write I/O error: No space left on device");
    // The error indicator stays set.
    EXPECT_EQ(file_write_line(reinterpret_cast<const unsigned char*>("x"), 1), FILE_ERROR);
    EXPECT_EQ(file_close(), FILE_ERROR);
    EXPECT_EQ(read_bytes(path), "old contents\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f"});
}

TEST_F(FileIoTest, FailureOfTheLastBlockShowsAtTheClose) {
    std::string path = dir.file("f");
    write_bytes(path, "old\n");
    // "new text" and its LF make 9 bytes, over the limit of 3 but far less than a block, so the
    // write call succeeds and the close reports the error.
    pc().fail_write_after_bytes = 3;
    ASSERT_EQ(write_lines(path, {"new text"}), FILE_ERROR);
    EXPECT_EQ(message(), "Write I/O error: No space left on device");
    EXPECT_EQ(read_bytes(path), "old\n");
    EXPECT_EQ(dir.entries().size(), 1u);
}

TEST_F(FileIoTest, FailureAtTheCloseLeavesTheOldFile) {
    std::string path = dir.file("f");
    write_bytes(path, "old\n");
    // Here all the data is written before the failure, so the old contents survive only if the
    // file is replaced after a successful close.
    pc().fail_close = true;
    ASSERT_EQ(write_lines(path, {"new", "text"}), FILE_ERROR);
    EXPECT_EQ(message(), "Error closing file: Input/output error");
    EXPECT_EQ(read_bytes(path), "old\n");
    EXPECT_EQ(dir.entries().size(), 1u);
}

TEST_F(FileIoTest, FileThatCannotBeCreatedIsRefused) {
    EXPECT_EQ(file_open_write(dir.file("no/such/dir").c_str()), FILE_ERROR);
    EXPECT_EQ(message(), "Cannot open file for writing: No such file");
    EXPECT_EQ(file_open_write(dir.path().c_str()), FILE_ERROR);
    // A refused open leaves nothing open, and closing then is not an error.
    EXPECT_EQ(file_close(), FILE_OK);
}

TEST_F(FileIoTest, CipheredFileHasTheSameShapeAndReadsBack) {
    store_encryption_key(current_buffer->encryption_key, "a key");
    current_buffer->modes |= MODE_CRYPT;
    Lines plain = {"Hello, world!", "\tTAB and \x7F DEL and \xE9 stay", "", "Hello, world!"};
    // The cipher follows the buffer's key and mode only through this call, so it comes after each
    // change of either and before the file is opened.
    ASSERT_EQ(reset_cipher_key(), TRUE);
    ASSERT_TRUE(file_cipher_on);
    ASSERT_EQ(write_lines(dir.file("f"), plain), FILE_OK);

    current_buffer->modes &= uint16_t(~MODE_CRYPT);
    ASSERT_EQ(reset_cipher_key(), TRUE);
    EXPECT_FALSE(file_cipher_on);
    Lines raw = read_lines(dir.file("f"));
    ASSERT_EQ(raw.size(), plain.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        ASSERT_EQ(raw[i].size(), plain[i].size());
        for (size_t j = 0; j < raw[i].size(); ++j) {
            unsigned char p = static_cast<unsigned char>(plain[i][j]), r = static_cast<unsigned char>(raw[i][j]);
            // Only 0x20 to 0x7E is enciphered, and into the same range. Tab (0x09), 0x7F and 0xE9
            // stay, and no cipher byte can turn into a line end, so line counts and lengths match.
            if (p < 0x20 || p > 0x7E) {
                EXPECT_EQ(r, p);
            } else {
                EXPECT_TRUE(r >= 0x20 && r <= 0x7E);
            }
        }
    }
    // The range checks above would also pass on plain text; this shows that something was
    // enciphered.
    EXPECT_NE(raw[0], plain[0]);
    // The state runs on through the file: the same line twice is enciphered twice.
    EXPECT_NE(raw[0], raw[3]);

    current_buffer->modes |= MODE_CRYPT;
    ASSERT_EQ(reset_cipher_key(), TRUE);
    EXPECT_EQ(read_lines(dir.file("f")), plain);
}

}  // namespace
