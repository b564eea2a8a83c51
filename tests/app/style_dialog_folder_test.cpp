// Load Style and Save Style of the sheet, the chart and Level II, each chosen as a user chooses
// it in the whole program: the file dialog opens in the folder the application's file dialog
// last used, else in the user folder, never in the folder the program was started in; and a
// folder chosen through one window's style dialog is where the next one opens.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "test_support.h"

#include "app/main_frame.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "host/host_install.h"
#include "host/lii_doc.h"
#include "host/lii_view.h"
#include "sheets/sheets_install.h"
#include "util/profile.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

constexpr int kNewChart = 32807, kNewQuoteSheet = 32809, kNewLevelII = 32900;
constexpr int kLoadStyle = 32881, kSaveStyle = 32985;

std::string Canonical(const QString& folder) { return QFileInfo(folder).canonicalFilePath().toStdString(); }

class StyleDialogFolder : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs, [] { InstallSheets(); }};
        ASSERT_NO_FATAL_FAILURE(Start(parts));
        SetRememberedFolder(QStringLiteral("App"), QString());
    }

    CBaseDoc* ActiveWindow(int newCommand)
    {
        CBaseDoc* doc = NewWindow(newCommand);
        if (!doc || doc->Frames().isEmpty())
            return nullptr;
        frame->MdiArea()->setActiveSubWindow(doc->Frames().first());
        Settle();
        return doc;
    }

    // The style command as the window offers it: the chart and Level II on their own menus, the
    // sheet through the frame's command route to the active window.
    void Choose(CBaseDoc* doc, int command)
    {
        std::unique_ptr<QMenu> menu;
        if (auto* view = doc->Frames().first()->findChild<CLIIView*>())
            menu.reset(view->BuildMenu(view));
        else if (auto* chart = doc->Frames().first()->findChild<CChartView*>())
            menu.reset(chart->BuildChartMenu(chart));
        if (!menu) {
            frame->RouteCommand(command);
            return;
        }
        for (QAction* action : menu->findChildren<QAction*>())
            if (action->data().toInt() == command) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "the window's menu has no item " << command;
    }

    // The folder the file dialog the command opened showed first, then `answer` acts in it
    // (cancelled when none).
    std::string FolderShown(CBaseDoc* doc, int command, const std::function<void(QFileDialog*)>& answer = {})
    {
        std::string shown;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files)
                return;
            poll.stop();
            shown = Canonical(files->directory().absolutePath());
            if (answer)
                answer(files);
            else
                files->reject();
        });
        poll.start();
        Choose(doc, command);
        poll.stop();
        Settle();
        return shown;
    }
};

TEST_F(StyleDialogFolder, LoadAndSaveStyleOpenInTheUserFolderThenWhereTheLastStyleWent)
{
    ASSERT_NE(Canonical(QDir::currentPath()), Canonical(home.path()));
    // The sheet comes last: a dialog given no folder opens where the process's previous file
    // dialog was left, which would hide the fault behind the sheet's right answer.
    const struct {
        const char* kind;
        int newCommand;
    } windows[] = {{"chart", kNewChart}, {"Level II", kNewLevelII}, {"quote sheet", kNewQuoteSheet}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.kind);
        CBaseDoc* doc = ActiveWindow(w.newCommand);
        ASSERT_NE(doc, nullptr);
        for (int command : {kLoadStyle, kSaveStyle}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(FolderShown(doc, command), Canonical(home.path()));
        }
    }

    // A style saved from the chart into a folder of its own: Level II's Load Style opens there.
    const QString styles = home.filePath(QStringLiteral("styles"));
    ASSERT_TRUE(QDir().mkpath(styles));
    CBaseDoc* chart = ActiveWindow(kNewChart);
    ASSERT_NE(chart, nullptr);
    FolderShown(chart, kSaveStyle, [&](QFileDialog* files) {
        files->setDirectory(styles);
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("mine"));
        QMetaObject::invokeMethod(files, "accept");
    });
    EXPECT_TRUE(QFileInfo::exists(QDir(styles).filePath(QStringLiteral("mine.chart"))));
    CBaseDoc* levelII = ActiveWindow(kNewLevelII);
    ASSERT_NE(levelII, nullptr);
    EXPECT_EQ(FolderShown(levelII, kLoadStyle), Canonical(styles));
}

} // namespace
