#pragma once
// The Windows logical-font record as files and the profile store it. Only height, weight,
// width, italic, underline, pitch-and-family and the face name travel in records; the other
// members keep what the caller had. Conversion to QFont happens at the drawing boundary
// (util/draw_helpers.h).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct LogFont {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};

    static constexpr size_t kMaxFaceName = 31;

    std::string faceName() const { return std::string(lfFaceName, strnlen(lfFaceName, sizeof lfFaceName)); }
    // Copies at most 31 characters and always terminates.
    void setFaceName(std::string_view name)
    {
        const size_t n = name.size() < kMaxFaceName ? name.size() : kMaxFaceName;
        std::memcpy(lfFaceName, name.data(), n);
        std::memset(lfFaceName + n, 0, sizeof lfFaceName - n);
    }
    bool operator==(const LogFont& o) const
    {
        return lfHeight == o.lfHeight && lfWidth == o.lfWidth && lfEscapement == o.lfEscapement
            && lfOrientation == o.lfOrientation && lfWeight == o.lfWeight
            && lfItalic == o.lfItalic && lfUnderline == o.lfUnderline
            && lfStrikeOut == o.lfStrikeOut && lfCharSet == o.lfCharSet
            && lfOutPrecision == o.lfOutPrecision && lfClipPrecision == o.lfClipPrecision
            && lfQuality == o.lfQuality && lfPitchAndFamily == o.lfPitchAndFamily
            && faceName() == o.faceName();
    }
};
