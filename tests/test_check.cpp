// The strict check, /C: each place where a table does not read as it
// looks is an error naming its line and column, and no image is written;
// a table without such places gives exactly what it gives without /C.
#include "harness.h"

#include <cstdio>

namespace {

// Builds one report as the console shows it: a line with the number and the reason, then the
// table's line echoed as written. The text must bring its own line end, since none is added here;
// the tests compare whole consoles, so a missing one would run two reports together and fail.
std::string error_at(int line, const std::string &reason, const std::string &text)
{
    return " Error at line #" + std::to_string(line) + "  -- " + reason + "\n" + text;
}

// Runs the table with and without /C; the run without /C must succeed.
Result checked_run(Scratch &s, const std::string &table, std::vector<std::string> options = {})
{
    // Uses EXPECT rather than ASSERT for the plain run, because a gtest ASSERT may only stand in a
    // function returning void, and this one returns the Result. A failure there is recorded and
    // the /C run still goes ahead.
    s.write("in.dat", table);
    std::vector<std::string> args{"in.dat", "out.hex"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(s.run(args).status, 0) << "without /C";
    // What the run without /C wrote goes: a run with /C writes its own.
    std::remove(s.path("out.hex").c_str());
    // /C goes on last, after the case's own options, so the two runs differ in nothing else and
    // whatever the second one reports comes from the check.
    args.push_back("/C");
    return s.run(args);
}

// Each row is a table that compiles without /C, which checked_run expects, and must fail with it.
// The console is compared whole, from banner to abort message, so a second report for the same
// trap, or one for a harmless line beside it, fails the row as surely as a missing one.
TEST(Check, EachTrapIsAnErrorAtItsLineAndColumn)
{
    // Columns count from 1: the address is in 1 to 4, the colon in 6 and the data in 8 to 11. So
    // the O of "0010 : 0O11" is at column 9, and a fifth data digit is at column 12, the first one
    // past the field. A change to this layout moves the columns in all the reports built on it.
    const std::string head = "0000 : 0001\n0001 : 0010\n";  // the trap is line 3
    struct Case {
        const char *what;
        std::string table;
        // All the text expected between the banner and the abort message. A row with several traps
        // joins its reports in line order: under an 8-digit first line, whose data ends at column
        // 15, a 16-digit second line is reported at column 16, and the spaces of the third line
        // are reported there too because they would keep the second line's digits.
        std::string reports;
        // Given to both runs. The default lets a row that needs no option end at its reports; a
        // row such as the 16-digit one needs /L0, as its value is wider than a byte and would
        // otherwise add a report of its own.
        std::vector<std::string> options = {};
    } cases[] = {
        {"a letter O", head + "0010 : 0O11\n",
         error_at(3, "column 9 holds 'O', which the reader skips; write 0, 1, X or E", "0010 : 0O11\n")},
        {"a digit 2", head + "0010 : 0211\n",
         error_at(3, "column 9 holds '2', which the reader skips; write 0, 1, X or E", "0010 : 0211\n")},
        {"a lower-case x", head + "0010 : 0x11\n",
         error_at(3, "column 9 holds 'x', which the reader skips; write 0, 1, X or E", "0010 : 0x11\n")},
        {"a tab", head + "0010 :\t0011\n",
         error_at(3, "column 7 holds a tab, which the reader skips; write 0, 1, X or E", "0010 :\t0011\n")},
        {"a lone carriage return", head + "0010 : 0\r01\n",
         error_at(3, "column 9 holds a carriage return, which the reader skips; write 0, 1, X or E",
                  "0010 : 0\r01\n")},
        {"a pattern character under a space", "0000 : 0000 0001\n0001 : 00000001\n",
         error_at(2, "column 12 holds '0' where the first data line has a space", "0001 : 00000001\n")},
        {"a data field wider than the first", head + "0010 : 00011\n",
         error_at(3, "column 12 holds '1' past the end of the first data line's data field",
                  "0010 : 00011\n")},
        {"a pattern character under the colon", "0000: 1\n00011\n",
         error_at(2, "column 5 holds '1' where the first data line has its colon", "00011\n")},
        {"a colon in another column", head + "0010  :0011\n",
         error_at(3, "column 7 holds a colon where the first data line has its colon in column 6",
                  "0010  :0011\n")},
        {"a second colon", head + "0010 : 0:11\n",
         error_at(3, "column 9 holds a second colon, which starts the data field again", "0010 : 0:11\n")},
        {"X in a data field", head + "0010 : 0X11\n",
         error_at(3, "column 9 holds 'X' in the data field, where the value stops; use 0 or 1",
                  "0010 : 0X11\n")},
        {"E in a data field", head + "0010 : 01E1\n",
         error_at(3, "column 10 holds 'E' in the data field, where the value stops; use 0 or 1",
                  "0010 : 01E1\n")},
        {"X in the first data line's data field", "0000 : 0X01\n",
         error_at(1, "column 9 holds 'X' in the data field, where the value stops; use 0 or 1",
                  "0000 : 0X01\n")},
        {"a value wider than a byte", "0000 : 000000001\n0001 : 100000000\n",
         error_at(2, "the value 100 is wider than 8 bits; choose the byte to write with /L0 to /L7",
                  "0001 : 100000000\n")},
        {"a value wider than a byte in a binary image", "0000 : 111111111\n",
         error_at(1, "the value 1FF is wider than 8 bits; choose the byte to write with /L0 to /L7",
                  "0000 : 111111111\n"),
         {"/B"}},
        {"a first data line without a colon", "1111 # x\n",
         error_at(1, "the first data line has no colon between its address and its data", "1111 # x\n")},
        {"a first data line with two colons", "000:01:1\n",
         error_at(1, "column 7 holds a second colon, where the address width is taken; "
                     "the first data line needs exactly one",
                  "000:01:1\n")},
        {"ditto marks at the end of a data field", "0001 : 1111\n0010 : 01  \n",
         error_at(2, "column 10 is a ditto mark at the end of the data field, which keeps the line "
                     "above's character; remove the spaces",
                  "0010 : 01  \n")},
        {"ditto marks before a comment", "0001 : 1111 # a\n0010 : 01   # b\n",
         error_at(2, "column 10 is a ditto mark at the end of the data field, which keeps the line "
                     "above's character; remove the spaces",
                  "0010 : 01   # b\n")},
        {"a ditto mark at the end of an address field", "0000 : 1\n001  : 1\n",
         error_at(2, "column 4 is a ditto mark at the end of the address field, which keeps the line "
                     "above's character; remove the spaces",
                  "001  : 1\n")},
        {"trailing spaces under the line above's digits", "0001 : 11111111\n0010 : 000001  \n",
         error_at(2, "column 14 is a ditto mark at the end of the data field, which keeps the line "
                     "above's character; remove the spaces",
                  "0010 : 000001  \n")},
        {"trailing spaces under the line above's address characters", "0011 : 0\n01   : 1\n",
         error_at(2, "column 3 is a ditto mark at the end of the address field, which keeps the line "
                     "above's character; remove the spaces",
                  "01   : 1\n")},
        {"ditto marks past the first data line's end that keep the line above's digits",
         "0000 : 00000001\n0001 : 0000000100000001\n0010 : 00000010         # x\n",
         error_at(2, "column 16 holds '0' past the end of the first data line's data field",
                  "0001 : 0000000100000001\n") +
             error_at(3, "column 16 is a ditto mark at the end of the data field, which keeps the line "
                         "above's character; remove the spaces",
                      "0010 : 00000010         # x\n"),
         {"/L0"}},
        {"data after the end marker", "0000 : 1\n$F040: the VIA sits here\n# its default\nEEEE : 1\n",
         error_at(2, "this line ends the table, but line #4 holds data", "$F040: the VIA sits here\n")},
        {"an empty data field", head + "0010 :\n",
         error_at(3, "column 7 ends the data field after 0 of the first data line's 4 digits; write them all",
                  "0010 :\n")},
        {"a short data field", "0000 : 00000000\n0001 : 1111\n",
         error_at(2, "column 12 ends the data field after 4 of the first data line's 8 digits; write them all",
                  "0001 : 1111\n")},
        {"ditto marks that keep nothing after a short data field, at its end or inside it",
         "0000 : 00000000\n0001 : 1111\n0010 : 0110    # n\n0011 : 0110 111\n",
         error_at(2, "column 12 ends the data field after 4 of the first data line's 8 digits; write them all",
                  "0001 : 1111\n") +
             error_at(3, "column 12 ends the data field after 4 of the first data line's 8 digits; write them all",
                      "0010 : 0110    # n\n") +
             error_at(4, "column 12 ends the data field after 4 of the first data line's 8 digits; write them all",
                      "0011 : 0110 111\n")},
        {"a tab-indented data line", head + "\t0010 : 0011\n",
         error_at(3, "the line looks like a data line but is a comment, as it starts with a tab; "
                     "start a data line with 0, 1, X, E or a space",
                  "\t0010 : 0011\n")},
        {"a line starting with a lower-case x", head + "x010 : 0011   # note\n",
         error_at(3, "the line looks like a data line but is a comment, as it starts with 'x'; "
                     "start a data line with 0, 1, X, E or a space",
                  "x010 : 0011   # note\n")},
        {"a line starting with a lower-case e", "0 : 1\ne0 : 1\n",
         error_at(2, "the line looks like a data line but is a comment, as it starts with 'e'; "
                     "start a data line with 0, 1, X, E or a space",
                  "e0 : 1\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        Result r = checked_run(s, c.table, c.options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + c.reports + aborted);
        // This shows something only because checked_run removed the file that the plain run wrote
        // under the same name.
        EXPECT_FALSE(s.exists("out.hex")) << "no image is written";
    }
}

// The near misses of the traps above. Only the status is looked at, as one report is enough to
// make it 1; that the output stays the same is left to the clean-table test at the end.
TEST(Check, WhatTheyAreNot)
{
    // Not traps: a ditto mark, a later line without a colon, a comment
    // that only mentions a colon, a wide value with /L or in the listing.
    struct Case {
        const char *what;
        std::string table;
        // The options can decide whether a table is a trap: the value 111111111 is an error above,
        // both with no option and with /B, but is accepted here with /L1, which picks one byte of
        // it, and with /A, which lists it.
        std::vector<std::string> options;
    } cases[] = {
        {"ditto marks", "0000 : 0001\n   1 : 0010\n0010 :  011\n", {}},
        {"a line without a colon", "0000 : 0101\n0001\n", {}},
        {"comments", "# addr : data\n; 0000 : 1 is the first\n0000 : 1 # x : 1\n", {}},
        {"a wide value for a chosen lane", "0000 : 111111111\n", {"/L1"}},
        {"a wide value in the listing", "0000 : 111111111\n", {"/A"}},
        {"a comment after the data", "0000 : 1   # " + std::string(60, '-') + " 0000 : 1\n", {}},
        {"ditto marks followed by pattern characters", "0000 : 0001\n  01 :   10\n", {}},
        {"notes after the end marker", "0000 : 1\n$ end\n# notes\nnothing more\n", {}},
        {"trailing spaces under the first line's spaces", "0000 : 0001   # a\n0001 : 0010   # b\n", {}},
        {"spaces before a comment where the line above has no character",
         "0000 : 00000001\n0001 : 00000010   # note\n0010 : 00000011 # n\n", {}},
        {"a line padded to 80 columns", "0000 : 00000001\n0001 : 00000010" + std::string(65, ' ') + "\n", {}},
    };
    // The padded row shows where trailing spaces are harmless: "0001 : 00000010" is 15 characters,
    // and 65 spaces bring it to 80, but the line above ends at column 15, so the spaces from
    // column 16 on have no character to keep. In the trap "0010 : 000001  " the two spaces lie
    // under digits and do keep them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        Result r = checked_run(s, c.table, c.options);
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

TEST(Check, ARepeatNamesTheLineThatGaveTheAddressFirst)
{
    Scratch s;
    s.write("in.dat", "# two lines for 0001\n0000 : 1\n0001 : 1\nEEEE : 0\n00X1 : 1\n");
    // Run directly and not through checked_run, which expects the plain run to succeed: an address
    // given twice is an error without /C as well.
    Result r = s.run({"in.dat", "out.hex", "/C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner +
                         " Error at line #5  -- 00X1 -- Address 0001 already used \n00X1 : 1\n"
                         "   first given by line #3\n"
                         " Error at line #5  -- 00X1 -- Address 0003 already used \n00X1 : 1\n"
                         "   first given by line #4\n" +
                         aborted);
    // Without /C the same two errors, without the notes.
    r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.out, banner +
                         " Error at line #5  -- 00X1 -- Address 0001 already used \n00X1 : 1\n"
                         " Error at line #5  -- 00X1 -- Address 0003 already used \n00X1 : 1\n" +
                         aborted);
}

// Checks that the traps, which only /C reports, and the repeated address, which is an error in any
// run, come out in one sequence by line number and count towards one limit.
TEST(Check, EveryTrapOfATableIsReportedInOrderUpToTheErrorLimit)
{
    Scratch s;
    s.write("in.dat",
            "0000 : 0001\n"         // 1
            "0001 : 0O10\n"         // 2 a letter O
            "0010 : 00011\n"        // 3 wider than the first line
            "0011  :0011\n"         // 4 the colon shifted
            "0100 : 0X11\n"         // 5 X in the data field
            "0101 : 111111111\n"    // 6 wider than the first line, wider than a byte
            "\t0110 : 0001\n"       // 7 a tab-indented data line
            "0111 :\t0001\n"        // 8 a tab
            "x1000 : 0001\n"        // 9 a lower-case x first
            "0001 : 0001\n"         // 10 a repeat
            "1001 : 0E01\n");       // 11 E in the data field: past the limit
    Result r = s.run({"in.dat", "out.hex", "/C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              banner +
                  error_at(2, "column 9 holds 'O', which the reader skips; write 0, 1, X or E", "0001 : 0O10\n") +
                  error_at(3, "column 12 holds '1' past the end of the first data line's data field",
                           "0010 : 00011\n") +
                  error_at(4, "column 7 holds a colon where the first data line has its colon in column 6",
                           "0011  :0011\n") +
                  error_at(5, "column 9 holds 'X' in the data field, where the value stops; use 0 or 1",
                           "0100 : 0X11\n") +
                  error_at(6, "column 12 holds '1' past the end of the first data line's data field",
                           "0101 : 111111111\n") +
                  error_at(6, "the value 1FF is wider than 8 bits; choose the byte to write with /L0 to /L7",
                           "0101 : 111111111\n") +
                  error_at(7, "the line looks like a data line but is a comment, as it starts with a tab; "
                              "start a data line with 0, 1, X, E or a space",
                           "\t0110 : 0001\n") +
                  error_at(8, "column 7 holds a tab, which the reader skips; write 0, 1, X or E", "0111 :\t0001\n") +
                  error_at(9, "the line looks like a data line but is a comment, as it starts with 'x'; "
                              "start a data line with 0, 1, X, E or a space",
                           "x1000 : 0001\n") +
                  " Error at line #10  -- 0001 -- Address 0001 already used \n0001 : 0001\n"
                  "   first given by line #2\n"
                  "\n Error limit exceeded. > 10 errors\n\a" +
                  aborted);
}

// A clean table reads the same with /C: the same messages, the same bytes.
TEST(Check, ACleanTableGivesTheSameOutputWithAndWithoutTheCheck)
{
    // A table with a line for each of the 65536 addresses and no else line, so the check is also
    // tried on a table that fills the chip.
    std::string full_27512;
    for (unsigned a = 0; a < 0x10000; a++) {
        char line[40];
        // Lays out 16 address places, " : ", 8 data places and the line end: 28 characters and the
        // terminating zero, well within the 40. The dots are all overwritten below.
        std::snprintf(line, sizeof line, "%s : %s\n", "................", "........");
        // The highest bit goes first, as the tables are written: for 1234 hex the address reads
        // 0001001000110100.
        for (int bit = 0; bit < 16; bit++)
            line[bit] = (a >> (15 - bit) & 1) ? '1' : '0';
        // The data starts at index 19, after 16 address digits and the 3 characters of " : ". The
        // value is the low byte of the address XORed with the high one, as >> binds tighter than
        // ^: 1234 hex gives 34 ^ 12 = 26, written 00100110. Both address bytes thus affect the
        // image.
        for (int bit = 0; bit < 8; bit++)
            line[19 + bit] = ((a ^ a >> 8) >> (7 - bit) & 1) ? '1' : '0';
        full_27512 += line;
    }
    // Leading spaces are ditto marks here: "  01" keeps the 1 above it and reads as 1 01. The
    // first four lines use up the addresses that start with 1, so the else line gives 00 to the
    // four that start with 0. The check must accept both, and the space inside the address field.
    const std::string gray = "# Gray-code counter: EN Q1 Q0 : next Q1 Q0\n"
                             "1 00 : 01   # enabled: count 00 01 11 10\n"
                             "  01 : 11\n"
                             "  11 : 10\n"
                             "  10 : 00\n"
                             "E EE : 00   # disabled: back to 00\n";
    const std::string examples = EXAMPLES_DIR;
    struct Case {
        const char *what;
        std::string table;  // a file name, or the table itself
        std::vector<std::string> options;
    } cases[] = {
        {"traffic", examples + "/traffic.dat", {"/S08"}},
        {"hex7seg", examples + "/hex7seg.dat", {"/S08"}},
        {"decoder", examples + "/decoder.dat", {"/S08"}},
        {"microcode, high byte", examples + "/microcode.dat", {"/S08", "/L1", "/B"}},
        {"the Gray-code counter", gray, {}},
        {"the Gray-code counter listed", gray, {"/A"}},
        {"a full 27512", full_27512, {"/S512"}},
        {"the microcode with its blank opcode columns", examples + "/microcode.dat", {"/S08", "/L0"}},
        {"comments of 200 characters",
         "# " + std::string(198, '=') + "\n0000 : 0001   # " + std::string(200, '-') + "\n"
         "0001 : 0010   # " + std::string(200, '-') + "\n" + "EEEE : 0000\n", {}},
        {"64-bit values",
         "00 : " + std::string(64, '1') + "\n01 : " + std::string(63, '0') + "1\nEE : " + std::string(64, '0') + "\n",
         {"/S08", "/L7"}},
        {"notes after its end marker", "0000 : 0001\nEEEE : 0000\n$\n# revision notes\nx 0001 was 0011\n", {}},
        {"data and a comment under a first line without one",
         "0000 : 00000001\n0001 : 00000010   # note\n0010 : 00000011 # n\nEEEE : 00000000   # default\n", {}},
        {"lines padded to 80 columns",
         "0000 : 00000001\n0001 : 00000010" + std::string(65, ' ') + "\nEEEE : 00000000" + std::string(65, ' ') +
             "\n",
         {"/A"}},
        {"a line of 120 characters",
         "0000 : 00000001\n0001 : 00000010" + std::string(105, ' ') + "\n0010 : 00000011   # " +
             std::string(100, '-') + "\nEEEE : 00000000\n",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        std::string table = c.table;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the string begins with the examples folder. If it does, it is a path and is passed on as
        // it stands; any other string is the table's text and needs a file first.
        if (table.rfind(examples, 0) != 0) {
            s.write("in.dat", table);
            table = "in.dat";
        }
        // Both runs write to the same name, because the console names the output file and the two
        // consoles must be equal.
        std::vector<std::string> args{table, "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result plain = s.run(args);
        // Has to be read before the second run, which writes its image over this one.
        const std::string image = s.read("out");
        args.push_back("/C");
        Result checked = s.run(args);
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(checked.status, 0);
        EXPECT_EQ(checked.out, plain.out);
        // Compared inside EXPECT_TRUE, so a difference is reported as a plain false; EXPECT_EQ
        // would print both images, which for the full 27512 are very long.
        EXPECT_TRUE(s.read("out") == image);
    }
}

}  // namespace
