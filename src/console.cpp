/* The console: the keyboard (termios, the keys a terminal sends as
 * escape sequences), the bell, the cursor (ANSI escape sequences), the
 * messages of a run and its quiet mode, and the descriptor that is
 * standard output for the image when the console moves to the error
 * stream. Nothing else in the program touches the terminal. */
#include "console.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

/* ---- keyboard ------------------------------------------------------------ */

/* Put the terminal back as inkey found it. Safe inside a signal handler. */
void Restore_terminal(Console &console)
{
    if (console.raw_mode) {
        tcsetattr(STDIN_FILENO, TCSANOW, &console.saved_termios);
        console.raw_mode = 0;
    }
}

/* Codes of the extended keys, as a PC keyboard gives them after the 0. */
struct Key_sequence {
    const char *sequence;  /* what the terminal sends after ESC */
    int code;              /* second code of the extended key */
};
constexpr Key_sequence key_sequences[] = {
    {"[A", 72}, {"[B", 80}, {"[C", 77}, {"[D", 75},   /* arrows */
    {"OA", 72}, {"OB", 80}, {"OC", 77}, {"OD", 75},
    {"[H", 71}, {"OH", 71}, {"[1~", 71}, {"[7~", 71}, /* Home */
    {"[F", 79}, {"OF", 79}, {"[4~", 79}, {"[8~", 79}, /* End */
    {"[5~", 73}, {"[6~", 81}, {"[2~", 82}, {"[3~", 83},
    {"OP", 59}, {"OQ", 60}, {"OR", 61}, {"OS", 62},   /* F1 to F4 */
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62},
    {"[15~", 63}, {"[17~", 64}, {"[18~", 65}, {"[19~", 66},
    {"[20~", 67}, {"[21~", 68},                       /* F5 to F10 */
};

/* Read what follows an ESC, waiting at most a tenth of a second for each
 * byte; return 256 plus the extended code, or ESC itself when the
 * sequence is not one we know. */
static int Read_escape_sequence(struct termios raw)
{
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    char sequence[8];
    size_t length = 0;
    unsigned char byte;
    while (length < sizeof sequence - 1 && read(STDIN_FILENO, &byte, 1) == 1) {
        sequence[length++] = static_cast<char>(byte);
        if (length > 1 && (std::isalpha(byte) || byte == '~'))
            break;
    }
    sequence[length] = '\0';
    for (const Key_sequence &key : key_sequences)
        if (std::strcmp(sequence, key.sequence) == 0)
            return 256 + key.code;
    return 27;
}

/* One key from a terminal, without echo and without waiting for Enter.
 * Every ending of the run, a signal's too, puts the terminal back. */
static int Read_terminal_key(Console &console)
{
    if (tcgetattr(STDIN_FILENO, &console.saved_termios) != 0)
        return EOF;
    struct termios raw = console.saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    console.raw_mode = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    /* The prompt shows only now, so a key pressed once it is seen is
     * never echoed. */
    std::fflush(stdout);

    unsigned char byte;
    ssize_t got;
    do
        got = read(STDIN_FILENO, &byte, 1);
    while (got < 0 && errno == EINTR);
    int key = got == 1 ? byte : EOF;
    if (key == 27)
        key = Read_escape_sequence(raw);

    Restore_terminal(console);
    return key;
}

/* Read one key without echo. Returns its code, 256 plus the second code
 * for an extended key (one whose first code is 0), or EOF when no key can
 * come. Without a terminal, the next character of standard input that is
 * not white space is the key, so an answer file works. */
int inkey(Console &console)
{
    if (isatty(STDIN_FILENO))
        return Read_terminal_key(console);
    std::fflush(stdout);

    int key;
    do
        key = std::getchar();
    while (key != EOF && std::isspace(key));
    if (key == 0) {
        int second = std::getchar();
        key = second == EOF ? EOF : 256 + second;
    }
    return key;
}

/* Read one white-space separated word from standard input, as a line of
 * typed names is read. Returns false when the input ends first. */
bool Read_word(std::string &word)
{
    std::fflush(stdout);
    word.clear();
    int c;
    do
        c = std::getchar();
    while (c != EOF && std::isspace(c));
    while (c != EOF && !std::isspace(c)) {
        word += static_cast<char>(c);
        c = std::getchar();
    }
    if (c != EOF)
        std::ungetc(c, stdin);
    return !word.empty();
}

/* ---- standard streams -------------------------------------------------- */

/* A descriptor 0, 1 or 2 that the program was started without is opened
 * on /dev/null, so that no file opened later takes its number and gets
 * the console's text. The console's messages are written out a line at a
 * time wherever they go, so that a run a signal ends leaves in a log or
 * a pipe all the lines it printed. */
void Open_standard_streams(Console &console)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            console.output_was_closed = true;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

/* The image goes to standard output: keep a descriptor of it for the
 * image, and send every console message to the error stream from now on.
 * Called before anything is printed. Returns false, errno telling why,
 * when the console cannot be moved, or when standard output was closed
 * at the start (EBADF), so that no image is lost in /dev/null. */
bool Give_standard_output_to_image(Console &console)
{
    if (console.image_output >= 0)
        return true;
    if (console.output_was_closed) {
        errno = EBADF;
        return false;
    }
    const int image = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (image < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        const int error = errno;
        if (image >= 0)
            close(image);
        errno = error;
        return false;
    }
    console.image_output = image;
    return true;
}

/* The descriptor of the program's standard output, wherever the console
 * now goes. */
int Image_standard_output(const Console &console)
{
    return console.image_output >= 0 ? console.image_output : STDOUT_FILENO;
}

/* Whether the image goes to standard output and the console elsewhere. */
bool Image_on_standard_output(const Console &console)
{
    return console.image_output >= 0;
}

/* ---- screen -------------------------------------------------------------- */

void Beep()
{
    std::putchar('\a');
}

/* Before a message that follows a progress text on the terminal's bottom
 * row: the line is ended, by the message itself when next begins with a
 * line end, by one put here otherwise. */
void End_progress_line(Console &console, const char *next)
{
    if (!console.progress_open)
        return;
    console.progress_open = 0;
    if (next[0] != '\n')
        std::putchar('\n');
}

/* The same, for a signal that ends the run: a line end written at once,
 * so that the shell's prompt starts a line of its own. Safe inside a
 * signal handler. */
void End_progress_line_at_signal(Console &console)
{
    if (!console.progress_open)
        return;
    console.progress_open = 0;
    const ssize_t written = write(STDOUT_FILENO, "\n", 1);
    (void)written;
}

/* A message's text as it stands on the console: under /Q, which prints no
 * banner and no progress for it to stand apart from, without the empty
 * lines it begins with. */
const char *Quiet_start(const Console &console, const char *text)
{
    if (console.quiet)
        while (*text == '\n')
            text++;
    return text;
}

/* Print what says only that the run goes as it should: nothing with /Q,
 * which keeps the console for what went wrong or may have. */
void Display_info(Console &console, const char *format, ...)
{
    if (console.quiet)
        return;
    End_progress_line(console, format);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

/* Whether standard output is a terminal, asked once. */
static bool Screen_is_terminal()
{
    static const bool terminal = isatty(STDOUT_FILENO);
    return terminal;
}

/* Move the cursor to a 1-based row and column. Output that is not a
 * terminal gets no escape codes at all. */
void locate(int row, int column)
{
    if (Screen_is_terminal())
        std::printf("\033[%d;%dH", row, column);
}

/* The number of rows of the terminal on standard output: its bottom row.
 * 25, the height of a DOS screen, when the size is not known. */
int Screen_rows()
{
    struct winsize size {};
    if (Screen_is_terminal() && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0)
        return size.ws_row;
    return 25;
}

/* Show how far a long job has come, on the bottom row of the terminal,
 * over the text shown there last, at once. Only a terminal shows it: in a
 * log or a pipe the texts would run together into one long line. Nothing
 * with /Q. The line stays open until the next message, or the end of the
 * run, ends it. */
void Show_progress(Console &console, const char *format, ...)
{
    if (console.quiet || !Screen_is_terminal())
        return;
    /* Open before the text is out: a signal that comes as it is written
     * still ends the line. */
    console.progress_open = 1;
    locate(Screen_rows(), 1);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
