/* Binary digits eight at a time, the lowest bit of a word and the
 * addresses of a word of 64 that a pattern reaches: the word helpers that
 * the table reader, the pattern expansion and the decompiler share. */
#ifndef ZORBEL_DIGITS_H
#define ZORBEL_DIGITS_H

#include <cstdint>
#include <cstring>

/* Tables are mostly 0 and 1, and building DATA and mask one character at
 * a time was a quarter of a full table's instructions. Eight characters
 * are loaded as one 64-bit word (the first character in its lowest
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

/* The high bits of eight bytes gathered as a number, the first byte's the
 * most significant. */
inline uint32_t Gather_high_bits(uint64_t flags)
{
    return Value_of_digits(flags >> 7);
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

/* The positions within a word of 64 addresses whose low six bits match
 * these fixed bits of a pattern. */
inline uint64_t Positions_in_word(uint32_t fixed, uint32_t bits)
{
    /* The positions whose bit b is 1, for each b. */
    constexpr uint64_t with_bit[6] = {0xAAAAAAAAAAAAAAAAu, 0xCCCCCCCCCCCCCCCCu, 0xF0F0F0F0F0F0F0F0u,
                                      0xFF00FF00FF00FF00u, 0xFFFF0000FFFF0000u, 0xFFFFFFFF00000000u};
    uint64_t positions = ~uint64_t{0};
    for (unsigned b = 0; b < 6; b++)
        if (fixed >> b & 1)
            positions &= (bits >> b & 1) ? with_bit[b] : ~with_bit[b];
    return positions;
}

#endif
