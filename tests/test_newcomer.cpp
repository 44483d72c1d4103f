// The first mistakes of a table written by hand, which the reader passes
// over: each is said out loud, without /C, and nothing else changes. And
// the ways a newcomer runs the program: options written as one, pipes,
// and a chip dumped without /S.
#include "harness.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string first_line = "0000 : 00000001\n";

// What the reader says of a line it skips a character of.
std::string skipped(int line, const std::string &character, const std::string &address, const std::string &data)
{
    return " WARNING - line #" + std::to_string(line) + ": " + character +
           " is not 0, 1, X or E and is skipped; the line reads " + address + " : " + data + "\n";
}

std::string tab_led(int line)
{
    return " WARNING - line #" + std::to_string(line) + " begins with a tab, so it is read as a comment\n";
}

const std::string more_lines = " WARNING - more lines skip characters or begin with a tab; /C names each one\n";

// The console of a run with /Q from its first line, without the warnings
// of addresses no line assigned: what the reader said, then the errors.
std::string said(const std::string &out)
{
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(start, end - start);
        if (line.find("has not been assigned a value") == std::string::npos &&
            line.find("Warnings, limit exceeded") == std::string::npos && line != "Compilation continuing\n")
            kept += line;
        start = end;
    }
    return kept;
}

}  // namespace

TEST(Newcomer, WhatTheReaderSkipsIsSaid)
{
    std::string eleven = first_line;
    std::string eleven_said;
    for (int a = 1; a <= 11; a++) {
        std::string address;
        for (int b = 3; b >= 0; b--)
            address += (a >> b & 1) ? '1' : '0';
        eleven += address + " : 00000001 ; note\n";
        if (a <= 10)
            eleven_said += skipped(a + 1, "';'", address, "00000001");
    }
    eleven_said += more_lines;
    struct Case {
        const char *what;
        std::string table;
        std::string said;  // the console, with /Q and without the unassigned addresses
        int status;
    } cases[] = {
        {"data written in hex", first_line + "0001 : FE\n", skipped(2, "'F'", "0001", "E"), 0},
        {"a letter O for a zero", first_line + "0001 : 1001O010\n", skipped(2, "'O'", "0001", "1001010"), 0},
        {"text after the data without a #", first_line + "0001 : 00000010 high\n",
         skipped(2, "'h'", "0001", "00000010"), 0},
        {"a tab-led data line", first_line + "\t0001 : 00000010\n", tab_led(2), 0},
        {"a tab and spaces before a data line", "\t  X001 : 1\n" + first_line, tab_led(1), 0},
        {"a tab-led line of notes", first_line + "\tnotes: the lamp is on\n", "", 0},
        {"a tab-led line with its colon in a comment", first_line + "\t0001 # : 1\n", "", 0},
        {"eleven lines with a ;", eleven, eleven_said, 0},
        {"a stray carriage return", first_line + "0001 : 00000010\r # note\n",
         skipped(2, "character 0Dh", "0001", "00000010"), 0},
        {"a lower-case x", first_line + "0x01 : 00000010\n",
         skipped(2, "'x'", "001", "00000010") +
             " Error at line #2  -- the address field has 3 of the table's 4 characters\n0x01 : 00000010\n" +
             aborted,
         1},
        {"a line of spaces", first_line + "   \n",
         " Error at line #2  -- 0000 -- Blank lines NOT allowed!\n   \n"
         " Error at line #2  -- the address field has 3 of the table's 4 characters\n   \n"
         " Error at line #2  -- 000 -- Address 0000 already used \n   \n" +
             aborted,
         1},
        {"a first line with a wrong digit", "0002 : 1\n", "Error - invalid char 2(32h)\n0002 : 1\n" + aborted, 1},
        {"a comment that begins with #", "# a title\n" + first_line, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("t.dat", c.table);
        Result r = s.run({"t.dat", "t.hex", "/S08", "/Q"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(said(r.out), c.said);
        EXPECT_EQ(r.out.find('\0'), std::string::npos) << "no NUL byte on the console";
    }
}

// The warnings change nothing that is read: the image is the one a table
// without the skipped characters gives, and /C still reports each as an
// error in their place.
TEST(Newcomer, TheWarningsChangeNothingAndCReportsInstead)
{
    Scratch s;
    s.write("skips.dat", first_line + "0001 : 1001O010\n\t0010 : 1\n");
    s.write("plain.dat", first_line + "0001 : 1001010\n");
    ASSERT_EQ(s.run({"skips.dat", "skips.bin", "/S08", "/B"}).status, 0);
    ASSERT_EQ(s.run({"plain.dat", "plain.bin", "/S08", "/B"}).status, 0);
    EXPECT_EQ(s.read("skips.bin"), s.read("plain.bin"));
    EXPECT_EQ(static_cast<unsigned char>(s.read("skips.bin")[1]), 0x4Au);

    Result r = s.run({"skips.dat", "skips.hex", "/S08", "/C", "/Q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("WARNING - line"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Error at line #2  -- column 12 holds 'O', which the reader skips; write 0, 1, X or E\n"),
              std::string::npos)
        << r.out;
}

TEST(Newcomer, ATitleLineIsSaidToBeReadAsData)
{
    Scratch s;
    s.write("t.dat", "Example table\n0000 : 1\n");
    Result r = s.run({"t.dat", "t.hex", "/Q"});
    EXPECT_EQ(r.status, 1);
    const std::string hint = " Line #1 is read as the first data line: a comment line begins with '#'\n";
    const std::string start = "Error - invalid char E(45h)\nExample table\n" + hint +
                              "Error - invalid char x(78h)\nExample table\n";
    EXPECT_EQ(r.out.substr(0, start.size()), start);
    EXPECT_EQ(r.out.find(hint, start.size()), std::string::npos) << "said once";
    EXPECT_NE(r.out.find(" Error limit exceeded. > 10 errors\n"), std::string::npos);
}

TEST(Newcomer, OptionsWrittenAsOneAreRefused)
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

TEST(Newcomer, NoProgressTextOffATerminal)
{
    Scratch s;
    s.write("t.dat", "XXXXXXXXXXXXXXXX : 1\n");
    Result r = s.run({"t.dat", "t.hex", "/S512"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Writing line"), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// /LA takes its table from standard input, /D /LA writes its table to
// standard output, and /V reads the chip from its file with the table
// from standard input.
TEST(Newcomer, PipesWorkBothWays)
{
    Scratch s;
    std::string table;
    for (unsigned a = 0; a < 16; a++) {
        std::string line;
        for (int b = 3; b >= 0; b--)
            line += (a >> b & 1) ? '1' : '0';
        line += " : ";
        const unsigned value = a * 0x1111 ^ 0x5A3C;
        for (int b = 15; b >= 0; b--)
            line += (value >> b & 1) ? '1' : '0';
        table += line + "\n";
    }
    s.write("t.dat", table);
    Result r = s.run({"-", "lane#.bin", "/S08", "/B", "/LA"}, table);
    ASSERT_EQ(r.status, 0) << r.out;
    for (int lane = 0; lane < 2; lane++) {
        const std::string single = "single" + std::to_string(lane) + ".bin";
        ASSERT_EQ(s.run({"t.dat", single, "/S08", "/B", "/L" + std::to_string(lane)}).status, 0);
        EXPECT_EQ(s.read("lane" + std::to_string(lane) + ".bin"), s.read(single));
    }

    r = s.run({"lane#.bin", "-", "/S08", "/B", "/D", "/LA"});
    ASSERT_EQ(r.status, 0) << r.err;
    s.write("back.dat", r.out);
    ASSERT_EQ(s.run({"back.dat", "back#.bin", "/S08", "/B", "/LA"}).status, 0);
    EXPECT_EQ(s.read("back0.bin"), s.read("lane0.bin"));
    EXPECT_EQ(s.read("back1.bin"), s.read("lane1.bin"));

    r = s.run({"-", "lane1.bin", "/S08", "/B", "/V", "/L1"}, table);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Verify: all 16 compared addresses match"), std::string::npos) << r.out;
}

// /D without /S takes the smallest PROM that holds the chip file, says so,
// and compiles back with it; a table sent to standard output names a
// command that compiles it back from standard input.
TEST(Newcomer, ADumpWithoutSTakesTheSmallestProm)
{
    Scratch s;
    s.write("t.dat", "XXXXXXXXX0 : 10100101\nXXXXXXXXX1 : 00111100\n");
    ASSERT_EQ(s.run({"t.dat", "chip.hex", "/S08"}).status, 0);
    ASSERT_EQ(s.run({"t.dat", "chip.bin", "/S08", "/B"}).status, 0);
    for (const char *format : {"", "/B"}) {
        SCOPED_TRACE(format);
        const std::string chip = *format ? "chip.bin" : "chip.hex";
        std::vector<std::string> args{chip, "-", "/D"};
        if (*format)
            args.push_back(format);
        Result r = s.run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The table is a text file: its lines end in CR LF.
        EXPECT_NE(r.out.find(crlf(std::string("# No /S was given: the PROM is the smallest that holds the ") +
                                  (*format ? "file's bytes" : "highest address the file gives") + ", the 2708.\n")),
                  std::string::npos)
            << r.out;
        const std::string back = *format ? "chip-back.bin" : "chip-back.hex";
        const std::string command = std::string("#   zorbel - ") + back + " /S08" + (*format ? " /B" : "") + "\n";
        EXPECT_NE(r.out.find(crlf(command)), std::string::npos) << r.out;
        // The command runs as it stands, the table on standard input.
        std::vector<std::string> again{"-", back, "/S08"};
        if (*format)
            again.push_back(format);
        ASSERT_EQ(s.run(again, r.out).status, 0);
        EXPECT_EQ(s.read(back), s.read(chip));
    }
    // A binary image of no PROM's size.
    s.write("odd.bin", std::string(1500, '\0'));
    Result r = s.run({"odd.bin", "odd.dat", "/D", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error - 'odd.bin' holds 1500 bytes, the PROM 2048\n"), std::string::npos) << r.out;
    // With /S, as before: the PROM that /S gives.
    r = s.run({"chip.hex", "-", "/D", "/S16"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("# No /S was given"), std::string::npos);
    EXPECT_NE(r.out.find("a 2716 (2048 bytes)"), std::string::npos) << r.out;
}

TEST(Newcomer, WiringFilesThatSayNothingAreRefusedAndPinsMayBeNamed)
{
    Scratch s;
    s.write("t.dat", "XXXXXXXXXX : 10110001\n");
    struct Case {
        const char *file;
        const char *line;
    } cases[] = {{"", "0"}, {"# only a comment\n\n   # and another\n", "3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        s.write("board.wir", c.file);
        Result r = s.run({"t.dat", "t.hex", "/S08", "/Wboard.wir"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - wiring file 'board.wir' line " + c.line +
                             ": the file holds neither an \"address:\" nor a \"data:\" list\n" + aborted);
    }
    s.write("numbers.wir", "address: 8 9 7 6 5 4 3 2 1 ~0\ndata: 0 1 2 3 4 5 6 7\n");
    s.write("pins.wir", "address: A8 A9 A7 A6 a5 A4 A3 A2 A1 ~A0\ndata: D0 D1 D2 d3 D4 D5 D6 D7\n");
    ASSERT_EQ(s.run({"t.dat", "numbers.bin", "/S08", "/B", "/Wnumbers.wir"}).status, 0);
    ASSERT_EQ(s.run({"t.dat", "pins.bin", "/S08", "/B", "/Wpins.wir"}).status, 0);
    EXPECT_EQ(s.read("pins.bin"), s.read("numbers.bin"));
    // A data pin's name in the address list is not a number there.
    s.write("wrong.wir", "address: D9 8 7 6 5 4 3 2 1 0\n");
    Result r = s.run({"t.dat", "t.hex", "/S08", "/Wwrong.wir"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error - wiring file 'wrong.wir' line 1: 'D9' is not a number\n"), std::string::npos)
        << r.out;
}
