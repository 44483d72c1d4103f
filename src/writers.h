/* The image writers: Intel HEX, S-records, the binary image. */
#ifndef ZORBEL_WRITERS_H
#define ZORBEL_WRITERS_H

#include "checksums.h"
#include "console.h"
#include "image.h"
#include "output_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

Image_sums Write_chip_image(Console &console, const Chip_view &view, Format format, Output &output);

#endif
