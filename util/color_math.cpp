#include "util/color_math.h"

#include <algorithm>
#include <cmath>

namespace {

// Hue kept as a 16-bit value: 32767 and above wrap down by 32766 (modulo 65536). A negative hue
// wraps up by the full turn, 32766, as the standard conversion does; a literal 16-bit wrap of a
// negative value would add 32770 instead and shift every such hue by four.
int WrapHue(int h)
{
    if (h < 0)
        h = int(uint16_t(h + kHlsMax));
    if (h >= kHlsMax + 1)
        h = int(uint16_t(h - kHlsMax));
    return h;
}

int HueToRgb(int m1, int m2, int h)
{
    h = WrapHue(h);
    if (h < kHlsMax / 6)
        return m1 + ((m2 - m1) * h + kHlsMax / 12) / (kHlsMax / 6);
    if (h < kHlsMax / 2)
        return m2;
    if (h < kHlsMax * 2 / 3)
        return m1 + ((m2 - m1) * (kHlsMax * 2 / 3 - h) + kHlsMax / 12) / (kHlsMax / 6);
    return m1;
}

} // namespace

Hls RgbToHls(uint32_t c)
{
    const int r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    Hls out;
    out.lightness = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    if (cMax == cMin) {
        out.saturation = 0;
        out.hue = kUndefinedHue;
        return out;
    }
    const int diff = cMax - cMin;
    const int sum = cMax + cMin;
    if (out.lightness <= kHlsMax / 2)
        out.saturation = (diff * kHlsMax + sum / 2) / sum;
    else
        out.saturation = (diff * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
    auto delta = [&](int comp) { return ((cMax - comp) * (kHlsMax / 6) + diff / 2) / diff; };
    int h;
    if (r == cMax)
        h = delta(b) - delta(g);
    else if (g == cMax)
        h = kHlsMax / 3 + delta(r) - delta(b);
    else
        h = kHlsMax * 2 / 3 + delta(g) - delta(r);
    out.hue = WrapHue(h);
    return out;
}

uint32_t HlsToRgb(const Hls& hls)
{
    const int l = hls.lightness, s = hls.saturation;
    if (s == 0) {
        const int v = l * kRgbMax / kHlsMax;
        return MakeColorRef(v, v, v);
    }
    const int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax
                                    : l + s - (l * s + kHlsMax / 2) / kHlsMax;
    const int m1 = 2 * l - m2;
    auto scale = [](int part) { return std::clamp((part * kRgbMax + kHlsMax / 2) / kHlsMax, 0, 255); };
    return MakeColorRef(scale(HueToRgb(m1, m2, hls.hue + kHlsMax / 3)), scale(HueToRgb(m1, m2, hls.hue)),
                        scale(HueToRgb(m1, m2, hls.hue - kHlsMax / 3)));
}

uint32_t HlsToRgbF(double h, double l, double s)
{
    if (s == 0.0) {
        const int v = int(l * 255.0);
        return MakeColorRef(v, v, v);
    }
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    auto part = [&](double x) {
        x -= std::floor(x);
        if (x < 1.0 / 6.0)
            return m1 + (m2 - m1) * 6.0 * x;
        if (x < 0.5)
            return m2;
        if (x < 2.0 / 3.0)
            return m1 + (m2 - m1) * (2.0 / 3.0 - x) * 6.0;
        return m1;
    };
    auto comp = [](double v) { return std::clamp(int(v * 255.0), 0, 255); };
    return MakeColorRef(comp(part(h + 1.0 / 3.0)), comp(part(h)), comp(part(h - 1.0 / 3.0)));
}

double RelativeLuminance(uint32_t colorRef)
{
    auto linear = [](int component) {
        const double c = component / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(RedOf(colorRef)) + 0.7152 * linear(GreenOf(colorRef)) + 0.0722 * linear(BlueOf(colorRef));
}

double ContrastRatio(uint32_t a, uint32_t b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint32_t ReadableTextColor(uint32_t preferred, uint32_t background)
{
    if (ContrastRatio(preferred, background) >= kReadableContrast)
        return preferred;
    constexpr uint32_t black = MakeColorRef(0, 0, 0), white = MakeColorRef(255, 255, 255);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}
