#include "marketdata/qualify_event_sink.h"

#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"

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

    CDataFeed* feed = GetFeed();
    CFeedSnapshotSet* set = feed ? feed->CreateSnapshotSet(text.c_str()) : nullptr;
    if (!set)
        return text;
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
    answer = text;
    if (status == 0) {
        char buffer[256] = {};
        bool filled;
        {
            CFeedReadLock lock(set);
            filled = set->GetExpr(buffer, 254, true, nullptr);
        }
        if (filled && buffer[0] != '\0') {
            answer = buffer;
            m_symbolCache.Add(text, answer);
        }
    }
    // Deleting the set stops its notifications before the sink goes out of scope.
    feed->DeleteSnapshotSet(set);
    return answer;
}
