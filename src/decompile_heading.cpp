/* The heading of a table written by /D: comment lines that say which chip
 * it came from, how it compiles back, and what its data depends on. A
 * name in it never starts a data line, and the command quotes a name as
 * a POSIX shell needs. */
#include "decompile_heading.h"
#include "file_names.h"
#include "output_file.h"
#include "text_file.h"

#include <cstdio>
#include <cstring>

#include <strings.h>

/* A name as the heading shows it: a character below 0x20 as "?", so that
 * no name can start a data line or a "$" line of the table. */
static std::string Shown_name(const std::string &name)
{
    std::string shown = name;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return shown;
}

/* A name as one word of a command for a POSIX shell: as it is when every
 * character is one the shell takes as it is, otherwise in single quotes,
 * a quote inside as '\''. */
static std::string Shell_word(const std::string &name)
{
    const std::string shown = Shown_name(name);
    bool plain = !shown.empty();
    for (size_t i = 0; i < shown.size() && plain; i++) {
        const char c = shown[i];
        plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("_./-+,:@%=", c) != nullptr || (c == '#' && i > 0);
    }
    if (plain)
        return shown;
    std::string quoted = "'";
    for (char c : shown)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/* The names of the bits set in bits, the highest first (A15, D7, or the
 * names /N gives, an active-low one with its "/"); three or more whose
 * names count down in a row as the first and the last (A15..A12). */
static std::string Names_of_set(const std::vector<std::string> &of_bit, uint64_t active_low, uint64_t bits)
{
    auto name = [&](int bit) { return ((active_low >> bit & 1) ? "/" : "") + of_bit[static_cast<size_t>(bit)]; };
    auto follows = [&](int bit) {
        return (bits >> (bit - 1) & 1) && ((active_low >> bit ^ active_low >> (bit - 1)) & 1) == 0 &&
               Names_count_down(of_bit[static_cast<size_t>(bit)], of_bit[static_cast<size_t>(bit - 1)]);
    };
    std::string names;
    for (int bit = static_cast<int>(of_bit.size()) - 1; bit >= 0; bit--) {
        if (!(bits >> bit & 1))
            continue;
        int low = bit;
        while (low > 0 && follows(low))
            low--;
        if (!names.empty())
            names += " ";
        if (bit - low >= 2) {
            names += name(bit) + ".." + of_bit[static_cast<size_t>(low)];
            bit = low;
        } else {
            names += name(bit);
        }
    }
    return names.empty() ? "none" : names;
}

/* The name of the image the heading's command compiles back to: named
 * after the table, with "#" for the lane and the extension of the
 * format; never a chip file, however its name is spelt, nor the table. */
static std::string Image_name_back(const Settings &settings, const Dump &dump, bool to_standard_output)
{
    const std::string &infile = settings.table_name, &outfile = settings.output_name;
    const int lane_count = dump.lanes;
    /* A table written to standard output is compiled back from standard
     * input: the image is named after the chip. */
    std::string image = !to_standard_output ? outfile : infile != "-" ? infile : "image";
    const size_t slash = image.rfind('/'), dot = image.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        image.erase(dot);
    if (lane_count > 0 && image.find('#', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        image += "#";
    image += settings.format == Format::binary      ? ".bin"
             : settings.format != Format::s_records ? ".hex"
             : dump.rom_size > 0xFFFF               ? ".s28"
                                                    : ".s19";
    /* Compiling back must not replace a chip file, however its name is
     * spelt, nor be refused as naming its table. */
    bool clash = strcasecmp(image.c_str(), infile.c_str()) == 0 || strcasecmp(image.c_str(), outfile.c_str()) == 0;
    for (int lane = 0; lane < (lane_count > 0 ? lane_count : 1); lane++) {
        const std::string chip_name = lane_count > 0 ? Lane_file_name(infile, lane) : infile;
        const std::string image_name = lane_count > 0 ? Lane_file_name(image, lane) : image;
        clash |= strcasecmp(image_name.c_str(), chip_name.c_str()) == 0 || Same_existing_file(image_name, chip_name);
    }
    if (clash)
        image.insert(image.size() - 4, "-back");
    return image;
}

/* The lines that say where the table came from and how it compiles back. */
static std::string Heading_of_origin(const Settings &settings, const Dump &dump, bool to_standard_output)
{
    const std::string &infile = settings.table_name, &outfile = settings.output_name;
    const int lane_count = dump.lanes;
    const Prom_type &type = Prom_of_size(dump.rom_size);
    const std::string image = Image_name_back(settings, dump, to_standard_output);
    const std::string size = std::to_string(uint64_t{dump.rom_size} + 1);
    std::string heading;
    /* What the file is, and the options that wrote it. */
    const std::string what = settings.logic_view ? "# Logic" : "# Table";
    const std::string by = settings.logic_view ? "zorbel /D /P" : "zorbel /D";
    if (lane_count == 0)
        heading = what + " of the chip image '" + Shown_name(infile) + "', a " + type.name + " (" + size +
                  " bytes), written by " + by + ".\n";
    else
        heading = what + " of the chip images '" + Shown_name(Lane_file_name(infile, 0)) + "' to '" +
                  Shown_name(Lane_file_name(infile, lane_count - 1)) + "', lanes 0 to " +
                  std::to_string(lane_count - 1) + ", each a " + type.name + " (" + size + " bytes), written by " +
                  by + " /LA.\n";
    if (dump.sized_by_file)
        heading += std::string("# No /S was given: the PROM is the smallest that holds the ") +
                   (settings.format == Format::binary ? "file's bytes" : "highest address the file gives") +
                   ", the " + type.name + ".\n";
    const std::string table = to_standard_output ? "-" : outfile;
    heading += "# It compiles back to the same bytes:\n#   zorbel " + Shell_word(table) + " " + Shell_word(image) +
               " /S" + (type.code < 10 ? "0" : "") + std::to_string(type.code);
    if (settings.fill >= 0) {
        char fill[16];
        std::snprintf(fill, sizeof fill, " /F%2.2X", static_cast<unsigned>(settings.fill));
        heading += fill;
    }
    if (settings.format == Format::binary)
        heading += " /B";
    if (settings.format == Format::s_records)
        heading += " /R";
    if (lane_count > 0)
        heading += " /LA";
    if (!settings.wiring_name.empty())
        heading += " " + Shell_word("/W" + settings.wiring_name);
    heading += "\n";
    if (!settings.wiring_name.empty())
        heading += "# The chip was read through the board's wiring file '" + Shown_name(settings.wiring_name) +
                   "': the table is in the order of the board's lines, not of the chip's pins.\n";
    return heading;
}

/* The address bits a data bit depends on. */
static uint64_t Depends(const Cells &cells, int data_bit)
{
    uint64_t on = 0;
    for (int bit = 0; bit < cells.address_bits; bit++)
        if (cells.depends_on[bit] >> data_bit & 1)
            on |= uint64_t{1} << bit;
    return on;
}

/* The lines that say what the data depends on: the address bits, the
 * data bits that never change, and each other data bit with the address
 * bits it depends on; neighbours that depend on the same bits share a
 * line. */
static std::string Heading_of_dependence(const Cells &cells, int data_bits, const Bit_names &names)
{
    auto address_names = [&](uint64_t bits) { return Names_of_set(names.address, 0, bits); };
    auto data_names = [&](uint64_t bits) { return Names_of_set(names.data, names.active_low, bits); };
    std::string heading;
    uint64_t variables = 0;
    for (int v = 0; v < cells.variable_count; v++)
        variables |= uint64_t{1} << cells.variable_bit[v];
    const uint64_t all_address = (uint64_t{1} << cells.address_bits) - 1;
    heading += "# Address bits the data depends on: " + address_names(variables) + "\n";
    if (variables != all_address)
        heading += "# Address bits it does not depend on: " + address_names(all_address & ~variables) + "\n";
    const uint64_t always_0 = Low_bits(data_bits) & ~cells.ones_anywhere, always_1 = cells.ones_everywhere;
    if (always_0 != 0)
        heading += "# Data bits always 0: " + data_names(always_0) + "\n";
    if (always_1 != 0)
        heading += "# Data bits always 1: " + data_names(always_1) + "\n";
    for (int top = data_bits - 1; top >= 0; top--) {
        const uint64_t on = Depends(cells, top);
        if (on == 0)
            continue;
        int low = top;
        while (low > 0 && Depends(cells, low - 1) == on)
            low--;
        uint64_t run = 0;
        for (int bit = low; bit <= top; bit++)
            run |= uint64_t{1} << bit;
        heading += "# " + data_names(run) + (low == top ? " depends on " : " depend on ") + address_names(on) +
                   "\n";
        top = low;
    }
    return heading;
}

/* The comment lines that open the table: where it came from, how it
 * compiles back, to an image named after the table, and what the data
 * depends on, the bits under their names. Ends the run on a write
 * error. */
void Write_heading(const Settings &settings, const Dump &dump, const Cells &cells, const Bit_names &names,
                   Output &output)
{
    const std::string heading =
        Heading_of_origin(settings, dump, output.standard_output) + Heading_of_dependence(cells, dump.data_bits, names);
    if (!Output_text(output, heading.data(), heading.size()))
        Abort_with_system_error("\nError Writing output file");
}

