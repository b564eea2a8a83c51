#include "host/plugin_host.h"

#include "host/field_providers.h"

#include "framework/symbol_link_hub.h"
#include "marketdata/data_feed.h"
#include "marketdata/feed_connection_state.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

CPluginFeedAdapter* g_feedAdapter = nullptr;
TqComInterface* g_ownAutomation = nullptr;

CDisplayDoc* FindDoc(void* instance)
{
    auto& ops = GetPluginHostDisplayOps();
    return instance && ops.findDisplayDoc ? ops.findDisplayDoc(instance) : nullptr;
}

void HostForwardKey(uint32_t character, void* window)
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->ForwardKeyToBar(int(character), static_cast<QWidget*>(window));
}

void HostDrawLinkButtons(void* instance, void* painter, const TqRect* client, TqRect* symbol,
                         TqRect* interval)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().drawLinkButtons)
        GetPluginHostDisplayOps().drawLinkButtons(doc, painter, client, symbol, interval, nullptr, false);
}

void HostDrawLinkButtonsEx(void* instance, void* painter, const TqRect* client, TqRect* symbol,
                           TqRect* interval, TqRect* help)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().drawLinkButtons)
        GetPluginHostDisplayOps().drawLinkButtons(doc, painter, client, symbol, interval, help, true);
}

void HostToggleSymbolLink(void* instance)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().toggleLink)
        GetPluginHostDisplayOps().toggleLink(doc, true);
}

void HostToggleIntervalLink(void* instance)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().toggleLink)
        GetPluginHostDisplayOps().toggleLink(doc, false);
}

void HostShowSymbolLinkMenu(void* instance, int32_t x, int32_t y)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().showLinkMenu)
        GetPluginHostDisplayOps().showLinkMenu(doc, true, x, y);
}

void HostShowIntervalLinkMenu(void* instance, int32_t x, int32_t y)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().showLinkMenu)
        GetPluginHostDisplayOps().showLinkMenu(doc, false, x, y);
}

void HostSyncCursorTime(void* instance, uint32_t time)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().syncCursorTime)
        GetPluginHostDisplayOps().syncCursorTime(doc, time);
}

void HostOpenHelpUrl(void* instance)
{
    if (CDisplayDoc* doc = FindDoc(instance); doc && GetPluginHostDisplayOps().openHelpUrl)
        GetPluginHostDisplayOps().openHelpUrl(doc);
}

void HostReserved9(void*, intptr_t) {}
void HostReserved10(void*, intptr_t, intptr_t, intptr_t, intptr_t) {}
void HostReserved11(void*) {}
void HostReserved12(void*) {}
void HostReserved13(void*, intptr_t, intptr_t) {}
void HostNotifyFieldProviderData(void* subscription, TqBool immediate)
{
    NotifyFieldProviderData(subscription, immediate != 0);
}

CPluginHost MakeHost()
{
    CPluginHost h{};
    h.structSize = sizeof(CPluginHost);
    h.version = TQ_PLUGIN_HOST_VERSION;
    h.ForwardKey = HostForwardKey;
    h.DrawLinkButtons = HostDrawLinkButtons;
    h.ToggleSymbolLink = HostToggleSymbolLink;
    h.ToggleIntervalLink = HostToggleIntervalLink;
    h.ShowSymbolLinkMenu = HostShowSymbolLinkMenu;
    h.ShowIntervalLinkMenu = HostShowIntervalLinkMenu;
    h.SyncCursorTime = HostSyncCursorTime;
    h.DrawLinkButtonsEx = HostDrawLinkButtonsEx;
    h.OpenHelpUrl = HostOpenHelpUrl;
    h.Reserved9 = HostReserved9;
    h.Reserved10 = HostReserved10;
    h.Reserved11 = HostReserved11;
    h.Reserved12 = HostReserved12;
    h.Reserved13 = HostReserved13;
    h.NotifyFieldProviderData = HostNotifyFieldProviderData;
    return h;
}

// One plug-in record set over one feed set. The feed may call the sink on its own threads:
// notices are carried to the GUI thread, and a notice that arrives after the set was handed
// back is dropped.
class PluginRecordSet final : public tqsdk::IPluginRecordSet, public CFeedSetSink {
public:
    PluginRecordSet(CDataFeed* feed, CFeedTRecordSet* set) : m_feed(feed), m_set(set) {}
    ~PluginRecordSet()
    {
        m_alive->store(false);
        m_set->SetSink(nullptr);
        m_feed->DeleteTRecordSet(m_set);
    }

    int Init(int recordCount, std::uint32_t interval) override { return m_set->Init(recordCount, interval); }
    void EnterRead() override { m_set->EnterRead(); }
    void LeaveRead() override { m_set->LeaveRead(); }
    void SetSink(tqsdk::IPluginSetSink* sink) override
    {
        m_sink = sink;
        m_set->SetSink(sink ? this : nullptr);
    }
    // A plug-in names a bar's fields ("Close", "High") whatever the interval: over ticks ("T") they
    // are the trade's, as for the program's own charts.
    short GetFieldIx(const char* name) override { return BarFieldIx(*m_set, name); }
    void Scroll(long count, bool flag) override { m_set->Scroll(count, flag); }
    int SetNRecs(long count, bool flag) override { return m_set->SetNRecs(count, flag); }
    int GetNRecs() override { return m_set->GetNRecs(); }
    int GetRecRange(long* first, long* last) override { return m_set->GetRecRange(first, last); }
    std::uint32_t GetIntervalDWord() override { return m_set->GetIntervalDWord(); }
    bool GetIntervalString(char* b, int n, bool f) override { return m_set->GetIntervalString(b, n, f); }
    bool GetETime(long r, int w, std::uint32_t* out) override { return m_set->GetETime(r, w, out); }
    std::uint8_t GetPriceType(short f) override { return m_set->GetPriceType(f); }
    bool GetRecDWord(long r, short f, std::uint32_t* out) override { return m_set->GetRecDWord(r, f, out); }
    bool GetRecDouble(long r, short f, double* out) override { return m_set->GetRecDouble(r, f, out); }
    bool GetRecString(long r, short f, char* b, int n) override { return m_set->GetRecString(r, f, b, n); }
    double GetMinDoubleInField(short f) override { return m_set->GetMinDoubleInField(f); }
    double GetMaxDoubleInField(short f) override { return m_set->GetMaxDoubleInField(f); }
    bool IsRequestPending() override { return m_set->IsRequestPending(); }
    bool GetTitle(char* b, int n) override { return m_set->GetTitle(b, n); }

    // CFeedSetSink: the stand-in passes four integers; plug-ins are given the first three.
    long OnUpdate(CFeedSet*, long a, long b, long c, long) override
    {
        auto alive = m_alive;
        auto deliver = [this, alive, a, b, c] {
            if (alive->load() && m_sink)
                m_sink->OnUpdate(this, a, b, c);
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            deliver();
        else
            QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
        return 0;
    }

private:
    CDataFeed* m_feed;
    CFeedTRecordSet* m_set;
    tqsdk::IPluginSetSink* m_sink = nullptr;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace

void CPluginFeedAdapter::PriceToBuff(std::uint32_t price, std::uint8_t priceType, char* buffer, int length)
{
    m_feed->PriceToBuff(price, priceType, buffer, length);
}

std::uint32_t CPluginFeedAdapter::GetParam(int id)
{
    // Plug-ins paint their alternate background only when the connection is really bad.
    if (id == tqsdk::kFeedParamBadConnection)
        return FeedReportsBadConnection(m_feed) ? 1u : 0u;
    return m_feed->GetParam(id);
}

tqsdk::IPluginRecordSet* CPluginFeedAdapter::CreateTRecordSet(const char* expression)
{
    CFeedTRecordSet* set = m_feed->CreateTRecordSet(expression ? expression : "");
    return set ? new PluginRecordSet(m_feed, set) : nullptr;
}

void CPluginFeedAdapter::DeleteTRecordSet(tqsdk::IPluginRecordSet* set)
{
    delete static_cast<PluginRecordSet*>(set);
}

void CPluginFeedAdapter::GetServerTime(std::uint16_t fields[8])
{
    FeedSystemTime t;
    m_feed->GetServerTime(&t);
    static_assert(sizeof t == 8 * sizeof(std::uint16_t));
    std::memcpy(fields, &t, sizeof t);
}

CPluginHost* GetPluginHostObject()
{
    static CPluginHost host = MakeHost();
    if (!host.automation) {
        if (!g_ownAutomation)
            g_ownAutomation = TqCreateComInterface(TQ_COM_PROGID);
        host.automation = g_ownAutomation;
    }
    return &host;
}

void SetPluginHostFeed(CDataFeed* feed)
{
    CPluginHost* host = GetPluginHostObject();
    delete g_feedAdapter;
    g_feedAdapter = feed ? new CPluginFeedAdapter(feed) : nullptr;
    host->feed = static_cast<tqsdk::IPluginFeed*>(g_feedAdapter);
}

void SetPluginHostAutomation(TqComInterface* automation)
{
    CPluginHost* host = GetPluginHostObject();
    host->automation = automation ? automation : g_ownAutomation;
}

PluginHostDisplayOps& GetPluginHostDisplayOps()
{
    static PluginHostDisplayOps ops;
    return ops;
}

CPluginStream::CPluginStream(QIODevice& device) : m_device(device)
{
    m_stream.structSize = sizeof(TqStream);
    m_stream.context = this;
    m_stream.Seek = [](TqStream* s, int64_t offset, int32_t origin) -> int64_t {
        QIODevice& d = static_cast<CPluginStream*>(s->context)->m_device;
        qint64 target = offset;
        if (origin == TQ_SEEK_CUR)
            target = d.pos() + offset;
        else if (origin == TQ_SEEK_END)
            target = d.size() + offset;
        if (target < 0 || !d.seek(target))
            return -1;
        return d.pos();
    };
    m_stream.Read = [](TqStream* s, void* buffer, int32_t count) -> int32_t {
        if (!buffer || count <= 0)
            return 0;
        const qint64 n = static_cast<CPluginStream*>(s->context)->m_device.read(static_cast<char*>(buffer), count);
        return n < 0 ? 0 : int32_t(n);
    };
    m_stream.Write = [](TqStream* s, const void* buffer, int32_t count) -> int32_t {
        if (!buffer || count <= 0)
            return 0;
        const qint64 n = static_cast<CPluginStream*>(s->context)->m_device.write(static_cast<const char*>(buffer), count);
        return n < 0 ? 0 : int32_t(n);
    };
}
