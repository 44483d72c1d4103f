/* The equations of a chip's data bits, in the notation of PAL
 * assemblers: a view of a sum of products. */
#ifndef ZORBEL_EQUATIONS_H
#define ZORBEL_EQUATIONS_H

#include "cube.h"
#include "declarations.h"
#include "output_file.h"

#include <string>
#include <vector>

/* One data bit's equation: a constant, or a sum of products of the bit or
 * of its complement. Every equation of a dump is held until the heading
 * that counts their products is written, so its products are held packed,
 * their inputs alone, the output being the equation's. */
struct Equation {
    int bit = 0;                    /* the data bit */
    bool constant = false;          /* the bit never changes */
    bool value = false;             /* and then holds this */
    bool complement = false;        /* the sum gives the complement, /Dn */
    Packed_cubes products;          /* over address bits, no output bytes */
};

void Write_term_counts(Output &output, size_t cover_terms, const std::vector<Equation> &equations,
                       const Bit_names &names);
void Write_equation(Output &output, const Equation &equation, const Bit_names &names);

#endif
