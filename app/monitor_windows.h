#pragma once
// Small modeless monitor windows of the main frame:
//  - Memory Stats: the feed's live snapshot and record sets, the quote sheets' plug-in cells and
//    the free memory, refreshed once a second; closing hides it (profile "MainFrame" /
//    "ViewMemoryStats" = No);
//  - Debug Window: a list that receives a copy of every debug-log line; closing hides it;
//  - the Messages window's list keeps its two columns in section "Messages".

#include <QDialog>
#include <QStringList>
#include <functional>

class QHeaderView;
class QLabel;
class QListWidget;

// The four memory statistics as shown (record sets, historical record sets, plug-in cells,
// free memory "1,536 KB"), for the Memory Stats and Loading Workspace windows alike.
QStringList MemoryStatsTexts();

class CMemoryStatsDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { IDC_SNAPSHOT_SETS = 1461, IDC_RECORD_SETS = 1462, IDC_PLUGIN_CELLS = 1463, IDC_FREE_MEMORY = 1464 };
    CMemoryStatsDlg(QWidget* parent, bool show);
    ~CMemoryStatsDlg() override;

    void Refresh();   // one tick

protected:
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the window as its close box does, so that the frame remembers it hidden.
    void reject() override { close(); }
    void timerEvent(QTimerEvent* e) override;

private:
    QLabel* m_values[4];
    int m_timer = 0;
};

class CDebugWindowDlg : public QDialog {
    Q_OBJECT
public:
    // show: shown at once (clear while its frame is not on screen yet: the frame shows it then).
    explicit CDebugWindowDlg(QWidget* parent, bool show = true);
    ~CDebugWindowDlg() override;
    QListWidget* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QListWidget* m_list;
};

// The Messages window's list columns (two), kept in section "Messages".
void SaveMessagesColumns(const QHeaderView* header);
void LoadMessagesColumns(QHeaderView* header);
