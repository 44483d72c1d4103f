// /N: the declarations of a table name the bits of what /D and /D /P
// write. The equations and the PLA file of the banked decoder speak of its
// selects and inputs, each equation evaluated here at every address
// against the chip; the cover is the one /D /P writes without /N, as
// berkeley-abc finds where it is installed; /D's table holds the
// declarations and compiles back; and what /N cannot take is refused
// before any output.
#include "harness.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace {

std::string example(const char *name)
{
    return std::string(EXAMPLES_DIR) + "/" + name;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> words_of(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The equations of a logic view: each head ("/ROM") and its products,
// each a list of literals ("A15", "/ROMEN_"); a constant as "0" or "1".
std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> equations_of(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> joined;
    bool in_equations = false;
    for (const std::string &line : lines_of(text)) {
        if (line == "# The equations of the data bits:") {
            in_equations = true;
        } else if (in_equations && line.rfind("# ", 0) == 0) {
            const size_t plus = line.find_first_not_of(' ', 1);
            if (line.compare(plus, 2, "+ ") == 0) {
                joined.back().second += " + " + line.substr(plus + 2);
            } else {
                const size_t equals = line.find(" = ");
                joined.emplace_back(line.substr(2, equals - 2), line.substr(equals + 3));
            }
        } else if (in_equations) {
            break;
        }
    }
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> equations;
    for (const auto &equation : joined) {
        std::vector<std::vector<std::string>> products;
        std::string sum = equation.second + " + ";
        for (size_t at = 0, end; (end = sum.find(" + ", at)) != std::string::npos; at = end + 3) {
            std::vector<std::string> literals;
            for (const std::string &word : words_of(sum.substr(at, end - at)))
                if (word != "*")
                    literals.push_back(word);
            products.push_back(literals);
        }
        equations.emplace_back(equation.first, products);
    }
    return equations;
}

// The value of the line a directive of a PLA file opens, such as ".ilb".
std::string directive(const std::string &pla, const std::string &name)
{
    for (const std::string &line : lines_of(pla))
        if (line.rfind(name + " ", 0) == 0)
            return line.substr(name.size() + 1);
    return "";
}

const char *const banked_inputs = "A15 A14 A13 A12 BANK[1] BANK[0] ROMEN_ IOEN_ RW_ VIDEO_ BOOT_ EXP_ A11 A10 RFSH_ PHI2";
const char *const banked_outputs = "/ROM /RAM0 /RAM1 /RAM2 /VIDRAM /IO /EXP /WAIT";

TEST(BitNames, TheBankedDecodersEquationsSpeakOfItsSelectsAtTheirActiveLevel)
{
    Scratch s;
    ASSERT_EQ(s.run({example("banked.dat"), "banked.bin", "/S512", "/B", "/Q"}).status, 0);
    const std::string chip = s.read("banked.bin");
    ASSERT_EQ(chip.size(), 65536u);
    Result r = s.run({"banked.bin", "named.pla", "/D", "/P", "/B", "/S512", "/N" + example("banked-ranges.dat")});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string pla = s.read("named.pla");
    EXPECT_EQ(directive(pla, ".ilb"), banked_inputs);
    EXPECT_EQ(directive(pla, ".ob"), banked_outputs);

    // Each select's equation, in the order of the outputs, gives the
    // condition under which it is low.
    std::map<std::string, int> bit_of;
    const std::vector<std::string> inputs = words_of(banked_inputs), outputs = words_of(banked_outputs);
    for (size_t i = 0; i < inputs.size(); i++)
        bit_of[inputs[i]] = 15 - static_cast<int>(i);
    const auto equations = equations_of(pla);
    ASSERT_EQ(equations.size(), outputs.size());
    for (size_t e = 0; e < equations.size(); e++) {
        SCOPED_TRACE(equations[e].first);
        EXPECT_EQ(equations[e].first, outputs[e]);
        const int data_bit = 7 - static_cast<int>(e);
        for (unsigned address = 0; address < 65536; address++) {
            bool any = false;
            for (const auto &product : equations[e].second) {
                bool all = true;
                for (const std::string &literal : product) {
                    const bool low = literal[0] == '/';
                    const auto found = bit_of.find(literal.substr(low ? 1 : 0));
                    ASSERT_NE(found, bit_of.end()) << literal << " is not a name of the declarations";
                    all &= ((address >> found->second & 1) != 0) != low;
                }
                any |= all;
            }
            const bool pin_low = !(static_cast<unsigned char>(chip[address]) >> data_bit & 1);
            ASSERT_EQ(any, pin_low) << "at address " << address;
        }
    }

    // The cover is the one written without /N, the names apart; and it
    // compiles back to the chip.
    r = s.run({"banked.bin", "plain.pla", "/D", "/P", "/B", "/S512", "/Q"});
    ASSERT_EQ(r.status, 0);
    const std::string plain = s.read("plain.pla");
    std::string cover = plain.substr(plain.find(".i "));
    const std::string ilb = ".ilb " + directive(plain, ".ilb"), ob = ".ob " + directive(plain, ".ob");
    cover.replace(cover.find(ilb), ilb.size(), std::string(".ilb ") + banked_inputs);
    cover.replace(cover.find(ob), ob.size(), std::string(".ob ") + banked_outputs);
    EXPECT_EQ(pla.substr(pla.find(".i ")), cover);
    ASSERT_EQ(s.run({"named.pla", "back.bin", "/S512", "/B", "/Q"}).status, 0);
    EXPECT_EQ(s.read("back.bin"), chip);
    if (shell("command -v berkeley-abc >/dev/null 2>&1") == 0) {
        std::string renamed = pla;
        renamed.replace(renamed.find(banked_inputs), std::string(banked_inputs).size(), directive(plain, ".ilb"));
        renamed.replace(renamed.find(banked_outputs), std::string(banked_outputs).size(), directive(plain, ".ob"));
        s.write("renamed.pla", renamed);
        ASSERT_EQ(shell("cd '" + s.dir() + "' && berkeley-abc -c 'read_pla named.pla; print_stats' > stats.out 2>&1 && "
                        "berkeley-abc -c 'cec renamed.pla plain.pla' > cec.out 2>&1"),
                  0);
        EXPECT_NE(s.read("stats.out").find("i/o =   16/    8"), std::string::npos) << s.read("stats.out");
        EXPECT_NE(s.read("cec.out").find("Networks are equivalent"), std::string::npos) << s.read("cec.out");
    }
}

// /D writes the declarations above its data lines and names the bits in
// its heading; the table compiles back, with /C too.
TEST(BitNames, DWritesTheDeclarationsAndItsTableCompilesBack)
{
    Scratch s;
    ASSERT_EQ(s.run({example("banked.dat"), "banked.bin", "/S512", "/B", "/Q"}).status, 0);
    const std::string names = example("banked-ranges.dat");
    Result r = s.run({"banked.bin", "table.dat", "/D", "/B", "/S512", "/N" + names});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = lines_of(s.read("table.dat"));
    const auto at = std::find(lines.begin(), lines.end(),
                              ".address A15..A12 BANK[2] ROMEN_ IOEN_ RW_ VIDEO_ BOOT_ EXP_ A11..A10 RFSH_ PHI2");
    ASSERT_NE(at, lines.end()) << s.read("table.dat");
    EXPECT_EQ(*(at - 1), "# The names of the bits, as '" + names + "' declares them:");
    EXPECT_EQ(*(at + 1), std::string(".data ") + banked_outputs);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# /RAM1 /RAM2 depend on A15 A14 BANK[1] BANK[0] VIDEO_ BOOT_ "
                                                    "RFSH_ PHI2"),
              lines.end());
    for (const std::string &line : lines)
        EXPECT_TRUE(line.find(" depend") == std::string::npos || line.find("D7") == std::string::npos) << line;
    for (const bool check : {false, true}) {
        std::vector<std::string> args{"table.dat", "back.bin", "/S512", "/B", "/Q"};
        if (check)
            args.push_back("/C");
        r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(s.read("back.bin"), s.read("banked.bin"));
    }

    // The two lanes of the microcode by the names of its control lines.
    ASSERT_EQ(s.run({example("microcode.dat"), "m#.bin", "/S08", "/B", "/LA", "/Q"}).status, 0);
    r = s.run({"m#.bin", "m.dat", "/D", "/LA", "/B", "/S08", "/N" + example("microcode-names.dat"), "/Q"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> micro = lines_of(s.read("m.dat"));
    EXPECT_NE(std::find(micro.begin(), micro.end(), ".data HLT MI RO II IO AI AO EO SU BI OI CE CO J RI NX"),
              micro.end());
    EXPECT_NE(std::find(micro.begin(), micro.end(), "# CE CO depend on STEP[2]..STEP[0]"), micro.end());
    r = s.run({"m.dat", "back#.bin", "/S08", "/B", "/LA", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("back0.bin"), s.read("m0.bin"));
    EXPECT_EQ(s.read("back1.bin"), s.read("m1.bin"));
}

// Names for fewer bits than the chip has: the bits above keep the names
// they have without /N; active-high names are written at their high
// level.
TEST(BitNames, TheBitsAboveTheNamedOnesKeepTheirNames)
{
    Scratch s;
    ASSERT_EQ(s.run({example("microcode.dat"), "high.bin", "/S08", "/B", "/L1", "/Q"}).status, 0);
    s.write("names.dat", "# the high byte\n.address OP[3] STEP[3]\n.data HLT MI RO II IO AI AO EO\n0x0 : 0x0\n");
    Result r = s.run({"high.bin", "high.pla", "/D", "/P", "/B", "/S08", "/Nnames.dat", "/Q"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string pla = s.read("high.pla");
    EXPECT_EQ(directive(pla, ".ilb"), "A9 A8 A7 A6 OP[2] OP[1] OP[0] STEP[2] STEP[1] STEP[0]");
    EXPECT_EQ(directive(pla, ".ob"), "HLT MI RO II IO AI AO EO");
    const auto equations = equations_of(pla);
    ASSERT_EQ(equations.size(), 8u);
    EXPECT_EQ(equations[0].first, "HLT");
    EXPECT_EQ(equations[6].first, "AO");
    r = s.run({"high.bin", "high.dat", "/D", "/B", "/S08", "/Nnames.dat", "/Q"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = lines_of(s.read("high.dat"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), ".address A9..A6 OP[3] STEP[3]"), lines.end());
    r = s.run({"high.dat", "back.bin", "/S08", "/B", "/Q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("back.bin"), s.read("high.bin"));
}

// A bit the table does not name is written in the polarity with fewer
// products, as without /N: D4, high but where A3..A0 are all 1, is
// /D4 = A3 * A2 * A1 * A0, one product where D4 takes four.
TEST(BitNames, ABitAboveTheNamedOnesKeepsThePolarityWithFewerProducts)
{
    Scratch s;
    std::string chip;
    for (unsigned address = 0; address < 1024; address++)
        chip += (address & 0xF) == 0xF ? '\x01' : '\x10';
    s.write("chip.bin", chip);
    s.write("names.dat", ".data Q[4]\n");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "with /N" : "without /N");
        std::vector<std::string> args{"chip.bin", "out.pla", "/D", "/P", "/B", "/S08", "/Q"};
        if (named)
            args.push_back("/Nnames.dat");
        Result r = s.run(args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> lines = lines_of(s.read("out.pla"));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "# /D4 = A3 * A2 * A1 * A0"), lines.end())
            << s.read("out.pla");
        const std::string low_bit = named ? "# Q[0] = A3 * A2 * A1 * A0" : "# D0 = A3 * A2 * A1 * A0";
        EXPECT_NE(std::find(lines.begin(), lines.end(), low_bit), lines.end()) << s.read("out.pla");
    }
}

TEST(BitNames, WhatNCannotTakeIsRefusedBeforeAnyOutput)
{
    struct Case {
        std::string names;                 // the table /N names, "" for none written
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"", {"/N"}, " Error - /N needs the name of a table file, as in /Nbanked.dat\n"},
        {"0000 : 1\n", {"/Nnames.dat"}, " Error - 'names.dat' holds no declarations: /N takes the .address and .data "
                                        "lines at the top of a table\n"},
        {".address A[11]\n", {"/Nnames.dat"}, " Error - /N names 11 address bits, and the PROM has 10\n"},
        {".data D[16]\n", {"/Nnames.dat"}, " Error - /N names 16 data bits, and the chip's values have 8\n"},
        {".address A[8] A9\n", {"/Nnames.dat"},
         " Error - /N: the table names 9 address bits, one of them 'A9', the name of bit 9 above them\n"},
        {"# names\n.data MI MI\n", {"/Nnames.dat"}, " Error - declaration at line #2: 'MI' is given twice\n.data MI MI\n"},
    };
    for (const Case &c : cases) {
        for (const bool logic : {false, true}) {
            SCOPED_TRACE(c.message);
            Scratch s;
            s.write("chip.bin", std::string(1024, '\x5A'));
            if (!c.names.empty())
                s.write("names.dat", c.names);
            std::vector<std::string> args{"chip.bin", "out.txt", "/D", "/B", "/S08"};
            if (logic)
                args.push_back("/P");
            args.insert(args.end(), c.options.begin(), c.options.end());
            Result r = s.run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find(c.message + aborted), std::string::npos) << r.out;
            EXPECT_FALSE(s.exists("out.txt"));
        }
    }
    Scratch s;
    s.write("names.dat", ".address A[4]\n");
    s.write("t.dat", "0000 : 1\n");
    Result r = s.run({"t.dat", "t.hex", "/Nnames.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error - /N goes with /D only\n" + aborted);
}

}  // namespace
