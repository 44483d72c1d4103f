/* The banner, the questions for the file names and the Intel HEX writer. */
#include "zorbel.h"

#include <cstring>

/* Print banner lines first through last, each with a line end. */
void Display_msg(int first, int last)
{
    for (int i = first; i <= last && i < msg_count; i++)
        std::printf("%s\n", msg[i]);
}

/* ---- file-name questions ------------------------------------------------- */

/* Ask for one file name: one word, upper-cased, with the default extension
 * added when it holds no ".". Ends the run when standard input ends. */
void Get_filename(const char *prompt, std::string &buffer, const char *extension)
{
    std::printf("%s [%s] :", prompt, extension);
    if (!Read_word(buffer)) {
        std::printf("\nError - standard input ended before an answer was given\n");
        Terminate_program(1);
    }
    for (char &c : buffer)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (buffer.find('.') == std::string::npos)
        buffer += extension;
}

/* Ask for the table file until it opens. */
void Open_input_file()
{
    for (;;) {
        Get_filename("\nEnter INPUT filename", infile, ".DAT");
        fname1 = std::fopen(infile.c_str(), "r");
        if (fname1)
            return;
        std::printf("\n\nError on file '%s' !!! Try again\n", infile.c_str());
        Report_system_error("");
    }
}

/* Ask for the output file until one opens that is not the table file. */
void Open_output_file()
{
    for (;;) {
        Get_filename("\n\nEnter OUTPUT filename", outfile, ".HEX");
        if (Names_same_file(infile, fname1, outfile)) {
            std::printf("\nError !  - Input and output filenames are the same !!\n");
            continue;
        }
        fname2 = std::fopen(outfile.c_str(), "w+");
        if (fname2)
            return;
        std::printf("\n\nError on file '%s' !!! Try again\n", outfile.c_str());
        Report_system_error("");
    }
}

/* ---- image writers ------------------------------------------------------- */

constexpr char hex_digits[] = "0123456789ABCDEF";

/* Write value in upper-case hexadecimal, at least digits digits, as
 * "%*.*lX" would; returns the number of characters written (at most 8). */
int Put_hex(char *to, uint32_t value, int digits)
{
    int length = 8;
    while (length > digits && (value >> (4 * (length - 1))) == 0)
        length--;
    for (int i = length - 1; i >= 0; i--, value >>= 4)
        to[i] = hex_digits[value & 0xF];
    return length;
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
    locate(Screen_rows(), 1);
    std::printf("Writing line %lu", static_cast<unsigned long>(address / record_bytes));
    std::fflush(stdout);
}

/* Write one Intel HEX record: ":", the byte count, the 16-bit address,
 * the type, the data and the checksum, upper case, as one line. It is
 * built whole and written at once, with one check of the stream. */
static void Write_hex_record(uint32_t address, uint8_t type, const uint8_t *bytes, uint32_t count)
{
    char record[1 + 2 * (4 + 255 + 1) + 1];
    uint8_t head[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 8),
                       static_cast<uint8_t>(address), type};
    uint32_t sum = 0;
    size_t length = 0;
    record[length++] = ':';
    for (uint32_t i = 0; i < 4 + count; i++) {
        uint8_t byte = i < 4 ? head[i] : bytes[i - 4];
        record[length++] = hex_digits[byte >> 4];
        record[length++] = hex_digits[byte & 0xF];
        sum += byte;
    }
    uint8_t checksum = static_cast<uint8_t>(0 - sum);
    record[length++] = hex_digits[checksum >> 4];
    record[length++] = hex_digits[checksum & 0xF];
    record[length++] = '\n';
    Write_text(fname2, record, length);
    Check_image_write();
}

/* Write the whole image, 0 to rom_size, as data records of 16 bytes and
 * the end record, with a progress text on the bottom row. An image past
 * 64 KiB gets an extended linear address record before each further
 * 64 KiB. Ends the run on a write error; the records already written
 * stay in the file. */
void Write_intel_hex_file()
{
    uint32_t address = 0;
    while (address < rom_size) {
        if (address != 0 && (address & 0xFFFF) == 0) {
            const uint8_t upper[2] = {static_cast<uint8_t>(address >> 24),
                                      static_cast<uint8_t>(address >> 16)};
            Write_hex_record(0, 4, upper, 2);
        }
        uint8_t bytes[record_bytes];
        for (uint32_t i = 0; i < record_bytes; i++)
            bytes[i] = Image_byte(address + i);
        Write_hex_record(address & 0xFFFF, 0, bytes, record_bytes);
        if ((address & (progress_block - 1)) == 0)
            Show_progress(address);
        address += record_bytes;
    }
    Write_hex_record(0, 1, nullptr, 0);
    /* A small file sits whole in the stream's buffer: only the flush shows
     * whether it reached the disk. */
    std::fflush(fname2);
    Check_image_write();
    Show_progress(address);
}

/* Write the whole image, 0 to rom_size, one byte an address and nothing
 * else. Ends the run on a write error. */
void Write_binary_file()
{
    uint8_t block[4096];
    uint32_t address = 0;
    while (address <= rom_size) {
        size_t count = 0;
        while (count < sizeof block && address <= rom_size)
            block[count++] = Image_byte(address++);
        std::fwrite(block, 1, count, fname2);
        Check_image_write();
    }
    std::fflush(fname2);
    Check_image_write();
}
