/* The lines of a table written from a dump, each checked as it is written
 * against the dump, the way the compiler will read it. */
#ifndef ZORBEL_TABLE_LINES_H
#define ZORBEL_TABLE_LINES_H

#include "cells.h"
#include "output_file.h"

#include <cstdint>
#include <vector>

/* The table being written: its lines, each checked as it is written
 * against the dump, the way the compiler will read it. */
struct Table_writer {
    Output &output;
    const Dump &dump;
    const Cells &cells;
    int fill;                            /* /F, -1 if not given */
    std::vector<uint64_t> taken;         /* the addresses the lines written so far assign */
    unsigned long lines_written = 0;
};

/* A writer of lines into output, none assigned yet. */
Table_writer Begin_table_lines(Output &output, const Dump &dump, const Cells &cells, int fill);
void Emit_line(Table_writer &writer, uint32_t fixed, uint32_t bits, uint32_t value, bool else_line);
/* After the last line: every address no line assigned holds the fill. */
void Check_free_addresses(const Table_writer &writer);

#endif
