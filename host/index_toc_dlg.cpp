#include "host/index_toc_dlg.h"
#include "util/list_helpers.h"
#include "framework/drop_answer.h"

#include "framework/clipboard_formats.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "host/directory_picker_dlg.h"
#include "host/editable_list_ctrl.h"
#include "host/pubsub_names.h"
#include "host/store_task.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("DlgIndexTOC");
} // namespace

CIndexTocDlg::CIndexTocDlg(QWidget* parent) : QDialog(parent), m_list(new CEditableListCtrl(QStringLiteral("Some Text"), this))
{
    setWindowTitle(QStringLiteral("Index TOC"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Drag workspaces from Kestrun or Explorer and drop them on this listbox."), this));
    m_list->setObjectName(QStringLiteral("1475"));
    m_list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Desc")});
    m_list->AddReadOnlyColumn(0);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    m_list->viewport()->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    auto button = [&](const QString& text, int id, void (CIndexTocDlg::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("Move Up"), 1376, &CIndexTocDlg::MoveUp);
    button(QStringLiteral("Move Down"), 1377, &CIndexTocDlg::MoveDown);
    button(QStringLiteral("&Delete"), 1026, &CIndexTocDlg::DeleteSelected);
    button(QStringLiteral("&Clear"), 1170, &CIndexTocDlg::ClearAll);
    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    save->setObjectName(QStringLiteral("1258"));
    save->setAutoDefault(false);
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    buttons->addWidget(save);
    button(QStringLiteral("&Use Current"), 1477, &CIndexTocDlg::UseCurrent);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("2"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    buttons->addWidget(close);
    buttons->addStretch();
    // The explorer's picture, where the workspaces are dragged from.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("IndexTocPicture"));
    picture->setFixedSize(40, 40);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(DocKindIcon(DocKind::Explorer).pixmap(32, 32));
    buttons->addWidget(picture, 0, Qt::AlignHCenter);
    row->addLayout(buttons);
    layout->addLayout(row);
    resize(520, 320);
    // The file names take half the list, the descriptions the rest as the list opens.
    layout->setGeometry(rect());   // places the list now, before the window first shows
    const int half = m_list->contentsRect().width() / 2;
    SetReportColumnWidths(m_list->header(), {half, m_list->contentsRect().width() - half});
    LoadListColumnProfile(kSection, m_list->header(), 2);
    ListItems();
}

CIndexTocDlg::~CIndexTocDlg() { SaveListColumnProfile(kSection, m_list->header(), 2); }

void CIndexTocDlg::ListItems()
{
    m_list->clear();
    for (const CIndexTocItem& item : m_toc.Items())
        new QTreeWidgetItem(m_list, {item.file, item.description});
}

// The rows are the truth for order and descriptions: the table is rebuilt from them.
void CIndexTocDlg::SyncFromList()
{
    const QString folder = m_toc.Folder();
    m_toc.Reset();
    m_toc.SetFolder(folder);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_toc.Append(m_list->topLevelItem(i)->text(0), m_list->topLevelItem(i)->text(1));
}

void CIndexTocDlg::ShowToc(const QString& path)
{
    m_toc.Reset();
    m_toc.ReadFile(path);
    ListItems();
}

void CIndexTocDlg::AddDroppedFile(const QString& name)
{
    SyncFromList();
    for (const CIndexTocItem& item : m_toc.Items())
        if (SameIndexTocName(item.file, name))
            return;
    m_toc.Append(name, {});
    new QTreeWidgetItem(m_list, {name, QString()});
}

void CIndexTocDlg::MoveUp()
{
    // The row the user selected; the focus frame alone chooses nothing.
    const int i = GetFocusedSelectedItem(m_list);
    QTreeWidgetItem* item = m_list->topLevelItem(i);
    if (i <= 0 || !item)
        return;
    m_list->takeTopLevelItem(i);
    m_list->insertTopLevelItem(i - 1, item);
    m_list->setCurrentItem(item);
    SyncFromList();
}

void CIndexTocDlg::MoveDown()
{
    const int i = GetFocusedSelectedItem(m_list);
    QTreeWidgetItem* item = m_list->topLevelItem(i);
    if (i < 0 || !item || i + 1 >= m_list->topLevelItemCount())
        return;
    m_list->takeTopLevelItem(i);
    m_list->insertTopLevelItem(i + 1, item);
    m_list->setCurrentItem(item);
    SyncFromList();
}

void CIndexTocDlg::DeleteSelected()
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(GetFocusedSelectedItem(m_list)))
        delete item;
    SyncFromList();
}

void CIndexTocDlg::ClearAll()
{
    m_list->clear();
    m_toc.Reset();
}

void CIndexTocDlg::UseCurrent()
{
    // The current table is that of the open workspace's folder: a workspace never saved has
    // none, and a silent empty list would look like a failure of the button. A Save here clears
    // the program's table so that it is read again when next used, and this is such a use (as
    // is the first use after a workspace handed to the program on its command line).
    // The folder's table is asked for at every press: Load reads it again only when the file was
    // made, changed or removed since (one made after the last press is then taken).
    CIndexToc& current = AppIndexToc();
    if (!CurrentWorkspacePath().isEmpty())
        current.Load(CurrentWorkspacePath());
    if (current.Folder().isEmpty()) {
        ShowInfoMessage(this, QStringLiteral("The current workspace has not been saved yet, so it has no folder and "
                                             "no table of contents. Save or open a workspace, then try again."));
        return;
    }
    ClearAll();
    m_toc = current;
    ListItems();
    if (m_toc.Items().empty())
        ShowInfoMessage(this, QStringLiteral("The folder of the current workspace has no table of contents (%1).")
                                  .arg(QStringLiteral("Index.TOC")));
}

bool CIndexTocDlg::Save(const QString& chosenFolder, bool askFolder)
{
    QString folder = chosenFolder;
    if (askFolder) {
        CDirectoryPickerDlg picker(this, GetProfileString(kSection, QStringLiteral("Dir"), QString()));
        if (picker.exec() != QDialog::Accepted)
            return false;
        folder = picker.ChosenPath();
    }
    SyncFromList();
    WriteProfileString(kSection, QStringLiteral("Dir"), folder);
    bool ok = true;
    if (!folder.isEmpty() && !folder.startsWith(QLatin1String(kKestrunPathPrefix), Qt::CaseInsensitive)) {
        ok = m_toc.WriteFile(QDir(folder).filePath(QStringLiteral("Index.TOC")));
        if (!ok)
            ShowMessageBox(this, QStringLiteral("The table of contents could not be written into \"%1\".").arg(folder),
                           QMessageBox::Warning, QMessageBox::Ok);
    } else if (!folder.isEmpty()) {
        QTemporaryDir temp;
        const QString local = temp.filePath(QStringLiteral("Index.TOC"));
        const QString remoteFolder = folder.mid(int(qstrlen(kKestrunPathPrefix)));
        const QString name = MakeRemoteFileName(DataServiceAccountName(), QStringLiteral("Index.TOC"));
        StoreResult r = StoreResult::Failure(QStringLiteral("A temporary file could not be made."));
        if (temp.isValid() && m_toc.WriteFile(local))
            r = RunStoreTask(this, QStringLiteral("Publishing Files..."), [remoteFolder, local, name](CancelFlag cancel) {
                return RemotePutFile(remoteFolder, local, name, cancel);
            });
        ShowStoreError(this, r);
        ok = r.ok;
    }
    AppIndexToc().ClearFolder();
    return ok;
}

QStringList CIndexTocDlg::DroppedNames(const QMimeData* data)
{
    QStringList names;
    if (!data)
        return names;
    for (const char* format : {kClipboardSqExplorer, kClipboardSqLocalExplorer}) {
        if (!data->hasFormat(QString::fromLatin1(format)))
            continue;
        const bool store = format == kClipboardSqExplorer;
        for (const QString& raw : QString::fromUtf8(data->data(QString::fromLatin1(format))).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty())
                break;
            const QString file = line.mid(std::max(line.lastIndexOf(QLatin1Char('/')), line.lastIndexOf(QLatin1Char('\\'))) + 1);
            names << (store ? GetRemoteDisplayName(file) : file);
        }
        return names;
    }
    // A shell file list: files and folders of this machine, never a web address.
    for (const QString& path : DroppedLocalFiles(data)) {
        QString file = path;
        while (file.endsWith(QLatin1Char('/')))
            file.chop(1);
        names << file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return names;
}

bool CIndexTocDlg::AcceptsDrop(const QMimeData* data) const
{
    return data && (data->hasFormat(QString::fromLatin1(kClipboardSqExplorer))
                    || data->hasFormat(QString::fromLatin1(kClipboardSqLocalExplorer))
                    || !DroppedLocalFiles(data).isEmpty());
}

bool CIndexTocDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        AnswerDropAsCopy(drag, AcceptsDrop(drag->mimeData()));
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!AnswerDropAsCopy(drop, AcceptsDrop(drop->mimeData())))
            return true;
        // Only bare names join the table, whatever the drop carried; a name the table's file
        // cannot hold is told, not listed to come back cut at its comma.
        QStringList refused;
        for (const QString& name : DroppedNames(drop->mimeData())) {
            if (!IsBareRemoteName(name))
                continue;
            if (IsIndexTocFileName(name))
                AddDroppedFile(name);
            else
                refused << name;
        }
        if (!refused.isEmpty())
            ShowInfoMessage(this, QStringLiteral("A table of contents cannot list a file whose name holds a comma: %1")
                                      .arg(refused.join(QStringLiteral(", "))));
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}
