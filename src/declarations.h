/* The declarations of a table: the names of its address bits and of its
 * data bits, read from the ".address" and ".data" lines before its first
 * data line; the names a data line may use; and the names of the bits of
 * a dump that /D and /D /P write (/N). */
#ifndef ZORBEL_DECLARATIONS_H
#define ZORBEL_DECLARATIONS_H

#include "settings.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int data_bits_max = 64;  /* of a value, and of a table */

/* One name that stands for bits next to one another: a bit (BANK), a
 * run (A15..A12), a field (OP[4]), or a bit of a run or a field (A14,
 * OP[2]). */
struct Declared_name {
    std::string name;         /* as written, without its "/" */
    int first = 0;            /* its highest bit, counted from the side's highest, 0 */
    int width = 1;            /* its bits */
    bool active_low = false;  /* written with a leading "/": active at 0 */
    char form = 'b';          /* 'b' a bit, 'r' a run, 'f' a field, as declared; 'p' a part of one */
};

/* The names of one side of a table, its address bits or its data bits. */
struct Declared_side {
    bool declared = false;                /* a line of this side was read */
    int width = 0;                        /* bits named */
    std::vector<Declared_name> names;     /* every name a line may use, as declared first, then the parts */
    std::unordered_map<std::string, int> index; /* the place of each name in names */
    uint64_t active_low = 0;              /* its bits named with a leading "/", once the declarations are closed */
};

struct Declarations {
    bool any = false;                     /* a .address or a .data line was read */
    Declared_side address, data;
    bool closed = false;                  /* the first data line is read: no declaration may follow */
    int64_t stray_line = 0;               /* a line before them that begins with "." and declares nothing, 0 for none */
    std::string stray_text;               /* that line, as read */
};

/* The bits a name of a data line stands for, the highest first. */
struct Named_bits {
    int high = 0;             /* its highest bit, bit 0 the side's lowest */
    int width = 0;            /* its bits */
};

bool Starts_declaration(const char *line);
bool Holds_data(const char *line, bool declared);
void Note_dot_line(Declarations &declarations, const char *line, int64_t number);
void Take_declaration(Declarations &declarations, const char *line, int length, int64_t number, int cut_at);
void Close_declarations(Declarations &declarations);
bool Find_name(const Declared_side &side, const char *name, size_t length, Named_bits &bits);
Declarations Read_declarations_file(const std::string &name);
std::string Shown_text(const char *text, size_t length);
bool Is_blank(char c);

/* ---- the names of the bits of a dump (/N) --------------------------------------- */

/* What /D and /D /P call the bits of a dump: the table's names, and A19
 * to A0 and D63 to D0 where it names none. */
struct Bit_names {
    std::vector<std::string> address;     /* of each address bit, bit 0 first */
    std::vector<std::string> data;        /* of each data bit, bit 0 first, without a "/" */
    uint64_t active_low = 0;              /* data bits named active low */
    uint64_t named_data = 0;              /* data bits the table names: the equation of one is of its active level */
    std::string declarations;             /* the lines for /D to write above its data lines, "" for none */
};

Bit_names Default_bit_names(int address_bits, int data_bits);
Bit_names Names_of_bits(const Declarations &declarations, const std::string &file, int address_bits, int data_bits);
std::string Shown_bit_name(const Bit_names &names, int data_bit);
bool Names_count_down(const std::string &high, const std::string &low);

#endif
