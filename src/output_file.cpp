/* The output files: each is decided once at set-up (how it will be
 * written, through which descriptors, with which mode) and then written
 * and given its name by that decision alone.
 *
 * A regular file is never written as the run goes. The new image goes
 * to a new file beside the file the name reaches, created exclusively
 * with mode 0600; once every output of the run is whole, each is given
 * its final mode, synced to the disk, and renamed over its name, and the
 * folder is synced. So after a failed run, a signal or a power cut the
 * name holds the old image or the new one, whole. Where a rename cannot
 * serve (a second hard link, another owner's file, a folder this user may
 * not write, a bind mount), the whole new image is copied into the old
 * file instead, with its room reserved first and the ending signals held
 * off while it is written: only a power cut during those milliseconds can
 * leave a mixed file there. A device, a FIFO or standard output is
 * written directly as the run goes.
 *
 * Everything after set-up goes through descriptors opened then, so a
 * link planted at the name during the run changes nothing. */
#include "zorbel.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

/* ---- the decision ---------------------------------------------------------- */

enum Output_way {
    way_direct,    /* a device, a FIFO, standard output: written as the run goes */
    way_renamed,   /* the new file beside it takes the name */
    way_in_place,  /* the new image, once whole, is copied into the old file */
};

/* What became of an existing output at the end. */
enum Output_state { output_untouched, output_replaced, output_unsure };

struct Output_plan {
    std::string name;      /* as given */
    Output_way way = way_direct;
    Output_state state = output_untouched;
    int folder = -1;       /* the folder of the file the name reaches (renamed, or in place beside it) */
    std::string leaf;      /* that file's name in its folder */
    int target = -1;       /* the existing file, or the device, opened for writing at set-up */
    mode_t mode = 0;       /* permission bits the image has once it takes the name */
    gid_t group = 0;       /* group of the file it replaces */
    bool keep_group = false;
    int fresh = -1;        /* the new file beside it, or -1 */
    char *memory = nullptr;  /* the new image, in place where no new file can be made */
    size_t memory_size = 0;
    FILE *stream = nullptr;  /* what the writers write */
};

constexpr int outputs_max = 8;      /* outputs of one run: a chip a byte lane */
static Output_plan outputs[outputs_max];
static int output_count = 0;
static int committed_count = 0;    /* outputs of the last commit, for Output_fate_of */

/* The new files of the outputs not yet committed, for the signal handler:
 * each is fresh_name[i] in the folder fresh_folder[i]. */
constexpr size_t fresh_name_room = 24;
static char fresh_name[outputs_max][fresh_name_room];
static int fresh_folder[outputs_max];
static volatile sig_atomic_t fresh_exists[outputs_max];

static int standard_output = -1;    /* the image's copy of standard output, when the image goes there */
static std::string standard_output_name;  /* the output name that sent it there */

/* ---- standard output ------------------------------------------------------- */

/* Whether a name stands for standard output: "-", or a name that reaches
 * the same file as it, such as /dev/stdout. */
bool Names_standard_output(const char *name)
{
    if (std::strcmp(name, "-") == 0)
        return true;
    struct stat named {}, out {};
    return stat(name, &named) == 0 && fstat(Image_standard_output(), &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

/* Whether the image goes to standard output under this output name. */
bool Name_gives_standard_output(const std::string &name)
{
    return name == "-" || (standard_output >= 0 && name == standard_output_name);
}

/* The descriptor of the program's standard output, wherever the console
 * now goes. */
int Image_standard_output()
{
    return standard_output >= 0 ? standard_output : STDOUT_FILENO;
}

/* The output name stands for standard output: keep a descriptor of it
 * for the image, and send every console message to the error stream from
 * now on. Called before anything is printed. Returns false, errno telling
 * why, when the console cannot be moved. */
bool Give_standard_output_to_image(const char *name)
{
    if (standard_output >= 0)
        return true;
    const int image = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (image < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        const int error = errno;
        if (image >= 0)
            close(image);
        errno = error;
        return false;
    }
    standard_output = image;
    standard_output_name = name;
    return true;
}

/* ---- finding the file a name reaches -------------------------------------- */

/* Split a path into its folder (".", or "/" for the root) and its last
 * part. */
static void Split_path(const std::string &path, std::string &folder, std::string &leaf)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        leaf = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        leaf = path.substr(slash + 1);
    }
}

/* Open the folder of the file a name reaches, following symbolic links of
 * its last part as an open would, and give that file's name in it. Returns
 * the folder's descriptor, or -1 with errno set: a missing folder, a loop
 * of links, a name that ends in a folder. */
static int Open_folder_reached(const std::string &name, std::string &leaf)
{
    std::string folder_path;
    Split_path(name, folder_path, leaf);
    int folder = open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int hops = 0; folder >= 0; hops++) {
        char target[4096];
        ssize_t length = -1;
        if (leaf.empty() || leaf == "." || leaf == "..")
            errno = EISDIR;
        else if ((length = readlinkat(folder, leaf.c_str(), target, sizeof target)) < 0 &&
                 (errno == EINVAL || errno == ENOENT))
            return folder;  /* not a link, or nothing there yet */
        else if (hops == 40)
            errno = ELOOP;
        else if (static_cast<size_t>(length) == sizeof target)
            errno = ENAMETOOLONG;
        if (length < 0 || hops == 40 || static_cast<size_t>(length) == sizeof target) {
            const int error = errno;
            close(folder);
            errno = error;
            return -1;
        }
        /* A link's target is found from the folder that holds the link. */
        const std::string link(target, static_cast<size_t>(length));
        Split_path(link, folder_path, leaf);
        const int next = link[0] == '/' ? open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                        : openat(folder, folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        close(folder);
        errno = error;
        folder = next;
    }
    return -1;
}

/* Whether the file is the root of a mount (a bind-mounted file), which no
 * rename can replace. */
static bool Is_mount_root(int fd)
{
#if defined(STATX_ATTR_MOUNT_ROOT)
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
    (void)fd;
#endif
    return false;
}

/* A socket opens by no name: the image goes to the one a name reaches
 * through a connection. Returns -1 with errno set, ENXIO where the name
 * reaches no socket. */
static int Connect_to_socket(const std::string &name)
{
    struct stat status {};
    if (stat(name.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

/* An output written as the run goes, through fd. Returns false with errno
 * set when fd cannot be asked what it is. */
static bool Plan_direct(Output_plan &plan, int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    plan.way = way_direct;
    plan.target = fd;
    /* A reader of the image that goes away is a write error, not a kill. */
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        Let_broken_pipes_fail_writes();
    return true;
}

/* Decide how the output name will be written, opening what it needs:
 * standard output, a device, a FIFO or a socket directly; an existing
 * regular file renamed over or, where a rename cannot serve, written in
 * place; a new file renamed into its folder. Returns false with errno
 * set when the output cannot be written: a folder, a loop of links, a
 * missing folder, a file this user may not write. */
static bool Plan_output(const std::string &name, Output_plan &plan)
{
    /* Standard output takes the image only where the console has moved
     * away from it; /dev/stdout then names the error stream. Elsewhere a
     * name is the file it reaches. */
    if (standard_output >= 0 && (name == standard_output_name || name == "-")) {
        plan.way = way_direct;
        const int fd = fcntl(Image_standard_output(), F_DUPFD_CLOEXEC, 3);
        return fd >= 0 && Plan_direct(plan, fd);
    }
    const mode_t umask_bits = umask(0);
    umask(umask_bits);

    /* What the name opens, followed as any program would follow it. A
     * FIFO without a reader yet is waited for, as a writer of a FIFO does. */
    int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO)
        fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO)
        fd = Connect_to_socket(name);
    if (fd < 0 && errno != ENOENT)
        return false;
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) != 0) {
        close(fd);
        return false;
    }
    if (fd >= 0 && !S_ISREG(status.st_mode))
        return Plan_direct(plan, fd);

    plan.folder = Open_folder_reached(name, plan.leaf);
    if (plan.folder < 0 && fd < 0)
        return false;
    if (fd < 0) {
        /* A new file. */
        plan.way = way_renamed;
        plan.mode = 0666 & ~umask_bits;
        return true;
    }
    plan.target = fd;
    plan.mode = status.st_mode & 0777;
    plan.group = status.st_gid;
    plan.keep_group = true;
    struct stat entry {};
    const bool found = plan.folder >= 0 &&
                       fstatat(plan.folder, plan.leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                       entry.st_dev == status.st_dev && entry.st_ino == status.st_ino;
    plan.way = found && status.st_nlink == 1 && status.st_uid == geteuid() && !Is_mount_root(fd)
                   ? way_renamed
                   : way_in_place;
    if (!found && plan.folder >= 0) {
        /* The name reaches the file by a way no folder shows. */
        close(plan.folder);
        plan.folder = -1;
    }
    return true;
}

/* ---- the new file ----------------------------------------------------------- */

/* A name for a new file that no other run is likely to pick. */
static void Make_fresh_name(char *name, unsigned attempt)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t bits = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                    static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(now.tv_sec) ^ attempt;
    std::memcpy(name, ".zorbel-", 8);
    for (int i = 0; i < 6; i++, bits /= 62)
        name[8 + i] = letters[bits % 62];
    name[14] = '\0';
}

/* Create output slot's new file in its folder, exclusively and with mode
 * 0600. The ending signals wait while it is made, so that none can leave
 * it behind. Returns false with errno set. */
static bool Create_fresh_file(int slot)
{
    Output_plan &plan = outputs[slot];
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        char name[fresh_name_room];
        Make_fresh_name(name, attempt);
        sigset_t before;
        Hold_ending_signals(&before);
        const int fd = openat(plan.folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int error = errno;
        if (fd >= 0) {
            std::memcpy(fresh_name[slot], name, sizeof name);
            fresh_folder[slot] = plan.folder;
            fresh_exists[slot] = 1;
        }
        Release_ending_signals(&before);
        if (fd >= 0) {
            plan.fresh = fd;
            return true;
        }
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

/* Remove an output's new file, if it is there. Safe inside a signal
 * handler. */
static void Remove_fresh_file(int slot)
{
    /* Unlinked first: a signal between the two only unlinks it again. */
    if (fresh_exists[slot]) {
        unlinkat(fresh_folder[slot], fresh_name[slot], 0);
        fresh_exists[slot] = 0;
    }
}

/* Remove the new files of a run that did not finish. Safe inside a signal
 * handler. */
void Remove_unfinished_output()
{
    for (int slot = 0; slot < outputs_max; slot++)
        Remove_fresh_file(slot);
}

/* Close every descriptor of an output. */
static void Close_output(Output_plan &plan)
{
    for (int *fd : {&plan.target, &plan.folder})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    std::free(plan.memory);
    plan.memory = nullptr;
}

/* Whether the new file beside an output to be written in place has room
 * for an image as long as the old one, reserved now. Where the file
 * system cannot say, it is taken to have. */
static bool Room_beside(const Output_plan &plan)
{
    struct stat status {};
    if (fstat(plan.target, &status) != 0 || status.st_size == 0)
        return true;
#if defined(FALLOC_FL_KEEP_SIZE)
    if (fallocate(plan.fresh, FALLOC_FL_KEEP_SIZE, 0, status.st_size) != 0)
        return errno != ENOSPC && errno != EDQUOT;
#endif
    return true;
}

/* Open an output for the writers: decided at once, and refused at once
 * when it cannot be written. Returns nullptr with errno set when it cannot be written. */
FILE *Create_output_file(const std::string &name)
{
    if (output_count == outputs_max) {
        errno = EMFILE;
        return nullptr;
    }
    const int slot = output_count;
    Output_plan &plan = outputs[slot];
    plan = Output_plan{};
    plan.name = name;
    bool ready = Plan_output(name, plan);
    if (ready && plan.way != way_direct) {
        if (plan.folder >= 0 && !Create_fresh_file(slot)) {
            /* A folder this user may not write: an existing file still
             * takes the image in place, kept in memory until it is whole. */
            if (plan.target >= 0 && (errno == EACCES || errno == EPERM))
                plan.way = way_in_place;
            else
                ready = false;
        }
    }
    if (ready && plan.way == way_in_place && plan.fresh >= 0 && !Room_beside(plan)) {
        /* No room for a second copy beside the old file: the image is kept
         * in memory, and only what it adds to the old file must fit. */
        close(plan.fresh);
        plan.fresh = -1;
        Remove_fresh_file(slot);
    }
    if (ready) {
        const bool in_memory = plan.fresh < 0 && plan.way == way_in_place;
        if (plan.fresh >= 0)
            plan.stream = fdopen(plan.fresh, "w+");
        else if (in_memory)
            plan.stream = open_memstream(&plan.memory, &plan.memory_size);
        else
            plan.stream = fdopen(fcntl(plan.target, F_DUPFD_CLOEXEC, 3), "w");
        ready = plan.stream != nullptr;
        /* Text and images are written in blocks of 64 KiB of the program's
         * own, so a file needs no buffer to copy them through once more; a
         * stream in memory is its own buffer. */
        if (ready && !in_memory)
            std::setvbuf(plan.stream, nullptr, _IONBF, 0);
    }
    if (!ready) {
        const int error = errno;
        if (plan.fresh >= 0 && !plan.stream)
            close(plan.fresh);
        Remove_fresh_file(slot);
        Close_output(plan);
        errno = error;
        return nullptr;
    }
    output_count++;
    return plan.stream;
}

/* ---- giving the image its name ---------------------------------------------- */

/* Write all of length bytes at an offset of a descriptor. */
static bool Write_all_at(int fd, const char *bytes, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t put = pwrite(fd, bytes, length, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        length -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

/* Reserve on the old file the room the new image needs, before its first
 * byte changes: a full disk or a file-size limit fails here, with the old
 * file as it was, its size too. */
static bool Reserve_room(Output_plan &plan, off_t length)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    if (length == 0)
        return true;
#if defined(FALLOC_FL_KEEP_SIZE)
    /* Blocks past the end, the size kept. */
    if (fallocate(plan.target, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    struct stat status {};
    if (fstat(plan.target, &status) != 0)
        return false;
    const int error = posix_fallocate(plan.target, 0, length);
    if (error == 0)
        return true;
    /* What the reservation grew is given back. */
    if (status.st_size < length && ftruncate(plan.target, status.st_size) != 0)
        plan.state = output_unsure;
    errno = error;
    return false;
}

/* Copy the whole new image, its room reserved, into the old file from
 * offset 0, cut the file to its length and sync it. The ending signals
 * wait meanwhile, so that only a power cut can leave it part new. */
static bool Write_in_place(Output_plan &plan, off_t length)
{
    sigset_t before;
    Hold_ending_signals(&before);
    plan.state = output_unsure;
    bool done = true;
    if (plan.memory) {
        done = Write_all_at(plan.target, plan.memory, static_cast<size_t>(length), 0);
    } else {
        static char block[1 << 16];
        for (off_t at = 0; done && at < length;) {
            const ssize_t got = pread(plan.fresh, block, sizeof block, at);
            if (got < 0 && errno == EINTR)
                continue;
            done = got > 0 && Write_all_at(plan.target, block, static_cast<size_t>(got), at);
            at += got > 0 ? got : 0;
        }
    }
    done = done && ftruncate(plan.target, length) == 0 && fsync(plan.target) == 0;
    if (done)
        plan.state = output_replaced;
    const int error = errno;
    Release_ending_signals(&before);
    errno = error;
    return done;
}

/* Flush an output's stream and make the new image ready to take the name:
 * the new file with its final mode and group, on the disk; or the room
 * for it reserved on the old file. */
static bool Make_whole(Output_plan &plan, off_t &length)
{
    if (std::fflush(plan.stream) != 0 || std::ferror(plan.stream))
        return false;
    if (plan.way == way_direct)
        return true;
    if (plan.memory || plan.fresh < 0) {
        length = static_cast<off_t>(plan.memory_size);
    } else {
        struct stat status {};
        if (fstat(plan.fresh, &status) != 0)
            return false;
        length = status.st_size;
    }
    if (plan.way == way_in_place)
        return Reserve_room(plan, length);
    /* The group first: giving one may clear bits of the mode. */
    if (plan.keep_group && fchown(plan.fresh, static_cast<uid_t>(-1), plan.group) != 0)
        errno = 0;
    return fchmod(plan.fresh, plan.mode) == 0 && fsync(plan.fresh) == 0;
}

/* Give a whole new image its name: one rename in its folder, then the
 * folder to the disk; or, where the rename cannot replace the file (a
 * mount point, another file system), the image written in place. */
static bool Give_name(int slot, off_t length)
{
    Output_plan &plan = outputs[slot];
    if (plan.way == way_renamed) {
        if (renameat(plan.folder, fresh_name[slot], plan.folder, plan.leaf.c_str()) == 0) {
            fresh_exists[slot] = 0;
            plan.state = output_unsure;
            if (fsync(plan.folder) != 0)
                return false;
            plan.state = output_replaced;
            return true;
        }
        if ((errno != EBUSY && errno != EXDEV) || plan.target < 0)
            return false;
        plan.way = way_in_place;
        if (!Reserve_room(plan, length))
            return false;
    }
    if (plan.way == way_in_place)
        return Write_in_place(plan, length);
    plan.state = output_replaced;
    return true;
}

/* Write out every output of the run, and once every one is whole and on
 * the disk, give each its name, the ending signals held off meanwhile.
 * Returns false, errno telling why, when that failed; the new files are
 * then removed, and Output_fates says what became of each output. */
bool Commit_output_files()
{
    bool done = true;
    off_t lengths[outputs_max] = {};
    for (int slot = 0; done && slot < output_count; slot++)
        done = Make_whole(outputs[slot], lengths[slot]);
    sigset_t before;
    Hold_ending_signals(&before);
    for (int slot = 0; done && slot < output_count; slot++)
        done = Give_name(slot, lengths[slot]);
    int error = errno;
    Release_ending_signals(&before);
    committed_count = output_count;
    for (int slot = 0; slot < output_count; slot++) {
        Output_plan &plan = outputs[slot];
        if (std::fclose(plan.stream) != 0 && done) {
            done = false;
            error = errno;
        }
        plan.stream = nullptr;
        Remove_fresh_file(slot);
        Close_output(plan);
    }
    output_count = 0;
    errno = error;
    return done;
}

/* After a commit that failed: for each output, whether it is as it was,
 * holds the new image, or may hold part of it. */
Output_fate Output_fate_of(int slot, std::string &name)
{
    if (slot >= committed_count)
        return fate_none;
    name = outputs[slot].name;
    return outputs[slot].way == way_direct ? fate_unchanged
           : outputs[slot].state == output_replaced ? fate_replaced
           : outputs[slot].state == output_unsure   ? fate_unsure
                                                    : fate_unchanged;
}
