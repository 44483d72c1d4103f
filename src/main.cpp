/* zorbel - compiles the contents of a 27-series PROM from a truth table.
 *
 * The run: set-up, conversion, report and output in their order, the
 * error count and the one way out. */
#include "zorbel.h"

#include <cstdlib>

/* ---- globals ------------------------------------------------------------- */

int16_t error_count = 0;
int16_t warning_count = 0;
constexpr int error_limit = 9;     /* errors tolerated; one more ends the run */

/* ---- errors and the way out ---------------------------------------------- */

/* Count one error of the table; the tenth ends the run. */
void Inc_error_count()
{
    error_count++;
    if (error_count > error_limit) {
        std::printf("\n Error limit exceeded. > %d errors\n", error_count);
        Beep();
        Terminate_program(1);
    }
}

/* The one way to end a run early. An abort removes the unfinished output
 * file, so the output stays as it was before the run. */
void Terminate_program(int status)
{
    if (status > 0) {
        std::printf("PROGRAM ABORTED\n");
        Beep();
    }
    Remove_unfinished_output();
    Free_allocated_mem();
    std::exit(status);
}

void Free_allocated_mem()
{
    delete[] rom;
    delete[] free_addr;
    delete[] free_bits;
    delete[] addr_line;
    delete[] chip;
    Free_decompile_memory();
    Free_wired_image();
    rom = nullptr;
    free_addr = nullptr;
    free_bits = nullptr;
    addr_line = nullptr;
    chip = nullptr;
}

/* ---- main ---------------------------------------------------------------- */

int main(int argc, char *argv[])
{
    Open_standard_streams();
    Catch_ending_signals();
    Init();
    Prepare_console(argc, argv);
    Disp_copyright();
    if (argc < 2) {
        Open_input_file();
        Open_output_file();
        Select_rom_size();
    } else {
        Process_command_line(argc, argv);
    }

    /* The table and a chip file are read in blocks of 64 KiB of the
     * program's own: their streams need no buffers to copy them through
     * once more. The output's are set when it is opened. */
    std::setvbuf(fname1, nullptr, _IONBF, 0);
    if (verify_flag && fname2)
        std::setvbuf(fname2, nullptr, _IONBF, 0);
    if (decompile_flag) {
        Display_info("\n Decompiling '%s'\n", infile.c_str());
        const unsigned long lines = Decompile_chip_file();
        Finish_output_file();
        Display_info("\nTable written: %lu data lines\n", lines);
        Free_allocated_mem();
        std::fclose(fname1);
        return 0;
    }
    Init_arrays();
    Convert_data();
    if (error_count != 0)
        Terminate_program(1);
    Check_byte_lane_reached();
    Check_unassigned_addrs();

    int status = 0;
    if (verify_flag) {
        bool match = true;
        if (all_lanes_flag) {
            match = Verify_every_lane();
        } else {
            match = Verify_chip_file(fname2, outfile);
            std::fclose(fname2);
        }
        /* A difference is the answer to the question, not an abort. */
        if (!match) {
            Beep();
            status = 1;
        }
    } else if (all_lanes_flag) {
        Compile_every_lane();
    } else {
        Display_info("\n Compiling output file '%s'\n", outfile.c_str());
        if (ascii_flag) {
            /* The tail of the listing is still in a buffer. */
            Flush_text(fname2);
            Check_for_file_write_error(fname2);
        } else {
            Write_chip_image(outfile);
        }
        Finish_output_file();
        Display_info(ascii_flag ? "\nASCII File compiled\n" : "\nFile compilation completed!\n");
        if (!ascii_flag)
            Show_image_checksums();
    }

    Free_allocated_mem();
    std::fclose(fname1);
    return status;
}
