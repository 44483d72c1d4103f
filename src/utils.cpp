/* The platform layer: the keyboard, the bell, the cursor, text-mode files
 * and the system error report. Nothing else in the program touches the
 * terminal or knows about CR LF line ends. */
#include "zorbel.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

/* ---- keyboard ------------------------------------------------------------ */

static struct termios saved_termios;        /* terminal settings outside inkey */
static volatile sig_atomic_t raw_mode = 0;  /* 1 while inkey holds the terminal */

/* Put the terminal back as inkey found it. Safe inside a signal handler. */
static void Restore_terminal()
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

/* A signal that arrives while a key is awaited must not leave the
 * terminal without echo: restore it, then die of the signal as usual. */
static void Restore_terminal_on_signal(int signal_number)
{
    Restore_terminal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

constexpr int caught_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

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
    struct sigaction restore_action {}, old_actions[sizeof caught_signals / sizeof caught_signals[0]];
    restore_action.sa_handler = Restore_terminal_on_signal;
    sigemptyset(&restore_action.sa_mask);
    for (size_t i = 0; i < sizeof caught_signals / sizeof caught_signals[0]; i++)
        sigaction(caught_signals[i], &restore_action, &old_actions[i]);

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
    for (size_t i = 0; i < sizeof caught_signals / sizeof caught_signals[0]; i++)
        sigaction(caught_signals[i], &old_actions[i], nullptr);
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

/* ---- screen -------------------------------------------------------------- */

void Beep()
{
    std::putchar('\a');
}

/* Move the cursor to a 1-based row and column. Output that is not a
 * terminal gets no escape codes at all. */
void locate(int row, int column)
{
    if (isatty(STDOUT_FILENO))
        std::printf("\033[%d;%dH", row, column);
}

/* ---- text-mode files ----------------------------------------------------- */

static FILE *ended_by_ctrl_z = nullptr;  /* input stream that met a Ctrl-Z */

/* Read one line of a text file into buffer (max + 1 characters): the
 * characters up to and including the line feed, at most max of them. A CR
 * directly before a LF is dropped, and a Ctrl-Z ends the file for good.
 * Returns the number of characters stored; the rest of buffer is NUL. */
int Read_text_line(FILE *stream, char *buffer, int max)
{
    const size_t room = static_cast<size_t>(max);
    std::memset(buffer, 0, room + 1);
    if (stream == ended_by_ctrl_z || !std::fgets(buffer, max + 1, stream))
        return 0;

    /* fgets stops only at a line feed, the end of the file or max
     * characters, so a line without a line feed is max long, unless the
     * file ended in it, and then the line is never used. */
    const char *line_feed = static_cast<const char *>(std::memchr(buffer, '\n', room));
    size_t length = line_feed ? static_cast<size_t>(line_feed - buffer) + 1
                              : std::feof(stream) ? std::strlen(buffer) : room;

    const char *ctrl_z = static_cast<const char *>(std::memchr(buffer, 0x1A, length));
    if (ctrl_z) {
        ended_by_ctrl_z = stream;
        length = static_cast<size_t>(ctrl_z - buffer);
        std::memset(buffer + length, 0, room + 1 - length);
        return static_cast<int>(length);
    }
    if (line_feed && length >= 2 && buffer[length - 2] == '\r') {
        buffer[length - 2] = '\n';
        buffer[--length] = '\0';
    } else if (length == room && buffer[length - 1] == '\r') {
        /* The line feed of this CR would be the first character of the
         * next read; text mode takes the pair as one line end. */
        int next = getc(stream);
        if (next == '\n')
            buffer[length - 1] = '\n';
        else if (next != EOF)
            ungetc(next, stream);
    }
    return static_cast<int>(length);
}

/* True once a read of the stream has met the end of the file or a Ctrl-Z. */
bool Text_end_of_file(FILE *stream)
{
    return std::feof(stream) || stream == ended_by_ctrl_z;
}

/* printf to a text file: every line end is written as CR LF. The caller
 * checks the stream's error indicator. */
void Write_text(FILE *stream, const char *format, ...)
{
    char line[256];
    std::string longer;
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const char *text = line;
    if (length >= static_cast<int>(sizeof line)) {
        longer.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&longer[0], longer.size(), format, again);
        text = longer.c_str();
    }
    va_end(again);
    if (length < 0)
        return;

    const char *end = text + length;
    while (text < end) {
        const char *line_end = static_cast<const char *>(
            std::memchr(text, '\n', static_cast<size_t>(end - text)));
        const char *stop = line_end ? line_end : end;
        std::fwrite(text, 1, static_cast<size_t>(stop - text), stream);
        if (!line_end)
            break;
        std::fputs("\r\n", stream);
        text = line_end + 1;
    }
}

/* The system error report: "prefix: reason" on the error stream, or only
 * the reason when the prefix is empty. */
void Report_system_error(const char *prefix)
{
    int error = errno;
    std::fflush(stdout);
    errno = error;
    std::perror(prefix);
}

/* True when the output name would overwrite the open input file: the same
 * name but for case, or another name for the same existing file. */
bool Names_same_file(const std::string &in_name, FILE *in_stream,
                     const std::string &out_name)
{
    if (strcasecmp(in_name.c_str(), out_name.c_str()) == 0)
        return true;
    struct stat in_stat, out_stat;
    return in_stream && fstat(fileno(in_stream), &in_stat) == 0 &&
           stat(out_name.c_str(), &out_stat) == 0 &&
           in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino;
}
