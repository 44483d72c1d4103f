/* The options of the command line: one table of them, which applies them
 * to the settings, says which go together, tells an option from a file
 * name and writes the help. */
#ifndef ZORBEL_OPTIONS_H
#define ZORBEL_OPTIONS_H

#include "settings.h"

#include <cstdint>
#include <string>

/* The options given so far, a bit for each row of the table. */
struct Options_given {
    uint32_t rows = 0;
};

/* What the console and the names must know before the options are
 * applied, from the rows the options read as. */
struct Early_options {
    bool quiet = false;        /* /Q */
    bool verify = false;       /* /V: the second name is read, never written */
    bool chip_lanes = false;   /* /D and /LA: the first name stands for the chips of the lanes */
};

Early_options Scan_options(int argc, char *argv[]);
void Apply_option(Settings &settings, Options_given &given, const char *option);
void Check_option_combinations(const Settings &settings, const Options_given &given);
bool Reads_as_option(const char *name);

/* A word of the command line as a message quotes it: each control
 * character (00h to 1Fh and 7Fh) shown by its code, "(01h)". */
std::string Shown_text(const char *text);
void Display_help_message();

#endif
