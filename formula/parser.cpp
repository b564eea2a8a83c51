#include "formula/parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "formula/expression_reader.h"
#include "formula/function_catalog.h"
#include "formula/operator_rules.h"
#include "formula/token_scanner.h"
#include "formula/vector_clones.h"

namespace {
// Copies the terminated text from (at most size - 1 characters) and its zero into to; only the
// text's own bytes, so that a short text reaches no further line of either buffer.
std::size_t CopyText(char* to, const char* from, std::size_t size)
{
    const std::size_t length = strnlen(from, size - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
    return length;
}

const char* const kErrorTexts[] = {
    "No error",
    "Unrecognizable input",
    "Too many syntax errors",
    "Unexpected end of file",
    "Invalid number",
    "Invalid fraction",
    "Invalid exponent",
    "Too many digits",
    "Real literal out of range",
    "Integer literal out of range",
    "Missing )",
    "Missing (",
    "Invalid expression",
    "Invalid assignment statement",
    "Missing identifier",
    "Missing :=",
    "Undefined identifier",
    "Stack overflow",
    "Invalid statement",
    "Unexpected token",
    "Missing ;",
    "Missing ,",
    "Missing :",
    "Missing =",
    "Invalid type",
    "Not a type identifier",
    "Incompatible types",
    "Invalid assignment target",
    "Invalid identifier usage",
    "Incompatible assignment",
    "Min limit greater than max limit",
    "Missing [",
    "Missing ]",
    "Invalid index type",
    "Invalid field",
    "Wrong number of actual parameters",
    "Unimplemented feature",
    "Invalid Parameter(s)",
    "Invalid Sequence",
    "The expression can not end with an operator",
    "Only Simple expressions are exported - [Field Operator Field]",
    "Parenthesis are not needed",
    "The expression can not being with an operator, unless it is a + or -",
    "An operator between two tokens",
    "Invalid Operator Sequence",
    "Invalid parameter for Reference field",
    "A bar offset must be a whole number",
};

bool IsConditionKind(int k)
{
    switch (k) {
    case kTokNot: case kTokOr: case kTokAnd: case kTokEqual: case kTokLess: case kTokGreater:
    case kTokLessEqual: case kTokGreaterEqual: case kTokNotEqual:
        return true;
    default:
        return false;
    }
}

bool IsOperatorKind(int k)
{
    return (k >= kTokPower && k <= kTokAnd) || (k >= kTokMinus && k <= kTokGreater) ||
           (k >= kTokDivide && k <= kTokNotEqual);
}

bool IsComparisonKind(int k)
{
    return k == kTokEqual || k == kTokNotEqual || k == kTokLess || k == kTokGreater ||
           k == kTokLessEqual || k == kTokGreaterEqual;
}

bool IsSourceCode(int code)
{
    return (code >= kFnOpen && code <= kFnVolume) || code == kFnAvgHL || code == kFnAvgHLC ||
           code == kFnAvgOHLC;
}

// The rule (operator_rules.h) of each binary operation of the compiled program: f(rule) for op.
// The one table from the program's operations to the language's rules: every evaluator and every
// fused pass applies a rule through it. The groups serve passes that take only some operations
// (each further operation would build a pass that never runs); op must be one of the group's.
template <typename Op, typename F>
inline __attribute__((always_inline)) void WithLogicRule(Op op, F&& f)
{
    if (op == Op::And)
        f(operator_rules::And{});
    else
        f(operator_rules::Or{});
}

template <typename Op, typename F>
inline __attribute__((always_inline)) void WithComparisonRule(Op op, F&& f)
{
    switch (op) {
    case Op::Equal: f(operator_rules::Equal{}); break;
    case Op::NotEqual: f(operator_rules::NotEqual{}); break;
    case Op::Less: f(operator_rules::Less{}); break;
    case Op::Greater: f(operator_rules::Greater{}); break;
    case Op::LessEqual: f(operator_rules::LessEqual{}); break;
    default: f(operator_rules::GreaterEqual{}); break;
    }
}

// "+", "-", "*" and "/": the operations a pass folds with a literal.
template <typename Op, typename F>
inline __attribute__((always_inline)) void WithLiteralFoldRule(Op op, F&& f)
{
    switch (op) {
    case Op::Plus: f(operator_rules::Plus{}); break;
    case Op::Minus: f(operator_rules::Minus{}); break;
    case Op::Multiply: f(operator_rules::Multiply{}); break;
    default: f(operator_rules::Divide{}); break;
    }
}

// A rule's value where its literal right operand is known not to make it fail (a divisor other
// than 0): the pass then needs no select for the failure.
template <typename Rule>
inline __attribute__((always_inline)) double ValueWithSafeLiteral(double a, double literal)
{
    if constexpr (std::is_same_v<Rule, operator_rules::Divide>)
        return Rule::Quotient(a, literal);
    else
        return Rule::Value(a, literal);
}

template <typename Op, typename F>
inline __attribute__((always_inline)) void WithBinaryRule(Op op, F&& f)
{
    switch (op) {
    case Op::Or:
    case Op::And:
        WithLogicRule(op, f);
        break;
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::Greater:
    case Op::LessEqual:
    case Op::GreaterEqual:
        WithComparisonRule(op, f);
        break;
    case Op::Plus:
    case Op::Minus:
    case Op::Multiply:
    case Op::Divide:
        WithLiteralFoldRule(op, f);
        break;
    case Op::Max: f(operator_rules::Max{}); break;
    case Op::Min: f(operator_rules::Min{}); break;
    case Op::Power: f(operator_rules::Power{}); break;
    default: f(operator_rules::Remainder{}); break;
    }
}

} // namespace

// --- the compiled program ------------------------------------------------------------------------
//
// The evaluation order depends only on the token kinds, never on values, so the recursive
// grammar walk runs once after Parse and leaves a postfix program; every evaluation then is one
// loop over it with a value stack sized at compile time (no allocation per evaluation).
//
// Grammar (lowest precedence first), exactly as formulas have always been evaluated:
//   Expression     := Comparison [ (or | and) Expression ]      right-associative
//   Comparison     := Additive [ (= <> < > <= >=) Additive ]    at most one per level
//   Additive       := [+|-] Multiplicative { (+ - max min) Multiplicative }
//   Multiplicative := Primary { (^ * / %) Primary }             ^ left-associative, same level
//   Primary        := number | text | not Primary | ( Expression <skip one token> )
//                   | (+|-) Primary | any other token's value
// Parse refuses a formula that does not read so (the checks of the token sequence and the
// faults the builder finds: a second comparison at one level, an operator without an operand
// in brackets, empty brackets). What the walk still takes as it comes (a ")" read as 0, the top
// level evaluating Expressions one after another until the tokens run out, the result the last
// one) serves only brackets whose ")" comes before their "(", which only their count judges.
// One entry of the value stack: a number, or a text viewed in its token.
struct TParserStackValue {
    double number;
    const char* text;   // null for a number
    std::uint32_t textLength;
};

namespace {
// One entry of the column stack: a whole column, or one number standing for every bar (a
// literal, or an operation on two such), so literals are never spread into columns.
struct ColumnValue {
    const double* column;   // null for a scalar
    double scalar;
};
} // namespace

struct TParser::Program {
    enum Op : std::uint8_t {
        PushConstant,   // a number literal (or 0 where tokens ran out)
        PushText,       // a text literal
        PushValue,      // a data token's current value (its value text when text-valued)
        Negate, Not,
        Or, And, Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
        Plus, Minus, Max, Min, Power, Multiply, Divide, Remainder,
    };
    // Three words: the column fills the gap after the operation.
    struct Instr {
        Op op;
        int column = -1;              // PushValue: the token's index among the data tokens
        const TFormulaToken* token;   // PushText, PushValue
        double constant;              // PushConstant
    };
    std::span<Instr> code;
    int maxDepth = 0;
    bool tooDeep = false;
    bool hasText = false;   // a text literal: not run column by column
    std::span<TParserStackValue> stack;   // reused by every run (runs hold the engine lock)
    std::span<ColumnValue> columnStack;   // the same for runs over columns
    std::span<TFormulaToken*> dataTokens;   // what the parser's m_dataTokens views

    // How range evaluation reads the bar series, worked out when it first runs and again only
    // when a token's data source changes (owning thread, as the pull walk).
    struct RangeSeries {
        size_t reader;   // a data token that reads it (the others view its column)
        size_t read;
    };
    // One read of several series of a data source: all over the same records, from the
    // smallest offset of their tokens to the largest (span records more than the bars).
    struct RangeRead {
        const void* source;
        int minOffset;
        int span;
        size_t firstSeries, seriesCount;   // its series, consecutive
        size_t reader;                     // the data token whose binding reads the source
    };
    struct RangePlan {
        bool planned = false;
        std::vector<const void*> sources;   // per data token, as planned (null: no series)
        std::vector<RangeSeries> series;
        std::vector<size_t> seriesOf;       // per data token
        std::vector<RangeRead> reads;
        int widest = 0;                     // the largest span
        // Tokens whose data read alike (a chart's tokens each with a set of its own, the sets
        // holding one copy of the bars) are read from one of them: per data token, the token
        // whose data its range read reads (itself when none), and the oldest bar its own data
        // hold a record for where that differs from what the read gives (INT_MIN: no bound).
        // Worked out again when the formula's data change (generation).
        std::vector<size_t> servedBy;
        std::vector<int> oldestBar;
        bool anyOldest = false;
        bool alikeKnown = false;
        std::uint64_t alikeGeneration = 0;
        struct AlikeSource {
            const void* source;
            size_t token;   // the first token reading it
            size_t group;
            long held;      // records it holds
        };
        struct {
            std::vector<AlikeSource> sources;
            std::vector<size_t> groupFirst, sourceOfToken, reader, served;
        } m_alike;   // FindAlike's working lists, kept: it runs on every change of the data
        // True when servedBy changed (the plan is then made again).
        bool FindAlike(std::span<TFormulaToken* const> tokens);
        void Make(std::span<TFormulaToken* const> tokens);
    };
    // Made when range evaluation first runs: quote formulas, most of a sheet, never need one.
    std::unique_ptr<RangePlan> range;

    // The program, its code, both stacks and the data tokens in one block: every formula of a
    // sheet has one, and five small blocks each cost their own header and their own touch of
    // fresh memory.
    // Without a stack when withStack is false: a formula of one token never runs the program
    // value by value (its token's value is the result), and a sheet holds such formulas by the
    // hundred thousand.
    static std::unique_ptr<Program> Create(std::size_t codeSize, int maxDepth,
                                           std::size_t dataTokenCount, bool withStack);
    static void operator delete(Program* p, std::destroying_delete_t)
    {
        const std::size_t bytes = p->m_blockBytes;
        p->~Program();
        TFormulaBlocks::Free(p, bytes);
    }

private:
    Program() = default;
    std::size_t m_blockBytes = 0;
};

std::unique_ptr<TParser::Program> TParser::Program::Create(std::size_t codeSize, int maxDepth,
                                                          std::size_t dataTokenCount,
                                                          bool withStack)
{
    static_assert(std::is_trivially_destructible_v<Instr> &&
                      std::is_trivially_destructible_v<TParserStackValue> &&
                      std::is_trivially_destructible_v<ColumnValue>,
                  "the block is released without running its elements' destructors");
    const std::size_t depth = std::size_t(maxDepth) + 1;
    const auto align = [](std::size_t at, std::size_t a) { return (at + a - 1) / a * a; };
    const std::size_t codeAt = align(sizeof(Program), alignof(Instr));
    const std::size_t stackDepth = withStack ? depth : 0;
    const std::size_t stackAt = align(codeAt + codeSize * sizeof(Instr), alignof(TParserStackValue));
    const std::size_t columnsAt =
        align(stackAt + stackDepth * sizeof(TParserStackValue), alignof(ColumnValue));
    const std::size_t tokensAt =
        align(columnsAt + depth * sizeof(ColumnValue), alignof(TFormulaToken*));
    const std::size_t bytes = tokensAt + dataTokenCount * sizeof(TFormulaToken*);
    auto* base = static_cast<std::byte*>(TFormulaBlocks::Allocate(bytes));
    std::unique_ptr<Program> program(::new (base) Program);
    program->m_blockBytes = bytes;
    program->code = {reinterpret_cast<Instr*>(base + codeAt), codeSize};
    std::uninitialized_value_construct(program->code.begin(), program->code.end());
    program->stack = {reinterpret_cast<TParserStackValue*>(base + stackAt), stackDepth};
    std::uninitialized_value_construct(program->stack.begin(), program->stack.end());
    program->columnStack = {reinterpret_cast<ColumnValue*>(base + columnsAt), depth};
    std::uninitialized_value_construct(program->columnStack.begin(), program->columnStack.end());
    program->dataTokens = {reinterpret_cast<TFormulaToken**>(base + tokensAt), dataTokenCount};
    std::uninitialized_value_construct(program->dataTokens.begin(), program->dataTokens.end());
    program->maxDepth = maxDepth;
    return program;
}

// Bars a per-bar evaluation computes at once and keeps.
constexpr int kBarBlock = 1024;

struct TParser::BarBlock {
    int from = 1, to = 0;   // empty
    bool hasTimes = false;
    std::uint64_t generation = 0;
    double values[kBarBlock];
    std::uint8_t ok[kBarBlock];
    std::uint32_t times[kBarBlock];
};

namespace {

class ProgramBuilder {
public:
    explicit ProgramBuilder(const TTokenList& tokens)
        : m_tokens(tokens)
    {
    }

    using Instr = std::pair<int, int>;   // (op, arg) until copied into the program

    void Build()
    {
        while (m_pos < m_tokens.size() && !m_tooDeep)
            Expression(0);
    }

    std::vector<Instr> m_code;
    bool m_tooDeep = false;
    // The first place where the tokens do not read as the grammar: the error code that says
    // why (0: they read). The walk goes on, so that the program is whole either way; a formula
    // with a fault is refused and never run.
    int m_fault = 0;

    int Kind() const { return m_pos < m_tokens.size() ? m_tokens[m_pos]->m_kind : kTokEnd; }
    int PreviousKind() const
    {
        return m_pos > 0 && m_pos <= m_tokens.size() ? m_tokens[m_pos - 1]->m_kind : kTokEnd;
    }
    void Fault(int code)
    {
        if (!m_fault)
            m_fault = code;
    }
    void Step() { ++m_pos; }
    void Emit(int op, int arg = 0) { m_code.emplace_back(op, arg); }

    bool Enter(int depth)
    {
        if (depth > TParser::kMaxNesting) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    void Expression(int depth)
    {
        // Right-associative chain of or/and: operands in order, operators in reverse.
        std::vector<int> ops;
        Comparison(depth);
        while (!m_tooDeep && (Kind() == kTokOr || Kind() == kTokAnd)) {
            ops.push_back(Kind());
            Step();
            Comparison(depth);
        }
        for (auto it = ops.rbegin(); it != ops.rend(); ++it)
            Emit(TParser_Binary, *it);
    }

    void Comparison(int depth)
    {
        Additive(depth);
        if (IsComparisonKind(Kind())) {
            const int op = Kind();
            Step();
            Additive(depth);
            Emit(TParser_Binary, op);
            // "1 < 2 < 3" would compare nothing with 3: a second comparison needs brackets or
            // an and/or between.
            if (IsComparisonKind(Kind()))
                Fault(kErrorOperatorSequence);
        }
    }

    void Additive(int depth)
    {
        int sign = 0;
        if (Kind() == kTokPlus || Kind() == kTokMinus) {
            sign = Kind();
            Step();
        }
        Multiplicative(depth);
        if (sign == kTokMinus)
            Emit(TParser_Negate);
        while (!m_tooDeep && (Kind() == kTokPlus || Kind() == kTokMinus || Kind() == kTokMax ||
                              Kind() == kTokMin)) {
            const int op = Kind();
            Step();
            Multiplicative(depth);
            Emit(TParser_Binary, op);
        }
    }

    void Multiplicative(int depth)
    {
        Primary(depth);
        while (!m_tooDeep && (Kind() == kTokPower || Kind() == kTokMultiply ||
                              Kind() == kTokDivide || Kind() == kTokRemainder)) {
            const int op = Kind();
            Step();
            Primary(depth);
            Emit(TParser_Binary, op);
        }
    }

    void Primary(int depth)
    {
        if (!Enter(depth))
            return;
        if (m_pos >= m_tokens.size()) {
            Emit(TParser_PushZero);
            return;
        }
        switch (Kind()) {
        case kTokNot:
            Step();
            Primary(depth + 1);
            Emit(TParser_Not);
            return;
        case kTokOpenParen:
            Step();
            Expression(depth + 1);
            Step();   // over the token after the inner expression (its ')')
            return;
        case kTokMinus:
        case kTokPlus: {
            // A sign after another operator ("2 * -3") applies to the next primary.
            const int sign = Kind();
            Step();
            Primary(depth + 1);
            if (sign == kTokMinus)
                Emit(TParser_Negate);
            return;
        }
        default:
            // Where an operand belongs: an operator here has no left operand ("( * 3)"), and a
            // ")" closes brackets that hold nothing ("()") or an operator without its right
            // operand ("(3 *)"). A ")" anywhere else is one whose "(" comes later, which only
            // the count of brackets judges.
            if (Kind() == kTokCloseParen) {
                if (PreviousKind() == kTokOpenParen)
                    Fault(kErrorEmptyBrackets);
                else if (IsOperatorKind(PreviousKind()))
                    Fault(kErrorEndsWithOperator);
            } else if (IsOperatorKind(Kind())) {
                Fault(kErrorBeginsWithOperator);
            }
            Emit(TParser_PushToken, int(m_pos));
            Step();
            return;
        }
    }

    // Error codes of the faults the walk finds (TParser::ErrorText).
    static constexpr int kErrorEmptyBrackets = 12;         // "Invalid expression"
    static constexpr int kErrorEndsWithOperator = 39;
    static constexpr int kErrorBeginsWithOperator = 42;
    static constexpr int kErrorOperatorSequence = 44;

    static constexpr int TParser_PushToken = 0;
    static constexpr int TParser_PushZero = 1;
    static constexpr int TParser_Negate = 2;
    static constexpr int TParser_Not = 3;
    static constexpr int TParser_Binary = 4;

private:
    const TTokenList& m_tokens;
    size_t m_pos = 0;
};

} // namespace

// --- construction -------------------------------------------------------------------------------

TParser::TParser(std::string symbol, std::string interval, std::string expression, int flags)
    : m_flags(flags),
      m_symbol(std::move(symbol)),
      m_interval(TInternedText::Of(interval)),
      m_expression(std::move(expression))
{
}

TParser::~TParser()
{
    m_dead.store(1, std::memory_order_release);
    TTokenList doomed;
    {
        std::lock_guard lock(m_lock);
        doomed.swap(m_tokens);
        m_soleToken = nullptr;
        m_textBinding.store(nullptr, std::memory_order_relaxed);
        for (auto& t : doomed)
            t->Detach();
    }
    // Unsubscribing takes data-set locks: never under the engine lock.
    doomed.clear();
    // A data update that saw this parser before the detach may still be inside Recompute;
    // wait for it before the lock goes.
    std::lock_guard lock(m_lock);
    if (TChangedFormulas* list = m_changedList.load())
        list->Remove(this);
}

void TParser::SetChangedList(TChangedFormulas* list)
{
    if (TChangedFormulas* old = m_changedList.exchange(list))
        old->Remove(this);
    if (list && m_changed.load() != 0)
        list->Add(this);
}

void TChangedFormulas::Add(TParser* parser)
{
    std::lock_guard lock(m_lock);
    if (parser->m_changedSlot != TParser::kNotListed)
        return;
    parser->m_changedSlot = std::uint32_t(m_items.size());
    m_items.push_back(parser);
}

void TChangedFormulas::Remove(TParser* parser)
{
    std::lock_guard lock(m_lock);
    const std::size_t slot = parser->m_changedSlot;
    if (slot < m_items.size() && m_items[slot] == parser)
        m_items[slot] = nullptr;
    parser->m_changedSlot = TParser::kNotListed;
}

void TChangedFormulas::Take(std::vector<TParser*>& out)
{
    out.clear();
    std::lock_guard lock(m_lock);
    out.swap(m_items);
    out.erase(std::remove(out.begin(), out.end(), nullptr), out.end());
    // The owner reads each formula's value and text next, one formula after another, and each
    // read waits on locks that let no later memory read overtake it: asked for here, all at
    // once, the memory of the whole list arrives while the owner works down it. In two rounds,
    // since the text's binding is known only once the formula's line that names it is here.
    // Under the list's lock: a formula on the list is not freed before it leaves.
    for (TParser* p : out) {
        p->m_changedSlot = TParser::kNotListed;
        p->PrefetchTextLine();
    }
    for (TParser* p : out)
        p->PrefetchTextBinding();
}

void TParser::SetStudyInterval(int useStudyInterval, std::string interval, int append255)
{
    if (!useStudyInterval && interval.empty() && !append255 && !m_rare)
        return;
    Rare& rare = MakeRare();
    rare.m_useStudyInterval = useStudyInterval;
    rare.m_studyInterval = std::move(interval);
    rare.m_append255 = append255;
}

TParser::Rare& TParser::MakeRare()
{
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

const std::vector<std::string>& TParser::GetErrors() const
{
    static const std::vector<std::string> none;
    return m_rare ? m_rare->m_errors : none;
}

const std::string& TParser::GetStudyInterval() const
{
    static const std::string none;
    return m_rare ? m_rare->m_studyInterval : none;
}

const char* TParser::ErrorText(int code)
{
    if (code < 0 || code >= int(std::size(kErrorTexts)))
        return "";
    return kErrorTexts[code];
}

void TParser::AddError(int code, std::string_view text)
{
    std::string line = "ERROR: ";
    line += ErrorText(code);
    if (!text.empty()) {
        line += " for ";
        line += text;
    }
    Rare& rare = MakeRare();
    if (!rare.m_errorLines.insert(line).second)
        return;   // the same line is there already
    rare.m_errors.push_back(std::move(line));
}

std::string TParser::GetErrorString(int index) const
{
    if (IsDead() || index < 0 || index >= GetErrorCount())
        return {};
    return m_rare->m_errors[size_t(index)];
}

// --- Parse --------------------------------------------------------------------------------------

void TParser::Parse(int bind, int passive, int immediate, int attachOption)
{
    if (IsDead())
        return;
    if (!m_scanned) {
        // The text is scanned once; reader and scanner live only while it is (a quote sheet
        // holds many formulas).
        m_scanned = 1;
        TExpressionReader reader(m_expression);
        TTokenScanner scanner(reader, this);
        while (!scanner.AtEnd()) {
            std::unique_ptr<TFormulaToken> t = scanner.NextToken();
            if (t->m_kind == kTokBad) {
                AddError(1, t->m_text);
                continue;
            }
            if (IsConditionKind(t->m_kind))
                m_resultType = kResultCondition;
            std::lock_guard lock(m_lock);
            m_tokens.push_back(std::move(t));
        }
    }
    if (m_resultType == kResultNone)
        m_resultType = kResultNumber;

    if (!HasErrors()) {
        int open = 0, close = 0;
        for (auto& t : m_tokens) {
            if (t->m_kind == kTokOpenParen)
                ++open;
            else if (t->m_kind == kTokCloseParen)
                ++close;
            if (passive)
                t->m_live.store(0, std::memory_order_relaxed);
        }
        if (close > open)
            AddError(11);
        else if (open > close)
            AddError(10);
    }

    if (!HasErrors()) {
        const CFunctionCatalog& catalog = CFunctionCatalog::Instance();
        for (size_t p = 0; p < m_tokens.size(); ++p) {
            if (!m_tokens[p])
                continue;   // an argument an earlier function took
            TFormulaToken& t = *m_tokens[p];
            if (t.m_kind == kTokOpenParen || t.m_kind == kTokCloseParen ||
                t.m_kind == kTokComma || t.m_kind < kTokFirstFunction ||
                !catalog.HasArguments(t.m_kind))
                continue;
            if (t.m_takenAsArgument)
                continue;   // an argument of an earlier function whose check failed
            bool badLetter = false;
            const CFunctionCatalogEntry* entry = catalog.FindByCode(t.m_kind);
            static const std::string kNoArguments;
            const std::string& pattern = entry ? entry->m_argumentCodes : kNoArguments;
            if (CheckArguments(p, pattern, &badLetter))
                BindArguments(p, pattern);
            else
                AddError(badLetter ? 37 : 35, t.m_text);
        }
        std::lock_guard lock(m_lock);
        m_tokens.erase(std::remove(m_tokens.begin(), m_tokens.end(), nullptr), m_tokens.end());
    }

    if (!HasErrors() && !m_tokens.empty())
        CheckSequence();

    {
        std::lock_guard lock(m_lock);
        m_soleToken = m_tokens.size() == 1 ? m_tokens.front().get() : nullptr;
    }
    // Asked before binding, which may stand one field in for another while it waits.
    m_givesText = m_soleToken && m_soleToken->GivesText();
    // Compiled before binding: a token bound to data that are already there recomputes at once.
    Compile();

    if (!HasErrors() && bind) {
        for (auto& t : m_tokens) {
            t->m_flags = m_flags;
            t->Bind(immediate, attachOption);
        }
    }

    // Sources and value types are settled once the tokens are bound.
    m_runsInColumns = RunsInColumns();
    // A formula that reads no data (numbers, texts and operators only) is never pushed a change:
    // its one value is there now, or an owner waiting for it would wait for ever.
    if (bind && !HasErrors() && !m_tokens.empty()
        && std::none_of(m_tokens.begin(), m_tokens.end(), [](const std::unique_ptr<TFormulaToken>& t) {
               return t->m_kind == kTokIdentifier || t->m_kind >= kTokFirstFunction;
           }))
        Recompute();
    {
        std::lock_guard lock(m_lock);
        if (m_tokens.size() == 1 && m_tokens.front()->m_textOnDemand)
            m_textBinding.store(m_tokens.front()->m_binding.get(), std::memory_order_relaxed);
    }
    m_parsed = 1;
}

int TParser::CheckArguments(size_t p, const std::string& pattern, bool* badLetter)
{
    TFormulaToken& fn = *m_tokens[p];
    if (fn.m_takenAsArgument)
        return 1;

    bool opened = false, closed = false, failed = false;
    int count = 0;
    size_t i = p + 1;
    if (i < m_tokens.size() && m_tokens[i]->m_kind == kTokOpenParen) {
        opened = true;
        m_tokens[i]->m_takenAsArgument = 1;
        int position = 0;
        for (++i; i < m_tokens.size(); ++i) {
            TFormulaToken* a = m_tokens[i].get();
            a->m_takenAsArgument = 1;
            if (a->m_kind == kTokCloseParen) {
                closed = true;
                break;
            }
            if (a->m_kind == kTokComma) {
                ++position;
                continue;
            }
            if (a->m_kind == kTokOpenParen)
                continue;
            ++count;
            if (position >= int(pattern.size()))
                continue;
            const char letter = pattern[size_t(position)];
            bool ok = true;
            switch (letter) {
            case '#':
            case 'R':
                if (a->m_kind == kTokMinus && i + 1 < m_tokens.size() &&
                    m_tokens[i + 1]->m_kind != kTokComma &&
                    m_tokens[i + 1]->m_kind != kTokCloseParen) {
                    ++i;
                    a = m_tokens[i].get();
                    a->m_takenAsArgument = 1;
                }
                ok = a->m_kind == kTokNumber;
                if (!ok && letter == 'R')
                    AddError(45, a->m_text);
                break;
            case 'I': {
                if ((UsesStudyInterval() || (!a->m_text.empty() && a->m_text[0] == '*')) &&
                    !GetStudyInterval().empty()) {
                    a->m_kind = kTokText;
                    a->m_valueType = kValueText;
                    a->m_text = GetStudyInterval();
                    if (AppendsAllSessions())
                        a->m_text += ":255";
                }
                if (a->m_kind == kTokNumber) {
                    ok = a->m_value != 0.0;
                } else if (a->m_kind == kTokText || a->m_kind == kTokIdentifier) {
                    ok = !a->m_text.empty() &&
                         ((a->m_text[0] >= '0' && a->m_text[0] <= '9') ||
                          std::strchr("tTwWdDqQyYmM", a->m_text[0]) != nullptr);
                } else {
                    ok = a->m_kind == kTokMultiply;   // "*": the study's interval
                }
                break;
            }
            case 'S':
                ok = IsSourceCode(a->m_kind);
                break;
            default:   // E, F, A: any token
                break;
            }
            if (!ok) {
                failed = true;
                *badLetter = true;
            }
        }
    }

    int required = 0;
    for (char c : pattern)
        if (c != 'R' && c != 'E')
            ++required;
    if (required == 0) {
        if (opened && !closed)
            AddError(10, fn.m_text);
    } else {
        if (!opened)
            AddError(11, fn.m_text);
        else if (!closed)
            AddError(10, fn.m_text);
    }

    if (required == 0 && count == 0)
        return 1;
    return (opened && closed && !failed && required <= count &&
            count <= int(pattern.size())) ? 1 : 0;
}

void TParser::BindArguments(size_t p, const std::string& pattern)
{
    std::lock_guard lock(m_lock);
    TFormulaToken& fn = *m_tokens[p];

    // Taken tokens leave empty places; Parse closes them up once all functions are bound, so
    // binding costs the length of the formula, not its square.
    size_t i = p + 1;
    if (i < m_tokens.size() && m_tokens[i]->m_kind == kTokOpenParen) {
        int position = 0;
        for (; i < m_tokens.size(); ++i) {
            const int k = m_tokens[i]->m_kind;
            if (k == kTokOpenParen || k == kTokComma || k == kTokCloseParen) {
                if (k == kTokComma)
                    ++position;
                m_tokens[i].reset();
                if (k == kTokCloseParen)
                    break;
                continue;
            }
            if (k == kTokMinus && i + 1 < m_tokens.size() &&
                m_tokens[i + 1]->m_kind == kTokNumber) {
                TFormulaToken& number = *m_tokens[i + 1];
                number.m_text = std::string(1, '-') + number.m_text;
                number.m_value = -number.m_value;
                number.m_intValue = -number.m_intValue;
                m_tokens[i].reset();
                continue;
            }
            m_tokens[i]->m_argumentPosition = position;
            fn.m_args.push_back(std::move(m_tokens[i]));
        }
    }

    fn.m_barOffset = 0;
    auto takeAt = [&](char letter) -> std::unique_ptr<TFormulaToken> {
        const size_t at = pattern.find(letter);
        if (at == std::string::npos)
            return nullptr;
        for (auto it = fn.m_args.begin(); it != fn.m_args.end(); ++it) {
            if ((*it)->m_argumentPosition == int(at)) {
                auto taken = std::move(*it);
                fn.m_args.erase(it);
                return taken;
            }
        }
        return nullptr;
    };
    if (auto symbol = takeAt('E'))
        fn.m_symbolText = symbol->m_text;
    if (auto ref = takeAt('R')) {
        // A reference that is no number at all was refused when the arguments were checked.
        if (!BarOffsetOfLiteral(*ref, &fn.m_barOffset) && ref->m_kind == kTokNumber)
            AddError(kErrorBarOffsetNotWhole, ref->m_text);
    }
}

void TParser::CheckSequence()
{
    const int first = m_tokens.front()->m_kind;
    const int last = m_tokens.back()->m_kind;
    if (IsOperatorKind(first) && first != kTokPlus && first != kTokMinus)
        AddError(42);
    if (IsOperatorKind(last))
        AddError(39);
    int prev1 = 0, prev2 = 0;   // 0 none, 1 operator, 2 other
    for (auto& t : m_tokens) {
        const int k = t->m_kind;
        if (k == kTokOpenParen || k == kTokCloseParen)
            continue;
        const int cls = IsOperatorKind(k) ? 1 : 2;
        // "not" takes no left operand: after one ("1 ! 0") two operands stand side by side.
        if (k == kTokNot && prev1 == 2)
            AddError(43);
        if (cls == 1 && prev1 == 1) {
            if (prev2 == 1 || (k != kTokPlus && k != kTokMinus))
                AddError(44);
        } else if (cls == 2 && prev1 == 2) {
            AddError(43);
        }
        prev2 = prev1;
        prev1 = cls;
    }
}

// --- compile and run ----------------------------------------------------------------------------

void TParser::Compile()
{
    ProgramBuilder builder(m_tokens);
    // A formula of one number, text or data word (a quote sheet's cell, by the hundred
    // thousand) pushes that one value: the operator rules have nothing to order.
    const bool solePrimary =
        m_tokens.size() == 1 &&
        (m_tokens[0]->m_kind == kTokNumber || m_tokens[0]->m_kind == kTokText ||
         m_tokens[0]->m_kind == kTokIdentifier || m_tokens[0]->m_kind >= kTokFirstFunction);
    if (solePrimary)
        builder.Emit(ProgramBuilder::TParser_PushToken, 0);
    else
        builder.Build();
    if (builder.m_tooDeep)
        AddError(17);
    else if (builder.m_fault && !HasErrors())
        AddError(builder.m_fault);
    // Sized before it is filled: a push adds one to the stack depth, an operation on two
    // values takes one off.
    int depth = 0, maxDepth = 0;
    if (!builder.m_tooDeep) {
        for (const auto& [op, arg] : builder.m_code) {
            if (op == ProgramBuilder::TParser_PushToken || op == ProgramBuilder::TParser_PushZero)
                maxDepth = std::max(maxDepth, ++depth);
            else if (op == ProgramBuilder::TParser_Binary)
                --depth;
        }
    }
    const auto isData = [](const std::unique_ptr<TFormulaToken>& t) {
        return t->m_kind == kTokIdentifier || t->m_kind >= kTokFirstFunction;
    };
    auto program = Program::Create(builder.m_tooDeep ? 0 : builder.m_code.size(), maxDepth,
                                   size_t(std::count_if(m_tokens.begin(), m_tokens.end(), isData)),
                                   m_tokens.size() != 1);
    program->tooDeep = builder.m_tooDeep;
    if (!builder.m_tooDeep) {
        size_t pc = 0;
        for (const auto& [op, arg] : builder.m_code) {
            Program::Instr in{Program::PushConstant, -1, nullptr, 0.0};
            switch (op) {
            case ProgramBuilder::TParser_PushZero:
                break;
            case ProgramBuilder::TParser_PushToken: {
                const TFormulaToken* t = m_tokens[size_t(arg)].get();
                if (t->m_kind == kTokNumber)
                    in.constant = t->m_value;
                else if (t->m_kind == kTokText)
                    in = {Program::PushText, -1, t, 0.0};
                else if (t->m_kind == kTokIdentifier || t->m_kind >= kTokFirstFunction)
                    in = {Program::PushValue, -1, t, 0.0};   // value type known once bound
                // operators and punctuation read as primaries are 0
                break;
            }
            case ProgramBuilder::TParser_Negate: in.op = Program::Negate; break;
            case ProgramBuilder::TParser_Not: in.op = Program::Not; break;
            default:
                switch (arg) {
                case kTokOr: in.op = Program::Or; break;
                case kTokAnd: in.op = Program::And; break;
                case kTokEqual: in.op = Program::Equal; break;
                case kTokNotEqual: in.op = Program::NotEqual; break;
                case kTokLess: in.op = Program::Less; break;
                case kTokGreater: in.op = Program::Greater; break;
                case kTokLessEqual: in.op = Program::LessEqual; break;
                case kTokGreaterEqual: in.op = Program::GreaterEqual; break;
                case kTokPlus: in.op = Program::Plus; break;
                case kTokMinus: in.op = Program::Minus; break;
                case kTokMax: in.op = Program::Max; break;
                case kTokMin: in.op = Program::Min; break;
                case kTokPower: in.op = Program::Power; break;
                case kTokMultiply: in.op = Program::Multiply; break;
                case kTokDivide: in.op = Program::Divide; break;
                default: in.op = Program::Remainder; break;
                }
                break;
            }
            program->code[pc++] = in;
        }
    }
    const std::span<TFormulaToken*> dataTokens = program->dataTokens;
    size_t dataCount = 0;
    for (auto& t : m_tokens)
        if (isData(t))
            dataTokens[dataCount++] = t.get();
    // A long formula finds its columns through a map (a walk per value would be quadratic); a
    // short one, the usual case, walks its few tokens.
    constexpr size_t kWalkedTokens = 32;
    std::unordered_map<const TFormulaToken*, int> columnOf;
    if (dataTokens.size() > kWalkedTokens) {
        columnOf.reserve(dataTokens.size());
        for (size_t k = 0; k < dataTokens.size(); ++k)
            columnOf.emplace(dataTokens[k], int(k));
    }
    for (Program::Instr& in : program->code) {
        if (in.op == Program::PushText)
            program->hasText = true;
        if (in.op != Program::PushValue)
            continue;
        if (dataTokens.size() > kWalkedTokens)
            in.column = columnOf.at(in.token);
        else
            in.column = int(std::find(dataTokens.begin(), dataTokens.end(), in.token) -
                            dataTokens.begin());
    }
    std::lock_guard lock(m_lock);
    m_program = std::move(program);
    m_dataTokens = dataTokens;
}

// Two texts compare by their order without regard to case, two numbers as doubles; a text and a
// number are never equal, less or greater.
bool TParser::CompareValues(int op, const TParserStackValue& left,
                            const TParserStackValue& right)
{
    double a = 0.0, b = 0.0;
    if (left.text && right.text) {
        a = operator_rules::CompareTexts(std::string_view(left.text, left.textLength),
                                         std::string_view(right.text, right.textLength));
    } else if (!left.text && !right.text) {
        a = left.number;
        b = right.number;
    } else {
        return operator_rules::IsTrue(operator_rules::kTextOperandValue);
    }
    bool holds = false;
    WithComparisonRule(Program::Op(op), [&](auto rule) { holds = decltype(rule)::Holds(a, b); });
    return holds;
}

template <bool kNumbersOnly>
bool TParser::RunProgram(double* result) const
{
    // What an operand without a value is: the mark alone, or (a pushed recompute, whose value
    // owners show, total and compare) any value that is no number as well.
    const auto missing = [](double x) __attribute__((always_inline)) {
        return kNumbersOnly ? !operator_rules::IsNumber(x) : operator_rules::IsMissing(x);
    };
    *result = 0.0;
    if (!m_program || m_program->code.empty())
        return true;
    if (m_program->stack.size() <= size_t(m_program->maxDepth))
        return false;   // a formula of one token: its caller takes the token's value
    TParserStackValue* stack = m_program->stack.data();
    int top = -1;
    bool failed = false;

    for (const Program::Instr& in : m_program->code) {
        switch (in.op) {
        case Program::PushConstant:
            stack[++top] = {in.constant, nullptr, 0};
            break;
        case Program::PushText:
            stack[++top] = {0.0, in.token->m_text.data(),
                            std::uint32_t(in.token->m_text.size())};
            break;
        case Program::PushValue:
            if (in.token->m_valueType != kValueText)
                stack[++top] = {in.token->m_value, nullptr, 0};
            else
                stack[++top] = {0.0, in.token->m_valueText,
                                std::uint32_t(std::strlen(in.token->m_valueText))};
            break;
        case Program::Negate: {
            TParserStackValue& v = stack[top];
            if (!v.text && missing(v.number))
                break;
            v = {v.text ? operator_rules::kTextOperandValue : operator_rules::Negate(v.number),
                 nullptr, 0};
            break;
        }
        case Program::Not: {
            TParserStackValue& v = stack[top];
            if (!v.text && missing(v.number))
                break;
            v = {v.text ? operator_rules::kTextOperandValue : operator_rules::Not(v.number),
                 nullptr, 0};
            break;
        }
        default: {
            // By reference, field by field: copying the entry whole would stall on the
            // store that just wrote it.
            const TParserStackValue& right = stack[top--];
            TParserStackValue& left = stack[top];
            double r = operator_rules::kTextOperandValue;
            if ((!left.text && missing(left.number)) || (!right.text && missing(right.number))) {
                r = operator_rules::kMissing;
            } else if (!left.text && !right.text) {
                const double a = left.number, b = right.number;
                WithBinaryRule(in.op, [&](auto rule) __attribute__((always_inline)) {
                    using Rule = decltype(rule);
                    if constexpr (Rule::kMayFail)
                        failed |= Rule::Fails(a, b);
                    r = Rule::Value(a, b);
                });
            } else if (in.op >= Program::Equal && in.op <= Program::GreaterEqual) {
                r = operator_rules::Truth(CompareValues(in.op, left, right));
            }
            left = {r, nullptr, 0};
            break;
        }
        }
    }
    // No value at all (a field it reads is missing) rather than the 0 of a failed division.
    if (top >= 0 && !stack[top].text && missing(stack[top].number)) {
        *result = operator_rules::kMissing;
        return true;
    }
    if (failed)
        return false;
    if (top >= 0 && !stack[top].text)
        *result = stack[top].number;
    return true;
}

namespace {


// f(x, y), or f(x, y, i) for an operation that needs the bar's place.
template <typename F>
inline __attribute__((always_inline)) double ApplyAt(F& f, double x, double y, long i)
{
    if constexpr (std::is_invocable_v<F&, double, double, long>)
        return f(x, y, i);
    else
        return f(x, y);
}

template <typename F>
inline __attribute__((always_inline)) void ApplyBinary(const ColumnValue& a, const ColumnValue& b, double* out, long n, F f)
{
    if (!a.column)
        for (long i = 0; i < n; ++i)
            out[i] = ApplyAt(f, a.scalar, b.column[i], i);
    else if (!b.column)
        for (long i = 0; i < n; ++i)
            out[i] = ApplyAt(f, a.column[i], b.scalar, i);
    else
        for (long i = 0; i < n; ++i)
            out[i] = ApplyAt(f, a.column[i], b.column[i], i);
}

// A run of columns summed left to right, then one literal operation, in a single pass: the same
// additions in the same order as one pass per "+", without storing and re-reading the partial
// sums. The term count is fixed per instance so the terms stay in registers.
template <typename Post, std::size_t... I>
inline __attribute__((always_inline)) void SumColumns(const double* const* terms,
                                                      double* __restrict dst, long n, Post post,
                                                      std::index_sequence<I...>)
{
    const double* const t[] = {terms[I]...};
    for (long i = 0; i < n; ++i) {
        double s = t[0][i];
        ((I == 0 ? void() : void(s = operator_rules::Plus::Value(s, t[I][i]))), ...);
        dst[i] = post(s);
    }
}

constexpr int kMaxSummedTerms = 16;

template <typename Post>
inline __attribute__((always_inline)) void SumColumns(const double* const* terms, int count,
                                                      double* dst, long n, Post post)
{
    switch (count) {
#define TQ_SUM_CASE(k) \
    case k: SumColumns(terms, dst, n, post, std::make_index_sequence<k>()); break;
    TQ_SUM_CASE(2) TQ_SUM_CASE(3) TQ_SUM_CASE(4) TQ_SUM_CASE(5) TQ_SUM_CASE(6) TQ_SUM_CASE(7)
    TQ_SUM_CASE(8) TQ_SUM_CASE(9) TQ_SUM_CASE(10) TQ_SUM_CASE(11) TQ_SUM_CASE(12)
    TQ_SUM_CASE(13) TQ_SUM_CASE(14) TQ_SUM_CASE(15) TQ_SUM_CASE(16)
#undef TQ_SUM_CASE
    default: break;
    }
}

// A comparison joined straight away by "and" or "or" to the column under it: one pass instead
// of a pass writing the comparison's 0 or 1 and another reading it back.
template <typename Compare, typename Join>
inline __attribute__((always_inline)) void CompareAndJoin(const double* joined,
                                                          const ColumnValue& a,
                                                          const ColumnValue& b, double* out,
                                                          long n, Compare compare, Join join)
{
    if (!a.column)
        for (long i = 0; i < n; ++i)
            out[i] = join(joined[i], compare(a.scalar, b.column[i]));
    else if (!b.column)
        for (long i = 0; i < n; ++i)
            out[i] = join(joined[i], compare(a.column[i], b.scalar));
    else
        for (long i = 0; i < n; ++i)
            out[i] = join(joined[i], compare(a.column[i], b.column[i]));
}

// "x <operation> literal <comparison> literal" in one pass: the operation's result goes straight
// into the comparison instead of through a column.
template <typename Operation, typename Compare>
inline __attribute__((always_inline)) void CompareOperated(const double* x, double* out, long n,
                                                           Operation operation, Compare compare)
{
    for (long i = 0; i < n; ++i)
        out[i] = compare(operation(x[i]));
}

template <typename F>
inline __attribute__((always_inline)) void ApplyUnary(const ColumnValue& a, double* out, long n, F f)
{
    for (long i = 0; i < n; ++i)
        out[i] = f(a.column[i]);
}

} // namespace

TQ_VECTOR_CLONES
bool TParser::RunProgramColumns(const double* const* columns, long n, double* scratch,
                                double* out, std::uint8_t* failed) const
{
    std::fill(failed, failed + n, std::uint8_t(0));
    if (!m_program || m_program->code.empty()) {
        std::fill(out, out + n, 0.0);
        return false;
    }
    bool mayFail = false;   // a division or remainder ran
    const std::span<ColumnValue> stack = m_program->columnStack;
    int top = -1;
    const auto& code = m_program->code;
    // The rules' tables and the passes built from them are inlined, so that they are built with
    // this function for each processor.
    for (size_t pc = 0; pc < code.size(); ++pc) {
        const Program::Instr& in = code[pc];
        // A run "x y + z + ..." of data columns summed left to right is one pass over the bars,
        // with a literal divisor or factor that follows folded into the same pass.
        if (in.op == Program::PushValue && pc + 2 < code.size() &&
            code[pc + 1].op == Program::PushValue && code[pc + 2].op == Program::Plus) {
            const double* terms[kMaxSummedTerms];
            int count = 0;
            terms[count++] = columns[in.column];
            size_t next = pc + 1;
            while (count < kMaxSummedTerms && next + 1 < code.size() &&
                   code[next].op == Program::PushValue && code[next + 1].op == Program::Plus) {
                terms[count++] = columns[code[next].column];
                next += 2;
            }
            Program::Op post = Program::Plus;   // none
            double literal = 0.0;
            if (next + 1 < code.size() && code[next].op == Program::PushConstant &&
                ((code[next + 1].op == Program::Divide &&
                  !operator_rules::Divide::DivisorFails(code[next].constant)) ||
                 code[next + 1].op == Program::Multiply)) {
                post = code[next + 1].op;
                literal = code[next].constant;
                next += 2;
            }
            // The last operation writes the result straight into out.
            double* dst = next == code.size() ? out : scratch + long(top + 1) * n;
            if (post == Program::Divide)
                SumColumns(terms, count, dst, n,
                           [literal](double v) {
                    return ValueWithSafeLiteral<operator_rules::Divide>(v, literal);
                });
            else if (post == Program::Multiply)
                SumColumns(terms, count, dst, n, [literal](double v) {
                    return ValueWithSafeLiteral<operator_rules::Multiply>(v, literal);
                });
            else
                SumColumns(terms, count, dst, n, [](double v) { return v; });
            stack[++top] = {dst, 0.0};
            pc = next - 1;
            continue;
        }
        const auto literalOperation = [&](size_t at) {
            const Program::Op op = code[at].op;
            return op == Program::Plus || op == Program::Minus || op == Program::Multiply ||
                   (op == Program::Divide &&
                    !operator_rules::Divide::DivisorFails(code[at - 1].constant));   // cannot fail
        };
        // "x 2 * 5 >": the literal operation and the comparison with a literal in one pass.
        if (in.op == Program::PushConstant && top >= 0 && stack[top].column &&
            pc + 3 < code.size() && literalOperation(pc + 1) &&
            code[pc + 2].op == Program::PushConstant && code[pc + 3].op >= Program::Equal &&
            code[pc + 3].op <= Program::GreaterEqual) {
            const double* x = stack[top].column;
            double* dst = pc + 4 == code.size() ? out : scratch + long(top) * n;
            const double first = in.constant, second = code[pc + 2].constant;
            WithLiteralFoldRule(code[pc + 1].op, [&](auto operation) __attribute__((always_inline)) {
                using Operation = decltype(operation);
                WithComparisonRule(code[pc + 3].op, [&](auto compare) __attribute__((always_inline)) {
                    using Compare = decltype(compare);
                    CompareOperated(
                        x, dst, n, [first](double v) { return ValueWithSafeLiteral<Operation>(v, first); },
                        [second](double v) { return Compare::Value(v, second); });
                });
            });
            stack[top] = {dst, 0.0};
            pc += 3;
            continue;
        }
        switch (in.op) {
        case Program::PushConstant:
            stack[++top] = {nullptr, in.constant};
            continue;
        case Program::PushText:   // not reached: such programs run bar by bar
            stack[++top] = {nullptr, 0.0};
            continue;
        case Program::PushValue:
            stack[++top] = {columns[in.column], 0.0};
            continue;
        case Program::Negate:
        case Program::Not: {
            ColumnValue& v = stack[top];
            const bool negate = in.op == Program::Negate;
            if (!v.column) {
                v.scalar = negate ? operator_rules::Negate(v.scalar) : operator_rules::Not(v.scalar);
                continue;
            }
            double* dst = scratch + long(top) * n;
            if (negate)
                ApplyUnary(v, dst, n, [](double a) { return operator_rules::Negate(a); });
            else
                ApplyUnary(v, dst, n, [](double a) { return operator_rules::Not(a); });
            v = {dst, 0.0};
            continue;
        }
        default:
            break;
        }
        if (in.op >= Program::Equal && in.op <= Program::GreaterEqual && pc + 1 < code.size() &&
            (code[pc + 1].op == Program::And || code[pc + 1].op == Program::Or) && top >= 2 &&
            stack[top - 2].column && (stack[top - 1].column || stack[top].column)) {
            const ColumnValue a = stack[top - 1], b = stack[top];
            top -= 2;
            const double* joined = stack[top].column;
            double* dst = pc + 2 == code.size() ? out : scratch + long(top) * n;
            WithLogicRule(code[pc + 1].op, [&](auto join) __attribute__((always_inline)) {
                using Join = decltype(join);
                WithComparisonRule(in.op, [&](auto compare) __attribute__((always_inline)) {
                    using Compare = decltype(compare);
                    CompareAndJoin(
                        joined, a, b, dst, n,
                        [](double x, double y) { return Compare::Holds(x, y); },
                        [](double x, bool holds) { return Join::OfTruth(x, holds); });
                });
            });
            stack[top] = {dst, 0.0};
            ++pc;
            continue;
        }
        const ColumnValue right = stack[top--];
        ColumnValue& left = stack[top];
        const bool scalar = !left.column && !right.column;
        // Two scalars give a scalar: one element computed, failure applying to every bar.
        double scalarOut = 0.0;
        std::uint8_t scalarFailed = 0;
        ColumnValue a = left, b = right;
        double one = 0.0, two = 0.0;
        if (scalar) {
            one = left.scalar;
            two = right.scalar;
            a = {&one, 0.0};
            b = {&two, 0.0};
        }
        double* dst = scalar ? &scalarOut : pc + 1 == code.size() ? out : scratch + long(top) * n;
        std::uint8_t* fail = scalar ? &scalarFailed : failed;
        const long count = scalar ? 1 : n;
        WithBinaryRule(in.op, [&](auto rule) __attribute__((always_inline)) {
            using Rule = decltype(rule);
            if constexpr (!Rule::kMayFail) {
                ApplyBinary(a, b, dst, count, [](double x, double y) { return Rule::Value(x, y); });
            } else {
                if constexpr (std::is_same_v<Rule, operator_rules::Divide>) {
                    if (!b.column && !Rule::DivisorFails(b.scalar)) {   // a divisor that cannot fail
                        for (long i = 0; i < count; ++i)
                            dst[i] = ValueWithSafeLiteral<Rule>(a.column[i], b.scalar);
                        return;
                    }
                }
                mayFail = true;
                if constexpr (std::is_same_v<Rule, operator_rules::Divide>) {
                    // The failures only counted in the pass: no branch and no byte store in it,
                    // so it runs on several bars at once. The rare bars that failed are marked
                    // afterwards from the divisors (the result never takes the right operand's
                    // column).
                    long failures = 0;
                    ApplyBinary(a, b, dst, count, [&failures](double x, double y) {
                        failures += Rule::Fails(x, y);
                        return Rule::Value(x, y);
                    });
                    if (failures != 0) {
                        for (long i = 0; i < count; ++i)
                            fail[i] |= std::uint8_t(
                                Rule::DivisorFails(b.column ? b.column[i] : b.scalar));
                    }
                } else {
                    // Marked in the pass: the result may take the left operand's column.
                    ApplyBinary(a, b, dst, count, [fail](double x, double y, long i) {
                        fail[i] |= std::uint8_t(Rule::Fails(x, y));
                        return Rule::Value(x, y);
                    });
                }
            }
        });
        if (scalar) {
            left = {nullptr, scalarOut};
            if (scalarFailed)
                std::fill(failed, failed + n, std::uint8_t(1));
        } else {
            left = {dst, 0.0};
        }
    }
    if (top < 0) {
        std::fill(out, out + n, 0.0);
    } else if (!stack[top].column) {
        std::fill(out, out + n, stack[top].scalar);
    } else if (stack[top].column != out) {
        std::copy(stack[top].column, stack[top].column + n, out);
    }
    return mayFail && std::memchr(failed, 1, size_t(n)) != nullptr;
}

// --- evaluation ---------------------------------------------------------------------------------

namespace {

// valid[i] &= tokenOk[i]: restrict-qualified so the compiler may work on many bars at once.
void AndInto(std::uint8_t* __restrict valid, const std::uint8_t* __restrict tokenOk, long n)
{
    for (long i = 0; i < n; ++i)
        valid[i] &= tokenOk[i];
}

// A bar's time is the latest of its series' times (0 where a series has no record for it);
// times start at 0.
void RaiseTimes(std::uint32_t* __restrict times, const std::uint32_t* __restrict read, long n)
{
    for (long i = 0; i < n; ++i)
        times[i] = std::max(times[i], read[i]);
}

// A bar has a value where all its data were there and no division failed; elsewhere it is 0.
// Returns the bars that have one.
int MaskResults(double* __restrict values, std::uint8_t* __restrict ok,
                const std::uint8_t* __restrict valid, const std::uint8_t* __restrict failed, long n)
{
    int computed = 0;
    for (long i = 0; i < n; ++i) {
        const std::uint8_t has = valid[i];
        ok[i] = has;
        values[i] = (has & std::uint8_t(failed[i] ^ 1)) ? values[i] : 0.0;
        computed += has;
    }
    return computed;
}

} // namespace

namespace {

// Working memory of range evaluation, kept per thread and grown only: a call costs the bars it
// evaluates, not an allocation and a zero-fill of whole batches. Nothing in it is read before
// the same call wrote it.
template <typename T>
class GrowOnlyBuffer {
public:
    T* Get(size_t count)
    {
        if (count > m_size) {
            m_data.reset(new T[count]);   // default-initialised: no fill
            m_size = count;
        }
        return m_data.get();
    }

private:
    std::unique_ptr<T[]> m_data;
    size_t m_size = 0;
};

struct RangeScratch {
    GrowOnlyBuffer<double> seriesValues, constants, scratch;
    GrowOnlyBuffer<std::uint8_t> seriesOk, barOk, failed;
    GrowOnlyBuffer<std::uint32_t> readTimes;
    std::vector<TTokenBinding::RangeColumn> columns;
    std::vector<std::uint8_t> seriesGaps;
    std::vector<const double*> columnOf, tileColumns;
};

RangeScratch& ThreadRangeScratch()
{
    thread_local RangeScratch scratch;
    return scratch;
}

// Bars read per set and evaluated together: few enough that the batch's series stay in the
// near caches for the program, enough that a read's fixed costs (locks, look-ups) are small per
// bar.
constexpr long kRangeBatch = 512;
// Bars the program runs over at a time within a batch.
constexpr long kRangeTile = 256;
// The widest spread of offsets one read covers. Offsets farther apart read the series
// separately, so the memory a range takes follows the bars asked for and the formula's length,
// never the size of an offset (an offset past the data simply has no value).
constexpr long kMaxSharedSpan = 1024;

} // namespace

int TParser::EvaluateRange(int from, int to, double* values, std::uint8_t* ok,
                           std::uint32_t* barTimes)
{
    if (from > to)
        return 0;
    const long count = long(to) - long(from) + 1;
    // Every bar is written: by the batches below, or here when no bar can have a value.
    const auto none = [&] {
        std::fill(values, values + count, 0.0);
        std::fill(ok, ok + count, std::uint8_t(0));
        if (barTimes)
            std::fill(barTimes, barTimes + count, 0u);
        return 0;
    };
    if (IsDead() || m_tokens.empty())
        return none();

    const auto barByBar = [&](long start, long n) {
        int computed = 0;
        for (long i = start; i < start + n; ++i) {
            ok[i] = std::uint8_t(EvaluateOneBar(int(from + i), &values[i],
                                                barTimes ? &barTimes[i] : nullptr));
            computed += ok[i];
        }
        return computed;
    };
    if (!m_runsInColumns)
        return barByBar(0, count);

    for (TFormulaToken* t : m_dataTokens) {
        t->SetLive(0);
        if (t->m_source == kSrcBarSeries) {
            TTokenBinding* b = t->m_binding.get();
            if (!b || !b->HasData())
                return none();
            m_hasBarSeries = 1;
        } else if (!t->m_valueValid) {
            return none();
        }
    }

    if (!m_program->range)
        m_program->range = std::make_unique<Program::RangePlan>();
    Program::RangePlan& plan = *m_program->range;
    const size_t tokens = m_dataTokens.size();
    bool planned = plan.planned && plan.sources.size() == tokens;
    for (size_t k = 0; k < tokens && planned; ++k) {
        const TFormulaToken& t = *m_dataTokens[k];
        planned = plan.sources[k] ==
                  (t.m_source == kSrcBarSeries ? t.m_binding->RangeSource() : nullptr);
    }
    // Taken before the data are compared: a change while they are makes the next range look
    // again.
    const std::uint64_t generation = m_dataGeneration.load(std::memory_order_acquire);
    if (!planned || !plan.alikeKnown || plan.alikeGeneration != generation) {
        const bool regrouped = plan.FindAlike(m_dataTokens);
        if (!planned || regrouped)
            plan.Make(m_dataTokens);
        plan.alikeKnown = true;
        plan.alikeGeneration = generation;
    }

    RangeScratch& scratch = ThreadRangeScratch();
    const size_t seriesCount = plan.series.size();
    const long batch = std::min(kRangeBatch, count);
    // Room for a batch of bars and the widest read's extra records.
    const size_t stride = size_t(batch + plan.widest);
    double* seriesValues = scratch.seriesValues.Get(seriesCount * stride);
    std::uint8_t* seriesOk = scratch.seriesOk.Get(seriesCount * stride);
    std::uint32_t* readTimes = barTimes ? scratch.readTimes.Get(stride) : nullptr;
    double* constants = scratch.constants.Get(tokens * size_t(batch));
    double* columnScratch = scratch.scratch.Get(size_t(m_program->maxDepth + 1) * size_t(batch));
    std::uint8_t* barOk = scratch.barOk.Get(size_t(batch));
    std::uint8_t* failed = scratch.failed.Get(size_t(batch));
    scratch.columns.resize(seriesCount);
    scratch.columnOf.resize(tokens);
    scratch.tileColumns.resize(tokens);
    scratch.seriesGaps.resize(seriesCount);
    TTokenBinding::RangeColumn* columns = scratch.columns.data();
    for (size_t g = 0; g < seriesCount; ++g)
        columns[g] = {m_dataTokens[plan.series[g].reader]->m_binding.get(),
                      seriesValues + g * stride, seriesOk + g * stride};
    const double** columnOf = scratch.columnOf.data();
    std::uint8_t* seriesGaps = scratch.seriesGaps.data();
    int computed = 0;
    for (long start = 0; start < count; start += batch) {
        const long n = std::min(batch, count - start);
        const int barFrom = int(from + start), barTo = int(from + start + n - 1);
        if (barTimes)
            std::fill(barTimes + start, barTimes + start + n, 0u);
        bool readAll = true;
        for (size_t r = 0; r < plan.reads.size() && readAll; ++r) {
            const Program::RangeRead& read = plan.reads[r];
            const TTokenBinding::RangeColumn* own = columns + read.firstSeries;
            readAll = m_dataTokens[read.reader]->m_binding->ReadRanges(
                barFrom, barTo + read.span, read.minOffset, own, read.seriesCount, readTimes);
            if (readTimes)
                RaiseTimes(barTimes + start, readTimes, n);
        }
        if (!readAll) {
            computed += barByBar(start, n);
            continue;
        }
        // One look per series for a missing record: a series without gaps (the usual case)
        // leaves every bar valid, and only a series with gaps is combined token by token.
        bool gaps = false;
        for (size_t g = 0; g < seriesCount; ++g) {
            const int span = plan.reads[plan.series[g].read].span;
            seriesGaps[g] = std::memchr(columns[g].ok, 0, size_t(n + span)) != nullptr;
            gaps |= seriesGaps[g] != 0;
        }
        // A token read from data that read like its own has no value before its own oldest
        // record, though the data read may hold more.
        for (size_t k = 0; k < tokens && plan.anyOldest && !gaps; ++k)
            gaps = plan.oldestBar[k] > barFrom;
        if (gaps)
            std::memset(barOk, 1, size_t(n));
        for (size_t k = 0; k < tokens; ++k) {
            TFormulaToken& t = *m_dataTokens[k];
            if (t.m_source != kSrcBarSeries) {
                double* column = constants + k * size_t(batch);
                std::fill(column, column + n, t.m_value);
                columnOf[k] = column;
                continue;
            }
            const size_t g = plan.seriesOf[k];
            const size_t shift = size_t(t.m_barOffset - plan.reads[plan.series[g].read].minOffset);
            columnOf[k] = columns[g].values + shift;
            if (seriesGaps[g])
                AndInto(barOk, columns[g].ok + shift, n);
            if (plan.anyOldest && plan.oldestBar[k] > barFrom)
                std::memset(barOk, 0, size_t(std::min<long>(n, long(plan.oldestBar[k]) - barFrom)));
        }
        bool anyFailed = false;
        {
            // The program runs over tiles of the batch small enough that its intermediate
            // columns stay in the first-level cache between operations.
            std::lock_guard lock(m_lock);
            const double** tileColumns = scratch.tileColumns.data();
            for (long tile = 0; tile < n; tile += kRangeTile) {
                const long m = std::min(kRangeTile, n - tile);
                for (size_t k = 0; k < tokens; ++k)
                    tileColumns[k] = columnOf[k] + tile;
                anyFailed |= RunProgramColumns(tileColumns, m, columnScratch,
                                               values + start + tile, failed + tile);
            }
        }
        std::uint8_t* o = ok + start;
        if (!gaps && !anyFailed) {
            std::memset(o, 1, size_t(n));
            computed += int(n);
            continue;
        }
        if (!gaps)
            std::memset(barOk, 1, size_t(n));
        computed += MaskResults(values + start, o, barOk, failed, n);
    }
    for (TFormulaToken* t : m_dataTokens)
        t->m_barIndex = to;
    return computed;
}

bool TParser::Program::RangePlan::FindAlike(std::span<TFormulaToken* const> dataTokens)
{
    const size_t tokens = dataTokens.size();
    // Each source once: the first token reading it, its group of sources that read alike, and
    // the records it holds (known where its group has two sources or more).
    std::vector<AlikeSource>& found = m_alike.sources;
    std::vector<size_t>& groupFirst = m_alike.groupFirst;   // per group: its first source
    std::vector<size_t>& sourceOfToken = m_alike.sourceOfToken;
    found.clear();
    groupFirst.clear();
    sourceOfToken.assign(tokens, size_t(-1));
    for (size_t k = 0; k < tokens; ++k) {
        const TFormulaToken& t = *dataTokens[k];
        const void* source = t.m_source == kSrcBarSeries ? t.m_binding->RangeSource() : nullptr;
        if (!source)
            continue;
        size_t s = 0;
        while (s < found.size() && found[s].source != source)
            ++s;
        if (s == found.size()) {
            size_t group = 0;
            long heldFirst = -1, held = -1;
            while (group < groupFirst.size()) {
                AlikeSource& first = found[groupFirst[group]];
                if (dataTokens[first.token]->m_binding->ReadsLike(*t.m_binding, &heldFirst, &held)) {
                    first.held = heldFirst;
                    break;
                }
                ++group;
            }
            if (group == groupFirst.size())
                groupFirst.push_back(s);
            found.push_back({source, k, group, held});
        }
        sourceOfToken[k] = s;
    }
    // A group of two sources or more is read from the one that holds the most records.
    std::vector<size_t>& reader = m_alike.reader;
    reader.assign(groupFirst.size(), size_t(-1));
    for (size_t s = 0; s < found.size(); ++s) {
        const size_t group = found[s].group;
        if (groupFirst[group] == s)
            continue;
        size_t& r = reader[group];
        if (r == size_t(-1))
            r = groupFirst[group];
        if (found[s].held > found[r].held)
            r = s;
    }
    std::vector<size_t>& served = m_alike.served;
    served.assign(tokens, size_t(-1));
    oldestBar.assign(tokens, std::numeric_limits<int>::min());
    anyOldest = false;
    for (size_t k = 0; k < tokens; ++k) {
        const size_t s = sourceOfToken[k];
        if (s == size_t(-1))
            continue;
        const size_t group = found[s].group;
        if (reader[group] == size_t(-1)) {
            served[k] = found[s].token;
            continue;
        }
        served[k] = found[reader[group]].token;
        // Bar b reads the record b + offset from the newest; the source holds `held` records.
        const long long bar = 1LL - found[s].held - dataTokens[k]->m_barOffset;
        oldestBar[k] = int(std::clamp<long long>(bar, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max()));
        anyOldest = true;
    }
    if (served == servedBy)
        return false;
    servedBy.swap(served);
    return true;
}

void TParser::Program::RangePlan::Make(std::span<TFormulaToken* const> dataTokens)
{
    const size_t tokens = dataTokens.size();
    sources.assign(tokens, nullptr);
    seriesOf.assign(tokens, size_t(-1));
    // Series (tokens reading one field of one set at different offsets share one) and, per data
    // source, the reads that take all its series together over one span of records.
    std::vector<RangeSeries> found;
    std::vector<RangeRead> made;
    const auto fits = [](const RangeRead& r, int offset) {
        const long low = std::min<long>(r.minOffset, offset);
        const long high = std::max<long>(long(r.minOffset) + r.span, offset);
        return high - low <= kMaxSharedSpan;
    };
    for (size_t k = 0; k < tokens; ++k) {
        const TFormulaToken& t = *dataTokens[k];
        if (t.m_source != kSrcBarSeries)
            continue;
        sources[k] = t.m_binding->RangeSource();
        // The data read for the token: its own, or data that read alike.
        const size_t reader = k < servedBy.size() && servedBy[k] != size_t(-1) ? servedBy[k] : k;
        const void* source = dataTokens[reader]->m_binding->RangeSource();
        size_t g = 0;
        while (g < found.size() &&
               !(made[found[g].read].source == source && fits(made[found[g].read], t.m_barOffset) &&
                 dataTokens[found[g].reader]->m_binding->SharesRangeWith(*t.m_binding)))
            ++g;
        if (g == found.size()) {
            size_t r = 0;
            while (r < made.size() &&
                   !(source && made[r].source == source && fits(made[r], t.m_barOffset)))
                ++r;
            if (r == made.size())
                made.push_back({source, t.m_barOffset, 0, 0, 0, reader});
            found.push_back({k, r});
        }
        seriesOf[k] = g;
        RangeRead& read = made[found[g].read];
        const int low = std::min(read.minOffset, t.m_barOffset);
        read.span = std::max(read.minOffset + read.span, t.m_barOffset) - low;
        read.minOffset = low;
    }
    // Each read's series side by side, so that one call reads them.
    std::vector<size_t> place(found.size());
    series.clear();
    widest = 0;
    for (size_t r = 0; r < made.size(); ++r) {
        made[r].firstSeries = series.size();
        for (size_t g = 0; g < found.size(); ++g) {
            if (found[g].read == r) {
                place[g] = series.size();
                series.push_back(found[g]);
            }
        }
        made[r].seriesCount = series.size() - made[r].firstSeries;
        widest = std::max(widest, made[r].span);
    }
    for (size_t& g : seriesOf)
        if (g != size_t(-1))
            g = place[g];
    reads = std::move(made);
    planned = true;
}

bool TParser::RunsInColumns() const
{
    // Column by column only where every data token is a numeric bar series or a value that
    // does not depend on the bar; anything else goes bar by bar.
    if (!m_program || m_program->tooDeep || m_program->hasText)
        return false;
    for (const TFormulaToken* t : m_dataTokens) {
        if (t->m_valueType == kValueText ||
            (t->m_source != kSrcBarSeries && t->m_source != kSrcNone))
            return false;
    }
    return true;
}

int TParser::Evaluate(int barIndex, double* value, std::uint32_t* barTime)
{
    // A formula over bar series answers from a block of bars evaluated together and kept until
    // its series change: one read of each series per block instead of a locked read of every
    // token for every bar.
    if (barIndex <= 0 && !m_fillingBlock && m_runsInColumns && !IsDead()) {
        if (!m_barBlock)
            m_barBlock = std::make_unique<BarBlock>();
        BarBlock& block = *m_barBlock;
        const std::uint64_t generation = m_dataGeneration.load(std::memory_order_acquire);
        if (barIndex < block.from || barIndex > block.to || block.generation != generation ||
            (barTime && !block.hasTimes)) {
            // Aligned blocks: a walk over the bars in either direction fills each block once.
            const int to = -((-barIndex) / kBarBlock) * kBarBlock;
            const int from = to - (kBarBlock - 1);
            m_fillingBlock = true;
            EvaluateRange(from, to, block.values, block.ok, barTime ? block.times : nullptr);
            m_fillingBlock = false;
            block.from = from;
            block.to = to;
            block.hasTimes = barTime != nullptr;
            block.generation = generation;
        }
        const int i = barIndex - block.from;
        if (value)
            *value = block.values[i];
        if (barTime)
            *barTime = block.times[i];
        return block.ok[i];
    }
    return EvaluateOneBar(barIndex, value, barTime);
}

void TParser::NoteDataChanged()
{
    m_dataGeneration.fetch_add(1, std::memory_order_acq_rel);
}

int TParser::EvaluateOneBar(int barIndex, double* value, std::uint32_t* barTime)
{
    if (IsDead())
        return 0;
    if (value)
        *value = 0.0;
    if (barTime)
        *barTime = 0;
    if (m_tokens.empty())
        return 0;

    // Data first, without the engine lock (the bindings take their sets' read locks).
    for (TFormulaToken* tp : m_dataTokens) {
        TFormulaToken& t = *tp;
        t.SetLive(0);
        t.m_barIndex = barIndex;
        if (t.m_source == kSrcQuoteField || t.m_source == kSrcBarSeries ||
            t.m_source == kSrcProvider) {
            TTokenBinding* b = t.m_binding.get();
            if (!b || !b->HasData())
                return 0;
            if (t.m_source == kSrcBarSeries)
                m_hasBarSeries = 1;
            const int ok = b->Update(t, barTime);
            if (!ok && t.m_source != kSrcQuoteField)
                return 0;
        }
        if (!t.m_valueValid)   // what IsValueValid() answers for these kinds
            return 0;
    }

    std::lock_guard lock(m_lock);
    if (m_tokens.size() == 1) {
        if (value)
            *value = m_tokens.front()->m_value;
        return 1;
    }
    double result = 0.0;
    if (!RunProgram<false>(&result))
        result = 0.0;
    if (operator_rules::IsMissing(result))
        return 0;
    if (value)
        *value = result;
    return 1;
}

void TParser::Recompute()
{
    if (IsDead())
        return;
    std::lock_guard lock(m_lock);
    if (IsDead())
        return;
    TFormulaToken* const sole = m_soleToken;
    double result = 0.0;
    if (sole) {
        if (!m_computed.load(std::memory_order_relaxed) && !sole->IsValueValid())
            return;
        result = sole->m_value;
    } else {
        if (m_tokens.empty())
            return;
        if (!m_computed.load(std::memory_order_relaxed)) {
            for (const auto& t : m_tokens)
                if (!t->IsValueValid())
                    return;
        }
        if (!RunProgram<true>(&result))
            result = 0.0;
    }
    m_value.store(result, std::memory_order_relaxed);
    m_computed.store(1, std::memory_order_release);
    MarkChanged();
    m_recomputed.store(1, std::memory_order_relaxed);
    if (sole) {
        const TFormulaToken& token = *sole;
        if (token.m_textOnDemand) {
            // The text of this value is formatted when someone reads it.
            m_textPending = true;
            ++m_textGeneration;
        } else {
            // Only the text's own bytes: strncpy would pad the rest of the buffer on every update.
            CopyText(m_valueText, token.m_valueText, sizeof m_valueText);
            m_textPending = false;
        }
        m_textResult.store(1, std::memory_order_release);
    }
}

std::string TParser::GetValueText() const
{
    char text[kValueTextBytes];
    const std::size_t length = GetValueText(text);
    return std::string(text, length);
}

std::size_t TParser::GetValueText(char (&text)[kValueTextBytes]) const
{
    text[0] = '\0';
    if (IsDead())
        return 0;
    std::unique_lock lock(m_lock);
    if (!m_textPending)
        return CopyText(text, m_valueText, sizeof text);
    const double value = m_value.load(std::memory_order_relaxed);
    const std::uint32_t generation = m_textGeneration;
    TTokenBinding* binding = m_textBinding.load(std::memory_order_relaxed);
    // The binding takes the set's lock, which comes before this one.
    lock.unlock();
    if (!binding || !binding->FormatValueText(value, text)) {
        lock.lock();
        return CopyText(text, m_valueText, sizeof text);
    }
    text[sizeof text - 1] = '\0';
    lock.lock();
    if (generation != m_textGeneration)
        return strnlen(text, sizeof text);
    // Nothing recomputed meanwhile: the text is this value's until the next change.
    m_textPending = false;
    return CopyText(m_valueText, text, sizeof m_valueText);
}

int TParser::IsRequestPending(int live)
{
    if (IsDead())
        return 0;
    for (auto& t : m_tokens) {
        t->SetLive(live);
        if (t->m_source != kSrcProvider && t->m_source != kSrcBarSeries)
            continue;
        if (TTokenBinding* b = t->m_binding.get(); b && b->HasData() && b->IsRequestPending())
            return 1;
    }
    return 0;
}

void TParser::LoadMoreBars(int from, int to)
{
    if (IsDead())
        return;
    for (auto& t : m_tokens) {
        t->SetLive(0);
        if (t->m_source != kSrcProvider && t->m_source != kSrcBarSeries)
            continue;
        TTokenBinding* b = t->m_binding.get();
        if (!b || !b->HasData() || !b->LoadMoreBars(from, to))
            return;
    }
}

bool TParser::IsSymbolUnknown() const
{
    // The token list changes only on the owning thread; the bindings answer from an atomic.
    for (const auto& token : m_tokens)
        if (token->m_binding && token->m_binding->IsSymbolUnknown())
            return true;
    return false;
}

std::string TParser::GetSymbolValue()
{
    if (IsDead())
        return {};
    TTokenBinding* binding = nullptr;
    {
        // Copy what is needed under the engine lock; the set is read after leaving it.
        std::lock_guard lock(m_lock);
        if (m_tokens.size() == 1 && m_tokens.front()->m_kind == kFnSymbol)
            binding = m_tokens.front()->m_binding.get();
    }
    if (!binding || !binding->HasData())
        return {};
    return binding->QualifiedSymbol();
}

bool TParser::IsProviderFunction() const
{
    if (!m_soleToken || m_soleToken->m_source != kSrcProvider)
        return false;
    // Before the token is bound its arguments are tokens; binding joins them into the text the
    // provider is handed.
    return !m_soleToken->m_args.empty() || !m_soleToken->RareFields().m_argumentText.empty();
}
