#pragma once
// CContentMenu: the links of the downloaded content settings file, placed in the pop-up that
// holds the Feedback command (33377) each time it opens. The publish/subscribe feature sets the
// content file, its top-level entries, and the loaded / not-available state.

#include <QString>
#include <utility>
#include <vector>

class QMenu;

// The entries of a section of the content index ("SqContent.ini"): the values of "Content1" to
// "Content<Count>" that the file holds, in number order, each at most 255 characters. Only the
// entries the file holds are visited, whatever its "Count" claims.
std::vector<QString> ReadContentIndexSection(const QString& path, const QString& section);

class CContentMenu {
public:
    struct Entry {
        QString title;
        QString section;
    };

    static constexpr int kAnchorCommand = 33377;
    static constexpr int kStatusCommand = 9500;
    // The last id the frame routes to the content items: an item past it could not act, so the
    // menu ends there.
    static constexpr int kLastCommand = 9799;

    void SetContentFile(const QString& path) { m_path = path; }
    void SetNotAvailable(bool notAvailable) { m_notAvailable = notAvailable; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    void SetEntries(std::vector<Entry> entries) { m_entries = std::move(entries); }
    // Reads the top-level entries from the content settings file (section "Content": "Count",
    // then "Content%d" = title, address; empty values skipped) and marks the content loaded; a
    // missing file marks it not available.
    void LoadIndex();

    // Rebuilds the items after the anchor command; ids are handed out from nextCommandId on, up
    // to kLastCommand. Items that find no id left are not shown (the log says how many).
    void Fill(QMenu* menu, int& nextCommandId);
    // The target of a content command; empty for an unknown id.
    QString GetTarget(int commandId) const;

private:
    QString m_path;
    bool m_notAvailable = false;
    bool m_loaded = false;
    std::vector<Entry> m_entries;
    std::vector<std::pair<int, QString>> m_targets;
};

extern CContentMenu g_ContentMenu;
