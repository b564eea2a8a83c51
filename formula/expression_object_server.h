#pragma once
// CExpressionObjectServer: serves ExpressionObject to other programs on the user's session bus
// (never on a network transport) under the service name "SkellanQuote.ExpressionObject".
//
//   object /ExpressionObject, interface "SkellanQuote.ExpressionObject.Factory":
//     Create() -> object path      a new ExpressionObject at /ExpressionObject/<n>
//     Release(object path) -> b    deletes an object (false when there is none at that path;
//                                  an AccessDenied error when another client created it)
//   object /ExpressionObject/<n>, interface "SkellanQuote.ExpressionObject": the methods of
//     ExpressionObject (CreateExpression, GetErrorCount, ..., GetExpression).
//
// Every Create gives a new object. An object belongs to the bus connection that created it: only
// that client releases it, and it is released when that client leaves the bus (a client that
// ends or crashes without Release must not keep the program alive). Any client may call its
// methods. Objects created in-process (not over the bus) live until Release or until the server
// goes. Main thread only.

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QDBusServiceWatcher>
#include <map>

class ExpressionObject;

class CExpressionObjectServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "SkellanQuote.ExpressionObject.Factory")

public:
    static constexpr const char* kServiceName = "SkellanQuote.ExpressionObject";
    static constexpr const char* kFactoryPath = "/ExpressionObject";

    explicit CExpressionObjectServer(QObject* parent = nullptr);
    ~CExpressionObjectServer() override;

    // Registers the factory object and the service name on the session bus; false (with a trace
    // line) when there is no session bus or the name is taken.
    bool Register();
    void Unregister();
    bool IsRegistered() const { return m_registered; }
    int ObjectCount() const { return int(m_objects.size()); }

public slots:
    QDBusObjectPath Create();
    bool Release(const QDBusObjectPath& path);

private:
    struct Held {
        ExpressionObject* object = nullptr;   // owned (QObject child)
        QString owner;                        // creator's unique bus name; empty in-process
    };

    void WatchOwner(const QString& owner);
    void ReleaseObjectsOf(const QString& owner);
    void Destroy(std::map<QString, Held>::iterator it);

    bool m_registered = false;
    unsigned m_nextId = 1;
    std::map<QString, Held> m_objects;   // by object path
    QDBusServiceWatcher* m_ownerWatcher = nullptr;
};
