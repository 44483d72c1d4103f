/* The writers: Intel HEX, S-records, the binary image and the listing's
 * address lines, with the checks of what they write, and the checksums
 * of the chip image that programmer software shows. */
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

/* The records of 16 bytes at an address, in Intel HEX: an image past
 * 64 KiB gets an extended linear address record before each further
 * 64 KiB. */
static size_t Put_hex_data(char *text, uint32_t address, const uint8_t *bytes)
{
    size_t used = 0;
    if (address != 0 && (address & 0xFFFF) == 0) {
        const uint8_t upper[2] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)};
        used += Put_hex_record(text, 0, 4, upper, 2);
    }
    return used + Put_hex_record(text + used, address & 0xFFFF, 0, bytes, record_bytes);
}

static size_t Put_hex_end(char *text)
{
    return Put_hex_record(text, 0, 1, nullptr, 0);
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

/* S1 records with 16-bit addresses for a PROM of up to 64 KiB, S2 with
 * 24-bit ones above. */
static bool S_records_wide()
{
    return rom_size > 0xFFFF;
}

/* The header record holds the output's name, or its first characters. */
constexpr uint32_t s_header_max = 64;
static const std::string *s_header_name = &outfile;

static size_t Put_s_header(char *text)
{
    const std::string &name = *s_header_name;
    const uint32_t count = name.size() < s_header_max ? static_cast<uint32_t>(name.size()) : s_header_max;
    return Put_s_record(text, '0', 0, 2, reinterpret_cast<const uint8_t *>(name.data()), count);
}

static size_t Put_s_data(char *text, uint32_t address, const uint8_t *bytes)
{
    return Put_s_record(text, S_records_wide() ? '2' : '1', address, S_records_wide() ? 3 : 2, bytes,
                        record_bytes);
}

static size_t Put_s_end(char *text)
{
    return S_records_wide() ? Put_s_record(text, '8', 0, 3, nullptr, 0) : Put_s_record(text, '9', 0, 2, nullptr, 0);
}

/* A text format of records: what opens the file (nothing for Intel
 * HEX), the records of 16 bytes at an address, and what ends the file. */
struct Record_format {
    size_t (*put_start)(char *text);
    size_t (*put_data)(char *text, uint32_t address, const uint8_t *bytes);
    size_t (*put_end)(char *text);
};

/* Room for what goes between two progress texts: 64 records of data, each
 * with an extended address record before it at most, and the records that
 * open and end the file. */
constexpr size_t record_line_room = Record_length(record_bytes) + Record_length(2);
constexpr size_t start_room = 2 + 2 + 4 + 2 * s_header_max + 2 + 1;

/* Write the whole image, 0 to rom_size, as records of 16 bytes between
 * those that open and end the file, with a progress text on the bottom
 * row. The records between two progress texts are built in one buffer
 * and written at once, with one check of the stream, where a formatted
 * print a record, a character at a time and a check a byte were a tenth
 * of a run. Ends the run on a write error; the records already written
 * stay in the file. */
static void Write_record_file(const Record_format &format)
{
    char text[(progress_block / record_bytes) * record_line_room + start_room + Record_length(0)];
    size_t used = format.put_start ? format.put_start(text) : 0;
    uint32_t address = 0;
    while (address < rom_size) {
        uint8_t bytes[record_bytes];
        Image_bytes(address, bytes, record_bytes);
        used += format.put_data(text + used, address, bytes);
        if ((address & (progress_block - 1)) == 0) {
            Write_text(fname2, text, used);
            Check_image_write();
            used = 0;
            Show_progress(address);
        }
        address += record_bytes;
    }
    used += format.put_end(text + used);
    Write_text(fname2, text, used);
    /* A small file sits whole in a buffer: only the flush shows whether it
     * reached the disk. */
    Flush_text(fname2);
    Check_image_write();
    Show_progress(address);
}

/* Write the whole image as Intel HEX: data records of 16 bytes and the
 * end record. */
void Write_intel_hex_file()
{
    Write_record_file({nullptr, Put_hex_data, Put_hex_end});
}

/* Write the whole image as S-records: the header with the output's name,
 * data records of 16 bytes and the end record. */
void Write_s_record_file(const std::string &name)
{
    s_header_name = &name;
    Write_record_file({Put_s_header, Put_s_data, Put_s_end});
}

/* Lay out the chip image as the board's wiring says and write it to the
 * output name in the format the options chose: a binary image,
 * S-records or Intel HEX. */
void Write_chip_image(const std::string &name)
{
    Wire_chip_image();
    if (binary_flag)
        Write_binary_file();
    else if (srec_flag)
        Write_s_record_file(name);
    else
        Write_intel_hex_file();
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

/* ---- the checksums a programmer shows ------------------------------------ */

/* CRC-32 as zip computes it: the reflected polynomial EDB88320, eight
 * bytes a step through eight tables. */
struct Crc_tables {
    uint32_t of[8][256];
};

constexpr Crc_tables Make_crc_tables()
{
    Crc_tables table{};
    for (uint32_t byte = 0; byte < 256; byte++) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
        table.of[0][byte] = crc;
    }
    for (int step = 1; step < 8; step++)
        for (uint32_t byte = 0; byte < 256; byte++)
            table.of[step][byte] = table.of[step - 1][byte] >> 8 ^ table.of[0][table.of[step - 1][byte] & 0xFF];
    return table;
}

constexpr Crc_tables crc_tables = Make_crc_tables();

/* The CRC-32 of count more bytes after those whose CRC-32 is crc (0 for
 * none). */
uint32_t Crc_32(uint32_t crc, const uint8_t *bytes, size_t count)
{
    crc = ~crc;
    size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        const uint32_t low = crc ^ (uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                    uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
        crc = crc_tables.of[7][low & 0xFF] ^ crc_tables.of[6][low >> 8 & 0xFF] ^
              crc_tables.of[5][low >> 16 & 0xFF] ^ crc_tables.of[4][low >> 24] ^
              crc_tables.of[3][bytes[at + 4]] ^ crc_tables.of[2][bytes[at + 5]] ^
              crc_tables.of[1][bytes[at + 6]] ^ crc_tables.of[0][bytes[at + 7]];
    }
    for (; at < count; at++)
        crc = crc >> 8 ^ crc_tables.of[0][(crc ^ bytes[at]) & 0xFF];
    return ~crc;
}

/* The 16-bit sum and the CRC-32 of every byte of the chip, as burnt. */
void Image_checksums(uint32_t *sum, uint32_t *crc)
{
    static uint8_t block[1 << 16];
    uint32_t total = 0, code = 0;
    for (uint32_t address = 0; address <= rom_size; address += sizeof block) {
        const uint32_t count = rom_size + 1 - address < sizeof block ? rom_size + 1 - address : sizeof block;
        Image_bytes(address, block, count);
        for (uint32_t i = 0; i < count; i++)
            total += block[i];
        code = Crc_32(code, block, count);
    }
    *sum = total & 0xFFFF;
    *crc = code;
}

/* What the programmer shows of the chip image just written. */
void Show_image_checksums()
{
    uint32_t sum = 0, crc = 0;
    Image_checksums(&sum, &crc);
    Display_info("Checksum %04X, CRC-32 %08X (%lu bytes)\n", static_cast<unsigned>(sum), static_cast<unsigned>(crc),
                 static_cast<unsigned long>(rom_size) + 1);
}

/* After a write to the listing: end the run if the stream failed. */
void Check_for_file_write_error(FILE *stream)
{
    if (std::ferror(stream)) {
        Report_system_error("\nError Writing output file");
        Terminate_program(1);
    }
}

/* The images are whole: give each its output's name. Ends the run when
 * that fails, saying which outputs did not stay as they were. */
void Finish_output_file()
{
    if (Commit_output_files())
        return;
    Report_system_error("\nError Writing output file");
    std::string name;
    Output_fate fate;
    for (int slot = 0; (fate = Output_fate_of(slot, name)) != fate_none; slot++) {
        if (fate == fate_replaced)
            std::printf(" '%s' has taken its new image\n", name.c_str());
        else if (fate == fate_unsure)
            std::printf(" '%s' may hold its new image only in part, or not on the disk: write it again\n",
                        name.c_str());
    }
    Terminate_program(1);
}
