#pragma once

#include <QDBusContext>
#include <QDBusError>

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QPainter;

// What the automation object needs from other subsystems; each may be left empty (the call then
// does nothing, or reports failure).
struct AutomationServices {
    // The alert-handler plug-ins (source 0; colour 0xFF000000 means no colour).
    std::function<void(int source, const QString&, const QString&, uint32_t, uint32_t)> broadcastAlert;
    // Steps the feed client to the named server; false when the name is not in the list.
    std::function<bool(const QString& server)> switchFeedServer;
    // Downloads a file of the remote store into a local path; true on success, else the reason
    // in error. Never asks or tells the user anything: its callers run inside other programs'
    // calls and network events.
    std::function<bool(const QString& folder, const QString& name, const QString& local, QString* error)>
        remoteGetFile;
    // Progress window of a broadcast being received (shown while it downloads).
    std::function<void(const QString& text)> progressBegin;
    std::function<void()> progressEnd;
};

// The host automation object "SkellanQuote.ComInterface": plug-ins and other programs drive the
// running program through it (linked symbol and interval, alerts, feed server, link marks,
// broadcast windows). It keeps no state of its own: every method forwards to a service.
// In-process plug-ins reach it through plugin-sdk/include/tq_plugin_sdk.h, other programs through D-Bus.
class CAutoProxy : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kProgId = "SkellanQuote.ComInterface";
    static constexpr const char* kClassId = "{7C1247A2-8C0F-11D3-976F-0060977EE84E}";
    static constexpr const char* kDispatchId = "{7C1247A1-8C0F-11D3-976F-0060977EE84E}";
    static constexpr const char* kObjectPath = "/SkellanQuote/ComInterface";
    static constexpr uint32_t kNoColor = 0xFF000000u;

    // The one object of the program (made on first use, on the main thread).
    static CAutoProxy* Instance();
    static AutomationServices& Services();

    void SetSymbol(const QString& symbol);
    void SetInterval(const QString& interval);
    void SetSymbolAndInterval(const QString& symbol, const QString& interval);
    QString GetSymbol();
    QString GetInterval();
    void DoAlert(const QString& text1, const QString& text2);
    void SetServer(const QString& server);
    QString GetServer();
    // Link-colour marks at (right - 16, top) for the interval group and left of it for the
    // symbol group; group 9 draws no mark.
    void DrawSI(QPainter* painter, int top, int right, int symbolGroup, int intervalGroup);
    void SetSymbolSIS(const QString& symbol, int group);
    // False when the name is unsafe, the download fails or the window sent is not opened; why
    // is then in failure and in the debug log. It shows no message box: it runs inside another
    // program's call or a room's network event, which must not wait for the user.
    bool ReceiveSkellanCast(const QString& remoteName, QString* failure = nullptr);
    void DoAlertEx(const QString& text1, const QString& text2, uint32_t color1, uint32_t color2);

    // A remote name is one file name of the broadcast folder: no "/", "\" or "..".
    static bool IsSafeRemoteName(const QString& name);

    // Publishes the object on the session bus under kProgId; false when there is no session bus
    // or another running program already serves the name.
    bool RegisterOnSessionBus();
    void UnregisterFromSessionBus();

private:
    explicit CAutoProxy(QObject* parent = nullptr);
    bool Receive(const QString& remoteName, QString* why);
    bool m_registered = false;
};

// The D-Bus face of the automation object: the same method names; DrawSI has no remote form.
class CAutoProxyDBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "SkellanQuote.ComInterface")
public:
    explicit CAutoProxyDBus(CAutoProxy* proxy) : QObject(proxy), m_proxy(proxy) {}

public slots:
    void SetSymbol(const QString& symbol) { m_proxy->SetSymbol(symbol); }
    void SetInterval(const QString& interval) { m_proxy->SetInterval(interval); }
    void SetSymbolAndInterval(const QString& symbol, const QString& interval) { m_proxy->SetSymbolAndInterval(symbol, interval); }
    QString GetSymbol() { return m_proxy->GetSymbol(); }
    QString GetInterval() { return m_proxy->GetInterval(); }
    void DoAlert(const QString& t1, const QString& t2) { m_proxy->DoAlert(t1, t2); }
    void SetServer(const QString& server) { m_proxy->SetServer(server); }
    QString GetServer() { return m_proxy->GetServer(); }
    void SetSymbolSIS(const QString& symbol, int group) { m_proxy->SetSymbolSIS(symbol, group); }
    // A failure goes back to the calling program as the call's error.
    void ReceiveSkellanCast(const QString& name)
    {
        QString failure;
        if (!m_proxy->ReceiveSkellanCast(name, &failure) && calledFromDBus())
            sendErrorReply(QDBusError::Failed, failure);
    }
    void DoAlertEx(const QString& t1, const QString& t2, uint c1, uint c2) { m_proxy->DoAlertEx(t1, t2, c1, c2); }

private:
    CAutoProxy* m_proxy;
};

