/* The equations of a chip's data bits as comment lines, in the
 * sum-of-products notation of PAL assemblers: "/" for not, "*" for and,
 * "+" for or, the address bits named A19 to A0 and the data bits D63 to
 * D0, or as the table of /N names them. A bit whose complement takes
 * fewer products is written as /Dn, as PAL outputs are often active low;
 * a bit the table names is written at its active level, /ROMCS for an
 * active-low name. A long equation goes on over more comment lines, each
 * product on the line whole. Above them, the count of the products of the
 * cover and of each equation. */
#include "equations.h"
#include "text_file.h"
#include "way_out.h"

constexpr size_t equation_width = 78;  /* columns an equation's line fills before it goes on */

/* One product: its literals, the highest address bit first. */
static std::string Product_text(const Cube &cube, const Bit_names &names)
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

/* The name of a bit's equation in the counts of the heading: "/D3 7",
 * or for a constant "D7 = 1". */
static std::string Count_text(const Equation &equation, const Bit_names &names)
{
    const std::string name =
        std::string(equation.complement ? "/" : "") + names.data[static_cast<size_t>(equation.bit)];
    if (equation.constant)
        return name + " = " + (equation.value ? "1" : "0");
    return name + " " + std::to_string(Count_of(equation.products));
}

/* Write the heading's count of product terms, so that a user sees at once
 * what the logic takes: the cover's, then each equation's, the highest bit
 * first, going on over more lines under the first where a line would grow
 * past the width:
 * "# Product terms: 20 in the cover below; in each bit's equation:" and
 * "#   /D7 2, /D6 7, D5 = 1, ...". Ends the run on a write error. */
void Write_term_counts(Output &output, size_t cover_terms, const std::vector<Equation> &equations,
                       const Bit_names &names)
{
    std::string text = "# Product terms: " + std::to_string(cover_terms) + " in the cover below; in each bit's equation:\n";
    std::string line = "#  ";
    for (size_t i = equations.size(); i-- > 0;) {
        const std::string count = Count_text(equations[i], names) + (i > 0 ? "," : "");
        if (line.size() > 3 && line.size() + 1 + count.size() > equation_width) {
            text += line + "\n";
            line = "#  ";
        }
        line += " " + count;
    }
    text += line + "\n";
    if (!Output_text(output, text.data(), text.size()))
        Abort_with_system_error("\nError Writing output file");
}

/* Write the comment lines of one equation, each with its line end:
 * "# D3 = /A15 * A14 + A13 * /A12", going on under its "=" as
 * "#    + A11" where a line would grow past the width. A line goes out
 * as soon as it is full, so that the text of the equation of a bit of
 * random bytes, of hundreds of thousands of products, is never held
 * whole. Ends the run on a write error. */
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
        for (size_t place = 0; place < Count_of(equation.products); place++) {
            const std::string product = Product_text(Cube_at(equation.products, place), names);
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
