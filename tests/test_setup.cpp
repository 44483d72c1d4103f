// The questions of a run without arguments: file names with default
// extensions, the same-file refusal, the PROM type menu, the end of
// standard input, and the key reader on a real terminal.
#include "harness.h"

#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace {

const std::string input_prompt = "\nEnter INPUT filename [.DAT] :";
const std::string output_prompt = "\n\nEnter OUTPUT filename [.HEX] :";
const std::string menu =
    "\n\nSelect the Target ROM type (or equivalent size)\n"
    "1. 2708  5. 27128\n"
    "2. 2716  6. 27256\n"
    "3. 2732  7. 27512\n"
    "4. 2764\n"
    "  Enter Selection?";
const std::string ended =
    "\nError - standard input ended before an answer was given\n" + aborted;
const std::string same_names = "\nError !  - Input and output filenames are the same !!\n";
const char *const table = "XXXXXXXXXX : 1\n";  // fills a 2708 without warnings

TEST(Setup, AsksForBothFilesAndThePromType)
{
    Scratch s;
    s.write("TABLE.DAT", table);
    Result r = s.run({}, "table\nout\n1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + input_prompt + output_prompt + menu + "1\n\n" +
                         compiled(s, "OUT.HEX", ""));
    EXPECT_EQ(s.read("OUT.HEX").size(), 2893u);
}

// On Linux an upper-cased name finds nothing; where no file has that
// name, it stands for the one file whose name differs only in case, for
// the input and an existing output alike, and messages show that name.
TEST(Setup, ATypedNameFindsTheFileAsDosDid)
{
    Scratch s;
    s.write("table.dat", table);
    s.write("rom.hex", "old");
    Result r = s.run({}, "table\nrom\n1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, banner + input_prompt + output_prompt + menu + "1\n\n" +
                         compiled(s, "rom.hex", ""));
    EXPECT_EQ(s.read("rom.hex").size(), 2893u);
    EXPECT_FALSE(s.exists("ROM.HEX"));

    // A new output takes the name as typed, upper-cased.
    r = s.run({}, "table\nnew\n1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(s.exists("NEW.HEX"));

    // A name that exists is used as it is.
    s.write("TABLE.DAT", "0000000000 : 1\n");
    r = s.run({}, "table\nnew\n1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING - 0001 to 03FF"), std::string::npos) << r.out;

    // Two files that differ only in case: none is guessed.
    Scratch t;
    t.write("Table.dat", table);
    t.write("table.DAT", table);
    r = t.run({}, "table\n");
    EXPECT_EQ(r.out, banner + input_prompt + "\n\nError on file 'TABLE.DAT' !!! Try again\n" +
                         input_prompt + ended);

    // Each part of a path is found so, the directories too, from the
    // working directory or from the root.
    Scratch v;
    ASSERT_EQ(mkdir(v.path("sub").c_str(), 0755), 0);
    v.write("sub/traffic.dat", table);
    r = v.run({}, "sub/traffic\nsub/out\n1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, banner + input_prompt + output_prompt + menu + "1\n\n" +
                         compiled(v, "sub/OUT.HEX", ""));
    EXPECT_EQ(v.read("sub/OUT.HEX").size(), 2893u);
    r = v.run({}, v.dir() + "/sub/traffic.dat\n" + v.dir() + "//sub/./abs.hex\n1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, banner + input_prompt + output_prompt + menu + "1\n\n" +
                         compiled(v, v.dir() + "//sub/./ABS.HEX", ""));
    EXPECT_TRUE(v.exists("sub/ABS.HEX"));

    // The output found by case is still refused when it is the table.
    Scratch u;
    u.write("table.dat", table);
    r = u.run({}, "TABLE.DAT\ntable.dat\nout\n1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(same_names), std::string::npos) << r.out;
    EXPECT_EQ(u.read("table.dat"), table);
}

TEST(Setup, NamesAreUpperCasedAndGetTheDefaultExtension)
{
    struct Case {
        const char *answers;
        const char *table_file;
        const char *output;
    } cases[] = {
        {"table.txt\nout.lst\n1\n", "TABLE.TXT", "OUT.LST"},
        {"Table\n  out  \n1\n", "TABLE.DAT", "OUT.HEX"},
        {"table out 1", "TABLE.DAT", "OUT.HEX"},  // several answers on one line
        {"../table\nout\n1\n", "../TABLE", "OUT.HEX"},  // a "." in the directory part
        {"sub/t-1_x\nsub/o\n1\n", "SUB/T-1_X.DAT", "SUB/O.HEX"},
        {"a-table-name-of-more-than-thirty-five-characters\n"
         "an-output-name-of-more-than-thirty-five-characters\n1\n",
         "A-TABLE-NAME-OF-MORE-THAN-THIRTY-FIVE-CHARACTERS.DAT",
         "AN-OUTPUT-NAME-OF-MORE-THAN-THIRTY-FIVE-CHARACTERS.HEX"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers);
        Scratch s;
        ASSERT_EQ(mkdir(s.path("SUB").c_str(), 0755), 0);
        s.write(c.table_file, table);
        Result r = s.run({}, c.answers);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, banner + input_prompt + output_prompt + menu + "1\n\n" +
                             compiled(s, c.output, ""));
        EXPECT_EQ(s.read(c.output).size(), 2893u);
    }
}

TEST(Setup, ANameThatDoesNotOpenIsAskedForAgain)
{
    Scratch s;
    s.write("TABLE.DAT", table);
    Result r = s.run({}, "missing\ntable\nno/such/dir/out\nout\n1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + input_prompt + "\n\nError on file 'MISSING.DAT' !!! Try again\n" +
                         input_prompt + output_prompt +
                         "\n\nError on file 'NO/SUCH/DIR/OUT.HEX' !!! Try again\n" + output_prompt +
                         menu + "1\n\n" + compiled(s, "OUT.HEX", ""));
    EXPECT_EQ(r.err, "No such file or directory\nNo such file or directory\n");
}

TEST(Setup, TheTableFileIsRefusedAsOutput)
{
    Scratch s;
    s.write("TABLE.DAT", table);
    ASSERT_EQ(symlink("TABLE.DAT", s.path("LINK.HEX").c_str()), 0);
    Result r = s.run({}, "table\ntable.dat\n./table.dat\nlink\ntable\n1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + input_prompt + output_prompt + same_names + output_prompt + same_names +
                         output_prompt + same_names + output_prompt + menu + "1\n\n" +
                         compiled(s, "TABLE.HEX", ""));
    EXPECT_EQ(s.read("TABLE.DAT"), table);
}

TEST(Setup, AWrongMenuKeyBeepsAndShowsTheMenuAgain)
{
    Scratch s;
    s.write("TABLE.DAT", table);
    Result r = s.run({}, "table out 9 0 5");
    EXPECT_EQ(r.status, 0);
    // The 2708-wide table leaves 0400 to 3FFF of the 27128 free.
    EXPECT_EQ(r.out, banner + input_prompt + output_prompt + menu + "9\n\n\a" + menu + "0\n\n\a" +
                         menu + "5\n\n" +
                         "WARNING - 0400 to 3FFF has not been assigned a value\n" +
                         compiled(s, "OUT.HEX", ""));
}

TEST(Setup, TheEndOfStandardInputEndsTheRun)
{
    struct Case {
        const char *answers;
        std::string shown;
    } cases[] = {
        {"", input_prompt},
        {"  \n\n", input_prompt},
        {"table\n", input_prompt + output_prompt},
        {"table out\n", input_prompt + output_prompt + menu},
        {"table out 8\n", input_prompt + output_prompt + menu + "8\n\n\a" + menu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers);
        Scratch s;
        s.write("TABLE.DAT", table);
        Result r = s.run({}, c.answers);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + c.shown + ended);
    }
}

// ---- on a terminal -------------------------------------------------------

// Answer both file questions on one line, as typed, and wait for the menu.
void reach_the_menu(Terminal &t)
{
    ASSERT_TRUE(t.wait_for("[.DAT] :"));
    t.type("table out\n");
    ASSERT_TRUE(t.wait_for("Enter Selection?"));
}

TEST(SetupOnATerminal, TheMenuTakesOneKeyWithoutEchoOrEnter)
{
    Scratch s;
    s.write("TABLE.DAT", table);
    Terminal t(s);
    ASSERT_TRUE(t.wait_for("[.DAT] :"));
    t.type("table\n");
    ASSERT_TRUE(t.wait_for("[.HEX] :"));
    t.type("out\n");
    ASSERT_TRUE(t.wait_for("Enter Selection?"));
    t.type("1");  // no Enter
    ASSERT_TRUE(t.wait_for("File compilation completed!")) << t.screen();
    EXPECT_EQ(t.finish(), 0);
    // The key shows once, printed by the program: the terminal did not echo it.
    EXPECT_NE(t.screen().find("Enter Selection?1\r\n\r\n"), std::string::npos) << t.screen();
    // The size of this terminal is not known: the progress text is placed
    // on row 25.
    EXPECT_NE(t.screen().find("\x1b[25;1HWriting line 0\x1b[25;1HWriting line 64"), std::string::npos)
        << t.screen();
    EXPECT_TRUE(t.settings_restored());
    EXPECT_EQ(s.read("OUT.HEX").size(), 2893u);
}

// "Writing line N" counts data records: at every 64th and at the end.
TEST(ProgressOnATerminal, StandsOnTheBottomRowAndCountsTheRecords)
{
    struct Case {
        const char *size;
        unsigned records;
    } cases[] = {{"/S08", 64}, {"/S16", 128}, {"/S512", 4096}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        Scratch s;
        s.write("in.dat", table);
        Terminal t(s, {"in.dat", "out.hex", c.size}, 40);
        ASSERT_TRUE(t.wait_for("File compilation completed!")) << t.screen();
        EXPECT_EQ(t.finish(), 0);
        std::string progress;
        for (unsigned line = 0; line < c.records; line += 64)
            progress += "\x1b[40;1HWriting line " + std::to_string(line);
        progress += "\x1b[40;1HWriting line " + std::to_string(c.records);
        EXPECT_NE(t.screen().find(progress + "\r\nFile compilation completed!"), std::string::npos) << t.screen();
        EXPECT_EQ(t.screen().find("\x1b[25;1H"), std::string::npos);
    }
}

TEST(SetupOnATerminal, AnArrowKeyIsOneExtendedKey)
{
    Scratch s;
    s.write("TABLE.DAT", table);
    Terminal t(s);
    reach_the_menu(t);
    t.type("\x1b[A");  // cursor up: 0 then 72, shown as the character 72
    ASSERT_TRUE(t.wait_for("Enter Selection?H\r\n\r\n\a\r\n\r\nSelect the Target")) << t.screen();
    t.type("1");
    ASSERT_TRUE(t.wait_for("File compilation completed!")) << t.screen();
    EXPECT_EQ(t.finish(), 0);
    EXPECT_TRUE(t.settings_restored());
}

TEST(SetupOnATerminal, CtrlCAtTheMenuLeavesTheTerminalAsItWas)
{
    Scratch s;
    s.write("TABLE.DAT", table);
    Terminal t(s);
    reach_the_menu(t);
    t.type("\x03");
    EXPECT_EQ(t.finish(), 128 + SIGINT);
    EXPECT_TRUE(t.settings_restored());
}

}  // namespace
