/* The board a chip sits on: every byte lane of a wide table in one run
 * (/LA), how a chip's pins meet the lines the table is written for (a
 * wiring file, /W), and copies of a table narrower than the chip in its
 * upper addresses (/H).
 *
 * A wiring file names, for each address pin of the chip from the highest
 * down to A0, the table's address bit that drives it, and for each data
 * pin from D7 down to D0 the bit of the lane's byte it carries; a "~"
 * before a number is an inverter on that line. The table is compiled in
 * its own order; the chip image is then laid out in the chip's, and a
 * chip read back is turned back into the table's. */
#include "zorbel.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>

#include <strings.h>

/* ---- globals ------------------------------------------------------------- */

std::string wiring_name;
uint8_t *wired_image = nullptr;
int16_t copies_flag = 0;
std::string copies_text;
uint32_t copies_bits = 0;
uint32_t copies_fixed = 0;
uint32_t copies_data = 0;

constexpr int address_pins_max = 20;
static int pin_bit[address_pins_max];   /* the table's address bit on each chip address pin, A0 first */
static uint32_t pin_inverted = 0;       /* chip address pins behind an inverter */
static int data_pin_bit[8];             /* the lane's bit on each chip data pin, D0 first */
static uint8_t data_inverted = 0;       /* chip data pins behind an inverter */
static uint32_t table_of_pins[2][1024]; /* table address bits of a chip address, from its low and high ten bits */
static uint32_t pins_of_table[2][1024]; /* chip address bits of a table address, likewise */
static uint8_t chip_byte_of[256];       /* the byte on the chip's pins for each byte of the lane */
static uint8_t lane_byte_of[256];       /* and back */

/* The number of address bits of the PROM. */
static int Prom_address_bits()
{
    int bits = 0;
    while ((uint64_t{1} << bits) <= rom_size)
        bits++;
    return bits;
}

/* ---- the wiring file ------------------------------------------------------- */

static unsigned long wiring_line = 0;

/* A wiring file that cannot be taken ends the run before any work. */
NO_RETURN static void Refuse_wiring(const char *format, ...) PRINTF_LIKE(1, 2);
static void Refuse_wiring(const char *format, ...)
{
    char reason[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    std::printf(" Error - wiring file '%s' line %lu: %s\n", wiring_name.c_str(), wiring_line, reason);
    Terminate_program(1);
}

/* What has the address or data bits a list names: the PROM type, or any
 * chip for its eight data bits. */
static const char *Chip_name(const char *what)
{
    if (std::strcmp(what, "data") == 0)
        return "chip";
    return Find_prom_type(-1, static_cast<long>((rom_size + 1) / 128))->name;
}

/* Read one list of a wiring file, the words after "address:" or "data:",
 * into bits (the number each word gives, first word first) and inverted
 * (bit i set where word i has a "~"). count words are expected, each a
 * number below count, each once; what names them in messages is what. */
static void Read_wiring_list(char *words, int count, const char *what, int *bits, uint32_t *inverted)
{
    int found = 0;
    *inverted = 0;
    for (char *word = std::strtok(words, " \t"); word; word = std::strtok(nullptr, " \t")) {
        const bool inverter = word[0] == '~';
        const char *digits = word + (inverter ? 1 : 0);
        char *end = nullptr;
        errno = 0;
        const long number = std::strtol(digits, &end, 10);
        if (digits[0] < '0' || digits[0] > '9' || *end != '\0' || errno != 0) {
            for (char *c = word; *c; c++)
                if (static_cast<unsigned char>(*c) < 0x20)
                    *c = '?';
            Refuse_wiring("'%s' is not a number", word);
        }
        if (found == count)
            Refuse_wiring("more than the %d %s bits of the %s", count, what, Chip_name(what));
        if (number >= count)
            Refuse_wiring("there is no %s bit %ld: they are 0 to %d", what, number, count - 1);
        if (inverter)
            *inverted |= 1u << found;
        bits[found++] = static_cast<int>(number);
    }
    if (found < count)
        Refuse_wiring("%d %s bits, and the %s has %d", found, what, Chip_name(what), count);
    /* As many numbers as bits, each one of them: one given twice leaves
     * another out. */
    bool given[address_pins_max] = {};
    int twice = -1;
    for (int i = 0; i < count; i++) {
        if (given[bits[i]] && twice < 0)
            twice = bits[i];
        given[bits[i]] = true;
    }
    if (twice >= 0) {
        int missing = 0;
        while (given[missing])
            missing++;
        Refuse_wiring("%s bit %d is given twice, and %d is missing", what, twice, missing);
    }
}

/* Fill the tables that turn addresses and bytes from the table's order
 * into the chip's and back. */
static void Make_wiring_tables()
{
    const int pins = Prom_address_bits();
    for (int part = 0; part < 2; part++) {
        for (uint32_t bits = 0; bits < 1024; bits++) {
            uint32_t table = 0, chip = 0;
            for (int b = 0; b < 10; b++) {
                const int pin = 10 * part + b;
                if (pin >= pins || !(bits >> b & 1))
                    continue;
                table |= 1u << pin_bit[pin];
                /* The table bit that bit b stands for sits on which pin. */
                for (int p = 0; p < pins; p++)
                    if (pin_bit[p] == pin)
                        chip |= 1u << p;
            }
            table_of_pins[part][bits] = table;
            pins_of_table[part][bits] = chip;
        }
    }
    for (unsigned lane = 0; lane < 256; lane++) {
        uint8_t chip = 0;
        for (int pin = 0; pin < 8; pin++)
            if (lane >> data_pin_bit[pin] & 1)
                chip |= static_cast<uint8_t>(1u << pin);
        chip ^= data_inverted;
        chip_byte_of[lane] = chip;
        lane_byte_of[chip] = static_cast<uint8_t>(lane);
    }
}

/* Read the wiring file of /W for the selected PROM. Without one, or with
 * a line left out, each pin carries the line of its own number. Ends the
 * run, naming the file and the line, on a file it cannot take. */
void Read_wiring_file()
{
    const int pins = Prom_address_bits();
    for (int pin = 0; pin < address_pins_max; pin++)
        pin_bit[pin] = pin;
    for (int pin = 0; pin < 8; pin++)
        data_pin_bit[pin] = pin;
    pin_inverted = 0;
    data_inverted = 0;
    if (wiring_name.empty())
        return;
    FILE *file = std::fopen(wiring_name.c_str(), "r");
    if (!file)
        Terminate_on_file_error(wiring_name);
    bool address_seen = false, data_seen = false;
    char line[1024];
    wiring_line = 0;
    Begin_text_input(file, true);
    int length;
    while ((length = Read_text_line(file, line, sizeof line - 1)) != 0) {
        if (length < 0) {
            Report_system_error("\nError reading wiring file");
            Terminate_program(1);
        }
        wiring_line++;
        if (std::memchr(line, '\0', static_cast<size_t>(length)))
            Refuse_wiring("the line holds a NUL");
        const bool whole = line[length - 1] == '\n';
        line[whole ? length - 1 : length] = '\0';
        char *comment = std::strchr(line, '#');
        if (!whole) {
            /* A long comment is read to its end; a long list is not a list. */
            if (!comment)
                Refuse_wiring("the line is longer than %d characters", static_cast<int>(sizeof line) - 2);
            char rest[256];
            int got;
            while ((got = Read_text_line(file, rest, sizeof rest - 1)) > 0 && rest[got - 1] != '\n')
                ;
            if (got < 0) {
                Report_system_error("\nError reading wiring file");
                Terminate_program(1);
            }
        }
        if (comment)
            *comment = '\0';
        char *text = line + std::strspn(line, " \t");
        if (*text == '\0')
            continue;
        const bool address = strncasecmp(text, "address:", 8) == 0;
        const bool data = strncasecmp(text, "data:", 5) == 0;
        if (!address && !data)
            Refuse_wiring("a line is \"address:\" or \"data:\" and its bit numbers");
        if ((address && address_seen) || (data && data_seen))
            Refuse_wiring("a second %s line", address ? "address" : "data");
        int bits[address_pins_max];
        uint32_t inverted = 0;
        const int count = address ? pins : 8;
        Read_wiring_list(text + (address ? 8 : 5), count, address ? "address" : "data", bits, &inverted);
        /* The list runs from the highest pin down to pin 0. */
        for (int i = 0; i < count; i++) {
            const int pin = count - 1 - i;
            if (address) {
                pin_bit[pin] = bits[i];
                if (inverted >> i & 1)
                    pin_inverted |= 1u << pin;
            } else {
                data_pin_bit[pin] = bits[i];
                if (inverted >> i & 1)
                    data_inverted = static_cast<uint8_t>(data_inverted | 1u << pin);
            }
        }
        address_seen |= address;
        data_seen |= data;
    }
    std::fclose(file);
    Make_wiring_tables();
}

/* ---- addresses and bytes in the chip's order ----------------------------- */

/* The table address that a chip address reaches through the wiring. */
uint32_t Table_address_of(uint32_t chip_address)
{
    const uint32_t pins = chip_address ^ pin_inverted;
    return table_of_pins[0][pins & 1023] | table_of_pins[1][pins >> 10 & 1023];
}

/* The chip address at which a table address is found. */
uint32_t Chip_address_of(uint32_t table_address)
{
    return (pins_of_table[0][table_address & 1023] | pins_of_table[1][table_address >> 10 & 1023]) ^ pin_inverted;
}

/* Lay the image out in the chip's order for the current lane: every chip
 * address holds the byte of the table address its pins reach, its bits
 * on the chip's data pins. The image writers and the verify then take
 * their bytes from there. */
void Wire_chip_image()
{
    if (wiring_name.empty())
        return;
    const size_t size = static_cast<size_t>(rom_size) + 1;
    uint8_t *table_order = new (std::nothrow) uint8_t[size];
    if (!wired_image)
        wired_image = new (std::nothrow) uint8_t[size];
    if (!table_order || !wired_image) {
        delete[] table_order;
        Terminate_for_memory();
    }
    uint8_t *image = wired_image;
    wired_image = nullptr;  /* so that Image_bytes reads the table's image */
    Image_bytes(0, table_order, static_cast<uint32_t>(size));
    for (uint32_t chip_address = 0; chip_address <= rom_size; chip_address++)
        image[chip_address] = chip_byte_of[table_order[Table_address_of(chip_address)]];
    wired_image = image;
    delete[] table_order;
}

/* Turn a chip image read back (rom_size + 1 bytes, in the chip's order)
 * into the table's order, in place. */
void Unwire_chip_image(uint8_t *image)
{
    if (wiring_name.empty())
        return;
    const size_t size = static_cast<size_t>(rom_size) + 1;
    uint8_t *chip_order = new (std::nothrow) uint8_t[size];
    if (!chip_order)
        Terminate_for_memory();
    std::memcpy(chip_order, image, size);
    for (uint32_t table_address = 0; table_address <= rom_size; table_address++)
        image[table_address] = lane_byte_of[chip_order[Chip_address_of(table_address)]];
    delete[] chip_order;
}

void Free_wired_image()
{
    delete[] wired_image;
    wired_image = nullptr;
}

/* ---- copies in a larger chip ------------------------------------------------ */

/* Once the first data line gives the table's width: the address bits
 * above it take the values /H gives, highest first, 0, 1 or X (every
 * value: a copy each), instead of 0. Ends the run when /H gives another
 * number of bits than the PROM has above the table's. */
void Set_copies(int table_bits)
{
    if (!copies_flag)
        return;
    const int above = Prom_address_bits() - table_bits;
    const int given = static_cast<int>(copies_text.size());
    if (given != above) {
        std::printf(" Error - /H gives %d address bits, and the PROM has %d above the table's %d\n", given,
                    above < 0 ? 0 : above, table_bits);
        Terminate_program(1);
    }
    copies_bits = copies_fixed = copies_data = 0;
    for (int i = 0; i < given; i++) {
        const uint32_t bit = 1u << (table_bits + given - 1 - i);
        copies_bits |= bit;
        if (copies_text[static_cast<size_t>(i)] != 'X' && copies_text[static_cast<size_t>(i)] != 'x')
            copies_fixed |= bit;
        if (copies_text[static_cast<size_t>(i)] == '1')
            copies_data |= bit;
    }
}

/* ---- every lane in one run --------------------------------------------- */

/* The lanes the table reaches: its widest data field's bits, eight a
 * lane. */
static int Lanes_reached()
{
    const int lanes = (data_field_widest + 7) / 8;
    return lanes < 1 ? 1 : lanes > 8 ? 8 : lanes;
}

/* The file of a lane: its name, never the table. Ends the run on a name
 * that reaches the table. */
static std::string Lane_name(int lane)
{
    const std::string name = Lane_file_name(outfile, lane);
    if (Names_wiring_file(name) || Names_same_file(infile, fname1, name))
        Refuse_same_file();
    return name;
}

/* Write the chip image of every lane the table reaches, each into its
 * own file, and give them all their names once every one is whole. Ends
 * the run when a file cannot be written; every old file then stays as it
 * was. */
void Compile_every_lane()
{
    const int lanes = Lanes_reached();
    std::string names[8];
    FILE *streams[8];
    for (int lane = 0; lane < lanes; lane++) {
        names[lane] = Lane_name(lane);
        for (int other = 0; other < lane; other++) {
            if (Same_existing_file(names[other], names[lane])) {
                std::printf("\nError - the files of lanes %d and %d are the same file\n", other, lane);
                Terminate_program(1);
            }
        }
        streams[lane] = Create_output_file(names[lane]);
        if (!streams[lane])
            Terminate_on_file_error(names[lane]);
    }
    for (int lane = 0; lane < lanes; lane++) {
        byte_lane = lane;
        fname2 = streams[lane];
        Display_info("\n Compiling output file '%s'\n", names[lane].c_str());
        Write_chip_image(names[lane]);
        Display_info("\nFile compilation completed!\n");
        Show_image_checksums();
    }
    Finish_output_file();
}

/* Verify the chip of every lane the table reaches against its byte of
 * the values. Returns true when every one matches; ends the run on a chip
 * file it cannot open or take. */
bool Verify_every_lane()
{
    bool match = true;
    for (int lane = 0; lane < Lanes_reached(); lane++) {
        const std::string name = Lane_name(lane);
        FILE *stream = std::fopen(name.c_str(), "rb");
        if (!stream)
            Terminate_on_file_error(name);
        std::setvbuf(stream, nullptr, _IONBF, 0);
        byte_lane = lane;
        match &= Verify_chip_file(stream, name);
        std::fclose(stream);
    }
    return match;
}
