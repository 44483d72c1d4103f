/* The image of a PLA file: each cube's outputs given to every address it
 * reaches, the cubes ORed together as a PLA does. A 1 puts an address in
 * an output's ON-set. Without r in the type, what no 1 gives is the
 * OFF-set, so a bit is 0 there whatever the fill, and a - of type fd
 * leaves it free; with r a 0 gives the OFF-set, an address in both sets
 * is an error, and what no cube gives is free too. A free bit takes the
 * fill's. The addresses the file's inputs reach are those whose bits
 * above them are 0, or what /H gives; the others are free, as above a
 * narrow table.
 *
 * The values are worked out over the space of the file's inputs in time
 * that grows with its points, not with cubes times points: the cubes of
 * one pattern are one, and the space is split a bit at a time, the bit
 * that most of the cubes at hand fix first, each cube going only to the
 * halves it reaches; a cube that covers the whole of a part is taken in
 * at once, as a value the whole part holds. */
#include "pla_image.h"
#include "digits.h"
#include "pla_file.h"
#include "way_out.h"

#include <algorithm>
#include <cstdio>

/* ---- the values of the inputs' space ------------------------------------------ */

/* What cubes give a point of the inputs' space, or a part of it. */
struct Point_value {
    uint64_t on = 0;          /* ON-set bits */
    uint64_t off = 0;         /* OFF-set bits, where the type has r */
    uint64_t dc = 0;          /* don't-care bits, where the type has d */
    unsigned long line = 0;   /* the first line to give an ON or OFF bit there, 0 for none */
};

static void Add_value(Point_value &to, const Point_value &value)
{
    to.on |= value.on;
    to.off |= value.off;
    to.dc |= value.dc;
    if (value.line != 0 && (to.line == 0 || value.line < to.line))
        to.line = value.line;
}

/* The cubes of one pattern of the inputs, their values together. */
struct Pattern_cubes {
    uint32_t care;            /* inputs fixed */
    uint32_t ones;            /* their values */
    Point_value value;
};

/* The values of every point of the inputs' space; off, dc and line only
 * where they are asked for. */
struct Space_values {
    uint32_t last = 0;                 /* the highest point: all inputs 1 */
    std::vector<uint64_t> on, off, dc;
    std::vector<unsigned long> line;
};

/* The work of spreading the cubes over the space: for each depth of the
 * split, the cubes at hand in the part being spread, and a table that
 * finds the cubes of one pattern among them. */
struct Spreading {
    int inputs;                                    /* of the file */
    Space_values &values;
    std::vector<std::vector<Pattern_cubes>> lists;
    std::vector<uint32_t> slots;  /* open addressing: a place in the list, or none */
    std::vector<Pattern_cubes> one_by_one; /* cubes small in the space, each added to its points at the end */
};

constexpr uint32_t no_slot = ~uint32_t{0};
constexpr size_t direct_cubes = 2;  /* cubes at hand that a part takes one by one */
constexpr int direct_inputs = 3;    /* free inputs of a part whose points take each cube at hand */

/* Whether a cube is better added to the points it reaches than halved
 * with the space of inputs inputs: a cube that fixes many of them reaches
 * few points, and halving the space shares little work among such cubes,
 * which rarely cover a part whole before it is small. */
static bool Small_in_space(uint32_t care, int inputs)
{
    return 4 * (Count_bits(care) + 1) >= inputs;
}

/* Set every point of a part of the space (the points whose fixed bits
 * are those of ones) to a value. */
static void Fill_part(Space_values &values, uint32_t fixed, uint32_t ones, const Point_value &value)
{
    const uint32_t last = values.last;
    for (uint32_t c = 0; c <= last;) {
        const uint32_t point = (ones & fixed) | (c & ~fixed);
        c = (c | fixed) + 1;
        values.on[point] = value.on;
        if (!values.off.empty())
            values.off[point] = value.off;
        if (!values.dc.empty())
            values.dc[point] = value.dc;
        if (!values.line.empty())
            values.line[point] = value.line;
    }
}

/* Add a cube's value to every point of a part it reaches. */
static void Add_to_part(Space_values &values, uint32_t fixed, uint32_t ones, const Point_value &value)
{
    const uint32_t last = values.last;
    for (uint32_t c = 0; c <= last;) {
        const uint32_t point = (ones & fixed) | (c & ~fixed);
        c = (c | fixed) + 1;
        values.on[point] |= value.on;
        if (!values.off.empty())
            values.off[point] |= value.off;
        if (!values.dc.empty())
            values.dc[point] |= value.dc;
        if (!values.line.empty() && value.line != 0 && (values.line[point] == 0 || value.line < values.line[point]))
            values.line[point] = value.line;
    }
}

/* The input that most of the cubes at hand fix; each fixes only inputs
 * the part leaves free. */
static uint32_t Bit_to_split(const std::vector<Pattern_cubes> &list)
{
    int fixing[32] = {};
    for (const Pattern_cubes &cube : list)
        for (uint64_t bits = cube.care; bits != 0; bits &= bits - 1)
            fixing[Lowest_bit(bits)]++;
    int best = 0;
    for (int bit = 1; bit < 32; bit++)
        if (fixing[bit] > fixing[best])
            best = bit;
    return uint32_t{1} << best;
}

/* Give every point of a part of the space its value: what the cubes that
 * cover the whole part give (inherited), and what the cubes at hand give,
 * each of them reaching only some of its points and fixing only inputs
 * the part leaves free. The part is halved on the input that most of
 * them fix; in each half the cubes that now cover it whole join what it
 * inherits, and those that now have one pattern on the inputs left are
 * one. */
static void Spread_part(Spreading &s, int depth, uint32_t fixed, uint32_t ones, const Point_value &inherited)
{
    const std::vector<Pattern_cubes> &list = s.lists[static_cast<size_t>(depth)];
    /* A part of few points, or of few cubes, is given its values at once:
     * halving it would cost more than the points. */
    const int free_inputs = s.inputs - Count_bits(fixed);
    if (list.size() <= direct_cubes || free_inputs <= direct_inputs) {
        Fill_part(s.values, fixed, ones, inherited);
        for (const Pattern_cubes &cube : list)
            Add_to_part(s.values, fixed | cube.care, ones | cube.ones, cube.value);
        return;
    }
    const uint32_t bit = Bit_to_split(list);
    std::vector<Pattern_cubes> &half = s.lists[static_cast<size_t>(depth) + 1];
    uint32_t room = 1;
    while (room < 2 * list.size())
        room *= 2;
    if (s.slots.size() < room)
        s.slots.resize(room);
    for (const uint32_t value : {uint32_t{0}, bit}) {
        half.clear();
        std::fill(s.slots.begin(), s.slots.begin() + room, no_slot);
        Point_value whole = inherited;
        for (const Pattern_cubes &cube : list) {
            if ((cube.care & bit) && (cube.ones & bit) != value)
                continue;
            const uint32_t care = cube.care & ~bit, cube_ones = cube.ones & ~bit;
            if (care == 0) {
                Add_value(whole, cube.value);
                continue;
            }
            uint32_t slot = (care * 0x9E3779B1u ^ cube_ones * 0x85EBCA77u) & (room - 1);
            while (s.slots[slot] != no_slot && (half[s.slots[slot]].care != care || half[s.slots[slot]].ones != cube_ones))
                slot = (slot + 1) & (room - 1);
            if (s.slots[slot] != no_slot) {
                Add_value(half[s.slots[slot]].value, cube.value);
                continue;
            }
            s.slots[slot] = static_cast<uint32_t>(half.size());
            half.push_back({care, cube_ones, cube.value});
        }
        Spread_part(s, depth + 1, fixed | bit, ones | value, whole);
    }
}

/* The values that the first count cubes of the file give every point of
 * its inputs' space. */
static void Spread_cubes(const Pla &pla, size_t count, Space_values &values)
{
    Spreading s{pla.inputs, values, std::vector<std::vector<Pattern_cubes>>(static_cast<size_t>(pla.inputs) + 2), {}, {}};
    std::vector<Pattern_cubes> &cubes = s.lists[0];
    Point_value whole;
    for (size_t i = 0; i < count; i++) {
        const Pla_line &cube = pla.cubes[i];
        const Point_value value{cube.outputs, cube.off, cube.dc, (cube.outputs | cube.off) != 0 ? cube.line : 0};
        if (cube.care == 0)
            Add_value(whole, value);
        else if ((cube.outputs | cube.off | cube.dc) != 0)
            cubes.push_back({cube.care, cube.ones & cube.care, value});
    }
    /* The cubes of one pattern are one: their values ORed, their first
     * line the first of them. */
    std::stable_sort(cubes.begin(), cubes.end(), [](const Pattern_cubes &a, const Pattern_cubes &b) {
        return a.care != b.care ? a.care < b.care : a.ones < b.ones;
    });
    size_t kept = 0;
    for (size_t i = 0; i < cubes.size(); i++) {
        if (kept > 0 && cubes[kept - 1].care == cubes[i].care && cubes[kept - 1].ones == cubes[i].ones)
            Add_value(cubes[kept - 1].value, cubes[i].value);
        else
            cubes[kept++] = cubes[i];
    }
    cubes.resize(kept);
    /* Those small in the space are added to their points one by one. */
    const auto small = std::stable_partition(cubes.begin(), cubes.end(), [&](const Pattern_cubes &cube) {
        return !Small_in_space(cube.care, pla.inputs);
    });
    s.one_by_one.assign(small, cubes.end());
    cubes.erase(small, cubes.end());
    Spread_part(s, 0, 0, 0, whole);
    for (const Pattern_cubes &cube : s.one_by_one)
        Add_to_part(values, cube.care, cube.ones, cube.value);
}

/* Make the space of the file's inputs, with what the file's type and the
 * image ask of it. */
static Space_values Make_space(const Pla &pla, bool lines)
{
    Space_values values;
    values.last = static_cast<uint32_t>(Low_bits(pla.inputs));
    const size_t points = size_t{values.last} + 1;
    values.on.assign(points, 0);
    if (pla.off_set)
        values.off.assign(points, 0);
    else
        values.dc.assign(points, 0);
    if (lines)
        values.line.assign(points, 0);
    return values;
}

/* Whether some point is in the ON-set and the OFF-set of a bit. */
static bool Sets_meet(const Space_values &values)
{
    for (uint32_t point = 0; point <= values.last; point++)
        if ((values.on[point] & values.off[point]) != 0)
            return true;
    return false;
}

/* ---- the image ------------------------------------------------------------------ */

/* The addresses the file's inputs reach: the bits above its inputs as /H
 * gives them, or 0. */
static void Reached_pattern(int inputs, uint32_t rom_size, const Copies &copies, uint32_t &data, uint32_t &mask)
{
    const uint32_t above = inputs >= 32 ? 0 : ~((uint32_t{1} << inputs) - 1);
    mask = above & rom_size;
    data = 0;
    if (copies.bits) {
        mask = (mask & ~copies.bits) | copies.fixed;
        data |= copies.data;
    }
}

/* An address that one cube puts in the ON-set of a bit and another in
 * its OFF-set: the error names both lines. It is found as the cubes are
 * read in turn: the first cube whose ON-set or OFF-set meets the other
 * set of the cubes before it, found by halving the count of cubes taken,
 * at the lowest address where they meet, and the first of the cubes
 * before it that gives that bit the other way there. */
NO_RETURN static void Refuse_both_sets(const std::string &name, const Pla &pla, const Image &image)
{
    size_t low = 1, high = pla.cubes.size();  /* the first high cubes meet; the first low - 1 do not */
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        Space_values values = Make_space(pla, false);
        Spread_cubes(pla, middle, values);
        if (Sets_meet(values))
            high = middle;
        else
            low = middle + 1;
    }
    const size_t later = low - 1;
    Space_values before = Make_space(pla, false);
    Spread_cubes(pla, later, before);
    const Pla_line &cube = pla.cubes[later];
    uint32_t point = 0;
    uint64_t both = 0;
    for (uint32_t c = 0; c <= before.last && both == 0;) {
        point = (cube.ones & cube.care) | (c & ~cube.care);
        c = (c | cube.care) + 1;
        both = (before.on[point] & cube.off) | (before.off[point] & cube.outputs);
    }
    const int bit = static_cast<int>(Lowest_bit(both));
    const bool on_here = (cube.outputs >> bit & 1) != 0;
    unsigned long earlier = 0;
    for (size_t i = 0; i < later && earlier == 0; i++) {
        const uint64_t set = on_here ? pla.cubes[i].off : pla.cubes[i].outputs;
        if ((set >> bit & 1) && (point & pla.cubes[i].care) == (pla.cubes[i].ones & pla.cubes[i].care))
            earlier = pla.cubes[i].line;
    }
    uint32_t data = 0, mask = 0;
    Reached_pattern(pla.inputs, image.rom_size, image.copies, data, mask);
    const uint32_t address = (data & mask) | point;
    Refuse_pla(name, cube.line, "address %4.4X is in the %s-set of D%d here and in its %s-set by line %lu",
               static_cast<unsigned>(address), on_here ? "ON" : "OFF", bit, on_here ? "OFF" : "ON", earlier);
}

/* Give every address the file's inputs reach its value: its ON-set bits,
 * and the fill's where a bit is free; the others stay free addresses, for
 * the fill and the warnings. */
static void Give_values(const Settings &settings, const Pla &pla, Image &image, const Space_values &values)
{
    const uint64_t fill = settings.fill > 0 ? static_cast<uint64_t>(settings.fill) * every_byte : 0;
    const uint64_t outputs = Low_bits(pla.outputs);
    uint32_t data = 0, mask = 0;
    Reached_pattern(pla.inputs, image.rom_size, image.copies, data, mask);
    for (uint32_t c = 0; c <= image.rom_size;) {
        const uint32_t address = (data & mask) | (c & ~mask);
        c = (c | mask) + 1;
        const uint32_t point = address & values.last;
        const uint64_t on = values.on[point];
        const uint64_t open = pla.off_set ? outputs & ~on & ~values.off[point] : values.dc[point] & ~on;
        image.cells[address] = on | (fill & open);
        image.assigned[address] = 1;
        image.free_bits[address / 64] &= ~(uint64_t{1} << (address % 64));
        image.free_count--;
        if (!image.line_of.empty())
            image.line_of[address] = static_cast<int64_t>(values.line[point]);
    }
}

/* Compile a PLA file, whose first line the table reader has read, into
 * the image. /A and /C, which speak of a table's lines and columns, are
 * refused. Ends the run on a file it cannot take. */
void Compile_pla(const Settings &settings, Table_reader &reader, Image &image)
{
    const char *name = settings.table_name.c_str();
    if (settings.format == Format::listing)
        Abort_with(" Error - '%s' is a PLA file: /A lists the lines of a table, not the cubes of a PLA file\n", name);
    if (settings.check)
        Abort_with(" Error - '%s' is a PLA file: /C checks the columns of a table, not a PLA file\n", name);
    const Pla pla = Read_pla_file(reader.text, settings.table_name,
                                  std::string(reader.pla_first, static_cast<size_t>(reader.pla_first_length)),
                                  static_cast<unsigned long>(reader.line_number), settings.rom_size);
    image.copies = Copies_of(settings, pla.inputs);
    Space_values values = Make_space(pla, !image.line_of.empty());
    Spread_cubes(pla, pla.cubes.size(), values);
    if (pla.off_set && Sets_meet(values))
        Refuse_both_sets(settings.table_name, pla, image);
    Give_values(settings, pla, image, values);
    image.data_field_widest = pla.outputs;
}
