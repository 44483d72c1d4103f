/* A dump's variables, the address bits some data bit differs across, and
 * its cells: every combination of the variables, each holding the number
 * of its value, the commonest value first. */
#include "cells.h"

#include <algorithm>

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
    const uint64_t all_data = Low_bits(data_bits);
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
    cells.fill_of_lanes = static_cast<uint64_t>(fill) * every_byte & Low_bits(data_bits);
    for (uint32_t number = 0; number < cells.value_count; number++)
        if (cells.value_of_number[number] == cells.fill_of_lanes)
            cells.fill_number = number;
}

/* The dump's variables and what each data bit depends on, without its
 * values numbered. */
Cells Variables_of(const Dump &dump)
{
    Cells cells;
    Find_variables(dump, cells);
    return cells;
}

/* The dump as cells of its variables and numbered values, with /F's
 * fill. */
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
