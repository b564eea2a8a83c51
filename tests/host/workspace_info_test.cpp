// Workspace Info: the information block of the workspace last written or read, the dialog that
// lists it, and the menu item the user's permissions offer.

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "host/control_panel_permissions.h"
#include "host/workspace_info_dlg.h"

namespace {

TEST(WorkspaceInfo, KeepsTheBlockOfTheWorkspaceLastWrittenOrRead)
{
    QTemporaryDir dir;
    // Records any message boxes shown, so the check further down can confirm that writing and
    // reading report nothing to the user.
    MessageBoxRecorder boxes;
    // The hook writes the info block into the workspace file, and the write is expected to keep
    // its lines, without the section markers, as WorkspaceInfoLines.
    GetWorkspaceHooks().writeAppInfo = [](QIODevice& file) {
        file.write("[AppInfo]\nFileVersion=1.00\nScreenName=writer\n[/AppInfo]\n");
    };
    ASSERT_TRUE(WriteWorkspace(dir.filePath("w.wkf"), false));
    // Cleared because GetWorkspaceHooks is shared, so later tests would otherwise inherit this
    // hook.
    GetWorkspaceHooks().writeAppInfo = {};
    EXPECT_EQ(WorkspaceInfoLines(), (QStringList{"FileVersion=1.00", "ScreenName=writer"}));
    QFile written(dir.filePath("w.wkf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // endsWith checks that the block comes last, after the rest of the workspace data.
    EXPECT_TRUE(written.readAll().endsWith("[AppInfo]\nFileVersion=1.00\nScreenName=writer\n[/AppInfo]\n"));

    QFile other(dir.filePath("r.wkf"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    written.seek(0);
    QByteArray bytes = written.readAll();
    // One line becomes two, so the read result differs from what was written and grows from two
    // lines to three.
    bytes.replace("ScreenName=writer", "ScreenName=reader\nDate=12/13/2026");
    other.write(bytes);
    other.close();
    // Reading must replace the block kept from the write rather than add to it.
    ASSERT_TRUE(ReadWorkspace(dir.filePath("r.wkf"), false));
    EXPECT_EQ(WorkspaceInfoLines(), (QStringList{"FileVersion=1.00", "ScreenName=reader", "Date=12/13/2026"}));
    EXPECT_TRUE(boxes.boxes.empty());

    CWorkspaceInfoDlg dlg(WorkspaceInfoLines());
    EXPECT_EQ(dlg.windowTitle(), "Workspace Info");
    // The dialog lists one row per info line, in order, so index 2 holds the third line.
    ASSERT_EQ(dlg.List()->count(), 3);
    EXPECT_EQ(dlg.List()->item(2)->text(), "Date=12/13/2026");
}

TEST(WorkspaceInfo, TheMenuOffersItOnlyWithThePermission)
{
    InstallWorkspaceInfo();
    CAppCommands commands;
    // The permission value doubles as the expected item count: 0 gives no item and 1 gives exactly
    // one.
    for (const int permitted : {0, 1}) {
        SCOPED_TRACE(permitted);
        ControlPanelPermissions().EnableWksInfo = permitted;
        QMenu menu;
        AddCommand(&menu, "Preferences...", CAppCommands::ID_APP_PREFERENCES);
        commands.UpdateMenu(&menu);
        commands.UpdateMenu(&menu);   // opened again: still one item
        int items = 0;
        for (QAction* a : menu.actions())
            if (CommandIdOf(a) == CAppCommands::ID_WORKSPACE_INFO) {
                ++items;
                EXPECT_EQ(a->text(), "Workspace Info...");
            }
        EXPECT_EQ(items, permitted);
    }
    QMenu other;   // a menu without Preferences never gets it
    commands.UpdateMenu(&other);
    EXPECT_TRUE(other.actions().isEmpty());
    // Resets the shared permission so other tests start without the item.
    ControlPanelPermissions().EnableWksInfo = 0;
}

} // namespace
