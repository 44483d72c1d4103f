/* The image writers: Intel HEX, S-records and the binary image of one
 * chip, each taking its bytes from the chip's view of the image, with the
 * checks of what they write. */
#include "writers.h"
#include "console.h"
#include "digits.h"
#include "text_file.h"
#include "way_out.h"

#include <cstdio>
#include <cstring>

/* ---- image writers ------------------------------------------------------- */

/* A write to the HEX file, the S-records or the binary image failed: the
 * run ends. */
NO_RETURN static void End_on_image_error()
{
    Abort_with_system_error("\nError Writing File");
}

constexpr uint32_t record_bytes = 16;
constexpr uint32_t progress_block = 0x400;  /* a progress text every 1,024 bytes */

/* Characters of a record line of count data bytes: ":", the byte count,
 * the address, the type, the data, the checksum and the line feed. */
constexpr size_t Record_length(uint32_t count)
{
    return 1 + 2 + 4 + 2 + 2 * count + 2 + 1;
}

/* Put one Intel HEX record as a line into text: ":", the byte count, the
 * low 16 bits of the address, the type, the data and the checksum, upper
 * case. Returns its length, Record_length(count). */
static size_t Put_hex_record(char *text, uint32_t address, uint8_t type, const uint8_t *bytes, uint32_t count)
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

/* Put one S-record as a line into text: "S", its type, the count of the
 * bytes that follow it, an address of address_bytes bytes, the data and
 * the checksum, the ones' complement of their sum. */
static size_t Put_s_record(char *text, char type, uint32_t address, int address_bytes, const uint8_t *bytes,
                           uint32_t count)
{
    char *at = text;
    *at++ = 'S';
    *at++ = type;
    const uint32_t length = static_cast<uint32_t>(address_bytes) + count + 1;
    at = Put_byte(at, length);
    uint32_t sum = length;
    for (int shift = 8 * (address_bytes - 1); shift >= 0; shift -= 8) {
        at = Put_byte(at, address >> shift);
        sum += address >> shift & 0xFF;
    }
    for (uint32_t i = 0; i < count; i++) {
        at = Put_byte(at, bytes[i]);
        sum += bytes[i];
    }
    at = Put_byte(at, ~sum & 0xFF);
    *at++ = '\n';
    return static_cast<size_t>(at - text);
}

/* A text format of records, and what it needs to know. */
struct Record_format {
    bool s_records;            /* S-records, not Intel HEX */
    bool wide;                 /* S2 records with 24-bit addresses, for a PROM past 64 KiB */
    const std::string *name;   /* the output's name, for the S-records' header */
};

constexpr uint32_t s_header_max = 64;  /* characters of the name the header holds */

/* What opens the file: nothing for Intel HEX, a header holding the
 * output's name (or its first characters) for S-records. */
static size_t Put_start(const Record_format &format, char *text)
{
    if (!format.s_records)
        return 0;
    const std::string &name = *format.name;
    const uint32_t count = name.size() < s_header_max ? static_cast<uint32_t>(name.size()) : s_header_max;
    return Put_s_record(text, '0', 0, 2, reinterpret_cast<const uint8_t *>(name.data()), count);
}

/* The records of 16 bytes at an address. In Intel HEX an image past
 * 64 KiB gets an extended linear address record before each further
 * 64 KiB. */
static size_t Put_data(const Record_format &format, char *text, uint32_t address, const uint8_t *bytes)
{
    if (format.s_records)
        return Put_s_record(text, format.wide ? '2' : '1', address, format.wide ? 3 : 2, bytes, record_bytes);
    size_t used = 0;
    if (address != 0 && (address & 0xFFFF) == 0) {
        const uint8_t upper[2] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)};
        used += Put_hex_record(text, 0, 4, upper, 2);
    }
    return used + Put_hex_record(text + used, address & 0xFFFF, 0, bytes, record_bytes);
}

/* What ends the file. */
static size_t Put_end(const Record_format &format, char *text)
{
    if (!format.s_records)
        return Put_hex_record(text, 0, 1, nullptr, 0);
    return format.wide ? Put_s_record(text, '8', 0, 3, nullptr, 0) : Put_s_record(text, '9', 0, 2, nullptr, 0);
}

/* Room for what goes between two progress texts: 64 records of data, each
 * with an extended address record before it at most, and the records that
 * open and end the file. */
constexpr size_t record_line_room = Record_length(record_bytes) + Record_length(2);
constexpr size_t start_room = 2 + 2 + 4 + 2 * s_header_max + 2 + 1;

static void Show_writing_progress(Console &console, uint32_t address)
{
    Show_progress(console, "Writing line %lu", static_cast<unsigned long>(address / record_bytes));
}

/* Write the whole image, 0 to rom_size, as records of 16 bytes between
 * those that open and end the file, with a progress text on the bottom
 * row. The records between two progress texts are built in one buffer
 * and written at once, with one check of the output, not a formatted
 * print a record and a check a byte. Ends the run on a write error. */
static void Write_record_file(Console &console, const Chip_view &view, const Record_format &format,
                              Output &output)
{
    char text[(progress_block / record_bytes) * record_line_room + start_room + Record_length(0)];
    size_t used = Put_start(format, text);
    uint32_t address = 0;
    while (address < view.rom_size) {
        uint8_t bytes[record_bytes];
        View_bytes(view, address, bytes, record_bytes);
        used += Put_data(format, text + used, address, bytes);
        if ((address & (progress_block - 1)) == 0) {
            if (!Output_text(output, text, used))
                End_on_image_error();
            used = 0;
            Show_writing_progress(console, address);
        }
        address += record_bytes;
    }
    used += Put_end(format, text + used);
    /* A small file sits whole in the staging: only the flush shows whether
     * it reached the file. */
    if (!Output_text(output, text, used) || !Output_flush(output))
        End_on_image_error();
    Show_writing_progress(console, address);
}

/* Write the whole image, 0 to rom_size, one byte an address and nothing
 * else. Ends the run on a write error. */
static void Write_binary_file(const Chip_view &view, Output &output)
{
    static uint8_t block[1 << 16];
    const uint32_t rom_size = view.rom_size;
    for (uint32_t address = 0; address <= rom_size; address += sizeof block) {
        const uint32_t count = rom_size + 1 - address < sizeof block ? rom_size + 1 - address : sizeof block;
        View_bytes(view, address, block, count);
        if (!Output_bytes(output, reinterpret_cast<const char *>(block), count))
            End_on_image_error();
    }
}

/* Write a chip image to its output in the format the options chose: a
 * binary image, S-records (S1 records up to 64 KiB, S2 above) or Intel
 * HEX. Ends the run on a write error. */
void Write_chip_image(Console &console, const Chip_view &view, Format format, Output &output)
{
    if (format == Format::binary)
        Write_binary_file(view, output);
    else
        Write_record_file(console, view, {format == Format::s_records, view.rom_size > 0xFFFF, &output.name}, output);
}
