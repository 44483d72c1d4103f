// Runs the built zorbel as a user does: in a scratch directory, with
// arguments and standard input, capturing its output and exit status.
#ifndef ZORBEL_TESTS_HARNESS_H
#define ZORBEL_TESTS_HARNESS_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

// What the program prints first on every run.
extern const std::string banner;

// How every aborted run ends: the message and the bell.
extern const std::string aborted;

class Scratch;

// How a run that wrote the Intel HEX file output (in s) ends, with its
// progress texts and the checksums of the image the file holds.
std::string compiled(const Scratch &s, const std::string &output, const std::string &progress);

// The CRC-32 of some bytes as zip computes it, worked out here a bit at a
// time.
uint32_t crc_32(const std::string &bytes);

// The line that follows "File compilation completed!": the 16-bit sum
// and the CRC-32 of a chip image.
std::string checksum_line(const std::string &image);

// The bytes of the whole PROM that an Intel HEX file as zorbel writes it
// describes: its data records in order, with extended linear addresses.
std::string hex_image(const std::string &hex);

struct Result {
    int status = -1;   // exit status, or 128 + signal
    std::string out;   // standard output
    std::string err;   // error stream
};

// The bytes of a file, or none where it does not open.
std::string read_file(const std::string &path);

// A fresh directory for one test, removed afterwards.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    std::string path(const std::string &name) const;
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;

    // Run zorbel in this directory. stdin_text is its standard input.
    Result run(const std::vector<std::string> &args, const std::string &stdin_text = "") const;

    const std::string &dir() const { return dir_; }

private:
    std::string dir_;   // the program's working directory
    std::string base_;  // holds dir_ and the captured streams
};

// Start zorbel in dir with these descriptors as its standard streams,
// without waiting for it; its process id. A descriptor the test keeps
// for itself, such as the other end of a pipe, should be close-on-exec.
pid_t start_zorbel(const std::string &dir, const std::vector<std::string> &args, int in, int out, int err);

// Wait for a run started so to end; its exit status, or 128 + the signal
// that ended it.
int wait_zorbel(pid_t pid);

// Run zorbel in dir with these descriptors as its standard streams; its
// exit status, or 128 + the signal that ended it.
int run_zorbel(const std::string &dir, const std::vector<std::string> &args, int in, int out, int err);

// zorbel on a pseudo-terminal, its standard streams all on the terminal;
// rows 0 leaves the terminal's size unknown.
class Terminal {
public:
    explicit Terminal(const Scratch &s, std::vector<std::string> args = {}, unsigned short rows = 0);
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    void type(const std::string &keys);

    // Read the screen until it holds text, or the time passes.
    bool wait_for(const std::string &text, std::chrono::milliseconds time = std::chrono::seconds(2));

    // Wait for the program to end; its exit status, or 128 + signal.
    int finish();

    // Are the terminal's settings as they were before the run?
    bool settings_restored();

    const std::string &screen() const { return screen_; }
    pid_t pid() const { return pid_; }

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    termios before_{};
    std::string screen_;
};

// "\n" line ends as the output file has them: CR LF.
std::string crlf(const std::string &text);

// The lines of a file with CR LF line ends, without their CR LF; a test
// fails if anything follows the last line end.
std::vector<std::string> records(const std::string &file);

// Run a shell command; its exit status.
int shell(const std::string &command);

#endif
