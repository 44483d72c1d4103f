/* The checksums of a chip image that programmer software shows. */
#ifndef ZORBEL_CHECKSUMS_H
#define ZORBEL_CHECKSUMS_H

#include "console.h"
#include "image.h"

#include <cstddef>
#include <cstdint>

/* The checksums of the bytes of a chip image, taken as they are written. */
struct Image_sums {
    uint32_t sum = 0;    /* of every byte; its low 16 bits are shown */
    uint32_t crc = 0;    /* CRC-32 of the bytes so far */
};

uint32_t Crc_32(uint32_t crc, const uint8_t *bytes, size_t count);
void Add_to_sums(Image_sums &sums, const uint8_t *bytes, size_t count);
void Image_checksums(const Chip_view &view, uint32_t *sum, uint32_t *crc);
void Show_image_checksums(Console &console, const Chip_view &view, const Image_sums &sums);

#endif
