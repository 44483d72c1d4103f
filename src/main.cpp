/* zorbel - compiles the contents of a 27-series PROM from a truth table.
 *
 * The run, in its order: set-up, then either the decompiling of a chip,
 * or the conversion of the table, its errors, the report of the
 * addresses no line assigned, and the output or the verify. */
#include "board.h"
#include "console.h"
#include "decompile.h"
#include "expansion.h"
#include "image.h"
#include "logic_view.h"
#include "reader.h"
#include "run_state.h"
#include "setup.h"
#include "way_out.h"

#include <new>

/* /D: the chip, or the chips of every lane, back into a table. */
static int Run_decompile(const Run_plan &plan, Run_state &state)
{
    const Settings &settings = plan.settings;
    Console &console = state.console;
    Display_info(console, "\n Decompiling '%s'\n", settings.table_name.c_str());
    const Dump dump = Read_dump(settings, plan.inputs, plan.wiring);
    const Bit_names names =
        Names_of_bits(plan.names, settings.names_name, Prom_address_bits(dump.rom_size), dump.data_bits);
    const unsigned long lines = settings.logic_view ? Write_logic_view(settings, console, dump, names, *plan.output)
                                                    : Decompile_dump(settings, console, dump, names, *plan.output);
    Output *outputs[] = {plan.output};
    Commit_outputs_or_end(outputs, 1);
    if (settings.logic_view)
        Display_info(console, "\nPLA file written: %lu product terms\n", lines);
    else
        Display_info(console, "\nTable written: %lu data lines\n", lines);
    return 0;
}

/* The table compiled, checked and written, or verified against a chip.
 * Returns the exit status: 1 when a chip verified differs. */
static int Run_compile(const Run_plan &plan, Run_state &state)
{
    const Settings &settings = plan.settings;
    Table_reader reader;
    Begin_table(reader, plan.inputs.table, settings, state.error_count,
                settings.format == Format::listing && !settings.verify ? plan.output : nullptr);
    const Image image = Compile_table(settings, reader);
    if (state.error_count != 0)
        Terminate_program(1);
    Check_byte_lane_reached(settings, image);
    Check_unassigned_addrs(image);
    if (!settings.verify) {
        Compile_chips(settings, state, image, plan.wiring, plan.inputs.table, plan.output);
        return 0;
    }
    /* A difference is the answer to the question, not an abort. */
    if (Verify_chips(settings, state.console, image, plan.wiring, plan.inputs.table, plan.chip))
        return 0;
    Beep();
    return 1;
}

/* What every ending writes out of the outputs written as the run goes. */
static void Write_out_outputs(void *outputs)
{
    Write_out_direct_outputs(*static_cast<Outputs *>(outputs));
}

int main(int argc, char *argv[])
{
    /* The state of the run lives as long as the process: an ending by
     * exit reaches it after main has returned. */
    static Run_state state;
    Watch_endings({&state.console, &state.outputs.new_files, Write_out_outputs, &state.outputs});
    Open_standard_streams(state.console);
    Catch_ending_signals();
    try {
        const Run_plan plan = Set_up(state, argc, argv);
        const int status = plan.settings.decompile ? Run_decompile(plan, state) : Run_compile(plan, state);
        End_progress_line(state.console, "");
        return status;
    } catch (const std::bad_alloc &) {
        Terminate_for_memory();
    }
}
