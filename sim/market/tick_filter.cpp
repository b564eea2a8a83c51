/*
 * Parses the "&Filter" clauses of a tick request into a TickFilter and tests tick records against
 * it. SplitTickFilter resets the filter and fills it once per request, and Passes is then applied
 * to each record. IsOpen lets a caller skip filtering when no clause narrows anything.
 */
#include "sim/market/tick_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tq::sim {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ParseNumber(const std::string& text, double* out)
{
    // Succeeds only when strtod consumes the whole text, so an empty value or "5x" fails and the
    // whole request is rejected.
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

} // namespace

bool TickFilter::IsOpen() const
{
    return !byType && minVolume == 0 && minPrice == 0 && maxPrice == 0 && exchange.empty();
}

bool TickFilter::Passes(const TickRecord& t) const
{
    if (byType) {
        // bas 0 is a trade, 1 and 2 are bids, 3 and 4 are asks, and any other value counts as
        // info.
        const bool keep = t.bas == 0 ? trades : (t.bas == 1 || t.bas == 2) ? bids
                        : (t.bas == 3 || t.bas == 4) ? asks : info;
        if (!keep) return false;
    }
    if (t.size < minVolume) return false;
    if (minPrice != 0 && t.price < minPrice) return false;
    if (maxPrice != 0 && t.price > maxPrice) return false;
    if (!exchange.empty() && Upper(SimMarket::ExchangeName(t.exchange)) != exchange) return false;
    return true;
}

bool SplitTickFilter(const std::string& expression, std::string* request, TickFilter* filter)
{
    *filter = TickFilter{};
    // A symbol may hold '&' itself: the clauses start at the first "&Filter".
    const size_t amp = Upper(expression).find("&FILTER");
    *request = expression.substr(0, amp);
    if (amp == std::string::npos) return true;
    size_t pos = amp + 1;
    bool anyType = false;
    // Using <= means a trailing '&' yields an empty clause with no '=', which fails the request.
    // For example, "SYM,Tick:255&FilterBid=0&FilterVolume=500" gives the request "SYM,Tick:255",
    // bids=false and minVolume 500.
    while (pos <= expression.size()) {
        const size_t next = std::min(expression.find('&', pos), expression.size());
        const std::string clause = expression.substr(pos, next - pos);
        pos = next + 1;
        const size_t eq = clause.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = Upper(clause.substr(0, eq));
        const std::string value = clause.substr(eq + 1);
        if (key == "FILTEREXG") {
            filter->exchange = Upper(value);
            continue;
        }
        double number = 0;
        // A price bound may be below 0 (a spread trades there); a flag or a volume may not.
        const bool price = key == "FILTERMINPRICE" || key == "FILTERMAXPRICE";
        if (!ParseNumber(value, &number) || (number < 0 && !price)) return false;
        // A volume above the 32-bit maximum saturates, and fractions are truncated, so
        // FilterVolume=250.7 keeps records of at least 250 shares.
        if (key == "FILTERBID") { filter->bids = number != 0; anyType = true; }
        else if (key == "FILTERASK") { filter->asks = number != 0; anyType = true; }
        else if (key == "FILTERTRADE") { filter->trades = number != 0; anyType = true; }
        else if (key == "FILTERINFO") { filter->info = number != 0; anyType = true; }
        else if (key == "FILTERVOLUME") filter->minVolume = number > 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(number);
        else if (key == "FILTERMINPRICE") filter->minPrice = number;
        else if (key == "FILTERMAXPRICE") filter->maxPrice = number;
        else return false;
    }
    // Kinds are checked only when some type clause appeared, and kinds it did not name stay kept.
    filter->byType = anyType;
    return true;
}

} // namespace tq::sim
