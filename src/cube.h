/* The one cube of the program, as the PLA format has it: an input part,
 * the inputs it fixes and their values, and an output part, the outputs
 * it belongs to. The lines of /D's priority list, the covers of the
 * minimiser and the cubes of a PLA file are all cubes; so is a sum of
 * products. With it, the words of 64 cells a cube reaches in a map of
 * cells, and the one grower that raises a cube's inputs one at a time. */
#ifndef ZORBEL_CUBE_H
#define ZORBEL_CUBE_H

#include "digits.h"

#include <cstdint>
#include <vector>

/* A cube: input i is fixed where bit i of care is set, at the value of
 * bit i of ones (ones is within care), and free elsewhere; output j is
 * in the output part where bit j of outputs is set. Input 0 is the lowest
 * address bit (or variable), output 0 the lowest data bit. */
struct Cube {
    uint32_t care = 0;    /* the inputs it fixes */
    uint32_t ones = 0;    /* their values, within care */
    uint64_t outputs = 0; /* the outputs it belongs to */
};

/* Whether cube a holds cube b, outputs included. */
inline bool Holds(const Cube &a, const Cube &b)
{
    return (a.care & ~b.care) == 0 && ((a.ones ^ b.ones) & a.care) == 0 && (b.outputs & ~a.outputs) == 0;
}

/* The smallest cube holding two cubes, with the outputs of both. */
inline Cube Supercube(const Cube &a, const Cube &b)
{
    const uint32_t care = a.care & b.care & ~(a.ones ^ b.ones);
    return Cube{care, a.ones & care, a.outputs | b.outputs};
}

/* Call visit(word) for each word of 64 cells that a cube reaches in a
 * map whose inputs from 6 up are high_inputs, while it returns true;
 * returns whether it always did. A cube's cells are the same in each of
 * its words (Positions_in_word of its low six inputs). */
template <class Visit>
bool Each_word(uint32_t high_inputs, const Cube &cube, Visit visit)
{
    const uint32_t free_high = ~cube.care & high_inputs, base = cube.ones & cube.care & high_inputs;
    uint32_t subset = 0;
    do {
        if (!visit((base | subset) >> 6))
            return false;
        subset = (subset - free_high) & free_high;
    } while (subset != 0);
    return true;
}

/* The input part of a cube in one word, for the lists of cubes without
 * outputs that hold very many of them: care in the high half, ones in the
 * low. */
inline uint64_t Inputs_packed(const Cube &cube)
{
    return uint64_t{cube.care} << 32 | cube.ones;
}

inline Cube Inputs_unpacked(uint64_t inputs)
{
    return Cube{static_cast<uint32_t>(inputs >> 32), static_cast<uint32_t>(inputs), 0};
}

/* Cubes of up to 20 inputs held packed, for a view that holds very many
 * at once: five bytes of inputs (care in the low 20 bits, ones in the
 * next 20), then as many bytes of outputs as the outputs need, the lowest
 * first. */
struct Packed_cubes {
    size_t output_bytes = 0;
    std::vector<uint8_t> bytes;
};

inline size_t Cube_bytes(const Packed_cubes &cubes)
{
    return 5 + cubes.output_bytes;
}

inline size_t Count_of(const Packed_cubes &cubes)
{
    return cubes.bytes.size() / Cube_bytes(cubes);
}

inline void Add_cube(Packed_cubes &cubes, const Cube &cube)
{
    const uint64_t inputs = uint64_t{cube.care & 0xFFFFF} | uint64_t{cube.ones & 0xFFFFF} << 20;
    for (size_t i = 0; i < 5; i++)
        cubes.bytes.push_back(static_cast<uint8_t>(inputs >> (8 * i)));
    for (size_t i = 0; i < cubes.output_bytes; i++)
        cubes.bytes.push_back(static_cast<uint8_t>(cube.outputs >> (8 * i)));
}

inline Cube Cube_at(const Packed_cubes &cubes, size_t place)
{
    const uint8_t *at = &cubes.bytes[place * Cube_bytes(cubes)];
    uint64_t inputs = 0, outputs = 0;
    for (size_t i = 0; i < 5; i++)
        inputs |= uint64_t{at[i]} << (8 * i);
    for (size_t i = 0; i < cubes.output_bytes; i++)
        outputs |= uint64_t{at[5 + i]} << (8 * i);
    return Cube{static_cast<uint32_t>(inputs & 0xFFFFF), static_cast<uint32_t>(inputs >> 20 & 0xFFFFF), outputs};
}

/* What a grower keeps of a cube as it raises its inputs: the words it
 * reaches and its cells within each. */
struct Cube_words {
    std::vector<uint32_t> words;
    uint64_t cells = 0;
};

/* Set reach to the words and cells of a cube; valid is the cells of a
 * word that exist (all but in a map of fewer than 64 cells). */
inline void Reach_of(const Cube &cube, uint32_t high_inputs, uint64_t valid, Cube_words &reach)
{
    reach.words.clear();
    Each_word(high_inputs, cube, [&reach](uint32_t word) {
        reach.words.push_back(word);
        return true;
    });
    reach.cells = valid & Positions_in_word(cube.care, cube.ones);
}

/* A raise weighed by a grower. */
struct Raise {
    bool fits = false;  /* the cube stays where it may: if not, no larger cube fits either */
    bool wanted = false; /* it fits, and the grower may take it */
    long gain[3] = {};  /* how much it gains, compared in turn, the larger the better */
};

inline bool Gains_more(const Raise &a, const Raise &b)
{
    for (int i = 0; i < 3; i++)
        if (a.gain[i] != b.gain[i])
            return a.gain[i] > b.gain[i];
    return false;
}

/* The one grower: raise a cube one input at a time, each time the input
 * of candidates whose raise weighs most, the lowest among equals, until
 * no raise is wanted. reach holds the cube's words and cells, and is kept
 * so. weigh(b, mirror, step) weighs the raise of input b: the cells the
 * raised cube gains are mirror in each word of reach with step xored in.
 * With drop_misfits an input whose raise does not fit is not weighed
 * again, since it fits no larger cube either. */
template <class Weigh>
Cube Grow_cube(Cube cube, uint32_t candidates, bool drop_misfits, Cube_words &reach, Weigh weigh)
{
    uint32_t weighed = cube.care & candidates;
    for (;;) {
        int best = -1;
        Raise best_raise;
        for (uint32_t rest = weighed & cube.care; rest != 0; rest &= rest - 1) {
            const int b = static_cast<int>(Lowest_bit(rest));
            /* Across a low input the mirror is in the same words, across a
             * high one in other words at the same places. */
            const uint64_t mirror = b < 6 ? Mirror_in_word(reach.cells, b) : reach.cells;
            const uint32_t step = b < 6 ? 0 : 1u << (b - 6);
            const Raise raise = weigh(b, mirror, step);
            if (!raise.fits && drop_misfits)
                weighed &= ~(1u << b);
            if (raise.wanted && (best < 0 || Gains_more(raise, best_raise))) {
                best = b;
                best_raise = raise;
            }
        }
        if (best < 0)
            return cube;
        cube.care &= ~(1u << best);
        cube.ones &= cube.care;
        if (best < 6) {
            reach.cells |= Mirror_in_word(reach.cells, best);
        } else {
            const size_t count = reach.words.size();
            for (size_t i = 0; i < count; i++)
                reach.words.push_back(reach.words[i] ^ 1u << (best - 6));
        }
    }
}

#endif
