// /D /P: a chip dump as a PLA file with the equations of its data bits.
// The PLA file is read here, its cubes evaluated at every address and
// compared with the dump; the equations are evaluated likewise; the file
// compiles back to the same bytes; berkeley-abc, where it is installed,
// finds it equivalent to the dump's truth table; and the counts of product
// terms are held against the field's standard heuristic minimiser's on the
// project's examples.
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A PLA file as this test reads it.
struct Pla {
    int inputs = -1, outputs = -1, count = -1;
    std::string type;
    std::vector<std::pair<std::string, std::string>> cubes;  // inputs, outputs
};

Pla read_pla(const std::string &text)
{
    Pla pla;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == ".i")
            pla.inputs = std::stoi(second);
        else if (first == ".o")
            pla.outputs = std::stoi(second);
        else if (first == ".p")
            pla.count = std::stoi(second);
        else if (first == ".type")
            pla.type = second;
        else if (first[0] != '.')
            pla.cubes.emplace_back(first, second);
    }
    return pla;
}

// The value the cubes of a type f PLA give an address: the OR of the
// outputs of the cubes that reach it.
uint64_t value_of(const Pla &pla, unsigned address)
{
    uint64_t value = 0;
    for (const auto &cube : pla.cubes) {
        bool reaches = true;
        for (int i = 0; i < pla.inputs && reaches; i++) {
            const char c = cube.first[static_cast<size_t>(i)];
            reaches = c == '-' || static_cast<unsigned>(c - '0') == (address >> (pla.inputs - 1 - i) & 1);
        }
        for (int j = 0; j < pla.outputs && reaches; j++)
            if (cube.second[static_cast<size_t>(j)] == '1')
                value |= uint64_t{1} << (pla.outputs - 1 - j);
    }
    return value;
}

// The equations of the heading: for each data bit, whether it is written
// as its complement, and its products, each a list of (address bit,
// value) literals; a constant as no product (0) or one empty one (1).
struct Equation {
    bool complement = false;
    std::vector<std::vector<std::pair<int, int>>> products;
};

std::vector<Equation> read_equations(const std::string &text, int outputs)
{
    std::vector<Equation> equations(static_cast<size_t>(outputs));
    std::istringstream lines(text);
    std::string line, joined;
    int bit = -1;
    auto finish = [&]() {
        if (bit < 0)
            return;
        Equation &equation = equations[static_cast<size_t>(bit)];
        std::istringstream terms(joined);
        std::string word;
        std::vector<std::pair<int, int>> product;
        bool any = false;
        while (terms >> word) {
            if (word == "+") {
                equation.products.push_back(product);
                product.clear();
            } else if (word == "1") {
                any = true;
            } else if (word == "0") {
                return;
            } else if (word != "*") {
                const bool inverted = word[0] == '/';
                product.emplace_back(std::stoi(word.substr(inverted ? 2 : 1)), inverted ? 0 : 1);
                any = true;
            }
        }
        if (any)
            equation.products.push_back(product);
        bit = -1;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("#    ", 0) == 0 && line.find(" + ") != std::string::npos && bit >= 0) {
            joined += " " + line.substr(1);
            continue;
        }
        finish();
        const size_t equals = line.find(" = ");
        if (line.rfind("# D", 0) == 0 || line.rfind("# /D", 0) == 0) {
            if (equals == std::string::npos)
                continue;
            const bool complement = line[2] == '/';
            bit = std::stoi(line.substr(complement ? 4 : 3, equals));
            equations[static_cast<size_t>(bit)].complement = complement;
            joined = line.substr(equals + 3);
        }
    }
    finish();
    return equations;
}

bool equation_value(const Equation &equation, unsigned address)
{
    bool value = false;
    for (const auto &product : equation.products) {
        bool all = true;
        for (const auto &literal : product)
            all &= static_cast<int>(address >> literal.first & 1) == literal.second;
        value |= all;
    }
    return value != equation.complement;
}

bool have_abc()
{
    return shell("command -v berkeley-abc >/dev/null 2>&1") == 0;
}

// The truth table of a dump as a PLA file: every address a cube.
std::string truth_pla(const std::vector<uint64_t> &values, int inputs, int outputs)
{
    std::string text = ".i " + std::to_string(inputs) + "\n.o " + std::to_string(outputs) + "\n.ilb";
    for (int bit = inputs - 1; bit >= 0; bit--)
        text += " A" + std::to_string(bit);
    text += "\n.ob";
    for (int bit = outputs - 1; bit >= 0; bit--)
        text += " D" + std::to_string(bit);
    text += "\n.type f\n";
    for (size_t a = 0; a < values.size(); a++) {
        for (int bit = inputs - 1; bit >= 0; bit--)
            text += (a >> bit & 1) ? '1' : '0';
        text += ' ';
        for (int bit = outputs - 1; bit >= 0; bit--)
            text += (values[a] >> bit & 1) ? '1' : '0';
        text += '\n';
    }
    return text + ".e\n";
}

// The values of the chips of the lanes, lane 0 the low byte.
std::vector<uint64_t> values_of(const std::vector<std::string> &chips)
{
    std::vector<uint64_t> values(chips[0].size(), 0);
    for (size_t lane = 0; lane < chips.size(); lane++)
        for (size_t a = 0; a < values.size(); a++)
            values[a] |= uint64_t{static_cast<unsigned char>(chips[lane][a])} << (8 * lane);
    return values;
}

// The products of each data bit's equation, D0 first: 0 for a constant 0.
std::vector<size_t> terms_of(const std::vector<Equation> &equations)
{
    std::vector<size_t> terms;
    for (const Equation &equation : equations)
        terms.push_back(equation.products.size());
    return terms;
}

// Everything this test knows to check of a PLA file written from a dump:
// its directives, its cubes and equations against the dump, and abc's
// verdict. Returns what it read.
Pla check_pla(const Scratch &s, const std::string &name, const std::vector<uint64_t> &values, int inputs,
              int outputs, std::vector<Equation> *equations_out = nullptr)
{
    const std::string text = s.read(name);
    const Pla pla = read_pla(text);
    EXPECT_EQ(pla.inputs, inputs);
    EXPECT_EQ(pla.outputs, outputs);
    EXPECT_EQ(pla.type, "f");
    EXPECT_EQ(pla.count, static_cast<int>(pla.cubes.size()));
    const std::vector<Equation> equations = read_equations(text, outputs);
    for (unsigned a = 0; a < values.size(); a++) {
        EXPECT_EQ(value_of(pla, a), values[a]) << name << " at address " << a;
        for (int bit = 0; bit < outputs; bit++)
            EXPECT_EQ(equation_value(equations[static_cast<size_t>(bit)], a), (values[a] >> bit & 1) != 0)
                << name << ": D" << bit << " at address " << a;
        if (::testing::Test::HasFailure())
            break;
    }
    // abc takes long over a truth table of 65,536 cubes: the evaluation
    // above serves there.
    if (have_abc() && inputs <= 12) {
        s.write("truth.pla", truth_pla(values, inputs, outputs));
        const int status = shell("cd '" + s.dir() + "' && berkeley-abc -c 'cec " + name + " truth.pla' > abc.out 2>&1");
        EXPECT_EQ(status, 0);
        EXPECT_NE(s.read("abc.out").find("Networks are equivalent"), std::string::npos) << s.read("abc.out");
    }
    if (equations_out)
        *equations_out = equations;
    return pla;
}

}  // namespace

// The project's examples: the PLA file gives the dump, its equations give
// each bit, it compiles back to the same bytes, and it has no more product
// terms than the field's standard heuristic minimiser finds for the same
// dump, as the cover's count and as each bit's own sum.
TEST(Logic, TheExamplesComeBackWithNoMoreTermsThanTheStandardMinimiser)
{
    struct Case {
        const char *table;
        std::vector<std::string> options;  // of the image
        size_t products;
        std::vector<size_t> per_bit;       // D7 first
    } cases[] = {
        {"traffic", {"/S08"}, 9, {3, 3, 1, 1, 1, 1, 1, 1}},
        {"decoder", {"/S08"}, 11, {1, 1, 1, 1, 10, 10, 5, 3}},
        {"hex7seg", {"/S08"}, 14, {0, 5, 5, 4, 6, 5, 5, 6}},
        {"microcode", {"/S08", "/L0"}, 11, {1, 1, 1, 1, 1, 1, 1, 6}},
        {"microcode", {"/S08", "/L1"}, 12, {1, 4, 3, 1, 3, 2, 2, 1}},
        {"banked", {"/S512"}, 20, {8, 10, 8, 8, 7, 11, 13, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.options.back());
        Scratch s;
        std::vector<std::string> args{std::string(EXAMPLES_DIR) + "/" + c.table + ".dat", "chip.bin", "/B"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(s.run(args).status, 0);
        const std::string chip = s.read("chip.bin");
        Result r = s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", c.options[0]});
        ASSERT_EQ(r.status, 0) << r.out;
        const int inputs = chip.size() == 1024 ? 10 : 16;
        std::vector<Equation> equations;
        const Pla pla = check_pla(s, "logic.pla", values_of({chip}), inputs, 8, &equations);
        EXPECT_LE(pla.cubes.size(), c.products);
        EXPECT_NE(r.out.find("\nPLA file written: " + std::to_string(pla.cubes.size()) + " product terms\n"),
                  std::string::npos)
            << r.out;
        const std::vector<size_t> terms = terms_of(equations);
        for (int bit = 0; bit < 8; bit++)
            EXPECT_LE(terms[static_cast<size_t>(bit)], c.per_bit[static_cast<size_t>(7 - bit)]) << "D" << bit;
        ASSERT_EQ(s.run({"logic.pla", "back.bin", "/B", c.options[0]}).status, 0);
        EXPECT_EQ(s.read("back.bin"), chip);
    }
}

// The heading is /D's, for a PLA file, with the equations after it; a
// bit that never changes is a constant, and a bit whose complement needs
// fewer products is written as its complement.
TEST(Logic, TheHeadingAndTheEquations)
{
    Scratch s;
    // D7 always 1, D6 always 0, D0 = A0 * A1 * A2 (whose complement needs
    // three products), D1 = A3.
    std::string image;
    for (unsigned a = 0; a < 1024; a++)
        image += static_cast<char>(0x80 | ((a & 7) == 7 ? 1 : 0) | (a & 8 ? 2 : 0));
    s.write("chip.bin", image);
    Result r = s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", "/S08"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = s.read("logic.pla");
    EXPECT_EQ(text.substr(0, 200).find(crlf("# Logic of the chip image 'chip.bin', a 2708 (1024 bytes), written by "
                                           "zorbel /D /P.\n# It compiles back to the same bytes:\n#   zorbel "
                                           "logic.pla logic.bin /S08 /B\n")),
              0u)
        << text;
    for (const char *line : {"# D7 = 1\n", "# D6 = 0\n", "# D1 = A3\n", "# D0 = A2 * A1 * A0\n",
                             "# Address bits the data depends on: A3..A0\n", "# Data bits always 1: D7\n"})
        EXPECT_NE(text.find(crlf(line)), std::string::npos) << line << text;
    check_pla(s, "logic.pla", values_of({image}), 10, 8);

    // Its complement: D0 is 1 but where A2, A1 and A0 are 1.
    for (char &c : image)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ 1);
    s.write("chip.bin", image);
    ASSERT_EQ(s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", "/S08"}).status, 0);
    EXPECT_NE(s.read("logic.pla").find(crlf("# /D0 = A2 * A1 * A0\n")), std::string::npos) << s.read("logic.pla");
    check_pla(s, "logic.pla", values_of({image}), 10, 8);
}

// Images of many kinds, one lane and the chips of every lane, HEX and
// binary: each PLA file gives its dump exactly and compiles back.
TEST(Logic, EveryDumpComesBackByteForByte)
{
    auto make = [](unsigned seed, int kind) {
        std::string image(1024, '\0');
        uint32_t state = seed;
        for (unsigned a = 0; a < 1024; a++) {
            state = state * 1103515245u + 12345u;
            const unsigned random = state >> 16 & 0xFF;
            const unsigned value = kind == 0   ? random
                                   : kind == 1 ? (a * 37 + (a >> 5)) & 0xFF
                                   : kind == 2 ? ((a & 0x21) == 0x21 ? 0xF0 : 0x0F) ^ (a >> 9)
                                               : (a % 3 == 0 ? random & 0x3C : 0);
            image[a] = static_cast<char>(value);
        }
        return image;
    };
    for (int kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kind);
        Scratch s;
        const std::string low = make(17u + static_cast<unsigned>(kind), kind), high = make(99u, (kind + 1) % 4);
        s.write("chip.bin", low);
        ASSERT_EQ(s.run({"chip.bin", "one.pla", "/D", "/P", "/B", "/S08", "/Q"}).status, 0);
        check_pla(s, "one.pla", values_of({low}), 10, 8);
        ASSERT_EQ(s.run({"one.pla", "back.bin", "/B", "/S08"}).status, 0);
        EXPECT_EQ(s.read("back.bin"), low);

        s.write("lane0.bin", low);
        s.write("lane1.bin", high);
        ASSERT_EQ(s.run({"lane#.bin", "wide.pla", "/D", "/P", "/B", "/S08", "/LA", "/Q"}).status, 0);
        check_pla(s, "wide.pla", values_of({low, high}), 10, 16);
        ASSERT_EQ(s.run({"wide.pla", "back#.bin", "/B", "/S08", "/LA"}).status, 0);
        EXPECT_EQ(s.read("back0.bin"), low);
        EXPECT_EQ(s.read("back1.bin"), high);
    }
}

// On a 2708 image of four inputs the equations meet the exact minimum
// sum of products, worked out here by trying every set of prime
// implicants, in the better polarity.
TEST(Logic, SmallFunctionsMeetTheExactMinimum)
{
    // The fewest products of a sum that gives exactly the ones of a
    // function of four inputs.
    auto exact = [](unsigned truth) {
        std::vector<std::pair<unsigned, unsigned>> implicants;  // care, ones
        for (unsigned care = 0; care < 16; care++)
            for (unsigned ones = care;; ones = (ones - 1) & care) {
                bool inside = true;
                for (unsigned cell = 0; cell < 16 && inside; cell++)
                    if ((cell & care) == ones)
                        inside = truth >> cell & 1;
                if (inside)
                    implicants.emplace_back(care, ones);
                if (ones == 0)
                    break;
            }
        if (truth == 0)
            return 0;
        size_t best = 16;
        // Breadth first: the smallest count of implicants that covers.
        for (size_t count = 1; count < best; count++) {
            std::vector<size_t> pick(count);
            std::function<bool(size_t, size_t, unsigned)> search = [&](size_t at, size_t from, unsigned covered) {
                if (at == count)
                    return covered == truth;
                for (size_t i = from; i < implicants.size(); i++) {
                    unsigned cells = 0;
                    for (unsigned cell = 0; cell < 16; cell++)
                        if ((cell & implicants[i].first) == implicants[i].second)
                            cells |= 1u << cell;
                    if (search(at + 1, i + 1, covered | cells))
                        return true;
                }
                return false;
            };
            if (search(0, 0, 0))
                return static_cast<int>(count);
        }
        return static_cast<int>(best);
    };
    uint32_t state = 2026;
    for (int round = 0; round < 4; round++) {
        std::string image(1024, '\0');
        std::vector<unsigned> truths(8, 0);
        for (int bit = 0; bit < 8; bit++) {
            state = state * 1103515245u + 12345u;
            truths[static_cast<size_t>(bit)] = state >> 8 & 0xFFFF;
        }
        for (unsigned a = 0; a < 1024; a++)
            for (int bit = 0; bit < 8; bit++)
                if (truths[static_cast<size_t>(bit)] >> (a & 15) & 1)
                    image[a] = static_cast<char>(image[a] | 1 << bit);
        Scratch s;
        s.write("chip.bin", image);
        ASSERT_EQ(s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", "/S08", "/Q"}).status, 0);
        std::vector<Equation> equations;
        check_pla(s, "logic.pla", values_of({image}), 10, 8, &equations);
        for (int bit = 0; bit < 8; bit++) {
            const unsigned truth = truths[static_cast<size_t>(bit)];
            const int fewest = std::min(exact(truth), exact(~truth & 0xFFFF));
            EXPECT_EQ(static_cast<int>(equations[static_cast<size_t>(bit)].products.size()), fewest)
                << "round " << round << " D" << bit << " truth " << truth;
        }
    }
}

TEST(Logic, PGoesWithDAndItsOptions)
{
    Scratch s;
    s.write("t.dat", "0000000000 : 1\n");
    ASSERT_EQ(s.run({"t.dat", "chip.hex", "/S08"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"t.dat", "t.hex", "/P"}, " Error - /P goes with /D only\n"},
        {{"chip.hex", "t.pla", "/D", "/P", "/F00"}, " Error - /D /P takes only /S, /B, /R, /W, /LA, /Q and /N\n"},
        {{"chip.hex", "t.pla", "/D", "/A"}, " Error - /D takes only /S, /B, /R, /F, /W, /LA, /P, /Q and /N\n"},
        {{"chip.hex", "/P"}, "\nError - '/P' reads as an option, not as the output file name\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + c.message + aborted);
    }
    Result r = s.run({"/?"});
    EXPECT_NE(r.out.find("         /D - writes filename2, a table that compiles to the chip image filename1\n"
                         "         /P - with /D, writes the equations and a PLA file in place of the table\n"),
              std::string::npos)
        << r.out;
}

// Through the board's wiring the PLA file is in the table's order, and it
// compiles back through the wiring to the chip.
TEST(Logic, ThroughTheWiring)
{
    Scratch s;
    s.write("board.wir", "address: 8 9 7 6 5 4 3 2 1 ~0\ndata: 0 1 2 3 4 5 6 7\n");
    const std::string table = std::string(EXAMPLES_DIR) + "/traffic.dat";
    ASSERT_EQ(s.run({table, "chip.bin", "/S08", "/B", "/Wboard.wir"}).status, 0);
    ASSERT_EQ(s.run({table, "plain.bin", "/S08", "/B"}).status, 0);
    Result r = s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", "/S08", "/Wboard.wir"});
    ASSERT_EQ(r.status, 0) << r.out;
    check_pla(s, "logic.pla", values_of({s.read("plain.bin")}), 10, 8);
    EXPECT_NE(s.read("logic.pla").find(crlf("#   zorbel logic.pla logic.bin /S08 /B /Wboard.wir\n")), std::string::npos)
        << s.read("logic.pla");
    ASSERT_EQ(s.run({"logic.pla", "back.bin", "/S08", "/B", "/Wboard.wir"}).status, 0);
    EXPECT_EQ(s.read("back.bin"), s.read("chip.bin"));
}
