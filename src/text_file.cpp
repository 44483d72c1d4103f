/* Text files as DOS kept them. A text file is read through a window of
 * whole blocks of its reader's own: a line is found with one memchr and
 * copied out, never read a character at a time, or a reader that knows
 * where its lines end takes them where the window holds them. The
 * text-mode rules are applied to each block as it comes in, so the line
 * reader never sees a CR of a CR LF, nothing after a Ctrl-Z, or a last
 * line without its LF.
 * Text for an output goes through the output's staging, where each line
 * end becomes CR LF. */
#include "text_file.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

/* ---- reading --------------------------------------------------------------- */

/* Read count bytes, or as many as there are before the end of the file.
 * Returns how many, or -1 with errno set when the file cannot be read. */
ssize_t Read_fully(int fd, void *buffer, size_t count)
{
    char *to = static_cast<char *>(buffer);
    size_t got = 0;
    while (got < count) {
        const ssize_t part = read(fd, to + got, count - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return -1;
        if (part == 0)
            break;
        got += static_cast<size_t>(part);
    }
    return static_cast<ssize_t>(got);
}

/* Start reading a text file from its first byte. With byte_order_mark, a
 * UTF-8 byte-order mark at the very start of the file is skipped. */
void Begin_text_input(Text_reader &reader, int fd, bool byte_order_mark)
{
    if (!reader.window)
        reader.window.reset(new char[text_block + 2 + text_slack]);
    reader.fd = fd;
    reader.at = reader.end = 0;
    reader.ended = reader.held_cr = reader.failed = false;
    reader.error = 0;
    reader.skip_mark = byte_order_mark;
    reader.last = '\n';
}

/* Drop the CR of every CR LF in the window from from to its end, and hold
 * back a CR at the end of a block until the next block shows what
 * follows it. The text between two CRs moves down as one piece: a table
 * with CR LF line ends has a CR on every line. */
static void Drop_cr_before_lf(Text_reader &reader, size_t from)
{
    char *window = reader.window.get();
    const char *cr = static_cast<const char *>(std::memchr(window + from, '\r', reader.end - from));
    if (!cr)
        return;
    size_t to = static_cast<size_t>(cr - window);  /* where the next byte kept goes */
    size_t at = to;                                 /* a CR, or the end */
    while (at < reader.end) {
        if (at + 1 == reader.end && !reader.ended) {
            reader.held_cr = true;
            break;
        }
        if (at + 1 < reader.end && window[at + 1] == '\n')
            at++;
        else
            window[to++] = window[at++];
        cr = static_cast<const char *>(std::memchr(window + at, '\r', reader.end - at));
        const size_t next = cr ? static_cast<size_t>(cr - window) : reader.end;
        std::memmove(window + to, window + at, next - at);
        to += next - at;
        at = next;
    }
    reader.end = to;
}

/* Move what is left to the front of the window and read the next block. */
static void Fill_text_window(Text_reader &reader)
{
    char *window = reader.window.get();
    std::memmove(window, window + reader.at, reader.end - reader.at);
    reader.end -= reader.at;
    reader.at = 0;
    size_t from = reader.end;
    if (reader.held_cr) {
        window[reader.end++] = '\r';
        reader.held_cr = false;
    }
    size_t fresh = reader.end;
    const ssize_t got = Read_fully(reader.fd, window + reader.end, text_block - reader.end);
    if (got < 0) {
        reader.failed = reader.ended = true;
        reader.error = errno;
    } else {
        reader.end += static_cast<size_t>(got);
        reader.ended = static_cast<size_t>(got) < text_block - fresh;
    }

    if (reader.skip_mark) {
        reader.skip_mark = false;
        if (reader.end >= 3 && std::memcmp(window, "\xEF\xBB\xBF", 3) == 0)
            reader.at = from = fresh = 3;
    }
    const char *ctrl_z = static_cast<const char *>(std::memchr(window + fresh, 0x1A, reader.end - fresh));
    if (ctrl_z) {
        reader.end = static_cast<size_t>(ctrl_z - window);
        reader.ended = true;
    }
    if (reader.end > fresh)
        reader.last = window[reader.end - 1];
    /* A last line without its line feed is read as if it had one. */
    if (reader.ended && reader.last != '\n') {
        window[reader.end++] = '\n';
        reader.last = '\n';
    }
    Drop_cr_before_lf(reader, from);
    /* Words loaded over the end of the text read the bytes after it:
     * zeros, so that no word holds a byte that was never written. */
    std::memset(window + reader.end, 0, text_slack);
}

/* Whether the text file begun last starts with a UTF-16 byte-order mark,
 * FF FE or FE FF. Reads its first block; a read error shows at the first
 * line read. */
bool Text_starts_utf16(Text_reader &reader)
{
    if (reader.end == 0 && !reader.ended)
        Fill_text_window(reader);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(reader.window.get());
    return reader.at == 0 && reader.end >= 2 &&
           ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

/* Copy length characters of a line from the window into buffer (room
 * characters) and end them with a NUL. The part that ends the line goes
 * as one word that holds the NUL, padded with more NULs: the line is read
 * next in words, and a word loaded over bytes stored apart (a NUL put
 * after a copy) stalls the processor. */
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

/* Read the next line of the text file into buffer (max + 1 characters):
 * the characters up to and including the line feed, at most max of them,
 * then a NUL. Returns the number of characters stored, 0 at the end of
 * the file, -1 when the file could not be read (errno tells why). */
int Read_text_line(Text_reader &reader, char *buffer, int max)
{
    size_t room = static_cast<size_t>(max);
    if (room > text_block / 2)
        room = text_block / 2;
    size_t length;
    for (;;) {
        if (reader.failed) {
            errno = reader.error;
            return -1;
        }
        const char *window = reader.window.get();
        size_t unread = reader.end - reader.at;
        const char *line_feed =
            static_cast<const char *>(std::memchr(window + reader.at, '\n', unread < room ? unread : room));
        if (line_feed) {
            length = static_cast<size_t>(line_feed - (window + reader.at)) + 1;
            break;
        }
        if (unread >= room || reader.ended) {
            length = unread < room ? unread : room;
            break;
        }
        Fill_text_window(reader);
    }
    Copy_line(buffer, reader.window.get() + reader.at, length, static_cast<size_t>(max) + 1);
    reader.at += length;
    return static_cast<int>(length);
}

/* ---- writing --------------------------------------------------------------- */

/* Write length bytes of text to an output, every line end as CR LF.
 * Returns false once a write of the output has failed. */
bool Output_text(Output &output, const char *text, size_t length)
{
    bool done = true;
    const char *end = text + length;
    while (text < end) {
        const char *line_end = static_cast<const char *>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
        size_t run = static_cast<size_t>((line_end ? line_end : end) - text);
        while (run > 0) {
            const size_t space = staged_block - output.staged_length;
            const size_t part = run < space ? run : space;
            std::memcpy(Output_room(output), text, part);
            text += part;
            run -= part;
            done &= Output_put(output, part);
        }
        if (!line_end)
            break;
        /* Past a block there is room for both. */
        Put_line_end(Output_room(output));
        done &= Output_put(output, 2);
        text++;
    }
    return done;
}
