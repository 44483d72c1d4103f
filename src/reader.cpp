/* The table reader: physical lines, the first data line's template and
 * the fast reading of lines in its columns, the fields, and the data
 * value of a line's binary digits. */
#include "zorbel.h"
#include "digits.h"

#include <cstring>

/* ---- globals ------------------------------------------------------------- */

char first_data_line[line_max + 1];
char new_buffer[line_max + 1];
char input[field_max + 1];
char output[field_max + 1];
int16_t addr_bits = 0;
uint64_t output_data = 0;
int64_t line_number = 0;
int line_length = 0;
int template_colon = -1;
int template_end = 0;
bool line_all_binary = false;
int data_field_widest = 0;

static bool data_field_read = false; /* the line has a data field */
static bool data_overflow = false;   /* a pattern character of the line's data field fell past field_max */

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

/* What a message that shows a line as read puts after it: nothing, or a
 * line end where the line is longer than line_max characters and so was
 * stored without its own. An empty line is not shown at all. */
const char *Line_end_of(const char *line)
{
    const size_t length = std::strlen(line);
    return length == 0 || line[length - 1] == '\n' ? "" : "\n";
}

/* Echo text of a data line to the listing, when one is written. The
 * stream itself is written, and so checked, only when a block goes out. */
static void Echo_to_listing(const char *buffer, int length)
{
    if (ascii_flag && Echo_data_line(buffer, length))
        Check_for_file_write_error(fname2);
}

/* Read up to line_max characters of the table into buffer (line_max + 1
 * characters), to the end of a line at most. Returns how many, 0 at the
 * end of the file; ends the run when the file cannot be read. */
static int Read_table_text(char *buffer)
{
    int length = Read_text_line(fname1, buffer, line_max);
    if (length < 0) {
        Report_system_error("\nError reading input file");
        Terminate_program(1);
    }
    return length;
}

/* Read the rest of a line longer than line_max characters, up to its line
 * feed: it belongs to the line and is never a line of its own. A data
 * line is echoed whole. Its rest is comment when a "#" stands before it
 * or in it; anything but spaces before that "#" is an error, since the
 * fields end at the line_max-th character. */
RARELY_CALLED static void Read_rest_of_line(const char *line, bool data_line)
{
    static char rest[line_max + 1];
    bool comment = !data_line || std::memchr(line, '#', line_max) != nullptr;
    bool stray = false;
    int length;
    do {
        length = Read_table_text(rest);
        if (length == 0)
            break;
        if (data_line)
            Echo_to_listing(rest, length);
        for (int i = 0; !comment && i < length && rest[i] != '\n'; i++) {
            if (rest[i] == '#')
                comment = true;
            else if (rest[i] != ' ')
                stray = comment = true;
        }
    } while (rest[length - 1] != '\n');
    if (stray) {
        std::printf(" Error at line #%" PRId64 "  -- the line is longer than %d characters\n",
                    line_number, line_max);
        Inc_error_count();
    }
}

/* Read physical lines into buffer (line_max + 1 characters) until it holds
 * a data line, echoing it to the listing when one is written. A longer
 * line is its first line_max characters, and the rest is read with it.
 * Returns -1 with the line in buffer, or 0 at a "$" line or the end of
 * the file. */
int16_t Read_next_data_line(char *buffer)
{
    for (;;) {
        int length = Read_table_text(buffer);
        if (length == 0)
            return 0;
        line_number++;
        line_length = length;

        if (buffer[0] == '$') {
            if (check_flag)
                Check_end_marker(buffer);
            return 0;
        }
        bool data_line = buffer[0] == ' ' || shape_of.of[static_cast<unsigned char>(buffer[0])] == shape_pattern;
        if (data_line)
            Echo_to_listing(buffer, length);
        if (buffer[length - 1] != '\n')
            Read_rest_of_line(buffer, data_line);
        if (check_flag)
            Check_physical_line(buffer, length, !data_line);
        if (data_line)
            return -1;
    }
}

/* Data value of the first count characters of a data field: its leading
 * run of 0 and 1, read as a binary number of which the last 64 digits
 * count. Nothing past them is read: loading a word over the NUL just put
 * after a field stalled the processor, a twentieth of a full table's
 * time. */
static uint64_t Data_value(const char *field, int count)
{
    uint64_t value = 0;
    int at = 0;
    for (; at + 8 <= count && All_binary_digits(Eight_chars(field + at)); at += 8)
        value = value << 8 | Value_of_digits(Eight_chars(field + at));
    for (; at < count && (field[at] == '0' || field[at] == '1'); at++)
        value = value << 1 | static_cast<uint64_t>(field[at] - '0');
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

/* Store c at position *at of a field and step on. Characters past the
 * field's room are not kept: in the address field they take no part in
 * the address, in the data field they are an error. */
static void Store_field_char(char *field, int *at, char c)
{
    if (*at < field_max)
        field[(*at)++] = c;
    else if (field == output)
        data_overflow = true;
}

/* Step over one position of a field without writing it (a ditto mark).
 * Past the field's room no line above has a character to keep, so the
 * mark keeps nothing. */
static void Skip_field_char(int *at)
{
    if (*at < field_max)
        (*at)++;
}

/* End a field after its last position. */
static void End_field(char *field, int at)
{
    field[at] = '\0';
    if (field == output)
        data_field_read = true;
}

/* Once a line's fields are read: a pattern character past field_max
 * positions of the data field is an error, and the widest data field is
 * kept for /L. A field is as wide as the text it holds after the ditto
 * rule, what its value reads: ditto marks past the end of the line
 * above's text, such as the spaces of a line padded out or before its
 * "#", keep nothing and do not widen it. */
RARELY_CALLED static void Report_data_field_overflow()
{
    std::printf(" Error at line #%" PRId64 "  -- the data field holds more than %d digits\n",
                line_number, field_max);
    Inc_error_count();
}

static void Check_data_field_width(int text_length)
{
    if (data_overflow)
        Report_data_field_overflow();
    if (data_field_read) {
        const int width = data_overflow ? field_max + 1 : text_length;
        if (width > data_field_widest)
            data_field_widest = width;
    }
    data_field_read = false;
    data_overflow = false;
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
        } else if (shape == shape_pattern) {
            if (*count == field_max)
                return;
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
    if (Text_starts_utf16()) {
        std::printf("\nError - the table file is UTF-16 text: save it as ASCII or UTF-8\n");
        Terminate_program(1);
    }
    if (!Read_next_data_line(first_data_line)) {
        std::printf("Error - no data lines in input file\n");
        Terminate_program(1);
    }
    /* Comment lines read before it may have left characters past its end;
     * those columns count as non-blank for the ditto rule. */
    size_t length = std::strlen(first_data_line);
    std::memset(first_data_line + length, 0, sizeof first_data_line - length);
    Det_start_addr();
    const int data_length = static_cast<int>(std::strlen(output));
    Check_data_field_width(data_length);
    Learn_template_shape();
    output_data = Data_value(output, data_length);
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
            End_field(field, at);
            return;
        case blank:
            break;
        case bit:
            Store_field_char(field, &at, c);
            break;
        case colon:
            End_field(field, at);
            addr_bits = static_cast<int16_t>(at);
            field = output;
            at = 0;
            break;
        case else_bit:
        case other: {
            /* The code is shown as a signed char widened to 16 bits. */
            unsigned code = static_cast<uint16_t>(static_cast<signed char>(c));
            std::printf("Error - invalid char %c(%2.2Xh)\n%s%s", c, code, first_data_line,
                        Line_end_of(first_data_line));
            Inc_error_count();
            break;
        }
        }
    }
    End_field(field, at);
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
            End_field(field, at);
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
            End_field(field, at);
            field = output;
            at = 0;
            break;
        case other:
            break;
        }
    }
    End_field(field, at);
}

/* Read the next later data line into new_buffer and parse it against the
 * column template. Returns -1 when a line was read, 0 at the end. */
int16_t Read_input_line()
{
    if (!Read_next_data_line(new_buffer))
        return 0;

    bool in_columns = Read_in_template_columns(line_length);
    /* A line in the first line's columns has data_count characters of
     * data. */
    int data_length = data_count;
    if (!in_columns) {
        const char *first = std::strpbrk(new_buffer, "#01EX");
        if (!first || *first == '#') {
            std::printf(" Error at line #%" PRId64 "  -- %s -- Blank lines NOT allowed!\n",
                        line_number, input);
            std::printf("%s%s", new_buffer, Line_end_of(new_buffer));
            Inc_error_count();
        }
        Parse_later_line();
        data_length = static_cast<int>(std::strlen(output));
        Check_data_field_width(data_length);
    } else if (data_count > data_field_widest) {
        data_field_widest = data_count;
    }
    output_data = Data_value(output, data_length);
    if (check_flag)
        Check_later_data_line(line_length, in_columns);
    return -1;
}
