/* The lines of a table written from a dump. An explicit line must find
 * its addresses free, an else line fills the free ones, every value given
 * must be the dump's, and what no line assigns must hold the fill: a line
 * that would not compile to the chip's bytes is a fault of this program,
 * and ends the run before it is written. */
#include "table_lines.h"
#include "text_file.h"
#include "way_out.h"

#include <cstring>

Table_writer Begin_table_lines(Output &output, const Dump &dump, const Cells &cells, int fill)
{
    Table_writer writer{output, dump, cells, fill, {}, 0};
    writer.taken.assign((static_cast<size_t>(dump.rom_size) + 1) / 64, 0);
    return writer;
}

/* A line that would not compile to the chip's bytes: a fault of this
 * program, never written. Ends the run. */
NO_RETURN static void Refuse_line(const Table_writer &writer)
{
    Abort_with("\n Error - data line %lu of the table would not compile to the chip's bytes:"
               " a fault of zorbel /D\n",
               writer.lines_written);
}

/* Assign the addresses of a line as the compiler does, in taken, and
 * check that each it assigns holds the line's value. Ends the run on a
 * line that would not. */
static void Check_line(Table_writer &writer, uint32_t fixed, uint32_t bits, uint64_t value, bool else_line)
{
    const uint64_t positions = Positions_in_word(fixed, bits);
    const uint32_t rom_size = writer.dump.rom_size;
    const uint32_t free_high = ~fixed & rom_size & ~uint32_t{63}, base = bits & fixed & ~uint32_t{63};
    uint64_t *taken = writer.taken.data();
    uint32_t subset = 0;
    do {
        const uint32_t word = (base | subset) >> 6;
        if (!else_line && (taken[word] & positions) != 0)
            Refuse_line(writer);
        uint64_t assigned = positions & ~taken[word];
        taken[word] |= assigned;
        for (; assigned != 0; assigned &= assigned - 1)
            if (Dump_value(writer.dump, size_t{word} * 64 + Lowest_bit(assigned)) != value)
                Refuse_line(writer);
        subset = (subset - free_high) & free_high;
    } while (subset != 0);
}

/* After the last line: every address no line assigned must hold the
 * fill. Ends the run otherwise. */
void Check_free_addresses(const Table_writer &writer)
{
    const size_t words = (static_cast<size_t>(writer.dump.rom_size) + 1) / 64;
    for (size_t word = 0; word < words; word++)
        for (uint64_t left = ~writer.taken[word]; left != 0; left &= left - 1)
            if (writer.fill < 0 || Dump_value(writer.dump, word * 64 + Lowest_bit(left)) != writer.cells.fill_of_lanes)
                Refuse_line(writer);
}

/* Write one data line: a cube of cells (the variables in fixed have the
 * values in bits), X or, for an else line, E in its free bits, and the
 * value of the given number, both in groups of four digits from the
 * right, then its value in hexadecimal as a comment. Checks it first;
 * ends the run on a line that would not compile to the chip's bytes or
 * on a write error. */
void Emit_line(Table_writer &writer, uint32_t fixed, uint32_t bits, uint32_t value, bool else_line)
{
    const Cells &cells = writer.cells;
    uint32_t address_fixed = 0, address_ones = 0;
    for (int v = 0; v < cells.variable_count; v++) {
        if (!(fixed >> v & 1))
            continue;
        address_fixed |= 1u << cells.variable_bit[v];
        if (bits >> v & 1)
            address_ones |= 1u << cells.variable_bit[v];
    }
    /* A line without a free bit holds no E: it is an explicit line. */
    const bool is_else = else_line && address_fixed != writer.dump.rom_size;
    const uint64_t data = cells.value_of_number[value];
    const int data_bits = writer.dump.data_bits;
    writer.lines_written++;
    Check_line(writer, address_fixed, address_ones, data, is_else);

    char line[2 * 24 + 3 + 2 * 64 + 5 + 16 + 1];
    size_t at = 0;
    for (int bit = cells.address_bits - 1; bit >= 0; bit--) {
        line[at++] = !(address_fixed >> bit & 1) ? (is_else ? 'E' : 'X') : (address_ones >> bit & 1) ? '1' : '0';
        if (bit % 4 == 0 && bit > 0)
            line[at++] = ' ';
    }
    std::memcpy(line + at, " : ", 3);
    at += 3;
    for (int bit = data_bits - 1; bit >= 0; bit--) {
        line[at++] = static_cast<char>('0' + (data >> bit & 1));
        if (bit % 4 == 0 && bit > 0)
            line[at++] = ' ';
    }
    std::memcpy(line + at, "   # ", 5);
    at += 5;
    for (int digit = data_bits / 4 - 1; digit >= 0; digit--)
        line[at++] = "0123456789ABCDEF"[data >> (4 * digit) & 0xF];
    line[at++] = '\n';
    if (!Output_text(writer.output, line, at))
        Abort_with_system_error("\nError Writing output file");
}
