/* /D's heading: the chip, the PROM, the command that compiles it back and
 * what the data depends on, as "#" comments. */
#ifndef ZORBEL_DECOMPILE_HEADING_H
#define ZORBEL_DECOMPILE_HEADING_H

#include "cells.h"
#include "declarations.h"
#include "output_file.h"
#include "settings.h"

void Write_heading(const Settings &settings, const Dump &dump, const Cells &cells, const Bit_names &names,
                   Output &output);

#endif
