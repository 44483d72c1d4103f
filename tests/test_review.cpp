// Faults found in review, each driven as a user meets it: a PLA file
// burnt with the fill an erased EPROM wants, a PLA file that opens with
// another directive than .i, an output named /dev/null in a run started
// without standard output, a console piped into a reader that stops
// early, and two options written as one without a "/" between them.
#include "harness.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string slurp(const std::string &name)
{
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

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

}  // namespace

// /FFF is the fill of the cells no line assigns, the erased state an
// EPROM has. A PLA file of type fd says the value of every address of its
// inputs: where no cube gives a 1 the output is 0. The fill changes no bit
// of it; a zorbel that fills the 0s with 1s burns FF in every cell here.
TEST(Review, APlaFileOfTypeFdHoldsItsZerosWhateverTheFill)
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
TEST(Review, APlaFileOfDecompileComesBackWithTheFillOfAnErasedChip)
{
    Scratch s;
    s.write("traffic.dat", slurp(EXAMPLES_DIR "/traffic.dat"));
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
TEST(Review, APlaFileThatOpensWithTypeIsNotBurntAsATable)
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

// A run started without standard output whose output is named /dev/null
// (a check of the table that keeps nothing) writes there and succeeds:
// only an image for standard output has nowhere to go. The /dev/null the
// program puts in place of the closed descriptor is not what the user
// named.
TEST(Review, AnOutputNamedDevNullIsWrittenWithStandardOutputClosed)
{
    Scratch s;
    s.write("traffic.dat", slurp(EXAMPLES_DIR "/traffic.dat"));
    ASSERT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' traffic.dat /dev/null /S08 /Q >&- 2> err; "
                    "echo $? > status; }"),
              0);
    EXPECT_EQ(s.read("status"), "0\n") << s.read("err");
}

// The console piped into a reader that takes its first bytes and goes:
// either the run ends by the signal with the old output as it was, as the
// manual says of SIGPIPE, or it succeeds with the new image. Not a run
// that reports its death by SIGPIPE after the image took its name.
TEST(Review, AConsoleReaderThatGoesAwayLeavesNoReplacedOutputBehindAFailure)
{
    Scratch s;
    s.write("banked.dat", slurp(EXAMPLES_DIR "/banked.dat"));
    s.write("out.hex", "OLD\n");
    ASSERT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' banked.dat out.hex /S512 2> err; "
                    "echo $? > status; } | head -c 10 > /dev/null"),
              0);
    const std::string status = s.read("status");
    if (status != "0\n") {
        EXPECT_TRUE(s.read("out.hex") == "OLD\n")
            << "status " << status << ", and out.hex holds " << s.read("out.hex").size() << " bytes";
    }
}

// /S08/B is refused as two options written as one, and so must be /QB
// and -S08-B: taken as /Q and /S08 alone they write Intel HEX into a file
// the user named and meant as a binary image, without a word.
TEST(Review, TwoOptionsWrittenAsOneWithoutASlashAreRefused)
{
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"/S08", "/QB"}, std::vector<std::string>{"-S08-B"}}) {
        SCOPED_TRACE(options.back());
        Scratch s;
        s.write("traffic.dat", slurp(EXAMPLES_DIR "/traffic.dat"));
        std::vector<std::string> args = {"traffic.dat", "rom.bin"};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = s.run(args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_FALSE(s.exists("rom.bin"));
    }
}
