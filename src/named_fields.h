/* The fields of a data line in a table with declarations: the address as
 * a pattern, a number, a range or the values of names, and the data as a
 * pattern, a number or the names that are active. */
#ifndef ZORBEL_NAMED_FIELDS_H
#define ZORBEL_NAMED_FIELDS_H

#include "declarations.h"

#include <cstdint>
#include <string>

constexpr int address_blocks_max = 2 * address_bits_max;  /* the aligned blocks of the widest range */

/* Addresses whose fixed bits hold these values: a pattern. */
struct Address_block {
    uint32_t data;         /* the values of the fixed bits */
    uint32_t fixed;        /* the fixed bits, within the table's width */
};

/* A data line of a table with declarations, as read. */
struct Named_line {
    bool else_line = false;            /* it takes only the addresses still free */
    int block_count = 0;               /* its blocks of addresses; none when the line is refused */
    Address_block blocks[address_blocks_max];
    uint64_t value = 0;                /* its data value */
    int data_width = 0;                /* bits its data field reaches */
    std::string address_text;          /* its address field as written, for the messages */
    std::string words;                 /* room for the words of its fields */
};

/* What a table's data lines are read against. */
struct Named_table {
    const Declarations *declarations = nullptr;
    int address_width = 0;             /* bits of an address: as declared, or the PROM's */
    bool check = false;                /* /C: a bit given twice by one line is an error */
    int *error_count = nullptr;        /* the run's count of the table's errors */
};

void Read_named_fields(const Named_table &table, const char *line, int length, int64_t number, Named_line &read);

#endif
