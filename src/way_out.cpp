/* The way out of a run. Recoverable faults of the table are counted here,
 * and the tenth ends the run; every early end goes through
 * Terminate_program, which prints the abort line and rings the bell.
 * The new files of the outputs not yet committed are listed here, in one
 * list that Terminate_program and the one handler of every ending signal
 * walk, so that no way out leaves one behind, short of a SIGKILL, which
 * no program can catch. */
#include "way_out.h"
#include "console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

/* ---- ending a run ---------------------------------------------------------- */

constexpr int error_limit = 9;  /* errors tolerated; one more ends the run */
static int error_count = 0;     /* errors of the table counted so far */

static void Remove_held_files();

/* The one way to end a run early. An abort removes the new files of the
 * outputs, so every output stays as it was before the run. */
void Terminate_program(int status)
{
    if (status > 0) {
        std::printf("PROGRAM ABORTED\n");
        Beep();
    }
    Remove_held_files();
    std::exit(status);
}

/* Print a message on the console and end the run. */
void Abort_with(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    Terminate_program(1);
}

/* The system error report: "prefix: reason" on the error stream, or only
 * the reason when the prefix is empty. */
void Report_system_error(const char *prefix)
{
    const int error = errno;
    std::fflush(stdout);
    errno = error;
    std::perror(prefix);
}

/* The system error report, then the end of the run. */
void Abort_with_system_error(const char *prefix)
{
    Report_system_error(prefix);
    Terminate_program(1);
}

/* A file that does not open ends the run: its name, the system's reason,
 * then the abort. */
void Terminate_on_file_error(const std::string &name)
{
    std::printf("\n\n Error on file '%s' \n", name.c_str());
    Abort_with_system_error("");
}

/* No memory for what a run needs: the two messages and the abort. */
void Terminate_for_memory()
{
    std::printf(" Error -Insufficient Memory available\n");
    Abort_with("Try removing programs from your AUTOEXEC.BAT to free up memory\n");
}

/* A file that cannot be taken, a wiring or a PLA file, ends the run:
 * " Error - KIND 'NAME' line N: REASON". */
void Abort_at_line(const char *kind, const char *name, unsigned long line, const char *format, va_list args)
{
    char reason[200];
    std::vsnprintf(reason, sizeof reason, format, args);
    Abort_with(" Error - %s '%s' line %lu: %s\n", kind, name, line, reason);
}

/* Count one error of the table; the tenth ends the run. */
void Inc_error_count()
{
    error_count++;
    if (error_count > error_limit) {
        std::printf("\n Error limit exceeded. > %d errors\n", error_count);
        Beep();
        Terminate_program(1);
    }
}

/* The errors of the table counted so far. */
int Errors_counted()
{
    return error_count;
}

/* ---- the new files to remove ----------------------------------------------- */

constexpr int held_max = 8;  /* outputs of one run: a chip a byte lane */

struct Held_file {
    int folder;                      /* the folder that holds it */
    char name[cleanup_name_room];    /* its name there */
    volatile sig_atomic_t held;      /* 1 while it is to be removed on the way out */
};
static Held_file held_files[held_max];

/* Put a new file on the list of those every way out removes; returns its
 * place, or -1 when the list is full. The caller holds the ending signals
 * meanwhile, so that none can come between the file and its place. */
int Cleanup_hold(int folder, const char *name)
{
    for (int slot = 0; slot < held_max; slot++) {
        Held_file &file = held_files[slot];
        if (file.held)
            continue;
        file.folder = folder;
        std::snprintf(file.name, sizeof file.name, "%s", name);
        file.held = 1;
        return slot;
    }
    return -1;
}

/* The file has taken its name: it is no longer removed. */
void Cleanup_forget(int slot)
{
    if (slot >= 0 && slot < held_max)
        held_files[slot].held = 0;
}

/* Remove a held file now. Safe inside a signal handler. */
void Cleanup_remove(int slot)
{
    if (slot < 0 || slot >= held_max || !held_files[slot].held)
        return;
    /* Unlinked first: a signal between the two only unlinks it again. */
    unlinkat(held_files[slot].folder, held_files[slot].name, 0);
    held_files[slot].held = 0;
}

/* Remove every held file. Safe inside a signal handler. */
static void Remove_held_files()
{
    for (int slot = 0; slot < held_max; slot++)
        Cleanup_remove(slot);
}

/* ---- signals ------------------------------------------------------------- */

/* Every signal whose default is to end the process. */
constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

/* A signal that ends the run puts the terminal back as inkey found it and
 * removes the run's new files, then ends the process as it would have. */
static void End_on_signal(int signal_number)
{
    Restore_terminal();
    Remove_held_files();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

/* The one handler for every ending signal, in place before any file is
 * made; a signal ignored when the program started stays ignored. A
 * file-size limit is a write error like a full disk, not a kill. */
void Catch_ending_signals()
{
    struct sigaction action {};
    action.sa_handler = End_on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : ending_signals)
        sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : ending_signals) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

/* Hold off every ending signal until Release_ending_signals, which gives
 * back the mask saved in before. */
void Hold_ending_signals(sigset_t *before)
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : ending_signals)
        sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, before);
}

void Release_ending_signals(const sigset_t *before)
{
    sigprocmask(SIG_SETMASK, before, nullptr);
}

/* A reader that goes away makes a write fail with EPIPE, an ordinary
 * write error, instead of ending the process: for an image written into
 * a pipe. */
void Let_broken_pipes_fail_writes()
{
    signal(SIGPIPE, SIG_IGN);
}
