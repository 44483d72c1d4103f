// /D /P: a chip dump as a PLA file with the equations of its data bits.
// The PLA file is read here, its cubes evaluated at every address and
// compared with the dump; the equations are evaluated likewise; the file
// compiles back to the same bytes; berkeley-abc, where it is installed,
// finds it equivalent to the dump's truth table; and the counts of product
// terms are held against the field's standard minimiser's, in its exact
// mode, on the project's examples.
#include "harness.h"
#include "logic_checks.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The project's examples: the PLA file gives the dump, its equations give
// each bit, it compiles back to the same bytes, and it has no more product
// terms than the field's standard minimiser finds for the same dump in its
// exact mode, the fewest there are, as the cover's count and as each bit's
// own sum (its count is of the bit; the equation is of the bit or of its
// complement, whichever needs fewer).
TEST(Logic, TheExamplesComeBackAtTheExactMinimum)
{
    struct Case {
        const char *table;
        std::vector<std::string> options;  // of the image
        size_t products;
        std::vector<size_t> per_bit;       // D7 first
    } cases[] = {
        {"traffic", {"/S08"}, 8, {3, 3, 1, 1, 1, 1, 1, 1}},
        {"decoder", {"/S08"}, 11, {1, 1, 1, 1, 10, 10, 5, 3}},
        {"hex7seg", {"/S08"}, 14, {0, 5, 5, 4, 5, 5, 5, 6}},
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
