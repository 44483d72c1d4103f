/* The exact choice among the primes: the fewest columns of a covering
 * table that meet every row, by branch and bound. At each branch the
 * essential columns are taken and the table shrunk by dominance; a row of
 * two columns, one of which meets only one other row, is folded away
 * (Gimpel's rule: one of the two is in the cover, and which follows from
 * the rest); rows that share no column with the others are solved as a
 * block of their own; and the rows that share no column among themselves,
 * each of which needs a column of its own, bound what the branch can
 * reach. Then the worthiest column (it meets the rows with fewest other
 * columns) is taken in one branch and left out in the other. The first
 * choice is the same descent without the second branches: a greedy
 * cover, which the search then tries to beat within the work left. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

namespace {

constexpr size_t search_entries_max = size_t{1} << 12; /* tables larger than this are only covered greedily */
constexpr uint64_t branch_work = 2;                  /* the work of a branch, in steps for each entry of its table */
constexpr size_t entries_max = size_t{1} << 19;        /* entries of the largest covering table: 2 MB */
constexpr uint64_t entry_work = 64;                    /* the work an entry of a covering table may take */

/* A search: the work it may do, and whether it did all it meant to. */
struct Search {
    Choice &c;
    bool finished = true; /* no branch was cut short by the work */
};

} // namespace

/* ---- blocks ------------------------------------------------------------- */

static uint32_t Root_of(std::vector<uint32_t> &parent, uint32_t x)
{
    while (parent[x] != x)
        x = parent[x] = parent[parent[x]];
    return x;
}

/* The blocks of a table: rows that share a column are in one block. None
 * when there is one block. */
static std::vector<Table> Blocks_of(Choice &c, const Table &t)
{
    std::vector<uint32_t> parent(t.Rows());
    for (uint32_t row = 0; row < t.Rows(); row++)
        parent[row] = row;
    const uint32_t round = Next_round(c);
    for (uint32_t row = 0; row < t.Rows(); row++)
        for (uint32_t i = t.row_start[row]; i < t.row_start[row + 1]; i++) {
            const uint32_t column = t.entries[i];
            if (c.stamp[column] != round) {
                c.stamp[column] = round;
                c.local[column] = row;
            } else {
                parent[Root_of(parent, row)] = Root_of(parent, c.local[column]);
            }
        }
    Count_work(c.counter, t.entries.size() / 4 + 1);
    std::vector<uint32_t> block_of(t.Rows(), ~0u);
    std::vector<Table> blocks;
    for (uint32_t row = 0; row < t.Rows(); row++) {
        const uint32_t root = Root_of(parent, row);
        if (block_of[root] == ~0u) {
            block_of[root] = static_cast<uint32_t>(blocks.size());
            blocks.emplace_back();
            blocks.back().columns = t.columns;
            blocks.back().row_start.push_back(0);
        }
        Table &block = blocks[block_of[root]];
        block.entries.insert(block.entries.end(), t.entries.begin() + t.row_start[row],
                             t.entries.begin() + t.row_start[row + 1]);
        block.row_start.push_back(static_cast<uint32_t>(block.entries.size()));
    }
    if (blocks.size() < 2)
        return {};
    std::sort(blocks.begin(), blocks.end(),
              [](const Table &a, const Table &b) { return a.entries.size() < b.entries.size(); });
    return blocks;
}

/* ---- the bound and the column to branch on -------------------------------- */

/* The rows of each column of a table, the columns numbered (local) in
 * the round that found them. */
struct Column_rows {
    std::vector<uint32_t> start;  /* the rows of column number k: from start[k] to start[k + 1] */
    std::vector<uint32_t> rows;
    size_t Count(uint32_t k) const { return start[k + 1] - start[k]; }
};

static Column_rows Rows_of_columns(Choice &c, const Table &t)
{
    const uint32_t round = Next_round(c);
    Column_rows of;
    of.start.push_back(0);
    for (uint32_t column : t.entries)
        if (c.stamp[column] != round) {
            c.stamp[column] = round;
            c.local[column] = static_cast<uint32_t>(of.start.size() - 1);
            of.start.push_back(0);
        }
    for (uint32_t column : t.entries)
        of.start[c.local[column] + 1]++;
    for (size_t k = 1; k < of.start.size(); k++)
        of.start[k] += of.start[k - 1];
    of.rows.resize(t.entries.size());
    std::vector<uint32_t> next(of.start.begin(), of.start.end() - 1);
    for (uint32_t row = 0; row < t.Rows(); row++)
        for (uint32_t i = t.row_start[row]; i < t.row_start[row + 1]; i++)
            of.rows[next[c.local[t.entries[i]]]++] = row;
    Count_work(c.counter, t.entries.size() / 2 + 1);
    return of;
}

/* The rows each row of a table shares a column with: those of row r from
 * start[r] to start[r + 1] in neighbours. */
static void Neighbours_of(Choice &c, const Table &t, const Column_rows &of, std::vector<uint32_t> &start,
                          std::vector<uint32_t> &neighbours)
{
    const uint32_t count = t.Rows();
    start.assign(size_t{count} + 1, 0);
    std::vector<uint32_t> seen(count, ~0u);
    uint64_t steps = 1;
    for (uint32_t row = 0; row < count; row++) {
        for (uint32_t i = t.row_start[row]; i < t.row_start[row + 1]; i++) {
            const uint32_t k = c.local[t.entries[i]];
            for (uint32_t j = of.start[k]; j < of.start[k + 1]; j++) {
                const uint32_t other = of.rows[j];
                if (other != row && seen[other] != row) {
                    seen[other] = row;
                    neighbours.push_back(other);
                }
            }
            steps += of.Count(k) / 4 + 1;
        }
        start[row + 1] = static_cast<uint32_t>(neighbours.size());
    }
    Count_work(c.counter, steps + neighbours.size() / 4);
}

/* Rows that share no column, found by taking each time the row that
 * shares a column with the fewest rows left: each needs a column of its
 * own, so their count bounds the columns of any cover. */
static std::vector<uint32_t> Independent_rows(Choice &c, const Table &t, const Column_rows &of)
{
    const uint32_t count = t.Rows();
    std::vector<uint32_t> start, neighbours;
    Neighbours_of(c, t, of, start, neighbours);
    uint64_t steps = 1;
    /* The rows by their neighbours left, fewest first, in a heap: a row
     * whose count falls goes in again, and a stale entry is passed over. */
    std::vector<uint32_t> degree(count);
    std::vector<uint64_t> heap;
    for (uint32_t row = 0; row < count; row++) {
        degree[row] = start[row + 1] - start[row];
        heap.push_back(uint64_t{degree[row]} << 32 | row);
    }
    const auto later = [](uint64_t a, uint64_t b) { return a > b; };
    std::make_heap(heap.begin(), heap.end(), later);
    std::vector<uint8_t> gone(count, 0);
    std::vector<uint32_t> independent;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const uint64_t top = heap.back();
        heap.pop_back();
        const uint32_t row = static_cast<uint32_t>(top);
        if (gone[row] || degree[row] != top >> 32)
            continue;
        independent.push_back(row);
        gone[row] = 1;
        for (uint32_t i = start[row]; i < start[row + 1]; i++) {
            const uint32_t other = neighbours[i];
            if (gone[other])
                continue;
            gone[other] = 1;
            for (uint32_t k = start[other]; k < start[other + 1]; k++) {
                const uint32_t next = neighbours[k];
                if (!gone[next]) {
                    heap.push_back(uint64_t{--degree[next]} << 32 | next);
                    std::push_heap(heap.begin(), heap.end(), later);
                }
            }
            steps += start[other + 1] - start[other];
        }
    }
    Count_work(c.counter, steps);
    return independent;
}

/* The column to branch on: of the columns of the independent rows, the
 * one that meets most rows, each counting more the fewer other columns
 * could meet it; the cheaper in literals, then the first, among equals. */
static uint32_t Column_to_take(Choice &c, const Table &t, const Column_rows &of, const std::vector<uint32_t> &rows)
{
    uint32_t best = 0;
    double best_worth = -1;
    uint64_t steps = 1;
    for (uint32_t row : rows)
        for (uint32_t i = t.row_start[row]; i < t.row_start[row + 1]; i++) {
            const uint32_t column = t.entries[i];
            const uint32_t k = c.local[column];
            double worth = 0;
            for (uint32_t j = of.start[k]; j < of.start[k + 1]; j++) {
                const uint32_t other = of.rows[j];
                const uint32_t length = t.row_start[other + 1] - t.row_start[other];
                worth += length > 1 ? 1.0 / (length - 1) : 1.0;
            }
            steps += of.Count(k) / 4 + 1;
            if (worth > best_worth ||
                (worth == best_worth && (c.cost[column] < c.cost[best] || (c.cost[column] == c.cost[best] && column < best)))) {
                best = column;
                best_worth = worth;
            }
        }
    Count_work(c.counter, steps);
    return best;
}

/* ---- Gimpel's rule ---------------------------------------------------------- */

/* A row of two columns, the first of which meets one other row: where
 * found, its place and the two columns. Of such a row's columns one is in
 * every cover, as the cost of each is one column. */
static bool Gimpel_row(Choice &c, const Table &t, const Column_rows &of, uint32_t &primary, uint32_t &first,
                       uint32_t &second)
{
    for (uint32_t row = 0; row < t.Rows(); row++) {
        if (t.row_start[row + 1] - t.row_start[row] != 2)
            continue;
        const uint32_t a = t.entries[t.row_start[row]], b = t.entries[t.row_start[row] + 1];
        if (of.Count(c.local[a]) == 2 || of.Count(c.local[b]) == 2) {
            primary = row;
            first = of.Count(c.local[a]) == 2 ? a : b;
            second = first == a ? b : a;
            return true;
        }
    }
    Count_work(c.counter, t.Rows() / 4 + 1);
    return false;
}

/* The table folded by Gimpel's rule on a row of columns first and second
 * (first meeting only it and the secondary row): both columns, the row
 * and the secondary row go, and every other row of second takes the
 * secondary row's other columns, which are left in rest. */
static Table Folded(Choice &c, const Table &t, const Column_rows &of, uint32_t primary, uint32_t first,
                    uint32_t second, std::vector<uint32_t> &rest)
{
    const uint32_t *first_rows = &of.rows[of.start[c.local[first]]];
    const uint32_t secondary = first_rows[0] == primary ? first_rows[1] : first_rows[0];
    rest.clear();
    for (uint32_t i = t.row_start[secondary]; i < t.row_start[secondary + 1]; i++)
        if (t.entries[i] != first)
            rest.push_back(t.entries[i]);
    const uint32_t *second_rows = &of.rows[of.start[c.local[second]]], *second_end = second_rows + of.Count(c.local[second]);
    Table folded;
    folded.columns = t.columns;
    folded.row_start.push_back(0);
    std::vector<uint32_t> merged;
    for (uint32_t row = 0; row < t.Rows(); row++) {
        if (row == primary || row == secondary)
            continue;
        const auto begin = t.entries.begin() + t.row_start[row], end = t.entries.begin() + t.row_start[row + 1];
        if (std::binary_search(second_rows, second_end, row)) {
            merged.clear();
            std::set_union(begin, end, rest.begin(), rest.end(), std::back_inserter(merged));
            for (uint32_t column : merged)
                if (column != second)
                    folded.entries.push_back(column);
        } else {
            folded.entries.insert(folded.entries.end(), begin, end);
        }
        folded.row_start.push_back(static_cast<uint32_t>(folded.entries.size()));
    }
    Count_work(c.counter, t.entries.size() / 2 + 1);
    return folded;
}

/* ---- the search ------------------------------------------------------------ */

/* The table of the rows not dropped, without a column. */
static Table Filtered(Choice &c, const Table &t, const std::vector<uint8_t> &dropped, uint32_t column)
{
    Table kept;
    kept.columns = t.columns;
    kept.row_start.push_back(0);
    for (uint32_t row = 0; row < t.Rows(); row++) {
        if (dropped[row])
            continue;
        for (uint32_t i = t.row_start[row]; i < t.row_start[row + 1]; i++)
            if (t.entries[i] != column)
                kept.entries.push_back(t.entries[i]);
        kept.row_start.push_back(static_cast<uint32_t>(kept.entries.size()));
    }
    Count_work(c.counter, t.entries.size() / 4 + 1);
    return kept;
}

/* The table without the rows a column meets, and without the column. */
static Table Without_rows_of(Choice &c, const Table &t, uint32_t column)
{
    std::vector<uint8_t> dropped(t.Rows(), 0);
    for (uint32_t row = 0; row < t.Rows(); row++)
        dropped[row] = std::binary_search(t.entries.begin() + t.row_start[row],
                                          t.entries.begin() + t.row_start[row + 1], column);
    return Filtered(c, t, dropped, column);
}

/* The table without a column. */
static Table Without_column(Choice &c, const Table &t, uint32_t column)
{
    return Filtered(c, t, std::vector<uint8_t>(t.Rows(), 0), column);
}


static bool Meets(const std::vector<uint32_t> &cover, const std::vector<uint32_t> &columns)
{
    for (uint32_t column : columns)
        if (std::find(cover.begin(), cover.end(), column) != cover.end())
            return true;
    return false;
}

static bool Cover_of(Search &s, Table t, size_t bound, std::vector<uint32_t> &cover);

/* A cover of fewer than bound columns of a table folded by Gimpel's rule,
 * into cover after the columns taken: the cover of the folded table, and
 * second where that meets the secondary row's other columns (rest), first
 * otherwise. */
static bool Cover_folded(Search &s, Table folded, size_t bound, const std::vector<uint32_t> &rest, uint32_t first,
                         uint32_t second, const std::vector<uint32_t> &taken, std::vector<uint32_t> &cover)
{
    std::vector<uint32_t> below;
    if (!Cover_of(s, std::move(folded), bound - 1, below))
        return false;
    below.push_back(Meets(below, rest) ? second : first);
    cover = taken;
    cover.insert(cover.end(), below.begin(), below.end());
    return true;
}

/* The covers of the blocks of a table, each of fewer columns than are
 * left of bound, after the columns taken, into cover. */
static bool Cover_blocks(Search &s, std::vector<Table> &blocks, size_t bound, const std::vector<uint32_t> &taken,
                         std::vector<uint32_t> &cover)
{
    cover = taken;
    for (Table &block : blocks) {
        std::vector<uint32_t> part;
        if (!Cover_of(s, std::move(block), bound, part))
            return false;
        bound -= part.size();
        cover.insert(cover.end(), part.begin(), part.end());
    }
    return true;
}

/* The two branches of a table on a column, within bound: the column
 * taken, and, where that leaves the bound of the independent rows
 * (at_least) unmet, left out. Into cover after the columns taken. */
static bool Cover_both_ways(Search &s, Table t, size_t bound, size_t at_least, uint32_t column,
                            const std::vector<uint32_t> &taken, std::vector<uint32_t> &cover)
{
    Choice &c = s.c;
    std::vector<uint32_t> best;
    {
        std::vector<uint32_t> below;
        if (Cover_of(s, Without_rows_of(c, t, column), bound - 1, below)) {
            below.push_back(column);
            best.swap(below);
            bound = best.size();
        }
    }
    if (bound > at_least) {
        if (Out_of_work(c.counter)) {
            s.finished = false;
        } else {
            /* The last use of this table: it goes before the branch runs,
             * so that a run of such branches holds one table, not one each. */
            Table without = Without_column(c, t, column);
            t = Table();
            std::vector<uint32_t> below;
            if (Cover_of(s, std::move(without), bound, below))
                best.swap(below);
        }
    }
    if (best.empty())
        return false;
    cover = taken;
    cover.insert(cover.end(), best.begin(), best.end());
    return true;
}

/* A cover of a table of fewer than bound columns into cover, the fewest
 * the search finds; returns false when it finds none. */
static bool Cover_of(Search &s, Table t, size_t bound, std::vector<uint32_t> &cover)
{
    Choice &c = s.c;
    /* A branch copies and rebuilds its table more than once: a step for
     * each entry, over what each of those counts. */
    Count_work(c.counter, t.entries.size() * branch_work + 1);
    std::vector<uint32_t> taken;
    if (!Take_essentials(c, t, taken) || taken.size() >= bound)
        return false;
    bound -= taken.size();
    if (t.Rows() == 0) {
        cover = taken;
        return true;
    }
    if (Out_of_work(c.counter)) {
        s.finished = false;
        return false;
    }
    std::vector<Table> blocks = Blocks_of(c, t);
    if (!blocks.empty()) {
        t = Table();
        return Cover_blocks(s, blocks, bound, taken, cover);
    }
    /* What a branch needs of its table's columns is worked out in a scope of
     * its own, so that it is not held while the branches below run. */
    size_t at_least = 0;
    uint32_t column = 0, first = 0, second = 0;
    Table folded;
    std::vector<uint32_t> rest;
    {
        const Column_rows rows_of = Rows_of_columns(c, t);
        uint32_t primary = 0;
        if (Gimpel_row(c, t, rows_of, primary, first, second)) {
            folded = Folded(c, t, rows_of, primary, first, second, rest);
        } else {
            const std::vector<uint32_t> independent = Independent_rows(c, t, rows_of);
            at_least = independent.size();
            column = Column_to_take(c, t, rows_of, independent);
        }
    }
    if (!folded.row_start.empty()) {
        t = Table();
        return bound >= 2 && Cover_folded(s, std::move(folded), bound, rest, first, second, taken, cover);
    }
    return at_least < bound && Cover_both_ways(s, std::move(t), bound, at_least, column, taken, cover);
}

/* ---- the greedy cover ------------------------------------------------------ */

/* How much a column still in is worth: the rows still in that it meets,
 * each counting more the fewer other columns could meet it. */
static double Worth_in(const Live_table &live, uint32_t k)
{
    double worth = 0;
    for (uint32_t i = live.column_start[k]; i < live.column_start[k + 1]; i++) {
        const uint32_t row = live.column_rows[i];
        if (live.row_in[row])
            worth += live.row_left[row] > 1 ? 1.0 / (live.row_left[row] - 1) : 1.0;
    }
    return worth;
}

namespace {

/* A column in the greedy's heap, with its worth when it went in. */
struct Offer {
    double worth;
    uint32_t cost;
    uint32_t k;
};

/* The order of the heap: the worthiest on top, then the cheapest, then
 * the lowest. */
bool Below(const Offer &a, const Offer &b)
{
    if (a.worth != b.worth)
        return a.worth < b.worth;
    if (a.cost != b.cost)
        return a.cost > b.cost;
    return a.k > b.k;
}

} // namespace

/* Drop from a cover of a table each column whose rows the others meet,
 * the last taken first. */
static void Drop_redundant(Choice &c, const Live_table &live, std::vector<uint32_t> &cover)
{
    /* times[row]: the columns of the cover that meet it, every row of the
     * table counted, met or not. */
    std::vector<uint32_t> times(live.row_in.size(), 0), number(cover.size());
    for (size_t i = 0; i < cover.size(); i++) {
        number[i] = static_cast<uint32_t>(std::lower_bound(live.id.begin(), live.id.end(), cover[i]) - live.id.begin());
        for (uint32_t j = live.column_start[number[i]]; j < live.column_start[number[i] + 1]; j++)
            times[live.column_rows[j]]++;
    }
    std::vector<uint8_t> dropped(cover.size(), 0);
    for (size_t i = cover.size(); i-- > 0;) {
        const uint32_t k = number[i];
        bool needed = false;
        for (uint32_t j = live.column_start[k]; j < live.column_start[k + 1] && !needed; j++)
            needed = times[live.column_rows[j]] == 1;
        if (needed)
            continue;
        for (uint32_t j = live.column_start[k]; j < live.column_start[k + 1]; j++)
            times[live.column_rows[j]]--;
        dropped[i] = 1;
    }
    size_t kept = 0;
    for (size_t i = 0; i < cover.size(); i++)
        if (!dropped[i])
            cover[kept++] = cover[i];
    cover.resize(kept);
    Count_work(c.counter, live.column_rows.size() / 2 + 1);
}

/* A greedy cover of the rows left in a live table, the rules applied to it
 * already: the worthiest column taken, the rules applied again, until
 * every row is met; the columns taken are the cover. A column's worth falls as its
 * rows are met and rises as its rows lose other columns; the heap holds
 * each column at least at its worth, so that only the column on top is
 * weighed again, and one whose worth rose goes in again. Returns false
 * when the table cannot be covered. */
static bool Greedy_cover(Choice &c, Live_table &live)
{
    /* Room for the most offers it holds, taken once: it is built again
     * past twice the columns and 64, and one step takes a column and puts
     * back at most every other, so it never holds more than three times
     * the columns and 64. Grown by doubling, the heap and its copy were a
     * third of the peak memory of a random 2732. */
    std::vector<Offer> heap;
    heap.reserve(3 * live.id.size() + 64);
    uint64_t steps = 1;
    for (uint32_t k : live.risen)
        live.risen_mark[k] = 0;
    live.risen.clear();
    while (live.rows_left > 0) {
        /* Built again from the columns still in when it holds twice as many
         * offers, most of them stale. */
        if (heap.empty() || heap.size() > 2 * live.id.size() + 64) {
            heap.clear();
            for (uint32_t k = 0; k < live.id.size(); k++)
                if (live.column_in[k])
                    heap.push_back(Offer{Worth_in(live, k), live.cost[k], k});
            if (heap.empty())
                break;
            std::make_heap(heap.begin(), heap.end(), Below);
            steps += live.column_rows.size() / 4 + heap.size();
        }
        std::pop_heap(heap.begin(), heap.end(), Below);
        Offer top = heap.back();
        heap.pop_back();
        if (!live.column_in[top.k])
            continue;
        const double worth = Worth_in(live, top.k);
        steps += (live.column_start[top.k + 1] - live.column_start[top.k]) / 4 + 1;
        if (worth != top.worth) {
            top.worth = worth;
            heap.push_back(top);
            std::push_heap(heap.begin(), heap.end(), Below);
            continue;
        }
        Take_column(live, top.k);
        if (!Reduce_live(c, live))
            return false;
        for (uint32_t k : live.risen) {
            live.risen_mark[k] = 0;
            if (live.column_in[k]) {
                heap.push_back(Offer{Worth_in(live, k), live.cost[k], k});
                std::push_heap(heap.begin(), heap.end(), Below);
                steps += (live.column_start[k + 1] - live.column_start[k]) / 4 + 2;
            }
        }
        live.risen.clear();
    }
    Count_work(c.counter, steps);
    return live.rows_left == 0;
}

std::vector<uint32_t> Exact_choice(Choice &c, Table table, bool &proven)
{
    proven = false;
    const uint32_t columns = table.columns;
    Live_table live = Live_of(c, std::move(table));
    if (!Reduce_live(c, live))
        return {};
    const std::vector<uint32_t> essential = live.taken;
    /* What the search needs, the table the rules leave, is taken out before
     * the greedy cover runs on in the live table; only a small one is. */
    size_t entries = 0;
    for (uint32_t row = 0; row < live.row_in.size(); row++)
        entries += live.row_in[row] ? live.row_left[row] : 0;
    const bool search = entries <= search_entries_max && !Out_of_work(c.counter);
    Table reduced;
    if (search) {
        reduced = Table_of_live(live);
        reduced.columns = columns;
    }
    if (!Greedy_cover(c, live))
        return {};
    std::vector<uint32_t> cover = live.taken;
    Drop_redundant(c, live, cover);
    live = Live_table();
    if (search) {
        Search s{c};
        std::vector<uint32_t> better;
        if (Cover_of(s, std::move(reduced), cover.size() - essential.size(), better)) {
            cover = essential;
            cover.insert(cover.end(), better.begin(), better.end());
        }
        proven = s.finished;
    }
    return cover;
}

bool Choose_among(const Problem &p, Cover primes, std::vector<uint64_t> covered, Cover &chosen, bool &proven)
{
    proven = false;
    std::vector<uint8_t> essential;
    Find_essential_primes(p, primes, essential, covered);
    /* The essential primes are chosen, and the others stay where they are. */
    chosen.clear();
    size_t kept = 0;
    for (size_t i = 0; i < primes.size(); i++) {
        if (essential[i])
            chosen.push_back(primes[i]);
        else
            primes[kept++] = primes[i];
    }
    primes.resize(kept);
    const Cover &others = primes;
    const size_t entries = std::min<size_t>(entries_max, Work_left(*p.counter) / entry_work);
    Table table = Table_of(p, others, entries, covered.data());
    if (table.row_start.empty())
        return false;
    if (table.Rows() == 0) {
        proven = true;
        return true;
    }
    std::vector<uint32_t> cost(others.size());
    for (size_t i = 0; i < others.size(); i++)
        cost[i] = static_cast<uint32_t>(Count_bits(others[i].care));
    Choice choice{cost, *p.counter, std::vector<uint32_t>(others.size(), 0), std::vector<uint32_t>(others.size(), 0)};
    const std::vector<uint32_t> columns = Exact_choice(choice, std::move(table), proven);
    if (columns.empty())
        return false;
    for (uint32_t column : columns)
        chosen.push_back(others[column]);
    return true;
}

} // namespace minimiser
