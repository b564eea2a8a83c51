/*
 * Packs series points into the nibble-coded payload of a "DSB" block, and frames blocks and "DSE"
 * text replies. EncodeSeriesPayload feeds each point's date and then its value or an empty value
 * through one NibbleWriter. It then puts a seven-byte header before the writer's bytes: request
 * id, flag byte, two zero bytes and the point count, all big-endian. FrameSeriesBlock puts the
 * "DSB" fields and a 16-bit payload length in front. A NibbleWriter's bytes are complete only
 * after take(), which pads a half-filled last byte.
 */
#include "sim/dataservice/series_block_encoder.h"

#include <cmath>
#include <cstdio>

namespace dssim {

void NibbleWriter::put(int nibble)
{
    nibble &= 0x0F;
    // An even number of nibbles so far opens a new byte and fills its high half; an odd number
    // fills the low half of the last byte.
    if (!m_half)
        m_bytes.push_back(static_cast<std::uint8_t>(nibble << 4));
    else
        m_bytes.back() |= static_cast<std::uint8_t>(nibble);
    m_half = !m_half;
}

void NibbleWriter::putDate(int year, int month, int day)
{
    // The date word holds the month in bits 12-15, the day in bits 7-11 and the years since 1980
    // in bits 0-6. For example, 2020-03-15 gives 3<<12 | 15<<7 | 40 = 0x37A8, written as the
    // nibbles 3, 7, 10, 8.
    const unsigned word = static_cast<unsigned>(month) << 12 | static_cast<unsigned>(day) << 7 |
                          static_cast<unsigned>(year - 1980);
    for (int shift = 12; shift >= 0; shift -= 4)
        put(static_cast<int>(word >> shift));
}

void NibbleWriter::putNumber(double value, int decimals)
{
    char text[64];
    // For example, 12.5 with 4 decimals prints "12.5000", is cut to "12.5" and is written as the
    // nibbles 1, 2, 10, 5, 12. Text without a point, as with 0 decimals, keeps its zeros, so 100
    // stays "100".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A small negative value such as -0.00001 rounds to "-0.0000" and is cut to "-0". Sending it
    // as "0" avoids a sign nibble on zero.
    if (s == "-0")
        s = "0";
    for (char c : s) {
        if (c == '-')
            put(13);
        else if (c == '.')
            put(10);
        else if (c >= '0' && c <= '9')
            put(c - '0');
    }
    // Nibble 12 ends every value, so putNoValue's lone 12 reads as an empty value.
    put(12);
}

std::vector<std::uint8_t> NibbleWriter::take()
{
    if (m_half)
        put(15);
    // After padding, the writer starts from an empty state.
    m_half = false;
    return std::move(m_bytes);
}

std::vector<std::uint8_t> EncodeSeriesPayload(std::uint16_t requestId, bool last,
                                              const std::vector<SeriesPoint>& points)
{
    NibbleWriter w;
    for (const SeriesPoint& p : points) {
        w.putDate(p.year, p.month, p.day);
        if (p.noValue)
            w.putNoValue();
        else
            w.putNumber(p.value);
    }
    std::vector<std::uint8_t> out = {
        static_cast<std::uint8_t>(requestId >> 8), static_cast<std::uint8_t>(requestId),
        static_cast<std::uint8_t>(last ? 2 : 0),   0, 0,
        static_cast<std::uint8_t>(points.size() >> 8), static_cast<std::uint8_t>(points.size())};
    const std::vector<std::uint8_t> body = w.take();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string FrameSeriesBlock(const std::vector<std::uint8_t>& payload, const std::string& f1,
                             const std::string& f2)
{
    std::string out = "DSB," + f1 + "," + f2 + ",";
    // The two length bytes are big-endian. A "DSB" block has no end marker, so the reader learns
    // from the length where it ends, while a "DSE" line ends at its CR.
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
    out.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    return out;
}

std::string FrameTextReply(const std::string& payload)
{
    return "DSE,0,0," + payload + "\r";
}

} // namespace dssim
