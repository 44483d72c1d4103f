/* The search for a priority list: what the covers of its values and the
 * search for their order share, handed from one step to the next. */
#ifndef ZORBEL_PRIORITY_SEARCH_H
#define ZORBEL_PRIORITY_SEARCH_H

#include "priority_list.h"

#include <cstdint>
#include <vector>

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

/* The state of one search. */
struct List_search {
    List_search(const Cells &of, Console &shown_on) : cells(of), console(shown_on) {}
    const Cells &cells;                  /* the dump's cells and values */
    Console &console;                    /* where the progress text is shown */
    uint32_t all_variables = 0;          /* cell_count - 1: every variable fixed */
    uint32_t high_variables = 0;         /* the variables that pick a word of cells */
    uint32_t word_count = 0;             /* words of 64 cells in each map */
    std::vector<Cell_maps> maps;
    std::vector<uint64_t> reached;       /* below the echo: the default's cells that lines have reached */
    std::vector<uint64_t> cells_in_word; /* Cells_in_word of the low six variables, fixed and bits */
    bool soft_growth = false;            /* a cube grows into soft cells only where that reaches new ones */
    std::vector<uint32_t> times_covered; /* of each cell to cover: the cubes that reach it */
    Cube_words cube_words;               /* the words of the cube being grown */
    std::vector<uint32_t> seeds;         /* the cells to cover, fewest ways to grow first */
    std::vector<uint8_t> ways;           /* of each cell to cover: the ways it can grow */
    std::vector<uint32_t> echo_cells;    /* the default's cells its echo must take */
    std::vector<Cube> cubes;             /* the cover being worked out */
    std::vector<Cube> by_size;           /* the same cubes, the smallest first */

    uint32_t echo_number = 0;            /* value_count: the echo's number in an order */
    std::vector<uint32_t> order;         /* the best order found: value numbers and the echo, the top first */
    size_t echo_at = 0;                  /* the echo's place in order */
    std::vector<uint32_t> order_lines;   /* the lines of each place of that order */
    std::vector<uint32_t> trial_lines;   /* the same for the order being tried */
    std::vector<Remembered> remembered;  /* remembered_slots places, found from the low bits of a key onwards */
    size_t remembered_count = 0;         /* places used */
    size_t prefix_end = 0;               /* the places of the order tried whose values are in allowed */
    uint64_t prefix_key = 0;             /* and the key of their set */

    std::vector<uint64_t> list_cubes;    /* the lines of the best order, a place's together (packed inputs) */
    std::vector<uint32_t> list_start;    /* where the cubes of each place of order begin */
    bool list_found = false;             /* list_cubes hold the covers of order */
    std::vector<uint64_t> trial_cubes;   /* the same for the order being tried */
    std::vector<uint32_t> trial_start;

    uint64_t work = 0;                   /* steps of work done by the search */
    uint64_t work_budget = 0;            /* where the search stops */
    uint64_t whole_budget = 0;           /* the work the whole search may take */
    uint64_t next_progress = 0;          /* where it shows next that it is working */
    unsigned long best_lines = 0;        /* the fewest lines found so far, by either way */
};

/* Add the inputs of the cubes of the cover being worked out to a list of
 * lines, at a place. */
inline void Add_lines(std::vector<uint64_t> &lines, size_t at, const std::vector<Cube> &cubes)
{
    lines.insert(lines.begin() + static_cast<long>(at), cubes.size(), 0);
    for (size_t i = 0; i < cubes.size(); i++)
        lines[at + i] = Inputs_packed(cubes[i]);
}

/* The cells of a cube within each of its words. */
inline uint64_t Cells_in_word(List_search &s, uint32_t care, uint32_t ones)
{
    return s.cells_in_word[(care & 63) * 64 + (ones & care & 63)];
}

/* Call visit(word, cells) for each word of a cube and its cells there. */
template <class Visit>
void For_each_word(List_search &s, const Cube &cube, Visit visit)
{
    const uint64_t cells = Cells_in_word(s, cube.care, cube.ones);
    Each_word(s.high_variables, cube, [&s, &cells, &visit](uint32_t word) {
        s.work++;
        visit(word, cells);
        return true;
    });
}

void Make_cells_in_word(List_search &s);
void Mark_value(List_search &s, uint64_t Cell_maps::*map, uint32_t value, bool set);
void Allow_value(List_search &s, uint32_t value, bool allow);
void Count_covered(List_search &s, const Cube &cube, int change);
void Reduce_and_grow(List_search &s);
void Own_cells(List_search &s, const uint32_t *cells, uint32_t count, bool in);
bool Cover_cells(List_search &s, const uint32_t *cells, uint32_t count, uint64_t limit);
bool Cover_value(List_search &s, uint32_t value, uint64_t limit);

#endif
