/* The conversion of a table, or of a PLA file, into the PROM image. */
#ifndef ZORBEL_EXPANSION_H
#define ZORBEL_EXPANSION_H

#include "image.h"
#include "reader.h"

Image Compile_table(const Settings &settings, Table_reader &reader);

#endif
