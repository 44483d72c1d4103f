/* The state of one minimisation and the steps that work on it, shared by
 * the files of the minimiser and by nothing else: minimiser.cpp sets a
 * minimisation up from a table and runs the loop; minimiser_steps.cpp
 * grows and expands cubes; minimiser_counts.cpp counts the cubes that
 * reach each cell, for irredundant and reduce; minimiser_choice.cpp
 * chooses the fewest of the primes met. A cube's cells are the same in
 * each word of 64 cells it reaches, so a test of a cube is a scan of its
 * words, and work is counted a step for each word of one output. */
#ifndef ZORBEL_MINIMISER_STEPS_H
#define ZORBEL_MINIMISER_STEPS_H

#include "digits.h"
#include "minimiser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace minimiser {

constexpr size_t pool_max = 256;       /* primes weighed at most by the choice among them */
constexpr int lattice_inputs_max = 10; /* problems of up to so many inputs have every prime weighed */

/* One minimisation of the outputs of a problem, a cube's outputs field
 * holding bit j for output j of the problem. scratch is shared by the
 * steps, which never need both at once: expand keeps in it the cells its
 * cubes so far reach, laid out as on; irredundant and reduce keep in it
 * counts of the cubes that reach each cell in the outputs of a group, as
 * eight bit planes of each word, so that 64 cells are counted at once. */
struct Minimisation {
    int inputs = 0;
    int outputs = 0;               /* 1 for a single output */
    uint32_t words = 1;            /* words of 64 cells in each map */
    uint32_t all_inputs = 0;       /* a bit for each input */
    uint32_t high_inputs = 0;      /* the inputs from 6 up, which pick a word */
    uint64_t valid = 0;            /* the cells of a word that exist: all but with fewer than 6 inputs */
    uint64_t all_outputs = 0;      /* a bit for each output */
    int group = 1;                 /* outputs counted at once, as memory allows */
    int group_first = 0;           /* the outputs counted now: group_first on, */
    int group_count = 0;           /* so many of them */
    bool raise_outputs = true;     /* expand adds outputs to a cube, not only inputs */
    std::vector<uint64_t> on;      /* words * outputs: the ON-set of each output, a word's together */
    std::vector<uint64_t> scratch; /* the covered map of expand or the counts */
    std::vector<uint32_t> cube_words; /* the words of the cube being expanded */
    Minimiser_work *work = nullptr;
    uint64_t limit = 0;            /* the work after which it stops improving */
    uint64_t next_progress = 0;
};

/* Whether two cubes are the same, outputs included. */
inline bool Same_cube(const Product &a, const Product &b)
{
    return a.care == b.care && a.ones == b.ones && a.outputs == b.outputs;
}

/* The place in on (or the covered map) of an output at a word of cells. */
inline size_t At(const Minimisation &m, uint32_t word, int output)
{
    return static_cast<size_t>(word) * static_cast<size_t>(m.outputs) + static_cast<size_t>(output);
}

/* Call visit(word) for each word a cube reaches while it returns true;
 * returns whether it always did. */
template <class Visit>
bool Each_word(const Minimisation &m, uint32_t care, uint32_t ones, Visit visit)
{
    const uint32_t free_high = ~care & m.high_inputs, base = ones & care & m.high_inputs;
    uint32_t subset = 0;
    do {
        if (!visit((base | subset) >> 6))
            return false;
        subset = (subset - free_high) & free_high;
    } while (subset != 0);
    return true;
}

/* ---- minimiser_steps.cpp ------------------------------------------------ */

/* Count steps of work, and call the progress function now and then. */
void Add_work(Minimisation &m, uint64_t steps);

/* Whether the work has reached the limit: from there on nothing is
 * improved, and what is left is taken as it stands. */
bool Out_of_work(const Minimisation &m);

/* The cells of a cube within each word it reaches. */
uint64_t Cells_in_word(const Minimisation &m, uint32_t care, uint32_t ones);

/* Add the cells of a cube, in its outputs, into maps laid out as on. */
void Add_reach(const Minimisation &m, const Product &cube, uint64_t *maps);

/* Whether a cube lies in the ON-set of every output in outputs. */
bool Is_implicant(Minimisation &m, uint32_t care, uint32_t ones, uint64_t outputs);

/* Sort a cover by size (free inputs, then outputs), the largest or the
 * smallest first, and cubes of a size by their bits. */
void Sort_by_size(Minimisation &m, std::vector<Product> &cover, bool largest_first);

/* Take out of a cover the cubes left with no outputs. */
void Drop_empty(std::vector<Product> &cover);

/* A first cover: the cubes in cover (implicants, such as seeds) expanded,
 * then for each output in outputs a prime grown from each cell of its
 * ON-set that no cube so far covers in it. Never more cubes than the
 * minterms: when it would need more, or the work runs out, the cells
 * left become minterms with the outputs they are left in. */
void Grow_from_cells(Minimisation &m, std::vector<Product> &cover, uint64_t outputs);

/* Make every cube of the cover a prime, the largest cubes first, each
 * grown so that it reaches as much as it can of what the cubes after it
 * reach (in a small cover, so that it holds as many of them as it can);
 * drops the cubes that those grown before them cover. */
void Expand(Minimisation &m, std::vector<Product> &cover);

/* ---- minimiser_counts.cpp ----------------------------------------------- */

/* Drop the cubes (or, beyond one group of outputs, the outputs of cubes)
 * that the other cubes cover, the smallest first; leaves the cover in
 * that order. */
void Irredundant(Minimisation &m, std::vector<Product> &cover);

/* Take out of each cube, the smallest first, the outputs in which the
 * other cubes cover it, and drop the cubes left with none: fewer
 * connections in a PLA, never more products. */
void Lower_outputs(Minimisation &m, std::vector<Product> &cover);

/* Shrink each cube, one after the other, to the smallest cube of the
 * cells that no other cube reaches, and drop it from the outputs in
 * which it has none; the largest cubes first, and the cover left in that
 * order. */
void Reduce(Minimisation &m, std::vector<Product> &cover);

/* Each cube shrunk on its own against the whole cover, as Reduce would
 * shrink it first, in its place; one that the others cover has no
 * outputs. */
std::vector<Product> Reduced_alone(Minimisation &m, const std::vector<Product> &cover);

/* ---- minimiser_choice.cpp ----------------------------------------------- */

/* Every multi-output prime of a problem of up to lattice_inputs_max
 * inputs: a cube with every output whose ON-set holds it, from which no
 * input can be raised without losing an output; none if there are more
 * than limit, or more inputs. */
std::vector<Product> All_primes(Minimisation &m, size_t limit);

/* Add to primes, up to primes_max of them, the primes that hold a cube
 * and are not there yet, found by raising its inputs and outputs every
 * way. */
void Add_primes_holding(Minimisation &m, const Product &cube, std::vector<Product> &primes, size_t primes_max);

/* The fewest cubes of a pool of implicants that cover every cell of
 * every output, if fewer than to_beat are found within the work allowed;
 * otherwise none. */
std::vector<Product> Fewest_of_pool(Minimisation &m, const std::vector<Product> &pool, size_t to_beat);

} // namespace minimiser

#endif
