/* The priority list of /D: the table as the image's values in an order,
 * each value given lines that may also reach the cells of the values
 * above it, and the last value one else line for everything left.
 *
 * Every line after the first is an else line, which takes only the cells
 * still free, so the first line that reaches a cell gives its value, and
 * a value's lines may run over the cells of every value above it in the
 * list, as a person writes a decoder: the refresh cycle first, then the
 * exceptions, then the default. For one order each value's lines are a
 * cover of its cells by cubes (a cube fixes some of the address bits the
 * image depends on) that reach no cell of a value below it: grown from
 * the cell with the fewest ways to grow, one bit at a time, the bit that
 * reaches most cells still uncovered first, and then with the cubes that
 * others cover dropped. A value that /F leaves to the fill, placed last,
 * needs no line at all.
 *
 * The last value, the default, may also stand higher up, as its echo:
 * there it takes only those of its cells that the lines of the values
 * between its echo and the bottom reach, so that those lines may run
 * over its cells as over the cells above them. A person writes "nothing
 * selected" among the exceptions and again as the default.
 *
 * The order is searched for: the rarest value first, the commonest first,
 * built from the bottom by placing next the value whose cover is
 * cheapest, and then single values (and the echo) moved while that saves
 * lines, the nearest moves first; at the end each cover is shrunk and
 * grown again. The search counts its work, a step for each word of 64
 * cells looked at, and stops at a budget set by the size of the image:
 * the same chip always gives the same table, whatever the machine's
 * load. */
#include "priority_search.h"
#include "console.h"
#include "digits.h"

#include <algorithm>
#include <vector>

/* ---- the order of the values ------------------------------------------ */

/* A random key of a value number, as a member of a set (the set's key is
 * the XOR of its members') and on its own: a mix of the bits of both. */
static uint64_t Key_of(uint32_t value, bool in_set)
{
    uint64_t key = (uint64_t{value} << 1 | (in_set ? 1 : 0)) * 0x9E3779B97F4A7C15u;
    key = (key ^ key >> 30) * 0xBF58476D1CE4E5B9u;
    key = (key ^ key >> 27) * 0x94D049BB133111EBu;
    return key ^ key >> 31;
}

/* Show on the bottom row that the search is working: the fewest lines
 * found so far, and how much of its budget it has spent; once every
 * progress_step steps of work. */
static void Show_search_progress(List_search &s)
{
    if (s.work < s.next_progress)
        return;
    s.next_progress = s.work + progress_step;
    Show_progress(s.console, "Searching: %lu lines, %u%%", s.best_lines,
                  static_cast<unsigned>(std::min<uint64_t>(99, s.work / (s.whole_budget / 100 + 1))));
}

/* The lines of a value's cover under the set of values above it, whose
 * key is above; allowed holds that set and the value. Kept from an
 * earlier call when it was worked out before, unless keep asks for the
 * cover itself, which then goes to trial_cubes. Returns -1 when the work
 * passes the budget. */
static long Lines_of_value(List_search &s, uint32_t value, uint64_t above, bool keep)
{
    const uint64_t key = above ^ Key_of(value, false);
    s.work += 4;
    size_t slot = key & (remembered_slots - 1);
    while (s.remembered[slot].used && s.remembered[slot].key != key)
        slot = (slot + 1) & (remembered_slots - 1);
    if (s.remembered[slot].used && !keep)
        return s.remembered[slot].lines;
    Show_search_progress(s);
    if (!Cover_value(s, value, s.work_budget))
        return -1;
    const uint32_t lines = static_cast<uint32_t>(s.cubes.size());
    if (!s.remembered[slot].used && s.remembered_count < remembered_max) {
        s.remembered[slot] = Remembered{key, lines, 1};
        s.remembered_count++;
    }
    if (keep)
        Add_lines(s.trial_cubes, s.trial_cubes.size(), s.cubes);
    return lines;
}

/* The lines of a value below the echo: its cover may reach the default's
 * cells, each of which the echo then takes; those are moved from soft to
 * reached. Never kept from an earlier call, as the echo's lines depend on
 * the cover. Returns -1 when the work passes the budget. */
static long Lines_below_echo(List_search &s, uint32_t value, bool keep)
{
    Show_search_progress(s);
    s.soft_growth = true;
    const bool finished = Cover_value(s, value, s.work_budget);
    s.soft_growth = false;
    if (!finished)
        return -1;
    for (const Cube &cube : s.cubes)
        For_each_word(s, cube, [&s](uint32_t word, uint64_t cells) {
            s.reached[word] |= s.maps[word].soft & cells;
            s.maps[word].soft &= ~cells;
        });
    if (keep)
        Add_lines(s.trial_cubes, s.trial_cubes.size(), s.cubes);
    return static_cast<long>(s.cubes.size());
}

/* The lines of the echo at place echo of candidate: a cover of the cells
 * of the default that the lines below it reached, within the cells of
 * the values above it and the default's. Expects allowed to hold every
 * value of candidate. With keep, its cover goes into trial_cubes at its
 * place. Returns -1 when the work passes the budget. */
static long Lines_of_echo(List_search &s, const std::vector<uint32_t> &candidate, size_t echo, bool keep)
{
    s.echo_cells.clear();
    for (uint32_t word = 0; word < s.word_count; word++)
        for (uint64_t cells = s.reached[word]; cells != 0; cells &= cells - 1)
            s.echo_cells.push_back(word * 64 + Lowest_bit(cells));
    s.work += s.word_count / 8 + s.echo_cells.size() / 4 + 1;
    if (s.echo_cells.empty())
        return 0;
    for (size_t place = echo + 1; place + 1 < candidate.size(); place++)
        Allow_value(s, candidate[place], false);
    const bool finished = Cover_cells(s, s.echo_cells.data(), static_cast<uint32_t>(s.echo_cells.size()), s.work_budget);
    for (size_t place = echo + 1; place + 1 < candidate.size(); place++)
        Allow_value(s, candidate[place], true);
    if (!finished)
        return -1;
    if (keep) {
        const uint32_t at = s.trial_start[echo + 1];
        Add_lines(s.trial_cubes, at, s.cubes);
        for (size_t place = echo + 1; place < s.trial_start.size(); place++)
            s.trial_start[place] += static_cast<uint32_t>(s.cubes.size());
    }
    return static_cast<long>(s.cubes.size());
}

/* Make allowed hold the values of the places of candidate above place. */
static void Allow_places_above(List_search &s, const std::vector<uint32_t> &candidate, size_t place)
{
    if (s.prefix_end > place) {
        for (Cell_maps &word : s.maps)
            word.allowed = 0;
        s.work += s.word_count / 8 + 1;
        s.prefix_end = 0;
        s.prefix_key = 0;
    }
    for (; s.prefix_end < place; s.prefix_end++) {
        Allow_value(s, candidate[s.prefix_end], true);
        s.prefix_key ^= Key_of(candidate[s.prefix_end], true);
    }
}

/* The lines of the places first to last of candidate, whose places above
 * first hold the values they hold in order, into trial_lines; with keep
 * their covers into trial_cubes. An echo in the places has values below
 * it before the default (the last place, which then must be among the
 * places), whose lines decide its own. Stops as soon as the lines pass
 * limit. Returns the lines, or -1 when the work passes the budget. */
static long Lines_of_places(List_search &s, const std::vector<uint32_t> &candidate, size_t first, size_t last, long limit,
                            bool keep)
{
    Allow_places_above(s, candidate, first);
    const size_t places = candidate.size();
    const uint32_t bottom = candidate[places - 1];
    uint64_t above = s.prefix_key;
    size_t echo = places; /* the place of an echo with values below it */
    long total = 0;
    size_t place = first;
    for (; place <= last && total <= limit && total >= 0; place++) {
        const uint32_t value = candidate[place];
        long lines = 0;
        if (value == s.echo_number) {
            if (place + 2 < places) {
                echo = place;
                Mark_value(s, &Cell_maps::allowed, bottom, true);
                Mark_value(s, &Cell_maps::soft, bottom, true);
            }
        } else {
            Allow_value(s, value, true);
            if (place + 1 == places)
                lines = static_cast<int64_t>(value) == s.cells.fill_number ? 0 : 1;
            else if (echo < places)
                lines = Lines_below_echo(s, value, keep);
            else
                lines = Lines_of_value(s, value, above, keep);
        }
        above ^= Key_of(value, true);
        s.trial_lines[place] = static_cast<uint32_t>(lines < 0 ? 0 : lines);
        if (keep)
            s.trial_start[place + 1] = static_cast<uint32_t>(s.trial_cubes.size());
        total = lines < 0 ? -1 : total + lines;
    }
    if (echo < places && place == places && total >= 0 && total <= limit) {
        const long lines = Lines_of_echo(s, candidate, echo, keep);
        s.trial_lines[echo] = static_cast<uint32_t>(lines < 0 ? 0 : lines);
        total = lines < 0 ? -1 : total + lines;
    }
    /* The places tried leave the maps, so that what is above them stays. */
    for (size_t p = first; p < place; p++)
        Allow_value(s, candidate[p], false);
    if (echo < places) {
        Mark_value(s, &Cell_maps::soft, bottom, false);
        std::fill(s.reached.begin(), s.reached.end(), 0);
        s.work += s.word_count / 8 + 1;
        Allow_value(s, bottom, false);
    }
    return total;
}

/* Lines of the whole of candidate; keep it, with its covers, as the best
 * order when it has fewer than the best. Returns false when the work
 * passes the budget. */
static bool Try_order(List_search &s, const std::vector<uint32_t> &candidate, long &fewest)
{
    s.trial_cubes.clear();
    s.trial_start.assign(candidate.size() + 1, 0);
    const long lines = Lines_of_places(s, candidate, 0, candidate.size() - 1, fewest - 1, true);
    if (lines < 0)
        return false;
    if (lines < fewest) {
        fewest = lines;
        s.order = candidate;
        s.echo_at = static_cast<size_t>(std::find(s.order.begin(), s.order.end(), s.echo_number) - s.order.begin());
        s.order_lines = s.trial_lines;
        s.list_cubes.swap(s.trial_cubes);
        s.list_start.swap(s.trial_start);
        s.list_found = true;
        s.best_lines = std::min(s.best_lines, static_cast<unsigned long>(lines));
    }
    return true;
}

/* The values built from the bottom: the fill or the commonest value last,
 * and above the values placed the value whose cover under them is the
 * cheapest, the rarer first among equals. Returns false when the work
 * passes the budget. */
static bool Build_from_the_bottom(List_search &s, std::vector<uint32_t> &built)
{
    std::vector<uint32_t> rest;
    for (uint32_t value = s.cells.value_count; value-- > 0;)
        rest.push_back(value);
    const uint32_t bottom = s.cells.fill_number >= 0 ? static_cast<uint32_t>(s.cells.fill_number) : 0;
    rest.erase(std::find(rest.begin(), rest.end(), bottom));
    built.assign(1, bottom);
    for (Cell_maps &word : s.maps)
        word.allowed = ~uint64_t{0};
    s.prefix_end = s.cells.value_count + 1; /* allowed holds no prefix of an order now */
    Allow_value(s, bottom, false);
    while (!rest.empty()) {
        size_t cheapest = 0;
        size_t fewest = ~size_t{0};
        for (size_t i = 0; i < rest.size(); i++) {
            Show_search_progress(s);
            if (!Cover_value(s, rest[i], s.work_budget))
                return false;
            if (s.cubes.size() < fewest) {
                fewest = s.cubes.size();
                cheapest = i;
            }
        }
        built.push_back(rest[cheapest]);
        Allow_value(s, rest[cheapest], false);
        rest.erase(rest.begin() + static_cast<long>(cheapest));
    }
    std::reverse(built.begin(), built.end());
    return true;
}

/* Move what stands at place from of order to place to, the places
 * between moving up or down one. */
static void Move_place(List_search &s, size_t from, size_t to)
{
    if (from < to)
        std::rotate(s.order.begin() + static_cast<long>(from), s.order.begin() + static_cast<long>(from) + 1,
                    s.order.begin() + static_cast<long>(to) + 1);
    else
        std::rotate(s.order.begin() + static_cast<long>(to), s.order.begin() + static_cast<long>(from),
                    s.order.begin() + static_cast<long>(from) + 1);
    if (s.echo_at == from)
        s.echo_at = to;
    else if (from < to && s.echo_at > from && s.echo_at <= to)
        s.echo_at--;
    else if (to < from && s.echo_at >= to && s.echo_at < from)
        s.echo_at++;
    s.work += (from < to ? to - from : from - to) / 8 + 1;
}

/* Move single places of the best order while that saves lines: each to
 * each other place, the nearest moves first, and after each saving from
 * the nearest again. The moves are tried in order of the first place they
 * change, so that allowed only grows between two of them. Stops when the
 * work passes the budget. */
static void Move_places(List_search &s, long &fewest)
{
    const size_t places = s.order.size();
    bool saved = true;
    while (saved) {
        saved = false;
        for (size_t distance = 1; distance < places && !saved; distance++) {
            for (size_t first = 0; first + distance < places && !saved; first++) {
                const size_t last = first + distance;
                for (int down = 1; down >= 0 && !saved; down--) {
                    const size_t from = down ? first : last, to = down ? last : first;
                    Move_place(s, from, to);
                    if (s.order.back() == s.echo_number) {
                        Move_place(s, to, from);
                        continue;
                    }
                    /* What an echo with values below it takes depends on
                     * all of them, down to the default. */
                    size_t low = first, high = last;
                    if (s.echo_at + 2 < places && high >= s.echo_at) {
                        low = std::min(low, s.echo_at);
                        high = places - 1;
                    }
                    long before = 0;
                    for (size_t p = low; p <= high; p++)
                        before += s.order_lines[p];
                    s.work += (high - low) / 8 + 1;
                    const long lines = Lines_of_places(s, s.order, low, high, before - 1, false);
                    if (lines >= 0 && lines < before) {
                        std::copy(s.trial_lines.begin() + static_cast<long>(low),
                                  s.trial_lines.begin() + static_cast<long>(high) + 1,
                                  s.order_lines.begin() + static_cast<long>(low));
                        fewest += lines - before;
                        s.best_lines = std::min(s.best_lines, static_cast<unsigned long>(fewest));
                        s.list_found = false;
                        saved = true;
                        break;
                    }
                    Move_place(s, to, from);
                    if (lines < 0)
                        return;
                }
            }
        }
    }
}

/* Make each value in turn the default, its echo standing at its place
 * (the old default becomes a value like the others, right above it), and
 * move places from there; keep the best order found so. Stops when the
 * work passes the budget. */
static void Try_each_value_as_the_default(List_search &s, long &fewest)
{
    const size_t places = s.order.size();
    const std::vector<uint32_t> start_order = s.order;
    const size_t start_echo = s.echo_at;
    std::vector<uint32_t> best_order = s.order, best_order_lines = s.order_lines;
    size_t best_echo = s.echo_at;
    for (size_t place = 0; place + 1 < places; place++) {
        if (start_order[place] == s.echo_number)
            continue;
        s.order = start_order;
        const uint32_t value = s.order[place];
        s.order.erase(s.order.begin() + static_cast<long>(start_echo));
        const size_t at = place > start_echo ? place - 1 : place;
        s.order[at] = s.echo_number;
        s.order.push_back(value);
        s.echo_at = at;
        long lines = Lines_of_places(s, s.order, 0, places - 1, static_cast<long>(~0ul >> 1), false);
        if (lines < 0)
            break;
        s.order_lines = s.trial_lines;
        Move_places(s, lines);
        if (lines < fewest) {
            fewest = lines;
            best_order = s.order;
            best_order_lines = s.order_lines;
            best_echo = s.echo_at;
            s.best_lines = std::min(s.best_lines, static_cast<unsigned long>(fewest));
            s.list_found = false;
        }
        if (s.work > s.work_budget)
            break;
    }
    s.order = best_order;
    s.order_lines = best_order_lines;
    s.echo_at = best_echo;
}

/* Work out the covers of the best order once more, into list_cubes. */
static void Cover_the_order(List_search &s)
{
    s.work_budget = ~uint64_t{0};
    s.trial_cubes.clear();
    s.trial_start.assign(s.order.size() + 1, 0);
    Lines_of_places(s, s.order, 0, s.order.size() - 1, static_cast<long>(~0ul >> 1), true);
    s.list_cubes.swap(s.trial_cubes);
    s.list_start.swap(s.trial_start);
    s.list_found = true;
}

/* Shrink and grow again the cubes of each value of the list, the top
 * first, while the work stays within the budget; a cover can only lose
 * cubes by it. The echo's cubes stay as they are, and below it the lines
 * reach only those of the default's cells they take. */
static void Polish_the_list(List_search &s)
{
    for (Cell_maps &word : s.maps)
        word.allowed = 0;
    s.prefix_end = s.order.size() + 1;
    const uint32_t bottom = s.order.back();
    uint32_t kept = 0;
    for (size_t place = 0; place + 1 < s.order.size(); place++) {
        const uint32_t value = s.order[place];
        const uint32_t first = s.list_start[place], end = s.list_start[place + 1];
        s.cubes.clear();
        for (uint32_t i = first; i < end; i++)
            s.cubes.push_back(Inputs_unpacked(s.list_cubes[i]));
        if (value == s.echo_number) {
            Mark_value(s, &Cell_maps::own, bottom, true);
            for (const Cube &cube : s.cubes)
                For_each_word(s, cube, [&s](uint32_t word, uint64_t cells) { s.maps[word].allowed |= s.maps[word].own & cells; });
            Mark_value(s, &Cell_maps::own, bottom, false);
        } else {
            Allow_value(s, value, true);
            if (s.cubes.size() > 1 && s.work <= s.work_budget) {
                Show_search_progress(s);
                const uint32_t *cells = s.cells.value_cells.data() + s.cells.value_cells_start[value];
                const uint32_t count = s.cells.value_cells_start[value + 1] - s.cells.value_cells_start[value];
                Own_cells(s, cells, count, true);
                /* All its cells are covered: none is left uncovered. */
                for (const Cube &cube : s.cubes)
                    For_each_word(s, cube, [&s](uint32_t word, uint64_t cells) { s.maps[word].uncovered &= ~cells; });
                for (const Cube &cube : s.cubes)
                    Count_covered(s, cube, 1);
                Reduce_and_grow(s);
                for (const Cube &cube : s.cubes)
                    Count_covered(s, cube, -1);
                Own_cells(s, cells, count, false);
            }
        }
        s.list_start[place] = kept;
        for (size_t i = 0; i < s.cubes.size(); i++)
            s.list_cubes[kept + i] = Inputs_packed(s.cubes[i]);
        kept += static_cast<uint32_t>(s.cubes.size());
    }
    s.list_start[s.order.size() - 1] = kept;
    s.list_start[s.order.size()] = kept;
    s.list_cubes.resize(kept);
}

/* The work budget of the search, by the variables of the image. */
static uint64_t Work_budget(List_search &s)
{
    constexpr uint64_t budget_of_variables[21] = {
        20000000, 20000000, 20000000, 20000000, 20000000, 20000000, 20000000,
        20000000, 20000000, 20000000, 20000000, 22000000, 24000000, 27000000,
        30000000, 35000000, 40000000, 60000000, 90000000, 140000000, 200000000,
    };
    return budget_of_variables[s.cells.variable_count];
}

/* Make the maps and tables of the search for a dump's cells. */
static void Begin_search(List_search &s, unsigned long lines_to_beat)
{
    s.all_variables = s.cells.cell_count - 1;
    s.high_variables = s.all_variables & ~uint32_t{63};
    s.word_count = s.cells.cell_count < 64 ? 1 : s.cells.cell_count / 64;
    s.maps.assign(s.word_count, Cell_maps{});
    s.reached.assign(s.word_count, 0);
    /* A cover has no more cubes than cells, as each reaches a cell no
     * other does: room for that many, and no copy of twice as many. */
    s.list_cubes.reserve(s.cells.cell_count);
    s.trial_cubes.reserve(s.cells.cell_count);
    Make_cells_in_word(s);
    s.times_covered.assign(s.cells.cell_count, 0);
    s.echo_number = s.cells.value_count;
    s.trial_lines.assign(s.cells.value_count + 1, 0);
    s.remembered.assign(remembered_slots, Remembered{});
    s.next_progress = progress_first;
    s.best_lines = lines_to_beat;
}

/* The first two orders tried: the rarest value first, and the commonest
 * first. Each ends in the echo and the default, the fill where there is
 * one: the echo right above the default takes nothing. */
static void First_orders(const List_search &s, std::vector<uint32_t> &rarest, std::vector<uint32_t> &commonest)
{
    for (uint32_t value = 0; value < s.cells.value_count; value++)
        if (static_cast<int64_t>(value) != s.cells.fill_number)
            commonest.push_back(value);
    rarest.assign(commonest.rbegin(), commonest.rend());
    for (std::vector<uint32_t> *candidate : {&rarest, &commonest}) {
        if (s.cells.fill_number >= 0)
            candidate->push_back(static_cast<uint32_t>(s.cells.fill_number));
        candidate->insert(candidate->end() - 1, s.echo_number);
    }
}

/* Search for the order of the values that gives the fewest lines, and
 * keep its covers. lines_to_beat is what the tree needs. Returns the
 * list, whose lines are 0 when the search found none within its budget. */
Priority_list Search_priority_list(const Cells &cells, unsigned long lines_to_beat, Console &console)
{
    /* Each value but the last needs a line at least. */
    const unsigned long lines_at_least = cells.value_count - (cells.fill_number >= 0 ? 1 : 0);
    if (cells.value_count > list_values_max || lines_at_least >= lines_to_beat)
        return {};
    List_search s{cells, console};
    Begin_search(s, lines_to_beat);
    const uint64_t budget = Work_budget(s);
    s.whole_budget = budget;
    std::vector<uint32_t> rarest, commonest;
    First_orders(s, rarest, commonest);
    /* The first order may take the whole budget and a fifth more, so
     * that a random 27C080 gets a list. What it took is kept back from the
     * rest of the search, for covering the best order once more when
     * moving values found it. */
    s.work_budget = budget / 5 * 6;
    long fewest = static_cast<long>(~0ul >> 1);
    if (!Try_order(s, rarest, fewest))
        return {};
    const uint64_t reserve = s.work;
    s.work_budget = budget - std::min(budget, reserve);
    bool within = Try_order(s, commonest, fewest);
    std::vector<uint32_t> built;
    if (within && s.cells.value_count <= bottom_up_values_max && (within = Build_from_the_bottom(s, built))) {
        built.insert(built.end() - 1, s.echo_number);
        within = Try_order(s, built, fewest);
    }
    if (within) {
        Move_places(s, fewest);
        Try_each_value_as_the_default(s, fewest);
    }
    if (!s.list_found)
        Cover_the_order(s);
    std::vector<Remembered>().swap(s.remembered);
    s.work_budget = budget;
    Polish_the_list(s);
    Priority_list list;
    const bool fill_last = static_cast<int64_t>(s.order.back()) == s.cells.fill_number;
    const unsigned long lines = s.list_cubes.size() + (fill_last ? 0 : 1);
    list.lines = lines > 0 ? lines : 1;
    list.order.swap(s.order);
    list.cubes.swap(s.list_cubes);
    list.start.swap(s.list_start);
    return list;
}

/* Write the lines of a list: the cubes of each place in its order (the
 * echo's of the default's value), then the default's else line, which
 * the fill needs not. */
void Write_priority_list(Table_writer &writer, const Priority_list &list)
{
    const uint32_t echo_number = writer.cells.value_count;
    const uint32_t bottom = list.order.back();
    for (size_t place = 0; place + 1 < list.order.size(); place++) {
        const uint32_t value = list.order[place] == echo_number ? bottom : list.order[place];
        for (uint32_t i = list.start[place]; i < list.start[place + 1]; i++)
            Emit_line(writer, Inputs_unpacked(list.cubes[i]).care, Inputs_unpacked(list.cubes[i]).ones, value, i > 0);
    }
    if (static_cast<int64_t>(bottom) != writer.cells.fill_number || list.cubes.empty())
        Emit_line(writer, 0, 0, bottom, !list.cubes.empty());
}
