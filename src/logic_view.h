/* The logic view of /D /P: a chip dump as a PLA file with the equations
 * of its data bits. */
#ifndef ZORBEL_LOGIC_VIEW_H
#define ZORBEL_LOGIC_VIEW_H

#include "cells.h"
#include "declarations.h"
#include "output_file.h"
#include "settings.h"

unsigned long Write_logic_view(const Settings &settings, Console &console, const Dump &dump, const Bit_names &names,
                               Output &output);

#endif
