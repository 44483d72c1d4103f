/* Expand: every cube of a cover made a prime against the ON-sets, and
 * the first cover of a minimisation, grown from the cells of each output.
 * A cube grows with the one grower, the raise that reaches most cells no
 * cube grown so far reaches first; in a small cover it first grows to
 * hold other cubes, each time the one whose holding leaves most of the
 * others within reach. The step keeps as its own the cells its cubes so
 * far reach, laid out as the ON-sets. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

namespace {

constexpr size_t small_cover = 256; /* covers up to this many cubes are expanded cube against cube */

/* One expansion: the cells the cubes grown so far reach. */
struct Expansion {
    const Problem &p;
    bool raise_outputs;
    std::vector<uint64_t> covered; /* laid out as on */
    Cube_words reach;              /* of the cube being grown */
};

} // namespace

/* The outputs of a cube in which some of its cells are not yet covered. */
static uint64_t Outputs_uncovered(Expansion &e, const Cube &cube)
{
    uint64_t uncovered = 0;
    for (uint64_t rest = cube.outputs; rest != 0; rest &= rest - 1) {
        const uint64_t output = rest & (~rest + 1);
        if (!Scan(e.p, cube, output, [&](uint32_t word, int at, uint64_t cells) {
                return (cells & ~e.covered[At(e.p, word, at)]) == 0;
            }))
            uncovered |= output;
    }
    return uncovered;
}

/* The cells of a cube, in its outputs, not yet covered. */
static long Fresh_cells(Expansion &e, const Cube &cube)
{
    long fresh = 0;
    Scan(e.p, cube, cube.outputs, [&](uint32_t word, int output, uint64_t cells) {
        fresh += Count_bits(cells & ~e.covered[At(e.p, word, output)]);
        return true;
    });
    return fresh;
}

static void Mark_covered(Expansion &e, const Cube &cube)
{
    Scan(e.p, cube, cube.outputs, [&](uint32_t word, int output, uint64_t cells) {
        e.covered[At(e.p, word, output)] |= cells;
        return true;
    });
}

/* Grow a cube into a prime: its inputs one at a time, the input whose
 * raise reaches most cells that no cube grown so far reaches first, and
 * then, when the expansion raises outputs, every output it can take. */
static Cube Expand_cube(Expansion &e, Cube cube)
{
    const Problem &p = e.p;
    Reach_of(cube, p.high_inputs, p.valid, e.reach);
    const Cube_words &reach = e.reach;
    uint64_t steps = 0;
    cube = Grow_cube(cube, p.all_inputs, true, e.reach, [&](int, uint64_t mirror, uint32_t step) {
        Raise raise;
        raise.fits = true;
        for (size_t i = 0; i < reach.words.size() && raise.fits; i++)
            for (uint64_t rest = cube.outputs; rest != 0 && raise.fits; rest &= rest - 1) {
                steps++;
                raise.fits = (mirror & ~p.on[At(p, reach.words[i] ^ step, static_cast<int>(Lowest_bit(rest)))]) == 0;
            }
        for (size_t i = 0; i < reach.words.size() && raise.fits; i++)
            for (uint64_t rest = cube.outputs; rest != 0; rest &= rest - 1) {
                steps++;
                raise.gain[0] += Count_bits(mirror & ~e.covered[At(p, reach.words[i] ^ step, static_cast<int>(Lowest_bit(rest)))]);
            }
        raise.wanted = raise.fits;
        return raise;
    });
    Count_work(*p.counter, steps + 1);
    if (e.raise_outputs) {
        uint64_t addable = p.all_outputs & ~cube.outputs;
        for (size_t i = 0; i < reach.words.size() && addable != 0; i++)
            for (uint64_t rest = addable; rest != 0; rest &= rest - 1) {
                const int output = static_cast<int>(Lowest_bit(rest));
                if ((reach.cells & ~p.on[At(p, reach.words[i], output)]) != 0)
                    addable &= ~(uint64_t{1} << output);
            }
        Count_work(*p.counter, reach.words.size() * static_cast<uint64_t>(Count_bits(p.all_outputs)) / 2 + 1);
        cube.outputs |= addable;
    }
    return cube;
}

/* ---- a small cover, cube against cube ------------------------------------ */

/* Of the cubes at the places in feasible, those that the cube could be
 * grown to hold while it stays an implicant; those it holds already are
 * marked dropped instead. */
static std::vector<uint32_t> Still_feasible(Expansion &e, const Cube &cube, const Cover &cover,
                                            const std::vector<uint32_t> &feasible, std::vector<char> &dropped)
{
    std::vector<uint32_t> still;
    for (uint32_t j : feasible) {
        if (Holds(cube, cover[j])) {
            dropped[j] = 1;
            continue;
        }
        const Cube grown = Supercube(cube, cover[j]);
        if (Is_implicant(e.p, grown, grown.outputs))
            still.push_back(j);
    }
    return still;
}

/* Of the cubes in feasible, the one whose holding leaves the most of the
 * others still feasible, and among those the one that grows the cube
 * least; its place in feasible. */
static size_t Best_to_hold(Expansion &e, const Cube &cube, const Cover &cover, const std::vector<uint32_t> &feasible)
{
    size_t best = 0;
    long best_left = -1;
    int best_growth = 0;
    for (size_t i = 0; i < feasible.size(); i++) {
        const Cube grown = Supercube(cube, cover[feasible[i]]);
        long left = 0;
        for (size_t k = 0; k < feasible.size(); k++) {
            if (k == i)
                continue;
            const Cube both = Supercube(grown, cover[feasible[k]]);
            left += Is_implicant(e.p, both, both.outputs);
        }
        const int growth = Count_bits(cube.care & ~grown.care) + Count_bits(grown.outputs & ~cube.outputs);
        if (left > best_left || (left == best_left && growth < best_growth)) {
            best = i;
            best_left = left;
            best_growth = growth;
        }
    }
    return best;
}

/* Grow the cube at a place of a small cover to hold other cubes of it,
 * one at a time, each time the cube that leaves the most of the others
 * still within reach, and then into a prime; the cubes it comes to hold
 * are marked dropped. Without raise_outputs a cube holds only cubes of
 * its own outputs. */
static Cube Expand_to_hold(Expansion &e, const Cover &cover, uint32_t place, std::vector<char> &dropped)
{
    Cube cube = cover[place];
    std::vector<uint32_t> feasible;
    for (uint32_t j = 0; j < cover.size(); j++)
        if (j != place && !dropped[j] && (e.raise_outputs || (cover[j].outputs & ~cube.outputs) == 0))
            feasible.push_back(j);
    feasible = Still_feasible(e, cube, cover, feasible, dropped);
    while (!feasible.empty() && !Out_of_work(*e.p.counter)) {
        const size_t best = Best_to_hold(e, cube, cover, feasible);
        cube = Supercube(cube, cover[feasible[best]]);
        feasible.erase(feasible.begin() + static_cast<long>(best));
        feasible = Still_feasible(e, cube, cover, feasible, dropped);
    }
    cube = Expand_cube(e, cube);
    for (uint32_t j = 0; j < cover.size(); j++)
        if (j != place && !dropped[j] && Holds(cube, cover[j]))
            dropped[j] = 1;
    return cube;
}

static void Expand_small(Expansion &e, Cover &cover)
{
    std::vector<char> dropped(cover.size(), 0);
    for (uint32_t i = 0; i < cover.size(); i++) {
        if (dropped[i] || Out_of_work(*e.p.counter))
            continue;
        cover[i] = Expand_to_hold(e, cover, i, dropped);
        Mark_covered(e, cover[i]);
    }
    size_t kept = 0;
    for (size_t i = 0; i < cover.size(); i++)
        if (!dropped[i])
            cover[kept++] = cover[i];
    cover.resize(kept);
}

/* Expand the cubes of a sorted cover in turn, each against the cells the
 * cubes before it cover, dropping one they cover already; what is left
 * when the work runs out stays as it is. */
static void Expand_in_turn(Expansion &e, Cover &cover)
{
    size_t kept = 0;
    for (Cube cube : cover) {
        if (!Out_of_work(*e.p.counter)) {
            /* Where the cubes grown so far cover it, it need not grow. */
            cube.outputs = Outputs_uncovered(e, cube);
            if (cube.outputs == 0)
                continue;
            cube = Expand_cube(e, cube);
        }
        Mark_covered(e, cube);
        cover[kept++] = cube;
    }
    cover.resize(kept);
}

Cover Expand(const Problem &p, Cover cover, bool raise_outputs)
{
    Expansion e{p, raise_outputs, std::vector<uint64_t>(p.on.size(), 0), {}};
    Count_work(*p.counter, p.on.size() / 8 + 1);
    Sort_by_size(p, cover, true);
    if (cover.size() <= small_cover)
        Expand_small(e, cover);
    else
        Expand_in_turn(e, cover);
    return cover;
}

/* ---- the first cover ------------------------------------------------------ */

/* A prime grown from a cell not yet covered in an output: grown with
 * every output that the cell is not yet covered in, or with that output
 * alone, whichever covers more of what is not yet covered. */
static Cube Grow_from_cell(Expansion &e, uint32_t cell, int output)
{
    const Problem &p = e.p;
    uint64_t on = 0;
    for (int other = 0; other < p.outputs; other++)
        on |= (p.on[At(p, cell >> 6, other)] >> (cell & 63) & 1) << other;
    const Cube alone{p.all_inputs, cell, uint64_t{1} << output};
    const Cube all{p.all_inputs, cell, Outputs_uncovered(e, Cube{p.all_inputs, cell, on})};
    const Cube shared = Expand_cube(e, all);
    if (all.outputs == alone.outputs)
        return shared;
    const Cube single = Expand_cube(e, alone);
    return Fresh_cells(e, single) > Fresh_cells(e, shared) ? single : shared;
}

/* The cells in the ON-set of any output and not yet covered there. */
static size_t Cells_uncovered(Expansion &e)
{
    size_t count = 0;
    Scan_words(e.p, e.p.all_outputs, [&](uint32_t word) {
        uint64_t any = 0;
        for (int output = 0; output < e.p.outputs; output++) {
            const size_t at = At(e.p, word, output);
            any |= e.p.on[at] & ~e.covered[at];
        }
        count += static_cast<size_t>(Count_bits(any));
    });
    return count;
}

/* Add to a cover a minterm of each cell left uncovered in some output,
 * with those outputs. */
static void Add_cells_left(Expansion &e, Cover &cover)
{
    const Problem &p = e.p;
    Scan_words(p, p.all_outputs, [&](uint32_t word) {
        uint64_t any = 0;
        for (int output = 0; output < p.outputs; output++) {
            const size_t at = At(p, word, output);
            any |= p.on[at] & ~e.covered[at];
        }
        for (; any != 0; any &= any - 1) {
            const unsigned bit = Lowest_bit(any);
            uint64_t in = 0;
            for (int output = 0; output < p.outputs; output++) {
                const size_t at = At(p, word, output);
                in |= ((p.on[at] & ~e.covered[at]) >> bit & 1) << output;
            }
            cover.push_back(Cube{p.all_inputs, word << 6 | bit, in});
        }
    });
}

Cover First_cover(const Problem &p)
{
    Expansion e{p, true, std::vector<uint64_t>(p.on.size(), 0), {}};
    Count_work(*p.counter, p.on.size() / 8 + 1);
    /* More cubes than the minterms would be worse than the minterms: the
     * cover never grows beyond. */
    const size_t room = Cells_uncovered(e);
    /* Room for as many cubes as it may take, so that the cover is never
     * copied as it grows: only what it fills is ever touched. */
    Cover cover;
    cover.reserve(room);
    for (int output = 0; output < p.outputs && !Out_of_work(*p.counter); output++)
        for (uint32_t word = 0; word < p.words && !Out_of_work(*p.counter); word++) {
            const size_t at = At(p, word, output);
            for (uint64_t left = p.on[at] & ~e.covered[at]; left != 0 && !Out_of_work(*p.counter);
                 left = p.on[at] & ~e.covered[at]) {
                if (cover.size() >= room) {
                    cover.clear();
                    std::fill(e.covered.begin(), e.covered.end(), 0);
                    Add_cells_left(e, cover);
                    return cover;
                }
                const Cube cube = Grow_from_cell(e, word << 6 | Lowest_bit(left), output);
                Mark_covered(e, cube);
                cover.push_back(cube);
            }
        }
    /* What the work left uncovered: the minterms, unless there are too
     * many of them to add to the cubes, when the minterms alone serve. */
    if (cover.size() + Cells_uncovered(e) > room) {
        cover.clear();
        std::fill(e.covered.begin(), e.covered.end(), 0);
    }
    Add_cells_left(e, cover);
    cover.shrink_to_fit();
    return cover;
}

} // namespace minimiser
