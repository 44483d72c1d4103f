// /D /P at the exact minimum: dumps of functions whose fewest product
// terms are known by construction come back with exactly that many, as
// the cover and as each bit's equation; and the heading counts what the
// file holds. Every file is checked cell by cell, and by abc where it is
// installed (check_pla).
#include "harness.h"
#include "logic_checks.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The image of a function of the address, one byte an address.
std::string image_of(unsigned size, const std::function<unsigned(unsigned)> &value)
{
    std::string image(size, '\0');
    for (unsigned a = 0; a < size; a++)
        image[a] = static_cast<char>(value(a));
    return image;
}

// A cube over address bits: the bits fixed, their values, and the data
// bits it gives.
struct Block {
    unsigned care, ones, data;
};

// Blocks whose top four (or six) address bits are words of even weight:
// any two differ in two of those bits at least, so no product reaches
// into two of them and each block is a product of its own, the only one
// of its cells. Below those bits each fixes a few more.
std::vector<Block> separate_blocks(int address_bits, int top_bits, unsigned count)
{
    std::vector<Block> blocks;
    uint32_t state = 39;
    for (unsigned word = 0; blocks.size() < count && word < (1u << top_bits); word++) {
        if (__builtin_popcount(word) % 2 != 0)
            continue;
        state = state * 1103515245u + 12345u;
        const unsigned low = address_bits - top_bits;
        const unsigned low_care = (state >> 8) & ((1u << low) - 1) & 0x2D5;
        const unsigned low_ones = (state >> 18) & low_care;
        state = state * 1103515245u + 12345u;
        unsigned data = (state >> 16) & 0xFF;
        if (data == 0)
            data = 1;
        blocks.push_back(Block{(((1u << top_bits) - 1) << low) | low_care, word << low | low_ones, data});
    }
    return blocks;
}

unsigned value_of_blocks(const std::vector<Block> &blocks, unsigned address)
{
    unsigned value = 0;
    for (const Block &block : blocks)
        if ((address & block.care) == block.ones)
            value |= block.data;
    return value;
}

// The products of each bit's equation, and whether it is written as the
// complement, as the heading's counts give them: D0 first.
struct Counts {
    long cover = -1;
    std::vector<long> terms;
    std::vector<int> complement;  // 1 for /Dn, 0 for Dn, -1 for a constant
};

Counts read_counts(const std::string &text, int outputs)
{
    Counts counts;
    counts.terms.assign(static_cast<size_t>(outputs), -2);
    counts.complement.assign(static_cast<size_t>(outputs), -2);
    const std::string head = "# Product terms: ";
    const size_t at = text.find(head);
    if (at == std::string::npos)
        return counts;
    std::istringstream lines(text.substr(at));
    std::string line;
    std::getline(lines, line);
    counts.cover = std::stol(line.substr(head.size()));
    EXPECT_NE(line.find(" in the cover below; in each bit's equation:"), std::string::npos) << line;
    std::string list;
    while (std::getline(lines, line) && line.rfind("#   ", 0) == 0)
        list += line.substr(1) + ",";
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        std::istringstream words(item);
        std::string name, second, third;
        if (!(words >> name))
            continue;
        words >> second >> third;
        const bool inverted = name[0] == '/';
        const size_t bit = std::stoul(name.substr(inverted ? 2 : 1));
        if (bit >= counts.terms.size())
            continue;
        if (second == "=") {
            counts.complement[bit] = -1;
            counts.terms[bit] = third == "1" ? 1 : 0;
        } else {
            counts.complement[bit] = inverted;
            counts.terms[bit] = std::stol(second);
        }
    }
    return counts;
}

}  // namespace

// Functions of a known fewest product terms: blocks that no product can
// join (as many terms as blocks, each bit as many as its blocks); the
// parity of eight inputs, of 128 minterms that no two share a product, in
// two bits that share every one; a 3-to-8 decoder with active-low
// outputs, whose six single-literal products serve every output, each of
// which is one product as its complement; and one with active-high
// outputs, a product each.
TEST(LogicMinimum, FunctionsOfAKnownMinimumMeetIt)
{
    struct Case {
        const char *name;
        unsigned size;                 // of the image, for the PROM
        std::string prom;
        std::function<unsigned(unsigned)> value;
        size_t products;               // the fewest for the cover
        std::vector<long> per_bit;     // each bit's equation, D0 first
    };
    const std::vector<Block> small = separate_blocks(10, 4, 8), large = separate_blocks(16, 6, 32);
    auto bits_of = [](const std::vector<Block> &blocks) {
        std::vector<long> per_bit(8, 0);
        for (const Block &block : blocks)
            for (int bit = 0; bit < 8; bit++)
                per_bit[static_cast<size_t>(bit)] += block.data >> bit & 1;
        return per_bit;
    };
    auto parity = [](unsigned a) { return static_cast<unsigned>(__builtin_popcount(a & 0xFF) & 1); };
    const Case cases[] = {
        {"separate blocks, 2708", 1024, "/S08", [&](unsigned a) { return value_of_blocks(small, a); }, small.size(),
         bits_of(small)},
        {"separate blocks, 27512", 65536, "/S512", [&](unsigned a) { return value_of_blocks(large, a); },
         large.size(), bits_of(large)},
        {"parity of eight inputs", 1024, "/S08", [&](unsigned a) { return parity(a) * 3; }, 128,
         {128, 128, 0, 0, 0, 0, 0, 0}},
        {"active-low decoder", 1024, "/S08", [](unsigned a) { return 0xFFu & ~(1u << (a & 7)); }, 6,
         {1, 1, 1, 1, 1, 1, 1, 1}},
        {"active-high decoder", 1024, "/S08", [](unsigned a) { return 1u << (a & 7); }, 8,
         {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        const std::string image = image_of(c.size, c.value);
        s.write("chip.bin", image);
        Result r = s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", c.prom, "/Q"});
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<Equation> equations;
        const Pla pla = check_pla(s, "logic.pla", values_of({image}), c.size == 1024 ? 10 : 16, 8, &equations);
        EXPECT_EQ(pla.cubes.size(), c.products);
        const std::vector<size_t> terms = terms_of(equations);
        for (size_t bit = 0; bit < 8; bit++)
            EXPECT_EQ(static_cast<long>(terms[bit]), c.per_bit[bit]) << "D" << bit;
    }
}

// The heading counts the product terms of the cover, which the file's .p
// gives, and of each bit's equation as it stands below, in its polarity:
// "/D6 7", and a constant as "D7 = 1".
TEST(LogicMinimum, TheHeadingCountsTheProductTerms)
{
    struct Case {
        const char *table;
        std::vector<std::string> options;
    } cases[] = {
        {"banked", {"/S512"}},
        {"hex7seg", {"/S08"}},
        {"decoder", {"/S08"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Scratch s;
        std::vector<std::string> args{std::string(EXAMPLES_DIR) + "/" + c.table + ".dat", "chip.bin", "/B"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(s.run(args).status, 0);
        ASSERT_EQ(s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", c.options[0]}).status, 0);
        const std::string text = s.read("logic.pla");
        const Pla pla = read_pla(text);
        const std::vector<Equation> equations = read_equations(text, 8);
        const Counts counts = read_counts(text, 8);
        EXPECT_EQ(counts.cover, pla.count);
        // The counts come before the equations, in the heading.
        EXPECT_LT(text.find("# Product terms: "), text.find("# The equations of the data bits:"));
        const std::string image = s.read("chip.bin");
        for (size_t bit = 0; bit < 8; bit++) {
            SCOPED_TRACE("D" + std::to_string(bit));
            uint64_t ones = 0, zeros = 0;
            for (unsigned char byte : image)
                (byte >> bit & 1 ? ones : zeros)++;
            if (ones == 0 || zeros == 0) {
                EXPECT_EQ(counts.complement[bit], -1);
                EXPECT_EQ(counts.terms[bit], ones != 0 ? 1 : 0);
                continue;
            }
            EXPECT_EQ(counts.complement[bit], equations[bit].complement ? 1 : 0);
            EXPECT_EQ(counts.terms[bit], static_cast<long>(equations[bit].products.size()));
        }
    }
    // The banked decoder's, as the README gives them.
    Scratch s;
    ASSERT_EQ(s.run({std::string(EXAMPLES_DIR) + "/banked.dat", "chip.bin", "/B", "/S512"}).status, 0);
    ASSERT_EQ(s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", "/S512"}).status, 0);
    EXPECT_NE(s.read("logic.pla").find(crlf("# Product terms: 20 in the cover below; in each bit's equation:\n"
                                           "#   /D7 2, /D6 7, /D5 1, /D4 1, /D3 2, /D2 2, /D1 2, /D0 1\n")),
              std::string::npos)
        << s.read("logic.pla");
}

// On 2708 images of four inputs and three outputs the cover meets the
// fewest product terms of all three together, worked out here by a search
// through every set of products of the ON-sets: a product serves each
// output whose ON-set holds it.
TEST(LogicMinimum, SmallMultiOutputFunctionsMeetTheExactMinimum)
{
    // The fewest products that cover every cell of every output.
    auto fewest = [](const std::vector<unsigned> &truths) {
        struct Product {
            unsigned cells;    // of the sixteen
            unsigned outputs;  // whose ON-set holds them
        };
        std::vector<Product> products;
        for (unsigned care = 0; care < 16; care++)
            for (unsigned ones = care;; ones = (ones - 1) & care) {
                Product product{0, 0};
                for (unsigned cell = 0; cell < 16; cell++)
                    if ((cell & care) == ones)
                        product.cells |= 1u << cell;
                for (size_t j = 0; j < truths.size(); j++)
                    if ((product.cells & ~truths[j]) == 0)
                        product.outputs |= 1u << j;
                if (product.outputs != 0)
                    products.push_back(product);
                if (ones == 0)
                    break;
            }
        size_t best = 64;
        std::vector<unsigned> left(truths);
        std::function<void(size_t)> search = [&](size_t count) {
            size_t j = 0;
            while (j < left.size() && left[j] == 0)
                j++;
            if (j == left.size()) {
                best = std::min(best, count);
                return;
            }
            if (count + 1 >= best)
                return;
            const unsigned cell = static_cast<unsigned>(__builtin_ctz(left[j]));
            for (const Product &product : products) {
                if (!(product.outputs >> j & 1) || !(product.cells >> cell & 1))
                    continue;
                const std::vector<unsigned> saved = left;
                for (size_t k = 0; k < left.size(); k++)
                    if (product.outputs >> k & 1)
                        left[k] &= ~product.cells;
                search(count + 1);
                left = saved;
            }
        };
        search(0);
        return best;
    };
    uint32_t state = 1939;
    for (int round = 0; round < 6; round++) {
        std::vector<unsigned> truths(3);
        for (unsigned &truth : truths) {
            state = state * 1103515245u + 12345u;
            truth = state >> 8 & 0xFFFF;
        }
        const std::string image = image_of(1024, [&truths](unsigned a) {
            unsigned value = 0;
            for (size_t j = 0; j < truths.size(); j++)
                value |= (truths[j] >> (a & 15) & 1) << j;
            return value;
        });
        Scratch s;
        s.write("chip.bin", image);
        ASSERT_EQ(s.run({"chip.bin", "logic.pla", "/D", "/P", "/B", "/S08", "/Q"}).status, 0);
        const Pla pla = check_pla(s, "logic.pla", values_of({image}), 10, 8);
        EXPECT_EQ(pla.cubes.size(), fewest(truths)) << "round " << round;
    }
}
