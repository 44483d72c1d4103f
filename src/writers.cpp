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
 * the address, the type, the data, the checksum and the line end. */
constexpr size_t Record_length(uint32_t count)
{
    return 1 + 2 + 4 + 2 + 2 * count + 2 + 2;
}

/* Put one Intel HEX record as a line into text: ":", the byte count, the
 * low 16 bits of the address, the type, the data and the checksum, upper
 * case, and the line end. Returns its length, Record_length(count). */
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
    at = Put_line_end(at);
    return static_cast<size_t>(at - text);
}

/* Put one S-record as a line into text: "S", its type, the count of the
 * bytes that follow it, an address of address_bytes bytes, the data and
 * the checksum, the ones' complement of their sum, and the line end. */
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
    at = Put_line_end(at);
    return static_cast<size_t>(at - text);
}

/* A text format of records, and what it needs to know. */
struct Record_format {
    bool s_records;            /* S-records, not Intel HEX */
    bool wide;                 /* S2 records with 24-bit addresses, for a PROM past 64 KiB */
    const std::string *name;   /* the output's name, for the S-records' header */
};

constexpr uint32_t s_header_max = 64;  /* characters of the name the header holds */

static_assert(Record_length(record_bytes) + 4 <= text_room_max, "a record fits the output's room");

/* What opens the file: nothing for Intel HEX, a header holding the
 * output's name (or its first characters) for S-records, longer than the
 * output's room takes at once. Returns false once a write has failed. */
static bool Put_start(const Record_format &format, Output &output)
{
    if (!format.s_records)
        return true;
    const std::string &name = *format.name;
    const uint32_t count = name.size() < s_header_max ? static_cast<uint32_t>(name.size()) : s_header_max;
    char text[2 + 2 + 4 + 2 * s_header_max + 2 + 2];
    const size_t length = Put_s_record(text, '0', 0, 2, reinterpret_cast<const uint8_t *>(name.data()), count);
    bool done = true;
    for (size_t at = 0; at < length; at += text_room_max) {
        const size_t part = length - at < text_room_max ? length - at : text_room_max;
        std::memcpy(Output_room(output), text + at, part);
        done &= Output_put(output, part);
    }
    return done;
}

/* The records of 16 bytes at an address, each built in the output's room.
 * In Intel HEX an image past 64 KiB gets an extended linear address
 * record before each further 64 KiB. Returns false once a write has
 * failed. */
static bool Put_data(const Record_format &format, Output &output, uint32_t address, const uint8_t *bytes)
{
    if (format.s_records)
        return Output_put(output, Put_s_record(Output_room(output), format.wide ? '2' : '1', address,
                                               format.wide ? 3 : 2, bytes, record_bytes));
    bool done = true;
    if (address != 0 && (address & 0xFFFF) == 0) {
        const uint8_t upper[2] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)};
        done = Output_put(output, Put_hex_record(Output_room(output), 0, 4, upper, 2));
    }
    return Output_put(output, Put_hex_record(Output_room(output), address & 0xFFFF, 0, bytes, record_bytes)) && done;
}

/* What ends the file. */
static bool Put_end(const Record_format &format, Output &output)
{
    char *room = Output_room(output);
    if (!format.s_records)
        return Output_put(output, Put_hex_record(room, 0, 1, nullptr, 0));
    return Output_put(output, format.wide ? Put_s_record(room, '8', 0, 3, nullptr, 0)
                                          : Put_s_record(room, '9', 0, 2, nullptr, 0));
}

static void Show_writing_progress(Console &console, uint32_t address)
{
    Show_progress(console, "Writing line %lu", static_cast<unsigned long>(address / record_bytes));
}

/* Write the whole image, 0 to rom_size, as records of 16 bytes between
 * those that open and end the file, with a progress text on the bottom
 * row; returns the image's checksums, taken in the same pass. Each record
 * is built in the output's room, not by a formatted print, and the output
 * is checked at each progress text, not at each byte. Ends the run on a
 * write error. */
static Image_sums Write_record_file(Console &console, const Chip_view &view, const Record_format &format,
                                    Output &output)
{
    Image_sums sums;
    bool done = Put_start(format, output);
    uint32_t address = 0;
    while (address < view.rom_size) {
        uint8_t bytes[record_bytes];
        View_bytes(view, address, bytes, record_bytes);
        Add_to_sums(sums, bytes, record_bytes);
        done &= Put_data(format, output, address, bytes);
        if ((address & (progress_block - 1)) == 0) {
            if (!done)
                End_on_image_error();
            Show_writing_progress(console, address);
        }
        address += record_bytes;
    }
    done &= Put_end(format, output);
    /* A small file sits whole in the staging: only the flush shows whether
     * it reached the file. */
    if (!done || !Output_flush(output))
        End_on_image_error();
    Show_writing_progress(console, address);
    return sums;
}

/* Write the whole image, 0 to rom_size, one byte an address and nothing
 * else; returns its checksums, taken in the same pass. Ends the run on a
 * write error. */
static Image_sums Write_binary_file(const Chip_view &view, Output &output)
{
    static uint8_t block[1 << 16];
    const uint32_t rom_size = view.rom_size;
    Image_sums sums;
    for (uint32_t address = 0; address <= rom_size; address += sizeof block) {
        const uint32_t count = rom_size + 1 - address < sizeof block ? rom_size + 1 - address : sizeof block;
        View_bytes(view, address, block, count);
        Add_to_sums(sums, block, count);
        if (!Output_bytes(output, reinterpret_cast<const char *>(block), count))
            End_on_image_error();
    }
    return sums;
}

/* Write a chip image to its output in the format the options chose: a
 * binary image, S-records (S1 records up to 64 KiB, S2 above) or Intel
 * HEX; returns the checksums of its bytes. Ends the run on a write
 * error. */
Image_sums Write_chip_image(Console &console, const Chip_view &view, Format format, Output &output)
{
    if (format == Format::binary)
        return Write_binary_file(view, output);
    return Write_record_file(console, view, {format == Format::s_records, view.rom_size > 0xFFFF, &output.name},
                             output);
}
