/* The strict check of /C: the places where a line of the table does not
 * read the way it looks, each counted as an error. */
#ifndef ZORBEL_CHECK_H
#define ZORBEL_CHECK_H

#include "reader.h"

void Check_physical_line(const Table_reader &reader, const char *line, int length, bool comment);
void Check_first_data_line(Table_reader &reader);
void Check_end_marker(Table_reader &reader, const char *line);
bool Check_looks_at_line_in_template_columns(const Table_reader &reader);
void Check_later_data_line(const Table_reader &reader, bool in_template_columns);
void Check_declared_data_line(const Table_reader &reader);

constexpr size_t slip_room = 160;  /* characters of a place's description */
bool Find_column_slip(const Table_reader &reader, char *slip);

#endif
