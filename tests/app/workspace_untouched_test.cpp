// A workspace opened and left alone is not changed: a workspace of every kind a trader keeps
// open (a chart with a study and a line, a quote sheet with positions and a total, an option
// sheet, a hot list, a note, the simple alerts, Level II and two display plug-in windows), saved
// with each kind in turn as the active, maximised window, is opened through File > Open Workspace
// in the real main frame and left for a minute of market ticks while the program's timers run:
// nothing then counts as modified, so Exit asks nothing.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <string>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "host/lii_doc.h"
#include "host/lii_frame.h"
#include "host/notepad_doc.h"
#include "host/plugin_registry.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "studies/line_tool.h"
#include "util/app_preferences.h"
#include "util/flip_splitter_wnd.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

using std::chrono::milliseconds;

// The display plug-ins of the workspace, as shipped.
const char* const kDisplayLibraries[] = {"boxvolume", "tribreak"};

class WorkspaceUntouchedTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs, [] { InstallSheets(); }};
        parts.pluginDir = QStringLiteral(TQ_PROGRAM_PLUGIN_DIR);
        parts.plugins.assign(std::begin(kDisplayLibraries), std::end(kDisplayLibraries));
        parts.activeFrame = parts.linkIbmDaily = parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    // The close question is on, as a new user has it.
    void BeforeFrame() override { g_AppPreferences.ConfirmWorkspaceClosing = 1; }
    void TearDown() override
    {
        g_AppPreferences.ConfirmWorkspaceClosing = 0;
        EndAllWindows();
        SetCurrentWorkspacePath(QString());
        ManualMarketProgram::TearDown();
    }

    // The window the step opened, as File > New or a read opens it.
    CBaseDoc* Opened(const std::function<void()>& open)
    {
        CBaseDoc* doc = ManualMarketProgram::Opened(open);
        if (!doc)
            ADD_FAILURE() << "no window opened";
        return doc;
    }
    CBaseDoc* NewWindow(int command)
    {
        return Opened([&] { frame->RouteCommand(command); });
    }
    // A kind File > New has no plain command for, read as a saved workspace holds it.
    CBaseDoc* FromSection(const QByteArray& section)
    {
        const QString path = home.filePath(QStringLiteral("section.wkf"));
        EXPECT_TRUE(tq::test::writeFileBytes(path, "[Workspace]\nFileVersion=1.00\n" + section));
        return Opened([&] { ReadWorkspace(path, false); });
    }
    CBaseDoc* DisplayWindow(const char* library)
    {
        return Opened([&] {
            CAppCommands::SetPendingDisplayPlugin(UserPlugin(library));
            commands->NewDocument(DocKind::Display);
        });
    }

    struct Kind {
        const char* name;
        CBaseDoc* doc;
    };
    // The nine windows of a trader's workspace, each at a rectangle of its own.
    std::vector<Kind> MakeWorkspace()
    {
        std::vector<Kind> kinds;
        auto* chart = qobject_cast<CChartDoc*>(NewWindow(CMainFrame::ID_NEW_CHART));
        if (chart) {
            auto* view = qobject_cast<CChartView*>(chart->Frames().value(0)->widget());
            view->OnCmdMsg(CChartView::ID_ATR_STUDY, nullptr);
            Settle();
            const QRect plot = view->GetPlotRect().toQRect();
            const int y = plot.center().y();
            chart->AddLineTool(std::make_unique<CLtLine>(LtLine, chart->GetSymbol(),
                                                         view->PointAt(QPoint(plot.left() + plot.width() / 4, y), 0),
                                                         view->PointAt(QPoint(plot.right() - plot.width() / 4, y), 0)));
        }
        kinds.push_back({"chart", chart});
        auto* sheet = qobject_cast<CSgDoc*>(NewWindow(CMainFrame::ID_NEW_QUOTESHEET));
        if (sheet) {
            sheet->AppendSymbols({"IBM", "MSFT", "AAPL"}, false);
            Settle();
            auto* view = qobject_cast<CSgView*>(sheet->Frames().value(0)->widget());
            CGridCtrl& grid = *view->Grid();
            const int first = grid.GetFixedRowCount();
            for (int r = first; r < first + 2; ++r) {
                CGridRow& row = *grid.GetRowRecord(r);
                row.m_shares = 100 * (r - first + 1);
                row.m_basis = 50.0;
                row.m_long = 1;
                view->UpdatePositionRow(row);
            }
            grid.MoveFocusTo(grid.GetRowCount() - 1, grid.FirstDataColumn());
            view->OnCmdMsg(CSgView::ID_INSERT_GRAND_TOTAL, nullptr);
        }
        kinds.push_back({"quote sheet", sheet});
        kinds.push_back({"option sheet",
                         FromSection("[OptionSheet]\nFileVersion=1.01\nTitle=Chain\nOptionChain=IBM\n[/OptionSheet]\n")});
        kinds.push_back({"hot list", FromSection("[HotList]\nFileVersion=2\nTitle=Hot\n[/HotList]\n")});
        auto* note = qobject_cast<CWordPadDoc*>(NewWindow(CMainFrame::ID_NEW_NOTEPAD));
        if (note) {
            QTextCursor cursor(note->TextDocument());
            cursor.insertText(QStringLiteral("Buy on the dip.\nSell on the rip."));
        }
        kinds.push_back({"notepad", note});
        kinds.push_back({"simple alert", FromSection("[SimpleAlert]\nTitle=Alerts\n[/SimpleAlert]\n")});
        kinds.push_back({"Level II", NewWindow(CMainFrame::ID_NEW_LEVEL2)});
        for (const char* library : kDisplayLibraries)
            kinds.push_back({library, DisplayWindow(library)});
        int i = 0;
        for (const Kind& k : kinds)
            if (k.doc && !k.doc->Frames().isEmpty() && k.doc->Frames().first()->isVisible()) {
                k.doc->Frames().first()->setGeometry(20 + 40 * i, 20 + 30 * i, 520, 360);
                ++i;
            }
        Settle();
        return kinds;
    }

    // The documents that count themselves modified, by title; "the workspace" for its own flag.
    static std::string Modified()
    {
        QStringList titles;
        if (IsWorkspaceChangedFlag())
            titles << QStringLiteral("the workspace");
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            if (doc->IsModified())
                titles << doc->GetTitle();
        return titles.join(QStringLiteral(", ")).toStdString();
    }

    // A minute of the market, two ticks a second, with the program's own timers running between.
    void MinuteOfMarket()
    {
        for (int second = 0; second < 60; ++second) {
            client.Step(2);
            QCoreApplication::processEvents();
            if (second % 12 == 0)
                QTest::qWait(250);
        }
        QTest::qWait(1200);   // every one-second timer fires at least once after the last tick
    }

    MessageBoxRecorder boxes;
};

TEST_F(WorkspaceUntouchedTest, OpenedAndLeftAloneForAMinuteOfTicksWithEachKindActiveAndMaximised)
{
    std::vector<Kind> kinds = MakeWorkspace();
    std::vector<std::pair<std::string, QString>> files;
    for (const Kind& k : kinds) {
        ASSERT_NE(k.doc, nullptr) << k.name;
        CBaseFrame* sub = k.doc->Frames().value(0);
        ASSERT_NE(sub, nullptr) << k.name;
        for (QMdiSubWindow* w : Area()->subWindowList())
            w->showNormal();
        Area()->setActiveSubWindow(sub);
        sub->showMaximized();
        Settle();
        ASSERT_EQ(Area()->activeSubWindow(), sub) << k.name;
        const QString path = home.filePath(QString::fromLatin1(k.name) + QStringLiteral(".wkf"));
        QFile::remove(path);
        nextFileName = path;
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS)) << k.name;
        files.emplace_back(k.name, path);
    }
    ClearModifiedFlags();
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Each through File > Open Workspace; the note's also as the program opens its last
    // workspace at start-up.
    struct Open {
        std::string name;
        QString path;
        bool atStartup;
    };
    std::vector<Open> opens;
    for (const auto& [name, path] : files) {
        opens.push_back({name, path, false});
        if (name == "notepad")
            opens.push_back({name, path, true});
    }
    for (const Open& open : opens) {
        SCOPED_TRACE(open.name + " active and maximised" + (open.atStartup ? ", at start-up" : ""));
        if (open.atStartup) {
            ASSERT_TRUE(ShellReadStartupWorkspace(open.path));
        } else {
            nextFileName = open.path;
            ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
        }
        ASSERT_EQ(GetDocManager()->AllDocuments().size(), kinds.size());
        ASSERT_NE(Area()->activeSubWindow(), nullptr);
        if (open.name == "simple alert") {
            // The alert window opens hidden (View Alerts shows it): another window is in front.
            EXPECT_TRUE(GetDocManager()->Template(DocKind::SimpleAlert)->Documents().value(0)->Frames().value(0)->isHidden());
        } else {
            EXPECT_TRUE(Area()->activeSubWindow()->isMaximized());
        }
        EXPECT_EQ(Modified(), "") << "at once";
        MinuteOfMarket();
        EXPECT_EQ(Modified(), "") << "after a minute";
        EXPECT_FALSE(IsWorkspaceModified());
        // File > Exit's question: none, the workspace is as it was read.
        int asked = 0;
        auto& question = GetWorkspaceHooks().askSaveQuestion;
        const auto programs = question;
        question = [&asked](bool*) { ++asked; return kIdNo; };
        EXPECT_TRUE(ShellQueryEndSession());
        question = programs;
        EXPECT_EQ(asked, 0) << "The Workspace has changed. Do you want to save these changes?";
        ClearModifiedFlags();
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// The other side of the rule: what the user does to a window whose place its document keeps is a
// change, and what the main window's layout does to a maximised one is not.
TEST_F(WorkspaceUntouchedTest, AWindowResizedMaximisedOrRestoredByTheUserIsChangedAndOneTheMainWindowResizesIsNot)
{
    std::vector<Kind> kinds = MakeWorkspace();
    struct Step {
        const char* what;
        std::function<void(CBaseFrame*)> act;
        bool changes;
    };
    const Step steps[] = {
        {"resized", [](CBaseFrame* f) { f->resize(f->size() + QSize(40, 30)); }, true},
        {"maximised", [](CBaseFrame* f) { f->showMaximized(); }, true},
        {"the main window resized under it, maximised",
         [this](CBaseFrame*) { frame->resize(frame->size() - QSize(60, 40)); }, false},
        {"the main window resized back", [this](CBaseFrame*) { frame->resize(frame->size() + QSize(60, 40)); }, false},
        {"restored", [](CBaseFrame* f) { f->showNormal(); }, true},
    };
    for (const Kind& k : kinds) {
        if (std::string(k.name) != "chart" && std::string(k.name) != "notepad" && std::string(k.name) != "Level II"
            && std::string(k.name) != "boxvolume")
            continue;   // the windows whose document keeps their size
        CBaseFrame* sub = k.doc->Frames().value(0);
        ASSERT_NE(sub, nullptr) << k.name;
        Area()->setActiveSubWindow(sub);
        Settle();
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(k.name) + " " + step.what);
            ClearModifiedFlags();
            step.act(sub);
            Settle();
            EXPECT_EQ(k.doc->IsModified(), step.changes);
        }
    }
    // Level II keeps the split between its panes: the user's drag of it is a change.
    for (const Kind& k : kinds) {
        auto* client = std::string(k.name) == "Level II" ? qobject_cast<CLIIClient*>(k.doc->Frames().value(0)->widget())
                                                         : nullptr;
        if (!client)
            continue;
        ClearModifiedFlags();
        QWidget* handle = client->Splitter()->handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(30, 30));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(30, 30));
        Settle();
        EXPECT_TRUE(k.doc->IsModified()) << "the panes' split dragged";
    }
}
