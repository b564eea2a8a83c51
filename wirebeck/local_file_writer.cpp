#include "wirebeck/local_file_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace wb {

namespace {

bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= std::size_t(n);
    }
    return true;
}

} // namespace

LocalFileWriter::~LocalFileWriter()
{
    close();
}

bool LocalFileWriter::open(const std::string& path, bool resume, std::int64_t offset,
                           bool* seekFailed)
{
    close();
    m_failed = false;
    if (seekFailed)
        *seekFailed = false;
    const int flags = resume ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return false;
    if (resume && offset > 0 && ::lseek(m_fd, off_t(offset), SEEK_SET) < 0) {
        ::close(m_fd);
        m_fd = -1;
        if (seekFailed)
            *seekFailed = true;
        return false;
    }
    return true;
}

bool LocalFileWriter::flush()
{
    if (m_held > 0 && !m_failed && !writeAll(m_fd, m_buffer.get(), m_held))
        m_failed = true;
    m_held = 0;
    return !m_failed;
}

bool LocalFileWriter::write(const char* data, std::size_t length)
{
    if (m_fd < 0 || m_failed)
        return false;
    const bool large = length >= kBufferSize / 4;
    if (large || m_held + length > kBufferSize) {
        // Order is kept: what is held goes first, then the piece.
        if (!flush())
            return false;
        if (large) {   // straight from the caller's memory
            m_failed = !writeAll(m_fd, data, length);
            return !m_failed;
        }
    }
    if (!m_buffer)
        m_buffer.reset(new char[kBufferSize]);
    std::memcpy(m_buffer.get() + m_held, data, length);
    m_held += length;
    return true;
}

bool LocalFileWriter::close()
{
    if (m_fd < 0)
        return !m_failed;
    flush();
    if (::close(m_fd) != 0 && errno != EINTR)
        m_failed = true;
    m_fd = -1;
    m_buffer.reset();
    return !m_failed;
}

} // namespace wb
