/* The checksums of a chip image that programmer software shows: the
 * 16-bit sum of every byte and the CRC-32 as zip computes it. */
#include "checksums.h"
#include "console.h"

/* CRC-32 as zip computes it: the reflected polynomial EDB88320, eight
 * bytes a step through eight tables. */
struct Crc_tables {
    uint32_t of[8][256];
};

constexpr Crc_tables Make_crc_tables()
{
    Crc_tables table{};
    for (uint32_t byte = 0; byte < 256; byte++) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
        table.of[0][byte] = crc;
    }
    for (int step = 1; step < 8; step++)
        for (uint32_t byte = 0; byte < 256; byte++)
            table.of[step][byte] = table.of[step - 1][byte] >> 8 ^ table.of[0][table.of[step - 1][byte] & 0xFF];
    return table;
}

constexpr Crc_tables crc_tables = Make_crc_tables();

/* The CRC-32 of count more bytes after those whose CRC-32 is crc (0 for
 * none). */
uint32_t Crc_32(uint32_t crc, const uint8_t *bytes, size_t count)
{
    crc = ~crc;
    size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        const uint32_t low = crc ^ (uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                    uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
        crc = crc_tables.of[7][low & 0xFF] ^ crc_tables.of[6][low >> 8 & 0xFF] ^
              crc_tables.of[5][low >> 16 & 0xFF] ^ crc_tables.of[4][low >> 24] ^
              crc_tables.of[3][bytes[at + 4]] ^ crc_tables.of[2][bytes[at + 5]] ^
              crc_tables.of[1][bytes[at + 6]] ^ crc_tables.of[0][bytes[at + 7]];
    }
    for (; at < count; at++)
        crc = crc >> 8 ^ crc_tables.of[0][(crc ^ bytes[at]) & 0xFF];
    return ~crc;
}

/* Add count more bytes of the image to its checksums. */
void Add_to_sums(Image_sums &sums, const uint8_t *bytes, size_t count)
{
    uint32_t total = 0;
    for (size_t i = 0; i < count; i++)
        total += bytes[i];
    sums.sum += total;
    sums.crc = Crc_32(sums.crc, bytes, count);
}

/* The 16-bit sum and the CRC-32 of every byte of the chip, as burnt. */
void Image_checksums(const Chip_view &view, uint32_t *sum, uint32_t *crc)
{
    static uint8_t block[1 << 16];
    const uint32_t rom_size = view.rom_size;
    Image_sums sums;
    for (uint32_t address = 0; address <= rom_size; address += sizeof block) {
        const uint32_t count = rom_size + 1 - address < sizeof block ? rom_size + 1 - address : sizeof block;
        View_bytes(view, address, block, count);
        Add_to_sums(sums, block, count);
    }
    *sum = sums.sum & 0xFFFF;
    *crc = sums.crc;
}

/* What the programmer shows of the chip image just written, from the
 * checksums its writer took. */
void Show_image_checksums(Console &console, const Chip_view &view, const Image_sums &sums)
{
    Display_info(console, "Checksum %04X, CRC-32 %08X (%lu bytes)\n", static_cast<unsigned>(sums.sum & 0xFFFF),
                 static_cast<unsigned>(sums.crc), static_cast<unsigned long>(view.rom_size) + 1);
}
