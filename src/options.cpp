/* The options of the command line, one row each in one table: how it is
 * spelt and what its value is, its lines of the help, whether /D takes
 * it, and what it does to the settings. An option is read against the
 * table once, by Read_option, and that reading serves every use: the
 * early look for /Q, /V and /D /LA, applying it, two options written as
 * one, a name that reads as an option, the list of what /D takes and the
 * help; so a new option is one row. An option's first character is not
 * examined (/A, -a and xA are the same); its letters follow, in either
 * case. */
#include "options.h"
#include "console.h"
#include "way_out.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>

/* ---- quoting an option ----------------------------------------------------- */

/* A word of the command line as a message quotes it: a control character
 * (00h to 1Fh and 7Fh) by its code, so that no message holds one; every
 * other byte as it is, as the terminal shows a name in UTF-8. */
std::string Shown_text(const char *text)
{
    std::string shown;
    for (const char *c = text; *c; c++) {
        const unsigned char code = static_cast<unsigned char>(*c);
        if (code >= 0x20 && code != 0x7F) {
            shown += *c;
            continue;
        }
        shown += '(';
        shown += "0123456789ABCDEF"[code >> 4];
        shown += "0123456789ABCDEF"[code & 15];
        shown += "h)";
    }
    return shown;
}

/* ---- applying an option --------------------------------------------------- */

/* An option as read against the table: its row, and its value, the part
 * of what follows its letters that has the form of the row's value. What
 * follows that part is the rest. Applying an option takes its value from
 * here, so that what is applied is what every check read. */
struct Option_reading {
    int row = -1;            /* the row whose letters it holds, -1 for none */
    const char *value = "";  /* what follows its letters */
    size_t form = 0;         /* characters of value in the form of the row's value */
    const char *rest = "";   /* what follows them */
};

/* /Sxx: the decimal number of its digits; a character after them that is
 * no option's letter is passed over (/S16x is /S16). Ends the run on an
 * unknown size. */
static void Apply_rom_size(Settings &settings, const char *option, const Option_reading &reading)
{
    errno = 0;
    const long code = std::strtol(std::string(reading.value, reading.form).c_str(), nullptr, 10);
    const Prom_type *type = errno == ERANGE ? nullptr : Find_prom_type(-1, code);
    if (!type)
        Abort_with(" Invalid rom size %s\n", Shown_text(option).c_str());
    settings.rom_size = type->rom_size;
    settings.size_given = true;
}

/* /Fxx: exactly two hexadecimal digits and nothing after them. One is
 * refused: /FF would fill with 0F where the erased FF (/FFF) was meant.
 * Ends the run on anything else. */
static void Apply_fill(Settings &settings, const char *option, const Option_reading &reading)
{
    if (reading.form != 2 || *reading.rest != '\0')
        Abort_with(" Invalid fill value %s\n", Shown_text(option).c_str());
    settings.fill = static_cast<int>(std::strtoul(reading.value, nullptr, 16));
}

/* /Ln: exactly one digit 0 to 7 and nothing after it. Ends the run on
 * anything else. */
static void Apply_lane(Settings &settings, const char *option, const Option_reading &reading)
{
    if (reading.form != 1 || reading.value[0] > '7' || *reading.rest != '\0')
        Abort_with(" Invalid byte lane %s\n", Shown_text(option).c_str());
    settings.lane = reading.value[0] - '0';
}

/* /Hpp: the address bits above the table's, 0, 1 or X each. Ends the run
 * on another character. */
static void Apply_copies(Settings &settings, const char *option, const Option_reading &reading)
{
    if (*reading.rest != '\0')
        Abort_with(" Invalid high address bits %s\n", Shown_text(option).c_str());
    settings.copies_given = true;
    settings.copies = reading.value;
}

/* /Wfile: the wiring file, read once every option is known. Ends the run
 * when no name follows the W. */
static void Apply_wiring(Settings &settings, const char *, const Option_reading &reading)
{
    if (reading.form == 0)
        Abort_with(" Error - /W needs the name of a wiring file, as in /Wboard.txt\n");
    settings.wiring_name = reading.value;
}

/* /Nfile: the table whose declarations name the bits for /D, read once
 * every option is known. Ends the run when no name follows the N. */
static void Apply_names(Settings &settings, const char *, const Option_reading &reading)
{
    if (reading.form == 0)
        Abort_with(" Error - /N needs the name of a table file, as in /Nbanked.dat\n");
    settings.names_name = reading.value;
}

using Reading = const Option_reading &;
static void Apply_listing(Settings &settings, const char *, Reading) { settings.format = Format::listing; }
static void Apply_binary(Settings &settings, const char *, Reading) { settings.format = Format::binary; }
static void Apply_s_records(Settings &settings, const char *, Reading) { settings.format = Format::s_records; }
static void Apply_every_lane(Settings &settings, const char *, Reading) { settings.every_lane = true; }
static void Apply_check(Settings &settings, const char *, Reading) { settings.check = true; }
static void Apply_verify(Settings &settings, const char *, Reading) { settings.verify = true; }
static void Apply_decompile(Settings &settings, const char *, Reading) { settings.decompile = true; }
/* /Q is the console's, decided from its row before the banner. */
static void Apply_quiet(Settings &, const char *, Reading) {}
static void Apply_logic_view(Settings &settings, const char *, Reading) { settings.logic_view = true; }

static void Show_help(Settings &, const char *, Reading)
{
    Display_help_message();
    Terminate_program(0);
}

static void Show_compile_options(Settings &, const char *, Reading)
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
    void (*apply)(Settings &settings, const char *option, const Option_reading &reading);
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

/* ---- reading an option ------------------------------------------------------- */

/* How many characters at the start of text have the form of a value.
 * Hexadecimal digits are all the value, past two too: /FFFF is a fill
 * value too long, not /FFF and /F. */
static size_t Form_of(Value_syntax syntax, const char *text)
{
    switch (syntax) {
    case Value_syntax::none:
        return 0;
    case Value_syntax::decimal:
        return std::strspn(text, "0123456789");
    case Value_syntax::hex:
        return std::strspn(text, "0123456789ABCDEFabcdef");
    case Value_syntax::digit:
        return std::min<size_t>(1, std::strspn(text, "0123456789"));
    case Value_syntax::bits:
        return std::strspn(text, "01Xx");
    case Value_syntax::path:
        return std::strlen(text);
    }
    return 0;
}

/* Read the letters of an option (what follows its first character) and
 * the value after them against the table: the row of the longest spelling
 * they begin with (/LA before /L), in either case. */
static Option_reading Read_letters(const char *letters)
{
    Option_reading reading;
    size_t longest = 0;
    for (int row = 0; row < option_row_count; row++) {
        const size_t length = std::strlen(option_rows[row].spelling);
        if (length > longest && strncasecmp(letters, option_rows[row].spelling, length) == 0) {
            reading.row = row;
            longest = length;
        }
    }
    if (reading.row < 0)
        return reading;
    reading.value = letters + longest;
    reading.form = Form_of(option_rows[reading.row].value, reading.value);
    reading.rest = reading.value + reading.form;
    return reading;
}

/* Read an option against the table. */
static Option_reading Read_option(const char *option)
{
    return option[0] == '\0' ? Option_reading{} : Read_letters(option + 1);
}

/* Whether a row is the one spelt so. */
static bool Is_row(int row, const char *spelling)
{
    return row >= 0 && std::strcmp(option_rows[row].spelling, spelling) == 0;
}

/* Whether text holds the letters of an option anywhere: /S08xB and /S16kA
 * hold a B and an A, /S16x holds none. */
static bool Holds_letters_of_an_option(const char *text)
{
    for (const char *c = text; *c; c++)
        if (Read_letters(c).row >= 0)
            return true;
    return false;
}

/* Whether the letters of an option stand for one: an option's letters and
 * its value, then nothing or, after a value, another option's letters
 * (two written as one, as /LB and /S08B). A wiring file's name counts when
 * the file exists, or after "/" when it has no folder in it (no output is
 * likely to sit straight in the root folder): "/work/rom.hex" and
 * "-wide.hex" are names; /W alone is an option without its value. So does
 * /S and its digits after "/" with no folder in it, whatever follows them
 * (/S16x is /S16, /S08xB two options), where "-s16.txt" stays a name. A
 * fill value of more than two digits is not of the form: "/F100" is a
 * name. */
static bool Letters_read_as_option(const char *letters, bool after_slash)
{
    const Option_reading reading = Read_letters(letters);
    if (reading.row < 0)
        return false;
    switch (option_rows[reading.row].value) {
    case Value_syntax::none:
        return *reading.rest == '\0';
    case Value_syntax::path: {
        struct stat status {};
        return reading.form == 0 || (after_slash && std::strchr(reading.value, '/') == nullptr) ||
               (stat(reading.value, &status) == 0 && S_ISREG(status.st_mode));
    }
    case Value_syntax::hex:
        if (reading.form > 2)
            return false;
        break;
    case Value_syntax::decimal:
        if (after_slash && reading.form > 0 && std::strchr(reading.rest, '/') == nullptr)
            return true;
        break;
    default:
        break;
    }
    return *reading.rest == '\0' || Letters_read_as_option(reading.rest, false);
}

/* Whether a name has the form of an option, as when a file name was
 * forgotten: "/" or "-", then what reads as an option; or --help. */
bool Reads_as_option(const char *name)
{
    if (std::strcmp(name, "--help") == 0)
        return true;
    return (name[0] == '/' || name[0] == '-') && Letters_read_as_option(name + 1, name[0] == '/');
}

/* Whether an option's second character can be an option's letter. */
static bool Has_a_letter(const char *option)
{
    const char c = option[0] ? option[1] : '\0';
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '?' || c == '~';
}

/* Whether an option holds the start of a second one past its first
 * character: a "/", or a "-" before what may be an option's letter. */
static bool Holds_a_second_start(const char *option)
{
    for (const char *c = option + 1; *c; c++)
        if (*c == '/' || (*c == '-' && Has_a_letter(c)))
            return true;
    return false;
}

/* Whether an option as read is two written as one: a "/" past its first
 * character, or a "-" before a letter (-S08-B); anything after the
 * letters of an option that takes no value (/QB); or the letters of an
 * option right after the letters of one whose value is missing (/SB), or
 * anywhere after a value (/S08B, /F00Q, /H0X1B, /S08xB). Only /W's
 * and /N's value, a path, may hold them. /S16x stays /S16: an x is no
 * option's letter; and /FFFF is one fill value, too long: a B after
 * hexadecimal digits is one of them. */
static bool Holds_two_options(const char *option, const Option_reading &reading)
{
    const Value_syntax syntax = option_rows[reading.row].value;
    if (syntax == Value_syntax::path)
        return false;
    if (Holds_a_second_start(option))
        return true;
    if (syntax == Value_syntax::none)
        return *reading.rest != '\0';
    if (reading.form == 0)
        return Read_letters(reading.rest).row >= 0;
    return Holds_letters_of_an_option(reading.rest);
}

/* ---- applying an option -------------------------------------------------------- */

/* Apply one option; --help is /? spelt out. Ends the run on what is not
 * an option, on an illegal option or two written as one, and after /?
 * and /~. */
void Apply_option(Settings &settings, Options_given &given, const char *option)
{
    if (std::strcmp(option, "--help") == 0)
        Show_help(settings, option, Option_reading{});
    if (!Has_a_letter(option))
        Abort_with(" Error - '%s' is not an option: an option is '/' or '-' and a letter\n", Shown_text(option).c_str());
    const Option_reading reading = Read_option(option);
    if (reading.row < 0) {
        std::printf("Illegal Option!! %c\n", option[1]);
        Beep();
        Terminate_program(1);
    }
    if (Holds_two_options(option, reading))
        Abort_with(" Error - '%s' holds two options: write them apart\n", Shown_text(option).c_str());
    given.rows |= 1u << reading.row;
    option_rows[reading.row].apply(settings, option, reading);
}

/* Look at the options after the two names (or a lone argument) as their
 * rows read them, before anything is applied: /Q and /V for the console,
 * and /D with /LA for the first name. */
Early_options Scan_options(int argc, char *argv[])
{
    Early_options early;
    bool decompile = false, lanes = false;
    for (int i = argc > 2 ? 3 : 1; i < argc; i++) {
        const int row = Read_option(argv[i]).row;
        early.quiet |= Is_row(row, "Q");
        early.verify |= Is_row(row, "V");
        if (argc > 2) {
            decompile |= Is_row(row, "D");
            lanes |= Is_row(row, "LA");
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
