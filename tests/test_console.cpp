// The console and the standard streams: the progress text only on a
// terminal, and there a line that every way out ends; what a run printed
// reaches a log or a pipe however the run ends; standard output taking
// the image, the table or the chip, and a console that goes away.
#include "harness.h"

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

TEST(Console, NoProgressTextOffATerminal)
{
    Scratch s;
    s.write("t.dat", "XXXXXXXXXXXXXXXX : 1\n");
    Result r = s.run({"t.dat", "t.hex", "/S512"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Writing line"), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// /LA takes its table from standard input, /D /LA writes its table to
// standard output, and /V reads the chip from its file with the table
// from standard input.
TEST(Console, PipesWorkBothWays)
{
    Scratch s;
    std::string table;
    for (unsigned a = 0; a < 16; a++) {
        std::string line;
        for (int b = 3; b >= 0; b--)
            line += (a >> b & 1) ? '1' : '0';
        line += " : ";
        const unsigned value = a * 0x1111 ^ 0x5A3C;
        for (int b = 15; b >= 0; b--)
            line += (value >> b & 1) ? '1' : '0';
        table += line + "\n";
    }
    s.write("t.dat", table);
    Result r = s.run({"-", "lane#.bin", "/S08", "/B", "/LA"}, table);
    ASSERT_EQ(r.status, 0) << r.out;
    for (int lane = 0; lane < 2; lane++) {
        const std::string single = "single" + std::to_string(lane) + ".bin";
        ASSERT_EQ(s.run({"t.dat", single, "/S08", "/B", "/L" + std::to_string(lane)}).status, 0);
        EXPECT_EQ(s.read("lane" + std::to_string(lane) + ".bin"), s.read(single));
    }

    r = s.run({"lane#.bin", "-", "/S08", "/B", "/D", "/LA"});
    ASSERT_EQ(r.status, 0) << r.err;
    s.write("back.dat", r.out);
    ASSERT_EQ(s.run({"back.dat", "back#.bin", "/S08", "/B", "/LA"}).status, 0);
    EXPECT_EQ(s.read("back0.bin"), s.read("lane0.bin"));
    EXPECT_EQ(s.read("back1.bin"), s.read("lane1.bin"));

    r = s.run({"-", "lane1.bin", "/S08", "/B", "/V", "/L1"}, table);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Verify: all 16 compared addresses match"), std::string::npos) << r.out;
}

// A run started without standard output whose output is named /dev/null
// (a check of the table that keeps nothing) writes there and succeeds:
// only an image for standard output has nowhere to go. The /dev/null the
// program puts in place of the closed descriptor is not what the user
// named.
TEST(Console, AnOutputNamedDevNullIsWrittenWithStandardOutputClosed)
{
    Scratch s;
    s.write("traffic.dat", read_file(EXAMPLES_DIR "/traffic.dat"));
    ASSERT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' traffic.dat /dev/null /S08 /Q >&- 2> err; "
                    "echo $? > status; }"),
              0);
    EXPECT_EQ(s.read("status"), "0\n") << s.read("err");
}

// The console piped into a reader that takes its first bytes and goes:
// either the run ends by the signal with the old output as it was, as the
// manual says of SIGPIPE, or it succeeds with the new image. Not a run
// that reports its death by SIGPIPE after the image took its name.
TEST(Console, AConsoleReaderThatGoesAwayLeavesNoReplacedOutputBehindAFailure)
{
    Scratch s;
    s.write("banked.dat", read_file(EXAMPLES_DIR "/banked.dat"));
    s.write("out.hex", "OLD\n");
    ASSERT_EQ(shell("cd '" + s.dir() + "' && { '" ZORBEL_PATH "' banked.dat out.hex /S512 2> err; "
                    "echo $? > status; } | head -c 10 > /dev/null"),
              0);
    const std::string status = s.read("status");
    if (status != "0\n") {
        EXPECT_TRUE(s.read("out.hex") == "OLD\n")
            << "status " << status << ", and out.hex holds " << s.read("out.hex").size() << " bytes";
    }
}

// A run that a signal ends while it waits (here for the chip on standard
// input, after the banner and "Decompiling"): what it printed is in the
// log, line by line, and no table is left.
TEST(Console, WhatARunPrintedReachesItsLogWhenASignalEndsIt)
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        Scratch s;
        int feed[2];
        ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
        const int log = open(s.path("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = start_zorbel(s.dir(), {"-", "table.dat", "/D"}, feed[0], log, null);
        const std::string said = banner + "\n Decompiling '-'\n";
        for (int tries = 0; tries < 3000 && s.read("log") != said; tries++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, signal_number);
        EXPECT_EQ(wait_zorbel(pid), 128 + signal_number);
        EXPECT_EQ(s.read("log"), said);
        EXPECT_FALSE(s.exists("table.dat"));
        for (int fd : {feed[0], feed[1], log, null})
            close(fd);
    }
}

// On a terminal a progress text stands on the bottom row without a line
// end; a signal that ends the run ends that line first, so that the
// shell's prompt starts a line of its own.
TEST(Console, ASignalEndsAnOpenProgressLine)
{
    Scratch s;
    // A random 27C080 image: its search runs long enough to show progress.
    std::string chip(1 << 20, '\0');
    uint64_t state = 88172645463325252u;
    for (char &byte : chip) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    s.write("chip.bin", chip);
    Terminal t(s, {"chip.bin", "table.dat", "/D", "/B"}, 40);
    ASSERT_TRUE(t.wait_for("\x1b[40;1HSearching: ", std::chrono::seconds(60))) << t.screen();
    kill(t.pid(), SIGINT);
    EXPECT_EQ(t.finish(), 128 + SIGINT);
    t.wait_for("\x01never", std::chrono::milliseconds(200));  // what is left on the screen
    const std::string &screen = t.screen();
    const size_t last = screen.rfind("\x1b[40;1HSearching: ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(screen.find('\n', last), screen.size() - 1) << screen.substr(last);
    EXPECT_EQ(screen.substr(screen.size() - 2), "\r\n");
    EXPECT_FALSE(s.exists("table.dat"));
}

// Under /Q no banner stands before an error: it starts at the first line,
// without the empty lines that part it from the banner otherwise.
TEST(Console, UnderQAnErrorStartsAtTheFirstLine)
{
    Scratch s;
    s.write("t.dat", "0000 : 1\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"t.dat", "t.hex", "/L1", "/Q"}, "Error - no data field of the table reaches byte lane 1\n" + aborted},
        {{"missing.dat", "t.hex", "/Q"}, " Error on file 'missing.dat' \n" + aborted},
        {{"t.dat", "t.hex", "/L1"}, banner + "\nError - no data field of the table reaches byte lane 1\n" + aborted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
    }
}
