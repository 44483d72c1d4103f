/* Reduce: each cube of a cover shrunk, one after the other, to the
 * smallest cube of the cells that no other cube reaches, so that expand
 * can grow it again another way; the largest first. With more outputs
 * than one group of counts holds, each cube keeps its inputs until every
 * group is done and the corners of the cells it needs in each are
 * gathered. */
#include "minimiser_steps.h"

namespace minimiser {

/* Shrink the part of a cube in the outputs of part, all in the group, to
 * the cells that no other cube is sure to reach, and count it so; the
 * corners of those cells are added into low and high. Returns the
 * outputs in which it has any. */
static uint64_t Shrink_part(const Problem &p, Counts &counts, const Cube &cube, uint64_t part, uint32_t &low,
                            uint32_t &high)
{
    uint32_t own_low = ~0u, own_high = 0;
    const uint64_t own = Own_cells(p, counts, cube, part, own_low, own_high);
    const Cube shrunk = Cube_of_corners(p, own_low, own_high);
    low &= own_low;
    high |= own_high;
    if (own == part && shrunk.care == cube.care)
        return own;
    Count_cube(p, counts, cube, part, false);
    if (own != 0)
        Count_cube(p, counts, shrunk, own, true);
    return own;
}

/* Reduce with every output in one group: each cube is shrunk in place. */
static void Reduce_in_place(const Problem &p, Counts &counts, Cover &cover)
{
    Start_counts(p, counts, 0);
    for (const Cube &cube : cover)
        Count_cube(p, counts, cube, cube.outputs, true);
    for (Cube &cube : cover) {
        if (Out_of_work(*p.counter))
            return;
        uint32_t low = ~0u, high = 0;
        const uint64_t own = Shrink_part(p, counts, cube, cube.outputs, low, high);
        cube = Cube_of_corners(p, low, high);
        cube.outputs = own;
    }
}

/* Reduce a group at a time; a part left when the work runs out needs
 * the whole cube. */
static void Reduce_by_groups(const Problem &p, Counts &counts, Cover &cover)
{
    std::vector<uint32_t> low(cover.size(), ~0u), high(cover.size(), 0);
    for (int first = 0; first < p.outputs; first += counts.group) {
        const bool counting = !Out_of_work(*p.counter);
        const uint64_t group = Group_mask(p, counts, first);
        if (counting) {
            Start_counts(p, counts, first);
            for (const Cube &cube : cover)
                Count_cube(p, counts, cube, cube.outputs & group, true);
        }
        for (size_t i = 0; i < cover.size(); i++) {
            const uint64_t part = cover[i].outputs & group;
            if (part == 0)
                continue;
            if (!counting || Out_of_work(*p.counter)) {
                low[i] &= cover[i].ones;
                high[i] |= cover[i].ones | (~cover[i].care & p.all_inputs);
                continue;
            }
            cover[i].outputs = (cover[i].outputs & ~group) | Shrink_part(p, counts, cover[i], part, low[i], high[i]);
        }
    }
    for (size_t i = 0; i < cover.size(); i++) {
        const uint64_t outputs = cover[i].outputs;
        cover[i] = Cube_of_corners(p, low[i], high[i]);
        cover[i].outputs = outputs;
    }
}

Cover Reduce(const Problem &p, Cover cover)
{
    if (cover.empty() || Out_of_work(*p.counter))
        return cover;
    Sort_by_size(p, cover, true);
    Counts counts = Counts_for(p);
    if (counts.group >= p.outputs)
        Reduce_in_place(p, counts, cover);
    else
        Reduce_by_groups(p, counts, cover);
    Drop_empty(cover);
    return cover;
}

Cover Reduced_alone(const Problem &p, const Cover &cover)
{
    /* Each cube's corners are gathered in its care and ones until the end. */
    Cover reduced(cover.size(), Cube{~0u, 0, 0});
    Counts counts = Counts_for(p);
    for (int first = 0; first < p.outputs; first += counts.group) {
        Start_counts(p, counts, first);
        const uint64_t group = Group_mask(p, counts, first);
        for (const Cube &cube : cover)
            Count_cube(p, counts, cube, cube.outputs & group, true);
        for (size_t i = 0; i < cover.size(); i++)
            reduced[i].outputs |=
                Own_cells(p, counts, cover[i], cover[i].outputs & group, reduced[i].care, reduced[i].ones);
    }
    for (Cube &cube : reduced) {
        const uint64_t outputs = cube.outputs;
        cube = outputs != 0 ? Cube_of_corners(p, cube.care, cube.ones) : Cube{};
        cube.outputs = outputs;
    }
    return reduced;
}

} // namespace minimiser
