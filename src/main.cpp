/* zorbel - compiles the contents of a 27-series PROM from a truth table.
 *
 * Program control and the table compiler: start-up, the command line,
 * error counting and the one way out, the table reader, the PROM image
 * and the expansion of address patterns. */
#include "zorbel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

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

/* The menu offers the first seven; the larger ones are for /S only. */
const Prom_type prom_types[prom_type_count] = {
    {'1', 8, 0x3FF},       /* 2708 */
    {'2', 16, 0x7FF},      /* 2716, the default */
    {'3', 32, 0xFFF},      /* 2732 */
    {'4', 64, 0x1FFF},     /* 2764 */
    {'5', 128, 0x3FFF},    /* 27128 */
    {'6', 256, 0x7FFF},    /* 27256 */
    {'7', 512, 0xFFFF},    /* 27512 */
    {0, 1024, 0x1FFFF},    /* 27C010 */
    {0, 2048, 0x3FFFF},    /* 27C020 */
    {0, 4096, 0x7FFFF},    /* 27C040 */
    {0, 8192, 0xFFFFF},    /* 27C080 */
};

uint32_t *rom = nullptr;
uint8_t *free_addr = nullptr;
uint16_t *block_free = nullptr;
uint32_t free_count = 0;
int32_t *addr_line = nullptr;
uint8_t *chip = nullptr;
uint8_t *chip_holds = nullptr;

char first_data_line[line_max + 1];
char new_buffer[line_max + 1];
char input[field_max + 1];
char output[field_max + 1];
int16_t addr_bits = 0;
uint32_t output_data = 0;
int32_t line_number = 0;
int line_length = 0;
int template_colon = -1;
int template_end = 0;
bool line_all_binary = false;
uint32_t DATA = 0;
uint32_t mask = 0;

int16_t check_flag = 0;

int16_t error_count = 0;
int16_t warning_count = 0;

static char title[48] = "\n\n\nZORBEL - $Revision:   1.4  $";
const char *msg[msg_count] = {
    title,
    "Creates .HEX files for State Machine PROMs or Mapping PROMs",
    " Type 'ZORBEL /?' at DOS prompt for command line options.\n",
};
const char revision[] = "$Revision:   1.53  $";

constexpr int error_limit = 9;     /* errors tolerated; one more ends the run */
constexpr int warning_limit = 10;  /* unassigned-address warnings printed */
constexpr int address_bits_max = 20;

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

void Disp_copyright()
{
    Display_msg(0, 2);
}

/* ---- command line -------------------------------------------------------- */

/* Apply one option; its letter is the second character, whatever the
 * first. Ends the run on an illegal option and after /? and /~. */
static void Apply_option(const char *option)
{
    char letter = option[0] ? option[1] : '\0';
    switch (letter) {
    case '?':
        Display_help_message();
        Terminate_program(0);
    case 'A':
    case 'a':
        ascii_flag = -1;
        binary_flag = 0;
        break;
    case 'C':
    case 'c':
        check_flag = -1;
        break;
    case 'V':
    case 'v':
        verify_flag = -1;
        break;
    case 'B':
    case 'b':
        binary_flag = -1;
        ascii_flag = 0;
        break;
    case 'F':
    case 'f':
        Get_fill_value(option);
        break;
    case 'L':
    case 'l':
        Get_byte_lane(option);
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

/* Open the table named first on the command line, apply the options that
 * follow the two names, and only then open the output, so that a refused
 * command line never empties an existing file. A lone argument is an
 * option. Ends the run on a file that does not open, on the output naming
 * the input, on a refused option and after /? and /~. */
void Process_command_line(int argc, char *argv[])
{
    int first_option = 1;
    if (argc > 2) {
        infile = argv[1];
        fname1 = std::fopen(infile.c_str(), "r");
        if (!fname1) {
            std::printf("\n\n Error on file '%s' \n", infile.c_str());
            Report_system_error("");
            Terminate_program(1);
        }
        outfile = argv[2];
        if (Names_same_file(infile, fname1, outfile)) {
            std::printf("\nError !  - Input and output filenames are the same !!\n");
            Terminate_program(1);
        }
        first_option = 3;
    }

    for (int i = first_option; i < argc; i++)
        Apply_option(argv[i]);

    if (!fname1) {
        std::printf("Error - two file names are needed before options\n");
        Terminate_program(1);
    }
    if (verify_flag) {
        /* The second file is a read-back of the chip: never written. */
        ascii_flag = binary_flag = 0;
        fname2 = std::fopen(outfile.c_str(), "rb");
    } else {
        fname2 = Create_output_file(outfile, binary_flag != 0);
    }
    if (!fname2) {
        std::printf("\n\n Error on file '%s' \n", outfile.c_str());
        Report_system_error("");
        Terminate_program(1);
    }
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
        std::printf(" Invalid rom size %s", argument);
        Terminate_program(1);
    }
    rom_size = type->rom_size;
}

static bool Is_hex_digit(char c)
{
    return c != '\0' && std::strchr("0123456789ABCDEFabcdef", c);
}

/* Apply /Fxx: exactly one or two hexadecimal digits after the first two
 * characters. Ends the run on anything else. */
void Get_fill_value(const char *argument)
{
    const char *digits = argument + 2;
    size_t count = std::strlen(digits);
    if (count < 1 || count > 2 || !Is_hex_digit(digits[0]) || (count == 2 && !Is_hex_digit(digits[1]))) {
        std::printf(" Invalid fill value %s\n", argument);
        Terminate_program(1);
    }
    fill_value = static_cast<int>(std::strtoul(digits, nullptr, 16));
}

/* Apply /Ln: exactly one digit 0 to 3 after the first two characters.
 * Ends the run on anything else. */
void Get_byte_lane(const char *argument)
{
    const char *digit = argument + 2;
    if (digit[0] < '0' || digit[0] > '3' || digit[1] != '\0') {
        std::printf(" Invalid byte lane %s\n", argument);
        Terminate_program(1);
    }
    byte_lane = digit[0] - '0';
}

void Display_help_message()
{
    std::printf("usage: ZORBEL filename1 filename2 [Options]\n");
    std::printf("filename1 - the input file name\n");
    std::printf("filename2 - the output file name\n");
    std::printf("Options:\n");
    std::printf("         /A - outputs file as expanded ASCII file\n");
    std::printf("         /B - outputs file as binary image of the whole PROM\n");
    std::printf("         /Sxx - target ROM type (or equivalent size)\n");
    std::printf("         where xx = 08 for 2708  128 for 27128\n");
    std::printf("                    16 for 2716  256 for 27256\n");
    std::printf("                    32 for 2732  512 for 27512\n");
    std::printf("                    64 for 2764  (default = 2716)\n");
    std::printf("                  1024 for 27C010  4096 for 27C040\n");
    std::printf("                  2048 for 27C020  8192 for 27C080\n");
    std::printf("         /Fxx - fills unassigned addresses with hex value xx (default = 00)\n");
    std::printf("         /Ln - writes byte n of each data value (default = 0, the low byte)\n");
    std::printf("         /C - checks that every line reads as it looks\n");
    std::printf("         /V - verifies filename2, read back from a PROM, against the table\n");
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

/* ---- errors and the way out ---------------------------------------------- */

/* Count one error of the table; the tenth ends the run. */
void Inc_error_count()
{
    error_count++;
    if (error_count > error_limit) {
        std::printf("\n Error limit exceeded. > %d errors\n", error_count);
        Beep();
        Terminate_program(1);
    }
}

/* The one way to end a run early. Ending the process flushes and closes
 * the streams, so what was written to the output file stays there. */
void Terminate_program(int status)
{
    if (status > 0) {
        std::printf("PROGRAM ABORTED\n");
        Beep();
    }
    Free_allocated_mem();
    std::exit(status);
}

void Free_allocated_mem()
{
    delete[] rom;
    delete[] free_addr;
    delete[] block_free;
    delete[] addr_line;
    delete[] chip;
    delete[] chip_holds;
    rom = nullptr;
    free_addr = nullptr;
    block_free = nullptr;
    addr_line = nullptr;
    chip = chip_holds = nullptr;
}

/* ---- table reader -------------------------------------------------------- */

/* How each character stands in a line: a pattern character, a space, a
 * colon, or any other. The first character of a data line is a pattern
 * character or a space. */
enum Shape : uint8_t { shape_other, shape_pattern, shape_space, shape_colon };

struct Shapes {
    uint8_t of[256];
};

constexpr Shapes Make_shapes()
{
    Shapes table{};
    for (char c : {'0', '1', 'X', 'E'})
        table.of[static_cast<unsigned char>(c)] = shape_pattern;
    table.of[static_cast<unsigned char>(' ')] = shape_space;
    table.of[static_cast<unsigned char>(':')] = shape_colon;
    return table;
}

constexpr Shapes shape_of = Make_shapes();

static uint64_t Eight_chars(const char *text);

/* Echo a data line of buffer (line_max + 1 characters) to the listing.
 * Returns true when text went out to the stream. */
static bool Echo_data_line(const char *buffer, int length)
{
    /* A piece of a long line has no line end to write. */
    if (buffer[length - 1] != '\n')
        return Write_text(fname2, buffer, static_cast<size_t>(length));
    /* Copied a word at a time, as the reader stored the line: copying it
     * in other pieces, over two of its stores at once, stalled the
     * processor. Whole words stay within the buffer and the room. */
    static_assert(line_max % 8 == 0 && line_max + 8 <= text_room_max, "words of a line fit");
    char *room = Text_room(fname2);
    for (int word = 0; word < line_max / 8 && 8 * word < length - 1; word++) {
        const uint64_t chars = Eight_chars(buffer + 8 * word);
        std::memcpy(room + 8 * word, &chars, 8);
    }
    room[length - 1] = '\r';
    room[length] = '\n';
    return Text_put(static_cast<size_t>(length) + 1);
}

/* Read physical lines into buffer (line_max + 1 characters) until it holds
 * a data line, echoing it to the listing when one is written. Returns -1
 * with the line in buffer, or 0 at a "$" line or the end of the file. */
int16_t Read_next_data_line(char *buffer)
{
    for (;;) {
        int length = Read_text_line(fname1, buffer, line_max);
        if (length < 0) {
            Report_system_error("\nError reading input file");
            Terminate_program(1);
        }
        if (length == 0)
            return 0;
        line_number++;
        line_length = length;

        if (buffer[0] == '$')
            return 0;
        bool data_line = buffer[0] == ' ' || shape_of.of[static_cast<unsigned char>(buffer[0])] == shape_pattern;
        if (check_flag)
            Check_physical_line(buffer, length, !data_line);
        if (data_line) {
            /* The stream itself is written only when a block goes out. */
            if (ascii_flag && Echo_data_line(buffer, length))
                Check_for_file_write_error(fname2);
            return -1;
        }
    }
}

/* ---- binary digits eight at a time ---------------------------------------- */

/* Tables are mostly 0 and 1, and building DATA and mask one character at
 * a time was a quarter of a full table's instructions. Eight characters
 * are loaded as one 64-bit word (the first character in its lowest
 * byte), checked together, and their low bits gathered into a byte with
 * one multiplication. */
static uint64_t Eight_chars(const char *text)
{
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

constexpr uint64_t every_byte = 0x0101010101010101u;

/* True when each byte of word is "0" or "1" (30h or 31h). */
static bool All_binary_digits(uint64_t word)
{
    return ((word ^ 0x30 * every_byte) & 0xFE * every_byte) == 0;
}

/* The eight binary digits of word as a number, the first the most
 * significant: bit 8i of the word lands on bit 63 - i of the product. */
static uint32_t Value_of_digits(uint64_t word)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<uint32_t>(((word & every_byte) * 0x8040201008040201u) >> 56);
#else
    uint32_t value = 0;
    unsigned char bytes[8];
    std::memcpy(bytes, &word, sizeof bytes);
    for (unsigned char byte : bytes)
        value = value << 1 | (byte & 1u);
    return value;
#endif
}

constexpr uint64_t high_bits = 0x80 * every_byte;

/* The high bit of each byte of word that is zero, every other bit clear.
 * Exact: no carry runs from one byte into the next. */
static uint64_t Zero_bytes(uint64_t word)
{
    constexpr uint64_t low_bits = 0x7F * every_byte;
    return ~(((word & low_bits) + low_bits) | word) & high_bits;
}

/* The high bits of the bytes of word that are "0" or "1", "X", and "E". */
static uint64_t Binary_digit_bytes(uint64_t word)
{
    return Zero_bytes((word ^ 0x30 * every_byte) & 0xFE * every_byte);
}

static uint64_t Pattern_char_bytes(uint64_t word)
{
    return Binary_digit_bytes(word) | Zero_bytes(word ^ 'X' * every_byte) |
           Zero_bytes(word ^ 'E' * every_byte);
}

/* The high bits of eight bytes gathered as a number, the first byte's the
 * most significant. */
static uint32_t Gather_high_bits(uint64_t flags)
{
    return Value_of_digits(flags >> 7);
}

/* Data value of the first count characters of a data field: its leading
 * run of 0 and 1, read as a binary number of which the last 32 digits
 * count. Nothing past them is read: loading a word over the NUL just put
 * after a field stalled the processor, a twentieth of a full table's
 * time. */
static uint32_t Data_value(const char *field, int count)
{
    uint32_t value = 0;
    int at = 0;
    for (; at + 8 <= count && All_binary_digits(Eight_chars(field + at)); at += 8)
        value = value << 8 | Value_of_digits(Eight_chars(field + at));
    for (; at < count && (field[at] == '0' || field[at] == '1'); at++)
        value = value << 1 | static_cast<uint32_t>(field[at] - '0');
    return value;
}

/* How the field parsers see each character of a data line. */
enum Char_class : uint8_t {
    other,      /* first line: invalid; later lines: ignored */
    field_end,  /* "#", the line feed, or the end of the stored text */
    blank,      /* separator, or on a later line maybe a ditto mark */
    bit,        /* "0", "1" or "X" */
    else_bit,   /* "E": later lines only */
    colon,      /* ends the address field */
};

struct Char_classes {
    uint8_t of[256];
};

constexpr Char_classes Make_char_classes()
{
    Char_classes table{};
    table.of[static_cast<unsigned char>('#')] = field_end;
    table.of[static_cast<unsigned char>('\n')] = field_end;
    table.of[0] = field_end;
    table.of[static_cast<unsigned char>(' ')] = blank;
    table.of[static_cast<unsigned char>('0')] = bit;
    table.of[static_cast<unsigned char>('1')] = bit;
    table.of[static_cast<unsigned char>('X')] = bit;
    table.of[static_cast<unsigned char>('E')] = else_bit;
    table.of[static_cast<unsigned char>(':')] = colon;
    return table;
}

constexpr Char_classes char_class = Make_char_classes();

static Char_class Class_of(char c)
{
    return static_cast<Char_class>(char_class.of[static_cast<unsigned char>(c)]);
}

/* Store c at position *at of a field and step on; characters past the
 * field's room are dropped. */
static void Store_field_char(char *field, int *at, char c)
{
    if (*at < field_max)
        field[(*at)++] = c;
}

/* Step over one position of a field without writing it (a ditto mark). */
static void Skip_field_char(int *at)
{
    if (*at < field_max)
        (*at)++;
}

/* ---- lines in the first line's columns ------------------------------------ */

/* Most later lines are written exactly in the columns of the first data
 * line: pattern characters under its pattern characters, spaces under its
 * spaces, the colon under its colon, and the line's fields ending where
 * the first line's do. Such a line has no ditto mark and nothing to skip:
 * its fields are simply the characters in the first line's pattern
 * columns, so they are copied from there instead of walked column by
 * column, and the line needs no blank-line test (it holds a pattern
 * character before any "#"). With the digits taken eight at a time, this
 * took a full 27512 table from 80 to 37 million instructions. Any other
 * line takes the walk of Parse_later_line. */

constexpr int shape_words = (line_max + 7) / 8;
static uint64_t shape_chars[shape_words];    /* its spaces and colon, and "0" in its pattern columns */
static uint64_t shape_bits[shape_words];     /* the bits of each byte a later line must match */
static uint64_t fixed_bytes[shape_words];    /* all the bits of its space and colon columns */
static uint64_t pattern_highs[shape_words];  /* the high bit of its pattern columns */
static uint8_t address_columns[field_max];   /* columns of its address characters */
static uint8_t data_columns[field_max];      /* columns of its data characters */
static int address_count = 0, data_count = 0;
static bool address_in_a_row = false;        /* its address characters stand side by side */
static bool data_in_a_row = false;           /* and so do its data characters */
static bool shape_usable = false;            /* later lines may be read in its columns */
static int shape_word_count = 0;             /* words of eight columns up to template_end */

/* Learn where the first data line's colon and end stand, and its columns.
 * A first line with a character the walk would not take, no colon or two,
 * no address character, or no end within its buffer, leaves every later
 * line to the walk. */
static void Learn_template_shape()
{
    template_colon = -1;
    int end = 0;
    for (; first_data_line[end] != '\0' && first_data_line[end] != '#' && first_data_line[end] != '\n'; end++)
        if (first_data_line[end] == ':' && template_colon < 0)
            template_colon = end;
    template_end = end;

    int colons = 0, *count = &address_count;
    uint8_t *columns = address_columns;
    address_count = data_count = 0;
    shape_usable = false;
    for (int word = 0; word < shape_words; word++)
        shape_chars[word] = shape_bits[word] = fixed_bytes[word] = pattern_highs[word] = 0;
    if (first_data_line[end] == '\0')
        return;
    for (int column = 0; column < end; column++) {
        char c = first_data_line[column];
        uint8_t shape = shape_of.of[static_cast<unsigned char>(c)];
        if (shape == shape_other || c == 'E')
            return;
        /* A pattern column matches "0" but for its lowest bit: "0" or "1". */
        const unsigned byte = 8 * static_cast<unsigned>(column % 8);
        const uint64_t expect = shape == shape_pattern ? '0' : static_cast<unsigned char>(c);
        shape_chars[column / 8] |= expect << byte;
        shape_bits[column / 8] |= uint64_t{shape == shape_pattern ? 0xFEu : 0xFFu} << byte;
        if (shape == shape_pattern)
            pattern_highs[column / 8] |= uint64_t{0x80} << byte;
        else
            fixed_bytes[column / 8] |= uint64_t{0xFF} << byte;
        if (shape == shape_colon) {
            colons++;
            count = &data_count;
            columns = data_columns;
        } else if (shape == shape_pattern && *count < field_max) {
            columns[(*count)++] = static_cast<uint8_t>(column);
        }
    }
    if (colons != 1 || address_count == 0)
        return;
    shape_usable = true;
    shape_word_count = (end + 7) / 8;
    address_in_a_row = address_columns[address_count - 1] - address_columns[0] == address_count - 1;
    data_in_a_row = data_count > 0 && data_columns[data_count - 1] - data_columns[0] == data_count - 1;
}

/* Copy the characters of new_buffer in these columns into a field. */
static inline void Copy_columns(char *field, const uint8_t *columns, int count, bool in_a_row)
{
    if (in_a_row) {
        /* Eight characters at a time: a call of memcpy for a field cost
         * more than the copy. A field has at most four words of them. */
        const char *from = new_buffer + columns[0];
        int at = 0;
        for (int word = 0; word < field_max / 8 && at + 8 <= count; word++, at += 8) {
            const uint64_t chars = Eight_chars(from + at);
            std::memcpy(field + at, &chars, 8);
        }
        for (; at < count; at++)
            field[at] = from[at];
    } else {
        for (int i = 0; i < count; i++)
            field[i] = new_buffer[columns[i]];
    }
    field[count] = '\0';
}

/* Read new_buffer into input and output when it is in the first line's
 * columns; false, with nothing changed, when it is not. */
static bool Read_in_template_columns(int length)
{
    line_all_binary = false;
    if (!shape_usable || length <= template_end ||
        (new_buffer[template_end] != '#' && new_buffer[template_end] != '\n'))
        return false;
    /* Eight columns at a time: the first line's spaces and colon, and 0 or
     * 1 under its pattern characters; a line with an X or an E takes a
     * second look that allows them. Bytes past template_end are masked
     * out; they lie within new_buffer. */
    uint64_t differ = 0;
    for (int word = 0; word < shape_word_count; word++)
        differ |= (Eight_chars(new_buffer + 8 * word) ^ shape_chars[word]) & shape_bits[word];
    if (differ != 0) {
        /* The spaces and the colon where the first line has them, and any
         * of 0, 1, X and E in its pattern columns. */
        for (int word = 0; word < shape_word_count; word++) {
            const uint64_t chars = Eight_chars(new_buffer + 8 * word);
            if (((chars ^ shape_chars[word]) & fixed_bytes[word]) != 0 ||
                (~Pattern_char_bytes(chars) & pattern_highs[word]) != 0)
                return false;
        }
    }
    Copy_columns(input, address_columns, address_count, address_in_a_row);
    Copy_columns(output, data_columns, data_count, data_in_a_row);
    line_all_binary = differ == 0;
    return true;
}

/* ---- the table, line by line ------------------------------------------------ */

/* Read the first data line, the column template, and parse it. Ends the
 * run when the table holds no complete data line. */
void Read_first_data_line()
{
    Begin_text_input(fname1, true);
    if (!Read_next_data_line(first_data_line)) {
        std::printf("Error - no data lines in input file\n");
        Terminate_program(1);
    }
    /* Comment lines read before it may have left characters past its end;
     * those columns count as non-blank for the ditto rule. */
    size_t length = std::strlen(first_data_line);
    std::memset(first_data_line + length, 0, sizeof first_data_line - length);
    Det_start_addr();
    Learn_template_shape();
    output_data = Data_value(output, static_cast<int>(std::strlen(output)));
    if (check_flag)
        Check_first_data_line();
}

/* Parse the first data line into input, output and addr_bits. Spaces may
 * stand anywhere on it; any character but 0, 1 and X is counted as an
 * error and passed over. */
void Det_start_addr()
{
    char *field = input;
    int at = 0;
    for (int column = 0; column < line_max; column++) {
        char c = first_data_line[column];
        switch (Class_of(c)) {
        case field_end:
            field[at] = '\0';
            return;
        case blank:
            break;
        case bit:
            Store_field_char(field, &at, c);
            break;
        case colon:
            field[at] = '\0';
            addr_bits = static_cast<int16_t>(at);
            field = output;
            at = 0;
            break;
        case else_bit:
        case other: {
            /* The code is shown as a signed char widened to 16 bits. */
            unsigned code = static_cast<uint16_t>(static_cast<signed char>(c));
            std::printf("Error - invalid char %c(%2.2Xh)\n%s", c, code, first_data_line);
            Inc_error_count();
            break;
        }
        }
    }
    field[at] = '\0';
}

/* Parse new_buffer into input and output against the column template. */
static void Parse_later_line()
{
    char *field = input;
    int at = 0;
    for (int column = 0; column < line_max; column++) {
        char c = new_buffer[column];
        switch (Class_of(c)) {
        case field_end:
            field[at] = '\0';
            return;
        case blank:
            /* A space under a non-blank column of the template is a ditto
             * mark: the position keeps the previous line's character. */
            if (first_data_line[column] != ' ')
                Skip_field_char(&at);
            break;
        case bit:
        case else_bit:
            Store_field_char(field, &at, c);
            break;
        case colon:
            field[at] = '\0';
            field = output;
            at = 0;
            break;
        case other:
            break;
        }
    }
    field[at] = '\0';
}

/* Read the next later data line into new_buffer and parse it against the
 * column template. Returns -1 when a line was read, 0 at the end. */
int16_t Read_input_line()
{
    if (!Read_next_data_line(new_buffer))
        return 0;

    bool in_columns = Read_in_template_columns(line_length);
    if (!in_columns) {
        const char *first = std::strpbrk(new_buffer, "#01EX");
        if (!first || *first == '#') {
            std::printf(" Error at line #%d  -- %s -- Blank lines NOT allowed!\n",
                        line_number, input);
            std::printf("%s", new_buffer);
            Inc_error_count();
        }
        Parse_later_line();
    }
    /* A line in the first line's columns has data_count characters of
     * data. */
    output_data = Data_value(output, in_columns ? data_count : static_cast<int>(std::strlen(output)));
    if (check_flag)
        Check_later_data_line(line_length, in_columns);
    return -1;
}

/* After a write to the listing: end the run if the stream failed. */
void Check_for_file_write_error(FILE *stream)
{
    if (std::ferror(stream)) {
        Report_system_error("\nError Writing output file");
        Terminate_program(1);
    }
}

/* ---- PROM image ---------------------------------------------------------- */

/* Allocate the image for rom_size, every cell 0 and every address free,
 * with the line of each address for /C and /V and room for the chip read
 * back for /V. */
void Init_arrays()
{
    size_t cells = static_cast<size_t>(rom_size) + 1;
    rom = new (std::nothrow) uint32_t[cells]();
    free_addr = new (std::nothrow) uint8_t[cells]();
    const size_t blocks = cells >> block_bits;
    block_free = new (std::nothrow) uint16_t[blocks];
    if (block_free)
        for (size_t block = 0; block < blocks; block++)
            block_free[block] = 1u << block_bits;
    free_count = static_cast<uint32_t>(cells);
    if (check_flag || verify_flag)
        addr_line = new (std::nothrow) int32_t[cells]();
    if (verify_flag) {
        chip = new (std::nothrow) uint8_t[cells]();
        chip_holds = new (std::nothrow) uint8_t[cells]();
    }
    if (!rom || !free_addr || !block_free || ((check_flag || verify_flag) && !addr_line) ||
        (verify_flag && (!chip || !chip_holds))) {
        std::printf(" Error -Insufficient Memory available\n");
        std::printf("Try removing programs from your AUTOEXEC.BAT to free up memory\n");
        Terminate_program(1);
    }
}

/* Convert the whole table into the image. */
void Convert_data()
{
    Read_first_data_line();
    Generate_data_and_mask();
    Check_for_prom_too_small();
    Generate_explict_addrs();
    while (Read_input_line()) {
        Generate_data_and_mask();
        /* A line of only 0 and 1 has no E to look for. */
        if (!line_all_binary && std::strchr(input, 'E'))
            Generate_else_addrs();
        else
            Generate_explict_addrs();
    }
}

/* ---- pattern expansion --------------------------------------------------- */

/* What one character of an address pattern adds to DATA and mask, in one
 * byte: the bit for DATA, the bit for mask, and whether it is a pattern
 * character at all. A table rather than tests: the bits of real tables
 * are random, and branches on them are mostly mispredicted. */
enum : uint8_t { adds_data = 1, adds_fixed = 2, is_pattern = 4 };

struct Pattern_bits {
    uint8_t of[256];
};

constexpr Pattern_bits Make_pattern_bits()
{
    Pattern_bits table{};
    table.of[static_cast<unsigned char>('0')] = is_pattern | adds_fixed;
    table.of[static_cast<unsigned char>('1')] = is_pattern | adds_fixed | adds_data;
    table.of[static_cast<unsigned char>('E')] = is_pattern;
    table.of[static_cast<unsigned char>('X')] = is_pattern;
    return table;
}

constexpr Pattern_bits pattern_bits = Make_pattern_bits();

/* Report each position of the first width of input that holds no pattern
 * character, counted as an error, and build DATA and mask without them. */
static void Build_around_illegal_chars(int width)
{
    uint32_t data = 0, fixed = 0xFFFFFFFFu;
    for (int i = 0; i < width; i++) {
        unsigned bit = pattern_bits.of[static_cast<unsigned char>(input[i])];
        if (!(bit & is_pattern)) {
            std::printf(" Error - Illegal data character '%c' \n%s", input[i], new_buffer);
            Inc_error_count();
            continue;
        }
        data = data << 1 | (bit & adds_data);
        fixed = fixed << 1 | (bit & adds_fixed) >> 1;
    }
    DATA = data;
    mask = fixed & rom_size;
}

/* Build DATA and mask from the first addr_bits positions of input, the
 * leftmost the most significant bit. A position that holds no pattern
 * character is counted as an error and adds no bit. */
void Generate_data_and_mask()
{
    const int width = addr_bits < field_max + 1 ? addr_bits : field_max + 1;
    uint32_t data = 0, fixed = 0xFFFFFFFFu;
    unsigned all_pattern = is_pattern;
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const uint64_t chars = Eight_chars(input + i);
        if (All_binary_digits(chars)) {
            data = data << 8 | Value_of_digits(chars);
            fixed = fixed << 8 | 0xFF;
            continue;
        }
        /* X and E too: a 1 adds to DATA, a 0 or 1 to mask. A character that
         * is no pattern character is left to the walk below. */
        const uint64_t digits = Binary_digit_bytes(chars);
        if (Pattern_char_bytes(chars) != high_bits)
            break;
        data = data << 8 | Gather_high_bits(digits & chars << 7);
        fixed = fixed << 8 | Gather_high_bits(digits);
    }
    for (; i < width; i++) {
        unsigned bit = pattern_bits.of[static_cast<unsigned char>(input[i])];
        data = data << 1 | (bit & adds_data);
        fixed = fixed << 1 | (bit & adds_fixed) >> 1;
        all_pattern &= bit;
    }
    DATA = data;
    mask = fixed & rom_size;
    if (!all_pattern)
        Build_around_illegal_chars(width);
}

/* End the run when the first data line's address is wider than the
 * program's limit or than the selected PROM. */
void Check_for_prom_too_small()
{
    size_t width = std::strlen(input);
    if (width > address_bits_max) {
        std::printf("Error Address Size exceeds program limit of %d bits\n", address_bits_max);
        Terminate_program(1);
    }
    if ((1ull << width) - 1 > rom_size) {
        std::printf("Error Address Size exceeds %#X, use larger PROM size\n",
                    static_cast<unsigned>(rom_size));
        Terminate_program(1);
    }
}

/* Give one address the current line's value, with its listing line. */
static void Assign_address(uint32_t address)
{
    if (ascii_flag)
        Write_listing_line(address, output_data);
    free_addr[address] = 1;
    block_free[address >> block_bits]--;
    free_count--;
    rom[address] = output_data;
    if (addr_line)
        addr_line[address] = line_number;
}

static void Assign_explicit_address(uint32_t address)
{
    if (free_addr[address]) {
        std::printf(" Error at line #%d  -- %s -- Address %4.4X already used \n",
                    line_number, input, static_cast<unsigned>(address));
        std::printf("%s", new_buffer);
        if (check_flag)
            std::printf("   first given by line #%d\n", addr_line[address]);
        Inc_error_count();
        return;
    }
    Assign_address(address);
}

static void Assign_else_address(uint32_t address)
{
    if (!free_addr[address])
        Assign_address(address);
}

/* Assign every matching address; one already assigned is an error. The
 * addresses a pattern matches come once each and in increasing order:
 * the fixed bits from DATA, every combination of the others counted up
 * in c, whose carries jump over the fixed bits. */
void Generate_explict_addrs()
{
    uint32_t c = 0;
    while (c <= rom_size) {
        uint32_t address = (DATA & mask) | (c & ~mask);
        c = (c | mask) + 1;
        Assign_explicit_address(address);
    }
}

/* Assign every matching address that is still free, the rest in silence.
 * Its cost follows what it assigns, not the size of the PROM: it ends as
 * soon as no address is free, and where the pattern takes whole blocks of
 * 1,024 it steps over each block that has no free address. Four thousand
 * else lines after a full table took 110 times objcopy's time for the
 * image before; now they add a few percent to the table's. */
void Generate_else_addrs()
{
    constexpr uint32_t block = 1u << block_bits;
    const bool whole_blocks = (mask & (block - 1)) == 0;
    /* The same walk as for an explicit line, c kept clear of the fixed
     * bits so that a block can be stepped over whole. */
    uint32_t c = 0;
    while (c <= rom_size && free_count > 0) {
        uint32_t address = (DATA & mask) | (c & ~mask);
        if (whole_blocks && (address & (block - 1)) == 0 && block_free[address >> block_bits] == 0) {
            /* The same c as after stepping through the whole block. */
            c = (((c + block - 1) | mask) + 1) & ~mask;
            continue;
        }
        c = ((c | mask) + 1) & ~mask;
        Assign_else_address(address);
    }
}

/* ---- unassigned-address report ------------------------------------------- */

/* Warn about each run of addresses that no line assigned, at most ten. */
void Check_unassigned_addrs()
{
    uint32_t i = 0;
    while (free_count > 0 && i <= rom_size && warning_count < warning_limit) {
        const void *next_free = std::memchr(free_addr + i, 0, rom_size + 1 - i);
        if (!next_free)
            break;
        i = static_cast<uint32_t>(static_cast<const uint8_t *>(next_free) - free_addr);
        uint32_t end = i;
        while (end < rom_size && !free_addr[end + 1])
            end++;
        warning_count++;
        if (end == i)
            std::printf("WARNING - address %4.4X has not been assigned a value \n",
                        static_cast<unsigned>(i));
        else
            std::printf("WARNING - %4.4X to %4.4X has not been assigned a value\n",
                        static_cast<unsigned>(i), static_cast<unsigned>(end));
        i = end + 1;
    }
    if (warning_count >= warning_limit) {
        std::printf(" %i Warnings, limit exceeded - No more warnings displayed!\n", warning_count);
        std::printf("Compilation continuing\n");
    }
}

/* ---- main ---------------------------------------------------------------- */

int main(int argc, char *argv[])
{
    Init();
    Disp_copyright();
    if (argc < 2) {
        Open_input_file();
        Open_output_file();
        Select_rom_size();
    } else {
        Process_command_line(argc, argv);
    }

    /* The table is read, and text and images are written, in blocks of
     * 64 KiB of the program's own: the streams need no buffers to copy
     * them through once more. */
    std::setvbuf(fname1, nullptr, _IONBF, 0);
    std::setvbuf(fname2, nullptr, _IONBF, 0);
    Init_arrays();
    Convert_data();
    if (error_count != 0)
        Terminate_program(1);
    Check_unassigned_addrs();

    int status = 0;
    if (verify_flag) {
        std::printf("\n Verifying '%s'\n", outfile.c_str());
        /* A difference is the answer to the question, not an abort. */
        if (!Verify_chip_file()) {
            Beep();
            status = 1;
        }
    } else {
        std::printf("\n Compiling output file '%s'\n", outfile.c_str());
        if (ascii_flag) {
            /* The tail of the listing is still in a buffer. */
            Flush_text(fname2);
            Check_for_file_write_error(fname2);
            std::printf("\nASCII File compiled\n");
        } else {
            if (binary_flag)
                Write_binary_file();
            else
                Write_intel_hex_file();
            std::printf("\nFile compilation completed!\n");
        }
    }

    Free_allocated_mem();
    std::fclose(fname1);
    if (std::fclose(fname2) != 0 && !verify_flag) {
        fname2 = nullptr;
        Report_system_error("\nError Writing output file");
        Terminate_program(1);
    }
    return status;
}
