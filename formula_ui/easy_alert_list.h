#pragma once
// CEasyAlertList: the ready-made alert formulas of "SqEasyAlerts.inf", grouped by category. The
// content download keeps the file in the program's home folder; the Easy Alerts dialog rereads
// it each time it opens.
//
// File (lines end in LF with an optional CR; read through the record reader, which bounds a line):
//   [EasyAlerts]                 first line, exact; any other first line: nothing is read
//   <FormulaDefinition>          starts an entry (any case)
//   Category=... Type=... Name=...
//   <FORMULA> lines </FORMULA>   joined with CR LF
//   <HELP> lines </HELP>         joined with CR LF
//   </FormulaDefinition>         appends the entry (an entry never closed is dropped; a close
//                                without its open adds nothing)
//   [/EasyAlerts]                ends the file (exact)

#include <QString>
#include <vector>

struct CEasyAlert {
    QString m_category;
    QString m_type;
    QString m_name;
    QString m_formula;
    QString m_help;
};

class CEasyAlertList {
public:
    static CEasyAlertList& Instance();
    // "SqEasyAlerts.inf" of the home folder, else the one shipped beside the program.
    static QString DefaultPath();
    static QString DownloadedPath();   // the home folder's, where the content service puts it

    // Empties the list and reads the file; a missing or foreign file leaves it empty.
    void Read(const QString& path = DefaultPath());
    const std::vector<CEasyAlert>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::vector<CEasyAlert> m_entries;
};

// The formula with every "[Interval]" replaced by the interval, left to right, never searching
// the inserted text.
QString FillIntervalPlaceholder(const QString& formula, const QString& interval);
