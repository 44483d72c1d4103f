// PLA files read as the logic tools read them: what a cube's outputs say
// under each type, the tools' other spellings, white space before a
// directive, the directives that change nothing and those that would;
// checked against berkeley-abc's read_pla where it reads the file.
#include "harness.h"

#include <string>
#include <vector>

namespace {

// The bytes of a 2708 that a PLA of 10 inputs and 8 outputs gives in the
// Berkeley format when its type has no r (f or fd): an output is 1 where
// a cube with a 1 for it reaches the address, and 0 everywhere else, the
// OFF-set being the complement of the ON-set and the don't-care set.
// These cubes give no don't-cares: address 3 holds 81, address 4 holds 42,
// every address from 100 up holds 24, the others 00.
std::string decoder_image()
{
    std::string image(1024, '\0');
    image[3] = '\x81';
    image[4] = '\x42';
    for (size_t a = 0x100; a < 1024; a++)
        image[a] = '\x24';
    return image;
}

const char *const decoder_pla =
    "# as a logic tool writes it: no .type, which is fd\n"
    ".i 10\n.o 8\n.p 4\n"
    "0000000011 10000001\n"
    "0000000100 01000010\n"
    "1--------- 00100100\n"
    "01-------- 00100100\n"
    ".e\n";


bool have_abc()
{
    return shell("command -v berkeley-abc >/dev/null 2>&1") == 0;
}

// Whether berkeley-abc, reading a PLA file with options, finds it the
// function whose value at each point of its inputs is image (of inputs
// and outputs bits), or with flip the complement of its outputs.
bool abc_agrees(const Scratch &s, const std::string &pla, const std::string &options, const std::string &image,
                int inputs, int outputs, bool flip)
{
    std::string truth = ".i " + std::to_string(inputs) + "\n.o " + std::to_string(outputs) + "\n";
    for (size_t point = 0; point < image.size(); point++) {
        unsigned value = static_cast<unsigned char>(image[point]);
        if (flip)
            value ^= (1u << outputs) - 1;
        for (int bit = inputs - 1; bit >= 0; bit--)
            truth += (point >> bit & 1) ? '1' : '0';
        truth += ' ';
        for (int bit = outputs - 1; bit >= 0; bit--)
            truth += (value >> bit & 1) ? '1' : '0';
        truth += '\n';
    }
    s.write("truth.pla", truth + ".e\n");
    shell("cd '" + s.dir() + "' && berkeley-abc -c 'read_pla " + options + " " + pla +
          "; cec truth.pla' > abc.out 2>&1");
    return s.read("abc.out").find("Networks are equivalent") != std::string::npos;
}

}  // namespace

// /FFF is the fill of the cells no line assigns, the erased state an
// EPROM has. A PLA file of type fd says the value of every address of its
// inputs: where no cube gives a 1 the output is 0. The fill changes no bit
// of it; a zorbel that fills the 0s with 1s burns FF in every cell here.
TEST(PlaReading, TypeFdHoldsItsZerosWhateverTheFill)
{
    const std::string pla = decoder_pla;
    for (const char *fill : {"/F00", "/FFF", "/F5A"}) {
        SCOPED_TRACE(fill);
        Scratch s;
        s.write("dec.pla", pla);
        const Result r = s.run({"dec.pla", "dec.bin", "/S08", "/B", "/Q", fill});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(s.read("dec.bin") == decoder_image()) << r.out;
    }
}

// The PLA file that /D /P writes is of type f: compiled back with the fill
// a user gives every chip of an EPROM, /FFF, it must still give the chip
// it was read from, byte for byte.
TEST(PlaReading, TheFileOfDecompileComesBackWithTheFillOfAnErasedChip)
{
    Scratch s;
    s.write("traffic.dat", read_file(EXAMPLES_DIR "/traffic.dat"));
    ASSERT_EQ(s.run({"traffic.dat", "chip.bin", "/S08", "/B", "/Q"}).status, 0);
    const Result d = s.run({"chip.bin", "chip.pla", "/D", "/P", "/B", "/S08", "/Q"});
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    const Result r = s.run({"chip.pla", "back.bin", "/S08", "/B", "/FFF", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(s.read("back.bin") == s.read("chip.bin"));
}

// A PLA file may give .type before .i. Read as a table, its cube 1101 11
// is a first data line without a colon and the chip is burnt with 00 at
// address 13, where the file says 03, and status 0. It must be read as a
// PLA file, or refused.
TEST(PlaReading, AFileThatOpensWithTypeIsNotBurntAsATable)
{
    Scratch s;
    s.write("fr.pla", ".type fr\n.i 4\n.o 2\n1101 11\n.e\n");
    const Result r = s.run({"fr.pla", "fr.bin", "/S08", "/B", "/Q"});
    if (r.status == 0) {
        const std::string image = s.read("fr.bin");
        ASSERT_EQ(image.size(), 1024u);
        EXPECT_EQ(image[13], '\x03') << r.out;
    } else {
        EXPECT_FALSE(s.exists("fr.bin"));
    }
}

// Each spelling and type as the format has it: a 1 (or 4) is the ON-set;
// a 0 (or 3) the OFF-set under r, nothing otherwise; a - (or 2) the
// don't-care set under d, nothing otherwise: under f the bit is 0, under
// fr it is unsaid, so free; ~ says nothing. A free bit takes the fill.
// With the fill 00 the image is the ON-set, as read_pla reads it; with
// /FFF it is the ON-set and the don't-care set for fd (read_pla -d), and
// all but the OFF-set under r (the complement of read_pla -z).
TEST(PlaReading, SpellingsAndTypesReadAsTheLogicToolsReadThem)
{
    const std::string two = ".i 2\n.o 2\n";
    struct Case {
        const char *what;
        std::string file;
        const char *zeros;  // the bytes of the points 0 to 3 with /F00
        const char *ones;   // and with /FFF
        const char *abc;    // read_pla's option for /FFF's image, or nullptr where it does not read the file so
        bool flip;          // /FFF's image is the complement of what read_pla -z finds
    } cases[] = {
        {"type f: a - in an output is 0", two + ".type f\n00 1-\n01 -1\n.e\n", "\x02\x01\x00\x00",
         "\x02\x01\x00\x00", "", false},
        {"type fd: a - is free", two + ".type fd\n00 1-\n01 -1\n.e\n", "\x02\x01\x00\x00", "\x03\x03\x00\x00",
         "-d", false},
        {"no type: fd", two + "00 1-\n01 -1\n.e\n", "\x02\x01\x00\x00", "\x03\x03\x00\x00", "-d", false},
        {"type fr: a - is unsaid, so free", two + ".type fr\n00 1-\n01 -1\n.e\n", "\x02\x01\x00\x00",
         "\x03\x03\x03\x03", "-z", true},
        {"type fdr", two + ".type fdr\n00 1-\n01 -1\n.e\n", "\x02\x01\x00\x00", "\x03\x03\x03\x03", "-z",
         true},
        {"type fr: a 0 is the OFF-set", two + ".type fr\n00 10\n1- -0\n.e\n", "\x02\x00\x00\x00",
         "\x02\x03\x02\x02", "-z", true},
        {"type f: a 0 says nothing", two + ".type f\n0- 10\n-0 01\n.e\n", "\x03\x02\x01\x00",
         "\x03\x02\x01\x00", "", false},
        {"a ~ says nothing", two + ".type fr\n00 1~\n.e\n", "\x02\x00\x00\x00", "\x03\x03\x03\x03", "-z", true},
        {"2 for - in an input", two + ".type f\n2- 10\n.e\n", "\x02\x02\x02\x02", "\x02\x02\x02\x02", "", false},
        {"4 for 1 and 3 for 0 in an output", two + ".type fr\n00 43\n.e\n", "\x02\x00\x00\x00",
         "\x02\x03\x03\x03", nullptr, false},
        {"2 for - in an output", two + ".type fd\n00 12\n.e\n", "\x02\x00\x00\x00", "\x03\x00\x00\x00", nullptr,
         false},
        {"white space before a directive", "\t.i 2\n  .o 2\n .type f\n00 10\n.e\n", "\x02\x00\x00\x00",
         "\x02\x00\x00\x00", "", false},
        {"a tab before a comment and on a blank line before the first directive",
         "\t# made by a tool\n\t\n.i 2\n.o 2\n.type f\n00 10\n.e\n", "\x02\x00\x00\x00", "\x02\x00\x00\x00", "",
         false},
        {"a bar between the inputs and the outputs", two + "00|10\n11 |01\n.e\n", "\x02\x00\x00\x01",
         "\x02\x00\x00\x01", "", false},
        {"spaces in a plane", two + "0 0 1 0\n.e\n", "\x02\x00\x00\x00", "\x02\x00\x00\x00", nullptr, false},
        {"a .type after .i and .o, before the cubes", two + ".p 1\n.type fr\n00 1-\n.e\n", "\x02\x00\x00\x00",
         "\x03\x03\x03\x03", "-z", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("f.pla", c.file);
        for (const char *fill : {"/F00", "/FFF"}) {
            Result r = s.run({"f.pla", "f.bin", "/S08", "/B", "/Q", fill});
            ASSERT_EQ(r.status, 0) << r.out;
            // The two inputs reach 0000 to 0003; the rest holds the fill.
            EXPECT_EQ(r.out, "WARNING - 0004 to 03FF has not been assigned a value\n");
            const std::string image = s.read("f.bin");
            ASSERT_EQ(image.size(), 1024u);
            const bool ones = fill[2] == 'F';
            EXPECT_EQ(image.substr(0, 4), std::string(ones ? c.ones : c.zeros, 4)) << fill;
            EXPECT_EQ(image.substr(4), std::string(1020, ones ? '\xFF' : '\0')) << fill;
            if (c.abc && have_abc()) {
                EXPECT_TRUE(abc_agrees(s, "f.pla", ones ? c.abc : "", image.substr(0, 4), 2, 2, ones && c.flip))
                    << fill << "\n" << s.read("abc.out");
            }
        }
    }
}

// The directives of the format that do not change the function are
// skipped, each said once; those that would, and are not read, are
// refused, as is a .type after the first cube; a file that opens with any
// directive of the format is a PLA file, and with another line that
// begins with a "." a table.
TEST(PlaReading, DirectivesThatChangeNothingAreSkippedAndTheOthersRefused)
{
    Scratch s;
    s.write("f.pla", ".phase 11\n.i 2\n.o 2\n.pair 1 (0 1)\n.phase 10\n.label var=2 a b\n00 11\n.e\n");
    Result r = s.run({"f.pla", "f.bin", "/S08", "/B", "/Q", "/F00"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, " WARNING - PLA file 'f.pla' line 1: .phase does not change what is burnt and is skipped\n"
                     " WARNING - PLA file 'f.pla' line 4: .pair does not change what is burnt and is skipped\n"
                     " WARNING - PLA file 'f.pla' line 6: .label does not change what is burnt and is skipped\n"
                     "WARNING - 0004 to 03FF has not been assigned a value\n");
    EXPECT_EQ(s.read("f.bin").substr(0, 4), std::string("\x03\x00\x00\x00", 4));

    struct Case {
        std::string file;
        std::string reason;  // after " Error - PLA file 'f.pla' line "
    } cases[] = {
        {".mv 3 1 4\n", "1: .mv changes what the cubes mean, and zorbel does not read it"},
        {".i 2\n.o 1\n.symbolic 0 1 ; a b ;\n", "3: .symbolic changes what the cubes mean, and zorbel does not read it"},
        {".i 2\n.o 1\n.symbolic-output 0 ; a ;\n",
         "3: .symbolic-output changes what the cubes mean, and zorbel does not read it"},
        {".i 2\n.o 1\n.kiss\n", "3: .kiss changes what the cubes mean, and zorbel does not read it"},
        {".i 2\n.o 1\n00 1\n.type fr\n01 0\n.e\n", "4: .type comes after a cube"},
        {".i 2\n.o 1\n.type fr\n00 1\n.type f\n01 0\n.e\n", "5: .type comes after a cube"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        s.write("f.pla", c.file);
        s.write("f.bin", "old");
        r = s.run({"f.pla", "f.bin", "/S08", "/B"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + " Error - PLA file 'f.pla' line " + c.reason + "\n" + aborted);
        EXPECT_EQ(s.read("f.bin"), "old");
    }

    // A line that begins with a "." but no directive of the format is a
    // table's comment line (or, as .address and .data, a declaration).
    s.write("t.dat", ".title decoder\n.model 4\n0000 : 00000001\n");
    r = s.run({"t.dat", "t.bin", "/S08", "/B", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("PLA file"), std::string::npos) << r.out;
    EXPECT_EQ(s.read("t.bin")[0], '\x01');
}

// A dump of nothing but 0 is a PLA file of one cube that gives no output:
// the console counts that cube, as the file's .p does, and the file burns
// back to the dump.
TEST(PlaReading, TheCountOfADumpOfZerosIsTheFilesP)
{
    Scratch s;
    s.write("zeros.bin", std::string(1024, '\0'));
    Result r = s.run({"zeros.bin", "zeros.pla", "/D", "/P", "/B"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(s.read("zeros.pla").find("\r\n.p 1\r\n"), std::string::npos) << s.read("zeros.pla");
    EXPECT_EQ(r.out, banner + "\n Decompiling 'zeros.bin'\n\nPLA file written: 1 product terms\n");
    ASSERT_EQ(s.run({"zeros.pla", "back.bin", "/S08", "/B", "/FFF", "/Q"}).status, 0);
    EXPECT_EQ(s.read("back.bin"), s.read("zeros.bin"));
}
