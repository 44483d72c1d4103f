/* The image of a PLA file read as a table. */
#ifndef ZORBEL_PLA_IMAGE_H
#define ZORBEL_PLA_IMAGE_H

#include "image.h"
#include "reader.h"

void Compile_pla(const Settings &settings, Table_reader &reader, Image &image);

#endif
