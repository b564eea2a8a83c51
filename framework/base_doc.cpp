#include "framework/base_doc.h"
#include "util/wait_cursor.h"
#include "util/record_line_report.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIODevice>

#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "util/app_preferences.h"
#include "util/home_folder.h"
#include "util/recent_list.h"
#include "framework/symbol_link_hub.h"
#include "util/text_record.h"

namespace {
bool g_workspaceChanged = false;
QIODevice* g_workspaceOpenFile = nullptr;
bool g_workspaceOpenFileStored = false;

} // namespace

bool IsWorkspaceChangedFlag() { return g_workspaceChanged; }
void SetWorkspaceChangedFlag(bool changed) { g_workspaceChanged = changed; }
QIODevice* GetWorkspaceOpenFile() { return g_workspaceOpenFile; }
void SetWorkspaceOpenFile(QIODevice* file, bool stored)
{
    g_workspaceOpenFile = file;
    g_workspaceOpenFileStored = file && stored;
}
bool IsWorkspaceOpenFileStored() { return g_workspaceOpenFileStored; }

CBaseDoc::CBaseDoc() : m_baseFont(g_AppPreferences.DefaultFont), m_guid(QUuid::createUuid()) {}

CBaseDoc::~CBaseDoc()
{
    // Never leave a dangling pointer in the hub, whatever the derived document did.
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->RemoveDocument(this);
    if (CDocTemplate* docTemplate = GetDocTemplate())
        docTemplate->RemoveDocument(this);
}

CDocTemplate* CBaseDoc::GetDocTemplate() const
{
    return static_cast<CDocTemplate*>(m_template.data());
}

void CBaseDoc::SetDocTemplate(CDocTemplate* t)
{
    m_template = t;
}

void CBaseDoc::SetTitle(const QString& title)
{
    m_title = title;
    emit titleChanged(title);
}

QList<CBaseFrame*> CBaseDoc::Frames() const
{
    QList<CBaseFrame*> frames;
    for (const auto& f : m_frames)
        if (f)
            frames.append(f);
    return frames;
}

void CBaseDoc::AddFrame(CBaseFrame* frame) { m_frames.append(frame); }

void CBaseDoc::RemoveFrame(CBaseFrame* frame)
{
    bool others = false;
    for (const auto& f : m_frames)
        others = others || (f && f != frame);
    if (!others && !m_closing) {
        // The last frame stays listed while the document closes, as it does when the program
        // closes the document: what the document keeps of its window is read from that frame.
        // The frame is on its way out already and is not closed a second time.
        m_leavingFrame = frame;
        OnCloseDocument();
        m_leavingFrame = nullptr;
    }
    m_frames.removeAll(frame);
}

void CBaseDoc::UpdateAllViews(QObject* sender, qint64 hint, QObject* object)
{
    emit viewsUpdated(sender, hint, object);
}

bool CBaseDoc::OnNewDocument()
{
    m_newDocument = true;
    ResetContent();
    return true;
}

bool CBaseDoc::OnOpenDocument(const QString& path)
{
    if (QIODevice* file = GetWorkspaceOpenFile()) {
        Serialize(*file, false);
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const CRecordLineErrorTeller teller(file);
    Serialize(file, false);
    return true;
}

void CBaseDoc::OnCloseDocument()
{
    if (m_closing)
        return;
    m_closing = true;
    SetWorkspaceChangedFlag(true);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->RemoveDocument(this);
    if (CDocTemplate* docTemplate = GetDocTemplate())
        docTemplate->RemoveDocument(this);
    for (CBaseFrame* frame : Frames())
        if (frame != m_leavingFrame)
            frame->CloseForDocument();
    m_frames.clear();
    deleteLater();
}

void CBaseDoc::Serialize(QIODevice& file, bool storing)
{
    if (!storing)
        return;
    WriteYesNoLine(file, "HideTitle", m_hideTitle);
    WriteFontLine(file, "BaseFont", m_baseFont);
    WriteTextLine(file, "IntvStatus", std::string(ColorGroupName(m_intervalGroup)));
    WriteTextLine(file, "SymStatus", std::string(ColorGroupName(m_symbolGroup)));
    WriteYesNoLine(file, "IslandLockStatus", m_islandLock);
    WriteTextLine(file, "GUID", m_guid.toString(QUuid::WithoutBraces).toStdString());
    WriteExtraKeys(file);
}

QByteArray CBaseDoc::StoredSection()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Serialize(buffer, true);
    return buffer.data();
}

CUserCommand::CUserCommand(CBaseDoc* doc)
{
    // A document already changed has nothing the command could take back; a closing one is gone.
    if (!doc || doc->IsClosing() || doc->IsModified())
        return;
    m_doc = doc;
    m_touched = doc->m_touched;
    m_stored = doc->StoredSection();
}

CUserCommand::~CUserCommand()
{
    if (!m_doc || m_doc->IsClosing())
        return;
    const bool changed = m_doc->StoredSection() != m_stored;
    if (changed && !m_doc->IsModified()) {
        // The command changed what the workspace stores of the window though its handler did not
        // say so (a style read into it, whichever way the style was chosen): it is the user's
        // change all the same.
        m_doc->SetModifiedFlag();
        return;
    }
    if (changed || !m_doc->IsModified())
        return;
    m_doc->SetModifiedFlag(false);
    m_doc->m_touched = m_touched;
}

CProgramChange::CProgramChange()
{
    if (CDocManager* manager = GetDocManager())
        for (CBaseDoc* doc : manager->AllDocuments())
            if (!doc->IsClosing() && !doc->IsModified())
                m_unchanged.push_back({doc, doc->m_touched});
}

CProgramChange::~CProgramChange()
{
    for (const Kept& kept : m_unchanged)
        if (CBaseDoc* doc = kept.doc; doc && !doc->IsClosing() && doc->IsModified()) {
            doc->SetModifiedFlag(false);
            doc->m_touched = kept.touched;
        }
}

bool CBaseDoc::ReadBaseKey(const std::string& key, const std::string& line, QIODevice& file)
{
    const std::string value = TextAfterEquals(line);
    if (key == "GUID") {
        if (!m_keepIdentityWhileLoading) {
            // A text that does not parse keeps the identity the document has.
            const QUuid parsed = QUuid::fromString(QString::fromStdString(value).trimmed());
            if (!parsed.isNull())
                m_guid = parsed;
        }
    } else if (key == "HIDETITLE") {
        m_hideTitle = RecordUpper(value) == "YES";
    } else if (key == "ISLANDLOCKSTATUS") {
        m_islandLock = RecordUpper(value) == "YES";
    } else if (key == "BASEFONT") {
        m_baseFont = LogFont();
        ParseFontValue(value, m_baseFont);
    } else if (key == "INTVSTATUS") {
        m_intervalGroup = ColorGroupFromName(QString::fromStdString(value));
        OnBaseSettingsChanged();
    } else if (key == "SYMSTATUS") {
        m_symbolGroup = ColorGroupFromName(QString::fromStdString(value));
        OnBaseSettingsChanged();
    } else {
        return ReadExtraKey(key, line, file);
    }
    return true;
}

void CBaseDoc::ReadSectionLines(QIODevice& file, std::string_view sectionName,
                                const std::function<void(const std::string&)>& take)
{
    std::string line;
    while (TryReadRecordLine(file, line)) {
        if (line.empty() || IsSectionClose(line, sectionName))
            return;   // an empty line ends a section as the end of the file does
        take(line);
    }
}

bool CBaseDoc::LoadStyle(const QString& path, bool keepIdentity)
{
    CWaitCursor wait;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const CRecordLineErrorTeller teller(file);
    m_keepIdentityWhileLoading = keepIdentity;
    if (file.size() > 0)
        Serialize(file, false);
    m_keepIdentityWhileLoading = false;
    CRecentList(m_docTypeName, kRecentStyleCount).Add(path);
    return true;
}

// One list per window kind: a style file holds one kind's settings, and a list shared by every
// kind would offer a chart's styles in a quote sheet, where choosing one loads nothing.
QStringList CBaseDoc::RecentStyles() const
{
    return CRecentList(m_docTypeName, kRecentStyleCount).Entries();
}

bool CBaseDoc::SaveStyle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_savingStyle = true;
    Serialize(file, true);
    m_savingStyle = false;
    return file.error() == QFileDevice::NoError;
}

void CBaseDoc::SetBaseFont(const LogFont& font)
{
    m_baseFont = font;
    SetModifiedFlag();
}

QFont CBaseDoc::BaseFontObject() const
{
    QFont font;
    const QString face = QString::fromStdString(m_baseFont.faceName());
    if (!face.isEmpty())
        font.setFamily(face);
    if (m_baseFont.lfHeight != 0)
        font.setPixelSize(std::abs(m_baseFont.lfHeight));
    if (m_baseFont.lfWeight > 0)
        font.setWeight(QFont::Weight(std::clamp<int>(m_baseFont.lfWeight, 1, 1000)));
    font.setItalic(m_baseFont.lfItalic != 0);
    font.setUnderline(m_baseFont.lfUnderline != 0);
    return font;
}

QString CBaseDoc::ApplyIslandPrefix(const QString& symbol) const
{
    if (!(m_islandAvailable && m_islandLock))
        return symbol;
    const int colon = symbol.indexOf(QLatin1Char(':'));
    return QStringLiteral("ISLD:") + (colon >= 0 ? symbol.mid(colon + 1) : symbol);
}

void CBaseDoc::SetSymbolGroup(int group)
{
    m_symbolGroup = group;
    SetModifiedFlag();
    OnBaseSettingsChanged();
    UpdateAllViews(nullptr, kHintLinkGroups);
}

void CBaseDoc::SetIntervalGroup(int group)
{
    m_intervalGroup = group;
    SetModifiedFlag();
    OnBaseSettingsChanged();
    UpdateAllViews(nullptr, kHintLinkGroups);
}

void CBaseDoc::ToggleIslandLock()
{
    m_islandLock = !m_islandLock;
    OnLinkChange(QString(), QString(), 0, 0, 0, 1);
    SetModifiedFlag();
}

// --- "SkellanCast It!" ---------------------------------------------------------------------

BroadcastServices& GetBroadcastServices()
{
    static BroadcastServices services;
    return services;
}

bool CBaseDoc::CanBroadcast() const
{
    auto& targets = GetBroadcastServices().targets;
    return m_broadcastEnabled && targets && !targets().isEmpty();
}

bool CBaseDoc::BroadcastIt(QWidget* parent)
{
    BroadcastServices& services = GetBroadcastServices();
    const QList<BroadcastServices::Target> targets = services.targets ? services.targets() : QList<BroadcastServices::Target>();
    if (targets.isEmpty())
        return false;
    int chosen = 0;
    if (targets.size() > 1) {
        chosen = services.chooseTarget ? services.chooseTarget(parent, targets) : -1;
        if (chosen < 0 || chosen >= targets.size())
            return false;
    }
    static int counter = 0;
    const QString folder = g_AppPreferences.UserDir.isEmpty() ? ProgramHomeFolder() : g_AppPreferences.UserDir;
    const QString local = QDir(folder).filePath(QStringLiteral("SkellanCast%1.tmp").arg(++counter));
    if (services.progressBegin)
        services.progressBegin(QStringLiteral("SkellanCasting..."));
    bool sent = false;
    if (SaveStyle(local)) {
        // The remote name: the user's screen name and the time in milliseconds. It reaches the
        // other members as the cast's identifier, which they take only as at most 31 plain
        // characters (and never with ".."): only letters, digits, "_" and "-" of the screen name
        // are kept, cut so the ten digits of the time still fit.
        QString screen;
        for (const QChar c : services.screenName ? services.screenName() : QString())
            if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') || c == QLatin1Char('-'))
                screen += c;
        screen.truncate(21);
        const QString name = screen + QString::number(quint32(QDateTime::currentMSecsSinceEpoch()));
        const QString remoteFolder = QStringLiteral("/SkellanCast");
        sent = services.remotePutFile && services.remotePutFile(local, remoteFolder, name);
        if (sent && services.setString)
            services.setString(targets[chosen].wrapper, 5, remoteFolder + QLatin1Char('\\') + name);
    }
    if (services.progressEnd)
        services.progressEnd();
    QFile::remove(local);
    return sent;
}
