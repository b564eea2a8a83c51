#pragma once
// TParser: the formula engine. A formula text bound to a default symbol and interval, compiled
// once into a flat token list, checked, bound to its market data and evaluated on demand:
//   - pull: chart studies call Evaluate(barIndex) for one bar at a time;
//   - push: quote-style formulas are recomputed by their tokens' data updates (Recompute), and
//     the owner polls IsChanged(), reads GetValue() / GetValueText() and calls ClearChanged().
//
// Parse(bind, passive, immediate, attachOption): formula dialogs check with (0,0,0,0); quote
// grids, simple alerts and the automation object use (1,0,0,0); chart studies (1,1,1,0).
// Errors are collected as lines ("ERROR: %s", "ERROR: %s for %s"); a non-empty error list means
// the formula failed.
//
// Lock order: a data set's read lock first, this parser's lock second. The parser never calls
// into market data (token bindings) while holding its own lock: Evaluate, IsRequestPending,
// LoadMoreBars and GetSymbolValue walk the token list without the lock (the list changes only in
// Parse and the destructor, on the owning thread) and take the lock only for the arithmetic and
// the result fields; the destructor detaches its tokens under the lock and unsubscribes them
// after leaving it. Recompute (called from inside data updates, set lock held) takes the lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formula/formula_blocks.h"
#include "formula/formula_token.h"
#include "formula/operator_rules.h"
#include "formula/word_lock.h"

class TParser;

// A formula's tokens, in the formulas' blocks (formula_blocks.h).
using TTokenList = std::vector<std::unique_ptr<TFormulaToken>,
                               TFormulaBlockAllocator<std::unique_ptr<TFormulaToken>>>;

// The formulas whose changed flag went up since their owner last took them. An owner of many
// formulas (a quote sheet) takes this list instead of asking every formula IsChanged(); its
// cost follows what changed, not how many formulas it holds. For each formula taken the owner
// calls ClearChanged() before reading the value, so a change that comes after the read puts the
// formula on the list again. Thread-safe; a formula is on the list at most once.
class TChangedFormulas {
public:
    // Moves the formulas now on the list into out (out's old contents are dropped).
    void Take(std::vector<TParser*>& out);
    // Formulas are added by TParser only.
    void Add(TParser* parser);
    // Drops a formula that goes away (its destructor).
    void Remove(TParser* parser);

private:
    // Taken on every change a pushed update makes: a word lock takes it without a call.
    TWordLock m_lock;
    // A formula that leaves empties its place (found through its slot): removing costs no walk
    // of the list. Take skips the empty places.
    std::vector<TParser*> m_items;
};

// Whole cache lines (the formulas' blocks of such sizes start on a line): the fields a pushed
// update reaches then share the object's first line instead of straddling two.
class alignas(64) TParser {
    // What a pushed update reads and writes (Recompute, MarkChanged, the changed list) comes
    // first, in the object's first two cache lines: a sheet's formulas are far more than a cache
    // holds, and each further line an update reaches is a further wait for memory.
    std::atomic<int> m_dead{0};
    std::atomic<int> m_computed{0};
    std::atomic<int> m_changed{1};
    std::atomic<int> m_recomputed{0};
    std::atomic<int> m_textResult{0};
    // The text of m_value. While m_textPending, the one token's binding (m_textBinding, kept
    // from Parse so that a read goes straight to it) formats it on demand and GetValueText fills
    // it in; m_textGeneration counts the recomputes that left it pending. All under m_lock.
    std::uint32_t m_textGeneration = 0;
    friend class TChangedFormulas;
    std::uint32_t m_changedSlot = kNotListed;   // place on m_changedList (its lock held)
    static constexpr std::uint32_t kNotListed = std::uint32_t(-1);
    mutable bool m_textPending = false;
    // Small fields of other paths fill the gaps.
    bool m_fillingBlock = false;
    bool m_runsInColumns = false;   // RunsInColumns(), as it was when Parse ended
    bool m_givesText = false;       // GivesText(), settled by Parse
    std::atomic<double> m_value{0.0};
    std::atomic<TChangedFormulas*> m_changedList{nullptr};
    // The token of a formula of one token (m_tokens' only one, else null), so that its
    // recompute reads no further memory than the token (under m_lock).
    TFormulaToken* m_soleToken = nullptr;
    // The engine lock: see the lock order above; never re-entered. A lock of one word, so that
    // a pushed update of a formula of one token writes this one cache line of it.
    mutable TWordLock m_lock;
    std::uint8_t m_scanned = 0;
    std::uint8_t m_parsed = 0;
    std::uint8_t m_resultType = kResultNone;
    // Set by pull evaluation (owning thread).
    std::uint8_t m_hasBarSeries = 0;

public:
    // Two words the owners keep for themselves (quote grid cell, study value), on the next
    // line: an owner reads them for each formula that changed.
    std::intptr_t m_ownerWord1 = 0;
    std::intptr_t m_ownerWord2 = 0;

private:
    int m_flags = 0;
    std::atomic<int> m_waiting{0};

public:
    // Bytes from the start of the formula that a pushed update and the owner's look at the
    // change reach: the fields above for a formula of one token; the program's run reads
    // further. Settled once the formula is parsed (its tokens bind after that).
    std::uint32_t UpdatedBytes() const
    {
        if (!m_soleToken)
            return std::uint32_t(sizeof(TParser));
        return std::uint32_t(reinterpret_cast<const char*>(&m_ownerWord2 + 1) -
                             reinterpret_cast<const char*>(this));
    }

    // A formula's text: at most 63 characters and the terminating zero.
    static constexpr std::size_t kValueTextBytes = 64;

private:
    // On the owners' line: an owner taking a change reads it there. A text is rarely longer
    // than the rest of that line holds.
    // Atomic for the changed list, which only asks for its memory (TChangedFormulas::Take).
    std::atomic<TTokenBinding*> m_textBinding{nullptr};
    mutable char m_valueText[kValueTextBytes] = {};

public:
    // Result types.
    enum { kResultNone = 0, kResultCondition = 1, kResultNumber = 2 };

    TParser(std::string symbol, std::string interval, std::string expression, int flags);
    ~TParser();
    // A sheet makes formulas by the hundred thousand: see formula_blocks.h.
    static void* operator new(std::size_t n) { return TFormulaBlocks::Allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { TFormulaBlocks::Free(p, n); }
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept
    {
        return TFormulaBlocks::TryAllocate(n);
    }
    static void operator delete(void* p, const std::nothrow_t&) noexcept
    {
        TFormulaBlocks::Free(p, sizeof(TParser));
    }
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    void Parse(int bind, int passive, int immediate, int attachOption);
    // Pull: 1 when a value was computed for the bar index (0 = newest bar, -1 the one before).
    int Evaluate(int barIndex, double* value, std::uint32_t* barTime = nullptr);
    // Pull over a range of bars (from <= to <= 0): values[i] and ok[i] of bar from + i, the
    // values Evaluate gives one bar at a time; barTimes (may be null) as Evaluate's barTime.
    // Bar series are read a block of bars at a time and the program runs over whole columns;
    // formulas that read other data or texts are evaluated bar by bar. Returns the number of
    // bars with a value.
    int EvaluateRange(int from, int to, double* values, std::uint8_t* ok,
                      std::uint32_t* barTimes = nullptr);
    // The data of a bar series this formula reads changed (a new or changed bar, a series
    // attached or dropped): values kept from an earlier evaluation are stale. Any thread.
    void NoteDataChanged();
    // Push: recompute from the tokens' current values.
    void Recompute();
    int IsRequestPending(int live);
    void LoadMoreBars(int from, int to);

    // The text of a one-token formula's value. Its token may format it only now, under its data
    // set's lock: call it without holding a set's lock or this parser's.
    std::string GetValueText() const;
    // The same into text (terminated), making no string: an owner showing every change of a
    // sheet formats into a buffer of its own. Returns the text's length.
    std::size_t GetValueText(char (&text)[kValueTextBytes]) const;
    std::string GetSymbolValue();
    // True when the feed has answered that it does not know a symbol this formula reads, so
    // its value will not come. Owning thread.
    bool IsSymbolUnknown() const;
    void ClearChanged() { m_changed.store(0, std::memory_order_relaxed); }
    // Takes the changed flag and reads the value in one step: the flag is cleared before the
    // value is read, so an update that lands in between sets the flag again for the next reader
    // instead of being lost. *valid is 0 while no value exists. Returns the flag as it was.
    int TakeChanged(double* value, int* valid)
    {
        const int changed = m_changed.exchange(0, std::memory_order_acq_rel);
        double v = 0.0;
        const int ok = ReadValue(&v) ? 1 : 0;
        if (value)
            *value = v;
        if (valid)
            *valid = ok;
        return changed;
    }
    // The value of a formula that has none: a field it reads is missing (operator_rules.h).
    static constexpr double kNoValue = operator_rules::kMissing;
    // Whether the formula holds a value, computed and a number (not missing, no NaN or
    // infinity), reading the value once: *value (may be null) is it, else 0. The one test of
    // every owner that shows, totals, compares or scans a formula's value.
    bool ReadValue(double* value) const
    {
        const double v = m_value.load(std::memory_order_acquire);
        const bool ok = IsComputed() && operator_rules::IsNumber(v);
        if (value)
            *value = ok ? v : 0.0;
        return ok;
    }
    bool HasValue() const { return ReadValue(nullptr); }

private:
    // Ask for the memory a read of the value's text reaches beyond the first line: the line
    // of the text and its binding, then the binding itself. They only ask: a binding being
    // destroyed meanwhile is never read.
    void PrefetchTextLine() const
    {
        __builtin_prefetch(reinterpret_cast<const char*>(&m_textBinding));
    }
    void PrefetchTextBinding() const
    {
        const auto* binding =
            reinterpret_cast<const char*>(m_textBinding.load(std::memory_order_relaxed));
        if (binding) {
            __builtin_prefetch(binding);
            __builtin_prefetch(binding + 64);
        }
    }

public:
    // The list this formula puts itself on when its changed flag goes up (null: none). Set by
    // the owner on its own thread, before the formula is bound.
    void SetChangedList(TChangedFormulas* list);
    std::string GetErrorString(int index) const;

    // Public reads.
    int GetErrorCount() const { return m_rare ? int(m_rare->m_errors.size()) : 0; }
    const std::vector<std::string>& GetErrors() const;
    int IsChanged() const { return m_changed.load(std::memory_order_relaxed); }
    double GetValue() const { return m_value.load(std::memory_order_relaxed); }
    int IsComputed() const { return m_computed.load(std::memory_order_acquire); }
    int GetResultType() const { return m_resultType; }
    const std::string& GetDefaultSymbol() const { return m_symbol; }
    const std::string& GetDefaultInterval() const { return m_interval.Text(); }
    const std::string& GetExpression() const { return m_expression; }
    int GetFlags() const { return m_flags; }
    int IsParsed() const { return m_parsed; }
    // Whether the value text is filled: every formula of one token keeps the text of its
    // token's value (a number's as the field writes it, or a text), to be shown as it is.
    int HasValueText() const { return m_textResult.load(std::memory_order_acquire); }
    // Whether the result is a text (a title, a quoted text) rather than a number: a formula of
    // one token whose field is a text field. A formula of more tokens always yields a number.
    // The one answer for whoever treats a text and a number differently (totals, sorting,
    // sizing a column to its texts); HasValueText says only that a text can be shown.
    bool GivesText() const { return m_givesText; }
    // Whether the formula is one function of a data-field provider (a field taking arguments,
    // such as a cell reference): the provider's text operation is given no arguments, so such a
    // field has no text of its own and its number is what there is to show. A field without
    // arguments that answers an empty text means nothing to show (an unranked hot-list row).
    bool IsProviderFunction() const;
    // Whether an empty value text only means that the text is not written yet: this formula's
    // text is written from its number when it is read (a feed's price), and may not be had at
    // that moment. Otherwise an empty text is the field's own answer, nothing to show, never a
    // number to be written for it; only a data-field provider's number may come without a text
    // of its own (IsProviderFunction).
    bool TextFollowsValue() const { return m_textBinding.load(std::memory_order_relaxed) != nullptr; }
    int HasBarSeries() const { return m_hasBarSeries; }
    int IsWaiting() const { return m_waiting.load(std::memory_order_relaxed); }
    int WasRecomputed() const { return m_recomputed.load(std::memory_order_relaxed); }
    int GetTokenCount() const { return int(m_tokens.size()); }
    const TFormulaToken* GetToken(int i) const { return m_tokens[size_t(i)].get(); }

    // Study settings, written by the owning study before Parse: with the switch set (or an
    // interval argument written "*") every interval argument becomes the study interval, with
    // ":255" appended when that switch is set.
    void SetStudyInterval(int useStudyInterval, std::string interval, int append255);
    int UsesStudyInterval() const { return m_rare ? m_rare->m_useStudyInterval : 0; }
    const std::string& GetStudyInterval() const;
    int AppendsAllSessions() const { return m_rare ? m_rare->m_append255 : 0; }

    // What the owner lends the column providers its fields reach (a quote grid's row record);
    // copied into each provider cell of the formula when it is bound. Set before Parse.
    void* m_context = nullptr;

    // --- used by tokens and the scanner ---
    // Appends "ERROR: <text of code>" or "ERROR: <text of code> for <text>" unless the same line
    // is already there.
    void AddError(int code, std::string_view text = {});
    void MarkChanged()
    {
        // Only the change from 0 to 1 reaches the list; further updates only test the flag.
        if (m_changed.load(std::memory_order_relaxed) == 0 && m_changed.exchange(1) == 0)
            if (TChangedFormulas* list = m_changedList.load(std::memory_order_acquire))
                list->Add(this);
    }
    void SetWaiting() { m_waiting.store(1, std::memory_order_relaxed); }
    bool IsDead() const { return m_dead.load(std::memory_order_acquire) != 0; }

    // The text of an error code ("No error" .. "Invalid parameter for Reference field"); empty
    // for an unknown code.
    static const char* ErrorText(int code);
    // A bar offset written as a literal that is no whole number ("Close(D,-1.5)").
    static constexpr int kErrorBarOffsetNotWhole = 46;
    // Nesting deeper than this is refused ("Stack overflow") so that no formula text can exhaust
    // the evaluator's stack.
    static constexpr int kMaxNesting = 200;

private:
    struct Program;   // the compiled evaluation order

    // pattern: the function's argument codes (its catalogue entry's), looked up once for both.
    int CheckArguments(size_t p, const std::string& pattern, bool* badLetter);
    void BindArguments(size_t p, const std::string& pattern);
    void CheckSequence();
    void Compile();
    // Runs the compiled program over the tokens' current values; false on a failed division or
    // remainder (value 0). kNumbersOnly (a pushed recompute): an operand or result that is no
    // number is missing, as the mark is; otherwise (a chart's bar) only the mark is, and NaNs
    // and infinities flow as values. Caller holds m_lock.
    template <bool kNumbersOnly>
    bool RunProgram(double* result) const;
    // The program over n bars at once: columns[k] holds data token k's values (m_dataTokens
    // order); results to out, failed[i] set where a division or remainder failed. Caller holds
    // m_lock; scratch holds (maxDepth + 1) * n doubles. True when some bar's operation failed.
    bool RunProgramColumns(const double* const* columns, long n, double* scratch, double* out,
                           std::uint8_t* failed) const;
    // True when every data token is a numeric bar series or a value that does not depend on
    // the bar: the program then runs over whole columns.
    bool RunsInColumns() const;
    // Evaluate for one bar, token by token.
    int EvaluateOneBar(int barIndex, double* value, std::uint32_t* barTime);
    static bool CompareValues(int op, const struct TParserStackValue& left,
                              const struct TParserStackValue& right);

    TTokenList m_tokens;
    std::string m_symbol;
    // What few formulas hold: error lines (a formula that failed) and a study's interval
    // settings. A sheet keeps many formulas that have neither, so they take no room there.
    struct Rare {
        std::vector<std::string> m_errors;
        std::unordered_set<std::string> m_errorLines;   // m_errors, for a look-up by text
        int m_useStudyInterval = 0;
        std::string m_studyInterval;
        int m_append255 = 0;
    };
    std::unique_ptr<Rare> m_rare;
    Rare& MakeRare();
    bool HasErrors() const { return m_rare && !m_rare->m_errors.empty(); }
    // Intervals are few ("D", "15", ...); the formulas of a sheet share one copy.
    TInternedText m_interval;
    std::string m_expression;
    std::unique_ptr<Program> m_program;
    // Identifier and function tokens (pull walk), kept in the program's block.
    std::span<TFormulaToken*> m_dataTokens;
    // Bars of the last per-bar evaluation, valid while m_dataGeneration is unchanged.
    struct BarBlock;
    std::unique_ptr<BarBlock> m_barBlock;
    std::atomic<std::uint64_t> m_dataGeneration{0};
};
