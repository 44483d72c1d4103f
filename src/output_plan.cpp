/* How an output will be written, decided once when it is opened: what
 * its name reaches (after its symbolic links, from the folder that holds
 * it), standard output and the names that stand for it, and from that
 * the way of writing it: directly, by a rename, or in place. */
#include "output_file.h"
#include "console.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

/* ---- standard output ------------------------------------------------------- */

/* Whether a name is written as standard output: "-" and the names the
 * system gives it. */
static bool Spells_standard_output(const std::string &name)
{
    return name == "-" || name == "/dev/stdout" || name == "/proc/self/fd/1" || name == "/dev/fd/1";
}

/* Whether the name reaches the file standard output goes to. Where the
 * program was started without standard output, the /dev/null put in its
 * place is none the user named. */
static bool Reaches_standard_output(const Console &console, const std::string &name, struct stat &out)
{
    struct stat named {};
    return !console.output_was_closed && stat(name.c_str(), &named) == 0 &&
           fstat(Image_standard_output(console), &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

/* Whether an output name stands for standard output: one of its names,
 * or another name of the device or pipe it is. */
bool Names_standard_output(const Console &console, const std::string &name)
{
    struct stat out {};
    return Spells_standard_output(name) || (Reaches_standard_output(console, name, out) && !S_ISREG(out.st_mode));
}

/* Whether an output name reaches the regular file standard output goes
 * to by another name: written through standard output, the image would
 * land wherever the shell's descriptor stands, after the console's text;
 * written as a file, the console's text would land in it. Refused. */
bool Is_standard_output_file(const Console &console, const std::string &name)
{
    struct stat out {};
    return !Spells_standard_output(name) && Reaches_standard_output(console, name, out) && S_ISREG(out.st_mode);
}

/* The output name stands for standard output: the image goes there, and
 * the console to the error stream. Returns false, errno telling why, when
 * it cannot. */
bool Send_image_to_standard_output(Console &console, const std::string &name)
{
    if (!Give_standard_output_to_image(console))
        return false;
    console.image_output_name = name;
    return true;
}

/* Whether the image goes to standard output under this output name. */
bool Name_gives_standard_output(const Console &console, const std::string &name)
{
    return name == "-" || (Image_on_standard_output(console) && name == console.image_output_name);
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
static bool Plan_direct(Output &plan, int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    plan.way = Output_way::direct;
    plan.target = fd;
    /* A reader of the image that goes away is a write error, not a kill. */
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        Let_broken_pipes_fail_writes();
    return true;
}

/* What the name opens, followed as any program would follow it: -1 with
 * errno ENOENT where nothing is there yet. A FIFO without a reader yet is
 * waited for, as a writer of a FIFO does; a socket is connected to. */
static int Open_what_name_reaches(const std::string &name)
{
    int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO)
        fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO)
        fd = Connect_to_socket(name);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

/* Decide how the output name will be written, opening what it needs:
 * standard output, a device, a FIFO or a socket directly; an existing
 * regular file renamed over or, where a rename cannot serve, written in
 * place; a new file renamed into its folder. Returns false with errno
 * set when the output cannot be written: a folder, a loop of links, a
 * missing folder, a file this user may not write. */
bool Plan_output(const Console &console, const std::string &name, Output &plan)
{
    /* Standard output takes the image only where the console has moved
     * away from it; /dev/stdout then names the error stream. Elsewhere a
     * name is the file it reaches. */
    if (Image_on_standard_output(console) && Name_gives_standard_output(console, name)) {
        const int fd = fcntl(Image_standard_output(console), F_DUPFD_CLOEXEC, 3);
        plan.standard_output = true;
        return fd >= 0 && Plan_direct(plan, fd);
    }
    const mode_t umask_bits = umask(0);
    umask(umask_bits);
    const int fd = Open_what_name_reaches(name);
    if (fd < 0 && errno != ENOENT)
        return false;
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
        plan.way = Output_way::renamed;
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
                   ? Output_way::renamed
                   : Output_way::in_place;
    if (!found && plan.folder >= 0) {
        /* The name reaches the file by a way no folder shows. */
        close(plan.folder);
        plan.folder = -1;
    }
    return true;
}

