#pragma once
// CWorkspaceInfoDlg: shows the information block ("[AppInfo]") of the workspace last read or
// written, one line per entry: who saved it, with which program and on what screen and system.

#include <QDialog>
#include <QStringList>

class QListWidget;

class CWorkspaceInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWorkspaceInfoDlg(const QStringList& lines, QWidget* parent = nullptr);
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list;
};

// Registers the dialog behind the application's "Workspace Info..." command.
void InstallWorkspaceInfo();
