#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace fs = std::filesystem;

const std::string banner =
    "\n\n\nZORBEL - Version 1.53\n"
    "Creates .HEX files for State Machine PROMs or Mapping PROMs\n"
    " Type 'ZORBEL /?' at DOS prompt for command line options.\n\n";

const std::string aborted = "PROGRAM ABORTED\n\a";

std::string compiled(const Scratch &s, const std::string &output, const std::string &progress)
{
    return "\n Compiling output file '" + output + "'\n" + progress +
           "\nFile compilation completed!\n" + checksum_line(hex_image(s.read(output)));
}

uint32_t crc_32(const std::string &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string checksum_line(const std::string &image)
{
    uint32_t sum = 0;
    for (char c : image)
        sum += static_cast<unsigned char>(c);
    char line[64];
    std::snprintf(line, sizeof line, "Checksum %04X, CRC-32 %08X (%zu bytes)\n", sum & 0xFFFF, crc_32(image),
                  image.size());
    return line;
}

std::string hex_image(const std::string &hex)
{
    std::string image;
    size_t start = 0, end;
    while ((end = hex.find('\n', start)) != std::string::npos) {
        const std::string line = hex.substr(start, end - start);
        start = end + 1;
        if (line.size() >= 11 && line.compare(7, 2, "00") == 0) {
            const size_t count = std::stoul(line.substr(1, 2), nullptr, 16);
            for (size_t i = 0; i < count; i++)
                image += static_cast<char>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16));
        }
    }
    return image;
}

Scratch::Scratch()
{
    std::string templ = (fs::temp_directory_path() / "zorbel-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    base_ = templ;
    dir_ = base_ + "/work";
    fs::create_directory(dir_);
}

Scratch::~Scratch()
{
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

std::string Scratch::path(const std::string &name) const
{
    return !name.empty() && name[0] == '/' ? name : dir_ + "/" + name;
}

void Scratch::write(const std::string &name, const std::string &bytes) const
{
    std::ofstream file(path(name), std::ios::binary);
    file << bytes;
}

std::string read_file(const std::string &file_name)
{
    std::ifstream file(file_name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Scratch::read(const std::string &name) const
{
    return read_file(path(name));
}

bool Scratch::exists(const std::string &name) const
{
    return fs::exists(path(name));
}

pid_t start_zorbel(const std::string &dir, const std::vector<std::string> &args, int in, int out, int err)
{
    std::vector<std::string> words{ZORBEL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(126);
    }
    return pid;
}

int wait_zorbel(pid_t pid)
{
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int run_zorbel(const std::string &dir, const std::vector<std::string> &args, int in, int out, int err)
{
    return wait_zorbel(start_zorbel(dir, args, in, out, err));
}

Result Scratch::run(const std::vector<std::string> &args, const std::string &stdin_text) const
{
    const std::string in = base_ + "/stdin", out = base_ + "/stdout", err = base_ + "/stderr";
    {
        std::ofstream file(in, std::ios::binary);
        file << stdin_text;
    }
    const int fd_in = open(in.c_str(), O_RDONLY);
    const int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Result result;
    if (fd_in >= 0 && fd_out >= 0 && fd_err >= 0)
        result.status = run_zorbel(dir_, args, fd_in, fd_out, fd_err);
    for (int fd : {fd_in, fd_out, fd_err})
        if (fd >= 0)
            close(fd);
    result.out = read_file(out);
    result.err = read_file(err);
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
    return result;
}

std::string crlf(const std::string &text)
{
    std::string bytes;
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

std::vector<std::string> records(const std::string &file)
{
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = file.find("\r\n", start)) != std::string::npos) {
        lines.push_back(file.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, file.size()) << "bytes after the last line end";
    return lines;
}

int shell(const std::string &command)
{
    int wstatus = std::system(command.c_str());
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

Terminal::Terminal(const Scratch &s, std::vector<std::string> args, unsigned short rows)
{
    winsize size{};
    size.ws_row = rows;
    size.ws_col = rows ? 80 : 0;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    tcgetattr(slave_, &before_);
    args.insert(args.begin(), ZORBEL_PATH);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        if (chdir(s.dir().c_str()) != 0 || login_tty(dup(slave_)) != 0)
            _exit(125);
        execv(ZORBEL_PATH, argv.data());
        _exit(126);
    }
}

Terminal::~Terminal()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

void Terminal::type(const std::string &keys)
{
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool Terminal::wait_for(const std::string &text, std::chrono::milliseconds time)
{
    auto deadline = std::chrono::steady_clock::now() + time;
    while (screen_.find(text) == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            return false;
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, left) <= 0)
            return false;
        char bytes[4096];
        ssize_t got = read(master_, bytes, sizeof bytes);
        if (got <= 0)
            return false;
        screen_.append(bytes, static_cast<size_t>(got));
    }
    return true;
}

int Terminal::finish()
{
    int wstatus = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &wstatus, WNOHANG) == 0; i++)
        wait_for("\x01never", std::chrono::milliseconds(10));  // drain the screen meanwhile
    reaped_ = true;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

bool Terminal::settings_restored()
{
    termios after{};
    tcgetattr(slave_, &after);
    return after.c_lflag == before_.c_lflag && after.c_iflag == before_.c_iflag && after.c_oflag == before_.c_oflag &&
           after.c_cc[VMIN] == before_.c_cc[VMIN] && after.c_cc[VTIME] == before_.c_cc[VTIME];
}
