/* The tree of /D: the variables split one at a time, in an order that
 * is searched for. A node is the region of cells its path fixes, and a
 * node whose halves hold the same values is one region with one more
 * don't-care bit. A node may give its whole region a value by an else
 * line written after the lines of its exceptions, since an else line
 * fills only what is still free. The fewest lines for a tree come from
 * Fitch's rule for such trees: the values worth giving a node are those
 * worth giving both halves, and when there are none, those worth giving
 * either; each half that cannot take its parent's value costs one line
 * more. */
#include "decompile_tree.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

/* A tree of the cells in one order of the variables, with the nodes of
 * its upper levels worked out and stored. */
template <class Set>
struct Tree {
    const Cells &cells;
    std::vector<uint32_t> leaves;          /* the cells' values in the order of the tree */
    std::vector<Node_cost<Set>> stored;    /* the nodes of the levels from small_levels up */
    uint32_t level_start[address_bits_max + 1] = {}; /* where each stored level begins */
    Bit_spread cell_of_leaf = {};          /* the cell of a leaf */
    int order[address_bits_max] = {};      /* the variable split at each level, the top first */
    uint32_t path_mask = 0;                /* while writing: the variables the current region fixes */
    uint32_t path_bits = 0;                /* and their values */
};

template <class Set>
static Node_cost<Set> Node_at(const Tree<Set> &tree, int level, uint32_t index);

/* Whether the two halves of a node hold the same values. */
template <class Set>
static bool Halves_same(const Tree<Set> &tree, int level, uint32_t index)
{
    const uint32_t half = 1u << (level - 1);
    const uint32_t *start = tree.leaves.data() + (size_t{index} << level);
    return std::memcmp(start, start + half, half * sizeof *start) == 0;
}

/* A node from its halves, by Fitch's rule; one whose halves are the same
 * is its first half, its variable a don't-care bit. */
template <class Set>
static Node_cost<Set> Combine(const Tree<Set> &tree, int level, uint32_t index)
{
    if (Halves_same(tree, level, index))
        return Node_at(tree, level - 1, 2 * index);
    const Node_cost<Set> low = Node_at(tree, level - 1, 2 * index), high = Node_at(tree, level - 1, 2 * index + 1);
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
static Node_cost<Set> Node_at(const Tree<Set> &tree, int level, uint32_t index)
{
    if (level == 0) {
        Node_cost<Set> leaf{};
        Make_one(leaf.good, tree.leaves[index]);
        leaf.lines = 1;
        return leaf;
    }
    if (level < small_levels)
        return Combine(tree, level, index);
    return tree.stored[tree.level_start[level] + index];
}

/* Lay the cells out as the leaves of the tree for this order of the
 * variables, and work out every stored node. Returns the lines the
 * table needs, the fill not written. */
template <class Set>
static uint32_t Build_tree(Tree<Set> &tree, const int *order)
{
    const Cells &cells = tree.cells;
    const int count = cells.variable_count;
    /* The variable of each bit of a leaf's index, from the bottom of the
     * tree. */
    uint32_t cell_bit[address_bits_max] = {};
    for (int bit = 0; bit < count; bit++)
        cell_bit[bit] = 1u << order[count - 1 - bit];
    Make_bit_spread(tree.cell_of_leaf, cell_bit, count);
    for (uint32_t leaf = 0; leaf < cells.cell_count; leaf++)
        tree.leaves[leaf] = cells.cell_value[Spread(tree.cell_of_leaf, leaf)];
    for (int level = small_levels; level <= count; level++)
        for (uint32_t index = 0; index < cells.cell_count >> level; index++)
            tree.stored[tree.level_start[level] + index] = Combine(tree, level, index);
    const Node_cost<Set> root = Node_at(tree, count, 0);
    return root.lines - (cells.fill_number >= 0 && Has(root.good, static_cast<uint32_t>(cells.fill_number)) ? 1 : 0);
}

/* Try each variable moved to each other place of the best order so far,
 * keeping what saves lines; a few passes while they save. */
template <class Set>
static void Move_variables(Tree<Set> &tree, int *best, uint32_t &fewest)
{
    const int count = tree.cells.variable_count;
    int order[address_bits_max];
    for (int pass = 0; pass < 4; pass++) {
        const uint32_t before = fewest;
        for (int from = 0; from < count; from++) {
            for (int to = 0; to < count; to++) {
                if (to == from)
                    continue;
                std::copy(best, best + count, order);
                const int moved = order[from];
                if (from < to)
                    std::copy(order + from + 1, order + to + 1, order + from);
                else
                    std::copy_backward(order + to, order + from, order + from + 1);
                order[to] = moved;
                const uint32_t lines = Build_tree(tree, order);
                if (lines < fewest) {
                    fewest = lines;
                    std::copy(order, order + count, best);
                }
            }
        }
        if (fewest == before)
            break;
    }
}

/* The order of the variables that gives the fewest lines: every order
 * for a few variables, and for more the order of the address bits (the
 * highest at the top), its reverse, and for up to twelve each variable
 * moved to where it saves most. Leaves it in the tree's order; returns
 * its lines. */
template <class Set>
static uint32_t Find_order(Tree<Set> &tree)
{
    const int count = tree.cells.variable_count;
    int order[address_bits_max], best[address_bits_max];
    for (int v = 0; v < count; v++)
        order[v] = best[v] = count - 1 - v;
    uint32_t fewest = Build_tree(tree, order);
    auto Try = [&](const int *candidate) {
        const uint32_t lines = Build_tree(tree, candidate);
        if (lines < fewest) {
            fewest = lines;
            std::copy(candidate, candidate + count, best);
        }
    };
    if (count <= 7) {
        std::sort(order, order + count);
        do
            Try(order);
        while (std::next_permutation(order, order + count));
    } else {
        std::reverse(order, order + count);
        Try(order);
        if (count <= 12)
            Move_variables(tree, best, fewest);
    }
    std::copy(best, best + count, tree.order);
    return fewest;
}

/* Make room for the leaves and the stored nodes. */
template <class Set>
static void Allocate_tree(Tree<Set> &tree)
{
    uint32_t stored_count = 0;
    for (int level = small_levels; level <= tree.cells.variable_count; level++) {
        tree.level_start[level] = stored_count;
        stored_count += tree.cells.cell_count >> level;
    }
    tree.leaves.resize(tree.cells.cell_count);
    tree.stored.resize(stored_count > 0 ? stored_count : 1);
}

/* Write the lines of a node whose region the lines after it give the
 * value background (-1 for none): those of its halves first, then its
 * own else line when it takes another value. Returns whether it wrote
 * any line. */
template <class Set>
static bool Write_node(Tree<Set> &tree, Table_writer &writer, int level, uint32_t index, int64_t background)
{
    if (level == 0) {
        if (tree.leaves[index] == background)
            return false;
        Emit_line(writer, tree.path_mask, tree.path_bits, tree.leaves[index], false);
        return true;
    }
    if (Halves_same(tree, level, index))
        return Write_node(tree, writer, level - 1, 2 * index, background);
    const Node_cost<Set> node = Node_at(tree, level, index);
    const uint32_t value = background >= 0 && Has(node.good, static_cast<uint32_t>(background))
                               ? static_cast<uint32_t>(background)
                               : First(node.good);
    const uint32_t bit = 1u << tree.order[tree.cells.variable_count - level];
    tree.path_mask |= bit;
    bool inner = Write_node(tree, writer, level - 1, 2 * index, value);
    tree.path_bits |= bit;
    inner |= Write_node(tree, writer, level - 1, 2 * index + 1, value);
    tree.path_bits &= ~bit;
    tree.path_mask &= ~bit;
    if (value == background)
        return inner;
    Emit_line(writer, tree.path_mask, tree.path_bits, value, inner);
    return true;
}

/* The best tree of a set kind: its lines and its order. */
template <class Set>
static Tree_plan Plan_tree_of(const Cells &cells)
{
    Tree<Set> tree{cells, {}, {}};
    Allocate_tree(tree);
    Tree_plan plan;
    const uint32_t lines = Find_order(tree);
    plan.lines = lines > 0 ? lines : 1;
    std::copy(tree.order, tree.order + cells.variable_count, plan.order);
    return plan;
}

/* Write the lines of the tree in the order planned. A chip of nothing
 * but the fill still needs a data line. */
template <class Set>
static void Write_tree_of(Table_writer &writer, const Tree_plan &plan)
{
    Tree<Set> tree{writer.cells, {}, {}};
    Allocate_tree(tree);
    std::copy(plan.order, plan.order + writer.cells.variable_count, tree.order);
    Build_tree(tree, tree.order);
    if (!Write_node(tree, writer, writer.cells.variable_count, 0, writer.cells.fill_number))
        Emit_line(writer, 0, 0, tree.leaves[0], false);
}

/* The best tree: the order of its variables and its lines; its memory is
 * given back. Sets of up to 256 values are bit sets, of more a few
 * numbers each. */
Tree_plan Plan_tree(const Cells &cells)
{
    return cells.value_count <= 256 ? Plan_tree_of<Byte_values>(cells) : Plan_tree_of<Few_values>(cells);
}

void Write_tree(Table_writer &writer, const Tree_plan &plan)
{
    if (writer.cells.value_count <= 256)
        Write_tree_of<Byte_values>(writer, plan);
    else
        Write_tree_of<Few_values>(writer, plan);
}
