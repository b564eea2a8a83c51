// The chart view's own commands, the symbol and interval tab strips, the note editor, the
// property sheet and the cursor window, on charts over the simulated market.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

#include "no_printer.h"
#include "print_to_pdf.h"
#include "sim_market_options.h"
#include "tests/util/up_down_driver.h"

#include "app/app_services.h"
#include "formula_ui/easy_alert_list.h"
#include "formula_ui/formula_ui_install.h"
#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/profile_widgets.h"
#include "framework/command_target.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "chart/chart_doc.h"
#include "chart/chart_note_editor.h"
#include "chart/chart_property_sheet.h"
#include "recent_menu_items.h"
#include "util/command_ids.h"
#include "util/dialog_fitting.h"
#include "chart/chart_set_scale_dlg.h"
#include "chart/chart_side_dialogs.h"
#include "chart/chart_tab_bar.h"
#include "chart/chart_view.h"
#include "chart/cursor_window.h"
#include "studies/line_tool_channels.h"
#include "formula/overlay_symbol_table.h"
#include "marketdata/data_feed.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/feed_connection_state.h"
#include "platform/dravix/dravix_client.h"
#include "studies/chart_study.h"
#include "studies/line_tool.h"
#include "test_support.h"

namespace {

class ChartCommandsTest : public ::testing::Test {
protected:
    ChartCommandsTest() : client(tq::test::ManualMarket(50)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        doc = std::make_unique<CChartDoc>();
        doc->OnNewDocument();
        doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
        view = std::make_unique<CChartView>(doc.get());
        view->resize(600, 400);
        view->show();
        client.Pump();
        QCoreApplication::processEvents();
        view->RenderChart();
        doc->SetModifiedFlag(false);
    }
    ~ChartCommandsTest() override
    {
        GetChartSideDialogs() = {};
        view.reset();
        doc.reset();
        g_pDataFeed = nullptr;
    }
    CCmdUI State(int id)
    {
        CCmdUI ui(id);
        EXPECT_TRUE(view->OnCmdMsg(id, &ui));
        return ui;
    }
    void Run(int id) { EXPECT_TRUE(view->OnCmdMsg(id, nullptr)); }
    void Key(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
    }
    void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // Runs the next modal dialog's handler once it is up.
    void OnNextDialog(std::function<void(QDialog*)> handle)
    {
        QTimer::singleShot(0, [handle] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            handle(dialog);
        });
    }

    DravixClient client;
    CDravixFeed feed;
    std::unique_ptr<CChartDoc> doc;
    std::unique_ptr<CChartView> view;
};

// --- printing -----------------------------------------------------------------------------------

// Print with no printer installed says that nothing was printed and why (the dialog once closed
// without a word).
TEST_F(ChartCommandsTest, PrintWithNoPrinterSaysNothingWasPrinted)
{
    NoPrinterInstalled noPrinter;
    Run(57607);
    EXPECT_EQ(noPrinter.dialogs, 1);
    EXPECT_EQ(noPrinter.Told(), NoPrinterInstalled::NoPrinterText());
}

// With no printer installed, Print offers printing to a PDF file: the file chosen in the print
// dialog is a one-page PDF of the chart under its heading, which reads at the size of print (it
// was once drawn in the chart's pixel-sized font at the printer's resolution, under a point high).
TEST_F(ChartCommandsTest, PrintsToAPdfFileChosenInThePrintDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.pdf");
    MessageBoxRecorder boxes;
    PrintToPdfFile pdf(path);
    const std::time_t before = std::time(nullptr);
    Run(57607);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(pdf.dialogs, 1);
    EXPECT_EQ(pdf.printers.join('|'), PrintToPdfFile::PdfChoice());
    EXPECT_EQ(boxes.boxes.size(), 0u);
    EXPECT_EQ(PrintToPdfFile::Pages(path), 1);
    const QString text = PrintToPdfFile::Text(path);
    EXPECT_TRUE(text.contains(doc->GetTitle())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("IBM"))) << text.toStdString();
    EXPECT_TRUE(PrintToPdfFile::ShowsPrintDate(text, before, after)) << text.toStdString();
    EXPECT_GT(PrintToPdfFile::WordHeight(path, QStringLiteral("TolvaneQuote")), 4.0);
}

// --- tab strips ---------------------------------------------------------------------------------

TEST_F(ChartCommandsTest, TabsKeepSortedUniqueAndShortLabels)
{
    struct Case {
        CSymbolIntervalBar::Kind kind;
        std::vector<QString> added;
        std::vector<QString> texts;
        std::vector<QString> labels;
    };
    const Case cases[] = {
        {CSymbolIntervalBar::IntervalStrip, {"60", "5", "15"}, {"5", "15", "60"}, {"5", "15", "60"}},
        {CSymbolIntervalBar::IntervalStrip, {"Daily", "W", "d"}, {"D", "W"}, {"D", "W"}},
        {CSymbolIntervalBar::IntervalStrip, {"Weekly", "3D", "15 Min"}, {"3D", "15 Min", "W"}, {"3D", "15 Min", "W"}},
        {CSymbolIntervalBar::SymbolStrip, {"OPRA:XYZ", "opra:xyz", "ABC"}, {"ABC", "OPRA:XYZ"}, {"ABC", "XYZ"}},
        // One tab per instrument: the qualified form of a symbol finds its short tab.
        {CSymbolIntervalBar::SymbolStrip, {"IBM", "NYSE:IBM", "nyse:ibm", "MSFT"}, {"IBM", "MSFT"}, {"IBM", "MSFT"}},
    };
    for (const Case& c : cases) {
        CSymbolIntervalBar strip(c.kind, doc.get(), view.get());
        for (const QString& t : c.added)
            strip.AddTab(t, true);
        ASSERT_EQ(strip.TabCount(), int(c.texts.size())) << c.added.front().toStdString();
        for (int i = 0; i < strip.TabCount(); ++i) {
            EXPECT_EQ(strip.TabAt(i).text, c.texts[size_t(i)]);
            EXPECT_EQ(strip.TabAt(i).label, c.labels[size_t(i)]);
        }
        if (c.kind == CSymbolIntervalBar::SymbolStrip && c.texts.front() == "IBM") {
            strip.SelectTabByText("NYSE:IBM");
            EXPECT_EQ(strip.SelectedTab(), 0);
        }
    }
    EXPECT_TRUE(doc->IsModified());
}

// Each tab stands out raised, its top edge in the highlight colour; the selected tab's top edge is
// in its own colour, so that it joins the chart above.
TEST_F(ChartCommandsTest, TabsAreRaisedAndOnlyTheSelectedOneJoinsTheChart)
{
    CSymbolIntervalBar strip(CSymbolIntervalBar::SymbolStrip, doc.get(), view.get());
    strip.resize(400, CSymbolIntervalBar::StripHeight());
    QPalette palette = strip.palette();   // a highlight apart from the window colour, to tell them apart
    palette.setColor(QPalette::Light, QColor(250, 250, 210));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    strip.setPalette(palette);
    for (const char* t : {"AAPL", "IBM", "MSFT"})
        strip.AddTab(QString::fromLatin1(t), false);
    strip.SelectTab(1, false);
    const QImage image = strip.grab().toImage();
    const QColor light = strip.palette().color(QPalette::Light);
    const QColor selected = strip.palette().color(QPalette::Base);
    for (int i = 0; i < strip.TabCount(); ++i) {
        const CSymbolIntervalBar::Tab& tab = strip.TabAt(i);
        const QPoint top(tab.rect.left() + tab.width / 2, tab.rect.top());
        EXPECT_EQ(image.pixelColor(top), i == 1 ? selected : light) << tab.label.toStdString();
    }
}

// While a study dialog is up the chart holds its symbol: neither the auto-cycler nor a link moves
// it under the dialog; once the dialog is closed links reach it again.
TEST_F(ChartCommandsTest, AStudyDialogHoldsTheChartsSymbol)
{
    Run(CChartView::ID_TAB_BAR);
    CSymbolIntervalBar* symbols = view->SymbolTabs();
    ASSERT_NE(symbols, nullptr);
    symbols->AddTab("IBM", true);
    symbols->AddTab("MSFT", true);
    symbols->SelectTab(0, false);
    doc->Settings().SibAutoCycle = 1;
    ASSERT_GT(doc->StudyCount(), 1);
    const CChartStudy* volume = doc->GetStudy(1);
    const std::string title = volume->GetTitle();
    const struct {
        const char* route;
        std::function<void()> open;
    } routes[] = {
        {"Edit Studies...", [&] { Run(CChartView::ID_EDIT_STUDIES); }},
        {"Edit: <study>", [&] {
             QMenu menu;
             view->FillStudiesMenu(&menu, -1);
             for (QAction* a : menu.actions())
                 if (a->text() == QString::fromStdString("Edit: " + title))
                     a->trigger();
         }},
    };
    for (const auto& r : routes) {
        doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
        symbols->SelectTab(0, false);
        std::string underDialog;
        int tabUnderDialog = -1;
        bool shown = false;
        OnNextDialog([&](QDialog* dialog) {
            shown = true;
            doc->StepAutoCycle();
            tabUnderDialog = symbols->SelectedTab();
            doc->OnLinkChange("AAPL", "D", 0, 0, 0, 1);
            underDialog = doc->GetSymbol();
            dialog->reject();
        });
        r.open();
        EXPECT_TRUE(shown) << r.route;
        EXPECT_EQ(underDialog, "IBM") << r.route;
        EXPECT_EQ(tabUnderDialog, 0) << r.route << ": the strip shows the chart's symbol";
        doc->OnLinkChange("AAPL", "D", 0, 0, 0, 1);
        EXPECT_EQ(doc->GetSymbol(), "AAPL") << r.route << ": links reach the chart after the dialog";
    }
}

TEST_F(ChartCommandsTest, ClickingTabsSwitchesTheChartAndWraps)
{
    Run(CChartView::ID_TAB_BAR);
    CSymbolIntervalBar* symbols = view->SymbolTabs();
    CSymbolIntervalBar* intervals = view->IntervalTabs();
    ASSERT_TRUE(symbols && intervals);
    EXPECT_TRUE(symbols->isVisible());
    EXPECT_EQ(view->ChartRect().bottom, view->height() - CSymbolIntervalBar::StripHeight());
    symbols->AddTab("IBM", true);
    symbols->AddTab("MSFT", true);
    intervals->AddTab("5", true);
    intervals->AddTab("D", true);

    // The add button takes the chart's own symbol; a click on another tab switches to it.
    symbols->SelectTab(0, false);
    const QRect msft = symbols->TabAt(1).rect;
    Click(symbols, QPoint(msft.left() + 4, msft.center().y()));
    EXPECT_EQ(doc->GetSymbol(), "MSFT");
    EXPECT_EQ(doc->GetInterval(), "D");
    intervals->SelectTab(0, true);
    EXPECT_EQ(doc->GetInterval(), "5");
    EXPECT_EQ(doc->GetSymbol(), "MSFT");

    // Ctrl+Page Down on the last tab goes round to the first.
    Key(symbols, Qt::Key_PageDown, QString(), Qt::ControlModifier);
    EXPECT_EQ(symbols->SelectedTab(), 0);
    EXPECT_EQ(doc->GetSymbol(), "IBM");

    // Auto-cycle symbol then interval: the interval steps until its last tab, then the symbol.
    doc->Settings().SibAutoCycle = 3;
    intervals->SelectTab(1, true);
    doc->StepAutoCycle();
    EXPECT_EQ(doc->GetSymbol(), "MSFT");
    EXPECT_EQ(doc->GetInterval(), "5");

    // The tabs travel with the chart file.
    QTemporaryDir dir;
    const QString path = dir.filePath("tabs.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    CChartDoc reread;
    reread.OnNewDocument();
    CChartView other(&reread);
    ASSERT_TRUE(reread.OnOpenDocument(path));
    ASSERT_EQ(other.SymbolTabs()->TabCount(), 2);
    EXPECT_EQ(other.IntervalTabs()->TabAt(1).text, "D");
}

// The arrows at the strip's left show where the tabs can still go: the left arrow is greyed
// at the first tab's end, the right one at the last tab's, both while every tab fits; a greyed
// arrow's click moves nothing. Both strips, driven by clicks on the arrows the user sees.
TEST_F(ChartCommandsTest, ScrollArrowsAreGreyedAtTheEndsTheTabsCannotPass)
{
    Run(CChartView::ID_TAB_BAR);
    view->resize(600, 400);
    QCoreApplication::processEvents();
    const struct {
        const char* what;
        CSymbolIntervalBar* strip;
        QStringList texts;
    } strips[] = {
        {"symbols", view->SymbolTabs(),
         {"AAPL", "AMZN", "CSCO", "DELL", "GE", "HPQ", "IBM", "INTC", "KO", "MSFT", "ORCL", "PEP", "T", "XOM"}},
        {"intervals", view->IntervalTabs(), {"1", "2", "3", "5", "10", "15", "20", "30", "60", "120", "240", "D", "W"}},
    };
    for (const auto& s : strips) {
        SCOPED_TRACE(s.what);
        CSymbolIntervalBar* strip = s.strip;
        ASSERT_TRUE(strip && strip->isVisible());
        strip->RemoveAllTabs(false);
        strip->AddTab(s.texts.front(), false);
        const int arrow = CSymbolIntervalBar::StripHeight() - 2;
        const QPoint leftAt(1 + arrow / 2, strip->height() / 2), rightAt(1 + arrow + arrow / 2, strip->height() / 2);
        QWidget* left = strip->childAt(leftAt);
        QWidget* right = strip->childAt(rightAt);
        ASSERT_TRUE(left && right);
        // What the user sees of each arrow, and whether it answers a click.
        const auto arrows = [&] { return std::make_pair(left->isEnabled(), right->isEnabled()); };
        const auto look = [&](QWidget* w) { return w->grab().toImage(); };
        const auto click = [&](QPoint at) {
            QWidget* under = strip->childAt(at);
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(strip, at));
            QCoreApplication::processEvents();
        };

        // One tab fits: nowhere to go either way.
        ASSERT_EQ(strip->MaxScrollOffset(), 0);
        EXPECT_EQ(arrows(), std::make_pair(false, false)) << "every tab fits";

        for (const QString& t : s.texts)
            strip->AddTab(t, false);
        strip->SelectTab(0, false);
        ASSERT_GT(strip->MaxScrollOffset(), 2 * 20) << "the tabs fit: nothing to scroll";
        ASSERT_EQ(strip->ScrollOffset(), 0);
        EXPECT_EQ(arrows(), std::make_pair(false, true)) << "at the first tab";
        const QImage leftGreyed = look(left);
        click(leftAt);
        EXPECT_EQ(strip->ScrollOffset(), 0);

        click(rightAt);
        EXPECT_EQ(strip->ScrollOffset(), 20);
        EXPECT_EQ(arrows(), std::make_pair(true, true)) << "between the ends";
        EXPECT_TRUE(look(left) != leftGreyed) << "the left arrow looks the same greyed and live";
        const QImage rightLive = look(right);

        int clicks = 0;
        while (strip->ScrollOffset() < strip->MaxScrollOffset() && clicks++ < 200)
            click(rightAt);
        ASSERT_EQ(strip->ScrollOffset(), strip->MaxScrollOffset());
        EXPECT_EQ(arrows(), std::make_pair(true, false)) << "at the last tab";
        EXPECT_TRUE(look(right) != rightLive) << "the right arrow looks the same greyed and live";
        click(rightAt);
        EXPECT_EQ(strip->ScrollOffset(), strip->MaxScrollOffset());

        // A step back from the end frees the right arrow; selecting the first tab scrolls home.
        click(leftAt);
        EXPECT_EQ(strip->ScrollOffset(), strip->MaxScrollOffset() - 20);
        EXPECT_EQ(arrows(), std::make_pair(true, true));
        strip->SelectTab(strip->TabCount() - 1, false);
        strip->SelectTab(0, false);
        EXPECT_EQ(strip->ScrollOffset(), 0);
        EXPECT_EQ(arrows(), std::make_pair(false, true));

        // Scrolled along, then the chart widened until every tab fits: home, both greyed.
        click(rightAt);
        ASSERT_GT(strip->ScrollOffset(), 0);
        view->resize(2400, 400);
        QCoreApplication::processEvents();
        ASSERT_EQ(strip->MaxScrollOffset(), 0) << "the tabs still do not fit";
        EXPECT_EQ(strip->ScrollOffset(), 0);
        EXPECT_EQ(arrows(), std::make_pair(false, false)) << "every tab fits the wider chart";
        view->resize(600, 400);
        QCoreApplication::processEvents();
    }
}

TEST_F(ChartCommandsTest, RemovingTabs)
{
    CSymbolIntervalBar* symbols = view->SymbolTabs();
    symbols->AddTab("IBM", false);
    view->SetContextStrip(symbols);
    EXPECT_FALSE(State(CChartView::ID_TAB_REMOVE).IsEnabled());   // no tab under a right click
    symbols->RemoveTab(0);
    EXPECT_EQ(symbols->TabCount(), 0);
    EXPECT_EQ(symbols->SelectedTab(), -1);
    EXPECT_TRUE(doc->IsModified());

    symbols->AddTab("IBM", false);
    symbols->AddTab("MSFT", false);
    MessageBoxRecorder boxes;
    boxes.answers = {QMessageBox::No, QMessageBox::Yes};
    Run(CChartView::ID_TAB_REMOVE_ALL);
    EXPECT_EQ(symbols->TabCount(), 2);
    Run(CChartView::ID_TAB_REMOVE_ALL);
    EXPECT_EQ(symbols->TabCount(), 0);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, "Are you sure you want to remove all items?");
}

TEST_F(ChartCommandsTest, RightClickSelectsTheTabBeforeItsMenuOpens)
{
    Run(CChartView::ID_TAB_BAR);
    CSymbolIntervalBar* symbols = view->SymbolTabs();
    symbols->AddTab("IBM", false);
    symbols->AddTab("MSFT", false);
    symbols->SelectTab(0, false);
    QStringList items;
    bool removeEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            items << a->text();
            if (a->data().toInt() == CChartView::ID_TAB_REMOVE)
                removeEnabled = a->isEnabled();
        }
        menu->close();
    });
    const QRect msft = symbols->TabAt(1).rect;
    Click(symbols, QPoint(msft.left() + 4, msft.center().y()), Qt::RightButton);
    EXPECT_EQ(items, (QStringList{"Properties", "&Remove", "Remove &All", "Auto Hide"}));
    EXPECT_TRUE(removeEnabled);
    EXPECT_EQ(symbols->SelectedTab(), 1);
    EXPECT_EQ(symbols->ContextTab(), 1);
    EXPECT_EQ(doc->GetSymbol(), "MSFT");
    view->SetContextStrip(symbols);
    Run(CChartView::ID_TAB_REMOVE);
    ASSERT_EQ(symbols->TabCount(), 1);
    EXPECT_EQ(symbols->TabAt(0).text, "IBM");
}

TEST_F(ChartCommandsTest, TabBarPropertiesAreStoredOnOk)
{
    OnNextDialog([](QDialog* dlg) {
        dlg->findChild<QAbstractButton*>("1580")->setChecked(true);
        dlg->findChild<QAbstractButton*>("1560")->setChecked(true);
        dlg->findChild<QAbstractButton*>("1563")->setChecked(false);
        dlg->findChild<QAbstractButton*>("1")->click();
    });
    Run(CChartView::ID_TAB_PROPERTIES);
    const ChartSettings& s = doc->Settings();
    EXPECT_EQ(s.SibAutoCycle, 4);
    EXPECT_EQ(s.SibRememberSymbol, 1);
    EXPECT_EQ(s.SibRememberInterval, 0);
    EXPECT_EQ(s.SibRememberLineTools, 0);
}

// --- flags, scales and keys -------------------------------------------------------------------

TEST_F(ChartCommandsTest, FlagCommandsAndTheirMenuStates)
{
    doc->Settings().series[0].chartType = 2;
    EXPECT_FALSE(State(CChartView::ID_BREAKOUT_BARS).IsEnabled());   // not on a line chart
    doc->Settings().series[0].chartType = 1;
    EXPECT_TRUE(State(CChartView::ID_BREAKOUT_BARS).IsEnabled());

    doc->Settings().AutoScale = 1;
    EXPECT_FALSE(State(CChartView::ID_LOCK_VERT_SCALING).IsEnabled());

    Run(CChartView::ID_LEADING_ZEROES);
    EXPECT_EQ(doc->Settings().DisplayLeadingZeroes, 0);
    EXPECT_FALSE(State(CChartView::ID_LEADING_ZEROES).IsChecked());

    // Cursor tracking off clears the crosshair.
    doc->Settings().CursorTracking = 1;
    view->TrackCursor(300, 150);
    EXPECT_GE(view->CrosshairX(), 0);
    Run(CChartView::ID_CURSOR_TRACKING);
    EXPECT_EQ(view->CrosshairX(), -1);
    EXPECT_EQ(view->CrosshairY(), -1);
}

// At the widest spacing '+' has nothing left to change, so the chart is not marked, as its
// menu item would not mark it; a step that changes the spacing marks it.
TEST_F(ChartCommandsTest, PlusAtTheWidestSpacingLeavesTheChartUnchanged)
{
    doc->Settings().BarSpacing = 23;
    doc->SetModifiedFlag(false);
    Key(view.get(), Qt::Key_Plus, "+");
    EXPECT_EQ(doc->Settings().BarSpacing, 24);
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(false);
    Key(view.get(), Qt::Key_Plus, "+");
    EXPECT_EQ(doc->Settings().BarSpacing, 24);
    EXPECT_FALSE(doc->IsModified());
    Key(view.get(), Qt::Key_Minus, "-");
    EXPECT_EQ(doc->Settings().BarSpacing, 23);
}

// '+' and '-' are the keys of the spacing commands: the bar width follows the spacing as there.
TEST_F(ChartCommandsTest, PlusAndMinusStepTheSpacingAsTheSpacingCommandsDo)
{
    const struct {
        int spacing, width;
        const char* key;
        int newSpacing, newWidth;
    } cases[] = {{4, 1, "+", 5, 1}, {7, 1, "+", 8, 2}, {8, 2, "-", 7, 1}, {2, 1, "-", 1, 1}};
    for (const auto& c : cases) {
        doc->Settings().BarSpacing = c.spacing;
        doc->Settings().series[0].barWidth = c.width;
        Key(view.get(), c.key[0] == '+' ? Qt::Key_Plus : Qt::Key_Minus, c.key);
        EXPECT_EQ(doc->Settings().BarSpacing, c.newSpacing) << c.spacing << c.key;
        EXPECT_EQ(doc->Settings().series[0].barWidth, c.newWidth) << c.spacing << c.key;
    }
}

TEST_F(ChartCommandsTest, SetScaleTakesTheLargerValueAsTop)
{
    EXPECT_FALSE(State(CChartView::ID_SET_SCALE).IsEnabled());   // without its dialog
    double shownMax = 0, shownMin = 0;
    GetChartSideDialogs().runSetScale = [&](QWidget*, double* maximum, double* minimum) {
        shownMax = *maximum;
        shownMin = *minimum;
        *maximum = 10.0;
        *minimum = 50.0;
        return true;
    };
    double bottom = 0, top = 0;
    doc->GetStudy(0)->GetDrawRange(&bottom, &top);
    Run(CChartView::ID_SET_SCALE);
    EXPECT_DOUBLE_EQ(shownMax, top);
    EXPECT_DOUBLE_EQ(shownMin, bottom);
    doc->GetStudy(0)->GetDrawRange(&bottom, &top);
    EXPECT_DOUBLE_EQ(top, 50.0);
    EXPECT_DOUBLE_EQ(bottom, 10.0);
    EXPECT_EQ(doc->Settings().AutoScale, 0);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ChartCommandsTest, SetScaleDialogRefusesTextsThatAreNoNumbers)
{
    InstallDefaultSetScaleDialog();
    OnNextDialog([](QDialog* dlg) {
        MessageBoxRecorder boxes;
        EXPECT_EQ(dlg->objectName(), "457");
        dlg->findChild<QLineEdit*>("1077")->setText("high");
        dlg->findChild<QLineEdit*>("1078")->setText("20");
        dlg->findChild<QAbstractButton*>("1")->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, CSetScaleDlg::kNotANumber);
        EXPECT_TRUE(dlg->isVisible());
        dlg->findChild<QLineEdit*>("1077")->setText("80.5");
        dlg->findChild<QAbstractButton*>("1")->click();
    });
    Run(CChartView::ID_SET_SCALE);
    double bottom = 0, top = 0;
    doc->GetStudy(0)->GetDrawRange(&bottom, &top);
    EXPECT_DOUBLE_EQ(top, 80.5);
    EXPECT_DOUBLE_EQ(bottom, 20.0);
}

TEST_F(ChartCommandsTest, SecondaryOverlayWithoutEntryAsksAndNoLeavesItOff)
{
    MessageBoxRecorder boxes;
    boxes.answers = {QMessageBox::No};
    const int studies = doc->StudyCount();
    Run(CChartView::ID_TOGGLE_SECONDARY);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "There is no secondary overlay symbol defined for this symbol.  Would you like to define one?");
    EXPECT_EQ(doc->Settings().ShowSecondary, 0);
    EXPECT_EQ(doc->StudyCount(), studies);
    EXPECT_FALSE(State(CChartView::ID_TOGGLE_SECONDARY).IsChecked());
}

TEST_F(ChartCommandsTest, SecondaryOverlayFromTheTableComesAndGoes)
{
    COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    const auto kept = table.m_entries;
    table.m_entries.emplace_back("IBM", "MSFT", "");
    MessageBoxRecorder boxes;
    const int studies = doc->StudyCount();
    Run(CChartView::ID_TOGGLE_SECONDARY);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(doc->Settings().ShowSecondary, 1);
    EXPECT_EQ(doc->GetSecondarySymbol(), "MSFT");
    ASSERT_NE(doc->FindOverlayStudy(1), nullptr);
    EXPECT_EQ(doc->StudyCount(), studies + 1);
    EXPECT_TRUE(State(CChartView::ID_TOGGLE_SECONDARY).IsChecked());
    Run(CChartView::ID_TOGGLE_SECONDARY);
    EXPECT_EQ(doc->FindOverlayStudy(1), nullptr);
    EXPECT_EQ(doc->GetSecondarySymbol(), "");
    EXPECT_EQ(doc->StudyCount(), studies);
    table.m_entries = kept;
}

TEST_F(ChartCommandsTest, AlertCommandsReachTheSimpleAlertWindow)
{
    QStringList calls;
    GetSimpleAlertHooks().addAlert = [&](const QString& symbol, const QString& formula, const QString& d) {
        calls << symbol + "|" + formula + "|" + d;
    };
    LineHitInfo seen;
    GetSimpleAlertHooks().addLineAlert = [&](const QString& si, const LineHitInfo& line) {
        calls << si;
        seen = line;
    };
    Run(CChartView::ID_CUSTOM_ALERT);
    EXPECT_FALSE(State(CChartView::ID_ADD_LINE_ALERT).IsEnabled());   // no line selected

    CChartPoint a, b;
    a.time = view->VisibleBars()[10];
    b.time = view->VisibleBars()[30];
    a.price = b.price = 100.0;
    CLtManager tools;
    tools.BeginTool(&view->ToolView(), doc->GetSymbol(), LtLine, a, b, false);
    auto line = tools.CreateFromMouse(&view->ToolView());
    ASSERT_TRUE(line);
    line->SetSelected(true);
    doc->AddLineTool(std::move(line));
    EXPECT_TRUE(State(CChartView::ID_ADD_LINE_ALERT).IsEnabled());
    Run(CChartView::ID_ADD_LINE_ALERT);
    GetSimpleAlertHooks() = {};
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "IBM||");
    EXPECT_EQ(calls[1], "IBM,D");
    EXPECT_EQ(seen.kind, LtLine);
}

// Easy Alerts from a chart fills the formula with the chart's interval in its short form: an
// interval led by a number stays whole ("3D" is three-day bars, never the three-minute "3"), a
// named one keeps its first letter.
TEST_F(ChartCommandsTest, EasyAlertsFillTheFormulaWithTheChartsInterval)
{
    ASSERT_TRUE(tq::test::writeFileBytes(CEasyAlertList::DownloadedPath(),
                                         "[EasyAlerts]\n<FormulaDefinition>\nCategory=Price\nName=New High\n<FORMULA>\n"
                                         "High([Interval]) >= HH(20,-1,[Interval])\n</FORMULA>\n</FormulaDefinition>\n"
                                         "[/EasyAlerts]\n"));
    InstallFormulaDialogs();
    struct Case {
        const char* interval;
        const char* shown;
    } cases[] = {{"3D", "3D"}, {"15", "15"}, {"D", "D"}, {"Weekly", "W"}};
    for (const Case& c : cases) {
        doc->OnLinkChange("IBM", c.interval, 0, 0, 0, 1);
        QString shown, formula;
        OnNextDialog([&](QDialog* dialog) {
            shown = dialog->findChild<QLineEdit*>(QStringLiteral("1052"))->text();
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("1213"));
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            formula = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1539"))->toPlainText();
            dialog->reject();
        });
        Run(CChartView::ID_EASY_ALERTS);
        EXPECT_EQ(shown, QLatin1String(c.shown)) << c.interval;
        EXPECT_EQ(formula, QStringLiteral("High(%1) >= HH(20,-1,%1)").arg(QLatin1String(c.shown))) << c.interval;
    }
    QFile::remove(CEasyAlertList::DownloadedPath());
}

TEST_F(ChartCommandsTest, SeparateChartsInPaneFromTheChartMenu)
{
    // Two studies brought into one lower pane.
    ASSERT_TRUE(view->AddStudyByCommand(32845));   // RSI: a new pane 1, the others move down
    const int studies = doc->StudyCount();
    const size_t panes = doc->Panes().size();
    ASSERT_GE(panes, 3u);
    CChartStudy* below = nullptr;
    for (int i = 0; i < studies; ++i)
        if (doc->GetStudy(i)->GetPaneId() == 2)
            below = doc->GetStudy(i);
    ASSERT_NE(below, nullptr);
    below->SetPaneId(1);
    doc->AddPaneRef(1);
    doc->ReleasePane(2, true);
    view->RecalcPanes();
    ASSERT_EQ(doc->Panes().size(), panes - 1);

    // The chart menu opened on that pane.
    const QPoint inPane = view->GetPaneRect(1).toQRect().center();
    bool enabled = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->data().toInt() == CChartView::ID_SEPARATE_PANE) {
                enabled = a->isEnabled();
                a->trigger();
            }
        menu->close();
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inPane), view->mapToGlobal(QPointF(inPane)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &press);
    QContextMenuEvent context(QContextMenuEvent::Mouse, inPane, view->mapToGlobal(inPane));
    QApplication::sendEvent(view.get(), &context);
    EXPECT_TRUE(enabled);
    // Both studies are still the chart's, each in a pane of its own.
    ASSERT_EQ(doc->StudyCount(), studies);
    EXPECT_EQ(doc->Panes().size(), panes);
    int inFirstLowerPane = 0;
    for (int i = 0; i < studies; ++i)
        inFirstLowerPane += doc->GetStudy(i)->GetPaneId() == 1;
    EXPECT_EQ(inFirstLowerPane, 1);
    view->RenderChart();
}

TEST_F(ChartCommandsTest, HiddenTitleBarDrawsTheCaptionStripInTheView)
{
    EXPECT_TRUE(view->CaptionButtonRect(1).isNull());
    doc->SetTitleHidden(true);
    view->RenderChart();
    const QRect symbolButton = view->CaptionButtonRect(1);
    ASSERT_FALSE(symbolButton.isEmpty());
    EXPECT_EQ(doc->GetSymbolStatus(), kLinkWhite);
    // The strip's link buttons are those of every caption: drawn again, nothing changes.
    const QImage shown = view->RenderChart();
    QImage expected = shown.copy();
    {
        QPainter painter(&expected);
        DrawCaptionLinkButton(painter, view->CaptionButtonRect(0).topLeft(), doc->GetIntervalStatus(), true);
        DrawCaptionLinkButton(painter, symbolButton.topLeft(), doc->GetSymbolStatus(), false);
    }
    for (const QRect& button : {view->CaptionButtonRect(0), symbolButton})
        EXPECT_TRUE(shown.copy(button.adjusted(-1, -1, 1, 1)) == expected.copy(button.adjusted(-1, -1, 1, 1)));
    Click(view.get(), symbolButton.center());
    EXPECT_EQ(doc->GetSymbolStatus(), kLinkBlack);
}

// Without the title bar the price caption is the chart's title line: its tag at the price pane's
// top-left corner is seen whole, with the strip's link buttons still at the top right.
TEST_F(ChartCommandsTest, HiddenTitleBarLeavesThePriceCaptionInSight)
{
    doc->Settings().series[0].textColor = 0x00102030;
    const uint32_t tag = ColorFromRef(0x00102030).rgb() & 0xFFFFFF;
    Run(32876);   // Title Bar
    ASSERT_TRUE(doc->IsTitleHidden());
    const QImage image = view->RenderChart();
    const WinRect& pane = doc->GetStudy(0)->PaneRect();
    const int height = QFontMetrics(FontFromLogFont(doc->Settings().ChartFont)).height();
    for (const QPoint at : {QPoint(pane.left, pane.top), QPoint(pane.left + 1, pane.top + height / 2),
                            QPoint(pane.left, pane.top + height - 1)})
        EXPECT_EQ(image.pixel(at) & 0xFFFFFF, tag) << at.x() << "," << at.y();
    const QRect symbolButton = view->CaptionButtonRect(1);
    ASSERT_FALSE(symbolButton.isEmpty());
    EXPECT_GT(symbolButton.left(), view->width() / 2);
    EXPECT_LE(symbolButton.top(), 2);
}

// --- printing, look while the feed is down, loading line --------------------------------------

TEST_F(ChartCommandsTest, PrintsToPdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.pdf");
    {
        QPdfWriter pdf(path);
        view->PrintChart(pdf);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_GT(file.size(), 1000);
}

TEST_F(ChartCommandsTest, StalledFeedShowsTheNotConnectedBackgroundUntilItRecovers)
{
    g_AppPreferences.DenoteBadConn = 1;
    g_AppPreferences.BgBadConn = 0x0000FF;   // red
    doc->Settings().ChartBG = 0xFFFFFF;
    const QPoint corner(3, 3);
    EXPECT_EQ(view->RenderChart().pixelColor(corner), QColor(Qt::white));
    client.SimStall();
    ASSERT_TRUE(FeedReportsBadConnection(&feed));
    EXPECT_EQ(view->RenderChart().pixelColor(corner), QColor(Qt::red));
    // The view's timer asks for the repaint itself.
    const int paints = view->PaintCount();
    view->OnTimer(CChartView::kTimerId);
    EXPECT_TRUE(tq::test::waitFor([&] { return view->PaintCount() > paints; }));
    client.SimLogon("tester");
    EXPECT_EQ(view->RenderChart().pixelColor(corner), QColor(Qt::white));
    g_AppPreferences.DenoteBadConn = 0;
}

TEST_F(ChartCommandsTest, ReadingAChartNamesItOnTheLoadingLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    QStringList lines;
    GetWorkspaceHooks().loadingItem = [&](const QString& text) { lines << text; };
    CChartDoc other;
    other.OnNewDocument();
    other.OnOpenDocument(path);
    GetWorkspaceHooks().loadingItem = {};
    EXPECT_EQ(lines, QStringList{"Loading Chart - IBM"});
}

// --- note editor ---------------------------------------------------------------------------------

TEST_F(ChartCommandsTest, NoteEditorGrowsWithinTheChartAndReportsOnce)
{
    QStringList reported;
    LogFont font;
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = -12;
    auto* editor = new CChartNoteEdit(view.get(), nullptr, QRect(500, 300, 1, 1), QString(), font,
                                      [&](const QString& text, CLtTool*) { reported << text; });
    const QFontMetrics fm(editor->font());
    EXPECT_GE(editor->width(), fm.horizontalAdvance("ABC"));
    EXPECT_GE(editor->height(), fm.height() + editor->LineHeight());
    for (int i = 0; i < 40; ++i)
        Key(editor, Qt::Key_W, "W");
    EXPECT_LE(editor->geometry().right(), view->rect().right());
    for (int i = 0; i < 20; ++i)
        Key(editor, Qt::Key_Return, "\r");
    EXPECT_LE(editor->geometry().bottom(), view->rect().bottom());
    Key(editor, Qt::Key_Escape, QString(QChar(27)));
    editor->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, QStringList{QString()});   // the starting text, once
}

// The editor follows its text both ways: once a keystroke calls for a new size, a line that was
// typed and taken back again no longer holds the width.
TEST_F(ChartCommandsTest, NoteEditorTakesTheSizeOfItsTextWhenItResizes)
{
    LogFont font;
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = -12;
    auto* editor = new CChartNoteEdit(view.get(), nullptr, QRect(10, 10, 1, 1), QString(), font,
                                      [](const QString&, CLtTool*) {});
    const QFontMetrics fm(editor->font());
    for (int i = 0; i < 20; ++i)
        Key(editor, Qt::Key_W, "W");
    const int wide = editor->width();
    ASSERT_GE(wide, fm.horizontalAdvance(QString(20, QChar('W'))));
    for (int i = 0; i < 20; ++i)
        Key(editor, Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(editor->width(), wide);   // still fits: nothing moves
    const int tall = editor->height();
    Key(editor, Qt::Key_Return, "\r");
    EXPECT_GT(editor->height(), tall);
    EXPECT_LT(editor->width(), fm.horizontalAdvance("WWWW"));
    Key(editor, Qt::Key_Escape, QString(QChar(27)));
    QCoreApplication::processEvents();
}

// --- property sheet --------------------------------------------------------------------------------

TEST_F(ChartCommandsTest, PropertySheetReplacesOutOfRangeNumbers)
{
    struct Case {
        const char* margin;
        const char* grid;
        const char* session;
        int chartOffset, gridSpacing, sessionSpacing;
    };
    const Case cases[] = {{"30", "0", "21", 0, 5, 2}, {"7", "12", "3", 7, 12, 3}, {"x", "-1", "", 0, 5, 2}};
    for (const Case& c : cases) {
        CChartPropertySheet sheet(view.get(), doc.get());
        QWidget* page = sheet.findChild<QWidget*>("298");
        ASSERT_NE(page, nullptr);
        page->findChild<QLineEdit*>("1049")->setText(c.margin);
        page->findChild<QLineEdit*>("1050")->setText(c.grid);
        page->findChild<QLineEdit*>("1052")->setText(c.session);
        page->findChild<QComboBox*>("1225")->setCurrentIndex(2);
        page->findChild<CColorButton*>("1023")->SetColor(0x112233);
        page->findChild<CColorButton*>("1032")->SetColor(0x445566);
        sheet.accept();
        EXPECT_EQ(doc->Settings().ChartBG, 0x112233u);
        EXPECT_EQ(doc->Settings().CursorColor, 0x445566u);
        EXPECT_EQ(doc->Settings().ChartOffset, c.chartOffset) << c.margin;
        EXPECT_EQ(doc->Settings().GridSpacing, c.gridSpacing) << c.grid;
        EXPECT_EQ(doc->Settings().SessionSpacing, c.sessionSpacing) << c.session;
        EXPECT_EQ(doc->Settings().series[0].chartType, 2);
    }
}

// The margin and spacing figures carry their up-down arrows on the box itself: the Up key and a
// click on the arrow step from what is typed, within the arrows' range, Tab goes on to the next
// control, and OK stores what the arrows reached; a figure typed beyond the range gets OK's
// default.
TEST_F(ChartCommandsTest, PropertySheetFiguresStepFromWhatIsTyped)
{
    const struct {
        int edit, spin, low, high, next;
        int ChartSettings::*stored;
        int fallback;
    } boxes[] = {
        {1049, 1584, 0, 25, 1225, &ChartSettings::ChartOffset, 0},
        {1050, 1585, 1, 20, 1587, &ChartSettings::GridSpacing, 5},   // on to the session box
        {1052, 1587, 1, 20, 1520, &ChartSettings::SessionSpacing, 2},
    };
    for (const auto& b : boxes)
    for (const bool typedBeyond : {false, true}) {
        SCOPED_TRACE(testing::Message() << b.edit << (typedBeyond ? " typed beyond" : " by the arrows"));
        CChartPropertySheet sheet(view.get(), doc.get());
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        sheet.activateWindow();   // over the chart, which had the focus
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &sheet; }));
        QWidget* page = sheet.findChild<QWidget*>("298");
        ASSERT_NE(page, nullptr);
        auto* edit = page->findChild<QLineEdit*>(QString::number(b.edit));
        auto* spin = page->findChild<QAbstractSpinBox*>(QString::number(b.spin));
        ASSERT_TRUE(edit && spin);
        EXPECT_EQ(edit->parentWidget(), spin) << "the arrows sit on the box itself";

        TypeOver(edit, QString::number(b.low + 1));
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(b.low));
        TypeOver(edit, QString::number(b.high - 2));
        PressKey(Qt::Key_Up);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(b.high - 1));
        ClickUpArrow(spin);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(b.high));
        PressKey(Qt::Key_Up);
        EXPECT_EQ(edit->text().toStdString(), std::to_string(b.high));
        PressKey(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), std::to_string(b.next));
        if (typedBeyond)
            TypeOver(edit, QString::number(b.high + 1));
        QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_EQ(doc->Settings().*b.stored, typedBeyond ? b.fallback : b.high);
    }
}

TEST_F(ChartCommandsTest, PropertySheetFormsAndOverlayPages)
{
    CChartPropertySheet overlays(view.get(), doc.get(), "IBM");
    EXPECT_EQ(overlays.windowTitle(), "Overlay Symbols");
    EXPECT_EQ(overlays.findChild<QWidget*>("298"), nullptr);
    EXPECT_EQ(overlays.findChild<QWidget*>("1591"), nullptr);
    QWidget* tertiary = overlays.findChild<QWidget*>("306");
    ASSERT_NE(tertiary, nullptr);
    tertiary->findChild<QAbstractButton*>("1232")->setChecked(true);
    overlays.accept();
    EXPECT_EQ(doc->Settings().series[2].axisScaleType, 2);

    CChartPropertySheet full(view.get(), doc.get());
    EXPECT_EQ(full.Tabs()->count(), 4);
    QWidget* other = full.findChild<QWidget*>("1591");
    other->findChild<QCheckBox*>("1435")->setChecked(true);
    full.reject();
    EXPECT_EQ(doc->Settings().ShortTitle, 0);   // cancelled
}

// The Styles menu lists the chart's recent styles as every window's menus list recent items:
// after a separator, "&1 " and the newest, with the commands 8700 onward; choosing one loads it.
TEST_F(ChartCommandsTest, TheStylesMenuListsRecentStylesNumberedAfterASeparator)
{
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.chart")), newer = dir.filePath(QStringLiteral("newer.chart"));
    doc->Settings().BarSpacing = 7;
    ASSERT_TRUE(doc->SaveChartStyle(older));
    doc->Settings().BarSpacing = 9;
    ASSERT_TRUE(doc->SaveChartStyle(newer));
    ASSERT_TRUE(doc->LoadChartStyle(older));
    ASSERT_TRUE(doc->LoadChartStyle(newer));
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(view.get()));
    QMenu* styles = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == QStringLiteral("Styles"))
            styles = a->menu();
    ASSERT_NE(styles, nullptr);
    const QList<QAction*> items = styles->actions();
    tq::test::expectRecentItemsAtEnd(items, {newer, older});
    ASSERT_FALSE(items.isEmpty());
    items.last()->trigger();
    EXPECT_EQ(doc->Settings().BarSpacing, 7);
}

// Every page's tab is shown whole when the sheet opens, none behind a scroll arrow, as the
// program fits every dialog it shows.
TEST_F(ChartCommandsTest, PropertySheetShowsEveryPagesTabWhole)
{
    InstallDialogFitting(QCoreApplication::instance());
    const std::unique_ptr<QObject> fitter(
        QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("DialogFitter"), Qt::FindDirectChildrenOnly));
    ASSERT_NE(fitter, nullptr);
    for (const bool overlayForm : {false, true}) {
        std::unique_ptr<CChartPropertySheet> sheet =
            overlayForm ? std::make_unique<CChartPropertySheet>(view.get(), doc.get(), "IBM")
                        : std::make_unique<CChartPropertySheet>(view.get(), doc.get());
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        const QTabBar* bar = sheet->Tabs()->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
        }
        sheet->reject();
    }
}

// --- cursor window ---------------------------------------------------------------------------------

// A price below zero reads as one (the feed's units are unsigned), and one too large for its
// units is still written as a number.
TEST_F(ChartCommandsTest, CursorPriceTextOfNegativeAndHugePrices)
{
    const QString positive = CChartView::CursorPriceText(12.25, 12);
    EXPECT_EQ(CChartView::CursorPriceText(-12.25, 12), "-" + positive);
    EXPECT_EQ(CChartView::CursorPriceText(0.0, 12), CChartView::CursorPriceText(-0.001, 12));
    bool ok = false;
    EXPECT_DOUBLE_EQ(CChartView::CursorPriceText(-5e12, 12).toDouble(&ok), -5e12);
    EXPECT_TRUE(ok);
}

TEST_F(ChartCommandsTest, CursorWindowFollowsItsRowsAndTheUser)
{
    // A chart of the price study alone: the price row and its value rows.
    Run(CChartView::ID_CURSOR_WINDOW);
    CCursorWindow* window = view->CursorWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->objectName(), "1001");
    window->SetPriceText("1");
    ASSERT_FALSE(window->LastRows().isEmpty());
    EXPECT_EQ(window->LastRows().front().first, "Price");
    const int narrow = window->width();
    window->SetPriceText("123456789.123456");
    EXPECT_GT(window->width(), narrow);
    window->SetPriceText("1");
    EXPECT_EQ(window->width(), narrow);

    // A drag moves it and marks the chart.
    doc->SetModifiedFlag(false);
    const QPoint from(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), window->mapToGlobal(QPointF(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 20)), window->mapToGlobal(QPointF(from + QPoint(30, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    const QPoint before = window->pos();
    QApplication::sendEvent(window, &move);
    EXPECT_EQ(window->pos(), before + QPoint(30, 20));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->Settings().CursorWndRect.left, window->x());

    // Cancelled properties change nothing; confirmed ones take colours and font.
    const uint32_t back = doc->Settings().CursorWindowBG;
    GetChartSideDialogs().runCursorWindowProps = [](QWidget*, LogFont*, uint32_t* text, uint32_t* background,
                                                    const std::vector<CChartStudy*>&) {
        *text = 0x123456;
        *background = 0x654321;
        return false;
    };
    EXPECT_FALSE(window->EditProperties());
    EXPECT_EQ(doc->Settings().CursorWindowBG, back);
    GetChartSideDialogs().runCursorWindowProps = [](QWidget*, LogFont*, uint32_t*, uint32_t* background,
                                                    const std::vector<CChartStudy*>&) {
        *background = 0x654321;
        return true;
    };
    EXPECT_TRUE(window->EditProperties());
    EXPECT_EQ(doc->Settings().CursorWindowBG, 0x654321u);

    // With cursor tracking the mouse feeds it the price under the cursor.
    doc->Settings().CursorTracking = 1;
    const QPoint at = view->GetPaneRect(0).toQRect().center();
    QMouseEvent hover(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.get(), &hover);
    bool ok = false;
    const double shown = window->PriceText().toDouble(&ok);
    EXPECT_TRUE(ok) << window->PriceText().toStdString();
    EXPECT_NEAR(shown, view->CursorPrice(), 0.01);
    EXPECT_GT(window->LastRows().size(), 1);   // the price study's values at the cursor bar

    Run(CChartView::ID_CURSOR_WINDOW);
    EXPECT_FALSE(window->isVisible());
}

} // namespace

TEST_F(ChartCommandsTest, AddAlertOffTheToolWatchesTheToolsOwnLine)
{
    // The menu point misses the tool: the alert takes the line the tool's hit test would give,
    // with its geometry (never the tool's kind, which no alert type fires on).
    LineHitInfo seen;
    GetSimpleAlertHooks().addLineAlert = [&](const QString&, const LineHitInfo& line) { seen = line; };
    CChartPoint a, b;
    a.time = view->VisibleBars()[10];
    b.time = view->VisibleBars()[30];
    a.price = 95.0;
    b.price = 105.0;
    view->ToolView().RefreshContext();
    const struct {
        const char* what;
        std::function<std::unique_ptr<CLtTool>()> make;
        int geometry;
    } cases[] = {
        {"retracement",
         [&] {
             auto r = std::make_unique<CLtRetracement>("IBM", a, b);
             r->extendForever = 1;
             return std::unique_ptr<CLtTool>(std::move(r));
         },
         LtGeoRay},
        {"regression", [&] { return std::unique_ptr<CLtTool>(std::make_unique<CLtRegression>(&view->ToolView(), "IBM", a, b)); },
         LtGeoRay},
        {"extended line", [&] { return std::unique_ptr<CLtTool>(std::make_unique<CLtLine>(LtExtended, "IBM", a, b)); },
         LtGeoExtended},
    };
    for (const auto& c : cases) {
        doc->LineTools().clear();
        std::unique_ptr<CLtTool> tool = c.make();
        const int kind = tool->Kind();
        tool->SetSelected(true);
        doc->AddLineTool(std::move(tool));
        seen = LineHitInfo();
        Run(CChartView::ID_ADD_LINE_ALERT);
        EXPECT_EQ(seen.kind, kind) << c.what;
        EXPECT_EQ(seen.geometry, c.geometry) << c.what;
    }
    GetSimpleAlertHooks() = {};
}

// Add Alert from the menu opened on a retracement's anchor line or its vertical line, parts no
// alert can follow, watches the tool's own alert line (its first shown level), never a line of
// geometry 0 that could never fire.
TEST_F(ChartCommandsTest, AddAlertOnARetracementsAnchorOrVerticalLineWatchesItsLevel)
{
    LineHitInfo seen;
    int calls = 0;
    GetSimpleAlertHooks().addLineAlert = [&](const QString&, const LineHitInfo& line) {
        seen = line;
        ++calls;
    };
    view->OnCmdMsg(CChartView::ID_POINTER, nullptr);
    view->RenderChart();
    CLtView& tv = view->ToolView();
    tv.RefreshContext();
    const auto& bars = view->VisibleBars();
    ASSERT_GT(bars.size(), 40u);
    double lo = 0, hi = 0;
    doc->GetStudy(0)->GetDrawRange(&lo, &hi);
    CChartPoint a, b;
    a.time = bars[bars.size() - 30];
    b.time = bars[bars.size() - 10];
    a.price = lo + 0.2 * (hi - lo);
    b.price = lo + 0.8 * (hi - lo);
    auto tool = std::make_unique<CLtRetracement>("IBM", a, b);
    tool->displayAnchor = 1;
    tool->displayVertical = 1;
    CLtRetracement* retracement = tool.get();
    doc->AddLineTool(std::move(tool));
    LineHitInfo own;
    retracement->FillAlertLine(tv, &own);
    ASSERT_NE(own.geometry, LtGeoNote);
    const struct {
        const char* part;
        QPoint at;
    } parts[] = {
        {"anchor line", QPoint(view->TimeToX(bars[bars.size() - 20]), view->PriceToY((a.price + b.price) / 2))},
        {"vertical line", QPoint(view->TimeToX(b.time), view->PriceToY(lo + 0.265 * (hi - lo)))},   // between two levels
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        seen = LineHitInfo();
        const int before = calls;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Add Alert..."))
                    action->trigger();
            menu->close();
        });
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p.at), view->mapToGlobal(QPointF(p.at)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &press);
        QContextMenuEvent context(QContextMenuEvent::Mouse, p.at, view->mapToGlobal(p.at));
        QApplication::sendEvent(view.get(), &context);
        ASSERT_EQ(calls, before + 1) << "the menu of the tool opened and Add Alert ran";
        EXPECT_EQ(seen.geometry, own.geometry);
        EXPECT_EQ(seen.kind, LtRetracement);
        EXPECT_EQ(seen.anchor.price, own.anchor.price);
        EXPECT_EQ(seen.horizontal, 1) << "a level";
    }
    GetSimpleAlertHooks() = {};
}

// An auto-hidden tab bar shows while the mouse is in its strip and goes on the first tick of the
// chart's timer that finds the cursor out of the strip, or finds the bar switched off: switched on
// again with the mouse elsewhere, the bar stays hidden until the mouse comes to it.
TEST_F(ChartCommandsTest, AutoHiddenTabBarGoesWhenTheMouseLeavesOrTheBarIsSwitchedOff)
{
    Run(CChartView::ID_TAB_BAR);
    Run(CChartView::ID_TAB_AUTO_HIDE);
    ASSERT_TRUE(doc->Settings().SymTabVisible && doc->Settings().SymTabAutoHide);
    QCoreApplication::processEvents();
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint inStrip(300, 400 - CSymbolIntervalBar::StripHeight() / 2), away(300, 100);
    // The timer reads where the cursor is; the mouse-move handler takes the move itself.
    const auto hover = [&](QPoint at) {
        QCursor::setPos(view->mapToGlobal(at));
        QTest::mouseMove(window, at);
    };
    hover(away);
    ASSERT_FALSE(view->TabBarShown());

    hover(inStrip);
    EXPECT_TRUE(view->TabBarShown()) << "the mouse in the strip shows the bar";
    hover(away);
    EXPECT_TRUE(tq::test::waitFor([&] { return !view->TabBarShown(); }, std::chrono::seconds(10)))
        << "a tick with the cursor out of the strip hides it";

    hover(inStrip);
    ASSERT_TRUE(view->TabBarShown());
    Run(CChartView::ID_TAB_BAR);   // off, the cursor still where the strip was
    EXPECT_FALSE(view->TabBarShown());
    EXPECT_TRUE(tq::test::waitFor([&] { return !view->TabBarOverride(); }, std::chrono::seconds(10)))
        << "a switched-off bar has no strip for the cursor to be in";
    QCursor::setPos(view->mapToGlobal(away));
    Run(CChartView::ID_TAB_BAR);   // on again, auto-hide still on
    EXPECT_FALSE(view->TabBarShown()) << "no bar until the mouse comes to its strip";
    hover(inStrip);
    EXPECT_TRUE(view->TabBarShown());
}

// The timer drops the mouse's show of the bar before it asks for the chart: a view left without
// its document (closed under it) does not keep the show for ever.
TEST_F(ChartCommandsTest, AViewWithoutItsChartStillDropsTheMousesShowOfTheBar)
{
    Run(CChartView::ID_TAB_BAR);
    Run(CChartView::ID_TAB_AUTO_HIDE);
    QCoreApplication::processEvents();
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint inStrip(300, 400 - CSymbolIntervalBar::StripHeight() / 2), away(300, 100);
    for (QPoint at : {away, inStrip}) {
        QCursor::setPos(view->mapToGlobal(at));
        QTest::mouseMove(window, at);
    }
    ASSERT_TRUE(view->TabBarOverride());
    doc.reset();
    ASSERT_EQ(view->GetDocument(), nullptr);
    EXPECT_TRUE(tq::test::waitFor([&] { return !view->TabBarOverride(); }, std::chrono::seconds(10)));
}

// The band between the tab strips, dragged with the mouse, gives the symbol tabs the share of the
// bar left of where it is let go: the splitter cursor over it, a halftone band over the strips
// while it moves, the share kept within the view, the strips laid out anew, the chart changed,
// and the stored chart brings the same split back.
TEST_F(ChartCommandsTest, DraggingTheBandBetweenTheTabStripsSharesTheBarAnew)
{
    Run(CChartView::ID_TAB_BAR);
    QCoreApplication::processEvents();
    doc->SetModifiedFlag(false);
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    const int strip = CSymbolIntervalBar::StripHeight();
    // The band: the view's own 8 pixels between the strips.
    const auto bandNow = [&] {
        return QRect(view->SymbolTabs()->geometry().right() + 1, 400 - strip,
                     view->IntervalTabs()->x() - view->SymbolTabs()->geometry().right() - 1, strip);
    };
    ASSERT_EQ(bandNow(), QRect(416, 400 - strip, 8, strip));

    QTest::mouseMove(window, QPoint(300, 100));
    EXPECT_NE(view->cursor().shape(), Qt::SplitHCursor);
    QTest::mouseMove(window, bandNow().center());
    EXPECT_EQ(view->cursor().shape(), Qt::SplitHCursor) << "the splitter's cursor over the band";

    // A click that does not move leaves the split as it was.
    QTest::mouseClick(window, Qt::LeftButton, {}, bandNow().center());
    EXPECT_EQ(doc->Settings().SymTabPercent, 70);
    EXPECT_FALSE(doc->IsModified());

    const struct {
        int releaseX, percent, symbolWidth;
    } drags[] = {{453, 75, 446}, {150, 25, 146}, {-80, 0, 0}, {900, 100, 596}, {303, 50, 296}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.releaseX);
        doc->SetModifiedFlag(false);
        const QPoint from = bandNow().center();
        const QPoint to(d.releaseX, from.y());
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        const int inside = std::clamp(d.releaseX, 0, 600);
        QTest::mouseMove(window, QPoint(inside, from.y()));
        // The feedback rides over the strips, centred where the band will stand.
        auto* feedback = view->findChild<QWidget*>(QStringLiteral("TabSplitterFeedback"));
        ASSERT_NE(feedback, nullptr);
        EXPECT_TRUE(feedback->isVisible());
        EXPECT_EQ(feedback->geometry(), QRect(inside - 4, 400 - strip, 8, strip));
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        EXPECT_FALSE(feedback->isVisible());
        EXPECT_EQ(doc->Settings().SymTabPercent, d.percent);
        EXPECT_TRUE(doc->IsModified()) << "a change of the chart";
        EXPECT_EQ(view->SymbolTabs()->width(), d.symbolWidth);
        EXPECT_EQ(view->IntervalTabs()->x(), d.symbolWidth + 8);
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
        // Drawn where it now stands.
        QCoreApplication::processEvents();
        const QImage shown = view->grab().toImage();
        const QRect band = bandNow();
        EXPECT_EQ(band.left(), d.symbolWidth);
        EXPECT_EQ(shown.pixelColor(band.left() + 3, band.center().y()), view->palette().color(QPalette::Button));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("split.cht"));
    ASSERT_TRUE(doc->SaveStyle(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("SymTabPercent=50\n"));
    CChartDoc reopened;
    reopened.OnNewDocument();
    ASSERT_TRUE(reopened.LoadStyle(path, false));
    EXPECT_EQ(reopened.Settings().SymTabPercent, 50);
    CChartView again(&reopened);
    again.resize(600, 400);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.SymbolTabs()->geometry(), view->SymbolTabs()->geometry());
    EXPECT_EQ(again.IntervalTabs()->geometry(), view->IntervalTabs()->geometry());
}

// The symbol tabs take their share of the view less 4 pixels, an 8-pixel band follows, and the
// interval tabs reach the right edge: at every size the user gives the window.
TEST_F(ChartCommandsTest, TheTabStripsShareTheBarAroundAnEightPixelBand)
{
    Run(CChartView::ID_TAB_BAR);
    const struct {
        int width, percent, symbolWidth;
    } cases[] = {{600, 70, 416}, {401, 33, 128}, {333, 50, 162}, {700, 100, 696}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width * 1000 + c.percent);
        doc->Settings().SymTabPercent = c.percent;
        view->resize(c.width, 400);
        QCoreApplication::processEvents();
        const QRect symbols = view->SymbolTabs()->geometry();
        const QRect intervals = view->IntervalTabs()->geometry();
        EXPECT_EQ(symbols.topLeft(), QPoint(0, 400 - CSymbolIntervalBar::StripHeight()));
        EXPECT_EQ(symbols.width(), c.symbolWidth);
        EXPECT_EQ(intervals.left(), c.symbolWidth + 8);
        // The interval tabs reach the right edge; with the whole bar given to the symbols none show.
        EXPECT_EQ(intervals.width(), std::max(0, c.width - c.symbolWidth - 8));
        EXPECT_EQ(intervals.top(), symbols.top());
    }
}
