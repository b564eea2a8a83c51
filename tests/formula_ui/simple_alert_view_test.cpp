/*
 * Drives CSimpleAlertView, a tree of alerts under a Pending root and a Triggered root with one
 * node per symbol, on top of a CSimpleAlertDoc. Commands go through OnCmdMsg in two steps: a call
 * with a CCmdUI asks whether the command is enabled, and a call with nullptr carries it out. Timer
 * ticks check each alert against fake bars whose close the tests set, and each fired alert goes
 * through the broadcastAlert hook, which the fixture records. Dialogs opened by commands are
 * filled and closed by handlers set with AnswerNextDialog beforehand.
 */
#include "formula_ui/simple_alert_view.h"

#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QBuffer>
#include <QMdiArea>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLabel>

#include "framework/auto_proxy.h"
#include "framework/base_frame.h"
#include "util/app_preferences.h"
#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "formula/parser.h"
#include "formula_ui/simple_alert_doc.h"
#include "framework/doc_template.h"
#include "studies/line_tool.h"
#include "tests/formula_ui/dialog_driver.h"
#include "tests/studies/fake_bars.h"

namespace {

// One recorded call of the broadcastAlert hook.
struct Broadcast {
    QString symbol, text;
    uint32_t fg, bg;
};

class SimpleAlertViewTest : public FormulaDialogTest {
protected:
    // Every watch set the fake feed opens starts with a single close of 9, below the line at 10
    // that AddLineAlert draws, so nothing fires until SetClose moves the close. With Silence on,
    // fired alerts make no sound but are still broadcast.
    void SetUp() override
    {
        FormulaDialogTest::SetUp();
        feed.feed.next.fields = {"Close"};
        feed.feed.next.records = {{9.0}};
        CAutoProxy::Services().broadcastAlert = [this](int source, const QString& s, const QString& t, uint32_t fg,
                                                       uint32_t bg) {
            EXPECT_EQ(source, 0);
            sent.push_back({s, t, fg, bg});
        };
        g_AppPreferences.Silence = 1;
    }
    // The hook captures this fixture, so it is cleared before the fixture goes away; Silence is
    // put back for later tests.
    void TearDown() override
    {
        CAutoProxy::Services().broadcastAlert = nullptr;
        g_AppPreferences.Silence = 0;
    }
    // A whole-line alert at 10 on a symbol's bars; the close is set per test.
    CAlertProfile* AddLineAlert(const char* symbol, int autoReset)
    {
        auto a = std::make_unique<CAlertProfile>();
        a->m_symbol = symbol;
        a->m_onLine = 1;
        a->m_lineType = 1;
        // Alert type 3 covers every time, so only the close against 10 decides.
        a->m_lineAlertType = 3;
        a->m_lineDesc = "Trend";
        a->m_autoReset = autoReset;
        a->m_lineAnchor.price = 10.0;
        a->m_foreColor = 1;
        a->m_backColor = 2;
        // The condition is built before the doc takes ownership, so the alert already has its
        // watch set when InsertAlertItem files it under Pending.
        BuildAlertCondition(*a);
        CAlertProfile* added = doc.AddAlert(std::move(a));
        view.InsertAlertItem(view.PendingRoot(), added);
        return added;
    }
    // Replaces the alert's fake bars with one record, so the next tick sees this close.
    static void SetClose(CAlertProfile* a, double close)
    {
        static_cast<studytest::FakeBars*>(AlertWatchSet(*a))->m.records = {{close}};
    }

    // Declared first so it is destroyed last, after the view and doc that hold watch sets opened
    // on it.
    studytest::FeedScope feed;
    CSimpleAlertDoc doc;
    CSimpleAlertView view{&doc};
    std::vector<Broadcast> sent;
};

TEST_F(SimpleAlertViewTest, AFiredAlertMovesToTriggeredAndReachesThePluginsOnce)
{
    CAlertProfile* alert = AddLineAlert("IBM,Daily", 0);
    // 9 is below 10: nothing is sent.
    view.OnTimerTick();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(doc.IsModified());   // nothing changed, nothing to save

    SetClose(alert, 10.5);
    // The second tick finds the alert already triggered and does not send it again, so there is
    // one broadcast in all.
    view.OnTimerTick();
    view.OnTimerTick();
    ASSERT_EQ(sent.size(), 1u);       // silenced: no sound, but the plug-ins still hear of it
    EXPECT_EQ(sent[0].symbol, QStringLiteral("IBM,Daily"));
    EXPECT_EQ(sent[0].text, QStringLiteral(">= Trend"));
    EXPECT_EQ(sent[0].fg, 1u);
    EXPECT_EQ(sent[0].bg, 2u);
    EXPECT_TRUE(alert->m_triggered);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(view.PendingRoot()->childCount(), 0);
    ASSERT_EQ(view.TriggeredRoot()->childCount(), 1);
    // The item under Triggered shows the alert's own icon.
    EXPECT_EQ(view.TriggeredRoot()->child(0)->child(0)->icon(0).cacheKey(),
              static_cast<QTreeWidgetItem*>(alert->m_treeItem)->icon(0).cacheKey());

    // Reset puts it back under Pending with a fresh watch set.
    view.setCurrentItem(static_cast<QTreeWidgetItem*>(alert->m_treeItem));
    CCmdUI ui(CSimpleAlertView::ID_RESET_ALERT);
    view.OnCmdMsg(ui.Id(), &ui);
    EXPECT_TRUE(ui.IsEnabled());
    view.OnCmdMsg(CSimpleAlertView::ID_RESET_ALERT, nullptr);
    EXPECT_FALSE(alert->m_triggered);
    EXPECT_EQ(view.PendingRoot()->childCount(), 1);
    EXPECT_EQ(view.TriggeredRoot()->childCount(), 0);
}

// A re-arming alert sounds and reaches the plug-ins at every tick while it holds, the alerts
// taken from the last to the first, and none of it leaves "Pending" or asks for a save.
TEST_F(SimpleAlertViewTest, AnAutoResetAlertFiresAtEveryTickWhileItHoldsAndStaysPending)
{
    // Both alerts re-arm, so each tick's closes decide afresh. At index 3 (9 for IBM, 12 for MSFT)
    // only MSFT is at or above 10, so only MSFT is sent.
    CAlertProfile* ibm = AddLineAlert("IBM,Daily", 1);
    CAlertProfile* msft = AddLineAlert("MSFT,Daily", 1);
    const struct {
        double ibm, msft;
        std::vector<const char*> fired;   // symbols broadcast at this tick, in order
    } ticks[] = {
        {11, 9, {"IBM,Daily"}},
        {11, 9, {"IBM,Daily"}},
        {11, 12, {"MSFT,Daily", "IBM,Daily"}},
        {9, 12, {"MSFT,Daily"}},
        {9, 9, {}},
        {12, 12, {"MSFT,Daily", "IBM,Daily"}},
    };
    for (size_t i = 0; i < std::size(ticks); ++i) {
        SetClose(ibm, ticks[i].ibm);
        SetClose(msft, ticks[i].msft);
        sent.clear();
        view.OnTimerTick();
        std::vector<std::string> fired;
        for (const Broadcast& b : sent)
            fired.push_back(b.symbol.toStdString());
        // Compared per tick as ordered lists, so the order within a tick counts.
        EXPECT_EQ(fired, std::vector<std::string>(ticks[i].fired.begin(), ticks[i].fired.end())) << "tick " << i;
    }
    EXPECT_FALSE(ibm->m_triggered);
    EXPECT_FALSE(msft->m_triggered);
    EXPECT_EQ(view.PendingRoot()->childCount(), 2);
    EXPECT_EQ(view.TriggeredRoot()->childCount(), 0);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(SimpleAlertViewTest, SymbolNodesAreSharedAcrossCaseAndGoWithTheirLastAlert)
{
    // The lower-case "ibm" and "IBM" land under one symbol node with two children, and AAPL sorts
    // ahead of it.
    CAlertProfile* a = AddLineAlert("ibm,Daily", 0);
    AddLineAlert("IBM,Daily", 0);
    AddLineAlert("AAPL,Daily", 0);
    QTreeWidgetItem* pending = view.PendingRoot();
    ASSERT_EQ(pending->childCount(), 2);
    EXPECT_EQ(pending->child(0)->text(0), QStringLiteral("AAPL,Daily"));   // name order
    EXPECT_EQ(pending->child(1)->childCount(), 2);

    // Deleting the only alert under AAPL removes its symbol node as well.
    view.setCurrentItem(pending->child(0)->child(0));
    view.OnCmdMsg(CSimpleAlertView::ID_DELETE_ALERT, nullptr);
    EXPECT_EQ(pending->childCount(), 1);
    EXPECT_EQ(doc.Alerts().size(), 2u);

    // Declining the question keeps everything; Yes deletes all pending ones, the roots stay.
    boxes.answers = {QMessageBox::No, QMessageBox::Yes};
    view.OnCmdMsg(CSimpleAlertView::ID_DELETE_ALL_PENDING, nullptr);
    EXPECT_EQ(doc.Alerts().size(), 2u);
    view.OnCmdMsg(CSimpleAlertView::ID_DELETE_ALL_PENDING, nullptr);
    EXPECT_TRUE(doc.Alerts().empty());
    EXPECT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(pending->childCount(), 0);
    // The first message box asked the confirmation question.
    EXPECT_EQ(BoxTexts(boxes).value(0), QStringLiteral("Are you sure you want to delete all pending alerts?"));
    (void)a;
}

// "Delete Alert" and "Reset Alert" take the alert the user selected and are off without one: the
// focus frame left on an alert the user took the selection off (Ctrl+click) chooses nothing.
TEST_F(SimpleAlertViewTest, AlertCommandsTakeOnlyTheSelectedAlert)
{
    const struct {
        int command;
        bool triggered;   // the alerts start under Triggered
    } cases[] = {
        {CSimpleAlertView::ID_DELETE_ALERT, false},
        {CSimpleAlertView::ID_RESET_ALERT, true},
    };
    // Run twice: Delete on pending alerts and Reset on triggered ones, each time with an AAPL
    // alert and an IBM alert.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        CSimpleAlertDoc d;
        CSimpleAlertView v{&d};
        for (const char* symbol : {"AAPL,Daily", "IBM,Daily"}) {
            auto a = std::make_unique<CAlertProfile>();
            a->m_symbol = symbol;
            a->m_triggered = c.triggered ? 1 : 0;
            CAlertProfile* added = d.AddAlert(std::move(a));
            v.InsertAlertItem(c.triggered ? v.TriggeredRoot() : v.PendingRoot(), added);
        }
        // Expanded, shown and active so visualItemRect gives real positions for the mouse clicks.
        v.expandAll();
        v.show();
        v.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
        // Lists root/symbol pairs, Triggered first and then Pending, to compare the tree before
        // and after a command.
        auto where = [&] {
            QStringList out;
            for (QTreeWidgetItem* root : {v.TriggeredRoot(), v.PendingRoot()})
                for (int i = 0; i < root->childCount(); ++i)
                    out << root->text(0) + QLatin1Char('/') + root->child(i)->text(0);
            return out;
        };
        auto click = [&](QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = {}) {
            QTest::mouseClick(v.viewport(), Qt::LeftButton, modifiers, v.visualItemRect(item).center());
        };
        QTreeWidgetItem* root = c.triggered ? v.TriggeredRoot() : v.PendingRoot();
        QTreeWidgetItem* first = root->child(0)->child(0);
        click(first);
        click(first, Qt::ControlModifier);   // the selection taken off again
        // The current item is still the first alert while nothing is selected, and the commands
        // are expected to ignore it.
        ASSERT_EQ(v.currentItem(), first);
        ASSERT_TRUE(v.selectedItems().isEmpty());
        const QStringList before = where();
        CCmdUI ui(c.command);
        v.OnCmdMsg(ui.Id(), &ui);
        // The command is disabled, and carrying it out anyway changes nothing.
        EXPECT_FALSE(ui.IsEnabled());
        v.OnCmdMsg(c.command, nullptr);
        EXPECT_EQ(where(), before);

        QTreeWidgetItem* second = root->child(1)->child(0);
        click(second);
        CCmdUI on(c.command);
        v.OnCmdMsg(on.Id(), &on);
        EXPECT_TRUE(on.IsEnabled());
        v.OnCmdMsg(c.command, nullptr);
        // Index 1 is the IBM node under the root in use. Delete drops it, leaving only
        // "Pending/AAPL,Daily"; Reset moves it to Pending, so it is added at the end.
        QStringList expected = before;
        expected.removeAt(1);
        if (c.triggered)
            expected << QStringLiteral("Pending/IBM,Daily");
        EXPECT_EQ(where(), expected);
    }
}

TEST_F(SimpleAlertViewTest, AddCloneAndEditGoThroughTheAlertDialogs)
{
    // New alerts take these colours from the doc.
    doc.SetDefaultColors(0x11, 0x22);
    // The handler fills the dialog's controls by id; the checks after the command show what each
    // one set.
    AnswerNextDialog([](QDialog* d) {
        Ctl<QLineEdit>(d, 1255)->setText(QStringLiteral("INDEX:COMPX"));
        Ctl<QComboBox>(d, 1066)->setCurrentIndex(0);   // Custom
        Ctl<QPlainTextEdit>(d, 1539)->setPlainText(QStringLiteral("Last > 1"));
        Ctl<QComboBox>(d, 1335)->setEditText(QStringLiteral("Compx up"));
        d->accept();
    });
    view.OnCmdMsg(CSimpleAlertView::ID_ADD_ALERT, nullptr);
    ASSERT_EQ(doc.Alerts().size(), 1u);
    CAlertProfile* added = doc.Alerts()[0].get();
    EXPECT_EQ(added->m_symbol, "INDEX:COMPX");
    EXPECT_TRUE(added->m_custom);
    EXPECT_EQ(added->m_formula, "Last > 1");
    EXPECT_EQ(added->m_foreColor, 0x11u);
    EXPECT_EQ(added->m_backColor, 0x22u);
    // Accepting builds the condition at once and files the alert under its description.
    EXPECT_NE(added->m_parser, nullptr);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(added->m_treeItem)->text(0), QStringLiteral("Compx up"));

    // A cancelled clone adds nothing; an accepted one adds a second alert.
    view.setCurrentItem(static_cast<QTreeWidgetItem*>(added->m_treeItem));
    AnswerNextDialog([](QDialog* d) { d->reject(); });
    view.OnCmdMsg(CSimpleAlertView::ID_CLONE_ALERT, nullptr);
    EXPECT_EQ(doc.Alerts().size(), 1u);
    AnswerNextDialog([](QDialog* d) {
        Ctl<QComboBox>(d, 1335)->setEditText(QStringLiteral("Copy"));
        d->accept();
    });
    view.OnCmdMsg(CSimpleAlertView::ID_CLONE_ALERT, nullptr);
    ASSERT_EQ(doc.Alerts().size(), 2u);
    EXPECT_EQ(doc.Alerts()[1]->m_formula, "Last > 1");
    EXPECT_EQ(doc.Alerts()[1]->m_description, "Copy");

    // Editing a triggered alert makes it pending again, under its new text.
    added->m_triggered = 1;
    view.RemoveAlertItem(added);
    view.InsertAlertItem(view.TriggeredRoot(), added);
    view.setCurrentItem(static_cast<QTreeWidgetItem*>(added->m_treeItem));
    AnswerNextDialog([](QDialog* d) {
        Ctl<QComboBox>(d, 1335)->setEditText(QStringLiteral("Edited"));
        d->accept();
    });
    view.OnCmdMsg(CSimpleAlertView::ID_EDIT_ALERT, nullptr);
    EXPECT_FALSE(added->m_triggered);
    EXPECT_EQ(view.TriggeredRoot()->childCount(), 0);
    EXPECT_EQ(static_cast<QTreeWidgetItem*>(added->m_treeItem)->text(0), QStringLiteral("Edited"));
}

TEST_F(SimpleAlertViewTest, ANewInstallOffersItsOwnSoundsAndPlaysTheChosenOneWhenTheAlertFires)
{
    QStringList played;
    // Sounds go into this list instead of a player, and Silence is turned off so a fired alert
    // plays.
    SetWavePlayer([&](const QString& path) { played << path; });
    g_AppPreferences.Silence = 0;
    QStringList offered;
    QString title;
    bool symbolHasFocus = false;
    AnswerNextDialog([&](QDialog* d) {
        title = d->windowTitle();
        symbolHasFocus = d->focusWidget() == Ctl<QLineEdit>(d, 1255);
        auto* sounds = Ctl<QComboBox>(d, 1194);
        for (int i = 0; i < sounds->count(); ++i)
            offered << sounds->itemData(i).toString();
        // Chooses the entry whose stored path ends with Default.wav.
        sounds->setCurrentIndex(sounds->findData(QStringLiteral("Default.wav"), Qt::UserRole, Qt::MatchEndsWith));
        Ctl<QLineEdit>(d, 1255)->setText(QStringLiteral("IBM"));
        Ctl<QComboBox>(d, 1066)->setCurrentIndex(0);   // Custom
        Ctl<QPlainTextEdit>(d, 1539)->setPlainText(QStringLiteral("Last > 1"));
        d->accept();
    });
    view.OnCmdMsg(CSimpleAlertView::ID_ADD_ALERT, nullptr);
    EXPECT_EQ(title, QStringLiteral("Add Alert"));
    EXPECT_TRUE(symbolHasFocus);   // a new alert starts at its symbol
    ASSERT_FALSE(offered.isEmpty());
    // Every sound offered is the path of a file that exists.
    EXPECT_TRUE(std::all_of(offered.begin(), offered.end(), [](const QString& f) { return QFileInfo::exists(f); }));
    ASSERT_EQ(doc.Alerts().size(), 1u);
    CAlertProfile* alert = doc.Alerts()[0].get();
    EXPECT_TRUE(QString::fromStdString(alert->m_sound).endsWith(QStringLiteral("Sounds/Default.wav")));
    // Opens Edit on the alert and returns the dialog's title, rejecting so that nothing changes.
    auto editTitle = [&] {
        view.setCurrentItem(static_cast<QTreeWidgetItem*>(alert->m_treeItem));
        QString shown;
        AnswerNextDialog([&](QDialog* d) {
            shown = d->windowTitle();
            d->reject();
        });
        view.OnCmdMsg(CSimpleAlertView::ID_EDIT_ALERT, nullptr);
        return shown;
    };
    EXPECT_EQ(editTitle(), QStringLiteral("Edit Alert"));   // editing says so in its title

    alert->m_parser.reset();   // the condition as the market would make it true
    alert->m_custom = 0;
    alert->m_onLine = 1;
    alert->m_lineType = 1;
    alert->m_lineAlertType = 3;
    alert->m_lineAnchor.price = 10.0;
    alert->m_direction = 1;
    // Rebuilt as a whole-line alert at 10 with direction 1, so a close of 10.5 fires it on the
    // next tick.
    BuildAlertCondition(*alert);
    SetClose(alert, 10.5);
    view.OnTimerTick();
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].endsWith(QStringLiteral("Sounds/Default.wav")));

    // Now a line alert, it gets the line alert's edit title.
    EXPECT_EQ(editTitle(), QStringLiteral("Edit Alert on Line"));
    // Cleared so later tests do not play into this list.
    SetWavePlayer({});
}

TEST(WavePaths, StoredPathsResolveToFilesOfThisMachine)
{
    // The shipped sound lies beside the test executable.
    const QString shipped = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Sounds/Default.wav"));
    ASSERT_TRUE(QFileInfo::exists(shipped));
    EXPECT_EQ(ResolveWavePath(QStringLiteral("Sounds\\Default.wav")), shipped);   // written on another system
    // Surrounding spaces are dropped; an absolute path comes back unchanged, and an empty one
    // stays empty.
    EXPECT_EQ(ResolveWavePath(QStringLiteral(" Sounds/Default.wav ")), shipped);
    EXPECT_EQ(ResolveWavePath(shipped), shipped);
    EXPECT_EQ(ResolveWavePath(QString()), QString());
    EXPECT_TRUE(ShippedSoundFiles().contains(shipped));
}

TEST_F(SimpleAlertViewTest, LineAlertsComeFromTheChartWithTheLineAndCloneIsOffForThem)
{
    // A ray from (100, 12.5) to (200, 13.5) with slope 0.25, as a chart hit reports it.
    LineHitInfo line;
    line.kind = LtRay;
    line.geometry = LtGeoRay;
    line.description = "Support";
    line.anchor.time = 100;
    line.anchor.price = 12.5;
    line.anchor.tag = 0;
    line.point.time = 200;
    line.point.price = 13.5;
    line.slope = 0.25;
    AnswerNextDialog([](QDialog* d) {
        // The symbol comes from the chart and cannot be changed in the dialog.
        EXPECT_FALSE(Ctl<QLineEdit>(d, 1255)->isEnabled());
        EXPECT_EQ(Ctl<QLineEdit>(d, 1255)->text(), QStringLiteral("MSFT,15"));
        EXPECT_TRUE(Ctl<QCheckBox>(d, 1474)->isChecked());   // a new line alert re-arms
        // Moves the combo off its default; the alert that results has direction 2, as checked
        // below.
        Ctl<QComboBox>(d, 1067)->setCurrentIndex(1);
        d->accept();
    });
    view.AddLineAlert(QStringLiteral("MSFT,15"), line);
    ASSERT_EQ(doc.Alerts().size(), 1u);
    const CAlertProfile& a = *doc.Alerts()[0];
    EXPECT_EQ(a.m_autoReset, 1);
    // Editing shows the alert's own choice, never a tick it did not have.
    doc.Alerts()[0]->m_autoReset = 0;
    view.setCurrentItem(static_cast<QTreeWidgetItem*>(a.m_treeItem));
    AnswerNextDialog([](QDialog* d) {
        EXPECT_FALSE(Ctl<QCheckBox>(d, 1474)->isChecked());
        d->accept();
    });
    CCmdUI editFirst(CSimpleAlertView::ID_EDIT_ALERT);
    // Only the id is taken from editFirst, and with nullptr this carries Edit out.
    view.OnCmdMsg(editFirst.Id(), nullptr);
    EXPECT_EQ(doc.Alerts()[0]->m_autoReset, 0);
    EXPECT_TRUE(a.m_onLine);
    // The line's kind, geometry, other point and slope are copied into the alert.
    EXPECT_EQ(a.m_direction, 2);
    EXPECT_EQ(a.m_lineType, LtRay);
    EXPECT_EQ(a.m_lineAlertType, LtGeoRay);
    EXPECT_EQ(a.m_lineOther.price, 13.5);
    EXPECT_EQ(a.m_lineSlope, 0.25);
    // The line alert asked the feed for the chart's symbol.
    EXPECT_EQ(feed.feed.expressions.back(), "MSFT,15");
    EXPECT_EQ(CSimpleAlertView::AlertImage(a, false), 10);
    EXPECT_EQ(CSimpleAlertView::AlertImage(a, true), 4);

    view.setCurrentItem(static_cast<QTreeWidgetItem*>(a.m_treeItem));
    CCmdUI clone(CSimpleAlertView::ID_CLONE_ALERT), edit(CSimpleAlertView::ID_EDIT_ALERT);
    view.OnCmdMsg(clone.Id(), &clone);
    view.OnCmdMsg(edit.Id(), &edit);
    // Clone is off for a line alert while Edit stays on.
    EXPECT_FALSE(clone.IsEnabled());
    EXPECT_TRUE(edit.IsEnabled());
}

TEST_F(SimpleAlertViewTest, TheLineDialogSaysWhenTheAlertCanNeverFire)
{
    const struct {
        const char* symbol;
        int geometry;
        std::uint32_t end, newest;
        const char* says;   // part of the notice; "" for none
    } cases[] = {
        {"MSFT,15", LtGeoSegment, 200, 300, "Ray"},             // a line that ends in the past
        {"MSFT,15", LtGeoSegment, 400, 300, ""},                // drawn into the future
        {"MSFT,15", LtGeoRay, 200, 300, ""},
        {"MSFT,T", LtGeoRay, 200, 300, ""},                     // a tick's price is its close
    };
    // A notice is expected only in the first case, and says is matched as part of the notice text.
    for (const auto& c : cases) {
        LineHitInfo line;
        line.kind = c.geometry == LtGeoRay ? LtRay : LtLine;
        line.geometry = c.geometry;
        line.anchor.time = 100;
        line.point.time = c.end;
        line.newestBar = c.newest;
        QString shown;
        bool visible = false;
        int height = 0, heightNeeded = 0;
        AnswerNextDialog([&](QDialog* d) {
            auto* notice = d->findChild<QLabel*>(QStringLiteral("lineNotice"));
            ASSERT_NE(notice, nullptr);
            shown = notice->text();
            visible = notice->isVisible();
            height = notice->height();
            heightNeeded = notice->heightForWidth(notice->width());
            d->reject();
        });
        view.AddLineAlert(QString::fromLatin1(c.symbol), line);
        EXPECT_EQ(visible, *c.says != 0) << c.symbol << " " << c.geometry << " " << c.end;
        // The whole notice is read, not its first lines.
        if (visible) {
            // A visible notice is at least as tall as its wrapped text needs at its width.
            EXPECT_GE(height, heightNeeded) << shown.toStdString();
        }
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.says))) << shown.toStdString();
    }
}

TEST_F(SimpleAlertViewTest, TheLineDialogShowsTheLinesDescriptionWhole)
{
    const char* const descriptions[] = {
        "(12:15 71.73) - (13:10 72)",
        "(2026/12/16 12:15:00 71.73) - (2026/12/16 13:10:00 71.7332)",
        "(2026/12/16 12:15:00 1.085953) - (2026/12/16 13:10:00 1.086012), slope 0.000001",
    };
    // Shown at a set size so the dialog has a window to centre over.
    view.resize(900, 600);
    view.show();
    for (const char* text : descriptions) {
        LineHitInfo line;
        line.kind = LtSpeedResistance;
        line.geometry = LtGeoRay;
        line.anchor.time = 100;
        line.point.time = 200;
        line.newestBar = 150;
        line.description = text;
        int shownWidth = 0, needed = 0;
        QPoint offCentre;
        AnswerNextDialog([&](QDialog* d) {
            // 1586 is the object name of the button that shows the description.
            auto* button = d->findChild<QWidget*>(QStringLiteral("1586"));
            ASSERT_NE(button, nullptr);
            shownWidth = button->width();
            // Grown to the text, and still centred over the window that opened it.
            offCentre = d->frameGeometry().center() - d->parentWidget()->window()->frameGeometry().center();
            // The text starts 18 pixels in; the whole of it lies inside the button.
            needed = 18 + button->fontMetrics().horizontalAdvance(QString::fromLatin1(text));
            d->reject();
        });
        view.AddLineAlert(QStringLiteral("MSFT,15"), line);
        EXPECT_GE(shownWidth, needed) << text;
        // Within 4 pixels of the opening window's centre, even after the dialog has widened.
        EXPECT_LE(offCentre.manhattanLength(), 4) << text;
    }
}

TEST_F(SimpleAlertViewTest, AlertsSavedToAnSaFileLoadBackIntoAnotherWindow)
{
    // Two pending alerts, a line alert and a field alert, are saved and then loaded into a second
    // view.
    AddLineAlert("IBM,D", 1);
    auto field = std::make_unique<CAlertProfile>();
    field->m_symbol = "MSFT";
    field->m_field = "Last";
    field->m_target = "20";
    field->m_direction = 1;
    BuildAlertCondition(*field);
    view.InsertAlertItem(view.PendingRoot(), doc.AddAlert(std::move(field)));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desk.sa"));
    QString error;
    ASSERT_TRUE(view.SaveAlertFile(path, &error)) << error.toStdString();

    CSimpleAlertDoc other;
    CSimpleAlertView reopened{&other};
    reopened.show();
    ASSERT_TRUE(reopened.LoadAlertFile(path, &error)) << error.toStdString();
    // Lists symbol/alert text pairs in sorted order, so the comparison does not depend on tree
    // order.
    auto texts = [](QTreeWidgetItem* root) {
        QStringList out;
        for (int i = 0; i < root->childCount(); ++i)
            for (int j = 0; j < root->child(i)->childCount(); ++j)
                out << root->child(i)->text(0) + "/" + root->child(i)->child(j)->text(0);
        out.sort();
        return out;
    };
    EXPECT_EQ(texts(reopened.PendingRoot()), texts(view.PendingRoot()));
    EXPECT_EQ(texts(reopened.PendingRoot()).size(), 2);
    // What cannot be read or written is said, and an existing file is kept.
    EXPECT_FALSE(reopened.LoadAlertFile(dir.filePath(QStringLiteral("none.sa")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not open"))) << error.toStdString();
    // A path through folders that do not exist cannot be written.
    EXPECT_FALSE(view.SaveAlertFile(dir.filePath(QStringLiteral("no/such/folder/x.sa")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not save"))) << error.toStdString();
    // The menu bar's "Alerts" menu carries the load and save commands.
    bool load = false, save = false;
    // MenuRows pairs each command id with its menu text.
    for (const auto& [id, text] : CSimpleAlertView::MenuRows()) {
        load = load || (id == CSimpleAlertView::ID_LOAD_ALERTS && text == QStringLiteral("Load Alerts..."));
        save = save || (id == CSimpleAlertView::ID_SAVE_ALERTS && text == QStringLiteral("Save Alerts As..."));
    }
    EXPECT_TRUE(load && save);
}

// "Save Alerts As" with a name typed without an extension writes an alert file that "Load
// Alerts" lists.
TEST_F(SimpleAlertViewTest, SaveAlertsAsAddsTheAlertFilesExtension)
{
    AddLineAlert("IBM,D", 1);
    QTemporaryDir dir;
    AnswerNextDialog([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        files->setDirectory(dir.path());
        // A bare name with no extension.
        files->selectFile(QStringLiteral("myalerts"));
        d->accept();   // QDialog's, which the file dialog takes as its Save button
    });
    ASSERT_TRUE(view.OnCmdMsg(CSimpleAlertView::ID_SAVE_ALERTS, nullptr));
    // What "Load Alerts" lists: the alert files' pattern of its filter.
    const QString filter = QString::fromLatin1(DocTemplateInfoOf(DocKind::SimpleAlert).filterName);
    ASSERT_TRUE(filter.contains(QStringLiteral("(*.sa)"))) << filter.toStdString();
    // Only files matching *.sa are listed, so a file saved without the extension would not appear.
    const QStringList listed = QDir(dir.path()).entryList({QStringLiteral("*.sa")}, QDir::Files);
    EXPECT_EQ(listed, QStringList{QStringLiteral("myalerts.sa")}) << filter.toStdString();
}

TEST_F(SimpleAlertViewTest, PreferencesSetTitleAndDefaultColours)
{
    AnswerNextDialog([](QDialog* d) {
        // The title field and the foreground colour button are found by object name.
        d->findChild<QLineEdit*>(QStringLiteral("1049"))->setText(QStringLiteral("Desk"));
        d->findChild<CColorButton*>(QStringLiteral("1537"))->SetColor(0xAA);
        d->accept();
    });
    view.OnCmdMsg(CSimpleAlertView::ID_ALERT_PREFERENCES, nullptr);
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("Desk"));
    EXPECT_EQ(doc.DefaultFG(), 0xAAu);
    // The background, left untouched, keeps the doc's starting value.
    EXPECT_EQ(doc.DefaultBG(), 0xFFFFFFu);
    EXPECT_TRUE(doc.IsModified());
}

// Title, then the default text colour, then the default background, each button on its label's
// row (as in the Add/Edit Alert dialogs), and Tab walks them in that order.
TEST_F(SimpleAlertViewTest, PreferencesShowTheForegroundRowAboveTheBackgroundRow)
{
    std::map<QString, int> rowOf;
    std::vector<std::string> tabbed;
    AnswerNextDialog([&](QDialog* d) {
        d->adjustSize();
        for (QWidget* w : d->findChildren<QWidget*>()) {
            // Labels are keyed by their text and other widgets by object name, each storing the y
            // of its centre in dialog coordinates.
            const QString key = qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text() : w->objectName();
            rowOf[key] = w->mapTo(d, w->rect().center()).y();
        }
        auto* title = d->findChild<QLineEdit*>(QStringLiteral("1049"));
        // Activated so that focus and key clicks reach the dialog.
        d->activateWindow();
        title->setFocus();
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            tabbed.push_back(d->focusWidget() ? d->focusWidget()->objectName().toStdString() : std::string());
        }
        d->reject();
    });
    view.OnCmdMsg(CSimpleAlertView::ID_ALERT_PREFERENCES, nullptr);
    ASSERT_TRUE(rowOf.count(QStringLiteral("1538")) && rowOf.count(QStringLiteral("1537")));
    EXPECT_LT(rowOf[QStringLiteral("1049")], rowOf[QStringLiteral("1537")]);
    EXPECT_LT(rowOf[QStringLiteral("1537")], rowOf[QStringLiteral("1538")]);
    // Each label sits within 4 pixels of its button's row.
    EXPECT_NEAR(rowOf[QStringLiteral("Default Alert List FG:")], rowOf[QStringLiteral("1537")], 4);
    EXPECT_NEAR(rowOf[QStringLiteral("Default Alert List BG:")], rowOf[QStringLiteral("1538")], 4);
    EXPECT_EQ(tabbed, (std::vector<std::string>{"1537", "1538"}));
}

} // namespace

TEST_F(SimpleAlertViewTest, AnAlertWindowStoredHiddenStaysShownOnceShown)
{
    // Saved while the main window is hidden (as at exit): the alert window is not "hidden".
    QMdiArea area;
    CSimpleAlertDoc saved;
    auto* frame = new CBaseFrame(&saved);
    frame->setWidget(new CSimpleAlertView(&saved));
    area.addSubWindow(frame);
    frame->setGeometry(10, 10, 300, 200);
    frame->show();
    CSimpleAlertStateHint state;
    // Asks the views for their window state through the update hint; a shown frame reports that it
    // is not hidden.
    saved.UpdateAllViews(nullptr, SimpleAlertHint::GetState, &state);
    EXPECT_FALSE(state.hidden);

    // Read from a block that holds "Hidden=Yes", the window's state is applied as it is first
    // shown (View Alerts): it does not hide the window being shown.
    frame->hide();
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    saved.Serialize(file, true);
    // Written while the frame is hidden, the block records Hidden=Yes.
    ASSERT_TRUE(file.data().contains("Hidden=Yes"));
    file.close();
    // Reopened read-only to read back what was just written.
    file.open(QIODevice::ReadOnly);
    CSimpleAlertDoc reopened;
    reopened.Serialize(file, false);
    auto* again = new CBaseFrame(&reopened);
    again->setWidget(new CSimpleAlertView(&reopened));
    area.addSubWindow(again);
    area.show();
    again->show();
    // Lets any state applied when the window is first shown run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(again->isHidden());
    // Deleted here while reopened and saved still exist. Left to area, which is destroyed last,
    // the frames would go after both docs.
    delete again;
    delete frame;
}
