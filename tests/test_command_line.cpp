// The command line: banner, help, options and their order, the file
// names and the guard that keeps the table file from being emptied.
#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const table = "0000 : 0001\n";

TEST(CommandLine, BannerComesFirstAndTitleShowsTheVersion)
{
    Scratch s;
    s.write("in.dat", table);
    Result r = s.run({"in.dat", "out.lst", "/A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
}

TEST(CommandLine, HelpAndBuildInformationEndWithStatusZero)
{
    const std::string help =
        "usage: ZORBEL filename1 filename2 [Options]\n"
        "filename1 - the input file name\n"
        "filename2 - the output file name\n"
        "Options:\n"
        "         /A - outputs file as expanded ASCII file\n"
        "         /B - outputs file as binary image of the whole PROM\n"
        "         /R - outputs file as S-records\n"
        "         /Sxx - target ROM type (or equivalent size)\n"
        "         where xx = 08 for 2708  128 for 27128\n"
        "                    16 for 2716  256 for 27256\n"
        "                    32 for 2732  512 for 27512\n"
        "                    64 for 2764  (default = 2716)\n"
        "                  1024 for 27C010  4096 for 27C040\n"
        "                  2048 for 27C020  8192 for 27C080\n"
        "         /Fxx - fills unassigned addresses with hex value xx (default = 00)\n"
        "         /Ln - writes byte n of each data value (default = 0, the low byte)\n"
        "         /LA - writes every byte lane, a '#' in filename2 standing for its number\n"
        "         /Wfile - writes the chip as the board's wiring file says\n"
        "         /Hpp - gives the address bits above the table's: 0, 1 or X for copies\n"
        "         /C - checks that every line reads as it looks\n"
        "         /V - verifies filename2, read back from a PROM, against the table\n"
        "         /D - writes filename2, a table that compiles to the chip image filename1\n"
        "         /P - with /D, writes the equations and a PLA file in place of the table\n"
        "         /Nfile - with /D, names the address and data bits as the table file's declarations do\n"
        "         /Q - prints only errors and warnings\n"
        "         /? - displays this help message\n";
    const std::string build =
        "\nCompile Options:\n$Revision:   1.53  $\n$Date:   06 Jan 1989 15:18:14  $\n";
    Scratch s;
    for (const char *option : {"/?", "--help"}) {
        SCOPED_TRACE(option);
        Result r = s.run({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner + help);
    }
    Result r = s.run({"/~"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + build);

    // After two names the output is not opened before /? or /~ ends the run.
    s.write("in.dat", table);
    for (const char *option : {"/?", "--help"}) {
        SCOPED_TRACE(option);
        r = s.run({"in.dat", "out.hex", "/A", option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner + help);
        EXPECT_FALSE(s.exists("out.hex"));
    }
}

// Every option is accepted before the output is opened: a command line
// that ends the run leaves an existing output file as it was and creates
// none.
TEST(CommandLine, ARefusedCommandLineLeavesTheOutputAlone)
{
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string shown;
    } cases[] = {
        {{"/K"}, 1, "Illegal Option!! K\n\a" + aborted},
        {{"/A", "/S99"}, 1, " Invalid rom size /S99\n" + aborted},
        {{"/FF"}, 1, " Invalid fill value /FF\n" + aborted},
        {{"/?"}, 0, "usage: ZORBEL filename1 filename2 [Options]\n"},
        {{"/~"}, 0, "\nCompile Options:\n"},
    };
    for (const Case &c : cases) {
        for (bool existing : {true, false}) {
            std::vector<std::string> args{"in.dat", "out.hex"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            SCOPED_TRACE(::testing::PrintToString(args) + (existing ? " over a file" : ""));
            Scratch s;
            s.write("in.dat", table);
            if (existing)
                s.write("out.hex", "old contents");
            Result r = s.run(args);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out.substr(0, banner.size() + c.shown.size()), banner + c.shown);
            if (existing)
                EXPECT_EQ(s.read("out.hex"), "old contents");
            else
                EXPECT_FALSE(s.exists("out.hex"));
        }
    }
}

TEST(CommandLine, AnyFirstCharacterAndEitherCaseSelectTheListing)
{
    for (const char *option : {"/A", "/a", "-a", "xA"}) {
        SCOPED_TRACE(option);
        Scratch s;
        s.write("in.dat", table);
        Result r = s.run({"in.dat", "out.lst", option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(s.read("out.lst"), crlf("0000 : 0001\n        0000 01\n"));
        EXPECT_NE(r.out.find("\nASCII File compiled\n"), std::string::npos) << r.out;
    }
}

// The width check names rom_size, which shows the PROM type selected.
TEST(CommandLine, RomSizeOptionsSelectThePromType)
{
    struct Case {
        std::vector<std::string> options;
        const char *rom_size;
    } cases[] = {
        {{}, "0X7FF"},
        {{"/S08"}, "0X3FF"},
        {{"/S8"}, "0X3FF"},
        {{"/S16"}, "0X7FF"},
        {{"/S016"}, "0X7FF"},
        {{"/S16x"}, "0X7FF"},
        {{"-s32"}, "0XFFF"},
        {{"/S64"}, "0X1FFF"},
        {{"/S128"}, "0X3FFF"},
        {{"/S256"}, "0X7FFF"},
        {{"/S512"}, "0XFFFF"},
        {{"/S1024"}, "0X1FFFF"},
        {{"/s2048"}, "0X3FFFF"},
        {{"/S4096"}, "0X7FFFF"},
        {{"/S08", "/S16"}, "0X7FF"},
        {{"/S512", "/S08"}, "0X3FF"},
        {{"/A", "/S32"}, "0XFFF"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"in.dat", "out.hex"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        Scratch s;
        s.write("in.dat", "00000000000000000000 : 1\n");
        Result r = s.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + std::string("Error Address Size exceeds ") + c.rom_size +
                             ", use larger PROM size\n" + aborted);
    }
    // Twenty address bits fit only the 27C080.
    Scratch s;
    s.write("in.dat", "00000000000000000000 : 1\n");
    EXPECT_EQ(s.run({"in.dat", "out.lst", "/S8192", "/A"}).status, 0);
}

TEST(CommandLine, UnknownRomSizeAborts)
{
    for (const char *option : {"/S99", "/S", "/S0", "/S-16", "/Sx16", "/S99999999999999999999999",
                               "/S4294967312", "/S16384", "/S1023"}) {
        SCOPED_TRACE(option);
        Scratch s;
        s.write("in.dat", table);
        Result r = s.run({"in.dat", "out.hex", option});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + std::string(" Invalid rom size ") + option + "\n" + aborted);
    }
}

TEST(CommandLine, InvalidFillValuesAndByteLanesAbort)
{
    struct Case {
        const char *option;
        const char *message;
    } cases[] = {
        {"/F", " Invalid fill value /F\n"},
        {"/FF", " Invalid fill value /FF\n"},  // one digit: /FFF is the erased state
        {"/f0", " Invalid fill value /f0\n"},
        {"/FG", " Invalid fill value /FG\n"},
        {"/F100", " Invalid fill value /F100\n"},
        {"/F-1", " Invalid fill value /F-1\n"},
        {"/F 5", " Invalid fill value /F 5\n"},
        {"/F0x5", " Invalid fill value /F0x5\n"},
        {"/L", " Invalid byte lane /L\n"},
        {"/L8", " Invalid byte lane /L8\n"},
        {"/L9", " Invalid byte lane /L9\n"},
        {"/L01", " Invalid byte lane /L01\n"},
        {"/l-1", " Invalid byte lane /l-1\n"},
        {"/Lx", " Invalid byte lane /Lx\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Scratch s;
        s.write("in.dat", table);
        Result r = s.run({"in.dat", "out.hex", c.option});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + c.message + aborted);
        EXPECT_FALSE(s.exists("out.hex"));
    }
}

TEST(CommandLine, IllegalOptionsBeepTwiceAndAbort)
{
    struct Case {
        std::vector<std::string> args;
        std::string letter;
    } cases[] = {
        {{"in.dat", "out.hex", "/K"}, "K"},
        {{"in.dat", "out.hex", "/A", "/Z"}, "Z"},
        {{"-k"}, "k"},  // a lone argument is an option
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Scratch s;
        s.write("in.dat", table);
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "Illegal Option!! " + c.letter + "\n\a" + aborted);
    }
}

// A lone option names no files; nor does a lone file name, one that
// names an existing file or holds a ".", or "-" for standard input, which
// is never read as an option.
TEST(CommandLine, ALoneListingOrSizeOptionOrFileNameNamesNoFiles)
{
    Scratch s;
    s.write("in.dat", table);
    s.write("table", table);
    for (const char *argument : {"/A", "/S16", "in.dat", "t.dat", "table", "../in.dat", "-"}) {
        SCOPED_TRACE(argument);
        Result r = s.run({argument});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + std::string("Error - two file names are needed before options\n") +
                             aborted);
    }
    Result r = s.run({"/S99"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string(" Invalid rom size /S99\n") + aborted);
}

TEST(CommandLine, FilesThatDoNotOpenAbort)
{
    Scratch s;
    s.write("in.dat", table);

    Result r = s.run({"no/such/dir/in.dat", "out.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string("\n\n Error on file 'no/such/dir/in.dat' \n") + aborted);
    EXPECT_EQ(r.err, "No such file or directory\n");
    EXPECT_FALSE(s.exists("out.hex"));

    r = s.run({"in.dat", "no/such/dir/out.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string("\n\n Error on file 'no/such/dir/out.hex' \n") + aborted);
    EXPECT_EQ(r.err, "No such file or directory\n");
}

// A forgotten output name: the option written in its place is refused
// before anything is opened, so no file /S08 or ./-a is made.
TEST(CommandLine, AnOptionWhereTheOutputNameGoesIsRefused)
{
    for (const char *name : {"/S08", "/s512", "/S", "-a", "/A", "/b", "-C", "/D", "/v", "/?", "-~",
                             "/F", "/FF", "-f0a", "/L1", "-l7", "/L9", "/LA", "-la", "--help"}) {
        SCOPED_TRACE(name);
        Scratch s;
        // The table need not exist: nothing is opened.
        Result r = s.run({"missing.dat", name, "/S16"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "\nError - '" + name + "' reads as an option, not as the output file name\n" +
                             aborted);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    // Names that only start like an option are names.
    for (const char *name : {"-a.hex", "-L12", "-Sx", "-F123", "-Ab"}) {
        SCOPED_TRACE(name);
        Scratch s;
        s.write("in.dat", table);
        Result r = s.run({"in.dat", name});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(s.exists(name));
    }
}

// The output is opened "w+", which empties it: it must never be the table.
TEST(CommandLine, OutputThatIsTheInputFileIsRefused)
{
    const char *table_text = "0000 : 0001\n0001 : 0010\n";
    struct Case {
        const char *output;
        const char *how;
    } cases[] = {
        {"in.dat", "the same name"},
        {"IN.DAT", "the same name but for case"},
        {"./in.dat", "another path"},
        {"hard.dat", "a hard link"},
        {"soft.dat", "a symbolic link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        Scratch s;
        s.write("in.dat", table_text);
        ASSERT_EQ(link(s.path("in.dat").c_str(), s.path("hard.dat").c_str()), 0);
        ASSERT_EQ(symlink("in.dat", s.path("soft.dat").c_str()), 0);
        Result r = s.run({"in.dat", c.output, "/A"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner +
                             std::string("\nError !  - Input and output filenames are the same !!\n") +
                             aborted);
        EXPECT_EQ(s.read("in.dat"), table_text);
    }
}

}  // namespace
