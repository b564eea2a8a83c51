// The workspace tabs stepped by key as a user steps them: two workspaces saved by the program,
// each a tab of the workspace bar (and of a link space), Ctrl+Page Down / Up pressed on the
// strip with Ctrl still held while the open runs, then Ctrl+S. The tab's workspace opens alone:
// the windows of the one before are gone, and the save writes the opened workspace's own
// windows back to its file, nothing more.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "chart/chart_tab_bar.h"
#include "chart/chart_view.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/tab_strip.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "host/link_space_view.h"
#include "host/notepad_doc.h"
#include "marketdata/data_feed.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "util/app_preferences.h"
#include "main_frame_test.h"

using tq::test::waitFor;

namespace {

class WorkspaceTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTestPreferences(home.path());
        InstallPluginHost();
        ShellRegisterDocumentTemplates(&owner);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        commands = GetAppCommands();
        ASSERT_NE(commands, nullptr);
        commands->SetFilePrompt([this](bool, const QString&) { return nextSaveName; });
        bar = GetWorkspaceTabStrip();
        ASSERT_NE(bar, nullptr);
        bar->SetFrozen(true);
        bar->RemoveAllItems();
        frame->resize(1000, 700);
        // The bar on a row of its own, as a user drags it, so that both tabs show.
        frame->insertToolBarBreak(frame->WorkspaceBar());
        frame->WorkspaceBar()->show();
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    void TearDown() override
    {
        QTest::keyRelease(frame.get(), Qt::Key_Control);
        EndAllWindows();
        SetCurrentWorkspacePath(QString());
        frame.reset();
    }

    QString Path(const char* name) const { return home.filePath(QString::fromLatin1(name)); }

    // A new note holding text, as File > New > Notepad makes it.
    void NewNote(const QString& text)
    {
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD));
        auto* note = qobject_cast<CWordPadDoc*>(GetDocManager()->Template(DocKind::Notepad)->Documents().last());
        ASSERT_NE(note, nullptr);
        note->SetText(text);
    }
    // A new link space whose tabs name these workspaces.
    void NewLinkSpace(const QStringList& tabs)
    {
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_LINKSPACE));
        CTabStrip* strip = LinkSpaceStrip();
        ASSERT_NE(strip, nullptr);
        for (const QString& tab : tabs)
            strip->AddItem(tab);
    }
    CTabStrip* LinkSpaceStrip() const
    {
        const auto views = frame->MdiArea()->findChildren<CLinkSpaceView*>();
        return views.size() == 1 ? views.first()->Strip() : nullptr;
    }
    // A workspace of these notes (and of a link space with these tabs), saved as a user saves a
    // new workspace (File > Save Workspace As), then File > New Workspace; the file's bytes.
    QByteArray MakeWorkspace(const QString& path, const QStringList& notes, const QStringList& linkSpaceTabs = {})
    {
        if (!linkSpaceTabs.isEmpty())
            NewLinkSpace(linkSpaceTabs);
        for (const QString& note : notes)
            NewNote(note);
        nextSaveName = path;
        EXPECT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
        EXPECT_EQ(CurrentWorkspacePath(), path);
        EXPECT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tq::test::fileBytes(path);
    }
    // The texts of the notes open, in order, "|" between them.
    std::string NotesAlive() const
    {
        QStringList texts;
        for (CBaseDoc* doc : GetDocManager()->Template(DocKind::Notepad)->Documents())
            texts << qobject_cast<CWordPadDoc*>(doc)->TextDocument()->toPlainText();
        texts.sort();
        return texts.join(QLatin1Char('|')).toStdString();
    }
    // Ctrl+key pressed with the focus on a widget (a strip, or elsewhere in the frame), held
    // while the workspace it opens is read, then let go. The keys come to the window as the
    // window system delivers them, through the frame's shortcuts first.
    void StepWithCtrlHeld(QWidget* focus, Qt::Key key, const QString& expected)
    {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        focus->setFocus();
        ASSERT_TRUE(focus->hasFocus());
        QTest::keyPress(frame->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(frame->windowHandle(), key, Qt::ControlModifier);
        ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return CurrentWorkspacePath() == expected; }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        QTest::keyRelease(frame->windowHandle(), key, Qt::ControlModifier);
        QTest::keyRelease(frame->windowHandle(), Qt::Key_Control);
    }
    void SaveByKey()
    {
        QApplication::setActiveWindow(frame.get());
        QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir home;
    QObject owner;
    std::unique_ptr<CMainFrame> frame;
    CAppCommands* commands = nullptr;
    CTabStrip* bar = nullptr;
    QString nextSaveName;
};

TEST_F(WorkspaceTabsTest, CtrlPageKeysOnTheWorkspaceBarOpenTheNextWorkspaceAlone)
{
    const QString a = Path("Morning.wkf"), b = Path("Evening.wkf");
    const QByteArray aSaved = MakeWorkspace(a, {"morning one", "morning two"});
    const QByteArray bSaved = MakeWorkspace(b, {"evening"});
    // File > Add Current Workspace, for each.
    bar->AddItem(a);
    bar->AddItem(b);
    ASSERT_TRUE(aSaved.contains("morning two") && bSaved.contains("evening"));

    bar->SelectItem(0, true);
    ASSERT_TRUE(waitFor([&] { return CurrentWorkspacePath() == a; }));
    ASSERT_EQ(NotesAlive(), "morning one|morning two");

    // On the strip, and anywhere in the frame (the window area has the focus).
    struct Step { QWidget* focus; Qt::Key key; QString opens; std::string notes; QByteArray file; };
    const Step steps[] = {
        {bar, Qt::Key_PageDown, b, "evening", bSaved},
        {bar, Qt::Key_PageUp, a, "morning one|morning two", aSaved},
        {frame->MdiArea(), Qt::Key_PageDown, b, "evening", bSaved},
        {frame->MdiArea(), Qt::Key_PageUp, a, "morning one|morning two", aSaved},
    };
    for (const Step& step : steps) {
        StepWithCtrlHeld(step.focus, step.key, step.opens);
        EXPECT_EQ(NotesAlive(), step.notes) << step.opens.toStdString();
        SaveByKey();
        EXPECT_EQ(tq::test::fileBytes(step.opens), step.file) << step.opens.toStdString();
    }
    EXPECT_EQ(tq::test::fileBytes(b), bSaved);
}

// Ctrl held with a click on a tab adds the tab's windows to the open ones; what is held once the
// click is over (the open runs after it) decides nothing.
TEST_F(WorkspaceTabsTest, ACtrlClickOnATabAddsItsWindowsWhateverIsHeldOnceTheClickIsOver)
{
    const QString a = Path("Morning.wkf"), b = Path("Evening.wkf");
    MakeWorkspace(a, {"morning"});
    MakeWorkspace(b, {"evening"});
    bar->AddItem(a);
    bar->AddItem(b);

    struct Case { const char* name; bool ctrlAtClick; std::string notes; };
    const Case cases[] = {
        {"Ctrl pressed once the click is over", false, "evening"},
        {"Ctrl let go once the click is over", true, "evening|morning"},
    };
    for (const Case& c : cases) {
        bar->SelectItem(0, true);
        ASSERT_TRUE(waitFor([&] { return CurrentWorkspacePath() == a; })) << c.name;
        ASSERT_EQ(NotesAlive(), "morning") << c.name;
        ASSERT_TRUE(waitFor([&] { return bar->TabsRect().contains(bar->Item(1).rect.center()); })) << c.name;
        const QPoint tab = bar->Item(1).rect.center();
        if (c.ctrlAtClick)
            QTest::keyPress(bar, Qt::Key_Control, Qt::ControlModifier);
        ASSERT_EQ(bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier), c.ctrlAtClick) << c.name;
        QTest::mouseClick(bar, Qt::LeftButton, c.ctrlAtClick ? Qt::ControlModifier : Qt::NoModifier, tab);
        if (c.ctrlAtClick)
            QTest::keyRelease(bar, Qt::Key_Control);
        else
            QTest::keyPress(bar, Qt::Key_Control, Qt::ControlModifier);
        ASSERT_EQ(bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier), !c.ctrlAtClick) << c.name;
        EXPECT_TRUE(waitFor([&] { return CurrentWorkspacePath() == b; })) << c.name;
        EXPECT_EQ(NotesAlive(), c.notes) << c.name;
        QTest::keyRelease(frame.get(), Qt::Key_Control);
    }
}

TEST_F(WorkspaceTabsTest, CtrlPageKeysOnALinkSpaceOpenItsNextWorkspaceAlone)
{
    const QString a = Path("Lesson1.wkf"), b = Path("Lesson2.wkf");
    const QByteArray aSaved = MakeWorkspace(a, {"lesson one"}, {a, b});
    const QByteArray bSaved = MakeWorkspace(b, {"lesson two"}, {a, b});
    ASSERT_TRUE(OpenWorkspaceFile(a));
    ASSERT_NE(LinkSpaceStrip(), nullptr);
    ASSERT_EQ(LinkSpaceStrip()->Selection(), 0);

    StepWithCtrlHeld(LinkSpaceStrip(), Qt::Key_PageDown, b);
    EXPECT_EQ(NotesAlive(), "lesson two");
    ASSERT_NE(LinkSpaceStrip(), nullptr);   // one link space: the one before is gone
    EXPECT_EQ(LinkSpaceStrip()->Selection(), 1);
    SaveByKey();
    EXPECT_EQ(tq::test::fileBytes(b), bSaved);
    EXPECT_EQ(tq::test::fileBytes(a), aSaved);
}

// A chart's symbol tabs with the focus step the chart's own symbol on Ctrl+Page Down: the
// frame's shortcut for the workspace bar does not take the key from them.
TEST_F(WorkspaceTabsTest, CtrlPageKeysOnAChartsSymbolTabsStepTheChartNotTheWorkspace)
{
    DravixClient client(tq::test::ManualMarket(40));
    CDravixFeed feed(&client);
    client.SimLogon("tester");
    g_pDataFeed = &feed;
    const QString a = Path("Morning.wkf"), b = Path("Evening.wkf");
    MakeWorkspace(a, {"morning"});
    MakeWorkspace(b, {"evening"});
    bar->AddItem(a);
    bar->AddItem(b);
    bar->SelectItem(0, true);
    ASSERT_TRUE(waitFor([&] { return CurrentWorkspacePath() == a; }));

    auto doc = std::make_unique<CChartDoc>();
    doc->OnNewDocument();
    doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    auto* view = new CChartView(doc.get());
    QMdiSubWindow* sub = frame->MdiArea()->addSubWindow(view);
    sub->resize(600, 400);
    sub->show();
    ASSERT_TRUE(view->OnCmdMsg(CChartView::ID_TAB_BAR, nullptr));
    CSymbolIntervalBar* symbols = view->SymbolTabs();
    ASSERT_NE(symbols, nullptr);
    symbols->AddTab("IBM", true);
    symbols->AddTab("MSFT", true);
    symbols->SelectTab(0, true);
    ASSERT_EQ(doc->GetSymbol(), "IBM");

    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    symbols->setFocus();
    ASSERT_TRUE(symbols->hasFocus());
    QTest::keyPress(frame->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(frame->windowHandle(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(symbols->SelectedTab(), 1);
    EXPECT_EQ(doc->GetSymbol(), "MSFT");
    // Nothing was queued to open either: the workspace and its note are as they were.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(CurrentWorkspacePath(), a);
    EXPECT_EQ(NotesAlive(), "morning");
    EXPECT_EQ(bar->Selection(), 0);
    QTest::keyRelease(frame->windowHandle(), Qt::Key_Control);

    delete sub;
    doc.reset();
    g_pDataFeed = nullptr;
}

} // namespace
