#include "framework/registered_messages.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "util/app_preferences.h"
#include "framework/symbol_link_hub.h"

namespace {
CRegisteredMessages* g_exchange = nullptr;

bool PassesSendFilter(int sisSend, int group)
{
    return sisSend != 7 && group != 7 && (sisSend == 0 || sisSend == group);
}
} // namespace

CRegisteredMessages* GetRegisteredMessages() { return g_exchange; }

CRegisteredMessages::CRegisteredMessages(QObject* parent) : QObject(parent)
{
    g_exchange = this;
}

CRegisteredMessages::~CRegisteredMessages()
{
    if (g_exchange == this)
        g_exchange = nullptr;
}

bool CRegisteredMessages::Connect()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    m_connected = bus.connect(QString(), QString(), QString::fromLatin1(kInterface),
                              QStringLiteral("VEDEROZ_EXPR_SEND"), this,
                              SLOT(onExprSend(QString)));
    return m_connected;
}

bool CRegisteredMessages::ChartingProgramPresent() const
{
    if (!m_connected)
        return false;
    QDBusConnectionInterface* iface = QDBusConnection::sessionBus().interface();
    return iface && iface->isServiceRegistered(QString::fromLatin1(kChartingBusName)).value();
}

void CRegisteredMessages::OnHubBroadcast(const QString& symbol, int symbolGroup)
{
    if (!m_echo && PassesSendFilter(g_AppPreferences.SisSend, symbolGroup) && ChartingProgramPresent()) {
        const QString sent = ExchangeText(symbol);
        m_owedEchoes.append(sent);
        if (m_owedEchoes.size() > kMaxOwedEchoes)
            m_owedEchoes.removeFirst();
        QDBusMessage message = QDBusMessage::createTargetedSignal(
            QString::fromLatin1(kChartingBusName), QString::fromLatin1(kObjectPath),
            QString::fromLatin1(kInterface), QStringLiteral("VEDEROZ_EXPR_RECEIVE"));
        message << sent;
        QDBusConnection::sessionBus().send(message);
    }
    m_echo = false;
}

void CRegisteredMessages::onExprSend(const QString& text) { HandleExprSend(text); }

int CRegisteredMessages::HandleExprSend(const QString& received)
{
    if (received.isEmpty())
        return 0;
    const QString text = ExchangeText(received);
    const int comma = text.indexOf(QLatin1Char(','));
    const QString symbol = comma >= 0 ? text.left(comma) : text;
    const QString rest = comma >= 0 ? text.mid(comma + 1) : QString();

    // The charting program answers each send with the same symbol, in the order sent. A message
    // that is one of the echoes still owed is dropped, with the older ones it passed (those
    // sends went unanswered); any other message is the charting program's own and is taken.
    const QString trimmed = symbol.trimmed();
    for (qsizetype i = 0; i < m_owedEchoes.size(); ++i) {
        if (m_owedEchoes.at(i).trimmed() == trimmed) {
            m_owedEchoes.remove(0, i + 1);
            return 1;
        }
    }
    if (CSymbolLinkHub* hub = GetSymbolLinkHub()) {
        m_echo = true;
        hub->SetSymbolFromOutsideProgram(symbol, rest, g_AppPreferences.SisReceive);
        m_echo = false;
    }
    return 1;
}

void CRegisteredMessages::NotifyInitMenuPopup(const QString& menu, int index, bool systemMenu)
{
    if (!m_connected)
        return;
    QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                      QString::fromLatin1(kInterface),
                                                      QStringLiteral("MBTRADING_INITMENUPOPUP"));
    message << menu << index << systemMenu;
    QDBusConnection::sessionBus().send(message);
}

void CRegisteredMessages::NotifySetMenu(const QString& menu)
{
    if (!m_connected)
        return;
    QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                      QString::fromLatin1(kInterface),
                                                      QStringLiteral("MBTRADING_SETMENU"));
    message << menu;
    QDBusConnection::sessionBus().send(message);
}
