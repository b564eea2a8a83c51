// Studies in a chart window over the simulated market: a new chart's volume pane shows volume,
// and a chart with indicator studies reopens from its file drawing the same picture.

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QDropEvent>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "app/main_frame.h"

#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "chart/chart_doc.h"
#include "chart/chart_list_studies_dialog.h"
#include "chart/chart_view.h"
#include "chart/cursor_window.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "studies/chart_study.h"
#include "studies/indicator_studies.h"
#include "studies/study_factory.h"

// Failures show the texts, not their bytes.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

class ChartStudiesTest : public ::testing::Test {
protected:
    ChartStudiesTest() : client(tq::test::ManualMarket(20)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
    }
    ~ChartStudiesTest() override
    {
        views.clear();
        docs.clear();
        g_pDataFeed = nullptr;
    }
    CChartView* MakeView(CChartDoc* doc)
    {
        views.push_back(std::make_unique<CChartView>(doc));
        CChartView* view = views.back().get();
        view->resize(640, 480);
        view->show();
        client.Pump();
        QCoreApplication::processEvents();
        // The view's own timer runs here rather than when 500 ms of wall time happen to pass,
        // so two views of the same chart draw alike however slowly the test runs.
        view->OnTimer(CChartView::kTimerId);
        view->RenderChart();
        return view;
    }
    static int CountIn(const QImage& image, const WinRect& r, QRgb colour)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }

    DravixClient client;
    CDravixFeed feed;
    std::vector<std::unique_ptr<CChartDoc>> docs;
    std::vector<std::unique_ptr<CChartView>> views;
};

TEST_F(ChartStudiesTest, NewChartsVolumePaneShowsVolume)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* doc = docs.back().get();
    doc->OnNewDocument();
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CChartView* view = MakeView(doc);
    ASSERT_NE(dynamic_cast<CVolumeStudy*>(doc->GetStudy(1)), nullptr);
    const QImage image = view->RenderChart();
    // Black histogram bars fill a good part of the volume pane.
    EXPECT_GT(CountIn(image, view->GetPaneRect(1), qRgb(0, 0, 0)), 200);
    double lo = -1, hi = 0;
    doc->GetStudy(1)->GetDataRange(&lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_GT(hi, 0.0);
}

TEST_F(ChartStudiesTest, ChartWithStudiesReopensDrawingTheSame)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* doc = docs.back().get();
    doc->OnNewDocument();
    // A Bollinger overlay on the price pane and an RSI and MACD in panes of their own.
    auto bb = CreateStudyOfType(kStudyBBand, doc);
    bb->SetPaneId(0);
    doc->AddPaneRef(0);
    doc->AppendStudy(std::move(bb));
    for (int type : {kStudyRSI, kStudyMACD}) {
        auto s = CreateStudyOfType(type, doc);
        s->SetPaneId(doc->AddPane(-1));
        doc->AppendStudy(std::move(s));
    }
    for (auto& pane : doc->Panes())
        pane.share = 25;
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CChartView* view = MakeView(doc);
    const QImage original = view->RenderChart();
    if (const QByteArray out = qgetenv("TQ_SCREENSHOT_DIR"); !out.isEmpty())
        original.save(QString::fromLocal8Bit(out) + "/chart_studies.png");
    // The RSI line (blue) in its pane, the MACD histogram (magenta) in its own.
    EXPECT_GT(CountIn(original, view->GetPaneRect(2), ColorFromRef(0xFF0000).rgb()), 50);
    EXPECT_GT(CountIn(original, view->GetPaneRect(3), ColorFromRef(0xFF00FF).rgb()), 50);

    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* reopened = docs.back().get();
    ASSERT_TRUE(reopened->OnOpenDocument(path));
    ASSERT_EQ(reopened->StudyCount(), doc->StudyCount());
    for (int i = 0; i < doc->StudyCount(); ++i) {
        EXPECT_EQ(reopened->GetStudy(i)->GetStudyTypeName(), doc->GetStudy(i)->GetStudyTypeName());
        EXPECT_EQ(reopened->GetStudy(i)->GetPaneId(), doc->GetStudy(i)->GetPaneId());
    }
    CChartView* second = MakeView(reopened);
    EXPECT_EQ(second->RenderChart(), original);
}

TEST_F(ChartStudiesTest, ChartMenuAddsAStudyInAPaneBelowThePrice)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* doc = docs.back().get();
    doc->OnNewDocument();
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CChartView* view = MakeView(doc);
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    QAction* rsi = nullptr;
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == QStringLiteral("&RSI"))
            rsi = a;
    ASSERT_NE(rsi, nullptr);
    const int panes = int(doc->Panes().size());
    rsi->trigger();
    ASSERT_EQ(doc->StudyCount(), 3);
    CChartStudy* added = doc->GetStudy(2);
    EXPECT_NE(dynamic_cast<CRSIStudy*>(added), nullptr);
    EXPECT_EQ(added->GetPaneId(), 1);
    EXPECT_EQ(doc->GetStudy(1)->GetPaneId(), 2) << "the volume pane moved down";
    EXPECT_EQ(int(doc->Panes().size()), panes + 1);
    EXPECT_NE(added->GetRecordSet(), nullptr);
    const QImage image = view->RenderChart();
    EXPECT_GT(CountIn(image, view->GetPaneRect(1), ColorFromRef(0xFF0000).rgb()), 30);
    EXPECT_GT(CountIn(image, view->GetPaneRect(2), qRgb(0, 0, 0)), 100);
}

// Answers the next modal dialog: optionally sets the edit box of an id, then OK or Cancel.
void AnswerNextDialog(bool ok, const char* id = nullptr, const char* text = nullptr)
{
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (id)
            dialog->findChild<QLineEdit*>(QString::fromLatin1(id))->setText(QString::fromLatin1(text));
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    });
}

QAction* FindMenuAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The cursor window names each study by its title: a study edited through its dialog shows
// its new title at once, before the mouse moves again, whichever way the dialog was opened.
TEST_F(ChartStudiesTest, CursorWindowShowsAnEditedStudysNewTitle)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* doc = docs.back().get();
    doc->OnNewDocument();
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CChartView* view = MakeView(doc);
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    FindMenuAction(menu.get(), QStringLiteral("Momen&tum"))->trigger();
    FindMenuAction(menu.get(), QStringLiteral("Cursor Window"))->trigger();
    doc->Settings().CursorTracking = 1;
    CCursorWindow* window = view->CursorWindow();
    ASSERT_TRUE(window && window->isVisible());
    const QPoint at = view->GetPaneRect(0).toQRect().center();
    QMouseEvent hover(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &hover);
    auto labels = [&] {
        QStringList out;
        for (const auto& row : window->LastRows())
            out << row.first;
        return out.join(" | ").toStdString();
    };
    CChartStudy* momentum = doc->GetStudy(doc->StudyCount() - 1);
    const struct {
        const char* route;
        const char* length;
        std::function<void()> edit;   // opens the study's dialog, which answers with the length
    } routes[] = {
        {"Edit: <study>", "5", [&] {
             menu.reset(view->BuildChartMenu(nullptr));
             QAction* edit = FindMenuAction(menu.get(), QString::fromStdString("Edit: " + momentum->GetTitle()));
             ASSERT_NE(edit, nullptr);
             AnswerNextDialog(true, "1108", "5");
             edit->trigger();
         }},
        {"Edit Studies... > Edit (the list still open)", "7", [&] {
             std::string underList;
             QTimer::singleShot(0, [&] {
                 auto* list = qobject_cast<CListStudiesDlg*>(QApplication::activeModalWidget());
                 ASSERT_NE(list, nullptr);
                 list->List()->setCurrentRow(list->List()->count() - 1);
                 AnswerNextDialog(true, "1108", "7");
                 list->OnEdit();
                 underList = labels();
                 list->reject();
             });
             FindMenuAction(menu.get(), QStringLiteral("Edit St&udies..."))->trigger();
             EXPECT_NE(underList.find("MOM(7)"), std::string::npos) << underList;
         }},
    };
    std::string before = "MOM(12)";
    for (const auto& r : routes) {
        // What is pending is painted now, so that no repaint of the whole chart during the
        // study's dialog stands in for the cursor window's own refresh.
        QCoreApplication::processEvents();
        ASSERT_NE(labels().find(before), std::string::npos) << r.route << ": " << labels();
        r.edit();
        const std::string after = "MOM(" + std::string(r.length) + ")";
        EXPECT_NE(labels().find(after), std::string::npos) << r.route << ": " << labels();
        EXPECT_EQ(labels().find(before), std::string::npos) << r.route << ": " << labels();
        before = after;
    }
}

// Every study the chart can make, alone beside the price bars: after a repaint of the chart the
// cursor window shows each study's own lines, in its order with its labels and values, as its
// refresh builds them (a repaint used to leave the drawing's own labels and order there).
TEST_F(ChartStudiesTest, TheCursorWindowShowsEachStudysOwnLinesAfterARepaint)
{
    using Rows = QList<QPair<QString, QString>>;
    const std::map<int, std::vector<std::string>> labelled = {
        {kStudyBBand, {"BB(20,2)Bas", "BB(20,2)Upr", "BB(20,2)Lwr"}},
        {kStudyDonchian, {"DC(20)MidPoint", "DC(20)Upper", "DC(20)Lower"}},
        {kStudyDMAChannel, {"DMAC(6,4)", "DMAC(6,4)"}},
    };
    int multiLine = 0;
    for (int type = 0; type < kStudyTypeCount; ++type) {
        SCOPED_TRACE(StudyTypeName(type));
        docs.push_back(std::make_unique<CChartDoc>());
        CChartDoc* doc = docs.back().get();
        doc->OnNewDocument();
        CChartStudy* study = doc->GetStudy(0);
        if (type != kStudyPrice) {
            auto made = CreateStudyOfType(type, doc);
            ASSERT_NE(made, nullptr);
            made->SetPaneId(made->IsOnPriceScale() ? 0 : doc->AddPane(-1));
            if (made->IsOnPriceScale())
                doc->AddPaneRef(0);
            study = made.get();
            doc->AppendStudy(std::move(made));
        }
        doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
        CChartView* view = MakeView(doc);
        std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
        FindMenuAction(menu.get(), QStringLiteral("Cursor Window"))->trigger();
        doc->Settings().CursorTracking = 1;
        CCursorWindow* window = view->CursorWindow();
        ASSERT_TRUE(window && window->isVisible());

        // The bar under the mouse, a few bars in from the newest.
        const QRect plot = view->GetPaneRect(0).toQRect();
        const QPoint at(plot.right() - 11 - 3 * doc->Settings().BarSpacing, plot.center().y());
        QMouseEvent hover(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &hover);
        view->repaint();
        window->repaint();
        const Rows shown = window->LastRows();

        // What each study's own list holds for the bar under the cursor, as the refresh builds it.
        ASSERT_FALSE(shown.isEmpty());
        Rows built{shown.front()};
        std::vector<std::string> labels;
        for (const auto& s : doc->Studies()) {
            s->BuildCursorValues(s->GetCursorOffset(), doc);
            for (const StudyCursorValue& v : s->CursorValues())
                built.append({QString::fromStdString(v.label), QString::fromStdString(v.text)});
        }
        for (const StudyCursorValue& v : study->CursorValues())
            labels.push_back(v.label);
        EXPECT_EQ(shown, built) << "the window after a repaint, and the studies' own lists";
        multiLine += labels.size() > 1;
        if (const auto it = labelled.find(type); it != labelled.end()) {
            EXPECT_EQ(labels, it->second);
        }
    }
    EXPECT_GE(multiLine, 9) << "the price, band, channel, envelope, pivot and oscillator studies";
}

// A study added, edited or removed, or a new symbol or interval, while the cursor window shows,
// tracked or not: the window holds every study's values at the cursor's bar (the bar under the
// mouse; the newest once a new symbol or interval has reset the cursor) from its first refill
// after the change and once the data has arrived, as a mouse move at that column shows them. A
// new series leaves none of the old one's values, and a mouse move then shows its hovered bar.
TEST_F(ChartStudiesTest, TheCursorWindowShowsAStudysValuesOnceItsDataArrives)
{
    using Rows = QList<QPair<QString, QString>>;
    const auto trigger = [](CChartView* view, const QString& text) {
        std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
        QAction* a = FindMenuAction(menu.get(), text);
        ASSERT_NE(a, nullptr) << text.toStdString();
        a->trigger();
    };
    // The data of every study arrives and the view's timer sees it. No paint is let through but
    // those the view asks for itself: the window must not wait for a repaint of the chart under
    // it to happen to cover it.
    const auto arrive = [this](CChartView* view) {
        for (int round = 0; round < 4; ++round) {
            client.Pump();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            view->OnTimer(CChartView::kTimerId);
        }
    };
    const struct {
        const char* name;
        std::function<void(CChartView*, CChartDoc*)> before, run;
        std::vector<std::string> labels;
    } cases[] = {
        {"RSI added", {}, [&](CChartView* v, CChartDoc*) { trigger(v, QStringLiteral("&RSI")); }, {"RSI(14)"}},
        {"MACD added", {}, [&](CChartView* v, CChartDoc*) { trigger(v, QStringLiteral("M&ACD")); },
         {"MACD", "Signal"}},
        {"Choppiness added", {}, [&](CChartView* v, CChartDoc*) { trigger(v, QStringLiteral("C&hoppiness")); },
         {"Chop"}},
        {"a moving average added through its dialog", {},
         [&](CChartView* v, CChartDoc*) {
             AnswerNextDialog(true);
             trigger(v, QStringLiteral("&Moving Average"));
         },
         {}},
        {"RSI and MACD added", {},
         [&](CChartView* v, CChartDoc*) {
             trigger(v, QStringLiteral("&RSI"));
             trigger(v, QStringLiteral("M&ACD"));
         },
         {"RSI(14)", "MACD", "Signal"}},
        {"RSI edited", [&](CChartView* v, CChartDoc*) { trigger(v, QStringLiteral("&RSI")); },
         [&](CChartView* v, CChartDoc*) {
             AnswerNextDialog(true, "1108", "5");
             trigger(v, QStringLiteral("Edit: RSI(14)"));
         },
         {"RSI(5)"}},
        {"MACD removed beside RSI",
         [&](CChartView* v, CChartDoc*) {
             trigger(v, QStringLiteral("&RSI"));
             trigger(v, QStringLiteral("M&ACD"));
         },
         [&](CChartView* v, CChartDoc*) { trigger(v, QStringLiteral("Remove: MACD(12,26,9)")); }, {"RSI(14)"}},
        // The chart's bars already in, a study's values come with it; for a new symbol they come
        // after the study was added.
        {"RSI and MACD added while a new symbol's data loads", {},
         [&](CChartView* v, CChartDoc* d) {
             d->OnLinkChange("MSFT", "D", 0, 0, 0, 1);
             trigger(v, QStringLiteral("&RSI"));
             trigger(v, QStringLiteral("M&ACD"));
         },
         {"RSI(14)", "MACD", "Signal"}},
        {"a new symbol", [&](CChartView* v, CChartDoc*) { trigger(v, QStringLiteral("&RSI")); },
         [&](CChartView*, CChartDoc* d) { d->OnLinkChange("MSFT", "D", 0, 0, 0, 1); }, {"RSI(14)"}},
        {"a new interval", [&](CChartView* v, CChartDoc*) { trigger(v, QStringLiteral("&RSI")); },
         [&](CChartView*, CChartDoc* d) { d->OnLinkChange("IBM", "5", 0, 0, 0, 1); }, {"RSI(14)"}},
    };
    for (const bool tracking : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tracking ? ", tracking" : ", not tracking"));
            docs.push_back(std::make_unique<CChartDoc>());
            CChartDoc* doc = docs.back().get();
            doc->OnNewDocument();
            doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
            CChartView* view = MakeView(doc);
            trigger(view, QStringLiteral("Cursor Window"));
            doc->Settings().CursorTracking = tracking ? 1 : 0;
            CCursorWindow* window = view->CursorWindow();
            ASSERT_TRUE(window && window->isVisible());
            if (c.before) {
                c.before(view, doc);
                arrive(view);
            }
            // The mouse rests on a bar a few in from the newest (a new series' axes may move the
            // plot's edge). The window's rows are read as the move leaves them, before any repaint
            // of the chart under it.
            const auto hover = [&] {
                const QRect plot = view->GetPaneRect(0).toQRect();
                const QPoint at(plot.right() - 11 - 3 * doc->Settings().BarSpacing, plot.center().y());
                QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(view, &move);
            };
            // Each study's own values at the given bar, after the window's price row.
            const auto valuesAt = [&](int bar) {
                Rows built{window->LastRows().value(0)};
                for (const auto& s : doc->Studies()) {
                    s->BuildCursorValues(bar, doc);
                    for (const StudyCursorValue& v : s->CursorValues())
                        built.append({QString::fromStdString(v.label), QString::fromStdString(v.text)});
                }
                return built;
            };
            hover();
            QCoreApplication::processEvents();
            const int hovered = view->CursorBarOffset();
            ASSERT_EQ(hovered, -3);
            const std::string interval = doc->GetInterval(), symbol = doc->GetSymbol();
            c.run(view, doc);
            const bool newSeries = doc->GetInterval() != interval || doc->GetSymbol() != symbol;
            // A new series starts at its newest bar; the cursor stays on its bar otherwise.
            EXPECT_EQ(view->CursorBarOffset(), newSeries ? 0 : hovered);
            // The first refill is the new state's, before any data has come.
            EXPECT_EQ(window->LastRows(), valuesAt(view->CursorBarOffset())) << "at once";
            arrive(view);
            const Rows shown = window->LastRows();

            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown, valuesAt(view->CursorBarOffset())) << "once the data is in";
            for (const std::string& label : c.labels)
                EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                                       [&](const auto& r) { return r.first.toStdString() == label; }),
                          shown.end())
                    << label;
            for (qsizetype i = 1; i < shown.size(); ++i)
                EXPECT_FALSE(shown[i].second.isEmpty()) << shown[i].first.toStdString() << " has its value";

            // A mouse move at the same column: the bar under it, of the series now shown. (The
            // price row follows the pointer's height on a scale the new data may have moved.)
            hover();
            EXPECT_EQ(view->CursorBarOffset(), hovered);
            EXPECT_EQ(window->LastRows().mid(1), valuesAt(hovered).mid(1)) << "after a mouse move";
            if (!newSeries)
                EXPECT_EQ(window->LastRows().mid(1), shown.mid(1)) << "as the window showed it before the move";
            else
                EXPECT_NE(window->LastRows().mid(1), shown.mid(1)) << "the hovered bar, not the newest";
        }
}

TEST_F(ChartStudiesTest, DialogFirstStudiesAndEditEntries)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* doc = docs.back().get();
    doc->OnNewDocument();
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CChartView* view = MakeView(doc);
    const int panes = int(doc->Panes().size());

    // Cancelled: nothing is added.
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    AnswerNextDialog(false);
    FindMenuAction(menu.get(), QStringLiteral("&Moving Average"))->trigger();
    EXPECT_EQ(doc->StudyCount(), 2);

    // Confirmed with a length of 15: an overlay on the price pane.
    AnswerNextDialog(true, "1108", "15");
    FindMenuAction(menu.get(), QStringLiteral("&Moving Average"))->trigger();
    ASSERT_EQ(doc->StudyCount(), 3);
    CChartStudy* ma = doc->GetStudy(2);
    EXPECT_EQ(ma->GetTitle(), "MA(15)");
    EXPECT_EQ(ma->GetPaneId(), 0);
    EXPECT_EQ(int(doc->Panes().size()), panes);
    EXPECT_NE(ma->GetRecordSet(), nullptr);

    // Its "Edit:" entry changes it and asks the feed anew.
    menu.reset(view->BuildChartMenu(nullptr));
    QAction* edit = FindMenuAction(menu.get(), QStringLiteral("Edit: MA(15)"));
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(FindMenuAction(menu.get(), QStringLiteral("Edit: Volume")), nullptr);
    // Every "Edit:" entry comes before the "Remove:" entries, numbered on from 8000.
    QStringList studyEntries;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (a->text().startsWith("Edit: ") || a->text().startsWith("Remove: "))
                studyEntries << a->text() + ":" + QString::number(a->data().toInt());
        }
    };
    walk(menu.get());
    EXPECT_EQ(studyEntries.join(" | ").toStdString(),
              "Edit: Volume:8000 | Edit: MA(15):8001 | Remove: Volume:8002 | Remove: MA(15):8003");
    AnswerNextDialog(true, "1108", "30");
    edit->trigger();
    EXPECT_EQ(ma->GetTitle(), "MA(30)");
    EXPECT_NE(ma->GetRecordSet(), nullptr);
    EXPECT_EQ(ma->GetFormulaText(), "MA(IBM,Close,30,0),D");

    // "Remove All Studies" asks first: No keeps them, Yes leaves the price study alone.
    MessageBoxRecorder boxes;
    boxes.answers = {QMessageBox::No, QMessageBox::Yes};
    menu.reset(view->BuildChartMenu(nullptr));
    QAction* removeAll = FindMenuAction(menu.get(), QStringLiteral("Remov&e All Studies"));
    ASSERT_NE(removeAll, nullptr);
    removeAll->trigger();
    EXPECT_EQ(doc->StudyCount(), 3);
    removeAll->trigger();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    ASSERT_EQ(doc->StudyCount(), 1);
    EXPECT_EQ(doc->GetStudy(0)->GetStudyType(), kStudyPrice);
    EXPECT_EQ(int(doc->Panes().size()), 1);
    view->RenderChart();
}

// The main frame's Chart > Studies is the active chart's own Studies menu: the same items, and
// they act on that chart.
TEST_F(ChartStudiesTest, MainFramesStudiesMenuIsTheChartsOwn)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* doc = docs.back().get();
    doc->OnNewDocument();
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CChartView* view = MakeView(doc);
    QMenu other;
    EXPECT_FALSE(view->OnInitMenuPopup(&other));   // no other menu is taken
    EXPECT_TRUE(other.isEmpty());
    QMenu studies;
    studies.setObjectName(QLatin1String(CMainFrame::kStudiesMenuName));
    for (int opening = 0; opening < 2; ++opening)   // filled afresh, never doubled
        ASSERT_TRUE(view->OnInitMenuPopup(&studies));
    std::unique_ptr<QMenu> own(view->BuildChartMenu(nullptr));
    QMenu* ownStudies = nullptr;
    for (QAction* a : own->actions())
        if (a->menu() && a->text() == QLatin1String("Studies"))
            ownStudies = a->menu();
    ASSERT_NE(ownStudies, nullptr);
    auto texts = [](const QMenu* m) {
        QStringList t;
        for (const QAction* a : m->actions())
            t << a->text();
        return t;
    };
    EXPECT_EQ(texts(&studies), texts(ownStudies));
    const int before = doc->StudyCount();
    FindMenuAction(&studies, QStringLiteral("&Volume"))->trigger();
    EXPECT_EQ(doc->StudyCount(), before + 1);
}

TEST_F(ChartStudiesTest, DroppedSymbolBecomesTheChartsSymbol)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* doc = docs.back().get();
    doc->OnNewDocument();
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CChartView* view = MakeView(doc);
    const struct { const char* text; const char* symbol; } drops[] = {
        {"MSFT,Microsoft,12.5", "MSFT"}, {"", "MSFT"}, {",x", "MSFT"}, {"AAPL", "AAPL"},
    };
    for (const auto& d : drops) {
        QMimeData data;
        data.setText(QString::fromLatin1(d.text));
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        EXPECT_EQ(doc->GetSymbol(), d.symbol) << d.text;
        EXPECT_EQ(doc->GetInterval(), "D");
    }
    EXPECT_NE(doc->GetStudy(1)->GetSymbol().find("AAPL"), std::string::npos) << "the studies follow";
}

} // namespace
