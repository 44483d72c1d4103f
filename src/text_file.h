/* Text files as DOS kept them: read with a CR before a LF dropped and a
 * Ctrl-Z ending the file, written with every line end as CR LF. The one
 * place that knows these rules. */
#ifndef ZORBEL_TEXT_FILE_H
#define ZORBEL_TEXT_FILE_H

#include "output_file.h"

#include <cstring>
#include <memory>

#include <sys/types.h>

constexpr size_t text_block = 1 << 16;  /* bytes asked of the file at once */
constexpr size_t text_slack = 32;       /* zeros after the text in the window, that a word may be loaded from */

/* One text file being read, through a window of whole blocks of its own. */
struct Text_reader {
    int fd = -1;                         /* the file */
    std::unique_ptr<char[]> window;      /* bytes read and not yet taken, and room to load a word past them */
    size_t at = 0;                       /* first byte of the window not taken */
    size_t end = 0;                      /* end of the bytes in the window */
    bool ended = false;                  /* the file has given all it will */
    bool held_cr = false;                /* a CR ended the last block */
    bool skip_mark = false;              /* skip a UTF-8 byte-order mark first */
    char last = '\n';                    /* last byte the file gave */
    bool failed = false;                 /* the file could not be read; error tells why */
    int error = 0;
};

ssize_t Read_fully(int fd, void *buffer, size_t count);
void Begin_text_input(Text_reader &reader, int fd, bool byte_order_mark);
int Read_text_line(Text_reader &reader, char *buffer, int max);
bool Text_starts_utf16(Text_reader &reader);

/* The text read and not yet taken, where the window holds it, and how
 * many bytes of it there are (*count): a reader that takes a line where
 * it lies looks here, then takes it with Take_text. The text-mode rules
 * are applied already. The text_slack bytes after the text lie within
 * the window and hold zeros, so words may be loaded over its end; they
 * are no text. */
inline const char *Text_unread(const Text_reader &reader, size_t *count)
{
    *count = reader.end - reader.at;
    return reader.window.get() + reader.at;
}

/* Take count bytes of the text Text_unread showed, as a line read. */
inline void Take_text(Text_reader &reader, size_t count)
{
    reader.at += count;
}

bool Output_text(Output &output, const char *text, size_t length);

/* Put the line end of an output text file, CR LF, for a writer that
 * builds its lines in the output's room itself. */
inline char *Put_line_end(char *at)
{
    at[0] = '\r';
    at[1] = '\n';
    return at + 2;
}

/* A character as a message names it: 'F' where it prints (21h to 7Eh),
 * "character 0Dh" where it does not, so that no message holds a control
 * character or a byte of its own. Returns room. */
inline const char *Shown_character(char c, char (&room)[24])
{
    const unsigned char code = static_cast<unsigned char>(c);
    if (code >= 0x21 && code <= 0x7E) {
        room[0] = '\'';
        room[1] = c;
        room[2] = '\'';
        room[3] = '\0';
    } else {
        std::memcpy(room, "character ", 10);
        room[10] = "0123456789ABCDEF"[code >> 4];
        room[11] = "0123456789ABCDEF"[code & 15];
        room[12] = 'h';
        room[13] = '\0';
    }
    return room;
}

/* The word for a count of bytes in a message: "1 byte", "2 bytes". */
inline const char *Bytes_word(unsigned long long count)
{
    return count == 1 ? "byte" : "bytes";
}

/* What a message that shows a line as read puts after it: nothing, or a
 * line end where the line is longer than the reader takes at once and so
 * was stored without its own. An empty line is not shown at all. */
inline const char *Line_end_of(const char *line)
{
    const size_t length = std::strlen(line);
    return length == 0 || line[length - 1] == '\n' ? "" : "\n";
}

#endif
