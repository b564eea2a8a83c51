// CaptureEngine: a ProtocolEngine that captures multi-line replies: header lines ("Field:
// value", continuation lines with an empty field) up to an empty line, then body lines up to a
// line holding a single dot ("." at a line start is unstuffed). The client switches capture on
// (mode 1, or 2 for a body alone) after the positive reply and waits with WaitOnly().
#pragma once

#include "wirebeck/protocol_engine.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>
#include <string>

namespace wb {

class WIREBECK_EXPORT CaptureEngine : public ProtocolEngine {
public:
    enum Mode : int { Off = 0, Headers = 1, Body = 2 };

    explicit CaptureEngine(BrekCore* owner);
    int Reset() override;
    int OnDataIn(char* data, std::uint16_t length, int eol) override;

    virtual int OnHeader(const char* field, const char* value) = 0;
    virtual int OnEndHeaders() = 0;
    virtual int OnTransfer(std::uint64_t total, char* text, std::uint16_t length) = 0;
    virtual int OnEndTransfer() = 0;

    void setCaptureMode(int mode) { m_captureMode = mode; }
    int captureMode() const { return m_captureMode; }

    // Splits a header line the way the capture does: continuation lines (first byte a blank,
    // a control character or 128 and up) give an empty field and the rest; "Field: value";
    // a line without a colon is all field.
    static void splitHeader(const std::string& line, std::string& field, std::string& value);

protected:
    int m_captureMode = Off;
    std::string m_headerLine;
};

} // namespace wb
