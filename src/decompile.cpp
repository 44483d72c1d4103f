/* Decompiling (/D): a chip image, or with /LA the chips of every byte
 * lane, is turned back into a table that compiles to the same bytes in
 * few lines, under a heading that says where it came from, how it
 * compiles back and what its data depends on.
 *
 * The dump is a function of the address bits it depends on, the
 * variables; the others are don't-care in every line. Each combination
 * of the variables is a cell, and each distinct value a number, the
 * commonest value first. Two ways of writing the cells are worked out,
 * and the one with fewer lines is written: the priority list of
 * priority_list.cpp, and the binary tree of decompile_tree.cpp.
 *
 * Every line is checked as it is written against the dump, the way the
 * compiler will read it: an explicit line must find its addresses free,
 * an else line fills the free ones, and every value given must be the
 * dump's. */
#include "decompile.h"
#include "priority_list.h"
#include "text_file.h"
#include "way_out.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

/* ---- the dump, its values and its cells -------------------------------- */

/* The data bits that differ across each address bit, and the data bits
 * that are the same everywhere, from values, one an address. */
template <class Value>
static void Find_dependence_of(const std::vector<Value> &values, int data_bits, Cells &cells)
{
    const size_t size = values.size();
    for (int bit = 0; bit < cells.address_bits; bit++) {
        const size_t step = size_t{1} << bit;
        uint64_t differ = 0;
        for (size_t base = 0; base < size; base += 2 * step)
            for (size_t i = 0; i < step; i++)
                differ |= static_cast<uint64_t>(values[base + i] ^ values[base + step + i]);
        cells.depends_on[bit] = differ;
    }
    uint64_t anywhere = 0, everywhere = ~uint64_t{0};
    for (size_t address = 0; address < size; address++) {
        anywhere |= values[address];
        everywhere &= values[address];
    }
    const uint64_t all_data = data_bits == 64 ? ~uint64_t{0} : (uint64_t{1} << data_bits) - 1;
    cells.ones_anywhere = anywhere & all_data;
    cells.ones_everywhere = everywhere & all_data;
}

/* The address bits the dump depends on: the variables, and the address
 * of each cell. */
static void Find_variables(const Dump &dump, Cells &cells)
{
    cells.address_bits = Prom_address_bits(dump.rom_size);
    if (dump.wide.empty())
        Find_dependence_of(dump.bytes, dump.data_bits, cells);
    else
        Find_dependence_of(dump.wide, dump.data_bits, cells);
    cells.variable_count = 0;
    uint32_t address_bit[address_bits_max] = {};
    for (int bit = 0; bit < cells.address_bits; bit++)
        if (cells.depends_on[bit] != 0) {
            address_bit[cells.variable_count] = 1u << bit;
            cells.variable_bit[cells.variable_count++] = bit;
        }
    cells.cell_count = uint32_t{1} << cells.variable_count;
    Make_bit_spread(cells.address_of_cell, address_bit, cells.variable_count);
}

/* The distinct values of the cells in increasing order and how many cells
 * hold each; each cell is given the place of its value in that order. */
static void Find_distinct_values(const Dump &dump, Cells &cells, std::vector<uint64_t> &distinct,
                                 std::vector<uint32_t> &cells_of)
{
    auto value_at = [&](uint32_t cell) { return Dump_value(dump, Spread(cells.address_of_cell, cell)); };
    if (dump.wide.empty()) {
        uint32_t of_byte[256] = {}, place_of_byte[256] = {};
        for (uint32_t cell = 0; cell < cells.cell_count; cell++)
            of_byte[value_at(cell)]++;
        for (unsigned byte = 0; byte < 256; byte++)
            if (of_byte[byte] != 0) {
                place_of_byte[byte] = static_cast<uint32_t>(distinct.size());
                distinct.push_back(byte);
                cells_of.push_back(of_byte[byte]);
            }
        for (uint32_t cell = 0; cell < cells.cell_count; cell++)
            cells.cell_value[cell] = place_of_byte[value_at(cell)];
        return;
    }
    /* Sorted with their cells: looking up each value in the sorted values
     * instead misses the cache at every step. */
    struct Value_cell {
        uint64_t value;
        uint32_t cell;
    };
    std::vector<Value_cell> sorted(cells.cell_count);
    for (uint32_t cell = 0; cell < cells.cell_count; cell++)
        sorted[cell] = Value_cell{value_at(cell), cell};
    std::sort(sorted.begin(), sorted.end(), [](const Value_cell &a, const Value_cell &b) { return a.value < b.value; });
    for (size_t i = 0; i < sorted.size(); i++) {
        if (i == 0 || sorted[i].value != sorted[i - 1].value) {
            distinct.push_back(sorted[i].value);
            cells_of.push_back(0);
        }
        cells_of.back()++;
        cells.cell_value[sorted[i].cell] = static_cast<uint32_t>(distinct.size() - 1);
    }
}

/* Number the distinct values, the commonest first and among equals the
 * lowest, and give every cell the number of its value. */
static void Number_values(Cells &cells, const std::vector<uint64_t> &distinct, const std::vector<uint32_t> &cells_of)
{
    cells.value_count = static_cast<uint32_t>(distinct.size());
    std::vector<uint32_t> by_count(cells.value_count);
    for (uint32_t i = 0; i < cells.value_count; i++)
        by_count[i] = i;
    std::stable_sort(by_count.begin(), by_count.end(),
                     [&cells_of](uint32_t a, uint32_t b) { return cells_of[a] > cells_of[b]; });
    cells.value_of_number.resize(cells.value_count);
    cells.value_cells_start.assign(cells.value_count + 1, 0);
    /* number_of[i]: the number of the i-th value in increasing order. */
    std::vector<uint32_t> number_of(cells.value_count);
    for (uint32_t number = 0; number < cells.value_count; number++) {
        cells.value_of_number[number] = distinct[by_count[number]];
        number_of[by_count[number]] = number;
        cells.value_cells_start[number + 1] = cells.value_cells_start[number] + cells_of[by_count[number]];
    }
    for (uint32_t &value : cells.cell_value)
        value = number_of[value];
}

/* List the cells of each value, and find the number of the fill's value. */
static void List_value_cells(Cells &cells, int data_bits, int fill)
{
    cells.value_cells.resize(cells.cell_count);
    std::vector<uint32_t> next(cells.value_cells_start.begin(), cells.value_cells_start.end() - 1);
    for (uint32_t cell = 0; cell < cells.cell_count; cell++)
        cells.value_cells[next[cells.cell_value[cell]]++] = cell;
    cells.fill_number = -1;
    cells.fill_of_lanes = 0;
    if (fill < 0)
        return;
    for (int lane = 0; lane < data_bits / 8; lane++)
        cells.fill_of_lanes |= static_cast<uint64_t>(fill) << (8 * lane);
    for (uint32_t number = 0; number < cells.value_count; number++)
        if (cells.value_of_number[number] == cells.fill_of_lanes)
            cells.fill_number = number;
}

/* The dump as cells of its variables and numbered values, with /F's
 * fill. */
/* The dump's variables and what each data bit depends on, without its
 * values numbered. */
Cells Variables_of(const Dump &dump)
{
    Cells cells;
    Find_variables(dump, cells);
    return cells;
}

Cells Cells_of(const Dump &dump, int fill)
{
    Cells cells;
    Find_variables(dump, cells);
    cells.cell_value.resize(cells.cell_count);
    {
        std::vector<uint64_t> distinct;
        std::vector<uint32_t> cells_of;
        Find_distinct_values(dump, cells, distinct, cells_of);
        Number_values(cells, distinct, cells_of);
    }
    List_value_cells(cells, dump.data_bits, fill);
    return cells;
}

/* ---- the lines, checked as the compiler will read them ----------------- */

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
static void Check_free_addresses(const Table_writer &writer)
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

/* ---- the run ----------------------------------------------------------- */

/* Write a table that compiles to the dump with the same /S and /F, under
 * its heading. Returns the number of data lines; ends the run on a write
 * error. */
unsigned long Decompile_dump(const Settings &settings, const Dump &dump, Output &output)
{
    const Cells cells = Cells_of(dump, settings.fill);
    const Tree_plan tree = Plan_tree(cells);
    const unsigned long tree_lines = tree.lines;
    const Priority_list list =
        cells.value_count > 1 ? Search_priority_list(cells, tree_lines) : Priority_list{};
    Table_writer writer{output, dump, cells, settings.fill, {}, 0};
    writer.taken.assign((static_cast<size_t>(dump.rom_size) + 1) / 64, 0);
    Write_heading(settings, dump, cells, output);
    if (list.lines > 0 && list.lines <= tree_lines)
        Write_priority_list(writer, list);
    else
        Write_tree(writer, tree);
    Check_free_addresses(writer);
    if (!Output_flush(output))
        Abort_with_system_error("\nError Writing output file");
    return writer.lines_written;
}
