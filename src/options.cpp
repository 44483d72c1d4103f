/* The options of the command line, one row each in one table: how it is
 * spelt and what its value is, its lines of the help, whether /D takes
 * it, and what it does to the settings. The same table applies options,
 * tells a forgotten output name that reads as an option, lists what /D
 * takes, and writes the help, so that a new option is one row. An
 * option's first character is not examined (/A, -a and xA are the same);
 * its letter is its second, in either case. */
#include "options.h"
#include "console.h"
#include "way_out.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>

/* ---- applying an option --------------------------------------------------- */

static bool Is_hex_digit(char c)
{
    return c != '\0' && std::strchr("0123456789ABCDEFabcdef", c);
}

/* /Sxx: the decimal number after the first two characters, digits only
 * up to the first other character. Ends the run on an unknown size. */
static void Apply_rom_size(Settings &settings, const char *option)
{
    errno = 0;
    const long code = std::strtol(option + 2, nullptr, 10);
    const Prom_type *type = errno == ERANGE ? nullptr : Find_prom_type(-1, code);
    if (!type)
        Abort_with(" Invalid rom size %s\n", option);
    settings.rom_size = type->rom_size;
    settings.size_given = true;
}

/* /Fxx: exactly two hexadecimal digits after the first two characters.
 * One is refused: /FF would fill with 0F where the erased FF (/FFF) was
 * meant. Ends the run on anything else. */
static void Apply_fill(Settings &settings, const char *option)
{
    const char *digits = option + 2;
    if (std::strlen(digits) != 2 || !Is_hex_digit(digits[0]) || !Is_hex_digit(digits[1]))
        Abort_with(" Invalid fill value %s\n", option);
    settings.fill = static_cast<int>(std::strtoul(digits, nullptr, 16));
}

/* /Ln: exactly one digit 0 to 7 after the first two characters. Ends the
 * run on anything else. */
static void Apply_lane(Settings &settings, const char *option)
{
    const char *digit = option + 2;
    if (digit[0] < '0' || digit[0] > '7' || digit[1] != '\0')
        Abort_with(" Invalid byte lane %s\n", option);
    settings.lane = digit[0] - '0';
}

/* /Hpp: the address bits above the table's, 0, 1 or X each. Ends the run
 * on another character. */
static void Apply_copies(Settings &settings, const char *option)
{
    const char *bits = option + 2;
    if (std::strspn(bits, "01Xx") != std::strlen(bits))
        Abort_with(" Invalid high address bits %s\n", option);
    settings.copies_given = true;
    settings.copies = bits;
}

/* /Wfile: the wiring file, read once every option is known. Ends the run
 * when no name follows the W. */
static void Apply_wiring(Settings &settings, const char *option)
{
    if (option[2] == '\0')
        Abort_with(" Error - /W needs the name of a wiring file, as in /Wboard.txt\n");
    settings.wiring_name = option + 2;
}

/* /Nfile: the table whose declarations name the bits for /D, read once
 * every option is known. Ends the run when no name follows the N. */
static void Apply_names(Settings &settings, const char *option)
{
    if (option[2] == '\0')
        Abort_with(" Error - /N needs the name of a table file, as in /Nbanked.dat\n");
    settings.names_name = option + 2;
}

static void Apply_listing(Settings &settings, const char *) { settings.format = Format::listing; }
static void Apply_binary(Settings &settings, const char *) { settings.format = Format::binary; }
static void Apply_s_records(Settings &settings, const char *) { settings.format = Format::s_records; }
static void Apply_every_lane(Settings &settings, const char *) { settings.every_lane = true; }
static void Apply_check(Settings &settings, const char *) { settings.check = true; }
static void Apply_verify(Settings &settings, const char *) { settings.verify = true; }
static void Apply_decompile(Settings &settings, const char *) { settings.decompile = true; }
static void Apply_quiet(Settings &settings, const char *) { settings.quiet = true; }
static void Apply_logic_view(Settings &settings, const char *) { settings.logic_view = true; }

static void Show_help(Settings &, const char *)
{
    Display_help_message();
    Terminate_program(0);
}

static void Show_compile_options(Settings &, const char *)
{
    std::printf("\nCompile Options:\n");
    std::printf("$Revision:   1.53  $\n$Date:   06 Jan 1989 15:18:14  $\n");
    Terminate_program(0);
}

/* ---- the table --------------------------------------------------------------- */

/* What follows an option's letter. */
enum class Value_syntax {
    none,     /* nothing */
    decimal,  /* digits */
    hex,      /* up to two hexadecimal digits */
    digit,    /* one digit */
    bits,     /* 0, 1 and X */
    path,     /* a file's name */
};

struct Option_row {
    const char *spelling;    /* what follows the "/", its letters in upper case */
    Value_syntax value;      /* what follows its letters */
    const char *help;        /* its lines of the help, nullptr for none */
    int decompile_place;     /* its place in the list of what /D takes, 0 where /D refuses it */
    void (*apply)(Settings &settings, const char *option);
};

constexpr Option_row option_rows[] = {
    {"A", Value_syntax::none, "         /A - outputs file as expanded ASCII file\n", 0, Apply_listing},
    {"B", Value_syntax::none, "         /B - outputs file as binary image of the whole PROM\n", 2, Apply_binary},
    {"R", Value_syntax::none, "         /R - outputs file as S-records\n", 3, Apply_s_records},
    {"S", Value_syntax::decimal,
     "         /Sxx - target ROM type (or equivalent size)\n"
     "         where xx = 08 for 2708  128 for 27128\n"
     "                    16 for 2716  256 for 27256\n"
     "                    32 for 2732  512 for 27512\n"
     "                    64 for 2764  (default = 2716)\n"
     "                  1024 for 27C010  4096 for 27C040\n"
     "                  2048 for 27C020  8192 for 27C080\n",
     1, Apply_rom_size},
    {"F", Value_syntax::hex, "         /Fxx - fills unassigned addresses with hex value xx (default = 00)\n", 4,
     Apply_fill},
    {"L", Value_syntax::digit, "         /Ln - writes byte n of each data value (default = 0, the low byte)\n", 0,
     Apply_lane},
    {"LA", Value_syntax::none, "         /LA - writes every byte lane, a '#' in filename2 standing for its number\n",
     6, Apply_every_lane},
    {"W", Value_syntax::path, "         /Wfile - writes the chip as the board's wiring file says\n", 5, Apply_wiring},
    {"H", Value_syntax::bits, "         /Hpp - gives the address bits above the table's: 0, 1 or X for copies\n", 0,
     Apply_copies},
    {"C", Value_syntax::none, "         /C - checks that every line reads as it looks\n", 0, Apply_check},
    {"V", Value_syntax::none, "         /V - verifies filename2, read back from a PROM, against the table\n", 0,
     Apply_verify},
    {"D", Value_syntax::none, "         /D - writes filename2, a table that compiles to the chip image filename1\n", -1,
     Apply_decompile},
    {"P", Value_syntax::none, "         /P - with /D, writes the equations and a PLA file in place of the table\n", 7,
     Apply_logic_view},
    {"N", Value_syntax::path,
     "         /Nfile - with /D, names the address and data bits as the table file's declarations do\n", 9,
     Apply_names},
    {"Q", Value_syntax::none, "         /Q - prints only errors and warnings\n", 8, Apply_quiet},
    {"?", Value_syntax::none, "         /? - displays this help message\n", -1, Show_help},
    {"~", Value_syntax::none, nullptr, -1, Show_compile_options},
};

constexpr int option_row_count = static_cast<int>(sizeof option_rows / sizeof option_rows[0]);
static_assert(option_row_count <= 32, "a bit for each row of Options_given");

/* The row of an option: the one spelt out whole (/LA), or the one of its
 * letter; -1 for none. */
static int Row_of(const char *option)
{
    if (option[0] == '\0')
        return -1;
    int by_letter = -1;
    for (int row = 0; row < option_row_count; row++) {
        const char *spelling = option_rows[row].spelling;
        if (spelling[1] != '\0' && strcasecmp(option + 1, spelling) == 0)
            return row;
        if (spelling[1] == '\0' && by_letter < 0 && Option_letter_is(option, spelling[0]))
            by_letter = row;
    }
    return by_letter;
}

/* Whether an option's letter, its second character, is letter in either
 * case. */
bool Option_letter_is(const char *option, char letter)
{
    if (option[0] == '\0')
        return false;
    const char c = option[1];
    return c == letter || (c >= 'a' && c <= 'z' && c - 'a' + 'A' == letter);
}

/* Whether an option holds the start of a second one past its first
 * character: a "/", or a "-" before what may be an option's letter. */
static bool Holds_a_second_start(const char *option)
{
    for (const char *c = option + 1; *c; c++) {
        const bool letter = (c[1] >= 'A' && c[1] <= 'Z') || (c[1] >= 'a' && c[1] <= 'z') || c[1] == '?' || c[1] == '~';
        if (*c == '/' || (*c == '-' && letter))
            return true;
    }
    return false;
}

/* Apply one option; --help is /? spelt out. Ends the run on an illegal
 * option and after /? and /~. */
void Apply_option(Settings &settings, Options_given &given, const char *option)
{
    if (std::strcmp(option, "--help") == 0)
        Show_help(settings, option);
    const int row = Row_of(option);
    if (row < 0) {
        std::printf("Illegal Option!! %c\n", option[0] ? option[1] : '\0');
        Beep();
        Terminate_program(1);
    }
    /* A "/" past the first character starts a second option written onto
     * the first, which the first would take as its value or pass over, and
     * so do a "-" before a letter (-S08-B) and anything after the letters
     * of an option that takes no value (/QB); only /W's value, a path, may
     * hold them. */
    const Option_row &taken = option_rows[row];
    const bool glued = taken.value != Value_syntax::path && Holds_a_second_start(option);
    const bool trailing = taken.value == Value_syntax::none && option[1 + std::strlen(taken.spelling)] != '\0';
    if (glued || trailing)
        Abort_with(" Error - '%s' holds two options: write them apart\n", option);
    given.rows |= 1u << row;
    taken.apply(settings, option);
}

/* Look at the options after the two names (or a lone argument) by their
 * letters, before anything is applied: /Q and /V for the console, and
 * /D with /LA for the first name. */
Early_options Scan_options(int argc, char *argv[])
{
    Early_options early;
    bool decompile = false, lanes = false;
    for (int i = argc > 2 ? 3 : 1; i < argc; i++) {
        const char *option = argv[i];
        early.quiet |= Option_letter_is(option, 'Q');
        early.verify |= Option_letter_is(option, 'V');
        if (argc > 2) {
            decompile |= Option_letter_is(option, 'D');
            lanes |= option[0] != '\0' && strcasecmp(option + 1, "LA") == 0;
        }
    }
    early.chip_lanes = decompile && lanes;
    return early;
}

/* ---- what goes together ------------------------------------------------------- */

static bool Given(const Options_given &given, const char *spelling)
{
    for (int row = 0; row < option_row_count; row++)
        if (std::strcmp(option_rows[row].spelling, spelling) == 0)
            return (given.rows >> row & 1) != 0;
    return false;
}

/* The options /D takes, in the order of their places, but those spelt in
 * left_out: "/S, /B, ... and /Q". */
static std::string Decompile_list(const char *left_out)
{
    const std::string skip = std::string(" ") + left_out + " ";
    std::vector<const char *> spellings;
    for (int place = 1; place <= option_row_count; place++)
        for (const Option_row &row : option_rows)
            if (row.decompile_place == place && skip.find(std::string(" ") + row.spelling + " ") == std::string::npos)
                spellings.push_back(row.spelling);
    std::string list;
    for (size_t i = 0; i < spellings.size(); i++)
        list += std::string(i == 0 ? "" : i + 1 == spellings.size() ? " and " : ", ") + "/" + spellings[i];
    return list;
}

/* /D takes only the options of its list, and /D /P its list but /F: the
 * fill of free cells has no place in the equations of every cell. */
static void Check_decompile_options(const Settings &settings, const Options_given &given)
{
    bool refused = false;
    for (int row = 0; row < option_row_count; row++)
        refused |= option_rows[row].decompile_place == 0 && (given.rows >> row & 1);
    if (refused)
        Abort_with(" Error - /D takes only %s\n", Decompile_list("").c_str());
    if (settings.logic_view && Given(given, "F"))
        Abort_with(" Error - /D /P takes only %s\n", Decompile_list("F P").c_str());
}

/* /LA stands for a file a lane: its name needs a "#" for the lane's
 * number (filename1 under /D, filename2 otherwise), and it goes with
 * neither the listing nor one lane. The other name may be "-". */
static void Check_every_lane_options(const Settings &settings, const Options_given &given)
{
    const std::string &name = settings.decompile ? settings.table_name : settings.output_name;
    if (name.find('#') == std::string::npos)
        Abort_with(" Error - /LA needs a '#' in the file name for the lane number\n");
    if (settings.format == Format::listing || Given(given, "L"))
        Abort_with(" Error - /LA goes with neither /A nor /L0 to /L7\n");
}

/* Refuse options that do not go together, once all are given. */
void Check_option_combinations(const Settings &settings, const Options_given &given)
{
    if (settings.logic_view && !settings.decompile)
        Abort_with(" Error - /P goes with /D only\n");
    if (!settings.names_name.empty() && !settings.decompile)
        Abort_with(" Error - /N goes with /D only\n");
    if (settings.decompile)
        Check_decompile_options(settings, given);
    if (settings.every_lane)
        Check_every_lane_options(settings, given);
    if (!settings.wiring_name.empty() && settings.format == Format::listing && !settings.verify)
        Abort_with(" Error - /W lays out the chip, and the listing of /A shows the table: not both\n");
}

/* ---- a name that reads as an option --------------------------------------------- */

/* Whether what follows an option's letters has the exact form of its
 * value. A wiring file's name counts when the file exists, or after "/"
 * when it has no folder in it (no output is likely to sit straight in
 * the root folder): "/work/rom.hex" and "-wide.hex" are names. */
static bool Reads_as_value(Value_syntax value, const char *name, const char *rest)
{
    const size_t length = std::strlen(rest);
    switch (value) {
    case Value_syntax::none:
        return length == 0;
    case Value_syntax::decimal:
        return std::strspn(rest, "0123456789") == length;
    case Value_syntax::hex:
        return length <= 2 && std::strspn(rest, "0123456789ABCDEFabcdef") == length;
    case Value_syntax::digit:
        return length == 1 && rest[0] >= '0' && rest[0] <= '9';
    case Value_syntax::bits:
        return std::strspn(rest, "01Xx") == length;
    case Value_syntax::path: {
        struct stat status {};
        return length > 0 && ((name[0] == '/' && std::strchr(rest, '/') == nullptr) ||
                              (stat(rest, &status) == 0 && S_ISREG(status.st_mode)));
    }
    }
    return false;
}

/* Whether a second name has the exact form of an option, as when the
 * output name was forgotten: "/" or "-", then an option's letters and a
 * value of its form; or --help. */
bool Reads_as_option(const char *name)
{
    if (std::strcmp(name, "--help") == 0)
        return true;
    if (name[0] != '/' && name[0] != '-')
        return false;
    for (const Option_row &row : option_rows) {
        const size_t letters = std::strlen(row.spelling);
        if (strncasecmp(name + 1, row.spelling, letters) == 0 && Reads_as_value(row.value, name, name + 1 + letters))
            return true;
    }
    return false;
}

/* ---- the help ------------------------------------------------------------------ */

void Display_help_message()
{
    std::printf("usage: ZORBEL filename1 filename2 [Options]\n");
    std::printf("filename1 - the input file name\n");
    std::printf("filename2 - the output file name\n");
    std::printf("Options:\n");
    for (const Option_row &row : option_rows)
        if (row.help)
            std::printf("%s", row.help);
}
