/* The table reader: the physical lines of the table and their kinds, the
 * first data line as the column template, and each later data line read
 * against it into its address and data fields. */
#ifndef ZORBEL_READER_H
#define ZORBEL_READER_H

#include "declarations.h"
#include "named_fields.h"
#include "settings.h"
#include "text_file.h"

#include <cstdint>

constexpr int line_max = 120;   /* characters taken by one read of the table */
constexpr int field_max = 64;   /* characters kept of one field */
constexpr int shape_words = (line_max + 7) / 8;

/* The first data line, the template every later line is read against. */
struct Template {
    char line[line_max + 1] = {};    /* as read; its columns past the end hold NULs */
    int colon = -1;                  /* column of its first colon, -1 if none */
    int end = 0;                     /* column of its "#" or line end */
    int data_digits = 0;             /* pattern characters of its data field */
    /* Its columns, where a later line written in them is read at once: */
    uint64_t shape_chars[shape_words] = {};   /* its spaces and colon, and "0" in its pattern columns */
    uint64_t shape_bits[shape_words] = {};    /* the bits of each byte a later line must match */
    uint64_t fixed_bytes[shape_words] = {};   /* all the bits of its space and colon columns */
    uint64_t pattern_bytes[shape_words] = {}; /* all the bits of its pattern columns */
    uint8_t address_columns[field_max] = {};  /* columns of its address characters */
    uint8_t data_columns[field_max] = {};     /* columns of its data characters */
    int address_count = 0, data_count = 0;
    bool address_in_a_row = false;   /* its address characters stand side by side */
    bool data_in_a_row = false;      /* and so do its data characters */
    bool fields_in_a_row = false;    /* both, or its data field is empty */
    bool usable = false;             /* later lines may be read in its columns */
    int word_count = 0;              /* words of eight columns up to end */
    uint8_t short_words_at[4] = {};  /* where its first four words start, 0 past word_count */
    int address_words = 0;           /* words of eight a field side by side takes from its first column */
    int address_drop = 0;            /* and the bits their digits give past the field */
    int data_words = 0, data_drop = 0;
};

/* A later line in the first line's columns, decoded where it lies in the
 * text file's window, one of a run of them. */
struct Run_line {
    const char *text;                /* where it lies */
    int length;                      /* its characters, its line end too */
    uint32_t address_ones;           /* its address characters that are 1, the first the highest bit */
    uint64_t output_data;            /* its data value */
    uint32_t address_fixed;          /* in a run of patterns: those that are 0 or 1, and every bit above them */
    bool else_line;                  /* in a run of patterns: an E among its address characters */
};

constexpr int run_max = 64;          /* lines of a run */

/* Such lines one after another, read at once: lines of 0 and 1 alone, or
 * a run of patterns, lines with X or E. */
struct Line_run {
    int count = 0;                   /* lines in it */
    int64_t first_number = 0;        /* the number of its first */
    bool patterns = false;           /* its lines hold X or E */
    Run_line lines[run_max];
};

struct Table_reader {
    Text_reader text;                /* the table file */
    Output *listing = nullptr;       /* the listing the data lines are echoed to (/A), or none */
    int *error_count = nullptr;      /* the run's count of the table's errors */
    bool check = false;              /* report every line that does not read as it looks (/C) */
    bool byte_unchosen = false;      /* the image holds one byte of each value and no /L says which */
    Template first;                  /* the first data line */
    /* The later data line read last, as read into line, or copied there
     * from where it was decoded when a message or /C asks for its text
     * (until then line_text points elsewhere, and line holds an earlier
     * line); and room to load a word past it: */
    char line[line_max + 8] = {};
    char input[field_max + 1] = {};  /* its address field, once there (fields_from); never cleared between lines */
    char output[field_max + 1] = {}; /* its data field, likewise; never cleared between lines */
    int addr_bits = 0;               /* address characters on the first data line */
    uint64_t output_data = 0;        /* data value of the current data line */
    int64_t line_number = 0;         /* physical lines read so far, comments too */
    int line_length = 0;             /* characters of the line read last */
    bool line_all_binary = false;    /* the data line read last is in the template's columns, only 0 and 1 */
    /* A later line in the template's columns is decoded where it lies,
     * and its text and fields are copied out only when asked for: */
    bool line_decoded = false;       /* the data line read last is such a line, its pattern below */
    uint32_t address_ones = 0;       /* its address characters that are 1, the first the highest bit */
    uint32_t address_fixed = 0;      /* and those that are 0 or 1 */
    bool else_line = false;          /* an E among them */
    const char *line_text = nullptr; /* where the text of the data line read last lies: line, or the window */
    const char *fields_from = nullptr; /* the decoded line whose fields are not yet in input and output, or nullptr */
    int data_field_widest = 0;       /* positions of the widest data field of the table */
    bool data_field_read = false;    /* the line has a data field */
    bool data_overflow = false;      /* a pattern character of the line's data field fell past field_max */
    int reading_warnings = 0;        /* warnings of skipped characters and tab-led lines printed */
    bool first_line_hinted = false;  /* a hint at why the first data line does not read is given */
    bool content_seen = false;       /* a line neither blank nor a "#" comment, after white space, has been read */
    bool pla = false;                /* that line began with ".i": the table is a PLA file */
    char pla_first[line_max + 1] = {}; /* that line, or its first line_max characters, for the PLA file's reader */
    int pla_first_length = 0;        /* its characters */
    bool declared = false;           /* the table begins with declarations: its lines are read by its names */
    Declarations declarations;       /* they */
    Named_line named;                /* the data line read last, in such a table */
    int prom_bits = 0;               /* address bits of the PROM: the width of addresses where none are declared */
};

void Begin_table(Table_reader &reader, int fd, const Settings &settings, int &error_count, Output *listing);
void Read_first_data_line(Table_reader &reader);
bool Read_input_line(Table_reader &reader);
bool Read_declared_line(Table_reader &reader);
int Read_run_of_lines(Table_reader &reader, Line_run &run);
void Point_at_line_of_run(Table_reader &reader, const Line_run &run, int i);
void Echo_line_of_run(Table_reader &reader, const Line_run &run, int i);
void Take_line_of_run(Table_reader &reader, const Line_run &run, int i);
void Keep_line_as_read(Table_reader &reader);

#endif
