/* The table reader: physical lines and their kinds (data, comment, the
 * "$" that ends the table), the echo of data lines to the listing, the
 * first data line's template, the lines in its columns decoded where the
 * text file's window holds them, one at a time or in runs, the fields
 * and the ditto rule, and the data value of a line's binary digits. */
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

/* How each character stands in a line: the "#" or line feed that ends
 * its fields, a pattern character, a space, a colon, or any other. The
 * first character of a data line is a pattern character or a space. */
enum Shape : uint8_t { shape_other, shape_end, shape_pattern, shape_space, shape_colon };

struct Shapes {
    uint8_t of[256];
};

constexpr Shapes Make_shapes()
{
    Shapes table{};
    table.of[static_cast<unsigned char>('#')] = shape_end;
    table.of[static_cast<unsigned char>('\n')] = shape_end;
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
    for (int column = 0; column < reader.line_length; column++) {
        const char c = line[column];
        const uint8_t shape = shape_of.of[static_cast<unsigned char>(c)];
        if (shape >= shape_pattern)
            continue;
        if (shape == shape_end || !May_warn(reader))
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

/* Whether a line is neither blank nor a "#" comment, white space before
 * them as a PLA file may have it. */
static bool Is_content(const char *line)
{
    const char *text = line + std::strspn(line, " \t");
    return *text != '\n' && *text != '#' && *text != '\0';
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
        if (first_line && !reader.content_seen && Is_content(buffer)) {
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
 * columns, every position of both written, and the line needs no
 * blank-line test (it holds a pattern character before any "#"). So its
 * address pattern and its data value are decoded from the words of the
 * line where it lies, in the text file's window, and neither the line nor
 * its fields are copied out until something asks for them: a message,
 * /C, or the next line that takes the walk of Parse_later_line, whose
 * ditto marks keep the characters of the fields. Any other line takes
 * that walk. */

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
            first.pattern_bytes[column / 8] |= uint64_t{0xFF} << byte;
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
    for (int word = 0; word < 4 && word < first.word_count; word++)
        first.short_words_at[word] = static_cast<uint8_t>(8 * word);
    first.address_words = (first.address_count + 7) / 8;
    first.address_drop = 8 * first.address_words - first.address_count;
    first.data_words = (first.data_count + 7) / 8;
    first.data_drop = 8 * first.data_words - first.data_count;
    first.address_in_a_row = first.address_columns[first.address_count - 1] - first.address_columns[0] ==
                             first.address_count - 1;
    first.data_in_a_row = first.data_count > 0 &&
                          first.data_columns[first.data_count - 1] - first.data_columns[0] == first.data_count - 1;
    first.fields_in_a_row = first.address_in_a_row && (first.data_in_a_row || first.data_count == 0);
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

/* Where four words of a line, loaded at these columns, differ from what a
 * line in the first line's columns holds there: chars, in the bits that
 * must match. */
static inline uint64_t Differs_in_four_words(const char *line, const uint8_t *at, const uint64_t *chars,
                                             const uint64_t *bits)
{
    return ((Eight_chars(line + at[0]) ^ chars[0]) & bits[0]) | ((Eight_chars(line + at[1]) ^ chars[1]) & bits[1]) |
           ((Eight_chars(line + at[2]) ^ chars[2]) & bits[2]) | ((Eight_chars(line + at[3]) ^ chars[3]) & bits[3]);
}

/* Where a line differs, eight columns at a time, from the first line's
 * spaces and colon and 0 or 1 under its pattern characters: 0 when it is
 * in the first line's columns with only 0 and 1. Bytes past the first
 * line's end are masked out; they must lie within the buffer the line is
 * in. */
static inline uint64_t Differs_from_template(const Template &first, const char *line)
{
    /* Four words whatever the line's length, without a loop: past the
     * first line's words a word of the line's start is masked out. */
    if (first.word_count <= 4)
        return Differs_in_four_words(line, first.short_words_at, first.shape_chars, first.shape_bits);
    uint64_t differ = 0;
    for (int word = 0; word < first.word_count; word++)
        differ |= (Eight_chars(line + 8 * word) ^ first.shape_chars[word]) & first.shape_bits[word];
    return differ;
}

/* Whether a line is in the first line's columns: the first line's spaces
 * and colon, and 0 or 1 under its pattern characters; a line with an X or
 * an E takes a second look that allows them. Sets line_all_binary. */
static bool Pattern_chars_in_template_columns(const Template &first, const char *line);

static bool In_template_columns(Table_reader &reader, const char *line)
{
    const Template &first = reader.first;
    const uint64_t differ = Differs_from_template(first, line);
    reader.line_all_binary = differ == 0;
    return differ == 0 || Pattern_chars_in_template_columns(first, line);
}

/* The second look of In_template_columns, at a line that differs from the
 * first line's 0 and 1: its spaces and colon where the first line has
 * them, and any of 0, 1, X and E in its pattern columns. */
static bool Pattern_chars_in_template_columns(const Template &first, const char *line)
{
    const bool short_line = first.word_count <= 4;
    for (int word = 0; word < (short_line ? 4 : first.word_count); word++) {
        const uint64_t chars = Eight_chars(line + (short_line ? first.short_words_at[word] : 8 * word));
        if ((((chars ^ first.shape_chars[word]) & first.fixed_bytes[word]) |
             ((chars ^ Pattern_chars_like(chars)) & first.pattern_bytes[word])) != 0)
            return false;
    }
    return true;
}

/* The characters of a field in these columns of a line: where they lie,
 * when they stand side by side, or else gathered into room (field_max
 * characters and a word). */
static const char *Field_chars(const char *line, const uint8_t *columns, int count, bool in_a_row, char *room)
{
    if (in_a_row)
        return line + columns[0];
    for (int i = 0; i < count; i++)
        room[i] = line[columns[i]];
    std::memset(room + count, '0', 8);
    return room;
}

/* The value of binary digits side by side, the first the most
 * significant: words of eight loaded whole, and the drop bits their last
 * word gives past the digits dropped. At most 64 digits. */
static inline uint64_t Value_of_binary_digits(const char *digits, int words, int drop)
{
    uint64_t value = 0;
    for (int word = 0; word < words; word++)
        value = value << 8 | Value_of_digits(Eight_chars(digits + 8 * word));
    return value >> drop;
}

/* The bits of an address field of pattern characters alone, side by
 * side, in words loaded whole as by Value_of_binary_digits, each word's
 * as Bits_of_pattern_word gives them. Not Bits_of_address_pattern, which
 * reads no byte past a field and tests each word for other characters:
 * this field lies in the line, and the line is known to be in the first
 * line's columns. */
struct Pattern_of_chars {
    uint32_t ones;         /* 1 for each "1" */
    uint32_t fixed;        /* 1 for each "0" or "1", and for every bit above the pattern */
    bool else_line;        /* an E among them */
};

static inline Pattern_of_chars Bits_of_pattern_chars(const char *chars, int count, int words, int drop)
{
    uint64_t ones = 0, fixed = 0, elses = 0;
    for (int word = 0; word < words; word++) {
        const Pattern_word bits = Bits_of_pattern_word(Eight_chars(chars + 8 * word));
        ones = ones << 8 | bits.ones;
        fixed = fixed << 8 | bits.fixed;
        elses = elses << 8 | bits.elses;
    }
    /* Every bit above the pattern is fixed, as Bits_of_address_pattern
     * gives it. */
    return {static_cast<uint32_t>(ones >> drop),
            static_cast<uint32_t>(count >= 32 ? fixed >> drop : ~uint64_t{0} << count | fixed >> drop),
            elses >> drop != 0};
}

/* Decode a line in the first line's columns with an X or an E in them,
 * or with fields whose characters stand apart. */
NOT_INLINED static void Decode_other_template_line(Table_reader &reader, const char *line)
{
    const Template &first = reader.first;
    char room[field_max + 8];
    const char *address =
        Field_chars(line, first.address_columns, first.address_count, first.address_in_a_row, room);
    if (reader.line_all_binary) {
        reader.address_ones =
            static_cast<uint32_t>(Value_of_binary_digits(address, first.address_words, first.address_drop));
        reader.address_fixed = 0xFFFFFFFFu;
        reader.else_line = false;
    } else {
        const Pattern_of_chars bits =
            Bits_of_pattern_chars(address, first.address_count, first.address_words, first.address_drop);
        reader.address_ones = bits.ones;
        reader.address_fixed = bits.fixed;
        reader.else_line = bits.else_line;
    }
    const char *data = Field_chars(line, first.data_columns, first.data_count, first.data_in_a_row, room);
    reader.output_data = reader.line_all_binary ? Value_of_binary_digits(data, first.data_words, first.data_drop)
                                                : Data_value(data, first.data_count);
}

/* Decode a line in the first line's columns where it lies: its address
 * pattern, whether it is an else line, and its data value. A line of 0
 * and 1 alone in fields side by side, nearly every line, is read a word
 * at a time with no test of its characters. Its fields' words may reach
 * up to seven bytes past the line, which the buffer the line is in must
 * hold. Its fields stay in the line until Copy_fields_out. */
static inline void Decode_template_line(Table_reader &reader, const char *line)
{
    const Template &first = reader.first;
    if (reader.line_all_binary && first.fields_in_a_row) {
        reader.address_ones = static_cast<uint32_t>(
            Value_of_binary_digits(line + first.address_columns[0], first.address_words, first.address_drop));
        reader.address_fixed = 0xFFFFFFFFu;
        reader.else_line = false;
        reader.output_data =
            Value_of_binary_digits(line + first.data_columns[0], first.data_words, first.data_drop);
    } else {
        Decode_other_template_line(reader, line);
    }
    if (first.data_count > reader.data_field_widest)
        reader.data_field_widest = first.data_count;
    reader.line_decoded = true;
    reader.fields_from = line;
}

/* Put the fields of the line decoded last into input and output, if they
 * are not there yet. Before the line is read over, or its buffer moves. */
static void Copy_fields_out(Table_reader &reader)
{
    const char *line = reader.fields_from;
    if (!line)
        return;
    const Template &first = reader.first;
    Copy_columns(line, reader.input, first.address_columns, first.address_count, first.address_in_a_row);
    Copy_columns(line, reader.output, first.data_columns, first.data_count, first.data_in_a_row);
    reader.fields_from = nullptr;
}

/* The current data line in line and its fields in input and output, as
 * read, for a message or a check that shows them. */
void Keep_line_as_read(Table_reader &reader)
{
    if (reader.line_text && reader.line_text != reader.line) {
        std::memcpy(reader.line, reader.line_text, static_cast<size_t>(reader.line_length));
        reader.line[reader.line_length] = '\0';
        reader.line_text = reader.line;
    }
    Copy_fields_out(reader);
}

/* The end of the line that starts at line, within unread characters: the
 * first line's end column holds its line end, or a "#" and a line end
 * within the characters one read takes. 0 when it does not. */
static inline size_t Length_in_template(const Template &first, const char *line, size_t unread)
{
    const size_t end = static_cast<size_t>(first.end);
    if (unread <= end)
        return 0;
    if (line[end] == '\n')
        return end + 1;
    if (line[end] != '#')
        return 0;
    const size_t room = unread < static_cast<size_t>(line_max) ? unread : static_cast<size_t>(line_max);
    const char *line_feed = static_cast<const char *>(std::memchr(line + end, '\n', room - end));
    return line_feed ? static_cast<size_t>(line_feed - line) + 1 : 0;
}

/* Take the next line of the table where the text file's window holds it,
 * when it is a data line in the first line's columns, whole, with its
 * line end: echoed to the listing and decoded, as the walk would read it.
 * False, with nothing taken, for any other line, or one the window does
 * not hold whole, which the walk then reads. */
static inline bool Take_line_in_columns(Table_reader &reader)
{
    const Template &first = reader.first;
    size_t unread;
    const char *line = Text_unread(reader.text, &unread);
    if (!first.usable)
        return false;
    const size_t length = Length_in_template(first, line, unread);
    if (length == 0 || !In_template_columns(reader, line))
        return false;
    Take_text(reader.text, length);
    reader.line_number++;
    reader.line_length = static_cast<int>(length);
    reader.line_text = line;
    Echo_to_listing(reader, line, static_cast<int>(length));
    Decode_template_line(reader, line);
    return true;
}

/* The strict check of /C on the line just read: a line decoded where it
 * lies is copied out first where the check looks at its text. */
NOT_INLINED static void Check_line_read(Table_reader &reader)
{
    if (reader.line_decoded && Check_looks_at_line_in_template_columns(reader))
        Keep_line_as_read(reader);
    Check_later_data_line(reader, reader.line_decoded);
}

/* ---- runs of lines in the first line's columns ------------------------------- */

/* Most of a large table is lines in the first line's columns, one after
 * another, most of them of 0 and 1 alone. They are read as a run, up to
 * run_max at a time in one loop, each decoded where it lies, and the
 * conversion assigns them in a loop of its own: each loop keeps what it
 * reads in registers, and neither calls the other for each line. The
 * reader is left at the run's last line; the conversion points it at
 * another where it needs that line's state (a message, a line with X or
 * E), and takes each in turn where the listing echoes them. */

/* What reading a run takes of the first line, held apart from it: a
 * store into the run could otherwise be a store into the first line, and
 * each line would read it again. */
struct Run_shape {
    size_t end;                      /* the first line's end column */
    size_t address_at, data_at;      /* the first columns of its fields */
    int address_count, data_count;   /* the characters of its fields */
    int address_words, address_drop; /* words of the address field, and the bits they give past it */
    int data_words, data_drop;
    bool check_values;               /* /C looks at values wider than the byte the image holds */
    uint64_t chars[4], bits[4];      /* its first four words, as a line in its columns must match them */
};

/* The length of the line at text, within unread characters, when it is a
 * line of a run: 0 when it is not. */
static inline size_t Length_in_run(const Template &first, const Run_shape &shape, const char *text, size_t unread)
{
    if (unread > shape.end && text[shape.end] == '\n')
        return shape.end + 1;
    return Length_in_template(first, text, unread);
}

/* Whether a line of 0 and 1 stays in the run: a run ends before a line
 * whose value /C reports. /C looks at a line of 0 and 1 in the first
 * line's columns only for a value wider than the byte the image holds,
 * and such a line is read alone, so that /C finds nothing in any line of
 * a run. */
static inline bool Stays_in_run(const Run_shape &shape, const Run_line &line)
{
    return !(shape.check_values && line.output_data > 0xFF);
}

/* Where a line of a run of up to 32 columns differs from the first line's
 * 0 and 1, spaces and colon, as Differs_from_template, from the run's copy
 * of the first line's words: its four words are loaded where they stand
 * whatever the first line's length, at fixed columns, the window holding
 * text_slack bytes past its text (past the first line's words the bits
 * are 0). */
constexpr uint8_t run_words_at[4] = {0, 8, 16, 24};

static inline uint64_t Differs_in_run_shape(const Run_shape &shape, const char *text)
{
    return Differs_in_four_words(text, run_words_at, shape.chars, shape.bits);
}

/* The loop of every kind of run: the lines one after another that the
 * window holds whole, up to run_max, each given to take, which looks at
 * the line at text and decodes it into its Run_line, or returns false to
 * end the run before it. Each kind is a loop of its own, take inlined.
 * Returns how many, and sets *after to the text after the last. */
template <typename Take>
static inline int Read_run(const Template &first, const Run_shape &shape, Line_run &run, const char *text,
                           size_t unread, const char **after, Take take)
{
    int count = 0;
    for (; count < run_max; count++) {
        const size_t length = Length_in_run(first, shape, text, unread);
        if (length == 0)
            break;
        Run_line &line = run.lines[count];
        if (!take(text, line))
            break;
        line.text = text;
        line.length = static_cast<int>(length);
        text += length;
        unread -= length;
    }
    *after = text;
    return count;
}

/* The lines of a run in the usual shapes, up to 32 columns with fields of
 * a fixed number of words each (an address of up to 24 characters, a
 * value of up to 16): each line's words at fixed places, with no loop,
 * the window holding text_slack bytes past its text. */
template <int address_words, int data_words>
static int Read_run_in_words(const Template &first, const Run_shape &shape, Line_run &run, const char *text,
                             size_t unread, const char **after)
{
    return Read_run(first, shape, run, text, unread, after, [&shape](const char *line_text, Run_line &line) {
        if (Differs_in_run_shape(shape, line_text) != 0)
            return false;
        uint64_t address = 0, data = 0;
        for (int word = 0; word < address_words; word++)
            address = address << 8 | Value_of_digits(Eight_chars(line_text + shape.address_at + 8 * word));
        for (int word = 0; word < data_words; word++)
            data = data << 8 | Value_of_digits(Eight_chars(line_text + shape.data_at + 8 * word));
        line.address_ones = static_cast<uint32_t>(address >> shape.address_drop);
        line.output_data = data >> shape.data_drop;
        return Stays_in_run(shape, line);
    });
}

/* The lines of a run of patterns in the usual shapes: each line in the
 * first line's columns with an X or an E in them, its address in a fixed
 * number of words. A line of 0 and 1 ends the run, to start one of its
 * own. */
template <int address_words>
static int Read_run_of_patterns(const Template &first, const Run_shape &shape, Line_run &run, const char *text,
                                size_t unread, const char **after)
{
    return Read_run(first, shape, run, text, unread, after, [&first, &shape](const char *line_text, Run_line &line) {
        if (Differs_in_run_shape(shape, line_text) == 0 || !Pattern_chars_in_template_columns(first, line_text))
            return false;
        const Pattern_of_chars bits = Bits_of_pattern_chars(line_text + shape.address_at, shape.address_count,
                                                            address_words, shape.address_drop);
        line.address_ones = bits.ones;
        line.address_fixed = bits.fixed;
        line.else_line = bits.else_line;
        line.output_data = Data_value(line_text + shape.data_at, shape.data_count);
        return true;
    });
}

/* The lines of a run in any other shape: of 0 and 1 alone. */
static int Read_run_in_any_shape(const Template &first, const Run_shape &shape, Line_run &run, const char *text,
                                 size_t unread, const char **after)
{
    return Read_run(first, shape, run, text, unread, after, [&first, &shape](const char *line_text, Run_line &line) {
        if (Differs_from_template(first, line_text) != 0)
            return false;
        line.address_ones = static_cast<uint32_t>(
            Value_of_binary_digits(line_text + shape.address_at, shape.address_words, shape.address_drop));
        line.output_data = Value_of_binary_digits(line_text + shape.data_at, shape.data_words, shape.data_drop);
        return Stays_in_run(shape, line);
    });
}

/* Read the run of later lines in the first line's columns, fields side by
 * side, that the text file's window holds whole from where the reading
 * stands: up to run_max of them, each decoded, none echoed yet; lines of
 * 0 and 1 alone, or lines with X or E. Returns how many, 0 when the next
 * line starts no run (Read_input_line then reads it). */
int Read_run_of_lines(Table_reader &reader, Line_run &run)
{
    const Template &first = reader.first;
    if (!first.usable || !first.fields_in_a_row)
        return 0;
    size_t unread;
    const char *const start = Text_unread(reader.text, &unread);
    const bool in_words = first.word_count <= 4 && first.address_words <= 3 && first.data_words <= 2;
    /* The kind of run the next line starts, found before the run is set
     * up: a run of patterns only in the usual shapes and without /C,
     * which looks at each such line. */
    if (Length_in_template(first, start, unread) == 0)
        return 0;
    run.patterns = Differs_from_template(first, start) != 0;
    if (run.patterns && (!in_words || reader.check || !Pattern_chars_in_template_columns(first, start)))
        return 0;
    Run_shape shape{static_cast<size_t>(first.end),
                    first.address_columns[0],
                    first.data_columns[0],
                    first.address_count,
                    first.data_count,
                    first.address_words,
                    first.address_drop,
                    first.data_words,
                    first.data_drop,
                    reader.check && reader.byte_unchosen,
                    {},
                    {}};
    for (int word = 0; word < 4; word++) {
        shape.chars[word] = first.shape_chars[word];
        shape.bits[word] = first.shape_bits[word];
    }
    const char *after = start;
    int count;
    if (run.patterns) {
        switch (first.address_words) {
        case 1: count = Read_run_of_patterns<1>(first, shape, run, start, unread, &after); break;
        case 2: count = Read_run_of_patterns<2>(first, shape, run, start, unread, &after); break;
        default: count = Read_run_of_patterns<3>(first, shape, run, start, unread, &after); break;
        }
    } else switch (in_words ? 3 * first.address_words + first.data_words : 0) {
    case 3 * 1 + 0: count = Read_run_in_words<1, 0>(first, shape, run, start, unread, &after); break;
    case 3 * 1 + 1: count = Read_run_in_words<1, 1>(first, shape, run, start, unread, &after); break;
    case 3 * 1 + 2: count = Read_run_in_words<1, 2>(first, shape, run, start, unread, &after); break;
    case 3 * 2 + 0: count = Read_run_in_words<2, 0>(first, shape, run, start, unread, &after); break;
    case 3 * 2 + 1: count = Read_run_in_words<2, 1>(first, shape, run, start, unread, &after); break;
    case 3 * 2 + 2: count = Read_run_in_words<2, 2>(first, shape, run, start, unread, &after); break;
    case 3 * 3 + 0: count = Read_run_in_words<3, 0>(first, shape, run, start, unread, &after); break;
    case 3 * 3 + 1: count = Read_run_in_words<3, 1>(first, shape, run, start, unread, &after); break;
    case 3 * 3 + 2: count = Read_run_in_words<3, 2>(first, shape, run, start, unread, &after); break;
    default: count = Read_run_in_any_shape(first, shape, run, start, unread, &after); break;
    }
    if (count == 0)
        return 0;
    Take_text(reader.text, static_cast<size_t>(after - start));
    run.count = count;
    run.first_number = reader.line_number + 1;
    if (first.data_count > reader.data_field_widest)
        reader.data_field_widest = first.data_count;
    Point_at_line_of_run(reader, run, count - 1);
    return count;
}

/* Leave the reader as it is once line i of the run is read. */
void Point_at_line_of_run(Table_reader &reader, const Line_run &run, int i)
{
    /* Read first: a store into the reader could be a store into the run. */
    const Run_line line = run.lines[i];
    const bool patterns = run.patterns;
    reader.line_number = run.first_number + i;
    reader.line_length = line.length;
    reader.line_text = line.text;
    reader.fields_from = line.text;
    reader.line_decoded = true;
    reader.line_all_binary = !patterns;
    reader.else_line = patterns && line.else_line;
    reader.address_ones = line.address_ones;
    reader.address_fixed = patterns ? line.address_fixed : 0xFFFFFFFFu;
    reader.output_data = line.output_data;
}

/* Echo line i of the run to the listing, as if read now. Lines are echoed
 * in order. */
void Echo_line_of_run(Table_reader &reader, const Line_run &run, int i)
{
    Echo_to_listing(reader, run.lines[i].text, run.lines[i].length);
}

/* Take line i of the run as if read now: the reader pointed at it, and
 * the line echoed. Lines are taken in order. */
void Take_line_of_run(Table_reader &reader, const Line_run &run, int i)
{
    Point_at_line_of_run(reader, run, i);
    Echo_line_of_run(reader, run, i);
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
 * where it is a control character (C0, DEL, or C1, 80h to 9Fh, which a
 * terminal may act on), so that no message holds one. */
static void Report_invalid_char(Table_reader &reader, char c)
{
    const char *line = reader.first.line;
    /* The code is shown as a signed char widened to 16 bits. */
    const unsigned code = static_cast<uint16_t>(static_cast<signed char>(c));
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F))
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

/* Read a later line that is not in the first line's columns: the walk,
 * the messages of what it passes over, and the data value. */
static void Read_by_walk(Table_reader &reader)
{
    reader.line_decoded = false;
    Check_blank_line(reader);
    Parse_later_line(reader);
    Warn_of_skipped_character(reader);
    Warn_of_column_slip(reader);
    const int data_length = static_cast<int>(std::strlen(reader.output));
    Check_data_field_width(reader, data_length);
    reader.output_data = Data_value(reader.output, data_length);
}

/* Read the next later data line into line, where Take_line_in_columns
 * did not take it, and parse it: decoded there when it is in the first
 * line's columns, walked otherwise. Returns false at the end. Apart from
 * Read_input_line, so that the loop of the lines taken where they lie
 * keeps its registers. */
NOT_INLINED static bool Read_line_into_buffer(Table_reader &reader)
{
    /* The next line is read over the buffer the fields of the line decoded
     * last may lie in, and its ditto marks keep them. */
    Copy_fields_out(reader);
    if (!Read_next_data_line<false>(reader, reader.line))
        return false;
    reader.line_text = reader.line;
    const Template &first = reader.first;
    const char end = reader.line_length > first.end ? reader.line[first.end] : '\0';
    reader.line_all_binary = false;
    if (first.usable && (end == '#' || end == '\n') && In_template_columns(reader, reader.line))
        Decode_template_line(reader, reader.line);
    else
        Read_by_walk(reader);
    if (reader.check)
        Check_line_read(reader);
    return true;
}

/* Read the next later data line and parse it against the column
 * template. Returns true when a line was read, false at the end. */
bool Read_input_line(Table_reader &reader)
{
    if (!Take_line_in_columns(reader))
        return Read_line_into_buffer(reader);
    if (reader.check)
        Check_line_read(reader);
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
        const bool data_line = Holds_data(line, true);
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
