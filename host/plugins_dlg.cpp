#include "host/plugins_dlg.h"

#include "host/plugin_install.h"
#include "host/plugin_registry.h"

#include "app/util/profile_widgets.h"
#include "app/util/message_boxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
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
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Desc"), QStringLiteral("Version"),
                             QStringLiteral("Location"), QStringLiteral("GUID")});
    m_list->header()->setSectionsMovable(true);
    const QFontMetrics fm(font());
    const char* samples[] = {"Description", "VersionXX", "LocationXXXXXXXX", "GUID"};
    for (int i = 0; i < 4; ++i)
        m_list->setColumnWidth(i, fm.horizontalAdvance(QString::fromLatin1(samples[i])) + 16);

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
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Add Plugin"),
            CPluginRegistry::ShippedPluginFolder(), QStringLiteral("Plug-ins (*.so);;All Files (*)"));
        if (!path.isEmpty())
            AddPlugin(path);
    });
    connect(del, &QPushButton::clicked, this, &CPluginsDlg::DeleteSelected);
    connect(m_properties, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* row = m_list->currentItem())
            CPluginRegistry::ShowPluginProperties(row->text(2), this);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        CPluginRegistry::ShowPluginProperties(row->text(2), this);
    });
    connect(addAll, &QPushButton::clicked, this, &CPluginsDlg::AddAll);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CPluginsDlg::UpdatePropertiesButton);
    LoadListColumnProfile(QStringLiteral("Plugins"), m_list->header(), 4);
    Fill();
}

CPluginsDlg::~CPluginsDlg() { SaveListColumnProfile(QStringLiteral("Plugins"), m_list->header(), 4); }

void CPluginsDlg::AppendRow(const QString& description, int kind, const QString& path,
                            const QUuid& guid, int version, bool enabled)
{
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, description);
    row->setToolTip(0, KindIconText(kind));
    row->setText(1, VersionText(version));
    row->setText(2, path);
    row->setText(3, GuidText(guid));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
}

void CPluginsDlg::Fill()
{
    m_list->clear();
    for (const auto& e : CPluginRegistry::Instance().Entries()) {
        // Each row shows what the library says of itself now.
        const PluginIdentity id = CPluginRegistry::IdentifyPlugin(e.path);
        if (id.kind == TQ_PLUGIN_NONE)
            continue;
        AppendRow(id.description, id.kind, e.path, id.guid, id.version, e.enabled != 0);
    }
    // The sample width fits the heading, not the plug-ins' names: widen the column to show them
    // whole, never narrower than the user made it.
    const int chosen = m_list->columnWidth(0);
    m_list->resizeColumnToContents(0);
    if (m_list->columnWidth(0) < chosen)
        m_list->setColumnWidth(0, chosen);
    UpdatePropertiesButton();
}

void CPluginsDlg::UpdatePropertiesButton()
{
    QTreeWidgetItem* row = m_list->currentItem();
    m_properties->setEnabled(row && CPluginRegistry::HasPluginProperties(row->text(2)));
}

bool CPluginsDlg::AddPlugin(const QString& chosen)
{
    CPluginRegistry& registry = CPluginRegistry::Instance();
    QString path = QFileInfo(chosen).absoluteFilePath();
    // Libraries are loaded only from the plug-in folders: one from elsewhere is copied into the
    // user's folder first.
    if (!CPluginRegistry::IsAllowedPluginPath(path)) {
        QDir().mkpath(CPluginRegistry::UserPluginFolder());
        const QString copy = CPluginRegistry::UserPluginFolder() + QLatin1Char('/') + QFileInfo(path).fileName();
        if (QFileInfo(copy).canonicalFilePath() != QFileInfo(path).canonicalFilePath()) {
            QFile::remove(copy);
            if (!QFile::copy(path, copy)) {
                ShowInfoMessage(this, QStringLiteral("The plugin could not be copied to %1.").arg(copy));
                return false;
            }
        }
        path = copy;
    }
    const PluginIdentity id = CPluginRegistry::IdentifyPlugin(path);
    if (id.kind == TQ_PLUGIN_NONE) {
        ShowInfoMessage(this, QString::fromLatin1(kNotAPlugin));
        return false;
    }
    if (!registry.AddPluginIfNew(path, id.guid, 1)) {
        if (registry.IsPathRegistered(path))
            return false;
        if (!AskYesNo(this, QString::fromLatin1(kReplaceQuestion)))
            return false;
        registry.RemovePlugin(id.guid);
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            if (QUuid::fromString(m_list->topLevelItem(i)->text(3)) == id.guid)
                delete m_list->takeTopLevelItem(i--);
        registry.AddPluginIfNew(path, id.guid, 1);
    }
    AppendRow(id.description, id.kind, path, id.guid, id.version, true);
    registry.SaveCache();
    m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    UpdatePropertiesButton();
    return true;
}

void CPluginsDlg::DeleteSelected()
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row)
        return;
    const QUuid guid = QUuid::fromString(row->text(3));
    delete row;
    CPluginRegistry::Instance().RemovePlugin(guid);
    UpdatePropertiesButton();
}

void CPluginsDlg::AddAll()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CPluginRegistry::Instance().ScanPluginFolder();
    Fill();
    QApplication::restoreOverrideCursor();
}

void CPluginsDlg::ApplyChecks()
{
    if (m_applied)
        return;
    m_applied = true;
    CPluginRegistry& registry = CPluginRegistry::Instance();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        const bool checked = row->checkState(0) == Qt::Checked;
        const QUuid guid = QUuid::fromString(row->text(3));
        registry.SetEnabled(guid, checked);
        if (!checked)
            registry.NotifyPluginChange(guid);
    }
    registry.SaveCache();
}

void CPluginsDlg::closeEvent(QCloseEvent* event)
{
    ApplyChecks();
    QDialog::closeEvent(event);
}

// The Close button ends the dialog like the window's close: the ticks are applied.
void CPluginsDlg::reject()
{
    ApplyChecks();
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
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;   // OK without a choice does nothing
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
