/* The checksums of a chip image that programmer software shows. */
#ifndef ZORBEL_CHECKSUMS_H
#define ZORBEL_CHECKSUMS_H

#include "console.h"
#include "image.h"

#include <cstddef>
#include <cstdint>

uint32_t Crc_32(uint32_t crc, const uint8_t *bytes, size_t count);
void Image_checksums(const Chip_view &view, uint32_t *sum, uint32_t *crc);
void Show_image_checksums(Console &console, const Chip_view &view);

#endif
