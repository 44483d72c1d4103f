/* The choice among the primes that a small minimisation has met: the
 * fewest cubes of a pool that still cover every cell of every output,
 * which an irredundant step that drops one cube at a time may miss; and
 * the primes that go into the pool beyond those the loop grew: every
 * prime, for a problem of few inputs, and otherwise every prime that
 * holds what a cube alone covers.
 *
 * The cells fall into kinds by the set of pool cubes that reach them, a
 * row of bits for each kind; a row that holds another is dropped, since
 * a choice that meets the smaller one meets it too. The rows left are
 * covered by branch and bound: the row with fewest cubes first, each of
 * its cubes tried in turn and then left out of the rest of the search,
 * and a branch cut when the rows that share no cube, each of which needs
 * a cube of its own, show that it cannot beat the best choice so far. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

namespace {

constexpr size_t rows_max = 8192;    /* kinds of cells beyond which the choice is not tried */
constexpr uint64_t choice_share = 4; /* the choice takes at most this part of the work left */
constexpr size_t states_max = 512;   /* cubes looked at in search of the primes that hold one cube */

/* A set of pool cubes, a bit a cube. */
struct Row {
    uint64_t bits[pool_max / 64];
};

/* The search for the fewest cubes that meet every row. */
struct Search {
    Minimisation &m;
    std::vector<Row> rows;
    Row chosen{};
    Row available{};   /* the cubes not yet left out */
    int chosen_count = 0;
    Row best{};
    int best_count = 0;
    uint64_t limit = 0; /* the work at which the search stops with the best so far */
};

} // namespace

/* Whether two sets of cubes share one. */
static bool Meets(const Row &a, const Row &b)
{
    uint64_t both = 0;
    for (size_t i = 0; i < pool_max / 64; i++)
        both |= a.bits[i] & b.bits[i];
    return both != 0;
}

/* Whether every cube of a is in b. */
static bool Is_subset(const Row &a, const Row &b)
{
    uint64_t outside = 0;
    for (size_t i = 0; i < pool_max / 64; i++)
        outside |= a.bits[i] & ~b.bits[i];
    return outside == 0;
}

/* The cubes of a that are in b. */
static int Count_in(const Row &a, const Row &b)
{
    int count = 0;
    for (size_t i = 0; i < pool_max / 64; i++)
        count += Count_bits(a.bits[i] & b.bits[i]);
    return count;
}

/* Whether a cube is in a set. */
static bool Has(const Row &row, size_t cube)
{
    return (row.bits[cube / 64] >> (cube % 64) & 1) != 0;
}

/* Put a cube in a set, or take it out. */
static void Set(Row &row, size_t cube, bool in)
{
    if (in)
        row.bits[cube / 64] |= uint64_t{1} << (cube % 64);
    else
        row.bits[cube / 64] &= ~(uint64_t{1} << (cube % 64));
}

/* An order of the sets, for keeping one of each. */
static bool Row_less(const Row &a, const Row &b)
{
    return std::lexicographical_compare(a.bits, a.bits + pool_max / 64, b.bits, b.bits + pool_max / 64);
}

/* Whether two sets hold the same cubes. */
static bool Row_equal(const Row &a, const Row &b)
{
    return std::equal(a.bits, a.bits + pool_max / 64, b.bits);
}

/* Sort the rows and keep one of each. */
static void Keep_distinct(std::vector<Row> &rows)
{
    std::sort(rows.begin(), rows.end(), Row_less);
    rows.erase(std::unique(rows.begin(), rows.end(), Row_equal), rows.end());
}

/* Split the cells of one output in one word into kinds by the pool
 * cubes that reach them, adding a row for each kind; returns false when
 * a cell is reached by none. */
static bool Add_rows_of_word(Minimisation &m, const std::vector<Product> &pool, const std::vector<uint64_t> &cells,
                             uint32_t word, int output, std::vector<Row> &rows)
{
    const uint64_t on = m.on[At(m, word, output)];
    if (on == 0)
        return true;
    uint64_t kind_cells[64];
    Row kinds[64];
    int kind_count = 1;
    kind_cells[0] = on;
    kinds[0] = Row{};
    for (size_t p = 0; p < pool.size(); p++) {
        const Product &cube = pool[p];
        if (!(cube.outputs >> output & 1) || ((word << 6 ^ cube.ones) & cube.care & m.high_inputs) != 0)
            continue;
        const int before = kind_count;
        for (int k = 0; k < before; k++) {
            const uint64_t in = kind_cells[k] & cells[p];
            if (in == 0)
                continue;
            if (in == kind_cells[k]) {
                Set(kinds[k], p, true);
                continue;
            }
            kind_cells[kind_count] = in;
            kinds[kind_count] = kinds[k];
            Set(kinds[kind_count], p, true);
            kind_count++;
            kind_cells[k] &= ~in;
        }
    }
    Add_work(m, pool.size() / 8 + static_cast<uint64_t>(kind_count) + 1);
    for (int k = 0; k < kind_count; k++) {
        if (Count_in(kinds[k], kinds[k]) == 0)
            return false;
        rows.push_back(kinds[k]);
    }
    return true;
}

/* The rows of the covering problem, none holding another; empty when
 * some cell is reached by no pool cube or the rows are too many. */
static std::vector<Row> Rows_of(Minimisation &m, const std::vector<Product> &pool)
{
    std::vector<uint64_t> cells(pool.size());
    for (size_t p = 0; p < pool.size(); p++)
        cells[p] = Cells_in_word(m, pool[p].care, pool[p].ones);
    std::vector<Row> rows;
    size_t compacted = 0;
    for (uint32_t word = 0; word < m.words; word++) {
        for (int output = 0; output < m.outputs; output++)
            if (!Add_rows_of_word(m, pool, cells, word, output, rows))
                return {};
        if (rows.size() > 2 * compacted + 4096) {
            Keep_distinct(rows);
            compacted = rows.size();
            if (compacted > rows_max || Out_of_work(m))
                return {};
        }
    }
    Keep_distinct(rows);
    if (rows.size() > rows_max)
        return {};
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return Count_in(a, a) < Count_in(b, b); });
    std::vector<Row> kept;
    for (const Row &row : rows) {
        bool held = false;
        for (size_t k = 0; k < kept.size() && !held; k++)
            held = Is_subset(kept[k], row);
        if (!held)
            kept.push_back(row);
    }
    Add_work(m, rows.size() * (kept.size() + 1) / 16 + 1);
    return kept;
}

/* The uncovered row with the fewest cubes still available, and a lower
 * bound on the cubes still needed: rows that share no available cube.
 * Returns rows.size() when every row is met; sets bound to -1 when some
 * row can no longer be met. */
static size_t Next_row(Search &s, int &bound)
{
    size_t pick = s.rows.size();
    int fewest = pool_max + 1;
    Row taken{};
    bound = 0;
    for (size_t r = 0; r < s.rows.size(); r++) {
        const Row &row = s.rows[r];
        if (Meets(row, s.chosen))
            continue;
        const int count = Count_in(row, s.available);
        if (count == 0) {
            bound = -1;
            return r;
        }
        if (count < fewest) {
            fewest = count;
            pick = r;
        }
        if (!Meets(row, taken)) {
            bound++;
            for (size_t i = 0; i < pool_max / 64; i++)
                taken.bits[i] |= row.bits[i] & s.available.bits[i];
        }
    }
    Add_work(s.m, s.rows.size() + 1);
    return pick;
}

/* The cubes of a row still available, those that meet most uncovered
 * rows first. */
static std::vector<size_t> Options(Search &s, const Row &row)
{
    std::vector<std::pair<long, size_t>> ranked;
    for (size_t word = 0; word < pool_max / 64; word++)
        for (uint64_t rest = row.bits[word] & s.available.bits[word]; rest != 0; rest &= rest - 1) {
            const size_t cube = word * 64 + static_cast<size_t>(Lowest_bit(rest));
            long meets = 0;
            for (const Row &other : s.rows)
                meets += Has(other, cube) && !Meets(other, s.chosen);
            ranked.push_back({-meets, cube});
        }
    Add_work(s.m, (s.rows.size() + 4) * (ranked.size() + 1) / 2);
    std::sort(ranked.begin(), ranked.end());
    std::vector<size_t> options;
    for (const auto &rank : ranked)
        options.push_back(rank.second);
    return options;
}

/* Search below the cubes chosen so far. */
static void Branch(Search &s)
{
    if (s.m.work->done >= s.limit)
        return;
    int bound = 0;
    const size_t pick = Next_row(s, bound);
    if (bound < 0)
        return;
    if (pick == s.rows.size()) {
        if (s.chosen_count < s.best_count) {
            s.best = s.chosen;
            s.best_count = s.chosen_count;
        }
        return;
    }
    if (s.chosen_count + std::max(bound, 1) >= s.best_count)
        return;
    const Row saved = s.available;
    for (size_t cube : Options(s, s.rows[pick])) {
        Set(s.chosen, cube, true);
        s.chosen_count++;
        Branch(s);
        Set(s.chosen, cube, false);
        s.chosen_count--;
        Set(s.available, cube, false);
    }
    s.available = saved;
}

/* The cube of a number in base 3 over the inputs, a digit an input: 0 or
 * 1 for an input cared about, 2 for a free one. */
static Product Cube_of_digits(uint32_t number, int inputs)
{
    Product cube{0, 0, 0};
    for (int b = 0; b < inputs; b++, number /= 3)
        if (number % 3 != 2) {
            cube.care |= 1u << b;
            cube.ones |= (number % 3) << b;
        }
    return cube;
}

/* The cubes one raise above a cube, an input or an output, that are
 * still implicants. */
static std::vector<Product> Raises_of(Minimisation &m, const Product &cube)
{
    std::vector<Product> raises;
    for (uint32_t rest = cube.care; rest != 0; rest &= rest - 1) {
        const uint32_t care = cube.care & ~(1u << Lowest_bit(rest));
        if (Is_implicant(m, care, cube.ones & care, cube.outputs))
            raises.push_back(Product{care, cube.ones & care, cube.outputs});
    }
    for (uint64_t rest = m.all_outputs & ~cube.outputs; rest != 0; rest &= rest - 1) {
        const uint64_t output = uint64_t{1} << Lowest_bit(rest);
        if (Is_implicant(m, cube.care, cube.ones, output))
            raises.push_back(Product{cube.care, cube.ones, cube.outputs | output});
    }
    return raises;
}

void Add_primes_holding(Minimisation &m, const Product &cube, std::vector<Product> &primes, size_t primes_max)
{
    std::vector<Product> seen{cube}, stack{cube};
    while (!stack.empty() && primes.size() < primes_max && !Out_of_work(m)) {
        const Product next = stack.back();
        stack.pop_back();
        const std::vector<Product> raises = Raises_of(m, next);
        if (raises.empty() && std::none_of(primes.begin(), primes.end(),
                                           [&next](const Product &p) { return Same_cube(p, next); }))
            primes.push_back(next);
        Add_work(m, (seen.size() + primes.size()) * (raises.size() + 1) / 16 + 1);
        for (const Product &raised : raises) {
            if (seen.size() >= states_max)
                break;
            if (std::none_of(seen.begin(), seen.end(),
                             [&raised](const Product &p) { return Same_cube(p, raised); })) {
                seen.push_back(raised);
                stack.push_back(raised);
            }
        }
    }
}

std::vector<Product> All_primes(Minimisation &m, size_t limit)
{
    if (m.inputs > lattice_inputs_max)
        return {};
    uint32_t powers[lattice_inputs_max + 1] = {1};
    for (int b = 0; b < m.inputs; b++)
        powers[b + 1] = powers[b] * 3;
    /* held[number]: the outputs whose ON-set holds the cube; a cube with a
     * free input is held where both its halves are, which come before it. */
    std::vector<uint64_t> held(powers[m.inputs]);
    for (uint32_t number = 0; number < held.size(); number++) {
        uint32_t rest = number, cell = 0;
        int free = -1;
        for (int b = 0; b < m.inputs && free < 0; b++, rest /= 3) {
            if (rest % 3 == 2)
                free = b;
            cell |= (rest % 3 & 1) << b;
        }
        if (free >= 0) {
            held[number] = held[number - 2 * powers[free]] & held[number - powers[free]];
            continue;
        }
        uint64_t outputs = 0;
        for (int output = 0; output < m.outputs; output++)
            outputs |= (m.on[At(m, cell >> 6, output)] >> (cell & 63) & 1) << output;
        held[number] = outputs;
    }
    Add_work(m, held.size() * static_cast<uint64_t>(m.inputs) / 4 + 1);
    std::vector<Product> primes;
    for (uint32_t number = 0; number < held.size(); number++) {
        if (held[number] == 0)
            continue;
        bool prime = true;
        uint32_t rest = number;
        for (int b = 0; b < m.inputs && prime; b++, rest /= 3)
            if (rest % 3 != 2)
                prime = held[number + (2 - rest % 3) * powers[b]] != held[number];
        if (!prime)
            continue;
        if (primes.size() >= limit)
            return {};
        primes.push_back(Cube_of_digits(number, m.inputs));
        primes.back().outputs = held[number];
    }
    return primes;
}

std::vector<Product> Fewest_of_pool(Minimisation &m, const std::vector<Product> &pool, size_t to_beat)
{
    if (pool.empty() || pool.size() > pool_max || Out_of_work(m))
        return {};
    Search s{m, Rows_of(m, pool)};
    /* Finding the rows takes work too: what is left is taken only now. */
    if (s.rows.empty() || Out_of_work(m))
        return {};
    for (size_t cube = 0; cube < pool.size(); cube++)
        Set(s.available, cube, true);
    s.best_count = static_cast<int>(to_beat);
    s.limit = m.work->done + (m.limit - m.work->done) / choice_share;
    Branch(s);
    std::vector<Product> chosen;
    if (s.best_count < static_cast<int>(to_beat))
        for (size_t cube = 0; cube < pool.size(); cube++)
            if (Has(s.best, cube))
                chosen.push_back(pool[cube]);
    return chosen;
}

} // namespace minimiser
