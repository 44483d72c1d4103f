/* The console: the keyboard, the bell, the cursor and the messages of a
 * run, and which descriptor is standard output for the image. Nothing
 * else in the program touches the terminal. */
#ifndef ZORBEL_CONSOLE_H
#define ZORBEL_CONSOLE_H

#include "settings.h"

#include <string>

int inkey();
bool Read_word(std::string &word);
void Restore_terminal();

void Open_standard_streams();
bool Standard_output_was_closed();
bool Give_standard_output_to_image();
int Image_standard_output();
bool Image_on_standard_output();

void Set_quiet(bool quiet);
void Beep();
void Display_info(const char *format, ...) PRINTF_LIKE(1, 2);
void Show_progress(const char *format, ...) PRINTF_LIKE(1, 2);
void locate(int row, int column);
int Screen_rows();

#endif
