/* Verifying a chip (/V): the chip file, read back from a burnt PROM by a
 * programmer, is compared with the image the table describes, and every
 * difference is named with the line of the table that gave the address.
 * The chip file itself is read by the chip-file reader, and never
 * written. */
#include "verify.h"
#include "checksums.h"
#include "chip_file.h"
#include "console.h"

#include <cinttypes>
#include <cstdio>

constexpr int mismatches_shown = 10;

/* Name one address whose byte differs: its address in the table (and
 * with /W in the chip), what the chip holds and what the table gives. */
static void Show_mismatch(const Image &image, bool wired, uint32_t address, uint32_t at, uint8_t held,
                          uint8_t expected)
{
    if (wired)
        std::printf("MISMATCH - holds %2.2X, ", held);
    else
        std::printf("MISMATCH - address %4.4lX holds %2.2X, ", static_cast<unsigned long>(address), held);
    /* An address of a PLA file that no cube reaches holds the fill. */
    if (image.assigned[address] && image.line_of[address] > 0)
        std::printf("line #%" PRId64 " gives %2.2X", image.line_of[address], expected);
    else
        std::printf("the fill gives %2.2X", expected);
    if (wired)
        std::printf(" at %05lX (chip %05lX)", static_cast<unsigned long>(address), static_cast<unsigned long>(at));
    std::printf("\n");
}

/* Compare a chip with the view of the image: every assigned address, and
 * with /F every free one, in the table's order; with /W the chip holds
 * each at the address its pins give. Prints the first ten differences,
 * the count, and the checksums of both. Returns true when every compared
 * address matches. */
static bool Compare_chip(const Settings &settings, Console &console, const Chip_view &view, const Wiring &wiring,
                         const std::vector<uint8_t> &chip, const std::string &name)
{
    const Image &image = *view.image;
    const bool wired = wiring.given;
    unsigned long compared = 0, differ = 0, chip_sum = 0, free_differ = 0;
    for (uint32_t address = 0; address <= image.rom_size; address++) {
        const uint32_t at = wired ? Chip_address_of(wiring, address) : address;
        uint8_t expected;
        View_bytes(view, at, &expected, 1);
        chip_sum += chip[at];
        if (!image.assigned[address] && settings.fill < 0) {
            /* A free cell may hold anything; it is only counted. */
            free_differ += chip[at] != expected;
            continue;
        }
        compared++;
        if (chip[at] == expected || ++differ > mismatches_shown)
            continue;
        /* With /Q the chip that differs is still named. */
        if (differ == 1 && console.quiet)
            std::printf("\n Verifying '%s'\n", name.c_str());
        Show_mismatch(image, wired, address, at, chip[at], expected);
    }
    if (differ == 0) {
        Display_info(console, "\nVerify: all %lu compared addresses match\n", compared);
        /* The checksums below will differ: say why before they do. */
        if (free_differ > 0)
            std::printf("WARNING - %lu free cells of the chip differ from the image's fill 00; free cells are "
                        "compared only with /F, as /F00 does\n",
                        free_differ);
    } else
        std::printf("\nVerify: %lu of %lu compared addresses differ\n", differ, compared);
    uint32_t image_sum = 0, image_crc = 0;
    Image_checksums(view, &image_sum, &image_crc);
    Display_info(console, "Checksum of the table's image %4.4X, of the chip %4.4lX\n", static_cast<unsigned>(image_sum),
                 chip_sum & 0xFFFF);
    Display_info(console, "CRC-32 of the table's image %08X, of the chip %08X\n", static_cast<unsigned>(image_crc),
                 static_cast<unsigned>(Crc_32(0, chip.data(), chip.size())));
    return differ == 0;
}

/* Read a chip file and compare it with the view of the image, which for
 * /W is laid out in the chip's order and has the table's image behind
 * it. Returns true when every compared address matches; ends the run on
 * a chip file it cannot take. */
bool Verify_chip_file(const Settings &settings, Console &console, const Chip_view &view, const Wiring &wiring,
                      int fd, const std::string &name)
{
    Display_info(console, "\n Verifying '%s'\n", name.c_str());
    const std::vector<uint8_t> chip = Read_chip_file(fd, name, settings.format, view.rom_size, false).bytes;
    return Compare_chip(settings, console, view, wiring, chip, name);
}
