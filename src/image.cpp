/* The PROM image: allocating it, the conversion of the table, the
 * expansion of explicit and else lines, and the report of the addresses
 * that no line assigned. */
#include "zorbel.h"
#include "digits.h"

#include <cstring>
#include <new>

/* ---- globals ------------------------------------------------------------- */

uint64_t *rom = nullptr;
uint8_t *free_addr = nullptr;
uint64_t *free_bits = nullptr;
uint32_t free_count = 0;
int64_t *addr_line = nullptr;
uint32_t DATA = 0;
uint32_t mask = 0;

constexpr int warning_limit = 10;  /* unassigned-address warnings printed */
constexpr int address_bits_max = 20;

/* ---- PROM image ---------------------------------------------------------- */

/* Allocate the image for rom_size, every cell 0 and every address free,
 * with the line of each address for /C and /V and room for the chip read
 * back for /V. */
void Init_arrays()
{
    size_t cells = static_cast<size_t>(rom_size) + 1;
    rom = new (std::nothrow) uint64_t[cells]();
    free_addr = new (std::nothrow) uint8_t[cells]();
    const size_t words = cells / 64;
    free_bits = new (std::nothrow) uint64_t[words];
    if (free_bits)
        for (size_t word = 0; word < words; word++)
            free_bits[word] = ~uint64_t{0};
    free_count = static_cast<uint32_t>(cells);
    if (check_flag || verify_flag)
        addr_line = new (std::nothrow) int64_t[cells]();
    if (verify_flag) {
        chip = new (std::nothrow) uint8_t[cells];
    }
    if (!rom || !free_addr || !free_bits || ((check_flag || verify_flag) && !addr_line) ||
        (verify_flag && !chip))
        Terminate_for_memory();
}

/* No memory for what a run needs: the two messages and the abort. */
void Terminate_for_memory()
{
    std::printf(" Error -Insufficient Memory available\n");
    std::printf("Try removing programs from your AUTOEXEC.BAT to free up memory\n");
    Terminate_program(1);
}

/* Convert the whole table into the image. */
void Convert_data()
{
    Read_first_data_line();
    Check_for_prom_too_small();
    Set_copies(addr_bits);
    Generate_data_and_mask();
    Generate_explict_addrs();
    while (Read_input_line()) {
        Generate_data_and_mask();
        /* A line of only 0 and 1 has no E to look for. */
        if (!line_all_binary && std::strchr(input, 'E'))
            Generate_else_addrs();
        else
            Generate_explict_addrs();
    }
}

/* ---- pattern expansion --------------------------------------------------- */

/* What one character of an address pattern adds to DATA and mask, in one
 * byte: the bit for DATA, the bit for mask, and whether it is a pattern
 * character at all. A table rather than tests: the bits of real tables
 * are random, and branches on them are mostly mispredicted. */
enum : uint8_t { adds_data = 1, adds_fixed = 2, is_pattern = 4 };

struct Pattern_bits {
    uint8_t of[256];
};

constexpr Pattern_bits Make_pattern_bits()
{
    Pattern_bits table{};
    table.of[static_cast<unsigned char>('0')] = is_pattern | adds_fixed;
    table.of[static_cast<unsigned char>('1')] = is_pattern | adds_fixed | adds_data;
    table.of[static_cast<unsigned char>('E')] = is_pattern;
    table.of[static_cast<unsigned char>('X')] = is_pattern;
    return table;
}

constexpr Pattern_bits pattern_bits = Make_pattern_bits();

/* Report each position of the first width of input that holds no pattern
 * character, counted as an error, and build DATA and mask without them. */
static void Build_around_illegal_chars(int width)
{
    uint32_t data = 0, fixed = 0xFFFFFFFFu;
    for (int i = 0; i < width; i++) {
        unsigned bit = pattern_bits.of[static_cast<unsigned char>(input[i])];
        if (!(bit & is_pattern)) {
            std::printf(" Error - Illegal data character '%c' \n%s%s", input[i], new_buffer,
                        Line_end_of(new_buffer));
            Inc_error_count();
            continue;
        }
        data = data << 1 | (bit & adds_data);
        fixed = fixed << 1 | (bit & adds_fixed) >> 1;
    }
    DATA = data;
    mask = fixed & rom_size;
}

/* Build DATA and mask from the first addr_bits positions of input, the
 * leftmost the most significant bit. A position that holds no pattern
 * character is counted as an error and adds no bit. */
void Generate_data_and_mask()
{
    const int width = addr_bits < field_max + 1 ? addr_bits : field_max + 1;
    uint32_t data = 0, fixed = 0xFFFFFFFFu;
    unsigned all_pattern = is_pattern;
    int i = 0;
    /* Words only within the first 32 characters, which a table wider
     * than 20 bits never gets past, so that the loop is unrolled. */
    for (int word = 0; word < 4 && i + 8 <= width; word++, i += 8) {
        const uint64_t chars = Eight_chars(input + i);
        if (All_binary_digits(chars)) {
            data = data << 8 | Value_of_digits(chars);
            fixed = fixed << 8 | 0xFF;
            continue;
        }
        /* X and E too: a 1 adds to DATA, a 0 or 1 to mask. A character that
         * is no pattern character is left to the walk below. */
        const uint64_t digits = Binary_digit_bytes(chars);
        if (Pattern_char_bytes(chars) != high_bits)
            break;
        data = data << 8 | Gather_high_bits(digits & chars << 7);
        fixed = fixed << 8 | Gather_high_bits(digits);
    }
    for (; i < width; i++) {
        unsigned bit = pattern_bits.of[static_cast<unsigned char>(input[i])];
        data = data << 1 | (bit & adds_data);
        fixed = fixed << 1 | (bit & adds_fixed) >> 1;
        all_pattern &= bit;
    }
    DATA = data;
    mask = fixed & rom_size;
    if (!all_pattern)
        Build_around_illegal_chars(width);
    if (copies_bits) {
        /* The bits above the table's as /H gives them. */
        mask = (mask & ~copies_bits) | copies_fixed;
        DATA |= copies_data;
    }
}

/* End the run when the first data line's address is wider than the
 * program's limit or than the selected PROM. */
void Check_for_prom_too_small()
{
    size_t width = std::strlen(input);
    if (width > address_bits_max) {
        std::printf("Error Address Size exceeds program limit of %d bits\n", address_bits_max);
        Terminate_program(1);
    }
    if ((1ull << width) - 1 > rom_size) {
        std::printf("Error Address Size exceeds %#X, use larger PROM size\n",
                    static_cast<unsigned>(rom_size));
        Terminate_program(1);
    }
}

/* Give one address the current line's value, with its listing line. */
static inline void Assign_address(uint32_t address)
{
    if (ascii_flag)
        Write_listing_line(address, output_data);
    free_addr[address] = 1;
    free_bits[address / 64] &= ~(uint64_t{1} << (address % 64));
    free_count--;
    rom[address] = output_data;
    if (addr_line)
        addr_line[address] = line_number;
}

static void Assign_explicit_address(uint32_t address)
{
    if (free_addr[address]) {
        /* Copies of /H repeat an address: it is reported at its lowest. */
        if ((address & copies_bits & ~copies_fixed) != 0)
            return;
        std::printf(" Error at line #%" PRId64 "  -- %s -- Address %4.4X already used \n",
                    line_number, input, static_cast<unsigned>(address));
        std::printf("%s%s", new_buffer, Line_end_of(new_buffer));
        if (check_flag)
            std::printf("   first given by line #%" PRId64 "\n", addr_line[address]);
        Inc_error_count();
        return;
    }
    Assign_address(address);
}

/* Assign every matching address; one already assigned is an error. The
 * addresses a pattern matches come once each and in increasing order:
 * the fixed bits from DATA, every combination of the others counted up
 * in c, whose carries jump over the fixed bits. */
void Generate_explict_addrs()
{
    uint32_t c = 0;
    while (c <= rom_size) {
        uint32_t address = (DATA & mask) | (c & ~mask);
        c = (c | mask) + 1;
        Assign_explicit_address(address);
    }
}

/* Assign the free addresses among these positions of one word, lowest
 * first. */
static void Assign_free_in_word(uint32_t word, uint64_t positions)
{
    for (uint64_t free_here = free_bits[word] & positions; free_here != 0; free_here &= free_here - 1)
        Assign_address(word * 64 + Lowest_bit(free_here));
}

/* Assign every matching address that is still free, the rest in silence,
 * in increasing order. The free addresses are found a word of 64 at a
 * time: the pattern's low six bits pick positions within each word, its
 * other bits pick the words, and the words it takes side by side are
 * looked at 32 at once. So an else line costs what it assigns plus a
 * step for each 64 addresses it looks at, and it ends as soon as no
 * address is free. Walking each address instead, 4,096 else lines that
 * found nothing free on a 27C080 took 1.7 s. */
void Generate_else_addrs()
{
    const uint64_t positions = Positions_in_word(mask % 64, DATA % 64);
    const uint32_t word_mask = mask / 64, word_data = (DATA & mask) / 64, last_word = rom_size / 64;
    /* The words the pattern takes come in runs of consecutive ones, as
     * long as its lowest fixed bit above the word allows. */
    const uint32_t run = word_mask == 0 ? last_word + 1 : word_mask & (0 - word_mask);
    /* Words looked at together: the compiler ORs 32 in vector registers;
     * 8 or 64 were slower. */
    constexpr uint32_t chunk = 32;
    uint32_t c = 0;
    while (c <= last_word && free_count > 0) {
        const uint32_t first = (word_data & word_mask) | c, end = first + run;
        for (uint32_t word = first; word < end && free_count > 0;) {
            if (end - word >= chunk) {
                uint64_t any = 0;
                for (uint32_t k = 0; k < chunk; k++)
                    any |= free_bits[word + k];
                if ((any & positions) != 0)
                    for (uint32_t k = 0; k < chunk; k++)
                        Assign_free_in_word(word + k, positions);
                word += chunk;
            } else {
                Assign_free_in_word(word++, positions);
            }
        }
        /* The same walk as for an explicit line, a run at a time. */
        c = (((c + run - 1) | word_mask) + 1) & ~word_mask;
    }
}

/* A byte lane that no data field reaches would give a chip of nothing but
 * the fill. The listing shows whole values, so it has no lane. Ends the
 * run then. */
void Check_byte_lane_reached()
{
    if (byte_lane >= 1 && !ascii_flag && data_field_widest <= 8 * byte_lane) {
        std::printf("\nError - no data field of the table reaches byte lane %d\n", byte_lane);
        Terminate_program(1);
    }
}

/* ---- unassigned-address report ------------------------------------------- */

/* Warn about each run of addresses that no line assigned, at most ten. */
void Check_unassigned_addrs()
{
    uint32_t i = 0;
    while (free_count > 0 && i <= rom_size && warning_count < warning_limit) {
        const void *next_free = std::memchr(free_addr + i, 0, rom_size + 1 - i);
        if (!next_free)
            break;
        i = static_cast<uint32_t>(static_cast<const uint8_t *>(next_free) - free_addr);
        uint32_t end = i;
        while (end < rom_size && !free_addr[end + 1])
            end++;
        warning_count++;
        if (end == i)
            std::printf("WARNING - address %4.4X has not been assigned a value \n",
                        static_cast<unsigned>(i));
        else
            std::printf("WARNING - %4.4X to %4.4X has not been assigned a value\n",
                        static_cast<unsigned>(i), static_cast<unsigned>(end));
        i = end + 1;
    }
    if (warning_count >= warning_limit) {
        std::printf(" %i Warnings, limit exceeded - No more warnings displayed!\n", warning_count);
        std::printf("Compilation continuing\n");
    }
}
