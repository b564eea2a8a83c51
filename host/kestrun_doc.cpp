#include "host/kestrun_doc.h"

#include "framework/doc_template.h"
#include "framework/base_frame.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "framework/workspace_file.h"
#include "host/control_panel_permissions.h"
#include "host/publish_dialogs.h"
#include "host/remote_store.h"
#include "host/store_task.h"

#include <QFile>
#include <QPointer>

namespace {
const QString kTitle = QStringLiteral("Kestrun");
constexpr const char* kOpening = "[DasKestrun]";
} // namespace

CExplorerDoc::CExplorerDoc() = default;

bool CExplorerDoc::OnNewDocument()
{
    CBaseDoc::OnNewDocument();
    SetTitle(kTitle);
    return true;
}

bool CExplorerDoc::OnOpenDocument(const QString& path)
{
    const bool ok = CBaseDoc::OnOpenDocument(path);
    SetModifiedFlag(false);
    SetTitle(kTitle);
    return ok;
}

void CExplorerDoc::OnCloseDocument()
{
    if (IsClosing())
        return;
    if (!Frames().isEmpty() && Frames().first())
        WriteProfileRect(QStringLiteral("DasKestrun"), QStringLiteral("WndRect"),
                         StoredWindowRect(Frames().first()));
    CBaseDoc::OnCloseDocument();
}

void CExplorerDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing)
        Write(file);
    else
        Read(file);
}

void CExplorerDoc::Write(QIODevice& file)
{
    // Publishing writes the workspace without the explorer that publishes it.
    if (m_publishMode)
        return;
    WriteRecordLine(file, "%s\n", kOpening);
    WriteFileVersionLine(file, "1.00");
    if (!Frames().isEmpty() && Frames().first()) {
        m_rect = StoredWindowRect(Frames().first());
        m_placement = GetPlacementText(Frames().first());
    }
    WriteRectLine(file, "WndRect", m_rect);
    WriteRecordLine(file, "WndPlacement=%s\n", m_placement);
    WriteRecordLine(file, "CWD=%s\n", m_currentFolder.toStdString());
    WriteRecordLine(file, "ExpType=%d\n", m_kind);
    CBaseDoc::Serialize(file, true);
    WriteRecordLine(file, "%s\n", "[/DasKestrun]");
}

void CExplorerDoc::Read(QIODevice& file)
{
    std::string line;
    if (!TryReadRecordLine(file, line) || line != kOpening) {
        ShowInfoMessage(nullptr, QStringLiteral("Not a supported file"));
        return;
    }
    ResetContent();
    SetLoadingWorkspaceItem(QStringLiteral("Loading Kestrun"));
    WinRect rect{};
    ReadSectionLines(file, "DasKestrun", [&](const std::string& l) {
        const size_t eq = l.find('=');
        std::string key = l.substr(0, eq);
        for (char& c : key)
            c = char(toupper(static_cast<unsigned char>(c)));
        const std::string value = eq == std::string::npos ? std::string() : l.substr(eq + 1);
        if (key == "FILEVERSION") {
        } else if (key == "WNDPLACEMENT") {
            m_placement = value;
        } else if (key == "WNDRECT") {
            rect = ParseRectLine(l);
        } else if (key == "CWD") {
            m_restoreFolder = QString::fromStdString(value);
        } else if (key == "EXPTYPE") {
            m_restoreKind = atoi(value.c_str());
        } else {
            ReadBaseKey(key, l, file);
        }
    });
    AfterLoad();
    if (!rect.isEmpty()) {
        m_rect = rect;
        m_placementPending = true;
    }
}

bool CExplorerDoc::TakePendingPlacement(WinRect* rect, std::string* placement)
{
    if (!m_placementPending)
        return false;
    m_placementPending = false;
    *rect = m_rect;
    *placement = m_placement;
    return true;
}

void CExplorerDoc::SetCurrentFolder(int kind, const QString& folder)
{
    m_kind = kind;
    m_currentFolder = folder;
    m_webLinkFolderId = 0;
}

bool CExplorerDoc::CanCreateFolder() const
{
    return ControlPanelPermissions().PermitCreateRoom
           || (!m_currentFolder.isEmpty() && m_kind == kKindStore && !(m_folderFlags & kFolderNoCreate));
}

bool CExplorerDoc::CreateFolder(QWidget* parent)
{
    if (!CanCreateFolder())
        return false;
    CCreateRoomDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString folder = m_currentFolder;
    const QString name = dialog.Name();
    // The views are told when the server has made the folder, if this explorer is still open.
    QPointer<QWidget> errorParent(parent);
    StartStoreTask(this, parent, {}, [folder, name](CancelFlag cancel) {
        return RemoteMakeFolder(folder, name, cancel);
    }, [this, name, errorParent](const StoreResult& r) {
        if (!r) {
            ShowStoreError(errorParent, r);
            return;
        }
        CExplorerFolderHint hint(name);
        UpdateAllViews(nullptr, kHintFolderCreated, &hint);
    });
    return true;
}

CExplorerDoc* FindExplorerDoc()
{
    CDocManager* manager = GetDocManager();
    if (!manager)
        return nullptr;
    for (CBaseDoc* doc : manager->Template(DocKind::Explorer)->Documents())
        if (auto* e = qobject_cast<CExplorerDoc*>(doc))
            return e;
    return nullptr;
}
