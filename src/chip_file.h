/* The chip file that /V and /D read: Intel HEX, S-records or a binary
 * image of a PROM, read whole into its bytes. */
#ifndef ZORBEL_CHIP_FILE_H
#define ZORBEL_CHIP_FILE_H

#include "settings.h"

#include <cstdint>
#include <string>
#include <vector>

/* What a chip file gave. */
struct Chip_file {
    std::vector<uint8_t> bytes;   /* rom_size + 1 bytes; FF where the file gave none */
    int64_t highest = -1;         /* the highest address it gave, -1 for none */
};

Chip_file Read_chip_file(int fd, const std::string &name, Format format, uint32_t rom_size, bool any_size);

#endif
