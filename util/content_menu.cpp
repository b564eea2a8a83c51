/*
 * Places the links of a content settings file into the pop-up that holds the anchor command, and
 * maps each link's command id back to its target. LoadIndex or the setters provide the top-level
 * entries and the loaded / not-available state. Fill then clears everything after the anchor and
 * writes either a status line or the entries, recording each handed-out id with its target in
 * m_targets. GetTarget answers from that list until the next Fill, and ReadContentIndexSection
 * reads both the top-level index and each entry's own section.
 */
#include "util/content_menu.h"

#include "util/command_ids.h"
#include "util/debug_log.h"
#include "util/private_profile.h"
#include "util/text_record.h"

#include <QFileInfo>
#include <QMenu>
#include <map>

CContentMenu g_ContentMenu;

namespace {
bool IsSeparatorTitle(const QString& title)
{
    return title.compare(QLatin1String("SEPARATOR"), Qt::CaseInsensitive) == 0;
}

// "title, target": the text before the first comma and the text after it, each trimmed.
std::pair<QString, QString> SplitTitleAndTarget(const QString& value)
{
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    // With no comma the whole value is the title and the target is empty; "Help, a, b" gives
    // "Help" and "a, b".
    return {(comma < 0 ? value : value.left(comma)).trimmed(), comma < 0 ? QString() : value.mid(comma + 1).trimmed()};
}
} // namespace

std::vector<QString> ReadContentIndexSection(const QString& path, const QString& section)
{
    const auto entries = ReadPrivateProfileSection(path, section);
    int count = 0;
    for (const auto& [key, value] : entries)
        if (key.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0) {
            count = RecordAtoi(value.toStdString());
            break;   // the first of a name wins
        }
    // Keyed by number, so values come out in number order whatever order the file lists them in,
    // and a repeated number keeps its first value.
    std::map<int, QString> numbered;
    for (const auto& [key, value] : entries) {
        if (!key.startsWith(QLatin1String("Content"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        // mid(7) skips the seven letters of "Content". With no "Count" key the count stays 0, so
        // every entry is dropped; with Count 2, "Content3" is dropped as past the count.
        const int n = key.mid(7).toInt(&ok);
        // "Content07" is not "Content7": the number is read as the key was written.
        if (ok && n >= 1 && n <= count && key.mid(7) == QString::number(n) && !numbered.count(n))
            numbered.emplace(n, value.left(255));
    }
    std::vector<QString> values;
    for (const auto& [n, value] : numbered)
        values.push_back(value);
    return values;
}

void CContentMenu::Fill(QMenu* menu, int& nextCommandId)
{
    m_targets.clear();
    // Without the anchor the items have nowhere to go, and m_targets stays empty, so every content
    // id is then unknown to GetTarget.
    const int anchor = FindCommandIndex(menu, kAnchorCommand);
    if (anchor < 0)
        return;
    // A copy of the list is walked, because removing and deleting entries changes the menu's own
    // list.
    const QList<QAction*> actions = menu->actions();
    for (int i = anchor + 1; i < actions.size(); ++i) {
        if (QMenu* sub = actions[i]->menu(); sub && sub->parent() == menu) {
            delete sub;   // takes its own entry out of the menu
            continue;
        }
        menu->removeAction(actions[i]);
        // Only actions the menu owns are deleted; one owned elsewhere is only taken out of it.
        if (actions[i]->parent() == menu)
            delete actions[i];
    }
    if (m_path.isEmpty())
        return;
    if (m_notAvailable) {
        menu->addSeparator();
        AddCommand(menu, QStringLiteral("Content Not Available"), kStatusCommand)->setEnabled(false);
        return;
    }
    // While entries are neither set nor loaded, a disabled status item stands in; once loaded, an
    // empty index shows nothing at all.
    if (m_entries.empty() && !m_loaded) {
        menu->addSeparator();
        AddCommand(menu, QStringLiteral("Loading Content, Please Wait..."), kStatusCommand)->setEnabled(false);
        return;
    }
    if (m_entries.empty())
        return;
    menu->addSeparator();
    // Counts the items skipped for lack of an id, both for the log line and to decide whether an
    // empty pop-up is dropped.
    int unplaced = 0;
    // The next id, or 0 once the ids are used up.
    const auto takeId = [&]() -> int {
        if (nextCommandId > kLastCommand) {
            ++unplaced;
            return 0;
        }
        return nextCommandId++;
    };
    for (const Entry& entry : m_entries) {
        // An entry whose own section has a positive Count becomes a sub-menu of that section's
        // items; otherwise it is a separator or a single item whose target is the section text.
        const int count = ReadPrivateProfileInt(m_path, entry.section, QStringLiteral("Count"), 0);
        if (count > 0) {
            QMenu* popup = menu->addMenu(entry.title);
            const int unplacedBefore = unplaced;
            for (const QString& value : ReadContentIndexSection(m_path, entry.section)) {
                const auto [title, target] = SplitTitleAndTarget(value);
                if (IsSeparatorTitle(title)) {
                    popup->addSeparator();
                    continue;
                }
                const int id = takeId();
                if (!id)
                    continue;
                m_targets.emplace_back(id, target);
                const QString text = title.isEmpty() ? target : title;
                if (!text.isEmpty())   // an item with neither still takes its id
                    AddCommand(popup, text, id);
            }
            // Only a pop-up emptied by the id limit is removed; one that is empty because its
            // section holds no usable values stays.
            if (popup->actions().isEmpty() && unplaced > unplacedBefore)
                delete popup;   // none of its items found an id: nothing in it could act
        } else if (IsSeparatorTitle(entry.title)) {
            menu->addSeparator();
        } else if (const int id = takeId()) {
            m_targets.emplace_back(id, entry.section);
            AddCommand(menu, entry.title, id);
        }
    }
    if (unplaced)
        DebugLog("Content menu: %d items past command %d are not shown\n", unplaced, kLastCommand);
}

void CContentMenu::LoadIndex()
{
    m_entries.clear();
    // The not-available state is set here, but m_loaded is left as it was.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path)) {
        m_notAvailable = true;
        return;
    }
    for (const QString& value : ReadContentIndexSection(m_path, QStringLiteral("Content"))) {
        if (value.isEmpty())
            continue;
        const auto [title, address] = SplitTitleAndTarget(value);
        // The address after the comma becomes the entry's section: Fill first reads it as a
        // section of the same file and uses it as the item's target when that section has no
        // positive Count.
        m_entries.push_back({title, address});
    }
    m_notAvailable = false;
    m_loaded = true;
}

QString CContentMenu::GetTarget(int commandId) const
{
    // Answers only for ids of the last Fill; an id that Fill did not hand out again gives an empty
    // target.
    for (const auto& [id, target] : m_targets)
        if (id == commandId)
            return target;
    return {};
}
