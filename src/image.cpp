/* The PROM image: made for a PROM, the copies of /H above a narrow
 * table, the report of the addresses that no line assigned, and a chip's
 * view of the image, a lane and the fill. */
#include "image.h"
#include "way_out.h"

#include <cstdio>
#include <cstring>

constexpr int warning_limit = 10;  /* unassigned-address warnings printed */

/* ---- the image ------------------------------------------------------------ */

/* Make the image for the PROM, every cell 0 and every address free, with
 * the line of each address for /C and /V. */
void Make_image(const Settings &settings, Image &image)
{
    const size_t cells = static_cast<size_t>(settings.rom_size) + 1;
    image.rom_size = settings.rom_size;
    image.cells.assign(cells, 0);
    image.assigned.assign(cells, 0);
    image.free_bits.assign(cells / 64, ~uint64_t{0});
    image.free_count = static_cast<uint32_t>(cells);
    if (settings.check || settings.verify)
        image.line_of.assign(cells, 0);
}

/* Once the first data line gives the table's width: the address bits
 * above it take the values /H gives, highest first, 0, 1 or X (every
 * value: a copy each), instead of 0. Ends the run when /H gives another
 * number of bits than the PROM has above the table's. */
Copies Copies_of(const Settings &settings, int table_bits)
{
    Copies copies;
    if (!settings.copies_given)
        return copies;
    const int above = Prom_address_bits(settings.rom_size) - table_bits;
    const int given = static_cast<int>(settings.copies.size());
    if (given != above)
        Abort_with(" Error - /H gives %d address bits, and the PROM has %d above the table's %d\n", given,
                   above < 0 ? 0 : above, table_bits);
    for (int i = 0; i < given; i++) {
        const uint32_t bit = 1u << (table_bits + given - 1 - i);
        const char c = settings.copies[static_cast<size_t>(i)];
        copies.bits |= bit;
        if (c != 'X' && c != 'x')
            copies.fixed |= bit;
        if (c == '1')
            copies.data |= bit;
    }
    return copies;
}

/* A byte lane that no data field reaches would give a chip of nothing but
 * the fill. The listing shows whole values, so it has no lane. Ends the
 * run then. */
void Check_byte_lane_reached(const Settings &settings, const Image &image)
{
    if (settings.lane >= 1 && settings.format != Format::listing && image.data_field_widest <= 8 * settings.lane)
        Abort_with("\nError - no data field of the table reaches byte lane %d\n", settings.lane);
}

/* ---- unassigned-address report ------------------------------------------- */

/* Warn about each run of addresses that no line assigned, at most ten. */
void Check_unassigned_addrs(const Image &image)
{
    const uint8_t *assigned = image.assigned.data();
    const uint32_t rom_size = image.rom_size;
    int warning_count = 0;
    uint32_t i = 0;
    while (image.free_count > 0 && i <= rom_size && warning_count < warning_limit) {
        const void *next_free = std::memchr(assigned + i, 0, rom_size + 1 - i);
        if (!next_free)
            break;
        i = static_cast<uint32_t>(static_cast<const uint8_t *>(next_free) - assigned);
        uint32_t end = i;
        while (end < rom_size && !assigned[end + 1])
            end++;
        warning_count++;
        if (end == i)
            std::printf("WARNING - address %4.4X has not been assigned a value \n", static_cast<unsigned>(i));
        else
            std::printf("WARNING - %4.4X to %4.4X has not been assigned a value\n", static_cast<unsigned>(i),
                        static_cast<unsigned>(end));
        i = end + 1;
    }
    if (warning_count >= warning_limit) {
        std::printf(" %i Warnings, limit exceeded - No more warnings displayed!\n", warning_count);
        std::printf("Compilation continuing\n");
    }
}

/* The view of the chip of one byte lane of the image, without wiring. */
Chip_view View_of_lane(const Image &image, int lane, int fill)
{
    Chip_view view;
    view.image = &image;
    view.rom_size = image.rom_size;
    view.shift = lane > 0 ? 8u * static_cast<unsigned>(lane) : 0u;
    view.fill = static_cast<uint8_t>(fill > 0 ? fill : 0);
    return view;
}
