/*
 * Builds two small tool windows: Memory Stats, whose four labels are refilled from
 * MemoryStatsTexts by a one-second timer, and the Debug Window, whose list is registered as the
 * debug log's target while the window lives. Each restores its saved position when built and saves
 * it when destroyed. Closing Memory Stats only hides it and clears the frame's setting, so the
 * object and its timer live on.
 */
#include "app/monitor_windows.h"

#include "app/cpu_load_meter.h"
#include "app/main_frame.h"
#include "framework/shell_hooks.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/text_format.h"
#include "marketdata/data_feed.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimerEvent>

QStringList MemoryStatsTexts()
{
    // With no plug-in cell counter registered the count reads 0; free memory is divided by 1024
    // and grouped, so 1572864 bytes shows as "1,536 KB".
    return {QString::number(g_feedSetCounters.LiveSnapshotSets()), QString::number(g_feedSetCounters.LiveRecordSets()),
            QString::number(PluginCellCounter() ? PluginCellCounter()() : 0),
            QString::fromStdString(FormatGroupedInt(static_cast<long long>(AvailablePhysicalMemory() / 1024)))
                + QStringLiteral(" KB")};
}

// --- CMemoryStatsDlg -------------------------------------------------------------------------

CMemoryStatsDlg::CMemoryStatsDlg(QWidget* parent, bool show) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("MemoryStats"));
    setWindowTitle(QStringLiteral("Memory Stats"));
    setModal(false);
    auto* form = new QFormLayout(this);
    static const char* const labels[4] = {"Non-Historical Recordsets:", "Historical Recordsets:", "Plugin Cells:",
                                          "Free Memory:"};
    static const int ids[4] = {IDC_SNAPSHOT_SETS, IDC_RECORD_SETS, IDC_PLUGIN_CELLS, IDC_FREE_MEMORY};
    for (int i = 0; i < 4; ++i) {
        m_values[i] = new QLabel(this);
        m_values[i]->setObjectName(QString::number(ids[i]));
        m_values[i]->setFrameShape(QFrame::StyledPanel);
        m_values[i]->setMinimumWidth(110);
        m_values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addRow(QString::fromLatin1(labels[i]), m_values[i]);
    }
    RestoreWindowPos(this, QStringLiteral("MemoryStats"), true, !show);
    if (show)
        QDialog::show();
    // Filled at once so the labels are not blank during the first second, before the timer's first
    // tick.
    Refresh();
    m_timer = startTimer(1000);
}

CMemoryStatsDlg::~CMemoryStatsDlg() { SaveWindowPos(this, QStringLiteral("MemoryStats"), true); }

void CMemoryStatsDlg::Refresh()
{
    const QStringList texts = MemoryStatsTexts();
    for (int i = 0; i < 4; ++i)
        m_values[i]->setText(texts.value(i));
}

void CMemoryStatsDlg::timerEvent(QTimerEvent* e)
{
    // Timers other than this window's are passed on to the base class.
    if (e->timerId() == m_timer)
        Refresh();
    else
        QDialog::timerEvent(e);
}

void CMemoryStatsDlg::closeEvent(QCloseEvent* e)
{
    hide();
    CMainFrame::HideMemoryStatsSetting();
    // Ignoring the event keeps the window alive; only the hide and the setting take effect.
    e->ignore();
}

// --- CDebugWindowDlg -------------------------------------------------------------------------

CDebugWindowDlg::CDebugWindowDlg(QWidget* parent, bool show) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("DebugWindow"));
    setWindowTitle(QStringLiteral("Debug Window"));
    setModal(false);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1027"));
    resize(400, 240);
    RestoreWindowPos(this, QStringLiteral("DebugWindow"), true, false);
    if (show)
        QDialog::show();
    SetDebugLogWindow(m_list);
}

CDebugWindowDlg::~CDebugWindowDlg()
{
    // The log target is cleared before the list is destroyed, so no log line is written into a
    // deleted list.
    SetDebugLogWindow(nullptr);
    SaveWindowPos(this, QStringLiteral("DebugWindow"), true);
}

void CDebugWindowDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The list fills the window inside an 8-pixel margin; qMax keeps the size at zero when the
    // window is under 16 pixels.
    m_list->setGeometry(8, 8, qMax(0, width() - 16), qMax(0, height() - 16));
}

void SaveMessagesColumns(const QHeaderView* header) { SaveListColumnProfile(QStringLiteral("Messages"), header, 2); }
void LoadMessagesColumns(QHeaderView* header) { LoadListColumnProfile(QStringLiteral("Messages"), header, 2); }
