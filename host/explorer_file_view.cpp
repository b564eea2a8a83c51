/*
 * Shows the explorer document's chosen folder as rows: a store folder's published workspaces
 * fetched on a background store task, the *.wkf files of the user folder, or the links of a
 * web-link folder. Refill rebuilds the rows when the document reports a folder change, and each
 * row keeps in kRoleEntry an index into m_files, m_localFiles or the folder's links. A QListView
 * over the tree shares its model and selection to give icon and list styles, and passes keys,
 * menus and file drops back to the tree. Menu commands, keys and drops pass IsCommandEnabled
 * first, then publish, delete or open; store tasks refill the list when they finish.
 */
#include "host/explorer_file_view.h"
#include "framework/drop_answer.h"
#include "host/explorer_pictures.h"

#include "framework/clipboard_formats.h"
#include "framework/shell_hooks.h"
#include "util/app_preferences.h"
#include "util/home_folder.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "framework/workspace_file.h"
#include "host/control_panel_permissions.h"
#include "host/explorer_dir_view.h"
#include "host/kestrun_doc.h"
#include "host/publish_dialogs.h"
#include "host/pubsub_names.h"
#include "host/store_task.h"
#include "host/web_link_dialogs.h"
#include "host/web_link_list.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Data role holding the row's index into the listing's backing vector at fill time. Sorting moves
// rows but not the vectors, so the index stays right until the next Refill.
constexpr int kRoleEntry = Qt::UserRole + 1;

// Rows compare their texts byte-wise with case; the view flips the order for descending.
class FileItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Used by sortItems. Case-sensitive comparison puts every capital before every small letter,
    // so "Banana" sorts before "apple". The date column also compares as plain text.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item not yet in a tree compares by column 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseSensitive) < 0;
    }
};

// The account name used as the owner part of published file names and matched against an entry's
// owner before a delete.
QString Me() { return DataServiceAccountName(); }

// A listing's columns replace the last listing's: setting fewer labels alone would leave the
// extra columns of the listing before standing.
void SetListColumns(QTreeWidget* list, const QStringList& labels)
{
    list->setColumnCount(int(labels.size()));
    list->setHeaderLabels(labels);
}

} // namespace

// Declared ahead so that eventFilter can use it before its definition near the end.
static bool TakeFileDrag(QDropEvent* event, const QObject* self, bool takes);

CExplorerFileView::CExplorerFileView(CExplorerDoc* doc, QWidget* parent) : QTreeWidget(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("CExplorerFileView"));
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    // With no saved value, rows sort on column 1, ascending.
    m_sortColumn = GetProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SortCol"), 1);
    // Only "No", in any case, makes the order descending; "no" gives false, while "Yes" or any
    // other text gives true.
    m_sortAscending = GetProfileString(QStringLiteral("SharewellExplorer"), QStringLiteral("SortAscending"),
                                       QStringLiteral("Yes")).compare(QLatin1String("No"), Qt::CaseInsensitive) != 0;
    // Header clicks go to ClickColumn, which keeps the sort column and direction and writes them
    // to the profile.
    connect(header(), &QHeaderView::sectionClicked, this, &CExplorerFileView::ClickColumn);
    ShowNoFolderColumns();   // until a folder is chosen
    // Every explorer lists the library afresh when one of them changed it.
    connect(&WebLinkListSignals(), &CWebLinkListSignals::changed, this, [this] {
        if (m_listingKind == CExplorerDoc::kKindWebLinks)
            Refill();
    });
    // Double-clicking a row subscribes to it, or opens it, through the same checks as the
    // Subscribe command.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });

    // The icon and list styles show the same model and selection, so every command, drag and
    // key works on them as on the details.
    m_iconView = new QListView(this);
    m_iconView->setObjectName(QStringLiteral("ExplorerIconView"));
    // Sharing the selection model lets SelectedRows and FocusedRow see a selection made in the
    // icon view.
    m_iconView->setModel(model());
    m_iconView->setSelectionModel(selectionModel());
    m_iconView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_iconView->setDragEnabled(true);
    m_iconView->setAcceptDrops(true);
    m_iconView->setDropIndicatorShown(false);
    m_iconView->setDragDropMode(QAbstractItemView::DragDrop);
    // Without edit triggers, a double click opens the row and never starts renaming it.
    m_iconView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Key events arrive at the list view itself, while context menu and drag events arrive at its
    // viewport, so both are filtered.
    m_iconView->installEventFilter(this);
    m_iconView->viewport()->installEventFilter(this);
    connect(m_iconView, &QListView::doubleClicked, this, [this] { OpenSelected(); });
    // m_viewStyle starts as details, so the overlay starts hidden.
    m_iconView->hide();
    // A view made without a document never refills on its own, and every command stays disabled.
    if (doc)
        connect(doc, &CBaseDoc::viewsUpdated, this, &CExplorerFileView::OnDocumentHint);
}

// Saves the columns of the listing shown last, under that listing's section.
CExplorerFileView::~CExplorerFileView() { SaveColumns(); }

// Each listing kind keeps its own column widths and order in the profile. Any other kind maps to
// an empty section, which SaveColumns skips.
QString CExplorerFileView::ColumnSection(int kind) const
{
    switch (kind) {
    case CExplorerDoc::kKindStore: return QStringLiteral("SharewellExplorerSharewell");
    case CExplorerDoc::kKindWebLinks: return QStringLiteral("SharewellExplorerWebLink");
    case CExplorerDoc::kKindLocal: return QStringLiteral("SharewellExplorerWorkspace");
    default: return {};
    }
}

void CExplorerFileView::SaveColumns()
{
    // The kind is the one the rows were made for; Refill calls this before it changes
    // m_listingKind.
    const QString section = ColumnSection(m_listingKind);
    if (!section.isEmpty() && columnCount() > 0)
        SaveListColumnProfile(section, header(), columnCount());
}

QString CExplorerFileView::UserFolder() const
{
    // An empty UserDir preference falls back to "User" under the program's home path.
    return g_AppPreferences.UserDir.isEmpty() ? ProgramHomePath(QStringLiteral("User")) : g_AppPreferences.UserDir;
}

void CExplorerFileView::OnDocumentHint(QObject*, qint64 hint, QObject*)
{
    // Any other hint leaves the rows as they are.
    if (hint == CExplorerDoc::kHintFolderChanged)
        Refill();
}

void CExplorerFileView::Refill()
{
    // With the document gone there is nothing to list, and the rows stay as they were.
    if (!m_doc)
        return;
    // A refill asked for while a listing waits on the server starts again when that one is over.
    if (m_listing) {
        m_refillAgain = true;
        return;
    }
    // Flags go back to 0 in both the view and the document, so the no-save check does not use the
    // last folder's flags while a new listing is pending.
    m_refillAgain = false;
    m_folderFlags = 0;
    m_doc->SetFolderFlags(0);
    // This must run before m_listingKind changes, so the old columns are saved under the old
    // kind's section.
    SaveColumns();
    // Rows and backing vectors are cleared together, so no row keeps an index into a vector it was
    // not built from.
    clear();
    m_files.clear();
    m_localFiles.clear();
    m_listingKind = m_doc->ExplorerKind();
    const QString section = ColumnSection(m_listingKind);
    if (m_listingKind == CExplorerDoc::kKindStore) {
        SetListColumns(this, {QStringLiteral("Author"), QStringLiteral("Workspace"), QStringLiteral("Date")});
        const QFontMetrics fm(font());
        // Default widths come from sample texts measured in the current font; a saved profile then
        // overrides them.
        SetReportColumnWidths(header(), {fm.horizontalAdvance(QStringLiteral("AuthorXX XX")),
                                         fm.horizontalAdvance(QStringLiteral("Workspace XX")),
                                         fm.horizontalAdvance(QStringLiteral("11/11/1000 00:00:00XX"))});
        LoadListColumnProfile(section, header(), 3);
        const QString folder = m_doc->CurrentFolder();
        // With no folder chosen, only the columns are shown and no listing starts.
        if (!folder.isEmpty()) {
            // Shared so the worker can fill them and the completion can read them after Refill has
            // returned.
            auto files = std::make_shared<std::vector<RemoteFileEntry>>();
            auto flags = std::make_shared<int>(0);
            // Set until the completion runs. Meanwhile, Refill only marks m_refillAgain.
            m_listing = true;
            StartStoreTask(this, this, {}, [files, flags, folder](CancelFlag cancel) {
                return RemoteListFiles(folder, *files, *flags, cancel);
            }, [this, files, flags](const StoreResult& r) {
                m_listing = false;
                // The fetched entries are dropped. Calling Refill again starts a listing for the
                // current folder, and it returns at once if the document is gone.
                if (m_refillAgain || !m_doc) {   // the folder changed meanwhile: this listing is stale
                    Refill();
                    return;
                }
                // The rows are filled first and any error is told after, so a partial listing is
                // still shown behind the message.
                FillStoreRows(std::move(*files), *flags);
                ShowStoreError(this, r);
            });
        }
    } else if (m_listingKind == CExplorerDoc::kKindLocal) {
        SetListColumns(this, {QStringLiteral("Name")});
        SetReportColumnWidths(header(), {QFontMetrics(font()).horizontalAdvance(QStringLiteral("AuthorXX XXXXXXXXXXXXXX"))});
        LoadListColumnProfile(section, header(), 1);
        const QDir dir(UserFolder());
        // Only plain files ending in .wkf are listed, sorted by name without case.
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.wkf")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            auto* item = new FileItem(this, {info.fileName()});
            // The index is the vector's size before the append, so the first file gets 0, the next
            // 1, and so on.
            item->setData(0, kRoleEntry, int(m_localFiles.size()));
            item->setIcon(0, ExplorerIcon(ExplorerPicture::LocalWorkspace));
            m_localFiles << info.fileName();
        }
        // This listing has one column, so the default sort column 1 is out of range and the rows
        // keep the name order of the directory listing.
        Sort();
    } else if (m_listingKind == CExplorerDoc::kKindWebLinks) {
        SetListColumns(this, {QStringLiteral("Name"), QStringLiteral("URL")});
        const QFontMetrics fm(font());
        SetReportColumnWidths(header(), {fm.horizontalAdvance(QStringLiteral("AuthorXX XXXXXXXXXXXXXX")),
                                         fm.horizontalAdvance(QStringLiteral("Workspace XXXXXXXXXXXXX"))});
        LoadListColumnProfile(section, header(), 2);
        // If the folder is no longer found, the list stays empty with its two columns.
        if (CWebLinkFolder* folder = ShownWebLinkFolder())
            for (size_t i = 0; i < folder->links.size(); ++i) {
                auto* item = new FileItem(this, {folder->links[i]->title, folder->links[i]->address});
                item->setData(0, kRoleEntry, int(i));
                item->setIcon(0, ExplorerIcon(ExplorerPicture::WebLink));
            }
        // Header clicks are ignored here, but the stored column still applies: with the default
        // column 1, links sort by URL.
        Sort();
    } else {
        ShowNoFolderColumns();
    }
}

void CExplorerFileView::ShowNoFolderColumns()
{
    SetListColumns(this, {QStringLiteral(" ")});   // an empty label would show the column's number
}

CWebLinkFolder* CExplorerFileView::ShownWebLinkFolder() const
{
    // The folder is found again at every use, by the identity of the folder the user picked: the
    // library may have changed (a folder deleted from the tree) since it was shown, and sibling
    // folders may share a name. A folder restored from a workspace is known by its names only.
    if (!m_doc || m_doc->ExplorerKind() != CExplorerDoc::kKindWebLinks)
        return nullptr;
    // A nonzero id wins. An id of 0 means the folder is known by its path of names.
    if (const quint64 id = m_doc->WebLinkFolderId())
        return CWebLinkList::Instance().FindFolderById(id);
    // Empty parts are skipped, so "A//B/" looks up the names A and B.
    return CWebLinkList::Instance().FindFolder(m_doc->CurrentFolder().split(QLatin1Char('/'), Qt::SkipEmptyParts));
}

CExplorerFileView::WebLinkRow CExplorerFileView::WebLinkRowOf(const QTreeWidgetItem* row)
{
    // Column 0 shows the title and column 1 the address, as Refill fills them.
    return {row->data(0, kRoleEntry).toInt(), row->text(0), row->text(1)};
}

CWebLinkEntry* CExplorerFileView::FindWebLink(const WebLinkRow& row) const
{
    // A row names its link by title and address: another explorer may have added or removed
    // links since the row was made, and a stale row number would reach the wrong link.
    CWebLinkFolder* folder = ShownWebLinkFolder();
    if (!folder)
        return nullptr;
    auto same = [&row](const std::unique_ptr<CWebLinkEntry>& link) {
        return link->title == row.title && link->address == row.address;
    };
    // The row's own index is tried first and used only if that link still has the same title and
    // address.
    if (row.index >= 0 && size_t(row.index) < folder->links.size() && same(folder->links[size_t(row.index)]))
        return folder->links[size_t(row.index)].get();
    // Otherwise the first link with that title and address is taken, so of two identical links the
    // earlier one is found.
    const auto it = std::find_if(folder->links.begin(), folder->links.end(), same);
    return it == folder->links.end() ? nullptr : it->get();
}

// The current item counts only while selected. Otherwise the first selected row in list order is
// used, or null if none is selected.
QTreeWidgetItem* CExplorerFileView::FocusedRow() const
{
    if (currentItem() && currentItem()->isSelected())
        return currentItem();
    const QList<QTreeWidgetItem*> rows = SelectedRows();
    return rows.isEmpty() ? nullptr : rows.first();
}

bool CExplorerFileView::NewWebLink()
{
    // This needs a web-link listing whose folder is still found.
    if (!IsCommandEnabled(kNewWebLink))
        return false;
    CWebLinkUrlDlg dialog({}, {}, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The folder is looked up after the dialog, because the library may have changed while the
    // dialog's event loop ran.
    CWebLinkFolder* folder = ShownWebLinkFolder();
    if (!folder)
        return false;
    auto link = std::make_unique<CWebLinkEntry>();
    link->title = dialog.Name();
    link->address = dialog.Address();
    // The new link goes to the end of the folder, and the library is written at once.
    folder->links.push_back(std::move(link));
    SaveWebLinks(this);
    return true;
}

bool CExplorerFileView::EditWebLink()
{
    if (!IsCommandEnabled(kEditWebLink))
        return false;
    // The enabled check required a selection, so FocusedRow is not null here.
    const WebLinkRow row = WebLinkRowOf(FocusedRow());   // the row itself may go while the dialog is open
    if (!FindWebLink(row))
        return false;
    // The dialog starts with the row's shown title and address.
    CWebLinkUrlDlg dialog(row.title, row.address, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    CWebLinkEntry* link = FindWebLink(row);   // found again: the dialog ran an event loop
    if (!link)
        return false;
    link->title = dialog.Name();
    link->address = dialog.Address();
    SaveWebLinks(this);
    return true;
}

void CExplorerFileView::FillStoreRows(std::vector<RemoteFileEntry> files, int flags)
{
    // The view takes the vector; each row's kRoleEntry is its position in it.
    m_files = std::move(files);
    m_folderFlags = flags;
    // IsCommandEnabled reads the view's copy to allow publishing; the document gets the same
    // flags.
    m_doc->SetFolderFlags(flags);
    for (size_t i = 0; i < m_files.size(); ++i) {
        auto* item = new FileItem(this, {m_files[i].owner, m_files[i].title, m_files[i].date});
        item->setData(0, kRoleEntry, int(i));
        item->setIcon(0, ExplorerIcon(ExplorerPicture::PublishedFile));
    }
    Sort();
}

void CExplorerFileView::Sort()
{
    // A saved column this listing lacks compares every row equal: the rows stay as listed.
    if (m_sortColumn < 0 || m_sortColumn >= columnCount())
        return;
    // Descending reverses the FileItem comparison.
    sortItems(m_sortColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CExplorerFileView::ClickColumn(int column)
{
    // Web-link listings keep the stored sort, but header clicks do not change it.
    if (m_listingKind == CExplorerDoc::kKindWebLinks)
        return;
    // Clicking the sort column flips the direction. Another column keeps the direction, so a
    // descending sort on column 1 becomes a descending sort on column 2.
    if (column == m_sortColumn)
        m_sortAscending = !m_sortAscending;
    else
        m_sortColumn = column;
    // Both values are written before sorting, so the next listing and the next explorer start from
    // them.
    WriteProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SortCol"), m_sortColumn);
    WriteProfileString(QStringLiteral("SharewellExplorer"), QStringLiteral("SortAscending"),
                       m_sortAscending ? QStringLiteral("Yes") : QStringLiteral("No"));
    Sort();
}

QList<QTreeWidgetItem*> CExplorerFileView::SelectedRows() const
{
    QList<QTreeWidgetItem*> rows;
    // Rows come in the order the list shows them, not in the order they were selected.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            rows << topLevelItem(i);
    return rows;
}

bool CExplorerFileView::IsCommandEnabled(int command) const
{
    if (!m_doc)
        return false;
    // store requires a store listing with a chosen folder; links requires a web-link listing whose
    // folder is still found.
    const bool store = m_listingKind == CExplorerDoc::kKindStore && !m_doc->CurrentFolder().isEmpty();
    const bool links = m_listingKind == CExplorerDoc::kKindWebLinks && ShownWebLinkFolder();
    const bool selection = !SelectedRows().isEmpty();
    switch (command) {
    case kSubscribe:
        // Any chosen folder counts, so local workspace rows can be opened too.
        return (!m_doc->CurrentFolder().isEmpty() || links) && selection;
    case kNewWebLink:
        return links;
    case kEditWebLink:
        return links && selection;
    case kPublish:
    case kPublishAs:
        // Either the permission or a folder without the no-save flag allows publishing. A no-save
        // folder without the permission disables both publish commands.
        return store && (ControlPanelPermissions().PermitSave || !(m_folderFlags & kFolderNoSave));
    case kDelete:
        return (store || links) && selection;
    case kRefresh:
    case kSmallIcons:
    case kLargeIcons:
    case kListStyle:
    case kDetails:
        return true;
    // Lining up only applies to the two icon styles.
    case kLineUp:
        return m_viewStyle == kSmallIcons || m_viewStyle == kLargeIcons;
    default:
        return false;
    }
}

bool CExplorerFileView::IsCommandChecked(int command) const
{
    switch (command) {
    case kSmallIcons:
    case kLargeIcons:
    case kListStyle:
    case kDetails:
        // The view-style command ids double as the style values kept in m_viewStyle.
        return m_viewStyle == command;
    default:
        return false;
    }
}

bool CExplorerFileView::OnCommand(int command)
{
    // Every path, including menu, key and direct calls, goes through the same enabling rules.
    if (!IsCommandEnabled(command))
        return false;
    switch (command) {
    case kSubscribe:
        return OpenSelected();
    case kPublish: {
        const QList<QTreeWidgetItem*> rows = SelectedRows();
        // With nothing selected, Publish asks for a title as Publish As would.
        if (rows.isEmpty())
            return OnCommand(kPublishAs);
        QTreeWidgetItem* row = currentItem() && currentItem()->isSelected() ? currentItem() : rows.first();
        // Column 1 of a store row is its Workspace title, so the current workspace is published
        // under the selected entry's title.
        return PublishWorkspace(row->text(1));
    }
    case kPublishAs: {
        const QList<QTreeWidgetItem*> rows = SelectedRows();
        // The dialog is prefilled with the first selected row's title, or else the current
        // workspace's remote display name.
        const QString name = rows.isEmpty() ? GetRemoteDisplayName(CurrentWorkspacePath()) : rows.first()->text(1);
        CPublishAsDlg dialog(this, name);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        return PublishWorkspace(dialog.Name());
    }
    case kDelete:
        return DeleteSelected();
    case kNewWebLink:
        return NewWebLink();
    case kEditWebLink:
        return EditWebLink();
    case kRefresh:
        Refill();
        return true;
    case kSmallIcons:
    case kLargeIcons:
    case kListStyle:
    case kDetails:
        ShowViewStyle(command);
        return true;
    case kLineUp:
        // Icons the user moved go back onto the grid, in row order.
        m_iconView->doItemsLayout();
        return true;
    default:
        return false;
    }
}

void CExplorerFileView::ShowViewStyle(int style)
{
    m_viewStyle = style;
    // Details just hides the overlay, and the tree underneath shows the rows again.
    if (style == kDetails) {
        m_iconView->hide();
        return;
    }
    // Small icons run in rows that wrap, the list in columns; large icons stand on a grid with
    // their names beneath and may be moved, until lined up again.
    const bool large = style == kLargeIcons;
    m_iconView->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    m_iconView->setFlow(style == kListStyle ? QListView::TopToBottom : QListView::LeftToRight);
    m_iconView->setWrapping(true);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setMovement(large ? QListView::Snap : QListView::Static);
    m_iconView->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    m_iconView->setGridSize(large ? QSize(96, 64) : QSize());
    m_iconView->setSpacing(large ? 0 : 2);
    // The overlay covers the tree widget's whole rect and is raised above it; resizeEvent keeps
    // the two the same size.
    m_iconView->setGeometry(rect());
    m_iconView->show();
    m_iconView->raise();
    // Laid out at once, so icons moved in the large style go back to the grid when the style
    // changes.
    m_iconView->doItemsLayout();
}

void CExplorerFileView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    // Keeps the overlay covering the tree while it is shown.
    m_iconView->setGeometry(rect());
}

// The icon view hands the list's own keys, menu and dropped files to the list.
bool CExplorerFileView::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other object get the tree's usual handling.
    if (watched != m_iconView && watched != m_iconView->viewport())
        return QTreeWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ContextMenu:
        // The icon view shows the same menu, with commands checked against the same selection.
        contextMenuEvent(static_cast<QContextMenuEvent*>(event));
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the four keys the tree handles are forwarded; returning false leaves the arrow keys
        // and other keys to the list view.
        if (key->key() == Qt::Key_F5 || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter) {
            keyPressEvent(key);
            return true;
        }
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // URL drags are answered as the tree answers them, with the icon view as the source to
        // refuse, so its own drags are not taken as drops. Other drags go on to the list view.
        if (static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
            TakeFileDrag(static_cast<QDropEvent*>(event), m_iconView, TakesFileDrops());
            return true;
        }
        return false;
    case QEvent::Drop:
        if (static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
            // The drop takes the same path as a drop on the tree and is not handled by the list
            // view.
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool CExplorerFileView::PublishWorkspace(const QString& title)
{
    if (!m_doc)
        return false;
    // The remote name combines the account name and the title.
    const QString remoteName = MakeRemoteFileName(Me(), title);
    // The folder is captured now, so a folder change during the upload does not redirect it.
    QString folder = m_doc->CurrentFolder();
    // The workspace goes into a private temporary copy, written without this explorer; the copy
    // lives until the upload is over.
    auto temp = std::make_shared<QTemporaryDir>();
    const QString local = temp->filePath(QStringLiteral("Publish.wkf"));
    // Publish mode is on only while the copy is written, and its earlier value comes back whether
    // the write succeeds or not.
    const bool wasPublishing = m_doc->PublishMode();
    m_doc->SetPublishMode(true);
    // Nothing is written, and false is returned, when the temporary directory could not be made.
    const bool written = temp->isValid() && WriteWorkspace(local, false);
    m_doc->SetPublishMode(wasPublishing);
    if (!written)
        return false;
    StartStoreTask(this, this, QStringLiteral("Publishing Workspace..."),
                   [folder, local, remoteName, temp](CancelFlag cancel) {
                       return RemotePutFile(folder, local, remoteName, cancel);
                   },
                   [this](const StoreResult& r) {
                       // The list is refilled first, so a successful upload shows up even if an
                       // error is told after.
                       Refill();
                       ShowStoreError(this, r);
                   });
    return true;
}

void CExplorerFileView::ReportFailuresAndRefill(const QStringList& failures)
{
    // Refilling comes before the message, so the rows reflect what did go through.
    Refill();
    if (!failures.isEmpty())
        ShowMessageBox(this, failures.join(QLatin1Char('\n')), QMessageBox::Warning, QMessageBox::Ok);
}

bool CExplorerFileView::TakesFileDrops() const
{
    // File drops are taken only by a store listing with a chosen folder.
    return m_doc && !m_doc->CurrentFolder().isEmpty() && m_listingKind == CExplorerDoc::kKindStore;
}

bool CExplorerFileView::PublishFiles(const QStringList& paths)
{
    if (!TakesFileDrops())
        return false;
    const QString folder = m_doc->CurrentFolder();
    const QString me = Me();
    auto failures = std::make_shared<QStringList>();
    // The worker reports success; each file's told failure is collected instead and shown by
    // ReportFailuresAndRefill when the task finishes.
    StartStoreTask(this, this, QStringLiteral("Publishing Files..."), [failures, folder, paths, me](CancelFlag cancel) {
        for (const QString& path : paths) {
            // Each file keeps its own name after the account part, the same way a workspace title
            // does.
            const StoreResult r = RemotePutFile(folder, path, MakeRemoteFileName(me, QFileInfo(path).fileName()), cancel);
            if (IsToldStoreFailure(r))
                *failures << r.error;
            // Without a server the next file cannot fare better: it is said once.
            if ((cancel && cancel->load()) || r.off)
                break;
        }
        return StoreResult::Success();
    }, [this, failures](const StoreResult&) { ReportFailuresAndRefill(*failures); });
    return true;
}

bool CExplorerFileView::DeleteSelected()
{
    if (!IsCommandEnabled(kDelete))
        return false;
    if (m_listingKind == CExplorerDoc::kKindWebLinks) {
        CWebLinkFolder* folder = ShownWebLinkFolder();
        if (!folder)
            return false;
        // Links are found before any is removed, so removing one cannot shift the indexes the
        // later lookups try first.
        std::vector<const CWebLinkEntry*> gone;
        for (QTreeWidgetItem* row : SelectedRows())
            if (const CWebLinkEntry* link = FindWebLink(WebLinkRowOf(row)))
                gone.push_back(link);
        for (const CWebLinkEntry* link : gone)
            folder->RemoveLink(link);
        SaveWebLinks(this);
        return true;
    }
    const QString me = Me();
    // With the delete permission any entry may go; otherwise only entries whose owner matches the
    // account name without case, so "ABC" matches "abc".
    const bool mayDeleteAny = ControlPanelPermissions().PermitDelete != 0;
    QStringList names, refused;
    for (QTreeWidgetItem* row : SelectedRows()) {
        // The row's kRoleEntry indexes m_files as filled by FillStoreRows.
        const RemoteFileEntry& e = m_files[size_t(row->data(0, kRoleEntry).toInt())];
        if (mayDeleteAny || e.owner.compare(me, Qt::CaseInsensitive) == 0)
            names << e.name;
        else
            refused << e.title;
    }
    const QString folder = m_doc->CurrentFolder();
    // The message box runs an event loop in which the view may be destroyed. The guard stops the
    // delete from starting in that case.
    QPointer<CExplorerFileView> self(this);
    if (!refused.isEmpty())
        ShowMessageBox(this, QStringLiteral("You can delete only what you published yourself; \"%1\" "
                                            "belongs to another user.").arg(refused.join(QStringLiteral("\", \""))),
                       QMessageBox::Information, QMessageBox::Ok);
    // The user's own rows go at once: the command itself is the user's word, as it is for links.
    if (names.isEmpty() || !self)
        return false;
    auto failures = std::make_shared<QStringList>();
    // The worker stops early only when the server is off, and each told failure is shown once the
    // task finishes.
    StartStoreTask(this, this, {}, [failures, folder, names](CancelFlag cancel) {
        for (const QString& name : names) {
            const StoreResult r = RemoteRemoveFile(folder, name, cancel);
            if (IsToldStoreFailure(r))
                *failures << r.error;
            if (r.off)
                break;
        }
        return StoreResult::Success();
    }, [this, failures](const StoreResult&) { ReportFailuresAndRefill(*failures); });
    return true;
}

bool CExplorerFileView::OpenSelected()
{
    if (!IsCommandEnabled(kSubscribe))
        return false;
    QTreeWidgetItem* row = FocusedRow();
    if (!row)
        return false;
    // The index is read before the kind is known; store and local listings use it directly.
    const int index = row->data(0, kRoleEntry).toInt();
    if (m_listingKind == CExplorerDoc::kKindWebLinks) {
        const CWebLinkEntry* link = FindWebLink(WebLinkRowOf(row));
        // Web links open through the shell's handler, and nothing happens when no handler is set.
        const auto& open = GetShellRequests().openLibraryWebLink;
        if (!link || !open)
            return false;
        return open(link->address);
    }
    QString path;
    if (m_listingKind == CExplorerDoc::kKindStore) {
        QString folder = m_doc->CurrentFolder();
        // A trailing slash is added, so the folder "Team" becomes "Team/" before the entry's name
        // is joined on.
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        path = MakeKestrunPath(folder, m_files[size_t(index)].name);
    } else if (m_listingKind == CExplorerDoc::kKindLocal) {
        // The row's index points into the names listed from the user folder.
        path = QDir(UserFolder()).filePath(m_localFiles[index]);
    } else {
        return false;
    }
    // The workspace replaces this window too, so it opens once this window's handler is done.
    QueueWorkspaceOpen(this, [path] { OpenWorkspaceFile(path); });
    return true;
}

QMenu* CExplorerFileView::MakeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Each action carries its command id in data for contextMenuEvent, and is enabled by the same
    // check OnCommand makes.
    auto addTo = [&](QMenu* into, const QString& text, int id) {
        QAction* a = into->addAction(text);
        a->setData(id);
        a->setEnabled(IsCommandEnabled(id));
        return a;
    };
    auto add = [&](const QString& text, int id) { return addTo(menu, text, id); };
    add(QStringLiteral("&Subscribe"), kSubscribe);
    menu->addSeparator();
    add(QStringLiteral("&Publish Current Workspace"), kPublish);
    add(QStringLiteral("Publish Current Workspace &As..."), kPublishAs);
    menu->addSeparator();
    add(QStringLiteral("&Delete"), kDelete);
    add(QStringLiteral("&Edit..."), kEditWebLink);
    add(QStringLiteral("&New..."), kNewWebLink);
    add(QStringLiteral("&Refresh\tF5"), kRefresh);
    menu->addSeparator();
    QAction* create = menu->addAction(QStringLiteral("Create Folder..."));
    // Folder creation and publish mode are the document's commands, and carry the document's own
    // ids.
    create->setData(CExplorerDoc::kCommandCreateFolder);
    create->setEnabled(m_doc && m_doc->CanCreateFolder());
    menu->addSeparator();
    QAction* mode = menu->addAction(QStringLiteral("Publish Mode"));
    mode->setData(CExplorerDoc::kCommandPublishMode);
    mode->setCheckable(true);
    mode->setChecked(m_doc && m_doc->PublishMode());
    QMenu* view = menu->addMenu(QStringLiteral("&View"));
    // The style entries are checkable, and only the style shown is checked.
    for (auto [text, id] : {std::pair{"S&mall Icons", kSmallIcons}, {"Lar&ge Icons", kLargeIcons},
                            {"&List", kListStyle}, {"&Details", kDetails}}) {
        QAction* a = addTo(view, QString::fromLatin1(text), id);
        a->setCheckable(true);
        a->setChecked(IsCommandChecked(id));
    }
    view->addSeparator();
    addTo(view, QStringLiteral("Line &Up Icons"), kLineUp);
    return menu;
}

void CExplorerFileView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is deleted when this returns, even though it also has the view as parent.
    std::unique_ptr<QMenu> menu(MakeContextMenu(this));
    const CUserCommand command(m_doc);
    QAction* chosen = menu->exec(event->globalPos());
    // The document is checked again after exec, because the menu's event loop may have outlived
    // it.
    if (!chosen || !m_doc)
        return;
    const int id = chosen->data().toInt();
    if (id == CExplorerDoc::kCommandCreateFolder)
        m_doc->CreateFolder(this);
    else if (id == CExplorerDoc::kCommandPublishMode)
        m_doc->TogglePublishMode();
    else
        OnCommand(id);
}

void CExplorerFileView::keyPressEvent(QKeyEvent* event)
{
    // F5 refills without any enabling check, as kRefresh is always enabled.
    if (event->key() == Qt::Key_F5) {
        Refill();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        // Delete goes through OnCommand, so it does nothing while kDelete is disabled.
        OnCommand(kDelete);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenSelected();
        return;
    }
    // Other keys keep the tree's usual navigation and selection.
    QTreeWidget::keyPressEvent(event);
}

QStringList CExplorerFileView::mimeTypes() const
{
    // A drag from this view uses the store or local format; uri-list is listed so desktop file
    // drags are accepted.
    return {QString::fromLatin1(kClipboardSqExplorer), QString::fromLatin1(kClipboardSqLocalExplorer),
            QStringLiteral("text/uri-list")};
}

QMimeData* CExplorerFileView::mimeData(const QList<QTreeWidgetItem*>&) const
{
    // Without a chosen folder no drag starts.
    if (!m_doc || m_doc->CurrentFolder().isEmpty())
        return nullptr;
    QStringList paths;
    // The selected rows are used rather than the items Qt passes, so both views drag the same
    // rows.
    for (QTreeWidgetItem* row : SelectedRows()) {
        const int i = row->data(0, kRoleEntry).toInt();
        if (m_listingKind == CExplorerDoc::kKindStore)
            paths << MakeKestrunPath(m_doc->CurrentFolder(), m_files[size_t(i)].name);
        else if (m_listingKind == CExplorerDoc::kKindLocal)
            paths << MakeKestrunPath(m_doc->CurrentFolder(), m_localFiles[i]);
    }
    // Web-link rows add no path, so a drag of links only gives no data and no drag.
    if (paths.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // The format depends on the listing kind, and the paths are joined one per line as UTF-8.
    data->setData(QString::fromLatin1(m_listingKind == CExplorerDoc::kKindStore ? kClipboardSqExplorer
                                                                                : kClipboardSqLocalExplorer),
                  paths.join(QLatin1Char('\n')).toUtf8());
    return data;
}

// Files dragged in from the desktop are published into the shown folder.
static bool TakeFileDrag(QDropEvent* event, const QObject* self, bool takes)
{
    // A copy is offered only for URL drags from another source while this listing takes file
    // drops; a drag from the view itself is refused.
    return AnswerDropAsCopy(event, event->source() != self && takes && event->mimeData()->hasUrls());
}

void CExplorerFileView::dragEnterEvent(QDragEnterEvent* event) { TakeFileDrag(event, this, TakesFileDrops()); }
void CExplorerFileView::dragMoveEvent(QDragMoveEvent* event) { TakeFileDrag(event, this, TakesFileDrops()); }

void CExplorerFileView::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedLocalFiles(event->mimeData());
    // The drop is accepted as a copy only when local files came with it, and only then are they
    // published.
    if (AnswerDropAsCopy(event, TakesFileDrops() && !files.isEmpty()))
        PublishFiles(files);
}
