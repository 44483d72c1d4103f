/* The fields of a data line in a table with declarations. A data line is
 * "address : data" and an optional "#" comment; spaces and tabs only
 * separate, so no column matters and no space is a ditto mark.
 *
 * The address field is a pattern as in any table (exactly the address
 * width of 0, 1 and X, an E making the line an else line); a number
 * (0x7FFF, an X digit four don't-care bits: 0x7FXX); a range, inclusive
 * (0x8000-0x9FFF), which is the aligned blocks that cover it exactly; the
 * values of names (OP=0x3 STEP=2), the bits not named don't-care; a
 * number or a range narrowed by names (0x8000-0xBFFF BANK=0); and "else"
 * before any of them, or alone for every address, makes it an else line.
 * The data field is a pattern (exactly the data width), a number (0xFE,
 * 0b1111_1110), or the data names that are active (MI CO; an active-low
 * name active is a 0), with NAME=value for fields; "-" for every bit
 * inactive.
 *
 * A field of bare 0, 1, X, E and white space is always a pattern, its
 * groups joined, so no line reads two ways: no name is made of those
 * characters only. A value wider than its field is an error, never cut.
 * Each fault is counted like the other errors of a table, at most one a
 * field, and a line with one assigns nothing. */
#include "named_fields.h"
#include "digits.h"
#include "text_file.h"
#include "way_out.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <strings.h>

/* ---- the words of a field ------------------------------------------------------- */

constexpr int words_max = 64;  /* words of a field: a line of 120 characters holds at most 60 */

struct Word {
    const char *text;
    size_t length;
};

/* One field being read, for its messages. Its words are set as they are
 * split, not cleared first: a line is read in the time a clearing would
 * take. */
struct Reading {
    Reading(const Named_table &of, const char *text, int64_t at, std::string &words_room)
        : table(of), line(text), number(at), room(words_room)
    {
    }
    const Named_table &table;
    const char *line;         /* as read */
    int64_t number;           /* its line */
    bool refused = false;     /* the field has been reported */
    std::string &room;        /* the text of its words */
    Word words[words_max];
    int count = 0;
};

/* A word as a message shows it. */
static std::string Shown(const Word &word)
{
    return Shown_text(word.text, word.length);
}

/* Report the field's first fault, then the line as read. Counted as an
 * error of the table. */
static void Report(Reading &reading, const char *format, ...) PRINTF_LIKE(2, 3);
static void Report(Reading &reading, const char *format, ...)
{
    if (reading.refused)
        return;
    reading.refused = true;
    char reason[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    std::printf(" Error at line #%" PRId64 "  -- %s\n%s%s", reading.number, reason, reading.line,
                Line_end_of(reading.line));
    Inc_error_count(*reading.table.error_count);
}

/* Split a field into words, apart at spaces and tabs; an "=" joins the
 * words on either side of it, and so does a "-" after a number, so that
 * "STEP = 2" and "0x8000 - 0x9FFF" are one word each. */
static void Split_words(Reading &reading, const char *text, size_t length)
{
    std::string &room = reading.room;
    room.clear();
    size_t word_start = 0;
    for (size_t at = 0; at < length;) {
        if (!Is_blank(text[at])) {
            room += text[at++];
            continue;
        }
        size_t next = at;
        while (next < length && Is_blank(text[next]))
            next++;
        const bool after_number = room.size() - word_start >= 2 && room[word_start] == '0' &&
                                  std::strchr("xXbB", room[word_start + 1]);
        const bool joins = !room.empty() && next < length &&
                           (room.back() == '=' || text[next] == '=' ||
                            (after_number && (room.back() == '-' || text[next] == '-')));
        if (!room.empty() && next < length && !joins) {
            room += ' ';
            word_start = room.size();
        }
        at = next;
    }
    reading.count = 0;
    for (size_t at = 0; at < room.size() && reading.count < words_max;) {
        const size_t end = room.find(' ', at);
        const size_t stop = end == std::string::npos ? room.size() : end;
        reading.words[reading.count++] = {room.data() + at, stop - at};
        at = stop + 1;
    }
}

static bool Is_word(const Word &word, const char *text)
{
    return word.length == std::strlen(text) && std::strncmp(word.text, text, word.length) == 0;
}

static bool Is_else(const Word &word)
{
    return word.length == 4 && strncasecmp(word.text, "else", 4) == 0;
}

/* A word of 0, 1, X and E only: a group of a pattern. */
static bool Is_pattern(const Word &word)
{
    for (size_t i = 0; i < word.length; i++)
        if (!std::strchr("01XE", word.text[i]) || word.text[i] == '\0')
            return false;
    return word.length > 0;
}

/* A word that begins as a number does: 0x or 0b. */
static bool Is_number(const Word &word)
{
    return word.length >= 2 && word.text[0] == '0' && std::strchr("xXbB", word.text[1]) && word.text[1] != '\0';
}

/* A word written as a name may be: a letter or "_" after an optional "/",
 * then letters, digits, "_", "." and brackets. */
static bool Looks_like_name(const char *text, size_t length)
{
    size_t at = length > 0 && text[0] == '/' ? 1 : 0;
    if (at >= length || !(std::isalpha(static_cast<unsigned char>(text[at])) || text[at] == '_'))
        return false;
    for (; at < length; at++)
        if (!std::isalnum(static_cast<unsigned char>(text[at])) && !std::strchr("_.[]", text[at]))
            return false;
    return true;
}

/* Report a word that stands where it cannot: a word that reads as a name
 * is not one of the table, any other is none of the forms. */
static void Report_unknown(Reading &reading, const Word &word)
{
    if (Looks_like_name(word.text, word.length))
        Report(reading, "'%s' is not a name of the table", Shown(word).c_str());
    else
        Report(reading, "%s is not a number, a range, a pattern or a name", Shown(word).c_str());
}

/* Report two words that do not go together in one field. */
static void Report_apart(Reading &reading, const Word &first, const Word &second)
{
    Report(reading, "%s and %s do not go together in one field", Shown(first).c_str(), Shown(second).c_str());
}

/* ---- values ----------------------------------------------------------------------- */

/* A number as written: its bits, the don't-care ones apart. */
struct Value {
    uint64_t ones = 0;         /* its 1 bits */
    uint64_t xs = 0;           /* its don't-care bits */
    int bits = 0;              /* the bits its digits are written in */
    bool overflow = false;     /* a 1 or an X past 64 bits */
};

/* Read a number: 0x and hexadecimal digits, each X four don't-care bits;
 * 0b and binary digits, each X one; with decimal, digits alone. "_" may
 * group digits. False when it is none of these. The prefixes are lower
 * case only: "0X10" is a pattern of four bits, and "0X1F" beside it would
 * read as a number. */
static bool Read_value(const char *text, size_t length, bool decimal, Value &value)
{
    value = Value{};
    int base = 10;
    size_t at = 0;
    if (length >= 2 && text[0] == '0' && text[1] == 'x')
        base = 16, at = 2;
    else if (length >= 2 && text[0] == '0' && text[1] == 'b')
        base = 2, at = 2;
    else if (!decimal)
        return false;
    const int step = base == 16 ? 4 : 1;
    bool digits = false;
    for (; at < length; at++) {
        const char c = text[at];
        if (c == '_')
            continue;
        const bool x = base != 10 && (c == 'X' || c == 'x');
        const int digit = x ? 0 : Hex_digit(c);
        if (digit < 0 || digit >= base)
            return false;
        digits = true;
        if (base == 10) {
            if (value.ones > (~uint64_t{0} - static_cast<uint64_t>(digit)) / 10)
                value.overflow = true;
            value.ones = value.ones * 10 + static_cast<uint64_t>(digit);
            continue;
        }
        if ((value.ones | value.xs) >> (64 - step) != 0)
            value.overflow = true;
        value.ones = value.ones << step | static_cast<uint64_t>(digit);
        value.xs = value.xs << step | (x ? Low_bits(step) : 0);
        value.bits += step;
    }
    if (base == 10)
        for (value.bits = 0; value.bits < 64 && (value.ones >> value.bits) != 0;)
            value.bits++;
    return digits;
}

/* Whether a value fits width bits. */
static bool Fits(const Value &value, int width)
{
    return !value.overflow && (width >= 64 || ((value.ones | value.xs) >> width) == 0);
}

/* ---- the bits names give ------------------------------------------------------------- */

/* The bits a field's names give so far, and the word that gave each: by
 * and bits_of are read only where named and the words say they were set. */
struct Given_bits {
    Given_bits() {}
    uint64_t named = 0;            /* bits a word named, an X too */
    uint64_t fixed = 0;            /* bits given 0 or 1 */
    uint64_t ones = 0;             /* those given 1 */
    int by[data_bits_max];         /* the word that named each bit first */
    Named_bits bits_of[words_max]; /* the bits each word named */
};

/* The name of a word, before its "=". */
static Word Name_of(const Word &word)
{
    const char *equals = static_cast<const char *>(std::memchr(word.text, '=', word.length));
    return {word.text, equals ? static_cast<size_t>(equals - word.text) : word.length};
}

/* Give the bits a word names the value it gives them. A bit that another
 * word gave the other value is an error; with /C a bit given twice at
 * all. Returns false after a report. */
static bool Give_bits(Reading &reading, Given_bits &given, int word, const Named_bits &bits, const Value &value)
{
    given.bits_of[word] = bits;
    const Word &this_word = reading.words[word];
    const uint64_t mask = Low_bits(bits.width) << (bits.high + 1 - bits.width);
    const uint64_t xs = value.xs << (bits.high + 1 - bits.width), ones = value.ones << (bits.high + 1 - bits.width);
    const uint64_t twice = given.named & mask, clash = twice & given.fixed & ~xs & (given.ones ^ ones);
    if (clash != 0) {
        Report(reading, "%s and %s give a bit two values", Shown(reading.words[given.by[Lowest_bit(clash)]]).c_str(),
               Shown(this_word).c_str());
        return false;
    }
    if (twice != 0 && reading.table.check) {
        const int prior = given.by[Lowest_bit(twice)];
        const Named_bits &earlier = given.bits_of[prior];
        if (earlier.high == bits.high && earlier.width == bits.width)
            Report(reading, "'%s' is named twice", Shown(Name_of(this_word)).c_str());
        else
            Report(reading, "%s gives a bit that %s gives too", Shown(this_word).c_str(),
                   Shown(reading.words[prior]).c_str());
        return false;
    }
    for (uint64_t fresh = mask & ~given.named; fresh != 0; fresh &= fresh - 1)
        given.by[Lowest_bit(fresh)] = word;
    given.named |= mask;
    given.ones = (given.ones & ~(mask & ~xs)) | (ones & ~xs);
    given.fixed |= mask & ~xs;
    return true;
}

/* Read a word NAME=value of a side, or with bare_is_active a bare name of
 * one bit, active: its bits and their values. Returns false after a
 * report. */
static bool Read_name_word(Reading &reading, const Declared_side &side, int word, bool bare_is_active,
                           bool xs_allowed, const char *what, Given_bits &given)
{
    const Word &text = reading.words[word];
    const Word name = Name_of(text);
    if (!Looks_like_name(name.text, name.length)) {
        Report_unknown(reading, text);
        return false;
    }
    Named_bits bits;
    if (!side.declared || !Find_name(side, name.text, name.length, bits)) {
        Report(reading, "'%s' is not a name of the table", Shown(name).c_str());
        return false;
    }
    Value value;
    if (name.length == text.length) {
        if (!bare_is_active || bits.width != 1) {
            Report(reading, "'%s' needs a value, as %s=0", Shown(name).c_str(), Shown(name).c_str());
            return false;
        }
        value.ones = 1;
    } else {
        const Word written{name.text + name.length + 1, text.length - name.length - 1};
        if (!Read_value(written.text, written.length, true, value)) {
            Report_unknown(reading, text);
            return false;
        }
        if (value.xs != 0 && !xs_allowed) {
            Report(reading, "the %s %s holds an X or an E; a data bit is 0 or 1", what, Shown(text).c_str());
            return false;
        }
        if (!Fits(value, bits.width)) {
            Report(reading, "%s does not fit the %d bits of %s", Shown(written).c_str(), bits.width,
                   Shown(name).c_str());
            return false;
        }
    }
    return Give_bits(reading, given, word, bits, value);
}

/* ---- the address field ------------------------------------------------------------- */

/* The aligned blocks that cover the addresses low to high exactly, the
 * lowest first: at most two for each bit of the width. */
static int Blocks_of_range(uint64_t low, uint64_t high, int width, Address_block *blocks)
{
    int count = 0;
    for (uint64_t at = low; at <= high && count < address_blocks_max;) {
        int size = 0;
        while (size < width && (at & Low_bits(size + 1)) == 0 && at + Low_bits(size + 1) <= high)
            size++;
        blocks[count].data = static_cast<uint32_t>(at);
        blocks[count].fixed = static_cast<uint32_t>(Low_bits(width) & ~Low_bits(size));
        count++;
        at += uint64_t{1} << size;
    }
    return count;
}

/* A pattern of the address: exactly the width of 0, 1, X and E, its
 * groups joined; an E makes the line an else line. */
static void Read_address_pattern(Reading &reading, const std::string &field, Named_line &read)
{
    const int width = reading.table.address_width;
    int length = 0;
    Address_block block{0, 0};
    for (int w = 0; w < reading.count; w++) {
        const Word &word = reading.words[w];
        if (Is_else(word)) {
            read.else_line = true;
            continue;
        }
        for (size_t i = 0; i < word.length; i++, length++) {
            const char c = word.text[i];
            const int bit = width - 1 - length;
            if (bit < 0)
                continue;
            read.else_line |= c == 'E';
            if (c == '0' || c == '1')
                block.fixed |= 1u << bit;
            if (c == '1')
                block.data |= 1u << bit;
        }
    }
    if (length < width) {
        Report(reading, "the address field has %d of the table's %d characters", length, width);
    } else if (length > width) {
        Report(reading, "%s does not fit the %d bits of the address", field.c_str(), width);
    } else {
        read.blocks[0] = block;
        read.block_count = 1;
    }
}

/* A number or a range of the address: its blocks. Returns how many, 0
 * after a report. */
static int Read_address_place(Reading &reading, const Word &word, Address_block *blocks)
{
    const int width = reading.table.address_width;
    Value value;
    const char *dash = word.length > 1 ? static_cast<const char *>(std::memchr(word.text + 1, '-', word.length - 1))
                                       : nullptr;
    if (!dash) {
        if (!Read_value(word.text, word.length, false, value)) {
            Report_unknown(reading, word);
            return 0;
        }
        if (!Fits(value, width)) {
            Report(reading, "%s does not fit the %d bits of the address", Shown(word).c_str(), width);
            return 0;
        }
        blocks[0].data = static_cast<uint32_t>(value.ones);
        blocks[0].fixed = static_cast<uint32_t>(Low_bits(width) & ~value.xs);
        return 1;
    }
    const Word start{word.text, static_cast<size_t>(dash - word.text)};
    const Word end{dash + 1, word.length - start.length - 1};
    Value low, high;
    if (!Read_value(start.text, start.length, false, low) || !Read_value(end.text, end.length, false, high) ||
        low.xs != 0 || high.xs != 0) {
        Report_unknown(reading, word);
        return 0;
    }
    for (const Word *bound : {&start, &end}) {
        if (!Fits(bound == &start ? low : high, width)) {
            Report(reading, "%s does not fit the %d bits of the address", Shown(*bound).c_str(), width);
            return 0;
        }
    }
    if (high.ones < low.ones) {
        Report(reading, "the range %s ends below its start", Shown(word).c_str());
        return 0;
    }
    return Blocks_of_range(low.ones, high.ones, width, blocks);
}

/* Read the address field into the line's blocks; none after a report. */
static void Read_address(Reading &reading, const char *text, size_t length, Named_line &read)
{
    const Declared_side &side = reading.table.declarations->address;
    Split_words(reading, text, length);
    if (reading.count == 0) {
        Report(reading, "the address field is empty");
        return;
    }
    bool pattern = false, other = false;
    for (int w = 0; w < reading.count; w++) {
        if (!Is_else(reading.words[w]))
            (Is_pattern(reading.words[w]) ? pattern : other) = true;
    }
    if (pattern && !other) {
        Read_address_pattern(reading, read.address_text, read);
        return;
    }
    /* Names narrow the blocks of a number or a range, or make one block
     * of their own. */
    Address_block blocks[address_blocks_max];
    int block_count = 1, place = -1;
    Given_bits given;
    for (int w = 0; w < reading.count; w++) {
        const Word &word = reading.words[w];
        if (Is_else(word)) {
            read.else_line = true;
        } else if (Is_number(word) && !std::memchr(word.text, '=', word.length)) {
            if (place >= 0) {
                Report_apart(reading, reading.words[place], word);
                return;
            }
            place = w;
            if ((block_count = Read_address_place(reading, word, blocks)) == 0)
                return;
        } else if (Is_pattern(word)) {
            Report_apart(reading, word, reading.words[w == 0 ? 1 : 0]);
            return;
        } else if (std::memchr(word.text, '=', word.length) || Looks_like_name(word.text, word.length)) {
            if (!Read_name_word(reading, side, w, false, true, "address", given))
                return;
        } else {
            Report_unknown(reading, word);
            return;
        }
    }
    const uint32_t fixed = static_cast<uint32_t>(given.fixed), ones = static_cast<uint32_t>(given.ones);
    /* The bits the number or the range gives: those that each of its
     * blocks fixes, at one value. */
    uint32_t place_fixed = place >= 0 ? blocks[0].fixed : 0;
    for (int b = 1; place >= 0 && b < block_count; b++)
        place_fixed &= blocks[b].fixed & ~(blocks[b].data ^ blocks[0].data);
    read.block_count = 0;
    for (int b = 0; b < block_count; b++) {
        const Address_block block = place >= 0 ? blocks[b] : Address_block{0, 0};
        if ((block.fixed & fixed & (block.data ^ ones)) != 0)
            continue;
        read.blocks[read.block_count++] = {(block.data & block.fixed) | (ones & fixed), block.fixed | fixed};
    }
    if (read.block_count == 0) {
        Report(reading, "the names leave no address of %s", Shown(reading.words[place]).c_str());
        return;
    }
    const uint64_t twice = given.named & place_fixed;
    if (twice != 0 && reading.table.check) {
        Report(reading, "%s gives a bit that %s gives too", Shown(reading.words[given.by[Lowest_bit(twice)]]).c_str(),
               Shown(reading.words[place]).c_str());
        read.block_count = 0;
    }
}

/* ---- the data field ------------------------------------------------------------------- */

/* Read the data field into the line's value and the bits it reaches. */
static void Read_data(Reading &reading, const char *text, size_t length, Named_line &read)
{
    const Declared_side &side = reading.table.declarations->data;
    const int width = side.declared ? side.width : data_bits_max;
    Split_words(reading, text, length);
    if (reading.count == 0) {
        Report(reading, "the data field is empty");
        return;
    }
    bool pattern = true;
    for (int w = 0; w < reading.count; w++)
        pattern &= Is_pattern(reading.words[w]);
    if (pattern) {
        uint64_t value = 0;
        int digits = 0;
        for (int w = 0; w < reading.count; w++) {
            for (size_t i = 0; i < reading.words[w].length; i++, digits++) {
                const char c = reading.words[w].text[i];
                if (c == 'X' || c == 'E') {
                    Report(reading, "the data %s holds an X or an E; a data bit is 0 or 1",
                           Shown_text(text, length).c_str());
                    return;
                }
                value = value << 1 | static_cast<uint64_t>(c - '0');
            }
        }
        if (digits > width)
            Report(reading, "%s does not fit the %d bits of the data", Shown_text(text, length).c_str(), width);
        else if (side.declared && digits < width)
            Report(reading, "the data field has %d of the table's %d characters", digits, width);
        read.value = value;
        read.data_width = digits;
        return;
    }
    const Word &first = reading.words[0];
    if (reading.count == 1 && Is_word(first, "-")) {
        read.value = side.active_low;
        return;
    }
    if (reading.count == 1 && Is_number(first)) {
        Value value;
        if (!Read_value(first.text, first.length, false, value))
            Report_unknown(reading, first);
        else if (value.xs != 0)
            Report(reading, "the data %s holds an X or an E; a data bit is 0 or 1", Shown(first).c_str());
        else if (!Fits(value, width))
            Report(reading, "%s does not fit the %d bits of the data", Shown(first).c_str(), width);
        read.value = value.ones;
        read.data_width = value.bits < data_bits_max ? value.bits : data_bits_max;
        return;
    }
    Given_bits given;
    for (int w = 0; w < reading.count; w++) {
        const Word &word = reading.words[w];
        if (Is_word(word, "-") || Is_pattern(word) || (Is_number(word) && !std::memchr(word.text, '=', word.length))) {
            Report_apart(reading, word, reading.words[w == 0 ? 1 : 0]);
            return;
        }
        if (!Read_name_word(reading, side, w, true, false, "data", given))
            return;
    }
    read.value = given.ones ^ side.active_low;
}

/* ---- a data line ---------------------------------------------------------------------- */

/* The text of a field without the white space around it. */
static void Trim(const char *&text, size_t &length)
{
    while (length > 0 && Is_blank(text[0]))
        text++, length--;
    while (length > 0 && Is_blank(text[length - 1]))
        length--;
}

/* Read the fields of a data line of length characters (its first
 * line_max, as the reader took them) into read. A fault is reported,
 * then the line, and counted; the line then assigns nothing. */
void Read_named_fields(const Named_table &table, const char *line, int length, int64_t number, Named_line &read)
{
    read.else_line = false;
    read.block_count = 0;
    read.value = 0;
    read.data_width = 0;
    size_t end = 0;
    while (end < static_cast<size_t>(length) && line[end] != '#' && line[end] != '\n')
        end++;
    const char *colon = static_cast<const char *>(std::memchr(line, ':', end));
    const char *address = line;
    size_t address_length = colon ? static_cast<size_t>(colon - line) : end;
    Trim(address, address_length);
    read.address_text = Shown_text(address, address_length);
    Reading reading(table, line, number, read.words);
    if (!colon) {
        Report(reading, "the line has no colon between its address and its data");
        return;
    }
    Read_address(reading, address, address_length, read);
    const bool address_refused = reading.refused;
    const char *data = colon + 1;
    size_t data_length = end - static_cast<size_t>(data - line);
    Trim(data, data_length);
    reading.refused = false;
    Read_data(reading, data, data_length, read);
    if (address_refused || reading.refused)
        read.block_count = 0;
    const Declared_side &data_side = table.declarations->data;
    if (data_side.declared)
        read.data_width = data_side.width;
    else if (read.data_width < 8)
        read.data_width = 8;
}
