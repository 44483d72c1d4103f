/* Verifying a chip (/V): the chip file, read back from a burnt PROM by a
 * programmer, is compared with the image the table describes, and every
 * difference is named with the line of the table that gave the address.
 * The chip file itself is read by chip_file.cpp, and never written. */
#include "zorbel.h"

constexpr int mismatches_shown = 10;

/* Read a chip file and compare it with the image: every assigned
 * address, and with /F every free one, in the table's order; with /W the
 * chip holds each at the address its pins give. Prints the first ten
 * differences, the count, and the checksums of both. Returns true when
 * every compared address matches; ends the run on a chip file it cannot
 * take. */
bool Verify_chip_file(FILE *stream, const std::string &name)
{
    Wire_chip_image();
    Display_info("\n Verifying '%s'\n", name.c_str());
    Read_chip_file(stream, name);

    const bool wired = !wiring_name.empty();
    unsigned long compared = 0, differ = 0, chip_sum = 0;
    for (uint32_t address = 0; address <= rom_size; address++) {
        const uint32_t at = wired ? Chip_address_of(address) : address;
        uint8_t expected;
        Image_bytes(at, &expected, 1);
        chip_sum += chip[at];
        bool assigned = free_addr[address] != 0;
        if (!assigned && fill_value < 0)
            continue;  /* a free cell may hold anything */
        compared++;
        if (chip[at] == expected)
            continue;
        if (++differ > mismatches_shown)
            continue;
        /* With /Q the chip that differs is still named. */
        if (differ == 1 && quiet_flag)
            std::printf("\n Verifying '%s'\n", name.c_str());
        if (wired)
            std::printf("MISMATCH - holds %2.2X, ", chip[at]);
        else
            std::printf("MISMATCH - address %4.4lX holds %2.2X, ", static_cast<unsigned long>(address), chip[at]);
        if (assigned)
            std::printf("line #%" PRId64 " gives %2.2X", addr_line[address], expected);
        else
            std::printf("the fill gives %2.2X", expected);
        if (wired)
            std::printf(" at %05lX (chip %05lX)", static_cast<unsigned long>(address), static_cast<unsigned long>(at));
        std::printf("\n");
    }
    if (differ == 0)
        Display_info("\nVerify: all %lu compared addresses match\n", compared);
    else
        std::printf("\nVerify: %lu of %lu compared addresses differ\n", differ, compared);
    uint32_t image_sum = 0, image_crc = 0;
    Image_checksums(&image_sum, &image_crc);
    Display_info("Checksum of the table's image %4.4X, of the chip %4.4lX\n", static_cast<unsigned>(image_sum),
                 chip_sum & 0xFFFF);
    Display_info("CRC-32 of the table's image %08X, of the chip %08X\n", static_cast<unsigned>(image_crc),
                 static_cast<unsigned>(Crc_32(0, chip, static_cast<size_t>(rom_size) + 1)));
    return differ == 0;
}
