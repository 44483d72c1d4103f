// The board: every byte lane of a wide table in one run (/LA), the
// wiring of a chip's pins (/W), copies of a narrow table in a larger chip
// (/H), the checksums a programmer shows, and S-records (/R). Chip
// images are checked against bytes worked out here, and S-records and
// checksums against srec_cat and objcopy where they are installed.
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

namespace {

bool have(const char *tool)
{
    return shell(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// A table of values `lanes` bytes wide on a 2708: address a holds the
// value whose byte n is (a * 7 + n * 31 + a / 3) & FF, for the first 64
// addresses; a last else line gives the rest a value of its own.
std::string wide_table(int lanes)
{
    std::string table = "# a wide table\n";
    auto value_bits = [lanes](unsigned a) {
        std::string bits;
        for (int n = lanes - 1; n >= 0; n--) {
            const unsigned byte = (a * 7 + static_cast<unsigned>(n) * 31 + a / 3) & 0xFF;
            for (int b = 7; b >= 0; b--)
                bits += (byte >> b & 1) ? '1' : '0';
        }
        return bits;
    };
    for (unsigned a = 0; a < 64; a++) {
        std::string address;
        for (int b = 9; b >= 0; b--)
            address += (a >> b & 1) ? '1' : '0';
        table += address + " : " + value_bits(a) + "\n";
    }
    return table + "EEEEEEEEEE : " + value_bits(999) + "\n";
}

// The byte of lane n at address a of that table.
unsigned wide_byte(unsigned a, int n)
{
    const unsigned at = a < 64 ? a : 999;
    return (at * 7 + static_cast<unsigned>(n) * 31 + at / 3) & 0xFF;
}

std::string extension_of(const std::string &format)
{
    return format == "/B" ? ".bin" : format == "/R" ? ".s19" : ".hex";
}

// Each lane's file of a /LA run is the file a run with /Ln writes under
// the same name, and the console shows each lane as such a run does.
TEST(Board, EveryLaneInOneRunWritesTheFilesOfSingleLaneRuns)
{
    for (int lanes : {2, 3, 8}) {
        for (const std::string format : {"", "/B", "/R"}) {
            SCOPED_TRACE(std::to_string(lanes) + " lanes " + format);
            Scratch s;
            s.write("wide.dat", wide_table(lanes));
            const std::string ext = extension_of(format);
            std::vector<std::string> single;
            for (int lane = 0; lane < lanes; lane++) {
                const std::string name = "chip" + std::to_string(lane) + ext;
                std::vector<std::string> args{"wide.dat", name, "/S08", "/L" + std::to_string(lane)};
                if (!format.empty())
                    args.push_back(format);
                ASSERT_EQ(s.run(args).status, 0);
                single.push_back(s.read(name));
                std::filesystem::remove(s.path(name));
            }
            std::vector<std::string> args{"wide.dat", "chip#" + ext, "/S08", "/LA"};
            if (!format.empty())
                args.push_back(format);
            Result r = s.run(args);
            ASSERT_EQ(r.status, 0) << r.out;
            std::string console = banner;
            for (int lane = 0; lane < lanes; lane++) {
                const std::string name = "chip" + std::to_string(lane) + ext;
                EXPECT_EQ(s.read(name), single[static_cast<size_t>(lane)]) << name;
                std::string image;
                for (unsigned a = 0; a < 1024; a++)
                    image += static_cast<char>(wide_byte(a, lane));
                console += "\n Compiling output file '" + name + "'\n" + "\nFile compilation completed!\n" +
                           checksum_line(image);
            }
            EXPECT_EQ(r.out, console);
            EXPECT_FALSE(s.exists("chip" + std::to_string(lanes) + ext)) << "no lane past the widest field";
        }
    }
}

// A run that fails writes no lane: every old file stays as it was.
TEST(Board, AFailedEveryLaneRunKeepsEveryOldFile)
{
    struct Case {
        const char *what;
        std::string table;
        std::string shell_prefix;  // before the command
        std::string message;       // on the console or the error stream
    } cases[] = {
        {"an error in the table", wide_table(3) + "0000000000 : 1\n", "",
         " Error at line #67  -- 0000000000 -- Address 0000 already used \n"},
        {"a lane whose file cannot be written", wide_table(3), "mkdir chip2.hex && ", " Error on file 'chip2.hex' \n"},
        {"a file-size limit", wide_table(3), "ulimit -f 8 && ", "File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("wide.dat", c.table);
        s.write("big.dat", "XXXXXXXXXXXXXX : 000000010000000100000001\n");
        s.write("chip0.hex", "old lane 0");
        s.write("chip1.hex", "old lane 1");
        const bool big = std::string(c.what) == "a file-size limit";
        const int status = shell("cd '" + s.dir() + "' && " + c.shell_prefix + "'" ZORBEL_PATH "' " +
                                 (big ? "big.dat chip#.hex /S128" : "wide.dat chip#.hex /S08") +
                                 " /LA > log 2> err");
        EXPECT_EQ(status, 1);
        EXPECT_NE((s.read("log") + s.read("err")).find(c.message), std::string::npos) << s.read("log") << s.read("err");
        EXPECT_EQ(s.read("chip0.hex"), "old lane 0");
        EXPECT_EQ(s.read("chip1.hex"), "old lane 1");
        int left = 0;
        for (const auto &entry : std::filesystem::directory_iterator(s.dir()))
            left += entry.path().filename().string().compare(0, 8, ".zorbel-") == 0;
        EXPECT_EQ(left, 0) << "no new file is left behind";
    }
}

TEST(Board, EveryLaneNeedsItsNumberInTheNameAndOneOfEach)
{
    Scratch s;
    s.write("wide.dat", wide_table(2));
    const std::string no_hash = " Error - /LA needs a '#' in the file name for the lane number\n";
    const std::string not_with = " Error - /LA goes with neither /A nor /L0 to /L7\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"wide.dat", "chip.hex", "/LA"}, no_hash},
        {{"wide.dat", "chip#.hex", "/la", "/A"}, not_with},
        {{"wide.dat", "chip#.hex", "/LA", "/L0"}, not_with},
        {{"wide.dat", "chip.hex", "/V", "/LA"}, no_hash},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = s.run(c.args, wide_table(2));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + c.message + aborted);
    }
    // The forms of the new options are not taken for the output's name:
    // /W with the name of a wiring file that is there, or after "/" with
    // a name that has no folder in it, whether it is there or not.
    s.write("board.txt", "data: 0 1 2 3 4 5 6 7\n");
    for (const char *name : {"/LA", "-la", "/R", "/H0X1", "-wboard.txt", "/Wboard.txt", "/Wmissing.wir"}) {
        Result r = s.run({"wide.dat", name});
        EXPECT_EQ(r.out, banner + "\nError - '" + name + "' reads as an option, not as the output file name\n" + aborted);
    }
    // A name that starts so after "-", with no such file after the W, is
    // a name.
    Result r = s.run({"wide.dat", "-wide.hex", "/S08"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(s.exists("-wide.hex"));
}

// /V /LA reads the chip of every lane and reports each; one that differs
// makes the run's status 1.
TEST(Board, EveryLaneIsVerified)
{
    Scratch s;
    s.write("wide.dat", wide_table(3));
    ASSERT_EQ(s.run({"wide.dat", "chip#.bin", "/S08", "/LA", "/B"}).status, 0);
    Result r = s.run({"wide.dat", "chip#.bin", "/S08", "/LA", "/B", "/V"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char *name : {"chip0.bin", "chip1.bin", "chip2.bin"})
        EXPECT_NE(r.out.find(std::string("\n Verifying '") + name + "'\n\nVerify: all 1024 compared addresses match\n"),
                  std::string::npos)
            << r.out;
    std::string chip = s.read("chip1.bin");
    chip[5] = static_cast<char>(chip[5] ^ 0x10);
    s.write("chip1.bin", chip);
    r = s.run({"wide.dat", "chip#.bin", "/S08", "/LA", "/B", "/V"});
    EXPECT_EQ(r.status, 1);
    // /Q keeps the console for the differences, each chip's named.
    Result quiet = s.run({"wide.dat", "chip#.bin", "/S08", "/LA", "/B", "/V", "/Q"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out.find("\n Verifying 'chip0.bin'"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.substr(0, 24), "\n Verifying 'chip1.bin'\n") << quiet.out;
    char line[80];
    std::snprintf(line, sizeof line, "MISMATCH - address 0005 holds %02X, line #7 gives %02X\n",
                  wide_byte(5, 1) ^ 0x10, wide_byte(5, 1));
    EXPECT_NE(r.out.find(std::string("\n Verifying 'chip1.bin'\n") + line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("MISMATCH", r.out.find("Verifying 'chip2.bin'")), std::string::npos);
}

// The chip's byte at chip address c under a wiring: address pin k carries
// the table's bit address_of[k] (inverted where address_inverted has bit
// k), data pin j the lane's bit data_of[j] (likewise).
struct Wiring {
    const char *what;
    std::string file;
    int address_of[10];
    unsigned address_inverted;
    int data_of[8];
    unsigned data_inverted;
};

const Wiring wirings[] = {
    {"identity, written out", "# as the board is laid out\n\naddress: 9 8 7 6 5 4 3 2 1 0\ndata: 7 6 5 4 3 2 1 0  # all in order\n",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
    {"A0 and A3 swapped", "address: 9 8 7 6 5 4 0 2 1 3\n", {3, 1, 2, 0, 4, 5, 6, 7, 8, 9}, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
    {"the data bits reversed", "data: 0 1 2 3 4 5 6 7\n", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {7, 6, 5, 4, 3, 2, 1, 0}, 0},
    {"inverters on A9 and D0", "ADDRESS: ~9 8 7 6 5 4 3 2 1 0\nDATA: 7 6 5 4 3 2 1 ~0\n",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1u << 9, {0, 1, 2, 3, 4, 5, 6, 7}, 1},
};

unsigned table_address_of(const Wiring &w, unsigned chip_address)
{
    unsigned table = 0;
    for (int k = 0; k < 10; k++)
        if (((chip_address >> k) ^ (w.address_inverted >> k)) & 1)
            table |= 1u << w.address_of[k];
    return table;
}

unsigned chip_byte_of(const Wiring &w, unsigned lane_byte)
{
    unsigned chip = 0;
    for (int j = 0; j < 8; j++)
        if (((lane_byte >> w.data_of[j]) ^ (w.data_inverted >> j)) & 1)
            chip |= 1u << j;
    return chip;
}

// A chip is written in the order of its pins, and read back through the
// same wiring by /V, which names the table's address and the chip's.
TEST(Board, TheWiringFileLaysTheChipOut)
{
    for (const Wiring &w : wirings) {
        SCOPED_TRACE(w.what);
        Scratch s;
        s.write("wide.dat", wide_table(2));
        s.write("board.txt", w.file);
        Result r = s.run({"wide.dat", "chip.bin", "/S08", "/L1", "/B", "/Wboard.txt"});
        ASSERT_EQ(r.status, 0) << r.out;
        std::string expected;
        for (unsigned c = 0; c < 1024; c++)
            expected += static_cast<char>(chip_byte_of(w, wide_byte(table_address_of(w, c), 1)));
        EXPECT_EQ(s.read("chip.bin"), expected);
        EXPECT_NE(r.out.find(checksum_line(expected)), std::string::npos) << "the checksums are the chip's";

        // HEX and S-records in the chip's order hold the same bytes.
        ASSERT_EQ(s.run({"wide.dat", "chip.hex", "/S08", "/L1", "/Wboard.txt"}).status, 0);
        EXPECT_EQ(hex_image(s.read("chip.hex")), expected);

        r = s.run({"wide.dat", "chip.bin", "/S08", "/L1", "/B", "/Wboard.txt", "/V"});
        EXPECT_EQ(r.status, 0) << r.out;
        // Table address 0005 sits at the chip address its pins give.
        unsigned at = 0;
        while (table_address_of(w, at) != 5)
            at++;
        expected[at] = static_cast<char>(expected[at] ^ 0x01);
        s.write("chip.bin", expected);
        r = s.run({"wide.dat", "chip.bin", "/S08", "/L1", "/B", "/Wboard.txt", "/V"});
        EXPECT_EQ(r.status, 1);
        char line[96];
        std::snprintf(line, sizeof line, "MISMATCH - holds %02X, line #7 gives %02X at 00005 (chip %05X)\n",
                      static_cast<unsigned char>(expected[at]), chip_byte_of(w, wide_byte(5, 1)), at);
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
}

// /D reads the chips of a board back through its wiring, in S-records
// too: the table it writes is in the table's order, names the wiring
// file, and its own command compiles it back to the same chips.
TEST(Board, ChipsReadBackThroughTheWiringBecomeTheTable)
{
    for (const std::string format : {"", "/R"}) {
        SCOPED_TRACE(format);
        Scratch s;
        s.write("wide.dat", wide_table(3));
        s.write("board.txt", wirings[1].file + wirings[3].file.substr(wirings[3].file.find("DATA")));
        const std::string ext = extension_of(format);
        std::vector<std::string> args{"wide.dat", "chip#" + ext, "/S08", "/LA", "/Wboard.txt"};
        if (!format.empty())
            args.push_back(format);
        ASSERT_EQ(s.run(args).status, 0);
        args = {"chip#" + ext, "back.dat", "/D", "/S08", "/LA", "/Wboard.txt"};
        if (!format.empty())
            args.push_back(format);
        Result r = s.run(args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> lines = records(s.read("back.dat"));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "#   zorbel back.dat back#" + ext + " /S08" + (format.empty() ? "" : " " + format) +
                                " /LA /Wboard.txt");
        EXPECT_EQ(lines[3], "# The chip was read through the board's wiring file 'board.txt': the table is in the "
                            "order of the board's lines, not of the chip's pins.");
        ASSERT_EQ(shell("cd '" + s.dir() + "' && " + lines[2].substr(4).replace(0, 6, "'" ZORBEL_PATH "'") +
                        " > /dev/null"),
                  0);
        for (int lane = 0; lane < 3; lane++) {
            const std::string n = std::to_string(lane);
            // S-records differ in their header, the name of the file.
            std::vector<std::string> back = records(s.read("back" + n + ext)), burnt = records(s.read("chip" + n + ext));
            if (!format.empty()) {
                back.erase(back.begin());
                burnt.erase(burnt.begin());
            }
            EXPECT_EQ(back, burnt) << "lane " << n;
        }
        // The table itself is the table's: compiled without /W, lane 1 is
        // the table's own lane 1.
        ASSERT_EQ(s.run({"back.dat", "plain.bin", "/S08", "/L1", "/B"}).status, 0);
        ASSERT_EQ(s.run({"wide.dat", "expected.bin", "/S08", "/L1", "/B"}).status, 0);
        EXPECT_EQ(s.read("plain.bin"), s.read("expected.bin"));
    }
}

TEST(Board, AWiringFileItCannotTakeIsRefusedBeforeAnyWork)
{
    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {"address: 9 8 7 6 5 4 3 2 1 1\n", "line 1: address bit 1 is given twice, and 0 is missing"},
        {"# pins\naddress: 9 8 7 6 5 4 3 2 1\n", "line 2: 9 address bits, and the 2708 has 10"},
        {"address: 10 9 8 7 6 5 4 3 2 1 0\n", "line 1: there is no address bit 10: they are 0 to 9"},
        {"data: 7 6 5 4 3 2 1 0 0\n", "line 1: more than the 8 data bits of the chip"},
        {"data: 7 6 5 4 3 2 1 O\n", "line 1: 'O' is not a number"},
        {"data: 7 6 5 4 3 2 1 ~~0\n", "line 1: '~~0' is not a number"},
        {"data: 7 6 5 4 3 2 1 0\ndata: 7 6 5 4 3 2 1 0\n", "line 2: a second data line"},
        {"pins: 7 6 5 4 3 2 1 0\n", "line 1: a line is \"address:\" or \"data:\" and its bit numbers"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Scratch s;
        s.write("bad.dat", "0000000000 : 1\n0000000000 : 1\n");  // its error never shows
        s.write("board.txt", c.file);
        Result r = s.run({"bad.dat", "chip.hex", "/S08", "/Wboard.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - wiring file 'board.txt' " + c.reason + "\n" + aborted);
        EXPECT_FALSE(s.exists("chip.hex"));
    }
    Scratch s;
    s.write("t.dat", "0000000000 : 1\n");
    Result r = s.run({"t.dat", "chip.hex", "/S08", "/Wmissing.txt"});
    EXPECT_EQ(r.out, banner + "\n\n Error on file 'missing.txt' \n" + aborted);
    EXPECT_EQ(r.err, "No such file or directory\n");
    s.write("board.txt", "data: 0 1 2 3 4 5 6 7\n");
    r = s.run({"t.dat", "chip.lst", "/S08", "/Wboard.txt", "/A"});
    EXPECT_EQ(r.out, banner + " Error - /W lays out the chip, and the listing of /A shows the table: not both\n" + aborted);
    r = s.run({"t.dat", "chip.hex", "/S08", "/W"});
    EXPECT_EQ(r.out, banner + " Error - /W needs the name of a wiring file, as in /Wboard.txt\n" + aborted);
    // No output, and no lane's file, may be the wiring file.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"t.dat", "board.txt", "/S08", "/Wboard.txt"},
          std::vector<std::string>{"t.dat", "./board.txt", "/S08", "/Wboard.txt", "/B"},
          std::vector<std::string>{"t.dat", "board#.txt", "/S08", "/Wboard1.txt", "/LA"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        s.write("t.dat", "0000000000 : 0000000100000001\n");
        s.write("board1.txt", "data: 0 1 2 3 4 5 6 7\n");
        r = s.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\nError !  - Input and output filenames are the same !!\n" + aborted), std::string::npos)
            << r.out;
        EXPECT_EQ(s.read("board.txt"), "data: 0 1 2 3 4 5 6 7\n");
        EXPECT_EQ(s.read("board1.txt"), "data: 0 1 2 3 4 5 6 7\n");
    }
}

// /H: the address bits above a 2716 table's in a 27256, highest first.
TEST(Board, CopiesInALargerChip)
{
    Scratch s;
    s.write("t16.dat", "XXXXXXXX000 : 00010001\nXXXXXXXXEEE : 00100010\n");
    auto table_byte = [](unsigned a) { return (a & 7) == 0 ? 0x11 : 0x22; };
    struct Case {
        const char *option;
        unsigned copies;  // bits 14 to 11 of the addresses that hold a copy
        const char *warning;
    } cases[] = {
        {"/HXXXX", 0xFFFF, ""},
        {"/H1000", 1u << 8, "WARNING - 0000 to 3FFF has not been assigned a value\n"
                            "WARNING - 4800 to 7FFF has not been assigned a value\n"},
        {"/H0XXX", 0x00FF, "WARNING - 4000 to 7FFF has not been assigned a value\n"},
        {"/hx1x0", (1u << 4) | (1u << 6) | (1u << 12) | (1u << 14), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Result r = s.run({"t16.dat", "big.bin", "/S256", "/B", "/FFF", c.option});
        ASSERT_EQ(r.status, 0) << r.out;
        std::string expected;
        for (unsigned a = 0; a < 0x8000; a++)
            expected += static_cast<char>((c.copies >> (a >> 11) & 1) ? table_byte(a & 0x7FF) : 0xFF);
        EXPECT_EQ(s.read("big.bin"), expected);
        if (c.warning) {
            EXPECT_EQ(r.out.substr(banner.size(), std::string(c.warning).size()), c.warning);
        }
        r = s.run({"t16.dat", "big.bin", "/S256", "/B", "/FFF", c.option, "/V"});
        EXPECT_EQ(r.status, 0) << r.out;
    }
    for (const char *option : {"/HXXX", "/HXXXXX", "/H"}) {
        Result r = s.run({"t16.dat", "big.bin", "/S256", option});
        EXPECT_EQ(r.status, 1);
        const int given = static_cast<int>(std::string(option).size()) - 2;
        EXPECT_EQ(r.out, banner + " Error - /H gives " + std::to_string(given) +
                             " address bits, and the PROM has 4 above the table's 11\n" + aborted);
    }
    Result r = s.run({"t16.dat", "big.bin", "/S256", "/HX2X1"});
    EXPECT_EQ(r.out, banner + " Invalid high address bits /HX2X1\n" + aborted);
}

// S-records as srec_cat and objcopy read them: the same bytes as the HEX
// file of the same table, S1 and S9 up to 64 KiB, S2 and S8 above.
TEST(Board, SRecordsReadBackToTheBytesOfTheHexFile)
{
    struct Case {
        const char *size;
        const char *table;
        const char *data_type, *end;
    } cases[] = {
        {"/S08", "0000000000 : 00000001\n0000000001 : 10101010\nEEEEEEEEEE : 01011010\n", "S1", "S9030000FC"},
        {"/S8192", "XXXXXXXXXXXXXXXXXXX1 : 11000011\nXXXXXXXXXXXXXXXXX1X0 : 00111100\n", "S2", "S804000000FB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        Scratch s;
        s.write("t.dat", c.table);
        ASSERT_EQ(s.run({"t.dat", "t.hex", c.size}).status, 0);
        ASSERT_EQ(s.run({"t.dat", "t.s19", c.size, "/R"}).status, 0);
        const std::vector<std::string> lines = records(s.read("t.s19"));
        ASSERT_GE(lines.size(), 3u);
        // S0: its length, address 0000, "t.s19", its checksum.
        EXPECT_EQ(lines.front(), "S0080000742E73313978");
        EXPECT_EQ(lines[1].substr(0, 2), c.data_type);
        EXPECT_EQ(lines.back(), c.end);
        const std::string image = hex_image(s.read("t.hex"));
        if (have("objcopy")) {
            ASSERT_EQ(shell("cd '" + s.dir() + "' && objcopy -I srec -O binary t.s19 objcopy.bin"), 0);
            EXPECT_TRUE(s.read("objcopy.bin") == image);
        }
        if (have("srec_cat")) {
            ASSERT_EQ(shell("cd '" + s.dir() + "' && srec_cat t.s19 -motorola -o srec.bin -binary"), 0);
            EXPECT_TRUE(s.read("srec.bin") == image);
        }
        // And /V reads them back.
        Result r = s.run({"t.dat", "t.s19", c.size, "/V", "/R", "/F00"});
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

// /V /R takes the S-records other tools write (S3 records with 32-bit
// addresses, a count record), refuses a bad one, and names the line.
TEST(Board, SRecordChipFilesAreReadAsHexOnesAre)
{
    Scratch s;
    s.write("t.dat", "0000000000 : 00000001\n0000000001 : 10101010\nEEEEEEEEEE : 01011010\n");
    ASSERT_EQ(s.run({"t.dat", "t.bin", "/S08", "/B"}).status, 0);
    if (have("srec_cat")) {
        // S3 records, and a count record at the end instead of an end
        // record, as srec_cat writes them.
        ASSERT_EQ(shell("cd '" + s.dir() + "' && srec_cat t.bin -binary -o s3.s37 -motorola -address-length=4 -obs=32"), 0);
        Result r = s.run({"t.dat", "s3.s37", "/S08", "/V", "/R", "/F00"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Verify: all 1024 compared addresses match"), std::string::npos) << r.out;
    }
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {"S1050000015A9E\nS9030000FC\n",
         " Error - 'c.s19' line 1 is not a valid S-record: its checksum is 9E, and its bytes give 9F\n"},
        {"S10400000AF1\nS1060000015A9E\n",
         " Error - 'c.s19' line 2 is not a valid S-record: its count byte gives 6 bytes after it, and it holds 5\n"},
        {"S10400000AF1\nS4030000FC\n", " Error - 'c.s19' line 2 is not a valid S-record: S4 is not a record type\n"},
        {"S10400000AF1\nSX030000FC\n", " Error - 'c.s19' line 2 is not a valid S-record: SX is not a record type\n"},
        {"S10400000AF1\nS10400000AF\n",
         " Error - 'c.s19' line 2 is not a valid S-record: it holds an odd number of digits, 9\n"},
        {"S10400000AF1\nS9040000AAAA\n",
         " Error - 'c.s19' line 2 is not a valid S-record: its checksum is AA, and its bytes give 51\n"},
        {"S10400000AF1\nS9040000AA51\n",
         " Error - 'c.s19' line 2 is not a valid S-record: an S9 record holds nothing after its address, and this "
         "one holds 1 byte\n"},
        {"S10400000AF1\nS2030000FC\n",
         " Error - 'c.s19' line 2 is not a valid S-record: an S2 record has an address of 3 bytes, and this one holds "
         "2 bytes\n"},
        {"S10400000AF1\n:00000001FF\n", " Error - 'c.s19' line 2 is not a valid S-record: it does not start with 'S'\n"},
        {"S10400000AF1\n", " Error - 'c.s19' has no end record\n"},
        {"S10400000AF1\nS10400000BF0\nS9030000FC\n",
         " Error - 'c.s19' line 2 gives address 0 a second time, with another value\n"},
        {"S1040400AA4D\nS9030000FC\n", " Error - 'c.s19' holds data beyond the PROM at 400\n"},
        {"S10400000AF1\nS5030002FA\n", " Error - 'c.s19' line 2 counts 2 data records, and 1 come before it\n"},
        {"S10400000AF1\nS5030001FB\nS10400010AF0\n", " Error - 'c.s19' has no end record\n"},
        {":0100000001FE\n:00000001FF\n", " Error - 'c.s19' is not an S-record file; give /B for a binary image\n"
                                          " ('c.s19' reads as Intel HEX: leave out /R)\n"},
    };
    // Without /R, an S-record file is no HEX file, and said to be what it is.
    s.write("c.s19", "S10400000AF1\nS9030000FC\n");
    Result r = s.run({"t.dat", "c.s19", "/S08", "/V"});
    EXPECT_NE(r.out.find(" Error - 'c.s19' is not an Intel HEX file; give /B for a binary image\n"
                         " ('c.s19' reads as S-records: give /R)\n" + aborted),
              std::string::npos)
        << r.out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        s.write("c.s19", c.file);
        Result r = s.run({"t.dat", "c.s19", "/S08", "/V", "/R"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\n Verifying 'c.s19'\n" + c.message + aborted), std::string::npos) << r.out;
    }
}

// The checksums of a chip as burnt, fill, lane and wiring applied, as
// srec_cat works out a CRC-32.
TEST(Board, TheChecksumsAreThoseOfTheBurntImage)
{
    Scratch s;
    s.write("wide.dat", wide_table(2));
    s.write("board.txt", wirings[3].file);
    Result r = s.run({"wide.dat", "chip.bin", "/S08", "/L1", "/B", "/FA5", "/Wboard.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string image = s.read("chip.bin");
    EXPECT_NE(r.out.find("\nFile compilation completed!\n" + checksum_line(image)), std::string::npos) << r.out;
    if (have("srec_cat")) {
        ASSERT_EQ(shell("cd '" + s.dir() + "' && srec_cat chip.bin -binary -crc32-l-e 1024 -crop 1024 1028 "
                        "-offset -1024 -o crc.bin -binary"),
                  0);
        const std::string crc = s.read("crc.bin");
        ASSERT_EQ(crc.size(), 4u);
        char text[16];
        std::snprintf(text, sizeof text, "CRC-32 %02X%02X%02X%02X", static_cast<unsigned char>(crc[3]),
                      static_cast<unsigned char>(crc[2]), static_cast<unsigned char>(crc[1]),
                      static_cast<unsigned char>(crc[0]));
        EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
    }
    // The listing has no checksum: it is no chip image.
    r = s.run({"wide.dat", "chip.lst", "/S08", "/A"});
    EXPECT_EQ(r.out.find("Checksum"), std::string::npos);
}

}  // namespace
