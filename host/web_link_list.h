#pragma once
// The user's library of web links: named addresses in nested folders, kept in "WebLinks.inf"
// in the program folder, read once at start-up, shown as the "Web Links" popup whose items open
// the address in a new web window.
//
// File: "[WebLinks]", "Version=1.00", then the root folder block. A folder block at depth d is
// indented 4 x d spaces: ">", "Title=name", "NumItems=n", n lines "title~address",
// "NumFolders=m", then the m sub-folder blocks at depth d + 1.

#include <QString>
#include <memory>
#include <vector>

class QIODevice;
class QMenu;
class QTreeWidgetItem;

struct CWebLinkEntry {
    int commandId = 0;   // 0 until the menu is built
    QString title;
    QString address;
};

class CWebLinkFolder {
public:
    QString name;
    std::vector<std::unique_ptr<CWebLinkEntry>> links;
    std::vector<std::unique_ptr<CWebLinkFolder>> folders;

    void Clear();
    // Deletes one link of this folder; false when it is not one of them.
    bool RemoveLink(const CWebLinkEntry* link);
    // Deletes a folder found among the sub-folders, depth first, with its content.
    bool RemoveFolder(const CWebLinkFolder* folder);
    const CWebLinkEntry* FindByCommand(int id) const;

    // Adds every sub-folder below `parent` (text: its name; data: the folder), recursively, each
    // level sorted by name; links are not added.
    void FillTree(QTreeWidgetItem* parent) const;
    // The root variant: the item also carries this folder.
    void FillTreeRoot(QTreeWidgetItem* item) const;
    // The folder a tree item filled above carries, or null.
    static CWebLinkFolder* FolderOfItem(const QTreeWidgetItem* item);
    static constexpr int kTreeFolderRole = 0x0100 + 40;   // Qt::UserRole + 40

    void Write(QIODevice& file, int depth) const;
    // False when the block does not start with ">" (nothing is read then). Folders nested deeper
    // than kMaxReadDepth below this one are read past and left out, with a line in "debug.log".
    bool Read(QIODevice& file);
    static constexpr int kMaxReadDepth = 100;
};

class CWebLinkList : public CWebLinkFolder {
public:
    static constexpr int kFirstCommand = 8780;
    static constexpr int kLastCommand = 8999;

    static CWebLinkList& Instance();
    static QString DefaultPath();   // "WebLinks.inf" in the program folder

    // Empties the tree and reads the file; a missing file or one that does not start with
    // "[WebLinks]" leaves the tree empty.
    void Load(const QString& path = DefaultPath());
    // Writes the whole tree; a file that cannot be written is skipped (false).
    bool Save(const QString& path = DefaultPath()) const;

    // Appends the tree to a "Web Links" popup, folders before links at every level, command
    // ids from 8780 in menu order; a popup that already holds a sub-menu or a link item is left
    // as it is. Links past the last id are left out of the menu (they could not be told apart
    // from other commands).
    void FillMenu(QMenu* menu);
    bool HasLinks() const { return !links.empty() || !folders.empty(); }
};
