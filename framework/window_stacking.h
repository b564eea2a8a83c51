#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

class CBaseDoc;
class QMdiArea;

// How the windows of a workspace stood when it was saved: which was on top of which, and which
// was active. A workspace keeps it in its application-information block as one line,
// "WindowOrder=" and the windows' section numbers (counted from 0 over the sections that open a
// window, in file order) from the bottom of the stack to its top, the active window last. Every
// reader keeps that block's lines as they are, so a file with the line reads everywhere as before,
// and a file without it stands its windows in file order, the last read on top and active.

// Whether a section opening line opens a window (a document kind's, or a plug-in window's),
// whether or not a window then takes it: such sections are numbered.
bool IsWindowSectionOpening(const std::string& line);

// The line for the information block: sections holds, per window section in the order written,
// the document written there (null for a section written as it was read, with no window).
// Empty when no written window stands in the area.
QByteArray WindowOrderLine(const QList<CBaseDoc*>& sections);
// The block with the line put before its closing line (the block as it is when there is none).
QByteArray WithWindowOrderLine(const QByteArray& infoBlock, const QByteArray& line);

// The section numbers a "WindowOrder=" value names, in its order, each once: only numbers below
// `sections` (the window sections the file holds) name a window, so no more are kept than it has.
// One pass over the text.
std::vector<int> WindowOrderOfText(const QString& text, int sections);

// The reading side: the windows a read opens, by section, then stood as they were saved.
class WindowsAsSaved {
public:
    // The number of a section about to be read, or -1 for one that opens no window.
    int NumberSection(const std::string& opening);
    void Opened(int section, CBaseDoc* doc);
    // The information block's lines, as read: its last "WindowOrder=" line is the order.
    void TakeInfoLines(const QStringList& lines);
    // Stands the windows read: each in its saved place in the stack, the active one on top and
    // active, so that its commands answer at once. Windows open before the read stay below.
    void Stand() const;

private:
    int m_sections = 0;
    std::vector<std::pair<int, QPointer<CBaseDoc>>> m_opened;
    QString m_order;   // the order's numbers, bottom to top; empty when the file does not say
};

// While a read places its windows, a window shown beside a maximised one is not maximised with it:
// each takes the state its own file gives it.
class KeepWindowStatesScope {
public:
    KeepWindowStatesScope();
    ~KeepWindowStatesScope();
    KeepWindowStatesScope(const KeepWindowStatesScope&) = delete;
    KeepWindowStatesScope& operator=(const KeepWindowStatesScope&) = delete;

private:
    QPointer<QMdiArea> m_area;
    bool m_had = false;
};
