// TParser: grammar, precedence, error lines, evaluation over constants and small bar fixtures,
// push recomputation.
#include <gtest/gtest.h>

#include <climits>

#include "fake_market_data.h"
#include "formula/function_catalog.h"
#include "formula/parser.h"

using tq::test::FakeBar;
using tq::test::ScopedFakeMarketData;

namespace {

struct ValueCase {
    const char* formula;
    double value;
};

double EvaluateConstant(const std::string& formula, int* ok = nullptr)
{
    TParser p("IBM", "D", formula, 0);
    p.Parse(1, 1, 1, 0);
    EXPECT_EQ(p.GetErrorCount(), 0) << formula << ": " << p.GetErrorString(0);
    double v = -999.0;
    const int r = p.Evaluate(0, &v);
    if (ok)
        *ok = r;
    return v;
}

class Evaluation : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Evaluation, ConstantFormula)
{
    int ok = 0;
    EXPECT_DOUBLE_EQ(EvaluateConstant(GetParam().formula, &ok), GetParam().value)
        << GetParam().formula;
    EXPECT_EQ(ok, 1);
}

INSTANTIATE_TEST_SUITE_P(Grammar, Evaluation, ::testing::Values(
    ValueCase{"2 + 3 * 4", 14},
    ValueCase{"2 ^ 3 ^ 2", 64},
    ValueCase{"2 ^ 3 * 2", 16},
    ValueCase{"2 * 3 ^ 2", 36},
    ValueCase{"-2 ^ 2", -4},
    ValueCase{"-2 * 3 + 10", 4},
    ValueCase{"7 % 3", 1},
    ValueCase{"-7 % 3", -1},
    ValueCase{"7.9 % 3", 1},
    ValueCase{"1 / 0", 0},
    ValueCase{"5 % 0.5", 0},
    ValueCase{"3000000000.0 % 7", 0},          // outside 32 bits: a failure, value 0
    ValueCase{"(1073741824 * -2) % -1", 0},   // INT_MIN % -1 must not trap
    ValueCase{"10 - 4 - 3", 3},
    ValueCase{"8 / 4 / 2", 1},
    ValueCase{"3 max 5", 5},
    ValueCase{"3 min 5", 3},
    ValueCase{"1 + 3 max 2", 4},
    ValueCase{"(!0)", 1},
    ValueCase{"(not 3)", 0},
    ValueCase{"(2 + 3) * 4", 20},
    ValueCase{"2 * -3", -6},                 // a sign after an operator
    ValueCase{"3 - -2", 5},
    ValueCase{"2 ^ -1", 0.5},
    ValueCase{"1 < 2", 1},
    ValueCase{"2 <= 2", 1},
    ValueCase{"3 >= 4", 0},
    ValueCase{"3 <> 4", 1},
    ValueCase{"3 != 3", 0},
    ValueCase{"4 = 4", 1},
    ValueCase{"0 and 1 or 1", 0},            // a and (b or c)
    ValueCase{"1 or 0 and 0", 1},            // a or (b and c)
    ValueCase{"1 & 1 | 0", 1},
    ValueCase{"'ibm' = 'IBM'", 1},
    ValueCase{"'abc' < 'ABD'", 1},
    ValueCase{"'ibm' = 5", 0},
    ValueCase{"'a' + 1", 0},
    ValueCase{"'a'", 0},                     // a text result gives 0
    ValueCase{"-'a' = 0", 1},
    ValueCase{"1.5 * 2", 3},
    ValueCase{"0.1 * 10", 1},
    ValueCase{"+4", 4}));

struct ErrorCase {
    const char* formula;
    std::vector<std::string> errors;
};

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, ExactLines)
{
    TParser p("IBM", "D", GetParam().formula, 0);
    p.Parse(0, 0, 0, 0);
    EXPECT_EQ(p.GetErrors(), GetParam().errors) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseErrors, ::testing::Values(
    ErrorCase{"(1 + 2", {"ERROR: Missing )"}},
    ErrorCase{"1 + 2)", {"ERROR: Missing ("}},
    ErrorCase{")1 + 2(", {}},
    ErrorCase{"* 2", {"ERROR: The expression can not being with an operator, unless it is a + or -"}},
    ErrorCase{"2 *", {"ERROR: The expression can not end with an operator"}},
    ErrorCase{"Last >", {"ERROR: The expression can not end with an operator"}},
    ErrorCase{"2 * * 3", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"2 - - - 3", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"2 3", {"ERROR: An operator between two tokens"}},
    ErrorCase{"- 3", {}},
    ErrorCase{"not 1", {"ERROR: The expression can not being with an operator, unless it is a + or -"}},
    ErrorCase{"1 and not 0", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"1 and (not 0)", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"2 3 4 5", {"ERROR: An operator between two tokens"}},
    // One comparison per level: a second one would compare a truth with the next term.
    ErrorCase{"1 < 2 < 3", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"Last > 10 < 20", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"1 = 1 = 1", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"(Last >= 1 + 2 <> 3) or 1", {"ERROR: Invalid Operator Sequence"}},
    ErrorCase{"1 < 2 and 2 < 3", {}},
    ErrorCase{"(1 < 2) = (3 > 2)", {}},
    // "not" has no left operand: after one, two operands stand side by side.
    ErrorCase{"1 ! 0", {"ERROR: An operator between two tokens"}},
    ErrorCase{"(1) not (0)", {"ERROR: An operator between two tokens"}},
    // Brackets hold an expression: it begins and ends as a whole formula does, and is not empty.
    ErrorCase{"( * 3)", {"ERROR: The expression can not being with an operator, unless it is a + or -"}},
    ErrorCase{"2 + (3 *)", {"ERROR: The expression can not end with an operator"}},
    ErrorCase{"(-)", {"ERROR: The expression can not end with an operator"}},
    ErrorCase{"()", {"ERROR: Invalid expression"}},
    ErrorCase{"Last > ()", {"ERROR: Invalid expression"}},
    ErrorCase{"(-3) * (+2) - (1)", {}},
    ErrorCase{"1 $ 2", {"ERROR: Unrecognizable input", "ERROR: Unrecognizable input for $"}},
    ErrorCase{"5. + 1", {"ERROR: Invalid fraction", "ERROR: Unrecognizable input for 5."}},
    // A literal's every check runs: each failed one has its line, the literal stays whole.
    ErrorCase{"1.e5", {"ERROR: Invalid fraction", "ERROR: Unrecognizable input for 1.e5"}},
    ErrorCase{"123456789012345678901",
              {"ERROR: Too many digits", "ERROR: Integer literal out of range",
               "ERROR: Unrecognizable input for 123456789012345678901"}},
    ErrorCase{"100000000000000000000000000000000000000.5",
              {"ERROR: Too many digits", "ERROR: Real literal out of range",
               "ERROR: Unrecognizable input for 100000000000000000000000000000000000000.5"}},
    ErrorCase{"000000000000000000001", {"ERROR: Too many digits",
                                        "ERROR: Unrecognizable input for 000000000000000000001"}},
    ErrorCase{"MA(Close,10)", {"ERROR: Wrong number of actual parameters for MA"}},
    ErrorCase{"MA(Volume2,10,0,D)", {"ERROR: Invalid Parameter(s) for MA"}},
    ErrorCase{"MA(Close,10,0,D,x)",
              {"ERROR: Invalid parameter for Reference field for x",
               "ERROR: Invalid Parameter(s) for MA"}},
    ErrorCase{"Close(0)", {"ERROR: Invalid Parameter(s) for Close"}},
    ErrorCase{"Close(X)", {"ERROR: Invalid Parameter(s) for Close"}},
    ErrorCase{"Close", {"ERROR: Missing ( for Close",
                        "ERROR: Wrong number of actual parameters for Close"}},
    ErrorCase{"Close(D,-1.5)", {"ERROR: A bar offset must be a whole number for -1.5"}},
    ErrorCase{"Close(D", {"ERROR: Missing )"}},
    ErrorCase{"Last(IBM", {"ERROR: Missing )"}},
    ErrorCase{"Last(IBM,MSFT)", {"ERROR: Wrong number of actual parameters for Last"}},
    // A list that needs nothing and holds nothing passes the count; its missing ")" is the one fault.
    ErrorCase{"1) + Last(", {"ERROR: Missing ) for Last"}},
    ErrorCase{"1) + Last(,", {"ERROR: Missing ) for Last"}},
    ErrorCase{"Last() + Last", {}},
    ErrorCase{"MA(Close,10,0,D) > MOV(Close,10,0,D)", {}},
    ErrorCase{"ma(close,10,0,d) - MA(Close,-10,0,D,-1,IBM)", {}},
    ErrorCase{"Close(D,-1,IBM) > Close(5) and Close(15,0) < Close(W)", {}},
    ErrorCase{"Close(M) + Close(Q) + Close(Y) + Close(T) + Close('D')", {}}));

// A formula of one quoted text gives that text, as a formula of one text field gives its.
TEST(Parser, AQuotedTextIsItsFormulasValueText)
{
    const std::string long70(70, 'x');
    const struct {
        std::string formula;
        std::string text;
    } cases[] = {
        {"'abc'", "abc"},
        {"\"two words\"", "two words"},
        {"'it''s'", "it's"},
        {"''", ""},
        {"'" + long70 + "'", long70.substr(0, 63)},
    };
    for (const auto& c : cases) {
        TParser p("IBM", "D", c.formula, 0);
        p.Parse(1, 0, 0, 0);   // as a sheet's formula column
        ASSERT_EQ(p.GetErrorCount(), 0) << c.formula;
        EXPECT_TRUE(p.GivesText()) << c.formula;
        EXPECT_TRUE(p.HasValueText()) << c.formula;
        EXPECT_EQ(p.GetValueText(), c.text) << c.formula;
    }
}

TEST(Parser, SameErrorTwiceGivesOneLine)
{
    TParser p("IBM", "D", "1 $ 2 $ 3", 0);
    p.Parse(0, 0, 0, 0);
    EXPECT_EQ(p.GetErrorCount(), 2);
}

TEST(Parser, ResultTypeAndErrorIndexRange)
{
    TParser number("IBM", "D", "1 + 2", 0);
    EXPECT_EQ(number.GetResultType(), TParser::kResultNone);
    number.Parse(0, 0, 0, 0);
    EXPECT_EQ(number.GetResultType(), TParser::kResultNumber);
    TParser condition("IBM", "D", "1 < 2", 0);
    condition.Parse(0, 0, 0, 0);
    EXPECT_EQ(condition.GetResultType(), TParser::kResultCondition);
    EXPECT_EQ(condition.GetErrorString(-1), "");
    EXPECT_EQ(condition.GetErrorString(5), "");
}

TEST(Parser, DeepNestingIsRefusedNotCrashed)
{
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    TParser p("IBM", "D", deep, 0);
    p.Parse(0, 0, 0, 0);
    EXPECT_EQ(p.GetErrors(), std::vector<std::string>{"ERROR: Stack overflow"});
    double v = 1;
    p.Evaluate(0, &v);
    EXPECT_EQ(v, 0.0);
}

TEST(Parser, StudyIntervalReplacesIntervalArguments)
{
    ScopedFakeMarketData fake;
    TParser p("IBM", "D", "Close(*) + Close(D)", 0);
    p.SetStudyInterval(0, "15", 1);
    p.Parse(0, 0, 0, 0);
    ASSERT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
    ASSERT_EQ(p.GetTokenCount(), 3);
    ASSERT_EQ(p.GetToken(0)->m_args.size(), 1u);
    EXPECT_EQ(p.GetToken(0)->m_args[0]->m_text, "15:255");
    EXPECT_EQ(p.GetToken(2)->m_args[0]->m_text, "D");

    TParser all("IBM", "D", "Close(D)", 0);
    all.SetStudyInterval(1, "W", 0);
    all.Parse(0, 0, 0, 0);
    EXPECT_EQ(all.GetToken(0)->m_args[0]->m_text, "W");
}

TEST(Parser, ArgumentsAreBound)
{
    TParser p("IBM", "D", "MA(Close,10,0,D,-2,MSFT)", 0);
    p.Parse(0, 0, 0, 0);
    ASSERT_EQ(p.GetErrorCount(), 0);
    ASSERT_EQ(p.GetTokenCount(), 1);
    const TFormulaToken& ma = *p.GetToken(0);
    EXPECT_EQ(ma.m_kind, kFnMa);
    EXPECT_EQ(ma.m_barOffset, -2);
    EXPECT_EQ(ma.m_symbolText, "MSFT");
    ASSERT_EQ(ma.m_args.size(), 4u);
    EXPECT_EQ(ma.m_args[0]->m_kind, kFnClose);
    EXPECT_EQ(ma.m_args[1]->m_text, "10");
    EXPECT_EQ(ma.m_args[3]->m_text, "D");
    EXPECT_EQ(ma.m_args[3]->m_argumentPosition, 3);
}

// Binding arguments leaves every function its own arguments, whatever the formula's length
// (arguments were once taken out of the token list one erase at a time: 20,000 calls took 9 s;
// the time it takes now is in bench/formula_bench, ParseLongFormula).
TEST(Parser, LongFormulaOfManyCallsBindsEachCall)
{
    constexpr int kCalls = 20000;
    std::string formula;
    for (int i = 0; i < kCalls; ++i)
        formula += (i ? " + MA(Close," : "MA(Close,") + std::to_string(i % 50 + 1) + ",0,D)";
    TParser p("IBM", "D", formula, 0);
    p.Parse(0, 0, 0, 0);
    ASSERT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
    ASSERT_EQ(p.GetTokenCount(), 2 * kCalls - 1);
    for (int i = 0; i < kCalls; ++i) {
        const TFormulaToken& ma = *p.GetToken(2 * i);
        ASSERT_EQ(ma.m_kind, kFnMa) << "call " << i;
        ASSERT_EQ(ma.m_args.size(), 4u) << "call " << i;
        ASSERT_EQ(ma.m_args[1]->m_text, std::to_string(i % 50 + 1)) << "call " << i;
        if (i) {
            ASSERT_EQ(p.GetToken(2 * i - 1)->m_kind, kTokPlus) << "call " << i;
        }
    }
}

// --- over market data ---------------------------------------------------------------------------

class WithBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<FakeBar> ten;
        for (int i = 1; i <= 10; ++i)
            ten.push_back({double(i), double(i) + 0.5 * (i % 3), double(i) - 1, double(i) * 10,
                           double(i) * 100});
        fake.md.bars["IBM"] = ten;
    }
    double Eval(const std::string& formula, int bar = 0, int* ok = nullptr)
    {
        TParser p("IBM", "D", formula, 0);
        p.Parse(1, 1, 1, 0);
        EXPECT_EQ(p.GetErrorCount(), 0) << formula << ": " << p.GetErrorString(0);
        double v = -1;
        const int r = p.Evaluate(bar, &v);
        if (ok)
            *ok = r;
        return v;
    }
    ScopedFakeMarketData fake;
};

TEST_F(WithBars, BarOffsetsAndHighest)
{
    EXPECT_EQ(Eval("Close(D)"), 100);
    EXPECT_EQ(Eval("Close(D,-1)"), 90);             // the 9th of 10 records
    EXPECT_EQ(Eval("Close(D)", -2), 80);
    int ok = 1;
    Eval("Close(D,-20)", 0, &ok);                    // no such record: no value
    EXPECT_EQ(ok, 0);
    // HH(D,-4): the highest High of the last 5 bars (6..10: highs 6, 8, 8.5, 9, 10.5).
    EXPECT_EQ(Eval("HH(D,-4)"), 10.5);
    EXPECT_EQ(Eval("LL(D,-4)"), 5);
    EXPECT_EQ(Eval("(Close(D) - Close(D,-1)) / Close(D,-1) * 100"), 100.0 / 9.0);
    EXPECT_EQ(Eval("Close(D) > Open(D) and Volume(D) > 500"), 1);
}

TEST_F(WithBars, QuoteFieldsAndUnknownWords)
{
    fake.md.SetQuote("IBM", 3, 101.5);   // Last
    fake.md.SetQuote("IBM", 4, 100.0);   // Yest
    fake.md.SetQuote("MSFT", 3, 20.0);
    EXPECT_EQ(Eval("Last - Yest"), 1.5);
    EXPECT_EQ(Eval("Last(MSFT) * 2"), 40);
    EXPECT_EQ(Eval("Last + nosuchword"), 101.5);   // an unknown word is 0
}

TEST_F(WithBars, TitleComparesWithoutCase)
{
    fake.md.SetQuote("IBM", 32, 0, "IBM");
    EXPECT_EQ(Eval("Title = 'ibm'"), 1);
    EXPECT_EQ(Eval("Title = 5"), 0);
}

TEST_F(WithBars, PushRecomputeAndChangedFlag)
{
    fake.md.SetQuote("IBM", 3, 10.0);
    TParser p("IBM", "", "Last > Yest and Volume(D) > 100 or Last > 5", 0);
    EXPECT_EQ(p.IsChanged(), 1);   // a new parser reports changed until cleared
    p.Parse(1, 0, 0, 0);
    ASSERT_EQ(p.GetErrorCount(), 0);
    p.ClearChanged();
    EXPECT_FALSE(p.IsComputed());   // Yest not there yet: no value
    fake.md.SetQuote("IBM", 4, 12.0);
    EXPECT_TRUE(p.IsComputed());
    EXPECT_EQ(p.IsChanged(), 1);
    EXPECT_EQ(p.GetValue(), 0.0);   // 10 > 12 is false: the and fails whatever follows
    p.ClearChanged();
    fake.md.SetQuote("IBM", 3, 13.0);
    EXPECT_EQ(p.IsChanged(), 1);
    EXPECT_EQ(p.GetValue(), 1.0);
}

// Nothing is ever pushed to a bound formula that reads no data: it holds its value from the
// moment it is bound. A formula that reads data still waits for it.
TEST_F(WithBars, ABoundFormulaThatReadsNoDataHasItsValueAtOnce)
{
    const struct {
        const char* formula;
        bool computed;
        double value;
    } cases[] = {
        {"1 = 1", true, 1.0}, {"2 + 3 * 4", true, 14.0}, {"7", true, 7.0}, {"1 = 2 or 3 < 2", true, 0.0},
        {"Last > 0 or 1 = 1", false, 0.0},
    };
    for (const auto& c : cases) {
        TParser p("NOSUCH", "", c.formula, 0);
        p.Parse(1, 0, 0, 0);
        ASSERT_EQ(p.GetErrorCount(), 0) << c.formula;
        double value = -1;
        EXPECT_EQ(p.ReadValue(&value), c.computed) << c.formula;
        if (c.computed)
            EXPECT_EQ(value, c.value) << c.formula;
        TParser checked("IBM", "", c.formula, 0);
        checked.Parse(0, 0, 0, 0);   // a formula only checked is never computed
        EXPECT_FALSE(checked.IsComputed()) << c.formula;
    }
}

TEST_F(WithBars, OneTokenTextResultIsCut)
{
    const std::string longTitle(100, 'x');
    fake.md.SetQuote("IBM", 32, 0, longTitle);
    TParser p("IBM", "", "Title", 0);
    p.Parse(1, 0, 0, 0);
    EXPECT_EQ(p.GetValueText(), std::string(63, 'x'));
    // An owner's buffer of the text's size holds it whole, terminated.
    char text[TParser::kValueTextBytes];
    EXPECT_EQ(p.GetValueText(text), 63u);
    EXPECT_EQ(std::string(text), std::string(63, 'x'));
    EXPECT_TRUE(p.HasValueText());
    EXPECT_TRUE(p.GivesText());
}

// Whether a result is a text: a formula of one text field or quoted text, bound or not; every
// other formula yields a number, although a formula of one token keeps the text of its value.
TEST_F(WithBars, OnlyATextFieldOrQuotedTextGivesText)
{
    fake.md.SetQuote("IBM", 32, 0, "International Business Machines");
    fake.md.SetQuote("IBM", 3, 101.5, "101.5");   // Last
    const struct { const char* formula; bool text; } cases[] = {
        {"Title", true}, {"'abc'", true}, {"Last", false}, {"Last + 1", false}, {"Title = 'x'", false},
    };
    for (const auto& c : cases)
        for (int bind : {0, 1}) {
            TParser p("IBM", "", c.formula, 0);
            p.Parse(bind, 0, 0, 0);
            ASSERT_EQ(p.GetErrorCount(), 0) << c.formula;
            EXPECT_EQ(p.GivesText(), c.text) << c.formula << " bind " << bind;
        }
    TParser last("IBM", "", "Last", 0);
    last.Parse(1, 0, 0, 0);
    EXPECT_TRUE(last.HasValueText()) << "its number keeps its text";
    EXPECT_EQ(last.GetValueText(), "101.5");
}

TEST_F(WithBars, SymbolValueAndRequests)
{
    TParser s("IBM", "", "Symbol", 0);
    s.Parse(1, 0, 0, 0);
    EXPECT_EQ(s.GetSymbolValue(), "Q:IBM");
    TParser notOne("IBM", "", "Symbol + 1", 0);
    notOne.Parse(1, 0, 0, 0);
    EXPECT_EQ(notOne.GetSymbolValue(), "");

    TParser p("IBM", "D", "Close(D) + Close(D,-1)", 0);
    p.Parse(1, 1, 1, 0);
    EXPECT_EQ(p.IsRequestPending(1), 0);
    fake.md.pendingRequests = 1;
    EXPECT_EQ(p.IsRequestPending(1), 1);
    fake.md.maxRecords = 5001;   // the first series is long enough: the walk ends there
    p.LoadMoreBars(0, 100);
    EXPECT_EQ(fake.md.loadMoreCalls, 1);
    fake.md.maxRecords = 100;
    p.LoadMoreBars(0, 100);
    EXPECT_EQ(fake.md.loadMoreCalls, 3);
}

TEST_F(WithBars, DestroyingAParserUnsubscribesItsTokens)
{
    {
        TParser p("IBM", "", "Last + Yest", 0);
        p.Parse(1, 0, 0, 0);
        EXPECT_EQ(fake.md.quoteTokens.size(), 2u);
    }
    EXPECT_TRUE(fake.md.quoteTokens.empty());
}

} // namespace

// A field that took its value back holds the missing mark: every operator over it is missing
// too, so the formula has no value, as the field alone has none.
TEST_F(WithBars, EveryOperatorOverAMissingFieldIsMissing)
{
    const char* const formulas[] = {
        "Last", "Last * 2", "-Last", "Last + 1", "2 - Last", "Last / 0", "Last % 3", "Last ^ 2",
        "Last > 0", "Last = 10", "Last <> 10", "Last > 0 and 1", "1 or Last", "0 and Last",
        "Last max 1", "1 min Last", "(not Last)", "Last = 'a'", "'a' = Last", "(Last + 1) * 2 > 3",
    };
    std::vector<std::unique_ptr<TParser>> parsers;
    for (const char* f : formulas) {
        parsers.push_back(std::make_unique<TParser>("IBM", "", f, 0));
        parsers.back()->Parse(1, 0, 0, 0);
        ASSERT_EQ(parsers.back()->GetErrorCount(), 0) << f;
    }
    fake.md.SetQuote("IBM", 3, 10.0);
    for (size_t i = 0; i < parsers.size(); ++i)
        EXPECT_TRUE(parsers[i]->HasValue()) << formulas[i];
    fake.md.SetQuote("IBM", 3, TParser::kNoValue, " ");
    for (size_t i = 0; i < parsers.size(); ++i) {
        EXPECT_FALSE(parsers[i]->HasValue()) << formulas[i];
        double v = -1;
        EXPECT_EQ(parsers[i]->TakeChanged(&v, nullptr), 1) << formulas[i];
        EXPECT_EQ(v, 0.0) << formulas[i];
    }
}

// A result that is no number (a NaN, an infinity) is no value, for a formula that shows, totals,
// compares or alerts alike, and so is every operation over it; a failed division keeps its 0. The
// missing mark is no number a computation makes: the smallest normal double is a value.
TEST_F(WithBars, ResultsThatAreNoNumberHaveNoValueAndEveryNumberIsOne)
{
    const struct {
        const char* formula;
        bool has;
        double value;
    } cases[] = {
        {"Last * 0 + (0-1) ^ 0.5", false, 0},
        {"(Last - 20) ^ 0.5", false, 0},          // Last is 10: a negative's root
        {"Last * 0 + 2 ^ 1024", false, 0},
        {"Last * 0 - 2 ^ 1024", false, 0},
        {"Last * 0 + 2 ^ 1024 - 2 ^ 1024", false, 0},
        {"(Last - 20) ^ 0.5 > 0", false, 0},      // a comparison of no number
        {"(Last - 20) ^ 0.5 = 0 or 1", false, 0},
        {"(Last - 20) ^ 0.5 max 1", false, 0},
        {"(not ((Last - 20) ^ 0.5))", false, 0},
        {"-((Last - 20) ^ 0.5)", false, 0},
        {"1 / (Last * 0 + 2 ^ 1024)", false, 0},
        {"(Last - 20) ^ 0.5 / 0", false, 0},      // no number decides before the failure
        {"Last * 0 + (2 ^ -1022) * (2 ^ 1022)", true, 1.0},
        {"Last * 0 + 2 ^ -1022 * 2 ^ 1022", true, 0.0},   // ((2 ^ -1022) * 2) ^ 1022 underflows
        {"Last * 0 + 2 ^ -1022", true, 2.2250738585072014e-308},
        {"Last / 0", true, 0.0},                  // a failed division: 0, as ever
        {"(Last - 10) ^ 0.5", true, 0.0},
    };
    std::vector<std::unique_ptr<TParser>> parsers;
    for (const auto& c : cases) {
        parsers.push_back(std::make_unique<TParser>("IBM", "", c.formula, 0));
        parsers.back()->Parse(1, 0, 0, 0);
        ASSERT_EQ(parsers.back()->GetErrorCount(), 0) << c.formula;
    }
    fake.md.SetQuote("IBM", 3, 10.0);
    for (size_t i = 0; i < parsers.size(); ++i) {
        SCOPED_TRACE(cases[i].formula);
        ASSERT_TRUE(parsers[i]->IsComputed());
        double v = -1;
        int valid = -1;
        parsers[i]->TakeChanged(&v, &valid);
        EXPECT_EQ(valid != 0, cases[i].has);
        EXPECT_EQ(parsers[i]->HasValue(), cases[i].has);
        if (cases[i].has)
            EXPECT_DOUBLE_EQ(v, cases[i].value);
        else
            EXPECT_EQ(v, 0.0);
    }
}
