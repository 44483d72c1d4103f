/* The steps of the minimiser, shared by its files and by nothing else.
 * Each step is a function of covers: it takes the problem (the ON-set of
 * each output as a map of cells, a bit a cell) and covers of cubes, and
 * returns a cover, keeping whatever scratch it needs as its own. A cube's
 * cells are the same in each word of 64 cells it reaches, so a test of a
 * cube is a scan of its words, and the scans count the work, a step for
 * each word of one output they look at.
 *
 *   minimiser.cpp              the problems set up from a table, the steps in their order, the result checked
 *   minimiser_problem.cpp      what every step shares: the shape, the work, the tests of a cube, covers' cost and order
 *   minimiser_expand.cpp       the first cover grown from the cells, and expand: every cube made a prime
 *   minimiser_irredundant.cpp  irredundant: the cubes the others cover dropped; and the outputs lowered
 *   minimiser_reduce.cpp       reduce: each cube shrunk to what only it covers
 *   minimiser_gasp.cpp         the last gasp: each cube reduced alone and grown again, kept if it pays
 *   minimiser_counts.cpp       the counts of the cubes that reach each cell, for the steps above and the windows
 *   minimiser_windows.cpp      a large cover improved a window of inputs at a time, from the primes there
 *   minimiser_primes.cpp       every prime of a problem, when they are few enough
 *   minimiser_table.cpp        the covering table of a set of primes: which primes reach each cell
 *   minimiser_essential.cpp    the essential primes, taken first, and the table's rules: essential columns, dominance
 *   minimiser_exact.cpp        the exact choice of the rest: branch and bound, after a greedy first choice */
#ifndef ZORBEL_MINIMISER_STEPS_H
#define ZORBEL_MINIMISER_STEPS_H

#include "cube.h"
#include "digits.h"
#include "minimiser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace minimiser {

using Cover = std::vector<Cube>;

/* The count of the work of one call of the minimiser. */
struct Work_counter {
    Minimiser_work *work = nullptr;
    uint64_t limit = 0;         /* the work after which nothing more is improved */
    uint64_t next_progress = 0; /* where progress is called next */
};

/* Count steps of work, and call the progress function now and then. */
void Count_work(Work_counter &counter, uint64_t steps);

inline bool Out_of_work(const Work_counter &counter)
{
    return counter.work->done >= counter.limit;
}

/* The work left before the limit. */
inline uint64_t Work_left(const Work_counter &counter)
{
    return Out_of_work(counter) ? 0 : counter.limit - counter.work->done;
}

/* A function to minimise: the ON-set of each output, every other cell in
 * its OFF-set. */
struct Problem {
    int inputs = 0;
    int outputs = 0;              /* 1 for a single output */
    uint32_t words = 1;           /* words of 64 cells in each map */
    uint32_t all_inputs = 0;      /* a bit for each input */
    uint32_t high_inputs = 0;     /* the inputs from 6 up, which pick a word */
    uint64_t valid = 0;           /* the cells of a word that exist: all but with fewer than 6 inputs */
    uint64_t all_outputs = 0;     /* a bit for each output */
    std::vector<uint64_t> on;     /* words * outputs: the ON-set of each output, a word's outputs together */
    Work_counter *counter = nullptr; /* shared by every step, which counts into it */
};

/* The place in on (or in a map laid out as on) of an output at a word. */
inline size_t At(const Problem &p, uint32_t word, int output)
{
    return static_cast<size_t>(word) * static_cast<size_t>(p.outputs) + static_cast<size_t>(output);
}

/* Set the shape of a problem of so many inputs and outputs, with no
 * cell in any ON-set. */
void Set_shape(Problem &p, int inputs, int outputs);

/* The cells of a cube within each word it reaches. */
inline uint64_t Cells_in_word(const Problem &p, const Cube &cube)
{
    return p.valid & Positions_in_word(cube.care, cube.ones);
}

/* The scan that every test of a cube against maps is made of: call
 * visit(word, output, cells) for each word a cube reaches and each output
 * of outputs, a word's outputs together, while it returns true; counts a
 * step for each, and returns whether it always did. */
template <class Visit>
bool Scan(const Problem &p, const Cube &cube, uint64_t outputs, Visit visit)
{
    const uint64_t cells = Cells_in_word(p, cube);
    uint64_t steps = 1;
    const bool all = Each_word(p.high_inputs, cube, [&](uint32_t word) {
        for (uint64_t rest = outputs; rest != 0; rest &= rest - 1) {
            steps++;
            if (!visit(word, static_cast<int>(Lowest_bit(rest)), cells))
                return false;
        }
        return true;
    });
    Count_work(*p.counter, steps);
    return all;
}

/* The scan of a map laid out as on, word by word: call visit(word) for
 * each word, counting a step for each output of each. */
template <class Visit>
void Scan_words(const Problem &p, uint64_t outputs, Visit visit)
{
    for (uint32_t word = 0; word < p.words; word++)
        visit(word);
    Count_work(*p.counter, uint64_t{p.words} * static_cast<uint64_t>(Count_bits(outputs)) / 8 + 1);
}

/* Whether a cube lies in the ON-set of every output in outputs. */
bool Is_implicant(const Problem &p, const Cube &cube, uint64_t outputs);

/* Add the cells of a cube, in its outputs, into maps laid out as on. */
void Add_reach(const Problem &p, const Cube &cube, uint64_t *maps);

/* What a cover costs: its cubes, then its literals (inputs fixed and
 * outputs connected). */
struct Cost {
    size_t cubes;
    uint64_t literals;
};

inline bool operator<(const Cost &a, const Cost &b)
{
    return a.cubes < b.cubes || (a.cubes == b.cubes && a.literals < b.literals);
}

Cost Cost_of(const Cover &cover);

/* Sort a cover by size (free inputs, then outputs), the largest or the
 * smallest first, and cubes of a size by their bits. */
void Sort_by_size(const Problem &p, Cover &cover, bool largest_first);

/* Take out of a cover the cubes left with no outputs. */
void Drop_empty(Cover &cover);

/* ---- minimiser_counts.cpp ----------------------------------------------- */

/* The counts of the cubes that reach each cell, in each output of a group
 * of outputs counted at once (all of them, as memory allows), as eight
 * bit planes of each word, so that 64 cells are counted and tested at
 * once. A count that reaches 255 stays there: it is then unknown, and
 * taken as a cell that no other cube is sure to reach, so that a cube is
 * never dropped nor shrunk away from it. Each step that counts keeps its
 * counts as its own. */
struct Counts {
    int depth = 8;                /* bit planes of a count: it stays at 2^depth - 1, unknown */
    int group = 1;                /* outputs counted at once */
    int first = 0;                /* the outputs counted now: first on, */
    int count = 0;                /* so many of them */
    std::vector<uint64_t> planes;
};

/* Counts for a problem, of no group yet, each of depth bit planes. */
Counts Counts_for(const Problem &p, int depth = 8);

/* The outputs of the group from first on. */
uint64_t Group_mask(const Problem &p, const Counts &counts, int first);

/* Count the cells of the outputs of the group from first on, none of
 * them reached yet. */
void Start_counts(const Problem &p, Counts &counts, int first);

/* Count a cube in the outputs of part, all in the group, or uncount it. */
void Count_cube(const Problem &p, Counts &counts, const Cube &cube, uint64_t part, bool add);

/* The cells of a word that some cube counted is sure to reach in an
 * output of the group: a count that is unknown is not sure. */
uint64_t Reached_cells(const Problem &p, Counts &counts, uint32_t word, int output);

/* Whether other cubes are sure to reach every cell of a cube in every
 * output of part. */
bool Is_shared(const Problem &p, Counts &counts, const Cube &cube, uint64_t part);

/* The cells of a cube, in the outputs of part, that no other cube is sure
 * to reach, as corners: the AND of their numbers into low, their OR into
 * high. Returns the outputs that have any. */
uint64_t Own_cells(const Problem &p, Counts &counts, const Cube &cube, uint64_t part, uint32_t &low, uint32_t &high);

/* The cube between two corners, with no outputs. */
Cube Cube_of_corners(const Problem &p, uint32_t low, uint32_t high);

/* ---- minimiser_expand.cpp ----------------------------------------------- */

/* A first cover: for each output, a prime grown from each cell of its
 * ON-set that no cube so far covers in it. Never more cubes than the
 * minterms: when it would need more, or the work runs out, the cells
 * left become minterms with the outputs they are left in. */
Cover First_cover(const Problem &p);

/* Every cube made a prime, the largest first, each grown so that it
 * reaches as much as it can of what the cubes after it reach (in a small
 * cover, so that it holds as many of them as it can); the cubes that
 * those grown before them cover dropped. With raise_outputs, a cube also
 * takes every output whose ON-set holds it; without, only its inputs
 * grow (fewer literals for the outputs it has). */
Cover Expand(const Problem &p, Cover cover, bool raise_outputs);

/* ---- minimiser_irredundant.cpp ------------------------------------------ */

/* The cover without the cubes (or, beyond one group of outputs counted at
 * once, the outputs of cubes) that the other cubes cover, the smallest
 * first. */
Cover Irredundant(const Problem &p, Cover cover);

/* Each cube, the smallest first, without the outputs in which the other
 * cubes cover it; the cubes left with none dropped: fewer connections in
 * a PLA, never more cubes. */
Cover Lower_outputs(const Problem &p, Cover cover);

/* ---- minimiser_reduce.cpp ----------------------------------------------- */

/* Each cube, one after the other, shrunk to the smallest cube of the
 * cells that no other cube reaches, and dropped from the outputs in which
 * it has none; the largest cubes first. */
Cover Reduce(const Problem &p, Cover cover);

/* Each cube shrunk on its own against the whole cover, as Reduce would
 * shrink it first, in its place; one that the others cover has no
 * outputs. */
Cover Reduced_alone(const Problem &p, const Cover &cover);

/* ---- minimiser_gasp.cpp ------------------------------------------------- */

/* A last gasp: each cube reduced alone and grown again into a new prime,
 * the cover with these added made irredundant; the cheaper of that and
 * the cover. */
Cover Last_gasp(const Problem &p, Cover cover);

/* ---- minimiser_windows.cpp ---------------------------------------------- */

constexpr int window_inputs = 10; /* inputs of a window */

/* A cover of a problem of more inputs than a window holds, improved a
 * window at a time: the cubes that reach the window replaced by fewer
 * from the primes of the window grown out of it, where some are found. */
Cover Improve_by_windows(const Problem &p, Cover cover);

/* ---- minimiser_primes.cpp ----------------------------------------------- */

/* Every multi-output prime of the problem: a cube with every output whose
 * ON-set holds it, from which no input can be raised without losing an
 * output. None when there are more than primes_max or the work allowed
 * (a share of what is left) runs out first. */
Cover Primes(const Problem &p, size_t primes_max);

/* ---- minimiser_table.cpp ------------------------------------------------ */

/* The covering table of a set of cubes of a problem (primes, or a
 * cover's cubes): a row for each kind of cell and output, by the set of
 * cubes that reach it, one row for each set. A row lists its columns
 * (the places of the cubes in the set) in increasing order. */
struct Table {
    uint32_t columns = 0;
    std::vector<uint32_t> row_start;   /* rows + 1 offsets into entries */
    std::vector<uint32_t> entries;     /* the columns of each row */
    uint32_t Rows() const { return static_cast<uint32_t>(row_start.size() - 1); }
};

/* The table of the cubes of a problem; none (no row_start) when some
 * cell of an ON-set is reached by none of them, the table would hold
 * more than entries_max entries, or the work runs out. Only the cells of
 * the ON-sets outside covered (a map laid out as on, or none) make rows. */
Table Table_of(const Problem &p, const Cover &cubes, size_t entries_max, const uint64_t *covered = nullptr);

/* ---- minimiser_essential.cpp -------------------------------------------- */

/* A covering problem being solved: each column's cost in literals, which
 * breaks ties between covers of as many columns, the count of the work,
 * and scratch of a place for each column. */
struct Choice {
    const std::vector<uint32_t> &cost;
    Work_counter &counter;
    std::vector<uint32_t> stamp;  /* of each column: the round that marked it */
    std::vector<uint32_t> local;  /* of each column: its number in a table of that round */
    uint32_t round = 0;
};

/* The essential primes of a problem, those that alone reach some cell of
 * one of their outputs outside covered (a map laid out as on, or empty
 * for none): essential[i] for each; the cells they reach are added to
 * covered. */
void Find_essential_primes(const Problem &p, const Cover &primes, std::vector<uint8_t> &essential,
                           std::vector<uint64_t> &covered);

/* A new round of marks: every column unmarked. */
uint32_t Next_round(Choice &c);

/* A table as the rules work on it: its rows and columns, which of them
 * are still in, and how many of the other each still has; the columns
 * numbered within the table. What a rule takes out queues what it
 * touched for the rules to look at again. */
struct Live_table {
    std::vector<uint32_t> id;             /* the column of each number */
    std::vector<uint32_t> cost;           /* of each number */
    std::vector<uint32_t> row_start, entries;           /* the numbers of each row's columns, in order */
    std::vector<uint32_t> column_start, column_rows;    /* the rows of each column, in order */
    std::vector<uint8_t> row_in, column_in;
    std::vector<uint32_t> row_left;       /* of each row: its columns still in */
    std::vector<uint32_t> column_left;    /* of each column: its rows still in */
    uint32_t rows_left = 0;
    std::vector<uint32_t> row_queue, column_queue;
    std::vector<uint8_t> row_queued, column_queued;
    std::vector<uint32_t> taken;          /* the columns taken, essential or chosen */
    std::vector<uint32_t> risen;          /* numbers of columns whose rows have lost a column since, once each */
    std::vector<uint8_t> risen_mark;      /* of each column: it is in risen */
};

/* A live table of a table, everything in and queued; it takes the
 * table's rows as its own. */
Live_table Live_of(Choice &c, Table table);

/* Take a column (by its number) into the cover: its rows are met. */
void Take_column(Live_table &live, uint32_t k);

/* Apply the rules to what is queued, and to what that queues, until
 * nothing is: each row left with one column takes it (essential), each
 * row that holds another goes, and each column whose rows another column
 * as cheap meets goes. Returns false when some row has no column left. */
bool Reduce_live(Choice &c, Live_table &live);

/* The rows and columns still in a live table, as a table of columns. */
Table Table_of_live(const Live_table &live);

/* Take the essential columns of a table into taken, shrinking the table
 * by the rules above until none applies. Returns false when some row has
 * no column left. */
bool Take_essentials(Choice &c, Table &table, std::vector<uint32_t> &taken);

/* ---- minimiser_exact.cpp ------------------------------------------------ */

/* The fewest columns that meet every row of a table: a greedy choice
 * first, then, for a table not too large, branch and bound within the
 * work left. Sets proven when the search finished, so that the columns
 * are the fewest there are. */
std::vector<uint32_t> Exact_choice(Choice &c, Table table, bool &proven);

/* The essential primes and the fewest of the others that cover every cell
 * of the ON-sets outside covered (laid out as on, or empty for none), into
 * chosen; false when the table of the others is too large for the work
 * left. proven is set when the choice is the fewest there are. */
bool Choose_among(const Problem &p, Cover primes, std::vector<uint64_t> covered, Cover &chosen, bool &proven);

} // namespace minimiser

#endif
