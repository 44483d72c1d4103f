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

/* The 16-bit sum and the CRC-32 of every byte of the chip, as burnt. */
void Image_checksums(const Chip_view &view, uint32_t *sum, uint32_t *crc)
{
    static uint8_t block[1 << 16];
    const uint32_t rom_size = view.rom_size;
    uint32_t total = 0, code = 0;
    for (uint32_t address = 0; address <= rom_size; address += sizeof block) {
        const uint32_t count = rom_size + 1 - address < sizeof block ? rom_size + 1 - address : sizeof block;
        View_bytes(view, address, block, count);
        for (uint32_t i = 0; i < count; i++)
            total += block[i];
        code = Crc_32(code, block, count);
    }
    *sum = total & 0xFFFF;
    *crc = code;
}

/* What the programmer shows of the chip image just written. */
void Show_image_checksums(Console &console, const Chip_view &view)
{
    uint32_t sum = 0, crc = 0;
    Image_checksums(view, &sum, &crc);
    Display_info(console, "Checksum %04X, CRC-32 %08X (%lu bytes)\n", static_cast<unsigned>(sum), static_cast<unsigned>(crc),
                 static_cast<unsigned long>(view.rom_size) + 1);
}
