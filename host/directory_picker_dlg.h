#pragma once
// The Directory Picker: a local folder (network mounts have roots of their own), or a folder of
// the publish/subscribe store under its "Lessons" and "PubSub" roots. On OK the chosen path is a local folder or a "Kestrun:" path with
// a single "/" after the prefix. Store folders are listed in the background: the dialog and every
// other window keep running while the server answers, the folder being listed says so meanwhile,
// and the walk to the initial path goes on as each folder arrives.

#include "host/remote_store.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class CDirectoryPickerDlg : public QDialog {
    Q_OBJECT
public:
    CDirectoryPickerDlg(QWidget* parent, const QString& initialPath);
    QString ChosenPath() const { return m_chosen; }
    QTreeWidget* Tree() const { return m_tree; }
    // The path of an item: a local folder, or "/" + root + "/" + sub-folders for the store.
    QString PathOf(QTreeWidgetItem* item) const;
    void accept() override;
    // Whether a store folder is still being listed.
    bool IsListing() const { return m_listing > 0; }
    // The mounts table the pickers made from now on read their network roots from
    // ("/proc/self/mounts" unless set).
    static void SetMountsFile(const QString& path);

private:
    void Expand(QTreeWidgetItem* item);
    void SelectPath(const QString& path);
    // Goes down the rest of the initial path from item, as far as its folders are listed.
    void WalkOn(QTreeWidgetItem* item);
    void Listed(QTreeWidgetItem* item, const std::vector<RemoteFolderEntry>& list, const StoreResult& r);
    bool IsStoreItem(QTreeWidgetItem* item) const;
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, const QString& data);
    QTreeWidget* m_tree;
    // "File System (/)": where a local initial path is walked from.
    QTreeWidgetItem* m_fileSystemRoot = nullptr;
    QString m_chosen;
    // The initial path's folders still to be walked, and how they compare.
    QStringList m_walk;
    bool m_walkInStore = false;
    int m_listing = 0;
};
