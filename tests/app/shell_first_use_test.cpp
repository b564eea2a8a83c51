// What a user meets in the first minutes, and faults of the shell found by reading it against its
// design: the symbol bar's Enter key, the tool windows opening in front, the workspace tabs'
// keys, the content menu, the identity key of documents, the feed's symbol qualification, an
// alerts window in a workspace and the data-service log-on dialog.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "app/app_services.h"
#include "app/app_shell.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "app/feed_frame.h"
#include "app/feed_logon.h"
#include "app/loading_workspace_dlg.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/server_switch.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "framework/tab_strip.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/content_menu.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/service_logon_dlg.h"
#include "main_frame_test.h"
#include "test_support.h"
#include "tests/marketdata/ds_sim_process.h"
#include "stand_in_doc.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

class FirstUseTest : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);
    }
    void TearDown() override
    {
        MainFrameTest::TearDown();
        g_ContentMenu = CContentMenu();
        GetWorkspaceHooks() = WorkspaceHooks();
    }
    void ShowActive()
    {
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }

    QTemporaryDir dir;
};

TEST_F(FirstUseTest, EnterInTheSymbolOrIntervalFieldAppliesTheBar)
{
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    struct Case { bool inInterval; const char* symbol; const char* interval; Qt::Key key; };
    const Case cases[] = {
        {false, "IBM", "15", Qt::Key_Return},
        {true, "MSFT", "60", Qt::Key_Enter},
    };
    for (const Case& c : cases) {
        bar->SymbolCombo()->setEditText(QString::fromLatin1(c.symbol));
        bar->IntervalCombo()->setEditText(QString::fromLatin1(c.interval));
        QLineEdit* field = (c.inInterval ? bar->IntervalCombo() : bar->SymbolCombo())->lineEdit();
        field->setFocus();
        QTest::keyClick(field, c.key);
        EXPECT_EQ(GetSymbolLinkHub()->CurrentSymbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(GetSymbolLinkHub()->CurrentInterval(), QString::fromLatin1(c.interval));
    }
}

// Server Stats opens from the View menu: one window, a new one after it was closed.
TEST_F(FirstUseTest, ServerStatsOpensFromTheViewMenu)
{
    QAction* item = nullptr;
    for (QAction* menu : frame->menuBar()->actions())
        if (menu->menu() && menu->text().remove(QLatin1Char('&')) == QLatin1String("View"))
            item = FindCommand(menu->menu(), CMainFrame::ID_SERVER_STATS);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Server Stats");
    auto openStats = [&] {
        EXPECT_TRUE(frame->OnCmdMsg(CMainFrame::ID_SERVER_STATS, nullptr));
        return frame->findChild<CServerStatsDlg*>();
    };
    CServerStatsDlg* stats = openStats();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isVisible());
    EXPECT_EQ(stats->windowTitle(), "Server Stats");
    EXPECT_EQ(openStats(), stats);
    EXPECT_EQ(frame->findChildren<CServerStatsDlg*>().size(), 1);
    QPointer<CServerStatsDlg> closed(stats);
    stats->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    CServerStatsDlg* again = openStats();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}

// With the control panel's Debug Window on.
class FirstUseDebugWindowTest : public FirstUseTest {
protected:
    void BeforeFrame() override
    {
        FirstUseTest::BeforeFrame();
        WriteProfileInt(QStringLiteral("QuindleControlPanel"), QStringLiteral("DebugWindow"), 1);
    }
    void TearDown() override
    {
        FirstUseTest::TearDown();
        WriteProfileInt(QStringLiteral("QuindleControlPanel"), QStringLiteral("DebugWindow"), 0);
    }
};

// The Debug Window too (it was shown before the frame at every start, so it opened behind it:
// mapped, never seen).
TEST_F(FirstUseDebugWindowTest, ToolWindowsOpenInFrontOfTheFrame)
{
    CMarketClockDlg* clock = FeedFrameMarketClock(frame.get());
    CMemoryStatsDlg* stats = FeedFrameMemoryStats(frame.get());
    CDebugWindowDlg* debug = FeedFrameDebugWindow(frame.get());
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(stats, nullptr);
    ASSERT_NE(debug, nullptr);
    // Shown before the frame, they would be mapped first and end up under it.
    EXPECT_FALSE(clock->isVisible());
    EXPECT_FALSE(stats->isVisible());
    EXPECT_FALSE(debug->isVisible());
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));   // they map once the frame is on screen
    for (QWidget* w : {static_cast<QWidget*>(clock), static_cast<QWidget*>(stats), static_cast<QWidget*>(debug)}) {
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        // Kept above the frame by the window system: the frame is their transient parent.
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), frame->windowHandle()) << w->objectName().toStdString();
    }
}

TEST_F(FirstUseTest, TickedToolWindowsComeBackAfterTheFrameIsResizedOrRecreated)
{
    CMarketClockDlg* clock = FeedFrameMarketClock(frame.get());
    CMemoryStatsDlg* stats = FeedFrameMemoryStats(frame.get());
    ASSERT_TRUE(clock && stats);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ASSERT_TRUE(tq::test::waitFor([&] { return clock->isVisible() && stats->isVisible(); }));
    // The window system took them away with the frame's re-creation (Title Bar): still ticked,
    // they come back; one the user unticked stays away.
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 0);
    clock->hide();
    stats->hide();
    ASSERT_TRUE(frame->OnCmdMsg(32876, nullptr));
    EXPECT_TRUE(tq::test::waitFor([&] { return clock->isVisible(); }));
    EXPECT_FALSE(stats->isVisible());
    clock->hide();
    frame->resize(frame->width() + 40, frame->height() + 30);
    EXPECT_TRUE(tq::test::waitFor([&] { return clock->isVisible(); }));
    ASSERT_TRUE(frame->OnCmdMsg(32876, nullptr));   // the caption back
}

TEST_F(FirstUseTest, CtrlPageKeysStepTheWorkspaceTabsFromAnywhereInTheFrame)
{
    auto* strip = qobject_cast<CTabStrip*>(frame->WorkspaceBar()->EmbeddedWindow());
    ASSERT_NE(strip, nullptr);
    strip->SetFrozen(true);
    strip->RemoveAllItems();
    QStringList opened;
    strip->SetOpenHandler([&](const QString& key) { opened << key; });
    for (const char* key : {"one.wkf", "two.wkf", "three.wkf"})
        strip->AddItem(QString::fromLatin1(key));
    strip->SelectItem(0, false);
    ShowActive();
    frame->MdiArea()->setFocus();

    QTest::keyClick(frame->MdiArea(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(strip->Selection(), 1);
    QTest::keyClick(frame->MdiArea(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(frame->MdiArea(), Qt::Key_PageUp, Qt::ControlModifier);   // wraps to the last
    EXPECT_EQ(strip->Selection(), 2);
    EXPECT_EQ(opened, (QStringList{"two.wkf", "one.wkf", "three.wkf"}));
}

// View > Workspace Bar: the bar's tab strip is 500 pixels wide and the main window stays as wide
// as it was (500 pixels at the end of the toolbar row widened it past the screen); in a window
// narrower than that the strip gives up its width instead, its scroll arrows kept.
TEST_F(FirstUseTest, TheWorkspaceBarsStripIs500PixelsWideWithoutWideningTheWindow)
{
    auto* strip = qobject_cast<CTabStrip*>(frame->WorkspaceBar()->EmbeddedWindow());
    ASSERT_NE(strip, nullptr);
    frame->resize(1000, 700);
    ShowActive();
    const int leastWidth = frame->minimumSizeHint().width();
    ASSERT_FALSE(frame->WorkspaceBar()->isVisible());
    ASSERT_TRUE(frame->OnCmdMsg(CMainFrame::ID_VIEW_WORKSPACE_BAR, nullptr));
    EXPECT_TRUE(tq::test::waitFor([&] { return frame->WorkspaceBar()->isVisible() && strip->width() == 500; }))
        << "the strip is " << strip->width() << " pixels wide";
    EXPECT_EQ(frame->width(), 1000);
    EXPECT_LE(frame->minimumSizeHint().width(), leastWidth);

    frame->resize(leastWidth, 700);
    EXPECT_TRUE(tq::test::waitFor([&] { return frame->width() == leastWidth; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->width(), leastWidth);
    EXPECT_LE(strip->width(), leastWidth);
    auto* arrows = strip->findChild<QScrollBar*>();
    EXPECT_TRUE(arrows && arrows->isVisible()) << "the strip is " << strip->width() << " wide";
}

QMenu* MenuHolding(CMainFrame& frame, int id)
{
    for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>())
        if (FindCommand(menu, id))
            return menu;
    return nullptr;
}

TEST_F(FirstUseTest, ContentMenuFillsFromItsSettingsFileAndItsItemsAct)
{
    QMenu* tools = MenuHolding(*frame, CContentMenu::kAnchorCommand);
    ASSERT_NE(tools, nullptr);

    // No settings file: said so, not left loading for ever.
    g_ContentMenu.SetContentFile(dir.filePath("absent.ini"));
    g_ContentMenu.LoadIndex();
    emit tools->aboutToShow();
    ASSERT_NE(FindCommand(tools, CContentMenu::kStatusCommand), nullptr);
    EXPECT_EQ(FindCommand(tools, CContentMenu::kStatusCommand)->text(), "Content Not Available");
    // A state, not a command: greyed, so it does not read like an error that ought to act.
    EXPECT_FALSE(FindCommand(tools, CContentMenu::kStatusCommand)->isEnabled());

    QFile file(dir.filePath("SqContent.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Content]\nCount=3\nContent1=Markets Today, http://127.0.0.1:9/today\nContent2=\n"
               "Content3=Lessons,Lessons\n[Lessons]\nCount=1\nContent1=First Steps,HTTP://127.0.0.1:9/first\n");
    file.close();
    g_ContentMenu = CContentMenu();
    g_ContentMenu.SetContentFile(file.fileName());
    g_ContentMenu.LoadIndex();
    emit tools->aboutToShow();

    QAction* today = nullptr;
    QAction* first = nullptr;
    for (QAction* a : tools->actions()) {
        if (a->text() == "Markets Today")
            today = a;
        if (a->menu() && a->text() == "Lessons")
            for (QAction* b : a->menu()->actions())
                if (b->text() == "First Steps")
                    first = b;
    }
    ASSERT_NE(today, nullptr);
    ASSERT_NE(first, nullptr);   // the empty second entry is skipped
    EXPECT_TRUE(today->isEnabled());

    CDocTemplate* web = GetDocManager()->Template(DocKind::Web);
    today->trigger();
    first->trigger();   // the web prefix in capitals too
    ASSERT_EQ(web->Documents().size(), 2);
    EXPECT_EQ(CAppCommands::PendingWebAddress(), "HTTP://127.0.0.1:9/first");
    EXPECT_EQ(CAppCommands::PendingWebMode(), 3);
}

TEST_F(FirstUseTest, IdentityKeyIsWrittenWithoutBracesAndReadInBothForms)
{
    CBaseDoc* doc = GetDocManager()->Template(DocKind::Chart)->OpenDocumentFile(QString());
    ASSERT_NE(doc, nullptr);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    doc->Serialize(buffer, true);
    const QByteArray expected = "GUID=" + doc->GetGuid().toString(QUuid::WithoutBraces).toLatin1();
    EXPECT_EQ(expected.size(), 5 + 36);
    EXPECT_TRUE(buffer.data().contains(expected + "\n")) << buffer.data().toStdString();
    EXPECT_FALSE(buffer.data().contains("GUID={"));

    for (const char* text : {"11111111-2222-3333-4444-555555555555", "{11111111-2222-3333-4444-555555555555}"}) {
        const std::string line = std::string("GUID=") + text;
        EXPECT_TRUE(doc->ReadBaseKey("GUID", line, buffer));
        EXPECT_EQ(doc->GetGuid(), QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"))) << text;
        doc->ReadBaseKey("GUID", "GUID=00000000-0000-0000-0000-0000000000aa", buffer);
    }
}

TEST_F(FirstUseTest, SymbolsTypedInTheBarTakeTheFeedsQualifiedForm)
{
    TheDataSetManager().SymbolCache().Add("msft", "NASDAQ:MSFT");
    SetDataSetManagerFeed(nullptr);
    EXPECT_EQ(CSymbolLinkHub::QualifySymbol(QStringLiteral("msft")), "NASDAQ:MSFT");
    EXPECT_EQ(CSymbolLinkHub::QualifySymbol(QStringLiteral("  ibm ")), "ibm");   // no feed to ask
    TheDataSetManager().ClearSymbolCache();
    CSymbolLinkHub::SetSymbolQualifier({});
}

TEST_F(FirstUseTest, WorkspaceWithAWindowNoSubsystemOpensSaysSoAndReadsOn)
{
    QFile file(dir.filePath("alerts.wkf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Workspace]\nFileVersion=1.00\n[SimpleAlert]\nSymStatus=White\nAlertCount=1\n[/SimpleAlert]\n"
               "[Notepad]\n[/Notepad]\n");
    file.close();
    RegisterDocTypeFactories(DocKind::SimpleAlert, {}, {}, nullptr);   // no alert window installed
    // The problems are told once the loading window is gone, never with it still showing behind.
    int boxes = 0, loadingShownAtBox = 0;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest&) {
        ++boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            loadingShownAtBox += qobject_cast<CLoadingWorkspaceDlg*>(w) && w->isVisible();
        return QMessageBox::Ok;
    });
    WorkspaceReadReport report;
    ASSERT_TRUE(ReadWorkspace(file.fileName(), false, QString(), &report));
    SetMessageBoxHandler(previous);
    InstallStandInDocuments();
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_TRUE(report.problems[0].contains("could not be opened")) << report.problems[0].toStdString();
    ASSERT_EQ(boxes, 1);
    EXPECT_EQ(loadingShownAtBox, 0);
    // The section is read past whole (no line of it taken for a section of its own) and the
    // notepad after it opens.
    EXPECT_EQ(report.windowsOpened, 1);
}

TEST_F(FirstUseTest, DataServiceLogonRunsItsDialog)
{
    bool seen = false;
    QTimer poll;   // the dialog reads its stored secret before it opens
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CServiceLogonDlg*>(QApplication::activeModalWidget());
        if (!dlg || seen)
            return;
        seen = true;
        poll.stop();
        dlg->writeSecret = [](const QString&, const QString&) { return true; };
        dlg->deleteSecret = [](const QString&) { return true; };
        dlg->findChild<QLineEdit*>("1002")->setText(QStringLiteral("trader"));
        dlg->findChild<QLineEdit*>("1003")->setText(QStringLiteral("pw"));
        dlg->accept();
    });
    poll.start();
    QTimer::singleShot(20000, [&] {   // never hang the suite on a dialog nobody answers
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    QString account;
    EXPECT_TRUE(RunServiceLogonDialog(0, &account));
    EXPECT_TRUE(seen);
    EXPECT_EQ(account, "trader");
}

// Cancel while the web log-on waits on the service ends the start-up's log-on at once, and an
// OK the service gives afterwards does not log on.
TEST_F(FirstUseTest, CancelWhileTheWebLogonWaitsEndsTheLogonAtOnce)
{
    const QString brandPath = QDir(qEnvironmentVariable("TOLVANEQUOTE_HOME")).filePath("Brand.ini");
    const bool hadBrand = QFile::exists(brandPath);
    const QByteArray brand = tq::test::fileBytes(brandPath);
    for (const bool answersLate : {true, false}) {
        SCOPED_TRACE(answersLate ? "the service says OK afterwards" : "the service never answers");
        dstest::Sim sim;
        ASSERT_TRUE(sim.ok());
        ASSERT_TRUE(tq::test::writeFileBytes(
            brandPath, "[Brand]\nHttpLoginURL=http://127.0.0.1:" + QByteArray::number(sim.httpPort()) + "/login\n"));
        ASSERT_EQ(sim.command("http-hold on"), "OK");

        CServiceLogonDlg* dlg = nullptr;
        bool cancelled = false, serviceAnswered = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dlg) {
                dlg = qobject_cast<CServiceLogonDlg*>(QApplication::activeModalWidget());
                if (!dlg)
                    return;
                dlg->writeSecret = [](const QString&, const QString&) { return true; };
                dlg->deleteSecret = [](const QString&) { return true; };
                dlg->findChild<QLineEdit*>("1002")->setText(QStringLiteral("trader"));
                dlg->findChild<QLineEdit*>("1003")->setText(QStringLiteral("pw"));
                QPushButton* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
                return;
            }
            if (cancelled || sim.stat("http") < 1)
                return;   // the request has not reached the service yet
            cancelled = true;
            poll.stop();
            // Only a log-on that keeps waiting meets this: the service then answers or goes away.
            QTimer::singleShot(30000, dlg, [&] {
                serviceAnswered = true;
                if (answersLate)
                    sim.command("http-hold off");
                else
                    sim.stop();
            });
            QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        poll.start();
        QTimer::singleShot(60000, &poll, [&] {   // never hang the suite on a dialog nobody answers
            if (!cancelled)
                if (QWidget* w = QApplication::activeModalWidget())
                    w->close();
        });
        QString account = QStringLiteral("none");
        const bool loggedOn = RunServiceLogonDialog(1, &account);
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(loggedOn);
        EXPECT_FALSE(serviceAnswered) << "the log-on waited for the service after Cancel";
        EXPECT_EQ(account, "none");
        EXPECT_EQ(g_pLoginStatusDlg, nullptr);
        if (answersLate && !serviceAnswered) {
            ASSERT_EQ(sim.command("http-hold off"), "OK");
            tq::test::waitFor([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
    if (hadBrand)
        tq::test::writeFileBytes(brandPath, brand);
    else
        QFile::remove(brandPath);
}

} // namespace
