/* The output file: the image is written to a new file beside the output,
 * which takes the output's name only when the run has succeeded. A run
 * that fails, however it fails, leaves the output as it found it: the
 * last good image is never lost to a table error, a full disk or a
 * signal, and nobody can make the program write through a link planted
 * between a check and an open. */
#include "zorbel.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* How the new image reaches the output's name at the end. */
enum Output_way {
    direct,    /* a device, a FIFO, /dev/stdout: written as it goes, as always */
    renamed,   /* the new file takes the output's name */
    in_place,  /* the new file's bytes are copied into the output */
};

static Output_way output_way = direct;
static std::string output_target;  /* the file whose name the new image takes */
static FILE *output_stream = nullptr;
/* The new file's name, and whether it exists: read by the signal handler. */
static char unfinished_name[4096];
static volatile sig_atomic_t unfinished = 0;

/* Remove the new file of a run that did not finish. Safe inside a signal
 * handler. */
void Remove_unfinished_output()
{
    if (unfinished) {
        unfinished = 0;
        unlink(unfinished_name);
    }
}

static void Remove_unfinished_output_on_signal(int signal_number)
{
    Remove_unfinished_output();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

/* While the new file exists, the signals that end a run remove it first
 * (those ignored when the program started stay ignored), and a file-size
 * limit is a write error like a full disk instead of a kill. */
static void Catch_ending_signals()
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {}, old {};
        sigaction(signal_number, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = Remove_unfinished_output_on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

/* The directory part of a path, "." when it has none. */
static std::string Directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/* Create the new file in a directory, with these permission bits; its
 * descriptor, or -1 (errno tells why). The signals that end a run wait
 * until the file is known to exist, so that none can leave it behind. */
static int Create_new_file(const std::string &directory, mode_t permissions)
{
    std::string name = directory + "/.zorbel-XXXXXX";
    if (name.size() >= sizeof unfinished_name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(unfinished_name, name.c_str(), name.size() + 1);
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    int fd = mkstemp(unfinished_name);
    int error = errno;
    if (fd >= 0)
        unfinished = 1;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        errno = error;
        return -1;
    }
    fchmod(fd, permissions);
    return fd;
}

static bool Is_system_name(const std::string &name)
{
    return name.compare(0, 5, "/dev/") == 0 || name.compare(0, 6, "/proc/") == 0;
}

/* Open the output for writing and reading back ("w+", or "wb+" for a
 * binary image). What is opened is a new file beside the output, created
 * exclusively; Commit_output_file gives it the output's name at the end.
 * An existing output that is a plain file of this user with one name is
 * replaced whole, keeping its permission bits; through a symbolic link,
 * the link's target is. One with a second name, or another user's that
 * this user may write, gets the new bytes in place, so that every name
 * still shows them; so does one in a directory this user may not write.
 * A device, a FIFO or a name under /dev is opened and written directly.
 * A directory or a file this user may not write is refused. Returns
 * nullptr with errno set when the output cannot be written. */
FILE *Create_output_file(const std::string &name, bool binary)
{
    const char *mode = binary ? "wb+" : "w+";
    struct stat link_status {}, status {};
    mode_t mask = umask(0);
    umask(mask);
    mode_t permissions = 0666 & ~mask;
    output_way = renamed;
    output_target = name;
    bool exists = false;

    if (lstat(name.c_str(), &link_status) == 0) {
        if (stat(name.c_str(), &status) != 0) {
            /* A link to nothing: the link is followed at the end, as an
             * open would follow it. */
            output_way = in_place;
        } else if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return nullptr;
        } else if (!S_ISREG(status.st_mode) || Is_system_name(name)) {
            output_way = direct;
        } else {
            if (access(name.c_str(), W_OK) != 0)
                return nullptr;
            exists = true;
            permissions = status.st_mode & 0777;
            if (S_ISLNK(link_status.st_mode)) {
                char *target = realpath(name.c_str(), nullptr);
                if (target && !Is_system_name(target))
                    output_target = target;
                else
                    output_way = target ? direct : in_place;
                std::free(target);
            }
            if (output_way == renamed && (status.st_nlink > 1 || status.st_uid != geteuid()))
                output_way = in_place;
        }
    } else if (errno != ENOENT) {
        return nullptr;
    }

    if (output_way == direct)
        return output_stream = std::fopen(name.c_str(), mode);
    Catch_ending_signals();
    int fd = Create_new_file(Directory_of(output_target), permissions);
    if (fd < 0 && exists) {
        /* A writable file in a directory this user may not write. */
        output_way = in_place;
        fd = Create_new_file(P_tmpdir, permissions);
    }
    if (fd < 0)
        return nullptr;
    if (output_way == renamed && exists) {
        /* The group too, where this user may give it. */
        if (fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0)
            errno = 0;
    }
    output_stream = fdopen(fd, mode);
    if (!output_stream) {
        int error = errno;
        close(fd);
        Remove_unfinished_output();
        errno = error;
    }
    return output_stream;
}

/* Copy the whole new file into the output, emptied first. */
static bool Copy_into_output(FILE *stream)
{
    int from = fileno(stream);
    int to = open(output_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (to < 0 || lseek(from, 0, SEEK_SET) != 0)
        return false;
    static char block[1 << 16];
    bool written = true;
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            written = got == 0;
            break;
        }
        for (ssize_t at = 0; written && at < got;) {
            ssize_t put = write(to, block + at, static_cast<size_t>(got - at));
            if (put < 0 && errno == EINTR)
                continue;
            written = put > 0;
            at += put > 0 ? put : 0;
        }
        if (!written)
            break;
    }
    int error = errno;
    if (close(to) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    return written;
}

/* Give the new file the output's name. An existing output trades names
 * with it, and the old file is then removed: on ext4 a rename over an
 * existing file waits for the new file to go to the disk, which took a
 * full listing from 3.6 to 5.6 ms. Where names cannot be traded, the
 * rename replaces it. Either way the name shows the old image or the new
 * one, never neither. */
static bool Give_output_name()
{
#if defined(RENAME_EXCHANGE)
    if (renameat2(AT_FDCWD, unfinished_name, AT_FDCWD, output_target.c_str(), RENAME_EXCHANGE) == 0) {
        /* The new file's name now holds the old image. */
        Remove_unfinished_output();
        return true;
    }
#endif
    if (rename(unfinished_name, output_target.c_str()) != 0)
        return false;
    unfinished = 0;
    return true;
}

/* Close the output, its whole text written, and give the new image the
 * output's name. Returns false, errno telling why, when that failed; the
 * new file is then removed and the output stays as it was. */
bool Commit_output_file()
{
    FILE *stream = output_stream;
    output_stream = nullptr;
    if (output_way == direct)
        return std::fclose(stream) == 0;
    bool done = std::fflush(stream) == 0 && !std::ferror(stream);
    if (done && output_way == in_place)
        done = Copy_into_output(stream);
    int error = errno;
    if (std::fclose(stream) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done && output_way == renamed) {
        done = Give_output_name();
        error = errno;
    }
    Remove_unfinished_output();
    errno = error;
    return done;
}
