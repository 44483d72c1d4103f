// PLA files burnt like tables: the cubes of a file in the Berkeley format
// that logic minimisers read, ORed together as a PLA does, give the image
// that the HEX file, the S-records and the binary image hold. Images are
// checked against an evaluation of the cubes worked out here.
#include "harness.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A cube as the file writes it: inputs and outputs, the first the highest
// bit.
struct Cube {
    std::string inputs;
    std::string outputs;
};

// The value a PLA of these cubes gives an address: an output is 1 where a
// cube with a 1 for it reaches the address. Without r in the type what no
// 1 gives is 0, but where a cube has a - for it the bit is free; with r a
// 0 gives 0 and what no cube gives is free. A free bit takes the fill's.
// An address whose bits above the file's inputs are not 0 is free as a
// whole: it holds the fill in every lane.
uint64_t pla_value(const std::vector<Cube> &cubes, unsigned address, bool off_set, unsigned fill)
{
    uint64_t on = 0, off = 0, dc = 0;
    size_t outputs = 0, inputs = 0;
    for (const Cube &cube : cubes) {
        inputs = cube.inputs.size();
        outputs = cube.outputs.size();
        bool reaches = (address >> inputs) == 0;
        for (size_t i = 0; i < inputs && reaches; i++) {
            const unsigned bit = address >> (inputs - 1 - i) & 1;
            reaches = cube.inputs[i] == '-' || static_cast<unsigned>(cube.inputs[i] - '0') == bit;
        }
        for (size_t j = 0; j < outputs && reaches; j++) {
            const uint64_t bit = uint64_t{1} << (outputs - 1 - j);
            if (cube.outputs[j] == '1')
                on |= bit;
            else if (cube.outputs[j] == '0' && off_set)
                off |= bit;
            else if (cube.outputs[j] == '-')
                dc |= bit;
        }
    }
    uint64_t fill_bits = 0;
    for (int lane = 0; lane < 8; lane++)
        fill_bits |= uint64_t{fill} << (8 * lane);
    if (address >> inputs)
        return fill_bits;
    const uint64_t all = outputs == 64 ? ~uint64_t{0} : (uint64_t{1} << outputs) - 1;
    const uint64_t open = off_set ? all & ~on & ~off : dc & ~on;
    return on | (fill_bits & open);
}

std::string pla_text(const std::string &type, int inputs, int outputs, const std::vector<Cube> &cubes)
{
    std::string text = "# made by hand\n\n.i " + std::to_string(inputs) + "\n.o " + std::to_string(outputs) + "\n";
    if (!type.empty())
        text += ".type " + type + "\n";
    text += ".p " + std::to_string(cubes.size()) + "\n";
    for (const Cube &cube : cubes)
        text += cube.inputs + " " + cube.outputs + "\n";
    return text + ".e\n";
}

// The bytes of a 2708 holding lane n of the PLA's values.
std::string lane_image(const std::vector<Cube> &cubes, bool off_set, unsigned fill, int lane)
{
    std::string image;
    for (unsigned a = 0; a < 1024; a++)
        image += static_cast<char>(pla_value(cubes, a, off_set, fill) >> (8 * lane) & 0xFF);
    return image;
}

const std::vector<Cube> decoder = {
    {"1-----", "10000001"}, {"01----", "01000011"}, {"001---", "00100100"}, {"0001--", "00010000"},
    {"00001-", "00001000"}, {"000001", "00000100"}, {"000000", "00000010"}, {"11-1-1", "00000001"},
};

}  // namespace

TEST(Pla, APlaFileIsBurntAsItsCubesGive)
{
    struct Case {
        const char *what;
        std::string type;
        std::vector<Cube> cubes;
        bool off_set;
        std::vector<std::string> options;
        unsigned fill;
    } cases[] = {
        {"type f, the default fill", "f", decoder, false, {}, 0},
        {"type f keeps its zeros whatever the fill", "f", decoder, false, {"/FFF"}, 0xFF},
        {"no type given: fd", "", decoder, false, {}, 0},
        {"outputs of - and ~ take the fill", "fd", {{"1-----", "1-~-0001"}, {"0-----", "~1-~1000"}}, false,
         {"/F0F"}, 0x0F},
        {"type fr: a 0 is the OFF-set, against the fill", "fr", {{"1-----", "10000000"}, {"0-----", "0-----11"}},
         true, {"/FA5"}, 0xA5},
        {"type fdr", "fdr", {{"------", "0000000-"}, {"-----1", "-------1"}}, true, {"/F01"}, 0x01},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("logic.pla", pla_text(c.type, 6, 8, c.cubes));
        for (const char *format : {"", "/B", "/R"}) {
            std::vector<std::string> args{"logic.pla", "out", "/S08"};
            if (*format)
                args.push_back(format);
            args.insert(args.end(), c.options.begin(), c.options.end());
            Result r = s.run(args);
            ASSERT_EQ(r.status, 0) << r.out;
            const std::string image = lane_image(c.cubes, c.off_set, c.fill, 0);
            std::string bytes = s.read("out");
            if (*format == '\0')
                bytes = hex_image(bytes);
            else if (std::string(format) == "/R" &&
                     shell("cd '" + s.dir() + "' && objcopy -I srec -O binary out out.bin") == 0)
                bytes = s.read("out.bin");
            EXPECT_EQ(bytes, image) << format;
            EXPECT_NE(r.out.find(checksum_line(image)), std::string::npos) << r.out;
            // Six inputs reach 0000 to 003F of the 2708, as a table six bits wide.
            EXPECT_NE(r.out.find("WARNING - 0040 to 03FF has not been assigned a value\n"), std::string::npos)
                << r.out;
        }
    }
}

// A PLA file is read back by /V and decompiled by /D as a table's image
// is; its outputs past eight bits are lanes.
TEST(Pla, VerifyDecompileAndLanesServeAPlaFile)
{
    Scratch s;
    s.write("logic.pla", pla_text("f", 6, 8, decoder));
    ASSERT_EQ(s.run({"logic.pla", "chip.hex", "/S08"}).status, 0);
    Result r = s.run({"logic.pla", "chip.hex", "/S08", "/V"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The six inputs reach 64 addresses; the others are free, as above a
    // narrow table, and compared only with /F.
    EXPECT_NE(r.out.find("Verify: all 64 compared addresses match"), std::string::npos) << r.out;
    r = s.run({"logic.pla", "chip.hex", "/S08", "/V", "/F00"});
    EXPECT_NE(r.out.find("Verify: all 1024 compared addresses match"), std::string::npos) << r.out;
    ASSERT_EQ(s.run({"chip.hex", "back.dat", "/S08", "/D"}).status, 0);
    ASSERT_EQ(s.run({"back.dat", "back.hex", "/S08"}).status, 0);
    EXPECT_EQ(s.read("back.hex"), s.read("chip.hex"));

    const std::vector<Cube> wide = {{"1---", "1010101001010101"}, {"-1--", "0000111111110000"}, {"--11", "1000000000000001"}};
    s.write("wide.pla", pla_text("f", 4, 16, wide));
    ASSERT_EQ(s.run({"wide.pla", "lane#.bin", "/S08", "/B", "/LA"}).status, 0);
    EXPECT_EQ(s.read("lane0.bin"), lane_image(wide, false, 0, 0));
    EXPECT_EQ(s.read("lane1.bin"), lane_image(wide, false, 0, 1));
    ASSERT_EQ(s.run({"wide.pla", "high.bin", "/S08", "/B", "/L1"}).status, 0);
    EXPECT_EQ(s.read("high.bin"), lane_image(wide, false, 0, 1));
}

// The address bits above the file's inputs take /H, as a narrow table's do.
TEST(Pla, TheBitsAboveItsInputsTakeH)
{
    Scratch s;
    s.write("small.pla", ".i 9\n.o 1\n1-------- 1\n.e\n");
    ASSERT_EQ(s.run({"small.pla", "copies.bin", "/S08", "/B", "/HX"}).status, 0);
    const std::string image = s.read("copies.bin");
    ASSERT_EQ(image.size(), 1024u);
    for (unsigned a = 0; a < 1024; a++)
        ASSERT_EQ(image[a], (a & 0x100) ? 1 : 0) << "at " << a;
    Result r = s.run({"small.pla", "copies.bin", "/S08", "/B", "/H01"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error - /H gives 2 address bits, and the PROM has 1 above the table's 9\n"),
              std::string::npos)
        << r.out;
}

TEST(Pla, AFaultNamesTheFileAndTheLine)
{
    const std::string head = "# a PLA file\n.i 4\n.o 2\n";  // .i on line 2
    struct Case {
        const char *what;
        std::string file;
        std::string reason;  // after " Error - PLA file 'f.pla' line "
    } cases[] = {
        {"a cube of the wrong length", head + "1-- 10\n", "4: the cube has 5 characters, and .i and .o give 6"},
        {"a cube too long", head + "1--- 101\n", "4: the cube has 7 characters, and .i and .o give 6"},
        {"an input not allowed", head + "1-x- 10\n", "4: 'x' is not an input of a cube (0, 1, - or 2)"},
        {"an output not allowed", head + "1--- 1x\n", "4: 'x' is not an output of a cube (0, 1, -, ~, 2, 3 or 4)"},
        {".i wider than the PROM", ".i 11\n.o 1\n", "1: .i 11 is wider than the 2708's 10 address bits"},
        {".p against the count", head + ".p 3\n1--- 10\n0--- 01\n.e\n", "4: .p gives 3 cubes, and the file holds 2"},
        {"a directive it does not know", head + ".model top\n", "4: '.model' is not a directive of a PLA file"},
        {".o of none", ".i 4\n.o 0\n", "2: .o 0: a PLA file gives 1 to 64 outputs"},
        {".o of 65", ".i 4\n.o 65\n", "2: .o 65: a PLA file gives 1 to 64 outputs"},
        {"a type it does not take", head + ".type fx\n", "4: .type fx: the types taken are f, fd, fr and fdr"},
        {"a cube before .o", ".i 4\n1--- 1\n", "2: a cube comes before .i and .o"},
        {".ilb naming too few", head + ".ilb A3 A2 A1\n", "4: .ilb names 3, and .i gives 4"},
        {".i without a number", ".i four\n", "1: .i takes a number"},
        {"no .o at all", ".i 4\n", "1: the file gives no .o"},
        {"one cube in the ON-set and another in the OFF-set", head + ".type fr\n1--- 10\n-1-- 01\n",
         "6: address 000C is in the ON-set of D0 here and in its OFF-set by line 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("f.pla", c.file);
        s.write("out.hex", "old");
        Result r = s.run({"f.pla", "out.hex", "/S08"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - PLA file 'f.pla' line " + c.reason + "\n" + aborted);
        EXPECT_EQ(s.read("out.hex"), "old") << "nothing is written";
    }
}

// /A lists a table's lines and /C checks a table's columns: a PLA file has
// neither.
TEST(Pla, ListingAndCheckAreRefused)
{
    Scratch s;
    s.write("f.pla", ".i 4\n.o 2\n1--- 10\n.e\n");
    Result r = s.run({"f.pla", "out.lst", "/S08", "/A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error - 'f.pla' is a PLA file: /A lists the lines of a table, not the cubes of a "
                              "PLA file\n" + aborted);
    r = s.run({"f.pla", "out.hex", "/S08", "/C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              banner + " Error - 'f.pla' is a PLA file: /C checks the columns of a table, not a PLA file\n" + aborted);
}

// Only the first line that is neither empty nor a "#" comment makes a PLA
// file: a table whose comment lines start with ".i" later is a table.
TEST(Pla, OnlyTheFirstLineOfContentMakesAPlaFile)
{
    Scratch s;
    s.write("t.dat", "# notes\n\n0000000000 : 1\n.i 4\nXXXXXXXXX1 : 0\nEEEEEEEEEE : 1\n");
    Result r = s.run({"t.dat", "t.bin", "/S08", "/B"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string image = s.read("t.bin");
    EXPECT_EQ(image[0], 1);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], 1);
    // A line of spaces is a data line, not an empty one.
    s.write("spaces.dat", "  \n.i 4\n");
    r = s.run({"spaces.dat", "s.bin", "/S08", "/B"});
    EXPECT_EQ(r.out.find("PLA file"), std::string::npos) << r.out;
}
