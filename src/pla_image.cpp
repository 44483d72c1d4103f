/* The image of a PLA file: each cube's outputs given to every address it
 * reaches, the cubes ORed together as a PLA does. A 1 puts an address in
 * an output's ON-set. Without r in the type, what no 1 gives is the
 * OFF-set, so a bit is 0 there whatever the fill, and a - leaves it free;
 * with r a 0 gives the OFF-set, an address in both sets is an error, and
 * what no cube gives is free too. A free bit takes the fill's. The
 * addresses the file's inputs reach are those whose bits above them are
 * 0, or what /H gives; the others are free, as above a narrow table. */
#include "pla_image.h"
#include "digits.h"
#include "pla_file.h"
#include "way_out.h"

#include <cstdio>

/* The address pattern of a cube: its fixed bits, and the bits above the
 * file's inputs as /H gives them. */
static void Pattern_of(const Pla_line &cube, int inputs, uint32_t rom_size, const Copies &copies, uint32_t &data,
                       uint32_t &mask)
{
    const uint32_t above = inputs >= 32 ? 0 : ~((uint32_t{1} << inputs) - 1);
    mask = (cube.care | above) & rom_size;
    data = cube.ones;
    if (copies.bits) {
        mask = (mask & ~copies.bits) | copies.fixed;
        data |= copies.data;
    }
}

/* Whether a cube reaches an address. */
static bool Reaches(const Pla_line &cube, int inputs, const Image &image, uint32_t address)
{
    uint32_t data = 0, mask = 0;
    Pattern_of(cube, inputs, image.rom_size, image.copies, data, mask);
    return (address & mask) == (data & mask);
}

/* An address that one cube puts in the ON-set of a bit and another in
 * its OFF-set: the error names both lines. */
NO_RETURN static void Refuse_both_sets(const std::string &name, const Pla &pla, const Image &image, size_t later,
                                       uint32_t address, uint64_t bits)
{
    const Pla_line &cube = pla.cubes[later];
    int bit = 0;
    while (!(bits >> bit & 1))
        bit++;
    const bool on_here = (cube.outputs >> bit & 1) != 0;
    unsigned long earlier = 0;
    for (size_t i = 0; i < later && earlier == 0; i++) {
        const uint64_t set = on_here ? pla.cubes[i].off : pla.cubes[i].outputs;
        if ((set >> bit & 1) && Reaches(pla.cubes[i], pla.inputs, image, address))
            earlier = pla.cubes[i].line;
    }
    Refuse_pla(name, cube.line, "address %4.4X is in the %s-set of D%d here and in its %s-set by line %lu",
               static_cast<unsigned>(address), on_here ? "ON" : "OFF", bit, on_here ? "OFF" : "ON", earlier);
}

/* Give every address that a cube reaches its outputs. */
static void Expand_cube(const std::string &name, const Pla &pla, size_t index, Image &image,
                        std::vector<uint64_t> &off, std::vector<uint64_t> &free)
{
    const Pla_line &cube = pla.cubes[index];
    uint32_t data = 0, mask = 0;
    Pattern_of(cube, pla.inputs, image.rom_size, image.copies, data, mask);
    uint32_t c = 0;
    while (c <= image.rom_size) {
        const uint32_t address = (data & mask) | (c & ~mask);
        c = (c | mask) + 1;
        const uint64_t both = (image.cells[address] & cube.off) | (off[address] & cube.outputs);
        if (both != 0)
            Refuse_both_sets(name, pla, image, index, address, both);
        image.cells[address] |= cube.outputs;
        off[address] |= cube.off;
        free[address] |= cube.dc;
        if (image.line_of.size() > address && image.line_of[address] == 0 && (cube.outputs | cube.off) != 0)
            image.line_of[address] = static_cast<int64_t>(cube.line);
    }
}

/* Give every address the file's inputs reach its value: its ON-set bits,
 * and the fill's where a bit is free; the others stay free addresses, for
 * the fill and the warnings. */
static void Give_values(const Settings &settings, const Pla &pla, Image &image, const std::vector<uint64_t> &off,
                        const std::vector<uint64_t> &free)
{
    const uint64_t fill = settings.fill > 0 ? static_cast<uint64_t>(settings.fill) * every_byte : 0;
    const uint64_t outputs = Low_bits(pla.outputs);
    uint32_t data = 0, mask = 0;
    Pattern_of(Pla_line{}, pla.inputs, image.rom_size, image.copies, data, mask);
    for (uint32_t address = 0; address <= image.rom_size; address++) {
        if ((address & mask) != (data & mask))
            continue;
        const uint64_t on = image.cells[address];
        const uint64_t open = pla.off_set ? outputs & ~on & ~off[address] : free[address] & ~on;
        image.cells[address] = on | (fill & open);
        image.assigned[address] = 1;
        image.free_bits[address / 64] &= ~(uint64_t{1} << (address % 64));
        image.free_count--;
    }
}

/* Compile a PLA file, whose first line the table reader has read, into
 * the image. /A and /C, which speak of a table's lines and columns, are
 * refused. Ends the run on a file it cannot take. */
void Compile_pla(const Settings &settings, Table_reader &reader, Image &image)
{
    const char *name = settings.table_name.c_str();
    if (settings.format == Format::listing)
        Abort_with(" Error - '%s' is a PLA file: /A lists the lines of a table, not the cubes of a PLA file\n", name);
    if (settings.check)
        Abort_with(" Error - '%s' is a PLA file: /C checks the columns of a table, not a PLA file\n", name);
    const Pla pla = Read_pla_file(reader.text, settings.table_name,
                                  std::string(reader.pla_first, static_cast<size_t>(reader.pla_first_length)),
                                  static_cast<unsigned long>(reader.line_number), settings.rom_size);
    image.copies = Copies_of(settings, pla.inputs);
    std::vector<uint64_t> off(image.cells.size(), 0), free(image.cells.size(), 0);
    for (size_t i = 0; i < pla.cubes.size(); i++)
        Expand_cube(settings.table_name, pla, i, image, off, free);
    Give_values(settings, pla, image, off, free);
    image.data_field_widest = pla.outputs;
}
