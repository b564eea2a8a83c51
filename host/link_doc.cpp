/*
 * Keeps a link tile's settings (kind, target location, caption text, title, font, colour, image,
 * author mode) and resolves where the link leads. New tiles take their settings from the profile
 * section named after their kind, and closing writes them back there. A workspace stores the tile
 * as a "[Link]" section of key=value lines, matched by key on reading. A frame layout read before
 * any frame exists is held in m_pendingLayout until ReplayPendingLayout applies it. Following a
 * link either splits the stored location or asks the index for the first, previous, next or last
 * entry, then opens that workspace file.
 */
#include "host/link_doc.h"

#include "framework/app_command_ids.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "framework/workspace_file.h"
#include "host/index_toc.h"
#include "host/pubsub_names.h"

namespace {
constexpr const char* kSection = "Link";
constexpr const char* kKindNames[] = {"LinkNormal", "LinkGotoFirst", "LinkGotoPrev", "LinkGotoNext", "LinkGotoLast"};
constexpr const char* kKindCaptions[] = {"Normal", "Goto First", "Goto Previous", "Goto Next", "Goto Last"};

bool IsPubSubName(const QString& path) { return path.startsWith(QLatin1String("KESTRUN:"), Qt::CaseInsensitive); }

// Returns the later of the last '/' or '\\', so mixed separators both work; -1 when neither
// occurs.
qsizetype LastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}
} // namespace

CLinkDoc::CLinkDoc()
{
    GetDefaultLogFont(m_font);
    // Links are drawn underlined by default; a font loaded from the profile or a file replaces
    // this whole font.
    m_font.lfUnderline = 1;
}

// Out-of-range kinds fall back to the first name, so writing never indexes past the table.
const char* CLinkDoc::KindName(int kind) { return kKindNames[kind >= 0 && kind <= 4 ? kind : 0]; }

// Matching is exact and case-sensitive; an unknown or empty name gives Normal.
int CLinkDoc::KindFromName(std::string_view name)
{
    for (int k = 0; k < 5; ++k)
        if (name == kKindNames[k])
            return k;
    return Normal;
}

QString CLinkDoc::KindCaption(int kind)
{
    if (kind < 0 || kind > 4)
        return QStringLiteral("Link Properties");
    return QStringLiteral("Link Properties (%1)").arg(QString::fromLatin1(kKindCaptions[kind]));
}

bool CLinkDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument())
        return false;
    // The kind comes from the hand-over and is clamped before it picks the profile section, so a
    // bad value reads the Normal section.
    m_kind = GetNewDocumentHandOver().linkMode;
    if (m_kind < 0 || m_kind > 4)
        m_kind = Normal;
    const QString section = QString::fromLatin1(KindName(m_kind));
    const WinRect rect = GetProfileRect(section, QStringLiteral("LinkRect"));
    // The saved rectangle cannot be applied yet, so it is kept as a pending layout for
    // ReplayPendingLayout.
    if (!rect.isEmpty()) {
        m_pendingLayout = std::make_unique<CFrameLayoutHint>();
        m_pendingLayout->rect = rect;
    }
    SetTitleHidden(true);
    UpdateAllViews(nullptr, LinkHint::HideCaption);
    m_color = uint32_t(GetProfileInt(section, QStringLiteral("LinkColor"), int(kDefaultColor)));
    LogFont font;
    if (LoadProfileFont(section, font))
        m_font = font;
    // The tile's title is its window's title, which a workspace stores and reads back as one: a
    // tile is never captioned one title and saved under another. With no title kept for its kind
    // it is "Link!".
    m_linkTitle = GetProfileString(section, QStringLiteral("LinkTitle"), QStringLiteral("Link!"));
    SetTitle(m_linkTitle);
    m_text = GetProfileString(section, QStringLiteral("LinkText"), QStringLiteral("Shift+Ctrl+DblClk Me!"));
    m_authorMode = GetProfileYesNo(section, QStringLiteral("AuthorMode"), 1) != 0;
    m_image = GetProfileInt(section, QStringLiteral("LinkImage"), kNoImage);
    // Loading defaults is not an edit, so the new tile starts unmodified.
    SetModifiedFlag(false);
    return true;
}

void CLinkDoc::OnCloseDocument()
{
    // Guards against saving settings twice when close is re-entered.
    if (IsClosing())
        return;
    const QString section = QString::fromLatin1(KindName(m_kind));
    CFrameLayoutHint layout;
    UpdateAllViews(nullptr, LinkHint::GetLayout, &layout);
    // The rectangle is saved only from a non-empty, normal-state frame, so a minimised or
    // maximised geometry does not become the next default.
    if (!layout.rect.isEmpty() && layout.normalState)
        WriteProfileRect(section, QStringLiteral("LinkRect"), layout.rect);
    WriteProfileInt(section, QStringLiteral("LinkColor"), int(m_color));
    SaveProfileFont(section, m_font);
    WriteProfileString(section, QStringLiteral("LinkTitle"), m_linkTitle);
    WriteProfileString(section, QStringLiteral("LinkText"), m_text);
    WriteProfileYesNo(section, QStringLiteral("AuthorMode"), m_authorMode ? 1 : 0);
    WriteProfileInt(section, QStringLiteral("LinkImage"), m_image);
    CBaseDoc::OnCloseDocument();
}

void CLinkDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing)
        WriteLink(file);
    else
        ReadLink(file);
}

void CLinkDoc::WriteLink(QIODevice& file)
{
    WriteLinkHead(*this, file, kSection);
    WriteRecordLine(file, "LinkImg=%d\n", m_image);
    WriteRecordLine(file, "LinkTitle=%s\n", m_linkTitle);
    WriteRecordLine(file, "LinkLocation=%s\n", m_location);
    WriteRecordLine(file, "LinkText=%s\n", m_text);
    WriteRecordLine(file, "LOT=%s\n", KindName(m_kind));
    WriteFontLine(file, "LinkFont", m_font);
    // Written signed, as stored files have it.
    WriteRecordLine(file, "LinkColor=%d\n", int32_t(m_color));
    WriteYesNoLine(file, "AuthorMode", m_authorMode);
    CBaseDoc::Serialize(file, true);
    WriteSectionClose(file, kSection);
}

void CLinkDoc::ReadLink(QIODevice& file)
{
    if (!ReadLinkHeader(file, "[Link]"))
        return;
    // Content and kind are reset first, so keys absent from the file leave defaults rather than
    // earlier values.
    ResetContent();
    m_kind = Normal;
    SetLoadingWorkspaceItem(QStringLiteral("Loading Link"));
    auto layout = std::make_unique<CFrameLayoutHint>();
    ReadSectionLines(file, kSection, [&](const std::string& l) {
        const std::string key = UpperKeyOfLine(l);
        const std::string value = TextAfterEquals(l);
        // Shared keys (version, title, placement, rectangle) are consumed here; the empty branch
        // just stops the chain.
        if (ReadLinkSharedKey(*this, key, l, m_linkTitle, *layout)) {
        } else if (key == "AUTHORMODE") {
            m_authorMode = RecordUpper(value) == "YES";
        } else if (key == "LINKLOCATION") {
            m_location = QString::fromStdString(value);
        } else if (key == "LINKIMG") {
            m_image = RecordAtoi(value);
            // An image index outside 0..kNoImage is treated as no image.
            if (m_image < 0 || m_image > kNoImage)
                m_image = kNoImage;
        } else if (key == "LINKTEXT") {
            m_text = QString::fromStdString(value);
        } else if (key == "LOT") {
            m_kind = KindFromName(value);
        } else if (key == "LINKFONT") {
            ParseFontValue(value, m_font);
        } else if (key == "LINKCOLOR") {
            m_color = uint32_t(RecordAtoi(value));
        } else {
            // Keys this document does not know go to the base document, which also gets the file.
            ReadBaseKey(key, l, file);
        }
    });
    AfterLoad();
    ApplyLinkLayoutAfterRead(*this, std::move(layout), m_pendingLayout);
}

void CLinkDoc::ReplayPendingLayout() { ReplayLinkLayout(*this, m_pendingLayout); }

// Asks the views for the frame's current layout, then opens the section with version, rectangle
// and placement lines that ReadLinkSharedKey reads back.
void WriteLinkHead(CBaseDoc& doc, QIODevice& file, const char* section)
{
    CFrameLayoutHint layout;
    doc.UpdateAllViews(nullptr, LinkHint::GetLayout, &layout);
    WriteSectionOpen(file, section);
    WriteFileVersionLine(file, "1.00");
    WriteRectLine(file, "WndRect", layout.rect);
    WriteRecordLine(file, "Placement=%s\n", layout.placement);
}

bool ReadLinkHeader(QIODevice& file, const char* header)
{
    std::string line;
    // If the read fails, line stays empty and so fails the comparison below.
    TryReadRecordLine(file, line);
    if (line != header) {
        ShowInfoMessage(nullptr, QStringLiteral("Not a supported file"));
        return false;
    }
    return true;
}

// Returns true when the key was one of the shared ones, telling the caller to skip its own keys;
// FILEVERSION is accepted and ignored.
bool ReadLinkSharedKey(CBaseDoc& doc, const std::string& key, const std::string& line,
                       QString& title, CFrameLayoutHint& layout)
{
    if (key == "FILEVERSION")
        return true;
    if (key == "LINKTITLE") {
        title = QString::fromStdString(TextAfterEquals(line));
        doc.SetTitle(title);
        if (!title.isEmpty())
            SetLoadingWorkspaceItem(QStringLiteral("Loading ") + title);
    } else if (key == "PLACEMENT") {
        layout.placement = TextAfterEquals(line);
    } else if (key == "WNDRECT") {
        layout.rect = ParseRectLine(line);
    } else {
        return false;
    }
    return true;
}

void ApplyLinkLayoutAfterRead(CBaseDoc& doc, std::unique_ptr<CFrameLayoutHint> layout,
                              std::unique_ptr<CFrameLayoutHint>& pending)
{
    doc.UpdateAllViews(nullptr, doc.IsTitleHidden() ? LinkHint::HideCaption : LinkHint::ShowCaption);
    // Any earlier pending layout is dropped so only this file's layout can be replayed.
    pending.reset();
    if (layout && !layout->rect.isEmpty()) {
        // With no frame yet the layout is stashed for ReplayLinkLayout; otherwise it is applied at
        // once.
        if (doc.Frames().isEmpty())
            pending = std::move(layout);
        else
            doc.UpdateAllViews(nullptr, LinkHint::SetLayout, layout.get());
    }
    doc.SetModifiedFlag(false);
}

void ReplayLinkLayout(CBaseDoc& doc, std::unique_ptr<CFrameLayoutHint>& pending)
{
    // Applying geometry is not an edit, so the modified flag is restored afterwards; moving out of
    // pending makes the replay happen once.
    const bool modified = doc.IsModified();
    if (auto layout = std::move(pending))
        doc.UpdateAllViews(nullptr, LinkHint::SetLayout, layout.get());
    doc.SetModifiedFlag(modified);
}

bool CLinkDoc::IsDisabledAt(const CIndexToc& toc, const QString& name) const
{
    switch (m_kind) {
    // First and Last are also disabled on an empty index; Prev and Next only depend on a neighbour
    // existing.
    case GotoFirst: return toc.IsFirst(name) || !toc.HasItems();
    case GotoPrev: return !toc.HasPrevious(name);
    case GotoNext: return !toc.HasNext(name);
    case GotoLast: return toc.IsLast(name) || !toc.HasItems();
    default: return false;
    }
}

bool CLinkDoc::TargetFrom(const CIndexToc& toc, const QString& current, const QString& name, QString* folder,
                          QString* file) const
{
    folder->clear();
    file->clear();
    if (m_kind == Normal) {
        // For "dir\\page.wsp" sep is 3, giving folder "dir" and file "page.wsp"; with no separator
        // sep is -1 and mid(0) keeps the whole location as the file.
        const qsizetype sep = LastSeparator(m_location);
        if (sep >= 0)
            *folder = m_location.left(sep);
        *file = m_location.mid(sep + 1);
    } else {
        if (IsDisabledAt(toc, name))
            return false;
        *file = m_kind == GotoFirst  ? toc.GetFirst()
                : m_kind == GotoPrev ? toc.GetPrevious(name)
                : m_kind == GotoNext ? toc.GetNext(name)
                                     : toc.GetLast();
    }
    // A bare file name, and every Goto target, resolves beside the current workspace.
    if (folder->isEmpty()) {
        const qsizetype sep = LastSeparator(current);
        *folder = sep >= 0 ? current.left(sep) : QString();
        // For a current path with the "KESTRUN:" prefix the file is prefixed with the owner of the
        // current file name and '~'.
        if (IsPubSubName(current))
            *file = GetRemoteOwner(current.mid(sep + 1)) + QLatin1Char('~') + *file;
    }
    // An empty target (blank location or empty index answer) counts as failure.
    return !file->isEmpty();
}

bool CLinkDoc::FollowLink()
{
    const QString current = CurrentWorkspacePath();
    QString folder, file;
    if (!TargetFrom(AppIndexToc(), current, GetRemoteDisplayName(current), &folder, &file))
        return false;
    // Folder and file are joined with this platform's separator (stored locations may use '\\').
    // A published workspace ("KESTRUN:" folder) opens the same way, as every workspace does.
    const bool separated = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
    // No '/' is added for an empty folder or one already ending in a separator: "C:/ws" and "b"
    // give "C:/ws/b", "" and "b" give "b".
    return OpenWorkspaceFile(folder + (separated || folder.isEmpty() ? QString() : QStringLiteral("/")) + file);
}
