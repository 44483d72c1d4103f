/* Set-up: start-up and the banner, the command line and its options, the
 * help and build information, the PROM type table and menu, and the
 * questions for the file names with the opening of both files. */
#include "zorbel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

/* ---- globals ------------------------------------------------------------- */

std::string infile;
std::string outfile;
FILE *fname1 = nullptr;
FILE *fname2 = nullptr;
uint32_t rom_size = 0x7FF;
int16_t ascii_flag = 0;
int16_t binary_flag = 0;
int fill_value = -1;
int byte_lane = -1;
int16_t verify_flag = 0;
int16_t decompile_flag = 0;
int16_t quiet_flag = 0;
int16_t srec_flag = 0;
int16_t all_lanes_flag = 0;
FILE *lane_file[lanes_max] = {};
int lane_count = 0;

static bool option_given[256];  /* option letters given, in upper case */
static bool lanes_asked = false; /* the options hold /D and /LA: the first name is a pattern */

static bool Given(char letter)
{
    return option_given[static_cast<unsigned char>(letter)];
}

/* The menu offers the first seven; the larger ones are for /S only. */
const Prom_type prom_types[prom_type_count] = {
    {'1', 8, 0x3FF, "2708"},
    {'2', 16, 0x7FF, "2716"},  /* the default */
    {'3', 32, 0xFFF, "2732"},
    {'4', 64, 0x1FFF, "2764"},
    {'5', 128, 0x3FFF, "27128"},
    {'6', 256, 0x7FFF, "27256"},
    {'7', 512, 0xFFFF, "27512"},
    {0, 1024, 0x1FFFF, "27C010"},
    {0, 2048, 0x3FFFF, "27C020"},
    {0, 4096, 0x7FFFF, "27C040"},
    {0, 8192, 0xFFFFF, "27C080"},
};

static char title[48] = "\n\n\nZORBEL - $Revision:   1.4  $";
const char *msg[msg_count] = {
    title,
    "Creates .HEX files for State Machine PROMs or Mapping PROMs",
    " Type 'ZORBEL /?' at DOS prompt for command line options.\n",
};
const char revision[] = "$Revision:   1.53  $";

/* ---- start-up ------------------------------------------------------------ */

/* Set the start-up values and write the version into the title line. */
void Init()
{
    char *dollar = std::strchr(title, '$');
    const char *colon = std::strchr(revision, ':');
    float version = 0;
    if (dollar && colon && std::sscanf(colon + 1, " %f", &version) == 1)
        std::snprintf(dollar, sizeof title - static_cast<size_t>(dollar - title),
                      "Version %1.2f", static_cast<double>(version));
    error_count = 0;
    warning_count = 0;
    ascii_flag = 0;
    rom_size = 0x7FF;
}

/* The banner, unless /Q keeps the console for what went wrong. */
void Disp_copyright()
{
    if (!quiet_flag)
        Display_msg(0, 2);
}

/* What the console must know before the banner: /Q, and an image that
 * goes to standard output, whose console messages then go to the error
 * stream so that nothing but the image reaches it. Options count only
 * after the two names, as ever; under /V the second name is read, never
 * written. */
void Prepare_console(int argc, char *argv[])
{
    bool verifying = false;
    for (int i = argc > 2 ? 3 : 1; i < argc; i++) {
        const char letter = argv[i][0] ? argv[i][1] : '\0';
        if (letter == 'Q' || letter == 'q')
            quiet_flag = -1;
        if (letter == 'V' || letter == 'v')
            verifying = true;
    }
    if (argc > 2 && !verifying && Names_standard_output(argv[2]) && !Give_standard_output_to_image(argv[2])) {
        Report_system_error("\nError - standard output cannot take the image");
        Terminate_program(1);
    }
}

/* ---- command line -------------------------------------------------------- */

/* Apply one option; its letter is the second character, whatever the
 * first; --help is /? spelt out. Ends the run on an illegal option and
 * after /? and /~. */
static void Apply_option(const char *option)
{
    if (std::strcmp(option, "--help") == 0) {
        Display_help_message();
        Terminate_program(0);
    }
    char letter = option[0] ? option[1] : '\0';
    option_given[static_cast<unsigned char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter)] = true;
    switch (letter) {
    case '?':
        Display_help_message();
        Terminate_program(0);
    case 'A':
    case 'a':
        ascii_flag = -1;
        binary_flag = srec_flag = 0;
        break;
    case 'C':
    case 'c':
        check_flag = -1;
        break;
    case 'V':
    case 'v':
        verify_flag = -1;
        break;
    case 'D':
    case 'd':
        decompile_flag = -1;
        break;
    case 'B':
    case 'b':
        binary_flag = -1;
        ascii_flag = srec_flag = 0;
        break;
    case 'R':
    case 'r':
        srec_flag = -1;
        ascii_flag = binary_flag = 0;
        break;
    case 'H':
    case 'h':
        Get_copies(option);
        break;
    case 'W':
    case 'w':
        Get_wiring_name(option);
        break;
    case 'F':
    case 'f':
        Get_fill_value(option);
        break;
    case 'L':
    case 'l':
        Get_byte_lane(option);
        break;
    case 'Q':
    case 'q':
        quiet_flag = -1;
        break;
    case 'S':
    case 's':
        Get_rom_size(option);
        break;
    case '~':
        Display_compile_options();
        Terminate_program(0);
    default:
        std::printf("Illegal Option!! %c\n", letter);
        Beep();
        Terminate_program(1);
    }
}

/* Whether a second name has the exact form of an option, as when the
 * output name was forgotten: "/" or "-", then one of A B C D V Q R ? ~
 * alone, S and digits, F and up to two hexadecimal digits, L and one
 * digit or A, H and any of 0, 1 and X, or W and the name of an existing
 * file, in either case; or --help. */
static bool Reads_as_option(const char *name)
{
    if (std::strcmp(name, "--help") == 0)
        return true;
    if (name[0] != '/' && name[0] != '-')
        return false;
    const char *rest = name + 2;
    const size_t length = std::strlen(rest);
    switch (name[1]) {
    case 'A': case 'a': case 'B': case 'b': case 'C': case 'c':
    case 'D': case 'd': case 'V': case 'v': case 'Q': case 'q': case 'R': case 'r':
    case '?': case '~':
        return length == 0;
    case 'H': case 'h':
        return std::strspn(rest, "01Xx") == length;
    case 'W': case 'w': {
        /* A wiring file that exists, or after "/" one with no folder in
         * its name (no output is likely to sit straight in the root
         * folder): "/work/rom.hex" and "-wide.hex" are names. */
        struct stat status {};
        return length > 0 && ((name[0] == '/' && std::strchr(rest, '/') == nullptr) ||
                              (stat(rest, &status) == 0 && S_ISREG(status.st_mode)));
    }
    case 'S': case 's':
        return std::strspn(rest, "0123456789") == length;
    case 'F': case 'f':
        return length <= 2 && std::strspn(rest, "0123456789ABCDEFabcdef") == length;
    case 'L': case 'l':
        return length == 1 && ((rest[0] >= '0' && rest[0] <= '9') || rest[0] == 'A' || rest[0] == 'a');
    default:
        return false;
    }
}

static void Check_every_lane_options();

/* Whether a lone argument is a file name rather than an option: "-" for
 * standard input, one that holds a ".", or one that names an existing
 * file other than a directory (a lone "/" is an option without its
 * letter). */
static bool Reads_as_file_name(const char *argument)
{
    struct stat status {};
    return std::strcmp(argument, "-") == 0 || std::strchr(argument, '.') != nullptr ||
           (stat(argument, &status) == 0 && !S_ISDIR(status.st_mode));
}

/* Whether the options after the two names hold both /D and /LA, so that
 * the first name stands for the chip files of the lanes. */
static bool Options_ask_for_lanes(int argc, char *argv[])
{
    bool decompile = false, lanes = false;
    for (int i = 3; i < argc; i++) {
        const char *option = argv[i];
        if (option[0] == '\0')
            continue;
        decompile |= option[1] == 'D' || option[1] == 'd';
        lanes |= (option[1] == 'L' || option[1] == 'l') && (option[2] == 'A' || option[2] == 'a') &&
                 option[3] == '\0';
    }
    return decompile && lanes;
}

/* With /D /LA, open the chip file of each lane while one exists, the
 * first name with '#' as the lane's digit: lane 0, 1, up to 7. Ends the
 * run on a name without '#', on fewer than two chips (lane 0 among them),
 * on a chip file that exists but does not open, and on a chip file that
 * is the output. */
static void Open_lane_chip_files()
{
    if (infile.find('#') == std::string::npos) {
        std::printf(" Error - /LA needs a '#' in the file name for the lane number\n");
        Terminate_program(1);
    }
    for (int lane = 0; lane < lanes_max; lane++) {
        const std::string name = Lane_file_name(infile, lane);
        FILE *stream = std::fopen(name.c_str(), "r");
        if (!stream && errno == ENOENT) {
            /* The lanes follow one another: a chip past a missing one is
             * a lane lost. */
            struct stat status {};
            for (int later = lane + 1; lane > 0 && later < lanes_max; later++) {
                if (stat(Lane_file_name(infile, later).c_str(), &status) == 0) {
                    std::printf(" Error - '%s' is there, but not '%s': the lanes' chips must follow one another\n",
                                Lane_file_name(infile, later).c_str(), name.c_str());
                    Terminate_program(1);
                }
            }
            break;
        }
        if (!stream)
            Terminate_on_file_error(name);
        lane_file[lane_count++] = stream;
        if (Names_same_file(name, stream, outfile))
            Refuse_same_file();
    }
    if (lane_count < 2) {
        std::printf(" Error - /D /LA needs the chips of two or more lanes: '%s' and the next\n",
                    Lane_file_name(infile, 0).c_str());
        Terminate_program(1);
    }
    fname1 = lane_file[0];
}

/* Open the table named first on the command line, apply the options that
 * follow the two names, and only then open the output, so that a refused
 * command line never empties an existing file. A lone argument is an
 * option, unless it reads as a file name. Ends the run on a file that
 * does not open, on the output naming the input, on a refused option or
 * a lone file name, and after /? and /~. */
void Process_command_line(int argc, char *argv[])
{
    int first_option = 1;
    if (argc == 2 && std::strcmp(argv[1], "--help") != 0 && Reads_as_file_name(argv[1])) {
        std::printf("Error - two file names are needed before options\n");
        Terminate_program(1);
    }
    if (argc > 2 && Reads_as_option(argv[2])) {
        std::printf("\nError - '%s' reads as an option, not as the output file name\n", argv[2]);
        Terminate_program(1);
    }
    lanes_asked = argc > 2 && Options_ask_for_lanes(argc, argv);
    if (lanes_asked) {
        infile = argv[1];
        outfile = argv[2];
        first_option = 3;
    } else if (argc > 2) {
        infile = argv[1];
        /* "-": the table, or under /D the chip image, from standard input. */
        fname1 = infile == "-" ? stdin : std::fopen(infile.c_str(), "r");
        if (!fname1)
            Terminate_on_file_error(infile);
        outfile = argv[2];
        if (Names_same_file(infile, fname1, outfile))
            Refuse_same_file();
        first_option = 3;
    }

    for (int i = first_option; i < argc; i++)
        Apply_option(argv[i]);

    if (!fname1 && !lanes_asked) {
        std::printf("Error - two file names are needed before options\n");
        Terminate_program(1);
    }
    if (decompile_flag && (Given('A') || Given('C') || byte_lane >= 0 || Given('V') || Given('H'))) {
        std::printf(" Error - /D takes only /S, /B, /R, /F, /W, /LA and /Q\n");
        Terminate_program(1);
    }
    if (all_lanes_flag)
        Check_every_lane_options();
    if (lanes_asked)
        Open_lane_chip_files();
    if (!wiring_name.empty() && ascii_flag && !verify_flag) {
        std::printf(" Error - /W lays out the chip, and the listing of /A shows the table: not both\n");
        Terminate_program(1);
    }
    Read_wiring_file();
    if (Names_wiring_file(outfile))
        Refuse_same_file();
    if (all_lanes_flag && !decompile_flag) {
        /* The files of the lanes are opened once the table says how many
         * there are. */
        fname2 = nullptr;
        return;
    }
    if (verify_flag) {
        /* The second file is a read-back of the chip: never written. It
         * is a binary image with /B, as when compiling. */
        ascii_flag = 0;
        fname2 = outfile == "-" ? stdin : std::fopen(outfile.c_str(), "rb");
    } else {
        /* Under /D the first file is the chip image, the second the table. */
        fname2 = Create_output_file(outfile);
    }
    if (!fname2)
        Terminate_on_file_error(outfile);
}

/* The PROM type with this menu key or this /S code, or nullptr. */
const Prom_type *Find_prom_type(int menu_key, long code)
{
    for (const Prom_type &type : prom_types)
        if ((type.menu_key != 0 && type.menu_key == menu_key) || type.code == code)
            return &type;
    return nullptr;
}

/* Apply /Sxx: the decimal number after the first two characters, digits
 * only up to the first other character. Ends the run on an unknown size. */
void Get_rom_size(const char *argument)
{
    errno = 0;
    long code = std::strtol(argument + 2, nullptr, 10);
    const Prom_type *type = errno == ERANGE ? nullptr : Find_prom_type(-1, code);
    if (!type) {
        std::printf(" Invalid rom size %s\n", argument);
        Terminate_program(1);
    }
    rom_size = type->rom_size;
}

static bool Is_hex_digit(char c)
{
    return c != '\0' && std::strchr("0123456789ABCDEFabcdef", c);
}

/* Apply /Fxx: exactly two hexadecimal digits after the first two
 * characters. One is refused: /FF would fill with 0F where the erased
 * FF (/FFF) was meant. Ends the run on anything else. */
void Get_fill_value(const char *argument)
{
    const char *digits = argument + 2;
    size_t count = std::strlen(digits);
    if (count != 2 || !Is_hex_digit(digits[0]) || !Is_hex_digit(digits[1])) {
        std::printf(" Invalid fill value %s\n", argument);
        Terminate_program(1);
    }
    fill_value = static_cast<int>(std::strtoul(digits, nullptr, 16));
}

/* Apply /Ln: exactly one digit 0 to 7 after the first two characters, or
 * A for every lane. Ends the run on anything else. */
void Get_byte_lane(const char *argument)
{
    const char *digit = argument + 2;
    if ((digit[0] == 'A' || digit[0] == 'a') && digit[1] == '\0') {
        all_lanes_flag = -1;
        return;
    }
    if (digit[0] < '0' || digit[0] > '7' || digit[1] != '\0') {
        std::printf(" Invalid byte lane %s\n", argument);
        Terminate_program(1);
    }
    byte_lane = digit[0] - '0';
}

/* /LA stands for a file a lane: its name needs a "#" for the lane's
 * number (filename1 under /D, filename2 otherwise), and it goes with
 * neither the listing, one lane, nor a standard stream. Ends the run
 * otherwise. */
static void Check_every_lane_options()
{
    const std::string &name = decompile_flag ? infile : outfile;
    if (name.find('#') == std::string::npos) {
        std::printf(" Error - /LA needs a '#' in the file name for the lane number\n");
        Terminate_program(1);
    }
    if (ascii_flag || byte_lane >= 0 || infile == "-" || outfile == "-") {
        std::printf(" Error - /LA goes with neither /A, /L0 to /L7, nor '-'\n");
        Terminate_program(1);
    }
}

/* Apply /Hpp: the address bits above the table's, 0, 1 or X each. Ends the
 * run on another character. */
void Get_copies(const char *argument)
{
    const char *bits = argument + 2;
    if (std::strspn(bits, "01Xx") != std::strlen(bits)) {
        std::printf(" Invalid high address bits %s\n", argument);
        Terminate_program(1);
    }
    copies_flag = -1;
    copies_text = bits;
}

/* Apply /Wfile: the wiring file, read once every option is known. Ends the
 * run when no name follows the W. */
void Get_wiring_name(const char *argument)
{
    if (argument[2] == '\0') {
        std::printf(" Error - /W needs the name of a wiring file, as in /Wboard.txt\n");
        Terminate_program(1);
    }
    wiring_name = argument + 2;
}

void Display_help_message()
{
    std::printf("usage: ZORBEL filename1 filename2 [Options]\n");
    std::printf("filename1 - the input file name\n");
    std::printf("filename2 - the output file name\n");
    std::printf("Options:\n");
    std::printf("         /A - outputs file as expanded ASCII file\n");
    std::printf("         /B - outputs file as binary image of the whole PROM\n");
    std::printf("         /R - outputs file as S-records\n");
    std::printf("         /Sxx - target ROM type (or equivalent size)\n");
    std::printf("         where xx = 08 for 2708  128 for 27128\n");
    std::printf("                    16 for 2716  256 for 27256\n");
    std::printf("                    32 for 2732  512 for 27512\n");
    std::printf("                    64 for 2764  (default = 2716)\n");
    std::printf("                  1024 for 27C010  4096 for 27C040\n");
    std::printf("                  2048 for 27C020  8192 for 27C080\n");
    std::printf("         /Fxx - fills unassigned addresses with hex value xx (default = 00)\n");
    std::printf("         /Ln - writes byte n of each data value (default = 0, the low byte)\n");
    std::printf("         /LA - writes every byte lane, a '#' in filename2 standing for its number\n");
    std::printf("         /Wfile - writes the chip as the board's wiring file says\n");
    std::printf("         /Hpp - gives the address bits above the table's: 0, 1 or X for copies\n");
    std::printf("         /C - checks that every line reads as it looks\n");
    std::printf("         /V - verifies filename2, read back from a PROM, against the table\n");
    std::printf("         /D - writes filename2, a table that compiles to the chip image filename1\n");
    std::printf("         /Q - prints only errors and warnings\n");
    std::printf("         /? - displays this help message\n");
}

void Display_compile_options()
{
    std::printf("\nCompile Options:\n");
    std::printf("$Revision:   1.53  $\n$Date:   06 Jan 1989 15:18:14  $\n");
}

/* ---- PROM type menu ------------------------------------------------------ */

/* Ask for the PROM type until a menu key 1 to 7 is pressed; sets rom_size.
 * Ends the run when standard input ends first. */
void Select_rom_size()
{
    for (;;) {
        std::printf("\n\nSelect the Target ROM type (or equivalent size)\n");
        std::printf("1. 2708  5. 27128\n");
        std::printf("2. 2716  6. 27256\n");
        std::printf("3. 2732  7. 27512\n");
        std::printf("4. 2764\n");
        std::printf("  Enter Selection?");
        int key = inkey();
        if (key == EOF) {
            std::printf("\nError - standard input ended before an answer was given\n");
            Terminate_program(1);
        }
        std::printf("%c\n\n", key);
        const Prom_type *type = key < 256 ? Find_prom_type(key, -1) : nullptr;
        if (type) {
            rom_size = type->rom_size;
            return;
        }
        Beep();
    }
}

/* Print banner lines first through last, each with a line end. */
void Display_msg(int first, int last)
{
    for (int i = first; i <= last && i < msg_count; i++)
        std::printf("%s\n", msg[i]);
}

/* ---- file-name questions ------------------------------------------------- */

/* Ask for one file name: one word, upper-cased, with the default extension
 * added when it holds no ".". Ends the run when standard input ends. */
void Get_filename(const char *prompt, std::string &buffer, const char *extension)
{
    std::printf("%s [%s] :", prompt, extension);
    if (!Read_word(buffer)) {
        std::printf("\nError - standard input ended before an answer was given\n");
        Terminate_program(1);
    }
    for (char &c : buffer)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (buffer.find('.') == std::string::npos)
        buffer += extension;
}

/* Ask for the table file until it opens. */
void Open_input_file()
{
    for (;;) {
        Get_filename("\nEnter INPUT filename", infile, ".DAT");
        Find_name_as_dos_did(infile);
        fname1 = std::fopen(infile.c_str(), "r");
        if (fname1)
            return;
        std::printf("\n\nError on file '%s' !!! Try again\n", infile.c_str());
        Report_system_error("");
    }
}

/* Ask for the output file until one opens that is not the table file. */
void Open_output_file()
{
    for (;;) {
        Get_filename("\n\nEnter OUTPUT filename", outfile, ".HEX");
        Find_name_as_dos_did(outfile);
        if (Names_same_file(infile, fname1, outfile)) {
            std::printf("\nError !  - Input and output filenames are the same !!\n");
            continue;
        }
        fname2 = Create_output_file(outfile);
        if (fname2)
            return;
        std::printf("\n\nError on file '%s' !!! Try again\n", outfile.c_str());
        Report_system_error("");
    }
}
