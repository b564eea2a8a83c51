#pragma once
// What start-up and shut-down need of the subsystems around the application shell, one small
// function per operation. Where a subsystem is built, its function calls the real thing; where
// it is not built yet, the function does the least that start-up needs (usually nothing) and
// says so. The issue that builds the subsystem replaces the body; callers never change.

#include <QString>

#include "marketdata/column_provider.h"
#include "framework/shell_hooks.h"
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
// Each appends its providers to the array and registers their functions in the catalogue:
// the built-in Position/Target and Hot List providers; the data service (also kept in its own
// global); one per enabled field-provider plug-in.
void CreateBuiltInProviders();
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
// The account the feed log-on is preset from: that of the first provider whose account user and
// account password are both set, else that of the last provider (empty without providers).
ProviderAccount LogonProviderAccount();
// Under the maker's brand the data-service account name is the service user of that account;
// start-up takes it once the feed log-on is done, and again whenever a later log-in of the data
// service sets the account texts (one that succeeds in the background after start-up).
// Without the maker flag the name is the one chosen in the data-service log-on, kept as it is.
void TakeDataServiceAccountName();

// --- Plug-in host and auxiliary windows ------------------------------------------------------
// The plug-in host's hooks: framework/shell_hooks.h.
void StartContentDownload();
void StopContentDownload();
// The explorer's installer sets what the two above run (ContentDownloadHooks).
// Splash window during start-up; nothing is shown until the host subsystem builds it.
void SplashCreate();
void SplashSetRange(int steps);
void SplashStatus(const QString& text);
void SplashStep();
void SplashClose();                               // closes now or when its time is up

// --- Quote sheets ----------------------------------------------------------------------------
// Requests the hot lists; true when they were filled.
bool RequestHotLists();
void ReleaseHotLists();
// The quote sheets' installer sets what the two above run (HotListHooks).

// --- Shell parts built with the main frame ---------------------------------------------------
void LoadControlPanelPermissions();
void CreateCounterNameTable();
void FreeCounterNameTable();
