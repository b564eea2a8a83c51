// The formula scanner: character classes, numbers, texts, words, operators, comments.
#include <gtest/gtest.h>

#include "formula/expression_reader.h"
#include "formula/formula_token.h"
#include "formula/parser.h"
#include "formula/token_scanner.h"

namespace {

// Parallel vectors: index i of kinds, texts and values describes the same token, in scan order,
// while errors holds the owner's error lines for the whole text.
struct Scanned {
    std::vector<int> kinds;
    std::vector<std::string> texts;
    std::vector<double> values;
    std::vector<std::string> errors;
};

// Drives the scanner by hand until it returns an end token, which is not recorded. The owner
// parser is only constructed, never parsed: the scanner is given it so that error lines gather in
// its list, read once after the loop. The 1000-token guard makes a scanner that never reaches the
// end fail the test rather than hang.
Scanned Scan(const std::string& text)
{
    TParser owner("IBM", "D", text, 0);
    TExpressionReader reader(text);
    TTokenScanner scanner(reader, &owner);
    Scanned out;
    for (int guard = 0; guard < 1000; ++guard) {
        auto t = scanner.NextToken();
        if (t->m_kind == kTokEnd)
            break;
        out.kinds.push_back(t->m_kind);
        out.texts.push_back(t->m_text);
        out.values.push_back(t->m_value);
    }
    out.errors = owner.GetErrors();
    return out;
}

// The same, asking AtEnd before each token as the parser does (no end token is made).
Scanned ScanUntilAtEnd(const std::string& text)
{
    TParser owner("IBM", "D", text, 0);
    TExpressionReader reader(text);
    TTokenScanner scanner(reader, &owner);
    Scanned out;
    // AtEnd is checked before each call, so no end token is ever asked for. The check after the
    // loop asks AtEnd once more, to prove that asking again at the end stays true.
    for (int guard = 0; guard < 1000 && !scanner.AtEnd(); ++guard) {
        auto t = scanner.NextToken();
        out.kinds.push_back(t->m_kind);
        out.texts.push_back(t->m_text);
        out.values.push_back(t->m_value);
    }
    EXPECT_TRUE(scanner.AtEnd()) << text << ": asking again stays at the end";
    out.errors = owner.GetErrors();
    return out;
}

// An empty texts list means texts are not compared for that case; kinds and errors are always
// compared.
struct ScanCase {
    const char* text;
    std::vector<int> kinds;
    std::vector<std::string> texts;
    std::vector<std::string> errors;
};

class ScannerTable : public ::testing::TestWithParam<ScanCase> {};

// Every case runs through both drivers, and kinds and errors must agree between them. A scanner
// that reports an error only while making the end token, or only while answering AtEnd, fails one
// of the two. Texts are checked only on the Scan path.
TEST_P(ScannerTable, TokensAndErrors)
{
    const ScanCase& c = GetParam();
    const Scanned s = Scan(c.text);
    EXPECT_EQ(s.kinds, c.kinds) << c.text;
    if (!c.texts.empty()) {
        EXPECT_EQ(s.texts, c.texts) << c.text;
    }
    EXPECT_EQ(s.errors, c.errors) << c.text;
    const Scanned asked = ScanUntilAtEnd(c.text);
    EXPECT_EQ(asked.kinds, c.kinds) << c.text << " (asking AtEnd)";
    EXPECT_EQ(asked.errors, c.errors) << c.text << " (asking AtEnd)";
}

// The bare line, without the " for x" tail, is all the scanner itself adds. Cases with two bad
// tokens, such as "1..5" or the two-byte "\xc3\xa9", still expect it once.
const std::string kUnrecognizable = "ERROR: Unrecognizable input";

// Tabs inside a word are skipped ("Cl\tose" is Close) but a newline splits it. An unclosed quote
// keeps its text with a trailing space and no error. Scanning stops at "\x7f", so "1 \x7f 2"
// yields only the 1, with no error line. Each "=" of "==" is its own kTokEqual.
INSTANTIATE_TEST_SUITE_P(Cases, ScannerTable, ::testing::Values(
    ScanCase{"1.5", {kTokNumber}, {"1.5"}, {}},
    ScanCase{"15", {kTokNumber}, {"15"}, {}},
    ScanCase{"5.", {kTokBad}, {}, {"ERROR: Invalid fraction"}},
    ScanCase{"1..5", {kTokNumber, kTokBad, kTokBad, kTokNumber}, {"1", ".", ".", "5"},
             {kUnrecognizable}},
    ScanCase{"1234567890.1234567890", {kTokNumber}, {}, {}},
    ScanCase{"1234567890.12345678901", {kTokBad}, {}, {"ERROR: Too many digits"}},
    ScanCase{"12345678901234567890", {kTokBad}, {}, {"ERROR: Integer literal out of range"}},
    ScanCase{"1E36", {kTokNumber}, {"1E36"}, {}},
    ScanCase{"1E37", {kTokBad}, {}, {"ERROR: Real literal out of range"}},
    ScanCase{"1e+5", {kTokNumber}, {"1e+5"}, {}},
    ScanCase{"1e9999999999", {kTokBad}, {}, {"ERROR: Real literal out of range"}},
    ScanCase{"1.5e-9999999999", {kTokBad}, {}, {"ERROR: Real literal out of range"}},
    ScanCase{"1e99999999999999999999", {kTokBad}, {}, {"ERROR: Real literal out of range"}},
    ScanCase{"1.25e-00000000000000000002", {kTokNumber}, {}, {}},
    ScanCase{"2E", {kTokBad}, {}, {"ERROR: Invalid exponent"}},
    ScanCase{"0.000001", {kTokNumber}, {}, {}},
    ScanCase{"2147483647", {kTokNumber}, {"2147483647"}, {}},
    ScanCase{"2147483648", {kTokBad}, {}, {"ERROR: Integer literal out of range"}},
    ScanCase{"-5", {kTokMinus, kTokNumber}, {"-", "5"}, {}},
    ScanCase{"9:30", {kTokNumber}, {"9:30"}, {}},
    ScanCase{"BRK.A", {kTokIdentifier}, {"BRK.A"}, {}},
    ScanCase{"INDEX:COMPX", {kTokIdentifier}, {"INDEX:COMPX"}, {}},
    ScanCase{"X.", {kTokIdentifier, kTokBad}, {"X", "."}, {kUnrecognizable}},
    ScanCase{"foo_bar", {kTokIdentifier, kTokBad, kTokIdentifier}, {"foo", "_", "bar"},
             {kUnrecognizable}},
    ScanCase{"{ a comment } Close", {kFnClose}, {"Close"}, {}},
    ScanCase{"{ never closed", {}, {}, {"ERROR: Unexpected end of file"}},
    ScanCase{"Close { after the last word } ", {kFnClose}, {"Close"}, {}},
    ScanCase{"Close { never closed", {kFnClose}, {"Close"}, {"ERROR: Unexpected end of file"}},
    ScanCase{"'ab''c'", {kTokText}, {"ab'c"}, {}},
    ScanCase{"\"ibm\"", {kTokText}, {"ibm"}, {}},
    ScanCase{"'open text", {kTokText}, {"open text "}, {}},
    ScanCase{"'two\nlines'", {kTokText}, {"two lines"}, {}},
    ScanCase{"Cl\tose", {kFnClose}, {"Close"}, {}},
    ScanCase{"Cl\nose", {kTokIdentifier, kTokIdentifier}, {"Cl", "ose"}, {}},
    ScanCase{"1 \x7f 2", {kTokNumber}, {"1"}, {}},
    ScanCase{"< <= <> > >= ! != = ==",
             {kTokLess, kTokLessEqual, kTokNotEqual, kTokGreater, kTokGreaterEqual, kTokNot,
              kTokNotEqual, kTokEqual, kTokEqual, kTokEqual},
             {"<", "<=", "<>", ">", ">=", "!", "!=", "=", "=", "="}, {}},
    ScanCase{"^*%&|(),-+/", {kTokPower, kTokMultiply, kTokRemainder, kTokAnd, kTokOr,
                             kTokOpenParen, kTokCloseParen, kTokComma, kTokMinus, kTokPlus,
                             kTokDivide}, {}, {}},
    ScanCase{"}", {kTokBad}, {"}"}, {kUnrecognizable}},
    ScanCase{"MAX Min OR and NOT", {kTokMax, kTokMin, kTokOr, kTokAnd, kTokNot}, {}, {}},
    ScanCase{"\xc3\xa9", {kTokBad, kTokBad}, {}, {kUnrecognizable}},
    ScanCase{"", {}, {}, {}}));

// A number keeps the value it was typed with: a real is the double nearest its decimal (the
// value every price source gives for it), a whole number exact.
TEST(Scanner, NumbersKeepTheirTypedValues)
{
    // Values are compared with EXPECT_EQ, with no tolerance, so each must be the exact double
    // named in the case. "9:30" keeps "9:30" as its text but holds 9.0 as its value.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"37.65", 37.65},
        {"38.35", 38.35},
        {"36.45", 36.45},
        {"1.08595", 1.08595},
        {"0.1", 0.1},
        {"100.07", 100.07},
        {"1234567890.1234567890", 1234567890.1234567890},
        {"0.000001", 0.000001},
        {"1.5E2", 150.0},
        {"2.5e-3", 0.0025},
        {"16777217", 16777217.0},
        {"2147483647", 2147483647.0},
        {"9:30", 9.0},
    };
    // at(0) throws when no token was scanned; gtest reports that as a failure instead of reading
    // past the vector.
    for (const auto& c : cases)
        EXPECT_EQ(Scan(c.text).values.at(0), c.value) << c.text;
}

TEST(Scanner, QuotesOfEitherKindGiveEqualTexts)
{
    // Only texts are compared here; that both quote kinds give kTokText is checked in the table.
    EXPECT_EQ(Scan("'IBM'").texts, Scan("\"IBM\"").texts);
}

TEST(Scanner, LongBadLiteralBuildsItsErrorLineWhole)
{
    // Error lines grow with the token: nothing is cut or overrun.
    const std::string digits(5000, '7');
    // This runs the full Parse, not the bare scanner. A 5000-digit literal fails three checks,
    // each with its own line, and the last line carries all 5000 digits after its prefix.
    TParser p("IBM", "D", digits, 0);
    p.Parse(0, 0, 0, 0);
    EXPECT_EQ(p.GetErrors(), (std::vector<std::string>{"ERROR: Too many digits", "ERROR: Real literal out of range",
                                                       "ERROR: Integer literal out of range",
                                                       "ERROR: Unrecognizable input for " + digits}));
}

} // namespace
