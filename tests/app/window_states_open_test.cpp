// A saved workspace opens its windows as they stood, whatever their kind and state: each window
// kind (every sheet kind, chart, Level II, notepad, web, link, link space, explorer, simple alerts,
// room, every display plug-in shipped), saved normal, maximised or minimised, active or not, alone
// or beside another window, opens once from the workspace through the real open, in that state,
// at its own rectangle, with the window that was active active again. Showing a window read from
// a file never re-enters its own placement: a display plug-in's window saved maximised (File > New
// > "Tolvane Add-In: EquiVolume" while the windows are maximised) or minimised, and a room window
// likewise, opens from every place a workspace is opened from, the program alive.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <algorithm>
#include <vector>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_template.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "host/plugin_registry.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sheets/sheets_install.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

// A window kind as File > New (or its own command) opens it: by command, or a display plug-in by
// its library; a kind whose New asks the user first (the chain, the criteria) as a workspace
// section makes it.
struct WindowKind {
    const char* name;
    int command;
    const char* library = nullptr;
    const char* section = nullptr;
};
const WindowKind kWindowKinds[] = {
    {"quote sheet", CAppCommands::ID_NEW_QUOTESHEET},
    {"option sheet", 0, nullptr, "[OptionSheet]\nFileVersion=1.01\nTitle=Chain\nOptionChain=IBM\n[/OptionSheet]\n"},
    {"hot list", 0, nullptr, "[HotList]\nFileVersion=2\nTitle=Hot\n[/HotList]\n"},
    {"scanner", 0, nullptr, "[Scanner]\nFileVersion=1.01\nTitle=Scan\n[/Scanner]\n"},
    {"alert sheet", CAppCommands::ID_NEW_ALERTSHEET},
    {"chart", CAppCommands::ID_NEW_CHART},
    {"Level II", CAppCommands::ID_NEW_LEVEL2},
    {"notepad", CAppCommands::ID_NEW_NOTEPAD},
    {"web", CAppCommands::ID_NEW_WEB},
    {"link", CAppCommands::ID_NEW_LINK},
    {"link space", CAppCommands::ID_NEW_LINKSPACE},
    {"explorer", CAppCommands::ID_NEW_KESTRUN},
    {"simple alerts", CAppCommands::ID_VIEW_ALERTS},
    {"room", CAppCommands::ID_SKELLANCAST},
    {"three-point break", 0, "tribreak"},
    {"point and figure", 0, "xogrid"},
    {"market profile", 0, "profilebars"},
    {"equivolume", 0, "boxvolume"},
    {"bid/ask", 0, "spreadbars"},
    {"time and sales", 0, "tapetones"},
};
const char* const kDisplayLibraries[] = {"tribreak", "xogrid", "profilebars", "boxvolume", "spreadbars", "tapetones",
                                         "roombeam"};

enum class State { Normal, Maximised, Minimised };
const char* StateName(State s)
{
    return s == State::Maximised ? "maximised" : s == State::Minimised ? "minimised" : "normal";
}
State StateOf(const QMdiSubWindow* sub)
{
    return sub->isMinimized() ? State::Minimised : sub->isMaximized() ? State::Maximised : State::Normal;
}

class WindowStatesOpen : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        // The display plug-ins, as the program finds them in its plug-in folder and its cache.
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs, [] { InstallSheets(); }};
        parts.pluginDir = QStringLiteral(TQ_PROGRAM_PLUGIN_DIR);
        parts.plugins.assign(std::begin(kDisplayLibraries), std::end(kDisplayLibraries));
        parts.activeFrame = parts.linkIbmDaily = parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
        // A window that asks something as it opens is answered Cancel, and the question noted
        // (the workspace's loading window, which tells where a read is, is no question).
        closer.setInterval(15);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->windowTitle() != QLatin1String("Loading Workspace...")) {
                asked << modal->windowTitle();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        closer.start();
    }
    void TearDown() override
    {
        closer.stop();
        EndAllWindows();
        SetCurrentWorkspacePath(QString());
        ManualMarketProgram::TearDown();
    }

    // The File > New item of a display plug-in ("Tolvane Add-In: EquiVolume"), by its library.
    int DisplayPluginCommand(const char* library) const
    {
        auto& plugins = CAppCommands::Services().displayPlugins;
        if (plugins)
            for (const auto& p : plugins())
                if (QFileInfo(p.name).baseName() == QLatin1String(library))
                    return p.commandId;
        return 0;
    }
    // A new window of the kind, as its command opens it (or as a workspace holding only its
    // section does).
    QMdiSubWindow* NewWindow(const WindowKind& kind)
    {
        const QList<QMdiSubWindow*> before = Area()->subWindowList();
        if (kind.section) {
            const QString path = Path("Section.wkf");
            EXPECT_TRUE(tq::test::writeFileBytes(path, QByteArray("[Workspace]\nFileVersion=1.00\n") + kind.section));
            EXPECT_TRUE(ReadWorkspace(path, false));
        } else {
            const int command = kind.library ? DisplayPluginCommand(kind.library) : kind.command;
            EXPECT_NE(command, 0) << kind.name;
            EXPECT_TRUE(commands->OnCommand(command)) << kind.name;
        }
        Settle();
        for (QMdiSubWindow* sub : Area()->subWindowList())
            if (!before.contains(sub))
                return sub;
        ADD_FAILURE() << "no " << kind.name << " window opened";
        return nullptr;
    }
    // The kind of window, as the workspace names it (an alert sheet is stored as a quote sheet).
    static QString KindOf(const QMdiSubWindow* sub)
    {
        const auto* frame = qobject_cast<const CBaseFrame*>(sub);
        const CBaseDoc* doc = frame ? frame->GetDocument() : nullptr;
        const CDocTemplate* t = doc ? doc->GetDocTemplate() : nullptr;
        return t ? QString::fromLatin1(t->Info().sectionName) : QString();
    }
    QList<QMdiSubWindow*> OfKind(const QString& kind) const
    {
        QList<QMdiSubWindow*> found;
        for (QMdiSubWindow* sub : Area()->subWindowList())
            if (KindOf(sub) == kind)
                found << sub;
        return found;
    }
    // What a user sees of the windows, in the order they stand, the active one marked: kind,
    // state and the rectangle each comes back to in its normal state.
    std::string Describe() const
    {
        std::string out;
        for (QMdiSubWindow* sub : Area()->subWindowList(QMdiArea::StackingOrder)) {
            const QRect r = StoredWindowRect(sub).toQRect();
            out += KindOf(sub).toStdString() + " " + StateName(StateOf(sub)) + " "
                + QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString()
                + (sub == Area()->activeSubWindow() ? " active" : "") + "; ";
        }
        return out;
    }

    MessageBoxRecorder boxes;   // a question no test answers must not wait for a user
    QTimer closer;
    QStringList asked;
};

// The faults as a user met them: the windows maximised (a chart's title double-clicked), File >
// New > "Tolvane Add-In: EquiVolume" opens maximised, and the workspace is saved so, or with the
// plug-in's window minimised then. A room window is of the same frame.
TEST_F(WindowStatesOpen, ADisplayPluginWindowSavedMaximisedOrMinimisedOpensOnceInThatState)
{
    struct Case {
        const char* name;
        int command;
        const char* library;
        State state;
    };
    const Case cases[] = {
        {"equivolume, maximised", 0, "boxvolume", State::Maximised},
        {"equivolume, minimised", 0, "boxvolume", State::Minimised},
        {"room, maximised", CAppCommands::ID_SKELLANCAST, nullptr, State::Maximised},
        {"room, minimised", CAppCommands::ID_SKELLANCAST, nullptr, State::Minimised},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMdiSubWindow* chart = NewWindow({"chart", CAppCommands::ID_NEW_CHART});
        ASSERT_NE(chart, nullptr);
        chart->setGeometry(QRect(20, 20, 500, 350));
        chart->showMaximized();
        QMdiSubWindow* display = NewWindow({c.name, c.command, c.library});
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(display->isMaximized());
        if (c.state == State::Minimised)
            display->showMinimized();
        Settle();
        ASSERT_EQ(StateOf(display), c.state);
        const QString kind = KindOf(display);
        const QString title = display->windowTitle();
        const WinRect normal = StoredWindowRect(display);
        const QString path = Path("Display.wkf");
        SaveAndClose(path);

        for (const Entry& entry : Entries()) {
            SCOPED_TRACE(entry.name);
            ASSERT_TRUE(entry.open(path));
            Settle();
            ASSERT_EQ(Area()->subWindowList().size(), 2);
            const QList<QMdiSubWindow*> opened = OfKind(kind);
            ASSERT_EQ(opened.size(), 1);
            QMdiSubWindow* read = opened.first();
            EXPECT_EQ(read->windowTitle(), title);
            EXPECT_EQ(StateOf(read), c.state);
            EXPECT_EQ(Area()->activeSubWindow(), read);
            EXPECT_EQ(StoredWindowRect(read).toQRect(), normal.toQRect());
            CloseAll();
        }
    }
}

// Every window kind in every state, active or not, alone or beside another window.
TEST_F(WindowStatesOpen, EveryWindowKindOpensOnceInItsSavedStateAtItsRectangle)
{
    // Inside the window area (the main frame's bars leave it narrower than the frame).
    const QRect rect(20, 30, 440, 300);
    const QRect otherRect(60, 400, 400, 280);
    struct Company {
        const char* name;
        bool other;
        bool active;
    };
    const Company companies[] = {{"alone", false, true}, {"active, beside another", true, true},
                                 {"beside the active other", true, false}};
    const State states[] = {State::Normal, State::Maximised, State::Minimised};
    const QString path = Path("Kinds.wkf");
    // One case: the windows set up as a user leaves them (a maximised window stays maximised while
    // the other is made active, as a workspace read may leave it), saved, closed and opened.
    const auto check = [&](const WindowKind& kind, State state, const Company& company) {
        QMdiSubWindow* window = NewWindow(kind);
        ASSERT_NE(window, nullptr);
        window->setGeometry(rect);
        QMdiSubWindow* other = nullptr;
        if (company.other) {
            other = NewWindow(std::string(kind.name) == "notepad" ? WindowKind{"chart", CAppCommands::ID_NEW_CHART}
                                                                  : WindowKind{"notepad", CAppCommands::ID_NEW_NOTEPAD});
            ASSERT_NE(other, nullptr);
            other->setGeometry(otherRect);
        }
        Area()->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
        if (state == State::Maximised)
            window->showMaximized();
        else if (state == State::Minimised)
            window->showMinimized();
        Area()->setActiveSubWindow(company.active ? window : other);
        Settle();
        Area()->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false);
        ASSERT_EQ(StateOf(window), state);
        const QString kindName = KindOf(window);
        const std::string saved = Describe();
        ASSERT_EQ(StoredWindowRect(window).toQRect(), rect) << saved;
        SaveAndClose(path);

        asked.clear();
        ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
        Settle();
        EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
        ASSERT_EQ(OfKind(kindName).size(), 1);
        if (kind.command == CAppCommands::ID_VIEW_ALERTS) {
            // The alert window opens hidden, its alerts watching unseen; View Alerts shows it in
            // its state at its rectangle, in front.
            QMdiSubWindow* alerts = OfKind(kindName).first();
            EXPECT_TRUE(alerts->isHidden());
            EXPECT_TRUE(commands->OnCommand(CAppCommands::ID_VIEW_ALERTS));
            Settle();
            EXPECT_EQ(StateOf(alerts), state);
            EXPECT_EQ(StoredWindowRect(alerts).toQRect(), rect);
            EXPECT_EQ(Area()->activeSubWindow(), alerts);
            return;
        }
        EXPECT_EQ(Describe(), saved);
    };
    for (const WindowKind& kind : kWindowKinds)
        for (const State state : states)
            for (const Company& company : companies) {
                SCOPED_TRACE(std::string(kind.name) + ", " + StateName(state) + ", " + company.name);
                check(kind, state, company);
                CloseAll();
            }
}

// A workspace saved and opened again is a fixed point, however the windows stand: each window kind
// hanging past the bottom or the right edge of the window area, or tiled with others, the
// Workspace Bar shown or hidden, a split moved by the user. Three runs of Save Workspace As and
// open: every stored rectangle, placement and split reads the same, and every window comes back
// at the rectangle, state and split it was saved with.
TEST_F(WindowStatesOpen, EveryWindowComesBackWhereItWasSavedRunAfterRun)
{
    enum class Place { PastBottom, PastRight, PastBothEdges, Tiled };
    const struct {
        const char* name;
        Place place;
    } places[] = {{"hanging past the bottom", Place::PastBottom},
                  {"hanging past the right", Place::PastRight},
                  {"hanging past the bottom right corner", Place::PastBothEdges},
                  {"tiled", Place::Tiled}};
    const struct {
        const char* name;
        bool shown;
    } bars[] = {{"Workspace Bar hidden", false}, {"Workspace Bar shown", true}};
    // What a workspace keeps of places: the rectangle, placement and split lines of every section.
    const QRegularExpression placeKey(QStringLiteral("^\\s*[A-Za-z]*(Rect|Placement|Splitter)[A-Za-z]*="),
                                      QRegularExpression::CaseInsensitiveOption);
    const auto storedPlaces = [&](const QString& path) {
        QFile file(path);
        std::string out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (placeKey.match(QString::fromLatin1(line)).hasMatch())
                out += line.toStdString() + "\n";
        return out;
    };
    // What the user sees: each window's kind, state and rectangle, and the panes of its splits.
    const auto seen = [&] {
        std::string out = Describe();
        for (QMdiSubWindow* sub : Area()->subWindowList(QMdiArea::CreationOrder))
            for (const QSplitter* split : sub->findChildren<QSplitter*>())
                if (split->count() == 2 && split->isVisible()) {
                    out += KindOf(sub).toStdString() + " split";
                    for (int size : split->sizes())
                        out += " " + std::to_string(size);
                    out += "; ";
                }
        return out;
    };
    const auto setWorkspaceBar = [&](bool shown) {
        if (frame->WorkspaceBar()->isVisible() != shown)
            frame->RouteCommand(CAppCommands::ID_VIEW_WORKSPACE_BAR);
        Settle();
        ASSERT_EQ(frame->WorkspaceBar()->isVisible(), shown);
    };
    const auto check = [&](const WindowKind& kind, Place place, bool barShown) {
        ASSERT_NO_FATAL_FAILURE(setWorkspaceBar(barShown));
        QMdiSubWindow* window = NewWindow(kind);
        ASSERT_NE(window, nullptr);
        const QRect area = Area()->viewport()->rect();
        const QSize size(480, 320);
        switch (place) {
        case Place::PastBottom: window->setGeometry(QRect(QPoint(40, area.height() - 140), size)); break;
        case Place::PastRight: window->setGeometry(QRect(QPoint(area.width() - 200, 40), size)); break;
        case Place::PastBothEdges:
            window->setGeometry(QRect(QPoint(area.width() - 200, area.height() - 140), size));
            break;
        case Place::Tiled:
            ASSERT_NE(NewWindow(std::string(kind.name) == "chart" ? WindowKind{"notepad", CAppCommands::ID_NEW_NOTEPAD}
                                                                  : WindowKind{"chart", CAppCommands::ID_NEW_CHART}),
                      nullptr);
            ASSERT_NE(NewWindow({"quote sheet", CAppCommands::ID_NEW_QUOTESHEET}), nullptr);
            frame->RouteCommand(CAppCommands::ID_WINDOW_TILE);
            break;
        }
        Settle();
        // The user moves a split to a size of its own.
        for (QSplitter* split : window->findChildren<QSplitter*>())
            if (split->count() == 2 && split->isVisible()) {
                const int space = (split->orientation() == Qt::Horizontal ? split->width() : split->height())
                    - split->handleWidth();
                split->setSizes({space / 3, space - space / 3});
            }
        Settle();
        const std::string before = seen();
        const QString kindName = KindOf(window);
        std::string firstStored;
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            const QString path = Path("Runs.wkf");
            ASSERT_NO_FATAL_FAILURE(SaveAndClose(path));
            const std::string stored = storedPlaces(path);
            if (run == 1)
                firstStored = stored;
            EXPECT_EQ(stored, firstStored);
            nextFileName = path;   // File > Open Workspace, the file chosen
            ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
            Settle();
            if (kind.command != CAppCommands::ID_VIEW_ALERTS) {
                EXPECT_EQ(seen(), before);
                continue;
            }
            // The alert window opens hidden; View Alerts shows it where it was, in front, so
            // which window is active and the stacking are not compared for it.
            const auto placesOnly = [](std::string text) {
                for (size_t at; (at = text.find(" active")) != std::string::npos;)
                    text.erase(at, 7);
                std::vector<std::string> windows;
                for (size_t from = 0, end; (end = text.find("; ", from)) != std::string::npos; from = end + 2)
                    windows.push_back(text.substr(from, end - from));
                std::sort(windows.begin(), windows.end());
                return windows;
            };
            const QList<QMdiSubWindow*> alerts = OfKind(kindName);
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_TRUE(alerts.first()->isHidden());
            ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_VIEW_ALERTS));
            Settle();
            EXPECT_EQ(placesOnly(seen()), placesOnly(before));
        }
    };
    for (const WindowKind& kind : kWindowKinds)
        for (const auto& place : places)
            for (const auto& bar : bars) {
                SCOPED_TRACE(std::string(kind.name) + ", " + place.name + ", " + bar.name);
                check(kind, place.place, bar.shown);
                CloseAll();
            }
}

} // namespace
