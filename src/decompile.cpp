/* Decompiling (/D): a chip image is turned back into a table that
 * compiles to the same bytes, in few lines.
 *
 * The image is a function of the address bits. Bits it does not depend
 * on are don't-care in every line. The others are split one at a time,
 * in an order that is searched for, into a binary tree: a node is the
 * region of addresses its path fixes, and a node whose halves hold the
 * same bytes is one region with one more don't-care bit. A node may give
 * its whole region a value by an else line written after the lines of
 * its exceptions, since an else line fills only what is still free. The
 * fewest lines for a tree come from Fitch's rule for such trees: the
 * values worth giving a node are those worth giving both halves, and
 * when there are none, those worth giving either; each half that cannot
 * take its parent's value costs one line more. */
#include "zorbel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

/* A set of byte values. */
struct Values {
    uint64_t word[4];
};

bool Has(const Values &set, unsigned value)
{
    return (set.word[value / 64] >> (value % 64) & 1) != 0;
}

unsigned First(const Values &set)
{
    for (unsigned w = 0; w < 4; w++)
        for (unsigned bit = 0; bit < 64; bit++)
            if (set.word[w] >> bit & 1)
                return w * 64 + bit;
    return 0;
}

/* What a node of the tree costs: the fewest lines for its region, and
 * the values its region may be given by one line with that many. */
struct Node_cost {
    Values good;
    uint32_t lines;
};

constexpr int small_levels = 3;  /* nodes of up to 4 addresses are worked out when asked for */

}  // namespace

static int variable_count = 0;        /* address bits the image depends on */
static int variable_bit[20];          /* the address bit split at each level of the tree, the top first */
static uint32_t leaves_size = 0;      /* 2 ^ variable_count */
static uint8_t *leaves = nullptr;     /* the image in the order of the tree: the leaves */
static Node_cost *stored = nullptr;   /* the nodes of the levels from small_levels up */
static uint32_t level_start[21];      /* where each stored level begins in stored */
static uint32_t address_of_leaf[2][1024]; /* the address of a leaf, from its low and high ten bits */

static Node_cost Node_at(int level, uint32_t index);

/* Whether the two halves of a node hold the same bytes. */
static bool Halves_same(int level, uint32_t index)
{
    const uint32_t half = 1u << (level - 1);
    const uint8_t *start = leaves + (index << level);
    return std::memcmp(start, start + half, half) == 0;
}

/* A node from its halves, by Fitch's rule; one whose halves are the same
 * is its first half, its variable a don't-care bit. */
static Node_cost Combine(int level, uint32_t index)
{
    if (Halves_same(level, index))
        return Node_at(level - 1, 2 * index);
    const Node_cost low = Node_at(level - 1, 2 * index), high = Node_at(level - 1, 2 * index + 1);
    Node_cost node;
    bool shared = false;
    for (int w = 0; w < 4; w++) {
        node.good.word[w] = low.good.word[w] & high.good.word[w];
        shared |= node.good.word[w] != 0;
    }
    if (shared) {
        node.lines = low.lines + high.lines - 1;
    } else {
        for (int w = 0; w < 4; w++)
            node.good.word[w] = low.good.word[w] | high.good.word[w];
        node.lines = low.lines + high.lines;
    }
    return node;
}

static Node_cost Node_at(int level, uint32_t index)
{
    if (level == 0) {
        Node_cost leaf{};
        leaf.good.word[leaves[index] / 64] = uint64_t{1} << (leaves[index] % 64);
        leaf.lines = 1;
        return leaf;
    }
    if (level < small_levels)
        return Combine(level, index);
    return stored[level_start[level] + index];
}

/* Lay the image out as the leaves of the tree for this order of the
 * variables, and work out every stored node. Returns the lines the
 * table needs, the fill not written. */
static uint32_t Build_tree(const int *order, int fill)
{
    /* The address bit of each bit of a leaf's index, from the bottom of
     * the tree; each table entry adds one bit to an earlier one. */
    for (int part = 0; part < 2; part++) {
        const uint32_t count = std::min<uint32_t>(1024, std::max<uint32_t>(1, leaves_size >> (10 * part)));
        address_of_leaf[part][0] = 0;
        for (uint32_t bits = 1; bits < count; bits++) {
            int low = 0;
            while (!(bits >> low & 1))
                low++;
            address_of_leaf[part][bits] = address_of_leaf[part][bits & (bits - 1)] |
                                          1u << order[variable_count - 1 - (10 * part + low)];
        }
    }
    for (uint32_t leaf = 0; leaf < leaves_size; leaf++)
        leaves[leaf] = chip[address_of_leaf[0][leaf & 1023] | address_of_leaf[1][leaf >> 10]];
    for (int level = small_levels; level <= variable_count; level++)
        for (uint32_t index = 0; index < leaves_size >> level; index++)
            stored[level_start[level] + index] = Combine(level, index);
    const Node_cost root = Node_at(variable_count, 0);
    return root.lines - (fill >= 0 && Has(root.good, static_cast<unsigned>(fill)) ? 1 : 0);
}

/* The order of the variables that gives the fewest lines: every order
 * for a few variables, and for more the order of the address bits, its
 * reverse, and for up to twelve each variable moved to where it saves
 * most. Leaves the tree built for that order. */
static void Find_order(int fill)
{
    int order[20], best[20];
    for (int v = 0; v < variable_count; v++)
        order[v] = best[v] = variable_bit[v];
    uint32_t fewest = Build_tree(order, fill);
    auto Try = [&](const int *candidate) {
        const uint32_t lines = Build_tree(candidate, fill);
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
    std::copy(best, best + variable_count, variable_bit);
    Build_tree(variable_bit, fill);
}

/* ---- writing the table ---------------------------------------------------- */

static int address_bits = 0;        /* characters of every address pattern */
static uint32_t path_mask = 0;      /* the address bits the current region fixes */
static uint32_t path_bits = 0;      /* and their values */
static unsigned long lines_written = 0;

/* Write one data line: the current region's pattern, X or (for an else
 * line) E in its free bits, and the value as eight binary digits. */
static void Write_data_line(unsigned value, bool else_line)
{
    static_assert(20 + 3 + 8 + 2 <= text_room_max, "a data line fits its room");
    char *line = Text_room(fname2);
    int at = 0;
    for (int bit = address_bits - 1; bit >= 0; bit--)
        line[at++] = !(path_mask >> bit & 1) ? (else_line ? 'E' : 'X') : (path_bits >> bit & 1) ? '1' : '0';
    std::memcpy(line + at, " : ", 3);
    at += 3;
    for (int bit = 7; bit >= 0; bit--)
        line[at++] = static_cast<char>('0' + (value >> bit & 1));
    line[at++] = '\r';
    line[at++] = '\n';
    if (Text_put(static_cast<size_t>(at)))
        Check_for_file_write_error(fname2);
    lines_written++;
}

/* Write the lines of a node whose region the lines after it give the
 * value background (-1 for none): those of its halves first, then its
 * own else line when it takes another value. Returns whether it wrote
 * any line. */
static bool Write_node(int level, uint32_t index, int background)
{
    if (level == 0) {
        if (leaves[index] == background)
            return false;
        Write_data_line(leaves[index], false);
        return true;
    }
    if (Halves_same(level, index))
        return Write_node(level - 1, 2 * index, background);
    const Node_cost node = Node_at(level, index);
    const int value = background >= 0 && Has(node.good, static_cast<unsigned>(background))
                          ? background
                          : static_cast<int>(First(node.good));
    const uint32_t bit = 1u << variable_bit[variable_count - level];
    path_mask |= bit;
    bool inner = Write_node(level - 1, 2 * index, value);
    path_bits |= bit;
    inner |= Write_node(level - 1, 2 * index + 1, value);
    path_bits &= ~bit;
    path_mask &= ~bit;
    if (value == background)
        return inner;
    Write_data_line(static_cast<unsigned>(value), inner);
    return true;
}

/* The comment lines that open the table: where it came from, and how it
 * compiles back, to an image named after the table. */
static void Write_heading(const Prom_type &type, int fill)
{
    std::string image = outfile;
    const size_t slash = image.rfind('/'), dot = image.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        image.erase(dot);
    image += binary_flag ? ".bin" : ".hex";
    if (image == infile)
        image.insert(image.size() - 4, "-back");
    char number[32];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(rom_size) + 1);
    std::string heading = "# Table of the chip image '" + infile + "', a " + type.name + " (" + number +
                          " bytes), written by zorbel /D.\n# It compiles back to the same bytes:\n#   zorbel " +
                          outfile + " " + image + " /S" + (type.code < 10 ? "0" : "") +
                          std::to_string(type.code);
    if (fill >= 0) {
        std::snprintf(number, sizeof number, " /F%2.2X", static_cast<unsigned>(fill));
        heading += number;
    }
    if (binary_flag)
        heading += " /B";
    heading += "\n";
    if (Write_text(fname2, heading.data(), heading.size()))
        Check_for_file_write_error(fname2);
}

/* Read the chip image filename1 and write filename2, a table that
 * compiles to it with the same /S and /F. Returns the number of data
 * lines; ends the run on a chip file it cannot take or a write error. */
unsigned long Decompile_chip_file()
{
    const size_t size = static_cast<size_t>(rom_size) + 1;
    chip = new (std::nothrow) uint8_t[size];
    if (!chip)
        Terminate_for_memory();
    Read_chip_file(fname1, infile);

    address_bits = 0;
    while ((1ull << address_bits) < size)
        address_bits++;
    /* The address bits the image depends on, the highest first. */
    variable_count = 0;
    for (int bit = address_bits - 1; bit >= 0; bit--) {
        const size_t step = size_t{1} << bit;
        bool depends = false;
        for (size_t base = 0; base < size && !depends; base += 2 * step)
            depends = std::memcmp(chip + base, chip + base + step, step) != 0;
        if (depends)
            variable_bit[variable_count++] = bit;
    }
    leaves_size = 1u << variable_count;
    uint32_t stored_count = 0;
    for (int level = small_levels; level <= variable_count; level++) {
        level_start[level] = stored_count;
        stored_count += leaves_size >> level;
    }
    leaves = new (std::nothrow) uint8_t[leaves_size];
    stored = new (std::nothrow) Node_cost[stored_count > 0 ? stored_count : 1];
    if (!leaves || !stored)
        Terminate_for_memory();
    Find_order(fill_value);

    const Prom_type *type = Find_prom_type(-1, static_cast<long>(size / 128));
    Write_heading(*type, fill_value);
    lines_written = 0;
    path_mask = path_bits = 0;
    Write_node(variable_count, 0, fill_value);
    /* A chip of nothing but the fill still needs a data line. */
    if (lines_written == 0)
        Write_data_line(static_cast<unsigned>(leaves[0]), false);
    Flush_text(fname2);
    Check_for_file_write_error(fname2);
    return lines_written;
}

void Free_decompile_memory()
{
    delete[] leaves;
    delete[] stored;
    leaves = nullptr;
    stored = nullptr;
}
