/* File names: the guard that keeps an output from being a file the run
 * reads, the names of the lanes' files, names found as DOS found them. */
#ifndef ZORBEL_FILE_NAMES_H
#define ZORBEL_FILE_NAMES_H

#include "console.h"
#include "settings.h"

#include <string>

bool Names_same_file(const Console &console, const std::string &in_name, int in_fd, const std::string &out_name);
bool Same_existing_file(const std::string &a, const std::string &b);
bool Names_wiring_file(const std::string &wiring_name, const std::string &name);
NO_RETURN void Refuse_same_file();
void Find_name_as_dos_did(std::string &name);
std::string Lane_file_name(const std::string &name, int lane);

#endif
