/* The way out of a run: the count of the table's errors, the one ending
 * of a run early (Terminate_program) and the messages that lead to it,
 * the signals that end a run, and the one list of new files that every
 * way out removes. */
#ifndef ZORBEL_WAY_OUT_H
#define ZORBEL_WAY_OUT_H

#include "settings.h"

#include <csignal>
#include <cstdarg>
#include <string>

NO_RETURN void Terminate_program(int status);
NO_RETURN void Abort_with(const char *format, ...) PRINTF_LIKE(1, 2);
void Report_system_error(const char *prefix);
NO_RETURN void Abort_with_system_error(const char *prefix);
NO_RETURN void Terminate_on_file_error(const std::string &name);
NO_RETURN void Terminate_for_memory();
NO_RETURN void Abort_at_line(const char *kind, const char *name, unsigned long line, const char *format,
                             va_list args);

void Inc_error_count();
int Errors_counted();

constexpr size_t cleanup_name_room = 24;  /* characters of a new file's name, its NUL too */
int Cleanup_hold(int folder, const char *name);
void Cleanup_forget(int slot);
void Cleanup_remove(int slot);

void Catch_ending_signals();
void Hold_ending_signals(sigset_t *before);
void Release_ending_signals(const sigset_t *before);
void Let_broken_pipes_fail_writes();

#endif
