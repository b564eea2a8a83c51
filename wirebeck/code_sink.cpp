#include "wirebeck/code_sink.h"

#include "wirebeck/code_source.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wb {

namespace {
constexpr std::size_t kMaxNameLength = 259;
}

CodeSink::~CodeSink()
{
    close();
}

void CodeSink::openMemory(std::string& out, bool textMode, std::size_t capacity)
{
    out.clear();
    m_out = &out;
    m_capacity = capacity;
    if (capacity != kUnbounded)
        out.reserve(capacity);
    m_text = textMode;
    m_isFile = false;
    m_partStart = 0;
}

int CodeSink::openFile(const std::string& name, bool textMode, bool partsAllowed, int format,
                       bool overwrite)
{
    if (name.size() > kMaxNameLength)
        return m_error = 16;
    m_out = &m_fileBuffer;
    m_capacity = kUnbounded;
    m_fileBuffer.clear();
    m_text = textMode;
    m_format = format;
    m_overwrite = overwrite;
    m_pattern = name;
    m_parts = partsAllowed && name.find('?') != std::string::npos;
    m_isFile = true;
    return createPart(0);
}

int CodeSink::createPart(unsigned n)
{
    const std::string name = m_parts ? CodeSource::partName(m_pattern, n, m_format) : m_pattern;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_overwrite ? O_TRUNC : O_EXCL);
    const int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0)
        return m_error = (errno == EEXIST ? 8 : 3);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        return m_error = 3;
    }
    m_fileCount = n;
    m_partFlushed = 0;
    m_partStart = 0;
    return 0;
}

int CodeSink::write(const char* data, std::size_t n)
{
    if (m_text) {
        for (std::size_t i = 0; i < n; ++i)
            if (put(data[i]))
                return m_error;
        return m_error;
    }
    if (n > m_capacity - m_out->size()) {
        m_out->append(data, m_capacity - m_out->size());
        return m_error = kNoSpace;
    }
    m_out->append(data, n);
    if (m_isFile && m_out->size() >= kFlushSize)
        return flush();
    return m_error;
}

int CodeSink::flush()
{
    if (!m_isFile || m_error)
        return m_error;
    if (!m_out->empty()) {
        if (!m_file || std::fwrite(m_out->data(), 1, m_out->size(), m_file) != m_out->size()) {
            m_error = 6;
        }
        m_partFlushed += m_out->size();
        m_out->clear();
    }
    return m_error;
}

int CodeSink::beginNextPart()
{
    if (!m_isFile) {
        m_partStart = m_out->size();
        return 0;
    }
    if (!m_parts)
        return m_error = 17;
    if (flush())
        return m_error;
    if (std::fclose(m_file) != 0)
        m_error = 6;
    m_file = nullptr;
    if (m_error)
        return m_error;
    return createPart(m_fileCount + 1);
}

int CodeSink::close()
{
    if (m_isFile && m_file) {
        flush();
        if (std::fclose(m_file) != 0 && !m_error)
            m_error = 6;
        m_file = nullptr;
    }
    return m_error;
}

} // namespace wb
