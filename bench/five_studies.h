#pragma once
// The five studies a trader adds to a daily chart first (moving average, RSI, MACD line, a
// Bollinger-like band, volume), written as formulas over bar fields: what the chart benchmarks
// bind and open.

#include <string>
#include <vector>

namespace benchstudies {

// The closes of `count` bars from `from` bars ago on, summed: "(Close(D) + Close(D,-1) + ...)".
inline std::string Closes(int from, int count)
{
    std::string text;
    for (int k = from; k < from + count; ++k) {
        if (!text.empty())
            text += " + ";
        text += k == 0 ? std::string("Close(D)") : "Close(D,-" + std::to_string(k) + ")";
    }
    return "(" + text + ")";
}

inline const std::vector<std::string>& FiveStudyFormulas()
{
    static const std::vector<std::string> formulas = [] {
        std::string gains, losses;
        for (int k = 0; k < 4; ++k) {
            const std::string a = k == 0 ? "Close(D)" : "Close(D,-" + std::to_string(k) + ")";
            const std::string b = "Close(D,-" + std::to_string(k + 1) + ")";
            gains += std::string(k ? " + " : "") + "((" + a + " - " + b + ") max 0)";
            losses += std::string(k ? " + " : "") + "((" + b + " - " + a + ") max 0)";
        }
        return std::vector<std::string>{
            Closes(0, 10) + " / 10",                                         // moving average
            "100 - 100 / (1 + (" + gains + ") / (" + losses + "))",          // RSI
            Closes(0, 3) + " / 3 - " + Closes(0, 6) + " / 6",                // MACD line
            Closes(0, 4) + " / 4 + 2 * ((High(D) - Low(D)) + (High(D,-1) - Low(D,-1)) + "
                           "(High(D,-2) - Low(D,-2))) / 3",                  // upper band
            "Volume(D)",                                                     // volume
        };
    }();
    return formulas;
}

inline const char* const kFiveStudyNames[] = {"Moving average", "RSI", "MACD", "Bollinger", "Volume"};

} // namespace benchstudies
