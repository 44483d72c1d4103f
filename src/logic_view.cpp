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

#include <algorithm>
#include <cstdio>
#include <cstring>

/* A cover that does not give the dump: a fault of this program, never
 * written. Ends the run. */
NO_RETURN static void Refuse_cover()
{
    Abort_with("\n Error - the cover would not give the chip's bytes: a fault of zorbel /D /P\n");
}

/* The work of the whole view: what the calls of the minimiser done took
 * and left, and the budgets of them all, for the progress text. */
struct View_work {
    Console *console = nullptr; /* where the progress text is shown */
    uint64_t before = 0;    /* the work of the calls done */
    uint64_t whole = 1;     /* the budgets of all calls */
    uint64_t spare = 0;     /* what the calls done left of their budgets */
    int calls_left = 0;     /* the calls still to come */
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

/* The dump's values over its variables, a cell a combination of them,
 * as its table: a byte a cell for one chip, a value a cell for the chips
 * of every lane. Where every address bit is a variable the cells are the
 * addresses themselves, and the dump is its own table, not copied. */
static Truth_table Table_of_cells(const Dump &dump, const Cells &cells, std::vector<uint64_t> &values,
                                  std::vector<uint8_t> &bytes)
{
    Truth_table table{cells.variable_count, dump.data_bits, nullptr};
    const bool own = cells.variable_count == cells.address_bits;
    auto copy = [&cells](const auto &from, auto &to) {
        to.resize(cells.cell_count);
        for (uint32_t cell = 0; cell < cells.cell_count; cell++)
            to[cell] = from[Spread(cells.address_of_cell, cell)];
        return to.data();
    };
    if (dump.wide.empty())
        table.bytes = own ? dump.bytes.data() : copy(dump.bytes, bytes);
    else
        table.value = own ? dump.wide.data() : copy(dump.wide, values);
    return table;
}

/* A cube over the variables as a cube over the address bits. */
static Cube Cube_of(const Cube &product, const Cells &cells)
{
    Cube cube;
    for (int v = 0; v < cells.variable_count; v++) {
        if (!(product.care >> v & 1))
            continue;
        cube.care |= 1u << cells.variable_bit[v];
        if (product.ones >> v & 1)
            cube.ones |= 1u << cells.variable_bit[v];
    }
    cube.outputs = product.outputs;
    return cube;
}

/* The products of the cover that a data bit's sum is made of. */
static std::vector<Cube> Products_of_bit(const Packed_cubes &cover, int bit)
{
    std::vector<Cube> sum;
    for (size_t i = 0; i < Count_of(cover); i++) {
        const Cube product = Cube_at(cover, i);
        if (product.outputs >> bit & 1)
            sum.push_back(Cube{product.care, product.ones, uint64_t{1} << bit});
    }
    return sum;
}

/* The work of one call of the minimiser: its budget, with its share of
 * what the calls before it left, so that a dump whose first bits are
 * simple leaves more to its hard ones, and the whole view never takes
 * more than its budgets; and its progress shown as part of the whole
 * view's (on a terminal, without /Q). */
static Minimiser_work Work_of(uint64_t budget, View_work &view)
{
    const uint64_t share = view.calls_left > 0 ? view.spare / static_cast<uint64_t>(view.calls_left) : 0;
    view.spare -= share;
    Minimiser_work work{budget + share};
    work.progress = Show_minimiser_progress;
    work.context = &view;
    return work;
}

/* A call done: what it left goes to the calls after it. */
static void Call_done(const Minimiser_work &work, View_work &view)
{
    view.spare += work.budget - std::min(work.budget, work.done);
    view.before += work.done;
    view.calls_left--;
    view.fell_back |= work.fell_back;
}

/* Whether a bit's equation is of its active level only, as the table of
 * /N names it, and whether that level is low. */
static bool Named_bit(const Bit_names &names, int bit, bool &low)
{
    const uint64_t mask = uint64_t{1} << bit;
    low = (names.active_low & mask) != 0;
    return (names.named_data & mask) != 0;
}

/* One data bit's equation: a constant, or the fewest products among the
 * bit's own sum, its complement's, and the cover's products of the bit;
 * for a bit the table of /N names, of its active level only: the
 * complement's for an active-low name. */
static Equation Equation_of_bit(const Truth_table &table, const Cells &cells, const Packed_cubes &cover, int bit,
                                uint64_t budget, View_work &view, const Bit_names &names)
{
    Equation equation;
    equation.bit = bit;
    const uint64_t mask = uint64_t{1} << bit;
    bool low = false;
    const bool named = Named_bit(names, bit, low);
    if (!(cells.ones_anywhere & mask) || (cells.ones_everywhere & mask)) {
        equation.constant = true;
        equation.value = ((cells.ones_everywhere & mask) != 0) != low;
        equation.complement = low;
        return equation;
    }
    /* The cover's products of the bit are taken out of it only if they
     * are the fewest, so that the cover is not held twice. */
    size_t fewest = 0;
    for (size_t i = 0; i < Count_of(cover); i++)
        fewest += (Cube_at(cover, i).outputs & mask) != 0;
    std::vector<Cube> best;
    bool from_cover = !(named && low), complement = false;
    for (bool inverted : {false, true}) {
        if (named && inverted != low)
            continue;
        Minimiser_work work = Work_of(budget, view);
        std::vector<Cube> sum = Minimise_output(table, bit, inverted, work);
        Call_done(work, view);
        if (!Sum_is_exact(table, bit, inverted, sum))
            Refuse_cover();
        if (sum.size() < fewest || (named && low)) {
            best.swap(sum);
            fewest = best.size();
            from_cover = false;
            complement = inverted;
        }
    }
    if (from_cover)
        best = Products_of_bit(cover, bit);
    if (!Sum_is_exact(table, bit, complement, best))
        Refuse_cover();
    equation.complement = complement;
    equation.products.bytes.reserve(best.size() * Cube_bytes(equation.products));
    for (const Cube &product : best)
        Add_cube(equation.products, Cube_of(product, cells));
    return equation;
}

/* The cover of all outputs of the dump's table, checked, held packed
 * with the equations until it is written; its call's work counted in the
 * view's. Ends the run on a cover that does not give the table. */
static Packed_cubes Cover_of_dump(const Truth_table &table, uint64_t budget, View_work &view)
{
    Packed_cubes cover;
    cover.output_bytes = static_cast<size_t>(table.outputs + 7) / 8;
    Minimiser_work work = Work_of(budget, view);
    {
        const std::vector<Cube> cubes = Minimise_cover(table, work);
        if (!Cover_is_exact(table, cubes))
            Refuse_cover();
        cover.bytes.reserve(cubes.size() * Cube_bytes(cover));
        for (const Cube &cube : cubes)
            Add_cube(cover, cube);
    }
    Call_done(work, view);
    return cover;
}

/* Write the dump as a PLA file under its heading, the count of product
 * terms of the cover and of each data bit's equation, and the equations,
 * the highest bit first. Returns the number of product terms of the file,
 * its .p; ends the run on a write error. */
unsigned long Write_logic_view(const Settings &settings, Console &console, const Dump &dump, const Bit_names &names,
                               Output &output)
{
    const Cells cells = Variables_of(dump);
    std::vector<uint64_t> values;
    std::vector<uint8_t> bytes;
    const Truth_table table = Table_of_cells(dump, cells, values, bytes);
    /* The cover's budget and each sum's, the sums of wide values getting
     * less each, so that the whole view takes about as long for 64 bits
     * as for 8. */
    const Minimiser_budgets budgets = Minimiser_budgets_of(cells.variable_count, dump.data_bits);
    const uint64_t bit_budget = budgets.output;
    View_work view;
    view.console = &console;
    view.whole = budgets.cover + 2 * bit_budget * static_cast<uint64_t>(dump.data_bits) + 1;
    /* After the cover's, two calls for each bit that is not constant, one
     * for a bit the table names. */
    view.calls_left = 1;
    for (int bit = 0; bit < dump.data_bits; bit++) {
        bool low = false;
        if ((cells.ones_anywhere & ~cells.ones_everywhere) >> bit & 1)
            view.calls_left += Named_bit(names, bit, low) ? 1 : 2;
    }
    const Packed_cubes cover = Cover_of_dump(table, budgets.cover, view);
    std::vector<Equation> equations;
    for (int bit = 0; bit < dump.data_bits; bit++)
        equations.push_back(Equation_of_bit(table, cells, cover, bit, bit_budget, view, names));
    Write_heading(settings, dump, cells, names, output);
    /* A dump of nothing but 0 has no product: it gets one cube that gives
     * no output, as a logic tool may refuse a cover of no cube at all. */
    const size_t cubes = Count_of(cover), terms = cubes == 0 ? 1 : cubes;
    Write_term_counts(output, terms, equations, names);
    const char *title = "# The equations of the data bits:\n";
    if (!Output_text(output, title, std::strlen(title)))
        Abort_with_system_error("\nError Writing output file");
    for (int bit = dump.data_bits - 1; bit >= 0; bit--)
        Write_equation(output, equations[static_cast<size_t>(bit)], names);
    Write_pla_start(output, cells.address_bits, dump.data_bits, terms, names);
    if (cubes == 0)
        Write_pla_cube(output, cells.address_bits, dump.data_bits, Cube{});
    for (size_t i = 0; i < cubes; i++)
        Write_pla_cube(output, cells.address_bits, dump.data_bits, Cube_of(Cube_at(cover, i), cells));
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
