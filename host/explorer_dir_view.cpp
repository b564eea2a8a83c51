/*
 * Builds the explorer's folder tree and keeps it in step with the document and the server. The
 * constructor makes the fixed roots, and TryFillRoots fills the store roots once the content
 * download is done, polling every 500 ms until then. Deeper store folders carry a placeholder
 * child until OnExpanding lists them from the server. A saved folder is restored by walking its
 * path; when the walk reaches a folder still being listed, it parks in m_walkWaitsOn and
 * m_walkRest and resumes when that listing returns. Selecting an item tells the document its
 * folder, with m_inSelection guarding against re-entry, and web-link folder commands save the
 * library and then reselect by folder identity.
 */
#include "host/explorer_dir_view.h"

#include <functional>

#include "host/content_download.h"
#include "host/control_panel_permissions.h"
#include "host/explorer_pictures.h"
#include "util/sorted_names.h"
#include "host/kestrun_doc.h"
#include "host/store_task.h"
#include "host/web_link_dialogs.h"
#include "host/web_link_list.h"
#include "util/message_boxes.h"
#include "util/wait_cursor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTimer>

namespace {

// Gives the server path prefix that FolderOf builds on, for example "/PubSub" for the public root.
// The local and web-link roots fall to the empty default, so restoring skips them and their paths
// are the joined names alone.
QString RootFolder(int root)
{
    switch (root) {
    case CExplorerDirView::kRootMine:
        // The user's own root maps to "/MyPubSub" when the per-user listing is shown, and to
        // MyFolder() otherwise.
        return ShowMySharewellUsers() ? QStringLiteral("/MyPubSub") : MyFolder();
    case CExplorerDirView::kRootGroup:
        return GroupFolder();
    case CExplorerDirView::kRootSupport:
        return QStringLiteral("/Support");
    case CExplorerDirView::kRootPublic:
        return QStringLiteral("/PubSub");
    case CExplorerDirView::kRootLessons:
        return QStringLiteral("/Lessons");
    default:
        return {};
    }
}

// The loading flag changes only the public and lessons pictures; every other root shows the same
// picture whether loading or not.
QIcon RootIcon(int root, bool loading)
{
    switch (root) {
    case CExplorerDirView::kRootLocal: return ExplorerIcon(ExplorerPicture::LocalRoot);
    case CExplorerDirView::kRootWebLinks: return ExplorerIcon(ExplorerPicture::WebLink);
    case CExplorerDirView::kRootPublic:
        return ExplorerIcon(loading ? ExplorerPicture::PublicLoading : ExplorerPicture::StoreRoot);
    case CExplorerDirView::kRootLessons:
        return ExplorerIcon(loading ? ExplorerPicture::LessonsLoading : ExplorerPicture::Lessons);
    default: return ExplorerIcon(ExplorerPicture::StoreRoot);
    }
}

} // namespace

CExplorerDirView::CExplorerDirView(CExplorerDoc* doc, QWidget* parent)
    : QTreeWidget(parent), m_doc(doc), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("CExplorerDirView"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CExplorerDirView::OnSelectionChanged);
    connect(this, &QTreeWidget::itemExpanded, this, &CExplorerDirView::OnExpanding);
    // With no document nothing is connected here, and OnSelectionChanged and the context menu do
    // nothing.
    if (doc)
        connect(doc, &CBaseDoc::viewsUpdated, this, &CExplorerDirView::OnDocumentHint);
    BuildRoots();
    // Another explorer (or this one) changed the library: its items would name folders that are gone.
    connect(&WebLinkListSignals(), &CWebLinkListSignals::changed, this, &CExplorerDirView::OnWebLinksChanged);
    // The timer repeats until TryFillRoots sees the download done and stops it; the returned bool
    // is not needed here.
    connect(m_timer, &QTimer::timeout, this, [this] { TryFillRoots(); });
}

void CExplorerDirView::InitialUpdate()
{
    // The first attempt is made at once, so a finished download fills the roots without any wait.
    if (!TryFillRoots())
        m_timer->start(500);
}

QTreeWidgetItem* CExplorerDirView::AddRoot(const QString& text, Root root)
{
    auto* item = new CNameSortedTreeItem(this, {text});
    // Roots are found again by this role, not by their text, because TryFillRoots changes the
    // texts when it drops "(Loading)".
    item->setData(0, kRoleRoot, int(root));
    item->setIcon(0, RootIcon(root, true));   // "(Loading)" until the roots are filled
    return item;
}

void CExplorerDirView::BuildRoots()
{
    // Clearing drops every item, including any folders listed earlier, so this runs before the
    // roots are filled.
    clear();
    const auto& perms = ControlPanelPermissions();
    AddRoot(QStringLiteral("Local Workspaces"), kRootLocal);
    FillWebLinks(AddRoot(QStringLiteral("Web Links"), kRootWebLinks));
    // The "(Loading)" text appears only when TryFillRoots will fill this root, that is when the
    // per-user listing is shown.
    AddRoot(perms.ShowMySharewellUsers ? QStringLiteral("My Sharewell (Loading)") : QStringLiteral("My Sharewell"), kRootMine);
    // The group root exists only when a group name is set, and the name is its text; TryFillRoots
    // passes no text for it, so the name stays.
    if (!ContentGroupName().isEmpty())
        AddRoot(ContentGroupName(), kRootGroup);
    if (perms.ShowSupport)
        AddRoot(QStringLiteral("Support"), kRootSupport);
    AddRoot(QStringLiteral("Sharewell (Loading)"), kRootPublic);
    AddRoot(QStringLiteral("Lessons (Loading)"), kRootLessons);
    sortItems(0, Qt::AscendingOrder);
}

void CExplorerDirView::FillWebLinks(QTreeWidgetItem* links)
{
    // The old children are taken out of the tree before they are deleted, so no freed item stays
    // attached.
    qDeleteAll(links->takeChildren());
    CWebLinkList::Instance().FillTreeRoot(links);
    // Paths of web-link folders are walked by their names.
    std::function<void(QTreeWidgetItem*)> name = [&](QTreeWidgetItem* item) {
        // The lambda recurses through its own std::function. Each descendant gets its text as its
        // server name, so WalkParts and FolderOf treat it like a store folder. None gets a
        // placeholder, so expanding one never lists from the server.
        for (int i = 0; i < item->childCount(); ++i) {
            item->child(i)->setData(0, kRoleServerName, item->child(i)->text(0));
            item->child(i)->setIcon(0, ExplorerIcon(ExplorerPicture::Folder));
            name(item->child(i));
        }
    };
    name(links);
}

void CExplorerDirView::OnWebLinksChanged()
{
    QTreeWidgetItem* links = RootItem(kRootWebLinks);
    if (!links)
        return;
    QTreeWidgetItem* current = currentItem();
    // A position is remembered only when the current item lies under the web-links root.
    const bool inLinks = current && TopOf(current) == links;
    // The folder shown and those above it, nearest first.
    QList<quint64> shown;
    // Collects folder ids from the current item up to the web-links root. For folder C inside B
    // this yields [C, B, root].
    for (QTreeWidgetItem* item = inLinks ? current : nullptr; item; item = item->parent())
        shown << CWebLinkFolder::FolderIdOfItem(item);
    const bool wasExpanded = links->isExpanded();
    // The refill deletes the current item; without this guard, OnSelectionChanged would tell the
    // document about whatever item became current in passing.
    m_inSelection = true;   // the items go and come back: no folder change until one is chosen
    FillWebLinks(links);
    m_inSelection = false;
    links->setExpanded(wasExpanded);
    // The folder shown stays shown while it exists; else the nearest folder above it.
    if (inLinks)
        SelectWebLinkFolder(shown);
}

void CExplorerDirView::SelectWebLinkFolder(const QList<quint64>& nearestFirst)
{
    QTreeWidgetItem* links = RootItem(kRootWebLinks);
    if (!links)
        return;
    // Depth-first search by folder id, the starting item included; it returns null when no item
    // has that id.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*, quint64)> find = [&](QTreeWidgetItem* item, quint64 id) {
        if (CWebLinkFolder::FolderIdOfItem(item) == id)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            if (QTreeWidgetItem* found = find(item->child(i), id))
                return found;
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    QTreeWidgetItem* target = links;
    for (const quint64 id : nearestFirst)
        if (QTreeWidgetItem* found = id ? find(links, id) : nullptr) {
            target = found;
            break;
        }
    // Every ancestor is expanded so the chosen item is visible.
    for (QTreeWidgetItem* up = target->parent(); up; up = up->parent())
        up->setExpanded(true);
    setCurrentItem(target);
    // The item may have been current already (the one before it went): the document hears of it
    // all the same.
    if (QTreeWidgetItem* item = currentItem())
        item->setSelected(true);
    OnSelectionChanged();
}

QTreeWidgetItem* CExplorerDirView::RootItem(Root root) const
{
    // Linear search by the root role; null for a root that was not built, such as the group or
    // support root.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(0, kRoleRoot).toInt() == root)
            return topLevelItem(i);
    return nullptr;
}

void CExplorerDirView::AddFolderChild(QTreeWidgetItem* parent, const QString& serverName, bool marked, bool placeholder)
{
    // The item shows the entry's shown name but keeps the server name in its role, and every path
    // is built from the server name.
    const RemoteFolderEntry entry = MakeRemoteFolderEntry(serverName);
    auto* child = new CNameSortedTreeItem(parent, {entry.shownName});
    child->setData(0, kRoleServerName, serverName);
    child->setData(0, kRoleMarked, marked);
    child->setIcon(0, ExplorerIcon(marked ? ExplorerPicture::MarkedFolder : ExplorerPicture::Folder));
    // The blank child makes the folder expandable and marks it as not listed yet; OnExpanding
    // replaces it with the real sub-folders.
    if (placeholder) {
        auto* dummy = new CNameSortedTreeItem(child, {QString()});
        dummy->setData(0, kRolePlaceholder, true);
    }
}

bool CExplorerDirView::TryFillRoots()
{
    if (!IsContentDownloadDone())
        return false;
    // Once the download is done the timer is stopped, and a second call returns true without
    // filling again.
    m_timer->stop();
    if (m_ready)
        return true;
    m_ready = true;
    // A null text leaves the root's current text as it is, which is how the group root keeps its
    // name.
    struct Fill { Root root; const char* text; std::vector<RemoteFolderEntry>* list; };
    std::vector<Fill> fills{{kRootPublic, "Sharewell", &PublicFolderList()},
                            {kRootLessons, "Lessons", &LessonFolderList()}};
    if (ControlPanelPermissions().ShowMySharewellUsers)
        fills.push_back({kRootMine, "My Sharewell", &UserFolderList()});
    if (!ContentGroupName().isEmpty())
        fills.push_back({kRootGroup, nullptr, &GroupFolderList()});
    for (const Fill& f : fills) {
        QTreeWidgetItem* root = RootItem(f.root);
        if (!root)
            continue;
        if (f.text)
            root->setText(0, QString::fromLatin1(f.text));
        root->setIcon(0, RootIcon(f.root, false));
        qDeleteAll(root->takeChildren());
        for (const RemoteFolderEntry& e : *f.list)
            AddFolderChild(root, e.serverName, e.marked != 0, true);
        root->sortChildren(0, Qt::AscendingOrder);
    }
    // The roots are sorted again because their texts changed when "(Loading)" was removed.
    sortItems(0, Qt::AscendingOrder);
    if (m_doc) {
        const QString folder = m_doc->GetRestoreFolder();
        // Setting the current item below fires the selection change, so the document hears of the
        // restored folder just as if the user had picked it.
        switch (m_doc->RestoreKind()) {
        case CExplorerDoc::kKindStore:
            for (Root r : {kRootPublic, kRootLessons, kRootMine, kRootSupport, kRootGroup}) {
                const QString base = RootFolder(r);
                QTreeWidgetItem* root = RootItem(r);
                // The prefix comparison ignores case.
                if (!root || base.isEmpty() || !folder.startsWith(base, Qt::CaseInsensitive))
                    continue;
                // The prefix must end at a "/" or at the end of the folder. For "/PubSub/a/b"
                // against "/PubSub", the character at index 7 is "/", so "/a/b" is walked;
                // "/PubSubX" is skipped.
                if (folder.size() > base.size() && folder[base.size()] != QLatin1Char('/'))
                    continue;
                setCurrentItem(root);
                WalkPath(root, folder.mid(base.size()));
                break;
            }
            break;
        case CExplorerDoc::kKindLocal:
            setCurrentItem(RootItem(kRootLocal));
            break;
        case CExplorerDoc::kKindWebLinks:
            if (QTreeWidgetItem* links = RootItem(kRootWebLinks)) {
                setCurrentItem(links);
                WalkPath(links, folder);
            }
            break;
        default:
            break;
        }
        // The saved folder is cleared so the restore happens only once.
        m_doc->ClearRestore();
    }
    return true;
}

void CExplorerDirView::WalkPath(QTreeWidgetItem* item, const QString& path)
{
    // Both slash kinds separate the parts and empty parts are dropped, so "/a//b" and "a\b" both
    // walk [a, b].
    WalkParts(item, path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts));
}

void CExplorerDirView::WalkParts(QTreeWidgetItem* item, QStringList parts)
{
    // Starting a walk cancels any walk that was parked, so only the latest one resumes.
    m_walkWaitsOn = QPersistentModelIndex();
    m_walkRest.clear();
    while (!parts.isEmpty()) {
        // Expanding a placeholder folder can start its listing through OnExpanding, which is why
        // the listing check comes after it.
        item->setExpanded(true);
        // A folder not listed yet is being listed now: the walk goes on when its folders come.
        if (item->childCount() > 0 && item->child(0)->data(0, kRolePlaceholder).toBool()
            && m_listingFolders.contains(FolderOf(item))) {
            m_walkWaitsOn = QPersistentModelIndex(indexFromItem(item));
            m_walkRest = parts;
            return;
        }
        // Matching is exact and case-sensitive on server names; a placeholder has no server name
        // and matches nothing. The walk stops at the last folder that matched.
        const QString part = parts.takeFirst();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->data(0, kRoleServerName).toString() == part) {
                next = item->child(i);
                break;
            }
        if (!next)
            return;
        item = next;
        // Each step becomes current, so the document hears of each folder on the way down.
        setCurrentItem(item);
        scrollToItem(item);
    }
    // The folder the walk ends on is opened too, as each one it went through was.
    item->setExpanded(true);
}

QTreeWidgetItem* CExplorerDirView::TopOf(QTreeWidgetItem* item) const
{
    // Returns the top-level item; a null item gives null.
    while (item && item->parent())
        item = item->parent();
    return item;
}

// Joins the server names under the root onto the root's prefix. Folder b inside a under the public
// root gives "/PubSub/a/b"; the root itself gives "/PubSub", and a web-link folder B inside A
// gives "/A/B".
QString CExplorerDirView::FolderOf(QTreeWidgetItem* item) const
{
    QTreeWidgetItem* top = TopOf(item);
    if (!top)
        return {};
    QStringList parts;
    for (QTreeWidgetItem* i = item; i && i != top; i = i->parent())
        parts.prepend(i->data(0, kRoleServerName).toString());
    QString folder = RootFolder(top->data(0, kRoleRoot).toInt());
    for (const QString& p : parts)
        folder += QLatin1Char('/') + p;
    return folder;
}

void CExplorerDirView::OnSelectionChanged()
{
    // The guard stops re-entry when the document's views change the selection while they are being
    // told.
    if (m_inSelection || !m_doc)
        return;
    CWaitCursor wait;
    m_inSelection = true;
    QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    // With no item the root is 0, which matches no case, and the document is told there is no
    // folder.
    const int root = item ? TopOf(item)->data(0, kRoleRoot).toInt() : 0;
    bool changed = true;
    if (!item) {
        m_doc->SetCurrentFolder(CExplorerDoc::kKindNone, {});
    } else if (root == kRootLocal) {
        // The local root always reports the same relative folder, whichever item is chosen under
        // it.
        m_doc->SetCurrentFolder(CExplorerDoc::kKindLocal, QStringLiteral("./"));
    } else if (root == kRootWebLinks) {
        m_doc->SetCurrentFolder(CExplorerDoc::kKindWebLinks, FolderOf(item));
        // Web-link folders pass both the path and the folder id, since sibling folders may share a
        // name.
        m_doc->SetWebLinkFolderId(CWebLinkFolder::FolderIdOfItem(item));
    } else if (m_ready) {
        m_doc->SetCurrentFolder(CExplorerDoc::kKindStore, FolderOf(item));
    } else {
        changed = false;   // the store's folders are not known yet
    }
    if (changed)
        m_doc->UpdateAllViews(this, CExplorerDoc::kHintFolderChanged);
    m_inSelection = false;
}

void CExplorerDirView::OnExpanding(QTreeWidgetItem* item)
{
    // Only a folder that still has its placeholder, and only after the roots are filled, is listed
    // from the server.
    if (!m_ready || !item || item->childCount() == 0 || !item->child(0)->data(0, kRolePlaceholder).toBool())
        return;
    const QString folder = FolderOf(item);
    // The set holds folder paths, so a second expansion of the same folder while it is being
    // listed starts nothing.
    if (m_listingFolders.contains(folder))
        return;
    m_listingFolders.insert(folder);
    // The item is found again by its place when the listing is back: the tree may have changed.
    const QPersistentModelIndex where(indexFromItem(item));
    const QPersistentModelIndex chosenBefore(currentIndex());
    // The list is shared between the two callables, which run after this method has returned.
    auto list = std::make_shared<std::vector<RemoteFolderEntry>>();
    // The first callable fills the list from the server and is passed the cancel flag; the second
    // receives the StoreResult.
    StartStoreTask(this, this, {}, [list, folder](CancelFlag cancel) {
        return RemoteListFolders(folder, *list, cancel);
    }, [this, list, folder, where, chosenBefore](const StoreResult& r) {
        // The folder leaves the set whatever the result, so it can be expanded again later.
        m_listingFolders.remove(folder);
        QTreeWidgetItem* listed = where.isValid() ? itemFromIndex(where) : nullptr;
        // The item must still show the same folder and still hold its placeholder; a tree that was
        // rebuilt or already filled meanwhile is left alone.
        if (listed && FolderOf(listed) == folder && listed->childCount() > 0
            && listed->child(0)->data(0, kRolePlaceholder).toBool()) {
            qDeleteAll(listed->takeChildren());
            for (const RemoteFolderEntry& e : *list)
                AddFolderChild(listed, e.serverName, e.marked != 0, true);
            listed->sortChildren(0, Qt::AscendingOrder);
            // The folder opened is the one shown, unless the user chose another meanwhile.
            if (currentIndex() == chosenBefore)
                setCurrentItem(listed);
        }
        // A saved path walked down to this folder goes on, unless the user chose another meanwhile.
        if (listed && m_walkWaitsOn.isValid() && itemFromIndex(m_walkWaitsOn) == listed) {
            // The rest of the path is copied before the members are cleared, because WalkParts
            // resets them too.
            const QStringList rest = m_walkRest;
            m_walkWaitsOn = QPersistentModelIndex();
            m_walkRest.clear();
            // The walk resumes only while the listed folder is still current, so a folder chosen
            // by the user meanwhile is kept.
            if (currentItem() == listed)
                WalkParts(listed, rest);
        }
        // The result is handed to ShowStoreError after the tree work, whether or not the item was
        // filled.
        ShowStoreError(this, r);
    });
}

void CExplorerDirView::OnDocumentHint(QObject* sender, qint64 hint, QObject* object)
{
    // Only a created folder is handled; it is added under the selected item.
    if (hint != CExplorerDoc::kHintFolderCreated)
        return;
    auto* folderHint = qobject_cast<CExplorerFolderHint*>(object);
    QList<QTreeWidgetItem*> selected = selectedItems();
    if (!folderHint || selected.isEmpty())
        return;
    QTreeWidgetItem* parent = selected.first();
    // The server made a folder of exactly this name. One whose name differs in case only is
    // another folder of a store that tells case apart (one that does not refuses the name).
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, kRoleServerName).toString() == folderHint->name)
            return;
    // A folder that is still only a placeholder is listed from the server when it opens.
    if (parent->childCount() > 0 && parent->child(0)->data(0, kRolePlaceholder).toBool()) {
        parent->setExpanded(true);
        return;
    }
    if (!parent->parent()) {
        const int root = parent->data(0, kRoleRoot).toInt();
        // A folder made directly under a root is also added to that root's folder list from the
        // download. The user's root counts only when the per-user listing is shown; other roots
        // have no list.
        std::vector<RemoteFolderEntry>* list = root == kRootPublic ? &PublicFolderList()
            : root == kRootLessons ? &LessonFolderList() : root == kRootGroup ? &GroupFolderList()
            : root == kRootMine && ShowMySharewellUsers() ? &UserFolderList() : nullptr;
        if (list)
            list->push_back(MakeRemoteFolderEntry(folderHint->name));
    }
    // The new folder gets a placeholder so its contents are listed from the server when it is
    // opened.
    AddFolderChild(parent, folderHint->name, false, true);
    parent->sortChildren(0, Qt::AscendingOrder);
    parent->setExpanded(true);
}

void CExplorerDirView::contextMenuEvent(QContextMenuEvent* event)
{
    // The item under the pointer becomes current first, so the commands act on the item that was
    // clicked.
    if (QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos())))
        setCurrentItem(item);
    if (!m_doc)
        return;
    QMenu menu(this);
    QAction* addFolder = menu.addAction(QStringLiteral("Add Folder..."));
    // Each web-link action carries its command id and is handled by OnCommand.
    addFolder->setData(kAddWebLinkFolder);
    addFolder->setEnabled(IsCommandEnabled(kAddWebLinkFolder));
    QAction* deleteFolder = menu.addAction(QStringLiteral("Delete Folder"));
    deleteFolder->setData(kDeleteWebLinkFolder);
    deleteFolder->setEnabled(IsCommandEnabled(kDeleteWebLinkFolder));
    QAction* editFolder = menu.addAction(QStringLiteral("Edit Folder..."));
    editFolder->setData(kEditWebLinkFolder);
    editFolder->setEnabled(IsCommandEnabled(kEditWebLinkFolder));
    menu.addSeparator();
    QAction* create = menu.addAction(QStringLiteral("Create Folder..."));
    create->setData(CExplorerDoc::kCommandCreateFolder);
    create->setEnabled(m_doc->CanCreateFolder());
    menu.addSeparator();
    QAction* publish = menu.addAction(QStringLiteral("Publish Mode"));
    publish->setData(CExplorerDoc::kCommandPublishMode);
    publish->setCheckable(true);
    publish->setChecked(m_doc->PublishMode());
    const CUserCommand command(m_doc);
    QAction* chosen = menu.exec(event->globalPos());
    // The document is checked again because it may have gone while the menu was open.
    if (!chosen || !m_doc)
        return;
    if (chosen == create)
        m_doc->CreateFolder(this);
    else if (chosen == publish)
        m_doc->TogglePublishMode();
    else
        OnCommand(chosen->data().toInt());
}

CWebLinkFolder* CExplorerDirView::SelectedWebLinkFolder() const
{
    QTreeWidgetItem* item = currentItem();
    // The item must be both current and selected, and must lie under the web-links root.
    if (!item || !item->isSelected() || TopOf(item)->data(0, kRoleRoot).toInt() != kRootWebLinks)
        return nullptr;
    return CWebLinkFolder::FolderOfItem(item);
}

bool CExplorerDirView::IsCommandEnabled(int command) const
{
    CWebLinkFolder* folder = SelectedWebLinkFolder();
    switch (command) {
    case kAddWebLinkFolder:
        return folder != nullptr;
    case kEditWebLinkFolder:
    case kDeleteWebLinkFolder:
        // The library itself is the top folder: a folder can be added to it, but it cannot be
        // edited or deleted.
        return folder && folder != &CWebLinkList::Instance();
    default:
        return false;
    }
}

bool CExplorerDirView::OnCommand(int command)
{
    if (!IsCommandEnabled(command))
        return false;
    // The folder is named by its identity and found again after every dialog: while one is
    // open, another explorer may rename or delete it, and the tree's items are made afresh then.
    // Sibling folders may share a name; the identity is the one the user picked.
    const quint64 id = CWebLinkFolder::FolderIdOfItem(currentItem());
    CWebLinkList& library = CWebLinkList::Instance();
    QList<quint64> shown{id};
    switch (command) {
    case kAddWebLinkFolder: {
        CWebLinkFolderDlg dialog({}, this);
        if (dialog.exec() != QDialog::Accepted || !m_doc)
            return false;
        // The folder is looked up again after the dialog, since the library may have changed
        // meanwhile.
        CWebLinkFolder* folder = library.FindFolderById(id);
        if (!folder)
            return false;
        auto added = std::make_unique<CWebLinkFolder>();
        added->name = dialog.Name();
        // The new folder's id is put first, so it is selected once the tree has been rebuilt.
        shown.prepend(added->Id());
        folder->folders.push_back(std::move(added));
        break;
    }
    case kEditWebLinkFolder: {
        CWebLinkFolder* folder = library.FindFolderById(id);
        if (!folder || folder == &library)
            return false;
        CWebLinkFolderDlg dialog(folder->name, this);
        if (dialog.exec() != QDialog::Accepted || !m_doc)
            return false;
        folder = library.FindFolderById(id);
        if (!folder || folder == &library)
            return false;
        folder->name = dialog.Name();
        break;
    }
    case kDeleteWebLinkFolder: {
        CWebLinkFolder* folder = library.FindFolderById(id);
        // The library root has no parent, so deleting it is refused.
        CWebLinkFolder* parent = folder ? library.ParentOf(folder) : nullptr;
        if (!folder || !parent)
            return false;
        // The parent is shown, so that nothing still shows the folder that goes.
        shown = {parent->Id()};
        library.RemoveFolder(folder);
        break;
    }
    default:
        return false;
    }
    // Saving emits the changed signal, and every explorer rebuilds its web-link items, this one
    // included; afterwards this view moves to the folder chosen here.
    SaveWebLinks(this);   // every explorer shows the library afresh
    SelectWebLinkFolder(shown);
    if (QTreeWidgetItem* item = currentItem())
        scrollToItem(item);
    return true;
}

bool SaveWebLinks(QWidget* parent)
{
    const bool saved = CWebLinkList::Instance().Save();
    // Told whether or not the file could be written: the library in memory has changed.
    emit WebLinkListSignals().changed();
    if (saved)
        return true;
    // The message names the library file's default path.
    ShowMessageBox(parent, QStringLiteral("The web links could not be saved to \"%1\".").arg(CWebLinkList::DefaultPath()),
                   QMessageBox::Warning, QMessageBox::Ok);
    return false;
}
