#include "wirebeck/capture_engine.h"

namespace wb {

CaptureEngine::CaptureEngine(BrekCore* owner) : ProtocolEngine(owner) {}

int CaptureEngine::Reset()
{
    const int ok = ProtocolEngine::Reset();
    m_captureMode = Off;
    if (!ok || !useLineMode())
        return 0;
    return 1;
}

void CaptureEngine::splitHeader(const std::string& line, std::string& field, std::string& value)
{
    if (!line.empty() && static_cast<signed char>(line[0]) <= 32) {
        field.clear();
        value = line.substr(1);
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
        field = line;
        value.clear();
        return;
    }
    field = line.substr(0, colon);
    std::size_t start = colon + 1;
    if (start < line.size() && line[start] == ' ')
        ++start;
    value = line.substr(start);
}

int CaptureEngine::OnDataIn(char* data, std::uint16_t length, int eol)
{
    if (m_captureMode == Off)
        return ProtocolEngine::OnDataIn(data, length, eol);
    const std::uint64_t lineEnd = eol ? 2 : 0;
    // A piece that continues a line longer than the line buffer starts no line: no dot rule,
    // no new header; one that only ends such a line adds nothing.
    const LinePiece piece = linePiece(length);
    if (piece == LinePiece::EndsOnly) {
        m_byteTotal += lineEnd;
        return 0;
    }
    if (piece == LinePiece::Continues) {
        m_byteTotal += length + lineEnd;
        if (m_captureMode == Headers)
            return OnHeader("", std::string(data, length).c_str());   // as a continuation line
        return OnTransfer(m_byteTotal, data, length);
    }
    if (m_captureMode == Headers) {
        // A header block that ends at "." (no body follows) ends the message there.
        if (length == 1 && data[0] == '.') {
            m_captureMode = Off;
            m_waiting = false;
            return OnEndTransfer();
        }
        m_byteTotal += length + lineEnd;
        if (length == 0) {
            m_captureMode = Body;
            return OnEndHeaders();
        }
        m_headerLine.assign(data, length);
        std::string field, value;
        splitHeader(m_headerLine, field, value);
        return OnHeader(field.c_str(), value.c_str());
    }
    if (length == 1 && data[0] == '.') {
        m_captureMode = Off;
        m_waiting = false;
        return OnEndTransfer();
    }
    if (length > 0 && data[0] == '.') {
        ++data;
        --length;
    }
    m_byteTotal += length + lineEnd;
    return OnTransfer(m_byteTotal, data, length);
}

} // namespace wb
