#include "app/app_services.h"

#include "app/feed_logon.h"
#include "app/util/debug_log.h"
#include "formula/alert_profile_list.h"
#include "formula/black_scholes.h"
#include "formula/color_rules_mgr.h"
#include "formula/color_study_lib.h"
#include "formula/expression_object_server.h"
#include "formula/formula_lib.h"
#include "formula/overlay_symbol_table.h"
#include "formula/time_alert_list.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/data_service_program.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"

int g_nFeedMarker = 0;

namespace {

std::vector<CColumnProvider*> g_providers;

} // namespace

CDataFeed* CreateProgramFeed()
{
    // The dravix client library's one client object; the base feed only when it is missing.
    if (pDravixClient)
        return new CDravixFeed(pDravixClient);
    return new CBaseDataFeed;
}

QString FeedServiceDisplayName() { return QStringLiteral("Dravix"); }

int RunFeedLogonDialog(const QString& presetUser, const QString& presetPassword)
{
    return RunFeedLogon(presetUser, presetPassword);
}

bool RunServiceLogonDialog(int, QString*) { return false; }

void InitDataSetManager(const std::string& folder)
{
    TheDataSetManager().Init(folder);
    // Formulas (the status bar's quote panes among them) reach market data through this binder.
    SetFormulaMarketData(&TheFormulaMarketData());
}
void SetDataSetManagerFeed(CDataFeed* feed) { TheDataSetManager().SetFeed(feed); }
void ShutdownDataSetManager() { TheDataSetManager().Shutdown(); }
void DeleteSymbolCacheFile() { TheDataSetManager().DeleteSymbolCacheFile(); }

void SetOptionPricingDefaults(double interestRate, double costOfCarry, int useLast)
{
    TBlackScholes::SetPreferences({interestRate, costOfCarry, useLast});
}

void LoadLibraryFiles()
{
    // The designed order; "WebLinks.inf" (between the colour-study library and the colour
    // rules) belongs to the host subsystem and joins here when it is built.
    CTimeAlertList::Instance().Load();
    CAlertProfileList::Instance().Load();
    CFormulaLib::Instance().Load();
    CColorStudyLib::Instance().Load();
    CColorRulesMgr::Instance().Load();
}

void LoadAutoTier() { COverlaySymbolTable::Instance().Load(); }

namespace {
CExpressionObjectServer* g_expressionServer = nullptr;
}

void RegisterExpressionObjectServer()
{
    if (g_expressionServer)
        return;
    g_expressionServer = new CExpressionObjectServer;
    if (!g_expressionServer->Register())
        DebugLog("Expression object not published: no session bus, or another copy serves it\n");
}

void FreeExpressionObjectServer()
{
    delete g_expressionServer;
    g_expressionServer = nullptr;
}

std::vector<CColumnProvider*>& ProviderArray() { return g_providers; }


void CreateBuiltInProviders() {}

void CreateDataServiceProvider()
{
    if (CRankDataService* service = CreateProgramDataService())
        g_providers.push_back(service);
}


bool StartProvider(CColumnProvider* provider) { return provider->Initialize(); }
void StopProvider(CColumnProvider* provider) { provider->Shutdown(); }
void WaitProviderQuiet(CColumnProvider* provider) { provider->OnMainWindowDestroy(); }

void FreeProvider(CColumnProvider* provider)
{
    // A plug-in's provider goes through its plug-in; the data service's owner frees it.
    if (provider->m_pluginWrapper[0])
        return;
    if (provider == GetRankDataService())
        FreeProgramDataService();
    else
        delete provider;
}

ProviderAccount GetProviderAccount(CColumnProvider* provider)
{
    ProviderAccount account;
    account.servicePassword = QString::fromStdString(provider->GetInfoText(0));
    account.serviceUser = QString::fromStdString(provider->GetInfoText(1));
    account.accountPassword = QString::fromStdString(provider->GetInfoText(2));
    account.accountUser = QString::fromStdString(provider->GetInfoText(3));
    return account;
}

PluginHostHooks& GetPluginHostHooks()
{
    static PluginHostHooks hooks;
    return hooks;
}

void StartContentDownload() {}
void StopContentDownload() {}
void SplashCreate() {}
void SplashSetRange(int) {}
void SplashStatus(const QString&) {}
void SplashStep() {}
void SplashClose() {}

bool RequestHotLists() { return false; }
void ReleaseHotLists() {}

void LoadControlPanelPermissions() {}
