#include "host/plugins_dlg.h"

#include "host/plugin_install.h"
#include "util/draw_helpers.h"
#include "host/plugin_registry.h"

#include "util/wait_cursor.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "util/message_boxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kNotAPlugin = "The selected DLL is not a valid plugin.";   // string 117
constexpr const char* kReplaceQuestion =
    "Another version of that plugin has already been added.  Would you like to replace it with this one?";   // 120

QString VersionText(int version)
{
    return QStringLiteral("%1.%2").arg((version >> 8) & 0xFFFF, 0, 16).arg(version & 0xFF, 0, 16).toUpper();
}

QString KindIconText(int kind)
{
    switch (kind) {
    case TQ_PLUGIN_CHART_STUDY: return QStringLiteral("Chart study");
    case TQ_PLUGIN_ALERT_HANDLER: return QStringLiteral("Alert handler");
    case TQ_PLUGIN_QUOTE_SHEET_COLUMN: return QStringLiteral("Quote-sheet column");
    case TQ_PLUGIN_DISPLAY: return QStringLiteral("Display");
    case TQ_PLUGIN_FIELD_PROVIDER: return QStringLiteral("Field provider");
    default: return {};
    }
}

// The row's picture says which kind of plug-in it is; a library not yet identified has none.
QIcon KindIcon(int kind)
{
    QStyle::StandardPixmap picture;
    switch (kind) {
    case TQ_PLUGIN_CHART_STUDY: picture = QStyle::SP_FileDialogContentsView; break;
    case TQ_PLUGIN_ALERT_HANDLER: picture = QStyle::SP_MessageBoxWarning; break;
    case TQ_PLUGIN_QUOTE_SHEET_COLUMN: picture = QStyle::SP_FileDialogDetailedView; break;
    case TQ_PLUGIN_DISPLAY: picture = QStyle::SP_DesktopIcon; break;
    case TQ_PLUGIN_FIELD_PROVIDER: picture = QStyle::SP_DriveNetIcon; break;
    default: return {};
    }
    return StandardIcon(picture);
}

QPushButton* Button(const QString& text, int id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    return b;
}

} // namespace

CPluginsDlg::CPluginsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("PlugIns"));
    setObjectName(QStringLiteral("177"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Desc"), QStringLiteral("Version"),
                             QStringLiteral("Location"), QStringLiteral("GUID")});
    m_list->header()->setSectionsMovable(true);
    const QFontMetrics fm(font());
    std::vector<int> widths;
    for (const char* sample : {"Description", "VersionXX", "LocationXXXXXXXX", "GUID"})
        widths.push_back(fm.horizontalAdvance(QString::fromLatin1(sample)) + 16);
    SetReportColumnWidths(m_list->header(), widths);

    auto* add = Button(QStringLiteral("&Add"), IDC_ADD, this);
    auto* del = Button(QStringLiteral("&Delete"), IDC_DELETE, this);
    m_properties = Button(QStringLiteral("&Properties"), IDC_PROPERTIES, this);
    auto* addAll = Button(QStringLiteral("Add A&ll"), IDC_ADD_ALL, this);
    auto* close = Button(QStringLiteral("&Close"), IDC_CLOSE, this);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, del, m_properties, addAll, close})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(720, 320);

    connect(add, &QPushButton::clicked, this, [this] {
        // Starts where the user last took a plug-in from, else in the shipped "Plugins" folder.
        CMyFileDialog dialog(this, QStringLiteral("Add Plugin"), CPluginRegistry::ShippedPluginFolder(),
                             QStringLiteral("Plug-ins (*.so);;All Files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("so"));
        dialog.LoadLastFolder(QStringLiteral("Plugins"));
        if (dialog.DoModalRemember() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            AddPlugin(dialog.selectedFiles().first());
    });
    connect(del, &QPushButton::clicked, this, &CPluginsDlg::DeleteSelected);
    connect(m_properties, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* row = SelectedRow(); row && IsLoadable(row))
            CPluginRegistry::ShowPluginProperties(row->text(2), this);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (IsLoadable(row))
            CPluginRegistry::ShowPluginProperties(row->text(2), this);
    });
    connect(addAll, &QPushButton::clicked, this, &CPluginsDlg::AddAll);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CPluginsDlg::UpdatePropertiesButton);
    m_list->installEventFilter(this);
    LoadListColumnProfile(QStringLiteral("Plugins"), m_list->header(), 4);
    Fill();
}

CPluginsDlg::~CPluginsDlg() { SaveListColumnProfile(QStringLiteral("Plugins"), m_list->header(), 4); }

void CPluginsDlg::AppendRow(const QString& description, int kind, const QString& path,
                            const QUuid& guid, int version, bool enabled)
{
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, description);
    row->setIcon(0, guid.isNull() ? QIcon() : KindIcon(kind));
    row->setToolTip(0, guid.isNull() ? QStringLiteral("Disabled: not loaded until it is enabled")
                                     : KindIconText(kind));
    // A library never identified (disabled, so never loaded) has no version or GUID to show.
    row->setText(1, guid.isNull() ? QString() : VersionText(version));
    row->setText(2, path);
    row->setText(3, guid.isNull() ? QString() : GuidText(guid));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
}

void CPluginsDlg::Fill()
{
    m_list->clear();
    for (const auto& e : CPluginRegistry::Instance().Entries()) {
        // An enabled row shows what the library says of itself now; a disabled library is not
        // loaded, so its row shows what is known of it.
        if (!e.enabled) {
            if (e.identified && e.kind == TQ_PLUGIN_NONE)
                continue;
            AppendRow(e.description, e.kind, e.path, e.guid, e.version, false);
            continue;
        }
        const PluginIdentity id = CPluginRegistry::IdentifyPlugin(e.path);
        if (id.kind == TQ_PLUGIN_NONE)
            continue;
        AppendRow(id.description, id.kind, e.path, id.guid, id.version, true);
    }
    // The sample width fits the heading, not the plug-ins' names: widen the column to show them
    // whole, never narrower than the user made it.
    const int chosen = m_list->columnWidth(0);
    m_list->resizeColumnToContents(0);
    if (m_list->columnWidth(0) < chosen)
        m_list->setColumnWidth(0, chosen);
    UpdatePropertiesButton();
}

bool CPluginsDlg::IsLoadable(const QTreeWidgetItem* row) const
{
    for (const auto& e : CPluginRegistry::Instance().Entries())
        if (e.path.compare(row->text(2), Qt::CaseInsensitive) == 0)
            return e.enabled != 0;
    return false;
}

void CPluginsDlg::UpdatePropertiesButton()
{
    // Asking for the properties loads the library: only an enabled one is asked.
    QTreeWidgetItem* row = SelectedRow();
    m_properties->setEnabled(row && IsLoadable(row) && CPluginRegistry::HasPluginProperties(row->text(2)));
}

bool CPluginsDlg::AddPlugin(const QString& chosen)
{
    CPluginRegistry& registry = CPluginRegistry::Instance();
    QString path = QFileInfo(chosen).absoluteFilePath();
    // Libraries are loaded only from the plug-in folders: one from elsewhere is copied into the
    // user's folder first, under a name of its own until it is known what it is, so that nothing
    // registered there is written over before the user has answered.
    QString staged;
    if (!CPluginRegistry::IsAllowedPluginPath(path)) {
        const QString folder = CPluginRegistry::UserPluginFolder();
        QDir().mkpath(folder);
        staged = folder + QStringLiteral("/.adding-") + QFileInfo(path).fileName();
        QFile::remove(staged);
        if (!QFile::copy(path, staged)) {
            ShowInfoMessage(this, QStringLiteral("The plugin could not be copied to %1.").arg(folder));
            return false;
        }
        path = staged;
    }
    struct StagedCopy {
        QString path;
        ~StagedCopy() { if (!path.isEmpty()) QFile::remove(path); }
    } stagedCopy{staged};
    const PluginIdentity id = CPluginRegistry::IdentifyPlugin(path);
    if (id.kind == TQ_PLUGIN_NONE) {
        ShowInfoMessage(this, QString::fromLatin1(kNotAPlugin));
        return false;
    }
    auto dropRows = [this](const QUuid& guid, const QString& rowPath) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = m_list->topLevelItem(i);
            if ((!guid.isNull() && QUuid::fromString(row->text(3)) == guid)
                || (!rowPath.isEmpty() && row->text(2).compare(rowPath, Qt::CaseInsensitive) == 0))
                delete m_list->takeTopLevelItem(i--);
        }
    };
    bool asked = false;
    if (!staged.isEmpty()) {
        QString target = CPluginRegistry::UserPluginFolder() + QLatin1Char('/') + QFileInfo(chosen).fileName();
        if (registry.IsPathRegistered(target)) {
            // A library of that name is registered: it is replaced only when the user says so.
            if (!AskYesNo(this, QString::fromLatin1(kReplaceQuestion)))
                return false;
            asked = true;
            registry.RemovePluginAtPath(target);   // stopped and unloaded before its file goes
            dropRows({}, target);
        }
        // A new file takes the name (removed first, not written into: a library still mapped by
        // an open window keeps its old contents).
        QFile::remove(target);
        if (!QFile::rename(staged, target)) {
            ShowInfoMessage(this, QStringLiteral("The plugin could not be copied to %1.").arg(target));
            return false;
        }
        stagedCopy.path.clear();
        path = target;
    }
    if (!registry.AddPluginIfNew(path, id.guid, 1)) {
        if (registry.IsPathRegistered(path))
            return false;
        if (!asked && !AskYesNo(this, QString::fromLatin1(kReplaceQuestion))) {
            if (!staged.isEmpty())
                QFile::remove(path);   // the copy made for it is not kept
            return false;
        }
        registry.RemovePlugin(id.guid);
        dropRows(id.guid, {});
        registry.AddPluginIfNew(path, id.guid, 1);
    }
    AppendRow(id.description, id.kind, path, id.guid, id.version, true);
    registry.SaveCache();
    m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    UpdatePropertiesButton();
    return true;
}

// Focus alone makes a row current without selecting it: the buttons act on a selected row only.
QTreeWidgetItem* CPluginsDlg::SelectedRow() const
{
    const QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

void CPluginsDlg::DeleteSelected()
{
    QTreeWidgetItem* row = SelectedRow();
    if (!row)
        return;
    const QString path = row->text(2);
    delete row;
    // Found by its file: a disabled row may show a GUID another row has.
    CPluginRegistry::Instance().RemovePluginAtPath(path);
    UpdatePropertiesButton();
}

void CPluginsDlg::AddAll()
{
    CWaitCursor wait;
    CPluginRegistry::Instance().ScanPluginFolder();
    Fill();
}

bool CPluginsDlg::ApplyChecks()
{
    if (m_applied)
        return true;
    CPluginRegistry& registry = CPluginRegistry::Instance();
    QList<QTreeWidgetItem*> ticked;
    QList<QUuid> disabled;
    // The unticks first, then the ticks: two copies of one plug-in are swapped by disabling the
    // one before enabling the other, whatever the order of their rows. Each row is found by its
    // file (a disabled row may show a GUID another row has); ticking a row never identified is
    // the consent to load it.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) {
            ticked.append(row);
            continue;
        }
        registry.SetEnabledByPath(row->text(2), false);
        if (const QUuid guid = QUuid::fromString(row->text(3)); !guid.isNull() && !disabled.contains(guid))
            disabled.append(guid);
    }
    QStringList refused;
    for (QTreeWidgetItem* row : ticked) {
        QString enabledCopy;
        if (registry.SetEnabledByPath(row->text(2), true, &enabledCopy))
            continue;
        // The row shows what the table now holds, and the user hears why.
        row->setCheckState(0, Qt::Unchecked);
        refused << (enabledCopy.isEmpty()
                        ? QStringLiteral("%1 was not enabled: it is not a valid plugin.").arg(row->text(2))
                        : QStringLiteral("%1 was not enabled: another copy of that plugin is enabled, %2. "
                                         "Untick that one to use this one.").arg(row->text(2), enabledCopy));
    }
    // Told once every flag is set, documents look their plug-ins up in the table as it now is: a
    // plug-in swapped for its copy is still there.
    for (const QUuid& guid : disabled)
        registry.NotifyPluginChange(guid);
    registry.SaveCache();
    if (!refused.isEmpty()) {
        // The dialog stays open on the rows as they now are.
        ShowInfoMessage(this, refused.join(QStringLiteral("\n\n")));
        return false;
    }
    m_applied = true;
    return true;
}

void CPluginsDlg::closeEvent(QCloseEvent* event)
{
    if (!ApplyChecks()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Enter on the list only brings the Properties button up to date. Passed on, the dialog would
// take it for its first button, Add, and open a file dialog the user did not ask for.
bool CPluginsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            UpdatePropertiesButton();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The Close button ends the dialog like the window's close: the ticks are applied.
void CPluginsDlg::reject()
{
    if (ApplyChecks())
        QDialog::reject();
}

CWorkspacePluginsDlg::CWorkspacePluginsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Workspace Plugins"));
    setObjectName(QStringLiteral("271"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1027"));
    for (const auto& e : CPluginRegistry::Instance().Entries()) {
        if (e.kind != TQ_PLUGIN_DISPLAY || !e.enabled)
            continue;
        auto* item = new QListWidgetItem(e.description, m_list);
        item->setData(Qt::UserRole, e.path);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &CWorkspacePluginsDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CWorkspacePluginsDlg::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(box);
}

void CWorkspacePluginsDlg::accept()
{
    // Focus makes a row current without selecting it: only a selected row is a choice.
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;   // OK without a choice does nothing
    QListWidgetItem* item = selected.first();
    m_chosen = item->data(Qt::UserRole).toString();
    QDialog::accept();
}

void RunPluginsManager(QWidget* parent)
{
    CPluginsDlg dlg(parent);
    dlg.exec();
}

QString ChooseWorkspacePlugin(QWidget* parent)
{
    CWorkspacePluginsDlg dlg(parent);
    return dlg.exec() == QDialog::Accepted ? dlg.ChosenPath() : QString();
}
