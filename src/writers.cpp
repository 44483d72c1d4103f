/* The writers: Intel HEX, the binary image and the listing's address lines,
 * with the checks of what they write. */
#include "zorbel.h"

#include <cstring>

/* ---- image writers ------------------------------------------------------- */

constexpr char hex_digits[] = "0123456789ABCDEF";

/* The two upper-case hexadecimal digits of every byte. */
struct Hex_pairs {
    char of[256][2];
};

constexpr Hex_pairs Make_hex_pairs()
{
    Hex_pairs table{};
    for (int byte = 0; byte < 256; byte++) {
        table.of[byte][0] = hex_digits[byte >> 4];
        table.of[byte][1] = hex_digits[byte & 0xF];
    }
    return table;
}

constexpr Hex_pairs hex_pairs = Make_hex_pairs();

/* Put the two hexadecimal digits of the low byte of byte. */
static char *Put_byte(char *to, uint64_t byte)
{
    std::memcpy(to, hex_pairs.of[byte & 0xFF], 2);
    return to + 2;
}

/* Write value in upper-case hexadecimal with at least digits digits, as
 * printf's "%.*llX" does; returns the number of characters written (at
 * most 16). Two digits at a time, from a table: the listing writes two
 * numbers a line. */
static int Put_hex(char *to, uint64_t value, int digits)
{
    int length = digits;
    while (length < 16 && (value >> (4 * length)) != 0)
        length++;
    int at = length;
    for (; at >= 2; at -= 2, value >>= 8)
        Put_byte(to + at - 2, value);
    if (at == 1)
        to[0] = hex_digits[value & 0xF];
    return length;
}

/* Write the listing's line for an address: "        %4.4lX %2.2X\n", built
 * straight into the text staged for the output, where a formatted print
 * was two thirds of the time of a listing. Ends the run on a write error. */
void Write_listing_line(uint32_t address, uint64_t value)
{
    static_assert(8 + 8 + 1 + 16 + 2 <= text_room_max, "a listing line fits its room");
    char *line = Text_room(fname2);
    std::memcpy(line, "        ", 8);
    int length;
    if (address <= 0xFFFF && value <= 0xFF) {
        /* Nearly every line: four digits and two. */
        Put_byte(line + 8, address >> 8);
        Put_byte(line + 10, address);
        line[12] = ' ';
        Put_byte(line + 13, value);
        length = 15;
    } else {
        length = 8 + Put_hex(line + 8, address, 4);
        line[length++] = ' ';
        length += Put_hex(line + length, value, 2);
    }
    line[length++] = '\r';
    line[length++] = '\n';
    if (Text_put(static_cast<size_t>(length)))
        Check_for_file_write_error(fname2);
}

/* End the run if a write to the HEX file or the binary image has failed. */
static void Check_image_write()
{
    if (std::ferror(fname2)) {
        Report_system_error("\nError Writing File");
        Terminate_program(1);
    }
}

constexpr uint32_t record_bytes = 16;
constexpr uint32_t progress_block = 0x400;  /* a progress text every 1,024 bytes */

/* The progress text stands on the bottom row of the terminal. */
static void Show_progress(uint32_t address)
{
    if (quiet_flag)
        return;
    locate(Screen_rows(), 1);
    std::printf("Writing line %lu", static_cast<unsigned long>(address / record_bytes));
    Show_now();
}

/* Characters of a record line of count data bytes: ":", the byte count,
 * the address, the type, the data, the checksum and the line feed. */
constexpr size_t Record_length(uint32_t count)
{
    return 1 + 2 + 4 + 2 + 2 * count + 2 + 1;
}

/* Put one Intel HEX record as a line into text: ":", the byte count, the
 * low 16 bits of the address, the type, the data and the checksum, upper
 * case. Returns its length, Record_length(count). */
static size_t Put_hex_record(char *text, uint32_t address, uint8_t type, const uint8_t *bytes,
                             uint32_t count)
{
    char *at = text;
    *at++ = ':';
    at = Put_byte(at, count);
    at = Put_byte(at, address >> 8);
    at = Put_byte(at, address);
    at = Put_byte(at, type);
    uint32_t sum = count + (address >> 8 & 0xFF) + (address & 0xFF) + type;
    for (uint32_t i = 0; i < count; i++) {
        at = Put_byte(at, bytes[i]);
        sum += bytes[i];
    }
    at = Put_byte(at, (0 - sum) & 0xFF);
    *at++ = '\n';
    return static_cast<size_t>(at - text);
}

/* Write the whole image, 0 to rom_size, as data records of 16 bytes and
 * the end record, with a progress text on the bottom row. An image past
 * 64 KiB gets an extended linear address record before each further
 * 64 KiB. The records between two progress texts are built in one buffer
 * and written at once, with one check of the stream, where a formatted
 * print a record, a character at a time and a check a byte were a tenth
 * of a run. Ends the run on a write error; the
 * records already written stay in the file. */
void Write_intel_hex_file()
{
    /* Between two progress texts: 64 data records, an extended address
     * record, and at the end the end record. */
    char text[(progress_block / record_bytes) * Record_length(record_bytes) + Record_length(2) +
              Record_length(0)];
    size_t used = 0;
    uint32_t address = 0;
    while (address < rom_size) {
        if (address != 0 && (address & 0xFFFF) == 0) {
            const uint8_t upper[2] = {static_cast<uint8_t>(address >> 24),
                                      static_cast<uint8_t>(address >> 16)};
            used += Put_hex_record(text + used, 0, 4, upper, 2);
        }
        uint8_t bytes[record_bytes];
        Image_bytes(address, bytes, record_bytes);
        used += Put_hex_record(text + used, address & 0xFFFF, 0, bytes, record_bytes);
        if ((address & (progress_block - 1)) == 0) {
            Write_text(fname2, text, used);
            Check_image_write();
            used = 0;
            Show_progress(address);
        }
        address += record_bytes;
    }
    used += Put_hex_record(text + used, 0, 1, nullptr, 0);
    Write_text(fname2, text, used);
    /* A small file sits whole in a buffer: only the flush shows whether it
     * reached the disk. */
    Flush_text(fname2);
    Check_image_write();
    Show_progress(address);
}

/* Write the whole image, 0 to rom_size, one byte an address and nothing
 * else. Ends the run on a write error. */
void Write_binary_file()
{
    static uint8_t block[1 << 16];
    for (uint32_t address = 0; address <= rom_size; address += sizeof block) {
        const uint32_t count = rom_size + 1 - address < sizeof block ? rom_size + 1 - address : sizeof block;
        Image_bytes(address, block, count);
        std::fwrite(block, 1, count, fname2);
        Check_image_write();
    }
    std::fflush(fname2);
    Check_image_write();
}

/* After a write to the listing: end the run if the stream failed. */
void Check_for_file_write_error(FILE *stream)
{
    if (std::ferror(stream)) {
        Report_system_error("\nError Writing output file");
        Terminate_program(1);
    }
}

/* The image is whole: give it the output's name. Ends the run when that
 * fails; the output then stays as it was. */
void Finish_output_file()
{
    if (!Commit_output_files()) {
        Report_system_error("\nError Writing output file");
        Terminate_program(1);
    }
}
