#pragma once
// CPluginRegistry: the one table of every plug-in library the program knows, filled at start-up
// from the cache "Plugins.inf" (in the home folder) and from scans of the plug-in folders, edited
// by the PlugIns manager, and read by every subsystem that lists or loads plug-ins.
//
// Libraries are loaded only from the program's "Plugins" folder and the user's plug-in folder
// under the home folder ("Plugins"), never from a path that a file carries elsewhere. Those
// shipped with the program start enabled; one found in the user's folder starts disabled until
// the user enables it.
//
// Lock: m_lock guards the entries, the notify documents and the loaded display wrappers. No
// plug-in is ever called with it held, and no other lock is taken under it.

#include "host/plugin_wrappers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CBaseDoc;
class QWidget;

class CPluginEntry {
public:
    // Runs identification on the path when enabled. A disabled library is never loaded: it stays
    // unidentified (kind none, described by its file name) until the user enables it, unless the
    // cache remembers what it said of itself when it was last loaded (Remember).
    CPluginEntry(const QString& path, int enabled);
    virtual ~CPluginEntry();
    void Identify();
    // Takes the identity the cache kept for a disabled library, without loading it.
    void Remember(const PluginIdentity& id);
    bool m_identified = false;   // loaded and probed in this run

    QString m_helpUrl;
    // Alert handler or field provider once loaded. Shared so that a handler being called stays
    // alive even when the manager removes its entry meanwhile.
    std::shared_ptr<CPluginBase> m_loaded;
    QString m_path;
    // The path's bytes as the cache row had them (empty when the row did not come from the
    // cache); written back in place of m_path, which cannot hold bytes that are no UTF-8.
    QByteArray m_pathBytes;
    int m_commandIds[2] = {-1, -1};
    QString m_description;
    int m_kind = TQ_PLUGIN_NONE;
    int m_enabled = 0;   // as the cache row gave it: any value but 0 is enabled
    QUuid m_guid;
    int m_version = 0;
};

class CPluginRegistry {
public:
    static CPluginRegistry& Instance();
    CPluginRegistry() = default;
    ~CPluginRegistry();
    CPluginRegistry(const CPluginRegistry&) = delete;
    CPluginRegistry& operator=(const CPluginRegistry&) = delete;

    // The two folders libraries are loaded from.
    static QString ShippedPluginFolder();   // beside the program
    static QString UserPluginFolder();      // under the home folder
    static QString CachePath();             // "Plugins.inf" in the home folder
    // True when the path names a file directly inside one of the two folders.
    static bool IsAllowedPluginPath(const QString& path);

    // status hears "<description> Loading..." for each cached library as its entry is made.
    void LoadCache(const std::function<void(const QString&)>& status = {});
    // Scans the program's own Plugins folder, appends what is new at the end of the table in the
    // folder's order and rewrites the cache (read back, the table is in description order). The
    // user's folder is not scanned: a library there is taken in only when the user adds it.
    void ScanPluginFolder();
    // False (and a trace line) when the cache could not be written.
    bool SaveCache();
    static PluginIdentity IdentifyPlugin(const QString& path);
    // Appends a library at the end of the table unless one of that GUID is registered.
    bool AddPluginIfNew(const QString& path, const QUuid& guid, int enabled);
    bool IsPathRegistered(const QString& path) const;
    // The GUID the table holds for a library (null when it is not known); nothing when the
    // library is not in the table.
    std::optional<QUuid> RegisteredGuidOf(const QString& path) const;
    QString FindHelpUrlByPath(const QString& path) const;
    QString GetPluginPath(int index) const;
    QString FindNameByGuid(const QUuid& guid, int kind) const;
    // The enabled quote-sheet column plug-ins in table order, (guid, description), for the
    // "Plugins" menus of sheets and snapshots; only libraries in the plug-in folders.
    QList<QPair<QUuid, QString>> EnabledQuoteSheetPlugins() const;
    // The library of an enabled column plug-in; empty when it is gone, disabled or elsewhere.
    QString EnabledQuoteSheetPluginPath(const QUuid& guid) const;
    void AddDocument(CBaseDoc* doc);
    void RemoveDocument(CBaseDoc* doc);
    void NotifyPluginChange(const QUuid& guid);

    // Hands an alert to every enabled alert handler, in table order.
    void BroadcastAlert(void* window, const QString& text1, const QString& text2,
                        TqColorRef foreground, TqColorRef background);
    // Asks every enabled alert handler that can to show its list of alerts (parent: the frame's
    // document area when null).
    void RecallAlerts(QWidget* parent = nullptr);
    // At the frame's close: every loaded wrapper but the field providers'.
    void ReleaseLoadedPlugins();

    static bool HasPluginProperties(const QString& path);
    static void ShowPluginProperties(const QString& path, QWidget* parent);

    // Removes every entry with that GUID (a field provider is stopped and destroyed through its
    // own entry first): a plug-in replaced by another version leaves no copy behind, a disabled
    // one included. False when none. Tells the documents and rewrites the cache.
    bool RemovePlugin(const QUuid& guid);
    // Sets the enabled flag of the entry with that GUID, as SetEnabledByPath does for its library;
    // false when none.
    bool SetEnabled(const QUuid& guid, bool enabled);
    // The same for the entry of that library; enabling one that was never identified identifies
    // it now (the user's consent). Enabling is refused (false, the entry stays disabled) when
    // there is no such entry, when the library is no plug-in, or while another library of the
    // same GUID is enabled: its path is then put in *enabledCopy. A disabled copy of the same
    // GUID does not stand in the way.
    bool SetEnabledByPath(const QString& path, bool enabled, QString* enabledCopy = nullptr);
    // Removes the entry of that library alone, as RemovePlugin does; the PlugIns manager's rows
    // name their entries so, since a disabled library may remember a GUID another one has.
    bool RemovePluginAtPath(const QString& path);

    // Read-only copy of one entry, for menus and dialogs.
    struct EntryInfo {
        QString path, description;
        int kind = TQ_PLUGIN_NONE, enabled = 0, version = 0;
        QUuid guid;
        // False: disabled and not loaded in this run; kind, GUID, version and description are then
        // those the cache remembered, or unknown (kind none) when it remembered none.
        bool identified = false;
    };
    int Count() const;
    QList<EntryInfo> Entries() const;

    // Loaded display wrappers (one per open display document).
    void AddDisplayWrapper(CDisplayPlugin* wrapper);
    void RemoveDisplayWrapper(CDisplayPlugin* wrapper);
    QList<CDisplayPlugin*> DisplayWrappers() const;

    // Field-provider hooks: the provider half of the host sets them (start-up and removal).
    // Removal is handed the entry going; its loaded wrapper names the provider to remove.
    std::function<void(CPluginEntry& entry)> onRemoveFieldProvider;
    // A field provider started for the library at that path: its wrapper becomes that entry's
    // loaded wrapper, so that removing the entry removes that provider and no other (a copy of
    // the library, of the same GUID, names none).
    void SetLoadedWrapper(const QString& path, const std::shared_ptr<CPluginBase>& wrapper);

    // Empties the table (tests).
    void Clear();

private:
    void InsertSorted(std::unique_ptr<CPluginEntry> entry);
    // The table's i-th entry as a loaded alert handler (loaded and kept on first use); null when
    // it is none or incomplete; *past set once i is beyond the table.
    std::shared_ptr<CAlertPlugin> AlertHandlerAt(int i, bool* past);
    void ScanFolder(const QString& folder, int enabledForNew);
    // The path of an enabled entry other than entry that has that GUID; empty when none. Lock held.
    QString EnabledCopyPath(const CPluginEntry& entry, const QUuid& guid) const;
    // Whether a library loaded in this run said it has that GUID.
    bool IsGuidIdentified(const QUuid& guid) const;
    bool RemoveEntries(const std::function<bool(const CPluginEntry&)>& which);

    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CPluginEntry>> m_entries;
    QList<QByteArray> m_comments;   // as read, byte for byte
    QList<CBaseDoc*> m_documents;
    QList<CDisplayPlugin*> m_displayWrappers;
};
