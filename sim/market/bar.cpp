/*
 * Converts bar intervals between three forms: the feed's interval word, a display name and request
 * text. Word multiplies the count by the two-second feed units of one unit. On that scale a week
 * is 5 days and a month, quarter and year are 30, 90 and 360 days. IntervalFromWord reverses Word
 * by trying the largest unit that divides the word exactly. ParseInterval reads request text such
 * as "15", "2D" or "Tick:255".
 */
#include "sim/market/bar.h"

#include <cctype>
#include <cstdlib>

namespace tq::sim {

std::uint32_t Interval::Word() const
{
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    switch (unit) {
    case IntervalUnit::Tick: return 0;
    // 30 units are one minute, so 15-minute bars give 450.
    case IntervalUnit::Minute: return 30 * n;
    case IntervalUnit::Day: return 43200 * n;
    case IntervalUnit::Week: return 216000 * n;
    case IntervalUnit::Month: return 1296000 * n;
    case IntervalUnit::Quarter: return 3888000 * n;
    case IntervalUnit::Year: return 15552000 * n;
    }
    return 0;
}

std::string Interval::Text() const
{
    // A count of 1 is left out ("Daily"), while minutes always show theirs ("1 Min", "5 Min").
    const std::string n = count > 1 ? std::to_string(count) + " " : std::string();
    switch (unit) {
    case IntervalUnit::Tick: return "Tick";
    case IntervalUnit::Minute: return std::to_string(count) + " Min";
    case IntervalUnit::Day: return n + "Daily";
    case IntervalUnit::Week: return n + "Weekly";
    case IntervalUnit::Month: return n + "Monthly";
    case IntervalUnit::Quarter: return n + "Quarterly";
    case IntervalUnit::Year: return n + "Yearly";
    }
    return {};
}

bool ParseInterval(const std::string& textIn, Interval* out)
{
    std::string text = textIn;
    // ":255" (all sessions) and a tick request's "&Filter..." clauses end the interval text.
    const auto end = text.find_first_of(":&");
    // Everything from the first ':' or '&' is dropped before the spaces around the text are
    // trimmed.
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    if (text.empty()) return false;
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "TICK") {
        *out = Interval{IntervalUnit::Tick, 1};
        return true;
    }
    size_t i = 0;
    long n = 0;
    bool hasNumber = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        n = n * 10 + (text[i] - '0');
        // The cap keeps the accumulated number within long and later int, so seven or more
        // significant digits are refused.
        if (n > 100000) return false;
        ++i;
        hasNumber = true;
    }
    Interval iv;
    // Digits alone are minutes, except that "0" means ticks, so "15" gives 15-minute bars.
    if (i == text.size()) {
        if (!hasNumber) return false;
        if (n == 0) { iv.unit = IntervalUnit::Tick; iv.count = 1; }
        else { iv.unit = IntervalUnit::Minute; iv.count = static_cast<int>(n); }
        *out = iv;
        return true;
    }
    // Exactly one letter may follow the digits, so "2DD" and "2 D" are refused.
    if (i + 1 != text.size()) return false;
    switch (std::toupper(static_cast<unsigned char>(text[i]))) {
    case 'T': iv.unit = IntervalUnit::Tick; break;
    case 'D': iv.unit = IntervalUnit::Day; break;
    case 'W': iv.unit = IntervalUnit::Week; break;
    case 'M': iv.unit = IntervalUnit::Month; break;
    case 'Q': iv.unit = IntervalUnit::Quarter; break;
    case 'Y': iv.unit = IntervalUnit::Year; break;
    default: return false;
    }
    iv.count = hasNumber ? static_cast<int>(n) : 1;
    // "0D" becomes 1 day, and any count before 'T' is dropped, so "5T" is plain ticks.
    if (iv.count < 1 || iv.unit == IntervalUnit::Tick) iv.count = 1;
    *out = iv;
    return true;
}

Interval IntervalFromWord(std::uint32_t word)
{
    struct Unit { IntervalUnit unit; std::uint32_t word; };
    static const Unit units[] = {{IntervalUnit::Year, 15552000}, {IntervalUnit::Quarter, 3888000},
                                 {IntervalUnit::Month, 1296000}, {IntervalUnit::Week, 216000},
                                 {IntervalUnit::Day, 43200}, {IntervalUnit::Minute, 30}};
    Interval iv;
    iv.unit = IntervalUnit::Tick;
    iv.count = 1;
    for (const Unit& u : units)
        if (word >= u.word && word % u.word == 0) {
            iv.unit = u.unit;
            iv.count = static_cast<int>(word / u.word);
            return iv;
        }
    // A word that no unit divides is rounded down to whole minutes (45 gives 1 minute); below 30
    // it stays a tick.
    if (word >= 30) { iv.unit = IntervalUnit::Minute; iv.count = static_cast<int>(word / 30); }
    return iv;
}

} // namespace tq::sim
