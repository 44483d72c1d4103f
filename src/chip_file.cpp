/* The chip file: a PROM's contents as a programmer reads them back or an
 * image a tool once wrote, Intel HEX or a raw binary image, read into
 * chip for /V and /D. It is outside input of a new kind (truncated,
 * mistyped, or written by a tool with other habits), so it is read like
 * the table: into bounded buffers, with one place that decides a HEX
 * record is bad and one family of messages, and it is never written. */
#include "zorbel.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>

uint8_t *chip = nullptr;

static FILE *chip_stream = nullptr;   /* the chip file being read */
static const char *chip_name = "";    /* its name, for the messages */
static std::unique_ptr<uint64_t[]> chip_given;  /* a bit for each address a HEX record gave */

/* Longest HEX record line taken: 255 data bytes, and room to spare. */
constexpr int record_line_max = 600;

/* The chip file ends the run: a message naming it, then the abort. */
NO_RETURN static void Refuse_chip_file(const char *format, ...) PRINTF_LIKE(1, 2);
static void Refuse_chip_file(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    Terminate_program(1);
}

static void Check_chip_read()
{
    if (std::ferror(chip_stream)) {
        Report_system_error("\nError reading chip file");
        Terminate_program(1);
    }
}

/* Whether the first count bytes of chip begin as an Intel HEX file does:
 * past a UTF-8 byte-order mark and white space, a ":". */
static bool Reads_as_intel_hex(size_t count)
{
    size_t at = count >= 3 && std::memcmp(chip, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < count && (chip[at] == ' ' || chip[at] == '\t' || chip[at] == '\r' || chip[at] == '\n'))
        at++;
    return at < count && chip[at] == ':';
}

/* A raw image of the wrong size ends the run: the message, and when the
 * bytes read so far (the first count of chip) begin like a HEX file, a
 * word that /B was given for one. */
NO_RETURN static void Refuse_binary_chip(size_t count, const char *format, ...) PRINTF_LIKE(2, 3);
static void Refuse_binary_chip(size_t count, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    if (Reads_as_intel_hex(count))
        std::printf(" ('%s' reads as Intel HEX: leave out /B)\n", chip_name);
    Terminate_program(1);
}

/* A raw image: exactly as many bytes as the PROM has. The size of a
 * plain file is known before anything is read; from a device or a FIFO
 * reading stops at the first byte past the PROM. */
static void Read_binary_chip()
{
    const size_t size = static_cast<size_t>(rom_size) + 1;
    struct stat status {};
    if (fstat(fileno(chip_stream), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<unsigned long long>(status.st_size) != size) {
        /* Only for the word on a HEX file: its start. */
        const size_t start = std::fread(chip, 1, size, chip_stream);
        Refuse_binary_chip(start, " Error - '%s' holds %llu bytes, the PROM %lu\n", chip_name,
                           static_cast<unsigned long long>(status.st_size), static_cast<unsigned long>(size));
    }
    size_t total = std::fread(chip, 1, size, chip_stream);
    uint8_t past;
    const bool more = total == size && std::fread(&past, 1, 1, chip_stream) == 1;
    Check_chip_read();
    if (more)
        Refuse_binary_chip(total, " Error - '%s' holds more than the PROM's %lu bytes\n", chip_name,
                           static_cast<unsigned long>(size));
    if (total != size)
        Refuse_binary_chip(total, " Error - '%s' holds %llu bytes, the PROM %lu\n", chip_name,
                           static_cast<unsigned long long>(total), static_cast<unsigned long>(size));
}

/* Value of one hexadecimal digit, -1 for anything else. */
static int Hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* Decode one record line (its line end removed) into bytes: the byte
 * count, the address, the type, the data and the checksum. Returns the
 * number of bytes, or 0 when the line is not a valid record: no ":", a
 * bad digit, a length that is not the byte count's, a bad checksum. */
static int Decode_record(const char *line, int length, uint8_t *bytes)
{
    if (length < 11 || line[0] != ':' || (length - 1) % 2 != 0)
        return 0;
    int count = (length - 1) / 2;
    unsigned sum = 0;
    for (int i = 0; i < count; i++) {
        int high = Hex_digit(line[1 + 2 * i]), low = Hex_digit(line[2 + 2 * i]);
        if (high < 0 || low < 0)
            return 0;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
        sum += bytes[i];
    }
    if (count != 5 + bytes[0] || (sum & 0xFF) != 0)
        return 0;
    return count;
}

/* An Intel HEX file: data, end, extended segment and extended linear
 * address records; start address records (four bytes) are passed over,
 * and so are a UTF-8 byte-order mark, empty lines, and spaces or tabs
 * around a record. An address that no record gives holds FF, the erased
 * state of an EPROM: programmer software leaves out the records of only
 * FF. One given twice must hold the same byte both times. */
static void Read_hex_chip()
{
    char line[record_line_max + 1];
    uint8_t bytes[record_line_max / 2];
    unsigned long line_count = 0;
    uint32_t base = 0;        /* from the last 02 or 04 record */
    bool segmented = false;   /* 02: the offset wraps within 64 KiB */
    bool ended = false, first = true;

    std::memset(chip, 0xFF, static_cast<size_t>(rom_size) + 1);
    chip_given.reset(new (std::nothrow) uint64_t[rom_size / 64 + 1]());
    if (!chip_given)
        Terminate_for_memory();
    Begin_text_input(chip_stream, true);
    int length;
    while (!ended && (length = Read_text_line(chip_stream, line, record_line_max)) != 0) {
        if (length < 0)
            Check_chip_read();
        line_count++;
        bool whole = line[length - 1] == '\n';
        if (whole)
            line[--length] = '\0';
        const char *record = line;
        while (*record == ' ' || *record == '\t')
            record++;
        if (whole)
            while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t'))
                line[--length] = '\0';
        length -= static_cast<int>(record - line);
        if (whole && length <= 0)
            continue;  /* an empty line between records */
        /* A file whose first character is not a record's is no HEX file
         * at all, most often a binary image given without /B. */
        if (first && *record != ':')
            Refuse_chip_file(" Error - '%s' is not an Intel HEX file; give /B for a binary image\n",
                             chip_name);
        first = false;
        int count = whole ? Decode_record(record, length, bytes) : 0;
        uint8_t type = count ? bytes[3] : 0xFF;
        uint32_t offset = count ? static_cast<uint32_t>(bytes[1] << 8 | bytes[2]) : 0;
        bool valid = count != 0 && (type == 0 || (type == 1 && bytes[0] == 0) ||
                                    ((type == 2 || type == 4) && bytes[0] == 2) ||
                                    ((type == 3 || type == 5) && bytes[0] == 4));
        if (!valid)
            Refuse_chip_file(" Error - '%s' line %lu is not a valid Intel HEX record\n", chip_name,
                             line_count);

        switch (type) {
        case 0:
            for (int i = 0; i < bytes[0]; i++) {
                uint32_t at = segmented ? base + ((offset + static_cast<uint32_t>(i)) & 0xFFFF)
                                        : base + offset + static_cast<uint32_t>(i);
                if (at > rom_size)
                    Refuse_chip_file(" Error - '%s' holds data beyond the PROM at %lX\n", chip_name,
                                     static_cast<unsigned long>(at));
                /* A read-back that gives a cell twice over is corrupt
                 * where the two differ: neither can be trusted. */
                const uint64_t bit = uint64_t{1} << (at % 64);
                if ((chip_given[at / 64] & bit) && chip[at] != bytes[4 + i])
                    Refuse_chip_file(" Error - '%s' line %lu gives address %lX a second time, with another value\n",
                                     chip_name, line_count, static_cast<unsigned long>(at));
                chip_given[at / 64] |= bit;
                chip[at] = bytes[4 + i];
            }
            break;
        case 1:
            ended = true;
            break;
        case 2:
            base = static_cast<uint32_t>(bytes[4] << 8 | bytes[5]) << 4;
            segmented = true;
            break;
        case 4:
            base = static_cast<uint32_t>(bytes[4] << 8 | bytes[5]) << 16;
            segmented = false;
            break;
        default:
            break;
        }
    }
    Check_chip_read();
    if (!ended)
        Refuse_chip_file(" Error - '%s' has no end record\n", chip_name);
    chip_given.reset();
}

/* Read a chip file into chip: a raw image with /B, Intel HEX without.
 * Ends the run, naming the file, on a chip file it cannot take. */
void Read_chip_file(FILE *stream, const std::string &name)
{
    chip_stream = stream;
    chip_name = name.c_str();
    if (binary_flag)
        Read_binary_chip();
    else
        Read_hex_chip();
}

