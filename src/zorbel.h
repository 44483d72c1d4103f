/* zorbel - compiles the contents of a 27-series PROM from a truth table.
 *
 * Shared declarations, a section for each file: every global is declared
 * here once and defined in the file that owns it. */
#ifndef ZORBEL_H
#define ZORBEL_H

#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__GNUC__)
#define PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#define NO_RETURN __attribute__((noreturn))
#define RARELY_CALLED __attribute__((noinline, cold))
#else
#define PRINTF_LIKE(fmt, args)
#define NO_RETURN
#define RARELY_CALLED
#endif

/* ---- main.cpp: the run and the way out --------------------------------- */
extern int16_t error_count;   /* errors counted; the tenth ends the run */
extern int16_t warning_count; /* warnings printed; they stop at ten */

void Inc_error_count();
NO_RETURN void Terminate_program(int status);
void Free_allocated_mem();

/* ---- setup.cpp: start-up, command line, PROM types, file names --------- */
extern std::string infile;   /* name of the table file, as typed */
extern std::string outfile;  /* name of the output file, as typed */
extern FILE *fname1;         /* the table file, read only */
extern FILE *fname2;         /* the output being written; with /V the chip file, read only */
extern uint32_t rom_size;    /* highest address of the selected PROM */
extern int16_t ascii_flag;   /* 0 = Intel HEX, -1 = expanded ASCII listing */
extern int16_t binary_flag;  /* -1 = binary image (/B), also of the chip file */
extern int fill_value;       /* byte for an unassigned address (/F), -1 if not given: 00 */
extern int byte_lane;        /* byte of each value written (/L), -1 if not given: the low */
extern int16_t verify_flag;  /* -1 = compare the table with filename2, a chip read back (/V) */
extern int16_t decompile_flag; /* -1 = write filename2, a table of the chip image filename1 (/D) */
extern int16_t quiet_flag;   /* -1 = print only errors and warnings (/Q) */
extern int16_t srec_flag;    /* -1 = S-records (/R), also of the chip file; the later of /A, /B and /R counts */
extern int16_t all_lanes_flag; /* -1 = every byte lane, a file each, "#" in its name for the lane (/LA) */
constexpr int lanes_max = 8;
extern FILE *lane_file[lanes_max]; /* with /D /LA the chip file of each lane, read only; fname1 is lane 0's */
extern int lane_count;       /* chip files of lanes opened with /D /LA, 0 without */

struct Prom_type {
    char menu_key;      /* key that selects it at the menu, 0 for none */
    int code;           /* the xx of /Sxx: size in units of 128 bytes */
    uint32_t rom_size;  /* highest address */
    const char *name;   /* the type, as a datasheet names it */
};
constexpr int prom_type_count = 11;
extern const Prom_type prom_types[prom_type_count]; /* 2708 up to 27C080 */
const Prom_type *Find_prom_type(int menu_key, long code);

constexpr int msg_count = 3;
extern const char *msg[msg_count]; /* banner lines, the title first */
extern const char revision[];      /* revision keyword; its number is shown */

void Init();
void Prepare_console(int argc, char *argv[]);
void Disp_copyright();
void Process_command_line(int argc, char *argv[]);
void Get_rom_size(const char *argument);
void Get_fill_value(const char *argument);
void Get_byte_lane(const char *argument);
void Get_copies(const char *argument);
void Get_wiring_name(const char *argument);
void Display_help_message();
void Display_compile_options();
void Select_rom_size();
void Display_msg(int first, int last);
void Get_filename(const char *prompt, std::string &buffer, const char *extension);
void Open_input_file();
void Open_output_file();

/* ---- board.cpp: the board's wiring (/W) and copies in a larger chip (/H) */
extern std::string wiring_name;  /* the wiring file of /W, "" for none */
extern uint8_t *wired_image;     /* the current lane's chip image in the chip's order, with /W */
extern int16_t copies_flag;      /* -1 = /H gives the address bits above the table's */
extern std::string copies_text;  /* its 0, 1 and X, the highest bit first */
extern uint32_t copies_bits;     /* the address bits above the table's */
extern uint32_t copies_fixed;    /* those of them /H fixes, 0 or 1 */
extern uint32_t copies_data;     /* and the 1s among them */

void Read_wiring_file();
uint32_t Table_address_of(uint32_t chip_address);
uint32_t Chip_address_of(uint32_t table_address);
void Wire_chip_image();
void Unwire_chip_image(uint8_t *image);
void Free_wired_image();
void Set_copies(int table_bits);
void Compile_every_lane();
bool Verify_every_lane();

/* ---- reader.cpp: the table reader -------------------------------------- */
constexpr int line_max = 120;   /* characters taken by one read of the table */
constexpr int field_max = 64;   /* characters kept of one field */
extern char first_data_line[line_max + 1]; /* column template, as read */
extern char new_buffer[line_max + 1];      /* current later data line, as read */
extern char input[field_max + 1];          /* address field; never cleared */
extern char output[field_max + 1];         /* data field; never cleared */
extern int16_t addr_bits;     /* address characters on the first data line */
extern uint64_t output_data;  /* data value of the current data line */
extern int64_t line_number;   /* physical lines read so far, comments too */
extern int line_length;       /* characters of the line read last */
extern int template_colon;    /* column of the first data line's first colon, -1 if none */
extern int template_end;      /* column of the first data line's "#" or line end */
extern bool line_all_binary;  /* the data line read last is in its columns, with only 0 and 1 */
extern int data_field_widest; /* positions of the widest data field of the table */

int16_t Read_next_data_line(char *buffer);
void Read_first_data_line();
void Det_start_addr();
int16_t Read_input_line();
const char *Line_end_of(const char *line);

/* ---- image.cpp: the PROM image and pattern expansion ------------------- */
extern uint64_t *rom;        /* rom_size + 1 cells, the value of each address */
extern uint8_t *free_addr;   /* rom_size + 1 flags: 0 free, 1 assigned */
extern uint64_t *free_bits;  /* (rom_size + 1) / 64 words: bit a % 64 of word a / 64 set while a is free */
extern uint32_t free_count;  /* free addresses in the whole image */
extern int64_t *addr_line;   /* rom_size + 1 line numbers that assigned them; /C and /V only */
extern uint32_t DATA;         /* fixed bits of the address pattern */
extern uint32_t mask;         /* 1 for each fixed bit and each bit above it */

/* The bytes the chip holds from an address on: the /L byte of each value,
 * or the fill where no line assigned one; with /W, as the chip's pins see
 * them. Every image writer and the verify take their bytes from here. */
inline void Image_bytes(uint32_t address, uint8_t *bytes, uint32_t count)
{
    if (wired_image) {
        std::memcpy(bytes, wired_image + address, count);
        return;
    }
    /* Locals, as stores through bytes could change any global. */
    const unsigned shift = byte_lane > 0 ? 8u * static_cast<unsigned>(byte_lane) : 0u;
    const uint8_t fill = static_cast<uint8_t>(fill_value > 0 ? fill_value : 0);
    const uint64_t *cells = rom + address;
    const uint8_t *assigned = free_addr + address;
    for (uint32_t i = 0; i < count; i++)
        bytes[i] = assigned[i] ? static_cast<uint8_t>(cells[i] >> shift) : fill;
}

void Init_arrays();
NO_RETURN void Terminate_for_memory();
void Convert_data();
void Generate_data_and_mask();
void Check_for_prom_too_small();
void Generate_explict_addrs();
void Generate_else_addrs();
void Check_unassigned_addrs();
void Check_byte_lane_reached();

/* ---- writers.cpp: Intel HEX, S-records, the binary image, the listing -- */
void Check_for_file_write_error(FILE *stream);
void Write_intel_hex_file();
void Write_s_record_file(const std::string &name);
void Write_chip_image(const std::string &name);
void Write_binary_file();
uint32_t Crc_32(uint32_t crc, const uint8_t *bytes, size_t count);
void Image_checksums(uint32_t *sum, uint32_t *crc);
void Show_image_checksums();
void Write_listing_line(uint32_t address, uint64_t value);
void Finish_output_file();

/* ---- check.cpp: the strict check (/C) ---------------------------------- */
extern int16_t check_flag;    /* -1 = report every line that does not read as it looks */

void Check_physical_line(const char *line, int length, bool comment);
void Check_first_data_line();
void Check_end_marker(const char *line);
void Check_later_data_line(int length, bool in_template_columns);

/* ---- chip_file.cpp: the chip file read, Intel HEX or binary (/V, /D) --- */
extern uint8_t *chip;         /* rom_size + 1 bytes read from the chip file; FF where it gave none */

void Read_chip_file(FILE *stream, const std::string &name);

/* ---- verify.cpp: a chip read back against the table (/V) --------------- */
bool Verify_chip_file(FILE *stream, const std::string &name);

/* ---- decompile.cpp: a chip image back into a table (/D) ---------------- */
extern int variable_count;        /* address bits the image depends on */
extern uint32_t cell_count;       /* 2 ^ variable_count: the combinations of those bits, the cells */
extern uint32_t value_count;      /* distinct values of the image, numbered commonest first */
extern uint32_t *value_cells_start; /* value_count + 1 offsets into value_cells, by value number */
extern uint32_t *value_cells;     /* cell_count cells: those of each value, in increasing order */
extern int64_t fill_number;       /* number of the value that /F gives the free cells, -1 for none */

unsigned long Decompile_chip_file();
void Emit_line(uint32_t fixed, uint32_t bits, uint32_t value, bool else_line);
void Free_decompile_memory();

/* ---- priority_list.cpp: the table as a list of values in priority order - */
unsigned long Search_priority_list(unsigned long lines_to_beat);
void Write_priority_list();
void Free_priority_list_memory();

/* ---- platform.cpp: terminal, text files, the system error report ------ */
int inkey();
void Beep();
void Display_info(const char *format, ...) PRINTF_LIKE(1, 2);
void Open_standard_streams();
void Catch_ending_signals();
void Hold_ending_signals(sigset_t *before);
void Release_ending_signals(const sigset_t *before);
void Let_broken_pipes_fail_writes();
void locate(int row, int column);
int Screen_rows();
void Show_now();
void Begin_text_input(FILE *stream, bool byte_order_mark);
int Read_text_line(FILE *stream, char *buffer, int max);
bool Text_starts_utf16();
constexpr size_t text_room_max = 128;  /* characters one Text_room may take */
char *Text_room(FILE *stream);
bool Text_put(size_t length);
bool Write_text(FILE *stream, const char *text, size_t length);
void Flush_text(FILE *stream);
void Report_system_error(const char *prefix);
NO_RETURN void Terminate_on_file_error(const std::string &name);
bool Read_word(std::string &word);

/* ---- file_names.cpp: the same-file guard, names found as DOS did ------ */
bool Names_same_file(const std::string &in_name, FILE *in_stream,
                     const std::string &out_name);
bool Same_existing_file(const std::string &a, const std::string &b);
bool Names_wiring_file(const std::string &name);
NO_RETURN void Refuse_same_file();
void Find_name_as_dos_did(std::string &name);
std::string Lane_file_name(const std::string &name, int lane);

/* ---- output_file.cpp: the outputs, whole or as they were --------------- */
bool Names_standard_output(const char *name);
bool Name_gives_standard_output(const std::string &name);
int Image_standard_output();
bool Give_standard_output_to_image(const char *name);
FILE *Create_output_file(const std::string &name);
bool Commit_output_files();
enum Output_fate { fate_none, fate_unchanged, fate_replaced, fate_unsure };
Output_fate Output_fate_of(int slot, std::string &name);
void Remove_unfinished_output();

#endif
