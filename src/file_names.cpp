/* File names: the guard that keeps the output from being the table, the
 * names of the files of each byte lane, and a name typed at a prompt
 * found as DOS would have found it. */
#include "zorbel.h"

#include <cerrno>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

/* True when the output name would overwrite the open input file: the same
 * name but for case, or another name for the same existing file. */
bool Names_same_file(const std::string &in_name, FILE *in_stream,
                     const std::string &out_name)
{
    if (strcasecmp(in_name.c_str(), out_name.c_str()) == 0)
        return true;
    struct stat in_stat, out_stat;
    return in_stream && fstat(fileno(in_stream), &in_stat) == 0 &&
           stat(out_name.c_str(), &out_stat) == 0 &&
           in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino;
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

/* A name typed at a prompt is upper-cased, which on DOS still found
 * table.dat. When no file has that name, it stands for the one file in
 * its directory whose name differs from it only in the case of its
 * letters a to z; with two or more such files none is guessed and the
 * name stays as it is. */
void Find_name_as_dos_did(std::string &name)
{
    struct stat status {};
    if (lstat(name.c_str(), &status) == 0 || errno != ENOENT)
        return;
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    DIR *listing = opendir(directory.c_str());
    if (!listing)
        return;
    std::string found;
    int matches = 0;
    while (const dirent *entry = readdir(listing)) {
        if (Same_but_for_case(entry->d_name, base.c_str())) {
            found = entry->d_name;
            matches++;
        }
    }
    closedir(listing);
    if (matches == 1)
        name = slash == std::string::npos ? found : directory + found;
}
