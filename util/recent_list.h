#pragma once
// CRecentList: recently used items kept in a profile section as "MRU0" (most recent) to
// "MRU<count-1>"; every change is written at once.

#include <QString>
#include <QStringList>

class QComboBox;
class QMenu;

// A sound chooser (an editable combo box of recent and shipped sound files) shows each sound by
// its name ("Bell" for ".../Sounds/Bell.wav"), never a path cut to the box's width; the item's
// data and tip hold the path. A path typed into the box is taken as it stands.
QString SoundNameOf(const QString& path);
// The path of the sound chosen in a chooser (empty when none).
QString ChosenSoundPath(const QComboBox* chooser);
// Chooses the item of a path (compared without case), or types the path into the box.
void ShowChosenSound(QComboBox* chooser, const QString& path);

// Replaces the menu's items 8700 onward (and the separator before them) with "&1 entry", ...:
// a recent list's entries and a document's recent styles are listed the same way, in every
// window's menus. Gives the items added, for a menu whose items are connected one by one.
QList<QAction*> AppendRecentToMenu(QMenu* menu, const QStringList& entries);

// The recent-list rule of every profile-kept list (a document kind's recent styles too): an item
// blank once trimmed is ignored; otherwise it becomes entry 0 as given, taking the place of an
// entry equal to it ignoring case, else pushing the last of count entries out. False when ignored.
bool PutRecentFirst(QStringList& entries, const QString& item, int count);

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
    // Fills a sound chooser with nothing chosen: each item shows its sound's name, the path is
    // its data (below).
    void FillComboBox(QComboBox* combo) const;
    // Adds the path to the list, fills the chooser again and chooses it.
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
