#include "host/web_doc.h"

#include <QUrl>

#include "framework/app_command_ids.h"
#include "framework/symbol_link_hub.h"
#include "util/brand.h"
#include "util/profile.h"
#include "util/text_record.h"
#include "framework/workspace_file.h"
#include "host/web_browser_control.h"

namespace {
constexpr const char* kSection = "WebBrowser";
constexpr const char* kModeNames[] = {"Browser", "Help", "SymbolSensitive"};
constexpr const char* kFontTypeNames[] = {"Large", "Largest", "Medium", "Small", "Smallest"};
constexpr int kZoomLevels[] = {3, 4, 2, 1, 0};
// The engine's scale for zoom levels 0 (smallest) to 4 (largest).
constexpr double kZoomFactors[] = {0.75, 0.875, 1.0, 1.25, 1.5};
const QString kProfileSection = QStringLiteral("WebDoc");

QString RectEntryOf(int mode)
{
    switch (mode) {
    case CWebDoc::Help: return QStringLiteral("RectHelp");
    case CWebDoc::SymbolSensitive: return QStringLiteral("RectSymbol");
    default: return QStringLiteral("RectBrowser");
    }
}
} // namespace

CWebDoc::CWebDoc()
{
    m_fontType = FontTypeFromName(
        GetProfileString(kProfileSection, QStringLiteral("FontType"), QStringLiteral("Medium")).toStdString());
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->AddDocument(this);
}

CWebDoc::~CWebDoc()
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->RemoveDocument(this);
}

const char* CWebDoc::ModeName(int mode) { return kModeNames[mode >= 0 && mode <= 2 ? mode : 0]; }

int CWebDoc::ModeFromName(std::string_view name)
{
    for (int m = 0; m < 3; ++m)
        if (name == kModeNames[m])
            return m;
    return Browser;
}

const char* CWebDoc::FontTypeName(int fontType)
{
    return kFontTypeNames[fontType >= 0 && fontType <= 4 ? fontType : Medium];
}

int CWebDoc::FontTypeFromName(std::string_view name)
{
    for (int f = 0; f < 5; ++f)
        if (name == kFontTypeNames[f])
            return f;
    return Medium;
}

int CWebDoc::ZoomLevelOf(int fontType) { return kZoomLevels[fontType >= 0 && fontType <= 4 ? fontType : Medium]; }

double CWebDoc::ZoomFactorOf(int fontType) { return kZoomFactors[ZoomLevelOf(fontType)]; }

QString CWebDoc::ExpandAddressTemplate(const QString& addressTemplate, const QString& symbol)
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < symbol.size() && cut < 0; ++i)
        if (symbol[i] == QLatin1Char(':') || symbol[i] == QLatin1Char('\\'))
            cut = i;
    const QString s = symbol.mid(cut + 1);
    if (s.isEmpty())
        return QString();
    const QString first = QString::fromLatin1(QUrl::toPercentEncoding(s.left(1)));
    const QString whole = QString::fromLatin1(QUrl::toPercentEncoding(s));
    QString address = addressTemplate;
    address.replace(QLatin1String("[s1]"), first, Qt::CaseSensitive);
    address.replace(QLatin1String("[s]"), whole, Qt::CaseSensitive);
    return address;
}

bool CWebDoc::IsOpenableAddress(const QString& address)
{
    return IsOpenableWebAddress(QUrl(address.trimmed(), QUrl::StrictMode));
}

QString CWebDoc::RefusalOf(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || IsOpenableAddress(trimmed))
        return QString();
    const QString scheme = QUrl(trimmed).scheme();
    static const QStringList kOpened = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                        QStringLiteral("about")};
    const QString why = scheme.isEmpty() || kOpened.contains(scheme, Qt::CaseInsensitive)
        ? QStringLiteral("it is not a complete web address")
        : QStringLiteral("the web browser does not open %1 addresses").arg(scheme);
    return QStringLiteral("\"%1\" was not opened: %2.").arg(trimmed, why);
}

bool CWebDoc::OnNewDocument()
{
    m_mode = GetNewDocumentHandOver().webMode;
    if (!CBaseDoc::OnNewDocument())
        return false;
    SetTitleHidden(false);
    EnableLinking(false, false);
    const QString pending = GetNewDocumentHandOver().webAddress;
    switch (m_mode) {
    case 3:
        m_mode = Browser;
        m_url = m_rawUrl = pending;
        break;
    case Help:
        m_url = m_rawUrl = g_Brand.HelpSite;
        break;
    case SymbolSensitive:
        m_url = m_rawUrl = pending;
        EnableLinking(true, false);
        break;
    default:
        m_mode = Browser;
        m_url = m_rawUrl = g_Brand.HomeSite;
        break;
    }
    GetNewDocumentHandOver().webAddress.clear();
    if (m_mode == SymbolSensitive)
        if (CSymbolLinkHub* hub = GetSymbolLinkHub())
            OnLinkChange(hub->NewWindowSymbol(), hub->GetInterval(), hub->GetAllSessions(), 0, 0, 1);
    // The size the user last gave such a window; one too small to show a page (a minimised
    // window's strip remembered by an earlier version) is not taken.
    const WinRect rect = GetProfileRect(kProfileSection, RectEntryOf(m_mode));
    if (!rect.isEmpty() && rect.width() >= kLeastWebWindow.width() && rect.height() >= kLeastWebWindow.height()) {
        m_pendingLayout = std::make_unique<CFrameLayoutHint>();
        m_pendingLayout->rect = rect;
    }
    SetModifiedFlag(false);
    return true;
}

void CWebDoc::OnCloseDocument()
{
    if (IsClosing())
        return;
    CFrameLayoutHint layout;
    UpdateAllViews(nullptr, LinkHint::GetLayout, &layout);
    if (!layout.rect.isEmpty() && layout.normalState)
        WriteProfileRect(kProfileSection, RectEntryOf(m_mode), layout.rect);
    CBaseDoc::OnCloseDocument();
}

void CWebDoc::OnLinkChange(const QString& symbol, const QString&, int, int symbolGroup, int, int force)
{
    if (m_mode != SymbolSensitive || !AcceptsLinkGroup(GetSymbolStatus(), symbolGroup, force != 0))
        return;
    if (!symbol.isEmpty())
        m_symbol = symbol;
    if (m_symbol.isEmpty())
        return;
    const QString address = ExpandAddressTemplate(m_rawUrl, m_symbol);
    if (address.isEmpty())
        return;
    if (address != m_rawUrl || force) {
        m_url = address;
        UpdateAllViews(nullptr, WebHint::Navigate);
    }
}

void CWebDoc::OnBaseSettingsChanged() { UpdateAllViews(nullptr, WebHint::ShowLinkState); }

void CWebDoc::SetFontType(int fontType)
{
    m_fontType = fontType >= 0 && fontType <= 4 ? fontType : Medium;
    WriteProfileString(kProfileSection, QStringLiteral("FontType"), QString::fromLatin1(FontTypeName(m_fontType)));
    SetModifiedFlag(true);
}

void CWebDoc::ToggleLocked()
{
    m_locked = !m_locked;
    SetModifiedFlag(true);
}

void CWebDoc::OnDocumentComplete(const QString& address)
{
    if (m_mode == SymbolSensitive || address.isEmpty())
        return;
    m_url = address;
    if (!m_locked && m_rawUrl != address) {
        m_rawUrl = address;
        SetModifiedFlag(true);
    }
}

void CWebDoc::OnAddressEntered(const QString& address)
{
    m_url = address;
    if (m_mode == SymbolSensitive)
        return;
    if (!m_locked && m_rawUrl != address) {
        m_rawUrl = address;
        SetModifiedFlag(true);
    }
}

void CWebDoc::ApplyDroppedText(const QString& text)
{
    if (m_mode != SymbolSensitive)
        return;
    FollowLinkChange(this, text.section(QLatin1Char(','), 0, 0), QString(), 0, 0, 0, 1);
}

void CWebDoc::ReplayPendingLayout() { ReplayLinkLayout(*this, m_pendingLayout); }

void CWebDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing)
        WriteWeb(file);
    else
        ReadWeb(file);
}

void CWebDoc::WriteWeb(QIODevice& file)
{
    WriteLinkHead(*this, file, kSection);
    WriteRecordLine(file, "Title=%s\n", GetTitle());
    WriteRecordLine(file, "Font=%s\n", FontTypeName(m_fontType));
    WriteRecordLine(file, "Type=%s\n", ModeName(m_mode));
    WriteRecordLine(file, "Url=%s\n", m_url);
    WriteRecordLine(file, "RawUrl=%s\n", m_rawUrl);
    WriteRecordLine(file, "Symbol=%s\n", m_symbol);
    WriteYesNoLine(file, "Locked", m_locked);
    WriteYesNoLine(file, "ToolbarHidden", m_toolbarHidden);
    CBaseDoc::Serialize(file, true);
    WriteSectionClose(file, kSection);
}

void CWebDoc::ReadWeb(QIODevice& file)
{
    if (!ReadLinkHeader(file, "[WebBrowser]"))
        return;
    SetLoadingWorkspaceItem(QStringLiteral("Loading Web Browser Window"));
    ResetContent();
    auto layout = std::make_unique<CFrameLayoutHint>();
    ReadSectionLines(file, kSection, [&](const std::string& l) {
        const std::string key = UpperKeyOfLine(l);
        const std::string value = TextAfterEquals(l);
        const QString text = QString::fromStdString(value);
        if (key == "FILEVERSION") {
        } else if (key == "TITLE") {
            SetTitle(text);
            if (!text.isEmpty())
                SetLoadingWorkspaceItem(QStringLiteral("Loading ") + text);
        } else if (key == "LOCKED") {
            m_locked = RecordUpper(value) == "YES";
        } else if (key == "WNDRECT") {
            layout->rect = ParseRectLine(l);
        } else if (key == "PLACEMENT") {
            layout->placement = value;
        } else if (key == "TOOLBARHIDDEN") {
            m_toolbarHidden = RecordUpper(value) == "YES";
        } else if (key == "FONT") {
            m_fontType = FontTypeFromName(value);
        } else if (key == "TYPE") {
            m_mode = ModeFromName(value);
        } else if (key == "URL") {
            m_url = text;
        } else if (key == "RAWURL") {
            m_rawUrl = text;
        } else if (key == "SYMBOL") {
            m_symbol = text;
        } else {
            ReadBaseKey(key, l, file);
        }
    });
    AfterLoad();
    ApplyLinkLayoutAfterRead(*this, std::move(layout), m_pendingLayout);
    if (m_mode == SymbolSensitive) {
        EnableLinking(true, false);
        OnLinkChange(m_symbol, QString(), 0, 0, 0, 1);
    } else {
        UpdateAllViews(nullptr, WebHint::Navigate);
    }
    SetModifiedFlag(false);
}
