#pragma once
// The bindings of formula tokens to market data: each one is the token's subscriber at the
// data-set manager (pushed updates) and the token's reader for Evaluate (pulled updates).
//
// Locks. Pushed updates arrive on the library's threads holding the set's read lock. A token's
// value fields are written, and its formula recomputed, under the formula's data lock
// (FormulaDataLock), so that two updates of tokens of one formula (one on the library's thread,
// one attaching on the main thread) never interleave. A quote token that is its formula's only
// one is updated under its set's read lock alone: a token is on one set at a time, so that lock
// already orders every write of it. Order: set read lock, formula data lock,
// the engine's own lock (taken inside Recompute). An update never takes a second set's lock and
// never enters the data-set manager's locks: anything it must subscribe goes through
// CDataSetManager::SubscribeDeferred.

#include "formula/formula_blocks.h"
#include "formula/formula_token.h"
#include "marketdata/data_set_subscriber.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CDataSetManager;
class CFormulaMarketData;
class CGreekTokenBinding;
class IServerDataProvider;

// The lock that orders value writes and recomputes of one formula's tokens.
std::recursive_mutex& FormulaDataLock(const TParser* parser);

// True while this thread runs inside a pushed update (nested subscriptions must be deferred).
bool InsideMarketDataUpdate();

// Whole cache lines: a pushed update reads the binding's first two, and a binding that started
// mid-line would reach a third.
class alignas(64) CTokenBinding : public TTokenBinding, public CDataSetSubscriber {
public:
    CTokenBinding(TFormulaToken& token, CDataSetManager& manager);
    // One binding per token of every formula: see formula/formula_blocks.h.
    static void* operator new(std::size_t n) { return TFormulaBlocks::Allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { TFormulaBlocks::Free(p, n); }
    // Unsubscribes (when the derived class has not already): once this returns no update
    // reaches the token.
    ~CTokenBinding() override;

    // --- CDataSetSubscriber ---
    int GetSourceKind() const override { return m_token.m_source; }
    bool IsDisabled() const override { return m_token.Owner() == nullptr; }
    bool IsLive() const override { return m_token.m_live.load(std::memory_order_relaxed) != 0; }
    void MarkOwnerChanged() override { m_token.MarkOwnerChanged(); }
    Footprint GetUpdateFootprint() const override;

    // --- TTokenBinding ---
    bool HasData() const override;
    void LivenessChanged() override;
    std::string QualifiedSymbol() override;

    TFormulaToken& Token() const { return m_token; }
    // Subscribes under key (deferred when inside a pushed update).
    void Subscribe(const std::string& key, bool immediate, bool attachOwn);

protected:
    // Takes the binding off the data-set manager. Every final class calls it first thing in its
    // destructor: the library's threads call the binding's virtual operations until it is off
    // its subscriber list, so it must go while the whole object still stands.
    void Release();

    // What a pushed quote update reads of its binding besides the token (CQuoteTokenBinding's;
    // written under the set's lock): four bytes that fit after the subscriber's fields, so that
    // they share the binding's first cache line with the vtable pointers and the token, and
    // such an update reads one line of its binding instead of two.
    // The token is its formula's only one and feeds no Greek (fixed once made): every write of
    // it and every recompute it causes happen under its set's lock, which is the only lock
    // such an update needs besides the formula's own.
    bool m_alone = false;
    // UNDERLYING of an option whose underlying is not known yet (WaitForUnderlying).
    bool m_waitingForUnderlying = false;
    bool m_hadReading = false;
    // The set's GetSymbolStatus as last read: 0 known, 1 still being looked up, 2 unknown.
    std::atomic<std::int8_t> m_symbolStatus{0};

    // The two an update reaches through, beside the vtable pointers in the binding's first
    // cache line.
    TFormulaToken& m_token;
    // The formula the token belongs to, kept from binding: its data lock stays the same after
    // the formula detaches the token.
    const TParser* const m_parser;
    CDataSetManager& m_manager;

private:
    bool m_released = false;
};

// Quote fields (source 1), Greek inputs among them.
class CQuoteTokenBinding final : public CTokenBinding {
public:
    CQuoteTokenBinding(TFormulaToken& token, CDataSetManager& manager,
                       CGreekTokenBinding* parentGreek);
    ~CQuoteTokenBinding() override { Release(); }

    short GetFieldIndex() const override;
    bool WantsAllFields() const override;
    Footprint GetUpdateFootprint() const override;
    void UpdateFromSnapshot(CFeedSnapshotSet* set) override;
    void UpdateFromBars(CFeedTRecordSet*) override {}
    int Update(TFormulaToken& token, std::uint32_t* barTime) override;
    bool IsSymbolUnknown() const override;
    bool FormatValueText(double value, char* text) override;

    // UNDERLYING of an option whose underlying is not known yet: the token reads the option's
    // snapshot until its description names the underlying, then subscribes to that.
    void WaitForUnderlying(const std::string& optionSymbol);
    bool IsWaitingForUnderlying() const { return m_waitingForUnderlying; }

private:
    // Reads the field into the token; true when the value or text changed.
    bool ReadSnapshot(CFeedSnapshotSet* set, std::uint32_t* barTime);
    void Finish(bool changed);

    // Takes the set's symbol status (read lock held); true when it differs from the last one.
    bool NoteSymbolStatus(CFeedSnapshotSet* set);

    // Tokens whose text is formatted on demand (fixed at construction): the feed formats it
    // when the formula's text is read (FormatValueText), and the formula keeps it. A pushed
    // update reads the token's copy (TFormulaToken::m_textOnDemand), on the line it reads
    // anyway.
    const bool m_textOnDemand;
    // The field read (the token's m_fieldNumber, which an update reads there for the same
    // reason).
    const short m_field;
    CGreekTokenBinding* m_parentGreek;
};

// Bar and indicator series (source 2).
class CBarTokenBinding final : public CTokenBinding {
public:
    using CTokenBinding::CTokenBinding;
    ~CBarTokenBinding() override { Release(); }

    int GetRecordsNeeded() const override;
    void MarkOwnerChanged() override;
    void OnDetached() override;
    void UpdateFromSnapshot(CFeedSnapshotSet*) override {}
    void UpdateFromBars(CFeedTRecordSet* set) override;
    int Update(TFormulaToken& token, std::uint32_t* barTime) override;
    bool ReadRanges(int from, int to, int barOffset, const RangeColumn* columns,
                    std::size_t count, std::uint32_t* barTimes) override;
    const void* RangeSource() const override;
    bool SharesRangeWith(const TTokenBinding& other) const override;
    bool ReadsLike(const TTokenBinding& other, long* heldHere, long* heldThere) const override;
    bool IsRequestPending() override;
    bool LoadMoreBars(int from, int to) override;

    // Records beyond which LoadMoreBars asks for no more, and how many it asks for at a time.
    static constexpr int kMaxRecords = 5000;
    static constexpr int kMoreRecords = 500;

private:
    // withText: also the record's text (pushed updates, text-valued tokens).
    int ReadBars(CFeedTRecordSet* set, int barIndex, std::uint32_t* barTime, bool* changed,
                 bool withText);
    short FieldOf(CFeedTRecordSet* set);
    // The field this binding reads, within readSet: its own set or one that reads like it.
    short RangeField(CFeedTRecordSet* readSet);

    CFeedTRecordSet* m_fieldSet = nullptr;   // the set m_field was looked up in
    short m_field = -1;
};

// Field-provider fields (source 3).
class CProviderTokenBinding final : public CTokenBinding {
public:
    CProviderTokenBinding(TFormulaToken& token, CDataSetManager& manager,
                          IServerDataProvider* provider);
    ~CProviderTokenBinding() override { Release(); }

    IServerDataProvider* GetProvider() const override { return m_provider; }
    CProviderColumn* GetProviderField() const override
    {
        return m_token.RareFields().m_providerField;
    }
    void ForgetProvider() override;
    void* GetOwnerContext() const override;
    void SetSweep(int value) override { m_token.m_refresh = value; }
    void UpdateFromSnapshot(CFeedSnapshotSet*) override {}
    void UpdateFromBars(CFeedTRecordSet*) override {}
    void UpdateFromProvider(CServerDataSubscription* subscription) override;
    int Update(TFormulaToken& token, std::uint32_t* barTime) override;
    bool IsRequestPending() override;
    bool LoadMoreBars(int from, int to) override;

private:
    int ReadProvider(CServerDataSubscription* sub, int barIndex, std::uint32_t* barTime,
                     bool* changed);

    IServerDataProvider* m_provider;
};

// Option Greeks (source 4): computed from input quote tokens of the option (underlying symbol,
// days to expiration, strike, type, and its price: Last, or Ask and Bid) and the Last of the
// underlying, which is added once the underlying symbol is known.
class CGreekTokenBinding final : public CTokenBinding {
public:
    CGreekTokenBinding(TFormulaToken& token, CDataSetManager& manager);
    // Unsubscribes the inputs before anything of the Greek goes, so that no input update can
    // reach a Greek being destroyed.
    ~CGreekTokenBinding() override;

    bool TakesNoData() const override { return true; }
    bool HasData() const override { return true; }
    void UpdateFromSnapshot(CFeedSnapshotSet*) override {}
    void UpdateFromBars(CFeedTRecordSet*) override {}
    int Update(TFormulaToken& token, std::uint32_t* barTime) override;

    // Creates and binds the input tokens (main thread, at bind).
    void CreateInputs();
    // An input took a new value (formula data lock held).
    void InputChanged();

private:
    void Compute();
    TFormulaToken* Input(int kind) const;

    std::unique_ptr<TFormulaToken> m_underlyingLast;
    bool m_lastIsPrice = true;
};
