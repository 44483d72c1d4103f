/* The image writers (Intel HEX, S-records, the binary image) and the
 * checksums of a chip image that programmer software shows. */
#ifndef ZORBEL_WRITERS_H
#define ZORBEL_WRITERS_H

#include "image.h"
#include "output_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

void Write_chip_image(const Chip_view &view, Format format, Output &output);
uint32_t Crc_32(uint32_t crc, const uint8_t *bytes, size_t count);
void Image_checksums(const Chip_view &view, uint32_t *sum, uint32_t *crc);
void Show_image_checksums(const Chip_view &view);

#endif
