// Runs the built zorbel as a user does: in a scratch directory, with
// arguments and standard input, capturing its output and exit status.
#ifndef ZORBEL_TESTS_HARNESS_H
#define ZORBEL_TESTS_HARNESS_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

// What the program prints first on every run.
extern const std::string banner;

// How every aborted run ends: the message and the bell.
extern const std::string aborted;

// How a run that wrote Intel HEX ends, with its progress texts.
std::string compiled(const std::string &output, const std::string &progress);

struct Result {
    int status = -1;   // exit status, or 128 + signal
    std::string out;   // standard output
    std::string err;   // error stream
};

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

// "\n" line ends as the output file has them: CR LF.
std::string crlf(const std::string &text);

// The lines of a file with CR LF line ends, without their CR LF; a test
// fails if anything follows the last line end.
std::vector<std::string> records(const std::string &file);

// Run a shell command; its exit status.
int shell(const std::string &command);

#endif
