#include "marketdata/qualify_event_sink.h"

#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"

#include <algorithm>
#include <cctype>

long CQualifyEventSink::OnSnapshotFields(CFeedSnapshotSet*, int, const BYTE*)
{
    {
        std::lock_guard lock(m_lock);
        m_set = true;
    }
    m_signal.notify_one();
    return 0;
}

bool CQualifyEventSink::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    const bool signalled = m_signal.wait_for(lock, timeout, [this] { return m_set; });
    m_set = false;
    return signalled;
}

namespace {

std::string TrimBlanks(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

std::string CDataSetManager::QualifySymbol(const std::string& typed, bool noLookup)
{
    const std::string text = TrimBlanks(typed);
    if (text.empty() || text[0] == '[' || (text[0] >= '0' && text[0] <= '9'))
        return text;
    std::string answer;
    if (m_symbolCache.Lookup(text, &answer))
        return answer;
    const bool plainWord = text.find_first_of(" ,") == std::string::npos;
    if (plainWord && (noLookup || text.find(':') != std::string::npos))
        return text;
    if (!AskFeedToResolve(text, &answer))
        return text;
    m_symbolCache.Add(text, answer);
    return answer;
}

bool CDataSetManager::AskFeedToResolve(const std::string& text, std::string* resolved)
{
    CDataFeed* feed = GetFeed();
    CFeedSnapshotSet* set = feed ? feed->CreateSnapshotSet(text.c_str()) : nullptr;
    if (!set)
        return false;
    CQualifyEventSink sink;
    set->SetSink(&sink);
    set->Init();
    // Eight waits of up to 50 ms: the status is looked at after each wait, not before the first.
    constexpr int kWaits = 8;
    constexpr std::chrono::milliseconds kWait(50);
    short status = -1;
    for (int i = 0; i < kWaits; ++i) {
        sink.Wait(kWait);
        CFeedReadLock lock(set);
        status = set->GetSymbolStatus();
        if (status == 0)
            break;
    }
    bool filled = false;
    if (status == 0) {
        char buffer[256] = {};
        {
            CFeedReadLock lock(set);
            filled = set->GetExpr(buffer, 254, true, nullptr) && buffer[0] != '\0';
        }
        if (filled)
            *resolved = buffer;
    }
    // Deleting the set stops its notifications before the sink goes out of scope.
    feed->DeleteSnapshotSet(set);
    return filled;
}

std::string CDataSetManager::InstrumentName(const std::string& symbol)
{
    return ResolveInstrument(symbol, nullptr);
}

std::string CDataSetManager::ResolveInstrument(const std::string& symbol, bool* resolved)
{
    if (resolved)
        *resolved = false;
    std::string text = TrimBlanks(symbol);
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Lists, expressions, group names and numbers name no single instrument: their text is
    // their identity.
    if (text.empty() || text[0] == '[' || (text[0] >= '0' && text[0] <= '9')
        || text.find_first_of(" ,()") != std::string::npos)
        return text;
    std::string answer;
    if (m_symbolCache.Lookup(text, &answer)) {
        for (char& c : answer)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (resolved)
            *resolved = true;
        return answer;
    }
    const std::int64_t now = Now();
    {
        std::lock_guard lock(m_instrumentLock);
        const auto it = m_instruments.find(text);
        // A text the feed could not resolve is asked again after a while (the feed may have been
        // logging on), not on every paint.
        if (it != m_instruments.end() && (it->second.resolved || now < it->second.askAgainAt)) {
            if (resolved)
                *resolved = it->second.resolved;
            return it->second.name;
        }
    }
    SInstrumentName entry{text, false, now + kAskAgainMs};
    if (AskFeedToResolve(text, &answer)) {
        for (char& c : answer)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        entry = {answer, true, 0};
    }
    if (resolved)
        *resolved = entry.resolved;
    std::lock_guard lock(m_instrumentLock);
    m_instruments[text] = entry;
    return entry.name;
}

bool CDataSetManager::IsSameInstrument(const std::string& a, const std::string& b)
{
    const std::string ta = TrimBlanks(a), tb = TrimBlanks(b);
    if (ta.empty() || tb.empty())
        return ta.empty() && tb.empty();
    if (ta.size() == tb.size()
        && std::equal(ta.begin(), ta.end(), tb.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           }))
        return true;
    bool resolvedA = false, resolvedB = false;
    const std::string na = ResolveInstrument(ta, &resolvedA), nb = ResolveInstrument(tb, &resolvedB);
    if (na == nb)
        return true;
    if (resolvedA && resolvedB)
        return false;
    // Where the feed cannot tell (no feed yet, a symbol it does not know), a short symbol names
    // the qualified one of its ticker: "IBM" and "NYSE:IBM"; two qualified ones stay apart.
    const auto shortNamesQualified = [](const std::string& shortName, const std::string& qualified) {
        const size_t colon = qualified.find(':');
        return shortName.find(':') == std::string::npos && colon != std::string::npos
            && qualified.compare(colon + 1, std::string::npos, shortName) == 0;
    };
    return shortNamesQualified(na, nb) || shortNamesQualified(nb, na);
}
