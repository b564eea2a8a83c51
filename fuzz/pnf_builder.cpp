// The point-and-figure construction over any settings and bars: the input is whitespace-separated
// numbers, box size, reversal amount and method first, then open, high, low and close of each
// bar, oldest first. Every record must be at least one box of its direction with its lower price
// below its upper one, and the column count and pattern test must stand on any records.
#include "plugins/xogrid/xogrid_build.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feed prices are a 32-bit integer over a price type's denominator: far inside this.
constexpr double kFeedPriceLimit = 1e12;

bool Sound(const std::vector<PnfRecord>& records)
{
    for (const PnfRecord& r : records) {
        if (r.boxes < 1 || (r.direction != 1 && r.direction != -1))
            return false;
        if (!std::isfinite(r.low) || !std::isfinite(r.high) || r.low > r.high)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<double> numbers;
    for (const char* p = text.c_str(); numbers.size() < 4 * 2000 + 3;) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
            break;
        numbers.push_back(v);
        p = end;
    }
    if (numbers.size() < 3)
        return 0;
    PnfSettings settings;
    settings.boxSize = numbers[0];
    settings.reversal = numbers[1];
    settings.method = std::isfinite(numbers[2]) ? int(std::fmod(std::fabs(numbers[2]), 6.0)) : 0;
    settings.showAfterCompletion = numbers[2] < 0;
    if (!PnfSettingsProblem(PnfSaneBoxSize(settings.boxSize), settings.reversal).empty())
        return 0;
    std::vector<PnfBar> bars;
    for (size_t i = 3; i + 4 <= numbers.size(); i += 4) {
        PnfBar b;
        b.open = numbers[i];
        b.high = numbers[i + 1];
        b.low = numbers[i + 2];
        b.close = numbers[i + 3];
        b.complete = true;
        for (double v : {b.open, b.high, b.low, b.close})
            if (!(std::fabs(v) <= kFeedPriceLimit))
                b.complete = false;
        b.time = std::uint32_t(i);
        b.day = 20261201 + int(i / 32);
        b.today = i % 3 == 0;
        bars.push_back(b);
    }
    for (bool scrolledBack : {false, true}) {
        const PnfResult built = BuildPointAndFigure(bars, settings, scrolledBack);
        if (!Sound(built.records))
            std::abort();
        const int columns = PnfColumnCount(built.records);
        if (columns < 0 || size_t(columns) > built.records.size())
            std::abort();
        const PnfPattern pattern = FindPnfPattern(built.records, settings, columns);
        if (pattern.found && pattern.name.empty() && settings.alertDoubleBottom)
            std::abort();
    }
    return 0;
}
