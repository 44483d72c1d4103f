/* The settings of a run, decided once at set-up and never changed after,
 * and the PROM types they choose among. Every room takes the settings as
 * a value; none keeps a copy of its own. */
#ifndef ZORBEL_SETTINGS_H
#define ZORBEL_SETTINGS_H

#include <cstdint>
#include <string>

#if defined(__GNUC__)
#define PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#define NO_RETURN __attribute__((noreturn))
#define RARELY_CALLED __attribute__((noinline, cold))
#define NOT_INLINED __attribute__((noinline))
#else
#define PRINTF_LIKE(fmt, args)
#define NO_RETURN
#define RARELY_CALLED
#define NOT_INLINED
#endif

/* ---- PROM types ------------------------------------------------------------ */

struct Prom_type {
    char menu_key;      /* key that selects it at the menu, 0 for none */
    int code;           /* the xx of /Sxx: size in units of 128 bytes */
    uint32_t rom_size;  /* highest address */
    const char *name;   /* the type, as a datasheet names it */
};

/* The menu offers the first seven; the larger ones are for /S only. */
constexpr Prom_type prom_types[] = {
    {'1', 8, 0x3FF, "2708"},
    {'2', 16, 0x7FF, "2716"},  /* the default */
    {'3', 32, 0xFFF, "2732"},
    {'4', 64, 0x1FFF, "2764"},
    {'5', 128, 0x3FFF, "27128"},
    {'6', 256, 0x7FFF, "27256"},
    {'7', 512, 0xFFFF, "27512"},
    {0, 1024, 0x1FFFF, "27C010"},
    {0, 2048, 0x3FFFF, "27C020"},
    {0, 4096, 0x7FFFF, "27C040"},
    {0, 8192, 0xFFFFF, "27C080"},
};

constexpr int address_bits_max = 20;  /* of the largest PROM, and of a table */

/* The PROM type with this menu key or this /S code, or nullptr. */
inline const Prom_type *Find_prom_type(int menu_key, long code)
{
    for (const Prom_type &type : prom_types)
        if ((type.menu_key != 0 && type.menu_key == menu_key) || type.code == code)
            return &type;
    return nullptr;
}

/* The PROM type of this size; every size the settings hold is one. */
inline const Prom_type &Prom_of_size(uint32_t rom_size)
{
    return *Find_prom_type(-1, static_cast<long>((uint64_t{rom_size} + 1) / 128));
}

/* The highest address of the smallest PROM that holds this address; the
 * largest PROM's beyond it. */
inline uint32_t Smallest_prom_holding(uint64_t address)
{
    for (const Prom_type &type : prom_types)
        if (type.rom_size >= address)
            return type.rom_size;
    return prom_types[sizeof prom_types / sizeof prom_types[0] - 1].rom_size;
}

/* The number of address bits of a PROM. */
inline int Prom_address_bits(uint32_t rom_size)
{
    int bits = 0;
    while ((uint64_t{1} << bits) <= rom_size)
        bits++;
    return bits;
}

/* ---- the settings ------------------------------------------------------------ */

/* What is written, and under /V and /D what the chip file is. */
enum class Format { intel_hex, s_records, binary, listing };

struct Settings {
    std::string table_name;        /* filename1 as typed: the table, or under /D the chip image */
    std::string output_name;       /* filename2 as typed: the output, or under /V the chip read back */
    uint32_t rom_size = 0x7FF;     /* highest address of the PROM */
    bool size_given = false;       /* /S was given; without it /D takes the size from the chip file */
    Format format = Format::intel_hex; /* the later of /A, /B and /R counts; never the listing under /V */
    int fill = -1;                 /* byte for an unassigned address (/F), -1 if not given: 00 */
    int lane = -1;                 /* byte of each value written (/L), -1 if not given: the low */
    bool every_lane = false;       /* every byte lane, a file each, "#" in its name (/LA) */
    std::string wiring_name;       /* the board's wiring file (/W), "" for none */
    bool copies_given = false;     /* /H gives the address bits above the table's */
    std::string copies;            /* its 0, 1 and X, the highest bit first */
    bool check = false;            /* report every line that does not read as it looks (/C) */
    bool verify = false;           /* compare the table with filename2, a chip read back (/V) */
    bool decompile = false;        /* write filename2, a table of the chip image filename1 (/D) */
    bool logic_view = false;       /* with /D, the equations and a PLA file in place of the table (/P) */
    std::string names_name;        /* with /D, the table whose declarations name the bits (/N), "" for none */
};

/* The byte of each value a chip holds: /L, or the low one. */
inline int Lane_of(const Settings &settings)
{
    return settings.lane > 0 ? settings.lane : 0;
}

#endif
