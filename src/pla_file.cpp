/* PLA files in the Berkeley format that logic minimisers and synthesis
 * tools read, read as those tools read them. A table file whose first
 * line that is neither empty nor a "#" comment begins, after white space,
 * with a directive of the format, ".i" as a rule, is a PLA file: .i and
 * .o give the inputs and outputs, .ilb and .ob their names, .type what a
 * cube's outputs say, .p the number of cubes, .e or .end the end; the
 * directives that do not change the function (.phase, .pair, .label) are
 * skipped with a word, and those that would and are not read (.mv,
 * .symbolic, .kiss) refused. Each cube is a line of inputs (0, 1, - or 2)
 * and outputs (1 or 4, 0 or 3, - or 2, ~): a 1 is the ON-set; a 0 the
 * OFF-set where the type has r, and nothing otherwise; a - the don't-care
 * set where the type has d, and nothing otherwise; a ~ nothing. So under
 * f a - is 0, under fd a don't-care, under fr unsaid. The first input is
 * the highest address bit and the first output the highest data bit, as
 * in a table's fields. The reader owns its buffer and returns the cubes;
 * a fault names the file and the line and ends the run. The writer writes
 * a cover in the same format, type f, a cube at a time. */
#include "pla_file.h"
#include "way_out.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>


constexpr int pla_line_max = 4096;  /* characters of a PLA line taken */
constexpr int pla_outputs_max = 64;

/* ---- reading ----------------------------------------------------------------- */

/* A PLA file being read. */
struct Pla_reader {
    explicit Pla_reader(const std::string &file) : name(file) {}
    const std::string &name;         /* the file, for the messages */
    unsigned long line = 0;          /* the line being read */
    int address_bits = 0;            /* of the PROM */
    long count = -1;                 /* .p, -1 where none is given */
    unsigned long count_line = 0;    /* its line */
    bool dc_set = true;              /* the type has d: a - gives the don't-care set */
    unsigned skipped = 0;            /* the skipped directives warned of, a bit each */
    Pla pla;
};

/* What a directive of the format is to this reader. */
enum class Directive_kind {
    read,       /* what the image is built from */
    skipped,    /* does not change the function: skipped, with a warning */
    refused,    /* changes the function, and is not read */
};

struct Directive {
    const char *name;
    Directive_kind kind;
};

/* The directives of the PLA format. */
constexpr Directive directives[] = {
    {".i", Directive_kind::read},           {".o", Directive_kind::read},
    {".ilb", Directive_kind::read},         {".ob", Directive_kind::read},
    {".p", Directive_kind::read},           {".type", Directive_kind::read},
    {".e", Directive_kind::read},           {".end", Directive_kind::read},
    {".phase", Directive_kind::skipped},    {".pair", Directive_kind::skipped},
    {".label", Directive_kind::skipped},    {".mv", Directive_kind::refused},
    {".symbolic", Directive_kind::refused}, {".symbolic-output", Directive_kind::refused},
    {".kiss", Directive_kind::refused},
};

constexpr int directive_count = static_cast<int>(sizeof directives / sizeof directives[0]);
static_assert(directive_count <= 32, "a bit for each directive");

/* The directive a word spells, or -1. */
static int Directive_of(const char *word, size_t length)
{
    for (int i = 0; i < directive_count; i++)
        if (std::strlen(directives[i].name) == length && std::strncmp(word, directives[i].name, length) == 0)
            return i;
    return -1;
}

/* A PLA file that cannot be taken ends the run, naming the file and the
 * line; nothing is written. */
void Refuse_pla(const std::string &name, unsigned long line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Abort_at_line("PLA file", name.c_str(), line, format, args);
}

/* Whether the first line of a table that is neither empty nor a comment
 * makes it a PLA file: after white space it begins with a directive of
 * the format, .i as a rule. Only the format's own directives count, so
 * that no other line that begins with a "." is taken for one. */
bool Starts_pla_file(const char *line)
{
    const char *word = line + std::strspn(line, " \t");
    return word[0] == '.' && Directive_of(word, std::strcspn(word, " \t\n")) >= 0;
}

/* The words of a line, apart at spaces and tabs. */
static std::vector<std::string> Words_of(const char *text)
{
    std::vector<std::string> words;
    while (*text) {
        text += std::strspn(text, " \t");
        const size_t length = std::strcspn(text, " \t");
        if (length > 0)
            words.emplace_back(text, length);
        text += length;
    }
    return words;
}

/* The number a directive takes, its only word; ends the run on anything
 * else. */
static long Number_of(const Pla_reader &reader, const std::vector<std::string> &words)
{
    char *end = nullptr;
    const long number = words.size() == 2 ? std::strtol(words[1].c_str(), &end, 10) : -1;
    if (words.size() != 2 || *end != '\0' || number < 0 || number > 1000000000 ||
        !std::strchr("0123456789", words[1][0]))
        Refuse_pla(reader.name, reader.line, "%s takes a number", words[0].c_str());
    return number;
}

/* .ilb and .ob: as many names as .i and .o give, after them. */
static void Take_names(const Pla_reader &reader, const std::vector<std::string> &words)
{
    const bool inputs = words[0] == ".ilb";
    const int given = inputs ? reader.pla.inputs : reader.pla.outputs;
    const char *count = inputs ? ".i" : ".o";
    if (given < 0)
        Refuse_pla(reader.name, reader.line, "%s comes after %s", words[0].c_str(), count);
    const int names = static_cast<int>(words.size()) - 1;
    if (names != given)
        Refuse_pla(reader.name, reader.line, "%s names %d, and %s gives %d", words[0].c_str(), names, count, given);
}

/* .type: f, fd, fr or fdr; with r a 0 among a cube's outputs gives the
 * OFF-set, with d a - the don't-care set. */
static void Take_type(Pla_reader &reader, const std::vector<std::string> &words)
{
    for (const char *type : {"f", "fd", "fr", "fdr"})
        if (words.size() == 2 && words[1] == type) {
            reader.pla.off_set = std::strchr(type, 'r') != nullptr;
            reader.dc_set = std::strchr(type, 'd') != nullptr;
            return;
        }
    Refuse_pla(reader.name, reader.line, ".type %.20s: the types taken are f, fd, fr and fdr",
               words.size() > 1 ? words[1].c_str() : "");
}

/* .i: at most the PROM's address bits. */
static void Take_inputs(Pla_reader &reader, const std::vector<std::string> &words)
{
    const long inputs = Number_of(reader, words);
    if (inputs > reader.address_bits)
        Refuse_pla(reader.name, reader.line, ".i %ld is wider than the %s's %d address bits", inputs,
                   Prom_of_size(static_cast<uint32_t>((uint64_t{1} << reader.address_bits) - 1)).name,
                   reader.address_bits);
    reader.pla.inputs = static_cast<int>(inputs);
}

/* .o: 1 to 64. */
static void Take_outputs(Pla_reader &reader, const std::vector<std::string> &words)
{
    const long outputs = Number_of(reader, words);
    if (outputs < 1 || outputs > pla_outputs_max)
        Refuse_pla(reader.name, reader.line, ".o %ld: a PLA file gives 1 to %d outputs", outputs, pla_outputs_max);
    reader.pla.outputs = static_cast<int>(outputs);
}

/* A directive that does not change the function: skipped, with a
 * warning the first time each is met. */
static void Skip_directive(Pla_reader &reader, int which)
{
    if (reader.skipped >> which & 1)
        return;
    reader.skipped |= 1u << which;
    std::printf(" WARNING - PLA file '%s' line %lu: %s does not change what is burnt and is skipped\n",
                reader.name.c_str(), reader.line, directives[which].name);
}

/* One directive line. Returns false at .e or .end. What a cube means is
 * said before the first cube: a .i, .o or .type after one is refused. */
static bool Take_directive(Pla_reader &reader, const char *text)
{
    const std::vector<std::string> words = Words_of(text);
    const std::string &directive = words[0];
    const int which = Directive_of(directive.data(), directive.size());
    if (directive == ".e" || directive == ".end")
        return false;
    if (which >= 0 && directives[which].kind == Directive_kind::skipped) {
        Skip_directive(reader, which);
        return true;
    }
    if (which >= 0 && directives[which].kind == Directive_kind::refused)
        Refuse_pla(reader.name, reader.line, "%s changes what the cubes mean, and zorbel does not read it",
                   directive.c_str());
    if (!reader.pla.cubes.empty() && (directive == ".i" || directive == ".o" || directive == ".type"))
        Refuse_pla(reader.name, reader.line, "%s comes after a cube", directive.c_str());
    if (directive == ".i") {
        Take_inputs(reader, words);
    } else if (directive == ".o") {
        Take_outputs(reader, words);
    } else if (directive == ".ilb" || directive == ".ob") {
        Take_names(reader, words);
    } else if (directive == ".p") {
        reader.count = Number_of(reader, words);
        reader.count_line = reader.line;
    } else if (directive == ".type") {
        Take_type(reader, words);
    } else {
        Refuse_pla(reader.name, reader.line, "'%.40s' is not a directive of a PLA file", directive.c_str());
    }
    return true;
}

/* One cube: .i input characters and .o output characters, spaces, tabs
 * and bars between them passed over. The logic tools' other spellings
 * are taken: 2 for - in an input or an output, 4 for 1 and 3 for 0 in an
 * output. An output's 0 is the OFF-set only where the type has r, and
 * its - the don't-care set only where it has d; otherwise, like ~, they
 * say nothing of the bit. */
static void Take_cube(Pla_reader &reader, const char *text)
{
    const Pla &pla = reader.pla;
    if (pla.inputs < 0 || pla.outputs < 0)
        Refuse_pla(reader.name, reader.line, "a cube comes before .i and .o");
    Pla_line cube;
    cube.line = reader.line;
    int at = 0;
    for (const char *c = text; *c; c++) {
        if (*c == ' ' || *c == '\t' || *c == '|')
            continue;
        const bool input = at < pla.inputs;
        const int bit = input ? pla.inputs - 1 - at : pla.outputs - 1 - (at - pla.inputs);
        if (at >= pla.inputs + pla.outputs) {
            at++;
            continue;
        }
        if (input && (*c == '0' || *c == '1')) {
            cube.care |= 1u << bit;
            cube.ones |= static_cast<uint32_t>(*c - '0') << bit;
        } else if (!input && (*c == '1' || *c == '4')) {
            cube.outputs |= uint64_t{1} << bit;
        } else if (!input && (*c == '0' || *c == '3')) {
            cube.off |= pla.off_set ? uint64_t{1} << bit : 0;
        } else if (!input && (*c == '-' || *c == '2')) {
            cube.dc |= reader.dc_set ? uint64_t{1} << bit : 0;
        } else if (*c != '-' && *c != '2' && (input || *c != '~')) {
            char shown[24];
            Refuse_pla(reader.name, reader.line, "%s is not %s", Shown_character(*c, shown),
                       input ? "an input of a cube (0, 1, - or 2)" : "an output of a cube (0, 1, -, ~, 2, 3 or 4)");
        }
        at++;
    }
    if (at != pla.inputs + pla.outputs)
        Refuse_pla(reader.name, reader.line, "the cube has %d characters, and .i and .o give %d", at,
                   pla.inputs + pla.outputs);
    reader.pla.cubes.push_back(cube);
}

/* One line of the file, its line end removed. Returns false at the end
 * of the file's cubes. */
static bool Take_line(Pla_reader &reader, char *line)
{
    char *comment = std::strchr(line, '#');
    if (comment)
        *comment = '\0';
    char *text = line + std::strspn(line, " \t");
    if (*text == '\0')
        return true;
    if (*text == '.')
        return Take_directive(reader, text);
    Take_cube(reader, text);
    return true;
}

/* A line as read, its line end taken off. Ends the run on a line longer
 * than the reader takes, which has none, and on one holding a NUL. */
static void End_line(const Pla_reader &reader, char *line, size_t length)
{
    if (length == 0 || line[length - 1] != '\n')
        Refuse_pla(reader.name, reader.line, "the line is longer than %d characters", pla_line_max - 1);
    line[length - 1] = '\0';
    if (std::memchr(line, '\0', length - 1))
        Refuse_pla(reader.name, reader.line, "the line holds a NUL");
}

/* Read a PLA file from its first line on, which the table reader took,
 * for a PROM of rom_size. Ends the run, naming the file and the line, on
 * a file it cannot take. */
Pla Read_pla_file(Text_reader &text, const std::string &name, const std::string &first_line,
                  unsigned long first_number, uint32_t rom_size)
{
    Pla_reader reader{name};
    reader.address_bits = Prom_address_bits(rom_size);
    reader.line = first_number;
    /* The table reader took the first line's first piece: its rest
     * follows. */
    std::string first = first_line;
    char line[pla_line_max + 1];
    int length;
    while (!first.empty() && first.back() != '\n' && first.size() < pla_line_max &&
           (length = Read_text_line(text, line, pla_line_max)) > 0)
        first.append(line, static_cast<size_t>(length));
    End_line(reader, &first[0], first.size());
    bool going = Take_line(reader, &first[0]);
    while (going && (length = Read_text_line(text, line, pla_line_max)) != 0) {
        if (length < 0)
            Abort_with_system_error("\nError reading input file");
        reader.line++;
        End_line(reader, line, static_cast<size_t>(length));
        going = Take_line(reader, line);
    }
    if (reader.pla.inputs < 0 || reader.pla.outputs < 0)
        Refuse_pla(name, reader.line, "the file gives no %s", reader.pla.inputs < 0 ? ".i" : ".o");
    if (reader.count >= 0 && static_cast<size_t>(reader.count) != reader.pla.cubes.size())
        Refuse_pla(name, reader.count_line, ".p gives %ld cubes, and the file holds %lu", reader.count,
                   static_cast<unsigned long>(reader.pla.cubes.size()));
    return reader.pla;
}

/* ---- writing ----------------------------------------------------------------- */

/* Write what opens the body of a PLA file of type f of count cubes: the
 * inputs are the address bits, A(inputs - 1) to A0 or as the table of /N
 * names them, the outputs the data bits, an active-low name with its "/"
 * (its column is still the bit's level); the first input and output the
 * highest. Ends the run on a write error. */
void Write_pla_start(Output &output, int inputs, int outputs, size_t count, const Bit_names &names)
{
    std::string text = ".i " + std::to_string(inputs) + "\n.o " + std::to_string(outputs) + "\n.ilb";
    for (int bit = inputs - 1; bit >= 0; bit--)
        text += " " + names.address[static_cast<size_t>(bit)];
    text += "\n.ob";
    for (int bit = outputs - 1; bit >= 0; bit--)
        text += " " + Shown_bit_name(names, bit);
    text += "\n.type f\n.p " + std::to_string(count) + "\n";
    if (!Output_text(output, text.data(), text.size()))
        Abort_with_system_error("\nError Writing output file");
}

/* Write one cube as a line of the body. */
void Write_pla_cube(Output &output, int inputs, int outputs, const Cube &cube)
{
    char line[address_bits_max + 1 + pla_outputs_max + 2];
    size_t at = 0;
    for (int bit = inputs - 1; bit >= 0; bit--)
        line[at++] = !(cube.care >> bit & 1) ? '-' : (cube.ones >> bit & 1) ? '1' : '0';
    line[at++] = ' ';
    for (int bit = outputs - 1; bit >= 0; bit--)
        line[at++] = (cube.outputs >> bit & 1) ? '1' : '0';
    line[at++] = '\n';
    if (!Output_text(output, line, at))
        Abort_with_system_error("\nError Writing output file");
}

/* Write what ends the body. */
void Write_pla_end(Output &output)
{
    if (!Output_text(output, ".e\n", 3))
        Abort_with_system_error("\nError Writing output file");
}
