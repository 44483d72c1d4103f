/* The chip file that /V and /D read: Intel HEX, S-records or a binary
 * image of a PROM, read whole into its bytes. */
#ifndef ZORBEL_CHIP_FILE_H
#define ZORBEL_CHIP_FILE_H

#include "settings.h"

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> Read_chip_file(int fd, const std::string &name, Format format, uint32_t rom_size);

#endif
