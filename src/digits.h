/* The word helpers that the readers, the image, the writers, the
 * decompiler and the minimiser share: binary digits eight at a time, the
 * bits of an address pattern, hexadecimal digits two at a time, the
 * lowest bit of a word and its count of bits, the low bits of a value,
 * the addresses of a word of 64 that a pattern reaches, and numbers whose
 * bits each stand for a set of bits of another, looked up ten bits at a
 * time. */
#ifndef ZORBEL_DIGITS_H
#define ZORBEL_DIGITS_H

#include <cstdint>
#include <cstring>

/* Tables are mostly 0 and 1, so they are read eight characters at a
 * time: eight characters are loaded as one 64-bit word (the first character in its lowest
 * byte), checked together, and their low bits gathered into a byte with
 * one multiplication. */
inline uint64_t Eight_chars(const char *text)
{
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

constexpr uint64_t every_byte = 0x0101010101010101u;

/* True when each byte of word is "0" or "1" (30h or 31h). */
inline bool All_binary_digits(uint64_t word)
{
    return ((word ^ 0x30 * every_byte) & 0xFE * every_byte) == 0;
}

/* The eight binary digits of word as a number, the first the most
 * significant: bit 8i of the word lands on bit 63 - i of the product. */
inline uint32_t Value_of_digits(uint64_t word)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<uint32_t>(((word & every_byte) * 0x8040201008040201u) >> 56);
#else
    uint32_t value = 0;
    unsigned char bytes[8];
    std::memcpy(bytes, &word, sizeof bytes);
    for (unsigned char byte : bytes)
        value = value << 1 | (byte & 1u);
    return value;
#endif
}

constexpr uint64_t high_bits = 0x80 * every_byte;

/* The high bit of each byte of word that is zero, every other bit clear.
 * Exact: no carry runs from one byte into the next. */
inline uint64_t Zero_bytes(uint64_t word)
{
    constexpr uint64_t low_bits = 0x7F * every_byte;
    return ~(((word & low_bits) + low_bits) | word) & high_bits;
}

/* The high bits of the bytes of word that are "0" or "1", "X", and "E". */
inline uint64_t Binary_digit_bytes(uint64_t word)
{
    return Zero_bytes((word ^ 0x30 * every_byte) & 0xFE * every_byte);
}

inline uint64_t Pattern_char_bytes(uint64_t word)
{
    return Binary_digit_bytes(word) | Zero_bytes(word ^ 'X' * every_byte) |
           Zero_bytes(word ^ 'E' * every_byte);
}

/* Each byte of word as it would be were it a pattern character, from its
 * bits 0 and 6: of 0, 1, X and E only X and E have bit 6, and of those
 * only E bit 0. A byte equals its likeness only when it is one of the
 * four. No carry runs from one byte into the next. */
inline uint64_t Pattern_chars_like(uint64_t word)
{
    const uint64_t ones = word & every_byte, letters = word >> 6 & every_byte;
    return '0' * every_byte + ones + letters * ('X' - '0') - (letters & ones) * ('X' + 1 - 'E');
}

/* The bits of eight characters of an address pattern known to be 0, 1, X
 * or E, the first the highest, with no test of a character: of the four
 * only X and E have bit 6 set, and of those only E bit 0. */
struct Pattern_word {
    uint32_t ones;         /* 1 for each "1" */
    uint32_t fixed;        /* 1 for each "0" or "1" */
    uint32_t elses;        /* 1 for each "E" */
};

inline Pattern_word Bits_of_pattern_word(uint64_t chars)
{
    const uint64_t letters = chars >> 6;
    return {Value_of_digits(chars & ~letters), Value_of_digits(~letters), Value_of_digits(chars & letters)};
}

/* What one character of an address pattern adds to its bits, in one
 * byte: the bit of the 1s, the bit of the fixed bits, and whether it is a
 * pattern character at all. A table rather than tests: the bits of real
 * tables are random, and branches on them are mostly mispredicted. */
enum : uint8_t { adds_data = 1, adds_fixed = 2, is_pattern = 4 };

struct Pattern_bits {
    uint8_t of[256];
};

constexpr Pattern_bits Make_pattern_bits()
{
    Pattern_bits table{};
    table.of[static_cast<unsigned char>('0')] = is_pattern | adds_fixed;
    table.of[static_cast<unsigned char>('1')] = is_pattern | adds_fixed | adds_data;
    table.of[static_cast<unsigned char>('E')] = is_pattern;
    table.of[static_cast<unsigned char>('X')] = is_pattern;
    return table;
}

constexpr Pattern_bits pattern_bits = Make_pattern_bits();

/* The bits of an address pattern, the leftmost character the highest. */
struct Address_bits {
    uint32_t ones;         /* 1 for each "1" */
    uint32_t fixed;        /* 1 for each "0" or "1", and for every bit above the pattern */
    bool all_pattern;      /* every character was 0, 1, X or E; any other added 0 to both */
};

/* The bits of count characters of an address pattern (the last 32 give
 * them), eight at a time where they are all pattern characters. Nothing
 * past them is read, and any character may stand among them: a field
 * just copied out is read so. (The reader decodes a line's field where it
 * lies in words loaded whole, its characters already known to be pattern
 * characters, with Bits_of_pattern_word alone.) */
inline Address_bits Bits_of_address_pattern(const char *chars, int count)
{
    uint32_t ones = 0, fixed = 0xFFFFFFFFu;
    unsigned all_pattern = is_pattern;
    int i = 0;
    /* Words only within the first 32 characters, which a table wider
     * than 20 bits never gets past, so that the loop is unrolled. */
    for (int word = 0; word < 4 && i + 8 <= count; word++, i += 8) {
        const uint64_t word_chars = Eight_chars(chars + i);
        if (All_binary_digits(word_chars)) {
            ones = ones << 8 | Value_of_digits(word_chars);
            fixed = fixed << 8 | 0xFF;
            continue;
        }
        /* X and E too. A character that is no pattern character is left
         * to the walk below. */
        if (Pattern_char_bytes(word_chars) != high_bits)
            break;
        const Pattern_word bits = Bits_of_pattern_word(word_chars);
        ones = ones << 8 | bits.ones;
        fixed = fixed << 8 | bits.fixed;
    }
    for (; i < count; i++) {
        unsigned bit = pattern_bits.of[static_cast<unsigned char>(chars[i])];
        ones = ones << 1 | (bit & adds_data);
        fixed = fixed << 1 | (bit & adds_fixed) >> 1;
        all_pattern &= bit;
    }
    return {ones, fixed, all_pattern != 0};
}

/* The number of the lowest bit set in a word that is not 0. */
inline unsigned Lowest_bit(uint64_t bits)
{
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctzll(bits));
#else
    unsigned at = 0;
    while (!(bits >> at & 1))
        at++;
    return at;
#endif
}

/* A word whose count lowest bits are set, 0 to 64 of them: the data bits
 * of a value of count bits. */
inline uint64_t Low_bits(int count)
{
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

/* The bits set in a word, without a call: the compiler's own is a call
 * where the processor is not known to count them itself. */
inline int Count_bits(uint64_t bits)
{
    bits -= bits >> 1 & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

/* The positions within a word of 64 addresses whose bit b is 1, for each
 * b below 6. */
constexpr uint64_t cells_with_bit[6] = {0xAAAAAAAAAAAAAAAAu, 0xCCCCCCCCCCCCCCCCu, 0xF0F0F0F0F0F0F0F0u,
                                        0xFF00FF00FF00FF00u, 0xFFFF0000FFFF0000u, 0xFFFFFFFF00000000u};

/* The positions within a word of 64 addresses whose low six bits match
 * these fixed bits of a pattern. */
inline uint64_t Positions_in_word(uint32_t fixed, uint32_t bits)
{
    uint64_t positions = ~uint64_t{0};
    for (unsigned b = 0; b < 6; b++)
        if (fixed >> b & 1)
            positions &= (bits >> b & 1) ? cells_with_bit[b] : ~cells_with_bit[b];
    return positions;
}

/* Positions within a word of 64 mirrored across bit b (below 6): each
 * moved to the position that differs from it in bit b alone. */
inline uint64_t Mirror_in_word(uint64_t positions, int b)
{
    const int shift = 1 << b;
    return (positions & cells_with_bit[b]) >> shift | (positions & ~cells_with_bit[b]) << shift;
}

/* The two upper-case hexadecimal digits of every byte. */
struct Hex_pairs {
    char of[256][2];
};

constexpr Hex_pairs Make_hex_pairs()
{
    Hex_pairs table{};
    for (int byte = 0; byte < 256; byte++) {
        table.of[byte][0] = "0123456789ABCDEF"[byte >> 4];
        table.of[byte][1] = "0123456789ABCDEF"[byte & 0xF];
    }
    return table;
}

constexpr Hex_pairs hex_pairs = Make_hex_pairs();

/* Value of one hexadecimal digit, either case; -1 for anything else. */
inline int Hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* Put the two hexadecimal digits of the low byte of byte. */
inline char *Put_byte(char *to, uint64_t byte)
{
    std::memcpy(to, hex_pairs.of[byte & 0xFF], 2);
    return to + 2;
}

/* Write value in upper-case hexadecimal with at least digits digits, as
 * printf's "%.*llX" does; returns the number of characters written (at
 * most 16). Two digits at a time, from a table. */
inline int Put_hex(char *to, uint64_t value, int digits)
{
    int length = digits;
    while (length < 16 && (value >> (4 * length)) != 0)
        length++;
    int at = length;
    for (; at >= 2; at -= 2, value >>= 8)
        Put_byte(to + at - 2, value);
    if (at == 1)
        to[0] = "0123456789ABCDEF"[value & 0xF];
    return length;
}

/* A number of up to 20 bits whose each bit stands for a set of bits of
 * another: a chip address and its table address through the board's
 * wiring, a cell and its address, a leaf of the decompiler's tree and its
 * cell. Looked up ten bits at a time. */
struct Bit_spread {
    uint32_t part[2][1024];
};

/* Fill spread for numbers of count bits (at most 20): bit i stands for the
 * bits bits_of[i]. Only the entries such numbers reach are filled. */
inline void Make_bit_spread(Bit_spread &spread, const uint32_t *bits_of, int count)
{
    for (int part = 0; part < 2; part++) {
        const int here = count - 10 * part < 0 ? 0 : count - 10 * part > 10 ? 10 : count - 10 * part;
        spread.part[part][0] = 0;
        for (uint32_t bits = 1; bits < (1u << here); bits++)
            spread.part[part][bits] = spread.part[part][bits & (bits - 1)] | bits_of[10 * part + Lowest_bit(bits)];
    }
}

/* The bits a number of the spread's count bits stands for. */
inline uint32_t Spread(const Bit_spread &spread, uint32_t number)
{
    return spread.part[0][number & 1023] | spread.part[1][number >> 10 & 1023];
}

#endif
