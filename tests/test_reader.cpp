// The table file: data lines, comments, the "$" end, the column template
// and its ditto rule, text-mode line ends, and the expanded ASCII listing.
#include "harness.h"

namespace {


// Compile a table with /A and return the run; the listing is in out.lst.
Result listing_run(Scratch &s, const std::string &table, std::vector<std::string> options = {})
{
    s.write("in.dat", table);
    std::vector<std::string> args{"in.dat", "out.lst", "/A"};
    args.insert(args.end(), options.begin(), options.end());
    return s.run(args);
}

TEST(Listing, EchoesEachDataLineThenItsAddressLines)
{
    Scratch s;
    Result r = listing_run(s,
                           "# traffic light\n"
                           "0000 : 0001   # first\n"
                           "; a comment\n"
                           "00X1 : 1010\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.lst"), crlf("0000 : 0001   # first\n"
                                      "        0000 01\n"
                                      "00X1 : 1010\n"
                                      "        0001 0A\n"
                                      "        0003 0A\n"));
    EXPECT_NE(r.out.find("\n Compiling output file 'out.lst'\n\nASCII File compiled\n"),
              std::string::npos)
        << r.out;
}

TEST(Listing, FieldsParsedFromTheTemplateAndLaterLines)
{
    struct Case {
        const char *what;
        std::string table;
        std::string listing;
    } cases[] = {
        {"first line sets the width and the value", "0X1 : 1010\n",
         "0X1 : 1010\n        0001 0A\n        0003 0A\n"},
        {"spaces anywhere on the first line", " 0 0 0 1:1 1\n", " 0 0 0 1:1 1\n        0001 03\n"},
        {"ditto marks keep the previous address characters",
         "0000 : 0001\n   1 : 0010\n",
         "0000 : 0001\n        0000 01\n   1 : 0010\n        0001 02\n"},
        {"a line without a colon keeps the previous value",
         "0000 : 0101\n0001\n",
         "0000 : 0101\n        0000 05\n0001\n        0001 05\n"},
        {"a comment right after the data ends the field",
         "0000 : 0001\n0101 : 11#note\n",
         "0000 : 0001\n        0000 01\n0101 : 11#note\n        0005 03\n"},
        {"a space under a template digit is a ditto mark, also in the data field",
         "0000 : 0001\n0101 : 0111\n0110 : 11 # note\n",
         "0000 : 0001\n        0000 01\n0101 : 0111\n        0005 07\n"
         "0110 : 11 # note\n        0006 07\n"},
        {"lower-case x inside a later line is ignored", "0000 : 1\n0x001: 1\n",
         "0000 : 1\n        0000 01\n0x001: 1\n        0001 01\n"},
        {"a later line shifted off the template's columns reads dittos",
         "0000 : 1\n0x001 : 1\n", "0000 : 1\n        0000 01\n0x001 : 1\n        0001 03\n"},
        {"an E past the address width makes an else line; its spaces are dittos",
         "0000 : 1\n0001E : 0\n", "0000 : 1\n        0000 01\n0001E : 0\n        0001 02\n"},
        {"seventeen 1 in the data field", "0000 : 11111111111111111\n",
         "0000 : 11111111111111111\n        0000 1FFFF\n"},
        {"thirty-two digits in the data field", "0000 : 10000000000000000000000000000001\n",
         "0000 : 10000000000000000000000000000001\n        0000 80000001\n"},
        {"forty digits in the data field",
         "0000 : 1000000000000000000000000000000011111111\n",
         "0000 : 1000000000000000000000000000000011111111\n        0000 80000000FF\n"},
        {"sixty-four digits in the data field",
         "0000 : 1000000000000000000000000000000000000000000000000000000000000001\n",
         "0000 : 1000000000000000000000000000000000000000000000000000000000000001\n"
         "        0000 8000000000000001\n"},
        {"spaces before a comment, where the line above has no character, keep nothing",
         "0000 : 00000001\n0001 : 00000010   # note\n0010 : 00000011 # n\n",
         "0000 : 00000001\n        0000 01\n0001 : 00000010   # note\n        0001 02\n"
         "0010 : 00000011 # n\n        0002 03\n"},
        {"a line padded to 80 columns keeps its value",
         "0000 : 00000001\n" + std::string("0001 : 00000011") + std::string(65, ' ') + "\n",
         "0000 : 00000001\n        0000 01\n0001 : 00000011" + std::string(65, ' ') + "\n        0001 03\n"},
        {"sixty-four digits and spaces before a comment",
         "0000 : " + std::string(64, '1') + "\n0001 : " + std::string(64, '0') + std::string(10, ' ') + "# zero\n",
         "0000 : " + std::string(64, '1') + "\n        0000 FFFFFFFFFFFFFFFF\n0001 : " + std::string(64, '0') +
             std::string(10, ' ') + "# zero\n        0001 00\n"},
        {"trailing ditto marks under the line above's characters keep them",
         "0000 : 00000001\n0001 : 0000000100000001\n0010 : 00000010         # x\n",
         "0000 : 00000001\n        0000 01\n0001 : 0000000100000001\n        0001 101\n"
         "0010 : 00000010         # x\n        0002 201\n"},
        {"X or E ends the data value", "0000 : 11X1\n0001 : 1E1\n",
         "0000 : 11X1\n        0000 03\n0001 : 1E1\n        0001 01\n"},
        {"lines after the end marker are not read", "0000 : 1\n$ end\n0000 : 1\n", "0000 : 1\n        0000 01\n"},
        {"lower-case x first makes a comment line", "0000 : 1\nx01:1\n", "0000 : 1\n        0000 01\n"},
        {"CR LF line ends read like LF", "0000 : 1\r\n0001 : 1\r\n",
         "0000 : 1\n        0000 01\n0001 : 1\n        0001 01\n"},
        {"a CR that is not before a LF is a character",
         "0000 : 1\n0001 :\r1\n", "0000 : 1\n        0000 01\n0001 :\r1\n        0001 01\n"},
        {"a Ctrl-Z ends the file", "0000 : 1\n\x1A" "0001 : 1\n", "0000 : 1\n        0000 01\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        Result r = listing_run(s, c.table);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(s.read("out.lst"), crlf(c.listing));
    }
}

// A line longer than 120 characters is one line: its first 120 are read
// as the line, the rest goes with it, never as a line of its own.
TEST(Listing, ALongLineIsOneLine)
{
    const std::string comment = "#" + std::string(119, '-');      // 120 characters
    // 120 characters, no "#": the a's are skipped (spaces would be ditto
    // marks under the template's end).
    const std::string data = "0010 : 0100" + std::string(109, 'a');
    // The reader says that it skips the a's.
    const std::string skipped = " WARNING - line #2: 'a' is not 0, 1, X or E and is skipped; the line reads 0010 : 0100\n";
    struct Case {
        const char *what;
        std::string line;     // the long line, after 0000 : 0001
        std::string listing;  // what it adds to the listing
        std::string warning;  // what the reader says of it
    } cases[] = {
        {"a comment whose rest starts like a data line", comment + "0001 : 0001", "", ""},
        {"a comment of any length", "#" + std::string(5000, 'c'), "", ""},
        {"a data line whose comment starts early", "0010 : 0100 # " + std::string(300, 'c'),
         "0010 : 0100 # " + std::string(300, 'c') + "\n        0002 04\n", ""},
        {"a data line whose rest is spaces and a comment", data + "     # note",
         data + "     # note\n        0002 04\n", skipped},
        {"a data line whose rest is spaces", data + "   ", data + "   \n        0002 04\n", skipped},
        {"a data line of exactly 120 characters", data, data + "\n        0002 04\n", skipped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        // The line numbers count physical lines: the repeat is on line 4.
        Result r = listing_run(s, "0000 : 0001\n" + c.line + "\n0011 : 0011\n0000 : 1\n");
        EXPECT_EQ(r.out, banner + c.warning + " Error at line #4  -- 0000 -- Address 0000 already used \n0000 : 1\n" +
                             aborted);
        r = listing_run(s, "0000 : 0001\n" + c.line + "\n0011 : 0011\n");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(s.read("out.lst"), crlf("0000 : 0001\n        0000 01\n" + c.listing +
                                          "0011 : 0011\n        0003 03\n"));
    }

    // Anything but spaces in the rest of a data line, before a "#", is an
    // error, given as soon as the line is read.
    for (const std::string &rest : {std::string("aaa"), std::string("  1 # c"), std::string("\t# c")}) {
        SCOPED_TRACE(rest);
        Scratch s;
        Result r = listing_run(s, "0000 : 0001\n" + data + rest + "\n0000 : 0\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error at line #2  -- the line is longer than 120 characters\n" + skipped +
                             " Error at line #3  -- 0000 -- Address 0000 already used \n0000 : 0\n" + aborted);
    }
    // Before the messages of the line itself.
    Scratch s;
    const std::string blank = "    " + std::string(116, 'a');
    Result r = listing_run(s, "0000 : 0001\n" + blank + "x\n");
    EXPECT_EQ(r.out, banner + " Error at line #2  -- the line is longer than 120 characters\n"
                              " Error at line #2  -- 0000 -- Blank lines NOT allowed!\n" +
                         blank + "\n" +
                         " WARNING - line #2: 'a' is not 0, 1, X or E and is skipped; the line reads 0000 : 0001\n"
                         " Error at line #2  -- 0000 -- Address 0000 already used \n" +
                         blank + "\n" + aborted);
}

TEST(Listing, TemplateColumnsPastItsEndAreNotBlank)
{
    // The comment line before the template is longer than the template;
    // columns past the template's line end still count as non-blank, so
    // every space of the last line is a ditto mark.
    Scratch s;
    Result r = listing_run(s, "#" + std::string(30, ' ') + "\n" +
                                  "0000:1111\n"
                                  "0001:1111\n"
                                  "0010:0     0\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.lst"), crlf("0000:1111\n        0000 0F\n"
                                      "0001:1111\n        0001 0F\n"
                                      "0010:0     0\n        0002 07\n"));
}

// A table saved as UTF-16 would read as almost nothing: it is refused.
TEST(Reader, AUtf16TableIsRefused)
{
    const std::string refused = "\nError - the table file is UTF-16 text: save it as ASCII or UTF-8\n";
    for (const std::string &mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
        std::string text = mark;
        for (char c : std::string("0000 : 0001\n"))
            text += mark[0] == '\xFF' ? std::string{c, '\0'} : std::string{'\0', c};
        for (const char *option : {"/A", "/B"}) {
            Scratch s;
            s.write("in.dat", text);
            Result r = s.run({"in.dat", "out.img", option});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, banner + refused + aborted);
            EXPECT_FALSE(s.exists("out.img"));
        }
    }
    // Those bytes later in the file are characters of a comment.
    Scratch s;
    s.write("in.dat", "0000 : 0001\n\xFF\xFE\n");
    EXPECT_EQ(s.run({"in.dat", "out.hex"}).status, 0);
}

TEST(Reader, BlankDataLinesAreErrors)
{
    // The blank line is still parsed: its ditto marks repeat address 0000.
    Scratch s;
    Result r = listing_run(s, "0000 : 0001\n    \n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string(" Error at line #2  -- 0000 -- Blank lines NOT allowed!\n"
                                          "    \n"
                                          " Error at line #2  -- 0000 -- Address 0000 already used \n"
                                          "    \n") +
                         aborted);
    // An aborted run writes no listing: the console names every error.
    EXPECT_FALSE(s.exists("out.lst"));

    Scratch t;
    r = listing_run(t, "0000 : 0001\n# c\n  # only a comment\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error at line #3  -- 0000 -- Blank lines NOT allowed!\n"
                         "  # only a comment\n"),
              std::string::npos)
        << r.out;
}

TEST(Reader, InvalidCharactersOnTheFirstDataLine)
{
    // After the first, a hint at why the line does not read: a letter, as
    // a title line gives them, says the line is read as data; an E alone
    // that the first data line cannot be an else line; a data field of
    // hex digits that it is read in binary. A control character shows
    // only its code.
    const std::string title = " Line #1 is read as the first data line: a comment line begins with '#'\n";
    const std::string else_line = " Line #1 is the first data line, which cannot be an else line: give the addresses "
                                  "it leaves to the others with X\n";
    const std::string binary = " Line #1: the data field is read in binary, one digit a bit\n";
    struct Case {
        const char *line;
        const char *message;
        std::string hint;
    } cases[] = {
        {"0x00 : 1\n", "Error - invalid char x(78h)\n", title},
        {"E000 : 1\n", "Error - invalid char E(45h)\n", else_line},
        {"0000 : 1E\n", "Error - invalid char E(45h)\n", binary},
        {"00\t00 : 1\n", "Error - invalid char (09h)\n", ""},
        {"000\xE9 : 1\n", "Error - invalid char \xE9(FFE9h)\n", ""},
        {"0002 : 1\n", "Error - invalid char 2(32h)\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Scratch s;
        Result r = listing_run(s, c.line);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + std::string(c.message) + c.line + c.hint + aborted);
    }
}

// A last line that the file ends, or a Ctrl-Z cuts, before its line feed
// is read as if the line feed were there: the same listing, the same
// messages, the same line numbers.
TEST(Reader, ALastLineWithoutItsLineFeedIsRead)
{
    const std::string piece = "0010 : 0100" + std::string(109, 'a');  // 120, no "#"
    struct Case {
        const char *what;
        std::string table;     // with every line end
        std::string unfinished;  // the same table, its last line unfinished
    } cases[] = {
        {"the end of the file", "0000 : 1\n0001 : 1\n", "0000 : 1\n0001 : 1"},
        {"CR LF line ends", "0000 : 1\r\n0001 : 1\r\n", "0000 : 1\r\n0001 : 1"},
        {"a Ctrl-Z", "0000 : 1\n0001 : 1\n", "0000 : 1\n0001 : 1\x1A" "0011 : 1\n"},
        {"the only data line", "# one line\nXXXX : 101\n", "# one line\nXXXX : 101"},
        {"a comment", "0000 : 1\n# end\n", "0000 : 1\n# end"},
        {"a repeat on the last line", "0000 : 1\n#\n0000 : 1\n", "0000 : 1\n#\n0000 : 1"},
        {"a blank last line", "0000 : 1\n   \n", "0000 : 1\n   "},
        {"a long last line", "0000 : 1\n" + piece + "   # end\n", "0000 : 1\n" + piece + "   # end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        Result whole = listing_run(s, c.table);
        std::string listing = s.read("out.lst");
        Result cut = listing_run(s, c.unfinished);
        EXPECT_EQ(cut.status, whole.status);
        EXPECT_EQ(cut.out, whole.out);
        EXPECT_EQ(s.read("out.lst"), listing);
    }

    // The image too, and the line numbers of its messages.
    Scratch s;
    s.write("in.dat", "0000 : 1\n0000 : 1");
    Result r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string(" Error at line #2  -- 0000 -- Address 0000 already used \n"
                                          "0000 : 1\n") + aborted);
    s.write("in.dat", "XXXX : 11\n$");
    r = s.run({"in.dat", "out.hex", "/S08"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(s.read("out.hex").find(":1000000003030303030303030303030303030303C0\r\n"),
              std::string::npos);
}

TEST(Reader, AByteOrderMarkIsSkippedOnlyAtTheStart)
{
    Scratch s;
    Result r = listing_run(s, "\xEF\xBB\xBF" "0000 : 1\n0001 : 10\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.lst"), crlf("0000 : 1\n        0000 01\n0001 : 10\n        0001 02\n"));

    // Before a comment line it is skipped as well; the comment stays one.
    r = listing_run(s, "\xEF\xBB\xBF# table\n0000 : 1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.lst"), crlf("0000 : 1\n        0000 01\n"));

    // Anywhere else it is three ordinary characters: here a comment line.
    r = listing_run(s, "0000 : 1\n\xEF\xBB\xBF" "0001 : 1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("out.lst"), crlf("0000 : 1\n        0000 01\n"));
}

TEST(Reader, TablesWithoutADataLineAreRefused)
{
    for (const char *table : {"", "# only\n; comments", "$\n0000 : 1\n", "\x1A" "0000 : 1\n",
                              "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(table)));
        Scratch s;
        Result r = listing_run(s, table);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + std::string("Error - no data lines in input file\n") + aborted);
    }
}

TEST(Reader, ReadErrorOnTheTableAborts)
{
    Scratch s;
    Result r = s.run({".", "out.hex"});  // a directory opens, but cannot be read
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string(aborted));
    EXPECT_EQ(r.err, "\nError reading input file: Is a directory\n");
}

TEST(Reader, ListingWriteErrorsAreNeverSuccess)
{
    // Small enough to sit in the stream's buffer: seen at the last flush.
    Scratch s;
    s.write("in.dat", "0000 : 1\n");
    Result r = s.run({"in.dat", "/dev/full", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nError Writing output file: No space left on device\n");
    EXPECT_NE(r.out.find("\n Compiling output file '/dev/full'\nPROGRAM ABORTED\n\a"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("ASCII File compiled"), std::string::npos);

    // Large enough to fail while the conversion writes it.
    s.write("in.dat", "XXXXXXXXXXXXXXXX : 1\n");
    r = s.run({"in.dat", "/dev/full", "/S512", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nError Writing output file: No space left on device\n");
    EXPECT_EQ(r.out, banner + std::string(aborted));
}

}  // namespace
