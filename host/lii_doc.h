#pragma once
// CLIIDoc: the document of a Level II window. It owns the feed's Level II set of its symbol and
// the sink the set notifies, remembers when each market maker's quote last changed (so the panes
// can show the change colour for a few seconds), keeps the user's trackers and hidden market
// makers, and holds every display setting the panes, the meter and the dialogs read. Rows are
// never copied: panes and meter read them from the set under its read lock while they paint.
//
// Threads: the sink may be called on the feed's thread. The change map is guarded by one
// exclusive lock (m_changeLock) shared by the update, the painting and the expiry; lock order:
// the set's read lock first, then m_changeLock. Repaints requested by the feed are coalesced
// into one queued repaint on the document's (GUI) thread.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/base_doc.h"
#include "util/text_record.h"
#include "marketdata/feed_sets.h"

class CLIIDoc;

// Update hints of the Level II window (the answering side is the pane, CLIIView).
namespace LIIHint {
inline constexpr qint64 GetLayout = 1;       // CLIILayoutHint to fill
inline constexpr qint64 SetLayout = 2;       // CLIILayoutHint to apply
inline constexpr qint64 ShowCaption = 4;
inline constexpr qint64 HideCaption = 8;
inline constexpr qint64 Font = 16;           // base font or settings changed: re-font and repaint
inline constexpr qint64 Repaint = 32;
inline constexpr qint64 GetSplitter = 64;    // CLIISplitterInfo to fill
inline constexpr qint64 SetSplitter = 128;   // CLIISplitterInfo to apply
inline constexpr qint64 GetColumns = 256;    // CLIIColumnLayout to fill
inline constexpr qint64 SetColumns = 512;    // CLIIColumnLayout to apply
inline constexpr qint64 ColumnSync = 1024;   // CLIIColumnSync from another pane
inline constexpr qint64 BookChanged = 2048;  // the feed changed rows: repaint every pane
} // namespace LIIHint

inline constexpr int kLIIColumnCount = 5;

class CLIILayoutHint : public QObject {
    Q_OBJECT
public:
    std::string placement;
    WinRect rect;
    bool styleLoad = false;
};

class CLIISplitterInfo : public QObject {
    Q_OBJECT
public:
    int stacked = 0;
    int size = 0;
};

// Column orders and widths of both panes; a list that was not read stays empty.
class CLIIColumnLayout : public QObject {
    Q_OBJECT
public:
    std::vector<int> bidWidths, bidOrder, askWidths, askOrder;
};

class CLIIColumnSync : public QObject {
    Q_OBJECT
public:
    std::vector<int> widths, order;
};

struct CLIITracker {
    uint32_t backColor = 0x000080;
    uint32_t textColor = 0xFFFFFF;
};

// The document's display settings, named after their file keys.
struct LIISettings {
    bool Meter = true;
    bool Grid = true;
    uint32_t TextColor = 0x000000;
    uint32_t BackColor = 0xFFFFFF;
    uint32_t EmptyColor = 0x808080;
    uint32_t GridColor = 0xC0C0C0;
    uint32_t ChangeColor = 0x00FFFF;
    std::vector<uint32_t> LevelColor{0xFFFF00, 0x00FF00, 0x00FFFF, 0xFF0000};
    int Mode = 0;
    double Increment = 0.05;
    double Percent = 0.05;
    int LiiFormat = 7;       // "DontCare": the feed's own price text
    int LiiDecimals = 2;
    bool AutoSync = true;
};

// The document's implementation of the set sink: hands row changes to its document.
class CLIILevelSink final : public CFeedSetSink {
public:
    explicit CLIILevelSink(CLIIDoc* doc) : m_doc(doc) {}
    long OnUpdate(CFeedSet* set, long a, long b, long c, long d) override;

private:
    CLIIDoc* m_doc;
};

class CLIIDoc : public CBaseDoc {
    Q_OBJECT
public:
    // Level II notification types.
    static constexpr long kUpdateReset = 0;
    static constexpr long kUpdateRow = 2;
    // How long a changed row keeps the change colour after its last change (ms, exclusive).
    static constexpr uint32_t kChangeHoldMs = 3000;

    enum CommandId : int {
        ID_LII_PREFERENCES = 33018, ID_LII_GRID_LINES = 32967, ID_LII_AUTO_SYNC = 33418,
        ID_LII_REMOVE_ALL_TRACKERS = 32907, ID_LII_FORMAT_DEFAULT = 32888,
        ID_LII_DECIMALS_0 = 32889, ID_LII_DECIMALS_4 = 32893, ID_LOAD_STYLE = 32881,
        ID_LOAD_DEFAULT_STYLE = 32882, ID_SET_DEFAULT_STYLE = 32883, ID_SAVE_STYLE = 32985,
        ID_RECENT_STYLE_FIRST = 8700, ID_RECENT_STYLE_LAST = 8750,
    };

    CLIIDoc();
    ~CLIIDoc() override;

    // --- settings ---
    const LIISettings& Settings() const { return m_s; }
    LIISettings& MutableSettings() { return m_s; }
    QString GetSymbol() const { return m_symbol; }

    // --- the book ---
    CFeedLevelIISet* GetLevelIISet() const { return m_set; }
    void OnLinkChange(const QString& symbol, const QString& interval, int allSessions,
                      int symbolGroup, int intervalGroup, int force) override;
    // Called through the sink, on any thread.
    void OnLevelIIUpdate(CFeedSet* set, long type, long isBid, long record, long extra);
    bool IsChanged(const std::string& id, int side) const;
    bool ExpireChanges(int side);
    bool ExpireChanges(int side, uint32_t now);
    size_t ChangeCount() const;
    // Takes the reset-pending flag; the caller then refreshes the title (inside the read lock).
    bool TakeResetPending() { return m_resetPending.exchange(false); }
    void RefreshTitleFromSet();
    // The tick clock of change times (milliseconds, 32-bit); tests replace it.
    static void SetTickSource(std::function<uint32_t()> source);
    static uint32_t TickCount();
    static std::string ChangeKey(int side, const std::string& id);

    // --- trackers and hidden market makers ---
    void AddTracker(const std::string& id, uint32_t textColor, uint32_t backColor, bool updateViews);
    const CLIITracker* FindTracker(const std::string& id) const;
    void RemoveTracker(const std::string& id);
    void RemoveAllTrackers();
    const std::map<std::string, CLIITracker>& Trackers() const { return m_trackers; }
    void HideMarketMaker(const std::string& id);
    void UnhideMarketMaker(const std::string& id);
    bool IsHidden(const std::string& id) const;
    const std::vector<std::string>& HiddenList() const { return m_hidden; }

    // --- commands that need no dialog; false when the id is not one of them ---
    bool OnCommand(int id);
    bool IsCommandChecked(int id) const;
    bool IsCommandEnabled(int id) const;

    // --- files ---
    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    void Serialize(QIODevice& file, bool storing) override;
    // A style load keeps the symbol and the frame's position; returns whether the file was read.
    bool LoadLevelIIStyle(const QString& path);
    bool IsStyleLoad() const { return m_styleLoad; }
    // A document read before its window existed keeps the window's stored layout (frame
    // position, splitter, columns) until the window is shown; the window then asks for it here.
    void ReplayPendingLayout();
    static QString DefaultStylePath();

private:
    void ReleaseSet();
    void WriteLevelII(QIODevice& file);
    void ReadLevelII(QIODevice& file);
    void RequestBookRepaint();

    LIISettings m_s;
    QString m_symbol;
    std::map<std::string, CLIITracker> m_trackers;
    std::vector<std::string> m_hidden;

    mutable std::mutex m_changeLock;   // after the set's read lock
    std::unordered_map<std::string, uint32_t> m_changes;

    CFeedLevelIISet* m_set = nullptr;
    std::unique_ptr<CLIILevelSink> m_sink;
    std::atomic<bool> m_resetPending{false};
    std::atomic<bool> m_repaintQueued{false};
    bool m_styleLoad = false;
    std::unique_ptr<CLIILayoutHint> m_pendingLayout;
    std::unique_ptr<CLIISplitterInfo> m_pendingSplitter;
    std::unique_ptr<CLIIColumnLayout> m_pendingColumns;
};
