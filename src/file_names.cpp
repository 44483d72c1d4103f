/* File names: the guard that keeps an output from being a file the run
 * reads, the names of the files of each byte lane, and a name typed at a
 * prompt found as DOS would have found it. */
#include "file_names.h"
#include "console.h"
#include "output_file.h"
#include "way_out.h"

#include <cstdio>
#include <strings.h>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

/* True when the output name would overwrite the open input file: the same
 * name but for case, or another name for the same existing file, standard
 * output for "-" or a name that sent the image there. */
bool Names_same_file(const Console &console, const std::string &in_name, int in_fd, const std::string &out_name)
{
    /* "-" reads standard input and writes standard output: two streams,
     * which only their files can show to be one. */
    if (in_name != "-" && strcasecmp(in_name.c_str(), out_name.c_str()) == 0)
        return true;
    struct stat in_stat, out_stat;
    const bool out_found = Name_gives_standard_output(console, out_name)
                               ? fstat(Image_standard_output(console), &out_stat) == 0
                               : stat(out_name.c_str(), &out_stat) == 0;
    return in_fd >= 0 && fstat(in_fd, &in_stat) == 0 && S_ISREG(in_stat.st_mode) &&
           out_found && in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino;
}

/* Whether an output name would overwrite the wiring file of /W: the same
 * name but for case, or another name for it. */
bool Names_wiring_file(const std::string &wiring_name, const std::string &name)
{
    return !wiring_name.empty() &&
           (strcasecmp(wiring_name.c_str(), name.c_str()) == 0 || Same_existing_file(wiring_name, name));
}

/* The output would overwrite a file the run reads: the run ends. */
void Refuse_same_file()
{
    Abort_with("\nError !  - Input and output filenames are the same !!\n");
}

/* Whether two names reach one existing file. */
bool Same_existing_file(const std::string &a, const std::string &b)
{
    struct stat a_stat, b_stat;
    return stat(a.c_str(), &a_stat) == 0 && stat(b.c_str(), &b_stat) == 0 && a_stat.st_dev == b_stat.st_dev &&
           a_stat.st_ino == b_stat.st_ino;
}

/* The name of one byte lane's file: name with every '#' replaced by the
 * lane's digit. */
std::string Lane_file_name(const std::string &name, int lane)
{
    std::string lane_name = name;
    for (char &c : lane_name)
        if (c == '#')
            c = static_cast<char>('0' + lane);
    return lane_name;
}

/* Whether two names differ at most in the case of their letters a to z. */
static bool Same_but_for_case(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

/* The one entry of directory whose name differs from part only in the
 * case of its letters a to z, into found; false when there is none, or
 * two or more. */
static bool Find_entry_by_case(const std::string &directory, const std::string &part, std::string &found)
{
    DIR *listing = opendir(directory.c_str());
    if (!listing)
        return false;
    int matches = 0;
    while (const dirent *entry = readdir(listing)) {
        if (Same_but_for_case(entry->d_name, part.c_str())) {
            found = entry->d_name;
            matches++;
        }
    }
    closedir(listing);
    return matches == 1;
}

/* A name typed at a prompt is upper-cased, which on DOS still found
 * table.dat, and sub\table.dat in the same way. Each part of the path,
 * directories and the file alike, that does not exist as typed stands
 * for the one entry of its directory whose name differs from it only in
 * the case of its letters a to z. Where there is none, or two or more,
 * none is guessed, and that part and the rest stay as they are. */
void Find_name_as_dos_did(std::string &name)
{
    struct stat status {};
    if (lstat(name.c_str(), &status) == 0 || errno != ENOENT)
        return;
    std::string path;  /* the parts found so far, each with its "/" */
    size_t at = 0;
    for (;;) {
        const size_t slash = name.find('/', at);
        std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        /* An empty part (before a leading, doubled or trailing "/"), "."
         * and ".." are taken as they are. */
        if (!part.empty() && part != "." && part != ".." && lstat((path + part).c_str(), &status) != 0) {
            std::string found;
            if (errno != ENOENT || !Find_entry_by_case(path.empty() ? "." : path, part, found)) {
                name = path + name.substr(at);
                return;
            }
            part = found;
        }
        path += part;
        if (slash == std::string::npos)
            break;
        path += '/';
        at = slash + 1;
    }
    name = path;
}
