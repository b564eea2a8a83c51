#pragma once
// CSharedDataSet: one feed set (or server-data subscription) shared by every token that asked
// for the same key and source kind. Created by the data-set manager for the first token, deleted
// with the last.

#include "formula/formula_blocks.h"
#include "marketdata/feed_sets.h"

#include <memory>
#include <string>

class CDataSetManager;
class CDataSetSubscriber;
class CDataSetSubscribers;
class CServerDataSubscription;

class CSharedDataSet {
public:
    // Creates the data behind the set for its first token (see IsValid). flags is added to the
    // number of records asked for.
    CSharedDataSet(CDataSetManager* manager, CDataSetSubscriber* token, const std::string& key,
                   int flags);
    ~CSharedDataSet();
    // One set per symbol of a sheet: see formula/formula_blocks.h.
    static void* operator new(std::size_t n) { return TFormulaBlocks::Allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { TFormulaBlocks::Free(p, n); }
    CSharedDataSet(const CSharedDataSet&) = delete;
    CSharedDataSet& operator=(const CSharedDataSet&) = delete;

    // True when the feed set or subscription was created.
    bool IsValid() const { return m_valid; }
    // True when creation failed for a reason that may pass (no feed yet, the feed refused).
    bool ShouldRetry() const { return m_retry; }

    // Same kind and key (ignoring case).
    bool Matches(const std::string& key, int kind) const;
    void AddToken(CDataSetSubscriber* token, int flags);
    // Record series: asks for at least count records. The series keeps what its widest reader
    // asked for, never less: what it holds says nothing of that while the feed has not answered
    // (nothing) or where the history is shorter than asked. Main thread.
    void AskForRecords(int count);
    // The number of records the series was asked for (0 for other kinds).
    int RecordsAsked() const { return m_recordsAsked; }
    bool RemoveToken(CDataSetSubscriber* token);
    bool HoldsToken(CDataSetSubscriber* token);
    // The token's liveness changed: its set's list reads it again.
    void RefreshToken(CDataSetSubscriber* token);
    bool IsUnused();

    const std::string& GetKey() const { return m_key; }
    int GetKind() const { return m_kind; }
    CFeedSnapshotSet* GetSnapshotSet() const { return m_snapshot; }
    CFeedTRecordSet* GetRecordSet() const { return m_records; }
    CServerDataSubscription* GetSubscription() const { return m_subscription; }

    // Symbol and description of the feed set; fetched again while incomplete. Main thread.
    void RefreshTexts();
    std::string GetSymbolText() const { return m_symbolText; }
    std::string GetDescriptionText() const { return m_descriptionText; }

private:
    void FetchTexts();

    CDataSetManager* m_manager;
    std::string m_key;
    int m_kind;
    CFeedTRecordSet* m_records = nullptr;
    CFeedSnapshotSet* m_snapshot = nullptr;
    std::unique_ptr<CDataSetSubscribers> m_recordList;
    std::unique_ptr<CDataSetSubscribers> m_snapshotList;
    CServerDataSubscription* m_subscription = nullptr;
    std::string m_symbolText;
    std::string m_descriptionText;
    int m_recordsAsked = 0;
    bool m_valid = false;
    bool m_retry = false;
};
