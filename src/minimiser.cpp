/* The minimiser of /D /P: a table as one multi-output cover, or one of
 * its outputs as a sum of products, with the fewest products it can find
 * within its budget, and then the fewest literals. The outputs fall into
 * groups whose ON-sets share no cell, as no product can serve two of
 * them; each group is a problem of its own, minimised as follows:
 *
 *   F = First_cover(problem)                primes grown from the cells
 *   P = Primes(problem)                     every prime, where F is small enough for them to be few
 *   F = Choose_among(P)                      the essential primes, then the fewest of the rest
 *   if that choice is not proven the fewest:
 *       F = Irredundant(Expand(F)), then Reduce, Expand, Irredundant while F gets cheaper,
 *           and a last gasp when it does not
 *       F = Improve_by_windows(F)            up to 15 inputs, a window of ten inputs at a time
 *   F = Expand the inputs of Lower_outputs(F)    fewer literals, never more products
 *
 * Each step takes and returns a cover (minimiser_steps.h). Every result is
 * checked against the table before it is returned, and one that failed
 * would be replaced by the table's minterms, which are always exact. */
#include "minimiser.h"
#include "minimiser_steps.h"

#include <algorithm>

using namespace minimiser;

namespace {

constexpr int inputs_max = 20;
constexpr int outputs_max = 64;
constexpr uint64_t budget_16_inputs = 8000000; /* the budget of one call up to 16 inputs */
constexpr uint64_t cover_share = 6;            /* Minimise_cover's budget, in budgets of one call */
constexpr uint64_t output_share = 3;           /* each output's, in eighths of one call's */
constexpr int literal_rounds_max = 2;          /* rounds of the loop in a row that save literals and no product */
constexpr size_t kept_max = size_t{1} << 12;   /* cubes of the largest cover the loop keeps a copy of */
constexpr size_t primes_max = size_t{1} << 16; /* primes beyond which the exact choice is not tried */
constexpr size_t primes_per_cube = 10;         /* the primes a function is taken to have for each cube of a cover */
constexpr int windows_inputs_max = 15;         /* beyond, the windows would cost more memory than the rest */

} // namespace

/* ---- the steps in their order -------------------------------------------- */

/* The classic loop on a cover: expand and irredundant, then reduce,
 * expand and irredundant again while that makes the cover cheaper, and a
 * last gasp when it no longer does. The count of cubes never rises, as
 * each step only shrinks, grows or drops cubes; rounds that save only
 * literals go on a few at a time at most. The cover before a round is
 * kept aside, to go back to when the round did not pay, only while it is
 * small: a large one would be held twice. */
static Cover Improve(const Problem &p, Cover cover)
{
    cover = Irredundant(p, Expand(p, std::move(cover), true));
    Cost best = Cost_of(cover);
    Cover before;
    int literal_rounds = 0;
    while (!Out_of_work(*p.counter)) {
        const bool kept = cover.size() <= kept_max;
        if (kept)
            before = cover;
        cover = Irredundant(p, Expand(p, Reduce(p, std::move(cover)), true));
        if (!(Cost_of(cover) < best))
            cover = Last_gasp(p, std::move(cover));
        const Cost cost = Cost_of(cover);
        if (!(cost < best)) {
            if (kept)
                cover.swap(before);
            break;
        }
        literal_rounds = cost.cubes < best.cubes ? 0 : literal_rounds + 1;
        best = cost;
        if (literal_rounds > literal_rounds_max)
            break;
    }
    return cover;
}

/* The fewest literals: each cube with only the outputs it is needed in,
 * and then its inputs raised where those outputs allow. */
static Cover Make_sparse(const Problem &p, Cover cover)
{
    cover = Lower_outputs(p, std::move(cover));
    return Expand(p, std::move(cover), false);
}

/* A cover of a problem, as the steps above give it. The primes are
 * looked for only where the first cover is small enough for them to be
 * few: a function of little structure has many more primes than cubes in
 * a cover, and a search that would give up would only cost memory. */
static Cover Minimise(const Problem &p)
{
    Cover cover = First_cover(p);
    bool proven = false;
    if (cover.size() * primes_per_cube <= primes_max) {
        Cover primes = Primes(p, primes_max);
        Cover chosen;
        if (!primes.empty() && Choose_among(p, std::move(primes), {}, chosen, proven))
            cover.swap(chosen);
    }
    if (!proven) {
        if (p.inputs <= window_inputs || p.inputs > windows_inputs_max) {
            cover = Improve(p, std::move(cover));
        } else {
            /* The loop leaves two thirds of the work to the windows, which
             * gain more from it. */
            const uint64_t limit = p.counter->limit;
            p.counter->limit = p.counter->work->done + Work_left(*p.counter) / 3;
            cover = Improve(p, std::move(cover));
            p.counter->limit = limit;
            cover = Improve_by_windows(p, std::move(cover));
        }
    }
    return Make_sparse(p, std::move(cover));
}

/* ---- problems from a table ------------------------------------------------ */

static bool Is_valid(const Truth_table &table)
{
    return table.inputs >= 0 && table.inputs <= inputs_max && table.outputs >= 1 &&
           table.outputs <= outputs_max && (table.value != nullptr) != (table.bytes != nullptr) &&
           (table.bytes == nullptr || table.outputs <= 8);
}

static size_t Cell_count(const Truth_table &table)
{
    return size_t{1} << table.inputs;
}

/* The outputs of a table in groups whose ON-sets share no cell: a group
 * is a set of outputs, the lowest output's group first; an output that is
 * never 1 is in none. */
static std::vector<uint64_t> Output_groups(const Truth_table &table, uint64_t outputs, bool complement)
{
    /* meets[j]: the outputs that are 1 at some cell where output j is. */
    uint64_t meets[outputs_max] = {};
    for (size_t cell = 0; cell < Cell_count(table); cell++) {
        const uint64_t value = Value_at(table, cell, complement) & outputs;
        for (uint64_t rest = value; rest != 0; rest &= rest - 1)
            meets[Lowest_bit(rest)] |= value;
    }
    std::vector<uint64_t> groups;
    /* An output that is never 1 needs no cube. */
    uint64_t left = 0;
    for (uint64_t rest = outputs; rest != 0; rest &= rest - 1)
        if (meets[Lowest_bit(rest)] != 0)
            left |= rest & (~rest + 1);
    while (left != 0) {
        uint64_t group = left & (~left + 1), grown = 0;
        while (grown != group) {
            grown = group;
            for (uint64_t rest = grown; rest != 0; rest &= rest - 1)
                group |= meets[Lowest_bit(rest)];
        }
        groups.push_back(group);
        left &= ~group;
    }
    return groups;
}

/* The problem of the outputs of a group of a table, output j of the
 * problem the j-th lowest of the group; with complement (for a single
 * output) its complement. */
static void Fill_problem(Problem &p, const Truth_table &table, uint64_t group, bool complement)
{
    Set_shape(p, table.inputs, Count_bits(group));
    int number[outputs_max] = {};
    int count = 0;
    for (uint64_t rest = group; rest != 0; rest &= rest - 1)
        number[Lowest_bit(rest)] = count++;
    for (size_t cell = 0; cell < Cell_count(table); cell++) {
        const uint64_t value = Value_at(table, cell, complement) & group;
        for (uint64_t rest = value; rest != 0; rest &= rest - 1)
            p.on[At(p, static_cast<uint32_t>(cell >> 6), number[Lowest_bit(rest)])] |= uint64_t{1} << (cell & 63);
    }
}

/* The ON cells of a group of outputs, for the share of the work each
 * group gets. */
static uint64_t Weight_of(const Truth_table &table, uint64_t group, bool complement)
{
    uint64_t weight = 0;
    for (size_t cell = 0; cell < Cell_count(table); cell++)
        weight += static_cast<uint64_t>(Count_bits(Value_at(table, cell, complement) & group));
    return weight;
}

/* A cover of the outputs of a table in outputs, each group of them a
 * problem of its own with its share of the work; the outputs of each cube
 * are the table's. */
static std::vector<Cube> Cover_of(const Truth_table &table, uint64_t outputs, bool complement, Minimiser_work &work)
{
    const std::vector<uint64_t> groups = Output_groups(table, outputs, complement);
    std::vector<uint64_t> weights;
    uint64_t weight_left = 0;
    for (uint64_t group : groups) {
        weights.push_back(Weight_of(table, group, complement) + 1);
        weight_left += weights.back();
    }
    work.done += Cell_count(table) * groups.size() / 16 + 1;
    std::vector<Cube> cover;
    for (size_t g = 0; g < groups.size(); g++) {
        Work_counter counter{&work, work.done, work.done};
        const uint64_t left = work.budget > work.done ? work.budget - work.done : 0;
        counter.limit = work.done + static_cast<uint64_t>(static_cast<double>(left) * weights[g] / weight_left);
        weight_left -= weights[g];
        Problem p;
        p.counter = &counter;
        Fill_problem(p, table, groups[g], complement);
        Count_work(counter, p.on.size() / 8 + Cell_count(table) / 8 + 1);
        /* Back to the table's outputs. */
        int output_of[outputs_max] = {};
        int count = 0;
        for (uint64_t rest = groups[g]; rest != 0; rest &= rest - 1)
            output_of[count++] = static_cast<int>(Lowest_bit(rest));
        Cover part = Minimise(p);
        p = Problem();
        for (Cube &cube : part) {
            uint64_t outputs_of_table = 0;
            for (uint64_t rest = cube.outputs; rest != 0; rest &= rest - 1)
                outputs_of_table |= uint64_t{1} << output_of[Lowest_bit(rest)];
            cube.outputs = outputs_of_table;
        }
        if (cover.empty()) {
            cover.swap(part);
        } else {
            cover.reserve(cover.size() + part.size());
            cover.insert(cover.end(), part.begin(), part.end());
        }
    }
    cover.shrink_to_fit();
    return cover;
}

/* ---- the checks ----------------------------------------------------------- */

/* Whether a cube is well formed for a table of this many inputs and
 * outputs. */
static bool Is_well_formed(const Cube &cube, int inputs, uint64_t outputs)
{
    const uint32_t all_inputs = (uint32_t{1} << inputs) - 1;
    return (cube.care & ~all_inputs) == 0 && (cube.ones & ~cube.care) == 0 && (cube.outputs & ~outputs) == 0;
}

/* Whether the cubes give each output of outputs exactly as the table
 * does, or with complement its complement. */
static bool Gives_outputs(const Truth_table &table, const std::vector<Cube> &cubes, uint64_t outputs, bool complement)
{
    if (!Is_valid(table) || (outputs & ~Low_bits(table.outputs)) != 0)
        return false;
    Problem reached;
    Work_counter uncounted;
    Minimiser_work unlimited{~uint64_t{0}};
    uncounted.work = &unlimited;
    uncounted.limit = ~uint64_t{0};
    reached.counter = &uncounted;
    Set_shape(reached, table.inputs, table.outputs);
    for (const Cube &cube : cubes) {
        if (!Is_well_formed(cube, table.inputs, outputs))
            return false;
        Add_reach(reached, cube, reached.on.data());
    }
    const size_t count = static_cast<size_t>(table.outputs);
    for (size_t cell = 0; cell < Cell_count(table); cell++) {
        uint64_t given = 0;
        for (size_t output = 0; output < count; output++)
            given |= (reached.on[(cell >> 6) * count + output] >> (cell & 63) & 1) << output;
        if (given != (Value_at(table, cell, complement) & outputs))
            return false;
    }
    return true;
}

bool Cover_is_exact(const Truth_table &table, const std::vector<Cube> &cover)
{
    return Is_valid(table) && Gives_outputs(table, cover, Low_bits(table.outputs), false);
}

bool Sum_is_exact(const Truth_table &table, int output, bool complement, const std::vector<Cube> &sum)
{
    if (!Is_valid(table) || output < 0 || output >= table.outputs)
        return false;
    const uint64_t bit = uint64_t{1} << output;
    for (const Cube &cube : sum)
        if (cube.outputs != bit)
            return false;
    return Gives_outputs(table, sum, bit, complement);
}

/* The minterms of the outputs of a table (or of their complement): always
 * exact. */
static std::vector<Cube> Table_minterms(const Truth_table &table, uint64_t outputs, bool complement)
{
    const uint32_t all_inputs = (uint32_t{1} << table.inputs) - 1;
    std::vector<Cube> cover;
    for (size_t cell = 0; cell < Cell_count(table); cell++) {
        const uint64_t value = Value_at(table, cell, complement) & outputs;
        if (value != 0)
            cover.push_back(Cube{all_inputs, static_cast<uint32_t>(cell), value});
    }
    return cover;
}

/* The cover of some outputs of a table, checked; the minterms in its
 * place, and the fault noted, should it fail. */
static std::vector<Cube> Checked_cover(const Truth_table &table, uint64_t outputs, bool complement,
                                       Minimiser_work &work)
{
    std::vector<Cube> cover = Cover_of(table, outputs, complement, work);
    if (!Gives_outputs(table, cover, outputs, complement)) {
        work.fell_back = true;
        cover = Table_minterms(table, outputs, complement);
    }
    return cover;
}

std::vector<Cube> Minimise_cover(const Truth_table &table, Minimiser_work &work)
{
    if (!Is_valid(table))
        return {};
    return Checked_cover(table, Low_bits(table.outputs), false, work);
}

std::vector<Cube> Minimise_output(const Truth_table &table, int output, bool complement, Minimiser_work &work)
{
    if (!Is_valid(table) || output < 0 || output >= table.outputs)
        return {};
    return Checked_cover(table, uint64_t{1} << output, complement, work);
}

/* ---- the budgets ------------------------------------------------------------ */

/* The budget of one call for a table of this many inputs: the goals of
 * /D /P allow five times as long for 20 inputs as for 16, about half as
 * much again for each input from 16 on. */
static uint64_t Budget_of_call(int inputs)
{
    uint64_t budget = budget_16_inputs;
    for (int more = 16; more < std::min(inputs, inputs_max); more++)
        budget += budget / 2;
    return budget;
}

Minimiser_budgets Minimiser_budgets_of(int inputs, int outputs)
{
    const uint64_t budget = Budget_of_call(inputs);
    const uint64_t many = static_cast<uint64_t>(std::max(8, std::min(outputs, outputs_max)));
    return Minimiser_budgets{budget * cover_share, budget * output_share / 8 * 8 / many};
}
