/* The console: the keyboard, the bell, the cursor and the messages of a
 * run, and which descriptor is standard output for the image. Nothing
 * else in the program touches the terminal. */
#ifndef ZORBEL_CONSOLE_H
#define ZORBEL_CONSOLE_H

#include "settings.h"

#include <csignal>
#include <string>

#include <termios.h>

/* The console of a run, part of the run's state: what its messages may
 * say, where they and the image go, and the terminal as the keyboard
 * found it. A signal handler reads only its sig_atomic_t fields and the
 * saved terminal. */
struct Console {
    bool quiet = false;                      /* /Q: only what went wrong or may have; decided once at set-up */
    bool output_was_closed = false;          /* descriptor 1 was not open when the program started */
    int image_output = -1;                   /* standard output for the image, once the console moved away; else -1 */
    std::string image_output_name;           /* the output name that sent the image there */
    struct termios saved_termios {};         /* the terminal outside inkey */
    volatile sig_atomic_t raw_mode = 0;      /* 1 while inkey holds the terminal */
    volatile sig_atomic_t progress_open = 0; /* a progress text ends the terminal's bottom row, with no line end */
};

int inkey(Console &console);
bool Read_word(std::string &word);
void Restore_terminal(Console &console);

void Open_standard_streams(Console &console);
bool Give_standard_output_to_image(Console &console);
int Image_standard_output(const Console &console);
bool Image_on_standard_output(const Console &console);

void Beep();
void Display_info(Console &console, const char *format, ...) PRINTF_LIKE(2, 3);
void Show_progress(Console &console, const char *format, ...) PRINTF_LIKE(2, 3);
void End_progress_line(Console &console, const char *next);
void End_progress_line_at_signal(Console &console);
const char *Quiet_start(const Console &console, const char *text);
void locate(int row, int column);
int Screen_rows();

#endif
