/* The growing of cubes: the first cover of a minimisation, grown from the
 * cells of each output, and the expand step of the loop, which makes
 * each cube a prime implicant against the ON-sets; with them the counting
 * of work and the tests of a cube against the maps that every step uses.
 * Growing is greedy: the raise that reaches most cells not yet covered
 * first, and in a small cover the other cube whose holding leaves most
 * of the others within reach. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

constexpr uint64_t progress_interval = uint64_t{1} << 24; /* steps between two calls of progress */
constexpr size_t small_cover = 256; /* covers up to this many cubes are expanded cube against cube */

void Add_work(Minimisation &m, uint64_t steps)
{
    Minimiser_work &work = *m.work;
    work.done += steps;
    if (work.progress && work.done >= m.next_progress) {
        m.next_progress = work.done + progress_interval;
        work.progress(work.done, work.budget, work.context);
    }
}

bool Out_of_work(const Minimisation &m)
{
    return m.work->done >= m.limit;
}

/* The free inputs of a cube. */
static int Free_inputs(const Minimisation &m, const Product &cube)
{
    return Count_bits(~cube.care & m.all_inputs);
}

uint64_t Cells_in_word(const Minimisation &m, uint32_t care, uint32_t ones)
{
    return m.valid & Positions_in_word(care, ones);
}

bool Is_implicant(Minimisation &m, uint32_t care, uint32_t ones, uint64_t outputs)
{
    const uint64_t cells = Cells_in_word(m, care, ones);
    uint64_t steps = 0;
    const bool inside = Each_word(m, care, ones, [&](uint32_t word) {
        for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
            steps++;
            if ((cells & ~m.on[At(m, word, Lowest_bit(rest))]) != 0)
                return false;
        }
        return true;
    });
    Add_work(m, steps + 1);
    return inside;
}

/* ---- expand ------------------------------------------------------------- */

/* The outputs of a cube in which some of its cells are not yet among the
 * cells covered. */
static uint64_t Outputs_uncovered(Minimisation &m, const Product &cube)
{
    const uint64_t cells = Cells_in_word(m, cube.care, cube.ones);
    uint64_t uncovered = 0, steps = 1;
    for (uint64_t rest = cube.outputs; rest != 0; rest &= rest - 1) {
        const int output = Lowest_bit(rest);
        Each_word(m, cube.care, cube.ones, [&](uint32_t word) {
            steps++;
            if ((cells & ~m.scratch[At(m, word, output)]) == 0)
                return true;
            uncovered |= uint64_t{1} << output;
            return false;
        });
    }
    Add_work(m, steps);
    return uncovered;
}

void Add_reach(const Minimisation &m, const Product &cube, uint64_t *maps)
{
    const uint64_t cells = Cells_in_word(m, cube.care, cube.ones);
    Each_word(m, cube.care, cube.ones, [&](uint32_t word) {
        for (uint64_t rest = cube.outputs; rest != 0; rest &= rest - 1)
            maps[At(m, word, Lowest_bit(rest))] |= cells;
        return true;
    });
}

/* Add the cells of a cube, in its outputs, to the cells covered. */
static void Mark_covered(Minimisation &m, const Product &cube)
{
    Add_reach(m, cube, m.scratch.data());
    const uint64_t words = uint64_t{1} << Count_bits(~cube.care & m.high_inputs);
    Add_work(m, words * static_cast<uint64_t>(Count_bits(cube.outputs)) + 1);
}

/* Whether raising input b of a cube (its words and its cells in each)
 * keeps it in the ON-set of its outputs; if so fresh counts the cells it
 * then reaches in them that no cube expanded so far reaches. */
static bool Try_raise(Minimisation &m, const std::vector<uint32_t> &words, uint64_t cells, int b,
                      uint64_t outputs, long &fresh)
{
    const uint64_t mirror = b < 6 ? Mirror_in_word(cells, b) : cells;
    const uint32_t step = b < 6 ? 0 : 1u << (b - 6);
    uint64_t steps = 1;
    bool fits = true;
    for (size_t i = 0; i < words.size() && fits; i++)
        for (uint64_t rest = outputs; rest != 0 && fits; rest &= rest - 1) {
            steps++;
            fits = (mirror & ~m.on[At(m, words[i] ^ step, Lowest_bit(rest))]) == 0;
        }
    fresh = 0;
    for (size_t i = 0; i < words.size() && fits; i++)
        for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
            steps++;
            fresh += Count_bits(mirror & ~m.scratch[At(m, words[i] ^ step, Lowest_bit(rest))]);
        }
    Add_work(m, steps);
    return fits;
}

/* Raise input b of a cube whose words and cells in each are given. */
static void Raise_input(Product &cube, std::vector<uint32_t> &words, uint64_t &cells, int b)
{
    cube.care &= ~(1u << b);
    cube.ones &= cube.care;
    if (b < 6) {
        cells |= Mirror_in_word(cells, b);
        return;
    }
    const size_t count = words.size();
    for (size_t i = 0; i < count; i++)
        words.push_back(words[i] ^ 1u << (b - 6));
}

/* The outputs, beyond its own, in whose ON-set a cube lies. */
static uint64_t Outputs_to_add(Minimisation &m, const Product &cube, const std::vector<uint32_t> &words,
                               uint64_t cells)
{
    uint64_t addable = m.all_outputs & ~cube.outputs;
    uint64_t steps = 1;
    for (size_t i = 0; i < words.size() && addable != 0; i++)
        for (uint64_t rest = addable; rest != 0; rest &= rest - 1) {
            const int output = Lowest_bit(rest);
            steps++;
            if ((cells & ~m.on[At(m, words[i], output)]) != 0)
                addable &= ~(uint64_t{1} << output);
        }
    Add_work(m, steps);
    return addable;
}

/* Grow a cube into a prime: its inputs one at a time, the input whose
 * raise reaches most cells that no cube expanded so far reaches first,
 * and then every output it can take. */
static Product Expand_cube(Minimisation &m, Product cube)
{
    std::vector<uint32_t> &words = m.cube_words;
    words.clear();
    Each_word(m, cube.care, cube.ones, [&words](uint32_t word) {
        words.push_back(word);
        return true;
    });
    uint64_t cells = Cells_in_word(m, cube.care, cube.ones);
    /* A raise that does not fit a cube fits no larger cube either. */
    uint32_t fitting = cube.care;
    for (;;) {
        int best = -1;
        long best_fresh = -1;
        for (uint32_t rest = fitting; rest != 0; rest &= rest - 1) {
            const int b = Lowest_bit(rest);
            long fresh = 0;
            if (!Try_raise(m, words, cells, b, cube.outputs, fresh))
                fitting &= ~(1u << b);
            else if (fresh > best_fresh) {
                best = b;
                best_fresh = fresh;
            }
        }
        if (best < 0)
            break;
        fitting &= ~(1u << best);
        Raise_input(cube, words, cells, best);
    }
    if (m.raise_outputs)
        cube.outputs |= Outputs_to_add(m, cube, words, cells);
    return cube;
}

/* The size of a cube for the orders of the steps: its free inputs, then
 * its outputs; below 21 * 65. */
static uint32_t Size_of(const Minimisation &m, const Product &cube)
{
    return static_cast<uint32_t>(Free_inputs(m, cube) * 65 + Count_bits(cube.outputs));
}

/* Cubes of a size are sorted by their bits, so that the order depends on
 * nothing else and cubes near each other in the maps come together. For
 * the sort the size stands in the high bits of care, which no input
 * uses, so that cubes compare as plain numbers. */
void Sort_by_size(Minimisation &m, std::vector<Product> &cover, bool largest_first)
{
    constexpr uint32_t size_shift = 20, sizes = 21 * 65;
    Add_work(m, cover.size() / 4 + 1);
    if (std::is_sorted(cover.begin(), cover.end(), [&m, largest_first](const Product &a, const Product &b) {
            const uint32_t size_a = Size_of(m, a), size_b = Size_of(m, b);
            if (size_a != size_b)
                return largest_first ? size_a > size_b : size_a < size_b;
            if (a.care != b.care)
                return a.care < b.care;
            return a.ones != b.ones ? a.ones < b.ones : a.outputs < b.outputs;
        }))
        return;
    for (Product &cube : cover) {
        const uint32_t size = Size_of(m, cube);
        cube.care |= (largest_first ? sizes - 1 - size : size) << size_shift;
    }
    std::sort(cover.begin(), cover.end(), [](const Product &a, const Product &b) {
        if (a.care != b.care)
            return a.care < b.care;
        return a.ones != b.ones ? a.ones < b.ones : a.outputs < b.outputs;
    });
    for (Product &cube : cover)
        cube.care &= (uint32_t{1} << size_shift) - 1;
    uint64_t log = 1;
    while ((size_t{1} << log) < cover.size())
        log++;
    Add_work(m, cover.size() * log / 2 + 1);
}

void Drop_empty(std::vector<Product> &cover)
{
    cover.erase(std::remove_if(cover.begin(), cover.end(), [](const Product &cube) { return cube.outputs == 0; }),
                cover.end());
}

/* The smallest cube holding two cubes, with the outputs of both. */
static Product Supercube(const Product &a, const Product &b)
{
    const uint32_t care = a.care & b.care & ~(a.ones ^ b.ones);
    return Product{care, a.ones & care, a.outputs | b.outputs};
}

/* Whether cube a holds cube b, outputs included. */
static bool Holds(const Product &a, const Product &b)
{
    return (a.care & ~b.care) == 0 && ((a.ones ^ b.ones) & a.care) == 0 && (b.outputs & ~a.outputs) == 0;
}

/* Of the cubes at the places in feasible, those that the cube could be
 * grown to hold while it stays an implicant; those it holds already are
 * marked dropped instead. */
static std::vector<uint32_t> Still_feasible(Minimisation &m, const Product &cube, const std::vector<Product> &cover,
                                            const std::vector<uint32_t> &feasible, std::vector<char> &dropped)
{
    std::vector<uint32_t> still;
    for (uint32_t j : feasible) {
        if (Holds(cube, cover[j])) {
            dropped[j] = 1;
            continue;
        }
        const Product grown = Supercube(cube, cover[j]);
        if (Is_implicant(m, grown.care, grown.ones, grown.outputs))
            still.push_back(j);
    }
    return still;
}

/* Of the cubes in feasible, the one whose holding leaves the most of the
 * others still feasible, and among those the one that grows the cube
 * least; its place in feasible. */
static size_t Best_to_hold(Minimisation &m, const Product &cube, const std::vector<Product> &cover,
                           const std::vector<uint32_t> &feasible)
{
    size_t best = 0;
    long best_left = -1;
    int best_growth = 0;
    for (size_t i = 0; i < feasible.size(); i++) {
        const Product grown = Supercube(cube, cover[feasible[i]]);
        long left = 0;
        for (size_t k = 0; k < feasible.size(); k++) {
            if (k == i)
                continue;
            const Product both = Supercube(grown, cover[feasible[k]]);
            left += Is_implicant(m, both.care, both.ones, both.outputs);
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
 * are marked dropped. */
static Product Expand_to_hold(Minimisation &m, const std::vector<Product> &cover, uint32_t place,
                              std::vector<char> &dropped)
{
    Product cube = cover[place];
    std::vector<uint32_t> feasible;
    for (uint32_t j = 0; j < cover.size(); j++)
        if (j != place && !dropped[j])
            feasible.push_back(j);
    feasible = Still_feasible(m, cube, cover, feasible, dropped);
    while (!feasible.empty() && !Out_of_work(m)) {
        const size_t best = Best_to_hold(m, cube, cover, feasible);
        cube = Supercube(cube, cover[feasible[best]]);
        feasible.erase(feasible.begin() + static_cast<long>(best));
        feasible = Still_feasible(m, cube, cover, feasible, dropped);
    }
    cube = Expand_cube(m, cube);
    for (uint32_t j = 0; j < cover.size(); j++)
        if (j != place && !dropped[j] && Holds(cube, cover[j]))
            dropped[j] = 1;
    return cube;
}

/* Expand a cover small enough to weigh every cube against every other. */
static void Expand_small(Minimisation &m, std::vector<Product> &cover)
{
    std::vector<char> dropped(cover.size(), 0);
    for (uint32_t i = 0; i < cover.size(); i++) {
        if (dropped[i] || Out_of_work(m))
            continue;
        cover[i] = Expand_to_hold(m, cover, i, dropped);
        Mark_covered(m, cover[i]);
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
static void Expand_in_turn(Minimisation &m, std::vector<Product> &cover)
{
    size_t kept = 0;
    for (Product cube : cover) {
        if (!Out_of_work(m)) {
            /* Where the cubes grown so far cover it, it need not grow. */
            cube.outputs = Outputs_uncovered(m, cube);
            if (cube.outputs == 0)
                continue;
            cube = Expand_cube(m, cube);
        }
        Mark_covered(m, cube);
        cover[kept++] = cube;
    }
    cover.resize(kept);
}

void Expand(Minimisation &m, std::vector<Product> &cover)
{
    const size_t map_words = size_t{m.words} * static_cast<size_t>(m.outputs);
    Add_work(m, map_words / 8 + 1);
    Sort_by_size(m, cover, true);
    std::fill(m.scratch.begin(), m.scratch.begin() + static_cast<long>(map_words), 0);
    if (cover.size() <= small_cover)
        Expand_small(m, cover);
    else
        Expand_in_turn(m, cover);
}

/* Add to a cover a minterm of each cell that is in the ON-set of some of
 * outputs but not yet among the cells covered there, with those outputs:
 * what is left when the work runs out. */
static void Add_cells_left(Minimisation &m, uint64_t outputs, std::vector<Product> &cover)
{
    for (uint32_t word = 0; word < m.words; word++) {
        uint64_t any = 0;
        for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
            const size_t at = At(m, word, Lowest_bit(rest));
            any |= m.on[at] & ~m.scratch[at];
        }
        for (; any != 0; any &= any - 1) {
            const int bit = Lowest_bit(any);
            uint64_t in = 0;
            for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
                const int output = Lowest_bit(rest);
                const size_t at = At(m, word, output);
                in |= ((m.on[at] & ~m.scratch[at]) >> bit & 1) << output;
            }
            cover.push_back(Product{m.all_inputs, word << 6 | static_cast<uint32_t>(bit), in});
        }
    }
}

/* The cells of a cube, in its outputs, not yet among the cells covered. */
static long Fresh_cells(Minimisation &m, const Product &cube)
{
    const uint64_t cells = Cells_in_word(m, cube.care, cube.ones);
    long fresh = 0;
    uint64_t steps = 1;
    Each_word(m, cube.care, cube.ones, [&](uint32_t word) {
        for (uint64_t rest = cube.outputs; rest != 0; rest &= rest - 1) {
            steps++;
            fresh += Count_bits(cells & ~m.scratch[At(m, word, Lowest_bit(rest))]);
        }
        return true;
    });
    Add_work(m, steps);
    return fresh;
}

/* A prime grown from a cell not yet covered in an output: grown with
 * every output of outputs that the cell is not yet covered in, or with
 * that output alone, whichever covers more of what is not yet covered. */
static Product Grow_from_cell(Minimisation &m, uint32_t cell, int output, uint64_t outputs)
{
    uint64_t on = 0;
    for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
        const int other = Lowest_bit(rest);
        on |= (m.on[At(m, cell >> 6, other)] >> (cell & 63) & 1) << other;
    }
    const Product alone{m.all_inputs, cell, uint64_t{1} << output};
    const Product all{m.all_inputs, cell, Outputs_uncovered(m, Product{m.all_inputs, cell, on})};
    const Product shared = Expand_cube(m, all);
    if (all.outputs == alone.outputs)
        return shared;
    const Product single = Expand_cube(m, alone);
    return Fresh_cells(m, single) > Fresh_cells(m, shared) ? single : shared;
}

/* Grow a prime from each cell of the ON-set of an output that no cube
 * grown so far covers in it, in that output and others of outputs, until
 * the work runs out; returns false, the cover unfinished, when it would
 * need more than room cubes. */
static bool Grow_from_output(Minimisation &m, int output, uint64_t outputs, size_t room,
                             std::vector<Product> &cover)
{
    for (uint32_t word = 0; word < m.words; word++) {
        const size_t at = At(m, word, output);
        for (uint64_t left = m.on[at] & ~m.scratch[at]; left != 0; left = m.on[at] & ~m.scratch[at]) {
            if (Out_of_work(m))
                return true;
            if (cover.size() >= room)
                return false;
            const uint32_t cell = word << 6 | static_cast<uint32_t>(Lowest_bit(left));
            const Product cube = Grow_from_cell(m, cell, output, outputs);
            Mark_covered(m, cube);
            if (cover.size() == cover.capacity())
                cover.reserve(std::min(room, std::max<size_t>(64, 2 * cover.capacity())));
            cover.push_back(cube);
        }
    }
    Add_work(m, m.words / 4 + 1);
    return true;
}

/* The cells in the ON-set of any of outputs and not yet among the cells
 * covered there. */
static size_t Cells_uncovered(Minimisation &m, uint64_t outputs)
{
    size_t count = 0;
    for (uint32_t word = 0; word < m.words; word++) {
        uint64_t any = 0;
        for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
            const size_t at = At(m, word, Lowest_bit(rest));
            any |= m.on[at] & ~m.scratch[at];
        }
        count += static_cast<size_t>(Count_bits(any));
    }
    Add_work(m, m.words * static_cast<uint64_t>(Count_bits(outputs)) / 8 + 1);
    return count;
}

void Grow_from_cells(Minimisation &m, std::vector<Product> &cover, uint64_t outputs)
{
    const size_t map_words = size_t{m.words} * static_cast<size_t>(m.outputs);
    Add_work(m, map_words / 8 + 1);
    std::fill(m.scratch.begin(), m.scratch.begin() + static_cast<long>(map_words), 0);
    /* More cubes than the minterms would be worse than the minterms: the
     * cover has room for them and never grows beyond. */
    const size_t room = std::max(Cells_uncovered(m, outputs), cover.size());
    /* The seeds first, the largest first, each one the seeds before it
     * cover dropped. */
    Sort_by_size(m, cover, true);
    Expand_in_turn(m, cover);
    /* Each output is passed over only when it is done, so that whatever
     * work is left, every cell of the outputs not passed over is covered
     * at the end. */
    uint64_t left = outputs;
    while (left != 0 && !Out_of_work(m)) {
        if (!Grow_from_output(m, Lowest_bit(left), outputs, room, cover)) {
            cover.clear();
            std::fill(m.scratch.begin(), m.scratch.begin() + static_cast<long>(map_words), 0);
            left = outputs;
            break;
        }
        if (!Out_of_work(m))
            left &= left - 1;
    }
    if (left != 0 && cover.size() + Cells_uncovered(m, left) > room) {
        cover.clear();
        std::fill(m.scratch.begin(), m.scratch.begin() + static_cast<long>(map_words), 0);
        left = outputs;
    }
    if (left != 0) {
        cover.reserve(cover.size() + Cells_uncovered(m, left));
        Add_cells_left(m, left, cover);
    }
}

} // namespace minimiser
