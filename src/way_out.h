/* The way out of a run: the count of the table's errors, the one ending
 * of a run early (Terminate_program) and the messages that lead to it,
 * the signals that end a run, and the new files of the outputs that
 * every way out removes. */
#ifndef ZORBEL_WAY_OUT_H
#define ZORBEL_WAY_OUT_H

#include "console.h"
#include "settings.h"

#include <csignal>
#include <cstdarg>
#include <string>

constexpr int outputs_max = 8;            /* outputs of one run: a chip a byte lane */
constexpr size_t cleanup_name_room = 24;  /* characters of a new file's name, its NUL too */

/* The new file beside each output of the run's list, place by place, while
 * it has not taken its output's name: what every ending of the run
 * removes, a signal's too, so plain values only. */
struct New_files {
    int folder[outputs_max] = {};                    /* the folder that holds it */
    char name[outputs_max][cleanup_name_room] = {};  /* its name there */
    volatile sig_atomic_t held[outputs_max] = {};    /* 1 while it is to be removed */
};

/* What every ending of a run reaches, from whichever room it comes: the
 * console and the new files of the run's state, and the writing out of
 * what the outputs written as the run goes still hold. */
struct Endings {
    Console *console = nullptr;
    New_files *new_files = nullptr;
    void (*write_out)(void *outputs) = nullptr;  /* never called by a signal handler */
    void *outputs = nullptr;
};

void Watch_endings(const Endings &endings);

NO_RETURN void Terminate_program(int status);
NO_RETURN void Abort_with(const char *format, ...) PRINTF_LIKE(1, 2);
void Report_system_error(const char *prefix);
NO_RETURN void Abort_with_system_error(const char *prefix);
NO_RETURN void Terminate_on_file_error(const std::string &name);
NO_RETURN void Terminate_for_memory();
NO_RETURN void Abort_at_line(const char *kind, const char *name, unsigned long line, const char *format,
                             va_list args);

void Inc_error_count(int &error_count);

void Cleanup_hold(New_files &files, int place, int folder, const char *name);
void Cleanup_forget(New_files &files, int place);
void Cleanup_remove(New_files &files, int place);

void Catch_ending_signals();
void Hold_ending_signals(sigset_t *before);
void Release_ending_signals(const sigset_t *before);
void Let_broken_pipes_fail_writes();

#endif
