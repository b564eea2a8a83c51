#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

class CBaseDoc;
class ISymbolBar;
class QWidget;
class QWidget;

// The one place through which a symbol or interval chosen anywhere reaches every window linked
// to it: the symbol bars show it, the hub stores it and broadcasts it, tagged with link colour
// groups, to every registered document; each document decides by its own groups whether to
// take it. Created by the main frame, deleted when the frame is destroyed.
class CSymbolLinkHub {
public:
    // The group only White receivers accept: used for the interval part of a change that came
    // from the outside charting program.
    static constexpr int kWhiteOnlyGroup = 8;

    CSymbolLinkHub();
    ~CSymbolLinkHub();

    // --- registration ---
    void AddDocument(CBaseDoc* doc);
    void RemoveDocument(CBaseDoc* doc);     // absent: nothing happens
    void AddSymbolBar(ISymbolBar* bar);
    int DocumentCount() const;

    // --- current state (from the active bar) ---
    ISymbolBar* GetActiveBar() const;       // first visible bar, else first, else null
    QString GetSymbol() const;              // empty without a bar
    QString GetInterval() const;            // "5" without a bar or with an empty text
    int GetAllSessions() const;
    QString CurrentSymbol() const { return m_symbol; }
    QString CurrentInterval() const { return m_interval; }
    // What a new window starts on: the active bar's symbol and interval; without a bar (or with
    // an empty symbol) the last ones the hub passed on.
    QString NewWindowSymbol() const;
    QString NewWindowInterval() const;

    // --- setting ---
    void SetSymbol(const QString& symbol, int group, int doBroadcast);
    void SetInterval(const QString& interval, int group, int doBroadcast);
    void SetSymbolFromBar(const QString& symbol, int allSessions, int group);
    void SetIntervalFromBar(const QString& interval, int allSessions, int group);
    void SetSymbolAndIntervalFromBar(const QString& symbol, const QString& interval,
                                     int allSessions, int symbolGroup, int intervalGroup);
    void SetSymbolFromAutomation(const QString& symbol);
    void SetIntervalFromAutomation(const QString& interval);
    void SetSymbolAndIntervalFromAutomation(const QString& symbol, const QString& interval);
    void SetSymbolFromOutsideProgram(const QString& symbol, const QString& rest, int group);

    void Broadcast(int symbolGroup, int intervalGroup);
    void ShowDocumentState(const QString& symbol, const QString& interval, int allSessions,
                           int setSymbolGroup, int symbolGroup, int setIntervalGroup,
                           int intervalGroup);
    // A window's state as every window shows it: its symbol, interval and all-sessions state, and
    // the link group of each kind the window links by (the bars keep their own group of a kind
    // the window does not link by).
    void ShowDocumentState(const CBaseDoc& doc, const QString& symbol, const QString& interval,
                           int allSessions);
    void ForwardKeyToBar(int character, QWidget* window);
    void ApplyFocusedBar();

    // The symbol's qualified form (the feed's look-up); identity until the feed provides one.
    static void SetSymbolQualifier(std::function<QString(const QString&)> qualifier);
    static QString QualifySymbol(const QString& symbol);

private:
    void ShowSymbolInBars(const QString& symbol, int group);
    void ShowIntervalInBars(const QString& interval, int group);
    std::vector<ISymbolBar*> Bars() const;

    QString m_symbol;
    QString m_interval;
    int m_allSessions = 0;
    std::vector<CBaseDoc*> m_documents;
    class CDocumentWalk;
    std::vector<size_t*> m_walks;   // the next index of each broadcast under way (innermost last)
    QList<std::pair<QPointer<QWidget>, ISymbolBar*>> m_bars;   // the bar while its widget lives
    mutable std::mutex m_lock;   // guards m_documents (every read, append, removal), m_walks and bar appends
};

// The single hub, or null before the main frame exists and after it is destroyed.
CSymbolLinkHub* GetSymbolLinkHub();
void SetSymbolLinkHub(CSymbolLinkHub* hub);

// A symbol or interval handed to the document by its links (the symbol bar, a sheet row, a tab
// strip, another program, a plug-in) or dropped on its window. It is the user's change of the
// window exactly where what the workspace stores of it changed (CUserCommand); what the program
// does by itself (a tab cycle) is held by CProgramChange around it, and the program's own set-up
// of a window (a new window, a read) calls OnLinkChange itself.
void FollowLinkChange(CBaseDoc* doc, const QString& symbol, const QString& interval, int allSessions,
                      int symbolGroup, int intervalGroup, int force);

// The short form of an interval: a text whose number value is 0 keeps only its first letter
// ("Daily" gives "D"); numbers stay as they are.
QString ShortIntervalText(const QString& interval);
