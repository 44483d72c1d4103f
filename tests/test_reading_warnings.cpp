// What the reader passes over or reads otherwise than it looks, said out
// loud without /C: a character it skips, a line led by a tab, a column
// slip; each in place of /C's error, which /C still reports, and none
// changing a byte of the image.
#include "harness.h"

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


// What the reader says of a line whose columns slip.
std::string slipped(int line, const std::string &slip, const std::string &address, const std::string &data)
{
    return " WARNING - line #" + std::to_string(line) + ": " + slip + "; the line reads " + address + " : " + data +
           "\n";
}

}  // namespace

TEST(ReadingWarnings, ASkippedCharacterIsSaid)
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
TEST(ReadingWarnings, TheWarningsChangeNothingAndCReportsInstead)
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

// A later line whose pattern characters slip off the first data line's
// columns, or whose field ends in ditto marks that keep the line above's
// characters: the warning in /C's words, the fields as they read, the
// bytes they give; and beside each, /C's verdict. A line that reads as it
// looks gets no word, with or without /C.
TEST(ReadingWarnings, AColumnSlipIsSaidInTheWordsOfC)
{
    struct Case {
        const char *what;
        std::string table;
        std::string said;     // with /Q, without the unassigned addresses
        unsigned address;     // of the slipped line
        unsigned value;       // the byte it burns there
        std::string verdict;  // /C's errors, each with its line, "" where /C passes
    } cases[] = {
        {"a space under a digit, the data read nine digits long", "0000 : 10101010\n0010 : 0000 1111\n",
         slipped(2, "column 16 holds '1' past the end of the first data line's data field", "0010", "000011111"), 2,
         0x1F,
         " Error at line #2  -- column 16 holds '1' past the end of the first data line's data field\n"
         "0010 : 0000 1111\n"},
        {"a line one column short: its colon under a digit", "000 : 11111110\n01 : 11111101\n",
         slipped(2, "column 6 holds '1' where the first data line has a space", "010", "111111101"), 2, 0xFD,
         " Error at line #2  -- column 4 holds a colon where the first data line has its colon in column 5\n"
         "01 : 11111101\n"
         " Error at line #2  -- column 6 holds '1' where the first data line has a space\n01 : 11111101\n"
         " Error at line #2  -- the value 1FD is wider than 8 bits; choose the byte to write with /L0 to /L7\n"
         "01 : 11111101\n"},
        {"a digit under the colon", "0000: 1\n01011: 0\n",
         slipped(2, "column 5 holds '1' where the first data line has its colon", "01011", "10"), 5, 2,
         " Error at line #2  -- column 5 holds '1' where the first data line has its colon\n01011: 0\n"
         " Error at line #2  -- column 6 holds a colon where the first data line has its colon in column 5\n"
         "01011: 0\n"},
        {"a data field that ends in ditto marks", "0001 : 11111111\n0010 : 000001  \n",
         slipped(2,
                 "column 14 is a ditto mark at the end of the data field, which keeps the line above's character; "
                 "remove the spaces",
                 "0010", "00000111"),
         2, 0x07,
         " Error at line #2  -- column 14 is a ditto mark at the end of the data field, which keeps the line above's "
         "character; remove the spaces\n0010 : 000001  \n"},
        {"spaces where the line above has none keep nothing", "0000 : 00000001\n0001 : 00000010   # note\n", "", 1,
         0x02, ""},
        {"a line shifted one column to the right", "0000 : 1\n1101 : 1\n 0001 : 1\n",
         slipped(3, "column 5 holds '1' where the first data line has a space", "10001", "11"), 8, 3,
         " Error at line #3  -- column 5 holds '1' where the first data line has a space\n 0001 : 1\n"
         " Error at line #3  -- column 7 holds a colon where the first data line has its colon in column 6\n"
         " 0001 : 1\n"},
        {"a skipped character is the line's warning", "0000 : 00000001\n0001 : 1O0000010\n",
         skipped(2, "'O'", "0001", "10000010"), 1, 0x82,
         " Error at line #2  -- column 9 holds 'O', which the reader skips; write 0, 1, X or E\n0001 : 1O0000010\n"
         " Error at line #2  -- column 16 holds '0' past the end of the first data line's data field\n"
         "0001 : 1O0000010\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("t.dat", c.table);
        Result r = s.run({"t.dat", "t.bin", "/S08", "/B", "/Q"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(said(r.out), c.said);
        EXPECT_EQ(static_cast<unsigned char>(s.read("t.bin")[c.address]), c.value);
        r = s.run({"t.dat", "t.hex", "/S08", "/C", "/Q"});
        EXPECT_EQ(r.out.find("WARNING - line"), std::string::npos) << r.out;
        if (c.verdict.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(said(r.out), c.verdict + aborted);
        }
    }
}

// The slips share the ten warnings of what the reader passes over, and
// their closing line.
TEST(ReadingWarnings, SlipsShareTheTenWarnings)
{
    std::string table = "0000 : 0\n";
    std::string warned;
    for (int a = 1; a <= 12; a++) {
        std::string address;
        for (int b = 3; b >= 0; b--)
            address += (a >> b & 1) ? '1' : '0';
        table += address + " : 01\n";
        if (a <= 10)
            warned += slipped(a + 1, "column 9 holds '1' past the end of the first data line's data field", address,
                              "01");
    }
    Scratch s;
    s.write("t.dat", table);
    Result r = s.run({"t.dat", "t.hex", "/S08", "/Q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(said(r.out), warned + more_lines);
}
