/* The board's wiring file (/W). It names, for each address pin of the
 * chip from the highest down to A0, the table's address bit that drives
 * it, and for each data pin from D7 down to D0 the bit of the lane's byte
 * it carries; a "~" before a number is an inverter on that line. The
 * table is compiled in its own order; the chip image is laid out in the
 * chip's, and a chip read back is turned back into the table's. */
#include "wiring.h"
#include "text_file.h"
#include "way_out.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

/* ---- the wiring file ------------------------------------------------------- */

/* A wiring file being read, and the pins it gives. */
struct Wiring_reader {
    const char *name;                        /* the file, for the messages */
    unsigned long line = 0;                  /* lines read so far */
    int pins = 0;                            /* address pins of the PROM */
    int pin_bit[address_bits_max] = {};      /* the table's address bit on each chip address pin, A0 first */
    uint32_t pin_inverted = 0;               /* chip address pins behind an inverter */
    int data_pin_bit[8] = {};                /* the lane's bit on each chip data pin, D0 first */
    uint8_t data_inverted = 0;               /* chip data pins behind an inverter */
    bool address_seen = false, data_seen = false;
};

/* A wiring file that cannot be taken ends the run before any work. */
NO_RETURN static void Refuse_wiring(const Wiring_reader &reader, const char *format, ...) PRINTF_LIKE(2, 3);
static void Refuse_wiring(const Wiring_reader &reader, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Abort_at_line("wiring file", reader.name, reader.line, format, args);
}

/* What has the address or data bits a list names: the PROM type, or any
 * chip for its eight data bits. */
static const char *Chip_name(const Wiring_reader &reader, const char *what)
{
    if (std::strcmp(what, "data") == 0)
        return "chip";
    return Prom_of_size(static_cast<uint32_t>((uint64_t{1} << reader.pins) - 1)).name;
}

/* Refuse a list in which a number is given twice, which leaves another
 * out. */
static void Check_each_once(const Wiring_reader &reader, const int *bits, int count, const char *what)
{
    bool given[address_bits_max] = {};
    int twice = -1;
    for (int i = 0; i < count; i++) {
        if (given[bits[i]] && twice < 0)
            twice = bits[i];
        given[bits[i]] = true;
    }
    if (twice < 0)
        return;
    int missing = 0;
    while (given[missing])
        missing++;
    Refuse_wiring(reader, "%s bit %d is given twice, and %d is missing", what, twice, missing);
}

/* Read one list of a wiring file, the words after "address:" or "data:",
 * into bits (the number each word gives, first word first) and inverted
 * (bit i set where word i has a "~"). count words are expected, each a
 * number below count, each once; what names them in messages is what. */
static void Read_wiring_list(const Wiring_reader &reader, char *words, int count, const char *what, int *bits,
                             uint32_t *inverted)
{
    int found = 0;
    *inverted = 0;
    char *save = nullptr;
    /* A pin may be named as the chip's datasheet names it: A9, D3. */
    const char pin_letter = what[0] == 'a' ? 'A' : 'D';
    for (char *word = strtok_r(words, " \t", &save); word; word = strtok_r(nullptr, " \t", &save)) {
        const bool inverter = word[0] == '~';
        const char *digits = word + (inverter ? 1 : 0);
        if (digits[0] == pin_letter || digits[0] == pin_letter - 'A' + 'a')
            digits++;
        char *end = nullptr;
        errno = 0;
        const long number = std::strtol(digits, &end, 10);
        if (digits[0] < '0' || digits[0] > '9' || *end != '\0' || errno != 0) {
            for (char *c = word; *c; c++)
                if (static_cast<unsigned char>(*c) < 0x20)
                    *c = '?';
            Refuse_wiring(reader, "'%s' is not a number", word);
        }
        if (found == count)
            Refuse_wiring(reader, "more than the %d %s bits of the %s", count, what, Chip_name(reader, what));
        if (number >= count)
            Refuse_wiring(reader, "there is no %s bit %ld: they are 0 to %d", what, number, count - 1);
        if (inverter)
            *inverted |= 1u << found;
        bits[found++] = static_cast<int>(number);
    }
    if (found < count)
        Refuse_wiring(reader, "%d %s bits, and the %s has %d", found, what, Chip_name(reader, what), count);
    Check_each_once(reader, bits, count, what);
}

/* Take one list of a wiring file, its text after the comment is cut off:
 * an address or a data list, at most one of each. */
static void Take_wiring_line(Wiring_reader &reader, char *text)
{
    const bool address = strncasecmp(text, "address:", 8) == 0;
    const bool data = strncasecmp(text, "data:", 5) == 0;
    if (!address && !data)
        Refuse_wiring(reader, "a line is \"address:\" or \"data:\" and its bit numbers");
    if ((address && reader.address_seen) || (data && reader.data_seen))
        Refuse_wiring(reader, "a second %s line", address ? "address" : "data");
    int bits[address_bits_max];
    uint32_t inverted = 0;
    const int count = address ? reader.pins : 8;
    Read_wiring_list(reader, text + (address ? 8 : 5), count, address ? "address" : "data", bits, &inverted);
    /* The list runs from the highest pin down to pin 0. */
    for (int i = 0; i < count; i++) {
        const int pin = count - 1 - i;
        if (address) {
            reader.pin_bit[pin] = bits[i];
            if (inverted >> i & 1)
                reader.pin_inverted |= 1u << pin;
        } else {
            reader.data_pin_bit[pin] = bits[i];
            if (inverted >> i & 1)
                reader.data_inverted = static_cast<uint8_t>(reader.data_inverted | 1u << pin);
        }
    }
    reader.address_seen |= address;
    reader.data_seen |= data;
}

/* Read the rest of a line too long to be a list: a long comment is read
 * to its end. Ends the run on a long list or a read error. */
static void Skip_long_comment(Wiring_reader &reader, Text_reader &text, bool comment, int room)
{
    if (!comment)
        Refuse_wiring(reader, "the line is longer than %d characters", room);
    char rest[256];
    int got;
    while ((got = Read_text_line(text, rest, sizeof rest - 1)) > 0 && rest[got - 1] != '\n')
        ;
    if (got < 0)
        Abort_with_system_error("\nError reading wiring file");
}

/* Fill the tables that turn addresses and bytes from the table's order
 * into the chip's and back. */
static void Make_wiring_tables(const Wiring_reader &reader, Wiring &wiring)
{
    uint32_t table_bit_of_pin[address_bits_max] = {}, pin_of_table_bit[address_bits_max] = {};
    for (int pin = 0; pin < reader.pins; pin++) {
        table_bit_of_pin[pin] = 1u << reader.pin_bit[pin];
        pin_of_table_bit[reader.pin_bit[pin]] = 1u << pin;
    }
    Make_bit_spread(wiring.table_of_pins, table_bit_of_pin, reader.pins);
    Make_bit_spread(wiring.pins_of_table, pin_of_table_bit, reader.pins);
    wiring.pin_inverted = reader.pin_inverted;
    for (unsigned lane = 0; lane < 256; lane++) {
        uint8_t chip = 0;
        for (int pin = 0; pin < 8; pin++)
            if (lane >> reader.data_pin_bit[pin] & 1)
                chip |= static_cast<uint8_t>(1u << pin);
        chip ^= reader.data_inverted;
        wiring.chip_byte_of[lane] = chip;
        wiring.lane_byte_of[chip] = static_cast<uint8_t>(lane);
    }
}

/* Read the wiring file of /W for a PROM. Without one, or with a list left
 * out, each pin carries the line of its own number. Ends the run, naming
 * the file and the line, on a file it cannot take. */
Wiring Read_wiring_file(const std::string &name, uint32_t rom_size)
{
    Wiring wiring;
    Wiring_reader reader{name.c_str()};
    reader.pins = Prom_address_bits(rom_size);
    for (int pin = 0; pin < address_bits_max; pin++)
        reader.pin_bit[pin] = pin;
    for (int pin = 0; pin < 8; pin++)
        reader.data_pin_bit[pin] = pin;
    if (!name.empty()) {
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            Terminate_on_file_error(name);
        Text_reader text;
        Begin_text_input(text, fd, true);
        char line[1024];
        int length;
        while ((length = Read_text_line(text, line, sizeof line - 1)) != 0) {
            if (length < 0)
                Abort_with_system_error("\nError reading wiring file");
            reader.line++;
            if (std::memchr(line, '\0', static_cast<size_t>(length)))
                Refuse_wiring(reader, "the line holds a NUL");
            const bool whole = line[length - 1] == '\n';
            line[whole ? length - 1 : length] = '\0';
            char *comment = std::strchr(line, '#');
            if (!whole)
                Skip_long_comment(reader, text, comment != nullptr, static_cast<int>(sizeof line) - 2);
            if (comment)
                *comment = '\0';
            char *words = line + std::strspn(line, " \t");
            if (*words != '\0')
                Take_wiring_line(reader, words);
        }
        close(fd);
        /* A file that says nothing would burn the chip unwired without a
         * word. */
        if (!reader.address_seen && !reader.data_seen)
            Refuse_wiring(reader, "the file holds neither an \"address:\" nor a \"data:\" list");
        wiring.given = true;
        wiring.name = name;
    }
    Make_wiring_tables(reader, wiring);
    return wiring;
}

/* ---- addresses and bytes in the chip's order ----------------------------- */

/* The table address that a chip address reaches through the wiring. */
uint32_t Table_address_of(const Wiring &wiring, uint32_t chip_address)
{
    return Spread(wiring.table_of_pins, chip_address ^ wiring.pin_inverted);
}

/* The chip address at which a table address is found. */
uint32_t Chip_address_of(const Wiring &wiring, uint32_t table_address)
{
    return Spread(wiring.pins_of_table, table_address) ^ wiring.pin_inverted;
}

/* Turn a chip image read back (in the chip's order) into the table's
 * order. */
void Unwire_chip_image(const Wiring &wiring, std::vector<uint8_t> &image)
{
    if (!wiring.given)
        return;
    const std::vector<uint8_t> chip_order = image;
    for (uint32_t table_address = 0; table_address < image.size(); table_address++)
        image[table_address] = wiring.lane_byte_of[chip_order[Chip_address_of(wiring, table_address)]];
}
