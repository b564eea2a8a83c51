// How the windows of a workspace stand after it is opened, through the real open of each place a
// workspace is opened from, in the real main frame: the window active when the workspace was saved
// is active again and on top, its commands answer at once (Close Window, the chart's own commands,
// its tick in the Window menu), the others stand in the order they were saved, and a maximised
// window comes back maximised, on top, and restored at its own rectangle. And a window read from a
// file (a chart file, a new chart reading the default style) stands at the file's rectangle
// whatever the other windows' state, and the next save writes that rectangle back.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "marketdata/data_feed.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

class WorkspaceWindowsTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow};
        parts.frameSize = {1300, 950};
        parts.activeFrame = parts.linkIbmDaily = parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    void TearDown() override
    {
        EndAllWindows();
        SetCurrentWorkspacePath(QString());
        ManualMarketProgram::TearDown();
    }

    void Settle() { ManualMarketProgram::Settle(1); }

    // A window as File > New makes it, put at a rectangle of its own; a chart shows the symbol
    // given, so that its title tells it from the others.
    QMdiSubWindow* NewWindow(int command, const QRect& at, const QString& symbol = QStringLiteral("IBM"))
    {
        const QList<QMdiSubWindow*> before = Area()->subWindowList();
        EXPECT_TRUE(commands->OnCommand(command));
        Settle();
        for (QMdiSubWindow* sub : Area()->subWindowList())
            if (!before.contains(sub)) {
                if (auto* chart = qobject_cast<CChartDoc*>(qobject_cast<CBaseFrame*>(sub)->GetDocument()))
                    chart->OnLinkChange(symbol, QStringLiteral("D"), 0, 0, 0, 1);
                sub->setGeometry(at);
                Settle();
                return sub;
            }
        ADD_FAILURE() << "no window opened";
        return nullptr;
    }
    QStringList StackTitles() const
    {
        QStringList titles;
        for (QMdiSubWindow* sub : Area()->subWindowList(QMdiArea::StackingOrder))
            titles << sub->windowTitle();
        return titles;
    }
    QMdiSubWindow* Titled(const QString& title) const
    {
        for (QMdiSubWindow* sub : Area()->subWindowList())
            if (sub->windowTitle() == title)
                return sub;
        return nullptr;
    }
    // The menu-bar item with the command, its menu opened as a user opens it.
    QAction* MenuItem(int id) const
    {
        for (QMenu* menu : frame->menuBar()->findChildren<QMenu*>()) {
            emit menu->aboutToShow();
            if (QAction* a = FindCommand(menu, id))
                return a;
        }
        return nullptr;
    }
    // The ticked window of the Window menu's list, "" when none is.
    QString TickedInWindowList() const
    {
        QAction* close = MenuItem(CMainFrame::ID_CLOSE_WINDOW);
        if (!close)
            return QStringLiteral("no Close Window item");
        for (QMenu* menu : frame->menuBar()->findChildren<QMenu*>())
            if (menu->actions().contains(close)) {
                emit menu->aboutToShow();
                for (QAction* a : menu->actions())
                    if (a->isCheckable() && a->isChecked())
                        return a->text();
            }
        return QString();
    }

    MessageBoxRecorder boxes;   // a question no test answers must not wait for a user
};

TEST_F(WorkspaceWindowsTest, TheWindowActiveWhenSavedIsActiveOnTopAndAnswersItsCommands)
{
    QMdiSubWindow* first = NewWindow(CAppCommands::ID_NEW_CHART, QRect(10, 10, 500, 350), "IBM");
    QMdiSubWindow* second = NewWindow(CAppCommands::ID_NEW_CHART, QRect(200, 150, 500, 350), "MSFT");
    ASSERT_TRUE(first && second);
    const QString active = first->windowTitle();
    Area()->setActiveSubWindow(first);   // the first made, under the second until now
    ASSERT_EQ(StackTitles().last(), active);
    const QString path = Path("Two.wkf");
    SaveAndClose(path);

    for (const Entry& entry : Entries()) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(entry.open(path));
        ASSERT_EQ(Area()->subWindowList().size(), 2);
        ASSERT_NE(Area()->activeSubWindow(), nullptr);
        EXPECT_EQ(Area()->activeSubWindow()->windowTitle(), active);
        EXPECT_EQ(StackTitles().last(), active);
        // Window > Close Window, the Chart menu's commands.
        for (const int id : {int(CMainFrame::ID_CLOSE_WINDOW), int(CMainFrame::ID_TOOL_LINE),
                             int(CMainFrame::ID_CURSOR_WINDOW)}) {
            QAction* item = frame->Command(id);
            ASSERT_NE(item, nullptr) << id;
            EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        }
        EXPECT_TRUE(TickedInWindowList().endsWith(active)) << TickedInWindowList().toStdString();
        CloseAll();
    }
}

// A file written before windows' order was kept: the last window read is active and on top.
TEST_F(WorkspaceWindowsTest, AFileThatDoesNotSayStandsTheLastWindowReadOnTop)
{
    NewWindow(CAppCommands::ID_NEW_CHART, QRect(10, 10, 500, 350));
    NewWindow(CAppCommands::ID_NEW_NOTEPAD, QRect(200, 150, 400, 300));
    const QString path = Path("Old.wkf");
    SaveAndClose(path);
    QByteArray bytes = tq::test::fileBytes(path);
    if (const qsizetype at = bytes.indexOf("WindowOrder="); at >= 0)
        bytes.remove(at, bytes.indexOf('\n', at) + 1 - at);
    ASSERT_FALSE(bytes.contains("WindowOrder"));
    ASSERT_TRUE(tq::test::writeFileBytes(path, bytes));

    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
    ASSERT_NE(Area()->activeSubWindow(), nullptr);
    // Charts are written before notes.
    EXPECT_EQ(Area()->activeSubWindow()->windowTitle(), "Notepad1");
    EXPECT_EQ(StackTitles(), (QStringList{"IBM,D", "Notepad1"}));
    EXPECT_TRUE(frame->Command(CMainFrame::ID_CLOSE_WINDOW)->isEnabled());
    EXPECT_TRUE(frame->Command(CMainFrame::ID_EDIT_PASTE)->isEnabled());   // into the note
}

// Three windows, one of them maximised when saved: after the open it is maximised and on top, the
// others in their saved order below it, and restored it stands at its own rectangle.
TEST_F(WorkspaceWindowsTest, AMaximisedWindowComesBackMaximisedOnTopAndRestoresToItsOwnRectangle)
{
    struct Case {
        const char* name;
        int maximised;   // which of the three
    };
    const Case cases[] = {{"the chart between", 1}, {"the note", 2}, {"the chart made first", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect rects[] = {QRect(0, 0, 600, 400), QRect(120, 90, 560, 380), QRect(300, 200, 420, 300)};
        QMdiSubWindow* windows[] = {NewWindow(CAppCommands::ID_NEW_CHART, rects[0], "IBM"),
                                    NewWindow(CAppCommands::ID_NEW_CHART, rects[1], "MSFT"),
                                    NewWindow(CAppCommands::ID_NEW_NOTEPAD, rects[2])};
        // Stacked neither in the order made nor in the order written.
        Area()->setActiveSubWindow(windows[2]);
        Area()->setActiveSubWindow(windows[0]);
        Area()->setActiveSubWindow(windows[1]);
        Area()->setActiveSubWindow(windows[c.maximised]);
        windows[c.maximised]->showMaximized();
        Settle();
        const QStringList saved = StackTitles();
        const QString title = windows[c.maximised]->windowTitle();
        ASSERT_EQ(saved.last(), title);
        const QString path = Path("Three.wkf");
        SaveAndClose(path);

        ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
        QMdiSubWindow* max = Titled(title);
        ASSERT_NE(max, nullptr);
        EXPECT_TRUE(max->isMaximized());
        EXPECT_EQ(Area()->activeSubWindow(), max);
        EXPECT_EQ(StackTitles(), saved);
        for (QMdiSubWindow* sub : Area()->subWindowList())
            EXPECT_EQ(sub->isMaximized(), sub == max) << sub->windowTitle().toStdString();
        max->showNormal();
        EXPECT_EQ(max->geometry(), rects[c.maximised]);
        CloseAll();
    }
}

// A chart read from a file into a new window stands at the file's rectangle whatever the other
// window's state, inside the area, and the next save writes that rectangle back.
TEST_F(WorkspaceWindowsTest, AChartReadIntoANewWindowTakesItsFilesRectangleWhateverTheOthersState)
{
    const QRect fileRect(40, 30, 400, 300);
    {
        QMdiSubWindow* styled = NewWindow(CAppCommands::ID_NEW_CHART, fileRect);
        ASSERT_NE(styled, nullptr);
        auto* doc = qobject_cast<CChartDoc*>(qobject_cast<CBaseFrame*>(styled)->GetDocument());
        ASSERT_TRUE(doc->SaveChartStyle(Path("Styled.chart")));
        CloseAll();
    }
    struct Reader {
        const char* name;
        std::function<void()> read;
    };
    const Reader readers[] = {
        {"Styles > Open Chart...", [this] { OpenChartFile(Path("Styled.chart")); }},
        {"a new chart reading the default style", [this] {
             QFile::remove(MakeUserDirPath(QStringLiteral("Default.Chart")));
             ASSERT_TRUE(QFile::copy(Path("Styled.chart"), MakeUserDirPath(QStringLiteral("Default.Chart"))));
             commands->OnCommand(CAppCommands::ID_NEW_CHART);
         }},
    };
    struct Other {
        const char* name;
        std::function<void(QMdiSubWindow*)> set;
    };
    const Other others[] = {
        {"maximised", [](QMdiSubWindow* w) { w->showMaximized(); }},
        {"minimised", [](QMdiSubWindow* w) { w->showMinimized(); }},
        {"normal", [](QMdiSubWindow*) {}},
    };
    for (const Reader& reader : readers)
        for (const Other& other : others) {
            SCOPED_TRACE(std::string(reader.name) + ", the other window " + other.name);
            QFile::remove(MakeUserDirPath(QStringLiteral("Default.Chart")));
            QMdiSubWindow* before = NewWindow(CAppCommands::ID_NEW_NOTEPAD, QRect(60, 400, 400, 300));
            ASSERT_NE(before, nullptr);
            other.set(before);
            Settle();
            const QList<QMdiSubWindow*> open = Area()->subWindowList();
            reader.read();
            Settle();
            QMdiSubWindow* read = nullptr;
            for (QMdiSubWindow* sub : Area()->subWindowList())
                if (!open.contains(sub))
                    read = sub;
            ASSERT_NE(read, nullptr);
            EXPECT_FALSE(read->isMaximized());
            EXPECT_EQ(read->geometry(), fileRect);
            EXPECT_TRUE(Area()->viewport()->rect().contains(read->geometry()));
            const QString path = Path("Read.wkf");
            QFile::remove(path);
            nextFileName = path;
            ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
            // Written top, left, bottom, right.
            EXPECT_TRUE(tq::test::fileBytes(path).contains("ChartRect=30,40,330,440\n"));
            CloseAll();
        }
}

// After every kind of open, with a maximised window or none, and with Ctrl held (the windows
// added to the open ones) or not, the main title names the workspace now current, and Save
// writes that file and no other: a chart saved as c, saved again as d, then c opened.
TEST_F(WorkspaceWindowsTest, AfterEveryOpenTheTitleNamesTheFileSaveWrites)
{
    const QString app = GetBrandAppName();
    int n = 0;
    for (const Entry& entry : Entries())
        for (const bool maximised : {false, true})
            for (const bool ctrl : {false, true}) {
                SCOPED_TRACE(std::string(entry.name) + (maximised ? ", maximised" : ", normal")
                             + (ctrl ? ", Ctrl held" : ""));
                ++n;
                const QString c = Path(qPrintable(QStringLiteral("c%1.wkf").arg(n)));
                const QString d = Path(qPrintable(QStringLiteral("d%1.wkf").arg(n)));
                QMdiSubWindow* chart = NewWindow(CAppCommands::ID_NEW_CHART, QRect(10, 10, 500, 350));
                ASSERT_NE(chart, nullptr);
                if (maximised)
                    chart->showMaximized();
                Settle();
                for (const QString& path : {c, d}) {
                    nextFileName = path;
                    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
                }
                ASSERT_TRUE(frame->windowTitle().startsWith(QStringLiteral("d%1.wkf - %2").arg(n).arg(app)))
                    << frame->windowTitle().toStdString();
                const QByteArray dBytes = tq::test::fileBytes(d);
                if (ctrl)
                    QTest::keyPress(frame->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
                const bool opened = entry.open(c);
                if (ctrl)
                    QTest::keyRelease(frame->windowHandle(), Qt::Key_Control);
                ASSERT_TRUE(opened);
                EXPECT_EQ(CurrentWorkspacePath(), c);
                // Maximised, the window's own title follows in brackets: at once, once the
                // events are in, and whichever window the user goes to next.
                const QString named = QStringLiteral("c%1.wkf - %2").arg(n).arg(app);
                auto namesC = [&](const char* when) {
                    const QString title = frame->windowTitle();
                    EXPECT_TRUE(title == named || title.startsWith(named + QStringLiteral(" - [")))
                        << when << ": " << title.toStdString();
                };
                namesC("as the open returns");
                Settle();
                namesC("once settled");
                // The window saved maximised and active is so again, on top, and the only one
                // maximised.
                QMdiSubWindow* active = Area()->activeSubWindow();
                ASSERT_NE(active, nullptr);
                EXPECT_EQ(active->isMaximized(), maximised);
                EXPECT_EQ(Area()->subWindowList(QMdiArea::StackingOrder).last(), active);
                for (QMdiSubWindow* sub : Area()->subWindowList())
                    EXPECT_TRUE(sub == active || !sub->isMaximized());
                for (QMdiSubWindow* sub : Area()->subWindowList()) {
                    Area()->setActiveSubWindow(sub);
                    Settle();
                    namesC("another window activated");
                }
                QFile::remove(c);
                ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE));
                EXPECT_TRUE(QFile::exists(c));
                EXPECT_EQ(tq::test::fileBytes(d), dBytes);
                CloseAll();
            }
}

} // namespace
