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

/* ---- Intel HEX writer ---------------------------------------------------- */

constexpr uint32_t record_bytes = 16;
constexpr uint32_t progress_block = 0x400;  /* a progress text every 1,024 bytes */

/* End the run if a write to the HEX file has failed. */
static void Check_hex_write()
{
    if (std::ferror(fname2)) {
        Report_system_error("\nError Writing File");
        Terminate_program(1);
    }
}

/* One byte as two upper-case hex digits; it holds no line end, so it
 * needs no text-mode translation. */
static void Write_hex_byte(uint32_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    putc_unlocked(digits[value >> 4 & 0xF], fname2);
    putc_unlocked(digits[value & 0xF], fname2);
}

/* The progress text stands on the bottom row of the terminal. */
static void Show_progress(uint32_t address)
{
    locate(Screen_rows(), 1);
    std::printf("Writing line %lu", static_cast<unsigned long>(address / record_bytes));
    std::fflush(stdout);
}

/* Write the whole image, 0 to rom_size, as data records of 16 bytes and
 * the end record, with a progress text on the bottom row. Ends the run on a
 * write error; the records already written stay in the file. */
void Write_intel_hex_file()
{
    uint32_t address = 0;
    while (address < rom_size) {
        /* ":", the byte count, the address and the record type 00. */
        std::putc(':', fname2);
        Write_hex_byte(record_bytes);
        Write_hex_byte(address >> 8);
        Write_hex_byte(address & 0xFF);
        Write_hex_byte(0);
        uint32_t sum = record_bytes + (address >> 8) + (address & 0xFF);
        for (uint32_t i = 0; i < record_bytes; i++) {
            uint16_t cell = rom[address + i];
            Write_hex_byte(cell & 0xFFu);
            sum += cell;
            Check_hex_write();
        }
        Write_text(fname2, "%2.2X\n", static_cast<unsigned>((0 - sum) & 0xFF));
        if ((address & (progress_block - 1)) == 0)
            Show_progress(address);
        address += record_bytes;
    }
    Write_text(fname2, ":00000001FF\n");
    Check_hex_write();
    /* A small file sits whole in the stream's buffer: only the flush shows
     * whether it reached the disk. */
    std::fflush(fname2);
    Check_hex_write();
    Show_progress(address);
}
