// /V: a chip read back, as Intel HEX or a raw image, compared with the
// table. Read-backs come from independent writers (objcopy, srec_cat)
// and from the program's own /B; the chip file is never changed.
#include "harness.h"

#include <cstdio>

namespace {

bool have(const char *tool)
{
    return shell(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// A 2708 table: line 2 gives 0000, line 3 gives 0004 to 0007, line 4
// gives 0008 to 000F; the rest is free.
const char *const table =
    "# a small table\n"
    "0000000000 : 00000001\n"
    "00000001XX : 10100101\n"
    "0000001XXX : 00111100\n";

// The image of that table with the given fill.
std::string image(int fill = 0)
{
    std::string bytes(1024, static_cast<char>(fill));
    bytes[0] = 0x01;
    for (int a = 4; a < 8; a++)
        bytes[static_cast<size_t>(a)] = static_cast<char>(0xA5);
    for (int a = 8; a < 16; a++)
        bytes[static_cast<size_t>(a)] = 0x3C;
    return bytes;
}

// The 16-bit sum of a chip's bytes and its CRC-32, as hex digits.
struct Sums {
    std::string sum, crc;
};

Sums checksum(const std::string &bytes)
{
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    char text[8], crc[12];
    std::snprintf(text, sizeof text, "%04X", sum & 0xFFFF);
    std::snprintf(crc, sizeof crc, "%08X", crc_32(bytes));
    return {text, crc};
}

std::string verdict(const std::string &chip_name, const std::string &lines, const std::string &summary,
                    const Sums &table_sums, const Sums &chip_sums, const std::string &note = "")
{
    return "\n Verifying '" + chip_name + "'\n" + lines + "\nVerify: " + summary + "\n" + note +
           "Checksum of the table's image " + table_sums.sum + ", of the chip " + chip_sums.sum + "\n" +
           "CRC-32 of the table's image " + table_sums.crc + ", of the chip " + chip_sums.crc + "\n";
}

// What a verify that passes says when the free cells of the chip, which
// only /F compares, hold other bytes than the fill 00.
std::string free_cells_differ(unsigned count)
{
    return "WARNING - " + std::to_string(count) +
           " free cells of the chip differ from the image's fill 00; free cells are compared only with /F, as /F00 "
           "does\n";
}

// How the run's output ends: from " Verifying" on.
std::string from_verifying(const std::string &out)
{
    size_t at = out.find("\n Verifying '");
    return at == std::string::npos ? out : out.substr(at);
}

class Verify : public ::testing::Test {
protected:
    void SetUp() override { s.write("in.dat", table); }

    // Run /V against a chip file, and check that it is left as it was.
    // A chip file named .bin is a binary image, read with /B.
    Result verify(const std::string &chip_file, std::vector<std::string> options = {})
    {
        const std::string before = s.read(chip_file);
        std::vector<std::string> args{"in.dat", chip_file, "/S08", "/V"};
        args.insert(args.end(), options.begin(), options.end());
        if (chip_file.size() > 4 && chip_file.compare(chip_file.size() - 4, 4, ".bin") == 0)
            args.push_back("/B");
        Result r = s.run(args);
        EXPECT_TRUE(s.read(chip_file) == before) << chip_file << " was changed";
        return r;
    }

    int sh(const std::string &command) { return shell("cd '" + s.dir() + "' && " + command); }

    Scratch s;
};

TEST_F(Verify, AMatchingChipPassesInEveryFormItComesIn)
{
    s.write("chip.bin", image());
    ASSERT_EQ(sh("objcopy -I binary -O ihex chip.bin objcopy.hex"), 0);
    ASSERT_EQ(sh("tr A-F a-f < objcopy.hex > lower.hex"), 0);
    ASSERT_EQ(s.run({"in.dat", "own.bin", "/S08", "/B"}).status, 0);
    ASSERT_EQ(s.run({"in.dat", "own.hex", "/S08"}).status, 0);
    std::vector<const char *> chips = {"chip.bin", "objcopy.hex", "lower.hex", "own.bin", "own.hex"};
    if (have("srec_cat")) {
        // 32-byte records, LF line ends, a leading extended address record.
        ASSERT_EQ(sh("srec_cat chip.bin -binary -o srec.hex -intel -obs=32"), 0);
        chips.push_back("srec.hex");
    }
    for (const char *chip : chips) {
        SCOPED_TRACE(chip);
        Result r = verify(chip);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(from_verifying(r.out),
                  verdict(chip, "", "all 13 compared addresses match", checksum(image()), checksum(image())));
        EXPECT_EQ(r.out.find("Compiling"), std::string::npos);
    }
}

TEST_F(Verify, AWrongByteIsNamedWithItsLine)
{
    std::string chip = image();
    chip[5] = 0x07;
    s.write("chip.bin", chip);
    Result r = verify("chip.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out),
              verdict("chip.bin", "MISMATCH - address 0005 holds 07, line #3 gives A5\n",
                      "1 of 13 compared addresses differ", checksum(image()), checksum(chip)) +
                  "\a");
    EXPECT_EQ(r.out.find("PROGRAM ABORTED"), std::string::npos);
}

TEST_F(Verify, TenDifferencesAreShownAndAllAreCounted)
{
    std::string chip = image();
    for (int a = 0; a < 16; a++)
        chip[static_cast<size_t>(a)] = static_cast<char>(0xFF);  // 1 to 3 are free
    s.write("chip.bin", chip);
    std::string lines = "MISMATCH - address 0000 holds FF, line #2 gives 01\n";
    for (int a = 4; a < 8; a++)
        lines += "MISMATCH - address 000" + std::to_string(a) + " holds FF, line #3 gives A5\n";
    for (const char *a : {"8", "9", "A", "B", "C"})
        lines += std::string("MISMATCH - address 000") + a + " holds FF, line #4 gives 3C\n";
    Result r = verify("chip.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out), verdict("chip.bin", lines, "13 of 13 compared addresses differ",
                                             checksum(image()), checksum(chip)) +
                                         "\a");
}

TEST_F(Verify, FreeCellsAreComparedOnlyWithAFill)
{
    // An erased chip programmed with the table: free cells hold FF. The
    // read-back is made by objcopy from a HEX file of the assigned bytes.
    s.write("assigned.hex", ":0100000001FE\n:08000400A5A5A5A53C3C3C3C70\n:04000C003C3C3C3C00\n:00000001FF\n");
    ASSERT_EQ(sh("objcopy -I ihex -O binary --gap-fill 0xFF --pad-to 0x400 assigned.hex erased.bin"), 0);
    ASSERT_EQ(s.read("erased.bin"), image(0xFF));

    Result r = verify("erased.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(from_verifying(r.out), verdict("erased.bin", "", "all 13 compared addresses match",
                                             checksum(image()), checksum(image(0xFF)), free_cells_differ(1011)));
    r = verify("erased.bin", {"/FFF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(from_verifying(r.out), verdict("erased.bin", "", "all 1024 compared addresses match",
                                             checksum(image(0xFF)), checksum(image(0xFF))));
    r = verify("erased.bin", {"/F00"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out),
              verdict("erased.bin",
                      "MISMATCH - address 0001 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0002 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0003 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0010 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0011 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0012 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0013 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0014 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0015 holds FF, the fill gives 00\n"
                      "MISMATCH - address 0016 holds FF, the fill gives 00\n",
                      "1011 of 1024 compared addresses differ", checksum(image()), checksum(image(0xFF))) +
                  "\a");

    // A HEX file of the assigned bytes only: the free ones are not in it,
    // and count as FF in its checksum.
    r = verify("assigned.hex");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(from_verifying(r.out), verdict("assigned.hex", "", "all 13 compared addresses match",
                                             checksum(image()), checksum(image(0xFF)), free_cells_differ(1011)));
    // Left out of the file, they hold FF, the erased state: they match a
    // fill of FF.
    r = verify("assigned.hex", {"/FFF"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(from_verifying(r.out), verdict("assigned.hex", "", "all 1024 compared addresses match",
                                             checksum(image(0xFF)), checksum(image(0xFF))));

    // A record given twice with the same bytes, and start address
    // records (03, 05) of their four bytes, change nothing.
    s.write("twice.hex", ":0100000001FE\n:0400000300000000F9\n:08000400A5A5A5A53C3C3C3C70\n"
                         ":0100000001FE\n:04000C003C3C3C3C00\n:0400000500000000F7\n"
                         ":08000400A5A5A5A53C3C3C3C70\n:00000001FF\n");
    r = verify("twice.hex");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(from_verifying(r.out), verdict("twice.hex", "", "all 13 compared addresses match",
                                             checksum(image()), checksum(image(0xFF)), free_cells_differ(1011)));

    // An assigned byte missing from the file holds FF too.
    s.write("short.hex", ":0100000001FE\n:07000400A5A5A5A53C3C3CAD\n:04000C003C3C3C3C00\n:00000001FF\n");
    r = verify("short.hex");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out),
              verdict("short.hex", "MISMATCH - address 000B holds FF, line #4 gives 3C\n",
                      "1 of 13 compared addresses differ", checksum(image()),
                      checksum(image(0xFF).replace(11, 1, 1, static_cast<char>(0xFF)))) +
                  "\a");
}

TEST_F(Verify, TheByteLaneOfAWideTable)
{
    s.write("wide.dat", "0 : 0001001000110100\n1 : 1010101111001101\n");  // 1234, ABCD
    std::string high(1024, '\0'), low(1024, '\0');
    high[0] = 0x12, high[1] = static_cast<char>(0xAB);
    low[0] = 0x34, low[1] = static_cast<char>(0xCD);
    s.write("high.bin", high);
    s.write("low.bin", low);
    Result r = s.run({"wide.dat", "high.bin", "/S08", "/L1", "/V", "/B"});
    EXPECT_EQ(r.status, 0) << r.out;
    r = s.run({"wide.dat", "low.bin", "/S08", "/L1", "/V", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out),
              verdict("low.bin",
                      "MISMATCH - address 0000 holds 34, line #1 gives 12\n"
                      "MISMATCH - address 0001 holds CD, line #2 gives AB\n",
                      "2 of 2 compared addresses differ", checksum(high), checksum(low)) +
                  "\a");
}

// A 27C010 read back as HEX with extended linear (04) and extended
// segment (02) address records.
TEST_F(Verify, ReadBacksPast64KiB)
{
    std::string chip(0x20000, '\0');
    chip[0x00005] = 0x11;
    chip[0x1FFF0] = 0x22;
    s.write("big.dat", "00000000000000101 : 00010001\n11111111111110000 : 00100010\n");
    s.write("chip.bin", chip);
    std::vector<std::string> chips = {"chip.bin", "own.hex"};
    ASSERT_EQ(s.run({"big.dat", "own.hex", "/S1024"}).status, 0);
    ASSERT_NE(s.read("own.hex").find(":020000040001F9\r\n"), std::string::npos);
    if (have("objcopy")) {
        ASSERT_EQ(sh("objcopy -I binary -O ihex chip.bin segment.hex"), 0);
        ASSERT_NE(s.read("segment.hex").find(":020000021000EC"), std::string::npos);
        chips.push_back("segment.hex");
    }
    if (have("srec_cat")) {
        ASSERT_EQ(sh("srec_cat chip.bin -binary -o linear.hex -intel"), 0);
        chips.push_back("linear.hex");
    }
    for (const std::string &file : chips) {
        SCOPED_TRACE(file);
        const std::string before = s.read(file);
        std::vector<std::string> args{"big.dat", file, "/S1024", "/V", "/F00"};
        if (file == "chip.bin")
            args.push_back("/B");
        Result r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(from_verifying(r.out), verdict(file, "", "all 131072 compared addresses match",
                                                 checksum(chip), checksum(chip)));
        EXPECT_TRUE(s.read(file) == before);
    }
}

// The format is the one the options give: a binary image whose first
// byte is ":" is no HEX file, and a HEX file may start with padding.
TEST_F(Verify, TheOptionsSayWhatTheChipFileIs)
{
    s.write("colon.dat", "0000000000 : 00111010\n0000000001 : 00001101\n");  // 3A, 0D
    ASSERT_EQ(s.run({"colon.dat", "own.bin", "/S08", "/B"}).status, 0);
    ASSERT_EQ(s.read("own.bin").substr(0, 2), ":\r");
    Result r = s.run({"colon.dat", "own.bin", "/S08", "/V", "/B"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nVerify: all 2 compared addresses match\n"), std::string::npos) << r.out;
    // Without /B it is read as HEX: it starts like a record but is none.
    r = s.run({"colon.dat", "own.bin", "/S08", "/V"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out),
              "\n Verifying 'own.bin'\n Error - 'own.bin' line 1 is not a valid Intel HEX record: the line is longer "
              "than 600 characters\n" +
                  aborted);

    // A byte-order mark, blank lines, and spaces or tabs around records.
    s.write("padded.hex", "\xEF\xBB\xBF\r\n\n  :0100000001FE\t\r\n\r\n\t:08000400A5A5A5A53C3C3C3C70  \n"
                          "\n:04000C003C3C3C3C00\n   :00000001FF   \n");
    r = verify("padded.hex");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(from_verifying(r.out), verdict("padded.hex", "", "all 13 compared addresses match",
                                             checksum(image()), checksum(image(0xFF)), free_cells_differ(1011)));
}

// Programmer software saves a read-back without the records of only FF.
TEST_F(Verify, LeftOutRecordsHoldFF)
{
    const std::string decoder = std::string(EXAMPLES_DIR) + "/decoder.dat";
    ASSERT_EQ(s.run({decoder, "decoder.hex", "/S08"}).status, 0);
    std::string saved, without_data;
    int left_out = 0;
    for (const std::string &record : records(s.read("decoder.hex"))) {
        if (record.size() == 43 && record.substr(9, 32) == std::string(32, 'F')) {
            left_out++;
            continue;
        }
        saved += record + "\r\n";
        // The first record holds the ROM's selects: leave it out too.
        if (record.compare(0, 7, ":100000") != 0)
            without_data += record + "\r\n";
    }
    ASSERT_GT(left_out, 40);
    s.write("saved.hex", saved);
    ASSERT_EQ(s.run({decoder, "decoder.bin", "/S08", "/B"}).status, 0);
    const std::string chip = s.read("decoder.bin");
    for (const char *fill : {"/L0", "/FFF"}) {
        SCOPED_TRACE(fill);
        Result r = s.run({decoder, "saved.hex", "/S08", "/V", fill});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(from_verifying(r.out), verdict("saved.hex", "", "all 1024 compared addresses match",
                                                 checksum(chip), checksum(chip)));
    }

    // A record that held data, left out: its bytes read as FF.
    s.write("without.hex", without_data);
    Result r = s.run({decoder, "without.hex", "/S08", "/V"});
    EXPECT_EQ(r.status, 1);
    std::string lines;
    for (int a = 0; a < 10; a++)
        lines += "MISMATCH - address 000" + std::string(1, "0123456789"[a]) + " holds FF, line #14 gives FE\n";
    std::string erased = chip;
    erased.replace(0, 16, 16, static_cast<char>(0xFF));
    EXPECT_EQ(from_verifying(r.out), verdict("without.hex", lines, "16 of 1024 compared addresses differ",
                                             checksum(chip), checksum(erased)) +
                                         "\a");
}

// A binary image from a device is read no further than one byte past
// the PROM.
TEST_F(Verify, ADeviceEndsAtTheFirstBytePastThePROM)
{
    Result r = s.run({"in.dat", "/dev/zero", "/S08", "/V", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out), "\n Verifying '/dev/zero'\n Error - '/dev/zero' holds more than the "
                                     "PROM's 1024 bytes\n" + aborted);
    // From a pipe, a short image is counted.
    r = s.run({"in.dat", "/dev/stdin", "/S08", "/V", "/B"}, std::string(1000, '\0'));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error - '/dev/stdin' holds 1000 bytes, the PROM 1024\n"), std::string::npos) << r.out;
    // A HEX file from a pipe, given with /B.
    const std::string hex = ":0100000001FE\n:00000001FF\n";
    r = s.run({"in.dat", "/dev/stdin", "/S08", "/V", "/B"}, hex);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_verifying(r.out), "\n Verifying '/dev/stdin'\n Error - '/dev/stdin' holds " +
                                         std::to_string(hex.size()) +
                                         " bytes, the PROM 1024\n ('/dev/stdin' reads as Intel HEX: leave out /B)\n" +
                                         aborted);
}

TEST_F(Verify, ChipFilesItCannotTakeEndTheRun)
{
    const std::string good = ":0100000001FE\n:08000400A5A5A5A53C3C3C3C70\n:04000C003C3C3C3C00\n:00000001FF\n";
    struct Case {
        const char *what;
        std::string bytes;
        std::string message;
        std::vector<std::string> options = {};
    } cases[] = {
        {"a bad checksum", ":0100000001FF\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: its checksum is FF, and its bytes give FE"},
        {"a bad digit", ":0100000001FE\n:08000400A5A5A5G53C3C3C3C70\n:00000001FF\n",
         "line 2 is not a valid Intel HEX record: column 16 holds 'G', which is not a hexadecimal digit"},
        {"a length that is not the byte count's", ":0200000001FD\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: its length byte gives 2 data bytes, and it holds 1"},
        {"an odd length", ":0100000001FE0\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: it holds an odd number of digits, 13"},
        {"a line without its colon", ":0100000001FE\n0100000001FE\n:00000001FF\n",
         "line 2 is not a valid Intel HEX record: it does not start with ':'"},
        {"an unknown record type", ":0100000601F8\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: record type 06 is not one of 00 to 05"},
        {"a start segment address of three bytes", ":0100000001FE\n:03000003000000FA\n:00000001FF\n",
         "line 2 is not a valid Intel HEX record: a start address record (03) holds 4 bytes, and this one holds 3"},
        {"a start linear address of two bytes", ":020000050000F9\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: a start address record (05) holds 4 bytes, and this one holds 2"},
        {"a start linear address of none", ":00000005FB\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: a start address record (05) holds 4 bytes, and this one holds 0"},
        {"an address given a second time, with another value",
         ":0100000001FE\n\n:08000400A5A5A5A53C3C3C3C70\n:0100070055A3\n:00000001FF\n",
         "line 4 gives address 7 a second time, with another value"},
        {"an address given a second time through another segment",
         ":020000040000FA\n:0100000001FE\n:020000020000FC\n:0100000002FD\n:00000001FF\n",
         "line 4 gives address 0 a second time, with another value"},
        {"a space inside a record", ":01000000 01FE\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: column 10 holds character 20h, which is not a hexadecimal digit"},
        {"a carriage return inside a record, after spaces", "  :010000\r0001FE\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: column 10 holds character 0Dh, which is not a hexadecimal digit"},
        {"an address record of one byte", ":0100000400FB\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: an address record (04) holds 2 bytes, and this one holds 1"},
        {"an end record with data", ":01000001FFFF\n",
         "line 1 is not a valid Intel HEX record: an end record (01) holds no data, and this one holds 1 byte"},
        {"a record too short", ":00000001\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: it holds 4 bytes, and a record holds 5 at least"},
        {"a binary image given without /B", std::string(1024, '\0'),
         "is not an Intel HEX file; give /B for a binary image"},
        {"text that is not HEX", "\n  hello\n", "is not an Intel HEX file; give /B for a binary image"},
        {"S-records given without /R", "\n  S00F000068656C6C6F\n",
         "is not an Intel HEX file; give /B for a binary image\n ('chip' reads as S-records: give /R)"},
        {"a record line too long to be one", ":" + std::string(700, '0') + "\n:00000001FF\n",
         "line 1 is not a valid Intel HEX record: the line is longer than 600 characters"},
        {"no end record", good.substr(0, good.size() - 12), "has no end record"},
        {"a file cut in a record", good.substr(0, 20),
         "line 2 is not a valid Intel HEX record: it holds an odd number of digits, 5"},
        {"data beyond the PROM", ":0100000001FE\n:01040000AA51\n:00000001FF\n", "holds data beyond the PROM at 400"},
        {"data beyond the PROM in the next 64 KiB", ":020000040001F9\n:0100000001FE\n:00000001FF\n",
         "holds data beyond the PROM at 10000"},
        {"a binary image too short", std::string(1023, '\0'), "holds 1023 bytes, the PROM 1024", {"/B"}},
        {"a binary image too long", std::string(2048, '\0'), "holds 2048 bytes, the PROM 1024", {"/B"}},
        {"an empty binary image", "", "holds 0 bytes, the PROM 1024", {"/B"}},
        {"a HEX file given with /B", good,
         "holds " + std::to_string(good.size()) + " bytes, the PROM 1024\n ('chip' reads as Intel HEX: leave out /B)",
         {"/B"}},
        {"a HEX file after a byte-order mark and white space, given with /B", "\xEF\xBB\xBF\r\n \t\n" + good,
         "holds " + std::to_string(good.size() + 8) + " bytes, the PROM 1024\n ('chip' reads as Intel HEX: leave out /B)",
         {"/B"}},
        {"a binary image that starts with a colon further on", "\x01:" + std::string(1021, '\0'),
         "holds 1023 bytes, the PROM 1024", {"/B"}},
        {"an empty HEX file", "", "has no end record"},
        {"only white space", " \n\t\n\n", "has no end record"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.write("chip", c.bytes);
        Result r = verify("chip", c.options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(from_verifying(r.out),
                  "\n Verifying 'chip'\n Error - 'chip' " + c.message + "\n" + aborted);
    }
}

TEST_F(Verify, TheChipFileIsOnlyRead)
{
    // It must exist; it is never created.
    Result r = s.run({"in.dat", "missing.hex", "/S08", "/V"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n\n Error on file 'missing.hex' \n" + aborted);
    EXPECT_EQ(r.err, "No such file or directory\n");
    EXPECT_FALSE(s.exists("missing.hex"));

    // The table is never taken for the chip file.
    r = s.run({"in.dat", "IN.DAT", "/V"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nError !  - Input and output filenames are the same !!\n" + aborted);

    // /A has no effect; errors in the table end the run as always.
    s.write("chip.bin", image());
    for (const char *option : {"/A", "/L0"}) {
        SCOPED_TRACE(option);
        r = verify("chip.bin", {option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(from_verifying(r.out), verdict("chip.bin", "", "all 13 compared addresses match",
                                                 checksum(image()), checksum(image())));
    }
    s.write("in.dat", std::string(table) + "0000000000 : 1\n");
    r = verify("chip.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Verifying"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - aborted.size()), aborted);

    // A directory opens but cannot be read.
    s.write("in.dat", table);
    ASSERT_EQ(sh("mkdir adir"), 0);
    r = s.run({"in.dat", "adir", "/S08", "/V"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nError reading chip file: Is a directory\n");
}

}  // namespace
