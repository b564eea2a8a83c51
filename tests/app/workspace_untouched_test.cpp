// A workspace opened and left alone is not changed: a workspace of every kind a trader keeps
// open (a chart with a study and a line, a quote sheet with positions and a total, an option
// sheet, a hot list, a note, the simple alerts, Level II and two display plug-in windows), saved
// with each kind in turn as the active, maximised window, is opened through File > Open Workspace
// in the real main frame and left for a minute of market ticks while the program's timers run:
// nothing then counts as modified, so Exit asks nothing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QAbstractItemView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QMdiArea>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include <memory>
#include <map>
#include <set>
#include <string>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "app/symbol_bar.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "chart/chart_tab_bar.h"
#include "chart/chart_view.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/display_doc.h"
#include "host/host_install.h"
#include "host/lii_doc.h"
#include "host/lii_frame.h"
#include "host/lii_view.h"
#include "host/notepad_doc.h"
#include "host/plugin_registry.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "app/app_services.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/hot_lists.h"
#include "sheets/my_lists.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "studies/line_tool.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/flip_splitter_wnd.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

using std::chrono::milliseconds;

// The display plug-ins of the workspace, as shipped.
const char* const kDisplayLibraries[] = {"boxvolume", "tribreak"};
// The plug-ins the user added: the workspace's and those whose own settings the census changes.
const char* const kInstalledLibraries[] = {"boxvolume", "tribreak", "profilebars", "tapetones"};

class WorkspaceUntouchedTest : public ManualMarketProgram {
protected:
    // The lists a trader has to choose from: the server's hot lists, asked for as the program's
    // start asks for them, and a list of the user's own to scan; released when the guard goes.
    [[nodiscard]] auto ServeTheTradersLists()
    {
        EXPECT_EQ(SaveMyList(QStringLiteral("Watch"), {QStringLiteral("IBM"), QStringLiteral("MSFT")}), MyListSave::Saved);
        TheDataSetManager().SetFeed(g_pDataFeed);   // the server the program's start connects
        auto release = qScopeGuard([] {
            ReleaseHotLists();
            TheDataSetManager().SetFeed(nullptr);
        });
        EXPECT_TRUE(RequestHotLists());
        EXPECT_TRUE(tq::test::waitFor([&] {
            Settle();
            return !HotListCatalogue().Symbols().empty();
        })) << "the server's hot lists";
        return release;
    }
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs, [] { InstallSheets(); }};
        parts.pluginDir = QStringLiteral(TQ_PROGRAM_PLUGIN_DIR);
        parts.plugins.assign(std::begin(kInstalledLibraries), std::end(kInstalledLibraries));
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
    static CBaseDoc* KindNamed(const std::vector<Kind>& kinds, const std::string& name)
    {
        for (const Kind& k : kinds)
            if (name == k.name)
                return k.doc;
        return nullptr;
    }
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

    // How many times File > Exit asks "The Workspace has changed..." (answered No).
    static int ExitAsks()
    {
        int asked = 0;
        auto& question = GetWorkspaceHooks().askSaveQuestion;
        const auto programs = question;
        question = [&asked](bool*) { ++asked; return kIdNo; };
        EXPECT_TRUE(ShellQueryEndSession());
        question = programs;
        return asked;
    }
    // The workspace as Save would store it now. Without where the user merely stands: the
    // windows' stacking order follows the active window and a sheet's current cell the focus,
    // and activating a window or moving about a sheet is never a change (the program activates
    // windows by itself too).
    QByteArray Stored()
    {
        const QString path = home.filePath(QStringLiteral("stored.wkf"));
        QFile::remove(path);
        EXPECT_TRUE(WriteWorkspace(path, false));
        QFile file(path);
        QByteArray kept;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.startsWith("WindowOrder=") && !line.startsWith("CurCell="))
                    kept += line + '\n';
        return kept;
    }
    // The lines of one stored workspace that the other does not hold, for the failure's text.
    static std::string Difference(const QByteArray& before, const QByteArray& after)
    {
        const QList<QByteArray> was = before.split('\n'), now = after.split('\n');
        std::string text;
        for (const QByteArray& line : now)
            if (!was.contains(line))
                text += "\n+ " + line.toStdString();
        for (const QByteArray& line : was)
            if (!now.contains(line))
                text += "\n- " + line.toStdString();
        return text;
    }
    // A user's answers to a dialog that wants more before OK: the first row of each list chosen,
    // a formula where one is empty.
    static void FillIn(QWidget* dialog)
    {
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
            if (view->model() && view->model()->rowCount() > 0 && !view->selectionModel()->hasSelection()) {
                view->setCurrentIndex(view->model()->index(0, 0));
                view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
            }
        for (QPlainTextEdit* edit : dialog->findChildren<QPlainTextEdit*>())
            if (edit->toPlainText().trimmed().isEmpty())
                edit->setPlainText(QStringLiteral("Last > 1"));
    }

    // File > New's items as the program fills the menu, each making a window of its kind.
    QList<QAction*> FileNewItems() const
    {
        QMenu* fileNew = nullptr;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->menu() && a->text() == QLatin1String("&New"))
                        fileNew = a->menu();
        if (!fileNew)
            return {};
        emit fileNew->aboutToShow();
        QList<QAction*> items;
        for (QAction* item : fileNew->actions())
            if (!item->isSeparator() && CommandIdOf(item) != 0 && item->isEnabled() && item->isVisible())
                items << item;
        return items;
    }
    // An item chosen, the dialog it opens answered OK with a user's answers (a dialog that
    // refuses OK is then cancelled) or Cancel; true when a dialog opened.
    bool ChooseAnswering(QAction* item, bool accept)
    {
        bool dialog = false;
        QPointer<QWidget> answered;   // a dialog that refused OK (its fields want more) is cancelled
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialog = true;
                const bool refused = answered == modal;
                answered = modal;
                if (accept && !refused)
                    FillIn(modal);
                if (auto* d = qobject_cast<QDialog*>(modal))
                    accept && !refused ? d->accept() : d->reject();
                else
                    modal->close();
            } else if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();   // New WebLinks' list of links: none chosen
            }
        });
        answer.start();
        item->trigger();
        Settle();
        answer.stop();
        return dialog;
    }
    // A window of every kind File > New makes (each display plug-in its own), named by its item.
    struct Made {
        std::string name;
        CBaseDoc* doc;
    };
    std::vector<Made> EveryKindFileNewMakes()
    {
        std::vector<Made> made;
        int i = 0;
        for (QAction* item : FileNewItems()) {
            const QList<CBaseDoc*> open = GetDocManager()->AllDocuments();
            ChooseAnswering(item, true);
            for (CBaseDoc* d : GetDocManager()->AllDocuments())
                if (!open.contains(d) && !d->Frames().isEmpty()) {
                    made.push_back({QString(item->text()).remove(QLatin1Char('&')).toStdString(), d});
                    d->Frames().first()->setGeometry(10 + 10 * i, 10 + 10 * i, 300, 240);   // inside the window area
                    ++i;
                }
        }
        Settle();
        return made;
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
        EXPECT_EQ(ExitAsks(), 0) << "The Workspace has changed. Do you want to save these changes?";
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

namespace {

// The user's hand on a window: its caption, its border, its grid's edges, its split.
struct Hand {
    static int CaptionHeight(CBaseFrame* f)
    {
        QStyleOptionTitleBar opt;
        opt.initFrom(f);
        return f->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, f);
    }
    // One mouse event of the hand, handed to the widget as the window system hands it over.
    static void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A press at from, the pointer taken to to with the button held, released there; the pointer
    // rests over from first, as a hand comes to a window before it presses.
    static void Drag(QWidget* w, QPoint from, QPoint to)
    {
        Send(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        Send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(w, QEvent::MouseMove, from + (to - from) / 2, Qt::NoButton, Qt::LeftButton);
        Send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    static void MoveByCaption(CBaseFrame* f)
    {
        const QPoint at(f->width() / 3, CaptionHeight(f) / 2);
        Drag(f, at, at + QPoint(50, 30));
    }
    static void ResizeByBorder(CBaseFrame* f)
    {
        const QPoint edge(f->width() - 2, f->height() / 2);
        Drag(f, edge, edge + QPoint(40, 0));
    }
    static void MaximiseByCaption(CBaseFrame* f)
    {
        const QPoint at(f->width() / 3, CaptionHeight(f) / 2);
        Send(f, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        Send(f, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(f, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        Send(f, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Send(f, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // The restore button a maximised window shows in the main window's menu bar, clicked.
    static void RestoreFromMenuBar(QMenuBar* bar)
    {
        QWidget* controls = bar->cornerWidget(Qt::TopRightCorner);
        ASSERT_NE(controls, nullptr) << "no window buttons in the menu bar";
        QStyleOptionComplex opt;
        opt.initFrom(controls);
        opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
        const QRect restore = controls->style()->subControlRect(QStyle::CC_MdiControls, &opt, QStyle::SC_MdiNormalButton, controls);
        ASSERT_FALSE(restore.isEmpty());
        QTest::mouseClick(controls, Qt::LeftButton, {}, restore.center());
    }
    // An item of the window's system menu chosen with the mouse.
    static void ChooseFromSystemMenu(CBaseFrame* f, const QString& item)
    {
        QMenu* menu = f->systemMenu();
        ASSERT_NE(menu, nullptr);
        menu->popup(f->mapToGlobal(QPoint(4, CaptionHeight(f))));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction* a : menu->actions())
            if (a->text() == item) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no item " << item.toStdString();
    }
    static CGridCtrl* Grid(CBaseDoc* doc)
    {
        auto* view = doc->Frames().value(0)->findChild<CSgView*>();
        return view ? view->Grid() : nullptr;
    }
    // A key pressed in the sheet's grid, its focus on the first row below the headings.
    static void Key(CBaseDoc* doc, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        CGridCtrl* g = Grid(doc);
        g->setFocus();
        g->MoveFocusTo(g->GetFixedRowCount(), std::max(g->FirstDataColumn(), 1));
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // The right edge of the heading of column c dragged 40 pixels to the right.
    static void DragColumnEdge(CBaseDoc* doc, int c)
    {
        CGridCtrl* g = Grid(doc);
        QRect head;
        ASSERT_TRUE(g->CellRect(0, c, &head));
        const QPoint edge(head.right() + 1, head.center().y());
        Drag(g->viewport(), edge, edge + QPoint(40, 0));
    }
    // The bottom edge of the first row, in the row-number column, dragged 12 pixels down.
    static void DragRowEdge(CBaseDoc* doc)
    {
        CGridCtrl* g = Grid(doc);
        QRect cell;
        ASSERT_TRUE(g->CellRect(g->GetFixedRowCount(), 0, &cell));
        const QPoint edge(cell.center().x(), cell.bottom() + 1);
        Drag(g->viewport(), edge, edge + QPoint(0, 12));
    }
    // What a command opens, handled in turn as it shows: a pop-up menu's item chosen with the
    // keyboard, or a modal window handed to a driver.
    struct Step {
        QString popupItem;                      // a pop-up's item, by its text without "&"
        std::function<void(QWidget*)> modal;    // else the next modal window
    };
    // An item with a submenu opens it (the next step's pop-up); a modal window stays the next
    // step's until another one stands in front of it.
    static void Drive(const std::function<void()>& act, std::vector<Step> steps)
    {
        size_t next = 0;
        QPointer<QWidget> done;   // the pop-up or modal window the last step acted on
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (next >= steps.size())
                return;
            const Step& step = steps[next];
            if (!step.modal) {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || menu == done)
                    return;
                ++next;
                done = menu;
                for (QAction* a : menu->actions())
                    if (QString(a->text()).remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) == step.popupItem) {
                        menu->setActiveAction(a);
                        const Qt::Key key = a->menu() ? Qt::Key_Right : Qt::Key_Return;
                        QTimer::singleShot(0, menu, [menu, key] { QTest::keyClick(menu, key); });
                        return;
                    }
                ADD_FAILURE() << "no item " << step.popupItem.toStdString();
                menu->close();
            } else if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != done) {
                ++next;
                done = modal;
                step.modal(modal);
            }
        });
        poll.start();
        act();
        tq::test::waitFor([&] { return next >= steps.size(); });
        poll.stop();
        EXPECT_EQ(next, steps.size()) << "not everything the command should open opened";
    }
    // A right click at a point of a window's widget, as the hand gives it: its menu opens.
    static void RightClick(QWidget* w, QPoint at)
    {
        const QPoint global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(global), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(global), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, global);
        QApplication::sendEvent(w, &context);
    }
    // The items of a pop-up and its submenus, chosen in turn with the keyboard.
    static std::vector<Step> Items(const QStringList& path)
    {
        std::vector<Step> steps;
        for (const QString& item : path)
            steps.push_back({item, {}});
        return steps;
    }
    // A button of a modal window clicked, once the step that found it has returned (what the
    // button opens is the next step's).
    static std::function<void(QWidget*)> Click(const QString& text)
    {
        return [text](QWidget* dialog) {
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (QString(b->text()).remove(QLatin1Char('&')) == text) {
                    QTimer::singleShot(0, b, [b] { b->click(); });
                    return;
                }
            ADD_FAILURE() << "no button " << text.toStdString();
            Cancel(dialog);
        };
    }
    // The menu a right click on the middle of a display plug-in's own window opens.
    static void PluginMenu(CBaseDoc* d)
    {
        auto* display = qobject_cast<CDisplayDoc*>(d);
        QWidget* w = display ? display->PluginWindow() : nullptr;
        ASSERT_NE(w, nullptr);
        const QPoint at = w->rect().center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &e);
    }
    // A check box of a dialog set as given, then OK.
    static std::function<void(QWidget*)> SetCheckAndOk(const QString& text, bool on)
    {
        return [text, on](QWidget* dialog) {
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                if (box->text() == text)
                    box->setChecked(on);
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->accept();
        };
    }
    static void Cancel(QWidget* dialog)
    {
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        else
            dialog->close();
    }
    // The window's item of the Window menu, chosen.
    static void ChooseFromWindowMenu(QMenuBar* bar, CBaseFrame* f)
    {
        QMenu* window = nullptr;
        for (QAction* top : bar->actions())
            if (top->menu() && top->menu()->objectName() == QLatin1String(CMainFrame::kWindowMenuName))
                window = top->menu();
        ASSERT_NE(window, nullptr);
        emit window->aboutToShow();
        for (QAction* a : window->actions())
            if (a->property("windowListItem").toBool() && a->text().endsWith(QLatin1Char(' ') + f->windowTitle())) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no Window menu item for " << f->windowTitle().toStdString();
    }
    static void DragSplit(QSplitter* splitter)
    {
        QWidget* handle = splitter->handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(30, 30));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(30, 30));
    }
};

} // namespace

// What counts as a change of the workspace, window kind by user action: every change the user
// makes to a window's content (keys, the grid's edges, a pane split) or to the place the workspace
// keeps for it (a caption or border drag, a double click on the caption) makes File > Exit ask;
// a key whose menu item is greyed does nothing; what the program does by itself (ticks, another
// window activated, the main window resized around windows that are not maximised) asks nothing.
TEST_F(WorkspaceUntouchedTest, EveryChangeTheUserMakesCountsAndNothingTheProgramDoes)
{
    std::vector<Kind> kinds = MakeWorkspace();
    auto* oneRow = qobject_cast<CSgDoc*>(NewWindow(CMainFrame::ID_NEW_QUOTESHEET));
    ASSERT_NE(oneRow, nullptr);
    oneRow->Frames().value(0)->setGeometry(700, 40, 420, 200);
    kinds.push_back({"one-row quote sheet", oneRow});
    // The plug-in windows whose own settings are changed below.
    for (const char* library : {"profilebars", "tapetones"}) {
        CBaseDoc* display = DisplayWindow(library);
        ASSERT_NE(display, nullptr) << library;
        display->Frames().value(0)->setGeometry(300, 300, 480, 320);
        kinds.push_back({library, display});
    }
    CBaseDoc* web = NewWindow(AppCommandIds::ID_NEW_WEB);
    ASSERT_NE(web, nullptr);
    web->Frames().value(0)->setGeometry(60, 400, 480, 320);
    kinds.push_back({"web", web});
    const auto doc = [&](const std::string& name) { return KindNamed(kinds, name); };
    for (const Kind& k : kinds)
        ASSERT_NE(k.doc, nullptr) << k.name;
    // The chart shows its symbol and interval tabs, two of each, as a saved chart holds them.
    auto* chart = qobject_cast<CChartDoc*>(doc("chart"));
    auto* chartView = qobject_cast<CChartView*>(chart->Frames().value(0)->widget());
    chart->Settings().SymTabVisible = 1;
    chart->UpdateAllViews(nullptr, ChartHint::TabBar);
    chartView->RecalcPanes();
    for (const char* text : {"IBM", "MSFT"})
        chartView->SymbolTabs()->AddTab(QString::fromLatin1(text), false);
    for (const char* text : {"D", "W"})
        chartView->IntervalTabs()->AddTab(QString::fromLatin1(text), false);
    chartView->SymbolTabs()->SelectTabByText(QString::fromStdString(chart->GetSymbol()));
    chartView->IntervalTabs()->SelectTabByText(QString::fromStdString(chart->GetInterval()));
    ASSERT_GE(chartView->SymbolTabs()->SelectedTab(), 0);
    ASSERT_GE(chartView->IntervalTabs()->SelectedTab(), 0);
    // The quote sheet's rows may be sized, in the row-number column the user turns on.
    auto* quote = doc("quote sheet")->Frames().value(0)->findChild<CSgView*>();
    if (!Hand::Grid(doc("quote sheet"))->m_settings.allowRowResize)
        quote->OnCmdMsg(CSgView::ID_LOCK_ROW_HEIGHT, nullptr);
    ASSERT_TRUE(Hand::Grid(doc("quote sheet"))->m_settings.allowRowResize);
    quote->OnCmdMsg(CSgView::ID_ROW_NUMBERS, nullptr);
    const auto rows = [&](const char* name) { return Hand::Grid(doc(name))->GetRowCount(); };
    // The hot list shows two symbols, as its lists' rows come in.
    for (const char* symbol : {"IBM", "MSFT"})
        Hand::Grid(doc("hot list"))->InsertRow(symbol, Hand::Grid(doc("hot list"))->GetFixedRowCount());

    using Act = std::function<void(CBaseDoc*, CBaseFrame*)>;
    const Act deleteKey = [](CBaseDoc* d, CBaseFrame*) { Hand::Key(d, Qt::Key_Delete); };
    const Act moveByCaption = [](CBaseDoc*, CBaseFrame* f) { Hand::MoveByCaption(f); };
    const Act resizeByBorder = [](CBaseDoc*, CBaseFrame* f) { Hand::ResizeByBorder(f); };
    const Act maximiseByCaption = [](CBaseDoc*, CBaseFrame* f) { Hand::MaximiseByCaption(f); };
    const Act columnEdge = [](CBaseDoc* d, CBaseFrame*) { Hand::DragColumnEdge(d, Hand::Grid(d)->FindColumnByHeading("Symbol")); };
    const Act splitDrag = [&](CBaseDoc* d, CBaseFrame*) { Hand::DragSplit(d->Frames().value(0)->findChild<QSplitter*>()); };
    const Act activateAnother = [this](CBaseDoc*, CBaseFrame*) { Area()->activateNextSubWindow(); };
    const Act ticks = [this](CBaseDoc*, CBaseFrame*) {
        for (int i = 0; i < 10; ++i) {
            client.Step(2);
            QCoreApplication::processEvents();
        }
        QTest::qWait(1200);   // every one-second timer fires after the ticks
    };
    const Act mainWindowResized = [this](CBaseDoc*, CBaseFrame*) { frame->resize(frame->size() - QSize(60, 40)); };
    // What the workspace stores as the row starts: an act that first sets the scene (a window
    // maximised or minimised to be restored) takes it again from where the scene stands.
    QByteArray stored;
    const auto rebase = [&] {
        Settle();
        stored = Stored();
        ClearModifiedFlags();
    };
    // The windows' rectangles, to tell that nothing moved them.
    QList<QRect> rects;
    const auto takeRects = [&] {
        rects.clear();
        for (QMdiSubWindow* w : Area()->subWindowList())
            rects << w->geometry();
    };
    const auto sameRects = [&] {
        QList<QRect> now;
        for (QMdiSubWindow* w : Area()->subWindowList())
            now << w->geometry();
        return now == rects;
    };
    // The tape's header, and a spot on it: the middle of a column's heading or its right divider.
    const auto tapeHeader = [](CBaseDoc* d) {
        auto* header = d->Frames().value(0)->findChild<QHeaderView*>(QStringLiteral("1001"));
        EXPECT_NE(header, nullptr);
        return header;
    };
    const auto tapeSpot = [tapeHeader](CBaseDoc* d, int column, bool divider) {
        QHeaderView* header = tapeHeader(d);
        const int left = header->sectionViewportPosition(column), width = header->sectionSize(column);
        return QPoint(divider ? left + width - 1 : left + width / 2, header->height() / 2);
    };
    const Act pluginProperties = [](CBaseDoc* d, CBaseFrame*) {
        Hand::Drive([d] { Hand::PluginMenu(d); }, {{QStringLiteral("Properties..."), {}}, {{}, Hand::Cancel}});
    };
    // The chart's own menu, opened by a right click in its plot away from its line, and the
    // items chosen in it; then what the command opens, driven as given.
    const auto chartMenu = [&](const QStringList& path, std::vector<Hand::Step> then = {}) {
        return [=](CBaseDoc*, CBaseFrame*) {
            std::vector<Hand::Step> steps = Hand::Items(path);
            steps.insert(steps.end(), then.begin(), then.end());
            const QRect plot = chartView->GetPlotRect().toQRect();
            Hand::Drive([=] { Hand::RightClick(chartView, plot.topLeft() + QPoint(plot.width() / 3, 12)); }, steps);
        };
    };
    // The menu of a sheet's heading (or of its first row), and the items chosen in it.
    const auto sheetMenu = [](const char* heading, bool onHeading, const QStringList& path) {
        return [=](CBaseDoc* d, CBaseFrame*) {
            CGridCtrl* g = Hand::Grid(d);
            QRect cell;
            ASSERT_TRUE(g->CellRect(onHeading ? 0 : g->GetFixedRowCount(), g->FindColumnByHeading(heading), &cell));
            Hand::Drive([=] { Hand::RightClick(g->viewport(), cell.center()); }, Hand::Items(path));
        };
    };
    // A command that sets what stands already: given once to set it, then again.
    const auto twice = [&](const Act& once) {
        return [=](CBaseDoc* d, CBaseFrame* f) {
            once(d, f);
            rebase();
            once(d, f);
        };
    };
    const auto command = [this](int id) { return [this, id](CBaseDoc*, CBaseFrame*) { frame->RouteCommand(id); }; };
    struct Row {
        const char* kind;
        const char* action;
        Act act;
        bool counts;
        std::function<bool()> check;   // what the action left, beside the question
    };
    int rowsBefore = 0;
    const Row census[] = {
        {"quote sheet", "Delete key", deleteKey, true, nullptr},
        // Pressed again where the first left the focus, it takes the next row.
        {"quote sheet", "Delete key again",
         [&](CBaseDoc* d, CBaseFrame*) {
             rowsBefore = rows("quote sheet");
             Hand::Grid(d)->setFocus();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
         },
         true, [&] { return rows("quote sheet") == rowsBefore - 1; }},
        {"quote sheet", "Insert key", [](CBaseDoc* d, CBaseFrame*) { Hand::Key(d, Qt::Key_Insert); }, true, nullptr},
        {"quote sheet", "Ctrl+Insert key", [](CBaseDoc* d, CBaseFrame*) { Hand::Key(d, Qt::Key_Insert, Qt::ControlModifier); }, true, nullptr},
        {"quote sheet", "Ask heading's edge dragged", [](CBaseDoc* d, CBaseFrame*) { Hand::DragColumnEdge(d, Hand::Grid(d)->FindColumnByHeading("Ask")); }, true, nullptr},
        {"quote sheet", "Shift+Insert key (an empty column)", [](CBaseDoc* d, CBaseFrame*) { Hand::Key(d, Qt::Key_Insert, Qt::ShiftModifier); }, true, nullptr},
        {"quote sheet", "Down key on the last row (an empty row)",
         [&](CBaseDoc* d, CBaseFrame*) {
             Hand::Key(d, Qt::Key_End);
             rebase();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
         }, true, nullptr},
        {"quote sheet", "Last heading's edge double-clicked (sized to its texts)",
         [](CBaseDoc* d, CBaseFrame*) {
             CGridCtrl* g = Hand::Grid(d);
             QRect head;
             ASSERT_TRUE(g->CellRect(0, g->FindColumnByHeading("Last"), &head));
             QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, QPoint(head.right() + 1, head.center().y()));
         }, true, nullptr},
        {"quote sheet", "row edge dragged", [](CBaseDoc* d, CBaseFrame*) { Hand::DragRowEdge(d); }, true, nullptr},
        {"quote sheet", "moved by its caption", moveByCaption, true, nullptr},
        {"quote sheet", "resized by its border", resizeByBorder, true, nullptr},
        {"quote sheet", "maximised by a double click on its caption", maximiseByCaption, true, nullptr},
        {"quote sheet", "restored by the menu bar's restore button",
         [&](CBaseDoc*, CBaseFrame* f) {
             Hand::MaximiseByCaption(f);
             Settle();
             ASSERT_TRUE(f->isMaximized());
             rebase();
             Hand::RestoreFromMenuBar(frame->menuBar());
         }, true, nullptr},
        {"quote sheet", "maximised from its system menu",
         [](CBaseDoc*, CBaseFrame* f) { Hand::ChooseFromSystemMenu(f, QStringLiteral("Ma&ximize")); }, true, nullptr},
        {"quote sheet", "another window activated", activateAnother, false, nullptr},
        {"quote sheet", "ten ticks of the market", ticks, false, nullptr},
        {"quote sheet", "the main window resized", mainWindowResized, false, nullptr},
        {"one-row quote sheet", "Delete key (its item greyed)",
         [&](CBaseDoc* d, CBaseFrame* f) { rowsBefore = rows("one-row quote sheet"); deleteKey(d, f); }, false,
         [&] { return rows("one-row quote sheet") == rowsBefore; }},
        {"hot list", "Delete key (its item greyed)",
         [&](CBaseDoc* d, CBaseFrame* f) { rowsBefore = rows("hot list"); deleteKey(d, f); }, false,
         [&] { return rows("hot list") == rowsBefore; }},
        {"hot list", "Symbol heading's edge dragged", columnEdge, true, nullptr},
        {"hot list", "moved by its caption", moveByCaption, true, nullptr},
        {"hot list", "ten ticks of the market", ticks, false, nullptr},
        {"option sheet", "Symbol heading's edge dragged", columnEdge, true, nullptr},
        {"option sheet", "split between calls and puts dragged", splitDrag, true, nullptr},
        {"option sheet", "Window > Stacked",
         [this](CBaseDoc*, CBaseFrame*) { frame->RouteCommand(AppCommandIds::ID_STACKED); }, true, nullptr},
        {"option sheet", "moved by its caption", moveByCaption, true, nullptr},
        {"option sheet", "resized by its border", resizeByBorder, true, nullptr},
        {"chart", "moved by its caption", moveByCaption, true, nullptr},
        {"chart", "resized by its border", resizeByBorder, true, nullptr},
        {"chart", "maximised by a double click on its caption", maximiseByCaption, true, nullptr},
        {"chart", "ten ticks of the market", ticks, false, nullptr},
        // The band between the symbol and interval tab strips shares the bar anew.
        {"chart", "band between its tab strips dragged",
         [&](CBaseDoc* d, CBaseFrame* f) {
             auto* view = qobject_cast<CChartView*>(f->widget());
             ASSERT_NE(view, nullptr);
             if (!view->TabBarShown()) {
                 view->OnCmdMsg(CChartView::ID_TAB_BAR, nullptr);
                 rebase();
             }
             ASSERT_EQ(static_cast<CChartDoc*>(d)->Settings().SymTabPercent, 70);
             const QRect symbols = view->SymbolTabs()->geometry();
             const QPoint band(symbols.right() + 5, symbols.center().y());
             Hand::Drag(view, band, band - QPoint(symbols.width() / 2, 0));
         },
         true,
         [&] {
             const int percent = static_cast<CChartDoc*>(doc("chart"))->Settings().SymTabPercent;
             return percent < 70 && Stored().contains("SymTabPercent=" + QByteArray::number(percent) + "\n");
         }},
        {"notepad", "moved by its caption", moveByCaption, true, nullptr},
        {"notepad", "resized by its border", resizeByBorder, true, nullptr},
        {"Level II", "split between the sides dragged", splitDrag, true, nullptr},
        {"Level II", "Window > Stacked",
         [this](CBaseDoc*, CBaseFrame*) { frame->RouteCommand(AppCommandIds::ID_STACKED); }, true, nullptr},
        {"Level II", "moved by its caption", moveByCaption, true, nullptr},
        {"Level II", "ten ticks of the market", ticks, false, nullptr},
        {"boxvolume", "moved by its caption", moveByCaption, true, nullptr},
        {"tribreak", "moved by its caption", moveByCaption, true, nullptr},
        {"tribreak", "resized by its border", resizeByBorder, true, nullptr},
        // A heading clicked sorts the rows by it: the sort keys are stored with the sheet.
        {"quote sheet", "Last heading clicked (sorted)",
         [](CBaseDoc* d, CBaseFrame*) {
             CGridCtrl* g = Hand::Grid(d);
             QRect head;
             ASSERT_TRUE(g->CellRect(0, g->FindColumnByHeading("Last"), &head));
             QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, head.center());
         },
         true, [&] { return Stored().contains("SortInfo="); }},
        // A minimised window restored from the Window menu or the window list, as its caption's
        // restore button restores it.
        {"chart", "minimised, restored by Window > n",
         [&](CBaseDoc*, CBaseFrame* f) {
             f->showMinimized();
             rebase();
             Hand::ChooseFromWindowMenu(frame->menuBar(), f);
         },
         true, [&] { return !doc("chart")->Frames().value(0)->isMinimized(); }},
        {"notepad", "minimised, restored by Windows... > Activate",
         [&](CBaseDoc*, CBaseFrame* f) {
             f->showMinimized();
             rebase();
             Hand::Drive([this] { frame->RouteCommand(AppCommandIds::ID_WINDOW_LIST); },
                         {{{}, [f](QWidget* dialog) {
                              auto* list = dialog->findChild<QListWidget*>();
                              for (int i = 0; list && i < list->count(); ++i)
                                  if (list->item(i)->text() == f->windowTitle())
                                      list->setCurrentRow(i);
                              for (QPushButton* b : dialog->findChildren<QPushButton*>())
                                  if (b->text() == QLatin1String("&Activate"))
                                      b->click();
                          }}});
         },
         true, [&] { return !doc("notepad")->Frames().value(0)->isMinimized(); }},
        {"Level II", "another window activated from the Window menu",
         [&](CBaseDoc*, CBaseFrame*) { Hand::ChooseFromWindowMenu(frame->menuBar(), doc("chart")->Frames().value(0)); },
         false, nullptr},
        // A display plug-in's own settings, kept in its block of the window's section.
        {"tribreak", "Properties..., Show Grid unticked, OK",
         [](CBaseDoc* d, CBaseFrame*) {
             Hand::Drive([d] { Hand::PluginMenu(d); },
                         {{QStringLiteral("Properties..."), {}}, {{}, Hand::SetCheckAndOk(QStringLiteral("Show Grid"), false)}});
         },
         true, nullptr},
        {"tribreak", "Properties..., Cancel", pluginProperties, false, nullptr},
        {"tribreak", "Cursor Tracking",
         [](CBaseDoc* d, CBaseFrame*) { Hand::Drive([d] { Hand::PluginMenu(d); }, {{QStringLiteral("Cursor Tracking"), {}}}); },
         true, nullptr},
        {"profilebars", "Properties..., Show Price Grid unticked, OK",
         [](CBaseDoc* d, CBaseFrame*) {
             Hand::Drive([d] { Hand::PluginMenu(d); }, {{QStringLiteral("Properties..."), {}},
                                                        {{}, Hand::SetCheckAndOk(QStringLiteral("Show Price Grid"), false)}});
         },
         true, nullptr},
        {"profilebars", "Cursor Tracking",
         [](CBaseDoc* d, CBaseFrame*) { Hand::Drive([d] { Hand::PluginMenu(d); }, {{QStringLiteral("Cursor Tracking"), {}}}); },
         true, nullptr},
        {"profilebars", "ten ticks of the market", ticks, false, nullptr},
        {"tapetones", "Grid",
         [](CBaseDoc* d, CBaseFrame*) { Hand::Drive([d] { Hand::PluginMenu(d); }, {{QStringLiteral("Grid"), {}}}); }, true,
         nullptr},
        {"tapetones", "ten ticks of the market", ticks, false, nullptr},
        // The tape stores the order and widths of its columns: a gesture on its header counts
        // when it moves or sizes a column, a plain click or a double click on a divider does not.
        {"tapetones", "Price heading clicked",
         [=](CBaseDoc* d, CBaseFrame*) { QTest::mouseClick(tapeHeader(d)->viewport(), Qt::LeftButton, {}, tapeSpot(d, 3, false)); },
         false, nullptr},
        {"tapetones", "divider after Price double-clicked",
         [=](CBaseDoc* d, CBaseFrame*) {
             QWidget* surface = tapeHeader(d)->viewport();
             const QPoint edge = tapeSpot(d, 3, true);
             Hand::Send(surface, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
             Hand::Send(surface, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
             Hand::Send(surface, QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
             Hand::Send(surface, QEvent::MouseButtonDblClick, edge, Qt::LeftButton, Qt::LeftButton);
             Hand::Send(surface, QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
         },
         false, nullptr},
        {"tapetones", "divider after Price dragged",
         [=](CBaseDoc* d, CBaseFrame*) {
             const QPoint edge = tapeSpot(d, 3, true);
             Hand::Drag(tapeHeader(d)->viewport(), edge, edge + QPoint(40, 0));
         },
         true, nullptr},
        {"tapetones", "Price heading dragged past Size",
         [=](CBaseDoc* d, CBaseFrame*) {
             Hand::Drag(tapeHeader(d)->viewport(), tapeSpot(d, 3, false), tapeSpot(d, 5, false));
         },
         true, nullptr},
        // A command that sets what stands already, or whose dialog is cancelled, changes nothing.
        {"chart", "OHLC Chart from its menu, the chart OHLC already", chartMenu({"OHLC Chart"}), false, nullptr},
        {"chart", "Candlestick Chart from its menu", chartMenu({"Candlestick Chart"}), true,
         [&] { return chart->Settings().series[0].chartType == 1; }},
        {"chart", "Reset from its menu, nothing to reset", twice(chartMenu({"Reset"})), false, nullptr},
        // No overlay symbol is defined for the chart's symbol, and the user defines none.
        {"chart", "Chart > Toggle Secondary Chart, no overlay defined", command(CChartView::ID_TOGGLE_SECONDARY), false,
         [&] { return chart->Settings().ShowSecondary == 0; }},
        {"chart", "Chart > Toggle Tertiary Chart, no overlay defined", command(CChartView::ID_TOGGLE_TERTIARY), false,
         [&] { return chart->Settings().ShowTertiary == 0; }},
        {"chart", "Lines > Edit Lines..., Preferences..., Cancel",
         chartMenu({"Lines", "Edit Lines..."},
                   {{{}, [](QWidget* dialog) {
                         auto* list = dialog->findChild<QTreeWidget*>();
                         ASSERT_TRUE(list && list->topLevelItemCount() > 0);
                         list->setCurrentItem(list->topLevelItem(0));
                         Hand::Click(QStringLiteral("Preferences..."))(dialog);
                     }},
                    {{}, Hand::Cancel},
                    {{}, Hand::Cancel}}),
         false, nullptr},
        // The spacing's key at the end of its range, as its menu item there: nothing to store.
        {"chart", "'-' key at the narrowest spacing",
         [&](CBaseDoc*, CBaseFrame*) {
             chartView->setFocus();
             for (int i = 0; i < 30; ++i)
                 QTest::keyClick(chartView, '-');
             rebase();
             QTest::keyClick(chartView, '-');
         },
         false, [&] { return chart->Settings().BarSpacing == 1; }},
        {"tribreak", "Reset from its system menu, nothing to reset",
         twice([](CBaseDoc*, CBaseFrame* f) { Hand::ChooseFromSystemMenu(f, QStringLiteral("Reset")); }), false, nullptr},
        {"quote sheet", "Align > Left from the Last heading's menu, Last left already",
         twice(sheetMenu("Last", true, {"Align", "Left"})), false, nullptr},
        {"quote sheet", "Unhide Column(s) from the Last heading's menu, nothing hidden",
         sheetMenu("Last", true, {"Unhide Column(s)"}), false, nullptr},
        {"quote sheet", "Unhide Row(s) from a row's menu, nothing hidden", sheetMenu("Last", false, {"Unhide Row(s)"}),
         false, nullptr},
        {"notepad", "Left from its toolbar, the text left already",
         twice([](CBaseDoc*, CBaseFrame* f) {
             QAction* left = nullptr;
             for (QToolBar* bar : f->findChildren<QToolBar*>())
                 for (QAction* a : bar->actions())
                     if (a->data().toInt() == 32810)
                         left = a;
             ASSERT_NE(left, nullptr);
             left->trigger();
         }),
         false, nullptr},
        {"Level II", "Price Format > Default from its menu, the default already",
         [](CBaseDoc* d, CBaseFrame* f) {
             auto* view = f->findChild<CLIIView*>();
             ASSERT_NE(view, nullptr);
             Hand::Drive([view] { Hand::RightClick(view, view->rect().center()); }, Hand::Items({"Price Format", "Default"}));
         },
         false, nullptr},
        {"web", "Text Size > Medium from its toolbar, medium already",
         twice([](CBaseDoc*, CBaseFrame* f) {
             QAction* medium = nullptr;
             for (QToolButton* b : f->findChildren<QToolButton*>())
                 if (b->menu())
                     for (QAction* a : b->menu()->actions())
                         if (QString(a->text()).remove(QLatin1Char('&')) == QLatin1String("Medium"))
                             medium = a;
             ASSERT_NE(medium, nullptr);
             medium->trigger();
         }),
         false, [&] { return Stored().contains("Font=Medium"); }},
        // A tab the user picks shows another symbol or interval, which the chart stores.
        {"chart", "MSFT symbol tab clicked",
         [&](CBaseDoc*, CBaseFrame*) {
             CSymbolIntervalBar* strip = chartView->SymbolTabs();
             const QRect tab = strip->TabAt(1).rect;
             QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(tab.left() + 4, tab.center().y()));
         },
         true, [&] { return chart->GetSymbol() == "MSFT"; }},
        {"chart", "the selected symbol tab clicked again",
         [&](CBaseDoc*, CBaseFrame*) {
             CSymbolIntervalBar* strip = chartView->SymbolTabs();
             const QRect tab = strip->TabAt(strip->SelectedTab()).rect;
             QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(tab.left() + 4, tab.center().y()));
         },
         false, nullptr},
        {"chart", "Ctrl+Page Down in the symbol tabs",
         [&](CBaseDoc*, CBaseFrame*) {
             chartView->SymbolTabs()->setFocus();
             QTest::keyClick(chartView->SymbolTabs(), Qt::Key_PageDown, Qt::ControlModifier);
         },
         true, [&] { return chart->GetSymbol() == "IBM"; }},
        {"chart", "Ctrl+Page Up in the interval tabs",
         [&](CBaseDoc*, CBaseFrame*) {
             chartView->IntervalTabs()->setFocus();
             QTest::keyClick(chartView->IntervalTabs(), Qt::Key_PageUp, Qt::ControlModifier);
         },
         true, [&] { return chart->GetInterval() == "W"; }},
        // Last: Window > Tile arranges the windows once; the window area's later size changes
        // (the main window resized) leave them where they stand.
        {"quote sheet", "Window > Tile", [this](CBaseDoc*, CBaseFrame*) { frame->RouteCommand(AppCommandIds::ID_WINDOW_TILE); },
         true, nullptr},
        {"quote sheet", "the main window resized after Window > Tile",
         [&](CBaseDoc*, CBaseFrame*) {
             takeRects();
             frame->resize(frame->size() + QSize(60, 40));
         },
         false, [&] { return sameRects(); }},
        {"quote sheet", "the main window resized back after Window > Tile",
         [&](CBaseDoc*, CBaseFrame*) {
             takeRects();
             frame->resize(frame->size() - QSize(60, 40));
         },
         false, [&] { return sameRects(); }},
    };
    auto& question = GetWorkspaceHooks().askSaveQuestion;
    const auto programs = question;
    for (const Row& row : census) {
        SCOPED_TRACE(std::string(row.kind) + ": " + row.action);
        CBaseDoc* d = doc(row.kind);
        ASSERT_NE(d, nullptr);
        CBaseFrame* f = d->Frames().value(0);
        ASSERT_NE(f, nullptr);
        for (QMdiSubWindow* w : Area()->subWindowList())
            if (w->isMaximized())
                w->showNormal();
        Area()->setActiveSubWindow(f);
        f->raise();
        rebase();
        row.act(d, f);
        Settle();
        int asked = 0;
        question = [&asked](bool*) { ++asked; return kIdNo; };
        EXPECT_TRUE(ShellQueryEndSession());
        question = programs;
        EXPECT_EQ(asked, row.counts ? 1 : 0) << "The Workspace has changed. Do you want to save these changes?";
        if (row.counts) {
            EXPECT_TRUE(d->IsModified()) << "the window acted on is the one changed";
        }
        // Asked exactly where the stored file changes.
        const QByteArray now = Stored();
        EXPECT_EQ(now != stored, row.counts) << "the stored workspace changed:" << Difference(stored, now);
        if (row.check) {
            EXPECT_TRUE(row.check());
        }
    }
    // The auto-cycle steps the chart's tabs by itself: the symbol it shows is the program's doing.
    chart->Settings().SibAutoCycle = 1;
    rebase();
    const std::string before = chart->GetSymbol();
    chart->StepAutoCycle();
    Settle();
    EXPECT_NE(chart->GetSymbol(), before);
    EXPECT_EQ(ExitAsks(), 0) << "the auto-cycle's step";
    chart->Settings().SibAutoCycle = 0;
}

// Every window File > New makes is a window more in the stored workspace, whatever its kind:
// the census walks the File > New menu as the program fills it (every kind the templates make
// from it, display plug-ins included), in a workspace opened from a file and left untouched.
// Exit asks exactly where the stored file changes; a dialog the command opens is answered as
// asked (OK makes the window, Cancel makes nothing).
TEST_F(WorkspaceUntouchedTest, EveryWindowFileNewMakesIsAChangeOfTheStoredWorkspace)
{
    MakeWorkspace();
    const QString path = home.filePath(QStringLiteral("opened.wkf"));
    nextFileName = path;
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
    ClearModifiedFlags();
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
    ASSERT_FALSE(IsWorkspaceModified());
    const auto releaseLists = ServeTheTradersLists();
    ASSERT_FALSE(HasFailure()) << "the trader's lists";

    const QList<QAction*> items = FileNewItems();
    ASSERT_FALSE(items.isEmpty());
    std::set<DocKind> kindsMade;
    QStringList refused;   // items whose dialog would not take OK
    int walked = 0;
    for (QAction* item : items) {
        for (const bool accept : {true, false}) {
            const std::string name = QString(item->text()).remove(QLatin1Char('&')).toStdString()
                                    + (accept ? "" : ", its dialog cancelled");
            SCOPED_TRACE(name);
            Settle();
            const QByteArray before = Stored();
            ClearModifiedFlags();
            const QList<CBaseDoc*> open = GetDocManager()->AllDocuments();
            QList<CBaseDoc*> hidden;
            for (CBaseDoc* d : open)
                if (!d->Frames().isEmpty() && d->Frames().first()->isHidden())
                    hidden << d;
            const bool dialog = ChooseAnswering(item, accept);
            if (!accept && !dialog)
                break;   // nothing to cancel
            ++walked;
            QList<CBaseDoc*> made;
            for (CBaseDoc* d : GetDocManager()->AllDocuments())
                if (!open.contains(d))
                    made << d;
            const int asked = ExitAsks();
            const bool storedChanged = Stored() != before;
            const QByteArray after = Stored();
            EXPECT_EQ(asked, storedChanged ? 1 : 0) << "Exit asks exactly where the stored file changes:"
                                                    << Difference(before, after);
            for (CBaseDoc* d : hidden)
                if (GetDocManager()->AllDocuments().contains(d) && !d->Frames().first()->isHidden())
                    kindsMade.insert(d->GetDocTemplate()->Kind());   // View Alerts shows the one there is
            if (!made.isEmpty()) {
                EXPECT_TRUE(storedChanged) << "a window made is a window stored";
            }
            if (accept && dialog && made.isEmpty())
                refused << QString(item->text()).remove(QLatin1Char('&')).remove(QLatin1Char(' '));
            if (!accept) {
                EXPECT_TRUE(made.isEmpty()) << "a cancelled dialog makes no window";
            }
            for (CBaseDoc* d : made) {
                kindsMade.insert(d->GetDocTemplate()->Kind());
                d->OnCloseDocument();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    EXPECT_GT(walked, 10);
    EXPECT_TRUE(refused.isEmpty()) << "dialogs that would not take OK: " << refused.join(QStringLiteral(", ")).toStdString();
    // Every kind the templates make is one File > New makes, and so was walked through OK.
    for (const auto& t : GetDocManager()->Templates())
        EXPECT_TRUE(kindsMade.count(t->Kind())) << t->Info().docName << " is made by no File > New item";
}

namespace {

// A command of a window's own, chosen where the user finds it: through the window's route (its
// menus, the menu bar and its keys carry the id) or, for a window that offers it only there, from
// its system menu. False when the window offers it nowhere.
bool ChooseWindowCommand(CMainFrame* main, CBaseFrame* f, int id, const QString& text)
{
    CCmdUI ui(id);
    if (RouteCmdMsg(ActiveWindowRoute(main->MdiArea()), id, &ui) && ui.IsEnabled()) {
        main->RouteCommand(id);
        return true;
    }
    if (QMenu* menu = f->systemMenu()) {
        emit menu->aboutToShow();   // the recent styles are listed afresh at each opening
        for (QAction* a : menu->actions()) {
            const bool recent = a->property("recentStyle").toInt() == id;
            if (recent || (!text.isEmpty() && QString(a->text()).remove(QLatin1Char('&')) == text)) {
                if (!a->isEnabled())
                    return false;
                a->trigger();
                return true;
            }
        }
    }
    // The window's own menu, opened by a right click a third of the way across what it shows (off
    // the split between two panes): first to find where the item stands (in a submenu too), then
    // to choose it there with the keyboard.
    QWidget* content = f->widget();
    if (!content)
        return false;
    QPoint at(content->width() / 3, content->height() / 2);
    QWidget* target = content->childAt(at) ? content->childAt(at) : content;
    at = target->mapFrom(content, at);
    const auto itemText = [](const QAction* a) {
        return QString(a->text()).remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    };
    std::function<QStringList(QMenu*)> pathTo = [&](QMenu* menu) -> QStringList {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu()) {
                const QStringList rest = pathTo(a->menu());
                if (!rest.isEmpty())
                    return QStringList{itemText(a)} + rest;
            } else if (a->isEnabled() && (CommandIdOf(a) == id || a->data().toInt() == id || (!text.isEmpty() && itemText(a) == text))) {
                return {itemText(a)};
            }
        }
        return {};
    };
    QStringList path;
    bool opened = false;
    const auto look = [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && !opened) {
            opened = true;
            path = pathTo(menu);
            menu->close();
        }
    };
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, look);
    poll.start();
    Hand::RightClick(target, at);
    look();   // a menu shown without a loop of its own stands open now
    poll.stop();
    if (path.isEmpty())
        return false;
    Hand::Drive([&] { Hand::RightClick(target, at); }, Hand::Items(path));
    return true;
}

} // namespace

// A style loaded into an open window is the user's change of it exactly where what the workspace
// stores of the window changed, whichever way it is loaded (Load Default Style, a recent style):
// a style saved from the window itself gives back the window as it stood and asks nothing; a
// style that differs (another link colour) shows, is stored and makes File > Exit ask. The census
// walks every kind File > New makes (display plug-ins included): a kind that offers styles later
// joins it by itself.
TEST_F(WorkspaceUntouchedTest, AStyleLoadedIntoAnOpenWindowCountsExactlyWhereTheStoredWindowChanged)
{
    const auto releaseLists = ServeTheTradersLists();
    ASSERT_FALSE(HasFailure()) << "the trader's lists";
    const std::vector<Made> windows = EveryKindFileNewMakes();
    ASSERT_FALSE(windows.empty());

    QStringList walked;
    for (const Made& k : windows) {
        SCOPED_TRACE(k.name);
        CBaseDoc* d = k.doc;
        CBaseFrame* f = d->Frames().value(0);
        ASSERT_NE(f, nullptr);
        for (QMdiSubWindow* w : Area()->subWindowList())
            if (w->isMaximized())
                w->showNormal();
        f->show();
        Area()->setActiveSubWindow(f);
        Settle();
        const int group = d->GetSymbolStatus();
        const int other = group == 3 ? 4 : 3;
        // The style as the window stands: Set as Default Style.
        if (!ChooseWindowCommand(frame.get(), f, AppCommandIds::ID_SET_DEFAULT_STYLE, QStringLiteral("Set as Default Style")))
            continue;   // the kind keeps no styles
        walked << QString::fromStdString(k.name);
        Settle();
        // What one way of loading the style leaves: asked where the stored window changed.
        const auto load = [&](const char* way, const std::function<bool()>& choose, bool differs) {
            SCOPED_TRACE(way);
            d->SetSymbolGroup(group);
            Settle();
            ClearModifiedFlags();
            // The window's own section: other windows' stored state may follow the market meanwhile.
            const QByteArray before = d->StoredSection();
            ASSERT_TRUE(choose()) << "not offered";
            Settle();
            const QByteArray after = d->StoredSection();
            EXPECT_EQ(after != before, differs) << Difference(before, after);
            EXPECT_EQ(ExitAsks(), after != before ? 1 : 0) << "The Workspace has changed. Do you want to save these changes?";
            if (differs) {
                EXPECT_EQ(d->GetSymbolStatus(), other) << "the style's link colour";
            }
        };
        const auto loadDefault = [&] {
            return ChooseWindowCommand(frame.get(), f, AppCommandIds::ID_LOAD_DEFAULT_STYLE, QStringLiteral("Load Default Style"));
        };
        load("its own style, Load Default Style", loadDefault, false);
        // A style that differs from the window: saved with another link colour.
        d->SetSymbolGroup(other);
        ASSERT_TRUE(ChooseWindowCommand(frame.get(), f, AppCommandIds::ID_SET_DEFAULT_STYLE, QStringLiteral("Set as Default Style")));
        Settle();
        load("another style, Load Default Style", loadDefault, true);
        load("another style, the first recent style",
             [&] { return ChooseWindowCommand(frame.get(), f, AppCommandIds::ID_RECENT_STYLE_FIRST, QString()); }, true);
        d->SetSymbolGroup(group);
        Settle();
    }
    // The kinds a trader keeps styles of: every sheet kind, the chart, Level II, display plug-ins.
    for (const char* kind : {"Quote Sheet", "Chart", "Level II"})
        EXPECT_TRUE(std::any_of(walked.begin(), walked.end(), [&](const QString& w) { return w.contains(QLatin1String(kind)); }))
            << kind << " not walked; walked: " << walked.join(QStringLiteral(", ")).toStdString();
    ClearModifiedFlags();
}

// Recent styles are kept per kind in the profile, not by the window: for every kind File > New
// makes that offers styles (each display plug-in a kind of its own, whichever item opens it), a
// style loaded into one window is offered by the next window of that kind, and by no window of
// another kind.
TEST_F(WorkspaceUntouchedTest, EveryKindOffersTheStylesLoadedInAnyOfItsWindows)
{
    const auto releaseLists = ServeTheTradersLists();
    ASSERT_FALSE(HasFailure()) << "the trader's lists";
    // A window's kind as the user knows it: its template, a sheet's kind, a display window's plug-in.
    const auto kindOf = [](CBaseDoc* d) {
        std::string kind = d->GetDocTemplate()->Info().docName;
        if (auto* sheet = qobject_cast<CSgDoc*>(d))
            kind += " " + std::string(CSgDoc::DefaultTitle(sheet->Kind()));
        if (auto* display = qobject_cast<CDisplayDoc*>(d); display && display->Wrapper())
            kind += " " + display->Wrapper()->GetPath().toStdString();
        return kind;
    };
    const std::vector<Made> firsts = EveryKindFileNewMakes();
    ASSERT_FALSE(firsts.empty());
    QDir styles(home.filePath(QStringLiteral("styles")));
    ASSERT_TRUE(styles.mkpath(QStringLiteral(".")));
    std::map<std::string, QStringList> loaded;   // by kind: the styles loaded in its first windows
    QStringList walked;
    for (size_t i = 0; i < firsts.size(); ++i) {
        const Made& k = firsts[i];
        SCOPED_TRACE(k.name);
        CBaseFrame* f = k.doc->Frames().value(0);
        ASSERT_NE(f, nullptr);
        f->show();
        Area()->setActiveSubWindow(f);
        Settle();
        if (!ChooseWindowCommand(frame.get(), f, AppCommandIds::ID_SET_DEFAULT_STYLE, QStringLiteral("Set as Default Style")))
            continue;   // the kind keeps no styles
        Settle();
        EXPECT_FALSE(k.doc->GetDocTypeName().isEmpty()) << "a kind offering styles keeps them under a name of its own";
        const QString style = styles.filePath(QStringLiteral("kind%1.style").arg(i));
        ASSERT_TRUE(k.doc->SaveStyle(style));
        ASSERT_TRUE(k.doc->LoadStyle(style, true));
        loaded[kindOf(k.doc)] << style;
        walked << QString::fromStdString(k.name);
        EXPECT_TRUE(k.doc->RecentStyles().contains(style));
    }
    for (const char* kind : {"Quote Sheet", "Chart", "Level II"})
        EXPECT_TRUE(std::any_of(walked.begin(), walked.end(), [&](const QString& w) { return w.contains(QLatin1String(kind)); }))
            << kind << " not walked; walked: " << walked.join(QStringLiteral(", ")).toStdString();

    const std::vector<Made> seconds = EveryKindFileNewMakes();
    for (const Made& k : seconds) {
        const std::string kind = kindOf(k.doc);
        if (!loaded.count(kind))
            continue;
        SCOPED_TRACE(k.name);
        const QStringList offered = k.doc->RecentStyles();
        for (const auto& [other, kept] : loaded)
            for (const QString& style : kept)
                EXPECT_EQ(offered.contains(style), other == kind)
                    << "a style loaded in a window of " << other << "; offered " << offered.join(QLatin1Char('|')).toStdString();
    }
    ClearModifiedFlags();
}

namespace {

// What the user sees of each window: its kind and caption, where it stands and in what state, its
// link colours, and what it shows that the user made (a sheet's headings, widths, rows and typed
// texts; a chart's symbol, interval, studies and drawings; a note's text). Sorted, so that the
// windows' order in the file has no say.
std::vector<std::string> WhatTheUserSees()
{
    std::vector<std::string> seen;
    for (CBaseDoc* doc : GetDocManager()->AllDocuments()) {
        CBaseFrame* f = doc->Frames().value(0);
        std::string d = doc->GetDocTemplate()->Info().docName + std::string(" ") + doc->GetTitle().toStdString();
        if (f) {
            const QRect r = SavedWindowRect(f);
            d += " [" + f->windowTitle().toStdString() + "] " + QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString()
                 + (f->isMaximized() ? " maximised" : f->isMinimized() ? " minimised" : f->isHidden() ? " hidden" : "");
        }
        d += " links " + std::to_string(doc->GetSymbolStatus()) + "/" + std::to_string(doc->GetIntervalStatus());
        if (auto* chart = qobject_cast<CChartDoc*>(doc)) {
            d += " " + chart->GetSymbol() + "," + chart->GetInterval() + " studies";
            for (const auto& s : chart->Studies())
                d += " " + s->GetTitle();
            d += " drawings " + std::to_string(chart->LineTools().size());
        }
        if (auto* note = qobject_cast<CWordPadDoc*>(doc))
            d += " text " + note->TextDocument()->toPlainText().toStdString();
        if (f)
            for (CSgView* view : f->findChildren<CSgView*>()) {
                const CGridCtrl& g = *view->Grid();
                for (int c = 0; c < g.GetColumnCount(); ++c)
                    d += " | " + g.GetItemText(0, c) + ":" + std::to_string(g.GetColumnWidth(c));
                for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
                    d += "\n    " + g.GetRowSymbol(r);
                    for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c)
                        if (const CGridCell* cell = g.GetCell(r, c); cell && (cell->m_exStates & kExSymbolCell))
                            d += " shown '" + g.GetCellLook(r, c).text + "'";
                        else if (cell && !cell->m_text.empty())
                            d += " '" + cell->m_text + "'";
                }
            }
        seen.push_back(d);
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

} // namespace

// Every window kind in one workspace, each with what a trader puts in it (a chart with a study and
// a drawing, a quote sheet with positions, a typed cell and a total, a note's text, link colours,
// a minimised window), saved, closed and opened again through File > Open Workspace: each window
// shows what it showed, the file saved again is the file saved before, and after a minute of the
// market File > Exit asks nothing. (A maximised window of each kind: window_states_open_test.)
TEST_F(WorkspaceUntouchedTest, EveryKindComesBackAsTheUserLeftItAndStaysUnchanged)
{
    const auto releaseLists = ServeTheTradersLists();
    ASSERT_FALSE(HasFailure()) << "the trader's lists";
    const std::vector<Kind> trader = MakeWorkspace();
    const std::vector<Made> every = EveryKindFileNewMakes();
    ASSERT_FALSE(every.empty());
    // A typed text in the quote sheet's Note column the user added.
    for (const Kind& k : trader)
        if (std::string(k.name) == "quote sheet") {
            CGridCtrl& g = *Hand::Grid(k.doc);
            const int note = g.InsertUserColumn(-1, "Note");
            if (CGridCell* cell = g.GetCell(g.GetFixedRowCount(), note)) {
                cell->m_text = "watch";
                g.SetCellFormula(cell, cell->m_text, false);
            }
            k.doc->SetSymbolGroup(3);
        }
    every.front().doc->SetIntervalGroup(5);
    every.back().doc->SetSymbolGroup(2);
    every[every.size() / 2].doc->Frames().value(0)->showMinimized();
    Settle();
    const std::vector<std::string> before = WhatTheUserSees();
    const QByteArray stored = Stored();
    const QString path = home.filePath(QStringLiteral("every.wkf"));
    nextFileName = path;
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(GetDocManager()->AllDocuments().isEmpty());

    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
    Settle();
    // The alert window opens hidden, its alerts watching unseen: View Alerts shows it as it was.
    EXPECT_TRUE(commands->OnCommand(CAppCommands::ID_VIEW_ALERTS));
    Settle();
    const std::vector<std::string> after = WhatTheUserSees();
    EXPECT_EQ(after.size(), before.size()) << "windows";
    for (size_t i = 0; i < std::max(before.size(), after.size()); ++i)
        EXPECT_EQ(i < after.size() ? after[i] : "(none)", i < before.size() ? before[i] : "(none)");
    EXPECT_EQ(Difference(stored, Stored()), "") << "the file saved again";
    EXPECT_EQ(Modified(), "") << "at once";
    MinuteOfMarket();
    EXPECT_EQ(Modified(), "") << "after a minute";
    EXPECT_EQ(ExitAsks(), 0) << "The Workspace has changed. Do you want to save these changes?";
    ClearModifiedFlags();
}

namespace {

// A symbol dragged in from another window and dropped on the widget.
void DropSymbol(QWidget* target, const char* symbol)
{
    QMimeData data;
    data.setText(QString::fromLatin1(symbol));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

// Every way the user hands the windows a symbol or interval through their links: each control of
// the symbol bar (walked as the bar holds them, so a control added later must join), a sheet row
// chosen, a symbol dropped on a window, another program's or a plug-in's symbol through the hub.
// The windows that took it are changed by the user: Exit asks exactly where the stored workspace
// changed, and a symbol the windows show already asks nothing.
TEST_F(WorkspaceUntouchedTest, EverySymbolTheUserGivesThroughTheLinksCountsInTheWindowsThatTookIt)
{
    // The automation interface's symbols go to the White windows, as the user set it.
    const int automationGroup = g_AppPreferences.SisCom;
    g_AppPreferences.SisCom = kLinkWhite;
    const auto restoreGroup = qScopeGuard([automationGroup] { g_AppPreferences.SisCom = automationGroup; });
    const std::vector<Kind> kinds = MakeWorkspace();
    const auto doc = [&](const std::string& name) { return KindNamed(kinds, name); };
    for (const Kind& k : kinds)
        ASSERT_NE(k.doc, nullptr) << k.name;
    auto* chart = qobject_cast<CChartDoc*>(doc("chart"));
    CBaseDoc* levelII = doc("Level II");
    ASSERT_TRUE(chart && levelII);
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_TRUE(hub && bar);
    auto* symbolBox = bar->findChild<QComboBox*>(QStringLiteral("1015"));
    auto* intervalBox = bar->findChild<QComboBox*>(QStringLiteral("1008"));
    ASSERT_TRUE(symbolBox && symbolBox->lineEdit() && intervalBox && intervalBox->lineEdit());
    const auto type = [](QComboBox* box, const char* text) {
        box->lineEdit()->setFocus(Qt::OtherFocusReason);
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(text));
    };
    // An item of the box's list chosen with the arrow key from the item before it.
    const auto pick = [](QComboBox* box, const char* item) {
        const int at = box->findText(QString::fromLatin1(item));
        ASSERT_GT(at, 0) << item;
        box->setCurrentIndex(at - 1);
        box->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), QString::fromLatin1(item));
    };
    const auto shows = [&](const char* symbol, const char* interval) {
        return QString::fromStdString(chart->GetSymbol()).contains(QLatin1String(symbol), Qt::CaseInsensitive)
            && (!interval || chart->GetInterval() == interval);
    };

    using Act = std::function<void()>;
    struct Row {
        std::string route;
        Act act;
        bool counts;
        std::function<bool()> check;
    };
    // The bar's controls, each by what the user does with it.
    const std::map<QString, std::vector<Row>> byControl = {
        {QStringLiteral("1015"),
         {{"the symbol typed, Enter", [&] { type(symbolBox, "msft"); QTest::keyClick(symbolBox->lineEdit(), Qt::Key_Return); },
           true, [&] { return shows("MSFT", nullptr) && levelII->IsModified(); }},
          {"the symbol the windows show typed again, Enter",
           [&] { type(symbolBox, "msft"); QTest::keyClick(symbolBox->lineEdit(), Qt::Key_Return); }, false, nullptr},
          {"a symbol chosen from the list",
           [&] {
               bar->SetLists({QStringLiteral("IBM"), QStringLiteral("AAPL")}, bar->IntervalItems());
               pick(symbolBox, "AAPL");
           },
           true, [&] { return shows("AAPL", nullptr); }}}},
        {QStringLiteral("1008"),
         {{"the interval typed, Enter", [&] { type(intervalBox, "W"); QTest::keyClick(intervalBox->lineEdit(), Qt::Key_Return); },
           true, [&] { return shows("AAPL", "W"); }},
          {"an interval chosen from the list", [&] { pick(intervalBox, "Daily"); }, true, [&] { return shows("AAPL", "D"); }}}},
        {QStringLiteral("1016"),
         {{"the symbol typed, Apply", [&] { type(symbolBox, "ibm"); QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("1016")), Qt::LeftButton); },
           true, [&] { return shows("IBM", "D"); }}}},
        // What the All box changes is the windows' only where they store the flag: asked exactly there.
        {QStringLiteral("1114"), {}},
        // The link groups the bar sends with are the bar's own, kept in the profile.
        {QStringLiteral("1085"), {}},
        {QStringLiteral("1086"), {}},
    };
    std::vector<Row> census;
    for (QWidget* control : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QComboBox*>(control) && !qobject_cast<QAbstractButton*>(control))
            continue;
        const auto known = byControl.find(control->objectName());
        if (known == byControl.end()) {
            ADD_FAILURE() << "a control of the symbol bar the census does not know: "
                          << control->objectName().toStdString() << " " << control->metaObject()->className();
            continue;
        }
        census.insert(census.end(), known->second.begin(), known->second.end());
    }
    const auto sheetRow = [&](const char* symbol) {
        return [=] {
            CGridCtrl* g = Hand::Grid(doc("quote sheet"));
            for (int r = g->GetFixedRowCount(); r < g->GetRowCount(); ++r)
                if (QString::fromStdString(g->GetBoundSymbol(r)).contains(QLatin1String(symbol))) {
                    g->setFocus();
                    g->MoveFocusTo(r, g->FirstDataColumn());
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    return;
                }
            ADD_FAILURE() << "no row " << symbol;
        };
    };
    // The symbol dropped on the window's view, where a drag from a sheet lets it go.
    const auto drop = [&](const char* kind, const char* symbol) {
        return [=] {
            QWidget* frameOf = doc(kind)->Frames().value(0);
            QWidget* view = frameOf->findChild<CChartView*>();
            if (!view)
                view = frameOf->findChild<CLIIView*>();
            if (!view)
                view = frameOf->findChild<CDisplayView*>();
            ASSERT_NE(view, nullptr) << kind;
            DropSymbol(view, symbol);
        };
    };
    const std::vector<Row> others = {
        {"a quote sheet row chosen with Enter", sheetRow("MSFT"), true, [&] { return shows("MSFT", nullptr); }},
        {"the same row chosen again", sheetRow("MSFT"), false, nullptr},
        {"a symbol dropped on the chart", drop("chart", "AAPL"), true, [&] { return shows("AAPL", nullptr) && chart->IsModified(); }},
        {"a symbol dropped on Level II", drop("Level II", "AAPL"), true, [&] { return levelII->IsModified(); }},
        {"a symbol dropped on a display window", drop("boxvolume", "AAPL"), true,
         [&] { return doc("boxvolume")->IsModified(); }},
        {"a symbol from the automation interface", [&] { hub->SetSymbolFromAutomation(QStringLiteral("IBM")); },
         true, [&] { return shows("IBM", nullptr); }},
        {"an interval from the automation interface", [&] { hub->SetIntervalFromAutomation(QStringLiteral("W")); },
         true, [&] { return shows("IBM", "W"); }},
        {"a symbol and interval from the automation interface",
         [&] { hub->SetSymbolAndIntervalFromAutomation(QStringLiteral("MSFT"), QStringLiteral("D")); },
         true, [&] { return shows("MSFT", "D"); }},
        {"a symbol from the outside charting program",
         [&] { hub->SetSymbolFromOutsideProgram(QStringLiteral("AAPL"), QString(), kLinkWhite); },
         true, [&] { return shows("AAPL", nullptr); }},
        {"a plug-in's symbol", [&] { hub->SetSymbolFromBar(QStringLiteral("IBM"), 0, kLinkWhite); },
         true, [&] { return shows("IBM", nullptr); }},
    };
    census.insert(census.end(), others.begin(), others.end());

    // Each window's stored section, without where the user merely stands in it.
    const auto sections = [&] {
        std::map<CBaseDoc*, QByteArray> kept;
        for (const Kind& k : kinds) {
            QByteArray section;
            for (const QByteArray& line : k.doc->StoredSection().split('\n'))
                if (!line.startsWith("CurCell="))
                    section += line + '\n';
            kept[k.doc] = section;
        }
        return kept;
    };
    for (const Row& row : census) {
        SCOPED_TRACE(row.route);
        Settle();
        const QByteArray stored = Stored();
        const std::map<CBaseDoc*, QByteArray> was = sections();
        ClearModifiedFlags();
        row.act();
        Settle();
        // The windows that took it are the changed ones, and only they.
        for (const auto& [d, section] : sections())
            EXPECT_EQ(d->IsModified(), section != was.at(d)) << "window " << d->GetTitle().toStdString();
        const QByteArray now = Stored();
        EXPECT_EQ(ExitAsks(), row.counts ? 1 : 0) << "The Workspace has changed. Do you want to save these changes?";
        EXPECT_EQ(now != stored, row.counts) << "the stored workspace changed:" << Difference(stored, now);
        if (row.check) {
            EXPECT_TRUE(row.check()) << "the chart shows " << chart->GetSymbol() << "," << chart->GetInterval()
                                     << "; changed: " << Modified();
        }
    }
    // The All box and the link-group boxes: asked exactly where the stored workspace changed.
    for (const char* name : {"1114", "1085", "1086"}) {
        SCOPED_TRACE(name);
        QWidget* control = bar->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr);
        if (!control->isEnabled())
            continue;
        Settle();
        const QByteArray stored = Stored();
        ClearModifiedFlags();
        if (auto* box = qobject_cast<QComboBox*>(control)) {
            const int was = box->currentIndex();
            box->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(box, was + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(box->currentIndex(), was);
            Settle();
            EXPECT_EQ(ExitAsks(), 0) << "the bar's own link group";
            EXPECT_EQ(Difference(stored, Stored()), "");
            box->setCurrentIndex(was);
            emit box->activated(was);
        } else {
            QTest::mouseClick(qobject_cast<QAbstractButton*>(control), Qt::LeftButton);
            Settle();
            const QByteArray now = Stored();
            EXPECT_EQ(ExitAsks(), now != stored ? 1 : 0) << Difference(stored, now);
        }
    }
}
