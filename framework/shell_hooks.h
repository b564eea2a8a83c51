#pragma once
// The hooks between the program and the window kinds below it. The window kinds' installers set
// the hooks the program calls (plug-in host, content download, simple alerts, hot lists, the
// built-in providers); the program's parts set the requests the window kinds make of it
// (ShellRequests). Each may be left empty: the call then does nothing, a question answers no.

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CColumnProvider;
class CDataFeed;
class IMainFrame;
struct LineHitInfo;

// --- Field providers -------------------------------------------------------------------------
// The ordered provider array, owned by the application.
std::vector<CColumnProvider*>& ProviderArray();
// The quote sheets' installer lends CreateBuiltInProviders the two built-in providers' maker.
void SetBuiltInProviderFactory(std::function<void()> factory);
std::function<void()>& BuiltInProviderFactory();

// The quote sheets' count of live plug-in cells, which the memory statistics show; left empty, 0.
std::function<int()>& PluginCellCounter();

// --- Plug-in host and auxiliary windows ------------------------------------------------------
// Set by the plug-in host's installer; each may be left empty (start-up then finds no plug-ins).
struct PluginHostHooks {
    // The cache, then the folder scan; each cached plug-in is named to status as it loads.
    std::function<void(const std::function<void(const QString&)>& status)> discoverPlugins;
    std::function<void()> createPluginProviders;        // one per enabled field-provider plug-in
    std::function<void(CDataFeed* feed)> setHostFeed;   // the feed plug-ins read
    std::function<void()> releaseLoadedPlugins;         // the frame's close: non-provider wrappers
    std::function<void()> shutdownPlugins;              // the end of shut-down: providers' wrappers
    std::function<void()> loadWebLinks;                 // "WebLinks.inf", fifth of the library files
};
PluginHostHooks& GetPluginHostHooks();
// The explorer's installer sets what StartContentDownload / StopContentDownload run; left empty,
// they do nothing.
struct ContentDownloadHooks {
    std::function<void()> start;
    std::function<void()> stop;
};
ContentDownloadHooks& GetContentDownloadHooks();
// The display plug-ins hear of the bad-connection colour and its switch (properties 16 and 17)
// through this hook, set by the plug-in host; left empty, nobody is told.
std::function<void(int property, uint32_t value)>& DisplayPropertyBroadcastHook();

// --- Simple alerts ---------------------------------------------------------------------------
// The simple-alert window's installer sets these; the chart and the sheets ask through
// AddSimpleAlert / AddCustomAlert. Left empty, the requests do nothing.
struct SimpleAlertHooks {
    // "symbol,interval" and the clicked line's point record
    std::function<void(const QString& symbolInterval, const LineHitInfo& line)> addLineAlert;
    std::function<void(const QString& symbol, const QString& formula, const QString& description)> addAlert;
    // The alert window's "&Alerts" menu for the menu bar: command id and text, id 0 a separator.
    // The commands go to the active alert window.
    std::vector<std::pair<int, QString>> menuRows;
};
SimpleAlertHooks& GetSimpleAlertHooks();
// Opens the simple-alert window's add dialog (creating the window when none is open) for a chart
// line ("symbol,interval" and the line's point record) or for a formula alert.
void AddSimpleAlert(const QString& symbolInterval, const LineHitInfo& line);
void AddCustomAlert(const QString& symbol, const QString& formula, const QString& description);

// --- Quote sheets ----------------------------------------------------------------------------
// The quote sheets' installer sets these; without them there are no hot lists.
struct HotListHooks {
    std::function<bool()> request;
    std::function<void()> release;
};
HotListHooks& GetHotListHooks();

// --- What the window kinds ask of the program ------------------------------------------------
struct ShellRequests {
    // The application object, while it lives: whether there is one, whether it is shutting down,
    // and its main frame (null before the frame exists and after it is gone).
    std::function<bool()> hasApplication;
    std::function<bool()> isShuttingDown;
    std::function<IMainFrame*()> mainFrame;
    // The application's commands, while they live: opens a link handed over by a window ("HTTP:"
    // addresses in a web document).
    std::function<void(const QString& link)> openWebLink;
    // Opens a link of the user's web-links library; false when no window opened.
    std::function<bool(const QString& address)> openLibraryWebLink;
};
ShellRequests& GetShellRequests();
bool ShellHasApplication();
bool IsShellShuttingDown();
IMainFrame* ShellMainFrame();
void ShellOpenWebLink(const QString& link);
