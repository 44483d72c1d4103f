// The output file: replaced only by a run that succeeds, and only whole.
// A failed run leaves the output exactly as it was (its bytes, its time
// and its mode), or leaves no file where there was none, and no new file
// of its own behind.
#include "harness.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const good_table = "0000 : 0001\n";
const std::string old_text(5000, 'x');

std::string repeated(const std::string &text, int times)
{
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

// The names in the scratch directory, so that a left-over new file shows.
std::vector<std::string> names_in(const Scratch &s)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(s.dir()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Stamp {
    std::string bytes;
    mode_t mode;
    timespec modified;
};

Stamp stamp_of(const Scratch &s, const std::string &name)
{
    struct stat status {};
    EXPECT_EQ(stat(s.path(name).c_str(), &status), 0) << name;
    return {s.read(name), status.st_mode & 07777, status.st_mtim};
}

void expect_unchanged(const Scratch &s, const std::string &name, const Stamp &before)
{
    Stamp after = stamp_of(s, name);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
}

// A run that ends with status 1, in every way a run can fail, with an
// existing output and without one.
TEST(Output, AFailedRunLeavesTheOutputAsItWas)
{
    struct Case {
        const char *what;
        std::string table;
        std::vector<std::string> options;
        std::string stdin_text;  // answers, for the interactive set-up
    } cases[] = {
        {"a repeated address", "0000 : 1\n0000 : 1\n", {}, ""},
        {"the error limit", repeated("0000 : 1\n", 11), {}, ""},
        {"a table too wide for the PROM", "00000000000 : 1\n", {"/S08"}, ""},
        {"no data lines", "# only a comment\n", {}, ""},
        {"a wrong /S", good_table, {"/S99"}, ""},
        {"an illegal option", good_table, {"/K"}, ""},
        {"a listing with errors", "0000 : 1\n0000 : 1\n", {"/A"}, ""},
        {"a binary image with errors", "0000 : 1\n0000 : 1\n", {"/B"}, ""},
        {"input that ends at the menu", good_table, {}, "in.dat out.hex"},
    };
    for (const Case &c : cases) {
        for (bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (existing ? ", over an existing output" : ", no output yet"));
            Scratch s;
            // The prompts upper-case what is typed.
            const bool asked = !c.stdin_text.empty();
            s.write(asked ? "IN.DAT" : "in.dat", c.table);
            const std::string output = asked ? "OUT.HEX" : "out.hex";
            Stamp before{};
            if (existing) {
                s.write(output, old_text);
                ASSERT_EQ(chmod(s.path(output).c_str(), 0640), 0);
                before = stamp_of(s, output);
            }
            const std::vector<std::string> names = names_in(s);
            std::vector<std::string> args;
            if (!asked) {
                args = {"in.dat", "out.hex"};
                args.insert(args.end(), c.options.begin(), c.options.end());
            }
            Result r = s.run(args, c.stdin_text);
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find(aborted), std::string::npos) << r.out;
            if (existing)
                expect_unchanged(s, output, before);
            EXPECT_EQ(names_in(s), names) << "no new file is left behind";
        }
    }
}

// A table that is a directory is a read error of the table.
TEST(Output, ATableThatCannotBeReadLeavesTheOutput)
{
    Scratch s;
    std::filesystem::create_directory(s.path("table.dir"));
    s.write("out.hex", old_text);
    Stamp before = stamp_of(s, "out.hex");
    Result r = s.run({"table.dir", "out.hex"});
    EXPECT_EQ(r.status, 1) << r.out;
    expect_unchanged(s, "out.hex", before);
    EXPECT_EQ(names_in(s), (std::vector<std::string>{"out.hex", "table.dir"}));
}

// What replaces an existing output: a plain file keeps its mode; the
// target of a symbolic link is replaced and the link stays; both names of
// a hard link see the new image; a new file gets 0666 less the umask.
TEST(Output, ASuccessfulRunReplacesTheOutputWhole)
{
    const std::string listing = crlf("0000 : 0001\n        0000 01\n");
    Scratch s;
    s.write("in.dat", good_table);

    s.write("plain.lst", old_text);
    ASSERT_EQ(chmod(s.path("plain.lst").c_str(), 0640), 0);
    Result r = s.run({"in.dat", "plain.lst", "/A"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("plain.lst"), listing);
    EXPECT_EQ(stamp_of(s, "plain.lst").mode, 0640u);

    s.write("hard.lst", old_text);
    ASSERT_EQ(link(s.path("hard.lst").c_str(), s.path("other.lst").c_str()), 0);
    r = s.run({"in.dat", "hard.lst", "/A"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("hard.lst"), listing);
    EXPECT_EQ(s.read("other.lst"), listing);

    std::filesystem::create_directory(s.path("sub"));
    s.write("sub/target.lst", old_text);
    ASSERT_EQ(chmod(s.path("sub/target.lst").c_str(), 0604), 0);
    ASSERT_EQ(symlink("sub/target.lst", s.path("soft.lst").c_str()), 0);
    r = s.run({"in.dat", "soft.lst", "/A"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("sub/target.lst"), listing);
    EXPECT_EQ(stamp_of(s, "sub/target.lst").mode, 0604u);
    struct stat status {};
    ASSERT_EQ(lstat(s.path("soft.lst").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));

    mode_t mask = umask(0);
    umask(mask);
    r = s.run({"in.dat", "new.lst", "/A"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(stamp_of(s, "new.lst").mode, 0666u & ~mask);

    EXPECT_EQ(names_in(s), (std::vector<std::string>{"hard.lst", "in.dat", "new.lst", "other.lst",
                                                     "plain.lst", "soft.lst", "sub"}));
}

// A directory and a write-protected file are refused, as ever.
TEST(Output, ADirectoryOrAWriteProtectedFileIsRefused)
{
    Scratch s;
    s.write("in.dat", good_table);
    std::filesystem::create_directory(s.path("dir"));
    Result r = s.run({"in.dat", "dir"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + std::string("\n\n Error on file 'dir' \n") + aborted);
    EXPECT_EQ(r.err, "Is a directory\n");

    // The superuser may write any file, so only others see the refusal.
    if (geteuid() != 0) {
        s.write("locked.lst", old_text);
        ASSERT_EQ(chmod(s.path("locked.lst").c_str(), 0444), 0);
        r = s.run({"in.dat", "locked.lst", "/A"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + std::string("\n\n Error on file 'locked.lst' \n") + aborted);
        EXPECT_EQ(r.err, "Permission denied\n");
        EXPECT_EQ(s.read("locked.lst"), old_text);
    }
    EXPECT_EQ(names_in(s).size(), geteuid() != 0 ? 3u : 2u) << "no new file is left behind";
}

// A file-size limit is a write error, not a kill: the run says so and
// leaves the output as it was, also one with a second name.
TEST(Output, AFileSizeLimitIsAWriteError)
{
    struct Case {
        std::string option;
        bool linked;  // a second name: written in place
    } cases[] = {{"", false}, {"/A", false}, {"/B", false}, {"", true}, {"/A", true}, {"/B", true}};
    for (const Case &c : cases) {
        const std::string &option = c.option;
        const bool linked = c.linked;
        SCOPED_TRACE(option + (linked ? " with a second name" : ""));
        Scratch s;
        s.write("in.dat", "XXXXXXXXXXXXXXXX : 1\n");
        s.write("out.img", old_text);
        if (linked) {
            ASSERT_EQ(link(s.path("out.img").c_str(), s.path("other.img").c_str()), 0);
        }
        Stamp before = stamp_of(s, "out.img");
        // ulimit -f counts blocks of 512 bytes: the image is far larger.
        int status = shell("cd '" + s.dir() + "' && (ulimit -f 4; exec '" ZORBEL_PATH
                           "' in.dat out.img /S512 " + option + " > log 2> err)");
        EXPECT_EQ(status, 1);
        EXPECT_NE(s.read("log").find(aborted), std::string::npos) << s.read("log");
        EXPECT_NE(s.read("err").find("File too large"), std::string::npos) << s.read("err");
        expect_unchanged(s, "out.img", before);
        std::vector<std::string> names{"err", "in.dat", "log", "out.img"};
        if (linked)
            names.insert(names.begin() + 3, "other.img");
        EXPECT_EQ(names_in(s), names);
    }
}

// A run ended by a signal removes its unfinished file and dies of the
// signal; the output is as it was.
TEST(Output, ARunEndedByASignalLeavesTheOutputAsItWas)
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signal_number));
        Scratch s;
        s.write("in.dat", "XXXXXXXXXXXXXXXXXXXX : 1\n");
        s.write("out.lst", old_text);
        Stamp before = stamp_of(s, "out.lst");
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            if (null < 0 || chdir(s.dir().c_str()) != 0)
                _exit(125);
            // SIGQUIT and SIGXCPU would leave a core file.
            struct rlimit no_core {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            signal(SIGPIPE, SIG_DFL);
            dup2(null, 0);
            dup2(null, 1);
            execl(ZORBEL_PATH, ZORBEL_PATH, "in.dat", "out.lst", "/S8192", "/A", static_cast<char *>(nullptr));
            _exit(126);
        }
        // Wait for the new file to appear: the run is then writing.
        for (int tries = 0; tries < 100000 && names_in(s).size() < 3; tries++)
            usleep(200);
        ASSERT_EQ(names_in(s).size(), 3u) << "the run made its new file";
        kill(pid, signal_number);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "status " << WEXITSTATUS(wstatus);
        EXPECT_EQ(WTERMSIG(wstatus), signal_number);
        expect_unchanged(s, "out.lst", before);
        EXPECT_EQ(names_in(s), (std::vector<std::string>{"in.dat", "out.lst"}));
    }
}

// Whether this machine lets a test mount file systems of its own, in a
// mount namespace that ends with the test.
bool can_mount()
{
    return shell("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' > /dev/null 2>&1") == 0;
}

bool have_strace()
{
    return shell("strace -o /dev/null true > /dev/null 2>&1") == 0;
}

const std::string big_table = "XXXXXXXXXXXXXXX : 1\n";  // a 27256 filled: a HEX file of 92 KB

// What cannot be written is refused at set-up, before any work: the table
// below has an error, and its message never shows.
TEST(Output, WhatCannotBeWrittenIsRefusedBeforeAnyWork)
{
    Scratch s;
    s.write("bad.dat", "0000 : 1\n0000 : 1\n");
    ASSERT_EQ(symlink("loop2.hex", s.path("loop1.hex").c_str()), 0);
    ASSERT_EQ(symlink("loop1.hex", s.path("loop2.hex").c_str()), 0);
    ASSERT_EQ(symlink("missing/out.hex", s.path("dangling.hex").c_str()), 0);
    std::filesystem::create_directory(s.path("dir"));
    struct Case {
        std::string name;
        std::string reason;
    } cases[] = {
        {"loop1.hex", "Too many levels of symbolic links\n"},
        {"dangling.hex", "No such file or directory\n"},
        {"missing/out.hex", "No such file or directory\n"},
        {"dir", "Is a directory\n"},
        {"dir/", "Is a directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r = s.run({"bad.dat", c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "\n\n Error on file '" + c.name + "' \n" + aborted);
        EXPECT_EQ(r.err, c.reason);
    }
    EXPECT_EQ(names_in(s), (std::vector<std::string>{"bad.dat", "dangling.hex", "dir", "loop1.hex",
                                                     "loop2.hex"}));
    // A link to a file not there yet, in a folder that is, makes the file.
    ASSERT_EQ(symlink("dir/new.hex", s.path("ahead.hex").c_str()), 0);
    s.write("good.dat", good_table);
    EXPECT_EQ(s.run({"good.dat", "ahead.hex"}).status, 0);
    EXPECT_EQ(records(s.read("dir/new.hex")).size(), 129u);
}

// The new image reaches the disk before it takes the name, and the name
// before the run says it is done: fsync of the new file, one rename in
// its folder, fsync of the folder.
TEST(Output, TheImageIsSyncedBeforeItTakesTheName)
{
    if (!have_strace())
        GTEST_SKIP() << "strace is not installed";
    Scratch s;
    s.write("in.dat", good_table);
    s.write("out.hex", old_text);
    // LeakSanitizer cannot work under a tracer.
    ASSERT_EQ(shell("cd '" + s.dir() + "' && ASAN_OPTIONS=detect_leaks=0 strace -o trace "
                    "-e trace=openat,fsync,rename,renameat,renameat2 '"
                    ZORBEL_PATH "' in.dat out.hex > /dev/null"),
              0);
    std::vector<std::string> calls;
    std::string fresh, folder;
    for (const std::string &line : records(crlf(s.read("trace")))) {
        if (line.compare(0, 6, "openat") == 0 && line.find("O_DIRECTORY") != std::string::npos)
            folder = line.substr(line.rfind('=') + 2);
        else if (line.compare(0, 6, "openat") == 0 && line.find(".zorbel-") != std::string::npos)
            fresh = line.substr(line.rfind('=') + 2);
        else if (line.compare(0, 5, "fsync") == 0)
            calls.push_back(line.substr(6, line.find(')') - 6) == fresh ? "fsync new" :
                            line.substr(6, line.find(')') - 6) == folder ? "fsync folder" : line);
        else if (line.compare(0, 6, "rename") == 0)
            calls.push_back(line.find("\"out.hex\"") != std::string::npos ? "rename" : line);
    }
    EXPECT_FALSE(fresh.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"fsync new", "rename", "fsync folder"}));
    EXPECT_EQ(records(s.read("out.hex")).size(), 129u);
}

// Where a rename cannot serve, the whole new image is copied in: a full
// disk fails the run with the old file untouched under both its names,
// its size too, on tmpfs and on ext4; with every lane in one run, no lane
// takes its image when one has no room; a bind-mounted output is written
// in place, and so is one with no room for a second copy beside it.
TEST(Output, InPlaceNeverCutsTheOldFileShort)
{
    if (!can_mount())
        GTEST_SKIP() << "no mount namespace here";
    struct Case {
        const char *what;
        std::string mount;    // makes the file system m
        std::string command;  // in m, the run, its status into status
    } cases[] = {
        // 128 KiB: the new file of 92 KB fits beside the old one; the same
        // room once more in the old file does not.
        {"tmpfs", "mount -t tmpfs -o size=128k tmpfs m",
         "\"$0\" big.dat out.hex /S256"},
        // 8 MiB, 3.5 MB of it free: the new file of 2.9 MB fits, not twice.
        {"ext4", "truncate -s 8M img && mkfs.ext4 -q img && mount -o loop img m && "
                 "dd if=/dev/zero of=m/fill bs=1k count=2500 2> /dev/null",
         "\"$0\" huge.dat out.hex /S8192"},
        // Two new files of 46 KB fit; room for lane 1, which has a second
        // name, once more does not, and lane 0 must not be renamed either.
        {"every lane", "mount -t tmpfs -o size=128k tmpfs m",
         "\"$0\" wide.dat out#.hex /S128 /LA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "ext4" && shell("command -v mkfs.ext4 > /dev/null 2>&1") != 0)
            continue;
        Scratch s;
        s.write("big.dat", big_table);
        s.write("huge.dat", "XXXXXXXXXXXXXXXXXXXX : 1\n");
        s.write("wide.dat", "XXXXXXXXXXXXXX : 0000000100000001\n");
        int status = shell("cd '" + s.dir() + "' && unshare -m sh -c 'mkdir m && " + c.mount +
                           " && cp big.dat huge.dat wide.dat m/ && cd m && echo old > out0.hex"
                           " && echo old > out.hex && ln out.hex other.hex && ln out.hex out1.hex"
                           " && { " + c.command + " > ../log 2> ../err; echo $? > ../status; }"
                           " && cp out.hex out0.hex other.hex .. && ls -A > ../names' '" ZORBEL_PATH "'");
        if (status != 0 && std::string(c.what) == "ext4")
            continue;  // no loop device here
        ASSERT_EQ(status, 0);
        EXPECT_EQ(s.read("status"), "1\n") << s.read("log");
        EXPECT_EQ(s.read("err"), "\nError Writing output file: No space left on device\n");
        EXPECT_EQ(s.read("out.hex"), "old\n");
        EXPECT_EQ(s.read("other.hex"), "old\n");
        EXPECT_EQ(s.read("out0.hex"), "old\n");
        EXPECT_EQ(s.read("names").find(".zorbel-"), std::string::npos) << s.read("names");
    }

    // A file bind-mounted over the output: the image lands in it.
    {
        Scratch s;
        s.write("small.dat", good_table);
        s.write("mounted.hex", old_text);
        s.write("source.hex", old_text);
        int status = shell("cd '" + s.dir() + "' && unshare -m sh -c 'mount --bind source.hex mounted.hex"
                           " && \"$0\" small.dat mounted.hex > /dev/null' '" ZORBEL_PATH "'");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(records(s.read("source.hex")).size(), 129u);
    }

    // A second copy of 92 KB does not fit beside an old image of that
    // length, but the new one fits in its place: kept in memory until it
    // is whole, it is written there, and both names show it.
    Scratch s;
    s.write("old.dat", "XXXXXXXXXXXXXXX : 0\n");
    s.write("new.dat", big_table);
    ASSERT_EQ(s.run({"new.dat", "new.hex", "/S256"}).status, 0);
    int status = shell("cd '" + s.dir() + "' && unshare -m sh -c 'mkdir m && mount -t tmpfs -o size=128k tmpfs m"
                       " && cd m && \"$0\" ../old.dat out.hex /S256 > /dev/null && ln out.hex other.hex"
                       " && { \"$0\" ../new.dat out.hex /S256 > ../log 2>&1; echo $? > ../status; }"
                       " && cp out.hex other.hex .. && ls -A > ../names' '" ZORBEL_PATH "'");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(s.read("status"), "0\n") << s.read("log");
    EXPECT_EQ(s.read("out.hex"), s.read("new.hex"));
    EXPECT_EQ(s.read("other.hex"), s.read("new.hex"));
    EXPECT_EQ(s.read("names"), "other.hex\nout.hex\n");
}

// A file of this user's in a folder this user may not write: no new file
// can be made beside it, so the image is kept in memory until it is
// whole and then written in place. Run as nobody where the tests run as
// the superuser, who may write any folder.
TEST(Output, AFileInAFolderYouMayNotWriteIsWrittenInPlace)
{
    const bool root = geteuid() == 0;
    if (root && shell("command -v setpriv > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is not installed";
    Scratch s;
    s.write("in.dat", good_table);
    ASSERT_EQ(s.run({"in.dat", "expected.hex"}).status, 0);
    s.write("out.hex", old_text);
    const std::string base = std::filesystem::path(s.dir()).parent_path().string();
    std::string run = "cd '" + s.dir() + "' && ";
    if (root) {
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
        ASSERT_EQ(shell("chown nobody '" + s.path("out.hex") + "'"), 0);
        run += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    } else {
        ASSERT_EQ(chmod(s.dir().c_str(), 0555), 0);
    }
    EXPECT_EQ(shell(run + "'" ZORBEL_PATH "' in.dat out.hex > '" + base + "/log' 2>&1 || cat '" + base + "/log'"), 0);
    chmod(s.dir().c_str(), 0755);
    EXPECT_EQ(s.read("out.hex"), s.read("expected.hex"));
    EXPECT_EQ(names_in(s), (std::vector<std::string>{"expected.hex", "in.dat", "out.hex"}));
}

// A signal that comes while the old file is being written over waits
// until the new image is whole in it: never a mixed file.
TEST(Output, ASignalDuringTheInPlaceWriteWaits)
{
    if (!have_strace())
        GTEST_SKIP() << "strace is not installed";
    Scratch s;
    s.write("in.dat", good_table);
    ASSERT_EQ(s.run({"in.dat", "expected.hex"}).status, 0);
    s.write("out.hex", old_text);
    ASSERT_EQ(link(s.path("out.hex").c_str(), s.path("other.hex").c_str()), 0);
    // strace sends SIGTERM as the first byte is written over the old file.
    const int status = shell("cd '" + s.dir() + "' && strace -o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=SIGTERM '"
                             ZORBEL_PATH "' in.dat out.hex > /dev/null 2>&1");
    EXPECT_EQ(status, 128 + SIGTERM) << "the run dies of the signal once the write is done";
    EXPECT_EQ(s.read("out.hex"), s.read("expected.hex"));
    EXPECT_EQ(s.read("other.hex"), s.read("expected.hex"));
    EXPECT_EQ(names_in(s), (std::vector<std::string>{"expected.hex", "in.dat", "other.hex", "out.hex"}));
}

// A regular file is never written as the run goes, wherever it lives: a
// failed run leaves one in /dev/shm as it was.
TEST(Output, ARegularFileUnderDevIsReplacedWhole)
{
    if (shell("test -d /dev/shm -a -w /dev/shm") != 0)
        GTEST_SKIP() << "no /dev/shm";
    Scratch s;
    s.write("bad.dat", "0000 : 1\n0000 : 1\n");
    s.write("good.dat", good_table);
    const std::string name = "/dev/shm/" + std::filesystem::path(s.dir()).parent_path().filename().string() + ".hex";
    {
        std::ofstream file(name, std::ios::binary);
        file << old_text;
    }
    EXPECT_EQ(s.run({"bad.dat", name}).status, 1);
    std::ifstream kept(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), old_text);
    EXPECT_EQ(s.run({"good.dat", name}).status, 0);
    std::ifstream replaced(name, std::ios::binary);
    EXPECT_EQ(records(std::string(std::istreambuf_iterator<char>(replaced), {})).size(), 129u);
    EXPECT_EQ(shell("ls -A /dev/shm | grep -q '^\\.zorbel-'"), 1) << "no new file left in /dev/shm";
    std::filesystem::remove(name);
}

// The output is opened once, at set-up: a link put at its name while the
// table is still coming in changes nothing.
TEST(Output, ALinkPlantedDuringTheRunIsNotFollowed)
{
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "written in place" : "renamed");
        Scratch s;
        s.write("victim.txt", "not an image");
        s.write("out.hex", old_text);
        if (linked) {
            ASSERT_EQ(link(s.path("out.hex").c_str(), s.path("other.hex").c_str()), 0);
        }
        int feed[2];
        ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = start_zorbel(s.dir(), {"-", "out.hex"}, feed[0], null, null);
        close(null);
        close(feed[0]);
        // The new file beside the output shows that set-up is done.
        const size_t before = names_in(s).size();
        for (int tries = 0; tries < 100000 && names_in(s).size() == before; tries++)
            usleep(200);
        ASSERT_GT(names_in(s).size(), before);
        ASSERT_EQ(std::filesystem::remove(s.path("out.hex")), true);
        ASSERT_EQ(symlink("victim.txt", s.path("out.hex").c_str()), 0);
        ASSERT_EQ(write(feed[1], good_table, std::strlen(good_table)), static_cast<ssize_t>(std::strlen(good_table)));
        close(feed[1]);
        EXPECT_EQ(wait_zorbel(pid), 0);
        EXPECT_EQ(s.read("victim.txt"), "not an image");
        EXPECT_EQ(records(s.read(linked ? "other.hex" : "out.hex")).size(), 129u);
    }
}

// The reason for all this: after a failed run, make must not find the
// image up to date.
TEST(Output, MakeRebuildsAfterAFailedRun)
{
    if (shell("command -v make >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "make is not installed";
    Scratch s;
    s.write("Makefile", "rom.hex: rom.dat\n\t'" ZORBEL_PATH "' rom.dat rom.hex > /dev/null\n");
    s.write("rom.dat", good_table);
    const std::string make = "cd '" + s.dir() + "' && make -s > /dev/null 2>&1";
    ASSERT_EQ(shell(make), 0);
    const std::string good_image = s.read("rom.hex");
    // The table gets a mistake, and is newer than the image.
    usleep(20000);
    s.write("rom.dat", "0000 : 1\n0000 : 1\n");
    EXPECT_NE(shell(make), 0);
    EXPECT_NE(shell(make), 0) << "the second make still fails";
    EXPECT_EQ(s.read("rom.hex"), good_image);
}

}  // namespace
