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
#include "setup.h"
#include "way_out.h"

#include <new>

/* /D: the chip, or the chips of every lane, back into a table. */
static int Run_decompile(const Run_plan &plan)
{
    const Settings &settings = plan.settings;
    Display_info("\n Decompiling '%s'\n", settings.table_name.c_str());
    const Dump dump = Read_dump(settings, plan.inputs, plan.wiring);
    const Bit_names names =
        Names_of_bits(plan.names, settings.names_name, Prom_address_bits(dump.rom_size), dump.data_bits);
    const unsigned long lines = settings.logic_view ? Write_logic_view(settings, dump, names, *plan.output)
                                                    : Decompile_dump(settings, dump, names, *plan.output);
    Output *outputs[] = {plan.output};
    Commit_outputs_or_end(outputs, 1);
    if (settings.logic_view)
        Display_info("\nPLA file written: %lu product terms\n", lines);
    else
        Display_info("\nTable written: %lu data lines\n", lines);
    return 0;
}

/* The table compiled, checked and written, or verified against a chip.
 * Returns the exit status: 1 when a chip verified differs. */
static int Run_compile(const Run_plan &plan)
{
    const Settings &settings = plan.settings;
    Table_reader reader;
    Begin_table(reader, plan.inputs.table, settings,
                settings.format == Format::listing && !settings.verify ? plan.output : nullptr);
    const Image image = Compile_table(settings, reader);
    if (Errors_counted() != 0)
        Terminate_program(1);
    Check_byte_lane_reached(settings, image);
    Check_unassigned_addrs(image);
    if (!settings.verify) {
        Compile_chips(settings, image, plan.wiring, plan.inputs.table, plan.output);
        return 0;
    }
    /* A difference is the answer to the question, not an abort. */
    if (Verify_chips(settings, image, plan.wiring, plan.inputs.table, plan.chip))
        return 0;
    Beep();
    return 1;
}

int main(int argc, char *argv[])
{
    Open_standard_streams();
    Catch_ending_signals();
    try {
        const Run_plan plan = Set_up(argc, argv);
        return plan.settings.decompile ? Run_decompile(plan) : Run_compile(plan);
    } catch (const std::bad_alloc &) {
        Terminate_for_memory();
    }
}
