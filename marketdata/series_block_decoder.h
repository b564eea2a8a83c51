#pragma once

// Decoding of the data service's binary series blocks ("DSB" payloads).
//
// Payload layout, multi-byte integers big-endian:
//   0  2  request id (0: ignore the block)
//   2  1  flags; bit value 2 = last block of its request
//   3  2  reserved
//   5  2  record count n
//   7  .. nibble stream of n records, high nibble first within each byte
// A record is a 16-bit date word in 4 nibbles (year = 1980 + (D & 0x7F), day = (D >> 7) & 0x1F,
// month = D >> 12) followed by a packed number ending with the nibble 12.
//
// The decoder never reads past the payload length it is given.

#include <cfloat>
#include <cstddef>
#include <cstdint>

// Marks a record without a value (the smallest normal double).
inline constexpr double kNoSeriesValue = DBL_MIN;

struct SeriesDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

inline SeriesDate DecodeSeriesDateWord(std::uint16_t d)
{
    return SeriesDate{1980 + (d & 0x7F), d >> 12, (d >> 7) & 0x1F};
}

struct SeriesBlockHeader {
    std::uint16_t requestId = 0;
    std::uint8_t flags = 0;
    std::uint16_t recordCount = 0;
    bool lastBlock() const { return (flags & 2) != 0; }
};

class CSeriesBlockDecoder {
public:
    static constexpr std::size_t kHeaderSize = 7;

    // False when the payload is too short to hold the header.
    static bool ReadHeader(const std::uint8_t* payload, std::size_t length, SeriesBlockHeader& out);

    CSeriesBlockDecoder(const std::uint8_t* payload, std::size_t length);

    // Decodes the next record. False at the end of the payload (the record is incomplete, or
    // there is nothing left); the nibbles that were read are consumed either way.
    bool Next(SeriesDate& date, double& value);

private:
    int nibble();   // -1 past the end

    const std::uint8_t* m_data;
    std::size_t m_nibbles;   // nibbles in the stream
    std::size_t m_pos = 0;   // next nibble
};
