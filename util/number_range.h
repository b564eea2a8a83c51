#pragma once
// Whether a number read from text (a dialog's box, a stored file) lies in a closed range. Text
// such as "nan" reads as a number that compares false with everything, so a check written as
// "below low or above high" lets it through; asking "at least low and at most high" refuses it,
// and refuses an endless number whenever the range has finite ends.

inline bool NumberInRange(double value, double low, double high)
{
    return value >= low && value <= high;
}
