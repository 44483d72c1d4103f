/* The table reader: physical lines and their kinds (data, comment, the
 * "$" that ends the table), the echo of data lines to the listing, the
 * first data line's template and the fast reading of lines in its
 * columns, the fields and the ditto rule, and the data value of a line's
 * binary digits. */
#include "reader.h"
#include "check.h"
#include "digits.h"
#include "listing.h"
#include "pla_file.h"
#include "way_out.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

/* ---- physical lines -------------------------------------------------------- */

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

static_assert(line_max % 8 == 0 && line_max + 8 <= static_cast<int>(text_room_max), "words of a line fit");

/* Echo text of a data line to the listing, when one is written. */
static void Echo_to_listing(Table_reader &reader, const char *buffer, int length)
{
    if (reader.listing)
        Echo_data_line(*reader.listing, buffer, length, line_max);
}

/* ---- what the reader passes over, said out loud ------------------------------- */

constexpr int reading_warnings_max = 10;  /* warnings of what the reader passes over, a run */

/* Whether one more warning of what the reader passes over may be
 * printed: ten a run, then once a line that says more lines have them. */
static bool May_warn(Table_reader &reader)
{
    if (reader.reading_warnings < reading_warnings_max) {
        reader.reading_warnings++;
        return true;
    }
    if (reader.reading_warnings == reading_warnings_max) {
        reader.reading_warnings++;
        std::printf(" WARNING - more lines skip characters or begin with a tab; /C names each one\n");
    }
    return false;
}

/* A comment line that begins with a tab and then reads like a data line:
 * after its tabs and spaces a 0, 1, X or E, and a colon before any "#".
 * Without /C, which reports it as an error, a warning says it is passed
 * over. */
static void Warn_of_tab_led_line(Table_reader &reader, const char *line, int length)
{
    if (reader.check || line[0] != '\t')
        return;
    const int start = static_cast<int>(std::strspn(line, "\t "));
    if (start >= length || line[start] == '\0' || !std::strchr("01XE", line[start]))
        return;
    const char *colon = static_cast<const char *>(std::memchr(line, ':', static_cast<size_t>(length)));
    const char *hash = static_cast<const char *>(std::memchr(line, '#', static_cast<size_t>(length)));
    if (colon && (!hash || colon < hash) && May_warn(reader))
        std::printf(" WARNING - line #%" PRId64 " begins with a tab, so it is read as a comment\n", reader.line_number);
}

/* A later data line holding a character the reader skips (anything but
 * 0, 1, X, E, a space and a colon before its "#"): without /C, which
 * reports it as an error, a warning names the first such character and
 * shows the fields as the line reads. */
static void Warn_of_skipped_character(Table_reader &reader)
{
    if (reader.check)
        return;
    const char *line = reader.line;
    for (int column = 0; column < reader.line_length && line[column] != '#' && line[column] != '\n'; column++) {
        const char c = line[column];
        if (c == ' ' || c == ':' || (c != '\0' && std::strchr("01XE", c)))
            continue;
        if (!May_warn(reader))
            return;
        char shown[24];
        std::printf(" WARNING - line #%" PRId64 ": %s is not 0, 1, X or E and is skipped; the line reads %s : %s\n",
                    reader.line_number, Shown_character(c, shown), reader.input, reader.output);
        return;
    }
}

/* A later data line not read in the first line's columns whose pattern
 * characters slip off them, or whose field ends in ditto marks that keep
 * the line above's characters: without /C, which reports it as an error,
 * a warning says so in /C's words and shows the fields as the line reads.
 * A line that skips a character has that warning instead. */
static void Warn_of_column_slip(Table_reader &reader)
{
    char slip[slip_room];
    if (reader.check || !Find_column_slip(reader, slip) || !May_warn(reader))
        return;
    std::printf(" WARNING - line #%" PRId64 ": %s; the line reads %s : %s\n", reader.line_number, slip, reader.input,
                reader.output);
}

/* ---- reading the table -------------------------------------------------------- */

/* Start reading the table from its file, for these settings, echoing its
 * data lines to the listing when there is one. */
void Begin_table(Table_reader &reader, int fd, const Settings &settings, int &error_count, Output *listing)
{
    Begin_text_input(reader.text, fd, true);
    reader.listing = listing;
    reader.error_count = &error_count;
    reader.check = settings.check;
    reader.byte_unchosen = settings.format != Format::listing && settings.lane < 0 && !settings.every_lane;
    reader.prom_bits = Prom_address_bits(settings.rom_size);
}

/* Read up to line_max characters of the table into buffer (line_max + 1
 * characters), to the end of a line at most. Returns how many, 0 at the
 * end of the file; ends the run when the file cannot be read. */
static int Read_table_text(Table_reader &reader, char *buffer)
{
    const int length = Read_text_line(reader.text, buffer, line_max);
    if (length < 0)
        Abort_with_system_error("\nError reading input file");
    return length;
}

/* Read the rest of a line longer than line_max characters, up to its line
 * feed: it belongs to the line and is never a line of its own. A data
 * line is echoed whole. Its rest is comment when a "#" stands before it
 * or in it; anything but spaces before that "#" is an error, since the
 * fields end at the line_max-th character. */
RARELY_CALLED static void Read_rest_of_line(Table_reader &reader, const char *line, bool data_line)
{
    char rest[line_max + 1];
    bool comment = !data_line || std::memchr(line, '#', line_max) != nullptr;
    bool stray = false;
    int length;
    do {
        length = Read_table_text(reader, rest);
        if (length == 0)
            break;
        if (data_line)
            Echo_to_listing(reader, rest, length);
        for (int i = 0; !comment && i < length && rest[i] != '\n'; i++) {
            if (rest[i] == '#')
                comment = true;
            else if (rest[i] != ' ')
                stray = comment = true;
        }
    } while (rest[length - 1] != '\n');
    if (stray) {
        std::printf(" Error at line #%" PRId64 "  -- the line is longer than %d characters\n",
                    reader.line_number, line_max);
        Inc_error_count(*reader.error_count);
    }
}

/* Take a line of declarations; the rest of a longer line is a comment
 * after its "#". Ends the run on a declaration it cannot take. */
static void Take_declaration_line(Table_reader &reader, const char *line, int length)
{
    const bool whole = line[length - 1] == '\n';
    Take_declaration(reader.declarations, line, length, reader.line_number, whole ? 0 : line_max);
    if (!whole)
        Read_rest_of_line(reader, line, false);
}

/* Read physical lines into buffer (line_max + 1 characters) until it holds
 * a data line, echoing it to the listing when one is written. A longer
 * line is its first line_max characters, and the rest is read with it.
 * Returns true with the line in buffer, or false at a "$" line, at the
 * end of the file, or, for the first data line, at the line that makes
 * the table a PLA file. Made twice, for the first data line and for the
 * later ones, so that the later ones, most of a table, need no look for
 * a PLA file's first line. */
template <bool first_line>
static bool Read_next_data_line(Table_reader &reader, char *buffer)
{
    for (;;) {
        int length = Read_table_text(reader, buffer);
        if (length == 0)
            return false;
        reader.line_number++;
        reader.line_length = length;

        /* A table whose first line of content begins with a directive of
         * a PLA file is one, read by a reader of its own. */
        if (first_line && !reader.content_seen && buffer[0] != '\n' && buffer[0] != '#') {
            reader.content_seen = true;
            if (Starts_pla_file(buffer)) {
                std::memcpy(reader.pla_first, buffer, sizeof reader.pla_first);
                reader.pla_first_length = length;
                reader.pla = true;
                return false;
            }
        }
        /* A table that begins with declarations is read by its names from
         * the first of them on. A line that begins with "." and declares
         * nothing is a comment, as it always was, but not in such a
         * table. */
        if (first_line && Starts_declaration(buffer)) {
            Take_declaration_line(reader, buffer, length);
            reader.declared = true;
            return false;
        }
        if (first_line && buffer[0] != ' ' && buffer[std::strspn(buffer, " \t")] == '.')
            Note_dot_line(reader.declarations, buffer, reader.line_number);
        if (buffer[0] == '$') {
            if (reader.check)
                Check_end_marker(reader, buffer);
            return false;
        }
        bool data_line = buffer[0] == ' ' || shape_of.of[static_cast<unsigned char>(buffer[0])] == shape_pattern;
        if (data_line)
            Echo_to_listing(reader, buffer, length);
        if (buffer[length - 1] != '\n')
            Read_rest_of_line(reader, buffer, data_line);
        if (reader.check)
            Check_physical_line(reader, buffer, length, !data_line);
        if (data_line)
            return true;
        Warn_of_tab_led_line(reader, buffer, length);
    }
}

/* ---- fields ------------------------------------------------------------------ */

/* Data value of the first count characters of a data field: its leading
 * run of 0 and 1, read as a binary number of which the last 64 digits
 * count. Nothing past them is read: loading a word over the NUL just put
 * after a field stalls the processor. */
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
static void Store_field_char(Table_reader &reader, char *field, int *at, char c)
{
    if (*at < field_max)
        field[(*at)++] = c;
    else if (field == reader.output)
        reader.data_overflow = true;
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
static void End_field(Table_reader &reader, char *field, int at)
{
    field[at] = '\0';
    if (field == reader.output)
        reader.data_field_read = true;
}

/* Once a line's fields are read: a pattern character past field_max
 * positions of the data field is an error, and the widest data field is
 * kept for /L. A field is as wide as the text it holds after the ditto
 * rule, what its value reads: ditto marks past the end of the line
 * above's text, such as the spaces of a line padded out or before its
 * "#", keep nothing and do not widen it. */
RARELY_CALLED static void Report_data_field_overflow(const Table_reader &reader)
{
    std::printf(" Error at line #%" PRId64 "  -- the data field holds more than %d digits\n",
                reader.line_number, field_max);
    Inc_error_count(*reader.error_count);
}

static void Check_data_field_width(Table_reader &reader, int text_length)
{
    if (reader.data_overflow)
        Report_data_field_overflow(reader);
    if (reader.data_field_read) {
        const int width = reader.data_overflow ? field_max + 1 : text_length;
        if (width > reader.data_field_widest)
            reader.data_field_widest = width;
    }
    reader.data_field_read = false;
    reader.data_overflow = false;
}

/* ---- lines in the first line's columns ------------------------------------ */

/* Most later lines are written exactly in the columns of the first data
 * line: pattern characters under its pattern characters, spaces under its
 * spaces, the colon under its colon, and the line's fields ending where
 * the first line's do. Such a line has no ditto mark and nothing to skip:
 * its fields are simply the characters in the first line's pattern
 * columns, so they are copied from there, eight at a time, instead of
 * walked column by column, and the line needs no blank-line test (it
 * holds a pattern character before any "#"). Any other line takes the
 * walk of Parse_later_line. */

/* Learn where the first data line's colon and end stand, and its columns.
 * A first line with a character the walk would not take, no colon or two,
 * no address character, or no end within its buffer, leaves every later
 * line to the walk. */
static void Learn_template_shape(Template &first)
{
    const char *line = first.line;
    first.colon = -1;
    int end = 0;
    for (; line[end] != '\0' && line[end] != '#' && line[end] != '\n'; end++)
        if (line[end] == ':' && first.colon < 0)
            first.colon = end;
    first.end = end;

    int colons = 0, *count = &first.address_count;
    uint8_t *columns = first.address_columns;
    first.address_count = first.data_count = 0;
    first.usable = false;
    if (line[end] == '\0')
        return;
    for (int column = 0; column < end; column++) {
        char c = line[column];
        uint8_t shape = shape_of.of[static_cast<unsigned char>(c)];
        if (shape == shape_other || c == 'E')
            return;
        /* A pattern column matches "0" but for its lowest bit: "0" or "1". */
        const unsigned byte = 8 * static_cast<unsigned>(column % 8);
        const uint64_t expect = shape == shape_pattern ? '0' : static_cast<unsigned char>(c);
        first.shape_chars[column / 8] |= expect << byte;
        first.shape_bits[column / 8] |= uint64_t{shape == shape_pattern ? 0xFEu : 0xFFu} << byte;
        if (shape == shape_pattern)
            first.pattern_highs[column / 8] |= uint64_t{0x80} << byte;
        else
            first.fixed_bytes[column / 8] |= uint64_t{0xFF} << byte;
        if (shape == shape_colon) {
            colons++;
            count = &first.data_count;
            columns = first.data_columns;
        } else if (shape == shape_pattern) {
            if (*count == field_max)
                return;
            columns[(*count)++] = static_cast<uint8_t>(column);
        }
    }
    if (colons != 1 || first.address_count == 0)
        return;
    first.usable = true;
    first.word_count = (end + 7) / 8;
    first.address_in_a_row = first.address_columns[first.address_count - 1] - first.address_columns[0] ==
                             first.address_count - 1;
    first.data_in_a_row = first.data_count > 0 &&
                          first.data_columns[first.data_count - 1] - first.data_columns[0] == first.data_count - 1;
}

/* Copy the characters of a line in these columns into a field. */
static inline void Copy_columns(const char *line, char *field, const uint8_t *columns, int count, bool in_a_row)
{
    if (in_a_row) {
        /* Eight characters at a time: a call of memcpy for a field costs
         * more than the copy. A field has at most eight words of them. */
        const char *from = line + columns[0];
        int at = 0;
        for (int word = 0; word < field_max / 8 && at + 8 <= count; word++, at += 8) {
            const uint64_t chars = Eight_chars(from + at);
            std::memcpy(field + at, &chars, 8);
        }
        for (; at < count; at++)
            field[at] = from[at];
    } else {
        for (int i = 0; i < count; i++)
            field[i] = line[columns[i]];
    }
    field[count] = '\0';
}

/* Read the current line into the fields when it is in the first line's
 * columns; false, with nothing changed, when it is not. */
static bool Read_in_template_columns(Table_reader &reader)
{
    const Template &first = reader.first;
    const char *line = reader.line;
    reader.line_all_binary = false;
    if (!first.usable || reader.line_length <= first.end || (line[first.end] != '#' && line[first.end] != '\n'))
        return false;
    /* Eight columns at a time: the first line's spaces and colon, and 0 or
     * 1 under its pattern characters; a line with an X or an E takes a
     * second look that allows them. Bytes past the end are masked out;
     * they lie within the line's buffer. */
    uint64_t differ = 0;
    for (int word = 0; word < first.word_count; word++)
        differ |= (Eight_chars(line + 8 * word) ^ first.shape_chars[word]) & first.shape_bits[word];
    if (differ != 0) {
        /* The spaces and the colon where the first line has them, and any
         * of 0, 1, X and E in its pattern columns. */
        for (int word = 0; word < first.word_count; word++) {
            const uint64_t chars = Eight_chars(line + 8 * word);
            if (((chars ^ first.shape_chars[word]) & first.fixed_bytes[word]) != 0 ||
                (~Pattern_char_bytes(chars) & first.pattern_highs[word]) != 0)
                return false;
        }
    }
    Copy_columns(line, reader.input, first.address_columns, first.address_count, first.address_in_a_row);
    Copy_columns(line, reader.output, first.data_columns, first.data_count, first.data_in_a_row);
    reader.line_all_binary = differ == 0;
    return true;
}

/* ---- the table, line by line ------------------------------------------------ */

/* ---- the first data line's messages ------------------------------------------ */

/* How many of the first end characters of text are among chars. */
static size_t Count_of(const char *text, size_t end, const char *chars)
{
    size_t count = 0;
    for (size_t i = 0; i < end; i++)
        count += text[i] != '\0' && std::strchr(chars, text[i]) != nullptr;
    return count;
}

/* After the first invalid character of the first data line: at most one
 * hint at why the line does not read, the first that fits of a comment
 * begun with ';', a data field written in hex, an else line, and a title
 * or note at the top of the table (a letter, or no colon). */
RARELY_CALLED static void Hint_at_first_line(const Table_reader &reader)
{
    const char *line = reader.first.line;
    const size_t end = std::strcspn(line, "#\n");
    const char *colon = static_cast<const char *>(std::memchr(line, ':', end));
    bool letter = false, other_letter = false, else_bit = false;
    for (size_t i = 0; i < end; i++) {
        const char c = line[i];
        const bool is_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        letter |= is_letter;
        other_letter |= is_letter && c != 'E' && c != 'X';
        else_bit |= c == 'E';
    }
    const size_t address = colon ? static_cast<size_t>(colon - line) : 0, data = end - address - (colon ? 1 : 0);
    const char *data_field = colon ? colon + 1 : line;
    if (std::memchr(line, ';', end)) {
        std::printf(" Line #%" PRId64 ": a comment begins with '#', not ';'\n", reader.line_number);
    } else if (colon && Count_of(line, address, "01XE ") == address &&
               Count_of(data_field, data, "0123456789ABCDEFabcdef ") == data &&
               Count_of(data_field, data, "ABCDEFabcdef") > 0) {
        std::printf(" Line #%" PRId64 ": the data field is read in binary, one digit a bit\n", reader.line_number);
    } else if (else_bit && !other_letter) {
        std::printf(" Line #%" PRId64 " is the first data line, which cannot be an else line: give the addresses it "
                    "leaves to the others with X\n",
                    reader.line_number);
    } else if (letter || !colon) {
        std::printf(" Line #%" PRId64 " is read as the first data line: a comment line begins with '#'\n",
                    reader.line_number);
    }
}

/* An invalid character of the first data line, named by its code only
 * where it does not print, so that no message holds a control character. */
static void Report_invalid_char(Table_reader &reader, char c)
{
    const char *line = reader.first.line;
    /* The code is shown as a signed char widened to 16 bits. */
    const unsigned code = static_cast<uint16_t>(static_cast<signed char>(c));
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
        std::printf("Error - invalid char (%2.2Xh)\n%s%s", code, line, Line_end_of(line));
    else
        std::printf("Error - invalid char %c(%2.2Xh)\n%s%s", c, code, line, Line_end_of(line));
    if (!reader.first_line_hinted) {
        reader.first_line_hinted = true;
        Hint_at_first_line(reader);
    }
    Inc_error_count(*reader.error_count);
}

/* Parse the first data line into the fields and addr_bits. Spaces may
 * stand anywhere on it; any character but 0, 1 and X is counted as an
 * error and passed over. */
static void Det_start_addr(Table_reader &reader)
{
    const char *line = reader.first.line;
    char *field = reader.input;
    int at = 0;
    for (int column = 0; column < line_max; column++) {
        char c = line[column];
        switch (Class_of(c)) {
        case field_end:
            End_field(reader, field, at);
            return;
        case blank:
            break;
        case bit:
            Store_field_char(reader, field, &at, c);
            break;
        case colon:
            End_field(reader, field, at);
            reader.addr_bits = at;
            field = reader.output;
            at = 0;
            break;
        case else_bit:
        case other:
            Report_invalid_char(reader, c);
            break;
        }
    }
    End_field(reader, field, at);
}

/* Read the first data line, the column template, and parse it. Ends the
 * run when the table holds no complete data line. */
void Read_first_data_line(Table_reader &reader)
{
    if (Text_starts_utf16(reader.text))
        Abort_with("\nError - the table file is UTF-16 text: save it as ASCII or UTF-8\n");
    Template &first = reader.first;
    if (!Read_next_data_line<true>(reader, first.line)) {
        if (reader.pla || reader.declared)
            return;
        Abort_with("Error - no data lines in input file\n");
    }
    /* Comment lines read before it into the same buffer may have left
     * characters past its end: cleared, those columns count as non-blank
     * for the ditto rule. */
    const size_t length = std::strlen(first.line);
    std::memset(first.line + length, 0, sizeof first.line - length);
    Det_start_addr(reader);
    const int data_length = static_cast<int>(std::strlen(reader.output));
    Check_data_field_width(reader, data_length);
    Learn_template_shape(first);
    reader.output_data = Data_value(reader.output, data_length);
    if (reader.check)
        Check_first_data_line(reader);
}

/* Parse the current later line into the fields against the column
 * template. */
static void Parse_later_line(Table_reader &reader)
{
    const char *line = reader.line;
    char *field = reader.input;
    int at = 0;
    for (int column = 0; column < line_max; column++) {
        char c = line[column];
        switch (Class_of(c)) {
        case field_end:
            End_field(reader, field, at);
            return;
        case blank:
            /* A space under a non-blank column of the template is a ditto
             * mark: the position keeps the previous line's character. */
            if (reader.first.line[column] != ' ')
                Skip_field_char(&at);
            break;
        case bit:
        case else_bit:
            Store_field_char(reader, field, &at, c);
            break;
        case colon:
            End_field(reader, field, at);
            field = reader.output;
            at = 0;
            break;
        case other:
            break;
        }
    }
    End_field(reader, field, at);
}

/* A later line without a pattern character before any "#" is an error. */
static void Check_blank_line(Table_reader &reader)
{
    const char *first = std::strpbrk(reader.line, "#01EX");
    if (first && *first != '#')
        return;
    std::printf(" Error at line #%" PRId64 "  -- %s -- Blank lines NOT allowed!\n", reader.line_number,
                reader.input);
    std::printf("%s%s", reader.line, Line_end_of(reader.line));
    Inc_error_count(*reader.error_count);
}

/* Read the next later data line and parse it against the column
 * template. Returns true when a line was read, false at the end. */
bool Read_input_line(Table_reader &reader)
{
    if (!Read_next_data_line<false>(reader, reader.line))
        return false;

    const bool in_columns = Read_in_template_columns(reader);
    /* A line in the first line's columns has data_count characters of
     * data. */
    int data_length = reader.first.data_count;
    if (!in_columns) {
        Check_blank_line(reader);
        Parse_later_line(reader);
        Warn_of_skipped_character(reader);
        Warn_of_column_slip(reader);
        data_length = static_cast<int>(std::strlen(reader.output));
        Check_data_field_width(reader, data_length);
    } else if (data_length > reader.data_field_widest) {
        reader.data_field_widest = data_length;
    }
    reader.output_data = Data_value(reader.output, data_length);
    if (reader.check)
        Check_later_data_line(reader, in_columns);
    return true;
}

/* ---- tables with declarations ------------------------------------------------ */

/* Read the next data line of a table that begins with declarations, and
 * its fields by the table's names. White space before a line counts for
 * nothing: a line is a comment when it is empty or begins with "#", "$"
 * ends the table, and a line that begins with "." is one more
 * declaration, before the first data line only. Returns true when a line
 * was read, false at the end. */
bool Read_declared_line(Table_reader &reader)
{
    char *line = reader.line;
    for (;;) {
        const int length = Read_table_text(reader, line);
        if (length == 0)
            return false;
        reader.line_number++;
        reader.line_length = length;
        const char start = line[std::strspn(line, " \t")];
        if (start == '$') {
            if (reader.check)
                Check_end_marker(reader, line);
            return false;
        }
        if (start == '.') {
            Take_declaration_line(reader, line, length);
            continue;
        }
        const bool data_line = start != '#' && start != '\n' && start != '\0';
        if (data_line)
            Echo_to_listing(reader, line, length);
        if (line[length - 1] != '\n')
            Read_rest_of_line(reader, line, data_line);
        if (!data_line)
            continue;
        Declarations &declarations = reader.declarations;
        if (!declarations.closed)
            Close_declarations(declarations);
        const Named_table table{&declarations,
                                declarations.address.declared ? declarations.address.width : reader.prom_bits,
                                reader.check, reader.error_count};
        Read_named_fields(table, line, length, reader.line_number, reader.named);
        reader.output_data = reader.named.value;
        if (reader.named.data_width > reader.data_field_widest)
            reader.data_field_widest = reader.named.data_width;
        if (reader.check && reader.named.block_count > 0)
            Check_declared_data_line(reader);
        return true;
    }
}
