// Intel HEX output: the records byte for byte, their number for each PROM
// type, the progress texts, an independent reader's view of the image,
// and write failures.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace {

const std::string end_record = ":00000001FF\r\n";

TEST(IntelHex, RecordsOfTheWorkedExamples)
{
    struct Case {
        const char *table;
        std::vector<std::string> expected;  // records that must appear
    } cases[] = {
        {"0000 : 00010010\n",
         {":1000000012000000000000000000000000000000DE", ":1007F00000000000000000000000000000000000F9"}},
        {"1XXXX : 00011111\n", {":100010001F1F1F1F1F1F1F1F1F1F1F1F1F1F1F1FF0"}},
        {"0000 : 110100101\n", {":10000000A50000000000000000000000000000004B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Scratch s;
        s.write("in.dat", c.table);
        Result r = s.run({"in.dat", "out.hex"});
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<std::string> lines = records(s.read("out.hex"));
        for (const std::string &record : c.expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), record), lines.end()) << record;
    }
}

TEST(IntelHex, EveryPromTypeGetsItsWholeImageAndTheEndRecord)
{
    struct Case {
        const char *option;
        unsigned records;
        size_t file_size;
    } cases[] = {
        {"/S08", 64, 2893},
        {"/S16", 128, 5773},
        {"/S32", 256, 11533},
        {"/S512", 4096, 184333},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Scratch s;
        s.write("in.dat", "0 : 1\n");
        Result r = s.run({"in.dat", "out.hex", c.option});
        ASSERT_EQ(r.status, 0) << r.out;
        std::string file = s.read("out.hex");
        EXPECT_EQ(file.size(), c.file_size);
        std::vector<std::string> lines = records(file);
        ASSERT_EQ(lines.size(), c.records + 1);
        for (unsigned i = 0; i < c.records; i++) {
            char start[16];
            std::snprintf(start, sizeof start, ":10%04X00", i * 16);
            ASSERT_EQ(lines[i].substr(0, 9), start);
            ASSERT_EQ(lines[i].size(), 43u);
        }
        EXPECT_EQ(file.substr(file.size() - end_record.size()), end_record);

        // Standard output is a file here, not a terminal: no progress text.
        const std::string tail = compiled(s, "out.hex", "");
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    }
}

TEST(IntelHex, AFullyAssignedTablePrintsOnlyTheCompileMessages)
{
    Scratch s;
    s.write("in.dat", "XXXXXXXXXXX : 10101010\n");
    Result r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + compiled(s, "out.hex", ""));
    EXPECT_EQ(r.err, "");
}

// The image a table describes, worked out from its meaning, must be what
// objcopy reads back from the HEX file (it also checks every checksum).
TEST(IntelHex, AnIndependentReaderSeesTheImageTheTableDescribes)
{
    if (shell("command -v objcopy >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "objcopy is not installed";
    struct Case {
        const char *what;
        const char *table;
        const char *option;
        size_t size;
        int (*value)(unsigned address);
    } cases[] = {
        {"explicit lines", "0000 : 00000001\n0001 : 10000000\n0111 : 11111111\n", "/S16", 0x800,
         [](unsigned a) { return a == 0 ? 0x01 : a == 1 ? 0x80 : a == 7 ? 0xFF : 0; }},
        {"don't-care bits", "XX01 : 00110011\nX0X0 : 1\n", "/S08", 0x400,
         [](unsigned a) { return a < 16 && (a & 3) == 1 ? 0x33 : a < 16 && (a & 5) == 0 ? 1 : 0; }},
        {"an else line as the default", "0000000000 : 1\nEEEEEEEEEE : 11000011\n", "/S08", 0x400,
         [](unsigned a) { return a == 0 ? 1 : 0xC3; }},
        {"values above FF keep their low byte", "0 : 1111111111111110\n1 : 110100101\n", "/S08",
         0x400, [](unsigned a) { return a == 0 ? 0xFE : a == 1 ? 0xA5 : 0; }},
        {"the largest PROM", "XXXXXXXX0XXXXXXX : 01011010\nEEEEEEEE1EEEEEEE : 10100101\n", "/S512",
         0x10000, [](unsigned a) { return a & 0x80 ? 0xA5 : 0x5A; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("in.dat", c.table);
        Result r = s.run({"in.dat", "out.hex", c.option});
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_EQ(shell("cd '" + s.dir() + "' && objcopy -I ihex -O binary out.hex out.bin"), 0);
        std::string image = s.read("out.bin");
        ASSERT_EQ(image.size(), c.size);
        for (unsigned address = 0; address < c.size; address++)
            ASSERT_EQ(static_cast<unsigned char>(image[address]), c.value(address))
                << "at address " << address;
    }
}

TEST(IntelHex, WriteFailuresAreNeverReportedAsSuccess)
{
    // A 2716 file outgrows the stream's buffer and fails at a byte; a 2708
    // file fits in it whole and fails only when it is flushed.
    for (const char *option : {"/S16", "/S08"}) {
        SCOPED_TRACE(option);
        Scratch s;
        s.write("in.dat", "XXXXXXXXXX : 1\n");
        Result r = s.run({"in.dat", "/dev/full", option});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\nError Writing File: No space left on device\n");
        EXPECT_EQ(r.out.find("File compilation completed!"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - aborted.size()), aborted);
    }
}

}  // namespace
