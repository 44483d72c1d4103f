/* The conversion of a table into the image: each data line's address
 * pattern, and the expansion of explicit and else lines into the
 * addresses they match. A table that is a PLA file is handed to the PLA
 * file's image. */
#include "expansion.h"
#include "digits.h"
#include "pla_image.h"
#include "listing.h"
#include "way_out.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

/* The image's arrays, as the loops that assign addresses hold them: a
 * copy kept in registers, which no store into the image can change. */
struct Image_arrays {
    uint64_t *cells;       /* the image's cells */
    uint8_t *assigned;     /* its assigned flags */
    uint64_t *free_bits;   /* its free addresses, a bit each */
    int64_t *line_of;      /* the line of each address, or nullptr */
};

/* What one conversion reads besides the image: the table's reader, the
 * PROM and the copies of /H, and /C for the messages. */
struct Expansion {
    Table_reader &reader;
    uint32_t rom_size;     /* highest address */
    Copies copies;         /* of /H, once the first data line is read */
    bool check;            /* /C: a repeated address names the line that gave it first */
    const int64_t *line_of; /* the line of each address, or nullptr */
    bool later = false;    /* the line being expanded is a later data line */
};

/* An address pattern: the fixed bits and which they are. */
struct Pattern {
    uint32_t DATA;         /* fixed bits of the address pattern */
    uint32_t mask;         /* 1 for each fixed bit and each bit above the pattern */
};

/* What one line gives each address it assigns, held apart from the
 * image so that a store into the image never makes the compiler read
 * them again. */
struct Line_value {
    uint64_t value;        /* the line's data value */
    int64_t line;          /* its line number */
    Output *listing;       /* the listing, or nullptr */
};

/* End the run when the table's address, width bits (the first data
 * line's, or as declared), is wider than the program's limit or than the
 * selected PROM. */
static void Check_for_prom_too_small(size_t width, uint32_t rom_size)
{
    if (width > address_bits_max)
        Abort_with("Error Address Size exceeds program limit of %d bits\n", address_bits_max);
    if ((1ull << width) - 1 > rom_size)
        Abort_with("Error Address Size exceeds %#X, use larger PROM size\n", static_cast<unsigned>(rom_size));
}

/* ---- pattern expansion --------------------------------------------------- */

/* Report each position of the first width of the address field that
 * holds no pattern character, counted as an error, and build DATA and
 * mask without them. The end of a field shorter than the table's width,
 * on a later line or on a first data line with two colons, is said once,
 * in words; the positions past it hold what lines before left there. */
static Pattern Build_around_illegal_chars(const Expansion &run, int width)
{
    const Table_reader &reader = run.reader;
    const char *input = reader.input;
    const char *line = run.later ? reader.line : reader.first.line;
    const int length = static_cast<int>(std::strlen(input));
    uint32_t data = 0, fixed = 0xFFFFFFFFu;
    for (int i = 0; i < width; i++) {
        unsigned bit = pattern_bits.of[static_cast<unsigned char>(input[i])];
        if (!(bit & is_pattern)) {
            if (i > length)
                continue;
            if (i == length)
                std::printf(" Error at line #%" PRId64 "  -- the address field has %d of the table's %d characters\n"
                            "%s%s",
                            reader.line_number, i, reader.addr_bits, line, Line_end_of(line));
            else
                std::printf(" Error - Illegal data character '%c' \n%s%s", input[i], line, Line_end_of(line));
            Inc_error_count(*reader.error_count);
            continue;
        }
        data = data << 1 | (bit & adds_data);
        fixed = fixed << 1 | (bit & adds_fixed) >> 1;
    }
    return {data, fixed & run.rom_size};
}

/* A pattern with the bits above the table's as /H gives them. */
static Pattern With_copies(const Copies &copies, Pattern pattern)
{
    if (copies.bits) {
        pattern.mask = (pattern.mask & ~copies.bits) | copies.fixed;
        pattern.DATA |= copies.data;
    }
    return pattern;
}

/* Build DATA and mask from the first addr_bits positions of the address
 * field, the leftmost the most significant bit. A position that holds no
 * pattern character is counted as an error and adds no bit. */
static Pattern Generate_data_and_mask(const Expansion &run)
{
    const int addr_bits = run.reader.addr_bits;
    const int width = addr_bits < field_max + 1 ? addr_bits : field_max + 1;
    const Address_bits bits = Bits_of_address_pattern(run.reader.input, width);
    Pattern pattern{bits.ones, bits.fixed & run.rom_size};
    if (!bits.all_pattern)
        pattern = Build_around_illegal_chars(run, width);
    return With_copies(run.copies, pattern);
}

/* DATA and mask of a line the reader decoded in the first line's columns,
 * from the bits it found there. */
static Pattern Pattern_of_decoded_line(const Expansion &run)
{
    return With_copies(run.copies, {run.reader.address_ones, run.reader.address_fixed & run.rom_size});
}

/* Give one address its value: the cell, and the address assigned and no
 * longer free. */
static inline void Give_cell(Image_arrays arrays, uint32_t address, uint64_t value)
{
    arrays.cells[address] = value;
    arrays.assigned[address] = 1;
    arrays.free_bits[address / 64] &= ~(uint64_t{1} << (address % 64));
}

/* Give one address the line's value, with its listing line, and the line
 * where the image keeps the line of each address. */
static inline void Assign_address(Image_arrays arrays, const Line_value &line, uint32_t address)
{
    if (line.listing)
        Write_listing_line(*line.listing, address, line.value);
    Give_cell(arrays, address, line.value);
    if (arrays.line_of)
        arrays.line_of[address] = line.line;
}

/* An address that an explicit line finds already used: an error. */
RARELY_CALLED static void Report_address_used(const Expansion &run, uint32_t address)
{
    /* Copies of /H repeat an address: it is reported at its lowest. */
    if ((address & run.copies.bits & ~run.copies.fixed) != 0)
        return;
    Table_reader &reader = run.reader;
    Keep_line_as_read(reader);
    /* A line of a table with declarations shows its address field as written. */
    const char *field = reader.declared ? reader.named.address_text.c_str() : reader.input;
    std::printf(" Error at line #%" PRId64 "  -- %s -- Address %4.4X already used \n", reader.line_number, field,
                static_cast<unsigned>(address));
    std::printf("%s%s", reader.line, Line_end_of(reader.line));
    if (run.check)
        std::printf("   first given by line #%" PRId64 "\n", run.line_of[address]);
    Inc_error_count(*reader.error_count);
}

/* The line's value, number and listing, read once for all its addresses. */
static inline Line_value Value_of_line(const Expansion &run)
{
    return {run.reader.output_data, run.reader.line_number, run.reader.listing};
}

/* Assign every matching address; one already assigned is an error.
 * Returns how many it assigned. The addresses a pattern matches come once
 * each and in increasing order: the fixed bits from DATA, every
 * combination of the others counted up in c, whose carries jump over the
 * fixed bits. */
static inline uint32_t Generate_explict_addrs(const Expansion &run, Image_arrays arrays, Pattern pattern)
{
    const Line_value line = Value_of_line(run);
    const uint32_t rom_size = run.rom_size, data = pattern.DATA, mask = pattern.mask;
    if (mask == rom_size) {
        /* Every bit fixed, as on each line of a full table: one address. */
        const uint32_t address = data & mask;
        if (arrays.assigned[address]) {
            Report_address_used(run, address);
            return 0;
        }
        Assign_address(arrays, line, address);
        return 1;
    }
    uint32_t assigned = 0;
    uint32_t c = 0;
    while (c <= rom_size) {
        uint32_t address = (data & mask) | (c & ~mask);
        c = (c | mask) + 1;
        if (arrays.assigned[address]) {
            Report_address_used(run, address);
            continue;
        }
        Assign_address(arrays, line, address);
        assigned++;
    }
    return assigned;
}

/* Assign the free addresses among these positions of one word, lowest
 * first; returns how many. */
static uint32_t Assign_free_in_word(Image_arrays arrays, const Line_value &line, uint32_t word, uint64_t positions)
{
    uint64_t free_here = arrays.free_bits[word] & positions;
    const uint32_t count = static_cast<uint32_t>(Count_bits(free_here));
    for (; free_here != 0; free_here &= free_here - 1)
        Assign_address(arrays, line, word * 64 + Lowest_bit(free_here));
    return count;
}

/* Words of free addresses looked at together: the compiler ORs 32 in
 * vector registers. */
constexpr uint32_t chunk = 32;

/* The first word from word on, short of end, whose chunk holds a free
 * address among these positions, or the first word after the whole
 * chunks. A loop of its own, in registers of its own: most of an else
 * line's work where little is free. */
static uint32_t Skip_chunks_taken(const uint64_t *free_bits, uint32_t word, uint32_t end, uint64_t positions)
{
    for (; end - word >= chunk; word += chunk) {
        const uint64_t *words = free_bits + word;
        uint64_t any = 0;
        for (uint32_t k = 0; k < chunk; k++)
            any |= words[k];
        if ((any & positions) != 0)
            break;
    }
    return word;
}

/* Assign every matching address that is still free, the rest in silence,
 * in increasing order; returns how many addresses are left free. The
 * free addresses are found a word of 64 at a time: the pattern's low six
 * bits pick positions within each word, its other bits pick the words,
 * and the words it takes side by side are looked at 32 at once. So an
 * else line costs what it assigns plus a step for each 64 addresses it
 * looks at, and it ends as soon as no address is free. */
static uint32_t Generate_else_addrs(const Expansion &run, Image_arrays arrays, Pattern pattern, uint32_t free_count)
{
    const Line_value line = Value_of_line(run);
    const uint64_t positions = Positions_in_word(pattern.mask % 64, pattern.DATA % 64);
    const uint32_t word_mask = pattern.mask / 64, word_data = (pattern.DATA & pattern.mask) / 64;
    const uint32_t last_word = run.rom_size / 64;
    /* The words the pattern takes come in runs of consecutive ones, as
     * long as its lowest fixed bit above the word allows. */
    const uint32_t span = word_mask == 0 ? last_word + 1 : word_mask & (0 - word_mask);
    uint32_t c = 0;
    while (c <= last_word && free_count > 0) {
        const uint32_t first = (word_data & word_mask) | c, end = first + span;
        for (uint32_t word = first; word < end && free_count > 0;) {
            word = Skip_chunks_taken(arrays.free_bits, word, end, positions);
            if (end - word >= chunk) {
                for (uint32_t k = 0; k < chunk; k++)
                    free_count -= Assign_free_in_word(arrays, line, word + k, positions);
                word += chunk;
            } else if (word < end) {
                free_count -= Assign_free_in_word(arrays, line, word++, positions);
            }
        }
        /* The same walk as for an explicit line, a run at a time. */
        c = (((c + span - 1) | word_mask) + 1) & ~word_mask;
    }
    return free_count;
}

/* Expand the line the reader decoded in the first line's columns, an
 * explicit line or an else line; returns how many addresses are left
 * free. */
static uint32_t Expand_decoded_line(const Expansion &run, Image_arrays arrays, uint32_t free_count)
{
    const Pattern pattern = Pattern_of_decoded_line(run);
    if (run.reader.else_line)
        return Generate_else_addrs(run, arrays, pattern, free_count);
    return free_count - Generate_explict_addrs(run, arrays, pattern);
}

/* Give the lines of a run of 0 and 1 from line i on their cells, each the
 * one address of its 1s and these fixed bits, until one finds its address
 * used: returns that line, or the run's count, and adds the cells given
 * to *assigned. For a run that no listing follows: a loop that reads only
 * the run and writes only the image, Assign_address without its tests,
 * made once for an image that keeps the line of each address (/C, /V)
 * and once for one that does not. */
template <bool numbered>
static int Assign_cells_of_run(Image_arrays arrays, const Line_run &lines, int i, Pattern fixed, uint32_t *assigned)
{
    const int count = lines.count;
    const int64_t first_number = lines.first_number;
    const uint32_t start = static_cast<uint32_t>(i);
    for (; i < count; i++) {
        const Run_line &line = lines.lines[i];
        const uint32_t address = (line.address_ones | fixed.DATA) & fixed.mask;
        if (arrays.assigned[address])
            break;
        Give_cell(arrays, address, line.output_data);
        if (numbered)
            arrays.line_of[address] = first_number + i;
    }
    *assigned += static_cast<uint32_t>(i) - start;
    return i;
}

/* Assign a run of lines in the first line's columns that the reader read
 * at once; returns how many addresses are left free. Lines of 0 and 1
 * that no copies of /H repeat give their one cell each, in a loop of
 * their own (the listing's echo of each line, where there is one, before
 * its cell), the reader pointed at a line only for a message. Any other
 * line the reader takes in turn, and it is expanded as any other. */
NOT_INLINED static uint32_t Assign_run_of_lines(const Expansion &run, Image_arrays arrays, const Line_run &lines,
                                                uint32_t free_count)
{
    Table_reader &reader = run.reader;
    const Pattern fixed = With_copies(run.copies, {0, run.rom_size});
    if (lines.patterns || fixed.mask != run.rom_size) {
        for (int i = 0; i < lines.count; i++) {
            Take_line_of_run(reader, lines, i);
            free_count = Expand_decoded_line(run, arrays, free_count);
        }
        return free_count;
    }
    uint32_t assigned = 0;
    if (reader.listing) {
        /* Held here: a store into the image could be a store into them. */
        Output *const listing = reader.listing;
        const int64_t first_number = lines.first_number;
        for (int i = 0; i < lines.count; i++) {
            Echo_line_of_run(reader, lines, i);
            const Run_line &line = lines.lines[i];
            const uint32_t address = (line.address_ones | fixed.DATA) & fixed.mask;
            if (arrays.assigned[address]) {
                Point_at_line_of_run(reader, lines, i);
                Report_address_used(run, address);
                continue;
            }
            Assign_address(arrays, {line.output_data, first_number + i, listing}, address);
            assigned++;
        }
        Point_at_line_of_run(reader, lines, lines.count - 1);
        return free_count - assigned;
    }
    int i = 0;
    while ((i = arrays.line_of ? Assign_cells_of_run<true>(arrays, lines, i, fixed, &assigned)
                               : Assign_cells_of_run<false>(arrays, lines, i, fixed, &assigned)) < lines.count) {
        Point_at_line_of_run(reader, lines, i);
        Report_address_used(run, (lines.lines[i].address_ones | fixed.DATA) & fixed.mask);
        i++;
    }
    Point_at_line_of_run(reader, lines, lines.count - 1);
    return free_count - assigned;
}

/* ---- the conversion ----------------------------------------------------------- */

/* Convert the data lines of a table with declarations. A line's address
 * is one or more aligned blocks (a range's), each expanded in turn as an
 * explicit or an else line; its width is the declared one, or the PROM's.
 * Ends the run on a table without data lines or too wide for the PROM. */
static void Compile_declared_lines(const Settings &settings, Expansion &run, Table_reader &reader,
                                   Image_arrays arrays, Image &image)
{
    const Declared_side &address = reader.declarations.address;
    uint32_t free_count = image.free_count;
    bool first = true;
    run.later = true;
    while (Read_declared_line(reader)) {
        if (first) {
            first = false;
            reader.addr_bits = address.declared ? address.width : reader.prom_bits;
            Check_for_prom_too_small(static_cast<size_t>(reader.addr_bits), settings.rom_size);
            image.copies = run.copies = Copies_of(settings, reader.addr_bits);
        }
        const Named_line &line = reader.named;
        const uint32_t above = ~static_cast<uint32_t>(Low_bits(reader.addr_bits));
        for (int b = 0; b < line.block_count; b++) {
            const Address_block &block = line.blocks[b];
            const Pattern pattern =
                With_copies(run.copies, {block.data & block.fixed, (block.fixed | above) & run.rom_size});
            if (line.else_line)
                free_count = Generate_else_addrs(run, arrays, pattern, free_count);
            else
                free_count -= Generate_explict_addrs(run, arrays, pattern);
        }
    }
    if (first)
        Abort_with("Error - no data lines in input file\n");
    image.free_count = free_count;
    image.data_field_widest = reader.data_field_widest;
}

/* Convert the whole table into an image for the PROM. Errors of the table
 * are counted; ends the run on a table too wide for the PROM and on a
 * fault of its file. */
Image Compile_table(const Settings &settings, Table_reader &reader)
{
    Image image;
    Make_image(settings, image);
    const Image_arrays arrays{image.cells.data(), image.assigned.data(), image.free_bits.data(),
                              image.line_of.empty() ? nullptr : image.line_of.data()};
    Expansion run{reader, settings.rom_size, {}, settings.check, arrays.line_of};
    Read_first_data_line(reader);
    if (reader.pla) {
        Compile_pla(settings, reader, image);
        return image;
    }
    if (reader.declared) {
        Compile_declared_lines(settings, run, reader, arrays, image);
        return image;
    }
    Check_for_prom_too_small(std::strlen(reader.input), settings.rom_size);
    image.copies = run.copies = Copies_of(settings, reader.addr_bits);
    uint32_t free_count = image.free_count;
    free_count -= Generate_explict_addrs(run, arrays, Generate_data_and_mask(run));
    run.later = true;
    Line_run lines;
    for (;;) {
        if (Read_run_of_lines(reader, lines) > 0) {
            free_count = Assign_run_of_lines(run, arrays, lines, free_count);
            continue;
        }
        if (!Read_input_line(reader))
            break;
        if (reader.line_decoded) {
            free_count = Expand_decoded_line(run, arrays, free_count);
            continue;
        }
        const Pattern pattern = Generate_data_and_mask(run);
        if (std::strchr(reader.input, 'E'))
            free_count = Generate_else_addrs(run, arrays, pattern, free_count);
        else
            free_count -= Generate_explict_addrs(run, arrays, pattern);
    }
    image.free_count = free_count;
    image.data_field_widest = reader.data_field_widest;
    return image;
}

