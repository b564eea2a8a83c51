#pragma once
// What each operator of the formula language computes, written once. The engine evaluates a
// formula in more than one way: value by value over its tokens' current values (a pushed update,
// or a bar of a formula that reads texts or other data) and over whole columns of bars (a range,
// and bars a block at a time), with passes that fuse several operations into one. Every way
// calls these functions, the column passes on each element, so a rule changed here changes all
// of them alike. They are inline and free of branches where they can be, so that the column
// passes built from them stay vectorised.
//
// Operands are numbers; a text operand is the value-by-value evaluator's case (the text rules at
// the end).

#include <bit>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace operator_rules {

// 0 is false and every other number true, a NaN too; a truth the language gives is 1 or 0.
inline bool IsTrue(double x) { return x != 0.0; }
inline double Truth(bool b) { return b ? 1.0 : 0.0; }

// --- unary --------------------------------------------------------------------------------------

inline double Negate(double x) { return -x; }
inline double Not(double x) { return Truth(!IsTrue(x)); }

// --- binary -------------------------------------------------------------------------------------
//
// Each rule: Value(left, right), the operation's result. An operation that can fail (a division
// by zero) has kMayFail and says when in Fails(left, right): the evaluation then fails, which
// gives the formula the value 0; Value gives 0 there as well and never traps. Comparisons on two
// numbers compare them as doubles, so a NaN is unequal to everything and neither less nor
// greater.

// OfTruth: the operation on a right operand that is a truth already (a comparison's, which a
// pass joins without making it a number first). Written as a select on the left operand, a
// pass then reads the comparison's operands in full; the compiler would load them under a mask
// for a boolean "||" or "&&", or for a truth made a number and tested again.
struct Or {
    static constexpr bool kMayFail = false;
    static double OfTruth(double a, bool b) { return IsTrue(a) ? 1.0 : Truth(b); }
    static double Value(double a, double b) { return OfTruth(a, IsTrue(b)); }
};
struct And {
    static constexpr bool kMayFail = false;
    static double OfTruth(double a, bool b) { return IsTrue(a) ? Truth(b) : 0.0; }
    static double Value(double a, double b) { return OfTruth(a, IsTrue(b)); }
};

// Holds: whether the comparison holds; Value gives that as a number.
struct Equal {
    static constexpr bool kMayFail = false;
    static bool Holds(double a, double b) { return a == b; }
    static double Value(double a, double b) { return Truth(Holds(a, b)); }
};
struct NotEqual {
    static constexpr bool kMayFail = false;
    static bool Holds(double a, double b) { return a != b; }
    static double Value(double a, double b) { return Truth(Holds(a, b)); }
};
struct Less {
    static constexpr bool kMayFail = false;
    static bool Holds(double a, double b) { return a < b; }
    static double Value(double a, double b) { return Truth(Holds(a, b)); }
};
struct Greater {
    static constexpr bool kMayFail = false;
    static bool Holds(double a, double b) { return a > b; }
    static double Value(double a, double b) { return Truth(Holds(a, b)); }
};
struct LessEqual {
    static constexpr bool kMayFail = false;
    static bool Holds(double a, double b) { return a <= b; }
    static double Value(double a, double b) { return Truth(Holds(a, b)); }
};
struct GreaterEqual {
    static constexpr bool kMayFail = false;
    static bool Holds(double a, double b) { return a >= b; }
    static double Value(double a, double b) { return Truth(Holds(a, b)); }
};

struct Plus {
    static constexpr bool kMayFail = false;
    static double Value(double a, double b) { return a + b; }
};
struct Minus {
    static constexpr bool kMayFail = false;
    static double Value(double a, double b) { return a - b; }
};
// The larger and the smaller; on a tie (and where either is a NaN) the right operand.
struct Max {
    static constexpr bool kMayFail = false;
    static double Value(double a, double b) { return a > b ? a : b; }
};
struct Min {
    static constexpr bool kMayFail = false;
    static double Value(double a, double b) { return a < b ? a : b; }
};
struct Power {
    static constexpr bool kMayFail = false;
    static double Value(double a, double b) { return std::pow(a, b); }
};
struct Multiply {
    static constexpr bool kMayFail = false;
    static double Value(double a, double b) { return a * b; }
};
struct Divide {
    static constexpr bool kMayFail = true;
    // Whether it fails depends on the divisor alone: a literal divisor decides it for every bar.
    static bool DivisorFails(double b) { return b == 0.0; }
    static bool Fails(double, double b) { return DivisorFails(b); }
    // The value where the divisor does not fail (a pass whose literal divisor cannot fail
    // takes it alone).
    static double Quotient(double a, double b) { return a / b; }
    // Divided first and the quotient of a zero divisor dropped by a select: a column of them
    // then runs without a branch (a division by zero does not trap).
    static double Value(double a, double b)
    {
        const double q = Quotient(a, b);
        return DivisorFails(b) ? 0.0 : q;
    }
};
// The remainder of both operands truncated toward zero to 32-bit whole numbers. It fails where
// the divisor truncates to 0, and where an operand does not fit (or is a NaN).
struct Remainder {
    static constexpr bool kMayFail = true;
    static bool Fails(double a, double b)
    {
        std::int32_t x = 0, y = 0;
        return !Truncated(a, b, &x, &y);
    }
    static double Value(double a, double b)
    {
        std::int32_t x = 0, y = 0;
        if (!Truncated(a, b, &x, &y))
            return 0.0;
        return y == -1 ? 0.0 : double(x % y);   // x % -1 is 0, and INT32_MIN % -1 would trap
    }

private:
    static bool Truncated(double a, double b, std::int32_t* x, std::int32_t* y)
    {
        return ToInt32(a, x) && ToInt32(b, y) && *y != 0;
    }
    static bool ToInt32(double v, std::int32_t* out)
    {
        const double t = std::trunc(v);
        if (!(t >= -2147483648.0 && t <= 2147483647.0))
            return false;   // also a NaN
        *out = std::int32_t(t);
        return true;
    }
};

// --- missing operands ---------------------------------------------------------------------------
//
// A figure its field does not have (a position figure of a row without a position, a record of
// a data-service series without a value) is no number: its token holds kMissing. Every
// operation with a missing operand, unary or binary, arithmetic, comparison, "and", "or", "max"
// and "min" alike, is missing too, so a formula over the figure shows nothing, as the figure
// alone does, rather than a number made of the mark (posPL * 2 is no figure, Not of it no 0).
// A missing operand decides before a failing one: missing / 0 is missing.
//
// The mark is a NaN of its own, which no computation makes: every number, the smallest normal
// one (2 ^ -1022) among them, is a value, and a NaN or infinity an operation gives is told from
// it. Bar series say a record is missing by their own flags; their NaNs and infinities flow
// through the arithmetic of a chart as values.
inline constexpr std::uint64_t kMissingBits = 0x7FF84D4953534E47ull;   // a quiet NaN, "MISSNG"
inline constexpr double kMissing = std::bit_cast<double>(kMissingBits);
inline bool IsMissing(double x) { return std::bit_cast<std::uint64_t>(x) == kMissingBits; }
inline bool EitherMissing(double a, double b) { return IsMissing(a) || IsMissing(b); }

// Whether a value is a number a user can be shown, total, compare or be alerted by: not the
// mark and no NaN or infinity an operation gave ((0-1) ^ 0.5, 2 ^ 1024). The one answer of
// every owner of a quote-style formula (TParser::ReadValue); such a formula takes a value that
// is no number as missing wherever it is an operand.
inline bool IsNumber(double x) { return std::isfinite(x); }

// --- texts --------------------------------------------------------------------------------------

// What an operation gives when an operand is a text: arithmetic, "and", "or", "-" and "not" of
// a text, and a comparison of a text with a number (never equal, less or greater).
constexpr double kTextOperandValue = 0.0;

// Two texts compare without regard to case, byte by byte, a shorter text before a longer one it
// begins; the comparison's rule then applies to the order found and 0:
// Rule::Value(CompareTexts(a, b), 0).
inline int CompareTexts(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace operator_rules
