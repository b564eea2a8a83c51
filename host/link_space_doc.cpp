#include "host/link_space_doc.h"

#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "util/profile.h"
#include "util/text_record.h"

namespace {
constexpr const char* kSection = "LinkSpace";
} // namespace

CLinkSpaceDoc::CLinkSpaceDoc() = default;

namespace {
// The least height of a remembered link-space frame that still shows its tab strip.
constexpr int kLinkSpaceLeastHeight = 40;
} // namespace

bool CLinkSpaceDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument())
        return false;
    SetTitle(QStringLiteral("LinkSpace"));
    // A new link space keeps its caption, so that it can be found, moved and closed (Title Bar
    // hides it), and is as tall as its tab strip; a size the user gave one before is taken when
    // it can show the strip (a frameless strip of a few pixels showed nothing).
    const WinRect rect = GetProfileRect(QString::fromLatin1(kSection), QStringLiteral("Rect"));
    if (!rect.isEmpty() && rect.height() >= kLinkSpaceLeastHeight) {
        m_pendingLayout = std::make_unique<CFrameLayoutHint>();
        m_pendingLayout->rect = rect;
    }
    SetTitleHidden(false);
    SetModifiedFlag(false);
    return true;
}

void CLinkSpaceDoc::OnCloseDocument()
{
    if (IsClosing())
        return;
    CFrameLayoutHint layout;
    UpdateAllViews(nullptr, LinkHint::GetLayout, &layout);
    if (!layout.rect.isEmpty() && layout.normalState)
        WriteProfileRect(QString::fromLatin1(kSection), QStringLiteral("Rect"), layout.rect);
    CBaseDoc::OnCloseDocument();
}

void CLinkSpaceDoc::ShowTab(const QString& name)
{
    CTabNameHint hint;
    hint.name = name;
    UpdateAllViews(nullptr, LinkSpaceHint::ShowTab, &hint);
}

void CLinkSpaceDoc::ReplayPendingLayout() { ReplayLinkLayout(*this, m_pendingLayout); }

void CLinkSpaceDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing) {
        WriteLinkHead(*this, file, kSection);
        WriteRecordLine(file, "LinkTitle=%s\n", m_linkTitle);
        WriteYesNoLine(file, "UsingToc", m_usingToc);
        if (!m_usingToc) {
            CTabListHint tabs;
            tabs.names = m_tabs;   // without a view the tabs read are kept
            UpdateAllViews(nullptr, LinkSpaceHint::GetTabs, &tabs);
            for (const QString& name : tabs.names)
                WriteRecordLine(file, "Tab=%s\n", name);
        }
        CBaseDoc::Serialize(file, true);
        WriteSectionClose(file, kSection);
        return;
    }
    if (!ReadLinkHeader(file, "[LinkSpace]"))
        return;
    ResetContent();
    m_tabs.clear();
    SetLoadingWorkspaceItem(QStringLiteral("Loading LinkSpace"));
    auto layout = std::make_unique<CFrameLayoutHint>();
    ReadSectionLines(file, kSection, [&](const std::string& l) {
        const std::string key = UpperKeyOfLine(l);
        const std::string value = TextAfterEquals(l);
        if (ReadLinkSharedKey(*this, key, l, m_linkTitle, *layout)) {
        } else if (key == "USINGTOC") {
            m_usingToc = RecordUpper(value) == "YES";
        } else if (key == "TAB") {
            m_tabs << QString::fromStdString(value);
        } else {
            ReadBaseKey(key, l, file);
        }
    });
    AfterLoad();
    ApplyLinkLayoutAfterRead(*this, std::move(layout), m_pendingLayout);
}
