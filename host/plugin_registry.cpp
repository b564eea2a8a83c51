#include "host/plugin_registry.h"

#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/frame_timers.h"
#include "framework/main_frame_interface.h"
#include "framework/shell_hooks.h"
#include "util/brand.h"
#include "util/debug_log.h"
#include "util/home_folder.h"
#include "util/record_line_report.h"
#include "util/text_record.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>
#include <cstring>

namespace {

// Identification: the first wrapper kind whose required set is complete decides.
template <typename Wrapper, typename VerInfo>
bool Identify(Wrapper& w, int kind, VerInfo verInfo, PluginIdentity& id)
{
    if (!w.IsComplete())
        return false;
    id.kind = kind;
    id.description = w.GetDesc();
    TqGuid guid{};
    int32_t version = 0;
    verInfo(&guid, &version);
    id.guid = GuidToUuid(guid);
    id.version = version;
    return true;
}

// One kind's probe: its own load, kept only while it is asked.
template <typename Wrapper, typename VerInfo>
bool IdentifyAs(const QString& path, int kind, VerInfo Wrapper::*verInfo, PluginIdentity& id)
{
    Wrapper w(path);
    return Identify(w, kind, w.*verInfo, id);
}

QString CanonicalFolder(const QString& folder)
{
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(folder) : c;
}

// Cache rows "%d,%s": the enabled flag as atoi reads it (kept as read and written back so; any
// value but 0 is enabled), then the path after the first comma.
bool ParseCacheRow(const QByteArray& line, int* enabled, QString* path, QByteArray* pathBytes)
{
    const int comma = line.indexOf(',');
    if (comma < 0)
        return false;
    *enabled = std::atoi(line.left(comma).constData());
    *pathBytes = line.mid(comma + 1);
    *path = QString::fromUtf8(*pathBytes);
    return !path->isEmpty();
}

// What a disabled library said of itself when it was last loaded, kept in the cache so that its
// row keeps its description, version, GUID and place while the library is not loaded. The lines
// begin with ";", so a reader that does not know them keeps them as comment lines:
//   ;PluginIdentity=GUID,version,kind,path,description
// with "%", "," and control characters of the path and the description written as %XX.
constexpr char kIdentityPrefix[] = ";PluginIdentity=";

QByteArray EscapeIdentityField(const QByteArray& text)
{
    QByteArray out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || ch == '%' || ch == ',')
            out += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            out += ch;
    }
    return out;
}

// A row's path as the file had it when it came from there (bytes that are no UTF-8 included, so
// the row still names its file and the user's file is not changed); else the path the program has.
QByteArray RowPathBytes(const CPluginEntry& e)
{
    return e.m_pathBytes.isEmpty() ? e.m_path.toUtf8() : e.m_pathBytes;
}

QByteArray IdentityLine(const CPluginEntry& e)
{
    return kIdentityPrefix + GuidText(e.m_guid).toUtf8() + ',' + QByteArray::number(e.m_version) + ',' +
           QByteArray::number(e.m_kind) + ',' + EscapeIdentityField(RowPathBytes(e)) + ',' +
           EscapeIdentityField(e.m_description.toUtf8());
}

bool IsPluginKind(int kind)
{
    switch (kind) {
    case TQ_PLUGIN_CHART_STUDY: case TQ_PLUGIN_ALERT_HANDLER: case TQ_PLUGIN_QUOTE_SHEET_COLUMN:
    case TQ_PLUGIN_DISPLAY: case TQ_PLUGIN_FIELD_PROVIDER:
        return true;
    default:
        return false;
    }
}

// False for a line that is not a whole identity line; such a line is the user's comment.
bool ParseIdentityLine(const QByteArray& line, QString* path, PluginIdentity* id)
{
    const QList<QByteArray> fields = line.mid(int(sizeof kIdentityPrefix) - 1).split(',');
    if (fields.size() != 5)
        return false;
    bool versionRead = false, kindRead = false;
    id->guid = QUuid::fromString(QString::fromLatin1(fields[0]));
    id->version = fields[1].toInt(&versionRead);
    id->kind = fields[2].toInt(&kindRead);
    *path = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[3]));
    id->description = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[4]));
    return versionRead && kindRead && IsPluginKind(id->kind) && !id->guid.isNull() && !path->isEmpty();
}

} // namespace

CPluginEntry::CPluginEntry(const QString& path, int enabled) : m_path(path), m_enabled(enabled)
{
    if (enabled)
        Identify();
    else
        m_description = QFileInfo(path).fileName();
}

void CPluginEntry::Identify()
{
    const PluginIdentity id = CPluginRegistry::IdentifyPlugin(m_path);
    m_identified = true;
    m_kind = id.kind;
    if (m_kind != TQ_PLUGIN_NONE) {
        m_description = id.description;
        m_guid = id.guid;
        m_version = id.version;
        m_helpUrl = g_Brand.GetPluginHelpUrl(GuidText(m_guid));
    }
}

void CPluginEntry::Remember(const PluginIdentity& id)
{
    m_kind = id.kind;
    m_description = id.description;
    m_guid = id.guid;
    m_version = id.version;
    m_helpUrl = g_Brand.GetPluginHelpUrl(GuidText(m_guid));
}

CPluginEntry::~CPluginEntry() = default;

CPluginRegistry& CPluginRegistry::Instance()
{
    static CPluginRegistry registry;
    return registry;
}

CPluginRegistry::~CPluginRegistry() { Clear(); }

void CPluginRegistry::Clear()
{
    std::vector<std::unique_ptr<CPluginEntry>> gone;
    {
        std::lock_guard lock(m_lock);
        gone.swap(m_entries);
        m_comments.clear();
    }
    gone.clear();
}

QString CPluginRegistry::ShippedPluginFolder() { return ProgramExeFolder() + "/Plugins"; }
QString CPluginRegistry::UserPluginFolder() { return ProgramHomePath("Plugins"); }
QString CPluginRegistry::CachePath() { return ProgramHomePath("Plugins.inf"); }

bool CPluginRegistry::IsAllowedPluginPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return false;
    const QString folder = CanonicalFolder(info.absolutePath());
    return folder == CanonicalFolder(ShippedPluginFolder()) ||
           folder == CanonicalFolder(UserPluginFolder());
}

PluginIdentity CPluginRegistry::IdentifyPlugin(const QString& path)
{
    PluginIdentity id;
    if (!IsAllowedPluginPath(path)) {
        DebugLog("Plugin refused, outside the plug-in folders: %s\n", qPrintable(path));
        return id;
    }
    // Each probe is its own load; none of them is sent a shut-down call.
    {
        CAlertPlugin w(path);
        if (!w.IsLoaded()) {
            DebugLog("Not a plugin (%s): %s\n", qPrintable(w.LoadError()), qPrintable(path));
            return id;
        }
        if (Identify(w, TQ_PLUGIN_ALERT_HANDLER, w.AlertGetVerInfo, id))
            return id;
    }
    if (IdentifyAs<CStudyPlugin, CSPGetVerInfoFn>(path, TQ_PLUGIN_CHART_STUDY, &CStudyPlugin::CSPGetVerInfo, id) ||
        IdentifyAs<CQuoteSheetPlugin, QSPGetVerInfoFn>(path, TQ_PLUGIN_QUOTE_SHEET_COLUMN, &CQuoteSheetPlugin::QSPGetVerInfo, id) ||
        IdentifyAs<CDisplayPlugin>(path, TQ_PLUGIN_DISPLAY, &CDisplayPlugin::DisplayGetVerInfo, id) ||
        IdentifyAs<CDFPPlugin>(path, TQ_PLUGIN_FIELD_PROVIDER, &CDFPPlugin::DFPGetVerInfo, id))
        return id;
    DebugLog("Not a plugin (no complete export set): %s\n", qPrintable(path));
    return id;
}

void CPluginRegistry::InsertSorted(std::unique_ptr<CPluginEntry> entry)
{
    std::lock_guard lock(m_lock);
    const QByteArray key = entry->m_description.toUtf8();
    auto it = m_entries.begin();
    while (it != m_entries.end() && std::strcmp(key.constData(), (*it)->m_description.toUtf8().constData()) >= 0)
        ++it;
    m_entries.insert(it, std::move(entry));
}

void CPluginRegistry::LoadCache(const std::function<void(const QString&)>& status)
{
    QFile file(CachePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const CRecordLineErrorTeller teller(file);
    std::string text;
    TryReadRecordLine(file, text);
    if (text != "[Plugins]" && text != "[VqPlugins]")
        return;
    TryReadRecordLine(file, text);   // "Version=1.00": its value is not used
    struct CacheRow {
        int enabled;
        QString path;
        QByteArray pathBytes;
    };
    QList<CacheRow> rows;
    QHash<QString, PluginIdentity> remembered;   // by path, in any letter case
    while (TryReadRecordLine(file, text)) {
        // A blank line is skipped rather than ending the read, so no later row is lost.
        const QByteArray line = QByteArray::fromStdString(text);
        if (line.isEmpty())
            continue;
        if (line.startsWith(kIdentityPrefix)) {
            QString path;
            PluginIdentity id;
            if (ParseIdentityLine(line, &path, &id)) {
                remembered.insert(path.toCaseFolded(), id);
                continue;
            }
        }
        // Comments are kept byte for byte: they are the user's, whatever their encoding.
        if (line.startsWith(';')) {
            m_comments.append(line);
            continue;
        }
        int enabled = 0;
        QString path;
        QByteArray pathBytes;
        if (ParseCacheRow(line, &enabled, &path, &pathBytes))
            rows.append({enabled, path, pathBytes});
    }
    for (const auto& [enabled, path, pathBytes] : rows) {
        if (IsPathRegistered(path))
            continue;   // a second row of the same library
        auto entry = std::make_unique<CPluginEntry>(path, enabled);
        entry->m_pathBytes = pathBytes;
        if (!enabled && remembered.contains(path.toCaseFolded()))
            entry->Remember(remembered.value(path.toCaseFolded()));
        if (status)
            status(entry->m_description + QStringLiteral(" Loading..."));
        // Only what libraries said of themselves in this run makes two rows one plug-in: a
        // disabled row's GUID is what its library said when last loaded, so it neither drops
        // another row nor is dropped for one. Dropped, its library would be taken for a new one
        // by the scan and loaded; the row it would drop may be the one the user enabled.
        if (entry->m_identified && entry->m_kind != TQ_PLUGIN_NONE && IsGuidIdentified(entry->m_guid))
            continue;
        InsertSorted(std::move(entry));
    }
}

void CPluginRegistry::ScanFolder(const QString& folder, int enabledForNew)
{
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        // Every library met is traced with its GUID. One the table holds already is not loaded
        // again (a disabled one never): its line gives the GUID the table knows, the null GUID
        // for a disabled library whose identity was never learnt.
        if (const std::optional<QUuid> known = RegisteredGuidOf(path)) {
            DebugLog("%s=%s\n", qPrintable(GuidText(*known)), qPrintable(path));
            continue;
        }
        const PluginIdentity id = IdentifyPlugin(path);
        DebugLog("%s=%s\n", qPrintable(GuidText(id.guid)), qPrintable(path));
        if (id.kind != TQ_PLUGIN_NONE)
            AddPluginIfNew(path, id.guid, enabledForNew);   // at the end, in the folder's order
    }
}

void CPluginRegistry::ScanPluginFolder()
{
    // A library that was merely dropped into the user's folder is not loaded: it is taken in when
    // the user adds it through the PlugIns manager.
    ScanFolder(ShippedPluginFolder(), 1);
    SaveCache();
}

bool CPluginRegistry::SaveCache()
{
    QSaveFile file(CachePath());
    if (!file.open(QIODevice::WriteOnly)) {
        DebugLog("Plugins.inf not written: %s\n", qPrintable(file.errorString()));
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        WriteRecordLine(file, "[Plugins]\n");
        WriteRecordLine(file, "Version=1.00\n");
        for (const auto& e : m_entries)
            WriteRecordLine(file, "%d,%s\n", e->m_enabled, RowPathBytes(*e));
        for (const QByteArray& c : m_comments)
            WriteRecordLine(file, "%s\n", c);
        for (const auto& e : m_entries)
            if (!e->m_enabled && e->m_kind != TQ_PLUGIN_NONE)
                WriteRecordLine(file, "%s\n", IdentityLine(*e));
    }
    if (!file.commit()) {
        DebugLog("Plugins.inf not written: %s\n", qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool CPluginRegistry::AddPluginIfNew(const QString& path, const QUuid& guid, int enabled)
{
    {
        std::lock_guard lock(m_lock);
        for (const auto& e : m_entries)
            if (e->m_kind != TQ_PLUGIN_NONE && e->m_guid == guid)
                return false;
    }
    // Identification runs outside the lock: it calls into the library.
    auto entry = std::make_unique<CPluginEntry>(path, enabled);
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_kind != TQ_PLUGIN_NONE && e->m_guid == guid)
            return false;
    m_entries.push_back(std::move(entry));
    return true;
}

bool CPluginRegistry::IsGuidIdentified(const QUuid& guid) const
{
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_identified && e->m_kind != TQ_PLUGIN_NONE && e->m_guid == guid)
            return true;
    return false;
}

std::optional<QUuid> CPluginRegistry::RegisteredGuidOf(const QString& path) const
{
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_path.compare(path, Qt::CaseInsensitive) == 0)
            return e->m_kind != TQ_PLUGIN_NONE ? e->m_guid : QUuid();
    return std::nullopt;
}

bool CPluginRegistry::IsPathRegistered(const QString& path) const
{
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_path.compare(path, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString CPluginRegistry::FindHelpUrlByPath(const QString& path) const
{
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_path.compare(path, Qt::CaseInsensitive) == 0)
            return e->m_helpUrl;
    return {};
}

QString CPluginRegistry::GetPluginPath(int index) const
{
    std::lock_guard lock(m_lock);
    return index >= 0 && index < int(m_entries.size()) ? m_entries[size_t(index)]->m_path : QString();
}

QString CPluginRegistry::FindNameByGuid(const QUuid& guid, int kind) const
{
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_guid == guid && e->m_kind == kind && e->m_enabled)
            return e->m_path;
    return {};
}

QList<QPair<QUuid, QString>> CPluginRegistry::EnabledQuoteSheetPlugins() const
{
    std::lock_guard lock(m_lock);
    QList<QPair<QUuid, QString>> items;
    for (const auto& e : m_entries)
        if (e->m_kind == TQ_PLUGIN_QUOTE_SHEET_COLUMN && e->m_enabled && IsAllowedPluginPath(e->m_path))
            items.append({e->m_guid, e->m_description});
    return items;
}

QString CPluginRegistry::EnabledQuoteSheetPluginPath(const QUuid& guid) const
{
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_guid == guid && e->m_kind == TQ_PLUGIN_QUOTE_SHEET_COLUMN && e->m_enabled &&
            IsAllowedPluginPath(e->m_path))
            return e->m_path;
    return {};
}

void CPluginRegistry::AddDocument(CBaseDoc* doc)
{
    std::lock_guard lock(m_lock);
    m_documents.append(doc);
}

void CPluginRegistry::RemoveDocument(CBaseDoc* doc)
{
    std::lock_guard lock(m_lock);
    m_documents.removeOne(doc);
}

void CPluginRegistry::NotifyPluginChange(const QUuid& guid)
{
    QList<CBaseDoc*> docs;
    {
        std::lock_guard lock(m_lock);
        docs = m_documents;
    }
    // Every open document hears it too: charts drop the studies of a plug-in that went.
    if (CDocManager* manager = GetDocManager())
        for (CBaseDoc* doc : manager->AllDocuments())
            if (!docs.contains(doc))
                docs.append(doc);
    // The documents hear the GUID's first word; each one looks its plug-ins up again.
    for (CBaseDoc* doc : docs)
        doc->OnPluginsChanged(int(guid.data1));
}

std::shared_ptr<CAlertPlugin> CPluginRegistry::AlertHandlerAt(int i, bool* past)
{
    std::shared_ptr<CPluginBase> wrapper;
    QString path;
    {
        std::lock_guard lock(m_lock);
        if (i >= int(m_entries.size())) {
            *past = true;
            return nullptr;
        }
        CPluginEntry* e = m_entries[size_t(i)].get();
        if (!e || e->m_kind != TQ_PLUGIN_ALERT_HANDLER || !e->m_enabled)
            return nullptr;
        wrapper = e->m_loaded;
        path = e->m_path;
    }
    if (!wrapper) {
        auto fresh = std::make_shared<CAlertPlugin>(path);
        if (!fresh->IsComplete())
            return nullptr;   // tried again next time
        fresh->KeepForShutdown();
        std::lock_guard lock(m_lock);
        for (const auto& e : m_entries)
            if (e->m_path == path && !e->m_loaded)
                e->m_loaded = fresh;
        wrapper = fresh;
    }
    return std::static_pointer_cast<CAlertPlugin>(wrapper);
}

void CPluginRegistry::BroadcastAlert(void* window, const QString& text1, const QString& text2,
                                     TqColorRef foreground, TqColorRef background)
{
    if (IMainFrame* frame = ShellMainFrame()) {
        window = frame->FrameWidget();
        frame->ShowAlertNotice(text1, text2);
    }
    TqSystemTime time{};
    std::memcpy(&time, &g_serverTime, sizeof time);
    const QByteArray t1 = text1.toUtf8(), t2 = text2.toUtf8();
    bool past = false;
    for (int i = 0; !past; ++i)
        if (auto handler = AlertHandlerAt(i, &past))
            handler->Handle(window, t1.constData(), t2.constData(), &time, foreground, background);
}

void CPluginRegistry::RecallAlerts(QWidget* parent)
{
    if (!parent)
        if (IMainFrame* frame = ShellMainFrame())
            parent = frame->MdiArea() ? static_cast<QWidget*>(frame->MdiArea()) : frame->FrameWidget();
    bool past = false;
    for (int i = 0; !past; ++i)
        if (auto handler = AlertHandlerAt(i, &past); handler && handler->AlertRecall)
            handler->AlertRecall(parent);
}

void CPluginRegistry::SetLoadedWrapper(const QString& path, const std::shared_ptr<CPluginBase>& wrapper)
{
    std::lock_guard lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_path == path) {
            e->m_loaded = wrapper;
            return;
        }
}

void CPluginRegistry::ReleaseLoadedPlugins()
{
    for (int i = 0; i < Count(); ++i) {
        std::shared_ptr<CPluginBase> wrapper;
        int kind = TQ_PLUGIN_NONE;
        {
            std::lock_guard lock(m_lock);
            if (i >= int(m_entries.size()))
                break;
            CPluginEntry* e = m_entries[size_t(i)].get();
            if (!e->m_loaded || e->m_kind == TQ_PLUGIN_FIELD_PROVIDER)
                continue;
            kind = e->m_kind;
            wrapper = std::move(e->m_loaded);
        }
        if (kind == TQ_PLUGIN_ALERT_HANDLER) {
            auto* alert = static_cast<CAlertPlugin*>(wrapper.get());
            if (alert->AlertDestroy)
                alert->AlertDestroy(0);
        }
        wrapper.reset();   // the shut-down call and the unload, unless an alert is still running
    }
}

namespace {

uint32_t ProbeFlags(const QString& path, QWidget* showOn, bool show)
{
    if (!CPluginRegistry::IsAllowedPluginPath(path))
        return 0;
    {
        CAlertPlugin w(path);
        if (w.IsComplete()) {
            if (show)
                w.AlertProperties(showOn);
            return w.AlertGetFlags ? w.AlertGetFlags() : 0;
        }
    }
    {
        CStudyPlugin w(path);
        if (w.IsComplete()) {
            if (show)
                w.CSPProperties();
            return w.CSPSupportFlags ? uint32_t(w.CSPSupportFlags()) : 0;
        }
    }
    {
        CQuoteSheetPlugin w(path);
        if (w.IsComplete()) {
            if (show)
                w.QSPProperties(showOn);
            return w.QSPGetFlags ? w.QSPGetFlags() : 0;
        }
    }
    {
        CDisplayPlugin w(path);
        if (w.IsComplete()) {
            if (show)
                w.DisplayProperties(showOn);
            return w.DisplaySupportFlags();
        }
    }
    {
        CDFPPlugin w(path);
        if (w.IsComplete()) {
            if (show)
                w.DFPProperties(showOn);
            return w.DFPGetFlags ? w.DFPGetFlags() : 0;
        }
    }
    return 0;
}

} // namespace

bool CPluginRegistry::HasPluginProperties(const QString& path)
{
    return (ProbeFlags(path, nullptr, false) & TQ_PLUGIN_FLAG_HAS_PROPERTIES) != 0;
}

void CPluginRegistry::ShowPluginProperties(const QString& path, QWidget* parent)
{
    ProbeFlags(path, parent, true);
}

bool CPluginRegistry::RemoveEntries(const std::function<bool(const CPluginEntry&)>& which)
{
    std::vector<std::unique_ptr<CPluginEntry>> gone;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (which(**it)) {
                gone.push_back(std::move(*it));
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (gone.empty())
        return false;
    QList<QUuid> told;
    for (auto& entry : gone) {
        // A field provider leaves the provider list and is destroyed through its own entry
        // before its library may go.
        if (entry->m_kind == TQ_PLUGIN_FIELD_PROVIDER && onRemoveFieldProvider)
            onRemoveFieldProvider(*entry);
        const bool never = entry->m_kind == TQ_PLUGIN_NONE;   // never a plug-in: no one used it
        const QUuid guid = entry->m_guid;
        entry.reset();
        if (!never && !told.contains(guid)) {
            told.append(guid);
            NotifyPluginChange(guid);
        }
    }
    SaveCache();
    return true;
}

bool CPluginRegistry::RemovePlugin(const QUuid& guid)
{
    return RemoveEntries([&guid](const CPluginEntry& e) { return e.m_kind != TQ_PLUGIN_NONE && e.m_guid == guid; });
}

bool CPluginRegistry::SetEnabled(const QUuid& guid, bool enabled)
{
    // One rule for enabling, whichever way the entry is found: a library not loaded in this run
    // is identified first (it may have changed since the cache remembered it).
    QString path;
    {
        std::lock_guard lock(m_lock);
        // Two libraries may remember the GUID: the enabled one answers for it.
        for (const auto& e : m_entries) {
            if (e->m_kind != TQ_PLUGIN_NONE && e->m_guid == guid && (path.isEmpty() || e->m_enabled)) {
                path = e->m_path;
                if (e->m_enabled)
                    break;
            }
        }
    }
    return !path.isEmpty() && SetEnabledByPath(path, enabled);
}

QString CPluginRegistry::EnabledCopyPath(const CPluginEntry& entry, const QUuid& guid) const
{
    for (const auto& other : m_entries)
        if (other.get() != &entry && other->m_enabled && other->m_kind != TQ_PLUGIN_NONE && other->m_guid == guid)
            return other->m_path;
    return {};
}

bool CPluginRegistry::SetEnabledByPath(const QString& path, bool enabled, QString* enabledCopy)
{
    auto find = [this, &path]() -> CPluginEntry* {
        for (const auto& e : m_entries)
            if (e->m_path.compare(path, Qt::CaseInsensitive) == 0)
                return e.get();
        return nullptr;
    };
    // One plug-in answers for its GUID: a library is enabled only while no other library of that
    // GUID is. A disabled copy beside it is no obstacle, so that two copies can be swapped by
    // disabling the one and then enabling the other.
    const auto refuseForCopy = [&](const CPluginEntry& e, const QUuid& guid) {
        const QString holder = EnabledCopyPath(e, guid);
        if (enabledCopy)
            *enabledCopy = holder;
        return !holder.isEmpty();
    };
    {
        std::lock_guard lock(m_lock);
        CPluginEntry* e = find();
        if (!e)
            return false;
        if (!enabled) {
            e->m_enabled = 0;
            return true;
        }
        if (e->m_identified) {
            if (e->m_kind == TQ_PLUGIN_NONE || refuseForCopy(*e, e->m_guid))
                return false;
            if (!e->m_enabled)
                e->m_enabled = 1;   // one enabled already keeps its flag as the cache gave it
            return true;
        }
    }
    // Identification loads the library: outside the lock.
    const PluginIdentity id = IdentifyPlugin(path);
    std::lock_guard lock(m_lock);
    CPluginEntry* e = find();
    if (!e || id.kind == TQ_PLUGIN_NONE || refuseForCopy(*e, id.guid))
        return false;
    e->m_identified = true;
    e->m_kind = id.kind;
    e->m_description = id.description;
    e->m_guid = id.guid;
    e->m_version = id.version;
    e->m_helpUrl = g_Brand.GetPluginHelpUrl(GuidText(id.guid));
    e->m_enabled = 1;
    return true;
}

bool CPluginRegistry::RemovePluginAtPath(const QString& path)
{
    return RemoveEntries([&path](const CPluginEntry& e) { return e.m_path.compare(path, Qt::CaseInsensitive) == 0; });
}

int CPluginRegistry::Count() const
{
    std::lock_guard lock(m_lock);
    return int(m_entries.size());
}

QList<CPluginRegistry::EntryInfo> CPluginRegistry::Entries() const
{
    std::lock_guard lock(m_lock);
    QList<EntryInfo> out;
    for (const auto& e : m_entries)
        out.append({e->m_path, e->m_description, e->m_kind, e->m_enabled, e->m_version, e->m_guid, e->m_identified});
    return out;
}

void CPluginRegistry::AddDisplayWrapper(CDisplayPlugin* wrapper)
{
    std::lock_guard lock(m_lock);
    m_displayWrappers.append(wrapper);
}

void CPluginRegistry::RemoveDisplayWrapper(CDisplayPlugin* wrapper)
{
    std::lock_guard lock(m_lock);
    m_displayWrappers.removeOne(wrapper);
}

QList<CDisplayPlugin*> CPluginRegistry::DisplayWrappers() const
{
    std::lock_guard lock(m_lock);
    return m_displayWrappers;
}
