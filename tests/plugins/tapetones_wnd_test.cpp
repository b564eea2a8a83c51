// The tape window over a feed of given ticks and a recording MIDI port: a record added at the
// live end sounds its note while playing, in the order the records came; nothing else does.
#include "tapetones_wnd.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tapetones;

namespace {

struct Tick {
    std::uint32_t kind, flags;
};

class TickSet final : public tqsdk::IPluginRecordSet {
public:
    std::vector<Tick> ticks;
    tqsdk::IPluginSetSink* sink = nullptr;
    int Init(int, std::uint32_t) override { return 1; }
    void EnterRead() override {}
    void LeaveRead() override {}
    void SetSink(tqsdk::IPluginSetSink* s) override { sink = s; }
    short GetFieldIx(const char* name) override
    {
        const std::string n = name;
        return n == "BASCodes" ? 0 : n == "Flags" ? 1 : n == "Indicator" ? 2 : n == "Seconds" ? 3 : -1;
    }
    void Scroll(long, bool) override {}
    int SetNRecs(long, bool) override { return 1; }
    int GetNRecs() override { return int(ticks.size()); }
    int GetRecRange(long* first, long* last) override
    {
        *first = 0;
        *last = long(ticks.size()) - 1;
        return ticks.empty() ? 0 : 1;
    }
    std::uint32_t GetIntervalDWord() override { return 0; }
    bool GetIntervalString(char*, int, bool) override { return false; }
    bool GetETime(long, int, std::uint32_t* out) override { *out = 4000000000u; return true; }
    std::uint8_t GetPriceType(short) override { return 12; }
    bool GetRecDWord(long r, short f, std::uint32_t* out) override
    {
        if (r < 0 || r >= long(ticks.size()) || f < 0) return false;
        *out = f == 0 ? ticks[size_t(r)].kind : f == 1 ? ticks[size_t(r)].flags : 0;
        return true;
    }
    bool GetRecDouble(long, short, double*) override { return false; }
    bool GetRecString(long, short, char*, int) override { return false; }
    double GetMinDoubleInField(short) override { return 0; }
    double GetMaxDoubleInField(short) override { return 0; }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char*, int) override { return false; }

    // A record arrives at the live end.
    void Append(std::uint32_t kind, std::uint32_t flags)
    {
        ticks.push_back({kind, flags});
        sink->OnUpdate(this, tqsdk::kSetNoticeAppended, long(ticks.size()) - 1, 0);
    }
};

class TickFeed final : public tqsdk::IPluginFeed {
public:
    TickSet* set = nullptr;
    void PriceToBuff(std::uint32_t, std::uint8_t, char* b, int) override { b[0] = 0; }
    std::uint32_t GetParam(int) override { return 0; }
    tqsdk::IPluginRecordSet* CreateTRecordSet(const char*) override { return set = new TickSet; }
    void DeleteTRecordSet(tqsdk::IPluginRecordSet* s) override
    {
        delete static_cast<TickSet*>(s);
        if (s == set) set = nullptr;
    }
    void GetServerTime(std::uint16_t f[8]) override { std::fill(f, f + 8, 0); }
};

using Bytes = std::vector<std::vector<std::uint8_t>>;

class RecordingPort final : public MidiPort {
public:
    explicit RecordingPort(Bytes* sent) : m_sent(sent) {}
    std::vector<std::string> DeviceNames() override { return {"Synth"}; }
    bool Open(int) override { return true; }
    void Close() override {}
    void Send(const std::vector<std::uint8_t>& m) override { m_sent->push_back(m); }
    void Reset() override {}

private:
    Bytes* m_sent;
};

} // namespace

TEST(TapeTonesWindow, NewRecordsSoundWhilePlaying)
{
    TickFeed feed;
    CPluginHost host{};
    host.structSize = sizeof host;
    host.feed = static_cast<tqsdk::IPluginFeed*>(&feed);
    QWidget parent;
    parent.resize(500, 300);
    Bytes sent;
    auto* w = new CTimeSalesTonesWnd(&host, &parent, nullptr, std::make_unique<RecordingPort>(&sent));
    w->UpdateSymbolInterval("MSFT", "", 0);
    ASSERT_NE(feed.set, nullptr);
    EXPECT_EQ(sent, (Bytes{{0xC0, 80}})) << "the instrument is chosen when the port opens";
    sent.clear();

    feed.set->Append(0, 0x80 | 0x2000);   // playing off
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.empty());

    w->Settings().tones.playing = true;
    feed.set->Append(0, 0x80 | 0x2000);   // high note
    feed.set->Append(1, 0);               // bid note
    feed.set->Append(9, 0);               // no note, nothing sent
    feed.set->sink->OnUpdate(feed.set, tqsdk::kSetNoticeComplete, 4, 0);   // no new record
    EXPECT_TRUE(sent.empty()) << "notes are played from the event loop, not inside the notice";
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, (Bytes{{0x90, 84, 127}, {0x80, 84, 127}, {0x90, 60, 127}}));
    delete w;
}
