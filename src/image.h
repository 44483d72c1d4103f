/* The PROM image the table compiles into, and a chip's view of it: the
 * bytes one chip holds, with its byte lane, the fill and the board's
 * wiring applied. */
#ifndef ZORBEL_IMAGE_H
#define ZORBEL_IMAGE_H

#include "settings.h"

#include <cstdint>
#include <cstring>
#include <vector>

/* The address bits above a table narrower than its PROM, as /H gives them. */
struct Copies {
    uint32_t bits = 0;   /* the address bits above the table's */
    uint32_t fixed = 0;  /* those of them /H fixes, 0 or 1 */
    uint32_t data = 0;   /* and the 1s among them */
};

struct Image {
    uint32_t rom_size = 0;            /* highest address */
    std::vector<uint64_t> cells;      /* the value of each address */
    std::vector<uint8_t> assigned;    /* 1 where a line assigned the address */
    std::vector<uint64_t> free_bits;  /* bit a % 64 of word a / 64 set while address a is free */
    uint32_t free_count = 0;          /* free addresses */
    std::vector<int64_t> line_of;     /* the line that assigned each address; with /C and /V only */
    Copies copies;                    /* the copies of /H */
    int data_field_widest = 0;        /* positions of the table's widest data field */
};

void Make_image(const Settings &settings, Image &image);
Copies Copies_of(const Settings &settings, int table_bits);
void Check_byte_lane_reached(const Settings &settings, const Image &image);
void Check_unassigned_addrs(const Image &image);

/* The bytes one chip holds: a lane of the image's values, the fill where
 * no line assigned one; or, laid out through the board's wiring, bytes of
 * their own. */
struct Chip_view {
    const Image *image = nullptr;     /* the table's image */
    const uint8_t *bytes = nullptr;   /* or the chip's bytes, laid out already */
    uint32_t rom_size = 0;            /* highest address of the chip */
    unsigned shift = 0;               /* of the lane's byte in each value: 8 for each lane below */
    uint8_t fill = 0;                 /* byte of a free address */
};

Chip_view View_of_lane(const Image &image, int lane, int fill);

/* The bytes the chip holds from an address on. Every image writer, the
 * checksums and the verify take their bytes from here. */
inline void View_bytes(const Chip_view &view, uint32_t address, uint8_t *bytes, uint32_t count)
{
    if (view.bytes) {
        std::memcpy(bytes, view.bytes + address, count);
        return;
    }
    const unsigned shift = view.shift;
    const uint8_t fill = view.fill;
    const uint64_t *cells = view.image->cells.data() + address;
    const uint8_t *assigned = view.image->assigned.data() + address;
    for (uint32_t i = 0; i < count; i++)
        bytes[i] = assigned[i] ? static_cast<uint8_t>(cells[i] >> shift) : fill;
}

#endif
