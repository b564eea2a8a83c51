/*
 * Publishes one shared object on the user's session bus so other programs can hand the main frame
 * a link to open. Registration exports the object's slots before claiming the bus name, and
 * withdraws the export if the name cannot be taken. An OpenLink call passes the link on to the
 * frame given to SetFrame.
 */
#include "app/main_frame_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include "app/main_frame.h"

CMainFrameBus* CMainFrameBus::Instance()
{
    // The QPointer goes null if the object is deleted, so the next call creates a new one.
    static QPointer<CMainFrameBus> instance;
    if (!instance)
        instance = new CMainFrameBus(QCoreApplication::instance());
    return instance;
}

void CMainFrameBus::SetFrame(CMainFrame* frame) { Instance()->m_frame = frame; }

bool CMainFrameBus::RegisterOnSessionBus()
{
    CMainFrameBus* self = Instance();
    if (self->m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), self, QDBusConnection::ExportAllSlots))
        return false;
    // This fails when another program already holds the name. Unregistering the object here leaves
    // nothing half-published, so a later retry starts clean.
    if (!bus.registerService(QString::fromLatin1(kBusName))) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    self->m_registered = true;
    return true;
}

void CMainFrameBus::UnregisterFromSessionBus()
{
    CMainFrameBus* self = Instance();
    if (!self->m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(kBusName));
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    self->m_registered = false;
}

int CMainFrameBus::OpenLink(const QString& link)
{
    // The link reaches the frame as UTF-8 bytes. With no frame set, the link is dropped but the
    // caller still gets 0.
    if (m_frame)
        m_frame->OnOpenLinkMessage(link.toUtf8().constData());
    return 0;
}
