#pragma once
// The user's library of web links: named addresses in nested folders, kept in "WebLinks.inf"
// in the program folder, read once at start-up, shown as the "Web Links" popup whose items open
// the address in a new web window.
//
// File: "[WebLinks]", "Version=1.00", then the root folder block. A folder block at depth d is
// indented 4 x d spaces: ">", "Title=name", "NumItems=n", n lines "title~address",
// "NumFolders=m", then the m sub-folder blocks at depth d + 1.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class QMenu;
class QTreeWidgetItem;

// A link's title as the library keeps it: a '~' would end the title in the file, so it is
// dropped where the title is typed as where it is written, and the user sees what is kept.
QString WebLinkTitle(const QString& typed);

struct CWebLinkEntry {
    int commandId = 0;   // 0 until the menu is built
    QString title;
    QString address;
};

class CWebLinkFolder {
public:
    CWebLinkFolder();
    CWebLinkFolder(const CWebLinkFolder&) = delete;
    CWebLinkFolder& operator=(const CWebLinkFolder&) = delete;

    QString name;
    std::vector<std::unique_ptr<CWebLinkEntry>> links;
    std::vector<std::unique_ptr<CWebLinkFolder>> folders;

    // What names this folder to the explorer and its commands, unique whatever its name: sibling
    // folders may share one (stored libraries hold such), and a folder deleted is never found
    // again by its identity. Never 0; not stored.
    quint64 Id() const { return m_id; }

    void Clear();
    // Deletes one link of this folder; false when it is not one of them.
    bool RemoveLink(const CWebLinkEntry* link);
    // Deletes a folder found among the sub-folders, depth first, with its content.
    bool RemoveFolder(const CWebLinkFolder* folder);
    const CWebLinkEntry* FindByCommand(int id) const;

    // The sub-folder reached by the names from this folder down (this folder for none); null when
    // there is none such (any more). The first of equal names is taken: only for a folder named
    // by a stored path (an explorer's folder in a workspace), never for one the user picked.
    CWebLinkFolder* FindFolder(const QStringList& names);
    // This folder or the one below it with that identity; null when there is none (any more).
    CWebLinkFolder* FindFolderById(quint64 id);
    // The folder that holds `folder` among its sub-folders; null for none.
    CWebLinkFolder* ParentOf(const CWebLinkFolder* folder);

    // Adds every sub-folder below `parent` (text: its name; data: its identity), recursively, each
    // level sorted by name; links are not added.
    void FillTree(QTreeWidgetItem* parent) const;
    // The root variant: the item also carries the library itself, which must outlive the tree.
    void FillTreeRoot(QTreeWidgetItem* item) const;
    // The folder a tree item filled above stands for, looked up in the library at every call (a
    // folder may have gone since the item was made); null when it is gone or the item is none.
    static CWebLinkFolder* FolderOfItem(const QTreeWidgetItem* item);
    // The identity of the folder a tree item stands for; 0 for none.
    static quint64 FolderIdOfItem(const QTreeWidgetItem* item);
    static constexpr int kTreeFolderRole = 0x0100 + 40;   // Qt::UserRole + 40
    static constexpr int kTreeRootRole = 0x0100 + 41;

    void Write(QIODevice& file, int depth) const;
    // False when the block does not start with ">" (nothing is read then). Folders nested deeper
    // than kMaxReadDepth below this one are read past and left out of the tree, with a line in
    // "debug.log"; their blocks are kept as read and written back after the sub-folders.
    bool Read(QIODevice& file);
    static constexpr int kMaxReadDepth = 100;

    // Blocks of sub-folders too deep to be read, as they stood in the file.
    std::vector<QByteArray> keptBlocks;

private:
    quint64 m_id;
};

// Told whenever the library was changed and written: every window showing it shows it afresh.
class CWebLinkListSignals : public QObject {
    Q_OBJECT
signals:
    void changed();
};
CWebLinkListSignals& WebLinkListSignals();

class CWebLinkList : public CWebLinkFolder {
public:
    static constexpr int kFirstCommand = 8780;
    static constexpr int kLastCommand = 8999;

    static CWebLinkList& Instance();
    static QString DefaultPath();   // "WebLinks.inf" in the program folder

    // Empties the tree and reads the file; a missing file or one that does not start with
    // "[WebLinks]" leaves the tree empty.
    void Load(const QString& path = DefaultPath());
    // Writes the whole tree to a temporary file that replaces the old one only once complete; a
    // file that cannot be written is left as it was (false).
    bool Save(const QString& path = DefaultPath()) const;

    // Appends the tree to a "Web Links" popup, folders before links at every level, command
    // ids from 8780 in menu order; a popup that already holds a sub-menu or a link item is left
    // as it is. Links past the last id are left out of the menu (they could not be told apart
    // from other commands).
    void FillMenu(QMenu* menu);
    bool HasLinks() const { return !links.empty() || !folders.empty(); }
};
