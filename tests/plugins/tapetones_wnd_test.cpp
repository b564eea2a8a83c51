// The tape window over a feed of given ticks and a recording MIDI port: a record added at the
// live end sounds its note while playing, in the order the records came; nothing else does.
#include "fake_tick_feed.h"
#include "plugin_module.h"
#include "tapetones_dialogs.h"
#include "tapetones_wnd.h"
#include "text_reader.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace tapetones;

// The module this test stands in for: a name of its own shows where a caption comes from.
tqkit::PluginModule& TapeTonesModule()
{
    static tqkit::PluginModule module("tapetones_test", "Tape Module Under Test", "Quindle");
    return module;
}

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

// A tape window in a parent over the feed, its notes sent to the recording port.
class TapeTonesWindow : public ::testing::Test {
protected:
    TapeTonesWindow()
    {
        parent.resize(700, 300);
        w = new CTimeSalesTonesWnd(&host, &parent, nullptr, std::make_unique<RecordingPort>(&sent));
    }
    ~TapeTonesWindow() override { delete w; }

    FakeTickFeed feed;
    CPluginHost host = MakeTickHost(&feed);
    QWidget parent;
    Bytes sent;
    CTimeSalesTonesWnd* w = nullptr;
};

} // namespace

TEST_F(TapeTonesWindow, NewRecordsSoundWhilePlaying)
{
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
}

// The headings take their own alignments: "Time" and "Info" at the right, "Price" at the left and
// the others where the header puts a heading that asks for none (its left). The cells below keep
// their figures at the right whatever their heading does.
TEST_F(TapeTonesWindow, HeadingsTakeTheirOwnAlignments)
{
    const QHeaderView* header = w->findChild<QHeaderView*>(QStringLiteral("1001"));
    ASSERT_NE(header, nullptr);
    const struct { const char* title; Qt::Alignment align; } cases[] = {
        {"Index", Qt::AlignLeft}, {"Date", Qt::AlignLeft}, {"Time", Qt::AlignRight},
        {"Price", Qt::AlignLeft}, {"Size", Qt::AlignLeft}, {"Exchange", Qt::AlignLeft},
        {"BATE", Qt::AlignLeft}, {"Indicator", Qt::AlignLeft}, {"Info", Qt::AlignRight}};
    ASSERT_EQ(header->count(), int(std::size(cases)));
    for (int column = 0; column < header->count(); ++column) {
        SCOPED_TRACE(cases[column].title);
        EXPECT_EQ(header->model()->headerData(column, Qt::Horizontal).toString().toStdString(), cases[column].title);
        // What the header draws: the heading's own alignment, else the header's default.
        const QVariant own = header->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
        const Qt::Alignment drawn = own.isValid() ? Qt::Alignment(own.toInt()) : header->defaultAlignment();
        EXPECT_EQ(drawn & Qt::AlignHorizontal_Mask, cases[column].align);
    }
}

// The workspace stores the columns' order and widths: a gesture on the header marks the window
// modified when it moves or sizes a column, and only then. A plain click on a heading or a double
// click on a divider changes nothing a save would write.
TEST_F(TapeTonesWindow, OnlyAMovedOrSizedColumnModifiesTheWindow)
{
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QHeaderView* header = w->findChild<QHeaderView*>(QStringLiteral("1001"));
    ASSERT_NE(header, nullptr);
    QWidget* surface = header->viewport();
    const int y = header->height() / 2;
    constexpr int kPrice = 3;
    const auto divider = [&] { return QPoint(header->sectionViewportPosition(kPrice) + header->sectionSize(kPrice) - 1, y); };
    const auto middle = [&] { return QPoint(header->sectionViewportPosition(kPrice) + header->sectionSize(kPrice) / 2, y); };
    const auto save = [&] {
        MemoryStream out;
        EXPECT_EQ(w->Save(&out.s), 1);
        return out.data;
    };
    const auto drag = [&](QPoint from, int dx) {
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(surface, from + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(dx, 0));
    };
    const struct {
        const char* gesture;
        std::function<void()> act;
        bool modified;
    } cases[] = {
        {"a plain click on the Price heading", [&] { QTest::mouseClick(surface, Qt::LeftButton, {}, middle()); }, false},
        {"a double click on the divider after Price", [&] {
             QTest::mousePress(surface, Qt::LeftButton, {}, divider());
             QTest::mouseRelease(surface, Qt::LeftButton, {}, divider());
             QTest::mouseDClick(surface, Qt::LeftButton, {}, divider());
             QTest::mouseRelease(surface, Qt::LeftButton, {}, divider());
         }, false},
        {"a press and release on the divider", [&] { QTest::mouseClick(surface, Qt::LeftButton, {}, divider()); }, false},
        {"dragging the Price heading two columns on", [&] {
             drag(middle(), header->sectionSize(kPrice) / 2 + header->sectionSize(4) + header->sectionSize(5) / 2 + 2);
         }, true},
        {"dragging the divider after Price 30 pixels on", [&] { drag(divider(), 30); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        const std::string before = save();
        ASSERT_FALSE(w->IsModified());
        c.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->IsModified(), c.modified);
        EXPECT_EQ(save() != before, c.modified) << "what a save writes changes exactly when the window is modified";
    }
}

// A tape column narrower than its figures shows each figure whole or visibly cut at its end: a
// right-aligned figure clipped at its left read as a smaller number.
TEST_F(TapeTonesWindow, AFigureWiderThanItsColumnIsCutVisibly)
{
    w->resize(700, 300);
    w->UpdateSymbolInterval("MSFT", "", 0);
    ASSERT_NE(feed.set, nullptr);
    feed.set->Append(0, 0, 12345.678);
    QHeaderView* header = w->findChild<QHeaderView*>(QStringLiteral("1001"));
    ASSERT_NE(header, nullptr);
    // What the last row shows in a column, drawn as a paint draws the tape.
    auto lastRowOf = [&](int column) {
        TextReader reader(w->size());
        {
            QPainter p(&reader);
            w->Render(p);
        }
        const QRect strip(header->sectionViewportPosition(column), header->height(), header->sectionSize(column), w->height());
        return reader.Read(strip).split(QLatin1Char('\n')).last();
    };
    for (const auto& [column, what] : {std::pair{1, "date"}, std::pair{2, "time"}, std::pair{3, "price"}}) {
        SCOPED_TRACE(what);
        header->resizeSection(column, 200);
        const QString whole = lastRowOf(column);
        ASSERT_FALSE(whole.isEmpty());
        header->resizeSection(column, QFontMetrics(w->font()).horizontalAdvance(whole) / 2);
        const QString read = lastRowOf(column);
        EXPECT_TRUE(ReadsWholeOrVisiblyCut(read, whole)) << "\"" << whole.toStdString() << "\" reads \"" << read.toStdString() << "\"";
    }
}

// A negative price bound (a spread trades below 0) reaches the feed and the block as it was set,
// and a workspace read back asks the feed the same.
TEST_F(TapeTonesWindow, ANegativePriceBoundReachesTheFeedAndTheBlock)
{
    TapeFilters& f = w->Settings().filters;
    f.byPrice = true;
    f.priceMin = -2.5;
    f.priceMax = -0.0625;
    w->UpdateSymbolInterval("SPRD", "", 0);
    ASSERT_FALSE(feed.requests.empty());
    const std::string request = feed.requests.back();
    EXPECT_EQ(request, "SPRD,Tick&FilterMinPrice=-2.5000&FilterMaxPrice=-0.0625");
    MemoryStream out;
    ASSERT_EQ(w->Save(&out.s), 1);
    for (const char* line : {"\nFilterPriceMin=-2.5000\n", "\nFilterPriceMax=-0.0625\n"})
        EXPECT_NE(out.data.find(line), std::string::npos) << line;

    CTimeSalesTonesWnd again(&host, &parent, nullptr, std::make_unique<RecordingPort>(&sent));
    MemoryStream in;
    in.data = out.data;
    ASSERT_EQ(again.Load(&in.s, 0), 1);
    EXPECT_EQ(again.Settings().filters.priceMin, -2.5);
    EXPECT_EQ(again.Settings().filters.priceMax, -0.0625);
    EXPECT_EQ(feed.requests.back(), request);
}

// The host's alternate background for a bad connection is stored by the tape, never painted: the
// tape keeps its own background.
TEST_F(TapeTonesWindow, KeepsItsBackgroundOnABadConnection)
{
    w->resize(700, 300);
    w->SetProperty(TQ_DISPLAY_ALT_BACKGROUND_COLOR, 0x0000FF);
    w->SetProperty(TQ_DISPLAY_ALT_BACKGROUND_ON, 1);
    feed.badConnection = 1;
    QImage image(w->size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        w->Render(p);
    }
    EXPECT_EQ(image.pixel(w->width() / 2, w->height() - 5) & 0xFFFFFF, 0xFFFFFFu);
}

namespace {

// The dialogs' messages carry the module's application name as their caption.
TEST(TapeTonesDialogs, AMessageCarriesTheModulesNameAsItsCaption)
{
    QWidget parent;
    QString caption;
    bool closed = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            caption = box->windowTitle();
            box->accept();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->objectName() == "18001") {
            if (!caption.isEmpty()) {
                dialog->reject();
                closed = true;
                return;
            }
            dialog->findChild<QCheckBox*>(QStringLiteral("18020"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("18021"))->setText(QStringLiteral("many"));
            // Clicked from the event loop: the message it raises must leave this timer free to close it.
            QMetaObject::invokeMethod(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                                      &QPushButton::click, Qt::QueuedConnection);
        }
    });
    drive.start(20);
    TapeFilters filters;
    EXPECT_FALSE(RunTapeFilters(&parent, filters));
    EXPECT_TRUE(closed);
    EXPECT_EQ(caption, QStringLiteral("Tape Module Under Test"));
}

} // namespace
