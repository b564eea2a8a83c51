#include "wirebeck/data_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace wb {

namespace {
char g_emptyText[1] = {'\0'};

#if defined(__x86_64__)
// Whether lines may be cut by the 64-byte scan (LineCutter::cutLinesWide).
const bool g_haveAvx2 = [] {
    __builtin_cpu_init();   // this may run before the compiler's own start-up code has asked
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}();
#endif

// The first occurrence of the n-byte sequence eol in [p, end), or end: memchr finds each
// candidate first byte, so a long line costs a vector scan rather than a compare per byte.
const char* findSequence(const char* p, const char* end, const char* eol, std::size_t n)
{
    const char first = eol[0];
    if (n == 1) {
        const auto* hit = static_cast<const char*>(std::memchr(p, first, std::size_t(end - p)));
        return hit ? hit : end;
    }
    while (std::size_t(end - p) >= n) {
        const auto* hit = static_cast<const char*>(std::memchr(p, first, std::size_t(end - p) - (n - 1)));
        if (!hit)
            return end;
        if (std::memcmp(hit + 1, eol + 1, n - 1) == 0)
            return hit;
        p = hit + 1;
    }
    return end;
}
} // namespace

DataBuffer::DataBuffer() = default;
DataBuffer::~DataBuffer() = default;

void DataBuffer::Init()
{
    ++m_settingsVersion;
    m_storage.reset();
    m_eol.reset();
    m_capacity = m_start = m_held = m_eolLength = 0;
    m_anyByte = false;
    m_skipFrom = 0;
}

void DataBuffer::Free()
{
    ++m_settingsVersion;
    m_storage.reset();
    m_eol.reset();
    m_capacity = m_start = m_held = m_eolLength = 0;
    m_skipFrom = 0;
}

bool DataBuffer::SetCapacity(std::uint16_t n)
{
    ++m_settingsVersion;
    m_start = m_held = 0;
    m_skipFrom = 0;
    if (m_storage && n == m_capacity)
        return true;
    m_storage.reset();
    m_capacity = 0;
    m_storage.reset(new (std::nothrow) char[std::size_t(n) + 1]);
    if (!m_storage)
        return false;
    m_storage[n] = '\0';
    m_capacity = n;
    return true;
}

bool DataBuffer::SetEOL(const char* bytes, std::uint16_t n)
{
    ++m_settingsVersion;
    m_eol.reset();
    m_eolLength = 0;
    m_skipFrom = 0;
    if (n == 0 || !bytes)
        return true;
    m_eol.reset(new (std::nothrow) char[std::size_t(n) + 1]);
    if (!m_eol)
        return false;
    std::memcpy(m_eol.get(), bytes, n);
    m_eol[n] = '\0';
    m_eolLength = n;
    return true;
}

void DataBuffer::Compact()
{
    if (m_start == 0 || !m_storage)
        return;
    std::memmove(m_storage.get(), m_storage.get() + m_start, m_held);
    m_start = 0;
}

bool DataBuffer::FreeSpace(char*& area, std::uint16_t& length)
{
    area = nullptr;
    length = 0;
    if (!m_storage)
        return false;
    if (m_held == 0)
        m_start = 0;
    if (m_held == m_capacity)
        Compact();
    const unsigned used = unsigned(m_start) + m_held;
    if (used >= m_capacity) {
        // Only the bytes behind the held data are free; move them to the front first when the
        // tail is used up.
        if (m_start == 0)
            return false;
        Compact();
    }
    area = m_storage.get() + m_start + m_held;
    length = static_cast<std::uint16_t>(m_capacity - m_start - m_held);
    return length > 0;
}

bool DataBuffer::Commit(std::uint16_t n)
{
    if (!m_storage || unsigned(m_start) + m_held + n > m_capacity)
        return false;
    m_held = static_cast<std::uint16_t>(m_held + n);
    return true;
}

bool DataBuffer::TakeAll(char*& data, std::uint16_t& length)
{
    if (m_held == 0 || !m_storage) {
        data = g_emptyText;
        length = 0;
        return false;
    }
    data = m_storage.get() + m_start;
    length = m_held;
    m_start = m_held = 0;
    return true;
}

bool DataBuffer::TakeLongLinePiece(char*& data, std::uint16_t& length)
{
    if (!CutsAtSequence() || m_held == 0)
        return TakeAll(data, length);
    // The longest tail of the held bytes that is a proper start of the EOL.
    const char* p = m_storage.get() + m_start;
    std::uint16_t kept = std::min<std::uint16_t>(m_held - 1, m_eolLength - 1);
    while (kept > 0 && std::memcmp(p + m_held - kept, m_eol.get(), kept) != 0)
        --kept;
    data = m_storage.get() + m_start;
    length = static_cast<std::uint16_t>(m_held - kept);
    m_start = static_cast<std::uint16_t>(m_start + length);
    m_held = kept;
    return true;
}

DataBuffer::LineCutter DataBuffer::lineCutter() const
{
    LineCutter cutter;
    if (!CutsAtSequence())
        return cutter;   // finds nothing: no room
    cutter.m_eol = m_eol.get();
    cutter.m_eolLength = m_eolLength;
    cutter.m_capacity = m_capacity;
    cutter.m_eolByte = m_eol[0];
#if defined(__x86_64__)
    cutter.m_wide = m_eolLength == 1 && g_haveAvx2;
#endif
    return cutter;
}

char* DataBuffer::LineCutter::findSequence(char* line, std::size_t room) const
{
    if (m_eolLength == 0)
        return nullptr;   // no EOL: no line ends
    const char* end = line + room;
    const char* hit = wb::findSequence(line, end, m_eol, m_eolLength);
    return hit == end ? nullptr : line + (hit - line);
}

std::size_t DataBuffer::dropTerminatorRun(std::size_t from)
{
    const char* p = m_storage.get() + m_start;
    std::size_t count = 0;
    while (from + count < m_eolLength && count < m_held && p[count] == m_eol[from + count])
        ++count;
    m_start = static_cast<std::uint16_t>(m_start + count);
    m_held = static_cast<std::uint16_t>(m_held - count);
    return from + count;
}

bool DataBuffer::TakeLine(char*& line, std::uint16_t& length)
{
    line = g_emptyText;
    length = 0;
    if (!m_eol || m_eolLength == 0)
        return TakeAll(line, length);
    if (!m_storage)
        return false;

    if (!m_anyByte) {
        char* p = m_storage.get() + m_start;
        if (const char* hit = lineCutter().lineEnd(p, m_held)) {
            const auto k = static_cast<std::uint16_t>(hit - p);
            line = p;
            length = k;
            m_start = static_cast<std::uint16_t>(m_start + k + m_eolLength);
            m_held = static_cast<std::uint16_t>(m_held - k - m_eolLength);
            return true;
        }
        Compact();
        return false;
    }

    for (;;) {
        const char* p = m_storage.get() + m_start;
        const char* end = p + m_held;
        const char* hit = std::find_if(p, end, [this](char c) {
            return std::memchr(m_eol.get(), c, m_eolLength) != nullptr;
        });
        if (hit == end) {
            Compact();
            return false;
        }
        const auto k = static_cast<std::uint16_t>(hit - p);
        if (k == 0 && m_skipFrom != 0) {
            // The rest of a terminator split between two chunks: drop what continues it and
            // look again (a held line must not wait for more data).
            const std::size_t from = m_skipFrom;
            m_skipFrom = 0;
            if (dropTerminatorRun(from) == from)
                continue;   // nothing continued it: the byte starts a terminator of its own
            if (m_held == 0) {
                m_start = 0;
                return false;
            }
            continue;
        }
        m_skipFrom = 0;
        line = m_storage.get() + m_start;
        length = k;
        m_start = static_cast<std::uint16_t>(m_start + k);
        m_held = static_cast<std::uint16_t>(m_held - k);
        // The terminator starts at the first EOL byte equal to the byte found.
        const auto* first = static_cast<const char*>(std::memchr(m_eol.get(), *hit, m_eolLength));
        const std::size_t stop = dropTerminatorRun(std::size_t(first - m_eol.get()));
        // Only a terminator cut short at the end of the data may continue in the next chunk.
        if (m_held == 0 && stop < m_eolLength)
            m_skipFrom = static_cast<std::uint16_t>(stop);
        return true;
    }
}

} // namespace wb
