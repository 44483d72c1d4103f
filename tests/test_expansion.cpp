// Address patterns: which addresses a line assigns, explicit and else
// lines and their order, the address width checks and the error limit.
#include "harness.h"

#include <cstdio>

namespace {


std::string address_lines(std::initializer_list<unsigned> addresses, const char *value)
{
    std::string lines;
    for (unsigned address : addresses) {
        char line[32];
        std::snprintf(line, sizeof line, "        %04X %s\n", address, value);
        lines += line;
    }
    return lines;
}

std::string every_address(unsigned last, const char *value)
{
    std::string lines;
    for (unsigned address = 0; address <= last; address++)
        lines += address_lines({address}, value);
    return lines;
}

TEST(Expansion, PatternsAssignTheirAddressesInIncreasingOrder)
{
    struct Case {
        const char *what;
        const char *table;
        std::vector<std::string> options;
        std::string listing;
    } cases[] = {
        {"don't-care bits low and high", "XX01 : 1\n", {},
         "XX01 : 1\n" + address_lines({0x1, 0x5, 0x9, 0xD}, "01")},
        {"don't-care bits apart", "X0X1 : 1\n", {},
         "X0X1 : 1\n" + address_lines({0x1, 0x3, 0x9, 0xB}, "01")},
        {"a 4-bit table reaches no address above 000F", "XXXX : 1\n", {},
         "XXXX : 1\n" + every_address(0xF, "01")},
        {"eleven X fill a 2716", "XXXXXXXXXXX : 1\n", {},
         "XXXXXXXXXXX : 1\n" + every_address(0x7FF, "01")},
        {"ten X fill a 2708", "XXXXXXXXXX : 1\n", {"/S08"},
         "XXXXXXXXXX : 1\n" + every_address(0x3FF, "01")},
        {"sixteen X fill a 27512", "XXXXXXXXXXXXXXXX : 1\n", {"/S512"},
         "XXXXXXXXXXXXXXXX : 1\n" + every_address(0xFFFF, "01")},
        {"a value above FF is kept whole", "0000 : 110100101\n", {},
         "0000 : 110100101\n" + address_lines({0}, "1A5")},
        {"an else line fills only what is still free, in silence", "00X1 : 1\nEEEE : 0\n", {},
         "00X1 : 1\n" + address_lines({0x1, 0x3}, "01") + "EEEE : 0\n" +
             address_lines({0x0, 0x2, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF},
                           "00")},
        {"an else line with fixed bits", "0000 : 1\n1EE0 : 10\n", {},
         "0000 : 1\n" + address_lines({0x0}, "01") + "1EE0 : 10\n" +
             address_lines({0x8, 0xA, 0xC, 0xE}, "02")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("in.dat", c.table);
        std::vector<std::string> args{"in.dat", "out.lst", "/A"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(s.read("out.lst"), crlf(c.listing));
    }
}

TEST(Expansion, RepeatedAddressesAreErrorsAndGetNoListingLine)
{
    Scratch s;
    s.write("in.dat", "00X1 : 1\n0XXX : 10\n");
    Result r = s.run({"in.dat", "out.lst", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string(" WARNING - line #2: column 9 holds '0' past the end of the first data "
                                          "line's data field; the line reads 0XXX : 10\n"
                                          " Error at line #2  -- 0XXX -- Address 0001 already used \n"
                                          "0XXX : 10\n"
                                          " Error at line #2  -- 0XXX -- Address 0003 already used \n"
                                          "0XXX : 10\n") +
                         aborted);
    EXPECT_FALSE(s.exists("out.lst")) << "an aborted run writes no listing";

    // An explicit line after an else line collides with what it took.
    Scratch t;
    t.write("in.dat", "0001 : 1\nEEEE : 0\n0000 : 1\n");
    r = t.run({"in.dat", "out.lst", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string(" Error at line #3  -- 0000 -- Address 0000 already used \n"
                                          "0000 : 1\n") +
                         aborted);
}

TEST(Expansion, ShortAddressFieldIsAnError)
{
    // "01" ends its field at position 2, short of the table's 4: said in
    // words, and counted once.
    Scratch s;
    s.write("in.dat", "0000:1\n01:1\n");
    Result r = s.run({"in.dat", "out.lst", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error at line #2  -- the address field has 2 of the table's 4 characters\n01:1\n" +
                         aborted);
    EXPECT_EQ(r.out.find('\0'), std::string::npos) << "no NUL byte on the console";
    EXPECT_FALSE(s.exists("out.lst")) << "an aborted run writes no listing";

    // A line longer than 120 characters is shown as its first 120, with a
    // line end.
    const std::string long_line = "01:1" + std::string(116, 'a');
    s.write("in.dat", "0000:1\n" + long_line + "# comment\n");
    r = s.run({"in.dat", "out.lst", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " WARNING - line #2: 'a' is not 0, 1, X or E and is skipped; the line reads 01 : 1\n" +
                         " Error at line #2  -- the address field has 2 of the table's 4 characters\n" + long_line +
                         "\n" + aborted);

    // On the first data line the address width is taken at its last
    // colon, past the address field's end: said as on a later line, once,
    // with the first data line.
    s.write("in.dat", "0:0000:1\n");
    r = s.run({"in.dat", "out.lst", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error at line #1  -- the address field has 1 of the table's 4 characters\n0:0000:1\n" +
                         aborted);
    EXPECT_EQ(r.out.find('\0'), std::string::npos) << "no NUL byte on the console";
}

TEST(Expansion, AddressWidthMustFitTheProgramAndThePromType)
{
    struct Case {
        const char *table;
        std::vector<std::string> options;
        const char *message;
    } cases[] = {
        {"000000000000000000000 : 1\n", {"/S8192"}, "Error Address Size exceeds program limit of 20 bits\n"},
        {"0000000000000000000000000000000000000000 : 1\n", {"/S8192"},
         "Error Address Size exceeds program limit of 20 bits\n"},
        {"00000000000000000 : 1\n", {"/S512"}, "Error Address Size exceeds 0XFFFF, use larger PROM size\n"},
        {"00000000000000000000 : 1\n", {"/S4096"}, "Error Address Size exceeds 0X7FFFF, use larger PROM size\n"},
        {"00000000000 : 1\n", {"/S08"}, "Error Address Size exceeds 0X3FF, use larger PROM size\n"},
        {"XXXXXXXXXXXX : 1\n", {}, "Error Address Size exceeds 0X7FF, use larger PROM size\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Scratch s;
        s.write("in.dat", c.table);
        std::vector<std::string> args{"in.dat", "out.hex"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = s.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + std::string(c.message) + aborted);
    }
}

TEST(Expansion, TheTenthErrorEndsTheRun)
{
    Scratch s;
    s.write("in.dat", "XXXX : 1\nXXXX : 1\n");
    Result r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.status, 1);
    std::string expected = banner;
    for (int address = 0; address <= 9; address++)
        expected += " Error at line #2  -- XXXX -- Address 000" + std::to_string(address) +
                    " already used \nXXXX : 1\n";
    expected += "\n Error limit exceeded. > 10 errors\n\a";
    expected += aborted;
    EXPECT_EQ(r.out, expected);

    // Nine errors are shown in full, and the run still fails.
    s.write("in.dat", "XXXX : 1\n0XXX : 1\n1000 : 1\n");
    r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Error limit exceeded"), std::string::npos);
    EXPECT_NE(r.out.find("Address 0008 already used \n1000 : 1\nPROGRAM ABORTED"), std::string::npos) << r.out;
}

TEST(Expansion, LineNumbersCountPast32767)
{
    std::string table = "0000 : 1\n";
    for (int i = 0; i < 70000; i++)
        table += "#\n";
    table += "0000 : 1\n";
    Scratch s;
    s.write("in.dat", table);
    Result r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error at line #70002  -- 0000 -- Address 0000 already used \n"),
              std::string::npos)
        << r.out.substr(0, 400);
}

}  // namespace
