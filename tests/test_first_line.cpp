// The first data line's messages: an invalid character named by what it
// is (a control character by its code alone), then at most one hint at
// why the line does not read, the first that fits; a field that ends
// early said in words.
#include "harness.h"

#include <string>
#include <vector>

TEST(FirstDataLine, ATitleLineIsSaidToBeReadAsData)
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

TEST(FirstDataLine, TheHintSaysTheCause)
{
    const std::string title = " Line #2 is read as the first data line: a comment line begins with '#'\n";
    const std::string semicolon = " Line #2: a comment begins with '#', not ';'\n";
    const std::string binary = " Line #2: the data field is read in binary, one digit a bit\n";
    const std::string else_line = " Line #2 is the first data line, which cannot be an else line: give the addresses "
                                  "it leaves to the others with X\n";
    struct Case {
        const char *line;      // line 2, after a comment line
        std::string first;     // the first invalid char message
        std::string hint;
    } cases[] = {
        {"000 : 11111110 ; note E X\n", "Error - invalid char ;(3Bh)\n", semicolon},
        {"000 : FE\n", "Error - invalid char F(46h)\n", binary},
        {"0X0 : 3f   # hex\n", "Error - invalid char 3(33h)\n", binary},
        {"EEE : FE\n", "Error - invalid char E(45h)\n", binary},
        {"EEE : 11111111\n", "Error - invalid char E(45h)\n", else_line},
        {"XXE : 1E\n", "Error - invalid char E(45h)\n", binary},
        {"E00 : 1 # a note; with a semicolon\n", "Error - invalid char E(45h)\n", else_line},
        {"Example table\n", "Error - invalid char E(45h)\n", title},
        {"000 : 1 high\n", "Error - invalid char h(68h)\n", title},
        {"0x0 : 1\n", "Error - invalid char x(78h)\n", title},
        {"000 = 1\n", "Error - invalid char =(3Dh)\n", title},
        {"0002 : 1\n", "Error - invalid char 2(32h)\n", ""},
        {"00\t0 : 1\n", "Error - invalid char (09h)\n", ""},
        {"0\x7f" "00 : 1\n", "Error - invalid char (7Fh)\n", ""},
        // A C1 control code prints by its code alone, as a signed char
        // shows it.
        {"0\x9b" "00 : 1\n", "Error - invalid char (FF9Bh)\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Scratch s;
        s.write("t.dat", std::string("# a table\n") + c.line);
        Result r = s.run({"t.dat", "t.hex", "/S08", "/Q"});
        EXPECT_EQ(r.status, 1);
        const std::string start = c.first + c.line + c.hint;
        EXPECT_EQ(r.out.substr(0, start.size()), start);
        // One hint at most, and no control character of the program's own.
        size_t hints = 0;
        for (const std::string &hint : {title, semicolon, binary, else_line})
            for (size_t at = r.out.find(hint); at != std::string::npos; at = r.out.find(hint, at + 1))
                hints++;
        EXPECT_EQ(hints, c.hint.empty() ? 0u : 1u) << r.out;
        const std::string rest = r.out.substr(start.size());
        for (char ch : rest)
            EXPECT_TRUE(ch == '\n' || ch == '\a' || static_cast<unsigned char>(ch) >= 0x20) << r.out;
    }
}

// A first data line with two colons takes its width at the last: a field
// that ends before it is said in words, once, as on a later line.
TEST(FirstDataLine, AFieldThatEndsEarlyIsSaidInWords)
{
    Scratch s;
    s.write("t.dat", "00 : 1111 : 1\n");
    Result r = s.run({"t.dat", "t.hex", "/S08", "/Q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " Error at line #1  -- the address field has 2 of the table's 4 characters\n00 : 1111 : 1\n" +
                         aborted);
}
