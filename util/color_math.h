#pragma once
// Colour maths of the colour pickers: colour references (red in the low byte, then green, then
// blue) and the integer hue/lightness/saturation scale 0..32766 the pickers use.

#include <cstdint>

inline constexpr int kHlsMax = 32766;
inline constexpr int kRgbMax = 255;
inline constexpr int kUndefinedHue = kHlsMax * 2 / 3;   // the hue of a grey: 21844

constexpr uint32_t MakeColorRef(int r, int g, int b)
{
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}
constexpr int RedOf(uint32_t c) { return int(c & 0xFF); }
constexpr int GreenOf(uint32_t c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(uint32_t c) { return int((c >> 16) & 0xFF); }

struct Hls {
    int hue = 0;
    int lightness = 0;
    int saturation = 0;
    bool operator==(const Hls&) const = default;
};

Hls RgbToHls(uint32_t colorRef);
uint32_t HlsToRgb(const Hls& hls);

// Contrast of two colours as the ratio of their relative luminances (1 to 21); text is comfortably
// readable from 4.5 up.
double RelativeLuminance(uint32_t colorRef);
double ContrastRatio(uint32_t a, uint32_t b);
inline constexpr double kReadableContrast = 4.5;
// The preferred text colour when it reads well on the background, else black or white, whichever
// stands out more: a user's or a default colour scheme can put dark text on a dark fill.
uint32_t ReadableTextColor(uint32_t preferred, uint32_t background);

// The floating-point form of the colour field: h, l, s in 0..1; components truncated.
uint32_t HlsToRgbF(double hue, double lightness, double saturation);
