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
    uint64_t pattern_highs[shape_words] = {}; /* the high bit of its pattern columns */
    uint8_t address_columns[field_max] = {};  /* columns of its address characters */
    uint8_t data_columns[field_max] = {};     /* columns of its data characters */
    int address_count = 0, data_count = 0;
    bool address_in_a_row = false;   /* its address characters stand side by side */
    bool data_in_a_row = false;      /* and so do its data characters */
    bool usable = false;             /* later lines may be read in its columns */
    int word_count = 0;              /* words of eight columns up to end */
};

struct Table_reader {
    Text_reader text;                /* the table file */
    Output *listing = nullptr;       /* the listing the data lines are echoed to (/A), or none */
    int *error_count = nullptr;      /* the run's count of the table's errors */
    bool check = false;              /* report every line that does not read as it looks (/C) */
    bool byte_unchosen = false;      /* the image holds one byte of each value and no /L says which */
    Template first;                  /* the first data line */
    char line[line_max + 1] = {};    /* the current later data line, as read */
    char input[field_max + 1] = {};  /* its address field; never cleared between lines */
    char output[field_max + 1] = {}; /* its data field; never cleared between lines */
    int addr_bits = 0;               /* address characters on the first data line */
    uint64_t output_data = 0;        /* data value of the current data line */
    int64_t line_number = 0;         /* physical lines read so far, comments too */
    int line_length = 0;             /* characters of the line read last */
    bool line_all_binary = false;    /* the data line read last is in the template's columns, only 0 and 1 */
    int data_field_widest = 0;       /* positions of the widest data field of the table */
    bool data_field_read = false;    /* the line has a data field */
    bool data_overflow = false;      /* a pattern character of the line's data field fell past field_max */
    int reading_warnings = 0;        /* warnings of skipped characters and tab-led lines printed */
    bool first_line_hinted = false;  /* a hint at why the first data line does not read is given */
    bool content_seen = false;       /* a line neither empty nor a "#" comment has been read */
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

#endif
