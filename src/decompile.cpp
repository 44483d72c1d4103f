/* Decompiling (/D): a chip image, or with /LA the chips of every byte
 * lane, is turned back into a table that compiles to the same bytes in
 * few lines, under a heading that says where it came from, how it
 * compiles back and what its data depends on.
 *
 * The image is a function of the address bits it depends on, the
 * variables; the others are don't-care in every line. Each combination
 * of the variables is a cell, and each distinct value a number, the
 * commonest value first. Two ways of writing the cells are worked out,
 * and the one with fewer lines is written: the priority list of
 * priority_list.cpp, and a binary tree. The tree splits the variables one
 * at a time, in an order that is searched for: a node is the region of
 * cells its path fixes, and a node whose halves hold the same values is
 * one region with one more don't-care bit. A node may give its whole
 * region a value by an else line written after the lines of its
 * exceptions, since an else line fills only what is still free. The
 * fewest lines for a tree come from Fitch's rule for such trees: the
 * values worth giving a node are those worth giving both halves, and
 * when there are none, those worth giving either; each half that cannot
 * take its parent's value costs one line more.
 *
 * Every line is checked as it is written against the chip, the way the
 * compiler will read it: an explicit line must find its addresses free,
 * an else line fills the free ones, and every value given must be the
 * chip's. */
#include "zorbel.h"
#include "digits.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include <strings.h>

/* ---- the image, its values and its cells -------------------------------- */

int variable_count = 0;
uint32_t cell_count = 0;
uint32_t value_count = 0;
uint32_t *value_cells_start = nullptr;
uint32_t *value_cells = nullptr;
int64_t fill_number = -1;

static int address_bits = 0;          /* address bits of the PROM */
static size_t image_size = 0;         /* its bytes */
static int data_bits = 8;             /* bits of every value: 8 for each lane */
static uint64_t *wide = nullptr;      /* with /LA the value of each address, lane 0 the low byte */
static uint64_t *value_of_number = nullptr; /* value_count values, the commonest first */
static uint32_t *cell_value = nullptr; /* cell_count numbers: the value of each cell */
static int variable_bit[20];          /* the address bit of each variable, the lowest first */
static uint64_t depends_on[20];       /* of each address bit: the data bits that differ across it */
static uint64_t ones_anywhere = 0;    /* data bits that are 1 at some address */
static uint64_t ones_everywhere = 0;  /* data bits that are 1 at every address */
static uint64_t fill_of_lanes = 0;    /* the /F byte in every lane */

/* The value the chips hold at an address. */
static uint64_t Image_value(size_t address)
{
    return wide ? wide[address] : chip[address];
}

/* Read the chip file, or with /LA the chip file of each lane, closing
 * those of the lanes after the first. Ends the run on a chip file it
 * cannot take. */
static void Read_chips()
{
    image_size = static_cast<size_t>(rom_size) + 1;
    address_bits = 0;
    while ((size_t{1} << address_bits) < image_size)
        address_bits++;
    chip = new (std::nothrow) uint8_t[image_size];
    if (!chip)
        Terminate_for_memory();
    if (lane_count == 0) {
        data_bits = 8;
        Read_chip_file(fname1, infile);
        Unwire_chip_image(chip);
        return;
    }
    data_bits = 8 * lane_count;
    wide = new (std::nothrow) uint64_t[image_size]();
    if (!wide)
        Terminate_for_memory();
    for (int lane = 0; lane < lane_count; lane++) {
        Read_chip_file(lane_file[lane], Lane_file_name(infile, lane));
        Unwire_chip_image(chip);
        for (size_t address = 0; address < image_size; address++)
            wide[address] |= uint64_t{chip[address]} << (8 * lane);
        if (lane > 0) {
            std::fclose(lane_file[lane]);
            lane_file[lane] = nullptr;
        }
    }
}

/* The data bits that differ across each address bit, and the data bits
 * that are the same everywhere, from values, one an address. */
template <class Value>
static void Find_dependence_of(const Value *values)
{
    for (int bit = 0; bit < address_bits; bit++) {
        const size_t step = size_t{1} << bit;
        uint64_t differ = 0;
        for (size_t base = 0; base < image_size; base += 2 * step)
            for (size_t i = 0; i < step; i++)
                differ |= static_cast<uint64_t>(values[base + i] ^ values[base + step + i]);
        depends_on[bit] = differ;
    }
    uint64_t anywhere = 0, everywhere = ~uint64_t{0};
    for (size_t address = 0; address < image_size; address++) {
        anywhere |= values[address];
        everywhere &= values[address];
    }
    const uint64_t all_data = data_bits == 64 ? ~uint64_t{0} : (uint64_t{1} << data_bits) - 1;
    ones_anywhere = anywhere & all_data;
    ones_everywhere = everywhere & all_data;
}

/* The address bits the image depends on: the variables. */
static void Find_variables()
{
    if (wide)
        Find_dependence_of(wide);
    else
        Find_dependence_of(chip);
    variable_count = 0;
    for (int bit = 0; bit < address_bits; bit++)
        if (depends_on[bit] != 0)
            variable_bit[variable_count++] = bit;
}

/* The address of a cell, from the bits of its lower and upper ten
 * variables; each entry adds one bit to an earlier one. */
static uint32_t address_of_cell[2][1024];

static void Make_address_of_cell()
{
    for (int part = 0; part < 2; part++) {
        address_of_cell[part][0] = 0;
        for (uint32_t bits = 1; bits < 1024; bits++) {
            const int low = static_cast<int>(Lowest_bit(bits));
            const int variable = 10 * part + low;
            address_of_cell[part][bits] = address_of_cell[part][bits & (bits - 1)] |
                                          (variable < variable_count ? 1u << variable_bit[variable] : 0);
        }
    }
}

static uint32_t Address_of_cell(uint32_t cell)
{
    return address_of_cell[0][cell & 1023] | address_of_cell[1][cell >> 10];
}

/* Number the distinct values, the commonest first and among equals the
 * lowest, and give every cell the number of its value; list the cells of
 * each value. Finds the number of the fill's value. */
static void Number_cells()
{
    cell_count = uint32_t{1} << variable_count;
    Make_address_of_cell();
    cell_value = new (std::nothrow) uint32_t[cell_count];
    if (!cell_value)
        Terminate_for_memory();
    /* The distinct values in increasing order, with the cells of each;
     * meanwhile each cell holds the place of its value in that order. */
    std::vector<uint64_t> distinct;
    std::vector<uint32_t> cells_of;
    if (!wide) {
        uint32_t of_byte[256] = {}, place_of_byte[256] = {};
        for (uint32_t cell = 0; cell < cell_count; cell++)
            of_byte[chip[Address_of_cell(cell)]]++;
        for (unsigned byte = 0; byte < 256; byte++)
            if (of_byte[byte] != 0) {
                place_of_byte[byte] = static_cast<uint32_t>(distinct.size());
                distinct.push_back(byte);
                cells_of.push_back(of_byte[byte]);
            }
        for (uint32_t cell = 0; cell < cell_count; cell++)
            cell_value[cell] = place_of_byte[chip[Address_of_cell(cell)]];
    } else {
        /* Sorted with their cells: looking up each value in the sorted
         * values instead missed the cache at every step. */
        struct Value_cell {
            uint64_t value;
            uint32_t cell;
        };
        std::vector<Value_cell> sorted(cell_count);
        for (uint32_t cell = 0; cell < cell_count; cell++)
            sorted[cell] = Value_cell{wide[Address_of_cell(cell)], cell};
        std::sort(sorted.begin(), sorted.end(),
                  [](const Value_cell &a, const Value_cell &b) { return a.value < b.value; });
        size_t count = 0;
        for (size_t i = 0; i < sorted.size(); i++)
            count += i == 0 || sorted[i].value != sorted[i - 1].value;
        distinct.reserve(count);
        cells_of.reserve(count);
        for (size_t i = 0; i < sorted.size(); i++) {
            if (i == 0 || sorted[i].value != sorted[i - 1].value) {
                distinct.push_back(sorted[i].value);
                cells_of.push_back(0);
            }
            cells_of.back()++;
            cell_value[sorted[i].cell] = static_cast<uint32_t>(distinct.size() - 1);
        }
    }
    value_count = static_cast<uint32_t>(distinct.size());
    std::vector<uint32_t> by_count(value_count);
    for (uint32_t i = 0; i < value_count; i++)
        by_count[i] = i;
    std::stable_sort(by_count.begin(), by_count.end(),
                     [&cells_of](uint32_t a, uint32_t b) { return cells_of[a] > cells_of[b]; });
    value_of_number = new (std::nothrow) uint64_t[value_count];
    value_cells_start = new (std::nothrow) uint32_t[value_count + 1];
    if (!value_of_number || !value_cells_start)
        Terminate_for_memory();
    /* number_of[i]: the number of the i-th value in increasing order. */
    std::vector<uint32_t> number_of(value_count);
    value_cells_start[0] = 0;
    for (uint32_t number = 0; number < value_count; number++) {
        value_of_number[number] = distinct[by_count[number]];
        number_of[by_count[number]] = number;
        value_cells_start[number + 1] = value_cells_start[number] + cells_of[by_count[number]];
    }
    std::vector<uint64_t>().swap(distinct);
    std::vector<uint32_t>().swap(cells_of);
    std::vector<uint32_t>().swap(by_count);
    for (uint32_t cell = 0; cell < cell_count; cell++)
        cell_value[cell] = number_of[cell_value[cell]];
    std::vector<uint32_t>().swap(number_of);
    value_cells = new (std::nothrow) uint32_t[cell_count];
    if (!value_cells)
        Terminate_for_memory();
    std::vector<uint32_t> next(value_cells_start, value_cells_start + value_count);
    for (uint32_t cell = 0; cell < cell_count; cell++)
        value_cells[next[cell_value[cell]]++] = cell;

    fill_number = -1;
    fill_of_lanes = 0;
    if (fill_value >= 0) {
        for (int lane = 0; lane < data_bits / 8; lane++)
            fill_of_lanes |= static_cast<uint64_t>(fill_value) << (8 * lane);
        for (uint32_t number = 0; number < value_count; number++)
            if (value_of_number[number] == fill_of_lanes)
                fill_number = number;
    }
}

/* ---- the tree ---------------------------------------------------------- */

namespace {

/* A set of value numbers below 256. */
struct Byte_values {
    uint64_t word[4];
};

/* A set of value numbers in increasing order: of a set that would grow
 * past few_max the lowest numbers, the commonest values, are kept. Any
 * choice of a set's values gives a correct table; keeping few costs lines
 * only where many values meet, in images with little structure. */
constexpr int few_max = 6;
struct Few_values {
    uint32_t count;
    uint32_t number[few_max];
};

/* What a node of the tree costs: the fewest lines for its region, and
 * the values its region may be given by one line with that many. */
template <class Set>
struct Node_cost {
    Set good;
    uint32_t lines;
};

constexpr int small_levels = 3;  /* nodes of up to 4 cells are worked out when asked for */

}  // namespace

static void Make_one(Byte_values &set, uint32_t number)
{
    set = Byte_values{};
    set.word[number / 64] = uint64_t{1} << (number % 64);
}

static bool Has(const Byte_values &set, uint32_t number)
{
    return (set.word[number / 64] >> (number % 64) & 1) != 0;
}

static uint32_t First(const Byte_values &set)
{
    for (uint32_t w = 0; w < 4; w++)
        if (set.word[w] != 0)
            return w * 64 + Lowest_bit(set.word[w]);
    return 0;
}

/* Set meet to the values of both; whether there are any. */
static bool Meet(const Byte_values &a, const Byte_values &b, Byte_values &meet)
{
    bool any = false;
    for (int w = 0; w < 4; w++) {
        meet.word[w] = a.word[w] & b.word[w];
        any |= meet.word[w] != 0;
    }
    return any;
}

static void Join(const Byte_values &a, const Byte_values &b, Byte_values &join)
{
    for (int w = 0; w < 4; w++)
        join.word[w] = a.word[w] | b.word[w];
}

static void Make_one(Few_values &set, uint32_t number)
{
    set.count = 1;
    set.number[0] = number;
}

static bool Has(const Few_values &set, uint32_t number)
{
    for (uint32_t i = 0; i < set.count; i++)
        if (set.number[i] == number)
            return true;
    return false;
}

static uint32_t First(const Few_values &set)
{
    return set.number[0];
}

static bool Meet(const Few_values &a, const Few_values &b, Few_values &meet)
{
    meet.count = 0;
    for (uint32_t i = 0, j = 0; i < a.count && j < b.count;) {
        if (a.number[i] < b.number[j]) {
            i++;
        } else if (b.number[j] < a.number[i]) {
            j++;
        } else {
            meet.number[meet.count++] = a.number[i];
            i++;
            j++;
        }
    }
    return meet.count > 0;
}

static void Join(const Few_values &a, const Few_values &b, Few_values &join)
{
    join.count = 0;
    uint32_t i = 0, j = 0;
    while (join.count < few_max && (i < a.count || j < b.count)) {
        uint32_t next;
        if (j >= b.count || (i < a.count && a.number[i] < b.number[j]))
            next = a.number[i++];
        else if (i >= a.count || b.number[j] < a.number[i])
            next = b.number[j++];
        else
            next = a.number[i++], j++;
        join.number[join.count++] = next;
    }
}

static uint32_t *leaves = nullptr;    /* the cells' values in the order of the tree: the leaves */
static Node_cost<Byte_values> *byte_nodes = nullptr; /* the stored nodes, for up to 256 values */
static Node_cost<Few_values> *few_nodes = nullptr;   /* the stored nodes, for more */
static uint32_t stored_count = 0;     /* nodes of the levels from small_levels up */
static uint32_t level_start[21];      /* where each stored level begins */
static uint32_t cell_of_leaf[2][1024]; /* the cell of a leaf, from its low and high ten bits */
static int tree_order[20];            /* the variable split at each level, the top first */

template <class Set>
static Node_cost<Set> *Stored_nodes()
{
    if constexpr (std::is_same_v<Set, Byte_values>)
        return byte_nodes;
    else
        return few_nodes;
}

template <class Set>
static Node_cost<Set> Node_at(int level, uint32_t index);

/* Whether the two halves of a node hold the same values. */
static bool Halves_same(int level, uint32_t index)
{
    const uint32_t half = 1u << (level - 1);
    const uint32_t *start = leaves + (size_t{index} << level);
    return std::memcmp(start, start + half, half * sizeof *start) == 0;
}

/* A node from its halves, by Fitch's rule; one whose halves are the same
 * is its first half, its variable a don't-care bit. */
template <class Set>
static Node_cost<Set> Combine(int level, uint32_t index)
{
    if (Halves_same(level, index))
        return Node_at<Set>(level - 1, 2 * index);
    const Node_cost<Set> low = Node_at<Set>(level - 1, 2 * index), high = Node_at<Set>(level - 1, 2 * index + 1);
    Node_cost<Set> node;
    if (Meet(low.good, high.good, node.good)) {
        node.lines = low.lines + high.lines - 1;
    } else {
        Join(low.good, high.good, node.good);
        node.lines = low.lines + high.lines;
    }
    return node;
}

template <class Set>
static Node_cost<Set> Node_at(int level, uint32_t index)
{
    if (level == 0) {
        Node_cost<Set> leaf{};
        Make_one(leaf.good, leaves[index]);
        leaf.lines = 1;
        return leaf;
    }
    if (level < small_levels)
        return Combine<Set>(level, index);
    return Stored_nodes<Set>()[level_start[level] + index];
}

/* Lay the cells out as the leaves of the tree for this order of the
 * variables, and work out every stored node. Returns the lines the
 * table needs, the fill not written. */
template <class Set>
static uint32_t Build_tree(const int *order)
{
    /* The variable of each bit of a leaf's index, from the bottom of the
     * tree; each table entry adds one bit to an earlier one. */
    for (int part = 0; part < 2; part++) {
        const uint32_t count = std::min<uint32_t>(1024, std::max<uint32_t>(1, cell_count >> (10 * part)));
        cell_of_leaf[part][0] = 0;
        for (uint32_t bits = 1; bits < count; bits++) {
            int low = 0;
            while (!(bits >> low & 1))
                low++;
            cell_of_leaf[part][bits] = cell_of_leaf[part][bits & (bits - 1)] |
                                       1u << order[variable_count - 1 - (10 * part + low)];
        }
    }
    for (uint32_t leaf = 0; leaf < cell_count; leaf++)
        leaves[leaf] = cell_value[cell_of_leaf[0][leaf & 1023] | cell_of_leaf[1][leaf >> 10]];
    Node_cost<Set> *stored = Stored_nodes<Set>();
    for (int level = small_levels; level <= variable_count; level++)
        for (uint32_t index = 0; index < cell_count >> level; index++)
            stored[level_start[level] + index] = Combine<Set>(level, index);
    const Node_cost<Set> root = Node_at<Set>(variable_count, 0);
    return root.lines - (fill_number >= 0 && Has(root.good, static_cast<uint32_t>(fill_number)) ? 1 : 0);
}

/* The order of the variables that gives the fewest lines: every order
 * for a few variables, and for more the order of the address bits (the
 * highest at the top), its reverse, and for up to twelve each variable
 * moved to where it saves most. Leaves it in tree_order; returns its
 * lines. */
template <class Set>
static uint32_t Find_order()
{
    int order[20], best[20];
    for (int v = 0; v < variable_count; v++)
        order[v] = best[v] = variable_count - 1 - v;
    uint32_t fewest = Build_tree<Set>(order);
    auto Try = [&](const int *candidate) {
        const uint32_t lines = Build_tree<Set>(candidate);
        if (lines < fewest) {
            fewest = lines;
            std::copy(candidate, candidate + variable_count, best);
        }
    };
    if (variable_count <= 7) {
        std::sort(order, order + variable_count);
        do
            Try(order);
        while (std::next_permutation(order, order + variable_count));
    } else {
        std::reverse(order, order + variable_count);
        Try(order);
        for (int pass = 0; variable_count <= 12 && pass < 4; pass++) {
            const uint32_t before = fewest;
            for (int from = 0; from < variable_count; from++) {
                for (int to = 0; to < variable_count; to++) {
                    if (to == from)
                        continue;
                    std::copy(best, best + variable_count, order);
                    const int moved = order[from];
                    if (from < to)
                        std::copy(order + from + 1, order + to + 1, order + from);
                    else
                        std::copy_backward(order + to, order + from, order + from + 1);
                    order[to] = moved;
                    Try(order);
                }
            }
            if (fewest == before)
                break;
        }
    }
    std::copy(best, best + variable_count, tree_order);
    return fewest;
}

/* Make room for the leaves and the stored nodes. */
template <class Set>
static void Allocate_tree()
{
    stored_count = 0;
    for (int level = small_levels; level <= variable_count; level++) {
        level_start[level] = stored_count;
        stored_count += cell_count >> level;
    }
    leaves = new (std::nothrow) uint32_t[cell_count];
    Node_cost<Set> *stored = new (std::nothrow) Node_cost<Set>[stored_count > 0 ? stored_count : 1];
    if constexpr (std::is_same_v<Set, Byte_values>)
        byte_nodes = stored;
    else
        few_nodes = stored;
    if (!leaves || !stored)
        Terminate_for_memory();
}

static void Free_tree()
{
    delete[] leaves;
    delete[] byte_nodes;
    delete[] few_nodes;
    leaves = nullptr;
    byte_nodes = nullptr;
    few_nodes = nullptr;
}

static uint32_t path_mask = 0;      /* the variables the current region fixes */
static uint32_t path_bits = 0;      /* and their values */

/* Write the lines of a node whose region the lines after it give the
 * value background (-1 for none): those of its halves first, then its
 * own else line when it takes another value. Returns whether it wrote
 * any line. */
template <class Set>
static bool Write_node(int level, uint32_t index, int64_t background)
{
    if (level == 0) {
        if (leaves[index] == background)
            return false;
        Emit_line(path_mask, path_bits, leaves[index], false);
        return true;
    }
    if (Halves_same(level, index))
        return Write_node<Set>(level - 1, 2 * index, background);
    const Node_cost<Set> node = Node_at<Set>(level, index);
    const uint32_t value = background >= 0 && Has(node.good, static_cast<uint32_t>(background))
                               ? static_cast<uint32_t>(background)
                               : First(node.good);
    const uint32_t bit = 1u << tree_order[variable_count - level];
    path_mask |= bit;
    bool inner = Write_node<Set>(level - 1, 2 * index, value);
    path_bits |= bit;
    inner |= Write_node<Set>(level - 1, 2 * index + 1, value);
    path_bits &= ~bit;
    path_mask &= ~bit;
    if (value == background)
        return inner;
    Emit_line(path_mask, path_bits, value, inner);
    return true;
}

/* The lines of the best tree; the tree's memory is given back. */
template <class Set>
static uint32_t Tree_lines()
{
    Allocate_tree<Set>();
    const uint32_t lines = Find_order<Set>();
    Free_tree();
    return lines > 0 ? lines : 1;
}

/* Write the best tree's lines. A chip of nothing but the fill still
 * needs a data line. */
template <class Set>
static void Write_tree()
{
    Allocate_tree<Set>();
    Build_tree<Set>(tree_order);
    path_mask = path_bits = 0;
    if (!Write_node<Set>(variable_count, 0, fill_number))
        Emit_line(0, 0, leaves[0], false);
    Free_tree();
}

/* ---- the lines, checked as the compiler will read them ----------------- */

static uint64_t *taken = nullptr;      /* the addresses the lines written so far assign */
static unsigned long lines_written = 0;

/* A line that would not compile to the chip's bytes: a fault of this
 * program, never written. Ends the run. */
NO_RETURN static void Refuse_line()
{
    std::printf("\n Error - data line %lu of the table would not compile to the chip's bytes:"
                " a fault of zorbel /D\n",
                lines_written);
    Terminate_program(1);
}

/* Assign the addresses of a line as the compiler does, in taken, and
 * check that each it assigns holds the line's value. Ends the run on a
 * line that would not. */
static void Check_line(uint32_t fixed, uint32_t bits, uint64_t value, bool else_line)
{
    const uint64_t positions = Positions_in_word(fixed, bits);
    const uint32_t free_high = ~fixed & rom_size & ~uint32_t{63}, base = bits & fixed & ~uint32_t{63};
    uint32_t subset = 0;
    do {
        const uint32_t word = (base | subset) >> 6;
        if (!else_line && (taken[word] & positions) != 0)
            Refuse_line();
        uint64_t assigned = positions & ~taken[word];
        taken[word] |= assigned;
        for (; assigned != 0; assigned &= assigned - 1)
            if (Image_value(size_t{word} * 64 + Lowest_bit(assigned)) != value)
                Refuse_line();
        subset = (subset - free_high) & free_high;
    } while (subset != 0);
}

/* After the last line: every address no line assigned must hold the
 * fill. Ends the run otherwise. */
static void Check_free_addresses()
{
    for (size_t word = 0; word < image_size / 64; word++)
        for (uint64_t left = ~taken[word]; left != 0; left &= left - 1)
            if (fill_value < 0 || Image_value(word * 64 + Lowest_bit(left)) != fill_of_lanes)
                Refuse_line();
}

/* Write one data line: a cube of cells (the variables in fixed have the
 * values in bits), X or, for an else line, E in its free bits, and the
 * value of the given number, both in groups of four digits from the
 * right, then its value in hexadecimal as a comment. Checks it first;
 * ends the run on a line that would not compile to the chip's bytes or
 * on a write error. */
void Emit_line(uint32_t fixed, uint32_t bits, uint32_t value, bool else_line)
{
    uint32_t address_fixed = 0, address_ones = 0;
    for (int v = 0; v < variable_count; v++) {
        if (!(fixed >> v & 1))
            continue;
        address_fixed |= 1u << variable_bit[v];
        if (bits >> v & 1)
            address_ones |= 1u << variable_bit[v];
    }
    /* A line without a free bit holds no E: it is an explicit line. */
    const bool is_else = else_line && address_fixed != rom_size;
    const uint64_t data = value_of_number[value];
    lines_written++;
    Check_line(address_fixed, address_ones, data, is_else);

    char line[2 * 24 + 3 + 2 * 64 + 5 + 16 + 1];
    size_t at = 0;
    for (int bit = address_bits - 1; bit >= 0; bit--) {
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
    if (Write_text(fname2, line, at))
        Check_for_file_write_error(fname2);
}

/* ---- the heading ------------------------------------------------------- */

/* A name as the heading shows it: a character below 0x20 as "?", so that
 * no name can start a data line or a "$" line of the table. */
static std::string Shown_name(const std::string &name)
{
    std::string shown = name;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return shown;
}

/* A name as one word of a command for a POSIX shell: as it is when every
 * character is one the shell takes as it is, otherwise in single quotes,
 * a quote inside as '\''. */
static std::string Shell_word(const std::string &name)
{
    const std::string shown = Shown_name(name);
    bool plain = !shown.empty();
    for (size_t i = 0; i < shown.size() && plain; i++) {
        const char c = shown[i];
        plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("_./-+,:@%=", c) != nullptr || (c == '#' && i > 0);
    }
    if (plain)
        return shown;
    std::string quoted = "'";
    for (char c : shown)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/* The names of the bits set in bits, the highest first, letter and
 * number (A15, D7); three or more in a row as the first and the last
 * (A15..A12). */
static std::string Bit_names(char letter, uint64_t bits)
{
    std::string names;
    for (int bit = 63; bit >= 0; bit--) {
        if (!(bits >> bit & 1))
            continue;
        int low = bit;
        while (low > 0 && (bits >> (low - 1) & 1))
            low--;
        auto name = [letter](int number) { return std::string(1, letter) + std::to_string(number); };
        if (!names.empty())
            names += " ";
        if (bit - low >= 2) {
            names += name(bit) + ".." + name(low);
        } else {
            names += name(bit);
            if (low < bit)
                names += " " + name(low);
        }
        bit = low;
    }
    return names.empty() ? "none" : names;
}

/* The comment lines that open the table: where it came from, how it
 * compiles back, to an image named after the table, and what the data
 * depends on. Ends the run on a write error. */
static void Write_heading()
{
    const Prom_type &type = *Find_prom_type(-1, static_cast<long>(image_size / 128));
    std::string image = outfile;
    const size_t slash = image.rfind('/'), dot = image.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        image.erase(dot);
    if (lane_count > 0 && image.find('#', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        image += "#";
    image += binary_flag ? ".bin" : !srec_flag ? ".hex" : rom_size > 0xFFFF ? ".s28" : ".s19";
    /* Compiling back must not replace a chip file, however its name is
     * spelt, nor be refused as naming its table. */
    bool clash = strcasecmp(image.c_str(), infile.c_str()) == 0 || strcasecmp(image.c_str(), outfile.c_str()) == 0;
    for (int lane = 0; lane < (lane_count > 0 ? lane_count : 1); lane++) {
        const std::string chip_name = lane_count > 0 ? Lane_file_name(infile, lane) : infile;
        const std::string image_name = lane_count > 0 ? Lane_file_name(image, lane) : image;
        clash |= strcasecmp(image_name.c_str(), chip_name.c_str()) == 0 || Same_existing_file(image_name, chip_name);
    }
    if (clash)
        image.insert(image.size() - 4, "-back");
    const std::string size = std::to_string(image_size);
    std::string heading;
    if (lane_count == 0)
        heading = "# Table of the chip image '" + Shown_name(infile) + "', a " + type.name + " (" + size +
                  " bytes), written by zorbel /D.\n";
    else
        heading = "# Table of the chip images '" + Shown_name(Lane_file_name(infile, 0)) + "' to '" +
                  Shown_name(Lane_file_name(infile, lane_count - 1)) + "', lanes 0 to " +
                  std::to_string(lane_count - 1) + ", each a " + type.name + " (" + size +
                  " bytes), written by zorbel /D /LA.\n";
    heading += "# It compiles back to the same bytes:\n#   zorbel " + Shell_word(outfile) + " " + Shell_word(image) +
               " /S" + (type.code < 10 ? "0" : "") + std::to_string(type.code);
    if (fill_value >= 0) {
        char fill[16];
        std::snprintf(fill, sizeof fill, " /F%2.2X", static_cast<unsigned>(fill_value));
        heading += fill;
    }
    if (binary_flag)
        heading += " /B";
    if (srec_flag)
        heading += " /R";
    if (lane_count > 0)
        heading += " /LA";
    if (!wiring_name.empty())
        heading += " " + Shell_word("/W" + wiring_name);
    heading += "\n";
    if (!wiring_name.empty())
        heading += "# The chip was read through the board's wiring file '" + Shown_name(wiring_name) +
                   "': the table is in the order of the board's lines, not of the chip's pins.\n";

    uint64_t variables = 0;
    for (int v = 0; v < variable_count; v++)
        variables |= uint64_t{1} << variable_bit[v];
    const uint64_t all_address = (uint64_t{1} << address_bits) - 1;
    heading += "# Address bits the data depends on: " + Bit_names('A', variables) + "\n";
    if (variables != all_address)
        heading += "# Address bits it does not depend on: " + Bit_names('A', all_address & ~variables) + "\n";
    const uint64_t all_data = data_bits == 64 ? ~uint64_t{0} : (uint64_t{1} << data_bits) - 1;
    const uint64_t always_0 = all_data & ~ones_anywhere, always_1 = ones_everywhere;
    if (always_0 != 0)
        heading += "# Data bits always 0: " + Bit_names('D', always_0) + "\n";
    if (always_1 != 0)
        heading += "# Data bits always 1: " + Bit_names('D', always_1) + "\n";
    /* Each data bit that changes, with the address bits it depends on;
     * neighbours that depend on the same bits share a line. */
    auto Depends = [](int data_bit) {
        uint64_t on = 0;
        for (int bit = 0; bit < address_bits; bit++)
            if (depends_on[bit] >> data_bit & 1)
                on |= uint64_t{1} << bit;
        return on;
    };
    for (int top = data_bits - 1; top >= 0; top--) {
        const uint64_t on = Depends(top);
        if (on == 0)
            continue;
        int low = top;
        while (low > 0 && Depends(low - 1) == on)
            low--;
        uint64_t run = 0;
        for (int bit = low; bit <= top; bit++)
            run |= uint64_t{1} << bit;
        heading += "# " + Bit_names('D', run) + (low == top ? " depends on " : " depend on ") +
                   Bit_names('A', on) + "\n";
        top = low;
    }
    if (Write_text(fname2, heading.data(), heading.size()))
        Check_for_file_write_error(fname2);
}

/* ---- the run ----------------------------------------------------------- */

/* Read the chip image filename1, or with /LA the chips of its lanes, and
 * write filename2, a table that compiles to it with the same /S and /F.
 * Returns the number of data lines; ends the run on a chip file it
 * cannot take, on a write error and when memory runs out. */
unsigned long Decompile_chip_file()
{
    try {
        Read_chips();
        Find_variables();
        Number_cells();
        const bool few = value_count <= 256;
        const unsigned long tree_lines = few ? Tree_lines<Byte_values>() : Tree_lines<Few_values>();
        const unsigned long list_lines = value_count > 1 ? Search_priority_list(tree_lines) : 0;

        taken = new (std::nothrow) uint64_t[image_size / 64]();
        if (!taken)
            Terminate_for_memory();
        Write_heading();
        lines_written = 0;
        if (list_lines > 0 && list_lines <= tree_lines)
            Write_priority_list();
        else if (few)
            Write_tree<Byte_values>();
        else
            Write_tree<Few_values>();
        Check_free_addresses();
    } catch (const std::bad_alloc &) {
        Terminate_for_memory();
    }
    Flush_text(fname2);
    Check_for_file_write_error(fname2);
    return lines_written;
}

void Free_decompile_memory()
{
    Free_tree();
    Free_priority_list_memory();
    delete[] wide;
    delete[] cell_value;
    delete[] value_of_number;
    delete[] value_cells_start;
    delete[] value_cells;
    delete[] taken;
    wide = nullptr;
    cell_value = nullptr;
    value_of_number = nullptr;
    value_cells_start = nullptr;
    value_cells = nullptr;
    taken = nullptr;
}
