/* Irredundant: the cubes of a cover that the other cubes cover dropped,
 * the smallest first; and the lowering of outputs at the end, each cube
 * left with only the outputs the others do not cover it in. Both count
 * the cover a group of outputs at a time into counts of their own. */
#include "minimiser_steps.h"

namespace minimiser {

/* Drop the parts, in the outputs of the group, of the cubes that the
 * others cover there; with by_output, output by output. */
static void Drop_covered_parts(const Problem &p, Counts &counts, Cover &cover, bool by_output)
{
    const uint64_t group = Group_mask(p, counts, counts.first);
    for (const Cube &cube : cover)
        Count_cube(p, counts, cube, cube.outputs & group, true);
    for (Cube &cube : cover) {
        const uint64_t whole = cube.outputs & group;
        for (uint64_t rest = whole; rest != 0 && !Out_of_work(*p.counter);) {
            const uint64_t part = by_output ? rest & (~rest + 1) : whole;
            rest &= ~part;
            if (Is_shared(p, counts, cube, part)) {
                Count_cube(p, counts, cube, part, false);
                cube.outputs &= ~part;
            }
        }
    }
}

/* Drop what the other cubes cover, the smallest cubes first, a group of
 * outputs at a time. */
static Cover Drop_covered(const Problem &p, Cover cover, bool by_output)
{
    if (cover.empty() || Out_of_work(*p.counter))
        return cover;
    Sort_by_size(p, cover, false);
    Counts counts = Counts_for(p);
    for (int first = 0; first < p.outputs && !Out_of_work(*p.counter); first += counts.group) {
        Start_counts(p, counts, first);
        Drop_covered_parts(p, counts, cover, by_output);
    }
    Drop_empty(cover);
    return cover;
}

Cover Irredundant(const Problem &p, Cover cover)
{
    return Drop_covered(p, std::move(cover), false);
}

Cover Lower_outputs(const Problem &p, Cover cover)
{
    return Drop_covered(p, std::move(cover), true);
}

} // namespace minimiser
