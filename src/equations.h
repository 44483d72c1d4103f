/* The equations of a chip's data bits, in the notation of PAL
 * assemblers: a view of a sum of products. */
#ifndef ZORBEL_EQUATIONS_H
#define ZORBEL_EQUATIONS_H

#include "declarations.h"
#include "pla_file.h"

#include <string>
#include <vector>

/* One data bit's equation: a constant, or a sum of products of the bit or
 * of its complement. */
struct Equation {
    int bit = 0;                    /* the data bit */
    bool constant = false;          /* the bit never changes */
    bool value = false;             /* and then holds this */
    bool complement = false;        /* the sum gives the complement, /Dn */
    std::vector<Pla_cube> sum;      /* the products, over address bits */
};

void Write_equation(Output &output, const Equation &equation, const Bit_names &names);

#endif
