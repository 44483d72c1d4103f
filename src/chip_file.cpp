/* The chip file: a PROM's contents as a programmer reads them back or an
 * image a tool once wrote, Intel HEX, S-records or a raw binary image, read into
 * chip for /V and /D. It is outside input of a new kind (truncated,
 * mistyped, or written by a tool with other habits), so it is read like
 * the table: into bounded buffers, with one place for each format that
 * decides a record is bad and one family of messages, and it is never
 * written. */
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

/* Longest record line taken: 255 bytes after the count, and room to spare. */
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

/* What a record line of a chip file says. */
enum Record_kind : uint8_t {
    record_bad,      /* not a valid record */
    record_data,     /* count bytes from an address */
    record_end,      /* the end of the file */
    record_linear,   /* the base of the addresses that follow, whole */
    record_segment,  /* the base of the addresses that follow, which wrap within 64 KiB */
    record_count,    /* the number of data records before it */
    record_other,    /* passed over: a header, a start address */
};

struct Record {
    Record_kind kind;
    uint32_t address;      /* of the data, or the base */
    const uint8_t *data;   /* the data bytes, within the decoded line */
    int count;             /* how many */
};

/* Decode the pairs of hexadecimal digits of a record line into bytes;
 * how many, or -1 on anything but such digits. */
static int Decode_digits(const char *digits, int length, uint8_t *bytes)
{
    if (length % 2 != 0)
        return -1;
    for (int i = 0; i < length / 2; i++) {
        int high = Hex_digit(digits[2 * i]), low = Hex_digit(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return -1;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return length / 2;
}

/* One Intel HEX record line (its line end removed): ":", the byte count,
 * the address, the type, the data and the checksum that makes the sum of
 * all bytes 0. Data (00), end (01, without data), extended segment (02)
 * and linear (04) addresses (two bytes), start addresses (03, 05: four
 * bytes). */
static Record Decode_hex_record(const char *line, int length, uint8_t *bytes)
{
    const Record bad{record_bad, 0, nullptr, 0};
    const int count = length >= 11 && line[0] == ':' ? Decode_digits(line + 1, length - 1, bytes) : -1;
    if (count < 5 || count != 5 + bytes[0])
        return bad;
    unsigned sum = 0;
    for (int i = 0; i < count; i++)
        sum += bytes[i];
    if ((sum & 0xFF) != 0)
        return bad;
    const uint32_t offset = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
    /* The two bytes of an address record, where it has them. */
    const uint32_t value = bytes[0] == 2 ? static_cast<uint32_t>(bytes[4] << 8 | bytes[5]) : 0;
    switch (bytes[3]) {
    case 0:
        return {record_data, offset, bytes + 4, bytes[0]};
    case 1:
        return bytes[0] == 0 ? Record{record_end, 0, nullptr, 0} : bad;
    case 2:
        return bytes[0] == 2 ? Record{record_segment, value << 4, nullptr, 0} : bad;
    case 4:
        return bytes[0] == 2 ? Record{record_linear, value << 16, nullptr, 0} : bad;
    case 3:
    case 5:
        return bytes[0] == 4 ? Record{record_other, 0, nullptr, 0} : bad;
    default:
        return bad;
    }
}

/* One S-record line (its line end removed): "S", the type, the count of
 * the bytes that follow, an address, the data and the checksum that makes
 * the sum of all bytes FF. Data with 16-, 24- and 32-bit addresses (S1,
 * S2, S3), their ends (S9, S8, S7: an address and nothing else), the
 * count of data records (S5, S6), and a header (S0) passed over. */
static Record Decode_s_record(const char *line, int length, uint8_t *bytes)
{
    const Record bad{record_bad, 0, nullptr, 0};
    if (length < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9' || line[1] == '4')
        return bad;
    const int type = line[1] - '0';
    const int count = Decode_digits(line + 2, length - 2, bytes);
    if (count < 1 || count != 1 + bytes[0])
        return bad;
    unsigned sum = 0;
    for (int i = 0; i < count; i++)
        sum += bytes[i];
    /* The bytes of the address, for each type. */
    constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int width = address_bytes[type];
    if ((sum & 0xFF) != 0xFF || bytes[0] < width + 1)
        return bad;
    uint32_t address = 0;
    for (int i = 0; i < width; i++)
        address = address << 8 | bytes[1 + i];
    const int data = bytes[0] - width - 1;
    if (type >= 1 && type <= 3)
        return {record_data, address, bytes + 1 + width, data};
    if (type >= 7)
        return data == 0 ? Record{record_end, 0, nullptr, 0} : bad;
    if (type == 0)
        return {record_other, 0, nullptr, 0};
    return data == 0 ? Record{record_count, address, nullptr, 0} : bad;
}

/* A file of records: Intel HEX, or S-records with /R; a UTF-8 byte-order
 * mark, empty lines, and spaces or tabs around a record are passed over.
 * An address that no record gives holds FF, the erased state of an
 * EPROM: programmer software leaves out the records of only FF. One given
 * twice must hold the same byte both times. Nothing after the end record
 * is read. S-records may end with a count of the data records instead,
 * as tools write them that give no start address: a count must be right,
 * and a file that ends with neither is cut short. */
static void Read_record_chip(bool s_records)
{
    const char *format = s_records ? "an S-record" : "an Intel HEX";
    const char *record_name = s_records ? "S-record" : "Intel HEX record";
    char line[record_line_max + 1];
    uint8_t bytes[record_line_max / 2];
    unsigned long line_count = 0;
    uint32_t base = 0;        /* from the last 02 or 04 record */
    bool segmented = false;   /* 02: the offset wraps within 64 KiB */
    bool ended = false, first = true;
    unsigned long data_records = 0;
    bool counted = false;     /* the last record was a count of those before it */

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
        const char *text = line;
        while (*text == ' ' || *text == '\t')
            text++;
        if (whole)
            while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t'))
                line[--length] = '\0';
        length -= static_cast<int>(text - line);
        if (whole && length <= 0)
            continue;  /* an empty line between records */
        /* A file whose first character is not a record's is no such file
         * at all, most often a binary image given without /B. */
        if (first && *text != (s_records ? 'S' : ':')) {
            std::printf(" Error - '%s' is not %s file; give /B for a binary image\n", chip_name, format);
            /* The other format of records, given without its option. */
            if (!s_records && text[0] == 'S' && text[1] >= '0' && text[1] <= '9')
                std::printf(" ('%s' reads as S-records: give /R)\n", chip_name);
            else if (s_records && text[0] == ':')
                std::printf(" ('%s' reads as Intel HEX: leave out /R)\n", chip_name);
            Terminate_program(1);
        }
        first = false;
        const Record record = !whole                ? Record{record_bad, 0, nullptr, 0}
                              : s_records           ? Decode_s_record(text, length, bytes)
                                                    : Decode_hex_record(text, length, bytes);
        counted = false;
        switch (record.kind) {
        case record_bad:
            Refuse_chip_file(" Error - '%s' line %lu is not a valid %s\n", chip_name, line_count, record_name);
        case record_data:
            data_records++;
            for (int i = 0; i < record.count; i++) {
                const uint32_t offset = record.address + static_cast<uint32_t>(i);
                const uint64_t at = segmented ? uint64_t{base} + (offset & 0xFFFF) : uint64_t{base} + offset;
                if (at > rom_size)
                    Refuse_chip_file(" Error - '%s' holds data beyond the PROM at %lX\n", chip_name,
                                     static_cast<unsigned long>(at));
                /* A read-back that gives a cell twice over is corrupt
                 * where the two differ: neither can be trusted. */
                const uint64_t bit = uint64_t{1} << (at % 64);
                if ((chip_given[at / 64] & bit) && chip[at] != record.data[i])
                    Refuse_chip_file(" Error - '%s' line %lu gives address %lX a second time, with another value\n",
                                     chip_name, line_count, static_cast<unsigned long>(at));
                chip_given[at / 64] |= bit;
                chip[at] = record.data[i];
            }
            break;
        case record_end:
            ended = true;
            break;
        case record_segment:
        case record_linear:
            base = record.address;
            segmented = record.kind == record_segment;
            break;
        case record_count:
            if (record.address != data_records)
                Refuse_chip_file(" Error - '%s' line %lu counts %lu data records, and %lu come before it\n",
                                 chip_name, line_count, static_cast<unsigned long>(record.address), data_records);
            counted = true;
            break;
        case record_other:
            break;
        }
    }
    Check_chip_read();
    if (!ended && !counted)
        Refuse_chip_file(" Error - '%s' has no end record\n", chip_name);
    chip_given.reset();
}

/* Read a chip file into chip: a raw image with /B, S-records with /R,
 * Intel HEX without either. Ends the run, naming the file, on a chip file
 * it cannot take. */
void Read_chip_file(FILE *stream, const std::string &name)
{
    chip_stream = stream;
    chip_name = name.c_str();
    if (binary_flag)
        Read_binary_chip();
    else
        Read_record_chip(srec_flag != 0);
}

