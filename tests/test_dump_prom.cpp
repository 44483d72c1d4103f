// The PROM of a chip dump that /D reads: without /S the smallest that
// holds the chip file, with /W as without it, the wiring then read for
// that PROM.
#include "harness.h"

#include <string>
#include <vector>

// /D without /S takes the smallest PROM that holds the chip file, says so,
// and compiles back with it; a table sent to standard output names a
// command that compiles it back from standard input.
TEST(DumpProm, WithoutSIsTheSmallestThatHoldsTheChipFile)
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

// /W does not change how /D finds the PROM: without /S a dump of a 2708
// is a 2708, its wiring read for it, and the table compiles back through
// the wiring to the chip. A wiring file that does not fit it is refused,
// naming that PROM, as /S would have it.
TEST(DumpProm, UnderWTheWiringIsReadForTheDumpsProm)
{
    Scratch s;
    s.write("t.dat", "XXXXXXXX00 : 10100101\nXXXXXXXXX1 : 00111100\nXXXXXXXX10 : 11110000\n");
    s.write("board.wir", "address: 8 9 7 6 5 4 3 2 1 0\ndata: 0 1 2 3 4 5 6 7\n");
    ASSERT_EQ(s.run({"t.dat", "chip.hex", "/S08", "/Wboard.wir"}).status, 0);
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"/D"}, std::vector<std::string>{"/D", "/P"},
          std::vector<std::string>{"/D", "/P", "/LA"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        const bool lanes = options.size() == 3;
        if (lanes)
            s.write("chip0.hex", s.read("chip.hex"));
        if (lanes)
            s.write("chip1.hex", s.read("chip.hex"));
        std::vector<std::string> args{lanes ? "chip#.hex" : "chip.hex", "back.txt", "/Wboard.wir"};
        args.insert(args.end(), options.begin(), options.end());
        Result r = s.run(args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string heading = records(s.read("back.txt"))[1];
        EXPECT_EQ(heading, "# No /S was given: the PROM is the smallest that holds the highest address the file "
                           "gives, the 2708.");
    }
    // The table compiles back to the chip through the wiring.
    ASSERT_EQ(s.run({"chip.hex", "back.dat", "/D", "/Wboard.wir"}).status, 0);
    ASSERT_EQ(s.run({"back.dat", "again.hex", "/S08", "/Wboard.wir"}).status, 0);
    EXPECT_EQ(s.read("again.hex"), s.read("chip.hex"));

    s.write("wide.wir", "address: 9 8 7 6 5 4 3 2 1 0 10\n");
    Result r = s.run({"chip.hex", "back.dat", "/D", "/Wwide.wir"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n Decompiling 'chip.hex'\n"
                              " Error - wiring file 'wide.wir' line 1: more than the 10 address bits of the 2708\n" +
                         aborted);
}
