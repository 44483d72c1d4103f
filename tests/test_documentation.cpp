// What the README and the manual page say a run does, where no other test
// says it already: their worked examples (the Gray-code counter, the
// traffic lights verified, the sequencer's board, the chip selects read
// back, the interactive session) and the figures and messages their text
// gives. Every expected value below is the documents' own.
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string example(const std::string &name)
{
    std::ifstream file(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// One Intel HEX record of data bytes at an address, its checksum worked
// out here.
std::string hex_record(unsigned address, const std::string &data)
{
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(data.size()), address);
    std::string record = text;
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
    for (char c : data) {
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
        record += text;
        sum += static_cast<unsigned char>(c);
    }
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + text + "\r\n";
}

// A chip image of up to 64 KiB as a read-back in Intel HEX.
std::string hex_file(const std::string &image)
{
    std::string file;
    for (size_t at = 0; at < image.size(); at += 16)
        file += hex_record(static_cast<unsigned>(at), image.substr(at, 16));
    return file + ":00000001FF\r\n";
}

// The bytes the S1 and S2 records of a file give, in order.
std::string s_record_image(const std::string &file)
{
    std::string image;
    for (const std::string &line : records(file)) {
        if (line.size() < 4 || line[0] != 'S' || (line[1] != '1' && line[1] != '2'))
            continue;
        const size_t count = std::stoul(line.substr(2, 2), nullptr, 16);
        const size_t address_digits = line[1] == '1' ? 4 : 6;
        const size_t data_bytes = count - address_digits / 2 - 1;
        for (size_t i = 0; i < data_bytes; i++)
            image += static_cast<char>(std::stoul(line.substr(4 + address_digits + 2 * i, 2), nullptr, 16));
    }
    return image;
}

std::string line_of(const std::string &text, int number)
{
    std::istringstream lines(text);
    std::string line;
    for (int i = 0; i < number && std::getline(lines, line); i++) {
    }
    return line;
}

const std::string gray =
    "# Gray-code counter: EN Q1 Q0 : next Q1 Q0\n"
    "1 00 : 01   # enabled: count 00 01 11 10\n"
    "  01 : 11\n"
    "  11 : 10\n"
    "  10 : 00\n"
    "E EE : 00   # disabled: back to 00\n";

// The README's worked example: the listing and the console of /A, the
// first of the HEX file's records; and the same counter typed with one
// space too many, read without a word and caught by /C.
TEST(Documentation, TheGrayCodeCounter)
{
    Scratch s;
    s.write("gray.dat", gray);
    Result r = s.run({"gray.dat", "gray.lst", "/A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "WARNING - 0008 to 07FF has not been assigned a value\n"
                              "\n Compiling output file 'gray.lst'\n\nASCII File compiled\n");
    EXPECT_EQ(s.read("gray.lst"), crlf("1 00 : 01   # enabled: count 00 01 11 10\n"
                                       "        0004 01\n"
                                       "  01 : 11\n"
                                       "        0005 03\n"
                                       "  11 : 10\n"
                                       "        0007 02\n"
                                       "  10 : 00\n"
                                       "        0006 00\n"
                                       "E EE : 00   # disabled: back to 00\n"
                                       "        0000 00\n"
                                       "        0001 00\n"
                                       "        0002 00\n"
                                       "        0003 00\n"));

    ASSERT_EQ(s.run({"gray.dat", "gray.hex"}).status, 0);
    const std::vector<std::string> hex = records(s.read("gray.hex"));
    ASSERT_EQ(hex.size(), 129u) << "128 data records and the end record";
    EXPECT_EQ(hex[0], ":1000000000000000010300020000000000000000EA");
    for (size_t i = 0; i < 128; i++)
        EXPECT_EQ(hex[i].substr(0, 3), ":10") << "record " << i;
    EXPECT_EQ(hex[128], ":00000001FF");

    // Line 5 typed "  10 :  00": the console is the counter's own but for
    // a warning of the slip in /C's words, and address 6 gets 04.
    std::string shifted = gray;
    shifted.replace(shifted.find("  10 : 00"), 9, "  10 :  00");
    s.write("gray.dat", shifted);
    Result typed = s.run({"gray.dat", "gray.lst", "/A"});
    EXPECT_EQ(typed.status, 0);
    std::string warned = r.out;
    warned.insert(banner.size(), " WARNING - line #5: column 10 holds '0' where the first data line has a space; the "
                                 "line reads 110 : 100\n");
    EXPECT_EQ(typed.out, warned);
    EXPECT_NE(s.read("gray.lst").find(crlf("  10 :  00\n        0006 04\n")), std::string::npos) << s.read("gray.lst");
    std::filesystem::remove(s.path("gray.hex"));
    r = s.run({"gray.dat", "gray.hex", "/C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error at line #5  -- column 10 holds '0' where the first data line has a space\n"
                              "  10 :  00\n" +
                         aborted);
    EXPECT_FALSE(s.exists("gray.hex")) << "no image is written";
}

// The traffic lights on a 2708: the checksums of the image, and the
// README's verify of a read-back where bit 7 of two bytes did not
// program.
TEST(Documentation, TheTrafficLightsAreVerified)
{
    Scratch s;
    const std::string table = example("traffic.dat");
    s.write("traffic.dat", table);
    EXPECT_EQ(line_of(table, 24).substr(0, 36), "XXXXXX    01    X 1  :  10   010 100");
    Result r = s.run({"traffic.dat", "traffic.bin", "/S08", "/B"});
    ASSERT_EQ(r.status, 0);
    const std::string tail = "\nFile compilation completed!\nChecksum D300, CRC-32 2A195E59 (1024 bytes)\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

    std::string chip = s.read("traffic.bin");
    ASSERT_EQ(chip.size(), 1024u);
    for (size_t at : {0x005u, 0x045u}) {
        ASSERT_EQ(static_cast<unsigned char>(chip[at]), 0x94u) << "line 24 gives 94 at " << at;
        chip[at] = 0x14;
    }
    s.write("readback.bin", chip);
    r = s.run({"traffic.dat", "readback.bin", "/S08", "/V", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n Verifying 'readback.bin'\n"
                              "MISMATCH - address 0005 holds 14, line #24 gives 94\n"
                              "MISMATCH - address 0045 holds 14, line #24 gives 94\n"
                              "\nVerify: 2 of 1024 compared addresses differ\n"
                              "Checksum of the table's image D300, of the chip D200\n"
                              "CRC-32 of the table's image 2A195E59, of the chip D06E555D\n\a");

    r = s.run({"traffic.dat", "traffic.bin", "/S08", "/V", "/B"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "\n Verifying 'traffic.bin'\n"
                              "\nVerify: all 1024 compared addresses match\n"
                              "Checksum of the table's image D300, of the chip D300\n"
                              "CRC-32 of the table's image 2A195E59, of the chip 2A195E59\n");
}

// The README's session, its answers read from a pipe: all but their
// echo, which a terminal adds.
TEST(Documentation, TheInteractiveSessionOfTheExample)
{
    Scratch s;
    s.write("TRAFFIC.DAT", example("traffic.dat"));
    Result r = s.run({}, "traffic\ntraffic.dat\ntraffic\n1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "\nEnter INPUT filename [.DAT] :"
                              "\n\nEnter OUTPUT filename [.HEX] :"
                              "\nError !  - Input and output filenames are the same !!\n"
                              "\n\nEnter OUTPUT filename [.HEX] :"
                              "\n\nSelect the Target ROM type (or equivalent size)\n"
                              "1. 2708  5. 27128\n"
                              "2. 2716  6. 27256\n"
                              "3. 2732  7. 27512\n"
                              "4. 2764\n"
                              "  Enter Selection?1\n"
                              "\n\n Compiling output file 'TRAFFIC.HEX'\n"
                              "\nFile compilation completed!\n"
                              "Checksum D300, CRC-32 2A195E59 (1024 bytes)\n");
    EXPECT_EQ(s.read("TRAFFIC.DAT"), example("traffic.dat"));
    EXPECT_TRUE(s.exists("TRAFFIC.HEX"));
}

// The README's board: three 2708s in HEX through examples/board.wir, the
// console as it shows it, the bytes it names, and the verify of the
// chips read back.
TEST(Documentation, TheSequencerBoard)
{
    Scratch s;
    const std::string table = std::string(EXAMPLES_DIR) + "/sequencer24.dat";
    const std::string wiring = std::string("/W") + EXAMPLES_DIR + "/board.wir";
    EXPECT_NE(example("board.wir").find("address: 8 9 7 6 5 4 3 2 1 0\ndata:    0 1 2 3 4 5 6 7\n"),
              std::string::npos);
    Result r = s.run({table, "seq#.hex", "/S08", "/LA", wiring});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, banner + "\n Compiling output file 'seq0.hex'\n"
                              "\nFile compilation completed!\nChecksum 0600, CRC-32 79201AE7 (1024 bytes)\n"
                              "\n Compiling output file 'seq1.hex'\n"
                              "\nFile compilation completed!\nChecksum 7068, CRC-32 AE5000F0 (1024 bytes)\n"
                              "\n Compiling output file 'seq2.hex'\n"
                              "\nFile compilation completed!\nChecksum 2618, CRC-32 9762C9EE (1024 bytes)\n");
    struct Byte {
        int lane;
        unsigned chip_address;
        unsigned value;
    } bytes[] = {
        {0, 0x000, 0x00}, {1, 0x000, 0x10}, {2, 0x000, 0x02},  // the fetch step
        {2, 0x282, 0x20}, {1, 0x282, 0xA0},                    // JC T2, carry set
    };
    std::string images[3];
    for (int lane = 0; lane < 3; lane++) {
        const std::string n = std::to_string(lane);
        images[lane] = hex_image(s.read("seq" + n + ".hex"));
        ASSERT_EQ(images[lane].size(), 1024u);
        s.write("back" + n + ".hex", s.read("seq" + n + ".hex"));
    }
    for (const Byte &b : bytes)
        EXPECT_EQ(static_cast<unsigned char>(images[b.lane][b.chip_address]), b.value)
            << "seq" << b.lane << ".hex at " << std::hex << b.chip_address;

    r = s.run({table, "back#.hex", "/S08", "/LA", wiring, "/V", "/Q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // A chip that is not right: bit 7 of seq1.hex at 282 did not program.
    images[1][0x282] = 0x20;
    s.write("back1.hex", hex_file(images[1]));
    r = s.run({table, "back#.hex", "/S08", "/LA", wiring, "/V", "/Q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("back0.hex"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, 24), "\n Verifying 'back1.hex'\n") << r.out;
    EXPECT_NE(r.out.find(" gives A0 at 00182 (chip 00282)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("back2.hex"), std::string::npos) << r.out;
}

// The README's read-back of the chip selects: the console, the whole
// table, and the table compiled back by the command its heading gives.
TEST(Documentation, TheChipSelectsComeBackAsTheFiveLinesOfTheOriginal)
{
    Scratch s;
    ASSERT_EQ(s.run({std::string(EXAMPLES_DIR) + "/decoder.dat", "decoder.hex", "/S08"}).status, 0);
    Result r = s.run({"decoder.hex", "decoder-table.dat", "/D", "/S08"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "\n Decompiling 'decoder.hex'\n\nTable written: 5 data lines\n");
    EXPECT_EQ(s.read("decoder-table.dat"),
              crlf("# Table of the chip image 'decoder.hex', a 2708 (1024 bytes), written by zorbel /D.\n"
                   "# It compiles back to the same bytes:\n"
                   "#   zorbel decoder-table.dat decoder-table.hex /S08\n"
                   "# Address bits the data depends on: A9..A0\n"
                   "# Data bits always 1: D7..D4\n"
                   "# D3 D2 depend on A9..A0\n"
                   "# D1 depends on A9..A5\n"
                   "# D0 depends on A9..A7\n"
                   "00 0XXX XXXX : 1111 1110   # FE\n"
                   "10 000X XXXX : 1111 1101   # FD\n"
                   "11 1100 0000 : 1111 1011   # FB\n"
                   "11 1100 000E : 1111 0111   # F7\n"
                   "EE EEEE EEEE : 1111 1111   # FF\n"));
    // Without /F every address is assigned: no warning.
    r = s.run({"decoder-table.dat", "decoder-table.hex", "/S08"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + compiled(s, "decoder-table.hex", ""));
    EXPECT_EQ(s.read("decoder-table.hex"), s.read("decoder.hex"));
}

// The lines the documents say each example comes back in, and the same
// table from the same chip every time.
TEST(Documentation, TheExamplesComeBackInTheLinesTheDocumentsGive)
{
    const std::string examples = EXAMPLES_DIR;
    struct Case {
        const char *table;
        std::vector<std::string> burnt;    // the options the chip was burnt with
        std::vector<std::string> decoded;  // and /D's
        int lines;
    } cases[] = {
        {"traffic.dat", {"/S08"}, {"/S08"}, 8},
        {"hex7seg.dat", {"/S08"}, {"/S08"}, 16},
        {"decoder.dat", {"/S08"}, {"/S08"}, 5},
        {"microcode.dat", {"/S08", "/L0"}, {"/S08"}, 10},
        {"microcode.dat", {"/S08", "/L1"}, {"/S08"}, 12},
        {"microcode.dat", {"/S08", "/L0"}, {"/S08", "/F00"}, 10},
        {"microcode.dat", {"/S08", "/L1"}, {"/S08", "/F00"}, 11},
        {"banked.dat", {"/S512"}, {"/S512"}, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + ::testing::PrintToString(c.burnt) + ::testing::PrintToString(c.decoded));
        Scratch s;
        std::vector<std::string> args{examples + "/" + c.table, "chip.hex"};
        args.insert(args.end(), c.burnt.begin(), c.burnt.end());
        ASSERT_EQ(s.run(args).status, 0);
        args = {"chip.hex", "table.dat", "/D"};
        args.insert(args.end(), c.decoded.begin(), c.decoded.end());
        Result r = s.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\nTable written: " + std::to_string(c.lines) + " data lines\n"), std::string::npos)
            << r.out;
        if (std::string(c.table) == "banked.dat") {
            const std::string first = s.read("table.dat");
            ASSERT_EQ(s.run(args).status, 0);
            EXPECT_TRUE(s.read("table.dat") == first) << "the same chip gives the same table";
        }
    }
    // The two chips of the microcode: one table of 13 lines.
    Scratch s;
    for (const char *lane : {"0", "1"})
        ASSERT_EQ(s.run({examples + "/microcode.dat", std::string("chip") + lane + ".hex", "/S08",
                         std::string("/L") + lane})
                      .status,
                  0);
    for (const char *fill : {"", "/F00"}) {
        SCOPED_TRACE(fill);
        std::vector<std::string> args{"chip#.hex", "table.dat", "/D", "/LA", "/S08"};
        if (*fill)
            args.push_back(fill);
        Result r = s.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\nTable written: 13 data lines\n"), std::string::npos) << r.out;
    }
}

// The reading of a table as the documents' examples show it: what the
// reader says of a skipped character and of a tab-led line, a shifted
// line that reads as another address, the column template's blank
// columns, the manual's decade counter.
TEST(Documentation, TablesReadAsTheExamplesSay)
{
    struct Case {
        const char *what;
        std::string table;
        std::string said;     // the console with /Q
        std::string listing;  // part of the listing
    } cases[] = {
        {"a letter O on line 5",
         "# line 1\n0000 : 0001\n0001 : 0010\n0100 : 0100\n0101 : 1O11\nEEEE : 0000\n",
         " WARNING - line #5: 'O' is not 0, 1, X or E and is skipped; the line reads 0101 : 111\n"
         "WARNING - 0010 to 07FF has not been assigned a value\n",
         "0101 : 1O11\n        0005 07\n"},
        {"a tab-led line 7",
         "0000 : 0001\n0001 : 0010\n#\n#\n#\n#\n\t0010 : 0011\nEEEE : 0000\n",
         " WARNING - line #7 begins with a tab, so it is read as a comment\n"
         "WARNING - 0010 to 07FF has not been assigned a value\n",
         "EEEE : 0000\n        0002 00\n"},
        {"a line shifted one column to the right",
         "0000 : 1\n1101 : 1\n 0001 : 1\n",
         " WARNING - line #3: column 5 holds '1' where the first data line has a space; the line reads 10001 : 11\n"
         "WARNING - 0001 to 0007 has not been assigned a value\n"
         "WARNING - 0009 to 000C has not been assigned a value\n"
         "WARNING - 000E to 07FF has not been assigned a value\n",
         " 0001 : 1\n        0008 03\n"},
        {"the decade counter",
         "# decade counter: present count : next count\n"
         "0000 : 0001\n0001 : 0010\n0010 : 0011\n0011 : 0100\n0100 : 0101\n"
         "0101 : 0110\n0110 : 0111\n0111 : 1000\n1000 : 1001\n1001 : 0000\n"
         "EEEE : 0000   # 1010 to 1111: back to 0\n",
         "WARNING - 0010 to 07FF has not been assigned a value\n",
         "EEEE : 0000   # 1010 to 1111: back to 0\n        000A 00\n        000B 00\n        000C 00\n"
         "        000D 00\n        000E 00\n        000F 00\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("t.dat", c.table);
        Result r = s.run({"t.dat", "t.lst", "/A", "/Q"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.said);
        EXPECT_NE(s.read("t.lst").find(crlf(c.listing)), std::string::npos) << s.read("t.lst");
    }

    // The manual's blank columns: the second line repeats XXXXXX and 01.
    Scratch s;
    s.write("t.dat", "XXXXXX    01    X 1  :  10   010 100\n"
                     "                X 0  :  01   010 100\n");
    ASSERT_EQ(s.run({"t.dat", "t.lst", "/S08", "/A", "/Q"}).status, 0);
    const std::vector<std::string> listing = records(s.read("t.lst"));
    const auto second = std::find(listing.begin(), listing.end(), "                X 0  :  01   010 100");
    ASSERT_NE(second, listing.end());
    ASSERT_EQ(listing.end() - second, 1 + 128);
    for (auto line = second + 1; line != listing.end(); ++line) {
        const unsigned address = static_cast<unsigned>(std::stoul(line->substr(8, 4), nullptr, 16));
        EXPECT_EQ(address & 0xD, 0x4u) << *line;  // XXXXXX 01 X 0
        EXPECT_EQ(line->substr(13), "54") << *line;
    }
}

// The warnings of what the reader skips do not count towards the ten of
// unassigned addresses: both kinds stop at their own ten.
TEST(Documentation, ReadingWarningsAndAddressWarningsCountApart)
{
    std::string table, said;
    for (unsigned a = 0; a < 32; a += 2) {
        std::string address;
        for (int bit = 4; bit >= 0; bit--)
            address += (a >> bit & 1) ? '1' : '0';
        // Lines 2 to 12 hold a note without a "#".
        const bool noted = a / 2 >= 1 && a / 2 <= 11;
        table += address + " : 00000001" + (noted ? " ; note" : "") + "\n";
        if (noted && a / 2 <= 10)
            said += " WARNING - line #" + std::to_string(a / 2 + 1) + ": ';' is not 0, 1, X or E and is skipped; "
                    "the line reads " + address + " : 00000001\n";
    }
    said += " WARNING - more lines skip characters or begin with a tab; /C names each one\n";
    for (unsigned a = 1; a < 20; a += 2) {
        char line[64];
        std::snprintf(line, sizeof line, "WARNING - address %04X has not been assigned a value \n", a);
        said += line;
    }
    said += " 10 Warnings, limit exceeded - No more warnings displayed!\nCompilation continuing\n";
    Scratch s;
    s.write("t.dat", table);
    Result r = s.run({"t.dat", "t.hex", "/S08", "/Q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, said);
}

// Names of standard output that the other tests do not use, and what a
// reader that goes away does to the listing and to the table of /D.
TEST(Documentation, StandardOutputByTheNamesTheDocumentsGive)
{
    Scratch s;
    s.write("t.dat", "0000 : 00000001\n0001 : 00000010\n");
    Result named = s.run({"t.dat", "named.hex", "/S08"});
    ASSERT_EQ(named.status, 0);

    // /dev/fd/1: the image on standard output, the console on the error
    // stream.
    Result r = s.run({"t.dat", "/dev/fd/1", "/S08"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, s.read("named.hex"));
    std::string console = named.out;
    console.replace(console.find("'named.hex'"), 11, "'/dev/fd/1'");
    EXPECT_EQ(r.err, console);

    // Another name of the device standard output is.
    const int null = open("/dev/null", O_RDWR);
    const int err = open(s.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(null, 0);
    ASSERT_GE(err, 0);
    EXPECT_EQ(run_zorbel(s.dir(), {"t.dat", "/dev/null", "/S08"}, null, null, err), 0);
    close(err);
    console = named.out;
    console.replace(console.find("'named.hex'"), 11, "'/dev/null'");
    EXPECT_EQ(s.read("err"), console);

    // A reader gone before the first byte of the listing or of the table.
    ASSERT_EQ(s.run({"t.dat", "chip.bin", "/S08", "/B"}).status, 0);
    for (const std::vector<std::string> &args : {std::vector<std::string>{"t.dat", "-", "/S08", "/A"},
                                                 std::vector<std::string>{"chip.bin", "-", "/D", "/S08", "/B"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        const int errors = open(s.path("err").c_str(), O_WRONLY | O_TRUNC);
        EXPECT_EQ(run_zorbel(s.dir(), args, null, ends[1], errors), 1);
        close(ends[1]);
        close(errors);
        EXPECT_NE(s.read("err").find("\nError Writing output file: Broken pipe\nPROGRAM ABORTED\n"), std::string::npos)
            << s.read("err");
    }
    close(null);

    // Standard output closed: an image for it is refused with one
    // message; an image named by its own name is written.
    EXPECT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' t.dat - /S08 >&- 2> err; echo $? > status; }"), 0);
    EXPECT_EQ(s.read("status"), "1\n");
    EXPECT_EQ(s.read("err"), "\nError - standard output cannot take the image: Bad file descriptor\n");
    EXPECT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' t.dat closed.hex /S08 >&- 2> err; echo $? > status; }"),
              0);
    EXPECT_EQ(s.read("status"), "0\n") << s.read("err");
    EXPECT_EQ(s.read("closed.hex"), s.read("named.hex"));
}

// /F and /L make the S-records' image as they make the binary one, and
// the last of /A, /B and /R says what is written.
TEST(Documentation, TheImageOptionsGoForSRecordsToo)
{
    Scratch s;
    s.write("t.dat", "00 : 0001001000110100\n01 : 1010101111001101\n");  // 1234, ABCD
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"/FFF"}, std::vector<std::string>{"/L1"}, std::vector<std::string>{"/L1", "/F5A"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> args{"t.dat", "t.bin", "/S08", "/B"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(s.run(args).status, 0);
        args[1] = "t.s19";
        args[3] = "/R";
        ASSERT_EQ(s.run(args).status, 0);
        EXPECT_TRUE(s_record_image(s.read("t.s19")) == s.read("t.bin"));
    }
    struct Case {
        std::vector<std::string> formats;
        std::string starts;  // how the file starts
        size_t size;         // its size, 0 for any
    } cases[] = {
        {{"/B", "/R"}, "S0", 0},
        {{"/A", "/R"}, "S0", 0},
        {{"/R", "/B"}, "\x34\xCD", 1024},
        {{"/R", "/A"}, crlf("00 : 0001001000110100\n        0000 1234\n"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.formats));
        std::vector<std::string> args{"t.dat", "out", "/S08"};
        args.insert(args.end(), c.formats.begin(), c.formats.end());
        ASSERT_EQ(s.run(args).status, 0);
        const std::string file = s.read("out");
        EXPECT_EQ(file.substr(0, c.starts.size()), c.starts);
        if (c.size) {
            EXPECT_EQ(file.size(), c.size);
        }
    }
}

// What the documents say of chip files: nothing after the end record is
// read, and a line that is no record is named with its reason, as in the
// README's example of line 7.
TEST(Documentation, ChipFilesAsTheVerifyingSectionSays)
{
    Scratch s;
    s.write("t.dat", "0000000000 : 00000001\n");
    ASSERT_EQ(s.run({"t.dat", "chip.hex", "/S08"}).status, 0);
    s.write("after.hex", s.read("chip.hex") + "not a record\n:zz\n");
    Result r = s.run({"t.dat", "after.hex", "/S08", "/V", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "WARNING - 0001 to 03FF has not been assigned a value\n");

    std::string lines;
    for (unsigned address = 1; address <= 6; address++)
        lines += hex_record(address, "\x01");
    // 01 00 00 00 C1 add up to C2: the checksum is 3E.
    s.write("bad.hex", lines + ":01000000C13F\r\n:00000001FF\r\n");
    r = s.run({"t.dat", "bad.hex", "/S08", "/V", "/Q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "WARNING - 0001 to 03FF has not been assigned a value\n"
                     " Error - 'bad.hex' line 7 is not a valid Intel HEX record: its checksum is 3F, and its bytes "
                     "give 3E\n" +
                         aborted);
}

// The PROM of a dump without /S: with /LA the smallest that holds every
// lane's chip, with /W the one /S gives (the 2716); and the command of a
// table read from standard input and written to standard output.
TEST(Documentation, TheHeadingOfADumpWithoutS)
{
    Scratch s;
    s.write("t.dat", "0000000000 : 00000001\n");
    ASSERT_EQ(s.run({"t.dat", "q0.hex", "/S08"}).status, 0);
    s.write("q1.hex", hex_record(0x7FF, "\x55") + ":00000001FF\r\n");
    s.write("board.wir", "data: 0 1 2 3 4 5 6 7\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> heading;  // its first lines
    } cases[] = {
        {{"q#.hex", "-", "/D", "/LA"},
         "",
         {"# Table of the chip images 'q0.hex' to 'q1.hex', lanes 0 to 1, each a 2716 (2048 bytes), written by "
          "zorbel /D /LA.",
          "# No /S was given: the PROM is the smallest that holds the highest address the file gives, the 2716."}},
        {{"q0.hex", "-", "/D", "/Wboard.wir"},
         "",
         {"# Table of the chip image 'q0.hex', a 2708 (1024 bytes), written by zorbel /D.",
          "# No /S was given: the PROM is the smallest that holds the highest address the file gives, the 2708.",
          "# It compiles back to the same bytes:", "#   zorbel - q0-back.hex /S08 /Wboard.wir"}},
        {{"-", "-", "/D"},
         s.read("q0.hex"),
         {"# Table of the chip image '-', a 2708 (1024 bytes), written by zorbel /D.",
          "# No /S was given: the PROM is the smallest that holds the highest address the file gives, the 2708.",
          "# It compiles back to the same bytes:", "#   zorbel - image.hex /S08"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = s.run(c.args, c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = records(r.out);
        ASSERT_GE(lines.size(), c.heading.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.heading.size())),
                  c.heading);
    }
}

// Two lanes whose names reach one file are refused, and the file stays
// as it was; so are two that would make one file not yet there.
TEST(Documentation, TwoLanesOfOneFileAreRefused)
{
    Scratch s;
    s.write("t.dat", "XXXXXXXXXX : 0001001000110100\n");
    s.write("lane0.hex", "old lane 0");
    ASSERT_EQ(symlink("lane0.hex", s.path("lane1.hex").c_str()), 0);
    Result r = s.run({"t.dat", "lane#.hex", "/S08", "/LA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nError - the files of lanes 0 and 1 are the same file\n" + aborted);
    EXPECT_EQ(s.read("lane0.hex"), "old lane 0");

    ASSERT_EQ(symlink("new0.hex", s.path("new1.hex").c_str()), 0);
    r = s.run({"t.dat", "new#.hex", "/S08", "/LA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nError - the files of lanes 0 and 1 are the same file\n" + aborted);
    EXPECT_FALSE(s.exists("new0.hex")) << "no lane's image is written";
}

// The new file beside the output is hidden, .zorbel- and six characters,
// and made with mode 0600 while the run goes: here while the run waits
// for its table on standard input.
TEST(Documentation, TheNewFileBesideTheOutputIsTheRunsAlone)
{
    Scratch s;
    int feed[2];
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = start_zorbel(s.dir(), {"-", "out.hex", "/S08"}, feed[0], null, null);
    close(null);
    close(feed[0]);
    std::string name;
    for (int tries = 0; tries < 25000 && name.empty(); tries++) {
        for (const auto &entry : std::filesystem::directory_iterator(s.dir()))
            name = entry.path().filename().string();
        if (name.empty())
            usleep(200);
    }
    ASSERT_FALSE(name.empty()) << "the run made its new file";
    EXPECT_EQ(name.substr(0, 8), ".zorbel-");
    EXPECT_EQ(name.size(), 14u) << name;
    struct stat status {};
    ASSERT_EQ(stat(s.path(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const char table[] = "XXXXXXXXXX : 1\n";
    ASSERT_EQ(write(feed[1], table, sizeof table - 1), static_cast<ssize_t>(sizeof table - 1));
    close(feed[1]);
    EXPECT_EQ(wait_zorbel(pid), 0);
    EXPECT_FALSE(s.exists(name));
    EXPECT_EQ(records(s.read("out.hex")).size(), 65u);
}

// Names that read as an option where the output's name goes, and names
// that do not.
TEST(Documentation, AFileInTheRootFolderThatStartsWithW)
{
    Scratch s;
    s.write("t.dat", "0000000000 : 00000001\n");
    Result r = s.run({"t.dat", "/wiring.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nError - '/wiring.hex' reads as an option, not as the output file name\n" + aborted);
    // A name with a folder in it, from the root, is a name as usual.
    r = s.run({"t.dat", s.path("rom.hex"), "/S08"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(records(s.read("rom.hex")).size(), 65u);
}

}  // namespace
