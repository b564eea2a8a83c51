#include "marketdata/series_block_decoder.h"

namespace {

constexpr int kPointNibble = 10;
constexpr int kEndNibble = 12;
constexpr int kMinusNibble = 13;
// Only the first 16 nibbles of a number may contribute digits; the rest are read and skipped.
constexpr int kMaxNumberNibbles = 16;

const double kTenths[kMaxNumberNibbles + 1] = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                               1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

} // namespace

bool CSeriesBlockDecoder::ReadHeader(const std::uint8_t* p, std::size_t length,
                                     SeriesBlockHeader& out)
{
    if (length < kHeaderSize)
        return false;
    out.requestId = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    out.flags = p[2];
    out.recordCount = static_cast<std::uint16_t>(p[5] << 8 | p[6]);
    return true;
}

CSeriesBlockDecoder::CSeriesBlockDecoder(const std::uint8_t* payload, std::size_t length)
    : m_data(payload && length > kHeaderSize ? payload + kHeaderSize : nullptr),
      m_nibbles(length > kHeaderSize ? (length - kHeaderSize) * 2 : 0)
{
}

int CSeriesBlockDecoder::nibble()
{
    if (m_pos >= m_nibbles)
        return -1;
    const std::uint8_t b = m_data[m_pos / 2];
    const int n = (m_pos % 2 == 0) ? (b >> 4) : (b & 0x0F);
    ++m_pos;
    return n;
}

bool CSeriesBlockDecoder::Next(SeriesDate& date, double& value)
{
    unsigned word = 0;
    for (int i = 0; i < 4; ++i) {
        const int n = nibble();
        if (n < 0)
            return false;
        word = word << 4 | static_cast<unsigned>(n);
    }
    date = DecodeSeriesDateWord(static_cast<std::uint16_t>(word));

    double v = 0;
    bool negative = false;
    bool fraction = false;
    int fractionDigits = 0;
    int read = 0;   // nibbles of this number read before the current one
    for (;;) {
        const int n = nibble();
        if (n < 0)
            return false;
        if (n == kEndNibble)
            break;
        if (n <= 9) {
            if (read < kMaxNumberNibbles) {
                if (fraction)
                    v += n / kTenths[++fractionDigits];
                else
                    v = v * 10 + n;
            }
        } else if (n == kPointNibble) {
            fraction = true;
        } else if (n == kMinusNibble) {
            negative = true;
        }
        // 11, 14 and 15 are fillers: skipped, but they count towards the 16.
        ++read;
    }
    if (read == 0)
        value = kNoSeriesValue;
    else
        value = negative ? -v : v;
    return true;
}
