#pragma once
// What start-up and shut-down need of the subsystems around the application shell, one small
// function per operation. Where a subsystem is built, its function calls the real thing; where
// it is not built yet, the function does the least that start-up needs (usually nothing) and
// says so. The issue that builds the subsystem replaces the body; callers never change.

#include <QString>

#include "marketdata/column_provider.h"
#include <functional>
#include <utility>
#include <string>
#include <vector>

class CDataFeed;
class QObject;
class QWidget;

// --- Market data and log-on ------------------------------------------------------------------
// The program's feed: over the dravix client library (real), else the base feed with its
// defaults (no library behind it: status "no connection").
CDataFeed* CreateProgramFeed();
// The display name of the feed service in the log-on status steps.
QString FeedServiceDisplayName();
// Feed log-on dialog: 1 (IDOK) to go on, 2 (IDCANCEL) when the user cancelled. Not built yet:
// start-up goes on without a log-on.
int RunFeedLogonDialog(const QString& presetUser, const QString& presetPassword);
// Data-service log-on dialog ("TolvaneQuote Logon"), run while the brand's maker flag is clear:
// true on OK with the chosen account name.
bool RunServiceLogonDialog(int webLogon, QString* accountName);
// Data-set manager: initialise with the folder of its symbol cache, hand it the feed, shut it
// down, delete its symbol cache file.
void InitDataSetManager(const std::string& folder);
void SetDataSetManagerFeed(CDataFeed* feed);
void ShutdownDataSetManager();
void DeleteSymbolCacheFile();

// Process-wide feed marker: start-up sets it to 1 once the feed exists (the chart reader reads it).
extern int g_nFeedMarker;

// --- Formula engine and libraries ------------------------------------------------------------
// The option functions' process-wide defaults, copied from the preferences at start-up.
void SetOptionPricingDefaults(double interestRate, double costOfCarry, int useLast);
// Library files in start-up order: time alerts, alert profiles, formula library, colour-study
// library, web links, colour rules.
void LoadLibraryFiles();
void LoadAutoTier();
// The expression automation object for other programs, on the user's session bus only (without
// a bus, or when another copy serves it, start-up goes on without it). Freed at shut-down before
// the data-set manager, because its formulas hold market-data subscriptions.
void RegisterExpressionObjectServer();
void FreeExpressionObjectServer();

// --- Field providers -------------------------------------------------------------------------
// The ordered provider array, owned by the application.
std::vector<CColumnProvider*>& ProviderArray();
// Each appends its providers to the array and registers their functions in the catalogue:
// the built-in Position/Target and Hot List providers; the data service (also kept in its own
// global); one per enabled field-provider plug-in.
void CreateBuiltInProviders();
// The quote sheets' installer lends CreateBuiltInProviders the two built-in providers' maker.
void SetBuiltInProviderFactory(std::function<void()> factory);
void CreateDataServiceProvider();
bool StartProvider(CColumnProvider* provider);
void StopProvider(CColumnProvider* provider);
void WaitProviderQuiet(CColumnProvider* provider);   // the frame's destroy handler
// Unregisters the provider's functions and frees it (plug-in providers through their plug-in).
void FreeProvider(CColumnProvider* provider);
struct ProviderAccount {
    QString servicePassword, serviceUser, accountPassword, accountUser;
};
ProviderAccount GetProviderAccount(CColumnProvider* provider);

// --- Plug-in host and auxiliary windows ------------------------------------------------------
// Set by the plug-in host's installer; each may be left empty (start-up then finds no plug-ins).
struct PluginHostHooks {
    std::function<void()> discoverPlugins;              // the cache, then the folder scan
    std::function<void()> createPluginProviders;        // one per enabled field-provider plug-in
    std::function<void(CDataFeed* feed)> setHostFeed;   // the feed plug-ins read
    std::function<void()> releaseLoadedPlugins;         // the frame's close: non-provider wrappers
    std::function<void()> shutdownPlugins;              // the end of shut-down: providers' wrappers
    std::function<void()> loadWebLinks;                 // "WebLinks.inf", fifth of the library files
};
PluginHostHooks& GetPluginHostHooks();
void StartContentDownload();
void StopContentDownload();
// The explorer's installer sets what the two above run; left empty, they do nothing.
struct ContentDownloadHooks {
    std::function<void()> start;
    std::function<void()> stop;
};
ContentDownloadHooks& GetContentDownloadHooks();
// Splash window during start-up; nothing is shown until the host subsystem builds it.
void SplashCreate();
void SplashSetRange(int steps);
void SplashStatus(const QString& text);
void SplashStep();
void SplashClose();                               // closes now or when its time is up

// --- Simple alerts ---------------------------------------------------------------------------
// The simple-alert window's installer sets these; the chart and the sheets ask through
// CQAppApp::AddSimpleAlert / AddCustomAlert. Left empty, the requests do nothing.
struct LineHitInfo;
struct SimpleAlertHooks {
    // "symbol,interval" and the clicked line's point record
    std::function<void(const QString& symbolInterval, const LineHitInfo& line)> addLineAlert;
    std::function<void(const QString& symbol, const QString& formula, const QString& description)> addAlert;
    // The alert window's "&Alerts" menu for the menu bar: command id and text, id 0 a separator.
    // The commands go to the active alert window.
    std::vector<std::pair<int, QString>> menuRows;
};
SimpleAlertHooks& GetSimpleAlertHooks();

// --- Quote sheets ----------------------------------------------------------------------------
// Requests the hot lists; true when they were filled.
bool RequestHotLists();
void ReleaseHotLists();
// The quote sheets' installer sets these; without them there are no hot lists.
struct HotListHooks {
    std::function<bool()> request;
    std::function<void()> release;
};
HotListHooks& GetHotListHooks();

// --- Shell parts built with the main frame ---------------------------------------------------
void LoadControlPanelPermissions();
void CreateCounterNameTable();
void FreeCounterNameTable();
