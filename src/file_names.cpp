/* File names: the guard that keeps the output from being the table, and
 * a name typed at a prompt found as DOS would have found it. */
#include "zorbel.h"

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
