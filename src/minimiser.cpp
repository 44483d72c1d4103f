/* The minimiser of /D /P: a table as one multi-output cover, or one of
 * its outputs as a sum of products, with few products. It owns the set-up
 * of a minimisation from a table (the ON-set of each output as a map of
 * cells, a bit a cell), the covers it starts from, the classic loop of
 * expand, irredundant and reduce that it runs on them while the count of
 * products falls and the budget lasts, the last steps when the loop no
 * longer gains (a last gasp, and the choice of the fewest of the primes
 * met), the default budgets, and the checks that a cover or a sum gives
 * the table exactly. Each result is checked so before it is returned,
 * and one that failed would be replaced by the table's minterms, which
 * are always exact. */
#include "minimiser.h"
#include "minimiser_steps.h"

#include <algorithm>

using namespace minimiser;

namespace {

constexpr int inputs_max = 20;
constexpr int outputs_max = 64;
constexpr size_t coverage_bytes = size_t{8} << 20; /* the counts of the cubes of one group of outputs */
constexpr uint64_t budget_16_inputs = 8000000; /* Minimiser_budget of 16 inputs and fewer */
constexpr uint64_t cover_share = 4;  /* Minimise_cover's budget in Minimiser_budgets_of, in budgets of one call */
constexpr uint64_t output_share = 3; /* each output's, in quarters of one call's */
constexpr int literal_rounds_max = 2; /* rounds of the loop in a row that save literals and no product */
constexpr size_t gasp_max = size_t{1} << 18; /* cubes of the largest cover a last gasp is tried on */

/* What a cover costs: its products, then its literals (inputs cared
 * about and outputs). */
struct Cost {
    size_t products;
    uint64_t literals;
};

bool operator<(const Cost &a, const Cost &b)
{
    return a.products < b.products || (a.products == b.products && a.literals < b.literals);
}

/* The distinct primes met by a minimisation, up to pool_max of them, for
 * the choice among them at the end; none are kept for large covers. */
struct Pool {
    std::vector<Product> cubes;
};

} // namespace

static Cost Cost_of(const std::vector<Product> &cover)
{
    Cost cost{cover.size(), 0};
    for (const Product &cube : cover)
        cost.literals += static_cast<uint64_t>(Count_bits(cube.care) + Count_bits(cube.outputs));
    return cost;
}

static bool Is_valid(const Truth_table &table)
{
    return table.inputs >= 0 && table.inputs <= inputs_max && table.outputs >= 1 &&
           table.outputs <= outputs_max && table.value != nullptr;
}

static size_t Cell_count(const Truth_table &table)
{
    return size_t{1} << table.inputs;
}

/* The shape of a problem of so many inputs and outputs, without its maps. */
static void Set_shape(Minimisation &m, int inputs, int outputs)
{
    m.inputs = inputs;
    m.outputs = outputs;
    m.words = inputs <= 6 ? 1 : uint32_t{1} << (inputs - 6);
    m.all_inputs = (uint32_t{1} << inputs) - 1;
    m.high_inputs = m.all_inputs & ~uint32_t{63};
    m.valid = inputs >= 6 ? ~uint64_t{0} : (uint64_t{1} << (1u << inputs)) - 1;
    m.all_outputs = Low_bits(outputs);
}

/* Lay out the maps of a problem of so many inputs and outputs, all cells
 * in no ON-set, for work that stops at the budget. */
static void Set_up(Minimisation &m, int inputs, int outputs, Minimiser_work &work)
{
    Set_shape(m, inputs, outputs);
    const size_t group = coverage_bytes / (size_t{m.words} * 64);
    m.group = static_cast<int>(std::max<size_t>(1, std::min<size_t>(group, static_cast<size_t>(outputs))));
    const size_t map_words = size_t{m.words} * static_cast<size_t>(outputs);
    m.on.assign(map_words, 0);
    m.scratch.assign(std::max(map_words, size_t{m.words} * static_cast<size_t>(m.group) * 8), 0);
    m.work = &work;
    m.limit = work.budget;
    m.next_progress = work.done;
    Add_work(m, map_words / 8 + 1);
}

/* Fill the ON-sets of a problem with every output of the table. */
static void Fill_outputs(Minimisation &m, const Truth_table &table)
{
    const uint64_t mask = m.all_outputs;
    const size_t cells = Cell_count(table);
    for (size_t cell = 0; cell < cells; cell++)
        for (uint64_t value = table.value[cell] & mask; value != 0; value &= value - 1)
            m.on[At(m, static_cast<uint32_t>(cell >> 6), Lowest_bit(value))] |= uint64_t{1} << (cell & 63);
    Add_work(m, cells / 8 + 1);
}

/* Fill the ON-set of a single-output problem with one output of the
 * table, or its complement. */
static void Fill_output(Minimisation &m, const Truth_table &table, int output, bool complement)
{
    const size_t cells = Cell_count(table);
    for (size_t cell = 0; cell < cells; cell++)
        if ((table.value[cell] >> output & 1) != (complement ? 1u : 0u))
            m.on[cell >> 6] |= uint64_t{1} << (cell & 63);
    Add_work(m, cells / 8 + 1);
}


/* Add the cubes of a cover to a pool, if there is one and the cover is
 * small. */
static void Add_to_pool(Minimisation &m, Pool *pool, const std::vector<Product> &cover)
{
    if (pool == nullptr || cover.size() > pool_max)
        return;
    for (const Product &cube : cover) {
        if (pool->cubes.size() >= pool_max)
            return;
        if (std::none_of(pool->cubes.begin(), pool->cubes.end(),
                         [&cube](const Product &other) { return Same_cube(other, cube); }))
            pool->cubes.push_back(cube);
    }
    Add_work(m, cover.size() * pool->cubes.size() / 16 + 1);
}

/* Expand a cover, and pool its primes. */
static void Expand_and_pool(Minimisation &m, std::vector<Product> &cover, Pool *pool)
{
    Expand(m, cover);
    Add_to_pool(m, pool, cover);
}

/* A last gasp: each cube shrunk on its own against the whole cover and
 * grown again into a new prime, the cover with these added made
 * irredundant; kept if it is cheaper. Returns whether it was. Not tried
 * on a cover too large to hold twice. */
static bool Last_gasp(Minimisation &m, std::vector<Product> &cover, Pool *pool)
{
    if (cover.size() > gasp_max || Out_of_work(m))
        return false;
    std::vector<Product> grown = Reduced_alone(m, cover);
    for (size_t i = 0; i < cover.size(); i++)
        if (grown[i].care == cover[i].care && grown[i].outputs == cover[i].outputs)
            grown[i].outputs = 0;
    grown.erase(std::remove_if(grown.begin(), grown.end(), [](const Product &cube) { return cube.outputs == 0; }),
                grown.end());
    if (grown.empty() || Out_of_work(m))
        return false;
    Expand_and_pool(m, grown, pool);
    std::vector<Product> trial;
    trial.reserve(cover.size() + grown.size());
    trial.insert(trial.end(), cover.begin(), cover.end());
    trial.insert(trial.end(), grown.begin(), grown.end());
    grown = std::vector<Product>();
    Irredundant(m, trial);
    if (!(Cost_of(trial) < Cost_of(cover)))
        return false;
    cover.swap(trial);
    return true;
}

/* The fewest primes of the pool, with the cover's own among them, that
 * make a cover; taken if they are fewer than the cover's. The pool is
 * every prime when they are few enough, and otherwise the primes met so
 * far and every prime that holds what a cube of the cover alone covers.
 * Returns whether they were taken. */
static bool Choose_from_pool(Minimisation &m, std::vector<Product> &cover, Pool *pool)
{
    if (pool == nullptr || cover.size() > pool_max)
        return false;
    Pool columns;
    Add_to_pool(m, &columns, cover);
    const std::vector<Product> primes = All_primes(m, pool_max - cover.size());
    if (!primes.empty()) {
        Add_to_pool(m, &columns, primes);
    } else {
        Add_to_pool(m, &columns, pool->cubes);
        for (const Product &reduced : Reduced_alone(m, cover))
            if (reduced.outputs != 0)
                Add_primes_holding(m, reduced, columns.cubes, pool_max);
    }
    std::vector<Product> chosen = Fewest_of_pool(m, columns.cubes, cover.size());
    if (chosen.empty())
        return false;
    cover.swap(chosen);
    return true;
}

/* Run the classic loop on a cover of primes: irredundant, then reduce,
 * expand and irredundant again while that makes the cover cheaper, and
 * when it no longer does, a last gasp and the choice among the primes
 * pooled so far. The count of products never rises in the loop, since
 * each step only shrinks, grows or drops cubes; rounds that save only
 * literals go on a few at a time at most. */
static void Improve(Minimisation &m, std::vector<Product> &cover, Pool *pool)
{
    Add_to_pool(m, pool, cover);
    Irredundant(m, cover);
    Cost best = Cost_of(cover);
    int literal_rounds = 0;
    while (!Out_of_work(m)) {
        Reduce(m, cover);
        Expand_and_pool(m, cover, pool);
        Irredundant(m, cover);
        Cost cost = Cost_of(cover);
        if (!(cost < best) && Last_gasp(m, cover, pool))
            cost = Cost_of(cover);
        if (!(cost < best) && Choose_from_pool(m, cover, pool))
            cost = Cost_of(cover);
        if (!(cost < best))
            break;
        literal_rounds = cost.products < best.products ? 0 : literal_rounds + 1;
        best = cost;
        if (literal_rounds > literal_rounds_max)
            break;
    }
}

/* Whether a cover gives exactly the ON-sets of the problem: a check of a
 * second start before it replaces the first. */
static bool Gives_on_sets(Minimisation &m, const std::vector<Product> &cover)
{
    std::fill(m.scratch.begin(), m.scratch.begin() + static_cast<long>(m.on.size()), 0);
    for (const Product &cube : cover)
        Add_reach(m, cube, m.scratch.data());
    return std::equal(m.on.begin(), m.on.end(), m.scratch.begin());
}

/* Add the seeds to a cover, within the inputs, each with every output
 * whose ON-set holds it; a seed in none of them is left out. */
static void Add_seeds(Minimisation &m, const std::vector<Product> &seeds, std::vector<Product> &cover)
{
    for (const Product &seed : seeds) {
        if (Out_of_work(m))
            return;
        const uint32_t care = seed.care & m.all_inputs;
        Product cube{care, seed.ones & care, 0};
        for (int output = 0; output < m.outputs; output++)
            if (Is_implicant(m, cube.care, cube.ones, uint64_t{1} << output))
                cube.outputs |= uint64_t{1} << output;
        if (cube.outputs != 0)
            cover.push_back(cube);
    }
}

/* Each output minimised on its own, and the sums merged: one product for
 * each cube, with every output whose ON-set holds it. Empty when the work
 * runs out before every output has its sum, or the sums come to more
 * products than to_beat. */
static std::vector<Product> Merged_sums(Minimisation &m, size_t to_beat)
{
    std::vector<Product> merged;
    m.raise_outputs = false;
    for (int output = 0; output < m.outputs && !Out_of_work(m) && merged.size() < to_beat; output++) {
        std::vector<Product> sum;
        Grow_from_cells(m, sum, uint64_t{1} << output);
        Improve(m, sum, nullptr);
        merged.insert(merged.end(), sum.begin(), sum.end());
    }
    m.raise_outputs = true;
    if (Out_of_work(m) || merged.size() >= to_beat)
        return {};
    std::sort(merged.begin(), merged.end(), [](const Product &a, const Product &b) {
        return a.care != b.care ? a.care < b.care : a.ones < b.ones;
    });
    size_t kept = 0;
    for (size_t i = 0; i < merged.size(); i++) {
        if (kept > 0 && merged[kept - 1].care == merged[i].care && merged[kept - 1].ones == merged[i].ones)
            continue;
        merged[kept++] = merged[i];
    }
    merged.resize(kept);
    for (Product &cube : merged)
        for (int output = 0; output < m.outputs; output++)
            if (!(cube.outputs >> output & 1) && Is_implicant(m, cube.care, cube.ones, uint64_t{1} << output))
                cube.outputs |= uint64_t{1} << output;
    return merged;
}

/* A cover grown from the seeds, if any, and then from the cells, and
 * improved. */
static std::vector<Product> Grown_start(Minimisation &m, const std::vector<Product> &seeds, Pool &pool)
{
    std::vector<Product> cover;
    Add_seeds(m, seeds, cover);
    Grow_from_cells(m, cover, m.all_outputs);
    Improve(m, cover, &pool);
    return cover;
}

/* Whether there is work left for another start: the first one, begun at
 * start, took less than half of what was left then. */
static bool Room_for_start(const Minimisation &m, const std::vector<Product> &cover, uint64_t start)
{
    /* Out of work or not, done is at least start; past the check, limit
     * is above done, and so above start. */
    return !Out_of_work(m) && cover.size() > 1 && m.work->done - start <= (m.limit - start) / 2;
}

/* Take the cover of another start in place of cover if it is cheaper and
 * gives the ON-sets exactly. */
static void Keep_better(Minimisation &m, std::vector<Product> &cover, std::vector<Product> &other)
{
    if (!other.empty() && Cost_of(other) < Cost_of(cover) && Gives_on_sets(m, other))
        cover.swap(other);
}

/* The best cover of up to three starts: primes grown from the cells; as
 * work allows, the same from the seeds first, so that seeds can only
 * help; and the sums of the outputs each minimised alone. */
static std::vector<Product> Best_of_starts(Minimisation &m, const std::vector<Product> &seeds)
{
    const uint64_t start = m.work->done;
    Pool pool;
    std::vector<Product> cover = Grown_start(m, {}, pool);
    if (!seeds.empty() && Room_for_start(m, cover, start)) {
        std::vector<Product> seeded = Grown_start(m, seeds, pool);
        Keep_better(m, cover, seeded);
    }
    if (Room_for_start(m, cover, start)) {
        std::vector<Product> merged = Merged_sums(m, cover.size() + pool_max);
        if (!merged.empty())
            Improve(m, merged, &pool);
        Keep_better(m, cover, merged);
    }
    return cover;
}

/* The cover of a table, each product left with only the outputs it is
 * needed in. */
static std::vector<Product> Cover_of(const Truth_table &table, const std::vector<Product> &seeds,
                                     Minimiser_work &work)
{
    Minimisation m;
    Set_up(m, table.inputs, table.outputs, work);
    Fill_outputs(m, table);
    std::vector<Product> cover = Best_of_starts(m, seeds);
    Lower_outputs(m, cover);
    return cover;
}

/* Whether a product is well formed for a table of this many inputs and
 * outputs. */
static bool Is_well_formed(const Product &cube, int inputs, uint64_t outputs)
{
    const uint32_t all_inputs = (uint32_t{1} << inputs) - 1;
    return (cube.care & ~all_inputs) == 0 && (cube.ones & ~cube.care) == 0 && (cube.outputs & ~outputs) == 0;
}

/* The cells each output of a cover reaches, a word's outputs together;
 * empty when a product is not well formed. */
static std::vector<uint64_t> Reached_cells(const Truth_table &table, const std::vector<Product> &cover)
{
    Minimisation m;
    Set_shape(m, table.inputs, table.outputs);
    std::vector<uint64_t> reached(size_t{m.words} * static_cast<size_t>(m.outputs), 0);
    for (const Product &cube : cover) {
        if (!Is_well_formed(cube, table.inputs, m.all_outputs))
            return {};
        Add_reach(m, cube, reached.data());
    }
    return reached;
}

bool Cover_is_exact(const Truth_table &table, const std::vector<Product> &cover)
{
    if (!Is_valid(table))
        return false;
    const std::vector<uint64_t> reached = Reached_cells(table, cover);
    if (reached.empty())
        return false;
    const uint64_t mask = Low_bits(table.outputs);
    const size_t cells = Cell_count(table), outputs = static_cast<size_t>(table.outputs);
    for (size_t cell = 0; cell < cells; cell++) {
        uint64_t given = 0;
        for (size_t output = 0; output < outputs; output++)
            given |= (reached[(cell >> 6) * outputs + output] >> (cell & 63) & 1) << output;
        if (given != (table.value[cell] & mask))
            return false;
    }
    return true;
}

bool Sum_is_exact(const Truth_table &table, int output, bool complement, const std::vector<Product> &sum)
{
    if (!Is_valid(table) || output < 0 || output >= table.outputs)
        return false;
    const uint64_t bit = uint64_t{1} << output;
    std::vector<Product> alone;
    alone.reserve(sum.size());
    for (const Product &cube : sum) {
        if (cube.outputs != bit)
            return false;
        alone.push_back(Product{cube.care, cube.ones, 1});
    }
    const Truth_table one{table.inputs, 1, table.value};
    const std::vector<uint64_t> reached = Reached_cells(one, alone);
    if (reached.empty())
        return false;
    const size_t cells = Cell_count(table);
    for (size_t cell = 0; cell < cells; cell++) {
        const bool given = (reached[cell >> 6] >> (cell & 63) & 1) != 0;
        if (given != (((table.value[cell] >> output & 1) != 0) != complement))
            return false;
    }
    return true;
}

uint64_t Minimiser_budget(int inputs)
{
    /* The goals of /D /P allow five times as long for 20 inputs as for
     * 16: about half as much again for each input from 16 on. */
    uint64_t budget = budget_16_inputs;
    for (int more = 16; more < std::min(inputs, inputs_max); more++)
        budget += budget / 2;
    return budget;
}

Minimiser_budgets Minimiser_budgets_of(int inputs, int outputs)
{
    const uint64_t budget = Minimiser_budget(inputs);
    const uint64_t many = static_cast<uint64_t>(std::max(8, std::min(outputs, outputs_max)));
    return Minimiser_budgets{budget * cover_share, budget * output_share / 4 * 8 / many};
}

/* The minterms of a table's outputs: always an exact cover. */
static std::vector<Product> Table_minterms(const Truth_table &table)
{
    const uint64_t mask = Low_bits(table.outputs);
    const uint32_t all_inputs = (uint32_t{1} << table.inputs) - 1;
    std::vector<Product> cover;
    for (size_t cell = 0; cell < Cell_count(table); cell++)
        if ((table.value[cell] & mask) != 0)
            cover.push_back(Product{all_inputs, static_cast<uint32_t>(cell), table.value[cell] & mask});
    return cover;
}

std::vector<Product> Minimise_cover(const Truth_table &table, const std::vector<Product> &seeds,
                                    Minimiser_work &work)
{
    if (!Is_valid(table))
        return {};
    std::vector<Product> cover = Cover_of(table, seeds, work);
    if (!Cover_is_exact(table, cover)) {
        work.fell_back = true;
        cover = Table_minterms(table);
    }
    return cover;
}

std::vector<Product> Minimise_output(const Truth_table &table, int output, bool complement,
                                     Minimiser_work &work)
{
    if (!Is_valid(table) || output < 0 || output >= table.outputs)
        return {};
    std::vector<Product> sum;
    {
        Minimisation m;
        Set_up(m, table.inputs, 1, work);
        Fill_output(m, table, output, complement);
        Grow_from_cells(m, sum, 1);
        Pool pool;
        Improve(m, sum, &pool);
    }
    const uint64_t bit = uint64_t{1} << output;
    for (Product &cube : sum)
        cube.outputs = bit;
    if (!Sum_is_exact(table, output, complement, sum)) {
        work.fell_back = true;
        sum.clear();
        const uint32_t all_inputs = (uint32_t{1} << table.inputs) - 1;
        for (size_t cell = 0; cell < Cell_count(table); cell++)
            if (((table.value[cell] >> output & 1) != 0) != complement)
                sum.push_back(Product{all_inputs, static_cast<uint32_t>(cell), bit});
    }
    return sum;
}
