#include "marketdata/series_block_decoder.h"

#include <string_view>

#include "util/text_record.h"

namespace {

constexpr int kPointNibble = 10;
constexpr int kEndNibble = 12;
constexpr int kMinusNibble = 13;
// Only the first 16 nibbles of a number may contribute digits; the rest are read and skipped.
constexpr int kMaxNumberNibbles = 16;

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

    // The digits are kept as written and read once as a decimal: the value is the double
    // nearest the number, as the feed's prices and a formula's typed numbers are, so the same
    // price compares equal whichever of them it came from (adding digit / 10^k one at a time
    // makes 38.35 the double below it).
    char digits[kMaxNumberNibbles + 1];
    std::size_t length = 0;
    bool negative = false;
    bool fraction = false;
    int read = 0;   // nibbles of this number read before the current one
    for (;;) {
        const int n = nibble();
        if (n < 0)
            return false;
        if (n == kEndNibble)
            break;
        if (n <= 9) {
            if (read < kMaxNumberNibbles)
                digits[length++] = char('0' + n);
        } else if (n == kPointNibble) {
            if (!fraction && read < kMaxNumberNibbles)
                digits[length++] = '.';
            fraction = true;
        } else if (n == kMinusNibble) {
            negative = true;
        }
        // 11, 14 and 15 are fillers: skipped, but they count towards the 16.
        ++read;
    }
    if (read == 0) {
        value = kNoSeriesValue;
    } else {
        const double v = RecordAtof(std::string_view(digits, length));
        value = negative ? -v : v;
    }
    return true;
}
