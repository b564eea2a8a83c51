#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The message exchange with two outside programs, as D-Bus signals on the user's session bus
// under the designed message names (interface kInterface):
//   VEDEROZ_EXPR_SEND(s text)    the outside charting program hands us a symbol ("SYM[,rest]")
//   VEDEROZ_EXPR_RECEIVE(s sym)  we hand it a symbol; sent only while it owns kChartingBusName
//   MBTRADING_INITMENUPOPUP(s menu, i index, b systemMenu) and MBTRADING_SETMENU(s menu): menu
//                                notices for an outside broker program; nothing here answers them.
class CRegisteredMessages : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kInterface = "SkellanQuote.RegisteredMessage";
    static constexpr const char* kObjectPath = "/SkellanQuote/RegisteredMessage";
    // The outside charting program's presence on the bus: its window class name.
    static constexpr const char* kChartingBusName = "VEderozMain.Window";
    static constexpr int kMaxText = 63;   // longer texts are cut, going out and coming in
    // How many unanswered sends are remembered: a charting program that echoes nothing must
    // not make the list grow without end.
    static constexpr int kMaxOwedEchoes = 32;

    // The text as the exchange carries it, both ways.
    static QString ExchangeText(const QString& text) { return text.left(kMaxText); }

    explicit CRegisteredMessages(QObject* parent = nullptr);
    ~CRegisteredMessages() override;

    // Connects to the session bus; false when there is none (the exchange then stays idle).
    bool Connect();
    bool IsConnected() const { return m_connected; }

    // Called by the hub at the end of every broadcast: sends the symbol to the charting program
    // when the group passes "SisSend" and the symbol is not one we just received, then clears
    // the echo flag. Every send owes one echo.
    void OnHubBroadcast(const QString& symbol, int symbolGroup);

    // The receiving side of VEDEROZ_EXPR_SEND: 1 taken or dropped as our own echo, 0 refused.
    int HandleExprSend(const QString& text);

    void NotifyInitMenuPopup(const QString& menu, int index, bool systemMenu);
    void NotifySetMenu(const QString& menu);

    bool IsEchoFlagSet() const { return m_echo; }
    // The oldest echo still owed (empty when none is).
    QString AwaitingEcho() const { return m_owedEchoes.isEmpty() ? QString() : m_owedEchoes.first(); }

private slots:
    void onExprSend(const QString& text);

private:
    bool ChartingProgramPresent() const;

    bool m_connected = false;
    bool m_echo = false;          // set while a received symbol is broadcast: never send it back
    // The texts sent whose echoes have not come yet, oldest first. The bus delivers late, so
    // several sends may be answered only after the last of them.
    QStringList m_owedEchoes;
};

CRegisteredMessages* GetRegisteredMessages();
