#include "marketdata/data_port_stream.h"

#include <cstring>

CDataPortStream::CDataPortStream(Sink& sink, std::size_t maxHeldBytes)
    : m_sink(sink), m_maxHeld(maxHeldBytes)
{
}

std::size_t CDataPortStream::ParseDataRecords(char* p, std::size_t length, bool& violation)
{
    char* const end = p + length;
    char* r = p;
    violation = false;
    while (end - r >= 4) {
        if (std::memcmp(r, "DSB", 3) == 0) {
            // The fourth byte is the comma after the tag; the two text fields follow.
            char* c1 = static_cast<char*>(std::memchr(r + 4, ',', end - (r + 4)));
            if (!c1)
                break;
            char* c = static_cast<char*>(std::memchr(c1 + 1, ',', end - (c1 + 1)));
            if (!c || end - c < 9)
                break;
            const auto* u = reinterpret_cast<const std::uint8_t*>(c);
            const std::size_t payloadLength = static_cast<std::size_t>(u[1] << 8 | u[2]);
            if (static_cast<std::size_t>(end - (c + 3)) < payloadLength)
                break;
            char* next = c + 3 + payloadLength;
            if (!m_sink.OnSeriesBlock(reinterpret_cast<const std::uint8_t*>(c + 3), payloadLength)) {
                violation = true;
                return static_cast<std::size_t>(next - p);
            }
            r = next;
            continue;
        }
        char* cr = static_cast<char*>(std::memchr(r, '\r', end - r));
        if (!cr)
            break;
        *cr = '\0';
        char* line = r;
        r = cr + 1;
        bool ok = true;
        if (std::memcmp(line, "DSE", 3) == 0) {
            // Field searches stay inside the line: a bare "DSE" has nothing after its tag.
            char* c1 = cr - line > 4 ? static_cast<char*>(std::memchr(line + 4, ',', cr - (line + 4))) : nullptr;
            char* c2 = c1 ? static_cast<char*>(std::memchr(c1 + 1, ',', cr - (c1 + 1))) : nullptr;
            if (c2)
                ok = m_sink.OnGroupSectorText(c2 + 1);
        } else if (std::memcmp(line, "SAN", 3) == 0) {
            ok = m_sink.OnKeepAlive();
        } else if (std::memcmp(line, "SVD", 3) == 0) {
            ok = m_sink.OnServerDataValid();
        }
        // anything else is consumed and dropped
        if (!ok) {
            violation = true;
            return static_cast<std::size_t>(r - p);
        }
    }
    return static_cast<std::size_t>(r - p);
}

CDataPortStream::FeedResult CDataPortStream::Feed(char* data, std::size_t n)
{
    bool violation = false;
    if (m_held > 0) {
        if (m_held + n > m_maxHeld) {
            m_held = 0;
            return FeedResult::Overflow;
        }
        if (m_buffer.size() < m_held + n)
            m_buffer.resize(m_held + n);
        std::memcpy(m_buffer.data() + m_held, data, n);
        m_held += n;
        const std::size_t c = ParseDataRecords(m_buffer.data(), m_held, violation);
        if (c > 0) {
            if (c < m_held)
                std::memmove(m_buffer.data(), m_buffer.data() + c, m_held - c);
            m_held -= c;
        }
    } else {
        // Parse the chunk where it lies; only an incomplete tail is copied.
        char* chunk = data;
        const std::size_t c = ParseDataRecords(chunk, n, violation);
        const std::size_t rest = n - c;
        if (rest > 0 && !violation) {
            if (rest > m_maxHeld)
                return FeedResult::Overflow;
            if (m_buffer.size() < rest)
                m_buffer.resize(rest);
            std::memcpy(m_buffer.data(), chunk + c, rest);
            m_held = rest;
        }
    }
    if (violation) {
        m_held = 0;
        return FeedResult::Violation;
    }
    if (m_held > m_maxHeld) {
        m_held = 0;
        return FeedResult::Overflow;
    }
    return FeedResult::Ok;
}
