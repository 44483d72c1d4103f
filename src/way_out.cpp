/* The way out of a run. Recoverable faults of the table are counted in
 * the run's count, and the tenth ends the run; every early end goes
 * through Terminate_program, which ends an open progress line, prints the
 * abort line and rings the bell. Every way out, a signal's too, removes
 * the new files of the outputs not yet committed, from the one list of
 * the run's outputs, so that none is left behind, short of a SIGKILL,
 * which no program can catch. */
#include "way_out.h"
#include "console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

/* The parts of the run's state that every ending reaches, whichever room
 * it comes from, and a signal handler too: set once, when main has made
 * the state, and never changed after. The handler reads only plain values
 * through it: the console's sig_atomic_t fields and saved terminal, and
 * the new files. */
static Endings endings;

void Watch_endings(const Endings &watched)
{
    endings = watched;
}

/* ---- ending a run ---------------------------------------------------------- */

constexpr int error_limit = 9;  /* errors tolerated; one more ends the run */

static void Remove_held_files();

/* A message of the way out as it stands on the console: after an open
 * progress line is ended, and under /Q without its leading empty lines. */
static const char *Begin_message(const char *text)
{
    if (!endings.console)
        return text;
    End_progress_line(*endings.console, text);
    return Quiet_start(*endings.console, text);
}

/* The one way to end a run early. An abort removes the new files of the
 * outputs, so every output stays as it was before the run; what the
 * outputs written as the run goes were given reaches them. */
void Terminate_program(int status)
{
    Begin_message("");
    if (status > 0) {
        std::printf("PROGRAM ABORTED\n");
        Beep();
    }
    if (endings.write_out)
        endings.write_out(endings.outputs);
    Remove_held_files();
    if (endings.console)
        Restore_terminal(*endings.console);
    std::exit(status);
}

/* Print a message on the console and end the run. */
void Abort_with(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(Begin_message(format), args);
    va_end(args);
    Terminate_program(1);
}

/* The system error report: "prefix: reason" on the error stream, or only
 * the reason when the prefix is empty. */
void Report_system_error(const char *prefix)
{
    const int error = errno;
    prefix = Begin_message(prefix);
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
    std::printf(Begin_message("\n\n Error on file '%s' \n"), name.c_str());
    Abort_with_system_error("");
}

/* No memory for what a run needs: the two messages and the abort. */
void Terminate_for_memory()
{
    std::printf("%s", Begin_message(" Error -Insufficient Memory available\n"));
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

/* Count one error of the table in the run's count; the tenth ends the
 * run. */
void Inc_error_count(int &error_count)
{
    error_count++;
    if (error_count > error_limit) {
        std::printf(Begin_message("\n Error limit exceeded. > %d errors\n"), error_count);
        Beep();
        Terminate_program(1);
    }
}

/* ---- the new files to remove ----------------------------------------------- */

/* Put the new file of the output at place on the list of those every way
 * out removes. The caller holds the ending signals meanwhile, so that
 * none can come between the file and its place. */
void Cleanup_hold(New_files &files, int place, int folder, const char *name)
{
    if (place < 0 || place >= outputs_max)
        return;
    files.folder[place] = folder;
    std::snprintf(files.name[place], sizeof files.name[place], "%s", name);
    files.held[place] = 1;
}

/* The file has taken its name: it is no longer removed. */
void Cleanup_forget(New_files &files, int place)
{
    if (place >= 0 && place < outputs_max)
        files.held[place] = 0;
}

/* Remove a held file now. Safe inside a signal handler. */
void Cleanup_remove(New_files &files, int place)
{
    if (place < 0 || place >= outputs_max || !files.held[place])
        return;
    /* Unlinked first: a signal between the two only unlinks it again. */
    unlinkat(files.folder[place], files.name[place], 0);
    files.held[place] = 0;
}

/* Remove every held file. Safe inside a signal handler. */
static void Remove_held_files()
{
    if (!endings.new_files)
        return;
    for (int place = 0; place < outputs_max; place++)
        Cleanup_remove(*endings.new_files, place);
}

/* ---- signals ------------------------------------------------------------- */

/* Every signal whose default is to end the process. */
constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

/* A signal that ends the run puts the terminal back as inkey found it,
 * ends an open progress line and removes the run's new files, then ends
 * the process as it would have. What the console printed is out already:
 * it is written a line at a time. */
static void End_on_signal(int signal_number)
{
    if (endings.console) {
        Restore_terminal(*endings.console);
        End_progress_line_at_signal(*endings.console);
    }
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
