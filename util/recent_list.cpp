#include "util/recent_list.h"

#include "util/text_format.h"

#include "util/draw_helpers.h"

#include "util/command_ids.h"
#include "util/profile.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

CRecentList::CRecentList(const QString& section, int count) : m_section(section), m_count(qMax(0, count))
{
    Load();
}

void CRecentList::Load()
{
    m_entries.clear();
    for (int i = 0; i < m_count; ++i)
        m_entries << GetProfileString(m_section, QStringLiteral("MRU%1").arg(i));
}

void CRecentList::Save() const
{
    for (int i = 0; i < m_count; ++i)
        WriteProfileString(m_section, QStringLiteral("MRU%1").arg(i), m_entries[i]);
}

bool PutRecentFirst(QStringList& entries, const QString& item, int count)
{
    if (item.trimmed().isEmpty() || count <= 0)
        return false;
    int found = -1;
    for (int i = 0; i < entries.size() && found < 0; ++i)
        if (entries[i].compare(item, Qt::CaseInsensitive) == 0)
            found = i;
    if (found >= 0)
        entries.removeAt(found);
    entries.prepend(item);
    while (entries.size() > count)
        entries.removeLast();
    return true;
}

void CRecentList::Add(const QString& item)
{
    if (PutRecentFirst(m_entries, item, m_count))
        Save();
}

void CRecentList::Remove(const QString& item)
{
    for (int i = 0; i < m_count; ++i)
        if (!m_entries[i].isEmpty() && m_entries[i].compare(item, Qt::CaseInsensitive) == 0) {
            m_entries.removeAt(i);
            m_entries.append(QString());
            Save();
            return;
        }
}

QString CRecentList::Entry(int index) const
{
    return index >= 0 && index < m_count ? m_entries[index] : QString();
}

QStringList CRecentList::Entries() const
{
    QStringList out;
    for (const QString& e : m_entries)
        if (!e.isEmpty())
            out << e;
    return out;
}

QString SoundNameOf(const QString& path)
{
    // Paths kept in older profiles and workspaces may use either separator.
    const QString trimmed = path.trimmed();
    const QString name = QString::fromStdString(StripExtension(FileNameOfPath(trimmed.toStdString())));
    return name.isEmpty() ? trimmed : name;
}

namespace {

// Two texts name one sound when they resolve to one file of this machine ("Chime.wav",
// "Sounds\Chime.wav" and the shipped file's path are the one shipped chime).
QString SoundFileKey(const QString& path)
{
    const QString resolved = ResolveWavePath(path);
    const QString canonical = QFileInfo(resolved).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(resolved) : canonical;
}

// The chooser's item of a path: the one stored as given (compared without case), else the one
// naming the same sound; -1 when none.
int FindSoundItem(const QComboBox* chooser, const QString& path)
{
    if (path.isEmpty())
        return -1;
    const int given = chooser->findData(path, Qt::UserRole, Qt::MatchFixedString);
    if (given >= 0)
        return given;
    const QString key = SoundFileKey(path);
    for (int i = 0; i < chooser->count(); ++i)
        if (SoundFileKey(chooser->itemData(i).toString()) == key)
            return i;
    return -1;
}

} // namespace

QString ChosenSoundPath(const QComboBox* chooser)
{
    const int index = chooser->currentIndex();
    const QString text = chooser->currentText().trimmed();
    if (index >= 0 && chooser->itemText(index) == text) {
        const QString path = chooser->itemData(index).toString();
        return path.isEmpty() ? text : path;
    }
    return text;
}

void ShowChosenSound(QComboBox* chooser, const QString& path)
{
    const int index = FindSoundItem(chooser, path);
    chooser->setCurrentIndex(index);
    if (chooser->isEditable())
        chooser->setEditText(index >= 0 ? chooser->itemText(index) : path);
}

void CRecentList::FillComboBox(QComboBox* combo) const
{
    combo->clear();
    // Each sound once, where it first comes: the recent entries, most recent first, then the
    // offered ones no entry names.
    QStringList listed;
    auto add = [combo, &listed](const QString& path) {
        const QString key = SoundFileKey(path);
        if (listed.contains(key))
            return;
        listed << key;
        combo->addItem(SoundNameOf(path), path);
        combo->setItemData(combo->count() - 1, path, Qt::ToolTipRole);
    };
    for (const QString& entry : Entries())
        add(entry);
    for (const QString& item : m_offered)
        add(item);
    // The box lists the sounds but chooses none: an editable box would otherwise take its first
    // item, and an OK or Add with nothing chosen would store a sound the user never picked.
    ShowChosenSound(combo, QString());
}

void CRecentList::AddToComboBox(QComboBox* combo, const QString& text)
{
    if (text.isEmpty())
        return;
    Add(text);
    FillComboBox(combo);
    ShowChosenSound(combo, text);
}

void CRecentList::AppendToMenu(QMenu* menu) const { AppendRecentToMenu(menu, Entries()); }

QList<QAction*> AppendRecentToMenu(QMenu* menu, const QStringList& entries)
{
    constexpr int kFirstCommand = CRecentList::kFirstCommand;
    constexpr int kLastCommand = kFirstCommand + 50;   // the recent items' ids end at 8750
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        // Only the recent items go: a menu holding them holds other commands too ("Load Style...").
        if (CommandIdOf(actions[i]) < kFirstCommand || CommandIdOf(actions[i]) > kLastCommand)
            continue;
        if (CommandIdOf(actions[i]) == kFirstCommand && i > 0 && actions[i - 1]->isSeparator()) {
            menu->removeAction(actions[i - 1]);
            delete actions[i - 1];
        }
        menu->removeAction(actions[i]);
        delete actions[i];
    }
    QList<QAction*> added;
    // No entries, no separator: a lone one would stay below the menu's own items, and another
    // would join it at every rebuild (only the one before the first recent item is taken away).
    if (entries.isEmpty())
        return added;
    menu->addSeparator();
    for (int i = 0; i < entries.size() && kFirstCommand + i <= kLastCommand; ++i)
        added << AddCommand(menu, QStringLiteral("&%1 %2").arg(i + 1).arg(entries[i]), kFirstCommand + i);
    return added;
}

QString CRecentList::GetEntryForCommand(int commandId) const
{
    return Entry(commandId - kFirstCommand);
}
