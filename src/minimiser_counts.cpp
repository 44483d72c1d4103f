/* The steps of the loop that weigh each cube against the others:
 * irredundant, which drops the cubes the others cover, and reduce, which
 * shrinks each cube to what only it covers; and the lowering of the
 * outputs of each cube to those it is needed in, at the end. Each keeps
 * in the scratch of the minimisation a count of the cubes that reach
 * each cell in each output of a group (all outputs, as memory allows),
 * as eight bit planes of each word so that 64 cells are counted and
 * tested at once. A count
 * that reaches 255 stays there: it is then unknown, and taken as a cell
 * that no other cube is sure to reach, so that a cube is never dropped
 * nor shrunk away from it. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

/* The outputs of the group from first on. */
static uint64_t Group_mask(const Minimisation &m, int first)
{
    return Low_bits(std::min(first + m.group, m.outputs)) & ~Low_bits(first);
}

/* Count the cells of the outputs of the group from first on, none of
 * them reached yet. */
static void Start_counts(Minimisation &m, int first)
{
    m.group_first = first;
    m.group_count = std::min(m.group, m.outputs - first);
    const size_t planes = size_t{m.words} * static_cast<size_t>(m.group_count) * 8;
    std::fill(m.scratch.begin(), m.scratch.begin() + static_cast<long>(planes), 0);
    Add_work(m, planes / 8 + 1);
}

/* The eight planes of the counts of an output at a word of cells. */
static uint64_t *Planes(Minimisation &m, uint32_t word, int output)
{
    const size_t at = static_cast<size_t>(word) * static_cast<size_t>(m.group_count) +
                      static_cast<size_t>(output - m.group_first);
    return &m.scratch[at * 8];
}

/* The cells whose count has reached 255 and stays there. */
static uint64_t Unknown_cells(const uint64_t *planes)
{
    return planes[0] & planes[1] & planes[2] & planes[3] & planes[4] & planes[5] & planes[6] & planes[7];
}

/* The cells that at least two cubes are sure to reach. */
static uint64_t Shared_cells(const uint64_t *planes)
{
    const uint64_t two_up = planes[1] | planes[2] | planes[3] | planes[4] | planes[5] | planes[6] | planes[7];
    return two_up & ~Unknown_cells(planes);
}

/* Add one to the counts of some cells, in one ripple of the planes. */
static void Add_cells(uint64_t *planes, uint64_t cells)
{
    uint64_t carry = cells & ~Unknown_cells(planes);
    for (int plane = 0; plane < 8 && carry != 0; plane++) {
        const uint64_t next = planes[plane] & carry;
        planes[plane] ^= carry;
        carry = next;
    }
}

/* Take one off the counts of some cells, each at least 1. */
static void Take_cells(uint64_t *planes, uint64_t cells)
{
    uint64_t borrow = cells & ~Unknown_cells(planes);
    for (int plane = 0; plane < 8 && borrow != 0; plane++) {
        const uint64_t next = ~planes[plane] & borrow;
        planes[plane] ^= borrow;
        borrow = next;
    }
}

/* Count a cube in the outputs of part, all in the group, or uncount it. */
static void Count_cube(Minimisation &m, const Product &cube, uint64_t part, bool add)
{
    const uint64_t cells = Cells_in_word(m, cube.care, cube.ones);
    uint64_t steps = 1;
    Each_word(m, cube.care, cube.ones, [&](uint32_t word) {
        for (uint64_t rest = part; rest != 0; rest &= rest - 1) {
            uint64_t *planes = Planes(m, word, Lowest_bit(rest));
            steps++;
            if (add)
                Add_cells(planes, cells);
            else
                Take_cells(planes, cells);
        }
        return true;
    });
    Add_work(m, steps);
}

/* Whether other cubes are sure to reach every cell of a cube in every
 * output of part. */
static bool Is_shared(Minimisation &m, const Product &cube, uint64_t part)
{
    const uint64_t cells = Cells_in_word(m, cube.care, cube.ones);
    uint64_t steps = 1;
    const bool shared = Each_word(m, cube.care, cube.ones, [&](uint32_t word) {
        for (uint64_t rest = part; rest != 0; rest &= rest - 1) {
            steps++;
            if ((cells & ~Shared_cells(Planes(m, word, Lowest_bit(rest)))) != 0)
                return false;
        }
        return true;
    });
    Add_work(m, steps);
    return shared;
}

/* ---- irredundant -------------------------------------------------------- */

/* Drop the parts, in the outputs of the group, of the cubes that the
 * others cover there. */
static void Drop_redundant_parts(Minimisation &m, std::vector<Product> &cover)
{
    const uint64_t group = Group_mask(m, m.group_first);
    for (const Product &cube : cover)
        Count_cube(m, cube, cube.outputs & group, true);
    for (Product &cube : cover) {
        if (Out_of_work(m))
            return;
        const uint64_t part = cube.outputs & group;
        if (part != 0 && Is_shared(m, cube, part)) {
            Count_cube(m, cube, part, false);
            cube.outputs &= ~part;
        }
    }
}

/* A step that drops what the other cubes cover, the smallest cubes
 * first: the cover counted and stepped through a group of outputs at a
 * time, then the cubes left with no outputs dropped. */
static void Drop_by_groups(Minimisation &m, std::vector<Product> &cover,
                           void (*step)(Minimisation &m, std::vector<Product> &cover))
{
    if (cover.empty() || Out_of_work(m))
        return;
    Sort_by_size(m, cover, false);
    for (int first = 0; first < m.outputs && !Out_of_work(m); first += m.group) {
        Start_counts(m, first);
        step(m, cover);
    }
    Drop_empty(cover);
}

void Irredundant(Minimisation &m, std::vector<Product> &cover)
{
    Drop_by_groups(m, cover, Drop_redundant_parts);
}

/* Take out of each cube, the smallest first, each output in which other
 * cubes are sure to reach all its cells, within the outputs of the
 * group. */
static void Drop_redundant_outputs(Minimisation &m, std::vector<Product> &cover)
{
    const uint64_t group = Group_mask(m, m.group_first);
    for (const Product &cube : cover)
        Count_cube(m, cube, cube.outputs & group, true);
    for (Product &cube : cover)
        for (uint64_t rest = cube.outputs & group; rest != 0 && !Out_of_work(m); rest &= rest - 1) {
            const uint64_t output = rest & (~rest + 1);
            if (Is_shared(m, cube, output)) {
                Count_cube(m, cube, output, false);
                cube.outputs &= ~output;
            }
        }
}

void Lower_outputs(Minimisation &m, std::vector<Product> &cover)
{
    Drop_by_groups(m, cover, Drop_redundant_outputs);
}

/* ---- reduce ------------------------------------------------------------- */

/* The corners of the smallest cube of some cells of a word: the AND of
 * the cells' numbers into low, their OR into high. */
static void Add_corners(uint32_t word, uint64_t cells, uint32_t &low, uint32_t &high)
{
    uint32_t all = word << 6, any = word << 6;
    for (int b = 0; b < 6; b++) {
        if ((cells & cells_with_bit[b]) != 0)
            any |= 1u << b;
        if ((cells & ~cells_with_bit[b]) == 0)
            all |= 1u << b;
    }
    low &= all;
    high |= any;
}

/* The cube between two corners, with no outputs. */
static Product Cube_of_corners(const Minimisation &m, uint32_t low, uint32_t high)
{
    const uint32_t care = m.all_inputs & ~(low ^ high);
    return Product{care, low & care, 0};
}

/* The cells of a cube, in the outputs of part, that no other cube is sure
 * to reach, as corners (see Add_corners); returns the outputs that have
 * any. */
static uint64_t Own_cells(Minimisation &m, const Product &cube, uint64_t part, uint32_t &low, uint32_t &high)
{
    const uint64_t cells = Cells_in_word(m, cube.care, cube.ones);
    uint64_t needed = 0, steps = 1;
    Each_word(m, cube.care, cube.ones, [&](uint32_t word) {
        uint64_t own_any = 0;
        for (uint64_t rest = part; rest != 0; rest &= rest - 1) {
            const int output = Lowest_bit(rest);
            const uint64_t own = cells & ~Shared_cells(Planes(m, word, output));
            steps++;
            if (own != 0) {
                needed |= uint64_t{1} << output;
                own_any |= own;
            }
        }
        if (own_any != 0)
            Add_corners(word, own_any, low, high);
        return true;
    });
    Add_work(m, steps);
    return needed;
}

/* Shrink the part of a cube in the outputs of part, all in the group, to
 * the cells that no other cube is sure to reach, and count it so; the
 * corners of those cells are added into low and high. Returns the
 * outputs in which it has any. */
static uint64_t Shrink_part(Minimisation &m, const Product &cube, uint64_t part, uint32_t &low, uint32_t &high)
{
    uint32_t own_low = ~0u, own_high = 0;
    const uint64_t own = Own_cells(m, cube, part, own_low, own_high);
    Product shrunk = Cube_of_corners(m, own_low, own_high);
    low &= own_low;
    high |= own_high;
    if (own == part && shrunk.care == cube.care)
        return own;
    Count_cube(m, cube, part, false);
    if (own != 0)
        Count_cube(m, shrunk, own, true);
    return own;
}

/* Reduce with every output in one group: each cube is shrunk in place. */
static void Reduce_in_place(Minimisation &m, std::vector<Product> &cover)
{
    Start_counts(m, 0);
    for (const Product &cube : cover)
        Count_cube(m, cube, cube.outputs, true);
    for (Product &cube : cover) {
        if (Out_of_work(m))
            return;
        uint32_t low = ~0u, high = 0;
        const uint64_t own = Shrink_part(m, cube, cube.outputs, low, high);
        cube = Cube_of_corners(m, low, high);
        cube.outputs = own;
    }
}

/* Reduce a group at a time: each cube keeps its inputs until the end, and
 * the corners of the cells it needs in every group are gathered; a part
 * left when the work runs out needs the whole cube. */
static void Reduce_by_groups(Minimisation &m, std::vector<Product> &cover)
{
    std::vector<uint32_t> low(cover.size(), ~0u), high(cover.size(), 0);
    for (int first = 0; first < m.outputs; first += m.group) {
        const bool counting = !Out_of_work(m);
        if (counting) {
            Start_counts(m, first);
            for (const Product &cube : cover)
                Count_cube(m, cube, cube.outputs & Group_mask(m, first), true);
        }
        const uint64_t group = Group_mask(m, first);
        for (size_t i = 0; i < cover.size(); i++) {
            const uint64_t part = cover[i].outputs & group;
            if (part == 0)
                continue;
            if (!counting || Out_of_work(m)) {
                low[i] &= cover[i].ones;
                high[i] |= cover[i].ones | (~cover[i].care & m.all_inputs);
                continue;
            }
            cover[i].outputs = (cover[i].outputs & ~group) | Shrink_part(m, cover[i], part, low[i], high[i]);
        }
    }
    for (size_t i = 0; i < cover.size(); i++) {
        const uint64_t outputs = cover[i].outputs;
        cover[i] = Cube_of_corners(m, low[i], high[i]);
        cover[i].outputs = outputs;
    }
}

void Reduce(Minimisation &m, std::vector<Product> &cover)
{
    if (cover.empty() || Out_of_work(m))
        return;
    Sort_by_size(m, cover, true);
    if (m.group >= m.outputs)
        Reduce_in_place(m, cover);
    else
        Reduce_by_groups(m, cover);
    Drop_empty(cover);
}

std::vector<Product> Reduced_alone(Minimisation &m, const std::vector<Product> &cover)
{
    /* Each cube's corners are gathered in its care and ones until the end. */
    std::vector<Product> reduced(cover.size(), Product{~0u, 0, 0});
    for (int first = 0; first < m.outputs; first += m.group) {
        Start_counts(m, first);
        const uint64_t group = Group_mask(m, m.group_first);
        for (const Product &cube : cover)
            Count_cube(m, cube, cube.outputs & group, true);
        for (size_t i = 0; i < cover.size(); i++)
            reduced[i].outputs |= Own_cells(m, cover[i], cover[i].outputs & group, reduced[i].care, reduced[i].ones);
    }
    for (Product &cube : reduced) {
        const uint64_t outputs = cube.outputs;
        cube = outputs != 0 ? Cube_of_corners(m, cube.care, cube.ones) : Product{0, 0, 0};
        cube.outputs = outputs;
    }
    return reduced;
}

} // namespace minimiser
