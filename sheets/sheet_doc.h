#pragma once
// CSgDoc: the document behind every sheet window (quote sheet, option sheet, alert sheet, hot
// list, scanner). It owns the sheet's grids until a view takes them into its window, gives the
// window its numbered title, reads and writes the sheet section (workspaces and style files),
// and fills sheets from server lists (hot lists, symbol sets, option chains).
//
// Server lists are waited for without blocking the GUI thread: the request is polled from a
// timer owned by the document, so a sheet closed meanwhile simply drops its request.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app_command_ids.h"
#include "framework/base_doc.h"
#include "util/text_record.h"

#include "sheets/grid/grid_ctrl.h"

enum class SheetKind { Quote, Option, Alert, HotList, Scanner };

// Update hints of the sheet view.
namespace SgHint {
inline constexpr qint64 ReadHideTitle = 1;   // the sheet was read with its title hidden
inline constexpr qint64 ReadShowTitle = 2;   // ... with its title shown
inline constexpr qint64 SetPlacement = 4;    // CSgPlacementHint to apply
inline constexpr qint64 GetPlacement = 8;    // CSgPlacementHint to fill
inline constexpr qint64 GetSplitter = 16;    // CSgSplitterHint to fill
inline constexpr qint64 SetSplitter = 32;    // CSgSplitterHint to apply
inline constexpr qint64 RefreshRows = 64;    // auto-cycler step
} // namespace SgHint

class CSgPlacementHint : public QObject {
    Q_OBJECT
public:
    WinRect rect;
    std::string placement;
    bool styleLoad = false;
};

class CSgSplitterHint : public QObject {
    Q_OBJECT
public:
    int first = 0;
    int second = 0;
};

// One request of a server list. The engines (hot lists, symbol-list requests) implement it; the
// document polls Finished() and then takes Symbols().
class ISheetListRequest {
public:
    virtual ~ISheetListRequest() = default;
    virtual bool Finished() const = 0;
    virtual std::vector<std::string> Symbols() const = 0;
    // Whether what came before the wait ran out counts (a list that never reported completion
    // but delivered symbols is taken as it stands).
    virtual bool Answered() const { return Finished(); }
};
enum class SheetListKind { HotList, SymbolSet, OptionChain };
using SheetListRequestFactory =
    std::function<std::unique_ptr<ISheetListRequest>(SheetListKind, const std::string& name)>;
void SetSheetListRequestFactory(SheetListRequestFactory factory);

// The Import Hotlist / Symbol Set / Option Chain dialogs: fill name and mode (1-4) and answer
// true on OK. initial is the symbol bar's symbol for option chains. Installed by the dialogs'
// owner; while none is installed the import commands are greyed.
using SheetListDialog = std::function<bool(QWidget* parent, SheetListKind kind, const std::string& initial,
                                           std::string& name, int& mode)>;
void SetSheetListDialog(SheetListDialog dialog);
// Whether the hot-list catalogue holds a name (the Import Hot List command needs one).
void SetHotListCatalogueCheck(std::function<bool()> hasNames);

// The texts a command leaves for the next new sheet window; the window's OnNewDocument takes
// them (and empties them).
struct SheetPending {
    std::string hotList, symbolSet, underlying;
    std::vector<std::string> symbols;
};
SheetPending& PendingSheetContent();

// True for an "OPRA:" option symbol of a put (month codes M to X).
bool IsPutOptionSymbol(const std::string& symbol);

class CSgDoc : public CBaseDoc {
    Q_OBJECT
public:
    enum CommandId : int {
        ID_LOAD_STYLE = AppCommandIds::ID_LOAD_STYLE, ID_LOAD_DEFAULT_STYLE = AppCommandIds::ID_LOAD_DEFAULT_STYLE,
        ID_SET_DEFAULT_STYLE = AppCommandIds::ID_SET_DEFAULT_STYLE, ID_SAVE_STYLE = AppCommandIds::ID_SAVE_STYLE,
        ID_RECENT_STYLE_FIRST = AppCommandIds::ID_RECENT_STYLE_FIRST,
        ID_RECENT_STYLE_LAST = AppCommandIds::ID_RECENT_STYLE_LAST,
        ID_HELP_FIRST = 8601, ID_HELP_LAST = 8650, ID_IMPORT_HOT_LIST = 33010,
        ID_IMPORT_OPTION_CHAIN = 33011, ID_IMPORT_SYMBOL_SET = 33012, ID_AUTO_CYCLER = AppCommandIds::ID_AUTO_CYCLE_SHEET,
    };
    // How long a server list is waited for.
    static constexpr int kListWaitMs = 5000;
    static constexpr int kListPollMs = 50;

    explicit CSgDoc(SheetKind kind = SheetKind::Quote);
    ~CSgDoc() override;

    SheetKind Kind() const { return m_kind; }
    void SetKind(SheetKind kind);
    bool IsOptionSheet() const { return m_kind == SheetKind::Option; }
    bool IsAlertSheet() const { return m_kind == SheetKind::Alert; }
    bool IsHotList() const { return m_kind == SheetKind::HotList; }
    bool IsScanner() const { return m_kind == SheetKind::Scanner; }
    static const char* TypeName(SheetKind kind);
    static const char* DefaultTitle(SheetKind kind);
    static const char* StyleFileName(SheetKind kind);
    static const char* SectionName(SheetKind kind);
    // Whether an opening line (`lineBefore` the line before it) opens one of the blocks a sheet
    // writes inside its section: each grid's marker and its definition's blocks.
    static bool OpensOwnBlock(const std::string& opening, const std::string& lineBefore);
    QString DefaultStylePath() const;
    // A new sheet opens in its kind's default style ("Set as Default Style" writes it) when
    // there is one.
    void ApplyDefaultStyle();

    // Numbered titles: the kind's title with the next number of its kind (from 1), past every
    // open window's of that title.
    QString TakeNumberedTitle(SheetKind kind) const;
    static void ResetTitleCounters();

    // The grids, main grid first. The view takes them into its window; the document frees only
    // grids no window took.
    const QList<QPointer<CGridCtrl>>& Grids() const { return m_grids; }
    CGridCtrl* MainGrid() const { return m_grids.isEmpty() ? nullptr : m_grids.front().data(); }
    bool IsBulkInsert() const { return m_bulkInsert; }
    bool IsBusy() const { return m_busy > 0; }
    void SetBusy(bool on) { m_busy += on ? 1 : -1; }
    bool TitleWasRead() const { return m_titleRead; }
    bool IsStyleLoad() const { return m_styleLoad; }

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    void OnCloseDocument() override;
    void Serialize(QIODevice& file, bool storing) override;
    bool LoadSheetStyle(const QString& path);
    // A style load that also takes the file's rows (the "Entire Quote Sheet" import).
    bool LoadWholeSheet(const QString& path);
    // Why the file at path cannot be taken as a whole sheet (the message to show), or an empty
    // text when it can; asked before anything of the sheet is given up for it.
    static QString WholeSheetFileProblem(const QString& path);

    // Hooks around a read, for the kinds that keep more state (hot lists, scanners).
    virtual void BeforeRead() {}
    virtual void AfterRead() {}
    // The view's one-second tick (hot lists and scanners run their rows from it).
    virtual void OnViewTimer(CGridCtrl&) {}
    // The grid's did-not-pass mark (its corner button) was pressed: the scanner offers the
    // symbols its last scan left without an answer; nothing by default.
    virtual void OfferNotPassed(QWidget* /*parent*/) {}

    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // The help pages of the sheet's plug-in columns (the frame's help button).
    int HasPluginHelp() override;
    void ShowPluginHelpMenu(CBaseFrame* frame, int x, int y) override;

    // Inserting a server list: mode 1 opens an option sheet (chains only), 2 a new window, 3
    // appends, 4 replaces. Modes 3 and 4 complete later; done (may be empty) is told how many
    // symbols were inserted, -1 when no answer came in time.
    void InsertServerList(SheetListKind kind, const std::string& name, int mode,
                          std::function<void(int inserted)> done = {});
    bool IsWaitingForList() const { return m_listRequest != nullptr; }
    // Appends symbols below the last used row of the grid as bound rows.
    int AppendSymbols(const std::vector<std::string>& symbols, bool replace);

    // The main frame's auto-cycler step reaches the cycled sheet through this.
    static CSgDoc* CycledSheet();
    static void SetCycledSheet(CSgDoc* doc);
    void RefreshAllViews();

    // A placement sent while no window shows the document yet (a workspace read, a new alert
    // sheet) waits here for the view to take it.
    bool TakePendingPlacement(CSgPlacementHint& out);
    bool HasPendingPlacement() const { return m_hasPendingPlacement; }

    // The default colour rules of Net and Net% columns (green at or above 0, red below).
    static const class CColorRuleSet& DefaultNetRules();

protected:
    void SetUpGrids();
    // A further grid (the option sheet's puts); the document frees it unless a window took it.
    void AddGrid(CGridCtrl* grid) { m_grids.append(grid); }
    // The request of a server list; the kinds that fetch a list themselves override it.
    virtual std::unique_ptr<ISheetListRequest> MakeListRequest(SheetListKind kind, const std::string& name);
    // Splitter values read from the sheet section.
    virtual void ApplySplitter(CSgSplitterHint& splitter);
    // An option chain that came back without a contract; the user who asked for it is told.
    virtual void OnEmptyOptionChain();

private:
    void SendPlacement(CSgPlacementHint& placement);
    void PollListRequest();
    void FinishListRequest(bool arrived);

    SheetKind m_kind = SheetKind::Quote;
    QList<QPointer<CGridCtrl>> m_grids;
    bool m_titleRead = false;
    bool m_bulkInsert = false;
    bool m_styleLoad = false;
    bool m_wholeSheetLoad = false;
    int m_busy = 0;
    bool m_hasPendingPlacement = false;
    WinRect m_pendingRect;
    std::string m_pendingPlacement;
    bool m_pendingStyleLoad = false;

    std::unique_ptr<ISheetListRequest> m_listRequest;
    SheetListKind m_listKind = SheetListKind::SymbolSet;
    int m_listMode = 3;
    qint64 m_listStarted = 0;
    QTimer m_listTimer;
    std::function<void(int)> m_listDone;
};
