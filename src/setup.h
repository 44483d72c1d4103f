/* Set-up: the banner, the command line or the questions, and the files
 * of the run opened, before any work. */
#ifndef ZORBEL_SETUP_H
#define ZORBEL_SETUP_H

#include "board.h"
#include "declarations.h"
#include "output_file.h"
#include "run_state.h"
#include "settings.h"
#include "wiring.h"

/* What set-up decided and opened for the run. */
struct Run_plan {
    Settings settings;              /* decided once, never changed after */
    Board_inputs inputs;            /* the table, or under /D the chips */
    Output *output = nullptr;       /* the output; none under /V, nor for /LA's lanes before the table is read */
    int chip = -1;                  /* under /V the chip read back, but with /LA */
    Wiring wiring;                  /* the board's wiring, read before any work; under /D without /S once the dump gives the PROM */
    Declarations names;             /* under /D, the declarations of the table /N names; none without */
};

Run_plan Set_up(Run_state &state, int argc, char *argv[]);

#endif
