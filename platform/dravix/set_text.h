#pragma once

// Small helpers shared by the set readers (library-internal).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dravix/dravix_types.h"

namespace dravix::detail {

// Bounded copy that always terminates; false when the text was cut (or no buffer).
inline bool CopyText(const std::string& text, char* buffer, int length)
{
    if (!buffer || length <= 0) return false;
    const size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n == text.size();
}

// A price in units of its price type (negative prices wrap as 32-bit two's complement).
inline std::uint32_t PriceUnits(double value, std::uint8_t type)
{
    const double units = std::round(value * static_cast<double>(PriceTypeDenominator(type)));
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(units));
}

inline std::uint32_t PlainUnits(double value)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(value)));
}

// The decimals a price of the type shows (cents for the types that are no power of ten).
inline int PriceDecimals(std::uint8_t type) { return type >= 11 && type <= 20 ? type - 10 : 2; }

// value with `decimals` digits after the point into buffer, the text printf's "%.*f" gives in the
// C locale, always terminated; false when it was cut (or no buffer). A shown quote is formatted
// on every change, so the usual number takes no printf; one too long for 63 characters does, and
// is cut there as before.
inline bool FormatNumberInto(double value, int decimals, char* buffer, int length)
{
    if (!buffer || length <= 0) return false;
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
    std::size_t size = static_cast<std::size_t>(end - text);
    if (error != std::errc()) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        size = std::strlen(text);
    }
    const std::size_t n = std::min(size, static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n == size;
}

inline std::string FormatNumber(double value, int decimals)
{
    char buf[64];
    FormatNumberInto(value, decimals, buf, sizeof buf);
    return buf;
}

inline std::string FormatPrice(double value, std::uint8_t type)
{
    return FormatNumber(value, PriceDecimals(type));
}

inline std::string FormatTimeOfDay(std::uint32_t feedTime)
{
    int h, m, s;
    SplitFeedTime(feedTime, nullptr, nullptr, nullptr, &h, &m, &s);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

} // namespace dravix::detail
