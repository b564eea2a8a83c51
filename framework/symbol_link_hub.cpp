#include "framework/symbol_link_hub.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "framework/base_doc.h"
#include "framework/registered_messages.h"
#include "util/app_preferences.h"
#include "util/text_format.h"
#include "framework/symbol_bar_interface.h"

namespace {
CSymbolLinkHub* g_hub = nullptr;
std::function<QString(const QString&)> g_qualifier;
} // namespace

CSymbolLinkHub* GetSymbolLinkHub() { return g_hub; }
void SetSymbolLinkHub(CSymbolLinkHub* hub) { g_hub = hub; }

void FollowLinkChange(CBaseDoc* doc, const QString& symbol, const QString& interval, int allSessions,
                      int symbolGroup, int intervalGroup, int force)
{
    const CUserCommand command(doc);
    doc->OnLinkChange(symbol, interval, allSessions, symbolGroup, intervalGroup, force);
}

QString ShortIntervalText(const QString& interval)
{
    return QString::fromStdString(FirstLetterIfNotNumber(interval.toStdString()));
}

void CSymbolLinkHub::SetSymbolQualifier(std::function<QString(const QString&)> qualifier)
{
    g_qualifier = std::move(qualifier);
}

QString CSymbolLinkHub::QualifySymbol(const QString& symbol)
{
    return g_qualifier ? g_qualifier(symbol) : symbol;
}

CSymbolLinkHub::CSymbolLinkHub() = default;

CSymbolLinkHub::~CSymbolLinkHub()
{
    if (g_hub == this)
        g_hub = nullptr;
}

void CSymbolLinkHub::AddDocument(CBaseDoc* doc)
{
    std::lock_guard lock(m_lock);
    m_documents.push_back(doc);
}

void CSymbolLinkHub::RemoveDocument(CBaseDoc* doc)
{
    std::lock_guard lock(m_lock);
    auto it = std::find(m_documents.begin(), m_documents.end(), doc);
    if (it == m_documents.end())
        return;
    // A walk under way that has passed the leaving document steps back with the documents that
    // move down, so the one moving into its place is still told.
    const size_t index = size_t(it - m_documents.begin());
    for (size_t* next : m_walks)
        if (index < *next)
            --*next;
    m_documents.erase(it);
}

int CSymbolLinkHub::DocumentCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_documents.size());
}

void CSymbolLinkHub::AddSymbolBar(ISymbolBar* bar)
{
    std::lock_guard lock(m_lock);
    if (bar)
        m_bars.append({bar->BarWidget(), bar});
}

std::vector<ISymbolBar*> CSymbolLinkHub::Bars() const
{
    std::vector<ISymbolBar*> bars;
    for (const auto& [widget, bar] : m_bars)
        if (widget)
            bars.push_back(bar);
    return bars;
}

ISymbolBar* CSymbolLinkHub::GetActiveBar() const
{
    const auto bars = Bars();
    for (ISymbolBar* bar : bars)
        if (bar->BarWidget()->isVisible())
            return bar;
    return bars.empty() ? nullptr : bars.front();
}

QString CSymbolLinkHub::GetSymbol() const
{
    ISymbolBar* bar = GetActiveBar();
    return bar ? bar->GetSymbolText() : QString();
}

QString CSymbolLinkHub::GetInterval() const
{
    ISymbolBar* bar = GetActiveBar();
    const QString interval = bar ? bar->GetIntervalText() : QString();
    return interval.isEmpty() ? QStringLiteral("5") : interval;
}

QString CSymbolLinkHub::NewWindowSymbol() const
{
    const QString symbol = GetSymbol();
    return symbol.isEmpty() ? m_symbol : symbol;
}

QString CSymbolLinkHub::NewWindowInterval() const
{
    // The bar shows long texts ("Daily"); the feed takes the interval's code ("D").
    return GetActiveBar() || m_interval.isEmpty() ? ShortIntervalText(GetInterval()) : m_interval;
}

int CSymbolLinkHub::GetAllSessions() const
{
    ISymbolBar* bar = GetActiveBar();
    return bar && bar->IsAllSessionsChecked() ? 1 : 0;
}

void CSymbolLinkHub::ShowSymbolInBars(const QString& symbol, int group)
{
    for (ISymbolBar* bar : Bars())
        if (AcceptsLinkGroup(bar->SymbolGroup(), group, false))
            bar->ShowSymbol(symbol);
}

// A symbol from anywhere but the bars' own entry is shown, kept and sent in the form the bars
// give what is typed into them, so a new window opened on it reads the same whichever way it came.
static QString AsTyped(const QString& symbol) { return CSymbolLinkHub::QualifySymbol(symbol.trimmed()); }

void CSymbolLinkHub::ShowIntervalInBars(const QString& interval, int group)
{
    for (ISymbolBar* bar : Bars())
        if (AcceptsLinkGroup(bar->IntervalGroup(), group, false))
            bar->ShowInterval(interval);
}

void CSymbolLinkHub::SetSymbol(const QString& given, int group, int doBroadcast)
{
    const QString symbol = AsTyped(given);
    ShowSymbolInBars(symbol, group);
    m_symbol = symbol;
    if (doBroadcast)
        Broadcast(group, kLinkBlack);
}

void CSymbolLinkHub::SetInterval(const QString& interval, int group, int doBroadcast)
{
    ShowIntervalInBars(interval, group);
    m_interval = interval;
    if (doBroadcast)
        Broadcast(kLinkBlack, group);
}

void CSymbolLinkHub::SetSymbolFromBar(const QString& symbol, int allSessions, int group)
{
    m_symbol = symbol;
    if (g_AppPreferences.AllSessions)
        m_allSessions = allSessions;
    Broadcast(group, kLinkBlack);
}

void CSymbolLinkHub::SetIntervalFromBar(const QString& interval, int allSessions, int group)
{
    m_interval = interval;
    if (!g_AppPreferences.AllSessions)
        m_allSessions = allSessions;
    Broadcast(kLinkBlack, group);
}

void CSymbolLinkHub::SetSymbolAndIntervalFromBar(const QString& symbol, const QString& interval,
                                                 int allSessions, int symbolGroup,
                                                 int intervalGroup)
{
    m_symbol = symbol;
    m_interval = interval;
    m_allSessions = allSessions;
    Broadcast(symbolGroup, intervalGroup);
}

void CSymbolLinkHub::SetSymbolFromAutomation(const QString& given)
{
    const QString symbol = AsTyped(given);
    const int group = g_AppPreferences.SisCom;
    ShowSymbolInBars(symbol, group);
    m_symbol = symbol;
    Broadcast(group, kLinkBlack);
}

void CSymbolLinkHub::SetIntervalFromAutomation(const QString& interval)
{
    const int group = g_AppPreferences.SisCom;
    ShowIntervalInBars(interval, group);
    m_interval = interval;
    Broadcast(kLinkBlack, group);
}

void CSymbolLinkHub::SetSymbolAndIntervalFromAutomation(const QString& given,
                                                        const QString& interval)
{
    const QString symbol = AsTyped(given);
    const int group = g_AppPreferences.SisCom;
    for (ISymbolBar* bar : Bars())
        if (AcceptsLinkGroup(bar->SymbolGroup(), group, false))
            bar->ShowSymbolAndInterval(symbol, interval);
    m_symbol = symbol;
    m_interval = interval;
    Broadcast(group, group);
}

void CSymbolLinkHub::SetSymbolFromOutsideProgram(const QString& given, const QString& /*rest*/,
                                                 int group)
{
    const QString symbol = AsTyped(given);
    ShowSymbolInBars(symbol, group);
    m_symbol = symbol;
    Broadcast(group, kWhiteOnlyGroup);
}

// A broadcast's place in the document array, known to the hub for as long as the walk runs (a
// broadcast started from inside a document's callback has its own).
class CSymbolLinkHub::CDocumentWalk {
public:
    CDocumentWalk(CSymbolLinkHub& hub, size_t& next) : m_hub(hub), m_next(&next)
    {
        std::lock_guard lock(m_hub.m_lock);
        m_hub.m_walks.push_back(m_next);
    }
    ~CDocumentWalk()
    {
        std::lock_guard lock(m_hub.m_lock);
        m_hub.m_walks.erase(std::find(m_hub.m_walks.begin(), m_hub.m_walks.end(), m_next));
    }
    CDocumentWalk(const CDocumentWalk&) = delete;
    CDocumentWalk& operator=(const CDocumentWalk&) = delete;

private:
    CSymbolLinkHub& m_hub;
    size_t* m_next;
};

void CSymbolLinkHub::Broadcast(int symbolGroup, int intervalGroup)
{
    m_symbol = AsTyped(m_symbol);
    m_interval = ShortIntervalText(m_interval.trimmed());

    // The count is re-read on every pass and each callback runs with the lock released, so a
    // document may register or leave (even close itself, or close another) from inside its
    // OnLinkChange. The walk's place is known to RemoveDocument, which keeps it on the next
    // document not yet told: every document still registered at its turn is told once, and
    // one registered during the walk is told too.
    size_t next = 0;
    const CDocumentWalk walk(*this, next);
    for (;;) {
        CBaseDoc* doc = nullptr;
        {
            std::lock_guard lock(m_lock);
            if (next >= m_documents.size())
                break;
            doc = m_documents[next++];
        }
        if (doc) {
            const QString symbol = m_symbol;
            const QString interval = m_interval;
            FollowLinkChange(doc, symbol, interval, m_allSessions, symbolGroup, intervalGroup, 0);
        }
    }

    if (CRegisteredMessages* exchange = GetRegisteredMessages())
        exchange->OnHubBroadcast(m_symbol, symbolGroup);
}

void CSymbolLinkHub::ShowDocumentState(const QString& symbol, const QString& interval,
                                       int allSessions, int setSymbolGroup, int symbolGroup,
                                       int setIntervalGroup, int intervalGroup)
{
    for (ISymbolBar* bar : Bars()) {
        bar->ShowSymbolAndInterval(symbol, interval);
        bar->SetAllSessions(allSessions != 0);
        if (setSymbolGroup)
            bar->SetSymbolGroup(symbolGroup);
        if (setIntervalGroup)
            bar->SetIntervalGroup(intervalGroup);
    }
}

void CSymbolLinkHub::ShowDocumentState(const CBaseDoc& doc, const QString& symbol, const QString& interval,
                                       int allSessions)
{
    ShowDocumentState(symbol, interval, allSessions, doc.IsSymbolLinkEnabled() ? 1 : 0, doc.GetSymbolStatus(),
                      doc.IsIntervalLinkEnabled() ? 1 : 0, doc.GetIntervalStatus());
}

void CSymbolLinkHub::ForwardKeyToBar(int character, QWidget* window)
{
    ISymbolBar* bar = GetActiveBar();
    if (!bar)
        return;
    switch (character) {
    case 8: case 32: case '.': case 13: case '+': case '-': case 27:
        return;
    default:
        break;
    }
    if (character >= 255 || character <= 0)
        return;
    if (character >= '0' && character <= '9')
        bar->StartIntervalEntry(QChar(character), window);
    else if (character == ',')
        bar->StartIntervalEntry(QChar(), window);
    else
        bar->StartSymbolEntry(QChar(character), window);
}

void CSymbolLinkHub::ApplyFocusedBar()
{
    for (ISymbolBar* bar : Bars()) {
        // The focus inside the bar's own window: the keys that press the bar's command reach it
        // there even while another of the program's windows (a tool window) is the active one.
        QWidget* w = bar->BarWidget()->window()->focusWidget();
        bool held = false;
        for (int depth = 0; w && depth < 3 && !held; ++depth, w = w->parentWidget())
            held = (w == bar->BarWidget()) || bar->BarWidget()->isAncestorOf(w);
        if (held)
            bar->Apply();
    }
}
