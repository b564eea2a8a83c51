#include "app/app_services.h"

#include "app/feed_logon.h"
#include "framework/symbol_link_hub.h"
#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "app/splash_dlg.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/content_menu.h"
#include "util/control_panel_permissions.h"
#include "util/debug_log.h"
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
#include "marketdata/service_logon_dlg.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"

#include <QDir>

int g_nFeedMarker = 0;

namespace {

std::vector<CColumnProvider*>& g_providers = ProviderArray();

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

bool RunServiceLogonDialog(int webLogon, QString* accountName)
{
    // The Login Status window shows the service's steps now and the feed's after them; the
    // feed log-on closes it.
    if (!g_pLoginStatusDlg) {
        g_pLoginStatusDlg = new CLoginStatusDlg;
        g_pLoginStatusDlg->AddStep(1, QStringLiteral("TolvaneQuote: Connecting"));
        g_pLoginStatusDlg->AddStep(2, QStringLiteral("TolvaneQuote: Connected"));
        g_pLoginStatusDlg->AddStep(3, QStringLiteral("TolvaneQuote: Logging On"));
        g_pLoginStatusDlg->AddStep(4, QStringLiteral("TolvaneQuote: Logon Complete"));
        g_pLoginStatusDlg->SetStepState(1, CLoginStatusDlg::kInProgress);
    }
    g_pLoginStatusDlg->MoveToCorner();
    CServiceLogonDlg::s_webLogon = webLogon;
    CServiceLogonDlg dlg;
    if (dlg.exec() != QDialog::Accepted) {
        delete g_pLoginStatusDlg;
        g_pLoginStatusDlg = nullptr;
        return false;
    }
    g_pLoginStatusDlg->SetStepState(4, CLoginStatusDlg::kDone);
    if (accountName)
        *accountName = dlg.m_chosenName;
    return true;
}

void InitDataSetManager(const std::string& folder)
{
    TheDataSetManager().Init(folder);
    // Formulas (the status bar's quote panes among them) reach market data through this binder.
    SetFormulaMarketData(&TheFormulaMarketData());
}
void SetDataSetManagerFeed(CDataFeed* feed)
{
    TheDataSetManager().SetFeed(feed);
    // What is typed in the symbol bars is kept, listed and broadcast in the feed's qualified form.
    CSymbolLinkHub::SetSymbolQualifier([](const QString& symbol) {
        return QString::fromStdString(ParseQualifySymbol(symbol.toStdString()));
    });
}
void ShutdownDataSetManager() { TheDataSetManager().Shutdown(); }
void DeleteSymbolCacheFile() { TheDataSetManager().DeleteSymbolCacheFile(); }

void SetOptionPricingDefaults(double interestRate, double costOfCarry, int useLast)
{
    TBlackScholes::SetPreferences({interestRate, costOfCarry, useLast});
}

void LoadLibraryFiles()
{
    // The designed order; "WebLinks.inf" belongs to the host subsystem, which sets its hook.
    CTimeAlertList::Instance().Load();
    CAlertProfileList::Instance().Load();
    CFormulaLib::Instance().Load();
    CColorStudyLib::Instance().Load();
    if (auto& loadWebLinks = GetPluginHostHooks().loadWebLinks)
        loadWebLinks();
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


void CreateBuiltInProviders()
{
    if (const auto& factory = BuiltInProviderFactory())
        factory();
}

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

ProviderAccount LogonProviderAccount()
{
    ProviderAccount last;
    for (CColumnProvider* provider : ProviderArray()) {
        last = GetProviderAccount(provider);
        if (!last.accountUser.isEmpty() && !last.accountPassword.isEmpty())
            break;
    }
    return last;
}

void TakeDataServiceAccountName()
{
    if (g_Brand.MakerFlag)
        SetDataServiceAccountName(LogonProviderAccount().serviceUser);
}

void StartContentDownload()
{
    if (auto& start = GetContentDownloadHooks().start) {
        start();
        return;
    }
    // Without the store's download the content index is the copy in the program folder, when
    // there is one; without it the menu says the content is not available.
    g_ContentMenu.SetContentFile(QDir(CQAppApp::ProgramFolder()).filePath(QStringLiteral("SqContent.ini")));
    g_ContentMenu.LoadIndex();
}
void StopContentDownload()
{
    if (auto& stop = GetContentDownloadHooks().stop)
        stop();
}
void SplashCreate()
{
    if (!CSplashDlg::Current())
        new CSplashDlg;
}
void SplashSetRange(int steps)
{
    if (CSplashDlg* splash = CSplashDlg::Current())
        splash->SetProgressRange(steps);
}
void SplashStatus(const QString& text)
{
    if (CSplashDlg* splash = CSplashDlg::Current())
        splash->SetStatusText(text);
}
void SplashStep()
{
    if (CSplashDlg* splash = CSplashDlg::Current())
        splash->StepProgress();
}
void SplashClose()
{
    if (CSplashDlg* splash = CSplashDlg::Current())
        splash->RequestClose();
}

bool RequestHotLists()
{
    auto& request = GetHotListHooks().request;
    return request ? request() : false;
}
void ReleaseHotLists()
{
    if (auto& release = GetHotListHooks().release)
        release();
}

void LoadControlPanelPermissions() { ControlPanelPermissions().Load(); }
