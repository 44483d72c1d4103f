/* The problem a minimisation works on, and what every step shares: its
 * shape, the count of its work, the tests of a cube against its ON-sets,
 * and the cost and the order of covers. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

constexpr uint64_t progress_interval = uint64_t{1} << 24; /* steps between two calls of progress */

void Count_work(Work_counter &counter, uint64_t steps)
{
    Minimiser_work &work = *counter.work;
    work.done += steps;
    if (work.progress && work.done >= counter.next_progress) {
        counter.next_progress = work.done + progress_interval;
        work.progress(work.done, work.budget, work.context);
    }
}

void Set_shape(Problem &p, int inputs, int outputs)
{
    p.inputs = inputs;
    p.outputs = outputs;
    p.words = inputs <= 6 ? 1 : uint32_t{1} << (inputs - 6);
    p.all_inputs = (uint32_t{1} << inputs) - 1;
    p.high_inputs = p.all_inputs & ~uint32_t{63};
    p.valid = inputs >= 6 ? ~uint64_t{0} : (uint64_t{1} << (1u << inputs)) - 1;
    p.all_outputs = Low_bits(outputs);
    p.on.assign(size_t{p.words} * static_cast<size_t>(outputs), 0);
}

bool Is_implicant(const Problem &p, const Cube &cube, uint64_t outputs)
{
    return Scan(p, cube, outputs, [&p](uint32_t word, int output, uint64_t cells) {
        return (cells & ~p.on[At(p, word, output)]) == 0;
    });
}

void Add_reach(const Problem &p, const Cube &cube, uint64_t *maps)
{
    Scan(p, cube, cube.outputs, [&](uint32_t word, int output, uint64_t cells) {
        maps[At(p, word, output)] |= cells;
        return true;
    });
}

Cost Cost_of(const Cover &cover)
{
    Cost cost{cover.size(), 0};
    for (const Cube &cube : cover)
        cost.literals += static_cast<uint64_t>(Count_bits(cube.care) + Count_bits(cube.outputs));
    return cost;
}

/* The size of a cube for the orders of the steps: its free inputs, then
 * its outputs; below 21 * 65. */
static uint32_t Size_of(const Problem &p, const Cube &cube)
{
    return static_cast<uint32_t>(Count_bits(~cube.care & p.all_inputs) * 65 + Count_bits(cube.outputs));
}

/* Cubes of a size are sorted by their bits, so that the order depends on
 * nothing else and cubes near each other in the maps come together. For
 * the sort the size stands in the high bits of care, which no input
 * uses, so that cubes compare as plain numbers. */
void Sort_by_size(const Problem &p, Cover &cover, bool largest_first)
{
    constexpr uint32_t size_shift = 20, sizes = 21 * 65;
    auto before = [](const Cube &a, const Cube &b) {
        if (a.care != b.care)
            return a.care < b.care;
        return a.ones != b.ones ? a.ones < b.ones : a.outputs < b.outputs;
    };
    for (Cube &cube : cover) {
        const uint32_t size = Size_of(p, cube);
        cube.care |= (largest_first ? sizes - 1 - size : size) << size_shift;
    }
    if (!std::is_sorted(cover.begin(), cover.end(), before)) {
        std::sort(cover.begin(), cover.end(), before);
        uint64_t log = 1;
        while ((size_t{1} << log) < cover.size())
            log++;
        Count_work(*p.counter, cover.size() * log / 2 + 1);
    }
    for (Cube &cube : cover)
        cube.care &= (uint32_t{1} << size_shift) - 1;
    Count_work(*p.counter, cover.size() / 4 + 1);
}

void Drop_empty(Cover &cover)
{
    cover.erase(std::remove_if(cover.begin(), cover.end(), [](const Cube &cube) { return cube.outputs == 0; }),
                cover.end());
}

} // namespace minimiser
