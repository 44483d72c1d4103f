// The report of unassigned addresses: one warning a run of free
// addresses, at most ten, with the closing note at the limit.
#include "harness.h"

#include <set>

namespace {

// A table of one explicit line for every address of a PROM with the given
// number of address bits, but for the holes.
std::string table_without(int bits, const std::set<unsigned> &holes)
{
    std::string table;
    for (unsigned address = 0; address < (1u << bits); address++) {
        if (holes.count(address))
            continue;
        // The highest address bit comes first, so with 11 bits address 5 is written 00000000101.
        // Each line spells out its full address with no X, so a hole stays free and no other line
        // covers it.
        for (int bit = bits - 1; bit >= 0; bit--)
            table += (address >> bit & 1) ? '1' : '0';
        table += " : 1\n";
    }
    return table;
}

// Without a last address this gives the form for a single free address, otherwise the form for a
// run. The two differ in more than the range: only the single form has the word "address" and a
// space before the line feed, and the tests compare both exactly.
std::string warning(const char *first, const char *last = nullptr)
{
    if (!last)
        return std::string("WARNING - address ") + first + " has not been assigned a value \n";
    return std::string("WARNING - ") + first + " to " + last + " has not been assigned a value\n";
}

// Expected as soon as the tenth warning is out, even when no eleventh run follows.
const std::string closing_note =
    " 10 Warnings, limit exceeded - No more warnings displayed!\nCompilation continuing\n";

TEST(UnassignedReport, WarnsOfEachRunOfFreeAddresses)
{
    std::set<unsigned> run_10_to_1f;
    for (unsigned a = 0x10; a <= 0x1F; a++)
        run_10_to_1f.insert(a);
    std::set<unsigned> ten, twelve, nine;
    // The holes lie at 0001, 0005, 0009 and so on, with three assigned addresses between
    // neighbours, so each is a run of its own and costs one warning. Of the twelve, 0029 and 002D
    // are past the limit and must not be named.
    for (unsigned i = 0; i < 12; i++) {
        if (i < 9)
            nine.insert(i * 4 + 1);
        if (i < 10)
            ten.insert(i * 4 + 1);
        twelve.insert(i * 4 + 1);
    }
    std::string nine_warnings, ten_warnings;
    for (unsigned i = 0; i < 10; i++) {
        char first[8];
        std::snprintf(first, sizeof first, "%04X", i * 4 + 1);
        if (i < 9)
            nine_warnings += warning(first);
        ten_warnings += warning(first);
    }

    struct Case {
        const char *what;
        std::string table;
        const char *option;
        std::string warnings;
    } cases[] = {
        {"a fully assigned image", table_without(11, {}), "/S16", ""},
        {"a single hole", table_without(11, {5}), "/S16", warning("0005")},
        {"the first address", table_without(10, {0}), "/S08", warning("0000")},
        {"a run of holes", table_without(11, run_10_to_1f), "/S16", warning("0010", "001F")},
        {"a table narrower than its PROM", "XXXX : 1\n", "/S16", warning("0010", "07FF")},
        {"a lone free last address", table_without(11, {0x7FF}), "/S16", warning("07FF")},
        {"the last two addresses", table_without(10, {0x3FE, 0x3FF}), "/S08", warning("03FE", "03FF")},
        {"nine holes", table_without(10, nine), "/S08", nine_warnings},
        {"exactly ten holes", table_without(10, ten), "/S08", ten_warnings + closing_note},
        {"twelve holes", table_without(10, twelve), "/S08", ten_warnings + closing_note},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        s.write("in.dat", c.table);
        Result r = s.run({"in.dat", "out.hex", c.option});
        EXPECT_EQ(r.status, 0);
        // The output is compared as a prefix from the banner through the compiling line, so a
        // warning too many, too few or out of order fails the case.
        const std::string expected = banner + c.warnings + "\n Compiling output file 'out.hex'\n";
        EXPECT_EQ(r.out.substr(0, expected.size()), expected);
        EXPECT_NE(r.out.find("\nFile compilation completed!\n"), std::string::npos) << r.out;
    }
}

TEST(UnassignedReport, FreeAddressesAreWrittenAsZero)
{
    Scratch s;
    // The record's checksum is the two's complement of its byte sum: 100 - 1F = E1 in hex.
    s.write("in.dat", table_without(11, {5}));
    Result r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.status, 0);
    // 0000 to 000F hold 1 but for 0005; the sum 10 + 15 ones is 1F.
    EXPECT_NE(s.read("out.hex").find(":10000000" "0101010101" "00" "01010101010101010101" "E1\r\n"),
              std::string::npos);

    // The listing is complete as well, and the warning does not fail it.
    r = s.run({"in.dat", "out.lst", "/A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(warning("0005") + "\n Compiling output file 'out.lst'\n\nASCII File compiled\n"),
              std::string::npos)
        << r.out;
}

TEST(UnassignedReport, NotShownAfterAConversionWithErrors)
{
    Scratch s;
    // The repeated address 0000 is the error. The table also leaves addresses from 0001 on free,
    // so a report, if made, would have something to warn of.
    s.write("in.dat", "0000 : 1\n0000 : 1\n");
    Result r = s.run({"in.dat", "out.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    EXPECT_FALSE(s.exists("out.hex"));
}

}  // namespace
