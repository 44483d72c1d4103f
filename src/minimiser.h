/* The two-level multi-output logic minimiser of /D /P: a table with a
 * value at every cell, of up to 20 inputs and 64 outputs, as sums of
 * products, one cover shared by all outputs (for a PLA file) or one sum
 * for a single output (for its equation); the fewest products first, the
 * fewest literals second. Its work is counted in steps, never timed, so
 * that the same table always gives the same cover. */
#ifndef ZORBEL_MINIMISER_H
#define ZORBEL_MINIMISER_H

#include "cube.h"

#include <cstdint>
#include <vector>

/* A function of inputs variables (0 to 20) to outputs bits (1 to 64),
 * given at every cell: value[cell] for each of the 2^inputs cells, where
 * bit i of cell is input i and bit j of a value is output j; or, for up to
 * 8 outputs, bytes[cell] in its place. Bits of a value from outputs up
 * are ignored. */
struct Truth_table {
    int inputs;
    int outputs;
    const uint64_t *value;
    const uint8_t *bytes = nullptr;
};

/* The value of a table at a cell, or with complement its complement. */
inline uint64_t Value_at(const Truth_table &table, size_t cell, bool complement = false)
{
    const uint64_t value = table.bytes ? table.bytes[cell] : table.value[cell];
    return complement ? ~value : value;
}

/* The work the minimiser may do and has done, counted in steps of work
 * (a word of 64 cells of one output looked at, an entry of a table of
 * primes, a branch of a search), never in time, so that the same table
 * always gives the same cover whatever the machine's load. A call stops
 * improving once done reaches budget, so one Minimiser_work shared by
 * several calls shares its budget among them. progress, when set, is
 * called now and then. fell_back is set when a result failed the
 * minimiser's own check of it and the table's minterms, always exact,
 * were returned in its place: never expected, a fault to report. */
struct Minimiser_work {
    uint64_t budget;
    uint64_t done = 0;
    void (*progress)(uint64_t done, uint64_t budget, void *context) = nullptr;
    void *context = nullptr;
    bool fell_back = false;
};

/* The budgets of /D /P for a table of this many inputs and outputs (1 to
 * 64): the cover of all outputs gets six times the budget of one call,
 * which grows with the inputs, and each output's sum, in each polarity,
 * three eighths of it, less for each output past eight, so that the
 * whole view of a wide dump takes about as long as of eight bits. */
struct Minimiser_budgets {
    uint64_t cover;  /* for Minimise_cover */
    uint64_t output; /* for each call of Minimise_output */
};
Minimiser_budgets Minimiser_budgets_of(int inputs, int outputs);

/* A multi-output cover of the table: for every output j and every cell,
 * the OR over the cubes with bit j in outputs that hold the cell equals
 * bit j of value[cell]. A cube shared by several outputs is one cube, and
 * has only the outputs it is needed in. A table outside the limits above
 * gives an empty cover, which Cover_is_exact refuses. */
std::vector<Cube> Minimise_cover(const Truth_table &table, Minimiser_work &work);

/* A sum of products of one output (or, with complement, of its
 * complement): the cubes' outputs field is 1 << output. An output or
 * table outside the limits gives an empty sum, which Sum_is_exact
 * refuses. */
std::vector<Cube> Minimise_output(const Truth_table &table, int output, bool complement, Minimiser_work &work);

/* Whether a cover gives exactly the table's outputs, as Minimise_cover
 * promises; and whether a single-output sum gives exactly one output or
 * its complement, every cube's outputs being 1 << output. A cube with a
 * care or ones bit outside the inputs, ones outside care, or an output
 * outside the table makes either false. */
bool Cover_is_exact(const Truth_table &table, const std::vector<Cube> &cover);
bool Sum_is_exact(const Truth_table &table, int output, bool complement, const std::vector<Cube> &sum);

#endif
