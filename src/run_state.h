/* The state of the process a run is, apart from what it reads and writes:
 * its console, its count of the table's errors and its list of outputs.
 * main makes it once and hands it down, as the settings are handed down;
 * the way out reaches the parts every ending needs (the console and the
 * outputs' new files) through the one watch main gives it. */
#ifndef ZORBEL_RUN_STATE_H
#define ZORBEL_RUN_STATE_H

#include "console.h"
#include "output_file.h"

struct Run_state {
    Console console;      /* what the messages may say and where they go, the image's standard output, the terminal */
    int error_count = 0;  /* errors of the table counted so far */
    Outputs outputs;      /* every output of the run, each with its new file */
};

#endif
