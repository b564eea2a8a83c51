#pragma once
// CLinkDoc: a link tile, a small button-like window that opens another workspace — a named
// workspace file, or the first, previous, next or last workspace of the table of contents of
// the open workspace's folder. Its settings travel as a "[Link]" section of a workspace; closing
// a tile makes its settings the defaults of its kind.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/base_doc.h"
#include "util/log_font.h"
#include "util/text_record.h"

class CIndexToc;

// The layout hint by which link, link-space and web documents ask their view for the frame's
// position (1) and hand it one to apply (2).
class CFrameLayoutHint : public QObject {
    Q_OBJECT
public:
    WinRect rect;            // MDI-area coordinates
    bool sizeOnly = false;   // keep the position, take width and height
    std::string placement;
    // GetLayout: the window is neither minimised nor maximised, so rect is the size the user
    // gave it (only such a size is remembered for the next new window).
    bool normalState = true;
};

namespace LinkHint {
inline constexpr qint64 GetLayout = 1;
inline constexpr qint64 SetLayout = 2;
inline constexpr qint64 ShowCaption = 4;
inline constexpr qint64 HideCaption = 8;
} // namespace LinkHint

// Opens a link-family section: the version, then the window's rectangle and placement as the
// views report them.
void WriteLinkHead(CBaseDoc& doc, QIODevice& file, const char* section);
// A link-family file opens with its header line; false (after telling the user) when it does not.
bool ReadLinkHeader(QIODevice& file, const char* header);
// The keys every link-family file shares: the version, the title (also the window's), the
// placement and the window rectangle. False for any other key.
bool ReadLinkSharedKey(CBaseDoc& doc, const std::string& key, const std::string& line,
                       QString& title, CFrameLayoutHint& layout);

// After a link or link-space section is read: the caption hint, then the layout read, applied at
// once when the window exists, else kept in `pending` until its view first shows.
void ApplyLinkLayoutAfterRead(CBaseDoc& doc, std::unique_ptr<CFrameLayoutHint> layout,
                              std::unique_ptr<CFrameLayoutHint>& pending);
// Applies a kept layout; restoring it is no change of the user's.
void ReplayLinkLayout(CBaseDoc& doc, std::unique_ptr<CFrameLayoutHint>& pending);

class CLinkDoc : public CBaseDoc {
    Q_OBJECT
public:
    enum Kind { Normal = 0, GotoFirst = 1, GotoPrev = 2, GotoNext = 3, GotoLast = 4 };
    static constexpr int kNoImage = 14;
    static constexpr uint32_t kDefaultColor = 0xFF0000;

    CLinkDoc();

    static const char* KindName(int kind);        // "LinkNormal" ... ("LinkNormal" for others)
    static int KindFromName(std::string_view name);   // exact; 0 when unknown
    static QString KindCaption(int kind);          // "Link Properties (Normal)" ...

    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(QIODevice& file, bool storing) override;

    int m_kind = Normal;
    QString m_linkTitle = QStringLiteral("Link!");
    QString m_text = QStringLiteral("Shift+Ctrl+DblClk Me!");
    QString m_location;
    LogFont m_font;
    uint32_t m_color = kDefaultColor;
    bool m_authorMode = true;
    int m_image = kNoImage;

    // Whether a navigation tile has nowhere to go from the named workspace (drawn grey, a click
    // does nothing).
    bool IsDisabledAt(const CIndexToc& toc, const QString& name) const;
    // The folder and file a click opens from the open workspace (path and display name); false
    // when a navigation tile has nowhere to go.
    bool TargetFrom(const CIndexToc& toc, const QString& current, const QString& name, QString* folder,
                    QString* file) const;
    // Opens the target; false when there is none.
    bool FollowLink();

    void ReplayPendingLayout();

private:
    void WriteLink(QIODevice& file);
    void ReadLink(QIODevice& file);
    std::unique_ptr<CFrameLayoutHint> m_pendingLayout;
};
