/* The expanded ASCII listing of /A: each data line as it was read, line
 * end as CR LF, and under it one line for each address the line
 * assigned, "        %4.4lX %2.2X": the address in at least four
 * hexadecimal digits and the value in at least two. The reader echoes the
 * lines and the image writes the address lines as it assigns them, so
 * the listing is whole when the table is. */
#include "listing.h"
#include "digits.h"
#include "text_file.h"

/* A write to the listing failed: the run ends. */
NO_RETURN static void End_on_listing_error()
{
    Abort_with_system_error("\nError Writing output file");
}

/* Echo a data line, or a piece of a long one, of length characters read
 * into a buffer of line_max + 1 (a multiple of eight, at most
 * text_room_max - 8), of which 32 bytes can be loaded whatever the line's
 * length. Ends the run on a write error. */
void Echo_data_line(Output &listing, const char *line, int length, int line_max)
{
    bool done;
    if (line[length - 1] != '\n') {
        /* A piece of a long line has no line end to write. */
        done = Output_text(listing, line, static_cast<size_t>(length));
    } else {
        /* Copied a word at a time, as the reader stored the line: copying
         * it in other pieces, over two of its stores at once, stalls the
         * processor. Whole words stay within the buffer and the room; a
         * line of up to 32 characters, most lines, is four words. */
        char *room = Output_room(listing);
        if (length - 1 <= 32) {
            for (int word = 0; word < 4; word++) {
                const uint64_t chars = Eight_chars(line + 8 * word);
                std::memcpy(room + 8 * word, &chars, 8);
            }
        } else {
            for (int word = 0; word < line_max / 8 && 8 * word < length - 1; word++) {
                const uint64_t chars = Eight_chars(line + 8 * word);
                std::memcpy(room + 8 * word, &chars, 8);
            }
        }
        Put_line_end(room + length - 1);
        done = Output_put(listing, static_cast<size_t>(length) + 1);
    }
    if (!done)
        End_on_listing_error();
}

/* Write the listing's line for an address, built straight into the text
 * staged for the output, not by a formatted print. Ends the run on a
 * write error. */
void Write_listing_line(Output &listing, uint32_t address, uint64_t value)
{
    static_assert(8 + 8 + 1 + 16 + 2 <= text_room_max, "a listing line fits its room");
    char *const line = Output_room(listing);
    std::memcpy(line, "        ", 8);
    char *at = line + 8;
    if (address <= 0xFFFF && value <= 0xFF) {
        /* Nearly every line: four digits and two, built as one word, its
         * last byte the CR that the line end puts there again. */
        char digits[8];
        Put_byte(digits, address >> 8);
        Put_byte(digits + 2, address);
        digits[4] = ' ';
        Put_byte(digits + 5, value);
        digits[7] = '\r';
        std::memcpy(at, digits, 8);
        at += 7;
    } else {
        at += Put_hex(at, address, 4);
        *at++ = ' ';
        at += Put_hex(at, value, 2);
    }
    at = Put_line_end(at);
    if (!Output_put(listing, static_cast<size_t>(at - line)))
        End_on_listing_error();
}

/* The tail of the listing is still staged: write it out. Ends the run on
 * a write error. */
void Finish_listing(Output &listing)
{
    if (!Output_flush(listing))
        End_on_listing_error();
}
