#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wb {

// The LocalFile of a download. Pieces from the socket are often as large as a read (tens of
// KB): those go to the file in one write each, with no copy; small pieces gather in a 64 KB
// buffer first. stdio cannot do this: it ignores the size asked of setvbuf unless given the
// buffer, and then copies every byte through it.
class WIREBECK_EXPORT LocalFileWriter {
public:
    LocalFileWriter() = default;
    ~LocalFileWriter();
    LocalFileWriter(const LocalFileWriter&) = delete;
    LocalFileWriter& operator=(const LocalFileWriter&) = delete;

    // A new file (created or emptied), or with `resume` an existing one written from `offset`
    // on. False when it cannot be opened; `seekFailed` then says whether it was opened and the
    // offset could not be reached (the file is closed again either way).
    bool open(const std::string& path, bool resume = false, std::int64_t offset = 0,
              bool* seekFailed = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    // False once a write has failed; the file stays open for close() to release.
    bool write(const char* data, std::size_t length);
    // Writes what is held and closes. False when that or any earlier write failed.
    bool close();

    static constexpr std::size_t kBufferSize = 65536;

private:
    bool flush();

    int m_fd = -1;
    bool m_failed = false;
    std::size_t m_held = 0;
    std::unique_ptr<char[]> m_buffer;   // made for the first small piece
};

} // namespace wb
