/* The counts of the cubes of a cover that reach each cell, which the
 * steps that weigh each cube against the others (irredundant, reduce, the
 * lowering of outputs, the last gasp) are made of: a count a cell and
 * output, as bit planes of each word (eight: counts up to 255) so that
 * 64 cells are counted and tested at once. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

constexpr size_t counts_bytes = size_t{8} << 20; /* the counts of one group of outputs */

Counts Counts_for(const Problem &p, int depth)
{
    Counts counts;
    counts.depth = depth;
    const size_t group = counts_bytes / (size_t{p.words} * 64);
    counts.group = static_cast<int>(std::max<size_t>(1, std::min<size_t>(group, static_cast<size_t>(p.outputs))));
    counts.planes.assign(size_t{p.words} * static_cast<size_t>(counts.group) * static_cast<size_t>(depth), 0);
    return counts;
}

uint64_t Group_mask(const Problem &p, const Counts &counts, int first)
{
    return Low_bits(std::min(first + counts.group, p.outputs)) & ~Low_bits(first);
}

void Start_counts(const Problem &p, Counts &counts, int first)
{
    counts.first = first;
    counts.count = std::min(counts.group, p.outputs - first);
    const size_t planes = size_t{p.words} * static_cast<size_t>(counts.count) * static_cast<size_t>(counts.depth);
    std::fill(counts.planes.begin(), counts.planes.begin() + static_cast<long>(planes), 0);
    Count_work(*p.counter, planes / 8 + 1);
}

/* The planes of the counts of an output at a word of cells. */
static uint64_t *Planes(const Problem &, Counts &counts, uint32_t word, int output)
{
    const size_t at = static_cast<size_t>(word) * static_cast<size_t>(counts.count) +
                      static_cast<size_t>(output - counts.first);
    return &counts.planes[at * static_cast<size_t>(counts.depth)];
}

/* The cells whose count has reached its largest and stays there. */
static uint64_t Unknown_cells(const uint64_t *planes, int depth)
{
    uint64_t all = ~uint64_t{0};
    for (int plane = 0; plane < depth; plane++)
        all &= planes[plane];
    return all;
}

/* The cells that at least two cubes are sure to reach. */
static uint64_t Shared_cells(const uint64_t *planes, int depth)
{
    uint64_t two_up = 0;
    for (int plane = 1; plane < depth; plane++)
        two_up |= planes[plane];
    return two_up & ~Unknown_cells(planes, depth);
}

/* Add one to the counts of some cells, in one ripple of the planes. */
static void Add_cells(uint64_t *planes, int depth, uint64_t cells)
{
    uint64_t carry = cells & ~Unknown_cells(planes, depth);
    for (int plane = 0; plane < depth && carry != 0; plane++) {
        const uint64_t next = planes[plane] & carry;
        planes[plane] ^= carry;
        carry = next;
    }
}

/* Take one off the counts of some cells, each at least 1. */
static void Take_cells(uint64_t *planes, int depth, uint64_t cells)
{
    uint64_t borrow = cells & ~Unknown_cells(planes, depth);
    for (int plane = 0; plane < depth && borrow != 0; plane++) {
        const uint64_t next = ~planes[plane] & borrow;
        planes[plane] ^= borrow;
        borrow = next;
    }
}

void Count_cube(const Problem &p, Counts &counts, const Cube &cube, uint64_t part, bool add)
{
    Scan(p, cube, part, [&](uint32_t word, int output, uint64_t cells) {
        uint64_t *planes = Planes(p, counts, word, output);
        if (add)
            Add_cells(planes, counts.depth, cells);
        else
            Take_cells(planes, counts.depth, cells);
        return true;
    });
}

uint64_t Reached_cells(const Problem &p, Counts &counts, uint32_t word, int output)
{
    const uint64_t *planes = Planes(p, counts, word, output);
    uint64_t any = 0;
    for (int plane = 0; plane < counts.depth; plane++)
        any |= planes[plane];
    return any & ~Unknown_cells(planes, counts.depth);
}

bool Is_shared(const Problem &p, Counts &counts, const Cube &cube, uint64_t part)
{
    return Scan(p, cube, part, [&](uint32_t word, int output, uint64_t cells) {
        return (cells & ~Shared_cells(Planes(p, counts, word, output), counts.depth)) == 0;
    });
}

/* Add to the corners the smallest cube of some cells of a word. */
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

uint64_t Own_cells(const Problem &p, Counts &counts, const Cube &cube, uint64_t part, uint32_t &low, uint32_t &high)
{
    uint64_t needed = 0, own_any = 0;
    uint32_t last_word = 0;
    /* The outputs of a word come together: the cells own in any of them
     * are gathered and their corners added when the word is done. */
    Scan(p, cube, part, [&](uint32_t word, int output, uint64_t cells) {
        if (word != last_word && own_any != 0) {
            Add_corners(last_word, own_any, low, high);
            own_any = 0;
        }
        last_word = word;
        const uint64_t own = cells & ~Shared_cells(Planes(p, counts, word, output), counts.depth);
        if (own != 0) {
            needed |= uint64_t{1} << output;
            own_any |= own;
        }
        return true;
    });
    if (own_any != 0)
        Add_corners(last_word, own_any, low, high);
    return needed;
}

Cube Cube_of_corners(const Problem &p, uint32_t low, uint32_t high)
{
    const uint32_t care = p.all_inputs & ~(low ^ high);
    return Cube{care, low & care, 0};
}

} // namespace minimiser
