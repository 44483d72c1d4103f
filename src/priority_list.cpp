/* The priority list of /D: the table as the image's values in an order,
 * each value given lines that may also reach the cells of the values
 * above it, and the last value one else line for everything left.
 *
 * Every line after the first is an else line, which takes only the cells
 * still free, so the first line that reaches a cell gives its value, and
 * a value's lines may run over the cells of every value above it in the
 * list, as a person writes a decoder: the refresh cycle first, then the
 * exceptions, then the default. For one order each value's lines are a
 * cover of its cells by cubes (a cube fixes some of the address bits the
 * image depends on) that reach no cell of a value below it: grown from
 * the cell with the fewest ways to grow, one bit at a time, the bit that
 * reaches most cells still uncovered first, and then with the cubes that
 * others cover dropped. A value that /F leaves to the fill, placed last,
 * needs no line at all.
 *
 * The last value, the default, may also stand higher up, as its echo:
 * there it takes only those of its cells that the lines of the values
 * between its echo and the bottom reach, so that those lines may run
 * over its cells as over the cells above them. A person writes "nothing
 * selected" among the exceptions and again as the default.
 *
 * The order is searched for: the rarest value first, the commonest first,
 * built from the bottom by placing next the value whose cover is
 * cheapest, and then single values (and the echo) moved while that saves
 * lines, the nearest moves first; at the end each cover is shrunk and
 * grown again. The search counts its work, a step for each word of 64
 * cells looked at, and stops at a budget set by the size of the image:
 * the same chip always gives the same table, whatever the machine's
 * load. */
#include "zorbel.h"
#include "digits.h"

#include <algorithm>
#include <vector>

namespace {

/* A cube of cells: the variables in fixed have the values in bits, the
 * others are free. */
struct Cube {
    uint32_t fixed;
    uint32_t bits;
};

/* The cells whose variable b is 1, within a word of 64 cells. */
constexpr uint64_t with_bit[6] = {0xAAAAAAAAAAAAAAAAu, 0xCCCCCCCCCCCCCCCCu, 0xF0F0F0F0F0F0F0F0u,
                                  0xFF00FF00FF00FF00u, 0xFFFF0000FFFF0000u, 0xFFFFFFFF00000000u};

constexpr uint32_t bottom_up_values_max = 64; /* building from the bottom tries every value at every place */
constexpr uint32_t list_values_max = 65536;   /* more values than this have a few cells each: the tree's */
constexpr size_t remembered_slots = 1 << 15;  /* places for covers whose lines the search keeps */
constexpr size_t remembered_max = 3 << 13;    /* of which it fills no more than these */
constexpr uint64_t progress_first = 80000000; /* steps of work before the search shows it is working */
constexpr uint64_t progress_step = 80000000;  /* steps of work between two progress texts */

/* The lines of a value's cover under a set of values above it. */
struct Remembered {
    uint64_t key;    /* the set's key and the value's */
    uint32_t lines;
    uint32_t used;   /* 1 where a cover is kept */
};

/* Maps of the cells, a bit a cell, the words of one place side by side:
 * growing a cube looks at all of them for each word it reaches. */
struct Cell_maps {
    uint64_t allowed;   /* the cells of the values placed so far: a cube may reach them */
    uint64_t uncovered; /* the cells to cover that no cube reaches yet */
    uint64_t own;       /* all the cells to cover */
    uint64_t soft;      /* below the echo: the default's cells no line has reached yet */
};

}  // namespace

static uint32_t all_variables = 0;    /* cell_count - 1: every variable fixed */
static uint32_t high_variables = 0;   /* the variables that pick a word of cells */
static uint32_t word_count = 0;       /* words of 64 cells in each map */
static std::vector<Cell_maps> maps;
static std::vector<uint64_t> reached;   /* below the echo: the default's cells that lines have reached */
static uint64_t cells_in_word[64 * 64]; /* Cells_in_word of the low six variables, fixed and bits */
static bool soft_growth = false;      /* a cube grows into soft cells only where that reaches new ones */
static std::vector<uint32_t> times_covered; /* of each cell to cover: the cubes that reach it */
static std::vector<uint32_t> cube_words;    /* the words of the cube being grown */
static std::vector<uint32_t> seeds;         /* the cells to cover, fewest ways to grow first */
static std::vector<uint8_t> ways;           /* of each cell to cover: the ways it can grow */
static std::vector<uint32_t> echo_cells;    /* the default's cells its echo must take */
static std::vector<Cube> cubes;             /* the cover being worked out */
static std::vector<Cube> by_size;           /* the same cubes, the smallest first */

static uint32_t echo_number = 0;      /* value_count: the echo's number in an order */
static std::vector<uint32_t> order;        /* the best order found: value numbers and the echo, the top first */
static size_t echo_at = 0;                 /* the echo's place in order */
static std::vector<uint32_t> order_lines;  /* the lines of each place of that order */
static std::vector<uint32_t> trial_lines;  /* the same for the order being tried */
static std::vector<Remembered> remembered; /* remembered_slots places, found from the low bits of a key onwards */
static size_t remembered_count = 0;        /* places used */

static std::vector<Cube> list_cubes;       /* the lines of the best order, a place's together */
static std::vector<uint32_t> list_start;   /* where the cubes of each place of order begin */
static bool list_found = false;            /* list_cubes hold the covers of order */
static std::vector<Cube> trial_cubes;      /* the same for the order being tried */
static std::vector<uint32_t> trial_start;

static uint64_t work = 0;             /* steps of work done by the search */
static uint64_t work_budget = 0;      /* where the search stops */
static uint64_t whole_budget = 0;     /* the work the whole search may take */
static uint64_t next_progress = 0;    /* where it shows next that it is working */
static unsigned long best_lines = 0;  /* the fewest lines found so far, by either way */

/* ---- cubes of cells --------------------------------------------------- */

/* The bits set in a word, without a call: the compiler's own is a call
 * where the processor is not known to count them itself. */
static int Count_bits(uint64_t bits)
{
    bits -= bits >> 1 & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

/* Fill cells_in_word: the cells within a word of a cube whose low six
 * variables are fixed and bits. Below 64 cells the variables that do not
 * exist are fixed at 0. */
static void Make_cells_in_word()
{
    for (uint32_t fixed = 0; fixed < 64; fixed++)
        for (uint32_t bits = 0; bits < 64; bits++) {
            uint64_t cells = ~uint64_t{0};
            for (int b = 0; b < 6; b++) {
                if (b >= variable_count)
                    cells &= ~with_bit[b];
                else if (fixed >> b & 1)
                    cells &= (bits >> b & 1) ? with_bit[b] : ~with_bit[b];
            }
            cells_in_word[fixed * 64 + bits] = cells;
        }
}

/* The cells of a cube within each of its words. */
static uint64_t Cells_in_word(uint32_t fixed, uint32_t bits)
{
    return cells_in_word[(fixed & 63) * 64 + (bits & fixed & 63)];
}

/* The cells within a word mirrored across variable b (below 6). */
static uint64_t Mirror_in_word(uint64_t cells, int b)
{
    const int shift = 1 << b;
    return (cells & with_bit[b]) >> shift | (cells & ~with_bit[b]) << shift;
}

/* Call visit(word, cells) for each word of a cube and its cells there. */
template <class Visit>
static void For_each_word(const Cube &cube, Visit visit)
{
    const uint64_t cells = Cells_in_word(cube.fixed, cube.bits);
    const uint32_t free_high = ~cube.fixed & high_variables, base = cube.bits & cube.fixed & high_variables;
    uint32_t subset = 0;
    do {
        work++;
        visit((base | subset) >> 6, cells);
        subset = (subset - free_high) & free_high;
    } while (subset != 0);
}

static bool Is_set(uint64_t Cell_maps::*map, uint32_t cell)
{
    return (maps[cell >> 6].*map >> (cell & 63) & 1) != 0;
}

static void Set_cell(uint64_t Cell_maps::*map, uint32_t cell, bool set)
{
    if (set)
        maps[cell >> 6].*map |= uint64_t{1} << (cell & 63);
    else
        maps[cell >> 6].*map &= ~(uint64_t{1} << (cell & 63));
}

/* Set or clear the cells of a value in a map; the echo has none. */
static void Mark_value(uint64_t Cell_maps::*map, uint32_t value, bool set)
{
    if (value >= value_count)
        return;
    for (uint32_t i = value_cells_start[value]; i < value_cells_start[value + 1]; i++)
        Set_cell(map, value_cells[i], set);
    work += (value_cells_start[value + 1] - value_cells_start[value]) / 8 + 1;
}

/* Add the cells of a value to allowed, or take them out. */
static void Allow_value(uint32_t value, bool allow)
{
    Mark_value(&Cell_maps::allowed, value, allow);
}

/* Grow a cube one variable at a time while its mirror across the variable
 * holds only allowed cells: the variable whose mirror reaches most
 * uncovered cells first, then the fewest soft cells, then most cells to
 * cover, then the lowest; with soft_growth, only into soft cells where it
 * reaches uncovered ones. Reads the maps; the cube's words are left in
 * cube_words. */
static Cube Grow(Cube cube)
{
    cube_words.clear();
    For_each_word(cube, [](uint32_t word, uint64_t) { cube_words.push_back(word); });
    uint64_t cells = Cells_in_word(cube.fixed, cube.bits);
    for (;;) {
        int best = -1;
        long best_new = -1, best_soft = 0, best_own = -1;
        const size_t words = cube_words.size();
        for (int b = 0; b < variable_count; b++) {
            if (!(cube.fixed >> b & 1))
                continue;
            work += words / 4 + 2;
            /* Across a low variable the mirror is in the same words, across
             * a high one in other words at the same places. */
            const uint64_t mirror = b < 6 ? Mirror_in_word(cells, b) : cells;
            const uint32_t step = b < 6 ? 0 : 1u << (b - 6);
            bool inside = true;
            long reached_new = 0, reached_soft = 0, reached_own = 0;
            for (size_t i = 0; i < words && inside; i++) {
                const Cell_maps &word = maps[cube_words[i] ^ step];
                inside = (~word.allowed & mirror) == 0;
                reached_new += Count_bits(word.uncovered & mirror);
                reached_soft += Count_bits(word.soft & mirror);
                reached_own += Count_bits(word.own & mirror);
            }
            if (!inside || (soft_growth && reached_soft > 0 && reached_new == 0))
                continue;
            if (reached_new > best_new ||
                (reached_new == best_new &&
                 (reached_soft < best_soft || (reached_soft == best_soft && reached_own > best_own)))) {
                best = b;
                best_new = reached_new;
                best_soft = reached_soft;
                best_own = reached_own;
            }
        }
        if (best < 0)
            return cube;
        cube.fixed &= ~(1u << best);
        cube.bits &= cube.fixed;
        if (best < 6) {
            cells |= Mirror_in_word(cells, best);
        } else {
            const uint32_t step = 1u << (best - 6);
            for (size_t i = 0; i < words; i++)
                cube_words.push_back(cube_words[i] ^ step);
        }
    }
}

/* Add one to times_covered for each cell to cover in a cube, or take one
 * off. */
static void Count_covered(const Cube &cube, int change)
{
    For_each_word(cube, [change](uint32_t word, uint64_t cells) {
        for (uint64_t mine = maps[word].own & cells; mine != 0; mine &= mine - 1)
            times_covered[word * 64 + Lowest_bit(mine)] += static_cast<uint32_t>(change);
    });
}

/* Whether every cell to cover in a cube is reached by another cube. */
static bool Covered_by_others(const Cube &cube)
{
    bool others = true;
    For_each_word(cube, [&others](uint32_t word, uint64_t cells) {
        for (uint64_t mine = maps[word].own & cells; mine != 0 && others; mine &= mine - 1)
            others = times_covered[word * 64 + Lowest_bit(mine)] >= 2;
    });
    return others;
}

static uint32_t Free_variables(const Cube &cube)
{
    return static_cast<uint32_t>(Count_bits(~cube.fixed & all_variables));
}

/* Drop the cubes whose cells to cover the others reach, the smallest
 * cubes first. Leaves times_covered counting the cubes kept. */
static void Drop_redundant_cubes()
{
    for (const Cube &cube : cubes)
        Count_covered(cube, 1);
    /* By their free variables, a count of each, keeping their order. */
    uint32_t of_size[21 + 1] = {};
    for (const Cube &cube : cubes)
        of_size[Free_variables(cube) + 1]++;
    for (int size = 0; size < 21; size++)
        of_size[size + 1] += of_size[size];
    by_size.resize(cubes.size());
    for (const Cube &cube : cubes)
        by_size[of_size[Free_variables(cube)]++] = cube;
    work += cubes.size() / 4 + 1;
    cubes.clear();
    for (const Cube &cube : by_size) {
        if (Covered_by_others(cube))
            Count_covered(cube, -1);
        else
            cubes.push_back(cube);
    }
}

/* Shrink each cube to the smallest cube of the cells only it reaches and
 * grow it again, so that the cover may come out with fewer cubes; then
 * drop the redundant ones. Expects times_covered as Drop_redundant_cubes
 * leaves it, and leaves it so. */
static void Reduce_and_grow()
{
    size_t kept = 0;
    for (size_t i = 0; i < cubes.size(); i++) {
        uint32_t all_ones = ~0u, any_ones = 0;
        bool alone = false;
        For_each_word(cubes[i], [&](uint32_t word, uint64_t cells) {
            for (uint64_t mine = maps[word].own & cells; mine != 0; mine &= mine - 1) {
                const uint32_t cell = word * 64 + Lowest_bit(mine);
                if (--times_covered[cell] == 0) {
                    all_ones &= cell;
                    any_ones |= cell;
                    alone = true;
                    Set_cell(&Cell_maps::uncovered, cell, true);
                }
            }
        });
        if (!alone)
            continue;
        const uint32_t fixed = all_variables & ~(all_ones ^ any_ones);
        cubes[kept] = Grow(Cube{fixed, all_ones & fixed});
        For_each_word(cubes[kept], [](uint32_t word, uint64_t cells) { maps[word].uncovered &= ~cells; });
        Count_covered(cubes[kept], 1);
        kept++;
    }
    cubes.resize(kept);
    for (const Cube &cube : cubes)
        Count_covered(cube, -1);
    Drop_redundant_cubes();
}

/* Put cells into the maps own and uncovered, or take them out of both. */
static void Own_cells(const uint32_t *cells, uint32_t count, bool in)
{
    for (uint32_t i = 0; i < count; i++) {
        Set_cell(&Cell_maps::uncovered, cells[i], in);
        Set_cell(&Cell_maps::own, cells[i], in);
    }
}

/* Cover cells by cubes within allowed, which holds them, into cubes.
 * Returns false, the cover unfinished, when the work passes limit. */
static bool Cover_cells(const uint32_t *cells, uint32_t count, uint64_t limit)
{
    work += 16;
    Own_cells(cells, count, true);
    /* The seeds by their ways to grow, fewest first, in order of cells. */
    uint32_t with_ways[21 + 1] = {};
    ways.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        int grows = 0;
        for (int b = 0; b < variable_count; b++)
            grows += Is_set(&Cell_maps::allowed, cells[i] ^ 1u << b);
        ways[i] = static_cast<uint8_t>(grows);
        with_ways[grows + 1]++;
    }
    work += count * static_cast<uint64_t>(variable_count / 4 + 1);
    for (int grows = 0; grows < 21; grows++)
        with_ways[grows + 1] += with_ways[grows];
    seeds.resize(count);
    for (uint32_t i = 0; i < count; i++)
        seeds[with_ways[ways[i]]++] = cells[i];

    cubes.clear();
    bool finished = true;
    for (uint32_t i = 0; i < count && finished; i++) {
        if (!Is_set(&Cell_maps::uncovered, seeds[i]))
            continue;
        cubes.push_back(Grow(Cube{all_variables, seeds[i]}));
        const uint64_t grown = Cells_in_word(cubes.back().fixed, cubes.back().bits);
        for (uint32_t word : cube_words)
            maps[word].uncovered &= ~grown;
        finished = work <= limit;
    }
    if (finished) {
        Drop_redundant_cubes();
        for (const Cube &cube : cubes)
            Count_covered(cube, -1);
    }
    Own_cells(cells, count, false);
    return finished;
}

/* Cover the cells of a value; allowed holds them and those of the values
 * above it. */
static bool Cover_value(uint32_t value, uint64_t limit)
{
    const uint32_t first = value_cells_start[value];
    return Cover_cells(value_cells + first, value_cells_start[value + 1] - first, limit);
}

/* ---- the order of the values ------------------------------------------ */

/* A random key of a value number, as a member of a set (the set's key is
 * the XOR of its members') and on its own: a mix of the bits of both. */
static uint64_t Key_of(uint32_t value, bool in_set)
{
    uint64_t key = (uint64_t{value} << 1 | (in_set ? 1 : 0)) * 0x9E3779B97F4A7C15u;
    key = (key ^ key >> 30) * 0xBF58476D1CE4E5B9u;
    key = (key ^ key >> 27) * 0x94D049BB133111EBu;
    return key ^ key >> 31;
}

/* Show on the bottom row that the search is working: the fewest lines
 * found so far, and how much of its budget it has spent; about once a
 * second. */
static void Show_progress()
{
    if (work < next_progress || quiet_flag)
        return;
    next_progress = work + progress_step;
    locate(Screen_rows(), 1);
    std::printf("Searching: %lu lines, %u%%", best_lines,
                static_cast<unsigned>(std::min<uint64_t>(99, work / (whole_budget / 100 + 1))));
    Show_now();
}

/* The lines of a value's cover under the set of values above it, whose
 * key is above; allowed holds that set and the value. Kept from an
 * earlier call when it was worked out before, unless keep asks for the
 * cover itself, which then goes to trial_cubes. Returns -1 when the work
 * passes the budget. */
static long Lines_of_value(uint32_t value, uint64_t above, bool keep)
{
    const uint64_t key = above ^ Key_of(value, false);
    work += 4;
    size_t slot = key & (remembered_slots - 1);
    while (remembered[slot].used && remembered[slot].key != key)
        slot = (slot + 1) & (remembered_slots - 1);
    if (remembered[slot].used && !keep)
        return remembered[slot].lines;
    Show_progress();
    if (!Cover_value(value, work_budget))
        return -1;
    const uint32_t lines = static_cast<uint32_t>(cubes.size());
    if (!remembered[slot].used && remembered_count < remembered_max) {
        remembered[slot] = Remembered{key, lines, 1};
        remembered_count++;
    }
    if (keep)
        trial_cubes.insert(trial_cubes.end(), cubes.begin(), cubes.end());
    return lines;
}

/* The lines of a value below the echo: its cover may reach the default's
 * cells, each of which the echo then takes; those are moved from soft to
 * reached. Never kept from an earlier call, as the echo's lines depend on
 * the cover. Returns -1 when the work passes the budget. */
static long Lines_below_echo(uint32_t value, bool keep)
{
    Show_progress();
    soft_growth = true;
    const bool finished = Cover_value(value, work_budget);
    soft_growth = false;
    if (!finished)
        return -1;
    for (const Cube &cube : cubes)
        For_each_word(cube, [](uint32_t word, uint64_t cells) {
            reached[word] |= maps[word].soft & cells;
            maps[word].soft &= ~cells;
        });
    if (keep)
        trial_cubes.insert(trial_cubes.end(), cubes.begin(), cubes.end());
    return static_cast<long>(cubes.size());
}

/* The lines of the echo at place echo of candidate: a cover of the cells
 * of the default that the lines below it reached, within the cells of
 * the values above it and the default's. Expects allowed to hold every
 * value of candidate. With keep, its cover goes into trial_cubes at its
 * place. Returns -1 when the work passes the budget. */
static long Lines_of_echo(const std::vector<uint32_t> &candidate, size_t echo, bool keep)
{
    echo_cells.clear();
    for (uint32_t word = 0; word < word_count; word++)
        for (uint64_t cells = reached[word]; cells != 0; cells &= cells - 1)
            echo_cells.push_back(word * 64 + Lowest_bit(cells));
    work += word_count / 8 + echo_cells.size() / 4 + 1;
    if (echo_cells.empty())
        return 0;
    for (size_t place = echo + 1; place + 1 < candidate.size(); place++)
        Allow_value(candidate[place], false);
    const bool finished = Cover_cells(echo_cells.data(), static_cast<uint32_t>(echo_cells.size()), work_budget);
    for (size_t place = echo + 1; place + 1 < candidate.size(); place++)
        Allow_value(candidate[place], true);
    if (!finished)
        return -1;
    if (keep) {
        const uint32_t at = trial_start[echo + 1];
        trial_cubes.insert(trial_cubes.begin() + at, cubes.begin(), cubes.end());
        for (size_t place = echo + 1; place < trial_start.size(); place++)
            trial_start[place] += static_cast<uint32_t>(cubes.size());
    }
    return static_cast<long>(cubes.size());
}

static size_t prefix_end = 0;   /* the places of order whose values are in allowed */
static uint64_t prefix_key = 0; /* and the key of their set */

/* Make allowed hold the values of the places of candidate above place. */
static void Allow_places_above(const std::vector<uint32_t> &candidate, size_t place)
{
    if (prefix_end > place) {
        for (Cell_maps &word : maps)
            word.allowed = 0;
        work += word_count / 8 + 1;
        prefix_end = 0;
        prefix_key = 0;
    }
    for (; prefix_end < place; prefix_end++) {
        Allow_value(candidate[prefix_end], true);
        prefix_key ^= Key_of(candidate[prefix_end], true);
    }
}

/* The lines of the places first to last of candidate, whose places above
 * first hold the values they hold in order, into trial_lines; with keep
 * their covers into trial_cubes. An echo in the places has values below
 * it before the default (the last place, which then must be among the
 * places), whose lines decide its own. Stops as soon as the lines pass
 * limit. Returns the lines, or -1 when the work passes the budget. */
static long Lines_of_places(const std::vector<uint32_t> &candidate, size_t first, size_t last, long limit,
                            bool keep)
{
    Allow_places_above(candidate, first);
    const size_t places = candidate.size();
    const uint32_t bottom = candidate[places - 1];
    uint64_t above = prefix_key;
    size_t echo = places; /* the place of an echo with values below it */
    long total = 0;
    size_t place = first;
    for (; place <= last && total <= limit && total >= 0; place++) {
        const uint32_t value = candidate[place];
        long lines = 0;
        if (value == echo_number) {
            if (place + 2 < places) {
                echo = place;
                Mark_value(&Cell_maps::allowed, bottom, true);
                Mark_value(&Cell_maps::soft, bottom, true);
            }
        } else {
            Allow_value(value, true);
            if (place + 1 == places)
                lines = static_cast<int64_t>(value) == fill_number ? 0 : 1;
            else if (echo < places)
                lines = Lines_below_echo(value, keep);
            else
                lines = Lines_of_value(value, above, keep);
        }
        above ^= Key_of(value, true);
        trial_lines[place] = static_cast<uint32_t>(lines < 0 ? 0 : lines);
        if (keep)
            trial_start[place + 1] = static_cast<uint32_t>(trial_cubes.size());
        total = lines < 0 ? -1 : total + lines;
    }
    if (echo < places && place == places && total >= 0 && total <= limit) {
        const long lines = Lines_of_echo(candidate, echo, keep);
        trial_lines[echo] = static_cast<uint32_t>(lines < 0 ? 0 : lines);
        total = lines < 0 ? -1 : total + lines;
    }
    /* The places tried leave the maps, so that what is above them stays. */
    for (size_t p = first; p < place; p++)
        Allow_value(candidate[p], false);
    if (echo < places) {
        Mark_value(&Cell_maps::soft, bottom, false);
        std::fill(reached.begin(), reached.end(), 0);
        work += word_count / 8 + 1;
        Allow_value(bottom, false);
    }
    return total;
}

/* Lines of the whole of candidate; keep it, with its covers, as the best
 * order when it has fewer than the best. Returns false when the work
 * passes the budget. */
static bool Try_order(const std::vector<uint32_t> &candidate, long &fewest)
{
    trial_cubes.clear();
    trial_start.assign(candidate.size() + 1, 0);
    const long lines = Lines_of_places(candidate, 0, candidate.size() - 1, fewest - 1, true);
    if (lines < 0)
        return false;
    if (lines < fewest) {
        fewest = lines;
        order = candidate;
        echo_at = static_cast<size_t>(std::find(order.begin(), order.end(), echo_number) - order.begin());
        order_lines = trial_lines;
        list_cubes.swap(trial_cubes);
        list_start.swap(trial_start);
        list_found = true;
        best_lines = std::min(best_lines, static_cast<unsigned long>(lines));
    }
    return true;
}

/* The values built from the bottom: the fill or the commonest value last,
 * and above the values placed the value whose cover under them is the
 * cheapest, the rarer first among equals. Returns false when the work
 * passes the budget. */
static bool Build_from_the_bottom(std::vector<uint32_t> &built)
{
    std::vector<uint32_t> rest;
    for (uint32_t value = value_count; value-- > 0;)
        rest.push_back(value);
    const uint32_t bottom = fill_number >= 0 ? static_cast<uint32_t>(fill_number) : 0;
    rest.erase(std::find(rest.begin(), rest.end(), bottom));
    built.assign(1, bottom);
    for (Cell_maps &word : maps)
        word.allowed = ~uint64_t{0};
    prefix_end = value_count + 1; /* allowed holds no prefix of an order now */
    Allow_value(bottom, false);
    while (!rest.empty()) {
        size_t cheapest = 0;
        size_t fewest = ~size_t{0};
        for (size_t i = 0; i < rest.size(); i++) {
            Show_progress();
            if (!Cover_value(rest[i], work_budget))
                return false;
            if (cubes.size() < fewest) {
                fewest = cubes.size();
                cheapest = i;
            }
        }
        built.push_back(rest[cheapest]);
        Allow_value(rest[cheapest], false);
        rest.erase(rest.begin() + static_cast<long>(cheapest));
    }
    std::reverse(built.begin(), built.end());
    return true;
}

/* Move what stands at place from of order to place to, the places
 * between moving up or down one. */
static void Move_place(size_t from, size_t to)
{
    if (from < to)
        std::rotate(order.begin() + static_cast<long>(from), order.begin() + static_cast<long>(from) + 1,
                    order.begin() + static_cast<long>(to) + 1);
    else
        std::rotate(order.begin() + static_cast<long>(to), order.begin() + static_cast<long>(from),
                    order.begin() + static_cast<long>(from) + 1);
    if (echo_at == from)
        echo_at = to;
    else if (from < to && echo_at > from && echo_at <= to)
        echo_at--;
    else if (to < from && echo_at >= to && echo_at < from)
        echo_at++;
    work += (from < to ? to - from : from - to) / 8 + 1;
}

/* Move single places of the best order while that saves lines: each to
 * each other place, the nearest moves first, and after each saving from
 * the nearest again. The moves are tried in order of the first place they
 * change, so that allowed only grows between two of them. Stops when the
 * work passes the budget. */
static void Move_places(long &fewest)
{
    const size_t places = order.size();
    bool saved = true;
    while (saved) {
        saved = false;
        for (size_t distance = 1; distance < places && !saved; distance++) {
            for (size_t first = 0; first + distance < places && !saved; first++) {
                const size_t last = first + distance;
                for (int down = 1; down >= 0 && !saved; down--) {
                    const size_t from = down ? first : last, to = down ? last : first;
                    Move_place(from, to);
                    if (order.back() == echo_number) {
                        Move_place(to, from);
                        continue;
                    }
                    /* What an echo with values below it takes depends on
                     * all of them, down to the default. */
                    size_t low = first, high = last;
                    if (echo_at + 2 < places && high >= echo_at) {
                        low = std::min(low, echo_at);
                        high = places - 1;
                    }
                    long before = 0;
                    for (size_t p = low; p <= high; p++)
                        before += order_lines[p];
                    work += (high - low) / 8 + 1;
                    const long lines = Lines_of_places(order, low, high, before - 1, false);
                    if (lines >= 0 && lines < before) {
                        std::copy(trial_lines.begin() + static_cast<long>(low),
                                  trial_lines.begin() + static_cast<long>(high) + 1,
                                  order_lines.begin() + static_cast<long>(low));
                        fewest += lines - before;
                        best_lines = std::min(best_lines, static_cast<unsigned long>(fewest));
                        list_found = false;
                        saved = true;
                        break;
                    }
                    Move_place(to, from);
                    if (lines < 0)
                        return;
                }
            }
        }
    }
}

/* Make each value in turn the default, its echo standing at its place
 * (the old default becomes a value like the others, right above it), and
 * move places from there; keep the best order found so. Stops when the
 * work passes the budget. */
static void Try_each_value_as_the_default(long &fewest)
{
    const size_t places = order.size();
    const std::vector<uint32_t> start_order = order;
    const size_t start_echo = echo_at;
    std::vector<uint32_t> best_order = order, best_order_lines = order_lines;
    size_t best_echo = echo_at;
    for (size_t place = 0; place + 1 < places; place++) {
        if (start_order[place] == echo_number)
            continue;
        order = start_order;
        const uint32_t value = order[place];
        order.erase(order.begin() + static_cast<long>(start_echo));
        const size_t at = place > start_echo ? place - 1 : place;
        order[at] = echo_number;
        order.push_back(value);
        echo_at = at;
        long lines = Lines_of_places(order, 0, places - 1, static_cast<long>(~0ul >> 1), false);
        if (lines < 0)
            break;
        order_lines = trial_lines;
        Move_places(lines);
        if (lines < fewest) {
            fewest = lines;
            best_order = order;
            best_order_lines = order_lines;
            best_echo = echo_at;
            best_lines = std::min(best_lines, static_cast<unsigned long>(fewest));
            list_found = false;
        }
        if (work > work_budget)
            break;
    }
    order = best_order;
    order_lines = best_order_lines;
    echo_at = best_echo;
}

/* Work out the covers of the best order once more, into list_cubes. */
static void Cover_the_order()
{
    work_budget = ~uint64_t{0};
    trial_cubes.clear();
    trial_start.assign(order.size() + 1, 0);
    Lines_of_places(order, 0, order.size() - 1, static_cast<long>(~0ul >> 1), true);
    list_cubes.swap(trial_cubes);
    list_start.swap(trial_start);
    list_found = true;
}

/* Shrink and grow again the cubes of each value of the list, the top
 * first, while the work stays within the budget; a cover can only lose
 * cubes by it. The echo's cubes stay as they are, and below it the lines
 * reach only those of the default's cells they take. */
static void Polish_the_list()
{
    for (Cell_maps &word : maps)
        word.allowed = 0;
    prefix_end = order.size() + 1;
    const uint32_t bottom = order.back();
    uint32_t kept = 0;
    for (size_t place = 0; place + 1 < order.size(); place++) {
        const uint32_t value = order[place];
        const uint32_t first = list_start[place], end = list_start[place + 1];
        cubes.assign(list_cubes.begin() + first, list_cubes.begin() + end);
        if (value == echo_number) {
            Mark_value(&Cell_maps::own, bottom, true);
            for (const Cube &cube : cubes)
                For_each_word(cube, [](uint32_t word, uint64_t cells) { maps[word].allowed |= maps[word].own & cells; });
            Mark_value(&Cell_maps::own, bottom, false);
        } else {
            Allow_value(value, true);
            if (cubes.size() > 1 && work <= work_budget) {
                Show_progress();
                const uint32_t *cells = value_cells + value_cells_start[value];
                const uint32_t count = value_cells_start[value + 1] - value_cells_start[value];
                Own_cells(cells, count, true);
                /* All its cells are covered: none is left uncovered. */
                for (const Cube &cube : cubes)
                    For_each_word(cube, [](uint32_t word, uint64_t cells) { maps[word].uncovered &= ~cells; });
                for (const Cube &cube : cubes)
                    Count_covered(cube, 1);
                Reduce_and_grow();
                for (const Cube &cube : cubes)
                    Count_covered(cube, -1);
                Own_cells(cells, count, false);
            }
        }
        list_start[place] = kept;
        std::copy(cubes.begin(), cubes.end(), list_cubes.begin() + kept);
        kept += static_cast<uint32_t>(cubes.size());
    }
    list_start[order.size() - 1] = kept;
    list_start[order.size()] = kept;
    list_cubes.resize(kept);
}

/* The work budget of the search, by the variables of the image: a step
 * is about 5 to 15 ns on the machine of the README's speed figures. */
static uint64_t Work_budget()
{
    constexpr uint64_t budget_of_variables[21] = {
        20000000, 20000000, 20000000, 20000000, 20000000, 20000000, 20000000,
        20000000, 20000000, 20000000, 20000000, 22000000, 24000000, 27000000,
        30000000, 35000000, 40000000, 60000000, 90000000, 140000000, 200000000,
    };
    return budget_of_variables[variable_count];
}

/* Search for the order of the values that gives the fewest lines, and
 * keep its lines for Write_priority_list. lines_to_beat is what the tree
 * needs. Returns the lines of the list, or 0 when the search found none
 * within its budget. */
unsigned long Search_priority_list(unsigned long lines_to_beat)
{
    /* Each value but the last needs a line at least. */
    const unsigned long lines_at_least = value_count - (fill_number >= 0 ? 1 : 0);
    if (value_count > list_values_max || lines_at_least >= lines_to_beat)
        return 0;
    all_variables = cell_count - 1;
    high_variables = all_variables & ~uint32_t{63};
    word_count = cell_count < 64 ? 1 : cell_count / 64;
    maps.assign(word_count, Cell_maps{});
    reached.assign(word_count, 0);
    /* A cover has no more cubes than cells, as each reaches a cell no
     * other does: room for that many, and no copy of twice as many. */
    list_cubes.reserve(cell_count);
    trial_cubes.reserve(cell_count);
    Make_cells_in_word();
    times_covered.assign(cell_count, 0);
    echo_number = value_count;
    trial_lines.assign(value_count + 1, 0);
    remembered.assign(remembered_slots, Remembered{});
    remembered_count = 0;
    work = 0;
    next_progress = progress_first;
    best_lines = lines_to_beat;
    list_found = false;
    prefix_end = 0;
    prefix_key = 0;
    const uint64_t budget = Work_budget();
    whole_budget = budget;

    /* Each order ends in the echo and the default, the fill where there is
     * one: the echo right above the default takes nothing. */
    std::vector<uint32_t> rarest, commonest;
    for (uint32_t value = 0; value < value_count; value++)
        if (static_cast<int64_t>(value) != fill_number)
            commonest.push_back(value);
    rarest.assign(commonest.rbegin(), commonest.rend());
    for (std::vector<uint32_t> *candidate : {&rarest, &commonest}) {
        if (fill_number >= 0)
            candidate->push_back(static_cast<uint32_t>(fill_number));
        candidate->insert(candidate->end() - 1, echo_number);
    }
    /* The first order may take the whole budget and a fifth more, so
     * that a random 27C080 gets a list. What it took is kept back from the
     * rest of the search, for covering the best order once more when
     * moving values found it. */
    work_budget = budget / 5 * 6;
    long fewest = static_cast<long>(~0ul >> 1);
    if (!Try_order(rarest, fewest))
        return 0;
    const uint64_t reserve = work;
    work_budget = budget - std::min(budget, reserve);
    bool within = Try_order(commonest, fewest);
    std::vector<uint32_t> built;
    if (within && value_count <= bottom_up_values_max && (within = Build_from_the_bottom(built))) {
        built.insert(built.end() - 1, echo_number);
        within = Try_order(built, fewest);
    }
    if (within) {
        Move_places(fewest);
        Try_each_value_as_the_default(fewest);
    }
    if (!list_found)
        Cover_the_order();
    std::vector<Remembered>().swap(remembered);
    work_budget = budget;
    Polish_the_list();
    const bool fill_last = static_cast<int64_t>(order.back()) == fill_number;
    const unsigned long lines = list_cubes.size() + (fill_last ? 0 : 1);
    return lines > 0 ? lines : 1;
}

/* Write the lines of the list found last: the cubes of each place in its
 * order (the echo's of the default's value), then the default's else
 * line, which the fill needs not. */
void Write_priority_list()
{
    const uint32_t bottom = order.back();
    for (size_t place = 0; place + 1 < order.size(); place++) {
        const uint32_t value = order[place] == echo_number ? bottom : order[place];
        for (uint32_t i = list_start[place]; i < list_start[place + 1]; i++)
            Emit_line(list_cubes[i].fixed, list_cubes[i].bits, value, i > 0);
    }
    if (static_cast<int64_t>(bottom) != fill_number || list_cubes.empty())
        Emit_line(0, 0, bottom, !list_cubes.empty());
}

void Free_priority_list_memory()
{
    std::vector<Cell_maps>().swap(maps);
    std::vector<uint64_t>().swap(reached);
    for (std::vector<uint32_t> *list : {&times_covered, &cube_words, &seeds, &echo_cells, &order, &order_lines,
                                        &trial_lines, &list_start, &trial_start})
        std::vector<uint32_t>().swap(*list);
    std::vector<uint8_t>().swap(ways);
    for (std::vector<Cube> *list : {&cubes, &by_size, &list_cubes, &trial_cubes})
        std::vector<Cube>().swap(*list);
    std::vector<Remembered>().swap(remembered);
}
