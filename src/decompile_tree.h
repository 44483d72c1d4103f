/* /D's binary tree of the dump's cells. */
#ifndef ZORBEL_DECOMPILE_TREE_H
#define ZORBEL_DECOMPILE_TREE_H

#include "cells.h"
#include "table_lines.h"

/* The tree: the order of its variables, the top first, and its lines. */
struct Tree_plan {
    uint32_t lines = 0;
    int order[address_bits_max] = {};
};

Tree_plan Plan_tree(const Cells &cells);
void Write_tree(Table_writer &writer, const Tree_plan &plan);

#endif
