// Drawing tools on a chart over the simulated market: the modes answer through the command
// route, the mouse places, selects and drags tools, Delete removes one, and a saved chart
// brings its tools back.
#include <QApplication>
#include <QBuffer>
#include <algorithm>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "sim_market_options.h"

#include "framework/command_target.h"
#include "util/profile.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "studies/chart_study.h"
#include "formula_ui/simple_alert_doc.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "framework/shell_hooks.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "studies/line_tool_channels.h"
#include "studies/line_tool_note.h"
#include "studies/line_tool_sheet.h"
#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/color_math.h"
#include "util/text_format.h"
#include "test_support.h"
#include "text_reader.h"
#include "util/profile_widgets.h"

namespace {

// The manual market with one more stock, HOLI, whose daily history comes from a file that skips
// the exchange's holidays: weekdays from 2025-03-03 to the Friday before the market day.
dravix::SimOptions MarketWithHolidayFile(int stocks)
{
    dravix::SimOptions o = tq::test::ManualMarket(stocks);
    const QString folder = QString::fromStdString(o.homeFolder) + QStringLiteral("/HolidayMarketData");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/HOLI.csv"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QSet<QDate> holidays = {QDate(2025, 4, 18), QDate(2025, 5, 26), QDate(2025, 6, 19), QDate(2025, 7, 4),
                                      QDate(2025, 9, 1),  QDate(2025, 11, 27), QDate(2025, 12, 25), QDate(2026, 1, 1),
                                      QDate(2026, 1, 19), QDate(2026, 2, 16)};
        QTextStream out(&file);
        out << "Date,Open,High,Low,Close,Volume\n";
        int row = 0;
        for (QDate d(2025, 3, 3); d <= QDate(2026, 2, 27); d = d.addDays(1)) {
            if (d.dayOfWeek() > 5 || holidays.contains(d))
                continue;
            const double close = 40.0 + 8.0 * std::sin(row / 17.0) + 0.03 * row;
            out << d.toString(QStringLiteral("yyyy-MM-dd")) << ',' << close - 0.2 << ',' << close + 0.6 << ','
                << close - 0.7 << ',' << close << ",100000\n";
            ++row;
        }
    }
    o.dataFolder = folder.toStdString();
    return o;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to)
{
    Mouse(w, QEvent::MouseButtonPress, from);
    Mouse(w, QEvent::MouseMove, (from + to) / 2);
    Mouse(w, QEvent::MouseMove, to);
    Mouse(w, QEvent::MouseButtonRelease, to);
}

class ChartLineToolsTest : public ::testing::Test {
protected:
    ChartLineToolsTest() : client(MarketWithHolidayFile(50)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        doc = std::make_unique<CChartDoc>();
        doc->OnNewDocument();
        doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
        view = MakeView(doc.get());
    }
    ~ChartLineToolsTest() override
    {
        views.clear();
        doc.reset();
        g_pDataFeed = nullptr;
    }
    CChartView* MakeView(CChartDoc* d)
    {
        views.push_back(std::make_unique<CChartView>(d));
        CChartView* v = views.back().get();
        v->resize(600, 400);
        v->show();
        client.Pump();
        QCoreApplication::processEvents();
        v->RenderChart();
        return v;
    }
    // A chart of its own on the symbol and interval, shown with its bars in.
    std::unique_ptr<CChartDoc> OpenChart(const char* symbol, const char* interval, int logScale = 0)
    {
        auto chart = std::make_unique<CChartDoc>();
        chart->OnNewDocument();
        chart->OnLinkChange(symbol, interval, 0, 0, 0, 1);
        chart->Settings().LogScale = logScale;
        SettleView(MakeView(chart.get()));
        return chart;
    }
    // The feed's answers delivered and the chart painted.
    void SettleView(CChartView* v)
    {
        for (int i = 0; i < 3; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
        }
        v->RenderChart();
    }
    bool Checked(int id)
    {
        CCmdUI ui(id);
        EXPECT_TRUE(view->OnCmdMsg(id, &ui));
        return ui.IsChecked();
    }
    // A point in the price pane, x columns left of the newest bar.
    QPoint PanePoint(int barsBack, double fraction)
    {
        const WinRect pane = view->GetPaneRect(0);
        const int x = view->PlotRect().right - CChartView::kRightMargin - barsBack * doc->Settings().BarSpacing;
        return QPoint(x, pane.top + int((pane.bottom - pane.top) * fraction));
    }

    // A ray drawn with the mouse in ray mode, given a look of its own that nothing else shows.
    CLtLine* DrawRay(QPoint from, QPoint to, uint32_t colour)
    {
        CChartView::SetPriceMagnet(false);
        view->OnCmdMsg(CChartView::ID_RAY, nullptr);
        Drag(view, from, to);
        view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
        if (doc->LineTools().empty() || doc->LineTools().back()->Kind() != LtRay)
            return nullptr;
        auto* ray = static_cast<CLtLine*>(doc->LineTools().back().get());
        ray->SetLook(colour, 3, 0);
        view->repaint();
        return ray;
    }
    // How many pixels of the colour the screen shows within 6 pixels of a point of the view: what
    // the user sees, not the chart painted anew.
    int OnScreen(QPoint at, uint32_t colour) const
    {
        const QImage shot = view->screen()->grabWindow(view->winId(), at.x() - 6, at.y() - 6, 13, 13).toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += QColor(shot.pixel(x, y)) == ColorFromRef(colour);
        return n;
    }

    DravixClient client;
    CDravixFeed feed;
    std::unique_ptr<CChartDoc> doc;
    std::vector<std::unique_ptr<CChartView>> views;
    CChartView* view = nullptr;
};

// The first time from `from` on that three ticks or more of the shown ones share (a tick before
// it has another time): its first and last tick; first is -1 where there is none.
void FindSharedTickTime(const std::vector<FeedTime>& shown, long from, long& first, long& last)
{
    const long n = long(shown.size());
    first = -1;
    for (long k = from; k + 4 < n && first < 0; ++k)
        if (shown[size_t(k)] != shown[size_t(k - 1)] && shown[size_t(k)] == shown[size_t(k + 2)])
            first = k;
    last = first + 2;
    while (first >= 0 && last + 1 < n && shown[size_t(last + 1)] == shown[size_t(first)])
        ++last;
}

} // namespace

// What the Lines dialog does to a line shows on the chart while the dialog is still open: a
// colour chosen in the line's properties, then the line removed. The chart is read from the
// screen, as the user sees it, not painted anew for the test.
TEST_F(ChartLineToolsTest, TheLinesDialogsChangesShowOnTheChartWhileItIsOpen)
{
    InstallLineToolSheet();
    SettleView(view);
    const QPoint from = PanePoint(30, 0.3), to = PanePoint(20, 0.6), middle = (from + to) / 2;
    const uint32_t drawn = MakeColorRef(255, 0, 255), chosen = MakeColorRef(0, 200, 255);
    CLtLine* ray = DrawRay(from, to, drawn);
    ASSERT_NE(ray, nullptr);
    const auto onScreen = [&](uint32_t colour) { return OnScreen(middle, colour); };
    ASSERT_GT(onScreen(drawn), 0);

    // The ray's properties sheet, once it opens: the ray's colour changed and OK pressed.
    QTimer sheetPoll;
    sheetPoll.setInterval(10);
    QObject::connect(&sheetPoll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!sheet || sheet->objectName() == QLatin1String("396") || !sheet->isVisible())
            return;
        sheetPoll.stop();
        for (auto* box : sheet->findChildren<QGroupBox*>())
            if (box->title() == QLatin1String("Ray"))
                if (auto* colour = box->findChild<CColorButton*>())
                    colour->SetColor(chosen);
        for (auto* button : sheet->findChildren<QPushButton*>())
            if (button->text().remove(QLatin1Char('&')) == QLatin1String("OK")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        sheet->reject();
    });

    // The Lines dialog, once it opens: each step waits for the chart with the dialog still open,
    // and the dialog is closed whatever happened.
    bool colourShown = false, removalShown = false, closed = false;
    const auto steps = [&](QDialog* lines) {
        auto* list = lines->findChild<QTreeWidget*>();
        if (!list || list->topLevelItemCount() != 1)
            return;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        sheetPoll.start();
        QTest::mouseClick(lines->findChild<QPushButton*>(QStringLiteral("1427")), Qt::LeftButton);
        sheetPoll.stop();
        EXPECT_EQ(ray->Color(), chosen);
        colourShown = QTest::qWaitFor([&] { return onScreen(chosen) > 0 && onScreen(drawn) == 0; }, 10000);
        QTest::mouseClick(lines->findChild<QPushButton*>(QStringLiteral("1055")), Qt::LeftButton);
        EXPECT_TRUE(doc->LineTools().empty());
        removalShown = QTest::qWaitFor([&] { return onScreen(chosen) == 0 && onScreen(drawn) == 0; }, 10000);
    };
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* lines = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!lines || lines->objectName() != QLatin1String("396") || !lines->isVisible())
            return;
        poll.stop();
        steps(lines);
        if (auto* close = lines->findChild<QPushButton*>(QStringLiteral("2")))
            QTest::mouseClick(close, Qt::LeftButton);
        if (lines->isVisible())
            lines->reject();
        closed = true;
    });
    poll.start();
    ASSERT_TRUE(view->OnCmdMsg(CChartView::ID_EDIT_LINES, nullptr));
    poll.stop();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(colourShown) << "the new colour showed only after the dialog closed";
    EXPECT_TRUE(removalShown) << "the removed ray stayed on the chart until the dialog closed";
}

// The chart's own ways of removing a selected ray take it from the screen at once.
TEST_F(ChartLineToolsTest, ARayRemovedFromTheChartGoesFromTheScreenAtOnce)
{
    SettleView(view);
    const QPoint from = PanePoint(30, 0.3), to = PanePoint(20, 0.6), middle = (from + to) / 2;
    const uint32_t colour = MakeColorRef(255, 0, 255);
    const struct {
        const char* way;
        std::function<void()> remove;
    } ways[] = {
        {"Delete key",
         [&] {
             QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
             QApplication::sendEvent(view, &del);
         }},
        {"Remove Line", [&] { view->OnCmdMsg(CChartView::ID_REMOVE_LINE, nullptr); }},
        {"All Lines For All Symbols", [&] { view->OnCmdMsg(CChartView::ID_DELETE_ALL_LINES, nullptr); }},
        {"All Lines For Current Symbol", [&] { view->OnCmdMsg(CChartView::ID_DELETE_SYMBOL_LINES, nullptr); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        ASSERT_NE(DrawRay(from, to, colour), nullptr);
        ASSERT_GT(OnScreen(middle, colour), 0);
        Mouse(view, QEvent::MouseButtonPress, middle);
        Mouse(view, QEvent::MouseButtonRelease, middle);
        ASSERT_NE(doc->SelectedLineTool(), nullptr);
        w.remove();
        EXPECT_TRUE(doc->LineTools().empty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return OnScreen(middle, colour) == 0; }, 10000));
    }
}

TEST_F(ChartLineToolsTest, ModesAnswerTheirCommandsWithCheckMarks)
{
    EXPECT_TRUE(Checked(CChartView::ID_POINTER));
    EXPECT_TRUE(view->OnCmdMsg(CChartView::ID_RAY, nullptr));
    EXPECT_TRUE(Checked(CChartView::ID_RAY));
    EXPECT_FALSE(Checked(CChartView::ID_POINTER));
    // A second chart takes the mode last chosen.
    CChartView* other = MakeView(doc.get());
    CCmdUI ui(CChartView::ID_RAY);
    other->OnCmdMsg(CChartView::ID_RAY, &ui);
    EXPECT_TRUE(ui.IsChecked());
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);

    const bool magnet = CChartView::PriceMagnet();
    view->OnCmdMsg(CChartView::ID_PRICE_MAGNET, nullptr);
    EXPECT_EQ(Checked(CChartView::ID_PRICE_MAGNET), !magnet);
    EXPECT_EQ(GetProfileYesNo("ChartView", "PriceMagnet", 1), magnet ? 0 : 1);
    view->OnCmdMsg(CChartView::ID_PRICE_MAGNET, nullptr);
}

TEST_F(ChartLineToolsTest, PlaceSelectDragDeleteAndSave)
{
    CChartView::SetPriceMagnet(false);
    view->OnCmdMsg(CChartView::ID_LINE, nullptr);
    // A click without a move places nothing yet.
    Mouse(view, QEvent::MouseButtonPress, PanePoint(20, 0.5));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(20, 0.5));
    EXPECT_TRUE(view->IsPlacingTool());
    EXPECT_TRUE(doc->LineTools().empty());
    Mouse(view, QEvent::MouseMove, PanePoint(5, 0.3));
    view->RenderChart();   // the preview draws
    Mouse(view, QEvent::MouseButtonPress, PanePoint(5, 0.3));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(5, 0.3));
    ASSERT_EQ(doc->LineTools().size(), 1u);
    EXPECT_FALSE(view->IsPlacingTool());
    EXPECT_TRUE(doc->IsModified());

    // A pressed drag places a second line.
    Drag(view, PanePoint(30, 0.8), PanePoint(25, 0.8));
    ASSERT_EQ(doc->LineTools().size(), 2u);
    CLtTool* first = doc->LineTools()[0].get();
    EXPECT_EQ(first->Kind(), LtLine);
    EXPECT_EQ(first->Symbol(), "IBM");
    const FeedTime anchorTime = first->Anchor().time;
    EXPECT_EQ(anchorTime, view->XToTime(PanePoint(20, 0.5).x()));

    // Pointer: a click selects, a drag on the anchor moves it three bars.
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    view->RenderChart();
    Mouse(view, QEvent::MouseButtonPress, PanePoint(12, 0.4));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(12, 0.4));
    Mouse(view, QEvent::MouseButtonPress, PanePoint(12, 0.4));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(12, 0.4));
    EXPECT_EQ(doc->SelectedLineTool(), nullptr);   // not on a line: nothing selected
    const QPoint onLine = (PanePoint(20, 0.5) + PanePoint(5, 0.3)) / 2;
    Mouse(view, QEvent::MouseButtonPress, onLine);
    Mouse(view, QEvent::MouseButtonRelease, onLine);
    ASSERT_EQ(doc->SelectedLineTool(), first);
    Drag(view, PanePoint(20, 0.5), PanePoint(23, 0.5));
    EXPECT_EQ(first->Anchor().time, view->XToTime(PanePoint(23, 0.5).x()));
    EXPECT_EQ(doc->SelectedLineTool(), nullptr);

    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    CChartDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    ASSERT_EQ(reopened.LineTools().size(), 2u);
    EXPECT_EQ(reopened.LineTools()[0]->Anchor().time, first->Anchor().time);

    // Copy Line: the copy follows the mouse until the next click and lands where it was left.
    Mouse(view, QEvent::MouseButtonPress, PanePoint(27, 0.8));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(27, 0.8));
    ASSERT_TRUE(view->CopySelectedTool(PanePoint(27, 0.8)));
    ASSERT_EQ(doc->LineTools().size(), 3u);
    CLtTool* copy = doc->LineTools()[2].get();
    const FeedTime copyStart = copy->Anchor().time;
    Mouse(view, QEvent::MouseMove, PanePoint(24, 0.8));
    Mouse(view, QEvent::MouseButtonPress, PanePoint(24, 0.8));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(24, 0.8));
    EXPECT_FALSE(view->IsEditingTool());
    EXPECT_EQ(view->TimeToIndex(copy->Anchor().time), view->TimeToIndex(copyStart) + 3);
    doc->RemoveLineTool(copy);

    // Delete removes the selected tool.
    Mouse(view, QEvent::MouseButtonPress, PanePoint(27, 0.8));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(27, 0.8));
    ASSERT_NE(doc->SelectedLineTool(), nullptr);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view, &del);
    ASSERT_EQ(doc->LineTools().size(), 1u);
    EXPECT_EQ(doc->LineTools()[0].get(), first);
}

TEST_F(ChartLineToolsTest, NotesRetracementsAndRegressionsFromTheMouse)
{
    CChartView::SetPriceMagnet(true);
    struct Case {
        int command;
        int kind;
    } cases[] = {{CChartView::ID_RETRACEMENT, LtRetracement}, {CChartView::ID_REGRESSION, LtRegression},
                 {CChartView::ID_SPEED_RESISTANCE, LtSpeedResistance}, {CChartView::ID_EXTENDED_LINE, LtExtended}};
    for (const Case& c : cases) {
        view->OnCmdMsg(c.command, nullptr);
        const size_t before = doc->LineTools().size();
        Drag(view, PanePoint(30, 0.3), PanePoint(10, 0.6));
        ASSERT_EQ(doc->LineTools().size(), before + 1) << c.kind;
        EXPECT_EQ(doc->LineTools().back()->Kind(), c.kind);
        EXPECT_FALSE(view->RenderChart().isNull());
    }
    auto* regression = static_cast<CLtRegression*>(doc->LineTools()[1].get());
    EXPECT_EQ(regression->DrawAnchor().time, view->XToTime(PanePoint(30, 0).x()));

    view->OnCmdMsg(CChartView::ID_NOTES, nullptr);
    Mouse(view, QEvent::MouseButtonPress, PanePoint(15, 0.2));
    Mouse(view, QEvent::MouseButtonRelease, PanePoint(15, 0.2));
    auto* editor = qobject_cast<QPlainTextEdit*>(view->NoteEditor());
    ASSERT_NE(editor, nullptr);
    editor->setPlainText("buy\nhere");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(view->NoteEditor(), nullptr);
    auto* note = dynamic_cast<CLtNote*>(doc->LineTools().back().get());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetText(), "buy\r\nhere");
    EXPECT_EQ(note->Anchor().tag, -1);

    // In pointer mode a click selects the note and a double click shows it as its icon.
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    const QPoint onNote = PanePoint(15, 0.2) + QPoint(3, 3);
    Mouse(view, QEvent::MouseButtonPress, onNote);
    Mouse(view, QEvent::MouseButtonRelease, onNote);
    ASSERT_EQ(doc->SelectedLineTool(), note);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(onNote), view->mapToGlobal(QPointF(onNote)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &dbl);
    EXPECT_EQ(note->minimize, 1);
    EXPECT_EQ(doc->SelectedLineTool(), nullptr);
    view->OnCmdMsg(CChartView::ID_NOTES, nullptr);

    // Escape drops a new note.
    const size_t count = doc->LineTools().size();
    Mouse(view, QEvent::MouseButtonPress, PanePoint(25, 0.2));
    ASSERT_NE(view->NoteEditor(), nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view->NoteEditor(), &escape);
    EXPECT_EQ(doc->LineTools().size(), count);
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
}

TEST_F(ChartLineToolsTest, WholeListCommands)
{
    auto fill = [&] {
        doc->LineTools().clear();
        CChartPoint a, b;
        a.time = 1000, b.time = 2000;
        doc->AddLineTool(std::make_unique<CLtLine>(LtLine, "IBM", a, b));
        doc->AddLineTool(std::make_unique<CLtLine>(LtRay, "MSFT", a, b));
        doc->AddLineTool(std::make_unique<CLtNote>("IBM", a));
        doc->AddLineTool(std::make_unique<CLtNote>("MSFT", a));
    };
    struct Case {
        int id;
        size_t left;
    } cases[] = {{CChartView::ID_DELETE_ALL_LINES, 2}, {CChartView::ID_DELETE_SYMBOL_LINES, 3},
                 {CChartView::ID_DELETE_ALL_NOTES, 2}, {CChartView::ID_DELETE_SYMBOL_NOTES, 3}};
    for (const Case& c : cases) {
        fill();
        CCmdUI ui(c.id);
        ASSERT_TRUE(view->OnCmdMsg(c.id, &ui));
        EXPECT_TRUE(ui.IsEnabled());
        view->OnCmdMsg(c.id, nullptr);
        EXPECT_EQ(doc->LineTools().size(), c.left) << c.id;
        view->OnCmdMsg(c.id, &ui);
        EXPECT_FALSE(ui.IsEnabled()) << c.id;
    }
    fill();
    view->OnCmdMsg(CChartView::ID_MINIMIZE_ALL_NOTES, nullptr);
    EXPECT_EQ(static_cast<CLtNote*>(doc->LineTools()[3].get())->minimize, 1);
    view->OnCmdMsg(CChartView::ID_DISPLAY_ALL_NOTES, nullptr);
    EXPECT_EQ(static_cast<CLtNote*>(doc->LineTools()[2].get())->minimize, 0);
}

// A right click on a drawn tool offers, in this order, removing it, a copy (not of a retracement
// or a regression), an alert (not on a note) and the tool's own preferences sheet.
TEST_F(ChartLineToolsTest, TheToolMenuOffersItsFourEntriesByKind)
{
    CChartPoint a, b;
    a.time = 1000, b.time = 2000;
    const CLtLine line(LtLine, "IBM", a, b);
    const CLtRetracement retracement("IBM", a, b);
    const CLtRegression regression(nullptr, "IBM", a, b);
    const CLtNote note("IBM", a);
    const QString removeLine = "&Remove Line:33416", copyLine = "&Copy Line:33571",
                  addAlert = "Add Alert...:33565", preferences = "&Preferences...:33417";
    const struct {
        const CLtTool* tool;
        QStringList expected;
    } cases[] = {
        {&line, {removeLine, copyLine, addAlert, preferences}},
        {&retracement, {removeLine, addAlert, preferences}},
        {&regression, {removeLine, addAlert, preferences}},
        {&note, {removeLine, copyLine, preferences}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMenu> menu(view->BuildToolMenu(c.tool, view));
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text() + ":" + QString::number(action->data().toInt());
        EXPECT_EQ(entries, c.expected) << c.tool->Kind();
    }
}

// A line selected by a click keeps its menu for a right click elsewhere on the chart, without
// "Add Alert..." (no point of the line was clicked); with no line selected the chart menu opens.
TEST_F(ChartLineToolsTest, ARightClickAwayFromASelectedLineOpensTheLinesMenu)
{
    CChartView::SetPriceMagnet(false);
    view->OnCmdMsg(CChartView::ID_LINE, nullptr);
    Drag(view, PanePoint(30, 0.3), PanePoint(10, 0.3));
    ASSERT_EQ(doc->LineTools().size(), 1u);
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    view->RenderChart();
    const QPoint onLine = PanePoint(20, 0.3), away = PanePoint(20, 0.8);
    auto rightClick = [&](QPoint at) {
        QStringList entries;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    entries << a->text();
            menu->close();
        });
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &context);
        return entries.join(" | ").toStdString();
    };
    Mouse(view, QEvent::MouseButtonPress, onLine);
    Mouse(view, QEvent::MouseButtonRelease, onLine);
    ASSERT_NE(doc->SelectedLineTool(), nullptr);
    EXPECT_EQ(rightClick(away), "&Remove Line | &Copy Line | &Preferences...");
    EXPECT_EQ(doc->SelectedLineTool(), nullptr);
    EXPECT_EQ(rightClick(away).rfind("OHLC Chart", 0), 0u) << "the chart menu, once no line is selected";
}

// A line belongs to its instrument, whichever form of its symbol the chart shows: drawn on
// "IBM", it stays drawn, selectable and alertable when a sheet click or the symbol bar moves the
// chart to "NYSE:IBM" (or "ibm"), and the other way round; the saved chart reopened shows it; the
// line keeps the symbol text it was drawn under.
TEST_F(ChartLineToolsTest, ALineStaysWithItsInstrumentUnderEitherFormOfItsSymbol)
{
    TheDataSetManager().SetFeed(&feed);
    QString alertedSymbol;
    GetSimpleAlertHooks().addLineAlert = [&](const QString& symbolInterval, const LineHitInfo&) {
        alertedSymbol = symbolInterval;
    };
    CChartView::SetPriceMagnet(false);
    const struct { const char* drawnOn; std::vector<const char*> movedTo; } cases[] = {
        {"IBM", {"NYSE:IBM", "ibm", "IBM"}},
        {"NYSE:IBM", {"IBM", "nyse:ibm", "NYSE:IBM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawnOn);
        doc->LineTools().clear();
        doc->OnLinkChange(c.drawnOn, "D", 0, 0, 0, 1);
        client.Pump();
        QCoreApplication::processEvents();
        view->RenderChart();
        view->OnCmdMsg(CChartView::ID_LINE, nullptr);
        Drag(view, PanePoint(20, 0.5), PanePoint(5, 0.3));
        ASSERT_EQ(doc->LineTools().size(), 1u);
        CLtTool* line = doc->LineTools()[0].get();
        EXPECT_EQ(line->Symbol(), c.drawnOn);
        view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
        const QPoint onLine = (PanePoint(20, 0.5) + PanePoint(5, 0.3)) / 2;
        auto selectAndAlert = [&](const std::string& symbol) {
            doc->OnLinkChange(QString::fromStdString(symbol), "D", 0, 0, 0, 1);
            client.Pump();
            QCoreApplication::processEvents();
            view->RenderChart();
            Mouse(view, QEvent::MouseButtonPress, onLine);
            Mouse(view, QEvent::MouseButtonRelease, onLine);
            if (doc->SelectedLineTool() != line)
                return false;
            CCmdUI ui(CChartView::ID_ADD_LINE_ALERT);
            view->OnCmdMsg(CChartView::ID_ADD_LINE_ALERT, &ui);
            alertedSymbol.clear();
            view->OnCmdMsg(CChartView::ID_ADD_LINE_ALERT, nullptr);
            doc->DeselectLineTools();
            return ui.IsEnabled() && alertedSymbol == QString::fromStdString(symbol + ",D");
        };
        for (const char* symbol : c.movedTo)
            EXPECT_TRUE(selectAndAlert(symbol)) << symbol;
        EXPECT_FALSE(selectAndAlert("MSFT"));   // another instrument does not show it
        EXPECT_EQ(line->Symbol(), c.drawnOn);   // what is stored is what the user drew on

        // Reopened under the other form of the symbol, the chart shows the line.
        doc->OnLinkChange(c.movedTo[0], "D", 0, 0, 0, 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("reopened.chart");
        ASSERT_TRUE(doc->SaveChartStyle(path));
        CChartDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(path));
        ASSERT_EQ(reopened.LineTools().size(), 1u);
        EXPECT_EQ(reopened.LineTools()[0]->Symbol(), c.drawnOn);
        EXPECT_TRUE(reopened.LineTools()[0]->IsForSymbol(reopened.GetSymbol())) << reopened.GetSymbol();

        // "Delete Symbol Lines" reaches it under either form.
        doc->OnLinkChange(c.movedTo[0], "D", 0, 0, 0, 1);
        view->OnCmdMsg(CChartView::ID_DELETE_SYMBOL_LINES, nullptr);
        EXPECT_TRUE(doc->LineTools().empty());
    }
    GetSimpleAlertHooks().addLineAlert = nullptr;
    TheDataSetManager().SetFeed(nullptr);
}

namespace {

// The tools' geometry on a real chart: where a tool's clipped line must lie, worked out from
// the bar table the view shows and the interval, independently of the tools' own code.
class ChartToolGeometryTest : public ChartLineToolsTest {
protected:
    int Newest() { return view->PlotRect().right - CChartView::kRightMargin; }
    int Spacing() { return doc->Settings().BarSpacing; }
    // Daily bars close on weekdays: the close k trading days after t (k < 0: before it).
    static FeedTime TradingDays(FeedTime t, long k)
    {
        long day = long(t / 43200);
        const long step = k > 0 ? 1 : -1;
        while (k != 0) {
            day += step;
            const long weekday = (day + 4) % 7;   // 0 Sunday; feed day 0 was a Thursday
            if (weekday != 0 && weekday != 6)
                k -= step;
        }
        return FeedTime(day) * 43200 + t % 43200;
    }
    static long TradingDaysBetween(FeedTime from, FeedTime to)
    {
        long k = 0;
        while (TradingDays(from, k) < to)
            ++k;
        return k;
    }
    // The time k bars before the newest bar (k < 0: after it), by trading days past the data.
    FeedTime BarsBack(long k)
    {
        const auto& bars = view->VisibleBars();
        const long n = long(bars.size());
        if (k < 0)
            return TradingDays(bars.back(), -k);
        if (k < n)
            return bars[size_t(n - 1 - k)];
        return TradingDays(bars.front(), -(k - (n - 1)));
    }
    // A time moved by whole bars: along the bar table, by trading days outside it.
    FeedTime Shifted(FeedTime t, long by)
    {
        const auto& bars = view->VisibleBars();
        const long n = long(bars.size());
        for (long i = 0; i < n; ++i)
            if (bars[size_t(i)] == t)
                return i + by < n ? bars[size_t(i + by)] : TradingDays(bars.back(), i + by - (n - 1));
        return TradingDays(t, by);
    }
    double ExpectedX(FeedTime t)
    {
        const auto& bars = view->VisibleBars();
        const long n = long(bars.size());
        for (long i = 0; i < n; ++i)
            if (bars[size_t(i)] == t)
                return Newest() - double(n - 1 - i) * Spacing();
        if (t < bars.front())
            return Newest() - double(n - 1 + TradingDaysBetween(t, bars.front())) * Spacing();
        return Newest() + double(TradingDaysBetween(bars.back(), t)) * Spacing();
    }
    CChartPoint Point(FeedTime t, double price)
    {
        CChartPoint p;
        p.tag = 0;
        p.time = t;
        p.price = price;
        return p;
    }
    double Low() { double lo = 0, hi = 0; doc->GetStudy(0)->GetDrawRange(&lo, &hi); return lo; }
    double High() { double lo = 0, hi = 0; doc->GetStudy(0)->GetDrawRange(&lo, &hi); return hi; }
    QPoint At(long k, double price) { return QPoint(Newest() - int(k) * Spacing(), view->PriceToY(price)); }
    void Settle()
    {
        client.Pump();
        QCoreApplication::processEvents();
        view->RenderChart();
    }
};

} // namespace

TEST_F(ChartToolGeometryTest, ClippedLinesFollowTheirTimesWhateverTheWindowHolds)
{
    const long n = long(view->VisibleBars().size());
    ASSERT_GT(n, 30);
    const double lo = Low(), hi = High();
    struct Case {
        const char* what;
        int geometry;
        long ka, kb;   // bars back from the newest bar of the first window
        double fa, fb; // prices as fractions of the price range; the lines stay inside it
    } cases[] = {
        {"end off-window left", LtGeoSegment, n + 20, 5, 0.3, 0.7},
        {"end off-window right", LtGeoSegment, 10, -30, 0.3, 0.7},
        {"ray through the newest bar", LtGeoRay, 10, 0, 0.4, 0.5},
        {"extended, both ends off-window left", LtGeoExtended, n + 60, n + 10, 0.45, 0.5},
        {"segment inside", LtGeoSegment, 20, 3, 0.7, 0.3},
    };
    struct Tool { FeedTime ta, tb; };
    std::vector<Tool> tools;
    for (const Case& c : cases)
        tools.push_back({BarsBack(c.ka), BarsBack(c.kb)});

    auto check = [&](const char* window) {
        CLtView& tv = view->ToolView();
        tv.RefreshContext();
        const int left = view->PlotRect().left, right = view->PlotRect().right - 1;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const double p1 = lo + c.fa * (hi - lo), p2 = lo + c.fb * (hi - lo);
            const CChartPoint a = Point(tools[i].ta, p1), b = Point(tools[i].tb, p2);
            const double xa = ExpectedX(a.time), xb = ExpectedX(b.time);
            double from = std::min(xa, xb), to = std::max(xa, xb);
            if (c.geometry == LtGeoRay)
                (xb >= xa ? to : from) = xb >= xa ? 1e9 : -1e9;
            if (c.geometry == LtGeoExtended)
                from = -1e9, to = 1e9;
            from = std::max(from, double(left));
            to = std::min(to, double(right));
            // The price box clips too: a window holding fewer bars may have a narrower range
            // than the one the prices were chosen in.
            if (p1 != p2 && xa != xb) {
                const double boxLo = Low(), boxHi = High();
                const double xAtLo = xa + (boxLo - p1) / (p2 - p1) * (xb - xa);
                const double xAtHi = xa + (boxHi - p1) / (p2 - p1) * (xb - xa);
                from = std::max(from, std::min(xAtLo, xAtHi));
                to = std::min(to, std::max(xAtLo, xAtHi));
            }
            QPoint e1, e2;
            const bool drawn = ClipToolLine(tv, c.geometry, a, b, &e1, &e2);
            ASSERT_EQ(drawn, from <= to) << window << ": " << c.what;
            if (!drawn)
                continue;
            EXPECT_NEAR(std::min(e1.x(), e2.x()), from, 1.0) << window << ": " << c.what;
            EXPECT_NEAR(std::max(e1.x(), e2.x()), to, 1.0) << window << ": " << c.what;
            for (const QPoint& e : {e1, e2}) {
                const double y = view->PriceToY(p1 + (p2 - p1) * (e.x() - xa) / (xb - xa));
                EXPECT_NEAR(e.y(), y, 1.5) << window << ": " << c.what << " at x " << e.x();
            }
        }
    };
    check("as opened");
    doc->Settings().BarSpacing *= 2;
    view->RecalcPanes();
    Settle();
    check("zoomed in");
    for (int k = 0; k < 12; ++k) {
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(view, &left);
    }
    Settle();
    check("scrolled back");
}

TEST_F(ChartToolGeometryTest, DragsKeepRealTimesPastEitherEnd)
{
    CChartView::SetPriceMagnet(false);
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    const long n = long(view->VisibleBars().size());
    const double lo = Low(), hi = High();
    struct Case {
        const char* what;
        long ka, kb;        // the line's ends, bars back
        long grab, to;      // the body is grabbed k bars back and let go k bars back
    } cases[] = {
        {"drag past the newest bar", 8, 2, 5, 0},
        {"nudge with an end off-window", n + 40, 5, 9, 8},
        {"nudge with an end past the newest bar", 12, -20, 6, 4},
    };
    for (const Case& c : cases) {
        doc->LineTools().clear();
        const double pa = lo + 0.3 * (hi - lo), pb = lo + 0.6 * (hi - lo);
        const FeedTime ta = BarsBack(c.ka), tb = BarsBack(c.kb);
        doc->AddLineTool(std::make_unique<CLtLine>(LtLine, "IBM", Point(ta, pa), Point(tb, pb)));
        CLtTool* line = doc->LineTools()[0].get();
        view->RenderChart();
        // The price of the line at the grabbed bar, along the bars.
        const double at = pa + (pb - pa) * double(c.ka - c.grab) / double(c.ka - c.kb);
        Mouse(view, QEvent::MouseButtonPress, At(c.grab, at));
        Mouse(view, QEvent::MouseButtonRelease, At(c.grab, at));
        ASSERT_EQ(doc->SelectedLineTool(), line) << c.what;
        Drag(view, At(c.grab, at), At(c.to, at));
        const long moved = c.grab - c.to;
        const FeedTime wantA = Shifted(ta, moved), wantB = Shifted(tb, moved);
        EXPECT_EQ(line->Anchor().time, wantA) << c.what;
        EXPECT_EQ(line->SecondPoint().time, wantB) << c.what;
        EXPECT_NE(line->SecondPoint().time, 0u) << c.what;
    }
}

TEST_F(ChartToolGeometryTest, RetracementLevelsReachPastTheNewestBar)
{
    const double lo = Low(), hi = High();
    CLtView& tv = view->ToolView();
    tv.RefreshContext();
    // Extend forever with the later point on the newest bar: levels run to the plot's edge.
    CLtRetracement endless("IBM", Point(BarsBack(20), lo + 0.2 * (hi - lo)), Point(BarsBack(0), lo + 0.8 * (hi - lo)));
    endless.extendForever = 1;
    CChartPoint start, end;
    endless.LevelSpan(tv, &start, &end);
    EXPECT_EQ(start.time, BarsBack(0));
    EXPECT_GT(end.time, start.time);
    QPoint e1, e2;
    ASSERT_TRUE(ClipToolLine(tv, LtGeoRay, Point(start.time, endless.LevelPrice(tv, 50)),
                             Point(end.time, endless.LevelPrice(tv, 50)), &e1, &e2));
    EXPECT_EQ(e1.x(), Newest());
    EXPECT_EQ(e2.x(), view->PlotRect().right - 1);
    // A span reaching past the newest bar ends at a real time after it.
    CLtRetracement span("IBM", Point(BarsBack(10), lo + 0.2 * (hi - lo)), Point(BarsBack(4), lo + 0.8 * (hi - lo)));
    span.extendForever = 0;
    span.lineMultiplier = 1.0;
    span.LevelSpan(tv, &start, &end);
    EXPECT_EQ(start.time, BarsBack(4));
    EXPECT_EQ(end.time, BarsBack(-2));
}

// A level's label sits over its level line and never before the line's start: after the vertical
// line's width from the start, or ending at the line's end when justified to the right, and cut
// at the line's end. Drawn up to the newest bar the lines are short and show only the head of
// their labels. In decimals a label gives the level's price grouped, to four places, whatever
// the chart's own decimals.
TEST_F(ChartToolGeometryTest, RetracementLabelsStayOnTheirLevelLines)
{
    const double lo = Low(), hi = High();
    CLtView& tv = view->ToolView();
    const QRect plot = view->PlotRect().toQRect().intersected(view->GetPaneRect(0).toQRect());
    const int textHeight = QFontMetrics(FontFromLogFont(doc->Settings().ChartFont)).height();
    const struct {
        long laterBarsBack;
        int rightJustify;
        int displayPercent;
        int decimal;
        bool whole;   // the line carries the whole label
    } cases[] = {
        {0, 0, 0, 0, false}, {0, 1, 0, 0, false}, {0, 0, 1, 0, false}, {1, 0, 1, 0, false},
        {30, 0, 1, 0, true}, {30, 1, 1, 0, true}, {30, 0, 1, 1, true}, {30, 1, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.laterBarsBack << " bars back, right " << c.rightJustify
                                        << ", percent " << c.displayPercent << ", decimal " << c.decimal);
        while (!doc->LineTools().empty())
            doc->RemoveLineTool(doc->LineTools().back().get());
        auto tool = std::make_unique<CLtRetracement>(
            "IBM", Point(BarsBack(c.laterBarsBack + 20), lo + 0.2 * (hi - lo)),
            Point(BarsBack(c.laterBarsBack), lo + 0.75 * (hi - lo)));
        tool->levels.clear();
        for (const char* level : {"255,1,0,0.0000,1", "255,1,0,38.2000,1", "255,1,0,61.8000,1", "255,1,0,100.0000,1"})
            tool->levels.push_back(ParseRetracementItem(level));
        tool->extendForever = 1;
        tool->displayPrice = 1;
        tool->displayPriceAsDecimal = c.decimal;
        tool->displayPercent = c.displayPercent;
        tool->rightJustify = c.rightJustify;
        tool->displayAnchor = 0;
        tool->displayVertical = 0;
        CLtRetracement* drawn = tool.get();
        doc->AddLineTool(std::move(tool));
        Settle();
        tv.RefreshContext();
        ASSERT_NE(tv.Context().priceType, 0);   // the chart knows its decimals
        TextReader reader(view->size());
        view->render(&reader);
        const int start = int(ExpectedX(BarsBack(c.laterBarsBack)));
        const int end = plot.right() - 1;
        for (const RetracementItem& level : drawn->levels) {
            const double price = drawn->LevelPrice(tv, level.percent);
            std::string label = c.decimal ? FormatGroupedNumber(price) : drawn->LevelLabel(price, level.percent);
            if (c.decimal && c.displayPercent)
                label += " (" + FormatGroupedNumber(level.percent) + "%)";
            const int y = view->PriceToY(price);
            const QRect band(plot.left(), y - textHeight, plot.width(), textHeight);
            SCOPED_TRACE(label);
            EXPECT_EQ(reader.Read(QRect(QPoint(plot.left(), band.top()), QPoint(start - 1, band.bottom()))).toStdString(), "");
            // A glyph cut at the line's end may have its middle past it; no whole one shows there.
            QString pastEnd = reader.Read(QRect(QPoint(end + 1, band.top()), QPoint(plot.right() + 50, band.bottom())));
            EXPECT_EQ(pastEnd.remove(QLatin1Char('?')).toStdString(), "");
            const std::string onLine = reader.Read(QRect(QPoint(start, band.top()), QPoint(end, band.bottom()))).toStdString();
            if (c.whole)
                EXPECT_EQ(onLine, label);
            else
                EXPECT_NE(onLine, label);
        }
    }
}

TEST_F(ChartToolGeometryTest, EachChartHitTestsInItsOwnContext)
{
    CChartDoc other;
    other.OnNewDocument();
    other.OnLinkChange("MSFT", "D", 0, 0, 0, 1);
    views.push_back(std::make_unique<CChartView>(&other));
    CChartView* second = views.back().get();
    second->resize(320, 240);
    second->show();
    Settle();
    CChartView::SetPriceMagnet(false);
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    const double lo = Low(), hi = High();
    const double price = lo + 0.5 * (hi - lo);
    doc->AddLineTool(std::make_unique<CLtLine>(LtLine, "IBM", Point(BarsBack(20), price), Point(BarsBack(4), price)));
    view->RenderChart();
    second->RenderChart();   // the other chart paints last
    Mouse(view, QEvent::MouseButtonPress, At(10, price));
    Mouse(view, QEvent::MouseButtonRelease, At(10, price));
    EXPECT_EQ(doc->SelectedLineTool(), doc->LineTools()[0].get());
    views.pop_back();
}

TEST_F(ChartToolGeometryTest, ASlopedLineAlertComparesTheCloseWithTheLineAtTheNewestBar)
{
    ASSERT_GT(long(view->VisibleBars().size()), 55);
    CFeedTRecordSet* prices = doc->GetStudy(0)->GetRecordSet();
    double close = 0.0;
    {
        CFeedReadLock lock(prices);
        long first = 0, last = 0;
        prices->GetRecRange(&first, &last);
        ASSERT_TRUE(prices->GetRecDouble(last, prices->GetFieldIx("Close"), &close));
    }
    CLtView& tv = view->ToolView();
    tv.RefreshContext();
    // A line drawn over older bars: anchor 50 bars back, second point 10 bars back (or, for a
    // line that ends, 3 bars into the future), priced so that at the newest bar it lies just
    // below or just above the close.
    const struct {
        double lineAtNewest;
        bool fires;
        int kind, geometry;
        long secondBack;
        int log = 0;
    } cases[] = {
        {close - 0.01, true, LtRay, LtGeoRay, 10},
        {close + 0.01, false, LtRay, LtGeoRay, 10},
        {close, true, LtRay, LtGeoRay, 10},
        {close - 0.01, true, LtLine, LtGeoSegment, -3},
        {close + 0.01, false, LtLine, LtGeoSegment, -3},
        // On a log chart the line is straight in log price: the alert extends it so.
        {close - 0.01, true, LtRay, LtGeoRay, 10, 1},
        {close + 0.01, false, LtRay, LtGeoRay, 10, 1},
        {close + 0.01, false, LtLine, LtGeoSegment, -3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineAtNewest);
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.log ? "log scale" : "linear");
        doc->Settings().LogScale = c.log;
        tv.RefreshContext();
        const bool log = c.log != 0;
        // A steep line on the log chart, where a straight line in price would part from it.
        const double pa = log ? close * 0.5 : close - 5.0;
        const double pb = FromPriceSpace(ToPriceSpace(pa, log) + (ToPriceSpace(c.lineAtNewest, log) - ToPriceSpace(pa, log))
                                             * double(50 - c.secondBack) / 50.0,
                                         log);
        LineHitInfo info;
        FillLineHitInfo(tv, &info, c.kind, c.geometry, Point(BarsBack(50), pa), Point(BarsBack(c.secondBack), pb));
        ASSERT_NEAR(LinePriceAlong(pa, info.slope, 50, info.logScale != 0), c.lineAtNewest, 1e-9);
        CAlertProfile alert;
        alert.m_onLine = 1;
        alert.m_symbol = "IBM,D";
        alert.m_direction = 1;
        alert.m_lineType = c.kind;
        alert.m_lineAlertType = info.geometry;
        alert.m_lineAnchor = {info.anchor.tag, info.anchor.time, info.anchor.price};
        alert.m_lineOther = {info.point.tag, info.point.time, info.point.price};
        alert.m_lineSlope = info.slope;
        alert.m_lineLogScale = info.logScale;
        BuildAlertCondition(alert);
        // The watch set is asked for its records; the answer stands once they are in.
        for (int i = 0; i < 4; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
            AlertConditionHolds(alert);
        }
        EXPECT_EQ(AlertConditionHolds(alert), c.fires);
    }
}

TEST_F(ChartToolGeometryTest, ToolsLieUnderTheStudiesUnlessStudiesArePaintedOnTop)
{
    // A magenta horizontal line through the middle of a bar: the bar covers it, or it covers the bar.
    const long k = 5;
    const long record = view->TimeToIndex(BarsBack(k));
    double open = 0, high = 0, low = 0, close = 0;
    ASSERT_TRUE(view->GetBarOHLC(record, &open, &high, &low, &close));
    ASSERT_GT(high - low, 0.0);
    const double middle = (high + low) / 2;
    auto line = std::make_unique<CLtLine>(LtLine, "IBM", Point(BarsBack(30), middle), Point(BarsBack(0), middle));
    line->SetLook(0xFF00FF, 1, 0);
    doc->AddLineTool(std::move(line));
    const QPoint at = At(k, middle);
    for (const int studiesOnTop : {0, 1}) {
        SCOPED_TRACE(studiesOnTop);
        doc->Settings().PaintPriceFirst = studiesOnTop;
        const QImage image = view->RenderChart();
        const bool onTop = image.pixelColor(at) == QColor(255, 0, 255);
        EXPECT_EQ(onTop, studiesOnTop == 1);
        // Beside the bar the line shows either way.
        EXPECT_EQ(image.pixelColor(at + QPoint(-Spacing() / 2, 0)), QColor(255, 0, 255));
    }
}

namespace {

void Key(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

// Where the chart's newest shown bar lies in a bar table read before (-1 if nowhere). Ticks share
// times, so it is the one whose run of shown bars before it matches the table's (the chart may
// hold older bars than the table).
long NewestShownIn(const std::vector<FeedTime>& table, const std::vector<FeedTime>& shown)
{
    for (long k = long(table.size()) - 1; k >= 0 && !shown.empty(); --k) {
        const long overlap = std::min(k + 1, long(shown.size()));
        if (std::equal(shown.end() - overlap, shown.end(), table.begin() + (k + 1 - overlap)))
            return k;
    }
    return -1;
}

} // namespace

TEST_F(ChartLineToolsTest, ALineStaysOnItsBarsWhenTheChartIsZoomedOrScrolled)
{
    CChartView::SetPriceMagnet(false);
    const struct {
        const char* symbol;
        const char* interval;
        int logScale;
    } charts[] = {
        {"IBM", "5", 0}, {"IBM", "D", 0}, {"IBM", "W", 0},
        {"HOLI", "D", 0},   // daily history from a file, holidays skipped
        {"IBM", "2D", 0},   // calendar days paired
        {"IBM", "7", 0},    // 57 bars a session, aligned to midnight
        {"IBM", "D", 1},    // log scale: the line is straight in log price
        {"IBM", "T", 0},    // ticks, most sharing their two-second time with another
    };
    for (const auto& chartCase : charts) {
        SCOPED_TRACE(std::string(chartCase.symbol) + " " + chartCase.interval + (chartCase.logScale ? " log" : ""));
        const bool ticks = std::string(chartCase.interval) == "T";
        if (ticks)
            client.Step(6000);   // the market trades on: ticks, most sharing their time
        const auto chart = OpenChart(chartCase.symbol, chartCase.interval, chartCase.logScale);
        CChartView* v = views.back().get();
        auto settle = [&] { SettleView(v); };
        CLtView& tv = v->ToolView();
        tv.RefreshContext();
        // The full view: the bar table, a line from 70 to 30 bars back, its slope.
        const std::vector<FeedTime> full = v->VisibleBars();
        const long n = long(full.size());
        ASSERT_GT(n, 80);
        double lo = 0, hi = 0;
        chart->GetStudy(0)->GetDrawRange(&lo, &hi);
        // A fixed scale wide enough that the line stays inside it whatever bars are shown.
        chart->Settings().AutoScale = 0;
        const double scaleLo = chartCase.logScale ? lo / 2 : lo - (hi - lo);
        const double scaleHi = chartCase.logScale ? hi * 2 : hi + (hi - lo);
        chart->GetStudy(0)->SetDrawRange(scaleLo, scaleHi);
        const bool log = chartCase.logScale != 0;
        const double pa = lo + 0.3 * (hi - lo), pb = lo + 0.6 * (hi - lo);
        // The line's price at a bar of the full table: straight in the chart's price space.
        const double fullSlope = (ToPriceSpace(pb, log) - ToPriceSpace(pa, log)) / 40.0;
        auto priceAtBar = [&](double fullIndex) { return LinePriceAlong(pa, fullSlope, fullIndex - double(n - 71), log); };
        // A point on a bar, as the mouse places it: on a tick chart with its place among the
        // ticks of its time.
        auto pointAt = [&](long k, double price) {
            CChartPoint p;
            p.time = full[size_t(k)];
            p.price = price;
            p.extra1 = int(std::count(full.begin(), full.begin() + k, p.time));
            return p;
        };
        if (ticks) {
            long shared = 0;
            for (long k = 1; k < n; ++k)
                shared += full[size_t(k)] == full[size_t(k - 1)];
            ASSERT_GT(shared, n / 4) << "ticks sharing a time";
        }
        const CChartPoint a = pointAt(n - 71, pa), b = pointAt(n - 31, pb);
        CLtLine line(LtExtended, chartCase.symbol, a, b);
        LineHitInfo fullInfo;
        line.FillAlertLine(tv, &fullInfo);
        EXPECT_NEAR(fullInfo.slope, fullSlope, 1e-12);
        EXPECT_EQ(fullInfo.logScale, chartCase.logScale);

        const struct {
            const char* state;
            const char* keys;   // '+' and '-' zoom, '<' scrolls one bar back, '>' one forward,
                                // 'm' sets a right margin of 5 bars as the chart preferences do
            int margin;         // the bar slots left empty right of the newest bar
        } states[] = {
            {"zoomed in 3x", "++++++++", 0},
            {"zoomed out", "----------", 0},
            {"scrolled back", "++++++<<<<<<<<<<<<<<<<<<<<<<<<", 0},
            {"scrolled to the newest bar", ">>>>>>>>>>>>>>>>>>>>>>>>", 0},
            {"scrolled to the newest bar with a margin", "m<<<<<<<<<<>>>>>>>>>>", 5},
        };
        for (const auto& s : states) {
            SCOPED_TRACE(s.state);
            for (const char* k = s.keys; *k; ++k) {
                if (*k == 'm') {
                    chart->Settings().ChartOffset = 5;
                    chart->ReapplySymbolInterval();
                    chart->Settings().AutoScale = 0;   // a new record set scales itself again
                    chart->GetStudy(0)->SetDrawRange(scaleLo, scaleHi);
                } else if (*k == '<' || *k == '>')
                    Key(v, *k == '<' ? Qt::Key_Left : Qt::Key_Right);
                else
                    Key(v, *k == '+' ? Qt::Key_Plus : Qt::Key_Minus, QString(QChar(*k)));
                settle();
            }
            chart->AddLineTool(line.Clone());   // the chart holds the bars its tools reach
            settle();   // asks for them
            settle();
            tv.RefreshContext();
            const LineDrawContext& c = tv.Context();
            ASSERT_TRUE(c.HasBars());
            // Where the chart's newest shown bar lies in the full table: every bar's column follows.
            const std::vector<FeedTime>& shown = v->VisibleBars();
            ASSERT_FALSE(shown.empty());
            const long newest = NewestShownIn(full, shown);
            ASSERT_GE(newest, 0) << "the shown bars are the full table's";
            const int spacing = c.barSpacing;
            if (s.margin > 0) {
                EXPECT_EQ(newest, n - 1) << "the newest bar is shown";
                EXPECT_EQ(c.newestX, v->PlotRect().right - CChartView::kRightMargin - s.margin * spacing);
            }
            auto columnOf = [&](long fullIndex) { return c.newestX + int(fullIndex - newest) * spacing; };
            EXPECT_NEAR(c.PointToX(a), columnOf(n - 71), 1) << "anchor";
            EXPECT_NEAR(c.PointToX(b), columnOf(n - 31), 1) << "second point";
            QPoint p1, p2;
            ASSERT_TRUE(ClipToolLine(tv, LtGeoExtended, a, b, &p1, &p2));
            for (const QPoint& edge : {p1, p2}) {
                const double fullIndex = double(newest) + double(edge.x() - c.newestX) / spacing;
                EXPECT_NEAR(edge.y(), v->PriceToY(priceAtBar(fullIndex)), 1) << "drawn at x " << edge.x();
            }
            // Hit at a bar in the window's middle, on the line.
            long middle = newest - std::min(long(v->VisibleBars().size()) / 3, 20L);
            EXPECT_TRUE(line.HitTest(tv, pointAt(middle, priceAtBar(double(middle))), nullptr));
            // Add Alert stores the drawn line: its price at the data's newest bar, counted from
            // the anchor as the alert counts, is the drawn line's there.
            LineHitInfo info;
            line.FillAlertLine(tv, &info);
            EXPECT_NEAR(info.slope, fullInfo.slope, 1e-9 * std::abs(fullInfo.slope)) << "Add Alert's slope";
            EXPECT_EQ(info.newestBar, full.back()) << "the data's newest bar";
            EXPECT_NEAR(LinePriceAlong(info.anchor.price, info.slope, 70.0, info.logScale != 0), priceAtBar(double(n - 1)),
                        1e-9 * pb)
                << "the alert's line at the newest bar";
            chart->LineTools().clear();
        }
        views.pop_back();
    }
}

TEST_F(ChartToolGeometryTest, ALineIsDrawnIntoTheRightMarginWithAFutureBarTime)
{
    CChartView::SetPriceMagnet(false);
    view->OnCmdMsg(CChartView::ID_LINE, nullptr);
    ASSERT_LE(Spacing(), CChartView::kRightMargin);
    const double lo = Low(), hi = High();
    // From ten bars back to the column one bar past the newest, in the margin.
    const QPoint from = At(10, lo + 0.4 * (hi - lo)), to = At(-1, lo + 0.6 * (hi - lo));
    Mouse(view, QEvent::MouseButtonPress, from);
    Mouse(view, QEvent::MouseButtonRelease, from);
    Mouse(view, QEvent::MouseMove, to);
    Mouse(view, QEvent::MouseButtonPress, to);
    Mouse(view, QEvent::MouseButtonRelease, to);
    ASSERT_EQ(doc->LineTools().size(), 1u);
    const CLtTool* line = doc->LineTools()[0].get();
    EXPECT_EQ(line->Anchor().time, BarsBack(10));
    EXPECT_EQ(line->SecondPoint().time, BarsBack(-1)) << "the next trading day's close";
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
}

TEST_F(ChartToolGeometryTest, ARegressionFitsTheBarsBetweenItsPointsWhateverIsShown)
{
    CLtView& tv = view->ToolView();
    tv.RefreshContext();
    const CChartPoint a = Point(BarsBack(60), Low()), b = Point(BarsBack(10), High());
    CLtRegression full(&tv, "IBM", a, b);
    ASSERT_GT(full.StdDev(), 0.0);
    for (int i = 0; i < 8; ++i)
        Key(view, Qt::Key_Plus, QStringLiteral("+"));   // zoomed in 3x
    for (int i = 0; i < 3; ++i)
        Settle();
    tv.RefreshContext();
    ASSERT_LT(a.time, tv.Context().bars.front()) << "the first point lies before the bars shown";
    auto zoomed = std::make_unique<CLtRegression>(&tv, "IBM", a, b);
    CLtRegression* fitted = zoomed.get();
    doc->AddLineTool(std::move(zoomed));
    for (int i = 0; i < 3; ++i)
        Settle();   // the bars before the window come in; the next paint fits on them
    EXPECT_NEAR(fitted->StdDev(), full.StdDev(), 1e-9);
    EXPECT_EQ(fitted->DrawAnchor().time, full.DrawAnchor().time);
    EXPECT_NEAR(fitted->DrawAnchor().price, full.DrawAnchor().price, 1e-9);
    EXPECT_NEAR(fitted->DrawPoint().price, full.DrawPoint().price, 1e-9);
}

TEST_F(ChartToolGeometryTest, ARightMarginIsRoomForTheFutureRightOfTheNewestBar)
{
    CChartView::SetPriceMagnet(false);
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    const std::vector<FeedTime> full = view->VisibleBars();
    const FeedTime newest = full.back();
    doc->Settings().ChartOffset = 5;
    doc->ReapplySymbolInterval();   // as the chart preferences' OK does
    for (int i = 0; i < 3; ++i)
        Settle();
    const double lo = Low(), hi = High();
    const int y = view->PriceToY(lo + 0.5 * (hi - lo));
    // Where the newest bar must stand: five bar slots in from the right edge.
    auto column = [&] { return view->PlotRect().right - CChartView::kRightMargin - 5 * Spacing(); };
    auto expectMargin = [&](const char* state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(doc->Settings().ChartOffset, 5);
        const std::vector<FeedTime> bars = view->VisibleBars();
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.back(), newest);
        EXPECT_EQ(view->TimeToX(newest), column());
        EXPECT_EQ(view->XToTime(column()), newest);
        // The bars fill the plot from its left edge, in every pane.
        EXPECT_EQ(long(bars.size()), long((view->PlotRect().width() - 8) / Spacing() - 5));
        for (const auto& study : doc->Studies()) {
            EXPECT_EQ(study->GetVisibleBars(), int(bars.size())) << study->GetTitle();
            EXPECT_EQ(study->NewestBarX(Spacing()), column()) << study->GetTitle();
        }
        // Each slot of the margin is the next bar the market makes.
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(view->PointAt(QPoint(column() + k * Spacing(), y), 0).time, TradingDays(newest, k)) << "slot " << k;
    };
    expectMargin("margin set");
    Key(view, Qt::Key_Plus, QStringLiteral("+"));
    Settle();
    expectMargin("zoomed in");
    for (int i = 0; i < 10; ++i) {
        Key(view, Qt::Key_Left);
        Settle();
    }
    EXPECT_EQ(view->VisibleBars().back(), full[full.size() - 6]) << "scrolled back five bars past the margin";
    EXPECT_EQ(view->TimeToX(full[full.size() - 6]), view->PlotRect().right - CChartView::kRightMargin);
    for (int i = 0; i < 10; ++i) {
        Key(view, Qt::Key_Right);
        Settle();
    }
    expectMargin("scrolled back and forward again");
    // Ctrl+Left leaves the margin and scrolls back over older bars in one step.
    const int page = int(double(view->PlotRect().width()) / Spacing() * 0.8);
    ASSERT_GT(page, 5);
    ASSERT_LT(page, int(full.size()) - 6);
    QKeyEvent pageBack(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
    QApplication::sendEvent(view, &pageBack);
    for (int i = 0; i < 3; ++i)
        Settle();
    EXPECT_EQ(doc->Settings().ChartOffset, 5 - page);
    EXPECT_EQ(view->VisibleBars().back(), full[full.size() - 1 - size_t(page - 5)]) << "a page back";
    QKeyEvent pageForward(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    QApplication::sendEvent(view, &pageForward);
    for (int i = 0; i < 3; ++i)
        Settle();
    expectMargin("a page back and forward again");

    // A line grabbed 6 bars back and let go one slot into the margin keeps future times.
    const double pa = lo + 0.3 * (hi - lo), pb = lo + 0.5 * (hi - lo);
    doc->AddLineTool(std::make_unique<CLtLine>(LtLine, "IBM", Point(BarsBack(8), pa), Point(BarsBack(4), pb)));
    CLtTool* line = doc->LineTools()[0].get();
    view->RenderChart();
    const QPoint grab(column() - 6 * Spacing(), view->PriceToY((pa + pb) / 2));
    const QPoint drop(column() + Spacing(), grab.y());
    Mouse(view, QEvent::MouseButtonPress, grab);
    Mouse(view, QEvent::MouseButtonRelease, grab);
    ASSERT_EQ(doc->SelectedLineTool(), line);
    Drag(view, grab, drop);
    EXPECT_EQ(line->Anchor().time, BarsBack(1));
    EXPECT_EQ(line->SecondPoint().time, TradingDays(newest, 3));

    // The chart file keeps the margin: the reopened chart shows it.
    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    auto reopened = std::make_unique<CChartDoc>();
    ASSERT_TRUE(reopened->OnOpenDocument(path));
    EXPECT_EQ(reopened->Settings().ChartOffset, 5);
    CChartView* second = MakeView(reopened.get());
    for (int i = 0; i < 3; ++i) {
        client.Pump();
        QCoreApplication::processEvents();
        second->RenderChart();
    }
    ASSERT_FALSE(second->VisibleBars().empty());
    EXPECT_EQ(second->VisibleBars().back(), newest);
    EXPECT_EQ(second->TimeToX(newest), second->PlotRect().right - CChartView::kRightMargin - 5 * reopened->Settings().BarSpacing);
    views.pop_back();
}

// A margin is never wider than the plot shows: Ctrl+Right to the widest, then zoomed in, the next
// Left press moves the chart; and an offset read from a file far past any data stays scrolled
// back however far the chart is moved, never overflowing into a margin.
TEST_F(ChartToolGeometryTest, TheChartOffsetStaysWithinWhatThePlotCanShow)
{
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
        QKeyEvent e(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view, &e);
        Settle();
    };
    for (int i = 0; i < 12; ++i)
        press(Qt::Key_Right, Qt::ControlModifier);
    const int widest = view->RightMarginBars();
    ASSERT_GT(widest, 10);
    EXPECT_EQ(doc->Settings().ChartOffset, widest);
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    const int zoomed = view->RightMarginBars();
    ASSERT_LT(zoomed, widest);
    EXPECT_EQ(doc->Settings().ChartOffset, zoomed) << "the margin is what the zoomed plot shows";
    press(Qt::Key_Left);
    EXPECT_EQ(view->RightMarginBars(), zoomed - 1) << "one Left press takes one slot back";

    CChartDoc far;
    far.OnNewDocument();
    far.OnLinkChange("IBM", "D", 0, 0, 0, 1);
    far.Settings().ChartOffset = -2147483647;   // as a file may hold it
    CChartView* farView = MakeView(&far);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
        QApplication::sendEvent(farView, &back);
        Settle();
    }
    EXPECT_LT(far.Settings().ChartOffset, 0);
    EXPECT_EQ(farView->RightMarginBars(), 0);
    farView->RenderChart();
    views.pop_back();
}

// A regression whose later point lies in the right margin fits the bars up to the newest and
// draws that fit on to the point's own future bar: the drawn line has the fitted slope per bar.
TEST_F(ChartToolGeometryTest, ARegressionReachingIntoTheMarginKeepsItsFittedSlope)
{
    CLtView& tv = view->ToolView();
    tv.RefreshContext();
    CLtRegression reg(&tv, "IBM", Point(BarsBack(30), Low()), Point(BarsBack(-5), High()));
    // The least-squares slope of the closes of the 31 bars from 30 back to the newest.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (long k = 30; k >= 0; --k) {
        double open = 0, high = 0, low = 0, close = 0;
        ASSERT_TRUE(view->GetBarOHLC(view->TimeToIndex(BarsBack(k)), &open, &high, &low, &close));
        const double x = double(30 - k);
        n += 1;
        sx += x;
        sy += close;
        sxx += x * x;
        sxy += x * close;
    }
    const double fitted = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    ASSERT_NE(fitted, 0.0);
    EXPECT_EQ(reg.DrawPoint().time, BarsBack(-5));
    const double bars = tv.Context().BarsBetween(reg.DrawAnchor().time, reg.DrawPoint().time);
    EXPECT_NEAR(bars, 35.0, 1e-9);
    EXPECT_NEAR((reg.DrawPoint().price - reg.DrawAnchor().price) / bars, fitted, 1e-9 * std::abs(fitted));
}

// Most ticks share their two-second time with another. Zoomed in so that ticks stand far apart,
// the mouse at a tick's column means that tick, not the last of its time: a handle on the first
// tick of a time is hit at its own pixel, a point placed there stores it, drags keep it, and the
// magnet reads that tick's prices.
TEST_F(ChartLineToolsTest, OnATickChartTheMouseMeansTheTickUnderIt)
{
    CChartView::SetPriceMagnet(false);
    client.Step(6000);
    const auto chart = OpenChart("IBM", "T");
    CChartView* v = views.back().get();
    auto settle = [&] { SettleView(v); };
    for (int i = 0; i < 12; ++i) {
        Key(v, Qt::Key_Plus, QStringLiteral("+"));
        settle();
    }
    // Further apart than a handle's reach (10 px).
    ASSERT_GT(chart->Settings().BarSpacing, 10);
    CLtView& tv = v->ToolView();
    tv.RefreshContext();
    const LineDrawContext& c = tv.Context();
    const std::vector<FeedTime> shown = v->VisibleBars();
    const long n = long(shown.size());
    ASSERT_GT(n, 8);
    // The held bar of a shown one, and the point on it the mouse should give.
    const double oldestShown = c.NewestShownPosition() - double(n - 1);
    auto tick = [&](long k) {
        CChartPoint p;
        p.tag = 0;
        c.PlacePoint(p, oldestShown + double(k));
        return p;
    };
    auto column = [&](long k) { return c.PointToX(tick(k)); };
    // A time three ticks share, away from the window's edges: its first, second and last tick.
    long first = -1, last = -1;
    FindSharedTickTime(shown, 2, first, last);
    ASSERT_GE(first, 0) << "three ticks of one time";
    ASSERT_EQ(tick(first).extra1, 0);
    ASSERT_EQ(tick(first + 1).extra1, 1);
    ASSERT_GE(column(last) - column(first), 2 * chart->Settings().BarSpacing);
    const WinRect pane = v->GetPaneRect(0);
    const int top = pane.top + (pane.bottom - pane.top) / 5, bottom = pane.bottom - (pane.bottom - pane.top) / 5;
    auto samePlace = [](const CChartPoint& p, const CChartPoint& q) {
        return ::testing::AssertionResult(p.time == q.time && p.extra1 == q.extra1)
            << p.time << "/" << p.extra1 << " against " << q.time << "/" << q.extra1;
    };

    // The pixel on the line's body at a tick's column (a linear price scale).
    auto onBody = [&](const CLtTool* tool, long k) {
        const CChartPoint& p = tool->Anchor();
        const CChartPoint& q = tool->SecondPoint();
        const int x1 = c.PointToX(p), x2 = c.PointToX(q);
        const int y1 = v->PriceToY(p.price), y2 = v->PriceToY(q.price);
        const int x = column(k);
        return QPoint(x, y1 + int(std::lround(double(x - x1) * (y2 - y1) / double(x2 - x1))));
    };
    auto select = [&](const CLtTool* tool, long k) {
        v->RenderChart();
        tv.RefreshContext();
        const QPoint at = onBody(tool, k);
        Mouse(v, QEvent::MouseButtonPress, at);
        Mouse(v, QEvent::MouseButtonRelease, at);
        return chart->SelectedLineTool() == tool;
    };

    // Placing: a steep line from the first tick of the time (high) to its third tick (low).
    v->OnCmdMsg(CChartView::ID_LINE, nullptr);
    Drag(v, QPoint(column(first), top), QPoint(column(first + 2), bottom));
    ASSERT_EQ(chart->LineTools().size(), 1u);
    CLtTool* line = chart->LineTools()[0].get();
    EXPECT_TRUE(samePlace(line->Anchor(), tick(first)));
    EXPECT_TRUE(samePlace(line->SecondPoint(), tick(first + 2)));

    // The body is hit at the middle tick of the time.
    v->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    ASSERT_TRUE(select(line, first + 1)) << "the body is hit at a tick that shares its time";

    // The anchor's handle, on the first tick of its time, is hit at its own pixel.
    Drag(v, QPoint(column(first), top), QPoint(column(first - 1), top));
    EXPECT_TRUE(samePlace(line->Anchor(), tick(first - 1))) << "the anchor's handle is hit at its tick";
    EXPECT_TRUE(samePlace(line->SecondPoint(), tick(first + 2)));

    // The point's handle, on the third tick of its time, dragged onto the second.
    ASSERT_TRUE(select(line, first));
    Drag(v, QPoint(column(first + 2), bottom), QPoint(column(first + 1), bottom));
    EXPECT_TRUE(samePlace(line->SecondPoint(), tick(first + 1))) << "the point's handle is hit at its tick";

    // A drag of the body by one tick moves both points one tick, each keeping its place.
    ASSERT_TRUE(select(line, first));
    const QPoint grip = onBody(line, first);
    Drag(v, grip, grip + QPoint(column(first + 1) - column(first), 0));
    EXPECT_TRUE(samePlace(line->Anchor(), tick(first)));
    EXPECT_TRUE(samePlace(line->SecondPoint(), tick(first + 2)));

    // Every tool's own points stand on the tick they were set on: the speed lines' thirds, the
    // retracement's levels, the regression's points after its fit.
    const CChartPoint from = tick(first - 4), to = tick(first + 1);
    ASSERT_LT(first + 1, last) << "the second tick of a time is not its last";
    CLtSpeedResistance fan("IBM", from, to);
    EXPECT_TRUE(samePlace(fan.TwoThirds(), to)) << "speed lines";
    EXPECT_TRUE(samePlace(fan.OneThird(), to)) << "speed lines";
    CLtRetracement retracement("IBM", from, to);
    CChartPoint levelStart, levelEnd;
    retracement.LevelSpan(tv, &levelStart, &levelEnd);
    EXPECT_TRUE(samePlace(levelStart, to)) << "retracement levels";
    CLtRegression regression(&tv, "IBM", from, to);
    EXPECT_TRUE(samePlace(regression.SecondPoint(), to)) << "regression after its fit";

    // The magnet snaps to the prices of the tick under the mouse, not of the last of its time:
    // the first tick of a time whose last tick's high is another.
    long firstRecord = 0, lastRecord = 0;
    {
        CFeedTRecordSet* set = chart->GetStudy(0)->GetRecordSet();
        CFeedReadLock lock(set);
        set->GetRecRange(&firstRecord, &lastRecord);
    }
    auto highOf = [&](long k) {
        double o = 0, h = 0, l = 0, cl = 0;
        EXPECT_TRUE(v->GetBarOHLC(firstRecord + k, &o, &h, &l, &cl));
        return h;
    };
    const double range = c.drawMax - c.drawMin;
    long differs = -1;
    for (long k = 1; k + 1 < n && differs < 0; ++k) {
        if (shown[size_t(k)] == shown[size_t(k - 1)] || shown[size_t(k)] != shown[size_t(k + 1)])
            continue;
        long end = k + 1;
        while (end + 1 < n && shown[size_t(end + 1)] == shown[size_t(k)])
            ++end;
        if (std::abs(highOf(k) - highOf(end)) > 0.03 * range && column(k) - c.plotLeft > 12)
            differs = k;
    }
    ASSERT_GE(differs, 0) << "a time whose first and last ticks differ";
    CChartView::SetPriceMagnet(true);
    v->OnCmdMsg(CChartView::ID_LINE, nullptr);
    const double high = highOf(differs);
    Drag(v, QPoint(column(differs), v->PriceToY(high + 0.01 * range)), QPoint(column(differs + 1), bottom));
    CChartView::SetPriceMagnet(false);
    ASSERT_EQ(chart->LineTools().size(), 2u);
    EXPECT_TRUE(samePlace(chart->LineTools()[1]->Anchor(), tick(differs)));
    EXPECT_NEAR(chart->LineTools()[1]->Anchor().price, high, 1e-9) << "the magnet's tick";
    v->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    views.pop_back();
}

// Tools on a tick chart come back from a save on the ticks they stood on, through a workspace and
// through a chart file: a line, a retracement, a regression (its fitted ends too, its standard
// error, and the slope Add Alert takes), a note, each on a tick that is not the first of its time,
// and a regression moved by its body (drawn as read, never fitted again to the ticks under it).
TEST_F(ChartLineToolsTest, ToolsOnATickChartComeBackOnTheirTicksFromASave)
{
    client.Step(6000);
    auto chart = OpenChart("IBM", "T");
    CChartView* v = views.back().get();
    CLtView& tv = v->ToolView();
    tv.RefreshContext();
    const std::vector<FeedTime> shown = v->VisibleBars();
    const long n = long(shown.size());
    ASSERT_GT(n, 20);
    // A time three ticks or more share, with ticks before it.
    long first = -1, last = -1;
    FindSharedTickTime(shown, 8, first, last);
    ASSERT_GE(first, 0) << "three ticks of one time";
    const double oldestShown = tv.Context().NewestShownPosition() - double(n - 1);
    auto tick = [&](long k, double price) {
        CChartPoint p;
        p.tag = 0;
        tv.Context().PlacePoint(p, oldestShown + double(k));
        p.price = price;
        return p;
    };
    const CChartPoint from = tick(first - 7, 100.25), mid = tick(first + 1, 101.5), to = tick(last, 99.75);
    ASSERT_EQ(mid.extra1, 1);
    ASSERT_GT(to.extra1, 1);
    chart->AddLineTool(std::make_unique<CLtLine>(LtLine, "IBM", from, mid));
    chart->AddLineTool(std::make_unique<CLtRetracement>("IBM", from, to));
    chart->AddLineTool(std::make_unique<CLtRegression>(&tv, "IBM", mid, to));
    auto note = std::make_unique<CLtNote>("IBM", mid);
    note->SetText("here");
    chart->AddLineTool(std::move(note));
    // A regression the user moved by its body: its line and channel moved whole, fitted to none
    // of the ticks now under it, and stay so through the save.
    auto moved = std::make_unique<CLtRegression>(&tv, "IBM", from, mid);
    moved->MoveBy(tv, tick(first + 4, 100.5), tick(first - 7, 100.25));
    chart->AddLineTool(std::move(moved));

    // Where each tool stands: every point's tick and price, the fitted ends, the alert's line.
    struct Place {
        std::vector<CChartPoint> points;
        LineHitInfo alert;
        double stdDev = 0;
    };
    auto placesOf = [](CChartDoc& d, CLtView& view) {
        std::vector<Place> places;
        for (const auto& tool : d.LineTools()) {
            Place p;
            p.points = {tool->Anchor(), tool->SecondPoint()};
            if (const auto* regression = dynamic_cast<const CLtRegression*>(tool.get())) {
                p.points.insert(p.points.end(), {regression->DrawAnchor(), regression->DrawPoint()});
                p.stdDev = regression->StdDev();
            }
            if (tool->Kind() != LtNote)
                tool->FillAlertLine(view, &p.alert);
            places.push_back(p);
        }
        return places;
    };
    v->RenderChart();
    const std::vector<Place> before = placesOf(*chart, tv);
    ASSERT_EQ(before.size(), 5u);
    ASSERT_GT(before[2].points[3].extra1, 0) << "the fit ends on the last tick of its time";
    ASSERT_GT(before[4].stdDev, 0) << "the moved regression has a channel";

    auto expectSamePlaces = [&](CChartDoc& reopened, const char* how) {
        SCOPED_TRACE(how);
        CChartView* w = MakeView(&reopened);
        SettleView(w);
        CLtView& rv = w->ToolView();
        rv.RefreshContext();
        const std::vector<Place> after = placesOf(reopened, rv);
        ASSERT_EQ(after.size(), before.size());
        for (size_t t = 0; t < before.size(); ++t) {
            SCOPED_TRACE("tool " + std::to_string(t));
            const bool note = reopened.LineTools()[t]->Kind() == LtNote;
            for (size_t k = 0; k < before[t].points.size(); ++k) {
                if (note && k == 1)
                    continue;   // a note has one point
                const CChartPoint& a = before[t].points[k];
                const CChartPoint& b = after[t].points[k];
                EXPECT_EQ(b.time, a.time) << "point " << k;
                EXPECT_EQ(b.extra1, a.extra1) << "point " << k << ": its place among the ticks of its time";
                EXPECT_EQ(b.price, a.price) << "point " << k;
                EXPECT_EQ(rv.PointToX(b), tv.PointToX(a)) << "point " << k;
            }
            EXPECT_EQ(after[t].stdDev, before[t].stdDev) << "the channel's standard error";
            if (!note) {
                EXPECT_NEAR(after[t].alert.slope, before[t].alert.slope, 1e-6 * std::fabs(before[t].alert.slope))
                    << "Add Alert's slope";
                EXPECT_EQ(after[t].alert.point.extra1, before[t].alert.point.extra1);
            }
        }
    };
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        chart->Serialize(buffer, true);
        QByteArray bytes = buffer.data();
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        CChartDoc reopened;
        reopened.Serialize(in, false);
        expectSamePlaces(reopened, "workspace");
        views.pop_back();
    }
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ibm-ticks.chart");
        ASSERT_TRUE(chart->SaveChartStyle(path));
        CChartDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(path));
        expectSamePlaces(reopened, "chart file");
        views.pop_back();
    }
    views.pop_back();
}

// A sloped-line alert watched live: bars (and ticks) come one by one from the market, each priced
// just on the quiet side of the drawn line, then one just across it. The alert is false at every
// check before that trade and true at it, on linear and log charts, for "At or Above" and "At or
// Below". The expected line is the drawn one, straight in the chart's price space, counted in the
// chart's own records from the anchor.
TEST_F(ChartLineToolsTest, ALineAlertFiresAtTheCrossingAndNeverBefore)
{
    const struct {
        const char* interval;
        int logScale;
        int direction;   // 1 "At or Above", 2 "At or Below"
    } rows[] = {
        {"1", 0, 1}, {"1", 0, 2}, {"1", 1, 1}, {"1", 1, 2}, {"T", 0, 1}, {"T", 1, 2},
    };
    client.Step(3000);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.interval) + (row.logScale ? " log" : " linear") + " direction "
                     + std::to_string(row.direction));
        const bool ticks = std::string(row.interval) == "T";
        const bool log = row.logScale != 0;
        const auto chart = OpenChart("IBM", row.interval, row.logScale);
        CChartView* v = views.back().get();
        auto settle = [&] { SettleView(v); };
        CFeedTRecordSet* set = chart->GetStudy(0)->GetRecordSet();
        ASSERT_NE(set, nullptr);
        // The newest record: its index, time and price.
        struct Newest {
            long index = 0;
            FeedTime time = 0;
            double close = 0;
        };
        auto newest = [&] {
            Newest r;
            CFeedReadLock lock(set);
            long first = 0;
            set->GetRecRange(&first, &r.index);
            DWORD t = 0;
            set->GetETime(r.index, 0, &t);
            r.time = t;
            set->GetRecDouble(r.index, OhlcFieldsOf(*set).close, &r.close);
            return r;
        };
        // The market's own price: a record of its own trades (a trade put in by the row before is
        // no part of the market's price).
        const Newest opened = newest();
        for (int i = 0; i < 4000 && newest().index == opened.index; ++i)
            client.Step(5);
        settle();
        const Newest start = newest();
        ASSERT_GT(start.index, opened.index);
        ASSERT_GT(start.close, 0.0);
        CLtView& tv = v->ToolView();
        tv.RefreshContext();
        const LineDrawContext& c = tv.Context();
        ASSERT_GT(long(c.bars.size()), 60);
        // A steep ray from 40 records back to 10 back, 2% on the quiet side of the market's price
        // at the newest record and leaving it behind: rising for "At or Above", falling for "At
        // or Below". The trades put in below follow it.
        const double rise = row.direction == 1 ? 1.3 : 1.0 / 1.3;
        const double lineNow = start.close * (row.direction == 1 ? 1.02 : 0.98);
        const double pa = lineNow / rise;
        const double slope = (ToPriceSpace(lineNow, log) - ToPriceSpace(pa, log)) / 40.0;
        auto lineAt = [&](long recordsFromAnchor) {
            return FromPriceSpace(ToPriceSpace(pa, log) + slope * double(recordsFromAnchor), log);
        };
        auto pointAt = [&](long back, double price) {
            CChartPoint p;
            p.tag = 0;
            c.PlacePoint(p, c.NewestShownPosition() - double(back));
            p.price = price;
            return p;
        };
        const CChartPoint a = pointAt(40, pa), b = pointAt(10, lineAt(30));
        LineHitInfo info;
        CLtLine(LtRay, "IBM", a, b).FillAlertLine(tv, &info);
        CAlertProfile alert;
        alert.m_onLine = 1;
        alert.m_symbol = std::string("IBM,") + row.interval;
        alert.m_direction = row.direction;
        alert.m_lineType = LtRay;
        alert.m_lineAlertType = info.geometry;
        alert.m_lineAnchor = {info.anchor.tag, info.anchor.time, info.anchor.price, info.anchor.extra1};
        alert.m_lineOther = {info.point.tag, info.point.time, info.point.price, info.point.extra1};
        alert.m_lineSlope = info.slope;
        alert.m_lineLogScale = info.logScale;
        BuildAlertCondition(alert);
        for (int i = 0; i < 4; ++i) {
            settle();
            AlertConditionHolds(alert);
        }
        // Bar after bar (tick after tick): the market trades on, then a trade 0.2% on the quiet
        // side of the line at the newest record; at the last, trades 0.2% across it until one
        // lands on the record it was priced for (a trade may open the next bar). Every check
        // is asserted against the line at the newest record.
        auto crossedAtNewest = [&] {
            const Newest now = newest();
            const double line = lineAt(40 + (now.index - start.index));
            return row.direction == 1 ? now.close >= line : now.close <= line;
        };
        const double quiet = row.direction == 1 ? 0.998 : 1.002;
        const double across = row.direction == 1 ? 1.002 : 0.998;
        constexpr int kBars = 6;
        for (int k = 1; k <= kBars; ++k) {
            SCOPED_TRACE(k);
            const Newest before = newest();
            for (int i = 0; i < 4000 && newest().index == before.index; ++i)
                client.Step(5);
            settle();
            ASSERT_GT(newest().index, before.index) << "a new record";
            ASSERT_FALSE(crossedAtNewest()) << "the market's own trades stay on the quiet side";
            EXPECT_FALSE(AlertConditionHolds(alert)) << "a new record";
            const bool crossing = k == kBars;
            bool crossed = false;
            for (int attempt = 0; attempt < 5 && !crossed; ++attempt) {
                // A tick chart's trade is a record of its own.
                const long lands = newest().index + (ticks ? 1 : 0);
                const double price = lineAt(40 + (lands - start.index)) * (crossing ? across : quiet);
                client.InjectTrade("IBM", price, 100);
                settle();
                const Newest traded = newest();
                ASSERT_NEAR(traded.close, price, 0.011) << "the trade is the newest close";
                crossed = crossedAtNewest();
                ASSERT_TRUE(crossed == crossing || !crossed) << "the quiet trade stays quiet";
                EXPECT_EQ(AlertConditionHolds(alert), crossed) << (crossed ? "fires at the crossing" : "quiet before it");
                if (!crossing)
                    break;
            }
            EXPECT_EQ(crossed, crossing);
        }
        views.pop_back();
    }
}

// Zoomed in and out from the newest tick, the oldest shown tick at times shares its time with
// ticks not shown: a line anchored on it stays on its own tick, counted among all of its time.
TEST_F(ChartLineToolsTest, ALineOnTheOldestShownTickStaysOnItWhenEarlierTicksOfItsTimeAreNotShown)
{
    CChartView::SetPriceMagnet(false);
    client.Step(6000);
    const auto chart = OpenChart("IBM", "T");
    CChartView* v = views.back().get();
    auto settle = [&] { SettleView(v); };
    CLtView& tv = v->ToolView();
    tv.RefreshContext();
    const std::vector<FeedTime> full = v->VisibleBars();
    int cut = 0;
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        if (step < 12)
            Key(v, Qt::Key_Plus, "+");
        else
            Key(v, Qt::Key_Minus, "-");
        settle();
        tv.RefreshContext();
        const std::vector<FeedTime>& shown = v->VisibleBars();
        const long newest = NewestShownIn(full, shown);
        ASSERT_GE(newest, 0);
        const LineDrawContext& c0 = tv.Context();
        const long front = newest - long(c0.NewestShownPosition());
        if (front < 1 || full[size_t(front)] != full[size_t(front - 1)])
            continue;
        ++cut;
        CChartPoint a;
        a.time = full[size_t(front)];
        a.extra1 = int(std::count(full.begin(), full.begin() + front, a.time));
        a.price = 100;
        CChartPoint b = a;
        b.time = full[size_t(newest)];
        b.extra1 = int(std::count(full.begin(), full.begin() + newest, b.time));
        CLtLine line(LtExtended, "IBM", a, b);
        chart->AddLineTool(line.Clone());
        settle();
        settle();
        tv.RefreshContext();
        const LineDrawContext& c = tv.Context();
        EXPECT_EQ(c.PointToX(a), c.newestX + int(front - newest) * c.barSpacing);
        chart->LineTools().clear();
    }
    EXPECT_GT(cut, 2) << "zoom levels whose oldest shown tick shares its time with one before it";
}
