/* Windows: a cover of a problem of too many inputs for all its primes,
 * improved a window at a time. A window is the cells where some inputs,
 * the outer ones, have given values; the function there is one of the
 * other inputs alone, small enough for all its primes. The cubes of the
 * cover that lie in the window (every outer input fixed to the window's
 * value) are replaced by the essential primes of the window and the
 * fewest others, the cells that the cubes reaching out of the window
 * cover there counted as covered, where those are fewer. Each pass takes
 * other outer inputs, so that other cubes lie in the windows, until a
 * pass gains nothing or the work runs out. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

namespace {

constexpr int passes_max = 12;      /* passes over the windows at most */
constexpr size_t window_primes_max = size_t{1} << 14; /* primes of a window beyond which it is passed over */

/* One pass: the outer inputs, and how a cube of the window maps to one of
 * the problem. */
struct Pass {
    uint32_t outer = 0;           /* the outer inputs */
    int inner[window_inputs] = {}; /* the problem's input of each input of a window */
    Bit_spread spread = {};       /* a cell of a window to the inner bits of the problem's cell */
};

} // namespace

/* The outer inputs of a pass: all but window_inputs of them, a different
 * draw for each pass, the same for a problem every time. */
static uint32_t Outer_inputs(const Problem &p, int pass)
{
    uint32_t state = 2654435761u * static_cast<uint32_t>(pass + 1) + static_cast<uint32_t>(p.inputs);
    uint32_t outer = 0;
    for (int count = 0; count < p.inputs - window_inputs;) {
        state = state * 1103515245u + 12345u;
        const uint32_t bit = uint32_t{1} << (state >> 16) % static_cast<uint32_t>(p.inputs);
        if (!(outer & bit)) {
            outer |= bit;
            count++;
        }
    }
    return outer;
}

static Pass Pass_of(const Problem &p, int number)
{
    Pass pass;
    pass.outer = Outer_inputs(p, number);
    uint32_t bits_of[window_inputs] = {};
    int k = 0;
    for (int b = 0; b < p.inputs; b++)
        if (!(pass.outer >> b & 1)) {
            pass.inner[k] = b;
            bits_of[k++] = 1u << b;
        }
    Make_bit_spread(pass.spread, bits_of, window_inputs);
    return pass;
}

/* A cube of the problem as a cube of a window: its inner inputs. */
static Cube In_window(const Pass &pass, const Cube &cube)
{
    Cube inside{0, 0, cube.outputs};
    for (int k = 0; k < window_inputs; k++) {
        inside.care |= (cube.care >> pass.inner[k] & 1) << k;
        inside.ones |= (cube.ones >> pass.inner[k] & 1) << k;
    }
    return inside;
}

/* A cube of a window as a cube of the problem, every outer input fixed to
 * the window's value. */
static Cube Out_of_window(const Pass &pass, uint32_t value, const Cube &inside)
{
    return Cube{pass.outer | Spread(pass.spread, inside.care), value | Spread(pass.spread, inside.ones),
                inside.outputs};
}

/* The function of a window: the problem's ON-sets at its cells. */
static void Fill_window(const Problem &p, const Pass &pass, uint32_t value, Problem &window)
{
    Set_shape(window, window_inputs, p.outputs);
    for (uint32_t cell = 0; cell < (uint32_t{1} << window_inputs); cell++) {
        const uint32_t at = value | Spread(pass.spread, cell);
        for (int output = 0; output < p.outputs; output++)
            if (p.on[At(p, at >> 6, output)] >> (at & 63) & 1)
                window.on[At(window, cell >> 6, output)] |= uint64_t{1} << (cell & 63);
    }
    Count_work(*p.counter, (uint64_t{1} << window_inputs) * static_cast<uint64_t>(p.outputs) / 8 + 1);
}

/* The cells of a word that are in a window. */
static uint64_t In_window_cells(const Problem &p, const Pass &pass, uint32_t value, uint32_t word)
{
    if (((word << 6 ^ value) & pass.outer & ~uint32_t{63}) != 0)
        return 0;
    return p.valid & Positions_in_word(pass.outer & 63, value & 63);
}

/* Whether the cubes counted reach every cell of a cube outside a window. */
static bool Reached_outside(const Problem &p, Counts &counts, const Pass &pass, uint32_t value, const Cube &cube)
{
    return Scan(p, cube, cube.outputs, [&](uint32_t word, int output, uint64_t cells) {
        const uint64_t outside = cells & ~In_window_cells(p, pass, value, word);
        return (outside & ~Reached_cells(p, counts, word, output)) == 0;
    });
}

/* Improve the cubes of one window of a pass, counted in counts, which are
 * kept so. Returns the cubes saved. */
static size_t Improve_window(const Problem &p, const Pass &pass, uint32_t value, Counts &counts, Cover &cover)
{
    /* The cubes that reach the window: those in it, and those reaching out
     * of it; of these, the ones whose cells outside are all covered by
     * cubes that do not reach the window may go too, and the others stay
     * and cover what they reach of it. */
    std::vector<size_t> in, out;
    for (size_t i = 0; i < cover.size(); i++) {
        const Cube &cube = cover[i];
        if (((cube.ones ^ value) & cube.care & pass.outer) != 0)
            continue;
        ((cube.care & pass.outer) == pass.outer ? in : out).push_back(i);
    }
    Count_work(*p.counter, cover.size() / 8 + 1);
    if (in.size() + out.size() < 2)
        return 0;
    Problem window;
    window.counter = p.counter;
    Fill_window(p, pass, value, window);
    std::vector<uint64_t> covered(window.on.size(), 0);
    for (size_t i : out)
        Count_cube(p, counts, cover[i], cover[i].outputs, false);
    std::vector<size_t> staying;
    for (size_t i : out) {
        if (Reached_outside(p, counts, pass, value, cover[i])) {
            in.push_back(i);
        } else {
            staying.push_back(i);
            Add_reach(window, In_window(pass, cover[i]), covered.data());
        }
    }
    for (size_t i : out)
        Count_cube(p, counts, cover[i], cover[i].outputs, true);
    if (in.size() < 2)
        return 0;
    Cover primes = Primes(window, window_primes_max);
    Cover chosen;
    bool proven = false;
    if (primes.empty() || !Choose_among(window, std::move(primes), std::move(covered), chosen, proven) ||
        chosen.size() >= in.size())
        return 0;
    for (size_t i : in) {
        Count_cube(p, counts, cover[i], cover[i].outputs, false);
        cover[i].outputs = 0;
    }
    for (size_t k = 0; k < chosen.size(); k++) {
        cover[in[k]] = Out_of_window(pass, value, chosen[k]);
        Count_cube(p, counts, cover[in[k]], cover[in[k]].outputs, true);
    }
    return in.size() - chosen.size();
}

Cover Improve_by_windows(const Problem &p, Cover cover)
{
    if (p.inputs <= window_inputs || Out_of_work(*p.counter))
        return cover;
    /* Whether another cube reaches a cell is all the windows ask of the
     * counts: four planes do, and take half the memory. */
    Counts counts = Counts_for(p, 4);
    if (counts.group < p.outputs)
        return cover;
    Start_counts(p, counts, 0);
    for (const Cube &cube : cover)
        Count_cube(p, counts, cube, cube.outputs, true);
    for (int number = 0; number < passes_max && !Out_of_work(*p.counter); number++) {
        const Pass pass = Pass_of(p, number);
        size_t saved = 0;
        /* Each value of the outer inputs, spread over their places. */
        uint32_t value = 0;
        do {
            saved += Improve_window(p, pass, value, counts, cover);
            Drop_empty(cover);
            value = (value - pass.outer) & pass.outer;
        } while (value != 0 && !Out_of_work(*p.counter));
        if (saved == 0)
            break;
    }
    return cover;
}

} // namespace minimiser
