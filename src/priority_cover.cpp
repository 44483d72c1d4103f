/* The covers of the priority list: each value's cells covered by cubes
 * that may also reach the cells of the values above it, grown from the
 * cell with the fewest ways to grow, one bit at a time, the bit that
 * reaches most cells still uncovered first, and then with the cubes that
 * others cover dropped, shrunk and grown again. */
#include "priority_search.h"
#include "digits.h"

/* ---- cubes of cells --------------------------------------------------- */

/* Fill cells_in_word: the cells within a word of a cube whose low six
 * variables are fixed and bits. Below 64 cells the variables that do not
 * exist are fixed at 0. */
void Make_cells_in_word(List_search &s)
{
    s.cells_in_word.assign(64 * 64, 0);
    const uint32_t absent = static_cast<uint32_t>(63 & ~Low_bits(s.cells.variable_count));
    for (uint32_t fixed = 0; fixed < 64; fixed++)
        for (uint32_t bits = 0; bits < 64; bits++)
            s.cells_in_word[fixed * 64 + bits] = Positions_in_word(fixed | absent, bits & ~absent);
}

static bool Is_set(List_search &s, uint64_t Cell_maps::*map, uint32_t cell)
{
    return (s.maps[cell >> 6].*map >> (cell & 63) & 1) != 0;
}

static void Set_cell(List_search &s, uint64_t Cell_maps::*map, uint32_t cell, bool set)
{
    if (set)
        s.maps[cell >> 6].*map |= uint64_t{1} << (cell & 63);
    else
        s.maps[cell >> 6].*map &= ~(uint64_t{1} << (cell & 63));
}

/* Set or clear the cells of a value in a map; the echo has none. */
void Mark_value(List_search &s, uint64_t Cell_maps::*map, uint32_t value, bool set)
{
    if (value >= s.cells.value_count)
        return;
    for (uint32_t i = s.cells.value_cells_start[value]; i < s.cells.value_cells_start[value + 1]; i++)
        Set_cell(s, map, s.cells.value_cells[i], set);
    s.work += (s.cells.value_cells_start[value + 1] - s.cells.value_cells_start[value]) / 8 + 1;
}

/* Add the cells of a value to allowed, or take them out. */
void Allow_value(List_search &s, uint32_t value, bool allow)
{
    Mark_value(s, &Cell_maps::allowed, value, allow);
}

/* Grow a cube one variable at a time while its mirror across the variable
 * holds only allowed cells: the variable whose mirror reaches most
 * uncovered cells first, then the fewest soft cells, then most cells to
 * cover, then the lowest; with soft_growth, only into soft cells where it
 * reaches uncovered ones. Reads the maps; the cube's words are left in
 * cube_words. */
static Cube Grow(List_search &s, Cube cube)
{
    Cube_words &reach = s.cube_words;
    reach.words.clear();
    For_each_word(s, cube, [&reach](uint32_t word, uint64_t) { reach.words.push_back(word); });
    reach.cells = Cells_in_word(s, cube.care, cube.ones);
    /* Each variable weighed is counted, whether its raise fits or not, and
     * weighed again in the next round. */
    return Grow_cube(cube, s.all_variables, false, reach, [&s, &reach](int, uint64_t mirror, uint32_t step) {
        const size_t words = reach.words.size();
        s.work += words / 4 + 2;
        Raise raise;
        bool inside = true;
        long reached_new = 0, reached_soft = 0, reached_own = 0;
        for (size_t i = 0; i < words && inside; i++) {
            const Cell_maps &word = s.maps[reach.words[i] ^ step];
            inside = (~word.allowed & mirror) == 0;
            reached_new += Count_bits(word.uncovered & mirror);
            reached_soft += Count_bits(word.soft & mirror);
            reached_own += Count_bits(word.own & mirror);
        }
        raise.fits = inside;
        raise.wanted = inside && !(s.soft_growth && reached_soft > 0 && reached_new == 0);
        raise.gain[0] = reached_new;
        raise.gain[1] = -reached_soft;
        raise.gain[2] = reached_own;
        return raise;
    });
}

/* Add one to times_covered for each cell to cover in a cube, or take one
 * off. */
void Count_covered(List_search &s, const Cube &cube, int change)
{
    For_each_word(s, cube, [&s, change](uint32_t word, uint64_t cells) {
        for (uint64_t mine = s.maps[word].own & cells; mine != 0; mine &= mine - 1)
            s.times_covered[word * 64 + Lowest_bit(mine)] += static_cast<uint32_t>(change);
    });
}

/* Whether every cell to cover in a cube is reached by another cube. */
static bool Covered_by_others(List_search &s, const Cube &cube)
{
    bool others = true;
    For_each_word(s, cube, [&s, &others](uint32_t word, uint64_t cells) {
        for (uint64_t mine = s.maps[word].own & cells; mine != 0 && others; mine &= mine - 1)
            others = s.times_covered[word * 64 + Lowest_bit(mine)] >= 2;
    });
    return others;
}

static uint32_t Free_variables(List_search &s, const Cube &cube)
{
    return static_cast<uint32_t>(Count_bits(~cube.care & s.all_variables));
}

/* Drop the cubes whose cells to cover the others reach, the smallest
 * cubes first. Leaves times_covered counting the cubes kept. */
static void Drop_redundant_cubes(List_search &s)
{
    for (const Cube &cube : s.cubes)
        Count_covered(s, cube, 1);
    /* By their free variables, a count of each, keeping their order. */
    uint32_t of_size[21 + 1] = {};
    for (const Cube &cube : s.cubes)
        of_size[Free_variables(s, cube) + 1]++;
    for (int size = 0; size < 21; size++)
        of_size[size + 1] += of_size[size];
    s.by_size.resize(s.cubes.size());
    for (const Cube &cube : s.cubes)
        s.by_size[of_size[Free_variables(s, cube)]++] = cube;
    s.work += s.cubes.size() / 4 + 1;
    s.cubes.clear();
    for (const Cube &cube : s.by_size) {
        if (Covered_by_others(s, cube))
            Count_covered(s, cube, -1);
        else
            s.cubes.push_back(cube);
    }
}

/* Shrink each cube to the smallest cube of the cells only it reaches and
 * grow it again, so that the cover may come out with fewer cubes; then
 * drop the redundant ones. Expects times_covered as Drop_redundant_cubes
 * leaves it, and leaves it so. */
void Reduce_and_grow(List_search &s)
{
    size_t kept = 0;
    for (size_t i = 0; i < s.cubes.size(); i++) {
        uint32_t all_ones = ~0u, any_ones = 0;
        bool alone = false;
        For_each_word(s, s.cubes[i], [&](uint32_t word, uint64_t cells) {
            for (uint64_t mine = s.maps[word].own & cells; mine != 0; mine &= mine - 1) {
                const uint32_t cell = word * 64 + Lowest_bit(mine);
                if (--s.times_covered[cell] == 0) {
                    all_ones &= cell;
                    any_ones |= cell;
                    alone = true;
                    Set_cell(s, &Cell_maps::uncovered, cell, true);
                }
            }
        });
        if (!alone)
            continue;
        const uint32_t care = s.all_variables & ~(all_ones ^ any_ones);
        s.cubes[kept] = Grow(s, Cube{care, all_ones & care, 0});
        For_each_word(s, s.cubes[kept], [&s](uint32_t word, uint64_t cells) { s.maps[word].uncovered &= ~cells; });
        Count_covered(s, s.cubes[kept], 1);
        kept++;
    }
    s.cubes.resize(kept);
    for (const Cube &cube : s.cubes)
        Count_covered(s, cube, -1);
    Drop_redundant_cubes(s);
}

/* Put cells into the maps own and uncovered, or take them out of both. */
void Own_cells(List_search &s, const uint32_t *cells, uint32_t count, bool in)
{
    for (uint32_t i = 0; i < count; i++) {
        Set_cell(s, &Cell_maps::uncovered, cells[i], in);
        Set_cell(s, &Cell_maps::own, cells[i], in);
    }
}

/* Cover cells by cubes within allowed, which holds them, into cubes.
 * Returns false, the cover unfinished, when the work passes limit. */
bool Cover_cells(List_search &s, const uint32_t *cells, uint32_t count, uint64_t limit)
{
    s.work += 16;
    Own_cells(s, cells, count, true);
    /* The seeds by their ways to grow, fewest first, in order of cells. */
    uint32_t with_ways[21 + 1] = {};
    s.ways.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        int grows = 0;
        for (int b = 0; b < s.cells.variable_count; b++)
            grows += Is_set(s, &Cell_maps::allowed, cells[i] ^ 1u << b);
        s.ways[i] = static_cast<uint8_t>(grows);
        with_ways[grows + 1]++;
    }
    s.work += count * static_cast<uint64_t>(s.cells.variable_count / 4 + 1);
    for (int grows = 0; grows < 21; grows++)
        with_ways[grows + 1] += with_ways[grows];
    s.seeds.resize(count);
    for (uint32_t i = 0; i < count; i++)
        s.seeds[with_ways[s.ways[i]]++] = cells[i];

    s.cubes.clear();
    bool finished = true;
    for (uint32_t i = 0; i < count && finished; i++) {
        if (!Is_set(s, &Cell_maps::uncovered, s.seeds[i]))
            continue;
        s.cubes.push_back(Grow(s, Cube{s.all_variables, s.seeds[i], 0}));
        const uint64_t grown = s.cube_words.cells;
        for (uint32_t word : s.cube_words.words)
            s.maps[word].uncovered &= ~grown;
        finished = s.work <= limit;
    }
    if (finished) {
        Drop_redundant_cubes(s);
        for (const Cube &cube : s.cubes)
            Count_covered(s, cube, -1);
    }
    Own_cells(s, cells, count, false);
    return finished;
}

/* Cover the cells of a value; allowed holds them and those of the values
 * above it. */
bool Cover_value(List_search &s, uint32_t value, uint64_t limit)
{
    const uint32_t first = s.cells.value_cells_start[value];
    return Cover_cells(s, s.cells.value_cells.data() + first, s.cells.value_cells_start[value + 1] - first, limit);
}

