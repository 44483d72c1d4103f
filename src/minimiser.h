/* The two-level multi-output logic minimiser of /D /P: a table with a
 * value at every cell, of up to 20 inputs and 64 outputs, as sums of
 * products, one cover shared by all outputs (for a PLA file) or one sum
 * for a single output (for its equation). Its work is counted in steps,
 * never timed, so that the same table always gives the same cover. */
#ifndef ZORBEL_MINIMISER_H
#define ZORBEL_MINIMISER_H

#include <cstdint>
#include <vector>

/* A product term of a sum of products over up to 20 inputs: the inputs
 * in care hold the values in ones (ones is a subset of care), the others
 * are free; it belongs to the sum of each output whose bit is set in
 * outputs. */
struct Product {
    uint32_t care;
    uint32_t ones;
    uint64_t outputs;
};

/* A function of inputs variables (0 to 20) to outputs bits (1 to 64),
 * given at every cell: value[cell] for each of the 2^inputs cells, where
 * bit i of cell is input i and bit j of a value is output j. Bits of a
 * value from outputs up are ignored. */
struct Truth_table {
    int inputs;
    int outputs;
    const uint64_t *value;
};

/* The work the minimiser may do and has done, counted in steps of work
 * (one step for each word of 64 cells of one output looked at), never in
 * time, so that the same table always gives the same cover whatever the
 * machine's load. A call stops improving once done reaches budget, so
 * one Minimiser_work shared by several calls shares its budget among
 * them. progress, when set, is called now and then. fell_back is set when
 * a result failed the minimiser's own check of it and the table's
 * minterms, always exact, were returned in its place: never expected, a
 * fault to report. */
struct Minimiser_work {
    uint64_t budget;
    uint64_t done = 0;
    void (*progress)(uint64_t done, uint64_t budget, void *context) = nullptr;
    void *context = nullptr;
    bool fell_back = false;
};

/* The default budget of one call for a table of this many inputs: with
 * it for each of the 17 calls of /D /P on 8 outputs (one Minimise_cover,
 * Minimise_output of each output in both polarities), even random bytes
 * stay within the time goals of /D /P. */
uint64_t Minimiser_budget(int inputs);

/* The budgets of /D /P split for a table of this many inputs and outputs
 * (1 to 64): the cover's work grows with the outputs and it gets more,
 * each output's less when there are more than 8, within about the time
 * of the calls with Minimiser_budget. */
struct Minimiser_budgets {
    uint64_t cover;  /* for Minimise_cover */
    uint64_t output; /* for each call of Minimise_output */
};
Minimiser_budgets Minimiser_budgets_of(int inputs, int outputs);

/* A multi-output cover of the table: for every output j and every cell,
 * the OR over the products with bit j in outputs that contain the cell
 * equals bit j of value[cell]. A product shared by several outputs is
 * one product, and has only the outputs it is needed in. seeds (may be
 * empty) are extra cubes, outputs ignored, that may serve as starting
 * points; they may reach cells of any value, and the result is exact
 * whatever they are: each is taken within the inputs, with every output
 * whose ON-set holds it, and grown before anything else; one in no
 * ON-set is left out. A table outside the limits above gives an empty
 * cover, which Cover_is_exact refuses. */
std::vector<Product> Minimise_cover(const Truth_table &table, const std::vector<Product> &seeds,
                                    Minimiser_work &work);

/* A sum of products of one output (or, with complement, of its
 * complement): the products' outputs field is 1 << output. An output or
 * table outside the limits gives an empty sum, which Sum_is_exact
 * refuses. */
std::vector<Product> Minimise_output(const Truth_table &table, int output, bool complement,
                                     Minimiser_work &work);

/* Whether a cover gives exactly the table's outputs, as Minimise_cover
 * promises; and whether a single-output sum gives exactly one output or
 * its complement, every product's outputs being 1 << output. A product
 * with a care or ones bit outside the inputs, ones outside care, or an
 * output outside the table makes either false. */
bool Cover_is_exact(const Truth_table &table, const std::vector<Product> &cover);
bool Sum_is_exact(const Truth_table &table, int output, bool complement, const std::vector<Product> &sum);

#endif
