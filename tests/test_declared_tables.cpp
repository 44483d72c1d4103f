// Tables in the datasheet's words: the declarations of .address and .data,
// each form of a data line's fields and the addresses and values it
// gives, each message, what stays as in every table once a line is read
// (conflicts, the unassigned report, /C, /V, /H, /LA), and a dot line in a
// table without declarations, which reads as it always did. Every
// expected value is worked out from the lines' meaning.
#include "harness.h"

namespace {

std::string listing_of(const std::string &table, const std::vector<std::string> &options, Result &r)
{
    Scratch s;
    s.write("t.dat", table);
    std::vector<std::string> args{"t.dat", "t.lst", "/A"};
    args.insert(args.end(), options.begin(), options.end());
    r = s.run(args);
    return s.read("t.lst");
}

// Each form of an address field and of a data field: the lines of the
// listing they give, in the order the listing has them.
TEST(DeclaredTables, EachFieldFormGivesTheAddressesAndValuesItSays)
{
    const std::string steps = ".address OP[2] STEP[2]\n.data MI CO ALU[2]\n";
    const std::string bus = ".address A[4]\n.data /WE /OE SEL[2]\n";
    struct Case {
        const char *what;
        std::string table;
        std::string listing;  // the addresses and values, each line's after it
        std::vector<std::string> options;
    } cases[] = {
        {"names of fields, the data names active", steps + "OP=2 STEP=1 : MI CO\n",
         "OP=2 STEP=1 : MI CO\n        0009 0C\n", {}},
        {"binary and decimal values, spaces round the =", steps + "OP = 0b1_0 STEP = 01 : MI ALU=3\n",
         "OP = 0b1_0 STEP = 01 : MI ALU=3\n        0009 0B\n", {}},
        {"the bits not named are don't-care", steps + "STEP=3 : ALU=0x2\n",
         "STEP=3 : ALU=0x2\n        0003 02\n        0007 02\n        000B 02\n        000F 02\n", {}},
        {"the bits of a field by name, and no data bit active", steps + "OP[1]=1 OP[0]=0 STEP=0 : -\n",
         "OP[1]=1 OP[0]=0 STEP=0 : -\n        0008 00\n", {}},
        {"patterns in groups, joined", steps + "10 01 : 1 1 0 0\n", "10 01 : 1 1 0 0\n        0009 0C\n", {}},
        {"tabs separate as spaces do", steps + "\t0x9\t:\tMI\tCO\n", "\t0x9\t:\tMI\tCO\n        0009 0C\n", {}},
        {"numbers, hexadecimal and binary", steps + "0x9 : 0b1100\n0b10_10 : 0xC\n",
         "0x9 : 0b1100\n        0009 0C\n0b10_10 : 0xC\n        000A 0C\n", {}},
        {"an X digit of a binary number", steps + "0b1X0X : CO\n",
         "0b1X0X : CO\n        0008 04\n        0009 04\n        000C 04\n        000D 04\n", {}},
        {"an X digit of a hexadecimal number is four bits", ".address A[8]\n.data D[8]\n0x3X : 0x1\n",
         "0x3X : 0x1\n        0030 01\n        0031 01\n        0032 01\n        0033 01\n        0034 01\n"
         "        0035 01\n        0036 01\n        0037 01\n        0038 01\n        0039 01\n        003A 01\n"
         "        003B 01\n        003C 01\n        003D 01\n        003E 01\n        003F 01\n",
         {}},
        {"a range, inclusive, of blocks that are not aligned", steps + "0x3-0x9 : CO\n",
         "0x3-0x9 : CO\n        0003 04\n        0004 04\n        0005 04\n        0006 04\n        0007 04\n"
         "        0008 04\n        0009 04\n",
         {}},
        {"a range written with spaces round its dash", steps + "0xE - 0xF : CO\n",
         "0xE - 0xF : CO\n        000E 04\n        000F 04\n", {}},
        {"a range narrowed by a name", steps + "0x0-0x7 STEP[0]=1 : CO\n",
         "0x0-0x7 STEP[0]=1 : CO\n        0001 04\n        0003 04\n        0005 04\n        0007 04\n", {}},
        {"a range of blocks that are not aligned narrowed by a name it does not give, with /C",
         steps + "0x3-0x9 STEP=0 : CO\n", "0x3-0x9 STEP=0 : CO\n        0004 04\n        0008 04\n", {"/C"}},
        {"a part of a run", ".address A3..A0\n0x0 : 0x1\nA2..A1=3 : 0x2\n",
         "0x0 : 0x1\n        0000 01\nA2..A1=3 : 0x2\n        0006 02\n        0007 02\n        000E 02\n"
         "        000F 02\n",
         {}},
        {"bits of a run by name", ".address A3..A0\nA3=1 A0=0 : 0x1\n",
         "A3=1 A0=0 : 0x1\n        0008 01\n        000A 01\n        000C 01\n        000E 01\n", {}},
        {"else and a range: only what is free", ".address A[4]\n0x2 : 0x5\nelse 0x0-0x3 : 0x7\n",
         "0x2 : 0x5\n        0002 05\nelse 0x0-0x3 : 0x7\n        0000 07\n        0001 07\n        0003 07\n", {}},
        {"else alone: every address still free", ".address A[4]\n0x0-0xE : 0x2\nelse : 0x1\n",
         "0x0-0xE : 0x2\n" + [] {
             std::string lines;
             for (int a = 0; a <= 0xE; a++) {
                 char line[32];
                 std::snprintf(line, sizeof line, "        %04X 02\n", a);
                 lines += line;
             }
             return lines;
         }() + "else : 0x1\n        000F 01\n",
         {}},
        {"an E in a pattern makes an else line, and so does else before it",
         ".address A[4]\n0001 : 0x5\n00EE : 0x1\nelse 01XX : 0x2\n",
         "0001 : 0x5\n        0001 05\n00EE : 0x1\n        0000 01\n        0002 01\n        0003 01\n"
         "else 01XX : 0x2\n        0004 02\n        0005 02\n        0006 02\n        0007 02\n",
         {}},
        {"an active-low name active is a 0; a number and a pattern are the bits as written",
         bus + "0x1 : WE\n0x2 : /OE SEL=1\n0x3 : -\n0x4 : 0b0000\n0x5 : 1010\n",
         "0x1 : WE\n        0001 04\n0x2 : /OE SEL=1\n        0002 09\n0x3 : -\n        0003 0C\n"
         "0x4 : 0b0000\n        0004 00\n0x5 : 1010\n        0005 0A\n",
         {}},
        {"without .data, numbers and patterns as wide as written", ".address A[4]\n0x1 : 0x1FF\n0x2 : 1 0000 0000\n",
         "0x1 : 0x1FF\n        0001 1FF\n0x2 : 1 0000 0000\n        0002 100\n", {}},
        {"without .address, the PROM's address bits", ".data MI CO\n0x3FF : MI\n0x3EX : CO\n11 1111 1110 : 11\n",
         "0x3FF : MI\n        03FF 02\n0x3EX : CO\n        03E0 01\n        03E1 01\n        03E2 01\n"
         "        03E3 01\n        03E4 01\n        03E5 01\n        03E6 01\n        03E7 01\n        03E8 01\n"
         "        03E9 01\n        03EA 01\n        03EB 01\n        03EC 01\n        03ED 01\n        03EE 01\n"
         "        03EF 01\n11 1111 1110 : 11\n        03FE 03\n",
         {"/S08"}},
        {"comments, white space before them, a declaration over two lines, and $",
         "# a table\n  .address A[2]\n\t.address B[2]   # the low bits\n.data D[8]\n\n   # note\n0xF : 0x1  # a "
         "comment\n  $\n0x0 : 0x2\n",
         "0xF : 0x1  # a comment\n        000F 01\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Result r;
        const std::string listing = listing_of(c.table, c.options, r);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(listing, crlf(c.listing));
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    }
}

// Each fault of a line: its message, then the line as read, counted like
// every error of a table; with /C a bit given twice by one line as well.
TEST(DeclaredTables, EachMessageIsFollowedByTheLine)
{
    const std::string head = ".address OP[3] STEP[3]\n.data /WE MI CO ALU[3]\n";
    struct Case {
        const char *line;
        const char *message;  // after " Error at line #3  -- "
        bool check_only;
    } cases[] = {
        {"FOO=1 : MI", "'FOO' is not a name of the table", false},
        {"OP=1 : BAR", "'BAR' is not a name of the table", false},
        {"OP=1 : /MI", "'/MI' is not a name of the table", false},
        {"OP=9 : MI", "9 does not fit the 3 bits of OP", false},
        {"OP=1 : ALU=0b1000", "0b1000 does not fit the 3 bits of ALU", false},
        {"0x40 : MI", "0x40 does not fit the 6 bits of the address", false},
        {"0x10-0x40 : MI", "0x40 does not fit the 6 bits of the address", false},
        {"0x3F : 0x1FF", "0x1FF does not fit the 6 bits of the data", false},
        {"1101011 : MI", "1101011 does not fit the 6 bits of the address", false},
        {"OP=1 : 1010101", "1010101 does not fit the 6 bits of the data", false},
        {"0x07-0x03 : MI", "the range 0x07-0x03 ends below its start", false},
        {"zz$ : MI", "zz$ is not a number, a range, a pattern or a name", false},
        {"OP=1 : 12", "12 is not a number, a range, a pattern or a name", false},
        {"0x1G : MI", "0x1G is not a number, a range, a pattern or a name", false},
        // The prefixes are lower case: 0X10 would be a pattern, so 0X1F is
        // no number either.
        {"0X1F : MI", "0X1F is not a number, a range, a pattern or a name", false},
        {"OP=0x : MI", "OP=0x is not a number, a range, a pattern or a name", false},
        {"OP=1 MI", "the line has no colon between its address and its data", false},
        {"  : MI", "the address field is empty", false},
        {"OP=1 :   # nothing", "the data field is empty", false},
        {"0x1 0x2 : MI", "0x1 and 0x2 do not go together in one field", false},
        {"0x1 10 : MI", "10 and 0x1 do not go together in one field", false},
        {"OP=1 : MI 0x3", "0x3 and MI do not go together in one field", false},
        {"OP=1 : - MI", "- and MI do not go together in one field", false},
        {"OP : MI", "'OP' needs a value, as OP=0", false},
        {"OP=1 : ALU", "'ALU' needs a value, as ALU=0", false},
        {"0x10 STEP=1 : MI", "the names leave no address of 0x10", false},
        {"OP=1 : 0b1X", "the data 0b1X holds an X or an E; a data bit is 0 or 1", false},
        {"OP=1 : 10X000", "the data 10X000 holds an X or an E; a data bit is 0 or 1", false},
        {"OP=1 : ALU=0b1X", "the data ALU=0b1X holds an X or an E; a data bit is 0 or 1", false},
        {"OP=1 OP=2 : MI", "OP=1 and OP=2 give a bit two values", false},
        {"OP=1 OP[0]=0 : MI", "OP=1 and OP[0]=0 give a bit two values", false},
        {"OP=1 : ALU=1 ALU[0]=0", "ALU=1 and ALU[0]=0 give a bit two values", false},
        {"1101 : MI", "the address field has 4 of the table's 6 characters", false},
        {"OP=1 : 101", "the data field has 3 of the table's 6 characters", false},
        {"OP=1 OP=1 : MI", "'OP' is named twice", true},
        {"OP=1 : MI MI", "'MI' is named twice", true},
        {"OP=1 : /WE WE", "'WE' is named twice", true},
        {"OP=1 OP[0]=1 : MI", "OP[0]=1 gives a bit that OP=1 gives too", true},
        {"0x08-0x0F OP=1 : MI", "OP=1 gives a bit that 0x08-0x0F gives too", true},
    };
    for (const Case &c : cases) {
        for (const char *check : {"", "/C"}) {
            SCOPED_TRACE(std::string(c.line) + " " + check);
            Scratch s;
            s.write("t.dat", head + c.line + "\n");
            std::vector<std::string> args{"t.dat", "t.hex", "/S08"};
            if (*check)
                args.push_back(check);
            Result r = s.run(args);
            if (c.check_only && !*check) {
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, banner + " Error at line #3  -- " + c.message + "\n" + c.line + "\n" + aborted);
            EXPECT_FALSE(s.exists("t.hex"));
        }
    }
}

// A declaration that cannot be taken ends the run before any output, its
// line shown after the message.
TEST(DeclaredTables, ADeclarationThatCannotBeTakenEndsTheRun)
{
    struct Case {
        const char *table;
        int line;
        const char *reason;
    } cases[] = {
        {".address A B A\n", 1, "'A' is given twice"},
        {".address A3..A0 A2\n", 1, "'A2' is given twice"},
        {".address OP[2] OP\n", 1, "'OP' is given twice"},
        {".address A12..A15\n", 1, "the run 'A12..A15' does not count down"},
        {".address A3..B0\n", 1, "'A3..B0' is not a run: it is one name with two numbers, as A15..A12"},
        {".address W[21]\n", 1, "the address bits number 21, past the program's limit of 20"},
        {".address A15..A0\n.address EXTRA[5]\n", 2, "the address bits number 21, past the program's limit of 20"},
        {".data D[65]\n", 1, "the data bits number 65, past the program's limit of 64"},
        {".address OP[0]\n", 1, "the field 'OP[0]' has no bits"},
        {".address /BOOT\n", 1, "'/BOOT' is active low, and only data bits are"},
        {".data XE\n", 1, "'XE' would read as a pattern of 0, 1, X and E"},
        {".address ELSE\n", 1, "'ELSE' marks an else line, and is no name"},
        {".address 3A\n", 1, "'3A' is not a name: a name begins with a letter or _ and goes on with letters, digits and _"},
        {".address\n", 1, ".address names no bit"},
        {".title the decoder\n.address A[4]\n", 1, "'.title' is neither .address nor .data"},
        {".address A[4]\n  .adress B\n", 2, "'.adress' is neither .address nor .data"},
        {".address A[4]\n0x1 : 0x1\n.data MI\n", 3, "the declarations come before the first data line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Scratch s;
        s.write("t.dat", std::string(c.table) + "0x0 : 0x1\n");
        Result r = s.run({"t.dat", "t.hex", "/S08"});
        EXPECT_EQ(r.status, 1);
        std::string line;
        const std::string text = c.table;
        size_t start = 0;
        for (int i = 1; i < c.line; i++)
            start = text.find('\n', start) + 1;
        line = text.substr(start, text.find('\n', start) - start + 1);
        EXPECT_EQ(r.out, banner + " Error - declaration at line #" + std::to_string(c.line) + ": " + c.reason + "\n" +
                             line + aborted);
        EXPECT_FALSE(s.exists("t.hex"));
    }
}

// Once a line is read, the table is as any other: an address given twice
// names both lines, its field as written; the unassigned report; /V names
// the line of each wrong byte; /H copies; /LA writes the lanes the data
// reach; and the address width checks of the PROM.
TEST(DeclaredTables, AfterALineIsReadEverythingIsAsInEveryTable)
{
    Scratch s;
    s.write("t.dat", ".address A[4]\n.data D[8]\n0x0-0x3 : 0x1\n0x2 - 0x5 : 0x2\n");
    Result r = s.run({"t.dat", "t.hex", "/S08", "/C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner +
                         " Error at line #4  -- 0x2 - 0x5 -- Address 0002 already used \n0x2 - 0x5 : 0x2\n"
                         "   first given by line #3\n"
                         " Error at line #4  -- 0x2 - 0x5 -- Address 0003 already used \n0x2 - 0x5 : 0x2\n"
                         "   first given by line #3\n" +
                         aborted);

    s.write("u.dat", "# a half\n.address A[10]\n0x000-0x1FF : 0x0\n0x201 : 0x5\n");
    r = s.run({"u.dat", "u.bin", "/S08", "/B"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner +
                         "WARNING - address 0200 has not been assigned a value \n"
                         "WARNING - 0202 to 03FF has not been assigned a value\n"
                         "\n Compiling output file 'u.bin'\n\nFile compilation completed!\n" +
                         checksum_line(s.read("u.bin")));
    std::string chip = s.read("u.bin");
    chip[0x201] = 0x07;
    s.write("chip.bin", chip);
    r = s.run({"u.dat", "chip.bin", "/S08", "/B", "/V", "/Q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("MISMATCH - address 0201 holds 07, line #4 gives 05\n"), std::string::npos) << r.out;

    // Four declared bits on a 2708, copied by /H into the top quarter.
    s.write("h.dat", ".address A[4]\n0x0-0xF : 0xAA\n");
    r = s.run({"h.dat", "h.bin", "/S08", "/B", "/H11XXXX", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string copies = s.read("h.bin");
    ASSERT_EQ(copies.size(), 1024u);
    for (unsigned a = 0; a < 1024; a++)
        ASSERT_EQ(static_cast<unsigned char>(copies[a]), a >= 0x300 ? 0xAA : 0x00) << a;
    r = s.run({"h.dat", "h.bin", "/S08", "/B", "/H1X"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error - /H gives 2 address bits, and the PROM has 6 above the table's 4\n" + aborted);

    // Twelve data bits reach two lanes; their value goes to each.
    s.write("w.dat", ".address A[10]\n.data HIGH[4] LOW[8]\nelse : HIGH=0x9 LOW=0x34\n");
    r = s.run({"w.dat", "w#.bin", "/S08", "/B", "/LA", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("w0.bin"), std::string(1024, '\x34'));
    EXPECT_EQ(s.read("w1.bin"), std::string(1024, '\x09'));
    EXPECT_FALSE(s.exists("w2.bin"));
    r = s.run({"w.dat", "w.bin", "/S08", "/B", "/L2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nError - no data field of the table reaches byte lane 2\n" + aborted);

    // The declared width is the table's: wider than the PROM is refused.
    s.write("x.dat", ".address A[11]\n0x0 : 0x1\n");
    r = s.run({"x.dat", "x.hex", "/S08"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Error Address Size exceeds 0X3FF, use larger PROM size\n" + aborted);
    s.write("y.dat", ".address A[4]\n# only comments\n$\n");
    r = s.run({"y.dat", "y.hex", "/S08"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Error - no data lines in input file\n" + aborted);
}

// A table without declarations reads as it always did, a line that
// begins with "." a comment; a declared one is read by its names, and /C
// finds data after its "$" by its own rule.
TEST(DeclaredTables, ALineThatBeginsWithADotIsACommentWithoutDeclarations)
{
    Scratch s;
    const std::string table = "0000 : 0001\n0001 : 0010\nEEEE : 0000\n";
    s.write("plain.dat", table);
    s.write("dotted.dat", ".title a counter\n.i 4\n" + table);
    for (const std::vector<std::string> &check : {std::vector<std::string>{}, std::vector<std::string>{"/C"}}) {
        std::vector<std::string> plain_args{"plain.dat", "plain.lst", "/A"}, dotted_args{"dotted.dat", "dotted.lst", "/A"};
        plain_args.insert(plain_args.end(), check.begin(), check.end());
        dotted_args.insert(dotted_args.end(), check.begin(), check.end());
        Result plain = s.run(plain_args);
        Result dotted = s.run(dotted_args);
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(dotted.status, 0);
        EXPECT_EQ(dotted.out, plain.out.substr(0, plain.out.find("plain.lst")) + "dotted.lst" +
                                  plain.out.substr(plain.out.find("plain.lst") + 9));
        EXPECT_EQ(s.read("dotted.lst"), s.read("plain.lst"));
    }
    s.write("end.dat", ".address A[4]\n0x0 : 0x1\n$ the end\nelse : 0x2\n");
    Result r = s.run({"end.dat", "end.hex", "/C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error at line #3  -- this line ends the table, but line #4 holds data\n$ the end\n" +
                         aborted);
}

// The examples in the new words compile to the same bytes as their binary
// twins, as checked by srec_cat where it is installed, and each verifies
// the other's chip.
TEST(DeclaredTables, TheExamplesInNamesAndRangesAreTheirTwinsByteForByte)
{
    struct Twin {
        const char *words, *binary, *size, *lane;
    } twins[] = {{"banked-ranges", "banked", "/S512", "/L0"},
                 {"microcode-names", "microcode", "/S08", "/L0"},
                 {"microcode-names", "microcode", "/S08", "/L1"}};
    const bool have_srec_cat = shell("command -v srec_cat >/dev/null 2>&1") == 0;
    for (const Twin &t : twins) {
        SCOPED_TRACE(std::string(t.words) + " " + t.lane);
        Scratch s;
        const std::string words = std::string(EXAMPLES_DIR) + "/" + t.words + ".dat";
        const std::string binary = std::string(EXAMPLES_DIR) + "/" + t.binary + ".dat";
        for (const bool check : {false, true}) {
            std::vector<std::string> args{words, "words.hex", t.size, t.lane};
            if (check)
                args.push_back("/C");
            Result r = s.run(args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, banner + compiled(s, "words.hex", ""));
        }
        ASSERT_EQ(s.run({binary, "binary.hex", t.size, t.lane, "/Q"}).status, 0);
        EXPECT_EQ(s.read("words.hex"), s.read("binary.hex"));
        if (have_srec_cat) {
            ASSERT_EQ(shell("cd '" + s.dir() + "' && srec_cat words.hex -intel -o words.bin -binary && "
                            "srec_cat binary.hex -intel -o binary.bin -binary"),
                      0);
            EXPECT_EQ(s.read("words.bin"), s.read("binary.bin"));
        }
        Result r = s.run({words, "binary.hex", t.size, t.lane, "/V", "/Q"});
        EXPECT_EQ(r.status, 0) << r.out;
        r = s.run({binary, "words.hex", t.size, t.lane, "/V", "/Q"});
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

// The README's tables of the forms, under its declarations: each
// address field's addresses and each data field's value.
TEST(DeclaredTables, TheFormsGiveWhatTheReadmeSays)
{
    const std::string head = ".address OP[3] STEP[3]\n.data /WE MI CO ALU[3]\n";
    struct Address_case {
        const char *field;
        std::vector<unsigned> addresses;
    } addresses[] = {
        {"001 XX1", {0x09, 0x0B, 0x0D, 0x0F}},
        {"0x1X", {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F}},
        {"0x05-0x0A", {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}},
        {"OP=2 STEP=1", {0x11}},
        {"0x00-0x0F STEP[0]=1", {0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F}},
        {"else OP=7", {0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F}},
    };
    for (const Address_case &c : addresses) {
        SCOPED_TRACE(c.field);
        Result r;
        // Address 39 is taken first, so that the else line passes over it.
        const std::string line = std::string(c.field) + " : MI";
        const std::string listing = listing_of(head + "0x39 : CO\n" + line + "\n", {"/S08"}, r);
        std::string expected = "0x39 : CO\n        0039 28\n" + line + "\n";
        for (unsigned address : c.addresses) {
            if (address == 0x39)
                continue;
            char text[32];
            std::snprintf(text, sizeof text, "        %04X 30\n", address);
            expected += text;
        }
        EXPECT_EQ(listing, crlf(expected)) << r.out;
    }
    struct Data_case {
        const char *field;
        unsigned value;
    } data[] = {{"10 1000", 0x28}, {"0x28", 0x28}, {"0b10_1000", 0x28}, {"MI ALU=3", 0x33}, {"/WE CO", 0x08}, {"-", 0x20},
                   // A value given to an active-low name is its active level, as the name alone.
                   {"WE=1", 0x00}, {"/WE=1 MI", 0x10}, {"WE=0 CO", 0x28}};
    for (const Data_case &c : data) {
        SCOPED_TRACE(c.field);
        Result r;
        const std::string line = std::string("0x00 : ") + c.field;
        char text[32];
        std::snprintf(text, sizeof text, "        0000 %02X\n", c.value);
        EXPECT_EQ(listing_of(head + line + "\n", {"/S08"}, r), crlf(line + "\n" + text)) << r.out;
    }
}

// The README's worked example: the chip selects in the words of the
// memory map compile to the bytes of examples/decoder.dat.
TEST(DeclaredTables, TheChipSelectsInTheWordsOfTheMemoryMap)
{
    Scratch s;
    s.write("decoder.dat", "# Chip selects of a small computer: the PROM's A9..A0 are the CPU's\n"
                           "# A15..A6, each PROM address a block of 64 bytes.\n"
                           ".address A15..A6\n"
                           ".data /UNUSED[4] /VIA /UART /RAM /ROM\n"
                           "0x000-0x07F : ROM     # 0000-1FFF  8 KB ROM\n"
                           "0x200-0x21F : RAM     # 8000-87FF  2 KB RAM\n"
                           "0x3C0       : UART    # F000-F03F\n"
                           "0x3C1       : VIA     # F040-F07F\n"
                           "else        : -       # anything else: nothing selected\n");
    Result r = s.run({"decoder.dat", "words.bin", "/S08", "/B", "/C"});
    EXPECT_EQ(r.status, 0);
    const std::string words = s.read("words.bin");
    EXPECT_EQ(r.out, banner + "\n Compiling output file 'words.bin'\n\nFile compilation completed!\n" + checksum_line(words));
    ASSERT_EQ(s.run({std::string(EXAMPLES_DIR) + "/decoder.dat", "columns.bin", "/S08", "/B", "/Q"}).status, 0);
    EXPECT_EQ(words, s.read("columns.bin"));
    ASSERT_EQ(words.size(), 1024u);
    for (unsigned address = 0; address < 1024; address++) {
        const unsigned expected = address < 0x80                       ? 0xFE
                                  : address >= 0x200 && address < 0x220 ? 0xFD
                                  : address == 0x3C0                    ? 0xFB
                                  : address == 0x3C1                    ? 0xF7
                                                                        : 0xFF;
        ASSERT_EQ(static_cast<unsigned char>(words[address]), expected) << address;
    }
}

}  // namespace
