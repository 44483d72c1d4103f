// The checks of a PLA file written by /D /P, shared by the tests of the
// logic view.
#include "logic_checks.h"

#include <sstream>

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

namespace {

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

}  // namespace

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
              int outputs, std::vector<Equation> *equations_out)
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
