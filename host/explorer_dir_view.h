#pragma once
// The explorer's folder tree: fixed roots (local workspaces, the web links library's folders, the
// user's own and group folders,
// support, the public Sharewell folders and lessons) under which the server's folders appear.
// The roots fill from the content download once it has finished; deeper folders are listed
// from the server on first expansion. Selecting an item makes it the document's current folder.

#include <QPointer>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <QTreeWidget>

class CExplorerDoc;
class CWebLinkFolder;
class QTimer;

// Writes the web-links library, telling the user when it cannot be written; false then.
bool SaveWebLinks(QWidget* parent);

class CExplorerDirView : public QTreeWidget {
    Q_OBJECT
public:
    enum Root { kRootLocal = 1, kRootMine, kRootGroup, kRootSupport, kRootPublic, kRootLessons, kRootWebLinks };
    enum Role { kRoleRoot = Qt::UserRole + 1, kRoleServerName, kRolePlaceholder, kRoleMarked };
    // The web-link folder commands of the tree's menu.
    enum Command { kAddWebLinkFolder = 33314, kEditWebLinkFolder = 33315, kDeleteWebLinkFolder = 33316 };

    explicit CExplorerDirView(CExplorerDoc* doc, QWidget* parent = nullptr);
    // Fills the roots, or starts waiting for the download, and then moves to the folder the
    // document was read with, by selecting it as the user would. Called once the frame's other
    // views are there, since selecting tells them the folder.
    void InitialUpdate();

    QTreeWidgetItem* RootItem(Root root) const;
    // The store folder an item shows: its root's folder, then "/" and the item's path.
    QString FolderOf(QTreeWidgetItem* item) const;
    bool IsReady() const { return m_ready; }
    // Fills the roots when the download has finished; true then.
    bool TryFillRoots();
    // Walks "a/b" under a root, expanding and selecting as far as it matches.
    void WalkPath(QTreeWidgetItem* root, const QString& path);
    // Add a web-link folder under the selected one, rename it, delete it with its content; each
    // writes the library.
    bool IsCommandEnabled(int command) const;
    bool OnCommand(int command);
    // The web-link folder of the selected item, or null when it lies elsewhere.
    CWebLinkFolder* SelectedWebLinkFolder() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void WalkParts(QTreeWidgetItem* item, QStringList parts);
    void BuildRoots();
    void FillWebLinks(QTreeWidgetItem* links);
    void OnWebLinksChanged();
    // Selects the first web-link folder of these identities that still exists (the library's root
    // when none does).
    void SelectWebLinkFolder(const QList<quint64>& nearestFirst);
    void OnSelectionChanged();
    void OnExpanding(QTreeWidgetItem* item);
    void OnDocumentHint(QObject* sender, qint64 hint, QObject* object);
    void AddFolderChild(QTreeWidgetItem* parent, const QString& serverName, bool marked, bool placeholder);
    QTreeWidgetItem* AddRoot(const QString& text, Root root);
    QTreeWidgetItem* TopOf(QTreeWidgetItem* item) const;

    QPointer<CExplorerDoc> m_doc;
    QTimer* m_timer;
    bool m_ready = false;
    bool m_inSelection = false;
    QSet<QString> m_listingFolders;   // folders whose sub-folders are being listed
    // A saved path whose walk waits for a folder's sub-folders to come from the server: the walk
    // goes on from that folder with the rest of the path when they are listed.
    QPersistentModelIndex m_walkWaitsOn;
    QStringList m_walkRest;
};
