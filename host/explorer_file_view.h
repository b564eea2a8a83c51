#pragma once
// The explorer's file list: the published workspaces of a store folder or the local workspace
// files. Its commands publish the current workspace into the store folder, open (subscribe to) a
// published workspace and delete one's own entries; it is a drag source of publish/subscribe
// paths and takes files dropped from the desktop to publish them.

#include "host/remote_store.h"

#include <QPointer>
#include <QTreeWidget>
#include <vector>

class CExplorerDoc;
class CWebLinkEntry;
class CWebLinkFolder;
class QListView;
class QMenu;

class CExplorerFileView : public QTreeWidget {
    Q_OBJECT
public:
    enum Command {
        kSubscribe = 33292, kPublish = 33293, kPublishAs = 33296, kDelete = 33295, kRefresh = 32779,
        kNewWebLink = 33313, kEditWebLink = 33317,
        kSmallIcons = 59408, kLargeIcons = 59409, kListStyle = 59410, kDetails = 59411, kLineUp = 59412
    };
    explicit CExplorerFileView(CExplorerDoc* doc, QWidget* parent = nullptr);
    ~CExplorerFileView() override;

    void Refill();
    bool IsCommandEnabled(int command) const;
    // The view styles are checked by the style the list shows.
    bool IsCommandChecked(int command) const;
    int ViewStyle() const { return m_viewStyle; }
    // What shows the rows in the three icon and list styles (hidden in details).
    QListView* IconView() const { return m_iconView; }
    bool OnCommand(int command);
    // The listed store entries (kind 1) in row order of the listing.
    const std::vector<RemoteFileEntry>& StoreFiles() const { return m_files; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    void ClickColumn(int column);
    QMenu* MakeContextMenu(QWidget* parent);

    // Publishing and deleting start their transfer and return whether it was started; the list
    // is filled again, and a failure told, when the transfer is over.
    // Publishes the current workspace under a title into the current folder.
    bool PublishWorkspace(const QString& title);
    bool PublishFiles(const QStringList& paths);
    // Whether dropped files are published here: only into a store folder. A drag is offered a
    // copy exactly where its drop would act.
    bool TakesFileDrops() const;
    bool DeleteSelected();
    bool OpenSelected();
    // Web-link folders (kind 2): a new link, the selected link edited; both write the library.
    bool NewWebLink();
    bool EditWebLink();
    // True while a store folder's listing is on its way.
    bool IsListing() const { return m_listing; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowViewStyle(int style);
    void OnDocumentHint(QObject* sender, qint64 hint, QObject* object);
    void SaveColumns();
    void ShowNoFolderColumns();
    void FillStoreRows(std::vector<RemoteFileEntry> files, int flags);
    void ReportFailuresAndRefill(const QStringList& failures);
    void Sort();
    QString ColumnSection(int kind) const;
    QString UserFolder() const;
    QList<QTreeWidgetItem*> SelectedRows() const;
    QTreeWidgetItem* FocusedRow() const;
    CWebLinkFolder* ShownWebLinkFolder() const;
    // What a web-link row shows of its link: looked up by it at every use.
    struct WebLinkRow {
        int index = -1;
        QString title;
        QString address;
    };
    static WebLinkRow WebLinkRowOf(const QTreeWidgetItem* row);
    CWebLinkEntry* FindWebLink(const WebLinkRow& row) const;

    QPointer<CExplorerDoc> m_doc;
    int m_listingKind = 0;
    std::vector<RemoteFileEntry> m_files;
    QStringList m_localFiles;
    int m_folderFlags = 0;
    int m_viewStyle = kDetails;   // the frame puts the list into details at its creation
    // The rows as icons or a list: the same rows, selection and commands as the details, laid
    // out in rows that wrap (small icons), in columns (list) or on a grid (large icons).
    QListView* m_iconView = nullptr;
    int m_sortColumn = 1;
    bool m_sortAscending = true;
    bool m_listing = false;
    bool m_refillAgain = false;
};
