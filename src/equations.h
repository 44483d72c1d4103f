/* The equations of a chip's data bits, in the notation of PAL
 * assemblers: a view of a sum of products. */
#ifndef ZORBEL_EQUATIONS_H
#define ZORBEL_EQUATIONS_H

#include "cube.h"
#include "output_file.h"

#include <string>
#include <vector>

/* One data bit's equation: a constant, or a sum of products of the bit or
 * of its complement. Every equation of a dump is held until the heading
 * that counts their products is written, so a product is held in half a
 * cube: its inputs alone, the output being the equation's. */
struct Equation {
    int bit = 0;                    /* the data bit */
    bool constant = false;          /* the bit never changes */
    bool value = false;             /* and then holds this */
    bool complement = false;        /* the sum gives the complement, /Dn */
    std::vector<uint64_t> products; /* each a cube over address bits: care in the high half, ones in the low */
};

inline uint64_t Packed_inputs(const Cube &cube)
{
    return uint64_t{cube.care} << 32 | cube.ones;
}

inline Cube Unpacked_inputs(uint64_t product)
{
    return Cube{static_cast<uint32_t>(product >> 32), static_cast<uint32_t>(product), 0};
}

void Write_term_counts(Output &output, size_t cover_terms, const std::vector<Equation> &equations);
void Write_equation(Output &output, const Equation &equation);

#endif
