/*
 * Exposes the running program to automation callers through one lazily made CAutoProxy, which
 * forwards symbol, interval, alert, feed-server, link-mark and broadcast-receive requests to the
 * link hub, the data feed and the callbacks in AutomationServices. Other programs reach it over
 * the session bus through the CAutoProxyDBus child the constructor creates. In-process plug-ins
 * reach it through a C table of function pointers whose entries marshal each call onto the main
 * thread before calling the proxy. Receiving a broadcast downloads it into a private temporary
 * file, reads it as one window section and deletes the file whatever the outcome.
 */
#include "framework/auto_proxy.h"

#include "util/bare_name.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "plugin-sdk/include/tq_plugin_sdk.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "util/debug_log.h"
#include "util/home_folder.h"
#include "util/wait_cursor.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "marketdata/data_feed.h"

namespace {
CAutoProxy* g_proxy = nullptr;
} // namespace

AutomationServices& CAutoProxy::Services()
{
    // Function-local static: built on first call, and the callbacks installed here persist for the
    // program's whole run.
    static AutomationServices services;
    return services;
}

CAutoProxy* CAutoProxy::Instance()
{
    if (!g_proxy)
        g_proxy = new CAutoProxy(QCoreApplication::instance());
    return g_proxy;
}

CAutoProxy::CAutoProxy(QObject* parent) : QObject(parent)
{
    setObjectName(QString::fromLatin1(kProgId));
    // The bus adaptor is a child of the proxy; RegisterOnSessionBus finds it again with findChild.
    new CAutoProxyDBus(this);
}

void CAutoProxy::SetSymbol(const QString& symbol)
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetSymbolFromAutomation(symbol);
}

void CAutoProxy::SetInterval(const QString& interval)
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetIntervalFromAutomation(interval);
}

void CAutoProxy::SetSymbolAndInterval(const QString& symbol, const QString& interval)
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetSymbolAndIntervalFromAutomation(symbol, interval);
}

QString CAutoProxy::GetSymbol()
{
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    return hub ? hub->GetSymbol() : QString();
}

QString CAutoProxy::GetInterval()
{
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    return hub ? hub->GetInterval() : QString();
}

void CAutoProxy::DoAlert(const QString& text1, const QString& text2)
{
    // kNoColor for both lines, so DoAlert is DoAlertEx with no colours.
    DoAlertEx(text1, text2, kNoColor, kNoColor);
}

void CAutoProxy::DoAlertEx(const QString& text1, const QString& text2, uint32_t color1, uint32_t color2)
{
    if (auto& alert = Services().broadcastAlert)
        alert(0, text1, text2, color1, color2);
}

void CAutoProxy::SetServer(const QString& server)
{
    if (auto& sw = Services().switchFeedServer)
        sw(server);
}

QString CAutoProxy::GetServer()
{
    if (!g_pDataFeed)
        return QString();
    const char* name = g_pDataFeed->GetServerName();
    // Both a missing feed and a null server name yield an empty string.
    return name ? QString::fromLocal8Bit(name) : QString();
}

void CAutoProxy::DrawSI(QPainter* painter, int top, int right, int symbolGroup, int intervalGroup)
{
    if (!painter)
        return;
    // The program's own link-colour pictures, so a plug-in's marks look like the captions' buttons.
    bool intervalDrawn = false;
    // Only groups 0 to 7 draw a mark; any other value, the no-mark value included, leaves the slot
    // empty.
    if (intervalGroup != TQ_COM_NO_MARK && intervalGroup >= 0 && intervalGroup < 8) {
        DrawLinkGroupImage(*painter, intervalGroup, true, QPoint(right - 16, top));
        intervalDrawn = true;
    }
    if (symbolGroup != TQ_COM_NO_MARK && symbolGroup >= 0 && symbolGroup < 8)
        DrawLinkGroupImage(*painter, symbolGroup, false, QPoint(intervalDrawn ? right - 32 : right - 16, top));
}

void CAutoProxy::SetSymbolSIS(const QString& symbol, int group)
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetSymbolFromBar(symbol, 0, group);
}

bool CAutoProxy::IsSafeRemoteName(const QString& name)
{
    return IsBareRemoteName(name);
}

bool CAutoProxy::ReceiveSkellanCast(const QString& remoteName, QString* failure)
{
    QString why;
    // Receive always gets a valid pointer here, so it may write why unconditionally.
    const bool ok = Receive(remoteName, &why);
    // A window that opened damaged is traced as well.
    if (!why.isEmpty())
        DebugLog("ReceiveSkellanCast \"%s\": %s\n", remoteName.left(80).toUtf8().constData(),
                 why.toUtf8().constData());
    // why may be non-empty on success too (a damaged but opened window), so it is copied out only
    // on failure.
    if (!ok && failure)
        *failure = why;
    return ok;
}

bool CAutoProxy::Receive(const QString& remoteName, QString* why)
{
    // The name comes from another program or a chat peer: it may only name a file of the
    // broadcast folder, never a path elsewhere.
    if (!IsSafeRemoteName(remoteName)) {
        *why = QStringLiteral("the name is not a file of the SkellanCast folder.");
        return false;
    }
    const CWaitCursor wait;
    auto& services = Services();
    if (services.progressBegin)
        services.progressBegin(QStringLiteral("Receiving SkellanCast..."));
    // The download lets events through, so another receive may start before this one ends:
    // each has a file of its own, gone once it was read (or could not be), whatever became of it.
    const QString tempFolder = ProgramHomePath(QStringLiteral("Temp"));
    QDir().mkpath(tempFolder);
    // The XXXXXX part gets a unique name per receive, so overlapping receives never share a file.
    QTemporaryFile reserved(QDir(tempFolder).filePath(QStringLiteral("rxskellancast-XXXXXX.tmp")));
    const bool haveFile = reserved.open();
    const QString local = reserved.fileName();
    // Closed at once: the file only reserves the name, and the download writes to the path.
    reserved.close();
    // remoteGetFile may fill why itself; the checks below replace that text only when the download
    // never ran.
    bool ok = haveFile && services.remoteGetFile
           && services.remoteGetFile(QStringLiteral("/SkellanCast"), remoteName, local, why);
    if (!services.remoteGetFile)
        *why = QStringLiteral("no publish/subscribe store is available.");
    else if (!haveFile)
        *why = QStringLiteral("no temporary file could be made in %1: %2").arg(tempFolder, reserved.errorString());
    if (ok) {
        QStringList words;
        // The words ReadSingleSection returns replace why, so a successful read may still leave
        // text that gets traced.
        ok = ReadSingleSection(local, &words);
        *why = words.join(QLatin1Char(' '));
    }
    // Removed on every path, success or not, so no temporary broadcast stays behind.
    QFile::remove(local);
    if (services.progressEnd)
        services.progressEnd();
    return ok;
}

bool CAutoProxy::RegisterOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    auto* face = findChild<CAutoProxyDBus*>();
    // The object is exported before the name is claimed, so a caller that finds the name can
    // already call its slots.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), face, QDBusConnection::ExportAllSlots))
        return false;
    if (!bus.registerService(QString::fromLatin1(kProgId))) {
        // Undoing the export on a failed name claim leaves nothing half registered; m_registered
        // stays false.
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_registered = true;
    return true;
}

void CAutoProxy::UnregisterFromSessionBus()
{
    // Without a successful registration there is nothing of ours to release, so another program's
    // name is never touched.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(kProgId));
    // Released in the reverse order of RegisterOnSessionBus.
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    m_registered = false;
}

// --- the plain C interface -----------------------------------------------------------------

namespace {
struct ComObject {
    // base is the first member, so the TqComInterface pointer handed out is the ComObject's own
    // address and the casts below recover it.
    TqComInterface base;
    // Starts at 1 for the reference TqCreateComInterface returns to its caller.
    std::atomic<uint32_t> refs{1};
};

QString Text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

char* Dup(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    // One extra byte for the terminating NUL that toUtf8 keeps past size(); the caller must free
    // it through ComFreeString, which matches malloc with free.
    char* out = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (out)
        std::memcpy(out, bytes.constData(), size_t(bytes.size()) + 1);
    return out;
}

// Runs fn on the main thread (directly when already there); nothing escapes as an exception.
template <class Fn>
void OnMainThread(Fn&& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Exceptions must not cross the C boundary into a plug-in, so they are swallowed.
    auto guarded = [&fn] {
        try {
            fn();
        } catch (...) {
        }
    };
    if (QThread::currentThread() == app->thread())
        guarded();
    else
        QMetaObject::invokeMethod(app, guarded, Qt::BlockingQueuedConnection);
}

uint32_t ComAddRef(TqComInterface* self)
{
    return ++reinterpret_cast<ComObject*>(self)->refs;
}

uint32_t ComRelease(TqComInterface* self)
{
    auto* obj = reinterpret_cast<ComObject*>(self);
    const uint32_t left = --obj->refs;
    // The object is deleted only when the last reference goes; the count returned is then 0.
    if (left == 0)
        delete obj;
    return left;
}

void ComFreeString(TqComInterface*, char* text) { std::free(text); }

void ComSetSymbol(TqComInterface*, const char* s)
{
    OnMainThread([&] { CAutoProxy::Instance()->SetSymbol(Text(s)); });
}
void ComSetInterval(TqComInterface*, const char* s)
{
    OnMainThread([&] { CAutoProxy::Instance()->SetInterval(Text(s)); });
}
void ComSetSymbolAndInterval(TqComInterface*, const char* s, const char* i)
{
    OnMainThread([&] { CAutoProxy::Instance()->SetSymbolAndInterval(Text(s), Text(i)); });
}
char* ComGetSymbol(TqComInterface*)
{
    QString out;
    OnMainThread([&] { out = CAutoProxy::Instance()->GetSymbol(); });
    return Dup(out);
}
char* ComGetInterval(TqComInterface*)
{
    QString out;
    OnMainThread([&] { out = CAutoProxy::Instance()->GetInterval(); });
    return Dup(out);
}
void ComDoAlert(TqComInterface*, const char* a, const char* b)
{
    OnMainThread([&] { CAutoProxy::Instance()->DoAlert(Text(a), Text(b)); });
}
void ComSetServer(TqComInterface*, const char* s)
{
    OnMainThread([&] { CAutoProxy::Instance()->SetServer(Text(s)); });
}
char* ComGetServer(TqComInterface*)
{
    QString out;
    OnMainThread([&] { out = CAutoProxy::Instance()->GetServer(); });
    return Dup(out);
}
void ComDrawSI(TqComInterface*, void* painter, int16_t top, int16_t right, int32_t sg, int32_t ig)
{
    // The plug-in passes its painter as void*; it must really be a QPainter, since nothing checks
    // the type.
    OnMainThread([&] { CAutoProxy::Instance()->DrawSI(static_cast<QPainter*>(painter), top, right, sg, ig); });
}
void ComSetSymbolSIS(TqComInterface*, const char* s, int32_t group)
{
    OnMainThread([&] { CAutoProxy::Instance()->SetSymbolSIS(Text(s), group); });
}
void ComReceiveSkellanCast(TqComInterface*, const char* name)
{
    // The result is dropped: a plug-in caller learns of a failure only through the debug log.
    OnMainThread([&] { CAutoProxy::Instance()->ReceiveSkellanCast(Text(name)); });
}
void ComDoAlertEx(TqComInterface*, const char* a, const char* b, uint32_t c1, uint32_t c2)
{
    OnMainThread([&] { CAutoProxy::Instance()->DoAlertEx(Text(a), Text(b), c1, c2); });
}

// Positional initialisation: the order must match the fields of TqComInterfaceVtbl exactly, with
// its own size first so a plug-in can tell how many entries it has.
const TqComInterfaceVtbl kVtbl = {
    sizeof(TqComInterfaceVtbl), ComAddRef, ComRelease, ComFreeString, ComSetSymbol,
    ComSetInterval, ComSetSymbolAndInterval, ComGetSymbol, ComGetInterval, ComDoAlert,
    ComSetServer, ComGetServer, ComDrawSI, ComSetSymbolSIS, ComReceiveSkellanCast, ComDoAlertEx,
};
} // namespace

extern "C" TqComInterface* TqCreateComInterface(const char* progId)
{
    // Only the exact program id gets an object; a null or other id yields null.
    if (!progId || std::strcmp(progId, TQ_COM_PROGID) != 0)
        return nullptr;
    // nothrow, so an allocation failure returns null to the C caller instead of throwing across
    // the boundary.
    auto* obj = new (std::nothrow) ComObject;
    if (!obj)
        return nullptr;
    obj->base.lpVtbl = &kVtbl;
    return &obj->base;
}
