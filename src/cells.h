/* A dump, the bytes of a chip or the values of the chips of every lane,
 * and its cells: the dump as a function of the address bits it depends
 * on, each distinct value numbered. What /D and /D /P work from. */
#ifndef ZORBEL_CELLS_H
#define ZORBEL_CELLS_H

#include "digits.h"
#include "settings.h"

#include <cstdint>
#include <vector>

/* The bytes of a chip, or the values of the chips of every lane, in the
 * table's order: what /D reads. */
struct Dump {
    uint32_t rom_size = 0;          /* highest address */
    int data_bits = 8;              /* bits of every value: 8 for each lane */
    int lanes = 0;                  /* chips of the lanes it was read from, 0 for one chip without /LA */
    bool sized_by_file = false;     /* no /S said the PROM: it is the smallest that holds the file */
    std::vector<uint8_t> bytes;     /* one chip: the byte of each address */
    std::vector<uint64_t> wide;     /* or the value of each address, lane 0 the low byte */
};

inline uint64_t Dump_value(const Dump &dump, size_t address)
{
    return dump.wide.empty() ? dump.bytes[address] : dump.wide[address];
}

/* The dump as a function of the address bits it depends on, its
 * variables: each combination of them is a cell, each distinct value a
 * number, the commonest value first. */
struct Cells {
    int address_bits = 0;                  /* of the PROM */
    int variable_count = 0;                /* address bits the dump depends on */
    int variable_bit[address_bits_max] = {};  /* the address bit of each variable, the lowest first */
    uint64_t depends_on[address_bits_max] = {}; /* of each address bit: the data bits that differ across it */
    uint64_t ones_anywhere = 0;            /* data bits that are 1 at some address */
    uint64_t ones_everywhere = 0;          /* data bits that are 1 at every address */
    uint32_t cell_count = 0;               /* 2 ^ variable_count */
    Bit_spread address_of_cell = {};       /* the address of a cell */
    std::vector<uint32_t> cell_value;      /* cell_count numbers: the value of each cell */
    uint32_t value_count = 0;              /* distinct values */
    std::vector<uint64_t> value_of_number; /* value_count values, the commonest first */
    std::vector<uint32_t> value_cells_start; /* value_count + 1 offsets into value_cells */
    std::vector<uint32_t> value_cells;     /* cell_count cells: those of each value, in increasing order */
    int64_t fill_number = -1;              /* number of the value /F gives the free cells, -1 for none */
    uint64_t fill_of_lanes = 0;            /* the /F byte in every lane */
};

/* The cells of the dump's variables, without the values numbered. */
Cells Variables_of(const Dump &dump);
/* The cells with their values numbered and listed; fill is /F, -1 if not
 * given. */
Cells Cells_of(const Dump &dump, int fill);

#endif
