#pragma once
// The Kestrun document: the explorer window of the publish/subscribe store. It holds what the
// folder tree and the file list share: the current folder and its kind, the flags of that
// folder and the publish mode, and it is saved as a "[DasKestrun]" block.

#include "framework/base_doc.h"
#include "util/text_record.h"

#include <QString>

class CExplorerDoc : public CBaseDoc {
    Q_OBJECT
public:
    enum Kind { kKindNone = 0, kKindStore = 1, kKindWebLinks = 2, kKindLocal = 3 };
    enum Hint : qint64 {
        kHintFolderChanged = 1, kHintFillPlacement = 2, kHintApplyPlacement = 4, kHintShowTitle = 8,
        kHintHideTitle = 16, kHintFolderCreated = 32
    };
    static constexpr int kCommandPublishMode = 33342;
    static constexpr int kCommandCreateFolder = 33362;

    CExplorerDoc();

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    void OnCloseDocument() override;
    void Serialize(QIODevice& file, bool storing) override;

    void SetCurrentFolder(int kind, const QString& folder);
    QString CurrentFolder() const { return m_currentFolder; }
    // The web-link folder the user picked (its identity; 0 when the folder is known only by the
    // path of names stored in a workspace).
    void SetWebLinkFolderId(quint64 id) { m_webLinkFolderId = id; }
    quint64 WebLinkFolderId() const { return m_webLinkFolderId; }
    int ExplorerKind() const { return m_kind; }
    QString GetRestoreFolder() const { return m_restoreFolder; }
    int RestoreKind() const { return m_restoreKind; }
    void ClearRestore() { m_restoreKind = kKindNone; m_restoreFolder.clear(); }
    int FolderFlags() const { return m_folderFlags; }
    void SetFolderFlags(int flags) { m_folderFlags = flags; }

    bool PublishMode() const { return m_publishMode; }
    void SetPublishMode(bool on) { m_publishMode = on; }
    // The user's toggle, from either view's menu: the mode is stored with the window.
    void TogglePublishMode()
    {
        m_publishMode = !m_publishMode;
        SetModifiedFlag();
    }

    bool CanCreateFolder() const;
    // Asks for the name and starts making the folder on the server; the tree is told when it is
    // made, a failure is told to the user. False when nothing was started.
    bool CreateFolder(QWidget* parent);

    // The rectangle and placement read from the file, applied once by the frame.
    bool TakePendingPlacement(WinRect* rect, std::string* placement);

private:
    void Write(QIODevice& file);
    void Read(QIODevice& file);

    QString m_currentFolder;
    quint64 m_webLinkFolderId = 0;
    int m_kind = kKindNone;
    bool m_publishMode = false;
    QString m_restoreFolder;
    int m_restoreKind = kKindNone;
    int m_folderFlags = 0;
    WinRect m_rect{};
    std::string m_placement;
    bool m_placementPending = false;
};

// The folder-created hint's payload.
class CExplorerFolderHint : public QObject {
    Q_OBJECT
public:
    explicit CExplorerFolderHint(const QString& name) : name(name) {}
    QString name;
};

// The document of the open explorer window (the first one), or null.
CExplorerDoc* FindExplorerDoc();
