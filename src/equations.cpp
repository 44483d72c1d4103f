/* The equations of a chip's data bits as comment lines, in the
 * sum-of-products notation of PAL assemblers: "/" for not, "*" for and,
 * "+" for or, the address bits named A19 to A0 and the data bits D63 to
 * D0, or as the table of /N names them. A bit whose complement takes
 * fewer products is written as /Dn, as PAL outputs are often active low;
 * a bit the table names is written at its active level, /ROMCS for an
 * active-low name. A long equation goes on over more
 * comment lines, each product on the line whole. */
#include "equations.h"
#include "text_file.h"
#include "way_out.h"

constexpr size_t equation_width = 78;  /* columns an equation's line fills before it goes on */

/* One product: its literals, the highest address bit first. */
static std::string Product_text(const Pla_cube &cube, const Bit_names &names)
{
    std::string text;
    for (int bit = static_cast<int>(names.address.size()) - 1; bit >= 0; bit--) {
        if (!(cube.care >> bit & 1))
            continue;
        if (!text.empty())
            text += " * ";
        text += std::string((cube.ones >> bit & 1) ? "" : "/") + names.address[static_cast<size_t>(bit)];
    }
    return text;
}

/* Write the comment lines of one equation, each with its line end:
 * "# D3 = /A15 * A14 + A13 * /A12", going on under its "=" as
 * "#    + A11" where a line would grow past the width. A line goes out
 * as soon as it is full, so that the equation of a bit of random bytes,
 * of hundreds of thousands of products, is never held whole. Ends the
 * run on a write error. */
void Write_equation(Output &output, const Equation &equation, const Bit_names &names)
{
    const std::string head =
        "# " + std::string(equation.complement ? "/" : "") + names.data[static_cast<size_t>(equation.bit)];
    bool done = true;
    if (equation.constant) {
        const std::string line = head + " = " + (equation.value ? "1" : "0") + "\n";
        done = Output_text(output, line.data(), line.size());
    } else {
        const std::string go_on = "#" + std::string(head.size() - 1, ' ') + " + ";
        std::string line = head + " = ";
        bool first = true;
        for (const Pla_cube &cube : equation.sum) {
            const std::string product = Product_text(cube, names);
            if (!first && line.size() + 3 + product.size() > equation_width) {
                line += "\n";
                done &= Output_text(output, line.data(), line.size());
                line = go_on + product;
            } else {
                line += (first ? "" : " + ") + product;
            }
            first = false;
        }
        line += "\n";
        done &= Output_text(output, line.data(), line.size());
    }
    if (!done)
        Abort_with_system_error("\nError Writing output file");
}
