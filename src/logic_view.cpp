/* The logic view of /D /P: a chip dump written as a PLA file that logic
 * minimisers and synthesis tools read, under a heading like /D's and the
 * equation of each data bit. The dump is a function of the address bits
 * it depends on; the minimiser gives one multi-output cover for the PLA
 * file, and each data bit's own sum of products, in the polarity with
 * fewer products or at the level its name is active, for its equation. Every cover and sum is checked
 * against the dump before a line of it is written. */
#include "logic_view.h"
#include "console.h"
#include "decompile_heading.h"
#include "equations.h"
#include "minimiser.h"
#include "pla_file.h"
#include "text_file.h"
#include "way_out.h"

#include <cstdio>
#include <cstring>

/* A cover that does not give the dump: a fault of this program, never
 * written. Ends the run. */
NO_RETURN static void Refuse_cover()
{
    Abort_with("\n Error - the cover would not give the chip's bytes: a fault of zorbel /D /P\n");
}

/* The work of the whole view, for its progress text: the budgets of the
 * calls of the minimiser done, and of them all. */
struct View_work {
    Console *console = nullptr; /* where the progress text is shown */
    uint64_t before = 0;   /* the budgets of the calls done */
    uint64_t whole = 1;    /* the budgets of all calls */
    bool fell_back = false; /* a call's result failed the minimiser's own check */
};

/* The minimiser's progress, on the bottom row of a terminal, as a share
 * of the whole view's budget. */
static void Show_minimiser_progress(uint64_t done, uint64_t, void *context)
{
    const View_work &view = *static_cast<const View_work *>(context);
    const uint64_t percent = (view.before + done) * 100 / view.whole;
    Show_progress(*view.console, "Minimising: %u%%", static_cast<unsigned>(percent < 99 ? percent : 99));
}

/* The dump's values over its variables: a cell a combination of them. */
static std::vector<uint64_t> Values_of_cells(const Dump &dump, const Cells &cells)
{
    std::vector<uint64_t> values(cells.cell_count);
    for (uint32_t cell = 0; cell < cells.cell_count; cell++)
        values[cell] = Dump_value(dump, Spread(cells.address_of_cell, cell));
    return values;
}

/* A product over the variables as a cube over the address bits. */
static Pla_cube Cube_of(const Product &product, const Cells &cells)
{
    Pla_cube cube;
    for (int v = 0; v < cells.variable_count; v++) {
        if (!(product.care >> v & 1))
            continue;
        cube.care |= 1u << cells.variable_bit[v];
        if (product.ones >> v & 1)
            cube.ones |= 1u << cells.variable_bit[v];
    }
    cube.on = product.outputs;
    return cube;
}

static std::vector<Pla_cube> Cubes_of(const std::vector<Product> &products, const Cells &cells)
{
    std::vector<Pla_cube> cubes;
    cubes.reserve(products.size());
    for (const Product &product : products)
        cubes.push_back(Cube_of(product, cells));
    return cubes;
}

/* The products of the cover that a data bit's sum is made of. */
static std::vector<Product> Products_of_bit(const std::vector<Product> &cover, int bit)
{
    std::vector<Product> sum;
    for (const Product &product : cover)
        if (product.outputs >> bit & 1)
            sum.push_back(Product{product.care, product.ones, uint64_t{1} << bit});
    return sum;
}

/* The work of one call of the minimiser, its budget, and its progress
 * shown as part of the whole view's (on a terminal, without /Q). */
static Minimiser_work Work_of(uint64_t budget, View_work &view)
{
    Minimiser_work work{budget};
    work.progress = Show_minimiser_progress;
    work.context = &view;
    return work;
}

/* One data bit's equation: a constant, or the fewest products among the
 * bit's own sum, its complement's, and the cover's products of the bit;
 * for a bit the table of /N names, of its active level only: the
 * complement's for an active-low name. */
static Equation Equation_of_bit(const Truth_table &table, const Cells &cells, const std::vector<Product> &cover,
                                int bit, uint64_t budget, View_work &view, const Bit_names &names)
{
    Equation equation;
    equation.bit = bit;
    const uint64_t mask = uint64_t{1} << bit;
    const bool named = (names.named_data & mask) != 0, low = (names.active_low & mask) != 0;
    if (!(cells.ones_anywhere & mask) || (cells.ones_everywhere & mask)) {
        equation.constant = true;
        equation.value = ((cells.ones_everywhere & mask) != 0) != low;
        equation.complement = low;
        return equation;
    }
    std::vector<Product> best = Products_of_bit(cover, bit);
    bool complement = false;
    if (named && low) {
        best.clear();
        complement = true;
    }
    for (bool inverted : {false, true}) {
        if (named && inverted != low) {
            view.before += budget;
            continue;
        }
        Minimiser_work work = Work_of(budget, view);
        std::vector<Product> sum = Minimise_output(table, bit, inverted, work);
        view.before += budget;
        view.fell_back |= work.fell_back;
        if (!Sum_is_exact(table, bit, inverted, sum))
            Refuse_cover();
        if (sum.size() < best.size() || (named && low)) {
            best.swap(sum);
            complement = inverted;
        }
    }
    if (!complement && !Sum_is_exact(table, bit, false, best))
        Refuse_cover();
    equation.complement = complement;
    equation.sum = Cubes_of(best, cells);
    return equation;
}

/* Write the dump as a PLA file under its heading and the equations of
 * its data bits, the highest first, each worked out and written in turn.
 * Returns the number of product terms of the cover; ends the run on a
 * write error. */
unsigned long Write_logic_view(const Settings &settings, Console &console, const Dump &dump, const Bit_names &names,
                               Output &output)
{
    const Cells cells = Variables_of(dump);
    /* The cells are the addresses themselves where every address bit is a
     * variable: a wide dump is then its own table, not copied. */
    std::vector<uint64_t> values;
    const bool own_table = !dump.wide.empty() && cells.variable_count == cells.address_bits;
    if (!own_table)
        values = Values_of_cells(dump, cells);
    const Truth_table table{cells.variable_count, dump.data_bits, own_table ? dump.wide.data() : values.data()};
    /* The cover's budget and each sum's, the sums of wide values getting
     * less each, so that the whole view takes about as long for 64 bits
     * as for 8. */
    const Minimiser_budgets budgets = Minimiser_budgets_of(cells.variable_count, dump.data_bits);
    const uint64_t bit_budget = budgets.output;
    View_work view;
    view.console = &console;
    view.whole = budgets.cover + 2 * bit_budget * static_cast<uint64_t>(dump.data_bits) + 1;
    Minimiser_work work = Work_of(budgets.cover, view);
    const std::vector<Product> cover = Minimise_cover(table, {}, work);
    if (!Cover_is_exact(table, cover))
        Refuse_cover();
    view.before = budgets.cover;
    view.fell_back = work.fell_back;
    Write_heading(settings, dump, cells, names, output);
    const char *title = "# The equations of the data bits:\n";
    if (!Output_text(output, title, std::strlen(title)))
        Abort_with_system_error("\nError Writing output file");
    for (int bit = dump.data_bits - 1; bit >= 0; bit--)
        Write_equation(output, Equation_of_bit(table, cells, cover, bit, bit_budget, view, names), names);
    /* A dump of nothing but 0 has no product: it gets one cube that gives
     * no output, as a logic tool may refuse a cover of no cube at all. */
    const size_t terms = cover.empty() ? 1 : cover.size();
    Write_pla_start(output, cells.address_bits, dump.data_bits, terms, names);
    if (cover.empty())
        Write_pla_cube(output, cells.address_bits, dump.data_bits, Pla_cube{});
    for (const Product &product : cover)
        Write_pla_cube(output, cells.address_bits, dump.data_bits, Cube_of(product, cells));
    Write_pla_end(output);
    if (!Output_flush(output))
        Abort_with_system_error("\nError Writing output file");
    /* The file is exact, but the minimiser found a fault of its own and
     * fell back on the minterms somewhere: worth a report. */
    if (view.fell_back)
        std::printf(" WARNING - the minimiser fell back on the minterms: a fault of zorbel /D /P; please report "
                    "it with the chip file\n");
    return terms;
}
