/*
 * The Loading Workspace window builds three text lines, four memory-stat labels and a Cancel
 * button, then shows itself application-modal at once and refreshes the stats every 500 ms from
 * its own timer. The reader fills the lines through SetTitle, SetItem and SetDetail and polls
 * IsCancelled.
 */
#include "app/loading_workspace_dlg.h"

#include "app/monitor_windows.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

CLoadingWorkspaceDlg::CLoadingWorkspaceDlg(QWidget* parent, const QString& title) : QDialog(parent)
{
    setObjectName(QStringLiteral("336"));
    setWindowTitle(QStringLiteral("Loading Workspace..."));
    auto* layout = new QVBoxLayout(this);
    // The order here fixes indexes 0, 1 and 2, which SetTitle, SetItem and SetDetail rely on.
    const int lineIds[3] = {IDC_TITLE, IDC_ITEM, IDC_DETAIL};
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = new QLabel(this);
        m_lines[i]->setObjectName(QString::number(lineIds[i]));
        m_lines[i]->setMinimumWidth(280);
        layout->addWidget(m_lines[i]);
    }
    auto* group = new QGroupBox(QStringLiteral("Memory Stats"), this);
    auto* form = new QFormLayout(group);
    static const char* const labels[4] = {"Non-Historical Recordsets:", "Historical Recordsets:", "Plugin Cells:",
                                          "Free Memory:"};
    for (int i = 0; i < 4; ++i) {
        m_stats[i] = new QLabel(group);
        // Ids run on from CMemoryStatsDlg::IDC_SNAPSHOT_SETS in the same order as the labels.
        m_stats[i]->setObjectName(QString::number(CMemoryStatsDlg::IDC_SNAPSHOT_SETS + i));
        m_stats[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addRow(QString::fromLatin1(labels[i]), m_stats[i]);
    }
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::rejected, this, &CLoadingWorkspaceDlg::reject);
    layout->addWidget(buttons);
    SetTitle(title);
    // Filled before show, so the first paint has figures.
    RefreshStats();
    // Shown at once and the only window taking input while the workspace is read.
    setWindowModality(Qt::ApplicationModal);
    show();
    // The id is kept so timerEvent can tell this timer from any other.
    m_timer = startTimer(500);
}

void CLoadingWorkspaceDlg::SetTitle(const QString& text) { m_lines[0]->setText(text); }
void CLoadingWorkspaceDlg::SetItem(const QString& text) { m_lines[1]->setText(text); }
void CLoadingWorkspaceDlg::SetDetail(const QString& text) { m_lines[2]->setText(text); }

void CLoadingWorkspaceDlg::RefreshStats()
{
    // value(i) yields an empty string past the list's end, so a short list blanks the remaining
    // labels.
    const QStringList texts = MemoryStatsTexts();
    for (int i = 0; i < 4; ++i)
        m_stats[i]->setText(texts.value(i));
}

// The readers poll the flag and stop after the current window; the lines stay theirs.
void CLoadingWorkspaceDlg::reject() { m_cancelled = true; }

// Ticks of any other timer go to the base class.
void CLoadingWorkspaceDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        RefreshStats();
    else
        QDialog::timerEvent(event);
}
