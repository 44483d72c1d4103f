/* The essential primes: a prime that alone reaches some cell of one of
 * its outputs is part of every cover, so it is taken first, found by
 * counting the primes that reach each cell; only the cells it leaves make
 * rows of the covering table. Then, in the table, a row that one column
 * alone can meet makes that column part of every cover likewise. With them the two rules that
 * shrink a covering table without losing its smallest covers: a row that
 * holds every column of another row is met whenever the other is, and a
 * column whose rows another column also meets is never needed (of two
 * columns of the same rows, the one with fewer literals is kept). Each rule can make the others apply again. The table is kept
 * live: what a rule takes out queues the rows and columns it touched,
 * and only those are looked at again, until the queues are empty. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

/* ---- the essential primes of a problem -------------------------------------- */

void Find_essential_primes(const Problem &p, const Cover &primes, std::vector<uint8_t> &essential,
                           std::vector<uint64_t> &covered)
{
    if (covered.empty())
        covered.assign(p.on.size(), 0);
    /* The cells that one prime reaches, and those that two or more do. */
    std::vector<uint64_t> once(p.on.size(), 0), twice(p.on.size(), 0);
    for (const Cube &prime : primes)
        Scan(p, prime, prime.outputs, [&](uint32_t word, int output, uint64_t cells) {
            const size_t at = At(p, word, output);
            twice[at] |= once[at] & cells;
            once[at] |= cells;
            return true;
        });
    for (size_t at = 0; at < once.size(); at++)
        once[at] &= ~twice[at] & ~covered[at];
    essential.assign(primes.size(), 0);
    for (size_t i = 0; i < primes.size(); i++) {
        const Cube &prime = primes[i];
        essential[i] = !Scan(p, prime, prime.outputs, [&](uint32_t word, int output, uint64_t cells) {
            return (cells & once[At(p, word, output)]) == 0;
        });
    }
    for (size_t i = 0; i < primes.size(); i++)
        if (essential[i])
            Add_reach(p, primes[i], covered.data());
}

uint32_t Next_round(Choice &c)
{
    if (++c.round == 0) {
        std::fill(c.stamp.begin(), c.stamp.end(), 0);
        c.round = 1;
    }
    return c.round;
}

/* ---- the live table ---------------------------------------------------------- */

Live_table Live_of(Choice &c, Table t)
{
    Live_table live;
    /* The columns of the table numbered within it in increasing order, so
     * that a row's columns are in the order of their numbers too. */
    const uint32_t round = Next_round(c);
    for (uint32_t column : t.entries)
        if (c.stamp[column] != round) {
            c.stamp[column] = round;
            live.id.push_back(column);
        }
    std::sort(live.id.begin(), live.id.end());
    for (uint32_t k = 0; k < live.id.size(); k++)
        c.local[live.id[k]] = k;
    const uint32_t rows = t.Rows(), columns = static_cast<uint32_t>(live.id.size());
    /* The table's own rows, numbered anew in place. */
    live.row_start.swap(t.row_start);
    live.entries.swap(t.entries);
    for (uint32_t &entry : live.entries)
        entry = c.local[entry];
    live.column_start.assign(size_t{columns} + 1, 0);
    for (uint32_t k : live.entries)
        live.column_start[k + 1]++;
    for (uint32_t k = 0; k < columns; k++)
        live.column_start[k + 1] += live.column_start[k];
    live.column_rows.resize(live.entries.size());
    std::vector<uint32_t> next(live.column_start.begin(), live.column_start.end() - 1);
    for (uint32_t row = 0; row < rows; row++)
        for (uint32_t i = live.row_start[row]; i < live.row_start[row + 1]; i++)
            live.column_rows[next[live.entries[i]]++] = row;
    live.cost.resize(columns);
    for (uint32_t k = 0; k < columns; k++)
        live.cost[k] = c.cost[live.id[k]];
    live.row_in.assign(rows, 1);
    live.column_in.assign(columns, 1);
    live.row_left.resize(rows);
    for (uint32_t row = 0; row < rows; row++)
        live.row_left[row] = live.row_start[row + 1] - live.row_start[row];
    live.column_left.resize(columns);
    for (uint32_t k = 0; k < columns; k++)
        live.column_left[k] = live.column_start[k + 1] - live.column_start[k];
    live.rows_left = rows;
    live.risen_mark.assign(columns, 0);
    live.row_queued.assign(rows, 1);
    live.column_queued.assign(columns, 1);
    for (uint32_t row = 0; row < rows; row++)
        live.row_queue.push_back(row);
    for (uint32_t k = 0; k < columns; k++)
        live.column_queue.push_back(k);
    Count_work(c.counter, live.entries.size() / 2 + columns + 1);
    return live;
}

static void Queue_column(Live_table &live, uint32_t k)
{
    if (!live.column_queued[k]) {
        live.column_queued[k] = 1;
        live.column_queue.push_back(k);
    }
}

static void Queue_row(Live_table &live, uint32_t row)
{
    if (!live.row_queued[row]) {
        live.row_queued[row] = 1;
        live.row_queue.push_back(row);
    }
}

/* Take a row out: it is met, or met whenever another is. */
static void Drop_row(Live_table &live, uint32_t row)
{
    live.row_in[row] = 0;
    live.rows_left--;
    for (uint32_t i = live.row_start[row]; i < live.row_start[row + 1]; i++) {
        const uint32_t k = live.entries[i];
        if (live.column_in[k]) {
            live.column_left[k]--;
            Queue_column(live, k);
        }
    }
}

/* Take a column out, never needed: each of its rows has one column fewer,
 * which makes the other columns of the row worth more. */
static void Drop_column(Live_table &live, uint32_t k)
{
    live.column_in[k] = 0;
    for (uint32_t i = live.column_start[k]; i < live.column_start[k + 1]; i++) {
        const uint32_t row = live.column_rows[i];
        if (!live.row_in[row])
            continue;
        live.row_left[row]--;
        Queue_row(live, row);
        for (uint32_t j = live.row_start[row]; j < live.row_start[row + 1]; j++) {
            const uint32_t other = live.entries[j];
            if (live.column_in[other] && !live.risen_mark[other]) {
                live.risen_mark[other] = 1;
                live.risen.push_back(other);
            }
        }
    }
}

void Take_column(Live_table &live, uint32_t k)
{
    live.taken.push_back(live.id[k]);
    for (uint32_t i = live.column_start[k]; i < live.column_start[k + 1]; i++)
        if (live.row_in[live.column_rows[i]])
            Drop_row(live, live.column_rows[i]);
    live.column_in[k] = 0;
}

/* Whether every element of the increasing list a that is still in (a
 * flag of in for each) is in the increasing list b: a row's columns in
 * another row's, or a column's rows in another column's. */
static bool Within(const uint32_t *a, const uint32_t *a_end, const std::vector<uint8_t> &in, const uint32_t *b,
                   const uint32_t *b_end)
{
    for (; a != a_end; a++) {
        if (!in[*a])
            continue;
        while (b != b_end && *b < *a)
            b++;
        if (b == b_end || *b != *a)
            return false;
    }
    return true;
}

static bool Row_within(const Live_table &live, uint32_t a, uint32_t b)
{
    const uint32_t *entries = live.entries.data();
    return Within(entries + live.row_start[a], entries + live.row_start[a + 1], live.column_in,
                  entries + live.row_start[b], entries + live.row_start[b + 1]);
}

static bool Column_within(const Live_table &live, uint32_t a, uint32_t b)
{
    const uint32_t *rows = live.column_rows.data();
    return Within(rows + live.column_start[a], rows + live.column_start[a + 1], live.row_in,
                  rows + live.column_start[b], rows + live.column_start[b + 1]);
}

/* Of the elements of a list that are still in, the one with the fewest
 * left of the other kind: a row's column with the fewest rows, or a
 * column's row with the fewest columns. */
static uint32_t Fewest_left(const uint32_t *list, const uint32_t *end, const std::vector<uint8_t> &in,
                            const std::vector<uint32_t> &left)
{
    uint32_t rarest = 0, fewest = ~0u;
    for (; list != end; list++)
        if (in[*list] && left[*list] < fewest) {
            fewest = left[*list];
            rarest = *list;
        }
    return rarest;
}

/* A queued row: with no column left the table cannot be covered; with one
 * that column is essential; otherwise each row still in that holds it is
 * taken out. Returns the steps of work. */
static uint64_t Look_at_row(Live_table &live, uint32_t row, bool &feasible)
{
    if (live.row_left[row] == 0) {
        feasible = false;
        return 1;
    }
    const uint32_t rarest = Fewest_left(&live.entries[live.row_start[row]], &live.entries[live.row_start[row + 1]],
                                        live.column_in, live.column_left);
    uint64_t steps = (live.row_start[row + 1] - live.row_start[row]) / 4 + 1;
    if (live.row_left[row] == 1) {
        Take_column(live, rarest);
        return steps;
    }
    /* A row that holds this one has each of its columns: the one with the
     * fewest rows is the shortest list to look through. */
    for (uint32_t i = live.column_start[rarest]; i < live.column_start[rarest + 1]; i++) {
        const uint32_t other = live.column_rows[i];
        if (other == row || !live.row_in[other] || live.row_left[other] < live.row_left[row])
            continue;
        steps += live.row_left[other] / 4 + 1;
        if (Row_within(live, row, other))
            Drop_row(live, other);
    }
    return steps;
}

/* A queued column: one that meets no row, or whose rows another column
 * meets too, is taken out. Returns the steps of work. */
static uint64_t Look_at_column(Live_table &live, uint32_t k)
{
    if (live.column_left[k] == 0) {
        live.column_in[k] = 0;
        return 1;
    }
    const uint32_t rarest = Fewest_left(&live.column_rows[live.column_start[k]],
                                        &live.column_rows[live.column_start[k + 1]], live.row_in, live.row_left);
    uint64_t steps = (live.column_start[k + 1] - live.column_start[k]) / 4 + 1;
    for (uint32_t i = live.row_start[rarest]; i < live.row_start[rarest + 1]; i++) {
        const uint32_t other = live.entries[i];
        /* Of two columns of the same rows the cheaper stays. */
        if (other == k || !live.column_in[other] || live.column_left[other] < live.column_left[k] ||
            (live.column_left[other] == live.column_left[k] && live.cost[other] > live.cost[k]))
            continue;
        steps += live.column_left[other] / 4 + 1;
        if (Column_within(live, k, other)) {
            Drop_column(live, k);
            break;
        }
    }
    return steps;
}

bool Reduce_live(Choice &c, Live_table &live)
{
    bool feasible = true;
    uint64_t steps = 1;
    while (feasible && (!live.row_queue.empty() || !live.column_queue.empty())) {
        while (feasible && !live.row_queue.empty()) {
            const uint32_t row = live.row_queue.back();
            live.row_queue.pop_back();
            live.row_queued[row] = 0;
            if (live.row_in[row])
                steps += Look_at_row(live, row, feasible);
        }
        while (feasible && !live.column_queue.empty()) {
            const uint32_t k = live.column_queue.back();
            live.column_queue.pop_back();
            live.column_queued[k] = 0;
            if (live.column_in[k])
                steps += Look_at_column(live, k);
        }
    }
    Count_work(c.counter, steps);
    return feasible;
}

Table Table_of_live(const Live_table &live)
{
    Table t;
    t.row_start.push_back(0);
    for (uint32_t row = 0; row < live.row_in.size(); row++) {
        if (!live.row_in[row])
            continue;
        for (uint32_t i = live.row_start[row]; i < live.row_start[row + 1]; i++)
            if (live.column_in[live.entries[i]])
                t.entries.push_back(live.id[live.entries[i]]);
        t.row_start.push_back(static_cast<uint32_t>(t.entries.size()));
    }
    return t;
}

bool Take_essentials(Choice &c, Table &t, std::vector<uint32_t> &taken)
{
    const uint32_t columns = t.columns;
    Live_table live = Live_of(c, std::move(t));
    if (!Reduce_live(c, live))
        return false;
    taken.insert(taken.end(), live.taken.begin(), live.taken.end());
    t = Table_of_live(live);
    t.columns = columns;
    Count_work(c.counter, t.entries.size() / 4 + 1);
    return true;
}

} // namespace minimiser
