/* PLA files in the Berkeley format that logic minimisers read: read as a
 * table of cubes, and written as the cover of a chip dump. */
#ifndef ZORBEL_PLA_FILE_H
#define ZORBEL_PLA_FILE_H

#include "cube.h"
#include "declarations.h"
#include "output_file.h"
#include "settings.h"
#include "text_file.h"

#include <cstdint>
#include <string>
#include <vector>

/* A cube line of a PLA file: its cube (input 0 the lowest address bit,
 * output 0 the lowest data bit), whose outputs are those it puts in the
 * ON-set, and what else its outputs say. */
struct Pla_line : Cube {
    uint64_t off = 0;         /* outputs it puts in the OFF-set, where the type has r */
    uint64_t dc = 0;          /* outputs it leaves free, a - */
    unsigned long line = 0;   /* its line in the file */
};

/* What a PLA file says. */
struct Pla {
    int inputs = -1;              /* .i */
    int outputs = -1;             /* .o */
    bool off_set = false;         /* the type has r: the OFF-set is given, and what no cube gives is free */
    std::vector<Pla_line> cubes;
};

Pla Read_pla_file(Text_reader &text, const std::string &name, const std::string &first_line,
                  unsigned long first_number, uint32_t rom_size);
NO_RETURN void Refuse_pla(const std::string &name, unsigned long line, const char *format, ...) PRINTF_LIKE(3, 4);
bool Starts_pla_file(const char *line);
void Write_pla_start(Output &output, int inputs, int outputs, size_t count, const Bit_names &names);
void Write_pla_cube(Output &output, int inputs, int outputs, const Cube &cube);
void Write_pla_end(Output &output);

#endif
