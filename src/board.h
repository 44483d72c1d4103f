/* The board a table is burnt for: the chip of one byte lane or of every
 * lane (/LA), each laid out through the board's wiring (/W), written,
 * verified, or read back for /D. */
#ifndef ZORBEL_BOARD_H
#define ZORBEL_BOARD_H

#include "cells.h"
#include "image.h"
#include "output_file.h"
#include "run_state.h"
#include "settings.h"
#include "wiring.h"

#include <string>
#include <vector>

constexpr int lanes_max = 8;  /* byte lanes of a value of 64 bits */

/* The chips the run reads: the table (or under /D the chip of lane 0),
 * and under /D /LA the chips of the other lanes. */
struct Board_inputs {
    int table = -1;              /* the table file, or under /D the chip file */
    int lanes[lanes_max] = {};   /* under /D /LA the chip file of each lane, lane 0 the table's */
    int lane_count = 0;          /* chips of lanes opened, 0 without /D /LA */
};

void Compile_chips(const Settings &settings, Run_state &state, const Image &image, const Wiring &wiring, int table,
                   Output *output);
bool Verify_chips(const Settings &settings, Console &console, const Image &image, const Wiring &wiring, int table,
                  int chip);
Dump Read_dump(const Settings &settings, const Board_inputs &inputs, const Wiring &wiring);

#endif
