// The standard streams: "-" (or a name that reaches standard output) as
// the output writes the image there and every console message to the
// error stream; "-" as the first name reads the table, or under /D the
// chip, from standard input, and under /V the second name "-" reads the
// chip. /Q keeps the console for what went wrong or may have.
#include "harness.h"

#include <csignal>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const table = "0000 : 00000001\n0001 : 00000010\nEEEE : 11111111\n";
const std::string warning = "WARNING - 0010 to 07FF has not been assigned a value\n";

// The image of table on a 2716: 01 02, then FF up to 000F, then 00.
const std::string image = std::string("\x01\x02", 2) + std::string(14, '\xFF') + std::string(2048 - 16, '\0');

// What the console shows of a run that compiles table into a HEX file or
// a binary image (no progress texts for /B), or a listing.
std::string console_of(const std::string &output, const std::string &kind)
{
    const std::string compiling = "\n Compiling output file '" + output + "'\n";
    if (kind == "/A")
        return banner + warning + compiling + "\nASCII File compiled\n";
    if (kind == "/B")
        return banner + warning + compiling + "\nFile compilation completed!\n" + checksum_line(image);
    return banner + warning + compiling + "\nFile compilation completed!\n" + checksum_line(image);
}

// The lines of a table that are not comment lines.
std::vector<std::string> data_lines_of(const std::string &table)
{
    std::vector<std::string> lines;
    for (const std::string &line : records(table))
        if (line.empty() || line[0] != '#')
            lines.push_back(line);
    return lines;
}

// Each way of naming standard output, for each kind of image, with
// standard output a file: it holds exactly what a run into a named file
// writes, and the console is on the error stream.
TEST(Streams, StandardOutputHoldsOnlyTheImage)
{
    for (const char *name : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        for (const char *kind : {"", "/B", "/A"}) {
            SCOPED_TRACE(std::string(name) + " " + kind);
            Scratch s;
            s.write("t.dat", table);
            std::vector<std::string> args{"t.dat", "named.out"};
            if (*kind)
                args.push_back(kind);
            Result named = s.run(args);
            ASSERT_EQ(named.status, 0) << named.out;
            args[1] = name;
            Result r = s.run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, s.read("named.out"));
            EXPECT_EQ(r.err, console_of(name, kind));
        }
    }
}

// The table that /D writes goes to standard output as well, and "-" as
// the first name reads the table, or the chip, from standard input.
TEST(Streams, StandardInputGivesTheTableOrTheChip)
{
    Scratch s;
    s.write("t.dat", table);
    ASSERT_EQ(s.run({"t.dat", "file.hex"}).status, 0);
    ASSERT_EQ(s.run({"t.dat", "file.bin", "/B"}).status, 0);

    Result r = s.run({"-", "piped.hex"}, table);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(s.read("piped.hex"), s.read("file.hex"));
    EXPECT_EQ(r.out, console_of("piped.hex", ""));

    // A binary chip image and a HEX one, each read from standard input
    // into a table file, and from a file into a table on standard output.
    for (const char *format : {"/B", ""}) {
        SCOPED_TRACE(format);
        const std::string chip = s.read(*format ? "file.bin" : "file.hex");
        s.write("t.bin", chip);
        std::vector<std::string> args{"t.bin", "from-file.dat", "/D"};
        if (*format)
            args.push_back(format);
        ASSERT_EQ(s.run(args).status, 0);
        const std::vector<std::string> expected = data_lines_of(s.read("from-file.dat"));
        args[0] = "-";
        args[1] = "from-stdin.dat";
        r = s.run(args, chip);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(" Decompiling '-'\n"), std::string::npos) << r.out;
        EXPECT_EQ(data_lines_of(s.read("from-stdin.dat")), expected);
        args[0] = "t.bin";
        args[1] = "-";
        r = s.run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("\nTable written: 4 data lines\n"), std::string::npos) << r.err;
        EXPECT_EQ(data_lines_of(r.out), expected);
    }

    // Under /V the second name "-" is the chip, read from standard input.
    r = s.run({"t.dat", "-", "/V"}, s.read("file.hex"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n Verifying '-'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Verify: all 16 compared addresses match"), std::string::npos) << r.out;
    r = s.run({"t.dat", "-", "/V", "/B"}, s.read("file.bin"));
    EXPECT_EQ(r.status, 0) << r.out;

    // Both "-": a filter, the table from standard input and the image to
    // standard output; but under /V both would read standard input.
    r = s.run({"-", "-", "/B"}, table);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, s.read("file.bin"));
    r = s.run({"-", "-", "/V"}, table);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + " Error - /V reads the table and the chip: only one of them can be '-'\n" + aborted);
    // Nor may the two be one file.
    s.write("both.dat", table);
    const int status = shell("cd '" + s.dir() + "' && '" ZORBEL_PATH "' - - < both.dat >> both.dat 2> err");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(s.read("both.dat"), table);
    EXPECT_EQ(s.read("err"), banner + "\nError !  - Input and output filenames are the same !!\n" + aborted);

    // Standard output appended to the table itself, by any of its names:
    // the table stays as it was.
    for (const char *output : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(output);
        const int status = shell("cd '" + s.dir() + "' && '" ZORBEL_PATH "' t.dat " + output +
                                 " >> t.dat 2> err; echo $? > status");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(s.read("status"), "1\n");
        EXPECT_EQ(s.read("t.dat"), table);
        EXPECT_EQ(s.read("err"), banner + "\nError !  - Input and output filenames are the same !!\n" + aborted);
    }
}

// Standard output a pipe: the reader gets the image and nothing else; a
// reader that goes away ends the run with status 1, as a write error.
TEST(Streams, APipeGetsTheImageAndABrokenOneIsAWriteError)
{
    Scratch s;
    s.write("t.dat", table);
    ASSERT_EQ(s.run({"t.dat", "file.bin", "/B"}).status, 0);
    int status = shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' t.dat /dev/stdout /B 2> err; echo $? > status; } | cat > piped.bin");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.read("status"), "0\n");
    EXPECT_EQ(s.read("piped.bin"), s.read("file.bin"));
    EXPECT_EQ(s.read("err"), console_of("/dev/stdout", "/B"));

    // head takes the start of a 27C080's HEX file and leaves: the run
    // ends, and says why.
    s.write("big.dat", "XXXXXXXXXXXXXXXXXXXX : 1\n");
    status = shell("cd '" + s.dir() + "' && { timeout 60 '" ZORBEL_PATH
                   "' big.dat - /S8192 2> err; echo $? > status; } | head -c 100 > head.out");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.read("status"), "1\n") << s.read("err");
    // Sixteen bytes 01: each record's sum is 20 or 30, checksums E0 and D0.
    EXPECT_EQ(s.read("head.out"), ":1000000001010101010101010101010101010101E0\r\n:1000100001010101010101010101010101010101D0\r\n:100020000");
    EXPECT_NE(s.read("err").find("\nError Writing File: Broken pipe\nPROGRAM ABORTED\n"), std::string::npos)
        << s.read("err");

    // A pipe whose reader is gone before the first byte.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    int null = open("/dev/null", O_RDWR);
    int err = open(s.path("err").c_str(), O_WRONLY | O_TRUNC);
    EXPECT_EQ(run_zorbel(s.dir(), {"t.dat", "-"}, null, ends[1], err), 1);
    close(ends[1]);
    close(null);
    close(err);
    EXPECT_NE(s.read("err").find("Error Writing File: Broken pipe"), std::string::npos) << s.read("err");
}

// A socket that listens takes the image through a connection, as the run
// goes; a socket that no one listens on is refused at set-up.
TEST(Streams, ASocketGetsTheImage)
{
    Scratch s;
    s.write("t.dat", table);
    ASSERT_EQ(s.run({"t.dat", "file.hex"}).status, 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = s.path("image.sock");
    if (name.size() >= sizeof address.sun_path)
        GTEST_SKIP() << "the temporary folder's name is too long for a socket's";
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The connection waits in the queue, and the socket's buffer holds
    // the whole image of a 2716, so the run ends before anything is read.
    Result r = s.run({"t.dat", "image.sock"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, console_of("image.sock", ""));
    const int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    std::string received;
    char block[4096];
    for (ssize_t got; (got = read(connection, block, sizeof block)) > 0;)
        received.append(block, static_cast<size_t>(got));
    close(connection);
    close(listener);
    EXPECT_EQ(received, s.read("file.hex"));

    // The same name with no one listening any more.
    r = s.run({"t.dat", "image.sock"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n\n Error on file 'image.sock' \n" + aborted);
    EXPECT_EQ(r.err, "Connection refused\n");
}

// With the console on a pipe whose reader has gone, the run dies of
// SIGPIPE as any program would, and its new file goes with it.
TEST(Streams, ABrokenConsoleLeavesNothingBehind)
{
    Scratch s;
    s.write("big.dat", "XXXXXXXXXXXXXXXXXXXX : 1\n");
    s.write("big.hex", "old image");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    int null = open("/dev/null", O_RDWR);
    EXPECT_EQ(run_zorbel(s.dir(), {"big.dat", "big.hex", "/S8192"}, null, ends[1], null), 128 + SIGPIPE);
    close(ends[1]);
    close(null);
    EXPECT_EQ(s.read("big.hex"), "old image");
    EXPECT_EQ(shell("test $(ls -A '" + s.dir() + "' | wc -l) -eq 2"), 0) << "no new file is left behind";
}

// /Q: nothing but what went wrong or may have.
TEST(Streams, QuietPrintsOnlyErrorsAndWarnings)
{
    Scratch s;
    s.write("t.dat", table);
    s.write("full.dat", "XXXX : 1\n");
    s.write("bad.dat", "0000 : 1\n0000 : 1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"full.dat", "out.hex", "/S08", "/Q"}, 0, "WARNING - 0010 to 03FF has not been assigned a value\n"},
        {{"t.dat", "out.hex", "/Q"}, 0, warning},
        {{"t.dat", "out.lst", "/q", "/A"}, 0, warning},
        {{"t.dat", "out.bin", "/B", "/Q"}, 0, warning},
        {{"bad.dat", "out.hex", "/Q"}, 1,
         " Error at line #2  -- 0000 -- Address 0000 already used \n0000 : 1\n" + aborted},
        {{"t.dat", "out.hex", "/Q", "/K"}, 1, "Illegal Option!! K\n\a" + aborted},
        {{"out.hex", "again.dat", "/D", "/Q"}, 0, ""},
        {{"t.dat", "out.hex", "/V", "/Q"}, 0, warning},
        // Here /Q stands where the output's name goes: no option yet.
        {{"t.dat", "/Q"}, 1, banner + "\nError - '/Q' reads as an option, not as the output file name\n" + aborted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
    // A chip that differs says so, which chip it is, and its differences.
    // 01 03 FF FF ...: the sum of the record's bytes is 0E06.
    s.write("wrong.hex", ":100000000103FFFFFFFFFFFFFFFFFFFFFFFFFFFFFA\r\n:00000001FF\r\n");
    Result r = s.run({"t.dat", "wrong.hex", "/V", "/Q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, warning + "\n Verifying 'wrong.hex'\nMISMATCH - address 0001 holds 03, line #2 gives 02\n\n"
                               "Verify: 1 of 16 compared addresses differ\n\a");
}

}  // namespace
