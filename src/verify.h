/* Verifying a chip (/V): a chip read back compared with the image the
 * table describes. */
#ifndef ZORBEL_VERIFY_H
#define ZORBEL_VERIFY_H

#include "console.h"
#include "image.h"
#include "settings.h"
#include "wiring.h"

#include <string>

bool Verify_chip_file(const Settings &settings, Console &console, const Chip_view &view, const Wiring &wiring,
                      int fd, const std::string &name);

#endif
