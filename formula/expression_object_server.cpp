#include "formula/expression_object_server.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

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
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (auto& [path, object] : m_objects) {
        if (m_registered)
            bus.unregisterObject(path);
        delete object;
    }
    m_objects.clear();
    if (m_registered) {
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
    m_objects[path] = object;
    return QDBusObjectPath(path);
}

bool CExpressionObjectServer::Release(const QDBusObjectPath& path)
{
    auto it = m_objects.find(path.path());
    if (it == m_objects.end())
        return false;
    if (m_registered)
        QDBusConnection::sessionBus().unregisterObject(it->first);
    delete it->second;
    m_objects.erase(it);
    return true;
}
