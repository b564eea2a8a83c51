// The tape window over a feed of given ticks and a recording MIDI port: a record added at the
// live end sounds its note while playing, in the order the records came; nothing else does.
#include "fake_tick_feed.h"
#include "tapetones_wnd.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tapetones;

namespace {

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
    FakeTickFeed feed;
    CPluginHost host = MakeTickHost(&feed);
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

// Each heading stands over its column as the column's texts do: at the right of the cell.
TEST(TapeTonesWindow, HeadingsAlignAsTheirColumns)
{
    FakeTickFeed feed;
    CPluginHost host = MakeTickHost(&feed);
    QWidget parent;
    Bytes sent;
    auto* w = new CTimeSalesTonesWnd(&host, &parent, nullptr, std::make_unique<RecordingPort>(&sent));
    const QHeaderView* header = w->findChild<QHeaderView*>(QStringLiteral("1001"));
    ASSERT_NE(header, nullptr);
    for (int column = 0; column < header->count(); ++column) {
        const auto align = Qt::Alignment(header->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, Qt::AlignRight)
            << header->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    }
    delete w;
}
