/* The covering table of a set of cubes: the cells of each output fall
 * into kinds by the set of cubes that reach them there, and each set met
 * is one row, whose columns are the cubes that may meet it. A choice of
 * cubes covers every cell of every output exactly when it meets every
 * row. The kinds are found a word of 64 cells at a time: the cells of an
 * output in a word are split by each cube that reaches the word there,
 * so that a word costs its cubes times its kinds, never its cells. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

namespace {

/* The rows found so far, one of each set of columns. */
struct Rows {
    Table table;
    std::vector<uint32_t> slots; /* a hash table of row numbers + 1, 0 for an empty slot */
    size_t entries_max;
    std::vector<uint64_t> kind_sets; /* scratch: the cubes of each kind of a word */
};

} // namespace

static uint64_t Hash_of(const uint32_t *columns, size_t count)
{
    uint64_t hash = 0x9E3779B97F4A7C15u ^ count;
    for (size_t i = 0; i < count; i++)
        hash = (hash ^ columns[i]) * 0xFF51AFD7ED558CCDu;
    return hash ^ hash >> 29;
}

/* Make the hash table of rows twice as large, the rows in it again. */
static void Grow_slots(Rows &rows)
{
    std::vector<uint32_t> slots(std::max<size_t>(1024, rows.slots.size() * 2), 0);
    const size_t mask = slots.size() - 1;
    const Table &table = rows.table;
    for (uint32_t row = 0; row < table.Rows(); row++) {
        const uint32_t *columns = table.entries.data() + table.row_start[row];
        size_t at = Hash_of(columns, table.row_start[row + 1] - table.row_start[row]) & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = row + 1;
    }
    rows.slots.swap(slots);
}

/* Add a row of columns, sorted, unless it is there already. Returns false
 * when the table would hold too many entries. */
static bool Add_row(Rows &rows, const uint32_t *columns, size_t count)
{
    Table &table = rows.table;
    if (2 * (table.Rows() + 1) > rows.slots.size())
        Grow_slots(rows);
    const size_t mask = rows.slots.size() - 1;
    size_t at = Hash_of(columns, count) & mask;
    for (; rows.slots[at] != 0; at = (at + 1) & mask) {
        const uint32_t row = rows.slots[at] - 1;
        const uint32_t start = table.row_start[row], length = table.row_start[row + 1] - start;
        if (length == count && std::equal(columns, columns + count, table.entries.data() + start))
            return true;
    }
    if (table.entries.size() + count > rows.entries_max)
        return false;
    rows.slots[at] = table.Rows() + 1;
    table.entries.insert(table.entries.end(), columns, columns + count);
    table.row_start.push_back(static_cast<uint32_t>(table.entries.size()));
    return true;
}

/* Split the cells of an output in a word into kinds by the cubes (places
 * in cubes, each reaching the word) that reach them there; returns how
 * many. */
static int Kinds_of_cells(const Cover &cubes, const std::vector<uint32_t> &here, const std::vector<uint64_t> &cells_of,
                          uint64_t cells, uint64_t bit, uint64_t kinds[64])
{
    int kind_count = 1;
    kinds[0] = cells;
    for (uint32_t c : here) {
        if (!(cubes[c].outputs & bit))
            continue;
        const uint64_t reach = cells_of[c];
        const int before = kind_count;
        for (int k = 0; k < before; k++) {
            const uint64_t in = kinds[k] & reach;
            if (in == 0 || in == kinds[k])
                continue;
            kinds[kind_count++] = in;
            kinds[k] &= ~in;
        }
    }
    return kind_count;
}

/* Whether the set of cubes at mine holds every cube of another of the
 * kind_count sets (each width words) at sets. */
static bool Holds_another(const uint64_t *sets, int kind_count, size_t width, int mine)
{
    for (int other = 0; other < kind_count; other++) {
        if (other == mine)
            continue;
        bool within = true;
        for (size_t i = 0; i < width && within; i++)
            within = (sets[static_cast<size_t>(other) * width + i] & ~sets[static_cast<size_t>(mine) * width + i]) == 0;
        if (within)
            return true;
    }
    return false;
}

/* The kinds of the cells of an output in a word, by the cubes (places in
 * cubes, each reaching the word) that reach them there: a row for each,
 * but for a kind whose cubes hold another kind's, which is met whenever
 * that one is (the rows of other words are left to the rules of the
 * choice). Returns false when a cell is reached by none, or the table
 * grows too large. */
static bool Add_rows_of_word(const Problem &p, const Cover &cubes, const std::vector<uint32_t> &here,
                             const std::vector<uint64_t> &cells_of, uint64_t cells, int output, Rows &rows,
                             std::vector<uint32_t> &columns)
{
    uint64_t kinds[64];
    const uint64_t bit = uint64_t{1} << output;
    const int kind_count = Kinds_of_cells(cubes, here, cells_of, cells, bit, kinds);
    /* The cubes of each kind, a bit for each cube of here. */
    const size_t width = (here.size() + 63) / 64;
    std::vector<uint64_t> &sets = rows.kind_sets;
    sets.assign(static_cast<size_t>(kind_count) * width, 0);
    for (size_t h = 0; h < here.size(); h++) {
        if (!(cubes[here[h]].outputs & bit))
            continue;
        for (int k = 0; k < kind_count; k++)
            if (cells_of[here[h]] & kinds[k] & (~kinds[k] + 1))
                sets[static_cast<size_t>(k) * width + h / 64] |= uint64_t{1} << (h % 64);
    }
    uint64_t steps = here.size() * static_cast<uint64_t>(kind_count) / 4 + 1;
    for (int k = 0; k < kind_count; k++) {
        steps += static_cast<uint64_t>(kind_count) * width / 4;
        if (Holds_another(sets.data(), kind_count, width, k))
            continue;
        columns.clear();
        for (size_t h = 0; h < here.size(); h++)
            if (sets[static_cast<size_t>(k) * width + h / 64] >> (h % 64) & 1)
                columns.push_back(here[h]);
        steps += columns.size() / 4;
        if (columns.empty() || !Add_row(rows, columns.data(), columns.size()))
            return false;
    }
    Count_work(*p.counter, steps);
    return true;
}

Table Table_of(const Problem &p, const Cover &cubes, size_t entries_max, const uint64_t *covered)
{
    /* The cubes that reach each word, in increasing order. */
    std::vector<uint32_t> word_start(size_t{p.words} + 1, 0);
    std::vector<uint64_t> cells_of(cubes.size());
    size_t reaches = 0;
    for (size_t c = 0; c < cubes.size(); c++) {
        cells_of[c] = Cells_in_word(p, cubes[c]);
        Each_word(p.high_inputs, cubes[c], [&](uint32_t word) {
            word_start[word + 1]++;
            reaches++;
            return true;
        });
        if (reaches > entries_max)
            return {};
    }
    Count_work(*p.counter, reaches / 4 + cubes.size() + 1);
    for (uint32_t word = 0; word < p.words; word++)
        word_start[word + 1] += word_start[word];
    std::vector<uint32_t> word_cubes(reaches), next(word_start.begin(), word_start.end() - 1);
    for (size_t c = 0; c < cubes.size(); c++)
        Each_word(p.high_inputs, cubes[c], [&](uint32_t word) {
            word_cubes[next[word]++] = static_cast<uint32_t>(c);
            return true;
        });
    next = std::vector<uint32_t>();

    Rows rows{Table{}, {}, entries_max, {}};
    rows.table.columns = static_cast<uint32_t>(cubes.size());
    rows.table.row_start.push_back(0);
    std::vector<uint32_t> here, columns;
    for (uint32_t word = 0; word < p.words; word++) {
        here.assign(word_cubes.begin() + word_start[word], word_cubes.begin() + word_start[word + 1]);
        for (int output = 0; output < p.outputs; output++) {
            const size_t at = At(p, word, output);
            const uint64_t cells = p.on[at] & ~(covered ? covered[at] : 0);
            if (cells != 0 && !Add_rows_of_word(p, cubes, here, cells_of, cells, output, rows, columns))
                return {};
        }
        if (Out_of_work(*p.counter))
            return {};
    }
    return rows.table;
}

} // namespace minimiser
