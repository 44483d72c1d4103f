// What the tests of the logic view know of a PLA file /D /P wrote: its
// directives and cubes, the equations of its heading, each evaluated at
// every address; and the check of a file against the dump it came from,
// cell by cell and, where berkeley-abc is installed, by its cec.
#ifndef ZORBEL_TESTS_LOGIC_CHECKS_H
#define ZORBEL_TESTS_LOGIC_CHECKS_H

#include "harness.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A PLA file as these tests read it.
struct Pla {
    int inputs = -1, outputs = -1, count = -1;
    std::string type;
    std::vector<std::pair<std::string, std::string>> cubes;  // inputs, outputs
};

Pla read_pla(const std::string &text);

// The value the cubes of a type f PLA give an address: the OR of the
// outputs of the cubes that reach it.
uint64_t value_of(const Pla &pla, unsigned address);

// The equations of the heading: for each data bit, whether it is written
// as its complement, and its products, each a list of (address bit,
// value) literals; a constant as no product (0) or one empty one (1).
struct Equation {
    bool complement = false;
    std::vector<std::vector<std::pair<int, int>>> products;
};

std::vector<Equation> read_equations(const std::string &text, int outputs);
bool equation_value(const Equation &equation, unsigned address);

bool have_abc();

// The values of the chips of the lanes, lane 0 the low byte.
std::vector<uint64_t> values_of(const std::vector<std::string> &chips);

// The products of each data bit's equation, D0 first: 0 for a constant 0.
std::vector<size_t> terms_of(const std::vector<Equation> &equations);

// Everything these tests know to check of a PLA file written from a dump:
// its directives, its cubes and equations against the dump, and abc's
// verdict. Returns what it read.
Pla check_pla(const Scratch &s, const std::string &name, const std::vector<uint64_t> &values, int inputs,
              int outputs, std::vector<Equation> *equations_out = nullptr);

#endif
