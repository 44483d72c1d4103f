// The output files where a run fails, is ended by a signal, or is killed:
// the old output keeps its bytes and its size until the commit, and then
// holds the new image whole; an image never goes where the user did not
// name it; a replaced file gives no group more than it had.
#include "harness.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A 27C080 filled: a HEX file of 2.9 MB, long enough to be caught at work.
const char *const huge_table = "XXXXXXXXXXXXXXXXXXXX : 1\n";

std::string slurp(const std::string &name)
{
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A file's bytes as a failure line can show them: its length, and its
// first bytes (as many as shown) with every character that does not
// print escaped.
std::string described(const std::string &bytes, size_t shown_bytes = 16)
{
    std::string shown = std::to_string(bytes.size()) + " bytes \"";
    for (size_t i = 0; i < bytes.size() && i < shown_bytes; i++) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        char escaped[8];
        if (c == '\n')
            shown += "\\n";
        else if (c >= ' ' && c < 127)
            shown += static_cast<char>(c);
        else {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown + (bytes.size() > shown_bytes ? "\"..." : "\"");
}

std::string octal(mode_t mode)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "0%o", static_cast<unsigned>(mode));
    return digits;
}

// The names in a folder that start ".zorbel-": the run's new files.
std::vector<std::string> new_files_in(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".zorbel-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// Whether this machine lets a test mount a file system of this type, in
// a mount namespace that ends with the test.
bool can_mount(const std::string &type)
{
    return shell("unshare -m sh -c 'mount -t " + type + " " + type + " /mnt' > /dev/null 2>&1") == 0;
}

// Run body in a child process with a mount namespace of its own, so that
// whatever it mounts goes away when it ends, and give back the report it
// returns. The child must not use the test's assertions: the report is
// what it found. The child's exit status: 0, or 2 where no such
// namespace can be had.
int in_own_mounts(const std::function<std::string()> &body, std::string &report)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(2);
        const std::string text = body();
        for (size_t at = 0; at < text.size();) {
            const ssize_t put = write(ends[1], text.data() + at, text.size() - at);
            if (put <= 0)
                _exit(3);
            at += static_cast<size_t>(put);
        }
        _exit(0);
    }
    close(ends[1]);
    report.clear();
    char block[4096];
    for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;)
        report.append(block, static_cast<size_t>(got));
    close(ends[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Start zorbel in dir with these arguments, its standard input on
// /dev/null, its console on console (or /dev/null where it is -1).
pid_t start_zorbel_quietly(const std::string &dir, const std::vector<std::string> &args, int console = -1)
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = start_zorbel(dir, args, null, console >= 0 ? console : null, null);
    close(null);
    return pid;
}

double seconds_now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Every lane in one run, where lane 0's old file must be written in place
// (a second hard link) on ramfs, where no room can be reserved past the
// end of a file without lengthening it, and lane 1's, through a symbolic
// link, has no room on a full tmpfs: the run fails, and neither old file
// may have changed, lane 0's length included.
TEST(OutputFaults, AFailedRunDoesNotLengthenAnOldFileOnRamfs)
{
    if (!can_mount("ramfs") || !can_mount("tmpfs"))
        GTEST_SKIP() << "no mount namespace, or no ramfs or tmpfs, here";
    Scratch s;
    // 16-bit values: lanes 0 and 1, each a HEX file of 2.9 MB.
    s.write("wide.dat", "XXXXXXXXXXXXXXXXXXXX : 0000000100000001\n");
    const int status = shell(
        "cd '" + s.dir() + "' && unshare -m sh -c 'mkdir r t && mount -t ramfs ramfs r"
        " && mount -t tmpfs -o size=64k tmpfs t"
        " && printf \"old lane 1\\n\" > t/OUT1.hex && ln t/OUT1.hex t/other1.hex"
        " && { dd if=/dev/zero of=t/fill bs=4k 2> /dev/null; true; }"
        " && printf \"old lane 0\\n\" > r/OUT0.hex && ln r/OUT0.hex r/other0.hex"
        " && ln -s ../t/OUT1.hex r/OUT1.hex && cd r"
        " && { \"$0\" ../wide.dat \"OUT#.hex\" /S8192 /LA > ../log 2> ../err; echo $? > ../status; }"
        " && cp OUT0.hex other0.hex ../t/OUT1.hex .. && ls -A . ../t > ../names' '" ZORBEL_PATH "'");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(s.read("status"), "1\n") << s.read("log");
    EXPECT_NE(s.read("err").find("No space left on device"), std::string::npos) << s.read("err");
    EXPECT_EQ(described(s.read("OUT0.hex")), described("old lane 0\n"));
    EXPECT_EQ(described(s.read("other0.hex")), described("old lane 0\n"));
    EXPECT_EQ(described(s.read("OUT1.hex")), described("old lane 1\n"));
    EXPECT_EQ(s.read("names").find(".zorbel-"), std::string::npos) << s.read("names");
}

// SIGTERM at many moments of a run whose output, with a second hard link
// on ramfs, is written in place: at moments spread over the time a whole
// run takes, and as soon as the old file is seen to change. The output
// is then either the old bytes or the new image, whole; never anything
// else. The moments only choose when to send the signal: a slow machine
// moves them, and no outcome depends on it.
TEST(OutputFaults, ASignalLeavesAnOutputOnRamfsOldOrNew)
{
    if (!can_mount("ramfs"))
        GTEST_SKIP() << "no mount namespace, or no ramfs, here";
    Scratch s;
    s.write("huge.dat", huge_table);
    ASSERT_EQ(s.run({"huge.dat", "expected.hex", "/S8192"}).status, 0);
    const std::string expected = s.read("expected.hex");
    const std::string old_bytes = "OLD\n";
    const std::string folder = s.path("r");
    std::filesystem::create_directory(folder);
    const std::string output = folder + "/out.hex";
    const std::vector<std::string> args{"../huge.dat", "out.hex", "/S8192"};

    std::string report;
    const int child = in_own_mounts([&]() -> std::string {
        if (mount("ramfs", folder.c_str(), "ramfs", 0, nullptr) != 0)
            return "ramfs does not mount\n";
        std::ofstream(output, std::ios::binary) << old_bytes;
        if (link(output.c_str(), (folder + "/other.hex").c_str()) != 0)
            return "no second name\n";
        // The old bytes again, in the same file: it keeps its second name.
        auto put_back = [&]() { std::ofstream(output, std::ios::binary | std::ios::trunc) << old_bytes; };
        auto outcome = [&]() -> std::string {
            const std::string bytes = slurp(output);
            return bytes == old_bytes ? "old" : bytes == expected ? "new" : described(bytes);
        };
        std::string wrong;

        // How long a whole run takes, the longest of three.
        double whole = 0;
        for (int i = 0; i < 3; i++) {
            put_back();
            const double start = seconds_now();
            const pid_t pid = start_zorbel_quietly(folder, args);
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            whole = std::max(whole, seconds_now() - start);
            if (outcome() != "new")
                wrong += "a run without a signal left " + outcome() + "\n";
        }

        // Moments spread over the run and a little past its end.
        const int moments = 40;
        for (int i = 1; i <= moments; i++) {
            put_back();
            const double delay = whole * 1.2 * i / moments;
            const pid_t pid = start_zorbel_quietly(folder, args);
            const timespec wait{static_cast<time_t>(delay),
                                static_cast<long>((delay - static_cast<time_t>(delay)) * 1e9)};
            nanosleep(&wait, nullptr);
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            const std::string what = outcome();
            if (what != "old" && what != "new")
                wrong += "SIGTERM at " + std::to_string(i) + "/" + std::to_string(moments) + " of 1.2 runs left " +
                         what + "\n";
        }

        // The moment the old file is first seen to change, its length or
        // its time.
        for (int i = 0; i < 5; i++) {
            put_back();
            struct stat before {}, now {};
            stat(output.c_str(), &before);
            const int fd = open(output.c_str(), O_RDONLY);
            const pid_t pid = start_zorbel_quietly(folder, args);
            while (waitpid(pid, nullptr, WNOHANG) == 0) {
                fstat(fd, &now);
                if (now.st_size != before.st_size || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                    now.st_mtim.tv_sec != before.st_mtim.tv_sec) {
                    kill(pid, SIGTERM);
                    waitpid(pid, nullptr, 0);
                    break;
                }
            }
            close(fd);
            const std::string what = outcome();
            if (what != "old" && what != "new")
                wrong += "SIGTERM as the old file changed left " + what + "\n";
        }
        return wrong;
    }, report);
    if (child == 2)
        GTEST_SKIP() << "no mount namespace of its own for the test";
    ASSERT_EQ(child, 0) << report;
    EXPECT_EQ(report, "") << "old: " << described(old_bytes) << ", new: " << described(expected);
}

// "-" with standard output closed: there is nowhere to put the image, and
// the run must say so, as cat does, instead of writing it to /dev/null.
TEST(OutputFaults, AClosedStandardOutputIsAnError)
{
    Scratch s;
    s.write("traffic.dat", slurp(EXAMPLES_DIR "/traffic.dat"));
    EXPECT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' traffic.dat - /S08 >&- 2> err; echo $? > status; }"),
              0);
    EXPECT_EQ(s.read("status"), "1\n") << s.read("err");
    EXPECT_NE(s.read("err").find("Bad file descriptor"), std::string::npos) << s.read("err");
    EXPECT_EQ(s.read("err").find("File compilation completed!"), std::string::npos) << s.read("err");
}

// An output named by its own name while standard output also goes to it
// (a log appended to the image, say) is refused: the messages would be
// written into it. "-", /dev/stdout and /proc/self/fd/1 are the ways to
// ask for the image on standard output, and they go on giving a clean
// HEX file.
TEST(OutputFaults, AnOutputThatIsStandardOutputByItsOwnNameIsRefused)
{
    const std::string log = "OLDLOG\n";
    struct Case {
        std::string name;
        std::string redirection;  // where the shell sends standard output
        int status;
        std::string file;         // what app.hex then holds; empty: the image
    } cases[] = {
        {"app.hex", ">> app.hex", 1,
         log + " Error - 'app.hex' is where standard output goes: name it '-' or send the messages elsewhere\n" +
             aborted},
        {"-", "> app.hex", 0, ""},
        {"/dev/stdout", "> app.hex", 0, ""},
        {"/proc/self/fd/1", "> app.hex", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " " + c.redirection);
        Scratch s;
        s.write("traffic.dat", slurp(EXAMPLES_DIR "/traffic.dat"));
        ASSERT_EQ(s.run({"traffic.dat", "named.hex", "/S08"}).status, 0);
        s.write("app.hex", log);
        EXPECT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' traffic.dat " + c.name + " /S08 /Q " +
                        c.redirection + " 2> err; echo $? > status; }"),
                  0);
        EXPECT_EQ(s.read("status"), std::to_string(c.status) + "\n") << s.read("err");
        const std::string expected = c.file.empty() ? s.read("named.hex") : c.file;
        EXPECT_EQ(described(s.read("app.hex"), 200), described(expected, 200));
    }
}

// A file replaced by a rename gets the old file's mode only with its
// group: where the group cannot be given, the new file keeps its own and
// the old mode without the group's bits, so that no group may read or
// write what it could not before. Run as nobody, the owner of the folder
// and of the file, with group 4242 among its groups and without.
TEST(OutputFaults, AReplacedFileKeepsItsGroupOrLosesTheGroupBits)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    if (shell("command -v setpriv > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is not installed";
    struct Case {
        std::string groups;  // setpriv's options for the run's groups
        gid_t group;         // the new file's group
        mode_t mode;         // and mode
    } cases[] = {
        {"--clear-groups", 65534, 0600},
        {"--groups=4242", 4242, 0640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groups);
        Scratch s;
        s.write("in.dat", "0000 : 0001\n");
        ASSERT_EQ(chmod(s.path("in.dat").c_str(), 0644), 0);
        ASSERT_EQ(s.run({"in.dat", "expected.hex"}).status, 0);
        s.write("out.hex", "OLD\n");
        const std::string base = std::filesystem::path(s.dir()).parent_path().string();
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
        ASSERT_EQ(chown(s.dir().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(s.path("out.hex").c_str(), 65534, 4242), 0);
        ASSERT_EQ(chmod(s.path("out.hex").c_str(), 0640), 0);
        EXPECT_EQ(shell("cd '" + s.dir() + "' && setpriv --reuid=65534 --regid=65534 " + c.groups + " '" ZORBEL_PATH
                        "' in.dat out.hex > '" + base + "/log' 2>&1 || cat '" + base + "/log'"),
                  0);
        EXPECT_EQ(s.read("out.hex"), s.read("expected.hex"));
        struct stat status {};
        ASSERT_EQ(stat(s.path("out.hex").c_str(), &status), 0);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_EQ(octal(status.st_mode & 07777), octal(c.mode));
    }
}

// SIGKILL cannot be caught: a run killed while it writes leaves its new
// file beside the output, named .zorbel- and six characters, and the
// output as it was. The console is a pipe of one page that is not read,
// so the run waits on its progress text partway through the image.
TEST(OutputFaults, ASigkillLeavesTheOutputAndTheNewFileBesideIt)
{
    Scratch s;
    s.write("huge.dat", huge_table);
    s.write("out.hex", "OLD\n");
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    fcntl(console[1], F_SETPIPE_SZ, 4096);
    const pid_t pid = start_zorbel_quietly(s.dir(), {"huge.dat", "out.hex", "/S8192"}, console[1]);
    close(console[1]);
    // Wait until the new file holds part of the image, or until the run
    // can go no further, its console full.
    bool writing = false, stuck = false;
    while (!writing && !stuck && waitpid(pid, nullptr, WNOHANG) == 0) {
        int waiting = 0;
        stuck = ioctl(console[0], FIONREAD, &waiting) == 0 && waiting >= 4096;
        for (const std::string &name : new_files_in(s.dir())) {
            struct stat status {};
            writing |= stat(s.path(name).c_str(), &status) == 0 && status.st_size > 0;
        }
    }
    ASSERT_TRUE(writing || stuck) << "the run ended before it could be killed";
    kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(console[0]);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL);
    EXPECT_EQ(s.read("out.hex"), "OLD\n");
    const std::vector<std::string> left = new_files_in(s.dir());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].size(), std::strlen(".zorbel-XXXXXX")) << left[0];
}

}  // namespace
