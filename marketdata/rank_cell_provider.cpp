/*
 * Serves data-service values to provider cells. Each catalogue column is registered as a formula
 * field, and each attached cell becomes a request queued to the rank data service, whose replies
 * are read back from its series cache under the cache lock. Cells that cannot be asked yet are
 * parked in one of two waiting lists, which are attached again when the service logs in or after
 * it answers a request. Detaching a cell removes it from both lists, from the asked-count map and
 * from the service. One process-wide provider is made on demand; its hooks are installed before
 * its fields are registered, and it lasts until it is freed explicitly.
 */
#include "marketdata/rank_cell_provider.h"

#include "marketdata/data_set_manager.h"
#include "marketdata/ds_catalogue.h"
#include "marketdata/formula_market_data.h"
#include "marketdata/market_day.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/series_cache.h"

#include "formula/function_catalog.h"

#include "util/debug_log.h"
#include "util/text_format.h"
#include "util/text_record.h"

#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Identifies each attached cell to the service (process-wide, as the cells of every provider).
std::atomic<long> g_nextAttachNumber{1};

// Column names whose cells show one of the four texts of a group/sector reply; the position in
// this array indexes the entry's groupSector texts.
constexpr const char* kGroupSectorFields[4] = {"t7vGSGroupName", "t7vGSGroupNumber",
                                               "t7vGSSectorName", "t7vGSSectorNumber"};

// Which of the four texts of a group/sector reply the column shows; -1 for a number column.
int GroupSectorTextIndex(const CRankColumn& column)
{
    for (int i = 0; i < 4; ++i)
        if (column.name == kGroupSectorFields[i])
            return i;
    return -1;
}

// Copies at most length-1 characters and always terminates the result, so length 4 with "12345"
// writes "123". A null buffer or a length of zero or less leaves the buffer untouched.
void CopyBounded(const std::string& text, char* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    const size_t n = std::min(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Truncates the feed time to its calendar day before splitting it into year, month and day.
QDate DateOfFeedTime(FeedTime t)
{
    const auto day = std::chrono::floor<std::chrono::days>(FeedTimeToDate(t));
    const std::chrono::year_month_day ymd{day};
    return QDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
}

} // namespace

CRankCellProvider::CRankCellProvider(CRankDataService& service, CDataSetManager& manager,
                                     std::function<bool()> loggedIn,
                                     std::function<QDate()> today)
    : m_service(service), m_manager(manager), m_loggedIn(std::move(loggedIn)),
      m_today(std::move(today))
{
    // Defaults for empty hooks: logged in means the service serves column operations, and today is
    // the market day.
    if (!m_loggedIn)
        m_loggedIn = [this] { return m_service.ServesColumnOperations(); };
    if (!m_today)
        m_today = [] { return MarketDay(); };
}

CRankCellProvider::~CRankCellProvider()
{
    // Cells that outlive the service (a window still open) read nothing from now on.
    m_manager.ForgetServerDataProvider(this);
    // Clears the hook that would call back into this object when a session starts.
    m_service.SetLoggedInHook({});
    // Only a provider that registered formula fields has a binder and owner to unregister from.
    if (m_binder) {
        m_binder->RegisterServerDataProvider(m_owner, nullptr);
        UnregisterFieldProviderFunctions(m_owner);
    }
}

CProviderColumn* CRankCellProvider::FieldOf(const CRankColumn* column)
{
    // The catalogue is built once and never changes, so its columns can stand for the fields.
    return reinterpret_cast<CProviderColumn*>(const_cast<CRankColumn*>(column));
}

const CRankColumn* CRankCellProvider::ColumnOf(CProviderColumn* field)
{
    return reinterpret_cast<const CRankColumn*>(field);
}

void CRankCellProvider::InstallCellHooks()
{
    CRankCellAccess access;
    // The service keeps its cache hint and pending flag in the cell itself, and reaches them
    // through these accessors.
    access.cacheHint = [](CServerDataSubscription* cell) { return &cell->m_cacheIndex; };
    access.setRequestPending = [](CServerDataSubscription* cell, bool pending) {
        cell->m_requestPending.store(pending);
    };
    access.notifyServerData = [this](CServerDataSubscription* cell) {
        // Only a cell that still belongs to a shared set is updated: the check is the manager's.
        m_manager.NotifyServerData(cell, false);
    };
    // Only cells this provider asked for are parked again, with the record count they first asked
    // for. OnNextAttach parks nothing, AtNextSession goes to the list attached at log-in, and any
    // other value goes to the list attached after the next answered request.
    access.requestGivenUp = [this](CServerDataSubscription* cell, AskAgain when) {
        cell->m_requested = false;
        // Given up because the service could not keep a session: the cell asks again by
        // itself, so the column fills once the service is back.
        const auto asked = m_recordsAsked.find(cell);
        if (asked == m_recordsAsked.end() || when == AskAgain::OnNextAttach)
            return;
        WaitingCell w{cell, cell->GetProviderField(), cell->GetKey(), asked->second};
        park(when == AskAgain::AtNextSession ? m_waiting : m_waitingForAnswer, w);
    };
    access.cellsWaiting = [this] { return !m_waiting.empty(); };
    access.requestAnswered = [this] {
        // Queued, not at once: the reply parser is still at work.
        if (!m_waitingForAnswer.empty())
            QMetaObject::invokeMethod(&m_context, [this] { AttachCellsWaitingForAnswer(); }, Qt::QueuedConnection);
    };
    m_service.SetCellAccess(std::move(access));
    m_service.SetLoggedInHook([this] { AttachWaitingCells(); });
}

void CRankCellProvider::RegisterFormulaFields(CColumnProvider* owner, CFormulaMarketData& binder)
{
    // Each column becomes a formula field whose name and signature are the column's name;
    // group/sector text columns get typeFlag 1.
    std::vector<TProviderFieldInfo> fields;
    for (const CRankColumn& column : m_service.Catalogue().Columns()) {
        TProviderFieldInfo info;
        info.field = FieldOf(&column);
        info.name = column.name;
        info.signature = column.name;
        info.title = column.title;
        info.typeFlag = GroupSectorTextIndex(column) >= 0 ? 1 : 0;
        fields.push_back(std::move(info));
    }
    // Owner and binder are kept so the destructor can undo both registrations.
    m_owner = owner;
    m_binder = &binder;
    binder.RegisterServerDataProvider(owner, this);
    RegisterFieldProviderFunctions(owner, CRankDataService::kProviderName, fields);
}

std::string CRankCellProvider::SymbolOfKey(const std::string& key)
{
    // Drops any prefix up to the first colon, so "NYSE:IBM" becomes "IBM"; a key with no colon is
    // returned whole.
    const size_t colon = key.find(':');
    return colon == std::string::npos ? key : key.substr(colon + 1);
}

bool CRankCellProvider::IsRequestSymbol(const std::string& symbol)
{
    // Accepts 1 to 64 characters, each a letter, a digit or one of .-_/^$#&@+. The NUL check is
    // needed because strchr would otherwise match the set's own terminator.
    if (symbol.empty() || symbol.size() > 64)
        return false;
    return std::all_of(symbol.begin(), symbol.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c))
               || (c != '\0' && std::strchr(".-_/^$#&@+", c) != nullptr);
    });
}

std::string CRankCellProvider::ValueText(double value)
{
    // The no-value marker shows as empty text; any other value is formatted with digit grouping.
    if (value == kNoValue)
        return {};
    return FormatGroupedNumber(value);
}

bool CRankCellProvider::Usable(const CServerDataSubscription* cell, const void* out) const
{
    // Every read needs a cell, an output and a live session. Callers that have no output pass the
    // cell itself as out.
    return cell && out && m_loggedIn();
}

CRankSeriesCacheEntry* CRankCellProvider::Entry(CServerDataSubscription* cell,
                                                const CRankColumn* column)
{
    if (!column)
        return nullptr;
    // Callers hold the cache lock around this lookup and around any use of the returned entry.
    return m_service.Cache().FindSeriesCacheEntry(cell, cell->GetKey(), column->name, false);
}

long CRankCellProvider::IndexOf(const CRankSeriesCacheEntry& entry, long reference)
{
    // References count back from the newest record, where 0 is the last one. With 5 records, -2
    // gives index 2, while 1 or -5 are out of range and give -1.
    const long count = entry.RecordCount();
    if (reference > 0 || reference <= -count)
        return -1;
    return count - 1 + reference;
}

const CRankSeriesRecord* CRankCellProvider::UseRecord(CRankSeriesCacheEntry* entry, long reference)
{
    if (!entry)
        return nullptr;
    const long i = IndexOf(*entry, reference);
    if (i < 0)
        return nullptr;
    // Reading a record stamps its entry with the cache's current tick.
    entry->lastUseTick = m_service.Cache().Now();
    return &entry->records[size_t(i)];
}

std::string CRankCellProvider::RequestFields(const std::string& symbol, const CRankColumn& column,
                                             int records, const QDate& date) const
{
    char text[32];
    // Builds "symbol,1,COLUMN,records,,MM/DD/YYYY" with the column name upper-cased; for example,
    // symbol IBM, column pe and 10 records start "IBM,1,PE,10,,".
    std::snprintf(text, sizeof text, "%2.2d/%2.2d/%4.4d", date.month(), date.day(), date.year());
    return symbol + ",1," + RecordUpper(column.name) + "," + std::to_string(records) + ",," + text;
}

void CRankCellProvider::AttachCell(CServerDataSubscription* cell, CProviderColumn* field,
                                   const std::string& key, int records)
{
    const CRankColumn* column = ColumnOf(field);
    // A cell that is already requested is not asked again. The flag is cleared when a request is
    // given up, or when the column has no request code.
    if (!cell || !column || cell->m_requested)
        return;
    if (!m_loggedIn()) {
        park(m_waiting, {cell, field, key, records});   // asked once the service is reached
        return;
    }
    const std::string symbol = SymbolOfKey(key);
    if (!IsRequestSymbol(symbol)) {
        // Not echoed: the text may hold the very line breaks that make it unfit.
        TraceMessage("Data service: a key that is not a symbol was refused; no request made\n");
        return;
    }
    bool cached = false;
    {
        std::lock_guard lock(m_service.Cache().Lock());
        cached = m_service.Cache().FindSeriesCacheEntry(cell, key, column->name, false) != nullptr;
    }
    // A cached reply is served at once by notifying the manager, and no request is made.
    if (cached) {
        m_manager.NotifyServerData(cell, true);
        return;
    }
    // These two categories ask for a single record, whatever count the cell wanted.
    const bool single = column->category == "GroupSector" || column->category == "Ford Data";
    const std::string fields = RequestFields(symbol, *column, single ? 1 : records, m_today());
    cell->m_attachNumber = g_nextAttachNumber.fetch_add(1);
    cell->m_requested = true;
    // The asked count is kept so that a request that is given up can be parked again with the same
    // count.
    m_recordsAsked[cell] = records;
    if (m_service.QueueRequest(cell, column, key, fields) == 0)
        cell->m_requested = false;   // a column without a request code: nothing to wait for
}

void CRankCellProvider::park(std::vector<WaitingCell>& list, const WaitingCell& cell)
{
    // A cell already in the list keeps its first entry, so parking it twice adds nothing.
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&cell](const WaitingCell& w) { return w.cell == cell.cell; });
    if (!known)
        list.push_back(cell);
}

void CRankCellProvider::AttachCellsWaitingForAnswer()
{
    // The list is swapped out first, because AttachCell or the give-up hook may park cells into
    // this same list while the copy is being walked.
    std::vector<WaitingCell> waiting;
    waiting.swap(m_waitingForAnswer);
    for (const WaitingCell& w : waiting)
        AttachCell(w.cell, w.field, w.key, w.records);
}

void CRankCellProvider::AttachWaitingCells()
{
    // Swapped out for the same reason: AttachCell parks cells back in m_waiting while the session
    // is still down.
    std::vector<WaitingCell> waiting;
    waiting.swap(m_waiting);
    for (const WaitingCell& w : waiting)
        AttachCell(w.cell, w.field, w.key, w.records);
}

void CRankCellProvider::DetachCell(CServerDataSubscription* cell)
{
    if (!cell)
        return;
    // A departing cell is removed from every list and map that holds it, so no later attach can
    // reach it.
    std::erase_if(m_waiting, [cell](const WaitingCell& w) { return w.cell == cell; });
    std::erase_if(m_waitingForAnswer, [cell](const WaitingCell& w) { return w.cell == cell; });
    m_recordsAsked.erase(cell);
    // Whether logged in or not: a queued request must never keep a cell that is going away.
    m_service.ForgetCell(cell);
    cell->m_requestPending.store(false);
}

bool CRankCellProvider::GetRange(CServerDataSubscription* cell, CProviderColumn* field,
                                 long* first, long* last)
{
    if (!Usable(cell, first) || !last)
        return false;
    std::lock_guard lock(m_service.Cache().Lock());
    const CRankSeriesCacheEntry* entry = Entry(cell, ColumnOf(field));
    // The range is given in record references: with 5 records, first is -4 and last is 0.
    if (!entry || entry->RecordCount() == 0)
        return false;
    *first = 1 - entry->RecordCount();
    *last = 0;
    return true;
}

bool CRankCellProvider::GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                                 const std::string&, long record, double* out)
{
    if (!Usable(cell, out))
        return false;
    std::lock_guard lock(m_service.Cache().Lock());
    const CRankSeriesRecord* used = UseRecord(Entry(cell, ColumnOf(field)), record);
    // A record without a value is not a value of 2.2e-308: the formula gets none.
    if (!used || used->value == kNoValue)
        return false;
    *out = used->value;
    return true;
}

bool CRankCellProvider::GetText(CServerDataSubscription* cell, CProviderColumn* field, long record,
                                char* buffer, int length)
{
    if (!Usable(cell, buffer) || length <= 0)
        return false;
    const CRankColumn* column = ColumnOf(field);
    std::lock_guard lock(m_service.Cache().Lock());
    CRankSeriesCacheEntry* entry = Entry(cell, column);
    if (!entry)
        return false;
    const int textIndex = GroupSectorTextIndex(*column);
    // Group/sector text columns show the entry's stored text whatever the record. Other columns
    // format the referenced record's value and leave the buffer empty when the record is out of
    // range, yet still return true.
    if (textIndex >= 0) {
        CopyBounded(entry->groupSector[textIndex], buffer, length);
        return true;
    }
    buffer[0] = '\0';
    if (const CRankSeriesRecord* used = UseRecord(entry, record))
        CopyBounded(ValueText(used->value), buffer, length);
    return true;
}

bool CRankCellProvider::GetTime(CServerDataSubscription* cell, CProviderColumn* field,
                                long record, FeedTime* out)
{
    if (!Usable(cell, out))
        return false;
    std::lock_guard lock(m_service.Cache().Lock());
    const CRankSeriesRecord* used = UseRecord(Entry(cell, ColumnOf(field)), record);
    if (!used)
        return false;
    *out = used->time;
    return true;
}

int CRankCellProvider::RequestRange(CServerDataSubscription* cell, CProviderColumn* field, int,
                                    int)
{
    // Both int arguments are ignored. The result is 0 when nothing is cached, and 1 once a history
    // request has been attempted, even if RequestHistory then declines to send one.
    if (!Usable(cell, cell))
        return 0;
    FeedTime oldest = 0;
    {
        std::lock_guard lock(m_service.Cache().Lock());
        const CRankSeriesCacheEntry* entry = Entry(cell, ColumnOf(field));
        if (!entry || entry->RecordCount() == 0)
            return 0;
        oldest = entry->records.front().time;
    }
    RequestHistory(cell, oldest);
    return 1;
}

void CRankCellProvider::RequestHistory(CServerDataSubscription* cell, FeedTime wanted)
{
    if (!Usable(cell, cell))
        return;
    const CRankColumn* column = ColumnOf(cell->GetProviderField());
    if (!column || column->category == "GroupSector")
        return;
    const std::string symbol = SymbolOfKey(cell->GetKey());
    if (!IsRequestSymbol(symbol))
        return;
    // The start is the wanted time or the oldest cached record, whichever is earlier; when a
    // cached record is earlier, the start moves one more day back.
    FeedTime earliest = wanted;
    bool cachedEarlier = false;
    {
        std::lock_guard lock(m_service.Cache().Lock());
        if (const CRankSeriesCacheEntry* entry = Entry(cell, column)) {
            for (const CRankSeriesRecord& r : entry->records) {
                if (r.time < earliest) {
                    earliest = r.time;
                    cachedEarlier = true;
                }
            }
        }
    }
    QDate start = DateOfFeedTime(earliest);
    if (cachedEarlier)
        start = start.addDays(-1);
    const int period = column->number[3];
    // Bit 1 of number[3] moves the start back 7 days. Without it, bit 2 moves it back 60 days and
    // bit 4 a further 730, and both can apply together.
    if (period & 1) {
        start = start.addDays(-7);
    } else {
        if (period & 2)
            start = start.addDays(-60);
        if (period & 4)
            start = start.addDays(-730);
    }
    m_service.QueueRequest(cell, column, cell->GetKey(),
                           RequestFields(symbol, *column, kHistoryRecords, start));
}

bool CRankCellProvider::IsRequestPending(CServerDataSubscription* cell)
{
    // A cell is reported pending only while a session is usable.
    return Usable(cell, cell) && cell->m_requestPending.load();
}

namespace {
std::unique_ptr<CRankCellProvider> g_programCells;
}

CRankCellProvider* CreateProgramDataServiceCells(CRankDataService& service, CColumnProvider* owner)
{
    // Created and hooked up only on the first call. Later calls return the same provider, whatever
    // service or owner they pass.
    if (!g_programCells) {
        g_programCells = std::make_unique<CRankCellProvider>(service, TheDataSetManager());
        g_programCells->InstallCellHooks();
        g_programCells->RegisterFormulaFields(owner, TheFormulaMarketData());
        service.SetCellProvider(g_programCells.get());
    }
    return g_programCells.get();
}

void FreeProgramDataServiceCells()
{
    // Reset runs the destructor, which unregisters the provider and its formula fields.
    g_programCells.reset();
}
