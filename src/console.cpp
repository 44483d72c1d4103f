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

static struct termios saved_termios;        /* terminal settings outside inkey */
static volatile sig_atomic_t raw_mode = 0;  /* 1 while inkey holds the terminal */

/* Put the terminal back as inkey found it. Safe inside a signal handler. */
void Restore_terminal()
{
    if (raw_mode) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
        raw_mode = 0;
    }
}

static void Restore_terminal_at_exit()
{
    Restore_terminal();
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

/* One key from a terminal, without echo and without waiting for Enter. */
static int Read_terminal_key()
{
    static bool exit_hook = false;
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0)
        return EOF;
    if (!exit_hook) {
        std::atexit(Restore_terminal_at_exit);
        exit_hook = true;
    }
    struct termios raw = saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_mode = 1;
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

    Restore_terminal();
    return key;
}

/* Read one key without echo. Returns its code, 256 plus the second code
 * for an extended key (one whose first code is 0), or EOF when no key can
 * come. Without a terminal, the next character of standard input that is
 * not white space is the key, so an answer file works. */
int inkey()
{
    if (isatty(STDIN_FILENO))
        return Read_terminal_key();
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

static bool output_was_closed = false;  /* descriptor 1 was not open when the program started */
static int image_output = -1;           /* standard output for the image, once the console moved away */

/* A descriptor 0, 1 or 2 that the program was started without is opened
 * on /dev/null, so that no file opened later takes its number and gets
 * the console's text. */
void Open_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            output_was_closed = true;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

/* Whether the program was started with standard output closed: what
 * goes there then goes nowhere. */
bool Standard_output_was_closed()
{
    return output_was_closed;
}

/* The image goes to standard output: keep a descriptor of it for the
 * image, and send every console message to the error stream from now on.
 * Called before anything is printed. Returns false, errno telling why,
 * when the console cannot be moved, or when standard output was closed
 * at the start (EBADF), so that no image is lost in /dev/null. */
bool Give_standard_output_to_image()
{
    if (image_output >= 0)
        return true;
    if (output_was_closed) {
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
    image_output = image;
    return true;
}

/* The descriptor of the program's standard output, wherever the console
 * now goes. */
int Image_standard_output()
{
    return image_output >= 0 ? image_output : STDOUT_FILENO;
}

/* Whether the image goes to standard output and the console elsewhere. */
bool Image_on_standard_output()
{
    return image_output >= 0;
}

/* ---- screen -------------------------------------------------------------- */

static bool quiet_mode = false;  /* /Q: only what went wrong or may have */

/* Set once at set-up: with /Q the console keeps to what went wrong. */
void Set_quiet(bool quiet)
{
    quiet_mode = quiet;
}

void Beep()
{
    std::putchar('\a');
}

/* Print what says only that the run goes as it should: nothing with /Q,
 * which keeps the console for what went wrong or may have. */
void Display_info(const char *format, ...)
{
    if (quiet_mode)
        return;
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
 * with /Q. */
void Show_progress(const char *format, ...)
{
    if (quiet_mode || !Screen_is_terminal())
        return;
    locate(Screen_rows(), 1);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
