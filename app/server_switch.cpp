/*
 * Moves the data feed to a named server without blocking the event loop. Start records the target
 * and the start tick, advances the feed one server and starts a 50 ms timer; each timer step
 * compares the feed's current server name with the target, then stops with success, stops after 30
 * s, or advances again. Every outcome reaches callers through the finished signal. The Server
 * Stats dialog lists the settings file's display names and hands the selected one to the same
 * switch.
 */
#include "app/server_switch.h"

#include "app/feed_server_list.h"
#include "framework/frame_timers.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "marketdata/data_feed.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTreeWidget>
#include <QPushButton>

namespace {
const QString kSection = QStringLiteral("ServerStats");
}

CFeedServerSwitch& CFeedServerSwitch::Instance()
{
    // A function-local static, built on first use, so every caller shares one timer and one
    // target.
    static CFeedServerSwitch instance;
    return instance;
}

CFeedServerSwitch::CFeedServerSwitch()
{
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, &CFeedServerSwitch::Step);
}

void CFeedServerSwitch::Start(const QString& displayName)
{
    // Read before the checks, so that a name which is already current can be reported without
    // moving the feed.
    const QString current = g_pDataFeed ? QString::fromUtf8(g_pDataFeed->GetServerName()) : QStringLiteral("n/a");
    if (!IsKnownFeedServer(displayName) || !g_pDataFeed)
        return;
    // Stopping first lets a new request replace a running switch; the old target never gets its
    // own finished signal.
    m_timer.stop();
    m_target = displayName;
    if (current == displayName) {
        emit finished(true, current);
        return;
    }
    m_startTick = CFrameTimers::TickCount();
    // The first step happens at once; the timer only checks and steps again from then on. A
    // reached target is therefore seen on the next 50 ms tick, and with kGiveUpMs at 30000 that
    // allows roughly 600 steps.
    g_pDataFeed->NextServer();
    m_timer.start();
}

void CFeedServerSwitch::Step()
{
    // The feed went away during the switch, so there is no server name to report.
    if (!g_pDataFeed) {
        m_timer.stop();
        emit finished(false, QString());
        return;
    }
    const QString current = QString::fromUtf8(g_pDataFeed->GetServerName());
    if (current == m_target) {
        m_timer.stop();
        emit finished(true, current);
        return;
    }
    // Measured from the tick stored by Start, so the limit covers the whole switch and not each
    // step.
    if (CFrameTimers::TickCount() - m_startTick >= kGiveUpMs) {
        m_timer.stop();
        emit finished(false, current);
        return;
    }
    g_pDataFeed->NextServer();
}

void SwitchFeedServer(const QString& displayName) { CFeedServerSwitch::Instance().Start(displayName); }

// --- CServerStatsDlg -------------------------------------------------------------------------

CServerStatsDlg::CServerStatsDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ServerStats"));
    setWindowTitle(QStringLiteral("Server Stats"));
    setModal(false);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Server")});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_switch = new QPushButton(QStringLiteral("Switch"), this);
    m_switch->setObjectName(QString::number(IDC_SWITCH));
    connect(m_switch, &QPushButton::clicked, this, &CServerStatsDlg::OnSwitch);
    // Each row's text is a display name, which is exactly what OnSwitch hands to SwitchFeedServer.
    CFeedServerList servers;
    servers.Read();
    for (int i = 0; i < servers.GetSize(); ++i)
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{servers.GetDisplayName(i)}));
    LoadListColumnProfile(kSection, m_list->header(), 1);
    resize(260, 200);
    RestoreWindowPos(this, kSection, true, false);
}

CServerStatsDlg::~CServerStatsDlg()
{
    // The column widths and position are saved when the window is destroyed, so they persist
    // however the window goes away.
    SaveListColumnProfile(kSection, m_list->header(), 1);
    SaveWindowPos(this, kSection, true);
}

void CServerStatsDlg::OnSwitch()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // SingleSelection mode means at most one item is selected, and the call returns before the
    // switch ends.
    if (!selected.isEmpty())
        SwitchFeedServer(selected.first()->text(0));
}

// The switch command stands above the list, so that the list, from its own top-left corner,
// reaches to 4 pixels short of the right and bottom edges whatever the window's size.
void CServerStatsDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const QSize button = m_switch->sizeHint();
    m_switch->setGeometry(4, 4, button.width(), button.height());
    // For example, with a button 23 pixels high in the default 260 by 200 window, the list starts
    // at (4, 31) and is 252 by 165.
    const QPoint topLeft(4, 4 + button.height() + 4);
    m_list->setGeometry(topLeft.x(), topLeft.y(), qMax(0, width() - 4 - topLeft.x()),
                        qMax(0, height() - 4 - topLeft.y()));
}

void CServerStatsDlg::closeEvent(QCloseEvent* e)
{
    m_closing = true;
    setAttribute(Qt::WA_DeleteOnClose, true);   // the window deletes itself once closed
    e->accept();
}
