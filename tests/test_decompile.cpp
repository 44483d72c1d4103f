// /D: a chip image, or with /LA the chips of every lane, read back into a
// table. The table must compile, with the same /S and /F (and /L for each
// lane), to exactly the image, byte for byte; it must be no longer than a
// table written by hand for images a table once described; and it reads
// the same with and without /C.
#include "harness.h"

#include <cstdio>

namespace {

bool have_objcopy()
{
    return shell("command -v objcopy >/dev/null 2>&1") == 0;
}

// A test image of size bytes: the same bytes every run for a seed.
std::string make_image(size_t size, const std::string &kind, uint32_t seed = 12345)
{
    std::string image(size, '\0');
    uint32_t state = seed;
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
        else if (kind == "xor")  // each value a lattice of cells, no cube of one value
            value = (a ^ a >> 8) & 0xFF;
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
// the address and the data in groups of four digits from the right, one
// pattern character an address bit, " : " between them, and the value in
// hexadecimal as a comment; every line in the same columns.
int data_lines(const std::string &table, size_t size, int lanes = 1)
{
    int address_bits = 0;
    while ((size_t{1} << address_bits) < size)
        address_bits++;
    const int data_bits = 8 * lanes;
    int count = 0;
    for (const std::string &line : records(table)) {
        if (!line.empty() && line[0] == '#')
            continue;
        count++;
        size_t at = 0;
        bool shaped = true;
        for (int bit = address_bits - 1; bit >= 0 && shaped; bit--) {
            shaped = at < line.size() && std::string("01XE").find(line[at++]) != std::string::npos;
            if (bit % 4 == 0 && bit > 0)
                shaped = shaped && at < line.size() && line[at++] == ' ';
        }
        shaped = shaped && line.compare(at, 3, " : ") == 0;
        at += 3;
        uint64_t value = 0;
        for (int bit = data_bits - 1; bit >= 0 && shaped; bit--) {
            shaped = at < line.size() && (line[at] == '0' || line[at] == '1');
            value = value << 1 | (at < line.size() && line[at++] == '1');
            if (bit % 4 == 0 && bit > 0)
                shaped = shaped && at < line.size() && line[at++] == ' ';
        }
        char hex[32];
        std::snprintf(hex, sizeof hex, "%0*llX", data_bits / 4, static_cast<unsigned long long>(value));
        shaped = shaped && line.substr(at) == std::string("   # ") + hex;
        EXPECT_TRUE(shaped) << line;
    }
    return count;
}

// What /D prints: the chip, then on the bottom row, while a long search
// runs, "Searching: N lines, P%" (these follow one another when standard
// output is no terminal), and the count of the lines written.
void expect_decompiled(const Result &r, const std::string &chip, int lines)
{
    const std::string start = banner + "\n Decompiling '" + chip + "'\n";
    const std::string end = "\nTable written: " + std::to_string(lines) + " data lines\n";
    ASSERT_GE(r.out.size(), start.size() + end.size()) << r.out;
    EXPECT_EQ(r.out.substr(0, start.size()), start);
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
    std::string progress = r.out.substr(start.size(), r.out.size() - start.size() - end.size());
    const std::string text = "Searching: ";
    while (!progress.empty()) {
        ASSERT_EQ(progress.compare(0, text.size(), text), 0) << progress;
        const size_t digits = progress.find_first_not_of("0123456789", text.size());
        ASSERT_TRUE(digits != std::string::npos && digits > text.size()) << progress;
        ASSERT_EQ(progress.compare(digits, 8, " lines, "), 0) << progress;
        const size_t percent = progress.find_first_not_of("0123456789", digits + 8);
        ASSERT_TRUE(percent != std::string::npos && percent > digits + 8 && progress[percent] == '%') << progress;
        progress.erase(0, percent + 1);
    }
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
    expect_decompiled(r, chip, lines);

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

// Decompile the chips chip0.bin, chip1.bin, ... (or .hex) in s with /LA,
// and compile the table back once for each lane, with /L and the same
// options, with and without /C; each must give its chip. Returns the
// number of data lines.
int wide_round_trip(Scratch &s, const std::string &pattern, const std::vector<std::string> &images,
                    std::vector<std::string> options)
{
    std::vector<std::string> args{pattern, "table.dat", "/D", "/LA"};
    args.insert(args.end(), options.begin(), options.end());
    Result r = s.run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    const int lines = data_lines(s.read("table.dat"), images[0].size(), static_cast<int>(images.size()));
    expect_decompiled(r, pattern, lines);
    for (size_t lane = 0; lane < images.size(); lane++) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        std::vector<std::string> back{"table.dat", "back.bin", "/B", "/L" + std::to_string(lane)};
        for (const std::string &option : options)
            if (option != "/B")
                back.push_back(option);
        for (bool check : {false, true}) {
            if (check)
                back.push_back("/C");
            r = s.run(back);
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(s.read("back.bin") == images[lane]) << "the table compiles to another image";
        }
    }
    return lines;
}

TEST(Decompile, EveryImageComesBackByteForByte)
{
    struct Case {
        size_t size;
        const char *kind;
    } cases[] = {
        {1024, "random"},    {1024, "one value"}, {1024, "alternating"}, {1024, "sparse"},
        {1024, "runs"},      {1024, "a few bits"}, {1024, "xor"},        {2048, "random"},
        {2048, "sparse"},    {4096, "runs"},      {8192, "alternating"}, {16384, "a few bits"},
        {32768, "sparse"},   {65536, "random"},   {65536, "runs"},       {65536, "xor"},
        {131072, "sparse"},  {262144, "one value"}, {524288, "a few bits"}, {1048576, "sparse"},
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

// The chips of two, three and eight lanes make one table of 16 to 64-bit
// values, lane 0 the low byte; a lane of one value everywhere is still
// a lane of the table.
TEST(Decompile, TheChipsOfEveryLaneComeBackFromOneTable)
{
    struct Case {
        size_t size;
        std::vector<const char *> kinds;  // one a lane
        const char *fill;
    } cases[] = {
        {1024, {"random", "random"}, ""},
        {1024, {"runs", "a few bits", "one value"}, "/FFF"},
        {2048, {"a few bits", "alternating", "sparse", "runs", "random", "one value", "xor", "random"}, ""},
        {65536, {"sparse", "sparse", "one value", "xor", "runs", "a few bits", "alternating", "sparse"}, "/F00"},
        {1048576, {"a few bits", "runs"}, "/FFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kinds.size()) + " lanes of " + std::to_string(c.size) + " bytes " + c.fill);
        Scratch s;
        std::vector<std::string> images;
        for (size_t lane = 0; lane < c.kinds.size(); lane++) {
            images.push_back(make_image(c.size, c.kinds[lane], 1000 + static_cast<uint32_t>(lane)));
            s.write("chip" + std::to_string(lane) + ".bin", images.back());
        }
        std::vector<std::string> options{size_option(c.size), "/B"};
        if (*c.fill)
            options.push_back(c.fill);
        wide_round_trip(s, "chip#.bin", images, options);
        if (have_objcopy() && c.size <= 65536) {
            for (size_t lane = 0; lane < images.size(); lane++) {
                const std::string name = "chip" + std::to_string(lane);
                ASSERT_EQ(shell("cd '" + s.dir() + "' && objcopy -I binary -O ihex " + name + ".bin " + name +
                                ".hex"),
                          0);
            }
            options.erase(options.begin() + 1);
            wide_round_trip(s, "chip#.hex", images, options);
        }
    }
}

// A decoder of my own design, in the way such tables are written: the
// conditions that override everything first, then the regions, then a
// default, each later line an else line.
const char home_decoder[] =
    "# A15 A14 A13 A12 | A11 MAP2 MAP1 MAP0 | CART_ DMA_ VID_ R/W_ | RFSH_ CAS_ A10 PHI2\n"
    "# D7 BASIC_ D6 KERNAL_ D5 CHAR_ D4 IO_ D3 RAM_ D2 CARTLO_ D1 CARTHI_ D0 COLOR_\n"
    "XXXX XXXX XXXX X1XX : 11111111   # CAS_ high: nothing selected\n"
    "EEEE EEEE EEEE 0EEE : 11110111   # refresh: RAM\n"
    "EEEE EEEE EEEE EEE0 : 11111111   # PHI2 low: nothing selected\n"
    "EE01 EEEE E0EE EEEE : 11011111   # video fetch of 1000-1FFF: character ROM\n"
    "EEEE EEEE E0EE EEEE : 11110111   # video fetch elsewhere: RAM\n"
    "111E E1EE EEE1 EEEE : 10111111   # E000-FFFF read, MAP2 high: KERNAL\n"
    "101E EE1E 1EE1 EEEE : 01111111   # A000-BFFF read, MAP1 high, no cartridge: BASIC\n"
    "101E EEEE 0EEE EEEE : 11111101   # A000-BFFF with a cartridge: its high ROM\n"
    "100E EEEE 0EEE EEEE : 11111011   # 8000-9FFF with a cartridge: its low ROM\n"
    "1101 10E1 EEEE EEEE : 11101110   # D800-DFFF with I/O: colour RAM and the I/O strobe\n"
    "1101 0EE1 EEEE EEEE : 11101111   # D000-D7FF with I/O: the I/O chips\n"
    "1101 EEE0 EEE1 EEEE : 11011111   # D000-DFFF read, no I/O: character ROM\n"
    "01EE EEEE EE0E EEEE : 11111110   # 4000-7FFF, VID_ low: colour RAM window\n"
    "EEEE EEEE EEEE EEEE : 11110111   # everything else: RAM\n";

// For an image a table once described, the table written is no longer:
// the examples, each lane of the microcode and both lanes at once, the
// banked decoder, a decoder written here, a chip of one value, a chip
// erased but for 16 bytes.
TEST(Decompile, ATableWrittenByHandComesBackNoLonger)
{
    const std::string examples = EXAMPLES_DIR;
    struct Case {
        std::string table;
        std::vector<std::string> options;
        int lines;  // data lines of the table
    } cases[] = {
        {examples + "/traffic.dat", {"/S08"}, 8},
        {examples + "/hex7seg.dat", {"/S08"}, 16},
        {examples + "/decoder.dat", {"/S08"}, 5},
        {examples + "/microcode.dat", {"/S08", "/L0"}, 16},
        {examples + "/microcode.dat", {"/S08", "/L1"}, 16},
        {examples + "/banked.dat", {"/S512"}, 18},
        {"home.dat", {"/S512"}, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table + ::testing::PrintToString(c.options));
        Scratch s;
        s.write("home.dat", home_decoder);
        std::vector<std::string> args{c.table, "chip.bin", "/B"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(s.run(args).status, 0);
        const std::string image = s.read("chip.bin");
        // Compiled without /F, its free cells hold 00.
        EXPECT_LE(round_trip(s, "chip.bin", image, {c.options[0], "/B", "/F00"}), c.lines);
        EXPECT_LE(round_trip(s, "chip.bin", image, {c.options[0], "/B"}), c.lines);
    }
    // The chips of every lane: one wide table, as short as the table they
    // came from (the microcode's two chips, the sequencer's three).
    struct Wide_case {
        std::string table;
        int lanes;
        int lines;
    } wide_cases[] = {
        {examples + "/microcode.dat", 2, 15},
        {examples + "/sequencer24.dat", 3, 24},
    };
    for (const Wide_case &c : wide_cases) {
        SCOPED_TRACE(c.table);
        Scratch s;
        std::vector<std::string> images;
        for (int lane = 0; lane < c.lanes; lane++) {
            const std::string n = std::to_string(lane);
            ASSERT_EQ(s.run({c.table, "chip.bin", "/B", "/S08", "/L" + n}).status, 0);
            images.push_back(s.read("chip.bin"));
            s.write("chip" + n + ".bin", images.back());
        }
        EXPECT_LE(wide_round_trip(s, "chip#.bin", images, {"/S08", "/B", "/F00"}), c.lines);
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

// What it writes first: where the table came from, how to compile it,
// and what the data depends on.
TEST(Decompile, TheTableSaysWhereItCameFromAndWhatItDependsOn)
{
    Scratch s;
    s.write("rom.bin", std::string(1024, '\x01'));
    Result r = s.run({"rom.bin", "rom.dat", "/D", "/S08", "/B", "/F00"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("rom.dat"), crlf("# Table of the chip image 'rom.bin', a 2708 (1024 bytes), written by zorbel /D.\n"
                                      "# It compiles back to the same bytes:\n"
                                      "#   zorbel rom.dat rom-back.bin /S08 /F00 /B\n"
                                      "# Address bits the data depends on: none\n"
                                      "# Address bits it does not depend on: A9..A0\n"
                                      "# Data bits always 0: D7..D1\n"
                                      "# Data bits always 1: D0\n"
                                      "XX XXXX XXXX : 0000 0001   # 01\n"));

    // A function of address bits 0, 3 and 5: D7 and D6 follow A5, D4 A0,
    // D1 and D0 A3, and D5, D3 and D2 are never set.
    s.write("few.bin", make_image(1024, "a few bits"));
    r = s.run({"few.bin", "few.dat", "/D", "/S08", "/B"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = records(s.read("few.dat"));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 9),
              (std::vector<std::string>{
                  "#   zorbel few.dat few-back.bin /S08 /B",
                  "# Address bits the data depends on: A5 A3 A0",
                  "# Address bits it does not depend on: A9..A6 A4 A2 A1",
                  "# Data bits always 0: D5 D3 D2",
                  "# D7 D6 depend on A5",
                  "# D4 depends on A0",
                  "# D1 D0 depend on A3",
              }));

    // Two lanes: the chips' names, the lanes, and the data bits up to D15.
    std::string low(1024, '\0'), high(1024, '\x80');
    for (size_t a = 0; a < 1024; a++)
        low[a] = static_cast<char>(a >> 9 & 1);
    s.write("c0.bin", low);
    s.write("c1.bin", high);
    r = s.run({"c#.bin", "wide.dat", "/D", "/LA", "/S08", "/B"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> wide = records(s.read("wide.dat"));
    ASSERT_GE(wide.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(wide.begin(), wide.begin() + 8),
              (std::vector<std::string>{
                  "# Table of the chip images 'c0.bin' to 'c1.bin', lanes 0 to 1, each a 2708 (1024 bytes), "
                  "written by zorbel /D /LA.",
                  "# It compiles back to the same bytes:",
                  "#   zorbel wide.dat wide#.bin /S08 /B /LA",
                  "# Address bits the data depends on: A9",
                  "# Address bits it does not depend on: A8..A0",
                  "# Data bits always 0: D14..D1",
                  "# Data bits always 1: D15",
                  "# D0 depends on A9",
              }));
    EXPECT_EQ(data_lines(s.read("wide.dat"), 1024, 2), 2);
}

// The names the heading shows: a character below 0x20 as "?", so that no
// name starts a line of its own; in the command, a name the shell would
// split or expand in single quotes, which works pasted into a shell.
TEST(Decompile, TheHeadingsNamesAreSafeInTheTableAndInAShell)
{
    Scratch s;
    const std::string image = make_image(1024, "runs");
    const std::string chip = "x\n$\n0000 : 1\x01.bin";
    s.write(chip, image);
    const std::string table = "my 'table' & $HOME.dat";
    Result r = s.run({chip, table, "/D", "/S08", "/B"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = records(s.read(table));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "# Table of the chip image 'x?$?0000 : 1?.bin', a 2708 (1024 bytes), written by zorbel /D.");
    const std::string command = "#   zorbel 'my '\\''table'\\'' & $HOME.dat' 'my '\\''table'\\'' & $HOME.bin' /S08 /B";
    EXPECT_EQ(lines[2], command);
    // The command, pasted into a shell, compiles the table to the chip.
    s.write("command.sh", "\"$ZORBEL\"" + command.substr(command.find(" '")) + " > /dev/null\n");
    ASSERT_EQ(shell("cd '" + s.dir() + "' && ZORBEL='" + ZORBEL_PATH + "' sh command.sh"), 0);
    EXPECT_TRUE(s.read("my 'table' & $HOME.bin") == image);
}

// The heading's command never writes over the chip it came from, however
// its name was spelt, nor over a lane's chip.
TEST(Decompile, TheCommandBackSparesTheChip)
{
    Scratch s;
    s.write("dec.bin", std::string(1024, '\x01'));
    s.write("m0.bin", std::string(1024, '\x02'));
    s.write("m1.bin", std::string(1024, '\x03'));
    struct Case {
        std::vector<std::string> args;
        std::string command;
    } cases[] = {
        {{"./dec.bin", "dec.dat", "/D", "/S08", "/B"}, "#   zorbel dec.dat dec-back.bin /S08 /B"},
        {{s.dir() + "/dec.bin", "dec.dat", "/D", "/S08", "/B"}, "#   zorbel dec.dat dec-back.bin /S08 /B"},
        {{"./m#.bin", "m.dat", "/D", "/S08", "/B", "/LA"}, "#   zorbel m.dat m#-back.bin /S08 /B /LA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ASSERT_EQ(s.run(c.args).status, 0);
        const std::vector<std::string> lines = records(s.read(c.args[1]));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.command);
    }
}

TEST(Decompile, RefusedCombinationsAndChipFiles)
{
    Scratch s;
    s.write("chip.bin", std::string(1024, '\0'));
    for (const char *option : {"/A", "/C", "/L0", "/V", "-a", "/H"}) {
        SCOPED_TRACE(option);
        Result r = s.run({"chip.bin", "table.dat", "/D", "/B", "/S08", option});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - /D takes only /S, /B, /R, /F, /W, /LA, /P, /Q and /N\n" + aborted);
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

// /D /LA: the chips of two to eight lanes, named by '#'; everything is
// checked before the table is opened.
TEST(Decompile, TheChipsOfTheLanesAreCheckedBeforeTheTableIsOpened)
{
    Scratch s;
    s.write("c1.bin", std::string(1024, '\x01'));
    s.write("d0.bin", std::string(1024, '\x02'));
    s.write("e0.bin", std::string(1024, '\x03'));
    s.write("e1.bin", std::string(512, '\x04'));
    s.write("g0.bin", std::string(1024, '\x05'));
    s.write("g2.bin", std::string(1024, '\x06'));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"c#.bin", "table.dat", "/D", "/LA", "/B", "/S08"},
         " Error - /D /LA needs the chips of two or more lanes: 'c0.bin' and the next\n"},
        {{"d#.bin", "table.dat", "/D", "/la", "/B", "/S08"},
         " Error - /D /LA needs the chips of two or more lanes: 'd0.bin' and the next\n"},
        {{"e0.bin", "table.dat", "/D", "/LA", "/B", "/S08"},
         " Error - /LA needs a '#' in the file name for the lane number\n"},
        {{"e#.bin", "table.dat", "/LA", "/D", "/L1", "/B"}, " Error - /D takes only /S, /B, /R, /F, /W, /LA, /P, /Q and /N\n"},
        // Compiling, the lanes' files are named by the second name.
        {{"e0.bin", "table.dat", "/LA", "/B"}, " Error - /LA needs a '#' in the file name for the lane number\n"},
        {{"e#.bin", "table.dat", "-lA", "/D", "/L"}, " Invalid byte lane /L\n"},
        {{"e#.bin", "e1.bin", "/D", "/LA", "/B", "/S08"},
         "\nError !  - Input and output filenames are the same !!\n"},
        // Lanes 0 and 2 with no lane 1: a lane would be lost.
        {{"g#.bin", "table.dat", "/D", "/LA", "/B", "/S08"},
         " Error - 'g2.bin' is there, but not 'g1.bin': the lanes' chips must follow one another\n"},
        {{"e#.bin", "table.dat", "/D", "/LA", "/B", "/S08"},
         "\n Decompiling 'e#.bin'\n Error - 'e1.bin' holds 512 bytes, the PROM 1024\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + c.message + aborted);
        EXPECT_FALSE(s.exists("table.dat"));
    }
    EXPECT_EQ(s.read("e1.bin"), std::string(512, '\x04'));
}

}  // namespace
