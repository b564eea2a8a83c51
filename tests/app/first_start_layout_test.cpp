// The first start's workspace as the user has it: the shipped first-start workspace, read from
// the user's copy on a 1600 x 1000 screen whose document area the clock and memory column
// narrows, is fitted beside that column; the user's copy then holds the fitted layout (what it
// stores is what the first start shows), nothing asks at Exit, and the recent list opens it again
// with every window where the first start showed it, none under the tool windows.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

#include "app/app_shell.h"
#include "app/feed_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/symbol_bar.h"
#include "chart/chart_template.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_frame.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "sheets/sheets_install.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "manual_market_program.h"
#include "offscreen_screen.h"

namespace {

const bool g_screenSet = UseOffscreenScreen(1600, 1000);

const QRect kScreen(0, 0, 1600, 1000);

std::string Text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The lines of a workspace file that say where its windows stand.
std::string PlaceLines(const QByteArray& text)
{
    static const QRegularExpression place(QStringLiteral("^(ChartRect|GridRect|WndRect|Rect|\\w*Placement)=.*$"),
                                          QRegularExpression::MultilineOption);
    std::string out;
    for (auto m = place.globalMatch(QString::fromUtf8(text)); m.hasNext();)
        out += m.next().captured(0).toStdString() + "\n";
    return out;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FirstStartLayout : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_screenSet);
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs, [] { InstallSheets(); }};
        parts.frameSize = kScreen.adjusted(2, 2, -2, -2).size();
        parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
        frame->move(2, 2);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(tq::test::waitFor([&] { return Clock() && Clock()->isVisible() && Stats() && Stats()->isVisible(); }));
        QCoreApplication::processEvents();
    }
    void BeforeFrame() override
    {
        // A first start: the tool windows shown, with no place of their own yet.
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);
        for (const char* section : {"MarketClock", "MemoryStats", "MainFrame"})
            RemoveProfileEntry(QString::fromLatin1(section), QStringLiteral("WindowPos"));
    }
    void TearDown() override
    {
        SetCurrentWorkspacePath(QString());
        ManualMarketProgram::TearDown();
    }
    QWidget* Clock() const { return FeedFrameMarketClock(frame.get()); }
    QWidget* Stats() const { return FeedFrameMemoryStats(frame.get()); }
    // Every window's rectangle on the screen, by title.
    std::map<QString, QRect> Shown() const
    {
        std::map<QString, QRect> shown;
        for (QMdiSubWindow* w : Area()->subWindowList())
            shown[w->windowTitle()] = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        return shown;
    }
    // The document windows a tool window covers: "title under tool", empty when none.
    std::string Covered() const
    {
        std::string covered;
        for (const auto& [title, r] : Shown())
            for (const QWidget* tool : {Clock(), Stats()})
                if (r.intersects(tool->frameGeometry()))
                    covered += title.toStdString() + " " + Text(r) + " under " + tool->objectName().toStdString()
                        + " " + Text(tool->frameGeometry()) + "; ";
        return covered;
    }
};

} // namespace

TEST_F(FirstStartLayout, TheUsersFirstStartWorkspaceIsTheLayoutTheFirstStartShowed)
{
    const QByteArray shipped = FileBytes(qEnvironmentVariable("TQ_BIN_DIR") + QStringLiteral("/FirstStart.wkf"));
    ASSERT_FALSE(PlaceLines(shipped).empty());
    // The user's copy, as the first start makes it beside the user's other files.
    const QString own = QDir(g_AppPreferences.UserDir).filePath(QStringLiteral("FirstStart.wkf"));
    ASSERT_TRUE(tq::test::writeFileBytes(own, shipped));

    ASSERT_TRUE(OpenFirstStartWorkspace(frame.get(), own));
    Settle();
    ASSERT_EQ(Area()->subWindowList().size(), 3);
    EXPECT_EQ(Covered(), "") << "the first start";
    EXPECT_FALSE(IsWorkspaceModified()) << "the program's fit asks nothing at Exit";
    const std::map<QString, QRect> firstStart = Shown();

    // What the user's copy stores is what the first start shows: a save now writes the same places.
    const QByteArray stored = FileBytes(own);
    EXPECT_NE(PlaceLines(stored), PlaceLines(shipped));
    const QString now = Path("now.wkf");
    ASSERT_TRUE(WriteWorkspace(now, false));
    EXPECT_EQ(PlaceLines(stored), PlaceLines(FileBytes(now)));

    // Recent > FirstStart: the windows stand where the first start showed them.
    CloseAll();
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, own));
    Settle();
    EXPECT_EQ(Covered(), "") << "opened again";
    const std::map<QString, QRect> again = Shown();
    ASSERT_EQ(again.size(), firstStart.size());
    for (const auto& [title, r] : firstStart) {
        ASSERT_TRUE(again.count(title)) << title.toStdString();
        EXPECT_EQ(Text(again.at(title)), Text(r)) << title.toStdString();
    }
    EXPECT_FALSE(IsWorkspaceModified());
}

namespace {

// How many times File > Exit asks "The Workspace has changed..." given the answer.
int ExitAsks(int answer)
{
    int asked = 0;
    auto& question = GetWorkspaceHooks().askSaveQuestion;
    const auto programs = question;
    question = [&asked, answer](bool*) { ++asked; return answer; };
    EXPECT_TRUE(ShellQueryEndSession());
    question = programs;
    return asked;
}

// The stored symbols of a workspace file, in the order its windows stand.
QStringList StoredSymbols(const QByteArray& text)
{
    static const QRegularExpression symbol(QStringLiteral("^Symbol=(.*)$"), QRegularExpression::MultilineOption);
    QStringList symbols;
    for (auto m = symbol.globalMatch(QString::fromUtf8(text)); m.hasNext();)
        symbols << m.next().captured(1).trimmed();
    return symbols;
}

} // namespace

// A symbol the user gives in the symbol bar, by its Enter key or its Apply button, over the
// first-start workspace and over one opened from a file: the chart and Level II take it, Exit
// asks, and Yes writes it to the workspace's file. The open itself asks nothing.
TEST_F(FirstStartLayout, ASymbolGivenInTheSymbolBarIsAskedForAtExitAndYesKeepsIt)
{
    g_AppPreferences.ConfirmWorkspaceClosing = 1;
    const auto confirmOff = qScopeGuard([] { g_AppPreferences.ConfirmWorkspaceClosing = 0; });
    const QByteArray shipped = FileBytes(qEnvironmentVariable("TQ_BIN_DIR") + QStringLiteral("/FirstStart.wkf"));
    ASSERT_EQ(StoredSymbols(shipped), QStringList({"NYSE:IBM", "NYSE:IBM"}));
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    auto* symbolBox = bar->findChild<QComboBox*>(QStringLiteral("1015"));
    auto* apply = bar->findChild<QPushButton*>(QStringLiteral("1016"));
    ASSERT_TRUE(symbolBox && symbolBox->lineEdit() && apply);

    struct Route {
        const char* name;
        std::function<void()> end;   // what ends the typed symbol
    };
    const Route routes[] = {
        {"Enter", [&] { QTest::keyClick(symbolBox->lineEdit(), Qt::Key_Return); }},
        {"the Apply button", [&] { QTest::mouseClick(apply, Qt::LeftButton); }},
    };
    struct Open {
        const char* name;
        QString path;
        std::function<bool(const QString&)> open;
    };
    const Open opens[] = {
        {"the first start", QDir(g_AppPreferences.UserDir).filePath(QStringLiteral("FirstStart.wkf")),
         [&](const QString& path) { return OpenFirstStartWorkspace(frame.get(), path); }},
        {"File > Open Workspace", Path("Trader.wkf"), Entries().front().open},
    };
    for (const Open& open : opens)
        for (const Route& route : routes) {
            SCOPED_TRACE(std::string(open.name) + ", " + route.name);
            CloseAll();
            ASSERT_TRUE(tq::test::writeFileBytes(open.path, shipped));
            ASSERT_TRUE(open.open(open.path));
            Settle();
            ASSERT_EQ(Area()->subWindowList().size(), 3);
            EXPECT_EQ(ExitAsks(kIdNo), 0) << "the open is the program's";

            symbolBox->lineEdit()->setFocus(Qt::OtherFocusReason);
            symbolBox->lineEdit()->selectAll();
            QTest::keyClicks(symbolBox->lineEdit(), QStringLiteral("msft"));
            route.end();
            Settle();
            EXPECT_EQ(ExitAsks(kIdNo), 1) << "the chart and Level II took the user's symbol";
            EXPECT_EQ(ExitAsks(kIdYes), 1);
            const QStringList stored = StoredSymbols(FileBytes(open.path));
            ASSERT_EQ(stored.size(), 2) << FileBytes(open.path).toStdString();
            for (const QString& symbol : stored)
                EXPECT_TRUE(symbol.contains(QStringLiteral("MSFT"), Qt::CaseInsensitive)) << symbol.toStdString();
            EXPECT_EQ(ExitAsks(kIdNo), 0) << "saved";
        }
}
