// The main frame's connection display over the dravix library's simulated market (manual,
// deterministic mode): the stall watch and the time alerts of timer 1, the status bar's panes,
// the market clock, the monitor windows, the server switch, and a picture of the whole frame.
#include "framework/busy_marker.h"
#include "app/cpu_load_meter.h"
#include "app/feed_frame.h"
#include "app/feed_server_list.h"
#include "framework/frame_timers.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/server_switch.h"
#include "app/status_bar.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/debug_log.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "formula/time_alert_list.h"
#include "formula/parser.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "test_support.h"
#include "picture_buttons.h"
#include "util/draw_helpers.h"
#include "util/home_folder.h"
#include "util/recent_list.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <QRegularExpression>
#include <thread>
#include <set>

namespace {

void WriteAll(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

class FeedFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAll(CFeedServerList::SettingsFilePath(),
                 QStringLiteral("AutoUpdateServerList=true\nUser=\nServer=127.0.0.1:7001 1 a b (Sim East)\n"
                                "Server=127.0.0.1:7002 2 a b (Sim West)\nServer=127.0.0.1:7003 3 a b (Sim North)\n"));
        dravix::SimOptions options = tq::test::ManualMarket(50);
        options.logonStepMs = 1;
        client = std::make_unique<DravixClient>(options);
        feed = std::make_unique<CDravixFeed>(client.get());
        g_pDataFeed = feed.get();
        client->Connect(&sink);
        client->SendLogon("tester", "");
        ASSERT_TRUE(tq::test::waitFor([&] { return client->GetConnectionStatus() == dravix::STATUS_LOGGED_ON; }));
        g_connectionWatch = ConnectionWatch{};
        g_AppPreferences.AutoReconnect = 1;
        g_AppPreferences.ServerTimeout = 5;
        g_AppPreferences.AutoSaveEnabled = 0;
        CTimeAlertList::Instance().Alerts().clear();
        CFrameTimers::SetAlertPlayer([this](const QString& path) { played << path; });
    }
    void TearDown() override
    {
        CFrameTimers::SetAlertPlayer({});
        CTimeAlertList::Instance().Alerts().clear();
        g_pDataFeed = nullptr;
        feed.reset();
        client.reset();
    }
    // Moves the server clock by two seconds (each market event moves it by half a second).
    void AdvanceTwoSeconds() { client->Step(4); }

    QObject sink;
    QStringList played;
    std::unique_ptr<DravixClient> client;
    std::unique_ptr<CDravixFeed> feed;
};

// Every pane kind of the catalogue, in its order: name, sizing sample, id, drawn by the bar.
TEST(StatusPaneCatalog, RowsInTheirOrder)
{
    FreeStatusPaneCatalog();
    BuildStatusPaneCatalog();
    const struct {
        const char* name;
        const char* sample;   // null: any host-like text of 22 characters between two "X"
        unsigned id;
        int ownerDrawn;
    } rows[] = {
        {"CAPS", "CAPS", 0xE701, 0},
        {"NUM", "NUM", 0xE702, 0},
        {"SCRL", "SCRL", 0xE703, 0},
        {"Server Name", nullptr, 149, 0},
        {"Server BPS", "888 bytes/secX", 150, 0},
        {"Server Bytes Received", "888.88K bytesX", 151, 0},
        {"Server QBytes", "88 qbytesX", 152, 0},
        {"Server Delay", "88.88 secX", 153, 0},
        {"Market Time", "88:88:88", 154, 1},
        {"Avail Memory", "8,888,888 KB Free", 289, 0},
        {"CPU Usage", "X CPU 100%X", 155, 1},
        {"NASDAQ", "Nasdaq: 8888.88 (+888.88)", 156, 1},
        {"DJIA", "DJIA 88888.88 (+888.88)", 157, 1},
        {"DOT", "DOT 8888.88 (+88.88)", 158, 1},
        {"Server Load", "OverloadXX", 115, 1},
        {"UserSymbol1", "USER 88888.88 (+888 15/16)", 290, 1},
        {"UserSymbol2", "USER 88888.88 (+888 15/16)", 291, 1},
        {"UserSymbol3", "USER 88888.88 (+888 15/16)", 292, 1},
        {"UserSymbol4", "USER 88888.88 (+888 15/16)", 293, 1},
        {"UserSymbol5", "USER 88888.88 (+888 15/16)", 294, 1},
    };
    const auto& catalog = StatusPaneCatalog();
    ASSERT_EQ(catalog.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const CStatusPaneKind& k = *catalog[i];
        EXPECT_EQ(k.name, QString::fromLatin1(rows[i].name)) << i;
        EXPECT_EQ(k.id, rows[i].id) << rows[i].name;
        EXPECT_EQ(k.ownerDrawn, rows[i].ownerDrawn) << rows[i].name;
        EXPECT_EQ(k.position, -1) << rows[i].name;
        EXPECT_EQ(k.shown, 0) << rows[i].name;
        if (rows[i].sample) {
            EXPECT_EQ(k.sample, QString::fromLatin1(rows[i].sample)) << rows[i].name;
        } else {
            EXPECT_EQ(k.sample.size(), 24) << qPrintable(k.sample);
            EXPECT_TRUE(k.sample.startsWith(QLatin1Char('X')) && k.sample.endsWith(QLatin1Char('X')))
                << qPrintable(k.sample);
        }
    }
    FreeStatusPaneCatalog();
}

TEST_F(FeedFrameTest, StalledFeedMovesToTheNextServerAfterTheTimeOut)
{
    CFrameTimers timers(nullptr);
    timers.OnTimer1();
    EXPECT_FALSE(FeedReportsBadConnection(feed.get()));   // logged on is healthy
    EXPECT_STREQ(client->GetServerName(), "Sim East");
    for (int i = 0; i < 3; ++i) {   // a healthy feed is never moved
        AdvanceTwoSeconds();
        timers.OnTimer1();
    }
    EXPECT_STREQ(client->GetServerName(), "Sim East");

    int repaints = 0;
    SetInvalidateAllViewsHandler([&] { ++repaints; });
    g_AppPreferences.DenoteBadConn = 1;
    client->SimStall();
    AdvanceTwoSeconds();
    timers.OnTimer1();   // the stall starts here
    EXPECT_EQ(repaints, 1);   // views repaint once with the bad-connection background
    g_AppPreferences.DenoteBadConn = 0;
    SetInvalidateAllViewsHandler({});
    const std::uint32_t stallStart = g_serverSecondsOfDay;
    EXPECT_EQ(g_connectionWatch.stallStart, stallStart);
    int ticks = 0;
    while (std::string(client->GetServerName()) == "Sim East" && ticks < 20) {
        AdvanceTwoSeconds();
        timers.OnTimer1();
        ++ticks;
        if (std::string(client->GetServerName()) == "Sim East") {
            EXPECT_LT(g_serverSecondsOfDay - stallStart, 5u);
        }
    }
    EXPECT_STREQ(client->GetServerName(), "Sim West");
    EXPECT_GE(g_serverSecondsOfDay - stallStart, 5u);
    EXPECT_EQ(g_connectionWatch.stallStart, 0u);
    ASSERT_TRUE(tq::test::waitFor([&] { return client->GetConnectionStatus() == dravix::STATUS_LOGGED_ON; }));
    timers.OnTimer1();
    EXPECT_EQ(g_connectionWatch.stallStart, 0u);
}

TEST_F(FeedFrameTest, StallWatchIgnoresClockJumpsAndStaysOffWithoutAutoReconnect)
{
    CFrameTimers timers(nullptr);
    timers.OnTimer1();
    client->SimStall();
    AdvanceTwoSeconds();
    timers.OnTimer1();
    const std::uint32_t start = g_connectionWatch.stallStart;
    ASSERT_NE(start, 0u);
    client->Step(40);   // 20 s at once: the watch leaves the stall as it was for that tick
    timers.OnTimer1();
    EXPECT_EQ(g_connectionWatch.stallStart, start);
    EXPECT_STREQ(client->GetServerName(), "Sim East");

    g_AppPreferences.AutoReconnect = 0;
    for (int i = 0; i < 10; ++i) {
        AdvanceTwoSeconds();
        timers.OnTimer1();
    }
    EXPECT_STREQ(client->GetServerName(), "Sim East");
}

TEST_F(FeedFrameTest, TimeAlertFiresExactlyOnceInItsWindow)
{
    CFrameTimers timers(nullptr);
    timers.OnTimer1();
    const int now = int(g_serverSecondsOfDay);
    const int startMinute = now / 60 + 1;   // the next minute
    CTimeAlert bell;
    bell.m_startHour = startMinute / 60;
    bell.m_startMinute = startMinute % 60;
    bell.m_endHour = bell.m_startHour;
    bell.m_endMinute = bell.m_startMinute;
    bell.m_wavePath = "bell.wav";
    CTimeAlert silent = bell;   // no sound: marked fired silently
    silent.m_wavePath.clear();
    CTimeAlert backwards = bell;   // end before start: never fires
    backwards.m_endMinute = bell.m_startMinute == 0 ? 0 : bell.m_startMinute - 1;
    backwards.m_startMinute = bell.m_startMinute == 0 ? 1 : bell.m_startMinute;
    backwards.m_wavePath = "never.wav";
    CTimeAlertList::Instance().Alerts() = {bell, silent, backwards};

    std::uint32_t firedAt = 0;
    for (int i = 0; i < 90; ++i) {   // three minutes of server time
        AdvanceTwoSeconds();
        timers.OnTimer1();
        if (!played.isEmpty() && firedAt == 0)
            firedAt = g_serverSecondsOfDay;
    }
    ASSERT_EQ(played, QStringList{QStringLiteral("bell.wav")});
    const std::uint32_t start = std::uint32_t(startMinute * 60);
    EXPECT_GE(firedAt, start);
    EXPECT_LT(firedAt, start + 75);   // before the end minute plus 15 s
    EXPECT_EQ(CTimeAlertList::Instance().Alerts()[0].m_fired, 1);
    EXPECT_EQ(CTimeAlertList::Instance().Alerts()[1].m_fired, 1);
    EXPECT_EQ(CTimeAlertList::Instance().Alerts()[2].m_fired, 0);
}

TEST_F(FeedFrameTest, KeepAliveProbeAsksTheFeedEveryFiveMinutes)
{
    std::uint32_t now = 1000000;
    CFrameTimers::SetTickSource([&] { return now; });
    {
        CFrameTimers timers(nullptr);
        const int before = g_feedSetCounters.LiveRecordSets();
        timers.OnTimer1();
        EXPECT_FALSE(timers.ProbeRunning());   // the first probe comes 30 s after start
        client->RefuseNextCreates(CDravixFeed::kRecordSetTries);
        now += 30000;
        timers.OnTimer1();                     // refused: the next symbol on the next tick
        EXPECT_FALSE(timers.ProbeRunning());
        EXPECT_EQ(timers.ProbeIndex(), 1);
        now += 1000;
        timers.OnTimer1();                     // the simulated market answers at once
        EXPECT_TRUE(timers.ProbeRunning());
        EXPECT_EQ(g_feedSetCounters.LiveRecordSets(), before);   // the set is gone already
        now += 1000;
        timers.OnTimer1();
        EXPECT_FALSE(timers.ProbeRunning());
        EXPECT_EQ(timers.ProbeIndex(), 2);
        now += 299000;
        timers.OnTimer1();
        EXPECT_FALSE(timers.ProbeRunning());
        now += 1000;
        timers.OnTimer1();
        EXPECT_TRUE(timers.ProbeRunning());    // 300 s after the last one
        // A connection that goes away resets the probe: first symbol, 30 s after it is back.
        client->Disconnect();
        now += 1000;
        timers.OnTimer1();
        EXPECT_FALSE(timers.ProbeRunning());
        EXPECT_EQ(timers.ProbeIndex(), 0);
    }
    CFrameTimers::SetTickSource({});
}

// A quote pane without a symbol has no quote to show: its ": N/A" is written in the button face
// colour on the bar's background, so that it stays out of sight where the two are alike. With
// the two set apart, every pixel of the pane's face is a blend of them.
TEST(StatusPane, QuotePaneWithoutASymbolWritesInTheButtonFace)
{
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Button, QColor(0, 0, 255));
    palette.setColor(QPalette::Window, QColor(255, 255, 255));
    QApplication::setPalette(palette);
    FreeStatusPaneCatalog();
    BuildStatusPaneCatalog();
    CStatusPaneKind& user = *StatusPaneCatalog()[size_t(FindStatusPaneKind(QStringLiteral("UserSymbol1")))];
    user.shown = 1;
    user.position = 0;
    {
        QMainWindow window;
        auto* message = new QLabel(window.statusBar());
        window.statusBar()->addWidget(message, 1);
        CMainStatusBar bar(window.statusBar(), message);
        bar.ApplyPanes();
        window.resize(800, 200);
        window.show();
        QLabel* pane = bar.Pane(ID_PANE_USER_FIRST);
        ASSERT_NE(pane, nullptr);
        const QImage face = pane->grab(pane->contentsRect()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(user.last, nullptr);
        int text = 0, foreign = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const QColor c = face.pixelColor(x, y);
                text += c == QColor(0, 0, 255);
                foreign += c.blue() != 255;
            }
        EXPECT_GT(text, 0);
        EXPECT_EQ(foreign, 0);
    }
    FreeStatusPaneCatalog();
    QApplication::setPalette(saved);
}

// The processor meter as the status bar shows it: its pane alone, on a light grey bar with black
// text, the kernel's counters read from a file the test writes.
class CpuPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = QApplication::palette();
        QPalette palette = saved;
        palette.setColor(QPalette::Window, QColor(192, 192, 192));
        palette.setColor(QPalette::WindowText, Qt::black);
        QApplication::setPalette(palette);
        FreeStatusPaneCatalog();
        BuildStatusPaneCatalog();
        CStatusPaneKind& cpu = *StatusPaneCatalog()[size_t(FindStatusPaneKind(QStringLiteral("CPU Usage")))];
        cpu.shown = 1;
        cpu.position = 0;
        SetProcStatPath(stat.toStdString());
        auto* message = new QLabel(window.statusBar());
        window.statusBar()->addWidget(message, 1);
        bar = std::make_unique<CMainStatusBar>(window.statusBar(), message);
        bar->ApplyPanes();
        window.resize(800, 200);
        window.show();
        pane = bar->Pane(ID_PANE_CPU);
    }
    void TearDown() override
    {
        bar.reset();
        SetProcStatPath({});
        FreeStatusPaneCatalog();
        QApplication::setPalette(saved);
    }
    // The counters' "cpu" line with this much busy and idle time in all.
    void Counters(int busy, int idle) { WriteAll(stat, QStringLiteral("cpu  %1 0 0 %2 0 0 0 0\n").arg(busy).arg(idle)); }
    QImage Face() const { return pane->grab(pane->contentsRect()).toImage().convertToFormat(QImage::Format_RGB32); }
    // How much of the pane's width the meter's red fills, in percent.
    static double RedShare(const QImage& face)
    {
        const int y = face.height() - 2;   // under the text
        int red = 0;
        for (int x = 0; x < face.width(); ++x)
            red += face.pixelColor(x, y) == QColor(255, 0, 0);
        return 100.0 * red / face.width();
    }

    QPalette saved;
    QTemporaryDir dir;
    QString stat = dir.filePath(QStringLiteral("stat"));
    QMainWindow window;
    std::unique_ptr<CMainStatusBar> bar;
    QLabel* pane = nullptr;
};

// The load is sampled when the bar refreshes; a repaint in between (an expose, a window passing
// over) shows the figure of the last refresh, and the next refresh takes a new sample.
TEST_F(CpuPaneTest, RepaintsShowTheLastRefreshsSample)
{
    ASSERT_NE(pane, nullptr);
    Counters(0, 1000);
    bar->RefreshPanes();
    Counters(500, 1500);   // half of the time since busy
    bar->RefreshPanes();
    EXPECT_NEAR(RedShare(Face()), 50.0, 3.0);
    Counters(1500, 1500);  // all busy since: a sample now would say 100
    EXPECT_NEAR(RedShare(Face()), 50.0, 3.0);
    pane->repaint();
    EXPECT_NEAR(RedShare(Face()), 50.0, 3.0);
    bar->RefreshPanes();
    EXPECT_NEAR(RedShare(Face()), 100.0, 3.0);
}

// At a low load the text stands mostly on the bar's own grey, and reads there: its pixels
// differ plainly from the ground under them, on the grey and on the red alike.
TEST_F(CpuPaneTest, TextReadsOnTheGreyAndOnTheRed)
{
    ASSERT_NE(pane, nullptr);
    auto luminance = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
    const struct { int busy; const char* load; } cases[] = {{30, "3%"}, {900, "90%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.load);
        SetProcStatPath(stat.toStdString());   // the meter starts over
        Counters(0, 1000);
        bar->RefreshPanes();
        Counters(c.busy, 1000 + 1000 - c.busy);
        bar->RefreshPanes();
        const QImage face = Face();
        const int redEnd = int(face.width() * RedShare(face) / 100.0);
        int onGrey = 0, onRed = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const QColor px = face.pixelColor(x, y);
                const QColor ground = x < redEnd ? QColor(255, 0, 0) : QColor(192, 192, 192);
                if (std::abs(luminance(px) - luminance(ground)) > 100)
                    ++(x < redEnd ? onRed : onGrey);
            }
        // The text "CPU nn.nn%" sits in the middle: on the grey at a low load, across both at a high one.
        if (c.busy < 500)
            EXPECT_GT(onGrey, 20);
        else
            EXPECT_GT(onRed + onGrey, 20);
    }
}

// A kind chosen on a pane takes that pane's place, and the place it held before closes up,
// whichever side of the chosen pane it stood on; no pane is lost on the way.
TEST(StatusPane, KindChosenOnAPaneTakesItsPlace)
{
    const struct {
        const char* kind;
        const char* onPane;
        std::vector<QString> expected;
    } cases[] = {
        {"Server BPS", "Avail Memory", {"Server Name", "Server Delay", "Server BPS", "Market Time"}},
        {"Market Time", "Server BPS", {"Server Name", "Market Time", "Server Delay", "Avail Memory"}},
        {"NUM", "Server Delay", {"Server Name", "Server BPS", "NUM", "Avail Memory", "Market Time"}},
        {"Server Delay", "Avail Memory", {"Server Name", "Server BPS", "Server Delay", "Market Time"}},
    };
    for (const auto& c : cases) {
        FreeStatusPaneCatalog();
        BuildStatusPaneCatalog();
        int position = 0;
        for (const char* name : {"Server Name", "Server BPS", "Server Delay", "Avail Memory", "Market Time"}) {
            CStatusPaneKind& k = *StatusPaneCatalog()[size_t(FindStatusPaneKind(QString::fromLatin1(name)))];
            k.shown = 1;
            k.position = position++;
        }
        QMainWindow window;
        auto* message = new QLabel(window.statusBar());
        window.statusBar()->addWidget(message, 1);
        CMainStatusBar bar(window.statusBar(), message);
        bar.ApplyPanes();
        window.resize(1200, 200);
        window.show();
        QApplication::processEvents();
        const CStatusPaneKind& target = *StatusPaneCatalog()[size_t(FindStatusPaneKind(QString::fromLatin1(c.onPane)))];
        QLabel* pane = bar.Pane(target.id);
        ASSERT_NE(pane, nullptr);
        // The bar's own right-click menu, with the kind picked from it.
        bool picked = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                if (a->text() == QString::fromLatin1(c.kind)) {
                    picked = true;
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        });
        emit window.statusBar()->customContextMenuRequested(pane->geometry().center());
        ASSERT_TRUE(picked) << c.kind;
        std::vector<QString> names;
        for (CStatusPaneKind* k : ShownPanesInOrder())
            names.push_back(k->name);
        EXPECT_EQ(names, c.expected) << c.kind << " on " << c.onPane;
        int shown = 0;
        for (const auto& k : StatusPaneCatalog())
            shown += k->shown;
        EXPECT_EQ(shown, int(c.expected.size())) << c.kind << " on " << c.onPane;
    }
    FreeStatusPaneCatalog();
}

TEST_F(FeedFrameTest, StatusBarShowsFiguresFromTheFeedAndTheMachine)
{
    for (const char* e : {"Count"})
        RemoveProfileEntry(QStringLiteral("StatusBarSettings"), QString::fromLatin1(e));
    FreeStatusPaneCatalog();
    BuildStatusPaneCatalog();
    LoadStatusBarSettings();
    std::vector<QString> names;
    for (CStatusPaneKind* k : ShownPanesInOrder())
        names.push_back(k->name);
    EXPECT_EQ(names, (std::vector<QString>{"Server Name", "Server Load", "Server Delay", "Server BPS", "DJIA",
                                           "NASDAQ", "Avail Memory", "Market Time"}));
    // Show every text pane and the processor meter too.
    int pos = int(names.size());
    for (const char* extra : {"Server Bytes Received", "Server QBytes", "CPU Usage"}) {
        auto& k = *StatusPaneCatalog()[size_t(FindStatusPaneKind(QString::fromLatin1(extra)))];
        k.shown = 1;
        k.position = pos++;
    }

    QMainWindow window;
    auto* message = new QLabel(window.statusBar());
    message->setObjectName(QStringLiteral("StatusPane0"));
    window.statusBar()->addWidget(message, 1);
    CMainStatusBar bar(window.statusBar(), message);
    bar.ApplyPanes();
    window.resize(1400, 300);
    window.show();
    CFrameTimers timers(nullptr);
    timers.SetStatusBar(&bar);
    for (int i = 0; i < 3; ++i) {
        client->Step(20);
        timers.OnTimer1();
    }
    auto text = [&](unsigned id) { return bar.Pane(id) ? bar.Pane(id)->text() : QStringLiteral("<none>"); };
    EXPECT_EQ(text(ID_PANE_SERVER_NAME), QStringLiteral("Sim East"));
    EXPECT_EQ(text(ID_PANE_SERVER_DELAY), QStringLiteral("0.02 sec"));   // 40 half-milliseconds
    EXPECT_TRUE(text(ID_PANE_SERVER_BPS).endsWith(QStringLiteral(" bytes/sec"))) << text(ID_PANE_SERVER_BPS).toStdString();
    EXPECT_EQ(text(ID_PANE_SERVER_BYTES),
              QString::asprintf("%.2fK bytes", double(client->GetNBytesReceived()) / 1024.0));
    EXPECT_EQ(text(ID_PANE_SERVER_QBYTES), QString::asprintf("%d qbytes", int(client->GetBytesInRecvMessageQ())));
    EXPECT_TRUE(text(ID_PANE_AVAIL_MEMORY).endsWith(QStringLiteral(" KB Free")));
    EXPECT_NE(text(ID_PANE_AVAIL_MEMORY), QStringLiteral("0 KB Free"));
    EXPECT_NE(bar.Pane(ID_PANE_MARKET_TIME), nullptr);
    EXPECT_NE(bar.Pane(ID_PANE_CPU), nullptr);

    // The index panes: live "Last" and "Net" of the feed's index symbols, made on first drawing.
    TheDataSetManager().SetFeed(feed.get());
    SetFormulaMarketData(&TheFormulaMarketData());
    CStatusPaneKind& djia = *StatusPaneCatalog()[size_t(FindStatusPaneKind(QStringLiteral("DJIA")))];
    {
        QPixmap pane(200, 20);
        QPainter p(&pane);
        bar.DrawPane(ID_PANE_DJIA, p, pane.rect());
    }
    ASSERT_NE(djia.last, nullptr);
    EXPECT_EQ(djia.last->GetDefaultSymbol(), "INDEX:INDU");
    const bool quoted = tq::test::waitFor([&] {
        TheDataSetManager().ProcessPendingRequests();
        client->Step(5);
        timers.OnTimer1();
        return djia.text.startsWith(QStringLiteral(": ")) && djia.text != QStringLiteral(": N/A");
    }, std::chrono::seconds(10));
    EXPECT_TRUE(quoted) << djia.text.toStdString();
    EXPECT_TRUE(djia.bgColor == QColor(0, 255, 0) || djia.bgColor == QColor(255, 0, 0));

    // Saved and read back in the same order.
    SaveStatusBarSettings();
    EXPECT_EQ(GetProfileInt(QStringLiteral("StatusBarSettings"), QStringLiteral("Count"), 0), 11);
    EXPECT_EQ(GetProfileString(QStringLiteral("StatusBarSettings"), QStringLiteral("Entry10")), QStringLiteral("CPU Usage"));

    // Removing the pane at position 2 closes the gap; choosing a kind on the message pane puts it first.
    const QPoint third = bar.Pane(ID_PANE_SERVER_DELAY)->geometry().center();
    bar.RemovePane(third);
    EXPECT_EQ(ShownPanesInOrder().size(), 10u);
    EXPECT_EQ(ShownPanesInOrder()[2]->name, QStringLiteral("Server BPS"));
    bar.ChooseKind(message->geometry().center(), FindStatusPaneKind(QStringLiteral("Server Delay")));
    EXPECT_EQ(ShownPanesInOrder().size(), 11u);
    EXPECT_EQ(ShownPanesInOrder()[0]->name, QStringLiteral("Server Delay"));
    EXPECT_EQ(ShownPanesInOrder()[1]->name, QStringLiteral("Server Name"));
    FreeStatusPaneCatalog();
    SetFormulaMarketData(nullptr);
    TheDataSetManager().SetFeed(nullptr);
}

// A set the feed refused (the server was going away) is asked for again as soon as the feed
// reports ready to the frame after the move to the next server, not on the drain's next retry.
TEST_F(FeedFrameTest, RefusedSetIsAskedForAgainWhenTheFeedIsReadyAfterAReconnect)
{
    struct Token final : CDataSetSubscriber {
        int GetSourceKind() const override { return kSourceSnapshot; }
        void MarkOwnerChanged() override {}
        void UpdateFromSnapshot(CFeedSnapshotSet*) override {}
        void UpdateFromBars(CFeedTRecordSet*) override {}
    } token;
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    client->SetNotificationWnd(&frame);
    CDataSetManager& manager = TheDataSetManager();
    manager.SetFeed(feed.get());
    client->RefuseNextCreates(1);
    manager.Subscribe(&token, "INDEX:INDU", 0, true);
    ASSERT_EQ(manager.GetFailedCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.GetFailedCount(), 1);   // nothing asks again while the feed is as it was

    client->NextServer();
    ASSERT_TRUE(tq::test::waitFor([&] { return manager.GetFailedCount() == 0; }));
    EXPECT_EQ(client->GetConnectionStatus(), dravix::STATUS_LOGGED_ON);
    EXPECT_STREQ(client->GetServerName(), "Sim West");
    manager.ProcessPendingRequests();
    EXPECT_EQ(token.GetSubscriptionState(), kSubscriptionAttached);
    EXPECT_NE(token.GetSharedSet(), nullptr);

    manager.Unsubscribe(&token);
    client->SetNotificationWnd(&sink);
    manager.SetFeed(nullptr);
}

TEST_F(FeedFrameTest, AutoCyclerStandsBackWhileBusy)
{
    int steps = 0;
    CFrameTimers::SetAutoCyclerStep([&] { ++steps; });
    CFrameTimers timers(nullptr);
    timers.OnTimer2();
    EXPECT_EQ(steps, 1);
    {
        CBusyMarker busy;
        timers.OnTimer2();
    }
    EXPECT_EQ(steps, 1);
    timers.OnTimer2();
    EXPECT_EQ(steps, 2);
    CFrameTimers::SetAutoCyclerStep({});
}

// The dialog opens centred on the screen at the size it shows with.
TEST_F(FeedFrameTest, StatusBarPropertiesOpensCentredOnTheScreen)
{
    FreeStatusPaneCatalog();
    BuildStatusPaneCatalog();
    CStatusBarPropertiesDlg dialog;
    dialog.show();
    QCoreApplication::processEvents();
    const QPoint centre = dialog.screen()->availableGeometry().center();
    const QPoint shown = dialog.frameGeometry().center();
    // Within the window frame's few pixels, which are not known before it shows.
    EXPECT_LE(std::max(std::abs(shown.x() - centre.x()), std::abs(shown.y() - centre.y())), 3)
        << shown.x() << "," << shown.y() << " not " << centre.x() << "," << centre.y();
    dialog.hide();
    FreeStatusPaneCatalog();
}

TEST_F(FeedFrameTest, StatusBarPropertiesChooseAndOrderThePanes)
{
    FreeStatusPaneCatalog();
    BuildStatusPaneCatalog();
    RemoveProfileEntry(QStringLiteral("StatusBarSettings"), QStringLiteral("Count"));
    LoadStatusBarSettings();
    MessageBoxRecorder boxes;
    CStatusBarPropertiesDlg dialog;
    auto* available = dialog.findChild<QListWidget*>(QStringLiteral("1053"));
    auto* chosen = dialog.findChild<QListWidget*>(QStringLiteral("1058"));
    auto* symbol = dialog.findChild<QLineEdit*>(QStringLiteral("1255"));
    ASSERT_TRUE(available && chosen && symbol);
    EXPECT_EQ(chosen->count(), 8);
    auto rowOf = [](QListWidget* list, const QString& text) {
        for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->text() == text)
                return r;
        return -1;
    };
    available->setCurrentRow(rowOf(available, QStringLiteral("UserSymbol1")));
    EXPECT_TRUE(symbol->isEnabled());
    dialog.OnAdd();   // no symbol: told, nothing moves
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Provide a symbol name (eg: YHOO)"));
    EXPECT_EQ(chosen->count(), 8);
    symbol->setText(QStringLiteral("  NYSE:IBM "));
    chosen->setCurrentRow(0);
    dialog.OnAdd();   // before the selected chosen item
    EXPECT_EQ(chosen->item(0)->text(), QStringLiteral("UserSymbol1(NYSE:IBM)"));
    chosen->setCurrentRow(rowOf(chosen, QStringLiteral("Market Time")));
    dialog.OnRemove();
    chosen->setCurrentRow(1);
    dialog.OnMove(-1);
    EXPECT_EQ(chosen->currentRow(), 0);
    dialog.accept();
    const auto panes = ShownPanesInOrder();
    ASSERT_EQ(panes.size(), 8u);
    EXPECT_EQ(panes[0]->name, QStringLiteral("Server Name"));
    EXPECT_EQ(panes[1]->name, QStringLiteral("UserSymbol1"));
    EXPECT_EQ(panes[1]->userSymbol, QStringLiteral("NYSE:IBM"));
    EXPECT_EQ(FindStatusPaneKind(QStringLiteral("Market Time")) >= 0
                  && !StatusPaneCatalog()[size_t(FindStatusPaneKind(QStringLiteral("Market Time")))]->shown, true);
    FreeStatusPaneCatalog();
}

TEST_F(FeedFrameTest, MarketClockPropertiesKeepAlertsSortedByStart)
{
    CMarketClockPropertiesDlg dialog;
    CTimeAlert late;
    late.m_startHour = 15;
    late.m_endHour = 16;
    dialog.m_alerts = {late};
    QTimer::singleShot(0, &dialog, [&] {
        dialog.StartEdit()->setTime(QTime(9, 30));
        dialog.EndEdit()->setTime(QTime(9, 45));
        dialog.SoundBox()->setCurrentText(QStringLiteral("open.wav"));
        dialog.OnAdd();
        dialog.accept();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    ASSERT_EQ(dialog.m_alerts.size(), 2u);
    EXPECT_EQ(dialog.m_alerts[0].m_startHour, 9);
    EXPECT_EQ(dialog.m_alerts[0].m_endMinute, 45);
    EXPECT_EQ(dialog.m_alerts[0].m_wavePath, "open.wav");
    EXPECT_EQ(dialog.m_alerts[1].m_startHour, 15);
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("1153"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("09:30AM"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("03:00PM"));
}

// The sound box lists the recent and shipped sounds but chooses none: an alert added without
// choosing one is stored without a sound (and so plays none when it starts).
TEST_F(FeedFrameTest, MarketClockAlertAddedWithoutChoosingASoundIsSilent)
{
    CRecentList(QStringLiteral("MarketClockProperties"), 10).Add(QStringLiteral("/s/recent.wav"));
    CMarketClockDlg clock(nullptr, false);
    QString shown = QStringLiteral("(not opened)");
    int listed = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CMarketClockPropertiesDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->SoundBox()->currentText();
        listed = dialog->SoundBox()->count();
        dialog->StartEdit()->setTime(QTime(9, 30));
        dialog->EndEdit()->setTime(QTime(9, 45));
        dialog->findChild<QPushButton*>(QString::number(CMarketClockPropertiesDlg::IDC_ADD))->click();
        dialog->accept();
    });
    clock.EditProperties();
    EXPECT_EQ(shown, QString());
    EXPECT_GE(listed, 1);
    ASSERT_EQ(CTimeAlertList::Instance().Alerts().size(), 1u);
    EXPECT_EQ(CTimeAlertList::Instance().Alerts()[0].m_wavePath, "");
    QFile file(CTimeAlertList::DefaultPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith(",\n")) << "the alert's row names no sound";
}

// The alert sound's play button is the small drawn play button, and a real click on it plays
// the chosen sound.
TEST_F(FeedFrameTest, MarketClockPlayButtonIsDrawnAndPlaysTheChosenSound)
{
    QStringList played;
    SetWavePlayer([&](const QString& path) { played << path; });
    CMarketClockPropertiesDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* play = dialog.findChild<QPushButton*>(QStringLiteral("1196"));
    tq::test::ExpectDrawnPlayButton(play, "market clock");
    QTemporaryDir dir;
    const QString wave = dir.filePath(QStringLiteral("open.wav"));
    QFile file(wave);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    dialog.SoundBox()->setCurrentText(wave);
    QTest::mouseClick(play, Qt::LeftButton);
    SetWavePlayer({});
    EXPECT_EQ(played, QStringList{wave});
}

// The sound box lists each sound once: a shipped sound added by its file name ("Chime.wav", as
// typed) or by its path is that sound, not a second "Chime" beside it; the one listed plays it.
TEST_F(FeedFrameTest, MarketClockSoundBoxListsEachSoundOnce)
{
    QStringList played;
    SetWavePlayer([&](const QString& path) { played << path; });
    const QStringList shipped = ShippedSoundFiles();
    const QString chime = QDir(ProgramExeFolder()).filePath(QStringLiteral("Sounds/Chime.wav"));
    ASSERT_TRUE(shipped.contains(chime));
    for (const QString& added : {QStringLiteral("Chime.wav"), QStringLiteral("Sounds\\Chime.wav"), chime}) {
        CMarketClockPropertiesDlg dialog;
        QStringList names;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.SoundBox()->setCurrentText(added);
            dialog.OnAdd();
            for (int i = 0; i < dialog.SoundBox()->count(); ++i)
                names << dialog.SoundBox()->itemText(i);
            played.clear();
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1196")), Qt::LeftButton);
            dialog.accept();
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(names.count(QStringLiteral("Chime")), 1) << added.toStdString() << ": " << names.join(',').toStdString();
        EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size()) << names.join(',').toStdString();
        EXPECT_EQ(played.join(',').toStdString(), chime.toStdString()) << added.toStdString();
    }
    SetWavePlayer({});
}

// A position the profile leaves empty ends the bar there; the kinds after it are not in the bar,
// so the properties dialog offers them as available fields and OK keeps them out.
TEST_F(FeedFrameTest, StatusSettingsStopAtTheFirstUnknownEntry)
{
    const QString section = QStringLiteral("StatusBarSettings");
    const struct {
        std::vector<const char*> entries;
        std::vector<QString> shown;
        std::vector<QString> available;   // among the available fields
    } cases[] = {
        {{"Server Name", "No Such Pane", "DJIA"}, {"Server Name"}, {"DJIA"}},
        {{"Server Name", "", "DJIA", "NASDAQ"}, {"Server Name"}, {"DJIA", "NASDAQ"}},
        // Named twice: the later place wins and the earlier one stays empty.
        {{"DJIA", "DJIA"}, {}, {"DJIA"}},
        {{"DJIA", "Server Name", "DJIA", "NASDAQ"}, {}, {"DJIA", "Server Name", "NASDAQ"}},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.entries.size()) + " entries, first " + c.entries[0];
        WriteProfileInt(section, QStringLiteral("Count"), int(c.entries.size()));
        for (size_t i = 0; i < c.entries.size(); ++i)
            WriteProfileString(section, QStringLiteral("Entry%1").arg(i), QString::fromLatin1(c.entries[i]));
        FreeStatusPaneCatalog();
        BuildStatusPaneCatalog();
        LoadStatusBarSettings();
        std::vector<QString> names;
        for (CStatusPaneKind* k : ShownPanesInOrder())
            names.push_back(k->name);
        EXPECT_EQ(names, c.shown) << label;

        for (bool ok : {false, true}) {
            CStatusBarPropertiesDlg dialog;
            auto* available = dialog.findChild<QListWidget*>(QStringLiteral("1053"));
            auto* chosen = dialog.findChild<QListWidget*>(QStringLiteral("1058"));
            ASSERT_TRUE(available && chosen);
            QStringList offered, listed;
            for (int r = 0; r < available->count(); ++r)
                offered << available->item(r)->text();
            for (int r = 0; r < chosen->count(); ++r)
                listed << chosen->item(r)->text();
            for (const QString& name : c.available)
                EXPECT_TRUE(offered.contains(name)) << label << ": " << name.toStdString() << " not offered";
            EXPECT_EQ(listed.size(), int(c.shown.size())) << label << ": " << listed.join(',').toStdString();
            EXPECT_EQ(offered.size() + listed.size(), int(StatusPaneCatalog().size())) << label;
            if (ok)
                dialog.accept();
            else
                dialog.reject();
            int shown = 0;
            for (const auto& k : StatusPaneCatalog())
                shown += k->shown;
            EXPECT_EQ(shown, int(c.shown.size())) << label << (ok ? " after OK" : " after Cancel");
        }
        SaveStatusBarSettings();
        EXPECT_EQ(GetProfileInt(section, QStringLiteral("Count"), -1), int(c.shown.size())) << label;
    }
    FreeStatusPaneCatalog();
    RemoveProfileEntry(section, QStringLiteral("Count"));
}

// A "Count" far beyond the entries the section holds: the frame starts at once with the panes
// the entries name. A loop over the claimed count would take hours; the watch ends the run with
// a failure long before that, and long after a start on a busy machine.
TEST_F(FeedFrameTest, StatusSettingsWithAHugeCountStartTheFrame)
{
    const QString section = QStringLiteral("StatusBarSettings");
    WriteProfileInt(section, QStringLiteral("Count"), 2000000000);
    WriteProfileString(section, QStringLiteral("Entry0"), QStringLiteral("Server Name"));
    WriteProfileString(section, QStringLiteral("Entry1"), QStringLiteral("Server Delay"));
    std::mutex lock;
    std::condition_variable done;
    bool started = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!done.wait_for(hold, std::chrono::minutes(3), [&] { return started; })) {
            std::fprintf(stderr, "the frame did not start: the status bar settings are still being read\n");
            std::_Exit(1);
        }
    });
    {
        CMainFrame frame;
        const bool loaded = frame.LoadFrame();
        {
            std::lock_guard<std::mutex> hold(lock);
            started = true;
        }
        done.notify_all();
        watch.join();
        ASSERT_TRUE(loaded);
        CMainStatusBar* bar = FeedFrameStatusBar(&frame);
        ASSERT_NE(bar, nullptr);
        EXPECT_NE(bar->Pane(ID_PANE_SERVER_NAME), nullptr);
        EXPECT_NE(bar->Pane(ID_PANE_SERVER_DELAY), nullptr);
        EXPECT_EQ(ShownPanesInOrder().size(), 2u);
        EXPECT_EQ(frame.statusBar()->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^StatusPane[1-9]"))).size(), 2);
        SaveStatusBarSettings();
    }
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("Count"), 0), 2);   // written back as shown
    RemoveProfileEntry(section, QStringLiteral("Count"));
}

// A user-symbol pane taken out and put back with another symbol shows that symbol's figures,
// whether the dialog then ends with OK or with Cancel (">>" has set the symbol either way).
TEST_F(FeedFrameTest, UserSymbolPaneShowsTheFiguresOfItsNewSymbol)
{
    TheDataSetManager().SetFeed(feed.get());
    SetFormulaMarketData(&TheFormulaMarketData());
    for (bool ok : {true, false}) {
        FreeStatusPaneCatalog();
        BuildStatusPaneCatalog();
        RemoveProfileEntry(QStringLiteral("StatusBarSettings"), QStringLiteral("Count"));
        LoadStatusBarSettings();
        QMainWindow window;
        auto* message = new QLabel(window.statusBar());
        message->setObjectName(QStringLiteral("StatusPane0"));
        window.statusBar()->addWidget(message, 1);
        CMainStatusBar bar(window.statusBar(), message);
        bar.ApplyPanes();
        window.resize(1600, 300);
        window.show();
        CFrameTimers timers(nullptr);
        timers.SetStatusBar(&bar);
        CStatusPaneKind& user = *StatusPaneCatalog()[size_t(FindStatusPaneKind(QStringLiteral("UserSymbol1")))];

        // Edit..., UserSymbol1 with the symbol, ">>" (and, to take it out, "<<" first).
        auto edit = [&](const QString& symbol, bool takeOutFirst, bool accept) {
            CStatusBarPropertiesDlg dialog;
            auto* available = dialog.findChild<QListWidget*>(QStringLiteral("1053"));
            auto* chosen = dialog.findChild<QListWidget*>(QStringLiteral("1058"));
            auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("1255"));
            ASSERT_TRUE(available && chosen && field);
            if (takeOutFirst) {
                const auto found = chosen->findItems(QStringLiteral("UserSymbol1("), Qt::MatchStartsWith);
                ASSERT_EQ(found.size(), 1);
                chosen->setCurrentItem(found[0]);
                QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1055")), Qt::LeftButton);
            }
            const auto offered = available->findItems(QStringLiteral("UserSymbol1"), Qt::MatchExactly);
            ASSERT_EQ(offered.size(), 1);
            available->setCurrentItem(offered[0]);
            field->setText(symbol);
            chosen->setCurrentRow(-1);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1029")), Qt::LeftButton);
            if (accept) {
                dialog.accept();
                bar.ApplyPanes();
            } else {
                dialog.reject();
            }
        };
        auto quoteOf = [&](const std::string& symbol) {
            TParser last(symbol, std::string(), "Last", 0), net(symbol, std::string(), "Net", 0);
            last.Parse(1, 0, 0, 0);
            net.Parse(1, 0, 0, 0);
            QString text;
            tq::test::waitFor([&] {
                TheDataSetManager().ProcessPendingRequests();
                client->Step(1);
                if (!last.IsComputed() || !net.IsComputed())
                    return false;
                QPixmap pane(300, 20);
                QPainter p(&pane);
                bar.DrawPane(user.id, p, pane.rect());
                timers.OnTimer1();
                text = QStringLiteral(": ") + QString::fromStdString(last.GetValueText()) + QStringLiteral(" (")
                     + QString::fromStdString(net.GetValueText()) + QStringLiteral(")");
                return user.text == text;
            }, std::chrono::seconds(20));
            return text;
        };
        edit(QStringLiteral("NYSE:GE"), false, true);
        ASSERT_NE(bar.Pane(user.id), nullptr);
        const QString ge = quoteOf("NYSE:GE");
        EXPECT_EQ(user.text.toStdString(), ge.toStdString());

        edit(QStringLiteral("NASDAQ:MSFT"), true, ok);
        EXPECT_EQ(user.userSymbol, QStringLiteral("NASDAQ:MSFT"));
        const QString msft = quoteOf("NASDAQ:MSFT");
        EXPECT_NE(msft, ge);
        EXPECT_EQ(user.text.toStdString(), msft.toStdString()) << (ok ? "after OK" : "after Cancel");
        ASSERT_NE(user.last, nullptr);
        EXPECT_EQ(user.last->GetDefaultSymbol(), "NASDAQ:MSFT") << (ok ? "after OK" : "after Cancel");
        timers.SetStatusBar(nullptr);
        FreeStatusPaneCatalog();
    }
    TheDataSetManager().SetFeed(nullptr);
}

TEST_F(FeedFrameTest, MarketClockColoursItsFaceAndNamesTheStatus)
{
    CFrameTimers timers(nullptr);
    timers.OnTimer1();
    CMarketClockDlg clock(nullptr, true);
    clock.OnTimerTick();
    EXPECT_EQ(clock.windowTitle(), QStringLiteral("Status: Logged on"));
    EXPECT_GE(clock.width(), WindowWidthForTitle(&clock, clock.windowTitle()));   // the caption is never cut
    EXPECT_EQ(clock.ServerText(), QStringLiteral("Sim East"));
    EXPECT_EQ(clock.FaceColor(), QColor(192, 192, 192));

    const int minute = int(g_serverSecondsOfDay) / 60;
    CTimeAlert red;
    red.m_startHour = minute / 60;
    red.m_startMinute = minute % 60;
    red.m_endHour = (minute + 1) / 60;
    red.m_endMinute = (minute + 1) % 60;
    red.m_color = 0x0000FF;   // red in the low byte
    CTimeAlert green = red;
    green.m_color = 0x00FF00;
    CTimeAlert empty = red;   // start and end the same minute: never colours the face
    empty.m_endHour = red.m_startHour;
    empty.m_endMinute = red.m_startMinute;
    empty.m_color = 0xFF0000;
    CTimeAlertList::Instance().Alerts() = {empty, red, green};
    EXPECT_EQ(clock.FaceColor(), QColor(255, 0, 0));   // the earlier one of two wins

    // An alert in the colour button's starting black: the face turns black, the time stays
    // readable in a light colour.
    CTimeAlert black = red;
    black.m_color = 0x000000;
    CTimeAlertList::Instance().Alerts() = {black};
    QImage face(240, 80, QImage::Format_RGB32);
    {
        QPainter painter(&face);
        clock.DrawFace(painter, face.rect());
    }
    int light = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            light += face.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(light, 20);
    CTimeAlertList::Instance().Alerts() = {empty, red, green};

    client->SimStall();
    clock.OnTimerTick();
    EXPECT_EQ(clock.windowTitle(), QStringLiteral("Status: Timedout"));
    EXPECT_GE(clock.width(), WindowWidthForTitle(&clock, clock.windowTitle()));
    EXPECT_EQ(clock.FaceColor(), QColor(128, 128, 128));   // a bad connection wins

    clock.close();   // hides only
    EXPECT_FALSE(clock.isVisible());
    EXPECT_EQ(GetProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1), 0);
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
}

// A clock standing at the screen's right edge that widens for a longer caption stays on the
// screen: it grows to the left, its caption whole.
TEST_F(FeedFrameTest, MarketClockWidenedAtTheRightEdgeStaysOnItsScreen)
{
    CMarketClockDlg clock(nullptr, true);
    ASSERT_TRUE(tq::test::waitFor([&] { return clock.isVisible(); }));
    clock.OnTimerTick();
    ASSERT_EQ(clock.windowTitle(), QStringLiteral("Status: Logged on"));
    // Narrower than the next caption needs, its frame on the right edge.
    const QRect area = clock.screen()->availableGeometry();
    clock.setMinimumWidth(0);
    clock.resize(100, clock.height());
    clock.move(area.right() + 1 - clock.frameGeometry().width(), area.top() + 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(clock.frameGeometry().right(), area.right());
    client->SimStall();
    clock.OnTimerTick();
    ASSERT_EQ(clock.windowTitle(), QStringLiteral("Status: Timedout"));
    QCoreApplication::processEvents();
    EXPECT_GE(clock.width(), WindowWidthForTitle(&clock, clock.windowTitle()));
    EXPECT_TRUE(area.contains(clock.frameGeometry()))
        << clock.frameGeometry().x() << "," << clock.frameGeometry().y() << " " << clock.frameGeometry().width()
        << "x" << clock.frameGeometry().height() << " on a screen " << area.width() << " wide";
}

// The clock's digits fill its window both ways, a wide low window as a narrow high one.
TEST_F(FeedFrameTest, MarketClockDigitsFillTheWindowBothWays)
{
    CMarketClockDlg clock(nullptr, false);
    const struct { int w, h; } sizes[] = {{600, 60}, {160, 120}};
    for (const auto& size : sizes) {
        clock.setMinimumWidth(0);
        clock.resize(size.w, size.h);
        clock.FitFont();
        const QSize client = clock.rect().size();
        const QFont font = clock.ClockFont();
        const QFontMetrics fm(font);
        const int width = fm.horizontalAdvance(QStringLiteral(" 00:00:00 "));
        EXPECT_LE(width, client.width()) << size.w << "x" << size.h;
        EXPECT_GE(width, client.width() - client.width() / 20) << size.w << "x" << size.h;
        EXPECT_LE(fm.height(), client.height()) << size.w << "x" << size.h;
        QFont taller = font;
        taller.setPixelSize(font.pixelSize() + 1);
        EXPECT_GT(QFontMetrics(taller).height(), client.height()) << size.w << "x" << size.h;
    }
}

// The clock and the status bar's pane read the market time on the 24-hour clock: 14:24 is never
// "02:24" without a word of the afternoon.
TEST_F(FeedFrameTest, MarketTimeReadsOnTheTwentyFourHourClock)
{
    const FeedSystemTime kept = g_serverTime;
    CMarketClockDlg clock(nullptr, false);
    const struct { int h, m, s; const char* shown; } cases[] = {
        {14, 24, 40, "14:24:40"}, {0, 5, 0, "00:05:00"}, {12, 30, 0, "12:30:00"}, {23, 59, 59, "23:59:59"},
    };
    for (const auto& c : cases) {
        g_serverTime.wHour = std::uint16_t(c.h);
        g_serverTime.wMinute = std::uint16_t(c.m);
        g_serverTime.wSecond = std::uint16_t(c.s);
        EXPECT_EQ(clock.TimeText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(MarketTimeText(), c.shown);
    }
    g_serverTime = kept;
}

TEST_F(FeedFrameTest, MonitorWindowsShowFiguresAndDebugLines)
{
    CMemoryStatsDlg stats(nullptr, true);
    CFeedSnapshotSet* set = feed->CreateSnapshotSet("NYSE:BA");
    ASSERT_NE(set, nullptr);
    stats.Refresh();
    EXPECT_EQ(stats.findChild<QLabel*>(QStringLiteral("1461"))->text(),
              QString::number(g_feedSetCounters.LiveSnapshotSets()));
    EXPECT_GE(stats.findChild<QLabel*>(QStringLiteral("1461"))->text().toInt(), 1);
    EXPECT_EQ(stats.findChild<QLabel*>(QStringLiteral("1463"))->text(), QStringLiteral("0"));
    EXPECT_TRUE(stats.findChild<QLabel*>(QStringLiteral("1464"))->text().endsWith(QStringLiteral(" KB")));
    feed->DeleteSnapshotSet(set);
    stats.close();
    EXPECT_FALSE(stats.isVisible());
    EXPECT_EQ(GetProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1), 0);
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);

    CDebugWindowDlg debug(nullptr);
    DebugLog("a line for the window\n");
    ASSERT_TRUE(tq::test::waitFor([&] { return debug.List()->count() > 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(debug.List()->item(0)->text().contains(QStringLiteral("a line for the window")));
}

TEST_F(FeedFrameTest, ServerSwitchStepsOnATimerAndKeepsTheWindowAnswering)
{
    CFeedServerSwitch& sw = CFeedServerSwitch::Instance();
    QSignalSpy done(&sw, &CFeedServerSwitch::finished);
    SwitchFeedServer(QStringLiteral("Nowhere"));   // unknown: nothing happens
    EXPECT_FALSE(sw.IsRunning());
    SwitchFeedServer(QStringLiteral("Sim East"));  // already current: at once
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.takeFirst().at(0).toBool());
    EXPECT_STREQ(client->GetServerName(), "Sim East");

    CServerStatsDlg stats;
    ASSERT_EQ(stats.List()->topLevelItemCount(), 3);
    stats.List()->topLevelItem(2)->setSelected(true);
    stats.OnSwitch();
    EXPECT_TRUE(sw.IsRunning());   // returned before the switch ended
    ASSERT_TRUE(tq::test::waitFor([&] { return done.count() > 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(done.takeFirst().at(0).toBool());
    EXPECT_STREQ(client->GetServerName(), "Sim North");
}

// Whatever its size, the list keeps its top-left corner and reaches to 4 pixels short of the
// window's right and bottom edges; the switch command does not cover it.
TEST_F(FeedFrameTest, ServerStatsListReachesToFourPixelsShortOfTheRightAndBottomEdges)
{
    CServerStatsDlg stats;
    stats.show();
    const QPushButton* button = stats.findChild<QPushButton*>(QString::number(CServerStatsDlg::IDC_SWITCH));
    ASSERT_NE(button, nullptr);
    std::optional<QPoint> topLeft;
    for (const QSize size : {QSize(260, 200), QSize(420, 330), QSize(300, 150)}) {
        stats.resize(size);
        QCoreApplication::processEvents();
        const QRect list = stats.List()->geometry();
        const QSize client = stats.size();
        EXPECT_EQ(list.x() + list.width(), client.width() - 4) << client.width();
        EXPECT_EQ(list.y() + list.height(), client.height() - 4) << client.height();
        if (!topLeft)
            topLeft = list.topLeft();
        EXPECT_EQ(list.topLeft(), *topLeft);
        EXPECT_FALSE(list.intersects(button->geometry()));
    }
}

// The main frame and its market clock carry one icon: the brand's pictures where it names them
// (the small one for the small sizes), else the program's own.
TEST_F(FeedFrameTest, TheFrameAndItsMarketClockCarryTheProgramsIcon)
{
    QTemporaryDir dir;
    const auto picture = [&](const char* name, int size, Qt::GlobalColor colour) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QString large = picture("large.png", 32, Qt::red), small = picture("small.png", 16, Qt::blue);
    const struct {
        QString icon, smallIcon;
        QRgb at16, at32;   // 0: the program's own, not one of the brand's colours
    } cases[] = {
        {{}, {}, 0, 0},
        {large, {}, qRgb(255, 0, 0), qRgb(255, 0, 0)},
        {large, small, qRgb(0, 0, 255), qRgb(255, 0, 0)},
        {QStringLiteral("missing.png"), small, qRgb(0, 0, 255), qRgb(0, 0, 255)},
    };
    const QString keptIcon = g_Brand.Icon, keptSmall = g_Brand.SmallIcon;
    for (const auto& c : cases) {
        g_Brand.Icon = c.icon;
        g_Brand.SmallIcon = c.smallIcon;
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame());
        CMarketClockDlg* clock = FeedFrameMarketClock(&frame);
        ASSERT_NE(clock, nullptr);
        for (const int size : {16, 32}) {
            const QImage own = frame.windowIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(own.isNull()) << size << " " << c.icon.toStdString();
            EXPECT_EQ(clock->windowIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32), own)
                << size << " " << c.icon.toStdString();
            const QRgb centre = own.pixel(own.width() / 2, own.height() / 2);
            const QRgb expected = size == 16 ? c.at16 : c.at32;
            if (expected)
                EXPECT_EQ(centre, expected) << size << " " << c.icon.toStdString();
            else
                EXPECT_NE(qAlpha(own.pixel(own.width() / 4, own.height() / 4)), 0) << "the program's own icon";
        }
    }
    g_Brand.Icon = keptIcon;
    g_Brand.SmallIcon = keptSmall;
}

// The splash colours belong to the splash and the About box: where no icon is named, the
// program's own icon stays as built whatever they say.
TEST_F(FeedFrameTest, TheSplashColoursLeaveTheProgramsOwnIconAsBuilt)
{
    const QString keptIcon = g_Brand.Icon, keptSmall = g_Brand.SmallIcon;
    const auto keptFg = g_Brand.SplashFG, keptBg = g_Brand.SplashBG;
    g_Brand.Icon.clear();
    g_Brand.SmallIcon.clear();
    const auto drawn = [] {
        CMainFrame frame;
        EXPECT_TRUE(frame.LoadFrame());
        return frame.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    g_Brand.SplashFG.reset();
    g_Brand.SplashBG.reset();
    const QImage plain = drawn();
    g_Brand.SplashFG = 0x0000FFu;   // red letters
    g_Brand.SplashBG = 0x00FF00u;   // on green
    EXPECT_EQ(drawn(), plain);
    g_Brand.SplashFG = keptFg;
    g_Brand.SplashBG = keptBg;
    g_Brand.Icon = keptIcon;
    g_Brand.SmallIcon = keptSmall;
}

TEST_F(FeedFrameTest, MainFrameRendersWithStatusBarAndMarketClock)
{
    RemoveProfileEntry(QStringLiteral("StatusBarSettings"), QStringLiteral("Count"));
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.resize(1280, 720);
    frame.show();
    CMainStatusBar* bar = FeedFrameStatusBar(&frame);
    CMarketClockDlg* clock = FeedFrameMarketClock(&frame);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(FeedFrameMemoryStats(&frame), nullptr);
    g_AppPreferences.AutoSaveEnabled = 1;   // no workspace: nothing saved, the texts still shown
    FeedFrameTimer1(&frame);
    g_AppPreferences.AutoSaveEnabled = 0;
    EXPECT_EQ(frame.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPane0"))->text(), QStringLiteral("Ready"));
    clock->OnTimerTick();
    EXPECT_EQ(bar->Pane(ID_PANE_SERVER_NAME)->text(), QStringLiteral("Sim East"));

    const QImage shot = frame.grab().toImage();
    const QImage face = clock->grab().toImage();
    const QString out = qEnvironmentVariable("TQ_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        shot.save(out + QStringLiteral("/main_frame.png"));
        face.save(out + QStringLiteral("/market_clock.png"));
    }
    auto colours = [](const QImage& img) {
        std::set<QRgb> seen;
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3)
                seen.insert(img.pixel(x, y));
        return seen.size();
    };
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(colours(shot), 4u);
    // The status bar row itself carries drawn panes (the market time pane, text).
    const QRect barRect = frame.statusBar()->geometry();
    EXPECT_GT(colours(shot.copy(barRect)), 2u);
    EXPECT_GT(colours(face), 2u);   // the clock's digits on its face
    frame.close();
}

} // namespace

// The Debug Window shows each trace line as one row, without the line end its text carries,
// however many lines one text holds; it keeps a bounded number of rows, the oldest going first.
TEST(DebugWindow, EachTraceLineIsOneRowAndTheOldestRowsGoPastTheLimit)
{
    CDebugWindowDlg debug(nullptr);
    QListWidget* list = debug.List();
    const struct {
        const char* text;
        QStringList rows;   // top first: the newest line stands at the top
    } cases[] = {
        {"one line\n", {"one line"}},
        {"no line end", {"no line end"}},
        {"first\nsecond\n", {"second", "first"}},
        {"ended the other way\r\n", {"ended the other way"}},
    };
    for (const auto& c : cases) {
        list->clear();
        DebugLog("%s", c.text);
        ASSERT_TRUE(tq::test::waitFor([&] { return list->count() >= c.rows.size(); }));
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        EXPECT_EQ(shown, c.rows) << c.text;
        EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), 0);
    }

    // A long run keeps the newest rows only.
    list->clear();
    constexpr int kKept = 5000;
    for (int i = 1; i <= kKept + 25; ++i)
        DebugLog("trace %d\n", i);
    ASSERT_TRUE(tq::test::waitFor([&] { return list->item(0) && list->item(0)->text() == QStringLiteral("trace %1").arg(kKept + 25); }));
    EXPECT_EQ(list->count(), kKept);
    EXPECT_EQ(list->item(list->count() - 1)->text(), QStringLiteral("trace 26"));
}
