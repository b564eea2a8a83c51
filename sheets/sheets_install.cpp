#include "sheets/sheets_install.h"

#include "framework/shell_hooks.h"
#include "framework/app_command_ids.h"
#include "framework/main_frame_interface.h"
#include "framework/doc_template.h"
#include "framework/frame_timers.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "framework/workspace_file.h"
#include "formula_ui/criteria_dlgs.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/feed_connection_state.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_column_plugin.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/grid/grid_model.h"
#include "sheets/hot_list_doc.h"
#include "sheets/hot_lists.h"
#include "sheets/my_lists.h"
#include "sheets/option_doc.h"
#include "sheets/position_dlg.h"
#include "sheets/scanner_doc.h"
#include "sheets/sheet_doc.h"
#include "framework/busy_marker.h"
#include "sheets/sheet_list_requests.h"
#include "sheets/sheet_prefs_dlg.h"
#include "sheets/sheet_view.h"
#include "sheets/sheet_view_extras.h"

void InstallGridPlugins(SheetsHostLinks links)
{
    GridPluginServices ps;
    ps.load = LoadGridColumnPluginLibrary;
    ps.pathForGuid = std::move(links.quoteSheetPluginPath);
    ps.enabledPlugins = std::move(links.quoteSheetPlugins);
    ps.host = std::move(links.hostObject);
    ps.registryHelpUrl = std::move(links.pluginHelpUrl);
    SetGridPluginServices(std::move(ps));
}

void InstallSheets(SheetsHostLinks links)
{
    GridServices s;
    s.requestsHeld = [] { return TheDataSetManager().AreRequestsHeld(); };
    s.qualify = [](const std::string& symbol) { return ParseQualifySymbol(symbol); };
    s.playWave = [](const std::string& wave) { PlayWaveFile(QString::fromStdString(wave)); };
    s.muted = &SheetSoundsMuted;
    // A sheet being read holds the other grids; the application's busy marker (a workspace read
    // or written, the main frame closing) holds every periodic refresh, the grids' among them.
    s.refreshHeld = [] { return CGridRefreshHold::Held() || IsAppBusy(); };
    // The bad-connection rule, never the feed's state parameter on its own (it reads 1 while
    // logged on).
    s.badConnection = [] {
        return g_AppPreferences.DenoteBadConn && FeedReportsBadConnection(TheDataSetManager().GetFeed());
    };
    s.badConnectionColor = [] { return GridColor(g_AppPreferences.BgBadConn); };
    s.broadcastAlert = std::move(links.broadcastAlert);
    SetGridServices(std::move(s));

    InstallGridPlugins(std::move(links));

    PluginCellCounter() = [] { return GetLivePluginCellCount(); };
    InstallGridLoadProgress();

    // The catalogue's set fills asynchronously: a started request counts as filled, its sink
    // copies the names as they arrive.
    GetHotListHooks().request = [] { return HotListCatalogue().Request(TheDataSetManager().GetFeed()); };
    GetHotListHooks().release = [] { HotListCatalogue().Release(); };
    InstallSheetListRequests([] { return TheDataSetManager().GetFeed(); });
    GetCriteriaDialogServices().hotListNames = [] {
        QStringList names;
        for (const std::string& name : HotListCatalogue().Symbols())
            names << QString::fromStdString(name);
        return names;
    };
    GetCriteriaDialogServices().runMyListsEditor = [](QWidget* parent) {
        CMyListsDlg dialog(parent);
        dialog.exec();
    };
    SetBuiltInProviderFactory([] {
        for (CColumnProvider* provider : {CreatePositionColumnProvider(), CreateHotListColumnProvider()}) {
            ProviderArray().push_back(provider);
            RegisterProviderFields(provider);
        }
    });
    IMainFrame::SetPositionsWindowMaker([](QWidget* parent) -> QWidget* { return OpenPositionWindow(parent); });
    InstallSheetDocuments();
    InstallSheetPrefsDialogs();
    InstallScannerSheets();
}

void InstallGridLoadProgress()
{
    // A long grid read keeps the loading window alive and stops at its Cancel.
    const auto pumpLoading = [] {
        const auto& pump = GetWorkspaceHooks().loadingPumpAndCancelled;
        return pump && pump();
    };
    SetGridLoadProgress(
        pumpLoading,
        [] {
            if (const auto& pump = GetWorkspaceHooks().loadingPumpAndCancelled)
                pump();
        },
        [](const std::string& symbol) { SetLoadingWorkspaceDetail(QString::fromStdString(symbol)); });
}

void InstallSheetDocuments()
{
    const auto view = [](CBaseDoc* doc) -> QWidget* { return new CSgView(qobject_cast<CSgDoc*>(doc)); };
    for (auto [docKind, sheetKind] : {std::pair{DocKind::QuoteSheet, SheetKind::Quote},
                                      std::pair{DocKind::HotList, SheetKind::HotList},
                                      std::pair{DocKind::Scanner, SheetKind::Scanner}}) {
        const SheetKind kind = sheetKind;
        RegisterDocTypeFactories(docKind, [kind](CDocTemplate*) -> CBaseDoc* {
            if (kind == SheetKind::HotList)
                return new CHotListDoc;
            if (kind == SheetKind::Quote && GetNewDocumentHandOver().alertSheet)
                return new CAlertDoc;
            return new CSgDoc(kind);
        }, view);
    }
    InstallOptionSheet();
    InstallHotListDocument();
    // A sheet whose closing line is lost reads on past its own blocks, to the next window.
    for (DocKind kind : {DocKind::QuoteSheet, DocKind::OptionSheet, DocKind::HotList, DocKind::Scanner})
        RegisterDocTypeBlocks(kind, CSgDoc::OpensOwnBlock);
    CFrameTimers::SetCycledSheet([] { return CSgDoc::CycledSheet() != nullptr; }, [] {
        if (CSgDoc* doc = CSgDoc::CycledSheet())
            doc->RefreshAllViews();
    });
}
