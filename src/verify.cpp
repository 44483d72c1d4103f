/* Verifying a chip (/V): the chip file, read back from a burnt PROM by a
 * programmer, is compared with the image the table describes, and every
 * difference is named with the line of the table that gave the address.
 * The chip file itself is read by chip_file.cpp, and never written. */
#include "zorbel.h"

constexpr int mismatches_shown = 10;

/* Read the chip file and compare it with the image: every assigned
 * address, and with /F every free one. Prints the first ten differences,
 * the count and both checksums. Returns true when every compared address
 * matches; ends the run on a chip file it cannot take. */
bool Verify_chip_file()
{
    Read_chip_file(fname2, outfile);

    unsigned long compared = 0, differ = 0, image_sum = 0, chip_sum = 0;
    for (uint32_t address = 0; address <= rom_size; address++) {
        uint8_t expected;
        Image_bytes(address, &expected, 1);
        image_sum += expected;
        chip_sum += chip[address];
        bool assigned = free_addr[address] != 0;
        if (!assigned && fill_value < 0)
            continue;  /* a free cell may hold anything */
        compared++;
        if (chip[address] == expected)
            continue;
        if (++differ > mismatches_shown)
            continue;
        std::printf("MISMATCH - address %4.4lX holds %2.2X, ", static_cast<unsigned long>(address),
                    chip[address]);
        if (assigned)
            std::printf("line #%" PRId64 " gives %2.2X\n", addr_line[address], expected);
        else
            std::printf("the fill gives %2.2X\n", expected);
    }
    if (differ == 0)
        Display_info("\nVerify: all %lu compared addresses match\n", compared);
    else
        std::printf("\nVerify: %lu of %lu compared addresses differ\n", differ, compared);
    Display_info("Checksum of the table's image %4.4lX, of the chip %4.4lX\n", image_sum & 0xFFFF,
                chip_sum & 0xFFFF);
    return differ == 0;
}
