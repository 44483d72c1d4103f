/* The declarations of a table. A table may begin with ".address" and
 * ".data" lines, which name its bits from the highest down: a bit
 * (BANK), a run of bits that counts down (A15..A12), or a field of n bits
 * (OP[4]); a data name written with a leading "/" is active low. A side
 * may go on over several lines, each naming the bits below the last. Their
 * counts are the table's widths, and its data lines then use numbers,
 * ranges and these names (named_fields.cpp). A declaration that cannot be
 * taken ends the run before any output.
 *
 * Here too: the look-up of a name that a data line uses, the declarations
 * of the table that /N names, and the names /D and /D /P give the bits of
 * a dump. */
#include "declarations.h"
#include "digits.h"
#include "text_file.h"
#include "way_out.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

/* ---- a declaration that cannot be taken ------------------------------------------ */

/* Text of a line as a message shows it: a control character as "?", so
 * that no message holds one. */
std::string Shown_text(const char *text, size_t length)
{
    std::string shown(text, length);
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

/* Ends the run: " Error - declaration at line #N: REASON", then the line. */
NO_RETURN static void Refuse_declaration(int64_t number, const char *line, const char *format, ...)
    PRINTF_LIKE(3, 4);
NO_RETURN static void Refuse_declaration(int64_t number, const char *line, const char *format, ...)
{
    char reason[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    Abort_with(" Error - declaration at line #%" PRId64 ": %s\n%s%s", number, reason, line, Line_end_of(line));
}

/* ---- reading a declaration ---------------------------------------------------------- */

/* Whether a character separates the words of a table with declarations. */
bool Is_blank(char c)
{
    return c == ' ' || c == '\t';
}

/* Whether a line begins, after white space, with ".address" or ".data"
 * as a word of its own. */
bool Starts_declaration(const char *line)
{
    line += std::strspn(line, " \t");
    for (const char *word : {".address", ".data"}) {
        const size_t length = std::strlen(word);
        if (std::strncmp(line, word, length) == 0 &&
            (Is_blank(line[length]) || line[length] == '\n' || line[length] == '\0' || line[length] == '#'))
            return true;
    }
    return false;
}

/* Whether a line of a table holds data: in a table with declarations
 * every line but a comment (empty, or "#" after white space); in any
 * other table a line that begins with a space, 0, 1, E or X. */
bool Holds_data(const char *line, bool declared)
{
    if (!declared)
        return line[0] == ' ' || (line[0] != '\0' && std::strchr("01EX", line[0]));
    const char first = line[std::strspn(line, " \t")];
    return first != '#' && first != '\n' && first != '\0';
}

/* A line before the declarations that begins with "." and declares
 * nothing: a comment in a table without declarations, as it always was;
 * in a table with them, most likely a declaration misspelt, refused as
 * soon as the first declaration shows the table has them. */
void Note_dot_line(Declarations &declarations, const char *line, int64_t number)
{
    if (declarations.stray_line != 0)
        return;
    declarations.stray_line = number;
    declarations.stray_text = line;
}

/* What a declaration is being read for, its messages. */
struct Declaration_line {
    Declarations &declarations;
    Declared_side *side = nullptr;
    const char *side_name = "";     /* "address" or "data" */
    int limit = 0;                  /* the program's limit of its bits */
    const char *line;               /* as read */
    int64_t number;                 /* its line */
};

/* A name: a letter or "_", then letters, digits and "_"; not made of 0,
 * 1, X and E only, as a field of those is always a pattern; not "else".
 * Ends the run on anything else. */
static void Check_name(const Declaration_line &at, const std::string &name, const std::string &word)
{
    bool valid = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name)
        valid &= std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    if (!valid)
        Refuse_declaration(at.number, at.line,
                           "'%s' is not a name: a name begins with a letter or _ and goes on with letters, digits "
                           "and _",
                           Shown_text(word.data(), word.size()).c_str());
    if (std::strspn(name.c_str(), "01XE") == name.size())
        Refuse_declaration(at.number, at.line, "'%s' would read as a pattern of 0, 1, X and E", name.c_str());
    if (strcasecmp(name.c_str(), "else") == 0)
        Refuse_declaration(at.number, at.line, "'%s' marks an else line, and is no name", name.c_str());
}

/* Add a name of bits next to one another, the first of them first bits
 * below the side's highest. Ends the run on a name given twice. */
static void Add_name(const Declaration_line &at, const Declared_name &name)
{
    Declared_side &side = *at.side;
    if (!side.index.emplace(name.name, static_cast<int>(side.names.size())).second)
        Refuse_declaration(at.number, at.line, "'%s' is given twice", name.name.c_str());
    side.names.push_back(name);
}

/* A name that ends in a number, or in a number in brackets (a bit of a
 * field): the name around it and the number, which has no leading 0.
 * False for any other. */
static bool Split_number(const std::string &name, std::string &stem, long &number)
{
    const bool bracket = !name.empty() && name.back() == ']';
    const size_t end = name.size() - (bracket ? 1 : 0);
    size_t digits = end;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        digits--;
    const size_t count = end - digits;
    if (count == 0 || count > 6 || digits == 0 || (count > 1 && name[digits] == '0') ||
        (bracket && name[digits - 1] != '['))
        return false;
    stem = name.substr(0, digits) + (bracket ? "]" : "");
    number = std::strtol(name.c_str() + digits, nullptr, 10);
    return true;
}

/* The name of bit number of a stem Split_number gave. */
static std::string Numbered(const std::string &stem, long number)
{
    if (!stem.empty() && stem.back() == ']')
        return stem.substr(0, stem.size() - 1) + std::to_string(number) + "]";
    return stem + std::to_string(number);
}

/* Make room for width more bits on the side. Ends the run past the
 * program's limit. */
static int Claim_bits(const Declaration_line &at, long width)
{
    Declared_side &side = *at.side;
    if (side.width + width > at.limit)
        Refuse_declaration(at.number, at.line, "the %s bits number %ld, past the program's limit of %d",
                           at.side_name, side.width + width, at.limit);
    const int first = side.width;
    side.width += static_cast<int>(width);
    return first;
}

/* Take one word of a declaration: a bit, a run, or a field, the data's
 * with a leading "/" active low. Ends the run on a word it cannot take. */
static void Take_word(const Declaration_line &at, const std::string &word)
{
    const bool low = word[0] == '/';
    const std::string body = word.substr(low ? 1 : 0);
    if (low && at.side == &at.declarations.address)
        Refuse_declaration(at.number, at.line, "'%s' is active low, and only data bits are",
                           Shown_text(word.data(), word.size()).c_str());
    const size_t dots = body.find("..");
    if (dots != std::string::npos) {
        std::string high_stem, low_stem;
        long high = 0, low_number = 0;
        if (!Split_number(body.substr(0, dots), high_stem, high) ||
            !Split_number(body.substr(dots + 2), low_stem, low_number) || high_stem != low_stem ||
            high_stem.back() == ']')
            Refuse_declaration(at.number, at.line,
                               "'%s' is not a run: it is one name with two numbers, as A15..A12",
                               Shown_text(word.data(), word.size()).c_str());
        if (high <= low_number)
            Refuse_declaration(at.number, at.line, "the run '%s' does not count down",
                               Shown_text(word.data(), word.size()).c_str());
        const int first = Claim_bits(at, high - low_number + 1);
        Add_name(at, {body, first, static_cast<int>(high - low_number + 1), low, 'r'});
        for (long bit = high; bit >= low_number; bit--) {
            const std::string name = high_stem + std::to_string(bit);
            Check_name(at, name, word);
            Add_name(at, {name, first + static_cast<int>(high - bit), 1, low, 'p'});
        }
        return;
    }
    const size_t open = body.find('[');
    if (open != std::string::npos) {
        const std::string name = body.substr(0, open), count = body.substr(open + 1);
        const bool digits = count.size() >= 2 && count.back() == ']' &&
                            std::strspn(count.c_str(), "0123456789") == count.size() - 1 && count.size() <= 8;
        Check_name(at, name, word);
        if (!digits)
            Refuse_declaration(at.number, at.line, "'%s' is not a field: it is a name and its bits, as OP[4]",
                               Shown_text(word.data(), word.size()).c_str());
        const long width = std::strtol(count.c_str(), nullptr, 10);
        if (width == 0)
            Refuse_declaration(at.number, at.line, "the field '%s' has no bits", word.c_str());
        const int first = Claim_bits(at, width);
        Add_name(at, {name, first, static_cast<int>(width), low, 'f'});
        for (long bit = width - 1; bit >= 0; bit--)
            Add_name(at, {name + "[" + std::to_string(bit) + "]", first + static_cast<int>(width - 1 - bit), 1, low,
                          'p'});
        return;
    }
    Check_name(at, body, word);
    Add_name(at, {body, Claim_bits(at, 1), 1, low, 'b'});
}

/* Take a declaration line of length characters (cut_at when the reader
 * cut a longer line there, 0 for a whole line). Ends the run on a line
 * it cannot take, and on a line before it that began with "." and
 * declared nothing. */
void Take_declaration(Declarations &declarations, const char *line, int length, int64_t number, int cut_at)
{
    if (declarations.stray_line != 0) {
        const char *text = declarations.stray_text.c_str();
        const size_t word = std::strcspn(text, " \t\n#");
        Refuse_declaration(declarations.stray_line, text, "'%s' is neither .address nor .data",
                           Shown_text(text, word).c_str());
    }
    const char *end = static_cast<const char *>(std::memchr(line, '#', static_cast<size_t>(length)));
    if (!end) {
        if (cut_at > 0)
            Refuse_declaration(number, line, "the line is longer than %d characters; go on in another line", cut_at);
        end = line + length;
    }
    if (std::memchr(line, '\0', static_cast<size_t>(end - line)))
        Refuse_declaration(number, line, "the line holds a NUL");
    const char *at = line + std::strspn(line, " \t");
    std::string directive(at, std::strcspn(at, " \t\n#"));
    Declaration_line taking{declarations, nullptr, "", 0, line, number};
    if (directive == ".address") {
        taking.side = &declarations.address;
        taking.side_name = "address";
        taking.limit = address_bits_max;
    } else if (directive == ".data") {
        taking.side = &declarations.data;
        taking.side_name = "data";
        taking.limit = data_bits_max;
    } else {
        Refuse_declaration(number, line, "'%s' is neither .address nor .data",
                           Shown_text(directive.data(), directive.size()).c_str());
    }
    if (declarations.closed)
        Refuse_declaration(number, line, "the declarations come before the first data line");
    declarations.any = taking.side->declared = true;
    at += directive.size();
    bool named = false;
    while (at < end) {
        at += std::strspn(at, " \t");
        size_t word = 0;
        while (at + word < end && !Is_blank(at[word]) && at[word] != '\n')
            word++;
        if (word == 0)
            break;
        Take_word(taking, std::string(at, word));
        named = true;
        at += word;
    }
    if (!named)
        Refuse_declaration(number, line, "%s names no bit", directive.c_str());
}

/* At the first data line: no declaration may follow, and the bits of
 * every side stand where its width puts them. */
void Close_declarations(Declarations &declarations)
{
    declarations.closed = true;
    for (Declared_side *side : {&declarations.address, &declarations.data}) {
        side->active_low = 0;
        for (const Declared_name &name : side->names)
            if (name.width == 1 && name.active_low)
                side->active_low |= uint64_t{1} << (side->width - 1 - name.first);
    }
}

/* ---- the names of a data line ----------------------------------------------------- */

/* The bits a name of a data line stands for: a name as declared, a bit of
 * a run or a field, or a part of a run that counts down (A14..A13); an
 * active-low name with or without its "/". False for any other. */
bool Find_name(const Declared_side &side, const char *name, size_t length, Named_bits &bits)
{
    const bool low = length > 0 && name[0] == '/';
    const std::string key(name + (low ? 1 : 0), length - (low ? 1 : 0));
    const auto found = side.index.find(key);
    if (found != side.index.end()) {
        const Declared_name &named = side.names[static_cast<size_t>(found->second)];
        if (low && !named.active_low)
            return false;
        bits.high = side.width - 1 - named.first;
        bits.width = named.width;
        return true;
    }
    const size_t dots = key.find("..");
    std::string high_stem, low_stem;
    long high = 0, low_number = 0;
    if (dots == std::string::npos || !Split_number(key.substr(0, dots), high_stem, high) ||
        !Split_number(key.substr(dots + 2), low_stem, low_number) || high_stem != low_stem || high <= low_number)
        return false;
    int first = -1;
    for (long bit = high; bit >= low_number; bit--) {
        const auto part = side.index.find(Numbered(high_stem, bit));
        if (part == side.index.end())
            return false;
        const Declared_name &named = side.names[static_cast<size_t>(part->second)];
        if (named.width != 1 || (low && !named.active_low))
            return false;
        if (first < 0)
            first = named.first;
        else if (named.first != first + static_cast<int>(high - bit))
            return false;
    }
    bits.high = side.width - 1 - first;
    bits.width = static_cast<int>(high - low_number + 1);
    return true;
}

/* ---- the declarations of the table /N names ---------------------------------------- */

/* Read the declarations at the top of a table file, and none of its data
 * lines. Ends the run when the file does not open or cannot be read, on
 * a declaration it cannot take, and on a table without declarations. */
Declarations Read_declarations_file(const std::string &name)
{
    Declarations declarations;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Terminate_on_file_error(name);
    Text_reader text;
    Begin_text_input(text, fd, true);
    constexpr int line_room = 120;
    char line[line_room + 1];
    int64_t number = 0;
    bool line_starts = true;
    int length;
    while ((length = Read_text_line(text, line, line_room)) != 0) {
        if (length < 0)
            Abort_with_system_error("\nError reading input file");
        const bool starts = line_starts;
        line_starts = line[length - 1] == '\n';
        if (!starts)
            continue;  /* the rest of a long line */
        number++;
        const char *start = line + std::strspn(line, " \t");
        if (Starts_declaration(line) || (declarations.any && *start == '.')) {
            Take_declaration(declarations, line, length, number, line_starts ? 0 : line_room);
            continue;
        }
        /* Before its declarations a table's lines are told apart as they
         * always were; after them, every line but a comment is data. */
        const bool data = Holds_data(line, declarations.any);
        if (*(declarations.any ? start : line) == '$' || data)
            break;
        if (*start == '.' && line[0] != ' ')
            Note_dot_line(declarations, line, number);
    }
    close(fd);
    Close_declarations(declarations);
    if (!declarations.any)
        Abort_with(" Error - '%s' holds no declarations: /N takes the .address and .data lines at the top of a "
                   "table\n",
                   name.c_str());
    return declarations;
}

/* ---- the names of the bits of a dump ------------------------------------------------- */

/* The names of a dump's bits where no table gives them: A19..A0, D63..D0. */
Bit_names Default_bit_names(int address_bits, int data_bits)
{
    Bit_names names;
    for (int bit = 0; bit < address_bits; bit++)
        names.address.push_back("A" + std::to_string(bit));
    for (int bit = 0; bit < data_bits; bit++)
        names.data.push_back("D" + std::to_string(bit));
    return names;
}

/* The lines that declare one side as /D writes them: the bits above the
 * table's under the names they would have without it, then the table's
 * names as it declares them, a line going on as another line of the
 * side where it would grow long. */
static std::string Declaration_lines(const char *directive, char letter, const Declared_side &side, int bits)
{
    std::vector<std::string> words;
    if (bits - side.width >= 2)
        words.push_back(letter + std::to_string(bits - 1) + ".." + letter + std::to_string(side.width));
    else if (bits - side.width == 1)
        words.push_back(letter + std::to_string(side.width));
    for (const Declared_name &name : side.names)
        if (name.form != 'p')
            words.push_back((name.active_low ? "/" : "") + name.name +
                            (name.form == 'f' ? "[" + std::to_string(name.width) + "]" : ""));
    std::string lines, line = directive;
    for (const std::string &word : words) {
        if (line.size() > std::strlen(directive) && line.size() + 1 + word.size() > 100) {
            lines += line + "\n";
            line = directive;
        }
        line += " " + word;
    }
    return lines + line + "\n";
}

/* Name the bits of one side from its declarations; the bits above them
 * keep the names they have without. Ends the run when the table names
 * more bits than the dump has, or one of the bits above by its name. */
static void Name_side(const Declared_side &side, std::vector<std::string> &names, const char *what,
                      const char *holder)
{
    const int bits = static_cast<int>(names.size());
    if (side.width > bits)
        Abort_with(" Error - /N names %d %s bits, and %s %d\n", side.width, what, holder, bits);
    for (int bit = side.width; bit < bits; bit++)
        if (side.index.count(names[static_cast<size_t>(bit)]))
            Abort_with(" Error - /N: the table names %d %s bits, one of them '%s', the name of bit %d above them\n",
                       side.width, what, names[static_cast<size_t>(bit)].c_str(), bit);
    for (const Declared_name &name : side.names)
        if (name.width == 1)
            names[static_cast<size_t>(side.width - 1 - name.first)] = name.name;
}

/* The names of a dump's bits as the declarations of the table file give
 * them. Ends the run when they do not fit the dump. */
Bit_names Names_of_bits(const Declarations &declarations, const std::string &file, int address_bits, int data_bits)
{
    Bit_names names = Default_bit_names(address_bits, data_bits);
    if (!declarations.any)
        return names;
    const Declared_side &address = declarations.address, &data = declarations.data;
    names.declarations = "# The names of the bits, as '" + Shown_text(file.data(), file.size()) + "' declares them:\n";
    if (address.declared) {
        Name_side(address, names.address, "address", "the PROM has");
        names.declarations += Declaration_lines(".address", 'A', address, address_bits);
    }
    if (data.declared) {
        Name_side(data, names.data, "data", "the chip's values have");
        names.declarations += Declaration_lines(".data", 'D', data, data_bits);
        names.named_data = Low_bits(data.width);
        names.active_low = data.active_low;
    }
    return names;
}

/* A data bit's name as the equations and the PLA file show it: an
 * active-low name with its "/". */
std::string Shown_bit_name(const Bit_names &names, int data_bit)
{
    return ((names.active_low >> data_bit & 1) ? "/" : "") + names.data[static_cast<size_t>(data_bit)];
}

/* Whether two names are a run's neighbours: one stem, and the numbers one
 * apart, the higher first (A13 A12, OP[3] OP[2]). */
bool Names_count_down(const std::string &high, const std::string &low)
{
    std::string high_stem, low_stem;
    long high_number = 0, low_number = 0;
    return Split_number(high, high_stem, high_number) && Split_number(low, low_stem, low_number) &&
           high_stem == low_stem && high_number == low_number + 1;
}
