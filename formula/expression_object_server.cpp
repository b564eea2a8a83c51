#include "formula/expression_object_server.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <iterator>

#include "util/debug_log.h"
#include "formula/expression_object.h"

CExpressionObjectServer::CExpressionObjectServer(QObject* parent) : QObject(parent) {}

CExpressionObjectServer::~CExpressionObjectServer() { Unregister(); }

bool CExpressionObjectServer::Register()
{
    if (m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        DebugLog("ExpressionObject: no session bus\n");
        return false;
    }
    if (!bus.registerObject(kFactoryPath, this, QDBusConnection::ExportAllSlots)) {
        DebugLog("ExpressionObject: cannot register %s\n", kFactoryPath);
        return false;
    }
    if (!bus.registerService(kServiceName)) {
        DebugLog("ExpressionObject: the name %s is taken\n", kServiceName);
        bus.unregisterObject(kFactoryPath);
        return false;
    }
    m_registered = true;
    return true;
}

void CExpressionObjectServer::Unregister()
{
    while (!m_objects.empty())
        Destroy(m_objects.begin());
    if (m_ownerWatcher) {
        delete m_ownerWatcher;
        m_ownerWatcher = nullptr;
    }
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kFactoryPath);
        bus.unregisterService(kServiceName);
        m_registered = false;
    }
}

QDBusObjectPath CExpressionObjectServer::Create()
{
    const QString path = QStringLiteral("%1/%2").arg(kFactoryPath).arg(m_nextId++);
    auto* object = new ExpressionObject(this);
    if (m_registered &&
        !QDBusConnection::sessionBus().registerObject(path, object,
                                                      QDBusConnection::ExportAllSlots)) {
        delete object;
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot create an object"));
        return QDBusObjectPath();
    }
    const QString owner = calledFromDBus() ? message().service() : QString();
    m_objects[path] = Held{object, owner};
    if (!owner.isEmpty())
        WatchOwner(owner);
    return QDBusObjectPath(path);
}

bool CExpressionObjectServer::Release(const QDBusObjectPath& path)
{
    auto it = m_objects.find(path.path());
    if (it == m_objects.end())
        return false;
    if (calledFromDBus() && it->second.owner != message().service()) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("the object belongs to another program"));
        return false;
    }
    Destroy(it);
    return true;
}

void CExpressionObjectServer::WatchOwner(const QString& owner)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_ownerWatcher) {
        m_ownerWatcher = new QDBusServiceWatcher(this);
        m_ownerWatcher->setConnection(bus);
        m_ownerWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(m_ownerWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
                &CExpressionObjectServer::ReleaseObjectsOf);
    }
    if (m_ownerWatcher->watchedServices().contains(owner))
        return;
    m_ownerWatcher->addWatchedService(owner);
    // A client may leave before the watch reaches the bus; asked after the watch, the bus tells
    // whether it is still there, and any later leaving is seen by the watch.
    QDBusPendingCall pending = bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), owner);
    auto* check = new QDBusPendingCallWatcher(pending, this);
    connect(check, &QDBusPendingCallWatcher::finished, this,
            [this, owner](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<bool> reply = *call;
                if (reply.isValid() && !reply.value())
                    ReleaseObjectsOf(owner);
            });
}

void CExpressionObjectServer::ReleaseObjectsOf(const QString& owner)
{
    if (m_ownerWatcher)
        m_ownerWatcher->removeWatchedService(owner);
    int released = 0;
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        auto next = std::next(it);
        if (it->second.owner == owner) {
            Destroy(it);
            ++released;
        }
        it = next;
    }
    if (released > 0)
        DebugLog("ExpressionObject: %s left the bus, %d objects released\n",
                 owner.toUtf8().constData(), released);
}

void CExpressionObjectServer::Destroy(std::map<QString, Held>::iterator it)
{
    if (m_registered)
        QDBusConnection::sessionBus().unregisterObject(it->first);
    ExpressionObject* object = it->second.object;
    m_objects.erase(it);
    delete object;
}
