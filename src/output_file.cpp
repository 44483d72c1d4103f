/* The outputs, as lock files are. Each is decided once, when it is
 * opened at set-up: how it will be written, through which descriptors,
 * with which mode. Everything after goes through the descriptors opened
 * then, so a link planted at the name during the run changes nothing.
 *
 * A regular file is never written as the run goes. The new image goes to
 * a new file beside the file the name reaches, ".zorbel-" and six
 * characters, created exclusively with mode 0600 and put on the list of
 * files that every way out removes. Once every output of the run is
 * whole, each is given its final mode, synced to the disk and renamed
 * over its name, and the folder is synced: a failed run or a signal
 * leaves the old file, and after the commit the name holds the new image,
 * whole. Where a rename cannot serve (a second hard link, another owner's
 * file, a folder this user may not write, a bind mount), the whole new
 * image is copied into the old file at the commit instead, its room
 * reserved first where the file system can do so without changing the
 * file's size, and the ending signals held off while it is written; a
 * SIGKILL or a power cut during that copy, which lasts longer the larger
 * the image, leaves the old file part new. A SIGKILL, which no program can
 * catch, also leaves the new file beside the output, to be removed by
 * hand. A device, a FIFO, a socket or standard output is written
 * directly as the run goes. */
#include "output_file.h"
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

/* Create an output's new file in its folder, exclusively and with mode
 * 0600, on the list of files every way out removes. The ending signals
 * wait while it is made, so that none can leave it behind. Returns false
 * with errno set. */
static bool Create_fresh_file(Output &plan)
{
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        char name[cleanup_name_room];
        Make_fresh_name(name, attempt);
        sigset_t before;
        Hold_ending_signals(&before);
        const int fd = openat(plan.folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int error = errno;
        if (fd >= 0) {
            std::memcpy(plan.fresh_name, name, sizeof name);
            Cleanup_hold(*plan.new_files, plan.place, plan.folder, name);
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

/* Remove an output's new file, if it is there, and close its
 * descriptors. */
static void Close_output(Output &plan)
{
    Cleanup_remove(*plan.new_files, plan.place);
    if (plan.sink >= 0 && plan.sink != plan.fresh)
        close(plan.sink);
    plan.sink = -1;
    for (int *fd : {&plan.fresh, &plan.target, &plan.folder}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    std::vector<char>().swap(plan.memory);
}

/* Whether the new file beside an output to be written in place has room
 * for an image as long as the old one, reserved now. Where the file
 * system cannot say, it is taken to have. */
static bool Room_beside(const Output &plan)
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

/* Make the new file or the memory that takes the image, as the plan
 * says. Returns false with errno set. */
static bool Make_room_for_image(Output &plan)
{
    if (plan.way == Output_way::direct) {
        plan.sink = fcntl(plan.target, F_DUPFD_CLOEXEC, 3);
        return plan.sink >= 0;
    }
    if (plan.folder >= 0 && !Create_fresh_file(plan)) {
        /* A folder this user may not write: an existing file still takes
         * the image in place, kept in memory until it is whole. */
        if (plan.target < 0 || (errno != EACCES && errno != EPERM))
            return false;
        plan.way = Output_way::in_place;
    }
    if (plan.way == Output_way::in_place && plan.fresh >= 0 && !Room_beside(plan)) {
        /* No room for a second copy beside the old file: the image is kept
         * in memory, and only what it adds to the old file must fit. */
        Cleanup_remove(*plan.new_files, plan.place);
        close(plan.fresh);
        plan.fresh = -1;
    }
    plan.in_memory = plan.fresh < 0;
    plan.sink = plan.fresh;
    return true;
}

/* Open an output for the writers, at a free place of the run's list:
 * decided at once, and refused at once when it cannot be written.
 * Returns nullptr with errno set. */
Output *Output_open(Outputs &outputs, const Console &console, const std::string &name)
{
    int place = 0;
    while (place < outputs_max && outputs.place[place].open)
        place++;
    if (place == outputs_max) {
        errno = EMFILE;
        return nullptr;
    }
    Output &plan = outputs.place[place];
    plan = Output{};
    plan.name = name;
    plan.place = place;
    plan.new_files = &outputs.new_files;
    if (!Plan_output(console, name, plan) || !Make_room_for_image(plan)) {
        const int error = errno;
        Close_output(plan);
        errno = error;
        return nullptr;
    }
    plan.staged.reset(new char[staged_block + text_room_max]);
    plan.open = true;
    return &plan;
}

/* Open an output, or end the run: on a name that reaches the file
 * standard output goes to by another name, and on an output that cannot
 * be written. */
Output *Open_output_or_end(Outputs &outputs, const Console &console, const std::string &name)
{
    if (Is_standard_output_file(console, name))
        Abort_with(" Error - '%s' is where standard output goes: name it '-' or send the messages elsewhere\n",
                   name.c_str());
    Output *output = Output_open(outputs, console, name);
    if (!output)
        Terminate_on_file_error(name);
    return output;
}

/* ---- writing ------------------------------------------------------------------ */

/* Write all of length bytes where the output's image goes. Returns false,
 * and marks the output failed, when a write fails. */
static bool Write_to_sink(Output &output, const char *bytes, size_t length)
{
    if (output.failed)
        return false;
    if (output.in_memory) {
        output.memory.insert(output.memory.end(), bytes, bytes + length);
        return true;
    }
    while (length > 0) {
        const ssize_t put = write(output.sink, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            output.failed = true;
            output.error = put < 0 ? errno : EIO;
            return false;
        }
        bytes += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

/* Write out the bytes staged for an output. Returns false once a write of
 * the output has failed, errno telling why. */
bool Output_flush(Output &output)
{
    const size_t length = output.staged_length;
    output.staged_length = 0;
    const bool done = Write_to_sink(output, output.staged.get(), length);
    if (output.failed)
        errno = output.error;
    return done;
}

/* Write bytes as they are, after what is staged. */
bool Output_bytes(Output &output, const char *bytes, size_t length)
{
    return Output_flush(output) && Write_to_sink(output, bytes, length);
}

/* What a direct output was given is written out on every way out, so a
 * run that ends early leaves in a pipe or on a device all it wrote. */
void Write_out_direct_outputs(Outputs &outputs)
{
    for (Output &output : outputs.place)
        if (output.open && output.way == Output_way::direct)
            Output_flush(output);
}

/* Whether two outputs reach one file: the same existing file, or the
 * same name in the same folder, a file not yet there. */
bool Outputs_reach_one_file(const Output &a, const Output &b)
{
    struct stat first {}, second {};
    if (a.target >= 0 && b.target >= 0)
        return fstat(a.target, &first) == 0 && fstat(b.target, &second) == 0 && first.st_dev == second.st_dev &&
               first.st_ino == second.st_ino;
    return a.folder >= 0 && b.folder >= 0 && a.leaf == b.leaf && fstat(a.folder, &first) == 0 &&
           fstat(b.folder, &second) == 0 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/* An output not committed: its new file removed, the old file as it was. */
void Output_rollback(Output &output)
{
    output.open = false;
    Close_output(output);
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
 * byte changes, with the file's size kept: a full disk or a file-size
 * limit fails here, with the old file as it was. Where the file system
 * cannot reserve room so, none is reserved: a reservation that grew the
 * file would have to be undone on every way out before the commit. */
static bool Reserve_room(Output &plan, off_t length)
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
    if (fallocate(plan.target, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
#else
    return true;
#endif
}

/* Copy the whole new image into the old file from offset 0, cut the file
 * to its length and sync it. The ending signals wait meanwhile. */
static bool Write_in_place(Output &plan, off_t length)
{
    sigset_t before;
    Hold_ending_signals(&before);
    plan.state = Output_state::unsure;
    bool done = true;
    if (plan.in_memory) {
        done = Write_all_at(plan.target, plan.memory.data(), static_cast<size_t>(length), 0);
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
        plan.state = Output_state::replaced;
    const int error = errno;
    Release_ending_signals(&before);
    errno = error;
    return done;
}

/* Write out an output's bytes and make the new image ready to take the
 * name: the new file with its final mode and group, on the disk; or the
 * room for it reserved on the old file. Where the old group cannot be
 * given, its permission bits are left out, so that no other group gets
 * them. */
static bool Make_whole(Output &plan, off_t &length)
{
    if (!Output_flush(plan))
        return false;
    if (plan.way == Output_way::direct)
        return true;
    if (plan.in_memory) {
        length = static_cast<off_t>(plan.memory.size());
    } else {
        struct stat status {};
        if (fstat(plan.fresh, &status) != 0)
            return false;
        length = status.st_size;
    }
    if (plan.way == Output_way::in_place)
        return Reserve_room(plan, length);
    mode_t mode = plan.mode;
    /* The group first: giving one may clear bits of the mode. */
    if (plan.keep_group && fchown(plan.fresh, static_cast<uid_t>(-1), plan.group) != 0)
        mode &= ~static_cast<mode_t>(0070);
    return fchmod(plan.fresh, mode) == 0 && fsync(plan.fresh) == 0;
}

/* Give a whole new image its name: one rename in its folder, then the
 * folder to the disk; or, where the rename cannot replace the file (a
 * mount point, another file system), the image written in place. */
static bool Give_name(Output &plan, off_t length)
{
    if (plan.way == Output_way::renamed) {
        if (renameat(plan.folder, plan.fresh_name, plan.folder, plan.leaf.c_str()) == 0) {
            Cleanup_forget(*plan.new_files, plan.place);
            plan.state = Output_state::unsure;
            if (fsync(plan.folder) != 0)
                return false;
            plan.state = Output_state::replaced;
            return true;
        }
        if ((errno != EBUSY && errno != EXDEV) || plan.target < 0)
            return false;
        plan.way = Output_way::in_place;
        if (!Reserve_room(plan, length))
            return false;
    }
    if (plan.way == Output_way::in_place)
        return Write_in_place(plan, length);
    plan.state = Output_state::replaced;
    return true;
}

/* Write out every output of the run, and once every one is whole and on
 * the disk, give each its name, the ending signals held off meanwhile.
 * Returns false, errno telling why, when that failed; the new files are
 * removed either way, and each output's state says what became of it. */
static bool Commit_outputs(Output *const *list, int count)
{
    bool done = true;
    std::vector<off_t> lengths(static_cast<size_t>(count), 0);
    for (int i = 0; done && i < count; i++)
        done = Make_whole(*list[i], lengths[static_cast<size_t>(i)]);
    sigset_t before;
    Hold_ending_signals(&before);
    for (int i = 0; done && i < count; i++)
        done = Give_name(*list[i], lengths[static_cast<size_t>(i)]);
    int error = errno;
    Release_ending_signals(&before);
    for (int i = 0; i < count; i++) {
        Output &plan = *list[i];
        if (plan.sink >= 0 && close(plan.sink) != 0 && done) {
            done = false;
            error = errno;
        }
        if (plan.sink == plan.fresh)
            plan.fresh = -1;
        plan.sink = -1;
        Output_rollback(plan);
    }
    errno = error;
    return done;
}

/* The images are whole: give each its output's name. Ends the run when
 * that fails, saying which outputs did not stay as they were. */
void Commit_outputs_or_end(Output *const *list, int count)
{
    /* What the console was told goes out first: a console whose reader
     * has gone ends the run before any output takes its name. */
    std::fflush(stdout);
    if (Commit_outputs(list, count)) {
        /* The outputs have their names: a console whose reader goes away
         * now can no more undo the run, and must not end it as failed. */
        Let_broken_pipes_fail_writes();
        return;
    }
    Report_system_error("\nError Writing output file");
    for (int i = 0; i < count; i++) {
        const Output &plan = *list[i];
        if (plan.way == Output_way::direct)
            continue;
        if (plan.state == Output_state::replaced)
            std::printf(" '%s' has taken its new image\n", plan.name.c_str());
        else if (plan.state == Output_state::unsure)
            std::printf(" '%s' may hold its new image only in part, or not on the disk: write it again\n",
                        plan.name.c_str());
    }
    Terminate_program(1);
}
