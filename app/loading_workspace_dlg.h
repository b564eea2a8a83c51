#pragma once
// "Loading Workspace...": the window a workspace read shows from its first moment to its end, with
// the workspace's name, the window being read and a detail line, the memory statistics, and a
// Cancel that asks the read to stop after the current window (it stays until the read ends).

#include <QDialog>

class QLabel;

class CLoadingWorkspaceDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { IDC_TITLE = 1313, IDC_ITEM = 1314, IDC_DETAIL = 1315 };
    CLoadingWorkspaceDlg(QWidget* parent, const QString& title);

    void SetTitle(const QString& text);
    void SetItem(const QString& text);
    void SetDetail(const QString& text);
    bool IsCancelled() const { return m_cancelled; }
    void RefreshStats();
    // Cancel only raises the flag: the reader ends the window.
    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QLabel* m_lines[3];
    QLabel* m_stats[4];
    bool m_cancelled = false;
    int m_timer = 0;
};
