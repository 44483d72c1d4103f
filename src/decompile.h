/* Decompiling (/D): a chip image, or the chips of every byte lane, turned
 * back into a table. */
#ifndef ZORBEL_DECOMPILE_H
#define ZORBEL_DECOMPILE_H

#include "cells.h"
#include "declarations.h"
#include "output_file.h"
#include "settings.h"

unsigned long Decompile_dump(const Settings &settings, Console &console, const Dump &dump, const Bit_names &names,
                             Output &output);

#endif
