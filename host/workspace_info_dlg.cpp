/*
 * Shows the workspace information lines in a modal list dialog. It also hooks the dialog into the
 * application's command services, which check permission and open the dialog when the command
 * runs.
 */
#include "host/workspace_info_dlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "framework/app_command_ids.h"
#include "framework/workspace_file.h"
#include "host/control_panel_permissions.h"

CWorkspaceInfoDlg::CWorkspaceInfoDlg(const QStringList& lines, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Workspace Info"));
    // The list gets a fixed object name under which it can be looked up.
    m_list->setObjectName(QStringLiteral("1027"));
    m_list->addItems(lines);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(360, 300);
}

void InstallWorkspaceInfo()
{
    // The control-panel setting is read each time permission is asked, not once at install, so a
    // changed setting takes effect at once.
    GetAppCommandServices().workspaceInfoPermitted = [] { return ControlPanelPermissions().EnableWksInfo != 0; };
    GetAppCommandServices().showWorkspaceInfo = [](QWidget* parent) {
        // The lines are fetched when the command runs, so the dialog shows the current block.
        CWorkspaceInfoDlg dlg(WorkspaceInfoLines(), parent);
        dlg.exec();
    };
}
