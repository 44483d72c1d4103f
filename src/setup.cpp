/* Set-up: start-up and the banner, the command line (its two names and
 * the options after them) or, without arguments, the questions for the
 * file names and the PROM type; the files of the run opened and the
 * wiring read, so that everything that can be refused is refused before
 * any work. Set-up yields the plan of the run, never changed after. */
#include "setup.h"
#include "console.h"
#include "file_names.h"
#include "options.h"
#include "way_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* ---- start-up ------------------------------------------------------------ */

constexpr int msg_count = 3;
const char revision[] = "$Revision:   1.53  $";  /* revision keyword; its number is shown */

/* The banner lines, the title first, with the version written into the
 * title from the revision keyword. */
struct Banner {
    char title[48] = "\n\n\nZORBEL - $Revision:   1.4  $";
    const char *msg[msg_count] = {
        title,
        "Creates .HEX files for State Machine PROMs or Mapping PROMs",
        " Type 'ZORBEL /?' at DOS prompt for command line options.\n",
    };
};

/* Write the version into the title line: "$Revision..." becomes
 * "Version 1.53". */
static void Init(Banner &banner)
{
    char *dollar = std::strchr(banner.title, '$');
    const char *colon = std::strchr(revision, ':');
    float version = 0;
    if (dollar && colon && std::sscanf(colon + 1, " %f", &version) == 1)
        std::snprintf(dollar, sizeof banner.title - static_cast<size_t>(dollar - banner.title), "Version %1.2f",
                      static_cast<double>(version));
}

/* Print banner lines first through last, each with a line end. */
static void Display_msg(const Banner &banner, int first, int last)
{
    for (int i = first; i <= last && i < msg_count; i++)
        std::printf("%s\n", banner.msg[i]);
}

/* The banner, unless /Q keeps the console for what went wrong. */
static void Disp_copyright(const Console &console)
{
    Banner banner;
    Init(banner);
    if (!console.quiet)
        Display_msg(banner, 0, 2);
}

/* What the console must know before the banner: /Q, and an image that
 * goes to standard output, whose console messages then go to the error
 * stream so that nothing but the image reaches it. Under /V the second
 * name is read, never written. Ends the run when standard output cannot
 * take the image. */
static void Prepare_console(Console &console, int argc, char *argv[], const Early_options &early)
{
    console.quiet = early.quiet;
    if (argc > 2 && !early.verify && Names_standard_output(console, argv[2]) &&
        !Send_image_to_standard_output(console, argv[2]))
        Abort_with_system_error("\nError - standard output cannot take the image");
}

/* ---- command line -------------------------------------------------------- */

/* Whether a lone argument is a file name rather than an option: "-" for
 * standard input, one that holds a ".", or one that names an existing
 * file other than a directory (a lone "/" is an option without its
 * letter). */
static bool Reads_as_file_name(const char *argument)
{
    struct stat status {};
    return std::strcmp(argument, "-") == 0 || std::strchr(argument, '.') != nullptr ||
           (stat(argument, &status) == 0 && !S_ISDIR(status.st_mode));
}

/* Open a file the run reads, "-" standing for standard input; -1 with
 * errno set. */
static int Open_for_reading(const std::string &name)
{
    return name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
}

/* With /D /LA, open the chip file of each lane while one exists, the
 * first name with '#' as the lane's digit: lane 0, 1, up to 7. Ends the
 * run on fewer than two chips (lane 0 among them), on a lane missing
 * between others, on a chip file that exists but does not open, and on a
 * chip file that is the output. */
static void Open_lane_chip_files(Run_plan &plan, const Console &console)
{
    const Settings &settings = plan.settings;
    Board_inputs &inputs = plan.inputs;
    for (int lane = 0; lane < lanes_max; lane++) {
        const std::string name = Lane_file_name(settings.table_name, lane);
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            /* The lanes follow one another: a chip past a missing one is
             * a lane lost. */
            struct stat status {};
            for (int later = lane + 1; lane > 0 && later < lanes_max; later++)
                if (stat(Lane_file_name(settings.table_name, later).c_str(), &status) == 0)
                    Abort_with(" Error - '%s' is there, but not '%s': the lanes' chips must follow one another\n",
                               Lane_file_name(settings.table_name, later).c_str(), name.c_str());
            break;
        }
        if (fd < 0)
            Terminate_on_file_error(name);
        inputs.lanes[inputs.lane_count++] = fd;
        if (Names_same_file(console, name, fd, settings.output_name))
            Refuse_same_file();
    }
    if (inputs.lane_count < 2)
        Abort_with(" Error - /D /LA needs the chips of two or more lanes: '%s' and the next\n",
                   Lane_file_name(settings.table_name, 0).c_str());
    inputs.table = inputs.lanes[0];
}

/* The two names of the command line: the table is opened at once, before
 * any option is applied, and the output is refused when it would
 * overwrite it. With /D /LA the first name is a pattern, opened later.
 * "-" "-" is a filter, the table from standard input and the image to
 * standard output, unless both are one file; under /V, which writes
 * nothing, both would read standard input. */
static void Take_names(Run_plan &plan, const Console &console, char *argv[], bool chip_lanes, bool verify)
{
    Settings &settings = plan.settings;
    settings.table_name = argv[1];
    settings.output_name = argv[2];
    if (verify && settings.table_name == "-" && settings.output_name == "-")
        Abort_with(" Error - /V reads the table and the chip: only one of them can be '-'\n");
    if (!chip_lanes) {
        /* "-": the table, or under /D the chip image, from standard input. */
        plan.inputs.table = Open_for_reading(settings.table_name);
        if (plan.inputs.table < 0)
            Terminate_on_file_error(settings.table_name);
    }
    if (!chip_lanes && Names_same_file(console, settings.table_name, plan.inputs.table, settings.output_name))
        Refuse_same_file();
}

/* Open what the second name stands for: under /V the chip read back,
 * never written; otherwise the output, unless the lanes of /LA take
 * their files once the table is read. Ends the run when it cannot be
 * opened. */
static void Open_second_file(Run_plan &plan, Run_state &state)
{
    const Settings &settings = plan.settings;
    if (settings.every_lane && !settings.decompile)
        return;
    if (!settings.verify) {
        /* Under /D the first file is the chip image, the second the table. */
        plan.output = Open_output_or_end(state.outputs, state.console, settings.output_name);
        return;
    }
    plan.chip = Open_for_reading(settings.output_name);
    if (plan.chip < 0)
        Terminate_on_file_error(settings.output_name);
}

/* Whether the first name reads as an option, as when the options were
 * written before the names: an existing file is a name whatever its
 * name. */
static bool First_name_reads_as_option(const char *name)
{
    struct stat status {};
    return Reads_as_option(name) && !(stat(name, &status) == 0 && S_ISREG(status.st_mode));
}

/* Take the two names of the command line and the options that follow
 * them, and only then open the output, so that a refused command line
 * never empties an existing file. A lone argument is an option, unless it
 * reads as a file name. Ends the run on a name that reads as an option, a
 * file that does not open, the output naming a file the run reads, a
 * refused option or a lone file name, and after /? and /~. */
static void Process_command_line(Run_plan &plan, Run_state &state, int argc, char *argv[],
                                 const Early_options &early)
{
    Settings &settings = plan.settings;
    if (argc == 2 && std::strcmp(argv[1], "--help") != 0 && Reads_as_file_name(argv[1]))
        Abort_with("Error - two file names are needed before options\n");
    if (argc > 2 && First_name_reads_as_option(argv[1]))
        Abort_with(" Error - '%s' reads as an option, not as the input file name: the two file names come first\n",
                   Shown_text(argv[1]).c_str());
    if (argc > 2 && Reads_as_option(argv[2]))
        Abort_with("\nError - '%s' reads as an option, not as the output file name\n", Shown_text(argv[2]).c_str());
    if (argc > 2)
        Take_names(plan, state.console, argv, early.chip_lanes, early.verify);

    Options_given given;
    for (int i = argc > 2 ? 3 : 1; i < argc; i++)
        Apply_option(settings, given, argv[i]);

    if (argc <= 2)
        Abort_with("Error - two file names are needed before options\n");
    Check_option_combinations(settings, given);
    if (early.chip_lanes)
        Open_lane_chip_files(plan, state.console);
    /* Without /S, /D takes its PROM from the dump: the wiring is read for
     * that one, once the dump is read. */
    if (!settings.decompile || settings.size_given)
        plan.wiring = Read_wiring_file(settings.wiring_name, settings.rom_size);
    if (!settings.names_name.empty())
        plan.names = Read_declarations_file(settings.names_name);
    if (!settings.verify && Names_wiring_file(settings.wiring_name, settings.output_name))
        Refuse_same_file();
    /* The second file of /V is a read-back of the chip in the format
     * that was burnt; a listing is never compared. */
    if (settings.verify && settings.format == Format::listing)
        settings.format = Format::intel_hex;
    Open_second_file(plan, state);
}

/* ---- the questions ---------------------------------------------------------- */

/* Ask for the PROM type until a menu key 1 to 7 is pressed. Ends the run
 * when standard input ends first. */
static uint32_t Select_rom_size(Console &console)
{
    for (;;) {
        std::printf("\n\nSelect the Target ROM type (or equivalent size)\n");
        std::printf("1. 2708  5. 27128\n");
        std::printf("2. 2716  6. 27256\n");
        std::printf("3. 2732  7. 27512\n");
        std::printf("4. 2764\n");
        std::printf("  Enter Selection?");
        int key = inkey(console);
        if (key == EOF)
            Abort_with("\nError - standard input ended before an answer was given\n");
        std::printf("%c\n\n", key);
        const Prom_type *type = key < 256 ? Find_prom_type(key, -1) : nullptr;
        if (type)
            return type->rom_size;
        Beep();
    }
}

/* Ask for one file name: one word, upper-cased, with the default extension
 * added when it holds no ".". Ends the run when standard input ends. */
static void Get_filename(const char *prompt, std::string &buffer, const char *extension)
{
    std::printf("%s [%s] :", prompt, extension);
    if (!Read_word(buffer))
        Abort_with("\nError - standard input ended before an answer was given\n");
    for (char &c : buffer)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (buffer.find('.') == std::string::npos)
        buffer += extension;
}

/* Ask for the table file until it opens. */
static void Open_input_file(Run_plan &plan)
{
    std::string &name = plan.settings.table_name;
    for (;;) {
        Get_filename("\nEnter INPUT filename", name, ".DAT");
        Find_name_as_dos_did(name);
        plan.inputs.table = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (plan.inputs.table >= 0)
            return;
        std::printf("\n\nError on file '%s' !!! Try again\n", name.c_str());
        Report_system_error("");
    }
}

/* Ask for the output file until one opens that is not the table file. */
static void Open_output_file(Run_plan &plan, Run_state &state)
{
    std::string &name = plan.settings.output_name;
    for (;;) {
        Get_filename("\n\nEnter OUTPUT filename", name, ".HEX");
        Find_name_as_dos_did(name);
        if (Names_same_file(state.console, plan.settings.table_name, plan.inputs.table, name)) {
            std::printf("\nError !  - Input and output filenames are the same !!\n");
            continue;
        }
        if (Is_standard_output_file(state.console, name)) {
            std::printf(" Error - '%s' is where standard output goes: name it '-' or send the messages elsewhere\n",
                        name.c_str());
            continue;
        }
        plan.output = Output_open(state.outputs, state.console, name);
        if (plan.output)
            return;
        std::printf("\n\nError on file '%s' !!! Try again\n", name.c_str());
        Report_system_error("");
    }
}

/* ---- the plan ----------------------------------------------------------------- */

/* Set the run up from the command line, or without arguments from the
 * answers to the questions, and print the banner. Ends the run on
 * whatever it refuses. */
Run_plan Set_up(Run_state &state, int argc, char *argv[])
{
    Run_plan plan;
    const Early_options early = Scan_options(argc, argv);
    Prepare_console(state.console, argc, argv, early);
    Disp_copyright(state.console);
    if (argc < 2) {
        Open_input_file(plan);
        Open_output_file(plan, state);
        plan.settings.rom_size = Select_rom_size(state.console);
        plan.wiring = Read_wiring_file("", plan.settings.rom_size);
    } else {
        Process_command_line(plan, state, argc, argv, early);
    }
    return plan;
}
