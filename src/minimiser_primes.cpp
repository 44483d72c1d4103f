/* Every prime of a problem, for the exact choice among them. The primes
 * of a function are those of the AND of its halves across its highest
 * input, with that input free, and the primes of each half that the other
 * half does not hold in all their outputs, with the input fixed to that
 * half: a prime with the input fixed can be raised across it exactly
 * when the other half holds it. So the primes are found by splitting the
 * maps in halves down to single cells, a half and the AND of both at
 * each step; a function that is constant in every output ends it, and
 * halves that are equal, or one within the other, spare a split. A
 * function of many cells and little structure has more primes than are
 * worth the choice: the search gives up past a number of them or of
 * steps. */
#include "minimiser_steps.h"

namespace minimiser {

namespace {

constexpr uint64_t primes_share = 4; /* the search takes at most this part of the work left */

/* The search for the primes of a problem. */
struct Prime_search {
    const Problem &p;
    size_t primes_max;
    uint64_t limit = 0;                         /* the work at which it gives up */
    bool failed = false;
    std::vector<std::vector<uint64_t>> scratch{}; /* of a function of each number of inputs: its halves and their AND */
};

/* The shape of the maps of a function of some of the problem's inputs:
 * its words, the inputs that pick one, and the cells of a word. */
struct Shape {
    uint32_t words;
    uint32_t high_inputs;
    uint64_t valid;
};

} // namespace

static Shape Shape_of(int inputs)
{
    if (inputs >= 6)
        return Shape{uint32_t{1} << (inputs - 6), ((uint32_t{1} << inputs) - 1) & ~uint32_t{63}, ~uint64_t{0}};
    return Shape{1, 0, Low_bits(1 << inputs)};
}

/* The outputs of outputs whose maps, of a function of so many inputs,
 * hold a cube. */
static uint64_t Outputs_held(Prime_search &s, const uint64_t *maps, int inputs, const Cube &cube, uint64_t outputs)
{
    const Shape shape = Shape_of(inputs);
    const size_t m = static_cast<size_t>(s.p.outputs);
    const uint64_t cells = shape.valid & Positions_in_word(cube.care, cube.ones);
    uint64_t steps = 1;
    Each_word(shape.high_inputs, cube, [&](uint32_t word) {
        for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
            steps++;
            const int output = static_cast<int>(Lowest_bit(rest));
            if ((cells & ~maps[word * m + static_cast<size_t>(output)]) != 0)
                outputs &= ~(uint64_t{1} << output);
        }
        return outputs != 0;
    });
    Count_work(*s.p.counter, steps);
    return outputs;
}

/* Of the primes from first on of one half, those that the other half
 * (other) does not hold in all their outputs, each with the split input
 * fixed to its half. */
static void Keep_unheld(Prime_search &s, Cover &out, size_t first, const uint64_t *other, int inputs, int split,
                        uint32_t half)
{
    size_t kept = first;
    for (size_t i = first; i < out.size() && !s.failed; i++) {
        if (s.p.counter->work->done >= s.limit)
            s.failed = true;
        Cube cube = out[i];
        if (Outputs_held(s, other, inputs, cube, cube.outputs) == cube.outputs)
            continue;
        cube.care |= 1u << split;
        cube.ones |= half << split;
        out[kept++] = cube;
    }
    out.resize(kept);
}

static void Primes_of(Prime_search &s, const uint64_t *maps, int inputs, Cover &out);

/* The primes of a function split across its highest input: low and high
 * are its halves' maps, of inputs - 1 inputs each, and both room for
 * their AND. */
static void Split(Prime_search &s, const uint64_t *low, const uint64_t *high, uint64_t *both, int inputs, Cover &out)
{
    const int half_inputs = inputs - 1;
    const size_t count = size_t{Shape_of(half_inputs).words} * static_cast<size_t>(s.p.outputs);
    bool same = true, low_within = true, high_within = true;
    for (size_t i = 0; i < count; i++) {
        same &= low[i] == high[i];
        low_within &= (low[i] & ~high[i]) == 0;
        high_within &= (high[i] & ~low[i]) == 0;
    }
    Count_work(*s.p.counter, count / 4 + 1);
    if (same) {
        Primes_of(s, low, half_inputs, out);
        return;
    }
    /* Where one half is within the other, the AND is that half: its
     * primes are the AND's, and none of them is left with the input
     * fixed. */
    if (low_within || high_within) {
        Primes_of(s, low_within ? low : high, half_inputs, out);
        const size_t first = out.size();
        Primes_of(s, low_within ? high : low, half_inputs, out);
        Keep_unheld(s, out, first, low_within ? low : high, half_inputs, half_inputs, low_within ? 1 : 0);
        return;
    }
    for (size_t i = 0; i < count; i++)
        both[i] = low[i] & high[i];
    Count_work(*s.p.counter, count / 4 + 1);
    Primes_of(s, both, half_inputs, out);
    const size_t low_first = out.size();
    Primes_of(s, low, half_inputs, out);
    Keep_unheld(s, out, low_first, high, half_inputs, half_inputs, 0);
    const size_t high_first = out.size();
    Primes_of(s, high, half_inputs, out);
    Keep_unheld(s, out, high_first, low, half_inputs, half_inputs, 1);
}

/* Add to out the primes of a function of so many inputs (the problem's
 * lowest), given by its maps laid out as the problem's; sets failed, and
 * stops, when they are too many or the work runs out. */
static void Primes_of(Prime_search &s, const uint64_t *maps, int inputs, Cover &out)
{
    if (s.failed)
        return;
    if (out.size() > s.primes_max || s.p.counter->work->done >= s.limit) {
        s.failed = true;
        return;
    }
    const Shape shape = Shape_of(inputs);
    const int m = s.p.outputs;
    uint64_t some = 0, all = s.p.all_outputs;
    for (uint32_t word = 0; word < shape.words; word++)
        for (int output = 0; output < m; output++) {
            const uint64_t cells = maps[size_t{word} * static_cast<size_t>(m) + static_cast<size_t>(output)] & shape.valid;
            if (cells != 0)
                some |= uint64_t{1} << output;
            if (cells != shape.valid)
                all &= ~(uint64_t{1} << output);
        }
    Count_work(*s.p.counter, uint64_t{shape.words} * static_cast<uint64_t>(m) / 4 + 1);
    if (some == 0)
        return;
    /* Constant in every output: the whole function is the one prime. */
    if (some == all) {
        out.push_back(Cube{0, 0, all});
        return;
    }
    std::vector<uint64_t> &room = s.scratch[static_cast<size_t>(inputs)];
    if (inputs > 6) {
        const size_t half = size_t{shape.words / 2} * static_cast<size_t>(m);
        room.resize(half);
        Split(s, maps, maps + half, room.data(), inputs, out);
        return;
    }
    /* Within a word: each half of the cells moved to the low end. */
    const int shift = 1 << (inputs - 1);
    const uint64_t low_cells = Low_bits(shift);
    const size_t count = static_cast<size_t>(m);
    room.resize(3 * count);
    for (size_t output = 0; output < count; output++) {
        room[output] = maps[output] & low_cells;
        room[count + output] = maps[output] >> shift & low_cells;
    }
    Split(s, room.data(), room.data() + count, room.data() + 2 * count, inputs, out);
}

Cover Primes(const Problem &p, size_t primes_max)
{
    Prime_search s{p, primes_max};
    s.limit = p.counter->work->done + Work_left(*p.counter) / primes_share;
    s.scratch.resize(static_cast<size_t>(p.inputs) + 1);
    Cover primes;
    Primes_of(s, p.on.data(), p.inputs, primes);
    if (s.failed)
        return {};
    return primes;
}

} // namespace minimiser
