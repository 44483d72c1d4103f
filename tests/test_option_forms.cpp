// The forms of an option, each read against its row of the option table:
// two options written as one, names that read as options (the output's,
// and the input's when the options come first), what is not an option at
// all, and /Q taken from its row before the banner.
#include "harness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string first_line = "0000 : 00000001\n";

}  // namespace

TEST(OptionForms, WrittenAsOneWithASlashAreRefused)
{
    Scratch s;
    s.write("t.dat", first_line);
    s.write("t.hex", "old");
    for (const char *glued : {"/S08/B", "-S08/B", "/A/B", "/L1/B", "/F00/Q"}) {
        SCOPED_TRACE(glued);
        Result r = s.run({"t.dat", "t.hex", glued});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - '" + glued + "' holds two options: write them apart\n" + aborted);
        EXPECT_EQ(s.read("t.hex"), "old");
    }
    // The value of /W is a path, which may hold a "/".
    std::filesystem::create_directory(s.path("sub"));
    s.write("sub/board.wir", "data: 0 1 2 3 4 5 6 7\n");
    Result r = s.run({"t.dat", "t.hex", "/S08", "/Wsub/board.wir"});
    EXPECT_EQ(r.status, 0) << r.out;
}

// /S08/B is refused as two options written as one, and so must be /QB
// and -S08-B: taken as /Q and /S08 alone they write Intel HEX into a file
// the user named and meant as a binary image, without a word.
TEST(OptionForms, WrittenAsOneWithoutASlashAreRefused)
{
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"/S08", "/QB"}, std::vector<std::string>{"-S08-B"}}) {
        SCOPED_TRACE(options.back());
        Scratch s;
        s.write("traffic.dat", read_file(EXAMPLES_DIR "/traffic.dat"));
        std::vector<std::string> args = {"traffic.dat", "rom.bin"};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = s.run(args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_FALSE(s.exists("rom.bin"));
    }
}

// Every form of an option on the command line, and what becomes of it.
// Nothing is written where the run is refused.
TEST(OptionForms, EachFormReadsAsItsRowSays)
{
    const std::string two = "' holds two options: write them apart\n";
    const std::string output = "' reads as an option, not as the output file name\n";
    const std::string input = "' reads as an option, not as the input file name: the two file names come first\n";
    const std::string none = "' is not an option: an option is '/' or '-' and a letter\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string shown;  // the console, after the banner unless /Q
        bool quiet;
    } cases[] = {
        // A letter of an option right after a value: two written as one.
        {{"t.dat", "t.hex", "/S08B"}, 1, " Error - '/S08B" + two + aborted, false},
        {{"t.dat", "t.hex", "-s08b"}, 1, " Error - '-s08b" + two + aborted, false},
        {{"t.dat", "t.hex", "/F00Q"}, 1, " Error - '/F00Q" + two + aborted, false},
        {{"t.dat", "t.hex", "/H0X1B"}, 1, " Error - '/H0X1B" + two + aborted, false},
        {{"t.dat", "t.hex", "/LAB"}, 1, " Error - '/LAB" + two + aborted, false},
        // ... or further on: /S passes over only what is no option's letter.
        {{"t.dat", "t.hex", "/S08xB"}, 1, " Error - '/S08xB" + two + aborted, false},
        {{"t.dat", "t.hex", "/S16kA"}, 1, " Error - '/S16kA" + two + aborted, false},
        {{"t.dat", "t.hex", "/S08 Q"}, 1, " Error - '/S08 Q" + two + aborted, false},
        // Where the value is missing, only a letter right after it: no size.
        {{"t.dat", "t.hex", "/S.hex"}, 1, " Invalid rom size /S.hex\n" + aborted, false},
        // Hexadecimal digits after /F are all its value: too long, not /FFF and /F.
        {{"t.dat", "t.hex", "/FFFF"}, 1, " Invalid fill value /FFFF\n" + aborted, false},
        {{"t.dat", "t.hex", "/F00B"}, 1, " Invalid fill value /F00B\n" + aborted, false},
        {{"t.dat", "t.hex", "/FFFQ"}, 1, " Error - '/FFFQ" + two + aborted, false},
        // A character after the digits that is no option's letter is passed over.
        {{"t.dat", "t.hex", "/S16x", "/Q"}, 0, "", true},
        // The output name forgotten: an option without its value too.
        {{"t.dat", "/W"}, 1, "\nError - '/W" + output + aborted, false},
        {{"t.dat", "/w"}, 1, "\nError - '/w" + output + aborted, false},
        {{"t.dat", "-W"}, 1, "\nError - '-W" + output + aborted, false},
        {{"t.dat", "/L"}, 1, "\nError - '/L" + output + aborted, false},
        {{"t.dat", "/LB"}, 1, "\nError - '/LB" + output + aborted, false},
        {{"t.dat", "/S08B"}, 1, "\nError - '/S08B" + output + aborted, false},
        {{"t.dat", "/H"}, 1, "\nError - '/H" + output + aborted, false},
        // ... or, straight in the root folder, /S and digits, whatever follows
        // them: applied as /S16, or two options. In the working folder such
        // a name is a name.
        {{"t.dat", "/S16x"}, 1, "\nError - '/S16x" + output + aborted, false},
        {{"t.dat", "/s16."}, 1, "\nError - '/s16." + output + aborted, false},
        {{"t.dat", "/S08xB"}, 1, "\nError - '/S08xB" + output + aborted, false},
        {{"t.dat", "-s16.txt", "/Q"}, 0, "", true},
        // The options first.
        {{"/S08", "t.dat", "t.hex"}, 1, " Error - '/S08" + input + aborted, false},
        {{"/A", "t.dat", "t.hex"}, 1, " Error - '/A" + input + aborted, false},
        {{"-q", "t.dat", "t.hex"}, 1, " Error - '-q" + input + aborted, false},
        {{"/S16x", "t.dat", "t.hex"}, 1, " Error - '/S16x" + input + aborted, false},
        // Not an option at all: no letter where an option has it.
        {{"t.dat", "t.hex", "B"}, 1, " Error - 'B" + none + aborted, false},
        {{"t.dat", "t.hex", "S08"}, 1, " Error - 'S08" + none + aborted, false},
        {{"t.dat", "t.hex", "/"}, 1, " Error - '/" + none + aborted, false},
        {{"t.dat", "t.hex", "/S08", ""}, 1, " Error - '" + none + aborted, false},
        {{"/"}, 1, " Error - '/" + none + aborted, false},
        {{"~"}, 1, " Error - '~" + none + aborted, false},
        {{""}, 1, " Error - '" + none + aborted, false},
        // A control character of an option is shown by its code.
        {{"t.dat", "t.hex", "/\x01"}, 1, " Error - '/(01h)" + none + aborted, false},
        {{"t.dat", "t.hex", "/S1\x7f"}, 1, " Invalid rom size /S1(7Fh)\n" + aborted, false},
        {{"t.dat", "t.hex", "/F0\x1b"}, 1, " Invalid fill value /F0(1Bh)\n" + aborted, false},
        // A letter that is no option's.
        {{"t.dat", "t.hex", "/Z"}, 1, "Illegal Option!! Z\n\a" + aborted, false},
        // /Q as its row reads it, whatever the first character, before the banner.
        {{"t.dat", "t.hex", "xQ"}, 0, "", true},
        {{"t.dat", "t.hex", "/QB"}, 1, " Error - '/QB" + two + aborted, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Scratch s;
        s.write("t.dat", "XXXXXXXXXXX : 1\n");
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, (c.quiet ? "" : banner) + c.shown);
        if (c.status != 0) {
            EXPECT_FALSE(s.exists("t.hex"));
            if (c.args.size() > 1 && c.args[1] != "t.dat") {
                EXPECT_FALSE(s.exists(c.args[1]));
            }
        } else {
            EXPECT_EQ(hex_image(s.read(c.args[1])), std::string(2048, '\1'));
        }
    }
}

// A first name that reads as an option but names an existing file is that
// file: a table may be called so.
TEST(OptionForms, AnExistingFileIsAFirstNameWhateverItsName)
{
    Scratch s;
    s.write("-a", "XXXXXXXXXXX : 1\n");
    Result r = s.run({"-a", "t.hex", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(hex_image(s.read("t.hex")), std::string(2048, '\1'));
}
