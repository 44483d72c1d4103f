// /D: a chip image read back into a table. The table must compile, with
// the same /S and /F, to exactly the image, byte for byte; it must be
// short for images a table once described; and it reads the same with
// and without /C.
#include "harness.h"

#include <cstdio>

namespace {

bool have_objcopy()
{
    return shell("command -v objcopy >/dev/null 2>&1") == 0;
}

// A test image of size bytes: the same bytes every run.
std::string make_image(size_t size, const std::string &kind)
{
    std::string image(size, '\0');
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (size_t a = 0; a < size; a++) {
        unsigned value = 0;
        if (kind == "random")
            value = next() & 0xFF;
        else if (kind == "one value")
            value = 0x5A;
        else if (kind == "alternating")
            value = a % 2 ? 0x55 : 0xAA;
        else if (kind == "sparse")
            value = 0xFF;
        else if (kind == "runs")
            value = (a / 37 * 97 + a / 300) & 0xFF;
        else if (kind == "a few bits")  // a function of address bits 0, 3 and 5
            value = ((a & 1) ? 0x10 : 0) | ((a >> 3 & 1) ? 0x03 : 0) | ((a >> 5 & 1) ? 0xC0 : 0);
        image[a] = static_cast<char>(value);
    }
    if (kind == "sparse")
        for (int i = 0; i < 20; i++)
            image[next() % size] = static_cast<char>(next() & 0xFF);
    return image;
}

std::string size_option(size_t size)
{
    const std::string code = std::to_string(size / 128);
    return "/S" + std::string(code.size() < 2 ? "0" : "") + code;
}

// The data lines of a table written by /D, each checked for its shape:
// one pattern character an address bit, " : ", eight digits, CR LF.
int data_lines(const std::string &table, size_t size)
{
    int address_bits = 0;
    while ((size_t{1} << address_bits) < size)
        address_bits++;
    const size_t width = static_cast<size_t>(address_bits);
    int count = 0;
    for (const std::string &line : records(table)) {
        if (!line.empty() && line[0] == '#')
            continue;
        EXPECT_TRUE(line.size() == width + 11 && line.find_first_not_of("01XE") == width &&
                    line.compare(width, 3, " : ") == 0 && line.find_first_not_of("01", width + 3) == std::string::npos)
            << line;
        count++;
    }
    return count;
}

// Decompile chip (a file in s) and compile the table back, with the same
// options; the image compiled must be the chip image. Returns the
// number of data lines.
int round_trip(Scratch &s, const std::string &chip, const std::string &image, std::vector<std::string> options)
{
    std::vector<std::string> args{chip, "table.dat", "/D"};
    args.insert(args.end(), options.begin(), options.end());
    Result r = s.run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    const int lines = data_lines(s.read("table.dat"), image.size());
    EXPECT_EQ(r.out, banner + "\n Decompiling '" + chip + "'\n\nTable written: " + std::to_string(lines) +
                         " data lines\n");

    std::vector<std::string> back{"table.dat", "back.bin", "/B"};
    for (const std::string &option : options)
        if (option != "/B")
            back.push_back(option);
    r = s.run(back);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(s.read("back.bin") == image) << "the table compiles to another image";
    // It reads the same with /C.
    back.push_back("/C");
    r = s.run(back);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(s.read("back.bin") == image);
    return lines;
}

TEST(Decompile, EveryImageComesBackByteForByte)
{
    struct Case {
        size_t size;
        const char *kind;
    } cases[] = {
        {1024, "random"},    {1024, "one value"}, {1024, "alternating"}, {1024, "sparse"},
        {1024, "runs"},      {1024, "a few bits"}, {2048, "random"},     {2048, "sparse"},
        {4096, "runs"},      {8192, "alternating"}, {16384, "a few bits"}, {32768, "sparse"},
        {65536, "random"},   {65536, "runs"},      {131072, "sparse"},   {262144, "one value"},
        {524288, "a few bits"}, {1048576, "sparse"},
    };
    for (const Case &c : cases) {
        for (const char *fill : {"", "/FFF", "/F00"}) {
            SCOPED_TRACE(std::to_string(c.size) + " bytes, " + c.kind + " " + fill);
            const std::string image = make_image(c.size, c.kind);
            Scratch s;
            s.write("chip.bin", image);
            std::vector<std::string> options{size_option(c.size), "/B"};
            if (*fill)
                options.push_back(fill);
            round_trip(s, "chip.bin", image, options);
            // The same chip read back as Intel HEX by an independent tool.
            if (have_objcopy() && c.size <= 65536) {
                ASSERT_EQ(shell("cd '" + s.dir() + "' && objcopy -I binary -O ihex chip.bin chip.hex"), 0);
                options.erase(options.begin() + 1);
                round_trip(s, "chip.hex", image, options);
            }
        }
    }
}

// Programmer software leaves out the HEX records of only FF: those
// addresses hold FF, in the table too.
TEST(Decompile, AHexFileWithoutItsErasedRecords)
{
    Scratch s;
    s.write("in.dat", "0000000000 : 00010010\n0000000011 : 00110100\n");
    ASSERT_EQ(s.run({"in.dat", "chip.hex", "/S08", "/FFF"}).status, 0);
    std::string saved;
    for (const std::string &record : records(s.read("chip.hex")))
        if (record.size() != 43 || record.substr(9, 32) != std::string(32, 'F'))
            saved += record + "\r\n";
    ASSERT_EQ(records(saved).size(), 2u) << "one data record and the end record";
    s.write("chip.hex", saved);
    std::string image(1024, '\xFF');
    image[0] = 0x12, image[3] = 0x34;
    EXPECT_LE(round_trip(s, "chip.hex", image, {"/S08"}), 3);
    EXPECT_LE(round_trip(s, "chip.hex", image, {"/S08", "/FFF"}), 2);
}

// For an image a table once described, the table written is no longer:
// the examples, each lane of the microcode, a chip of one value, a chip
// erased but for 16 bytes.
TEST(Decompile, ATableWrittenByHandComesBackNoLonger)
{
    const std::string examples = EXAMPLES_DIR;
    struct Case {
        const char *table;
        std::vector<std::string> options;
        int lines;  // data lines of the table
    } cases[] = {
        {"traffic.dat", {"/S08"}, 8},
        {"hex7seg.dat", {"/S08"}, 16},
        {"decoder.dat", {"/S08"}, 5},
        {"microcode.dat", {"/S08", "/L0"}, 16},
        {"microcode.dat", {"/S08", "/L1"}, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table + ::testing::PrintToString(c.options));
        Scratch s;
        std::vector<std::string> args{examples + "/" + c.table, "chip.bin", "/B"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(s.run(args).status, 0);
        const std::string image = s.read("chip.bin");
        // Compiled without /F, its free cells hold 00.
        EXPECT_LE(round_trip(s, "chip.bin", image, {c.options[0], "/B", "/F00"}), c.lines);
    }

    Scratch s;
    const std::string one(2048, '\x3C');
    s.write("one.bin", one);
    EXPECT_EQ(round_trip(s, "one.bin", one, {"/S16", "/B"}), 1);
    EXPECT_EQ(round_trip(s, "one.bin", one, {"/S16", "/B", "/F3C"}), 1) << "a table has a data line";
    std::string erased(2048, '\xFF');
    for (int i = 0; i < 16; i++)
        erased[static_cast<size_t>(i * 131 + 7)] = static_cast<char>(i * 17);
    s.write("erased.bin", erased);
    EXPECT_LE(round_trip(s, "erased.bin", erased, {"/S16", "/B"}), 17);
    EXPECT_LE(round_trip(s, "erased.bin", erased, {"/S16", "/B", "/FFF"}), 16);
}

// What it writes first: where the table came from, and how to compile it.
TEST(Decompile, TheTableSaysWhereItCameFrom)
{
    Scratch s;
    s.write("rom.bin", std::string(1024, '\x01'));
    Result r = s.run({"rom.bin", "rom.dat", "/D", "/S08", "/B", "/F00"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("rom.dat"), crlf("# Table of the chip image 'rom.bin', a 2708 (1024 bytes), written by zorbel /D.\n"
                                      "# It compiles back to the same bytes:\n"
                                      "#   zorbel rom.dat rom-back.bin /S08 /F00 /B\n"
                                      "XXXXXXXXXX : 00000001\n"));
}

TEST(Decompile, RefusedCombinationsAndChipFiles)
{
    Scratch s;
    s.write("chip.bin", std::string(1024, '\0'));
    for (const char *option : {"/A", "/C", "/L0", "/V", "-a", "/H"}) {
        SCOPED_TRACE(option);
        Result r = s.run({"chip.bin", "table.dat", "/D", "/B", "/S08", option});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - /D takes only /S, /B, /R, /F, /W, /LA and /Q\n" + aborted);
        EXPECT_FALSE(s.exists("table.dat"));
    }
    // The chip file is read as /V reads it, with its messages.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"chip.bin", "table.dat", "/D", "/B", "/S16"}, " Error - 'chip.bin' holds 1024 bytes, the PROM 2048\n"},
        {{"chip.bin", "table.dat", "/D", "/S08"},
         " Error - 'chip.bin' is not an Intel HEX file; give /B for a binary image\n"},
        {{"chip.hex", "table.dat", "/D", "/B", "/S08"},
         " Error - 'chip.hex' holds 26 bytes, the PROM 1024\n ('chip.hex' reads as Intel HEX: leave out /B)\n"},
    };
    s.write("chip.hex", ":0100000001FE\n:00000001FF\n");
    for (const Case &c : cases) {
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "\n Decompiling '" + c.args[0] + "'\n" + c.message + aborted);
        EXPECT_FALSE(s.exists("table.dat"));
    }
    // The same-file guard: the table never replaces the chip file.
    Result r = s.run({"chip.bin", "./chip.bin", "/D", "/B", "/S08"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nError !  - Input and output filenames are the same !!\n" + aborted);
    EXPECT_EQ(s.read("chip.bin"), std::string(1024, '\0'));
}

}  // namespace
