#pragma once
// The host object handed to every plug-in the program creates, the feed as plug-ins see it over
// the program's feed, and the stream through which display plug-ins read and write their blocks.

#include "plugin-sdk/include/tq_plugin_feed.h"
#include "plugin-sdk/include/tq_plugin_sdk.h"

#include <QIODevice>
#include <functional>

class CDataFeed;
class CDisplayDoc;

// The program-wide host object (made on first use; lives to the end of the program).
CPluginHost* GetPluginHostObject();
// The feed plug-ins read through the host object; null clears it.
void SetPluginHostFeed(CDataFeed* feed);
// Replaces the automation table the host object hands out (tests hand a recording one); null
// restores the program's own.
void SetPluginHostAutomation(TqComInterface* automation);

// How the host object finds the display document of an instance and acts on it; set by the
// display document half of the host.
struct PluginHostDisplayOps {
    std::function<CDisplayDoc*(void* instance)> findDisplayDoc;
    std::function<void(CDisplayDoc*, void* painter, const TqRect* client, TqRect* symbol,
                       TqRect* interval, TqRect* help, bool withHelp)> drawLinkButtons;
    std::function<void(CDisplayDoc*, bool symbol)> toggleLink;
    std::function<void(CDisplayDoc*, bool symbol, int x, int y)> showLinkMenu;
    std::function<void(CDisplayDoc*, uint32_t time)> syncCursorTime;
    std::function<void(CDisplayDoc*)> openHelpUrl;
};
PluginHostDisplayOps& GetPluginHostDisplayOps();

// A TqStream over an open QIODevice at its current position.
class CPluginStream {
public:
    explicit CPluginStream(QIODevice& device);
    TqStream* Get() { return &m_stream; }

private:
    TqStream m_stream{};
    QIODevice& m_device;
};

// The record set and sink adapters: plug-ins see tqsdk::IPluginRecordSet over a feed set, and
// every notice reaches them on the GUI thread with three integers.
class CPluginFeedAdapter final : public tqsdk::IPluginFeed {
public:
    explicit CPluginFeedAdapter(CDataFeed* feed) : m_feed(feed) {}
    void PriceToBuff(std::uint32_t price, std::uint8_t priceType, char* buffer, int length) override;
    std::uint32_t GetParam(int id) override;
    tqsdk::IPluginRecordSet* CreateTRecordSet(const char* expression) override;
    void DeleteTRecordSet(tqsdk::IPluginRecordSet* set) override;
    void GetServerTime(std::uint16_t fields[8]) override;

private:
    CDataFeed* m_feed;
};
