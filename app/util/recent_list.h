#pragma once
// CRecentList: recently used items kept in a profile section as "MRU0" (most recent) to
// "MRU<count-1>"; every change is written at once.

#include <QString>
#include <QStringList>

class QComboBox;
class QMenu;

class CRecentList {
public:
    CRecentList(const QString& section, int count);

    // Ignores an item that is blank once trimmed; one equal ignoring case moves to the top.
    void Add(const QString& item);
    void Remove(const QString& item);   // removes an entry equal ignoring case
    QString Entry(int index) const;
    int Count() const { return m_count; }
    QStringList Entries() const;        // the non-empty entries, most recent first

    // Items offered after the recent entries in a combo box (a sound chooser's shipped sounds);
    // never stored, and not repeated when an entry already names them.
    void SetOfferedItems(const QStringList& items) { m_offered = items; }
    void FillComboBox(QComboBox* combo) const;
    void AddToComboBox(QComboBox* combo, const QString& text);
    // Replaces the items 8700 onward (and the separator before them) with "&1 entry", ...
    void AppendToMenu(QMenu* menu) const;
    QString GetEntryForCommand(int commandId) const;

    static constexpr int kFirstCommand = 8700;

private:
    void Load();
    void Save() const;

    QString m_section;
    int m_count;
    QStringList m_entries;   // always m_count long
    QStringList m_offered;
};
