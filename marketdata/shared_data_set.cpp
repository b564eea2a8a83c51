/*
 * Builds and tears down the one feed set or server-data subscription that several subscriber
 * tokens share for a key and source kind, and routes each token to it. The constructor creates the
 * backing object for the first token and leaves either m_valid or m_retry set, or neither.
 * AddToken, RemoveToken, HoldsToken, RefreshToken and IsUnused then dispatch to whichever of the
 * snapshot list, record list or subscription exists. For record series the requested window only
 * grows, through AskForRecords. FetchTexts and RefreshTexts cache the symbol and description read
 * from the set under its read lock.
 */
#include "marketdata/shared_data_set.h"

#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/data_set_subscribers.h"
#include "marketdata/server_data_subscription.h"

#include "util/debug_log.h"

#include <strings.h>

namespace {

// Strips spaces only, not tabs; an all-blank string gives an empty one, e.g. "  ABC " gives "ABC".
std::string TrimBlanks(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A display shows this placeholder in place of a symbol still being looked up.
bool IsLookupPlaceholder(const std::string& key)
{
    return key.find("(Looking up.") != std::string::npos;
}

// The records a token reading the series needs: its own reach, the flags' and two to spare.
int RecordsFor(const CDataSetSubscriber* token, int flags)
{
    // For example, a token reaching 10 records back with flags 3 asks for 10 + 3 + 2 = 15 records.
    return token->GetRecordsNeeded() + flags + 2;
}

} // namespace

CSharedDataSet::CSharedDataSet(CDataSetManager* manager, CDataSetSubscriber* token,
                               const std::string& key, int flags)
    : m_manager(manager), m_key(key), m_kind(token->GetSourceKind())
{
    CDataFeed* feed = manager->GetFeed();
    // A placeholder key leaves the set neither valid nor marked for retry, and the token is not
    // pointed at it.
    if (IsLookupPlaceholder(key))
        return;
    // The data service answers its own kind of subscription, which asks nothing of the feed:
    // only the feed's kinds wait for it.
    if (!feed && m_kind != kSourceServerData) {
        m_retry = true;  // the feed is created later at start-up
        return;
    }
    // The token points at this set before the kind is chosen, so it does so even where creation
    // below fails or a records key has no symbol.
    token->m_sharedSet = this;
    switch (m_kind) {
    case kSourceSnapshot: {
        // The count is raised before creation and lowered again on failure, so the manager's tally
        // covers only sets that exist; the destructor lowers it once per created set.
        manager->CountSnapshotSet(+1);
        // The feed is asked with the trimmed symbol, while m_key keeps its blanks for Matches.
        const std::string symbol = TrimBlanks(key);
        m_snapshot = feed->CreateSnapshotSet(symbol.c_str());
        if (!m_snapshot) {
            manager->CountSnapshotSet(-1);
            TraceMessage("NOSS(%s)\n", key.c_str());
            m_retry = true;
            break;
        }
        token->m_feedSet = m_snapshot;
        m_snapshotList = std::make_unique<CDataSetSubscribers>(CDataSetSubscribers::Kind::Snapshot,
                                                               m_snapshot);
        // The list becomes the set's sink before Init, so the set's notifications go to the list
        // from the start; the first token then reads the current values under the set's read lock.
        m_snapshot->SetSink(m_snapshotList.get());
        m_snapshot->Init();
        m_snapshotList->Add(token);
        {
            CFeedReadLock lock(m_snapshot);
            token->UpdateFromSnapshot(m_snapshot);
        }
        m_valid = true;
        break;
    }
    case kSourceRecords: {
        if (!key.empty() && key[0] == ',')
            break;  // no symbol: nothing to ask for
        manager->CountRecordSet(+1);
        m_records = feed->CreateTRecordSet(key.c_str());
        if (!m_records) {
            manager->CountRecordSet(-1);
            TraceMessage("NOTR(%s)\n", key.c_str());
            m_retry = true;
            break;
        }
        token->m_feedSet = m_records;
        m_recordList = std::make_unique<CDataSetSubscribers>(CDataSetSubscribers::Kind::Records,
                                                             m_records);
        m_records->SetSink(m_recordList.get());
        // The window asked at creation is remembered, so later AskForRecords calls can only widen
        // it.
        m_recordsAsked = RecordsFor(token, flags);
        m_records->Init(m_recordsAsked, 0);
        m_recordList->Add(token);
        {
            CFeedReadLock lock(m_records);
            token->UpdateFromBars(m_records);
        }
        m_valid = true;
        break;
    }
    case kSourceServerData: {
        // The subscription is owned by this set and deleted in the destructor; it is attached with
        // reach + flags + 1 records, one fewer to spare than RecordsFor gives feed series.
        m_subscription = new CServerDataSubscription(manager, key, token->GetOwnerValue(),
                                                     token->GetProvider(),
                                                     token->GetProviderField());
        m_subscription->AddToken(token);
        token->m_serverSubscription = m_subscription;
        m_subscription->m_context = token->GetOwnerContext();
        m_subscription->AttachToProvider(token->GetRecordsNeeded() + flags + 1);
        m_valid = true;
        m_subscription->Update();
        break;
    }
    default:
        break;
    }
}

CSharedDataSet::~CSharedDataSet()
{
    // The wrappers go first: once their delete has returned no notification runs, so the lists
    // can then go safely.
    CDataFeed* feed = m_manager->GetFeed();
    if (m_snapshot) {
        if (feed)
            feed->DeleteSnapshotSet(m_snapshot);
        // Counts are lowered even when no feed remains to delete the set, matching the raise made
        // at creation.
        m_manager->CountSnapshotSet(-1);
    }
    if (m_records) {
        if (feed)
            feed->DeleteTRecordSet(m_records);
        m_manager->CountRecordSet(-1);
    }
    // The subscription leaves its provider before the lists go and is deleted only last.
    if (m_subscription)
        m_subscription->DetachFromProvider();
    m_snapshotList.reset();
    m_recordList.reset();
    delete m_subscription;
}

bool CSharedDataSet::Matches(const std::string& key, int kind) const
{
    // Kind is compared first; the case-insensitive compare lets "abc" and "ABC" share one set, but
    // surrounding blanks still differ.
    return kind == m_kind && strcasecmp(key.c_str(), m_key.c_str()) == 0;
}

void CSharedDataSet::AddToken(CDataSetSubscriber* token, int flags)
{
    // As in the constructor, the token points at this set even when nothing backs it; it then
    // joins no list.
    token->m_sharedSet = this;
    switch (m_kind) {
    case kSourceSnapshot:
        token->m_feedSet = m_snapshot;
        if (m_snapshotList && m_snapshot) {
            // Joining the list and the first reading happen under one read lock.
            CFeedReadLock lock(m_snapshot);
            m_snapshotList->Add(token);
            token->UpdateFromSnapshot(m_snapshot);
        }
        break;
    case kSourceRecords:
        token->m_feedSet = m_records;
        if (m_recordList && m_records) {
            // The series is widened for the newcomer's reach before the read lock is taken; a
            // narrower newcomer leaves it as it is.
            AskForRecords(RecordsFor(token, flags));
            CFeedReadLock lock(m_records);
            m_recordList->Add(token);
            token->UpdateFromBars(m_records);
        }
        break;
    case kSourceServerData:
        token->m_serverSubscription = m_subscription;
        if (m_subscription) {
            m_subscription->AddToken(token);
            m_subscription->Update();
        }
        break;
    default:
        break;
    }
}

void CSharedDataSet::AskForRecords(int count)
{
    // Compared with the count asked, not the count held: a narrower reader joining before the
    // feed answered would otherwise shrink the window under the wider ones, which then never
    // see their first record.
    if (!m_records || count <= m_recordsAsked)
        return;
    // For example, asked 15, a token needing 40 raises it to 40; a later call with 12 returns
    // without change.
    m_recordsAsked = count;
    m_records->SetNRecs(count, true);
}

bool CSharedDataSet::RemoveToken(CDataSetSubscriber* token)
{
    // Only the list of the set's own kind is ever created, so the first one present decides; false
    // when nothing was created.
    if (m_snapshotList)
        return m_snapshotList->Remove(token);
    if (m_recordList)
        return m_recordList->Remove(token);
    if (m_subscription)
        return m_subscription->RemoveToken(token);
    return false;
}

// Server-data sets are not asked here and answer false.
bool CSharedDataSet::HoldsToken(CDataSetSubscriber* token)
{
    if (m_snapshotList)
        return m_snapshotList->Contains(token);
    if (m_recordList)
        return m_recordList->Contains(token);
    return false;
}

void CSharedDataSet::RefreshToken(CDataSetSubscriber* token)
{
    if (m_snapshotList)
        m_snapshotList->Refresh(token);
    else if (m_recordList)
        m_recordList->Refresh(token);
}

// A set with nothing behind it reports itself unused.
bool CSharedDataSet::IsUnused()
{
    if (m_snapshotList)
        return m_snapshotList->Count() == 0;
    if (m_recordList)
        return m_recordList->Count() == 0;
    if (m_subscription)
        return m_subscription->Count() == 0;
    return true;
}

void CSharedDataSet::FetchTexts()
{
    // The buffer is zeroed and at most 254 characters are asked for, so it stays terminated; it is
    // cleared again before the title so a title that writes nothing starts from an empty text.
    char buffer[256] = {};
    if (m_records) {
        CFeedReadLock lock(m_records);
        m_symbolText = m_records->GetExpr(buffer, 254, true, nullptr) ? buffer : "";
        buffer[0] = '\0';
        m_descriptionText = m_records->GetTitle(buffer, 254) ? buffer : "";
    } else if (m_snapshot) {
        CFeedReadLock lock(m_snapshot);
        m_symbolText = m_snapshot->GetExpr(buffer, 254, true, nullptr) ? buffer : "";
        if (m_symbolText.find(',') != std::string::npos)
            m_symbolText = m_key;  // a list expression: the key names it better
        buffer[0] = '\0';
        m_descriptionText = m_snapshot->GetTitle(buffer, 254) ? buffer : "";
        if (m_descriptionText == m_symbolText)
            m_descriptionText.clear();
    }
}

void CSharedDataSet::RefreshTexts()
{
    // Fetches again while either text is empty, the description is still the lookup placeholder,
    // or both match; a snapshot whose title equals its symbol gets an empty description from
    // FetchTexts, so it is read again on every call.
    if (m_symbolText.empty() || m_descriptionText.empty()
        || m_descriptionText.find("(Looking") != std::string::npos
        || m_symbolText == m_descriptionText)
        FetchTexts();
}
