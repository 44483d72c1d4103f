/* The chip file: a PROM's contents as a programmer reads them back or an
 * image a tool once wrote, Intel HEX, S-records or a raw binary image,
 * read for /V and /D. It is outside input of a new kind (truncated,
 * mistyped, or written by a tool with other habits), so it is read like
 * the table: into bounded buffers of the reader's own, with one place for
 * each format that decides a record is bad and one family of messages,
 * and it is never written. */
#include "chip_file.h"
#include "digits.h"
#include "text_file.h"
#include "way_out.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include <sys/stat.h>

/* A chip file being read. */
struct Chip_reader {
    int fd;                        /* the file */
    const char *name;              /* its name, for the messages */
    uint32_t rom_size;             /* highest address of the PROM, or with any_size of the largest */
    bool any_size;                 /* a binary image may be of any PROM's size */
    std::vector<uint8_t> &chip;    /* rom_size + 1 bytes read; FF where the file gave none */
    int64_t &highest;              /* the highest address the file gave */
    std::vector<uint64_t> given;   /* a bit for each address a record gave */
};

/* Longest record line taken: 255 bytes after the count, and room to spare. */
constexpr int record_line_max = 600;

/* The chip file cannot be read: the system's reason, then the abort. */
NO_RETURN static void End_on_read_error()
{
    Abort_with_system_error("\nError reading chip file");
}

/* Whether the first count bytes of the chip begin as an Intel HEX file
 * does: past a UTF-8 byte-order mark and white space, a ":". */
static bool Reads_as_intel_hex(const Chip_reader &reader, size_t count)
{
    const uint8_t *chip = reader.chip.data();
    size_t at = count >= 3 && std::memcmp(chip, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < count && (chip[at] == ' ' || chip[at] == '\t' || chip[at] == '\r' || chip[at] == '\n'))
        at++;
    return at < count && chip[at] == ':';
}

/* A raw image of the wrong size ends the run: the message, and when the
 * bytes read so far (the first count of the chip) begin like a HEX file,
 * a word that /B was given for one. */
NO_RETURN static void Refuse_binary_chip(const Chip_reader &reader, size_t count, const char *format, ...)
    PRINTF_LIKE(3, 4);
static void Refuse_binary_chip(const Chip_reader &reader, size_t count, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    if (Reads_as_intel_hex(reader, count))
        std::printf(" ('%s' reads as Intel HEX: leave out /B)\n", reader.name);
    Terminate_program(1);
}

/* The bytes a raw image must hold: the PROM's, or with any_size those of
 * the smallest PROM that holds the file's, when its size is known. */
static size_t Expected_size(const Chip_reader &reader, uint64_t file_size)
{
    if (reader.any_size)
        return static_cast<size_t>(Smallest_prom_holding(file_size > 0 ? file_size - 1 : 0)) + 1;
    return static_cast<size_t>(reader.rom_size) + 1;
}

/* A raw image: exactly as many bytes as the PROM has. The size of a
 * plain file is known before anything is read; from a device or a FIFO
 * reading stops at the first byte past the PROM (with any_size, past the
 * largest). */
static void Read_binary_chip(Chip_reader &reader)
{
    size_t size = static_cast<size_t>(reader.rom_size) + 1;
    uint8_t *chip = reader.chip.data();
    struct stat status {};
    if (fstat(reader.fd, &status) == 0 && S_ISREG(status.st_mode)) {
        size = Expected_size(reader, static_cast<uint64_t>(status.st_size));
        if (static_cast<unsigned long long>(status.st_size) != size) {
            /* Only for the word on a HEX file: its start. */
            const ssize_t start = Read_fully(reader.fd, chip, size);
            Refuse_binary_chip(reader, start > 0 ? static_cast<size_t>(start) : 0,
                               " Error - '%s' holds %llu %s, the PROM %lu\n", reader.name,
                               static_cast<unsigned long long>(status.st_size),
                               Bytes_word(static_cast<unsigned long long>(status.st_size)),
                               static_cast<unsigned long>(size));
        }
    }
    const ssize_t got = Read_fully(reader.fd, chip, size);
    uint8_t past;
    const ssize_t beyond = got == static_cast<ssize_t>(size) ? Read_fully(reader.fd, &past, 1) : 0;
    if (got < 0 || beyond < 0)
        End_on_read_error();
    const size_t total = static_cast<size_t>(got);
    if (beyond == 1)
        Refuse_binary_chip(reader, total, " Error - '%s' holds more than the PROM's %lu bytes\n", reader.name,
                           static_cast<unsigned long>(size));
    if (reader.any_size && !S_ISREG(status.st_mode))
        size = Expected_size(reader, total);
    if (total != size)
        Refuse_binary_chip(reader, total, " Error - '%s' holds %llu %s, the PROM %lu\n", reader.name,
                           static_cast<unsigned long long>(total), Bytes_word(total), static_cast<unsigned long>(size));
    reader.highest = static_cast<int64_t>(size) - 1;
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
    char why[112];         /* what makes a bad record bad */
};

/* A record that is not valid, and why. */
static Record Bad_record(const char *format, ...) PRINTF_LIKE(1, 2);
static Record Bad_record(const char *format, ...)
{
    Record record{record_bad, 0, nullptr, 0, {}};
    va_list args;
    va_start(args, format);
    std::vsnprintf(record.why, sizeof record.why, format, args);
    va_end(args);
    return record;
}

static Record Good_record(Record_kind kind, uint32_t address, const uint8_t *data, int count)
{
    return Record{kind, address, data, count, {}};
}

/* Decode the pairs of hexadecimal digits of a record line, which stand
 * from column first of the file's line on, into bytes: how many, or -1
 * with the reason in bad for anything but such pairs. */
static int Decode_digits(const char *digits, int length, int first, uint8_t *bytes, Record &bad)
{
    for (int i = 0; i < length; i++) {
        if (Hex_digit(digits[i]) >= 0)
            continue;
        char shown[24];
        bad = Bad_record("column %d holds %s, which is not a hexadecimal digit", first + i,
                         Shown_character(digits[i], shown));
        return -1;
    }
    if (length % 2 != 0) {
        bad = Bad_record("it holds an odd number of digits, %d", length);
        return -1;
    }
    for (int i = 0; i < length / 2; i++)
        bytes[i] = static_cast<uint8_t>(Hex_digit(digits[2 * i]) << 4 | Hex_digit(digits[2 * i + 1]));
    return length / 2;
}

/* The checksum of all but the last of count bytes: the two's complement
 * of their sum for Intel HEX, its ones' complement for S-records. */
static unsigned Checksum_of(const uint8_t *bytes, int count, bool s_records)
{
    unsigned sum = 0;
    for (int i = 0; i + 1 < count; i++)
        sum += bytes[i];
    return (s_records ? ~sum : 0 - sum) & 0xFF;
}

/* An Intel HEX record of a known type, its count, checksum and length
 * right: data (00), end (01, without data), extended segment (02) and
 * linear (04) addresses (two bytes), start addresses (03, 05: four
 * bytes). */
static Record Hex_record_of_type(const uint8_t *bytes)
{
    const uint32_t offset = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
    /* The two bytes of an address record, where it has them. */
    const uint32_t value = bytes[0] == 2 ? static_cast<uint32_t>(bytes[4] << 8 | bytes[5]) : 0;
    const int type = bytes[3], count = bytes[0];
    switch (type) {
    case 0:
        return Good_record(record_data, offset, bytes + 4, count);
    case 1:
        return count == 0 ? Good_record(record_end, 0, nullptr, 0)
                          : Bad_record("an end record (01) holds no data, and this one holds %d %s", count,
                                       Bytes_word(static_cast<unsigned>(count)));
    case 2:
    case 4:
        if (count != 2)
            return Bad_record("an address record (%2.2X) holds 2 bytes, and this one holds %d", type, count);
        return type == 2 ? Good_record(record_segment, value << 4, nullptr, 0)
                         : Good_record(record_linear, value << 16, nullptr, 0);
    case 3:
    case 5:
        return count == 4 ? Good_record(record_other, 0, nullptr, 0)
                          : Bad_record("a start address record (%2.2X) holds 4 bytes, and this one holds %d", type,
                                       count);
    default:
        return Bad_record("record type %2.2X is not one of 00 to 05", type);
    }
}

/* One Intel HEX record line (its line end removed), from column first of
 * the file's line: ":", the byte count, the address, the type, the data
 * and the checksum that makes the sum of all bytes 0. */
static Record Decode_hex_record(const char *line, int length, int first, uint8_t *bytes)
{
    if (line[0] != ':')
        return Bad_record("it does not start with ':'");
    Record bad{};
    const int count = Decode_digits(line + 1, length - 1, first + 1, bytes, bad);
    if (count < 0)
        return bad;
    if (count < 5)
        return Bad_record("it holds %d %s, and a record holds 5 at least", count, Bytes_word(static_cast<unsigned>(count)));
    if (count != 5 + bytes[0])
        return Bad_record("its length byte gives %d data %s, and it holds %d", bytes[0], Bytes_word(bytes[0]), count - 5);
    const unsigned checksum = Checksum_of(bytes, count, false);
    if (bytes[count - 1] != checksum)
        return Bad_record("its checksum is %2.2X, and its bytes give %2.2X", bytes[count - 1], checksum);
    return Hex_record_of_type(bytes);
}

/* One S-record line (its line end removed), from column first of the
 * file's line: "S", the type, the count of the bytes that follow, an
 * address, the data and the checksum that makes the sum of all bytes FF.
 * Data with 16-, 24- and 32-bit addresses (S1, S2, S3), their ends (S9,
 * S8, S7: an address and nothing else), the count of data records (S5,
 * S6), and a header (S0) passed over. */
static Record Decode_s_record(const char *line, int length, int first, uint8_t *bytes)
{
    if (line[0] != 'S')
        return Bad_record("it does not start with 'S'");
    if (length < 2 || line[1] < '0' || line[1] > '9' || line[1] == '4')
        return Bad_record("S%c is not a record type", length < 2 ? ' ' : line[1]);
    const int type = line[1] - '0';
    Record bad{};
    const int count = Decode_digits(line + 2, length - 2, first + 2, bytes, bad);
    if (count < 0)
        return bad;
    if (count < 1 || count != 1 + bytes[0])
        return Bad_record("its count byte gives %d %s after it, and it holds %d", count < 1 ? 0 : bytes[0],
                          Bytes_word(count < 1 ? 0 : bytes[0]), count < 1 ? 0 : count - 1);
    const unsigned checksum = Checksum_of(bytes, count, true);
    if (bytes[count - 1] != checksum)
        return Bad_record("its checksum is %2.2X, and its bytes give %2.2X", bytes[count - 1], checksum);
    /* The bytes of the address, for each type. */
    constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int width = address_bytes[type];
    if (bytes[0] < width + 1)
        return Bad_record("an S%d record has an address of %d bytes, and this one holds %d %s", type, width,
                          bytes[0] - 1, Bytes_word(static_cast<unsigned>(bytes[0] - 1)));
    uint32_t address = 0;
    for (int i = 0; i < width; i++)
        address = address << 8 | bytes[1 + i];
    const int data = bytes[0] - width - 1;
    if (type >= 1 && type <= 3)
        return Good_record(record_data, address, bytes + 1 + width, data);
    if (type == 0)
        return Good_record(record_other, 0, nullptr, 0);
    if (data != 0)
        return Bad_record("an S%d record holds nothing after its address, and this one holds %d %s", type, data,
                          Bytes_word(static_cast<unsigned>(data)));
    return type >= 7 ? Good_record(record_end, 0, nullptr, 0) : Good_record(record_count, address, nullptr, 0);
}

/* What the records read so far have said. */
struct Record_state {
    uint32_t base = 0;              /* from the last 02 or 04 record */
    bool segmented = false;         /* 02: the offset wraps within 64 KiB */
    bool ended = false;             /* the end record has come */
    unsigned long data_records = 0; /* data records so far */
    bool counted = false;           /* the last record was a count of those before it */
};

/* A file whose first record is not a record of its kind is no such file
 * at all, most often a binary image given without /B. Ends the run. */
NO_RETURN static void Refuse_other_file(const Chip_reader &reader, const char *text, bool s_records)
{
    std::printf(" Error - '%s' is not %s file; give /B for a binary image\n", reader.name,
                s_records ? "an S-record" : "an Intel HEX");
    /* The other format of records, given without its option. */
    if (!s_records && text[0] == 'S' && text[1] >= '0' && text[1] <= '9')
        std::printf(" ('%s' reads as S-records: give /R)\n", reader.name);
    else if (s_records && text[0] == ':')
        std::printf(" ('%s' reads as Intel HEX: leave out /R)\n", reader.name);
    Terminate_program(1);
}

/* Store the bytes of a data record at their addresses. A read-back that
 * gives a cell twice over is corrupt where the two differ: neither can be
 * trusted. Ends the run on an address beyond the PROM or given twice. */
static void Store_data(Chip_reader &reader, const Record_state &state, const Record &record,
                       unsigned long line_count)
{
    for (int i = 0; i < record.count; i++) {
        const uint32_t offset = record.address + static_cast<uint32_t>(i);
        const uint64_t at = state.segmented ? uint64_t{state.base} + (offset & 0xFFFF) : uint64_t{state.base} + offset;
        if (at > reader.rom_size)
            Abort_with(" Error - '%s' holds data beyond the PROM at %lX\n", reader.name,
                       static_cast<unsigned long>(at));
        const uint64_t bit = uint64_t{1} << (at % 64);
        if ((reader.given[at / 64] & bit) && reader.chip[at] != record.data[i])
            Abort_with(" Error - '%s' line %lu gives address %lX a second time, with another value\n",
                       reader.name, line_count, static_cast<unsigned long>(at));
        reader.given[at / 64] |= bit;
        reader.chip[at] = record.data[i];
        if (static_cast<int64_t>(at) > reader.highest)
            reader.highest = static_cast<int64_t>(at);
    }
}

/* Act on one record of the file. Ends the run on a record that is bad or
 * does not fit the file. */
static void Take_record(Chip_reader &reader, Record_state &state, const Record &record, unsigned long line_count,
                        bool s_records)
{
    state.counted = false;
    switch (record.kind) {
    case record_bad:
        Abort_with(" Error - '%s' line %lu is not a valid %s: %s\n", reader.name, line_count,
                   s_records ? "S-record" : "Intel HEX record", record.why);
    case record_data:
        state.data_records++;
        Store_data(reader, state, record, line_count);
        break;
    case record_end:
        state.ended = true;
        break;
    case record_segment:
    case record_linear:
        state.base = record.address;
        state.segmented = record.kind == record_segment;
        break;
    case record_count:
        if (record.address != state.data_records)
            Abort_with(" Error - '%s' line %lu counts %lu data records, and %lu come before it\n", reader.name,
                       line_count, static_cast<unsigned long>(record.address), state.data_records);
        state.counted = true;
        break;
    case record_other:
        break;
    }
}

/* The text of a record line without its line end and the spaces or tabs
 * around it; its length in *length. */
static const char *Trim_record_line(char *line, int *length, bool whole)
{
    if (whole)
        line[--*length] = '\0';
    const char *text = line;
    while (*text == ' ' || *text == '\t')
        text++;
    if (whole)
        while (*length > 0 && (line[*length - 1] == ' ' || line[*length - 1] == '\t'))
            line[--*length] = '\0';
    *length -= static_cast<int>(text - line);
    return text;
}

/* A file of records: Intel HEX, or S-records with /R; a UTF-8 byte-order
 * mark, empty lines, and spaces or tabs around a record are passed over.
 * An address that no record gives holds FF, the erased state of an
 * EPROM: programmer software leaves out the records of only FF. One given
 * twice must hold the same byte both times. Nothing after the end record
 * is read. S-records may end with a count of the data records instead,
 * as tools write them that give no start address: a count must be right,
 * and a file that ends with neither is cut short. */
static void Read_record_chip(Chip_reader &reader, bool s_records)
{
    char line[record_line_max + 1];
    uint8_t bytes[record_line_max / 2];
    unsigned long line_count = 0;
    bool first = true;
    Record_state state;
    std::fill(reader.chip.begin(), reader.chip.end(), uint8_t{0xFF});
    reader.given.assign(reader.rom_size / 64 + 1, 0);
    Text_reader text_file;
    Begin_text_input(text_file, reader.fd, true);
    int length;
    while (!state.ended && (length = Read_text_line(text_file, line, record_line_max)) != 0) {
        if (length < 0)
            End_on_read_error();
        line_count++;
        const bool whole = line[length - 1] == '\n';
        const char *text = Trim_record_line(line, &length, whole);
        if (whole && length <= 0)
            continue;  /* an empty line between records */
        if (first && *text != (s_records ? 'S' : ':'))
            Refuse_other_file(reader, text, s_records);
        first = false;
        const int first_column = static_cast<int>(text - line) + 1;
        const Record record = !whole      ? Bad_record("the line is longer than %d characters", record_line_max)
                              : s_records ? Decode_s_record(text, length, first_column, bytes)
                                          : Decode_hex_record(text, length, first_column, bytes);
        Take_record(reader, state, record, line_count, s_records);
    }
    if (!state.ended && !state.counted)
        Abort_with(" Error - '%s' has no end record\n", reader.name);
}

/* Read a chip file of a PROM: a raw image with /B, S-records with /R,
 * Intel HEX otherwise. Returns its rom_size + 1 bytes and the highest
 * address it gave; with any_size, rom_size is the largest PROM's, and a
 * raw image may be of any PROM's size. Ends the run, naming the file, on
 * a chip file it cannot take. */
Chip_file Read_chip_file(int fd, const std::string &name, Format format, uint32_t rom_size, bool any_size)
{
    Chip_file file;
    file.bytes.resize(static_cast<size_t>(rom_size) + 1);
    Chip_reader reader{fd, name.c_str(), rom_size, any_size, file.bytes, file.highest, {}};
    if (format == Format::binary)
        Read_binary_chip(reader);
    else
        Read_record_chip(reader, format == Format::s_records);
    return file;
}
