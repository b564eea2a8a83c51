#pragma once

// Builds what the data server sends: "DSB" blocks with nibble-packed records and "DSE" lines.
// Used by the simulated data service, the tests and the benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace dssim {

struct SeriesPoint {
    int year = 0;    // 1980..2107
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    double value = 0;
    bool noValue = false;   // sent as a lone end nibble
};

// Nibble writer, high nibble first.
class NibbleWriter {
public:
    void put(int nibble);
    void putDate(int year, int month, int day);
    // Decimal text of the value with up to `decimals` fractional digits, trailing zeros dropped.
    void putNumber(double value, int decimals = 4);
    void putNoValue() { put(12); }
    std::vector<std::uint8_t> take();   // pads a half byte with a filler nibble (15)

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_half = false;
};

// The payload of one block: id, flags (2 = last), reserved, count, records.
std::vector<std::uint8_t> EncodeSeriesPayload(std::uint16_t requestId, bool last,
                                              const std::vector<SeriesPoint>& points);

// A whole "DSB" record: "DSB,f1,f2," + 16-bit big-endian length + payload.
std::string FrameSeriesBlock(const std::vector<std::uint8_t>& payload,
                             const std::string& f1 = "0", const std::string& f2 = "0");

// A whole "DSE" line: "DSE,f1,f2," + payload + CR.
std::string FrameTextReply(const std::string& payload);

} // namespace dssim
