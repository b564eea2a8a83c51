#pragma once
// Reads a price text back as a number, in every form the program and its feed write prices:
// a sign, a decimal number, or a whole part and a fraction ("12 3/8", "3/8", "12 ").

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tq::test {

inline double ReadPriceText(std::string text)
{
    double sign = 1;
    if (!text.empty() && text[0] == '-') {
        sign = -1;
        text.erase(0, 1);
    }
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return sign * std::strtod(text.c_str(), nullptr);
    const size_t blank = text.find(' ');
    const bool whole = blank != std::string::npos && blank < slash;
    const double w = whole ? std::strtod(text.substr(0, blank).c_str(), nullptr) : 0.0;
    const std::string fraction = whole ? text.substr(blank + 1) : text;
    const size_t at = fraction.find('/');
    const double n = std::strtod(fraction.substr(0, at).c_str(), nullptr);
    const double d = std::strtod(fraction.substr(at + 1).c_str(), nullptr);
    return sign * (w + n / d);
}

// The values of a table over every size of price: 10^e and a value of many digits at that size,
// from 1e-10 to 1e15, each with both signs.
inline std::vector<double> PricesOfEverySize()
{
    std::vector<double> values;
    for (int e = -10; e <= 15; ++e)
        for (double m : {1.0, 1.2079312345678})
            for (double sign : {1.0, -1.0})
                values.push_back(sign * m * std::pow(10.0, e));
    return values;
}

} // namespace tq::test
