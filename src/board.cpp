/* The board a table is burnt for: every byte lane of a wide table in one
 * run (/LA), each lane a chip of its own, and the board's wiring (/W),
 * through which each chip is laid out in the order of its pins. Each
 * lane is a view of the one image, handed to the same writer and the
 * same verify. */
#include "board.h"
#include "checksums.h"
#include "chip_file.h"
#include "console.h"
#include "file_names.h"
#include "listing.h"
#include "text_file.h"
#include "verify.h"
#include "way_out.h"
#include "writers.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

static_assert(lanes_max <= outputs_max, "an output for the chip of every lane");

/* ---- the chip of a lane ----------------------------------------------------- */

/* The view of one lane's chip, laid out through the wiring into laid_out
 * where there is one: every chip address holds the byte of the table
 * address its pins reach, its bits on the chip's data pins. */
static Chip_view Chip_of_lane(const Settings &settings, const Image &image, const Wiring &wiring, int lane,
                              std::vector<uint8_t> &laid_out)
{
    Chip_view view = View_of_lane(image, lane, settings.fill);
    if (!wiring.given)
        return view;
    const size_t size = static_cast<size_t>(image.rom_size) + 1;
    std::vector<uint8_t> table_order(size);
    View_bytes(view, 0, table_order.data(), static_cast<uint32_t>(size));
    laid_out.resize(size);
    for (uint32_t chip_address = 0; chip_address <= image.rom_size; chip_address++)
        laid_out[chip_address] = wiring.chip_byte_of[table_order[Table_address_of(wiring, chip_address)]];
    view.bytes = laid_out.data();
    return view;
}

/* The lanes the table reaches: its widest data field's bits, eight a
 * lane. */
static int Lanes_reached(const Image &image)
{
    const int lanes = (image.data_field_widest + 7) / 8;
    return lanes < 1 ? 1 : lanes > lanes_max ? lanes_max : lanes;
}

/* The file of a lane: its name, never the table, nor a wiring file it
 * would overwrite. Ends the run on a name that reaches one. */
static std::string Lane_name(const Settings &settings, const Console &console, int table, int lane, bool written)
{
    const std::string name = Lane_file_name(settings.output_name, lane);
    if ((written && Names_wiring_file(settings.wiring_name, name)) ||
        Names_same_file(console, settings.table_name, table, name))
        Refuse_same_file();
    return name;
}

/* ---- compiling ------------------------------------------------------------- */

/* Write one chip image, with its messages and checksums. */
static void Write_lane(const Settings &settings, Console &console, const Chip_view &view, Output &output)
{
    Display_info(console, "\n Compiling output file '%s'\n", output.name.c_str());
    const Image_sums sums = Write_chip_image(console, view, settings.format, output);
    Display_info(console, "\nFile compilation completed!\n");
    Show_image_checksums(console, view, sums);
}

/* Open the outputs of every lane the table reaches, once the table has
 * said how many there are. Ends the run on an output that cannot be
 * written, that reaches the table, or that another lane's reaches. */
static int Open_lane_outputs(const Settings &settings, Run_state &state, const Image &image, int table,
                             Output **outputs)
{
    const int lanes = Lanes_reached(image);
    std::string names[lanes_max];
    for (int lane = 0; lane < lanes; lane++) {
        names[lane] = Lane_name(settings, state.console, table, lane, true);
        outputs[lane] = Open_output_or_end(state.outputs, state.console, names[lane]);
        /* Found as the outputs will be written: a link to a file not yet
         * there reaches it too. */
        for (int other = 0; other < lane; other++)
            if (Outputs_reach_one_file(*outputs[other], *outputs[lane]))
                Abort_with("\nError - the files of lanes %d and %d are the same file\n", other, lane);
    }
    return lanes;
}

/* Write the chip image of every lane the table reaches, each into its
 * own file, and give them all their names once every one is whole. Ends
 * the run when a file cannot be written; every old file then stays as it
 * was. */
static void Compile_every_lane(const Settings &settings, Run_state &state, const Image &image, const Wiring &wiring,
                               int table)
{
    Output *outputs[lanes_max] = {};
    const int lanes = Open_lane_outputs(settings, state, image, table, outputs);
    std::vector<uint8_t> laid_out;
    for (int lane = 0; lane < lanes; lane++)
        Write_lane(settings, state.console, Chip_of_lane(settings, image, wiring, lane, laid_out), *outputs[lane]);
    Commit_outputs_or_end(outputs, lanes);
}

/* Write the output of the run: the listing, which the table's reading
 * already wrote, or the chip image of one lane, or with /LA of every
 * lane; each takes its name once it is whole. Ends the run on a write
 * error. */
void Compile_chips(const Settings &settings, Run_state &state, const Image &image, const Wiring &wiring, int table,
                   Output *output)
{
    if (settings.every_lane) {
        Compile_every_lane(settings, state, image, wiring, table);
        return;
    }
    Console &console = state.console;
    Display_info(console, "\n Compiling output file '%s'\n", settings.output_name.c_str());
    std::vector<uint8_t> laid_out;
    const Chip_view view = Chip_of_lane(settings, image, wiring, Lane_of(settings), laid_out);
    const bool listing = settings.format == Format::listing;
    Image_sums sums;
    if (listing)
        Finish_listing(*output);
    else
        sums = Write_chip_image(console, view, settings.format, *output);
    Commit_outputs_or_end(&output, 1);
    Display_info(console, listing ? "\nASCII File compiled\n" : "\nFile compilation completed!\n");
    if (!listing)
        Show_image_checksums(console, view, sums);
}

/* ---- verifying --------------------------------------------------------------- */

/* Verify the chip read back, or with /LA the chip of every lane the table
 * reaches against its byte of the values. Returns true when every one
 * matches; ends the run on a chip file it cannot open or take. */
bool Verify_chips(const Settings &settings, Console &console, const Image &image, const Wiring &wiring, int table,
                  int chip)
{
    std::vector<uint8_t> laid_out;
    if (!settings.every_lane) {
        const Chip_view view = Chip_of_lane(settings, image, wiring, Lane_of(settings), laid_out);
        const bool match = Verify_chip_file(settings, console, view, wiring, chip, settings.output_name);
        close(chip);
        return match;
    }
    bool match = true;
    for (int lane = 0; lane < Lanes_reached(image); lane++) {
        const std::string name = Lane_name(settings, console, table, lane, false);
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            Terminate_on_file_error(name);
        const Chip_view view = Chip_of_lane(settings, image, wiring, lane, laid_out);
        match &= Verify_chip_file(settings, console, view, wiring, fd, name);
        close(fd);
    }
    return match;
}

/* ---- the dump of /D ---------------------------------------------------------- */

/* Put one lane's chip, in the table's order, into the dump: the bytes of
 * a single chip, or one byte of each wide value of /LA. */
static void Add_lane(Dump &dump, const Board_inputs &inputs, int lane, std::vector<uint8_t> &bytes)
{
    if (inputs.lane_count == 0) {
        dump.bytes.swap(bytes);
        return;
    }
    dump.wide.resize(bytes.size(), 0);
    for (size_t address = 0; address < bytes.size(); address++)
        dump.wide[address] |= uint64_t{bytes[address]} << (8 * lane);
}

/* The PROM of a dump whose size no /S gave: the smallest that holds the
 * highest address any of its chip files gave; a binary image must be of
 * that size. Ends the run on one that is not. */
static uint32_t Prom_of_chips(const std::vector<int64_t> &highest, const Settings &settings)
{
    int64_t top = 0;
    for (int64_t address : highest)
        top = address > top ? address : top;
    const uint32_t rom_size = Smallest_prom_holding(static_cast<uint64_t>(top));
    for (size_t lane = 0; lane < highest.size() && settings.format == Format::binary; lane++)
        if (highest[lane] != static_cast<int64_t>(rom_size))
            Abort_with(" Error - '%s' holds %llu %s, the PROM %lu\n",
                       Lane_file_name(settings.table_name, static_cast<int>(lane)).c_str(),
                       static_cast<unsigned long long>(highest[lane] + 1),
                       Bytes_word(static_cast<unsigned long long>(highest[lane] + 1)),
                       static_cast<unsigned long>(rom_size) + 1);
    return rom_size;
}

/* Read the chip file of /D, or with /LA the chip file of each lane into
 * one wide value an address, each turned back into the table's order.
 * Without /S the PROM is the smallest that holds the files, and the
 * wiring, which set-up could not read without the PROM, is read for it
 * then; a wiring file that does not fit that PROM is refused, naming it.
 * Ends the run on a chip file or a wiring file it cannot take. */
Dump Read_dump(const Settings &settings, const Board_inputs &inputs, const Wiring &wiring_read)
{
    Dump dump;
    dump.sized_by_file = !settings.size_given;
    dump.rom_size = dump.sized_by_file ? Smallest_prom_holding(~uint64_t{0}) : settings.rom_size;
    /* The chips wait for a wiring read once they give the PROM. */
    const bool wiring_waits = dump.sized_by_file && !settings.wiring_name.empty();
    const int lanes = inputs.lane_count > 0 ? inputs.lane_count : 1;
    std::vector<int64_t> highest;
    std::vector<std::vector<uint8_t>> waiting;
    for (int lane = 0; lane < lanes; lane++) {
        const int fd = inputs.lane_count > 0 ? inputs.lanes[lane] : inputs.table;
        const std::string name =
            inputs.lane_count > 0 ? Lane_file_name(settings.table_name, lane) : settings.table_name;
        Chip_file chip = Read_chip_file(fd, name, settings.format, dump.rom_size, dump.sized_by_file);
        if (lane > 0)
            close(fd);
        highest.push_back(chip.highest);
        if (wiring_waits) {
            waiting.push_back(std::move(chip.bytes));
            continue;
        }
        Unwire_chip_image(wiring_read, chip.bytes);
        Add_lane(dump, inputs, lane, chip.bytes);
    }
    if (dump.sized_by_file) {
        dump.rom_size = Prom_of_chips(highest, settings);
        dump.bytes.resize(dump.bytes.empty() ? 0 : static_cast<size_t>(dump.rom_size) + 1);
        dump.wide.resize(dump.wide.empty() ? 0 : static_cast<size_t>(dump.rom_size) + 1);
        dump.bytes.shrink_to_fit();
        dump.wide.shrink_to_fit();
    }
    if (wiring_waits) {
        const Wiring wiring = Read_wiring_file(settings.wiring_name, dump.rom_size);
        for (size_t lane = 0; lane < waiting.size(); lane++) {
            waiting[lane].resize(static_cast<size_t>(dump.rom_size) + 1);
            Unwire_chip_image(wiring, waiting[lane]);
            Add_lane(dump, inputs, static_cast<int>(lane), waiting[lane]);
            std::vector<uint8_t>().swap(waiting[lane]);
        }
    }
    dump.lanes = inputs.lane_count;
    dump.data_bits = 8 * (inputs.lane_count > 0 ? inputs.lane_count : 1);
    return dump;
}
