// The host: everything the editor needs from the machine it runs on. The editor was
// written against a PC text console (BIOS video, screen memory, ports, DOS console
// input) and DOS text streams; this interface offers those services, and its two
// faces supply them: the real one on a Linux terminal, the fake one for tests.
// Nothing here knows anything of the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Segments of text screen memory. Both map onto one array of cells.
inline constexpr uint16_t COLOR_SCREEN_SEGMENT = 0xB800;
inline constexpr uint16_t MONO_SCREEN_SEGMENT = 0xB000;
inline constexpr int SCREEN_ROWS = 50;
inline constexpr int SCREEN_COLUMNS = 80;

// The CGA status port, polled for the vertical retrace (bit 3).
inline constexpr uint16_t CGA_STATUS_PORT = 0x3DA;

// A file stream handle; negative means none.
using FileHandle = int;

class Host {
public:
    virtual ~Host() = default;

    // Console keyboard: a blocking read without echo of one byte 0..255; an extended
    // key arrives as 0 and then its scan code. key_waiting never consumes a key.
    virtual int read_key_byte() = 0;
    virtual bool key_waiting() = 0;
    // The bell.
    virtual void beep() = 0;

    // BIOS video services (page 0).
    virtual void set_cursor(uint8_t row, uint8_t column) = 0;
    virtual void get_cursor(uint8_t& row, uint8_t& column) = 0;
    virtual void teletype(uint8_t character, uint8_t color) = 0;
    // Scroll-up with a line count of 0: fills the rectangle with blanks in attribute.
    virtual void clear_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                              uint8_t right) = 0;
    virtual void set_video_mode_3() = 0;
    virtual void load_8x8_font() = 0;
    virtual void select_alternate_print_screen() = 0;
    virtual void set_cursor_shape(uint16_t shape) = 0;
    // EGA information: given BX, returns BX as the BIOS leaves it.
    virtual uint16_t ega_information(uint16_t bx) = 0;
    virtual uint16_t equipment_list() = 0;
    // The BIOS data byte holding the number of screen rows minus one.
    virtual uint8_t bios_rows_byte() = 0;
    virtual uint8_t read_port(uint16_t port) = 0;
    virtual void write_port(uint16_t port, uint8_t value) = 0;
    // Text screen memory of a segment: SCREEN_ROWS x SCREEN_COLUMNS cells, character in
    // the low byte, attribute in the high byte.
    virtual uint16_t* screen_memory(uint16_t segment) = 0;
    // Makes everything written so far visible.
    virtual void present() = 0;

    // Byte file streams. open_write creates or empties the file. read returns the
    // number of bytes read, 0 at the end, -1 on error.
    virtual FileHandle open_read(const char* path) = 0;
    virtual FileHandle open_write(const char* path) = 0;
    virtual long read(FileHandle file, char* data, size_t size) = 0;
    virtual bool write(FileHandle file, const char* data, size_t size) = 0;
    virtual bool close(FileHandle file) = 0;
    virtual bool file_exists(const char* path) = 0;
    virtual bool remove_file(const char* path) = 0;

    // Environment variables; null when not set.
    virtual const char* get_environment(const char* name) = 0;
    // Runs a command line through the system's command interpreter and waits for it.
    virtual int run_command(const char* command_line) = 0;

    // Ends the program with a status; the terminal is restored first.
    [[noreturn]] virtual void exit_program(int status) = 0;

    // The heap. allocate returns null when no memory can be had.
    virtual void* allocate(size_t size) = 0;
    virtual void release(void* block) = 0;
};

// The host in use. The program installs the real one, tests the fake one.
Host& current();
void install(Host* host);

}  // namespace host
