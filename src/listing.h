/* The expanded ASCII listing of /A: each data line as it was read, and
 * under it a line for each address it assigned. */
#ifndef ZORBEL_LISTING_H
#define ZORBEL_LISTING_H

#include "output_file.h"

#include <cstdint>

void Echo_data_line(Output &listing, const char *line, int length, int line_max);
void Write_listing_line(Output &listing, uint32_t address, uint64_t value);
void Finish_listing(Output &listing);

#endif
