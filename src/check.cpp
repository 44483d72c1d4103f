/* The strict check (/C): every place where a line of the table does not
 * read the way it looks is counted as an error. The reader itself is
 * lenient by design (it skips stray characters, takes a shifted space for
 * a ditto mark, and treats a line that does not start like a data line as
 * a comment); these checks watch it and say, line by line and column by
 * column, where the table and its reading part. They change nothing that
 * is read: a table without such places compiles exactly as without /C. */
#include "check.h"
#include "declarations.h"
#include "digits.h"
#include "way_out.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

/* How a character reads, for the messages. */
static const char *Describe(char c, char *room, size_t size)
{
    switch (c) {
    case '\t':
        return "a tab";
    case '\r':
        return "a carriage return";
    case '\0':
        return "a NUL";
    default:
        break;
    }
    unsigned char code = static_cast<unsigned char>(c);
    if (code > ' ' && code < 0x7F)
        std::snprintf(room, size, "'%c'", c);
    else
        std::snprintf(room, size, "the byte %2.2X", code);
    return room;
}

/* Report one place: the reason, then the line as read. Counted as an
 * error. */
static void Report_reason(const Table_reader &reader, const char *line, const char *reason)
{
    std::printf(" Error at line #%" PRId64 "  -- %s\n%s%s", reader.line_number, reason, line, Line_end_of(line));
    Inc_error_count(*reader.error_count);
}

static void Report(const Table_reader &reader, const char *line, const char *format, ...) PRINTF_LIKE(3, 4);
static void Report(const Table_reader &reader, const char *line, const char *format, ...)
{
    char reason[slip_room];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    Report_reason(reader, line, reason);
}

/* Every physical line as read (its first line_max characters): a comment
 * line must not look like a data line. */
void Check_physical_line(const Table_reader &reader, const char *line, int length, bool comment)
{
    if (!comment)
        return;

    bool colon = false, pattern = false;
    for (int column = 0; column < length && line[column] != '#' && line[column] != '\n'; column++) {
        char c = line[column];
        if (c == ':')
            colon = true;
        else if (c != '\0' && std::strchr("01XExe", c))
            pattern = true;
        else if (c != ' ' && c != '\t')
            return;
    }
    if (colon && pattern) {
        char room[16];
        Report(reader, line, "the line looks like a data line but is a comment, as it starts with %s; "
                     "start a data line with 0, 1, X, E or a space",
               Describe(line[0], room, sizeof room));
    }
}

/* Whether the image holds one byte of the data value, no /L says which,
 * and the value is wider. */
static bool Value_wider_than_its_byte(const Table_reader &reader)
{
    return reader.byte_unchosen && reader.output_data > 0xFF;
}

/* The data value, when the image holds one byte of it and no /L says
 * which. */
static void Check_value_width(const Table_reader &reader, const char *line)
{
    if (Value_wider_than_its_byte(reader))
        Report(reader, line, "the value %llX is wider than 8 bits; choose the byte to write with /L0 to /L7",
               static_cast<unsigned long long>(reader.output_data));
}

/* A data line of a table with declarations: its value, as for any line;
 * no column of it matters, and its fields' own checks are those of
 * named_fields.cpp. */
void Check_declared_data_line(const Table_reader &reader)
{
    Check_value_width(reader, reader.line);
}

/* X, or with else_stops also E, in the data field of a line written in
 * the first data line's columns: the value stops there. */
static void Check_value_stops(const Table_reader &reader, const char *line, bool else_stops)
{
    for (int column = reader.first.colon + 1; column < reader.first.end; column++) {
        if (line[column] == 'X' || (else_stops && line[column] == 'E')) {
            Report(reader, line, "column %d holds '%c' in the data field, where the value stops; use 0 or 1",
                   column + 1, line[column]);
            return;
        }
    }
}

/* Pattern characters of the first data line's data field: the number a
 * later data field should have. */
static int Template_data_length(const Template &first)
{
    int count = 0;
    for (int column = first.colon + 1; column < first.end; column++)
        if (std::strchr("01X", first.line[column]) && first.line[column] != '\0')
            count++;
    return count;
}

/* The first data line: its colon, which fixes the address width and
 * must be the only one, its data field (an E there is already an
 * invalid character) and its value. */
void Check_first_data_line(Table_reader &reader)
{
    Template &first = reader.first;
    first.data_digits = Template_data_length(first);
    if (first.colon < 0) {
        Report(reader, first.line, "the first data line has no colon between its address and its data");
        return;
    }
    for (int column = first.colon + 1; column < first.end; column++) {
        if (first.line[column] == ':') {
            Report(reader, first.line, "column %d holds a second colon, where the address width is taken; "
                                               "the first data line needs exactly one",
                   column + 1);
            break;
        }
    }
    Check_value_stops(reader, first.line, false);
    Check_value_width(reader, first.line);
}

/* A line that starts with "$" ends the table, and the lines after it are
 * never read: read on, only to look, and report it when a data line
 * follows. */
void Check_end_marker(Table_reader &reader, const char *line)
{
    char look[line_max + 1];
    int64_t number = reader.line_number;
    bool line_starts = line[std::strlen(line) - 1] == '\n';  /* else the rest of a long line */
    int length;
    while ((length = Read_text_line(reader.text, look, line_max)) > 0) {
        if (line_starts) {
            number++;
            if (Holds_data(look, reader.declared)) {
                Report(reader, line, "this line ends the table, but line #%" PRId64 " holds data", number);
                return;
            }
        }
        line_starts = look[length - 1] == '\n';
    }
}

/* Whether the ditto marks that end a field, the first of them in this
 * column (-1 for none) at position at, keep a character of the line
 * above: whether that position lies within the field's text as read.
 * Past its end they keep nothing, and the field reads as it looks. */
static bool Keeps_a_character(int column, int at, const char *field)
{
    return column >= 0 && at < static_cast<int>(std::strlen(field));
}

/* What a place that /C reports on a later line is. */
enum class Place {
    slip,    /* a column slip: a pattern character off the first line's columns, a field ending in ditto marks */
    other,   /* a skipped character, a colon, a value that stops, a short data field */
};

/* A later data line walked column by column, as the reader reads it:
 * what has been seen so far, and what has been reported. Without /C the
 * walk reports nothing, and keeps the first column slip in slip. */
struct Line_walk {
    const Table_reader &reader;
    const char *line;
    char *slip = nullptr;         /* without /C: the first slip's description, slip_room characters */
    bool stray = false, shifted = false, colon_seen = false, colon_wrong = false, stops = false;
    bool ditto_ended = false, pattern_seen = false;
    int trailing_ditto = -1;      /* column of the first ditto mark after the field's last pattern character */
    int trailing_at = 0;          /* its position in the field */
    int at = 0;                   /* positions of the field so far: pattern characters and ditto marks */
    int column_of[field_max] = {}; /* the column of each position of the data field */
};

/* One place of the walk: with /C reported as an error; without it, the
 * first column slip is kept and the rest passed over. */
static void Found(Line_walk &walk, Place place, const char *format, ...) PRINTF_LIKE(3, 4);
static void Found(Line_walk &walk, Place place, const char *format, ...)
{
    if (walk.slip && (place != Place::slip || walk.slip[0] != '\0'))
        return;
    char reason[slip_room];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    if (walk.slip)
        std::memcpy(walk.slip, reason, sizeof reason);
    else
        Report_reason(walk.reader, walk.line, reason);
}

/* A space: a separator where the first data line has a space, otherwise
 * a ditto mark, invisible at the end of a field. */
static void Walk_space(Line_walk &walk, int column)
{
    if (walk.reader.first.line[column] == ' ')
        return;
    if (walk.trailing_ditto < 0) {
        walk.trailing_ditto = column;
        walk.trailing_at = walk.at;
    }
    if (walk.colon_seen && walk.at < field_max)
        walk.column_of[walk.at] = column;
    walk.at++;
}

/* A colon: it must stand where the first data line has its colon, once;
 * the address field must not end in ditto marks that keep characters. */
static void Walk_colon(Line_walk &walk, int column)
{
    const Template &first = walk.reader.first;
    if (!walk.colon_wrong && (walk.colon_seen || column != first.colon)) {
        walk.colon_wrong = true;
        if (walk.colon_seen)
            Found(walk, Place::other, "column %d holds a second colon, which starts the data field again",
                   column + 1);
        else if (first.colon < 0)
            Found(walk, Place::other, "column %d holds a colon, but the first data line has none", column + 1);
        else
            Found(walk, Place::other, "column %d holds a colon where the first data line has its colon in column %d",
                  column + 1, first.colon + 1);
    }
    /* A skipped character or a misplaced colon already explains the
     * shape of the fields. */
    if (Keeps_a_character(walk.trailing_ditto, walk.trailing_at, walk.reader.input) && !walk.colon_seen &&
        !walk.stray && !walk.colon_wrong) {
        walk.ditto_ended = true;
        Found(walk, Place::slip,
              "column %d is a ditto mark at the end of the address field, which keeps "
              "the line above's character; remove the spaces",
              walk.trailing_ditto + 1);
    }
    walk.trailing_ditto = -1;
    walk.at = 0;
    walk.colon_seen = true;
}

/* A character the reader skips: reported once a line. */
static void Walk_stray(Line_walk &walk, int column, char c)
{
    if (walk.stray)
        return;
    walk.stray = true;
    char room[16];
    Found(walk, Place::other, "column %d holds %s, which the reader skips; write 0, 1, X or E", column + 1,
          Describe(c, room, sizeof room));
}

/* A pattern character: it must stand under a pattern character of the
 * first data line, and in the data field it must be 0 or 1. */
static void Walk_pattern(Line_walk &walk, int column, char c)
{
    const Template &first = walk.reader.first;
    const char under = column < first.end ? first.line[column] : '\0';
    walk.pattern_seen = true;
    walk.trailing_ditto = -1;
    if (walk.colon_seen && walk.at < field_max)
        walk.column_of[walk.at] = column;
    walk.at++;
    if (!walk.shifted && (column >= first.end || under == ' ' || under == ':')) {
        walk.shifted = true;
        if (column >= first.end)
            Found(walk, Place::slip, "column %d holds '%c' past the end of the first data line's data field",
                  column + 1, c);
        else if (under == ' ')
            Found(walk, Place::slip, "column %d holds '%c' where the first data line has a space", column + 1, c);
        else
            Found(walk, Place::slip, "column %d holds '%c' where the first data line has its colon", column + 1, c);
    }
    if (!walk.stops && walk.colon_seen && (c == 'X' || c == 'E')) {
        walk.stops = true;
        Found(walk, Place::other, "column %d holds '%c' in the data field, where the value stops; use 0 or 1",
              column + 1, c);
    }
}

/* Once the line is walked to column end: a field that ends in ditto
 * marks which keep characters, and a data field shorter than the first
 * line's. A line whose fields a skipped character or a misplaced colon
 * explains is not reported for them; a line without a pattern character
 * is a blank line, an error already. */
static void Check_field_ends(Line_walk &walk, int end_column)
{
    const Table_reader &reader = walk.reader;
    const bool explained = walk.stray || walk.colon_wrong;
    const char *field = walk.colon_seen ? reader.output : reader.input;
    if (Keeps_a_character(walk.trailing_ditto, walk.trailing_at, field) && walk.pattern_seen && !walk.ditto_ended &&
        !explained)
        Found(walk, Place::slip,
              "column %d is a ditto mark at the end of the %s field, which keeps the line "
              "above's character; remove the spaces",
              walk.trailing_ditto + 1, walk.colon_seen ? "data" : "address");
    if (!walk.colon_seen || reader.first.colon < 0 || explained)
        return;
    /* The data field's text: a ditto mark that keeps nothing ends it, in
     * the column of that mark. */
    const int expected = reader.first.data_digits;
    const int data_length = static_cast<int>(std::strlen(reader.output));
    const int end = data_length < walk.at && data_length < field_max ? walk.column_of[data_length] : end_column;
    if (data_length < expected)
        Found(walk, Place::other,
              "column %d ends the data field after %d of the first data line's %d digits; write them all", end + 1,
              data_length, expected);
}

/* Whether c is 0, 1, X or E: a look-up, not a search, as the walk asks
 * it of every character of a line not in the first line's columns. */
static bool Is_pattern_char(char c)
{
    return pattern_bits.of[static_cast<unsigned char>(c)] & is_pattern;
}

/* Walk a later data line column by column, then its fields' ends. */
static void Walk_line(Line_walk &walk)
{
    const Table_reader &reader = walk.reader;
    const char *line = walk.line;
    int column = 0;
    for (; column < reader.line_length && line[column] != '#' && line[column] != '\n'; column++) {
        const char c = line[column];
        if (c == ' ')
            Walk_space(walk, column);
        else if (c == ':')
            Walk_colon(walk, column);
        else if (!Is_pattern_char(c))
            Walk_stray(walk, column, c);
        else
            Walk_pattern(walk, column, c);
    }
    Check_field_ends(walk, column);
}

/* Whether the check of a later data line read in the first line's
 * columns looks at its text: a line with an X or an E, or a value wider
 * than the byte the image holds. Such a line is decoded where it lies,
 * and the reader copies it out only for a check that looks at it. */
bool Check_looks_at_line_in_template_columns(const Table_reader &reader)
{
    return !reader.line_all_binary || Value_wider_than_its_byte(reader);
}

/* A later data line read in the first line's columns: only the data
 * field's characters and its value are left to check, and a line of 0
 * and 1 has no character that stops the value. */
static void Check_line_in_template_columns(const Table_reader &reader)
{
    if (!reader.line_all_binary)
        Check_value_stops(reader, reader.line, true);
    Check_value_width(reader, reader.line);
}

/* A later data line against the first: stray characters, pattern
 * characters off the first line's columns, the colon, X or E in the
 * data field, a field that ends in ditto marks that keep characters, and
 * a data field shorter than the first line's. One report per kind, at
 * its first column. */
void Check_later_data_line(const Table_reader &reader, bool in_template_columns)
{
    if (in_template_columns) {
        Check_line_in_template_columns(reader);
        return;
    }
    const char *line = reader.line;
    Line_walk walk{reader, line};
    Walk_line(walk);
    if (walk.colon_seen)
        Check_value_width(reader, line);
}

/* Without /C: the first column slip of a later data line not read in the
 * first line's columns, as /C would describe it (a pattern character
 * where the first data line has a space or its colon, or past the end of
 * its data field; a field that ends in ditto marks keeping characters of
 * the line above), into slip, slip_room characters. Returns whether the
 * line has one and skips no character, whose warning is the line's;
 * nothing is counted. */
bool Find_column_slip(const Table_reader &reader, char *slip)
{
    slip[0] = '\0';
    Line_walk walk{reader, reader.line};
    walk.slip = slip;
    Walk_line(walk);
    return slip[0] != '\0' && !walk.stray;
}
