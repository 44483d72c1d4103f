/* Decompiling (/D): a chip image, or with /LA the chips of every byte
 * lane, is turned back into a table that compiles to the same bytes in
 * few lines, under a heading that says where it came from, how it
 * compiles back and what its data depends on.
 *
 * The dump is a function of the address bits it depends on, the
 * variables; the others are don't-care in every line. Each combination
 * of the variables is a cell, and each distinct value a number, the
 * commonest value first. Two ways of writing the cells are worked out,
 * and the one with fewer lines is written: the priority list of
 * priority_list.cpp, and the binary tree of decompile_tree.cpp.
 *
 * Every line is checked as it is written against the dump, the way the
 * compiler will read it (table_lines.cpp). */
#include "decompile.h"
#include "decompile_heading.h"
#include "decompile_tree.h"
#include "priority_list.h"
#include "table_lines.h"
#include "text_file.h"
#include "way_out.h"

/* Write a table that compiles to the dump with the same /S and /F, under
 * its heading. Returns the number of data lines; ends the run on a write
 * error. */
unsigned long Decompile_dump(const Settings &settings, Console &console, const Dump &dump, const Bit_names &names,
                             Output &output)
{
    const Cells cells = Cells_of(dump, settings.fill);
    const Tree_plan tree = Plan_tree(cells);
    const unsigned long tree_lines = tree.lines;
    const Priority_list list =
        cells.value_count > 1 ? Search_priority_list(cells, tree_lines, console) : Priority_list{};
    Table_writer writer = Begin_table_lines(output, dump, cells, settings.fill);
    Write_heading(settings, dump, cells, names, output);
    /* The declarations of /N's table name the bits, and its data lines,
     * patterns of every bit, read as they would without them. */
    if (!names.declarations.empty() && !Output_text(output, names.declarations.data(), names.declarations.size()))
        Abort_with_system_error("\nError Writing output file");
    if (list.lines > 0 && list.lines <= tree_lines)
        Write_priority_list(writer, list);
    else
        Write_tree(writer, tree);
    Check_free_addresses(writer);
    if (!Output_flush(output))
        Abort_with_system_error("\nError Writing output file");
    return writer.lines_written;
}
