/* The platform layer: the keyboard, the bell, the cursor, text-mode files
 * and the system error report. Nothing else in the program touches the
 * terminal or knows about CR LF line ends. */
#include "zorbel.h"

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <csignal>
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

/* A descriptor 0, 1 or 2 that the program was started without is opened
 * on /dev/null, so that no file opened later takes its number and gets
 * the console's text. */
void Open_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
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
    Remove_unfinished_output();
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

/* ---- screen -------------------------------------------------------------- */

void Beep()
{
    std::putchar('\a');
}

/* Print what says only that the run goes as it should: nothing with /Q,
 * which keeps the console for what went wrong or may have. */
void Display_info(const char *format, ...)
{
    if (quiet_flag)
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

/* Show what was printed so far at once, on a terminal; output to a file
 * or a pipe keeps its buffer and its order. */
void Show_now()
{
    if (Screen_is_terminal())
        std::fflush(stdout);
}

/* ---- text-mode files ----------------------------------------------------- */

/* One text file is read at a time, through a window of whole blocks: a
 * line is found with one memchr and copied out, where a character at a
 * time through stdio cost a quarter of a run. The text-mode rules are
 * applied to each block as it comes in, so the line reader never sees a
 * CR of a CR LF, nothing after a Ctrl-Z, or a last line without its LF. */
constexpr size_t text_block = 1 << 16;      /* bytes asked of the file at once */
static FILE *text_stream = nullptr;         /* the text file being read */
static char text_window[text_block + 2 + 8];  /* bytes read and not yet taken, and room to load a word past them */
static size_t text_at = 0;                  /* first byte of the window not taken */
static size_t text_end = 0;                 /* end of the bytes in the window */
static bool text_ended = false;             /* the file has given all it will */
static bool text_held_cr = false;           /* a CR ended the last block */
static bool text_skip_mark = false;         /* skip a UTF-8 byte-order mark first */
static char text_last = '\n';               /* last byte the file gave */
static bool text_failed = false;            /* the file could not be read */

/* Start reading a text file from its first byte. With byte_order_mark, a
 * UTF-8 byte-order mark at the very start of the file is skipped. */
void Begin_text_input(FILE *stream, bool byte_order_mark)
{
    text_stream = stream;
    text_at = text_end = 0;
    text_ended = text_held_cr = text_failed = false;
    text_skip_mark = byte_order_mark;
    text_last = '\n';
}

/* Drop the CR of every CR LF in text_window[from, text_end), and hold
 * back a CR at the end of a block until the next block shows what
 * follows it. */
static void Drop_cr_before_lf(size_t from)
{
    char *cr = static_cast<char *>(std::memchr(text_window + from, '\r', text_end - from));
    if (!cr)
        return;
    size_t to = static_cast<size_t>(cr - text_window);
    for (size_t i = to; i < text_end; i++) {
        if (text_window[i] == '\r' && i + 1 == text_end && !text_ended) {
            text_held_cr = true;
            break;
        }
        if (text_window[i] == '\r' && i + 1 < text_end && text_window[i + 1] == '\n')
            continue;
        text_window[to++] = text_window[i];
    }
    text_end = to;
}

/* Move what is left to the front of the window and read the next block. */
static void Fill_text_window()
{
    std::memmove(text_window, text_window + text_at, text_end - text_at);
    text_end -= text_at;
    text_at = 0;
    size_t from = text_end;
    if (text_held_cr) {
        text_window[text_end++] = '\r';
        text_held_cr = false;
    }
    size_t got = std::fread(text_window + text_end, 1, text_block - text_end, text_stream);
    size_t fresh = text_end;
    text_end += got;
    if (got < text_block - fresh) {
        text_ended = true;
        text_failed = std::ferror(text_stream) != 0;
    }

    if (text_skip_mark) {
        text_skip_mark = false;
        if (text_end >= 3 && std::memcmp(text_window, "\xEF\xBB\xBF", 3) == 0)
            text_at = from = fresh = 3;
    }
    const char *ctrl_z = static_cast<const char *>(
        std::memchr(text_window + fresh, 0x1A, text_end - fresh));
    if (ctrl_z) {
        text_end = static_cast<size_t>(ctrl_z - text_window);
        text_ended = true;
    }
    if (text_end > fresh)
        text_last = text_window[text_end - 1];
    /* A last line without its line feed is read as if it had one. */
    if (text_ended && text_last != '\n') {
        text_window[text_end++] = '\n';
        text_last = '\n';
    }
    Drop_cr_before_lf(from);
}

/* Whether the text file begun last starts with a UTF-16 byte-order mark,
 * FF FE or FE FF. Reads its first block; a read error shows at the first
 * line read. */
bool Text_starts_utf16()
{
    if (text_end == 0 && !text_ended)
        Fill_text_window();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text_window);
    return text_at == 0 && text_end >= 2 &&
           ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

/* Copy length characters of a line from the window into buffer (room
 * characters) and end them with a NUL. The part that ends the line goes
 * as one word that holds the NUL, padded with more NULs: the line is read
 * next in words, and a word loaded over bytes stored apart (a NUL put
 * after a copy) stalled the processor. */
static void Copy_line(char *buffer, const char *line, size_t length, size_t room)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const size_t whole = length & ~size_t{7};
    if (whole + 8 <= room) {
        std::memcpy(buffer, line, whole);
        uint64_t last;
        std::memcpy(&last, line + whole, sizeof last);  /* within the window's room */
        last &= (uint64_t{1} << 8 * (length - whole)) - 1;
        std::memcpy(buffer + whole, &last, sizeof last);
        return;
    }
#endif
    (void)room;
    std::memcpy(buffer, line, length);
    buffer[length] = '\0';
}

/* Read the next line of the text file begun with Begin_text_input into
 * buffer (max + 1 characters): the characters up to and including the
 * line feed, at most max of them, then a NUL. Returns the number of
 * characters stored, 0 at the end of the file, -1 when the file could
 * not be read (errno tells why). */
int Read_text_line(FILE *stream, char *buffer, int max)
{
    if (stream != text_stream)
        Begin_text_input(stream, false);
    size_t room = static_cast<size_t>(max);
    if (room > text_block / 2)
        room = text_block / 2;
    size_t length;
    for (;;) {
        if (text_failed)
            return -1;
        size_t unread = text_end - text_at;
        const char *line_feed = static_cast<const char *>(
            std::memchr(text_window + text_at, '\n', unread < room ? unread : room));
        if (line_feed) {
            length = static_cast<size_t>(line_feed - (text_window + text_at)) + 1;
            break;
        }
        if (unread >= room || text_ended) {
            length = unread < room ? unread : room;
            break;
        }
        Fill_text_window();
    }
    Copy_line(buffer, text_window + text_at, length, static_cast<size_t>(max) + 1);
    text_at += length;
    return static_cast<int>(length);
}

/* Text for a file goes through one staging buffer, where its line ends
 * become CR LF, and out to the stream a whole block at a time: a write
 * of the stream for each listing line was a third of what a listing adds
 * to a run. The stream is written, and so can fail, only when a block
 * goes out; the writers below say when that happened, so that a caller
 * checks the stream then and not after every line.
 * What is staged is written on every way out of the program, so a run
 * that ends early leaves in the file all it wrote, as it always did. */
constexpr size_t staged_block = 1 << 16;  /* text written out at once */
static FILE *staged_stream = nullptr;     /* the text file being written */
static char staged[staged_block + text_room_max];  /* its text not yet written out */
static size_t staged_length = 0;          /* always below staged_block between calls */

static void Write_staged_text()
{
    if (staged_length > 0)
        std::fwrite(staged, 1, staged_length, staged_stream);
    staged_length = 0;
}

/* Stage text for this stream, writing out what was staged for another. */
static void Stage_for(FILE *stream)
{
    if (stream == staged_stream)
        return;
    if (!staged_stream)
        std::atexit(Write_staged_text);
    Write_staged_text();
    staged_stream = stream;
}

/* Room for text_room_max characters of text for the stream, at the end of
 * what is staged: the caller puts its text there, line ends already as CR
 * LF, and passes how many characters it put to Text_put. There is always
 * that much room, since a full block is written out at once. */
char *Text_room(FILE *stream)
{
    Stage_for(stream);
    return staged + staged_length;
}

/* Take length (at most text_room_max) characters put at Text_room.
 * Returns true when a block went out to the stream. */
bool Text_put(size_t length)
{
    staged_length += length;
    if (staged_length < staged_block)
        return false;
    Write_staged_text();
    return true;
}

/* Write length bytes of text to a text file, every line end as CR LF.
 * Returns true when text went out to the stream. */
bool Write_text(FILE *stream, const char *text, size_t length)
{
    Stage_for(stream);
    bool went_out = false;
    const char *end = text + length;
    while (text < end) {
        const char *line_end = static_cast<const char *>(
            std::memchr(text, '\n', static_cast<size_t>(end - text)));
        size_t run = static_cast<size_t>((line_end ? line_end : end) - text);
        while (run > 0) {
            size_t part = run < staged_block - staged_length ? run : staged_block - staged_length;
            std::memcpy(staged + staged_length, text, part);
            text += part;
            run -= part;
            went_out |= Text_put(part);
        }
        if (!line_end)
            break;
        /* Past a block there is room for both. */
        staged[staged_length] = '\r';
        staged[staged_length + 1] = '\n';
        went_out |= Text_put(2);
        text++;
    }
    return went_out;
}

/* Write out all the text staged for the stream and flush the stream; the
 * caller then checks its error indicator. */
void Flush_text(FILE *stream)
{
    if (stream == staged_stream)
        Write_staged_text();
    std::fflush(stream);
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

/* A file that does not open ends the run: its name, the system's reason,
 * then the abort. */
void Terminate_on_file_error(const std::string &name)
{
    std::printf("\n\n Error on file '%s' \n", name.c_str());
    Report_system_error("");
    Terminate_program(1);
}
