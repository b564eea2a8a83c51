#include "host/directory_picker_dlg.h"

#include "host/network_mounts.h"
#include "host/pubsub_names.h"
#include "util/draw_helpers.h"
#include "host/remote_store.h"
#include "host/store_task.h"
#include "util/sorted_names.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
constexpr int kRoleData = Qt::UserRole + 1;       // local path, or "" for store items
constexpr int kRoleStoreRoot = Qt::UserRole + 2;  // true on "Lessons" and "PubSub"
constexpr int kRoleListed = Qt::UserRole + 3;
constexpr int kRolePlaceholder = Qt::UserRole + 4;

QString& MountsFile()
{
    static QString path = QStringLiteral("/proc/self/mounts");
    return path;
}
} // namespace

void CDirectoryPickerDlg::SetMountsFile(const QString& path)
{
    MountsFile() = path;
}

CDirectoryPickerDlg::CDirectoryPickerDlg(QWidget* parent, const QString& initialPath)
    : QDialog(parent), m_tree(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Directory Picker"));
    m_tree->setObjectName(QStringLiteral("1213"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 480);

    // Network mounts come first, as mapped network drives did, each opening at its mount point.
    QFile mounts(MountsFile());
    if (mounts.open(QIODevice::ReadOnly)) {
        for (const NetworkMount& m : ParseNetworkMounts(mounts.readAll())) {
            const QString text = QStringLiteral("%1 on %2 (%3)").arg(m.share, m.server, m.mountPoint);
            QTreeWidgetItem* item = AddItem(nullptr, text, m.mountPoint);
            item->setIcon(0, StandardIcon(QStyle::SP_DriveNetIcon));
        }
    }
    // Local roots: the file system and the user's home.
    m_fileSystemRoot = AddItem(nullptr, QStringLiteral("File System (/)"), QStringLiteral("/"));
    AddItem(nullptr, QStringLiteral("Home (%1)").arg(QDir::homePath()), QDir::homePath());
    for (const char* root : {"Lessons", "PubSub"}) {
        QTreeWidgetItem* item = AddItem(nullptr, QString::fromLatin1(root), {});
        item->setData(0, kRoleStoreRoot, true);
        item->setIcon(0, StandardIcon(QStyle::SP_DriveNetIcon));
    }
    connect(m_tree, &QTreeWidget::itemExpanded, this, &CDirectoryPickerDlg::Expand);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { m_chosen = PathOf(item); });
    // The user choosing another folder while the initial path is still being walked ends the walk.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this] { m_walk.clear(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->childCount() == 0)
            accept();
    });
    if (!initialPath.isEmpty())
        SelectPath(initialPath);
}

QTreeWidgetItem* CDirectoryPickerDlg::AddItem(QTreeWidgetItem* parent, const QString& text, const QString& data)
{
    auto* item = parent ? new CNameSortedTreeItem(parent, {text}) : new CNameSortedTreeItem(m_tree, {text});
    item->setData(0, kRoleData, data);
    item->setIcon(0, StandardIcon(QStyle::SP_DirIcon));
    auto* dummy = new QTreeWidgetItem(item, {QStringLiteral("Dummy")});
    dummy->setData(0, kRolePlaceholder, true);
    return item;
}

bool CDirectoryPickerDlg::IsStoreItem(QTreeWidgetItem* item) const
{
    while (item && item->parent())
        item = item->parent();
    return item && item->data(0, kRoleStoreRoot).toBool();
}

QString CDirectoryPickerDlg::PathOf(QTreeWidgetItem* item) const
{
    if (!item)
        return {};
    if (!IsStoreItem(item))
        return item->data(0, kRoleData).toString();
    QStringList parts;
    for (QTreeWidgetItem* i = item; i; i = i->parent())
        parts.prepend(i->text(0));
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

void CDirectoryPickerDlg::Expand(QTreeWidgetItem* item)
{
    if (!item || item->data(0, kRoleListed).toBool())
        return;
    item->setData(0, kRoleListed, true);
    qDeleteAll(item->takeChildren());
    if (IsStoreItem(item)) {
        // Shown in the folder until its sub-folders arrive.
        auto* listing = new QTreeWidgetItem(item, {QStringLiteral("Listing folders...")});
        listing->setData(0, kRolePlaceholder, true);
        listing->setFlags(Qt::NoItemFlags);
        const QString folder = PathOf(item);
        auto list = std::make_shared<std::vector<RemoteFolderEntry>>();
        ++m_listing;
        // The item lives as long as the dialog (items are never removed once listed).
        StartStoreTask(this, nullptr, QString(), [list, folder](CancelFlag cancel) {
            return RemoteListFolders(folder, *list, cancel);
        }, [this, item, list](const StoreResult& r) { Listed(item, *list, r); });
        return;
    }
    const QDir dir(item->data(0, kRoleData).toString());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
        if (!info.fileName().startsWith(QLatin1Char('.')))
            AddItem(item, info.fileName(), info.absoluteFilePath());
    item->sortChildren(0, Qt::AscendingOrder);
}

void CDirectoryPickerDlg::Listed(QTreeWidgetItem* item, const std::vector<RemoteFolderEntry>& list,
                                 const StoreResult& r)
{
    --m_listing;
    qDeleteAll(item->takeChildren());
    for (const RemoteFolderEntry& e : list)
        AddItem(item, e.serverName, {});
    item->sortChildren(0, Qt::AscendingOrder);
    if (!m_walk.isEmpty() && m_tree->currentItem() == item)
        WalkOn(item);
    ShowStoreError(this, r);
}

void CDirectoryPickerDlg::SelectPath(const QString& initial)
{
    QString path = initial;
    const bool store = path.startsWith(QLatin1String(kKestrunPathPrefix), Qt::CaseInsensitive);
    QTreeWidgetItem* item = nullptr;
    QStringList parts;
    if (store) {
        path = path.mid(int(qstrlen(kKestrunPathPrefix)));
        parts = path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return;
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
            if (m_tree->topLevelItem(i)->data(0, kRoleStoreRoot).toBool()
                && m_tree->topLevelItem(i)->text(0).compare(parts.first().trimmed(), Qt::CaseInsensitive) == 0)
                item = m_tree->topLevelItem(i);
        parts.removeFirst();
    } else {
        if (!QDir::isAbsolutePath(path))
            return;
        item = m_fileSystemRoot;
        parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    if (!item)
        return;
    m_walk = parts;
    m_walkInStore = store;
    m_tree->setCurrentItem(item);
    WalkOn(item);
}

void CDirectoryPickerDlg::WalkOn(QTreeWidgetItem* item)
{
    while (!m_walk.isEmpty()) {
        item->setExpanded(true);
        if (IsStoreItem(item) && item->childCount() == 1 && item->child(0)->data(0, kRolePlaceholder).toBool())
            break;   // goes on when the folder's listing arrives (Listed)
        // The folder of exactly that name: a store that tells case apart may hold others that
        // differ in case only. One that does not may give the name in another case.
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount(); ++i) {
            const QString name = item->child(i)->text(0);
            if (name == m_walk.first()) {
                next = item->child(i);
                break;
            }
            if (!next && m_walkInStore && name.compare(m_walk.first(), Qt::CaseInsensitive) == 0)
                next = item->child(i);
        }
        m_walk.removeFirst();
        if (!next) {
            m_walk.clear();
            break;
        }
        item = next;
        m_tree->setCurrentItem(item);
    }
    m_tree->scrollToItem(item);
}

void CDirectoryPickerDlg::accept()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    m_chosen = PathOf(item);
    // The store path keeps a single "/" after the prefix, so it reopens the same folder.
    if (item && IsStoreItem(item) && !m_chosen.isEmpty())
        m_chosen = MakeKestrunPath(QString(), m_chosen.mid(1));
    QDialog::accept();
}
