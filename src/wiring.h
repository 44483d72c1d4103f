/* The board's wiring file (/W): how a chip's pins meet the lines the
 * table is written for, and the turning of addresses and bytes from the
 * table's order into the chip's and back. */
#ifndef ZORBEL_WIRING_H
#define ZORBEL_WIRING_H

#include "digits.h"
#include "settings.h"

#include <cstdint>
#include <string>
#include <vector>

struct Wiring {
    bool given = false;                 /* a wiring file was read; without one each pin carries its own line */
    std::string name;                   /* the file */
    uint32_t pin_inverted = 0;          /* chip address pins behind an inverter */
    Bit_spread table_of_pins = {};      /* the table address bits of a chip address */
    Bit_spread pins_of_table = {};      /* the chip address bits of a table address */
    uint8_t chip_byte_of[256] = {};     /* the byte on the chip's pins for each byte of the lane */
    uint8_t lane_byte_of[256] = {};     /* and back */
};

Wiring Read_wiring_file(const std::string &name, uint32_t rom_size);
uint32_t Table_address_of(const Wiring &wiring, uint32_t chip_address);
uint32_t Chip_address_of(const Wiring &wiring, uint32_t table_address);
void Unwire_chip_image(const Wiring &wiring, std::vector<uint8_t> &image);

#endif
