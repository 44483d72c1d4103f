// Large tables written in the first data line's columns, as most tables
// are: read across the reader's blocks of the file, with their comments,
// CR LF line ends, don't-care lines and faults, they give the image, the
// listing and the messages that their lines say, line by line.
#include "harness.h"

#include <cstdio>

namespace {

constexpr int width = 14;            // address bits of the tables here
constexpr int addresses = 1 << width;

std::string binary(unsigned value, int digits)
{
    std::string text;
    for (int bit = digits - 1; bit >= 0; bit--)
        text += (value >> bit & 1) ? '1' : '0';
    return text;
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The value of an address in these tables: its low byte with its high
// bits mixed in.
unsigned value_of(unsigned address)
{
    return (address + (address >> 8) * 7) & 0xFF;
}

// One line of a table in the columns of "AAAAAAAAAAAAAA : DDDDDDDD", or
// of a data field of other digits.
std::string line_of(const std::string &address, unsigned value, int digits = 8)
{
    return address + " : " + binary(value, digits);
}

// A table of every address of 14 bits, one line each (about 420 KB, so its
// lines cross the reader's blocks of 64 KiB), with what each variant adds:
// a comment after every 7th line, a comment line after every 100th,
// every line end CR LF. Each address of the form 1111xxxx0000xx is given by
// one line of don't-cares instead. Returns the table and its listing.
struct Table {
    std::string text;
    std::string listing;
};

Table full_table(bool comments, bool cr_lf)
{
    Table t;
    const std::string end = cr_lf ? "\r\n" : "\n";
    for (unsigned address = 0; address < addresses; address++) {
        const bool in_x_line = (address >> 10) == 0xF && (address >> 2 & 0xF) == 0;
        if (in_x_line && (address & 0x3F3) != 0)
            continue;  // given by the X line below
        std::string line;
        if (in_x_line) {
            line = "1111XXXX0000XX : " + binary(0x5A, 8);
        } else {
            line = line_of(binary(address, width), value_of(address));
        }
        if (comments && address % 7 == 3)
            line += " # the " + std::to_string(address) + "th";
        t.text += line + end;
        t.listing += line + "\n";
        if (in_x_line) {
            for (unsigned x = 0; x < 64; x++) {
                const unsigned a = 0x3C00 | (x >> 2) << 6 | (x & 3);
                t.listing += "        " + hex(a, 4) + " 5A\n";
            }
        } else {
            t.listing += "        " + hex(address, 4) + " " + hex(value_of(address), 2) + "\n";
        }
        if (comments && address % 100 == 99)
            t.text += "; every hundredth line" + end;
    }
    return t;
}

// The image of those tables on a 27128: every address its value, the X
// line's 5A.
std::string full_image()
{
    std::string image(addresses, '\0');
    for (unsigned address = 0; address < addresses; address++) {
        const bool in_x_line = (address >> 10) == 0xF && (address >> 2 & 0xF) == 0;
        image[address] = static_cast<char>(in_x_line ? 0x5A : value_of(address));
    }
    return image;
}

TEST(LineRuns, AWholeTableGivesItsImageAndListingAcrossTheBlocksOfTheFile)
{
    struct Case {
        const char *what;
        bool comments, cr_lf;
    } cases[] = {
        {"plain lines", false, false},
        {"comments after lines and between them", true, false},
        {"CR LF line ends", false, true},
        {"both", true, true},
    };
    const std::string image = full_image();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Table table = full_table(c.comments, c.cr_lf);
        ASSERT_GT(table.text.size(), 6u * 65536);
        Scratch s;
        s.write("t.dat", table.text);
        Result r = s.run({"t.dat", "t.bin", "/S128", "/B"});
        EXPECT_EQ(r.status, 0) << r.out.substr(0, 400);
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out.substr(0, 400);
        EXPECT_TRUE(s.read("t.bin") == image);
        r = s.run({"t.dat", "t.lst", "/S128", "/A"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(s.read("t.lst") == crlf(table.listing));
        // The same table from standard input, read in pieces of a pipe.
        r = s.run({"-", "p.bin", "/S128", "/B"}, table.text);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(s.read("p.bin") == image);
    }
}

// A table of 14-bit addresses from 0 up, values of 12 digits, with these
// lines put in place of the lines of those addresses.
std::string table_with(const std::vector<std::pair<unsigned, std::string>> &in_place, unsigned count = 6000)
{
    std::string text;
    size_t next = 0;
    for (unsigned address = 0; address < count; address++) {
        if (next < in_place.size() && in_place[next].first == address) {
            text += in_place[next++].second + "\n";
            continue;
        }
        text += line_of(binary(address, width), value_of(address), 12) + "\n";
    }
    return text;
}

TEST(LineRuns, ARepeatedAddressInTheMiddleOfATableNamesItsLine)
{
    // Line 4001 gives address 1234 again, and line 5001 a value of 9 bits.
    const std::string again = line_of(binary(1234, width), 0x77, 12);
    const std::string wide = line_of(binary(5000, width), 0x101, 12);
    const std::string table = table_with({{4000, again}, {5000, wide}});
    Scratch s;
    s.write("t.dat", table);
    const std::string used =
        "\n Error at line #4001  -- " + binary(1234, width) + " -- Address 04D2 already used \n" + again + "\n";
    Result r = s.run({"t.dat", "t.hex", "/S128"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(used + aborted), std::string::npos) << r.out.substr(0, 600);

    // /C names the line that gave it first, and the value too wide for
    // the one byte the image holds.
    r = s.run({"t.dat", "t.hex", "/S128", "/C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(used + "   first given by line #1235\n Error at line #5001  -- the value 101 is wider "
                                "than 8 bits; choose the byte to write with /L0 to /L7\n" +
                         wide + "\n" + aborted),
              std::string::npos)
        << r.out.substr(0, 800);

    // The listing, on standard output, echoes the line and gives it no
    // address line.
    r = s.run({"t.dat", "-", "/S128", "/A"});
    EXPECT_EQ(r.status, 1);
    const std::string before = line_of(binary(3999, width), value_of(3999), 12);
    const std::string after = line_of(binary(4001, width), value_of(4001), 12);
    EXPECT_NE(r.out.find(crlf(before + "\n        0F9F " + hex(value_of(3999), 2) + "\n" + again + "\n" + after +
                              "\n        0FA1 " + hex(value_of(4001), 2) + "\n")),
              std::string::npos);
    EXPECT_NE(r.err.find(used), std::string::npos) << r.err.substr(0, 600);
}

TEST(LineRuns, AChipReadBackNamesTheLineOfEachWrongByte)
{
    const std::string table = table_with({}, addresses);
    Scratch s;
    s.write("t.dat", table);
    Result r = s.run({"t.dat", "t.bin", "/S128", "/B"});
    ASSERT_EQ(r.status, 0);
    std::string chip = s.read("t.bin");
    chip[10000] = static_cast<char>(value_of(10000) ^ 0xFF);
    s.write("chip.bin", chip);
    r = s.run({"t.dat", "chip.bin", "/S128", "/B", "/V"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("MISMATCH - address 2710 holds " + hex(value_of(10000) ^ 0xFF, 2) + ", line #10001 gives " +
                         hex(value_of(10000), 2) + "\n"),
              std::string::npos)
        << r.out;
}

TEST(LineRuns, ALineAfterARunKeepsItsLastLinesCharactersForItsDittoMarks)
{
    // After the lines of 0 and 1, a space under a digit of the first line
    // keeps the character of the line above: in the address field the
    // "01" of 0110, in the data field the 0 of 0011.
    const std::string table = "0000 : 0000\n0001 : 0101\n0110 : 0011\n  11 : 1 1O1\n";
    Scratch s;
    s.write("t.dat", table);
    Result r = s.run({"t.dat", "t.lst", "/A"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" WARNING - line #4: 'O' is not 0, 1, X or E and is skipped; the line reads 0111 : 1011\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(s.read("t.lst"), crlf("0000 : 0000\n        0000 00\n0001 : 0101\n        0001 05\n"
                                    "0110 : 0011\n        0006 03\n  11 : 1 1O1\n        0007 0B\n"));
}

}  // namespace
