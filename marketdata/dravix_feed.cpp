/*
 * Adapts the library's client object to the program's CDataFeed interface. Nearly every method
 * forwards to m_client and, when that pointer is null, answers a neutral value instead: 0, an
 * empty string, false, kFeedStatusNoConnection or the base class's own price formatting.
 * Connection status texts and the feed parameters at or above kFeedParamOwnBase are answered here
 * rather than by the library. Each library set obtained through a Create call is wrapped in the
 * matching CDravix*Set wrapper, and the matching Delete call destroys that wrapper. Record set and
 * snapshot set creations and deletions are also counted in g_feedSetCounters.
 */
#include "marketdata/dravix_feed.h"

#include "marketdata/dravix_sets.h"

#include "platform/dravix/dravix_client.h"

// Only stores the pointer; the feed never deletes the client, and every method below tolerates it
// being null.
CDravixFeed::CDravixFeed(DravixClient* client) : CDataFeed(kFeedKindDravix), m_client(client) {}

CDataFeed* CreateDravixFeed()
{
    // Yields null when the library has no client object, so the caller must handle a missing feed
    // rather than get a feed with a null client.
    return pDravixClient ? new CDravixFeed(pDravixClient) : nullptr;
}

const char* CDravixFeed::GetUserName() { return m_client ? m_client->GetUserName() : ""; }

// The bool argument is ignored and the result is the same for every caller.
const char* CDravixFeed::GetUserPswd(bool)
{
    // The feed password stays inside the library; nobody (plug-ins included) gets it from here.
    return "";
}

void CDravixFeed::Disconnect() { if (m_client) m_client->Disconnect(); }
void CDravixFeed::NextServer() { if (m_client) m_client->NextServer(); }
void CDravixFeed::Shutdown() { if (m_client) m_client->Shutdown(); }
std::uint32_t CDravixFeed::GetServerIP() { return m_client ? m_client->GetServerIP() : 0; }
DWORD CDravixFeed::GetServerDelay() { return m_client ? m_client->GetServerDelay() : 0; }
DWORD CDravixFeed::GetNBytesReceived() { return m_client ? m_client->GetNBytesReceived() : 0; }
std::uint16_t CDravixFeed::GetServerPort() { return m_client ? m_client->GetServerPort() : 0; }

DWORD CDravixFeed::GetBytesInRecvMessageQ()
{
    return m_client ? m_client->GetBytesInRecvMessageQ() : 0;
}

const char* CDravixFeed::GetLogonResultString()
{
    return m_client ? m_client->GetLogonResultString() : "";
}

int CDravixFeed::GetConnectionStatus()
{
    // Without a client the feed reports kFeedStatusNoConnection rather than 0, which StatusText
    // would read as "Unknown".
    return m_client ? m_client->GetConnectionStatus() : kFeedStatusNoConnection;
}

void CDravixFeed::PriceToBuff(DWORD price, BYTE priceType, char* buffer, int length)
{
    // Without a client the formatting falls back to the base class, so the buffer is still filled.
    if (m_client)
        m_client->PriceToBuff(price, priceType, buffer, length);
    else
        CDataFeed::PriceToBuff(price, priceType, buffer, length);
}

// Codes 3, 11, 13 and any code not listed give an empty text with known false. Code 12 gives its
// text in every case, but counts as known only when bAsk is set: status 12 with bAsk false returns
// "Questionable" and sets *pKnown to false.
const char* CDravixFeed::StatusText(int status, bool bAsk, bool* pKnown)
{
    const char* text = "";
    bool known = true;
    switch (status) {
    case 0: text = "Unknown"; break;
    case 1: text = "Timedout"; break;
    case 2: text = "Connecting"; break;
    case 4: text = "Connection Failed"; break;
    case 5: text = "Disconnected"; break;
    case 6: text = "Logged on"; break;
    case 7: text = "Login Failed"; break;
    case 8: text = "Logging On"; break;
    case 9: text = "Shutting Down"; break;
    case 10: text = "Shutdown"; break;
    case 12: text = "Questionable"; known = bAsk; break;
    case 14: text = "User Disconnected"; break;
    default: known = false; break;
    }
    if (pKnown)
        *pKnown = known;
    return text;
}

// Holds the same codes that StatusText marks known without condition; 12 is left out because its
// known flag depends on bAsk. A code added to StatusText must be added here too, or
// kFeedParamKnownState will disagree with the text.
bool CDravixFeed::IsKnownStatus(int status)
{
    switch (status) {
    case 0: case 1: case 2: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 14:
        return true;
    default:
        return false;
    }
}

const char* CDravixFeed::GetConnectionStatusText(bool bAsk, bool* pKnown)
{
    if (pKnown)
        *pKnown = false;
    return StatusText(GetConnectionStatus(), bAsk, pKnown);
}

void CDravixFeed::SetNotificationWnd(QObject* target)
{
    if (m_client)
        m_client->SetNotificationWnd(target);
}

DWORD CDravixFeed::GetParam(int id)
{
    // Ids below kFeedParamOwnBase belong to the library; ids from the base up are answered locally
    // and never reach the client.
    if (id < kFeedParamOwnBase)
        return m_client ? m_client->GetParam(id) : 0;
    switch (id) {
    case kFeedParamKnownState:
        // 1 only for the codes IsKnownStatus accepts, so a "Questionable" connection (12) reports
        // 0 here.
        return IsKnownStatus(GetConnectionStatus()) ? 1 : 0;
    case kFeedParamFeatures:
        return 255;
    default:
        return 0;
    }
}

void CDravixFeed::SetParam(int id, DWORD value)
{
    // Ids in the feed's own range are dropped, since none of them can be set.
    if (id < kFeedParamOwnBase && m_client)
        m_client->SetParam(id, value);
}

bool CDravixFeed::Connect(QObject* notificationTarget)
{
    return m_client ? m_client->Connect(notificationTarget) : false;
}

void CDravixFeed::SendLogon(const char* user, const char* password)
{
    if (m_client)
        m_client->SendLogon(user, password);
}

void CDravixFeed::GetServerTime(FeedSystemTime* out)
{
    if (!out)
        return;
    dravix::SystemTime t;
    if (m_client)
        m_client->GetServerTime(&t);
    // The library's time structure and FeedSystemTime are different types, so the fields are
    // copied one by one.
    out->wYear = t.wYear;
    out->wMonth = t.wMonth;
    out->wDayOfWeek = t.wDayOfWeek;
    out->wDay = t.wDay;
    out->wHour = t.wHour;
    out->wMinute = t.wMinute;
    out->wSecond = t.wSecond;
    out->wMilliseconds = t.wMilliseconds;
}

// Unlike the other string getters, a missing client gives "n/a" rather than an empty string.
const char* CDravixFeed::GetServerName() { return m_client ? m_client->GetServerName() : "n/a"; }

// --- Sets --------------------------------------------------------------------------------------

CFeedTRecordSet* CDravixFeed::CreateTRecordSet(const char* expression)
{
    if (!m_client || !expression)
        return nullptr;
    // The wrapper starts without a library set and gets one through AttachLibrarySet only after a
    // request succeeds; if every try fails, deleting it calls nothing in the library because its
    // destructor needs a non-null set.
    auto* wrapper = new CDravixTRecordSet(m_client, nullptr);
    TRecordSet* set = nullptr;
    // Stops at the first non-null result: with kRecordSetTries at 3, a client that refuses twice
    // and then accepts yields a set on the third call, and three refusals yield null.
    for (int i = 0; i < kRecordSetTries && !set; ++i)
        set = m_client->CreateTRecordSet(expression);
    if (!set) {
        delete wrapper;
        return nullptr;
    }
    wrapper->AttachLibrarySet(set);
    // Counted only once the set exists, so failed requests leave the counters unchanged.
    ++g_feedSetCounters.recordSetsCreated;
    return wrapper;
}

void CDravixFeed::DeleteTRecordSet(CFeedTRecordSet* set)
{
    if (!set)
        return;
    // The wrapper's destructor hands the library set back to the client; the deleted counter rises
    // only for non-null sets.
    delete set;
    ++g_feedSetCounters.recordSetsDeleted;
}

CFeedSnapshotSet* CDravixFeed::CreateSnapshotSet(const char* expression)
{
    if (!m_client || !expression)
        return nullptr;
    SnapshotSet* set = m_client->CreateSnapshotSet(expression);
    if (!set)
        return nullptr;
    // Counted before the wrapper is built, with the same created and deleted pairing as record
    // sets.
    ++g_feedSetCounters.snapshotSetsCreated;
    return new CDravixSnapshotSet(m_client, set);
}

void CDravixFeed::DeleteSnapshotSet(CFeedSnapshotSet* set)
{
    if (!set)
        return;
    delete set;
    ++g_feedSetCounters.snapshotSetsDeleted;
}

CFeedTopListSet* CDravixFeed::CreateTopListSet(const char* expression)
{
    if (!m_client || !expression)
        return nullptr;
    TopListSet* set = m_client->CreateTopListSet(expression);
    // Top list, Level II and symbol sets are wrapped the same way but are not counted.
    return set ? new CDravixTopListSet(m_client, set) : nullptr;
}

CFeedLevelIISet* CDravixFeed::CreateLevelIISet(const char* expression)
{
    if (!m_client || !expression)
        return nullptr;
    LevelIISet* set = m_client->CreateLevelIISet(expression);
    return set ? new CDravixLevelIISet(m_client, set) : nullptr;
}

CFeedSymbolSet* CDravixFeed::CreateSymbolSet(const char* expression)
{
    if (!m_client || !expression)
        return nullptr;
    SymbolSet* set = m_client->CreateSymbolSet(expression);
    return set ? new CDravixSymbolSet(m_client, set) : nullptr;
}

// These accept null, since deleting a null pointer does nothing, and update no counters.
void CDravixFeed::DeleteTopListSet(CFeedTopListSet* set) { delete set; }
void CDravixFeed::DeleteLevelIISet(CFeedLevelIISet* set) { delete set; }
void CDravixFeed::DeleteSymbolSet(CFeedSymbolSet* set) { delete set; }
