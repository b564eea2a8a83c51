// The one way the components open a file the caller names, to send it or to code it: an HTTP
// attached file, an FTP upload's LocalFile, a mail or news attachment, the data coder's source.
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace wb {

// Opens an existing regular file for reading (binary); null when `path` names none or it cannot
// be read. fopen alone opens a folder as well: its size then reads as 2^63-1 and its first read
// fails, after a request announcing that size has gone out. A device or a pipe has no size to
// announce and may never end, and opening a pipe would wait for its writer. `size`, when given,
// receives the file's size.
WIREBECK_EXPORT std::FILE* openFileForReading(const std::string& path, std::uint64_t* size = nullptr);

} // namespace wb
