// Chip images: the binary image, the fill of free addresses, the byte
// lanes of wide values, and the PROMs past 64 KiB with their extended
// linear address records. Images are read back by objcopy wherever it
// can read them, and compared with bytes worked out from the tables.
#include "harness.h"

#include <cstdio>

namespace {

bool have_objcopy()
{
    return shell("command -v objcopy >/dev/null 2>&1") == 0;
}

// objcopy's view of a HEX file in the scratch directory: the image it
// holds, from address 0.
std::string objcopy_image(const Scratch &s, const std::string &hex)
{
    EXPECT_EQ(shell("cd '" + s.dir() + "' && objcopy -I ihex -O binary " + hex + " objcopy.bin"), 0);
    return s.read("objcopy.bin");
}

std::string bytes(std::initializer_list<int> values)
{
    std::string image;
    for (int value : values)
        image += static_cast<char>(value);
    return image;
}

// value as a binary number of digits characters.
std::string binary(unsigned value, int digits)
{
    std::string text;
    for (int bit = digits - 1; bit >= 0; bit--)
        text += (value >> bit & 1) ? '1' : '0';
    return text;
}

// Three 32-bit values at 00, 01 and 10 of a 2-bit table on a 2708.
const char *const wide_table =
    "00 : 00010010001101000101011001111000\n"   // 12345678
    "01 : 10000111011001010100001100100001\n"   // 87654321
    "10 : 11111110110111001011101010011000\n";  // FEDCBA98

TEST(Images, EachByteLaneOfWideValues)
{
    struct Case {
        std::vector<std::string> options;
        std::string first_bytes;  // addresses 0 to 3; the rest stays 00
    } cases[] = {
        {{}, bytes({0x78, 0x21, 0x98, 0})},
        {{"/L0"}, bytes({0x78, 0x21, 0x98, 0})},
        {{"/L1"}, bytes({0x56, 0x43, 0xBA, 0})},
        {{"/l2"}, bytes({0x34, 0x65, 0xDC, 0})},
        {{"/L3"}, bytes({0x12, 0x87, 0xFE, 0})},
        {{"/L3", "/L1"}, bytes({0x56, 0x43, 0xBA, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        const std::string expected = c.first_bytes + std::string(1020, '\0');
        Scratch s;
        s.write("in.dat", wide_table);
        for (const char *format : {"/B", "HEX"}) {
            const bool binary = std::string(format) == "/B";
            std::vector<std::string> args{"in.dat", binary ? "out.bin" : "out.hex", "/S08"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (binary)
                args.push_back(format);
            Result r = s.run(args);
            ASSERT_EQ(r.status, 0) << r.out;
            if (binary) {
                EXPECT_EQ(s.read("out.bin"), expected);
            } else if (have_objcopy()) {
                EXPECT_EQ(objcopy_image(s, "out.hex"), expected);
            }
        }
    }

    // The listing always shows the whole value.
    Scratch s;
    s.write("in.dat", wide_table);
    ASSERT_EQ(s.run({"in.dat", "out.lst", "/L2", "/A"}).status, 0);
    EXPECT_NE(s.read("out.lst").find("        0001 87654321\r\n"), std::string::npos);
}

// Words of up to 64 bits: microcode of 40 to 56 bits burnt as five to
// seven chips, a byte lane each.
TEST(Images, EightByteLanesOfA64BitWord)
{
    const std::string table = "00 : " + binary(0x01234567u, 32) + binary(0x89ABCDEFu, 32) + "\n" +
                              "01 : " + binary(0xFEDCBA98u, 32) + binary(0x76543210u, 32) + "\n";
    const int lanes[8][2] = {{0xEF, 0x10}, {0xCD, 0x32}, {0xAB, 0x54}, {0x89, 0x76},
                             {0x67, 0x98}, {0x45, 0xBA}, {0x23, 0xDC}, {0x01, 0xFE}};
    Scratch s;
    s.write("in.dat", table);
    for (int lane = 0; lane < 8; lane++) {
        SCOPED_TRACE(lane);
        Result r = s.run({"in.dat", "out.bin", "/S08", "/B", "/L" + std::to_string(lane)});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(s.read("out.bin"), bytes({lanes[lane][0], lanes[lane][1]}) + std::string(1022, '\0'));
    }
    ASSERT_EQ(s.run({"in.dat", "out.lst", "/A"}).status, 0);
    EXPECT_NE(s.read("out.lst").find("        0001 FEDCBA9876543210\r\n"), std::string::npos);
}

// A data field past 64 positions would lose digits: it is an error on
// its line, after the line's own messages (a later line's digits past the
// first data line's field are warned of first) and before its
// expansion's.
TEST(Images, ADataFieldOfMoreThan64DigitsIsAnError)
{
    const std::string digits65(65, '1');
    const std::string past = "' past the end of the first data line's data field; the line reads ";
    struct Case {
        const char *what;
        std::string table;
        std::string out;  // after the banner
    } cases[] = {
        {"on the first data line", "0000 : " + digits65 + "\n",
         " Error at line #1  -- the data field holds more than 64 digits\n"},
        {"on a later line", "0000 : 1\n0001 : " + digits65 + "\n",
         " WARNING - line #2: column 9 holds '1" + past + "0001 : " + std::string(64, '1') + "\n"
         " Error at line #2  -- the data field holds more than 64 digits\n"},
        {"a repeated address after it",
         "0000 : 1\n# note\n0000 : " + std::string(64, '0') + " 1\n",
         " WARNING - line #3: column 9 holds '0" + past + "0000 : " + std::string(64, '0') + "\n"
         " Error at line #3  -- the data field holds more than 64 digits\n"
         " Error at line #3  -- 0000 -- Address 0000 already used \n0000 : " + std::string(64, '0') + " 1\n"},
        {"a ditto mark in the 65th position",
         "0000 : " + std::string(64, '0') + "# note\n0001 : " + std::string(64, '0') + " 1\n",
         " WARNING - line #2: column 73 holds '1" + past + "0001 : " + std::string(64, '0') + "\n"
         " Error at line #2  -- the data field holds more than 64 digits\n"},
        {"after an invalid character of the first line",
         "000o : " + digits65 + "\n",
         "Error - invalid char o(6Fh)\n000o : " + digits65 + "\n"
         " Line #1 is read as the first data line: a comment line begins with '#'\n"
         " Error at line #1  -- the data field holds more than 64 digits\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("in.dat", c.table);
        for (const char *option : {"/S08", "/A"}) {
            Result r = s.run({"in.dat", "out.img", option});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, banner + c.out + aborted);
            EXPECT_FALSE(s.exists("out.img"));
        }
    }
}

// /L with a lane that no data field reaches would burn a chip of nothing
// but the fill.
TEST(Images, AByteLaneThatNoDataFieldReachesIsRefused)
{
    const std::string refused = "\nError - no data field of the table reaches byte lane ";
    Scratch s;
    s.write("in.dat", "0000 : 0001\n0001 : 1111111111\n");  // 4 and 10 characters
    s.write("chip.hex", ":020000000103FA\n:00000001FF\n");
    struct Case {
        std::vector<std::string> args;
        const char *lane;  // refused lane, or "" for a run that goes on
    } cases[] = {
        {{"in.dat", "out.hex", "/L1"}, ""},
        {{"in.dat", "out.hex", "/L2"}, "2"},
        {{"in.dat", "out.bin", "/L2", "/B"}, "2"},
        {{"in.dat", "chip.hex", "/L2", "/V"}, "2"},
        {{"in.dat", "out.lst", "/L2", "/A"}, ""},
        {{"in.dat", "out.hex", "/L7"}, "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::remove(s.path("out.hex").c_str());
        Result r = s.run(c.args);
        if (*c.lane == '\0') {
            EXPECT_EQ(r.out.find(refused), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        // The second line's digits past the first line's field are warned of.
        EXPECT_EQ(r.out, banner +
                             " WARNING - line #2: column 12 holds '1' past the end of the first data line's data field; "
                             "the line reads 0001 : 1111111111\n" +
                             refused + c.lane + "\n" + aborted);
        EXPECT_FALSE(s.exists("out.hex"));
        EXPECT_FALSE(s.exists("out.bin"));
    }
    // A field is as wide as what it reads: spaces after its last digit,
    // where the line above has none, keep nothing and widen nothing; a
    // ditto mark that keeps a digit counts.
    struct Layout {
        const char *what;
        std::string table;
    } layouts[] = {
        {"spaces before a comment", "0000 : 00000001\n0001 : 00000010   # note\n"},
        {"lines padded to 80 columns",
         "0000 : 00000001" + std::string(65, ' ') + "\n0001 : 00000010" + std::string(65, ' ') + "\n"},
        {"a line padded under a first line without padding",
         "0000 : 00000001\n0001 : 00000010" + std::string(65, ' ') + "\n"},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.what);
        s.write("in.dat", l.table);
        std::remove(s.path("out.bin").c_str());
        Result r = s.run({"in.dat", "out.bin", "/S08", "/L1", "/B"});
        EXPECT_EQ(r.out, banner + refused + "1\n" + aborted);
        EXPECT_FALSE(s.exists("out.bin"));
    }
    // The last line reads 0000001100000010.
    s.write("in.dat", "0000 : 0000000000000001\n0001 : 0000000100000010\n0010 : 00000011        \n");
    ASSERT_EQ(s.run({"in.dat", "out.bin", "/S08", "/L1", "/B"}).status, 0);
    EXPECT_EQ(s.read("out.bin"), bytes({0x00, 0x01, 0x03}) + std::string(1021, '\0'));

    // A field of exactly 8n characters does not reach lane n.
    s.write("in.dat", "0 : " + std::string(56, '1') + "\n");
    EXPECT_EQ(s.run({"in.dat", "out.hex", "/L7"}).out, banner + refused + "7\n" + aborted);
    s.write("in.dat", "0 : " + std::string(57, '1') + "\n");
    EXPECT_EQ(s.run({"in.dat", "out.hex", "/L7"}).status, 0);
}

TEST(Images, FreeAddressesHoldTheFillValue)
{
    struct Case {
        const char *option;
        int fill;
    } cases[] = {{"/FFF", 0xFF}, {"/f0a", 0x0A}, {"/F05", 0x05}, {"/Fa5", 0xA5}, {"/F00", 0x00}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        // 0001 and 0003 are assigned; 0004 to 03FF lie beyond the table.
        std::string expected = bytes({c.fill, 0x11, c.fill, 0x11}) + std::string(1020, static_cast<char>(c.fill));
        Scratch s;
        s.write("in.dat", "00X1 : 00010001\n");
        Result r = s.run({"in.dat", "out.bin", "/S08", c.option, "/B"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(s.read("out.bin"), expected);
        // The warnings are the same whatever the fill.
        EXPECT_NE(r.out.find("WARNING - address 0000 has not been assigned a value \n"
                             "WARNING - address 0002 has not been assigned a value \n"
                             "WARNING - 0004 to 03FF has not been assigned a value\n"),
                  std::string::npos)
            << r.out;
        if (have_objcopy()) {
            ASSERT_EQ(s.run({"in.dat", "out.hex", "/S08", c.option}).status, 0);
            EXPECT_EQ(objcopy_image(s, "out.hex"), expected);
        }
        // The listing lists only what the lines assigned.
        ASSERT_EQ(s.run({"in.dat", "out.lst", "/S08", c.option, "/A"}).status, 0);
        EXPECT_EQ(s.read("out.lst"), crlf("00X1 : 00010001\n        0001 11\n        0003 11\n"));
    }
}

TEST(Images, ABinaryImageIsExactlyThePromAndNothingElse)
{
    struct Case {
        const char *option;
        size_t size;
        const char *warning;
    } cases[] = {
        {"/S08", 1024, "WARNING - 0002 to 03FF has not been assigned a value\n"},
        {"/S512", 65536, "WARNING - 0002 to FFFF has not been assigned a value\n"},
        {"/S8192", 1048576, "WARNING - 0002 to FFFFF has not been assigned a value\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Scratch s;
        s.write("in.dat", "0 : 10100101\n1 : 00001010\n");
        Result r = s.run({"in.dat", "out.bin", c.option, "/B"});
        ASSERT_EQ(r.status, 0);
        std::string image = s.read("out.bin");
        EXPECT_EQ(r.out, banner + c.warning + "\n Compiling output file 'out.bin'\n\nFile compilation completed!\n" +
                             checksum_line(image));
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(image, bytes({0xA5, 0x0A}) + std::string(c.size - 2, '\0'));
    }
}

TEST(Images, TheLaterOfListingAndBinaryCounts)
{
    Scratch s;
    s.write("in.dat", "XXXXXXXXXX : 1\n");
    ASSERT_EQ(s.run({"in.dat", "out", "/S08", "/A", "/B"}).status, 0);
    EXPECT_EQ(s.read("out"), std::string(1024, '\1'));
    Result r = s.run({"in.dat", "out", "/S08", "/B", "/A"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(s.read("out").substr(0, 33), crlf("XXXXXXXXXX : 1\n        0000 01\n"));
    EXPECT_NE(r.out.find("\nASCII File compiled\n"), std::string::npos);
}

// Up to 64 KiB a HEX file is what objcopy writes from the same image,
// byte for byte: 16-byte records, CR LF, no extended address records.
TEST(Images, HexFilesUpTo64KiBAreUnchanged)
{
    if (!have_objcopy())
        GTEST_SKIP() << "objcopy is not installed";
    struct Case {
        const char *option;
        size_t size;
    } cases[] = {{"/S08", 0x400}, {"/S16", 0x800}, {"/S512", 0x10000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Scratch s;
        // Address 0 holds 12; each 1-address in 1XXXX holds 1F.
        s.write("in.dat", "00000 : 00010010\n1XXXX : 00011111\n");
        ASSERT_EQ(s.run({"in.dat", "out.hex", c.option}).status, 0);
        std::string image(c.size, '\0');
        image[0] = 0x12;
        for (unsigned a = 0x10; a < 0x20; a++)
            image[a] = 0x1F;
        s.write("image.bin", image);
        ASSERT_EQ(shell("cd '" + s.dir() + "' && objcopy -I binary -O ihex image.bin objcopy.hex"), 0);
        EXPECT_TRUE(s.read("out.hex") == s.read("objcopy.hex"));
    }
}

TEST(Images, PastSixtyFourKiBEachBlockHasItsExtendedLinearAddress)
{
    struct Case {
        const char *option;
        unsigned blocks;  // of 64 KiB
    } cases[] = {{"/S1024", 2}, {"/S8192", 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Scratch s;
        // Each 64 KiB block gets its number in its first byte.
        const int width = c.blocks == 2 ? 17 : 20;
        std::string table;
        for (unsigned block = 0; block < c.blocks; block++)
            table += binary(block, width - 16) + std::string(16, '0') + " : " + binary(block, 8) + "\n";
        s.write("in.dat", table);
        Result r = s.run({"in.dat", "out.hex", c.option});
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<std::string> lines = records(s.read("out.hex"));
        const unsigned data_records = c.blocks * 4096;
        ASSERT_EQ(lines.size(), data_records + (c.blocks - 1) + 1);
        size_t line = 0;
        for (unsigned block = 0; block < c.blocks; block++) {
            if (block > 0) {
                // :02 0000 04 upper-16-bits checksum
                char extended[32];
                std::snprintf(extended, sizeof extended, ":02000004%04X%02X", block,
                              (0x100 - (2 + 4 + block)) & 0xFF);
                ASSERT_EQ(lines[line++], extended);
            }
            for (unsigned record = 0; record < 4096; record++, line++) {
                char start[16];
                std::snprintf(start, sizeof start, ":10%04X00", record * 16);
                ASSERT_EQ(lines[line].substr(0, 9), start) << "line " << line;
            }
        }
        EXPECT_EQ(lines[line], ":00000001FF");
        EXPECT_EQ(lines[4096], ":020000040001F9");
        const std::string tail = "\n Compiling output file 'out.hex'\n\nFile compilation completed!\n" +
                                 checksum_line(hex_image(s.read("out.hex")));
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

        if (have_objcopy()) {
            std::string image = objcopy_image(s, "out.hex");
            ASSERT_EQ(image.size(), c.blocks * 0x10000u);
            for (unsigned block = 0; block < c.blocks; block++)
                EXPECT_EQ(static_cast<unsigned char>(image[block * 0x10000]), block);
            ASSERT_EQ(s.run({"in.dat", "out.bin", c.option, "/B"}).status, 0);
            EXPECT_EQ(image, s.read("out.bin"));
        }
    }
}

TEST(Images, AddressesPast16Bits)
{
    // A 17-bit table: five digits in the listing and the warnings.
    Scratch s;
    s.write("in.dat", "10000000000000000 : 1\n0XXXXXXXXXXXXXXXX : 0\n");
    Result r = s.run({"in.dat", "out.lst", "/S1024", "/A"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string warning = "WARNING - 10001 to 1FFFF has not been assigned a value\n";
    EXPECT_EQ(r.out.substr(banner.size(), warning.size()), warning);
    const std::string listing = s.read("out.lst"), head = crlf("10000000000000000 : 1\n        10000 01\n"),
                      tail = crlf("        FFFF 00\n");
    EXPECT_EQ(listing.substr(0, head.size()), head);
    EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);

    // A repeat above FFFF is named with five digits.
    s.write("in.dat", "10000000000000001 : 1\n1XXXXXXXXXXXXXXXX : 0\n");
    r = s.run({"in.dat", "out.hex", "/S1024"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error at line #2  -- 1XXXXXXXXXXXXXXXX -- Address 10001 already used \n"
                              "1XXXXXXXXXXXXXXXX : 0\n" + aborted);
}

TEST(Images, WriteFailuresOfABinaryImageAreNeverSuccess)
{
    for (const char *option : {"/S08", "/S512"}) {
        SCOPED_TRACE(option);
        Scratch s;
        s.write("in.dat", "0 : 1\n");
        Result r = s.run({"in.dat", "/dev/full", option, "/B"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\nError Writing File: No space left on device\n");
        EXPECT_EQ(r.out.find("File compilation completed!"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - aborted.size()), aborted);
    }
}

}  // namespace
