/* The priority list of /D: the dump's values in an order, each covered by
 * lines that may also reach the cells of the values above it. */
#ifndef ZORBEL_PRIORITY_LIST_H
#define ZORBEL_PRIORITY_LIST_H

#include "console.h"
#include "cube.h"
#include "table_lines.h"

#include <cstdint>
#include <vector>

/* The list found: its order and the cubes of each place. */
struct Priority_list {
    unsigned long lines = 0;          /* lines of the list, 0 when none was found */
    std::vector<uint32_t> order;      /* value numbers, and value_count for the echo, the top first */
    std::vector<uint64_t> cubes;      /* the lines of each place, a place's together: packed inputs of cubes */
    std::vector<uint32_t> start;      /* where the cubes of each place begin */
};

Priority_list Search_priority_list(const Cells &cells, unsigned long lines_to_beat, Console &console);
void Write_priority_list(Table_writer &writer, const Priority_list &list);

#endif
