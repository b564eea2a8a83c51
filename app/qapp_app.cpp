#include "app/app_shell.h"
#include "framework/workspace_file.h"
#include "app/qapp_app.h"

#include "app/feed_frame.h"

#include "app/app_services.h"
#include "app/main_frame.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/debug_log.h"
#include "util/draw_helpers.h"
#include "util/home_folder.h"
#include "util/message_boxes.h"
#include "util/private_profile.h"
#include "util/profile.h"
#include "util/recent_list.h"
#include "util/string_table.h"
#include "util/text_format.h"
#include "marketdata/data_feed.h"
#include "marketdata/rank_data_service.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace {

// Stops and frees every column provider, the built-in ones and the plug-ins' alike; a start that
// ends before the main frame exists frees them here too, since no shut-down follows it.
void ReleaseProviders()
{
    std::vector<CColumnProvider*>& providers = ProviderArray();
    for (CColumnProvider* provider : providers)
        StopProvider(provider);
    while (!providers.empty()) {
        CColumnProvider* provider = providers.front();
        providers.erase(providers.begin());
        FreeProvider(provider);
    }
}

// The symbol the symbol bar offers on a first start: one every feed of this program knows.
constexpr const char* kFirstStartSymbol = "IBM";

CQAppApp* g_theApp = nullptr;

void RegisterAppStrings()
{
    RegisterStringTable({
        {IDS_OLE_INIT_FAILED,
         "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
        {IDS_RICHEDIT_LOAD_FAILED,
         "Could not load the RichEdit control DLL.  The file RICHED32.DLL may be missing or corrupt."},
        {IDS_MAINFRAME_LOAD_FAILED, "Loading Main Window Failed"},
        {IDS_SOCKETS_INIT_FAILED, "Failed to initialize sockets"},
    });
}

bool IsAutomationSwitch(const QString& arg)
{
    if (arg.size() < 2 || (arg[0] != QLatin1Char('-') && arg[0] != QLatin1Char('/')))
        return false;
    const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0;
}

// The brand's first-start workspace. A name without a folder is a file shipped beside the
// program; the user gets a copy in the user folder, so saving the workspace never writes into
// the program's folder.
QString FirstStartWorkspacePath(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    const QString shipped = QDir(ProgramExeFolder()).filePath(name);
    const QString own = QDir(g_AppPreferences.UserDir).filePath(QFileInfo(name).fileName());
    if (!QFileInfo::exists(own) && QFileInfo::exists(shipped))
        QFile::copy(shipped, own);
    return QFileInfo::exists(own) ? own : shipped;
}

// The shipped workspace is laid out for one screen; its windows are stretched together so that
// they fill the workspace area of this one.
QIcon LoadIconFile(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QPixmap pixmap(BrandFilePath(name));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

} // namespace

CQAppApp* GetApp() { return g_theApp; }

void CQAppApp::RebuildRecentWorkspaces()
{
    m_recentWorkspaces = std::make_unique<CRecentList>(QStringLiteral("App"), g_AppPreferences.MruFiles);
}

CQAppApp::CQAppApp()
{
    g_theApp = this;
    // What the window kinds ask of the application object, answered while it lives.
    GetShellRequests().hasApplication = [] { return g_theApp != nullptr; };
    GetShellRequests().isShuttingDown = [] { return g_theApp && g_theApp->IsShuttingDown(); };
    GetShellRequests().mainFrame = []() -> IMainFrame* { return g_theApp ? g_theApp->MainFrame() : nullptr; };
    // Each run starts a new log (DebugLog itself only appends).
    CloseDebugLog();
    QFile::remove(ProgramHomePath(QStringLiteral("debug.log")));
    QFile::remove(ProgramHomePath(QStringLiteral("dbcdebug.log")));
    RegisterAppStrings();
    QCoreApplication::setOrganizationName(QStringLiteral("Quindle"));
    QCoreApplication::setApplicationName(QStringLiteral("TolvaneQuote"));
}

CQAppApp::~CQAppApp()
{
    DebugLog("~CQAppApp::1\n");
    DebugLog("~CQAppApp::2\n");
    m_recentWorkspaces.reset();
    FreeCounterNameTable();
    m_icon = QIcon();
    m_smallIcon = QIcon();
    DebugLog("~CQAppApp::3\n");
    delete g_pDataFeed;
    g_pDataFeed = nullptr;
    DebugLog("~CQAppApp::4\n");
    CloseDebugLog();
    if (g_theApp == this)
        g_theApp = nullptr;
}

QString CQAppApp::ProgramFolder()
{
    return ProgramHomeFolder() + QLatin1Char('/');
}

bool CQAppApp::Fail(int stringId, bool exclamation)
{
    ShowMessageBox(nullptr, LoadResString(stringId),
                   exclamation ? QMessageBox::Warning : QMessageBox::Information, QMessageBox::Ok);
    return false;
}

bool CQAppApp::InitInstance(const QStringList& arguments)
{
    // 1. Sockets need no initialisation here; the message (string 201) stays for the record.
    DebugLog("InitInstance #1\n");
    EnsureProgramHomeFolder();
    InitDataSetManager(ProgramFolder().toStdString());
    g_Brand.Load();
    SetAppCaption(g_Brand.AppName);
    LoadPaletteList(PaletteColors);
    LoadCaptionImages();

    DebugLog("InitInstance #2\n");
    // Image writers come with Qt: nothing to initialise.

    DebugLog("InitInstance #3\n");
    // No OLE: the automation object is a D-Bus service (string 133 kept for the record).

    DebugLog("InitInstance #4\n");
    g_AppPreferences.Load();
    LoadControlPanelPermissions();

    DebugLog("InitInstance #5\n");
    RebuildRecentWorkspaces();
    LoadLibraryFiles();

    DebugLog("InitInstance #6\n");
    if (g_AppPreferences.UserDir.isEmpty()) {
        g_AppPreferences.UserDir = ProgramFolder() + QStringLiteral("User");
        g_AppPreferences.Save();
        QDir().mkpath(g_AppPreferences.UserDir);
    }
    QDir().mkpath(QDir(g_AppPreferences.UserDir).filePath(QStringLiteral("MyLists")));
    for (const QString& arg : arguments) {
        if (IsAutomationSwitch(arg))
            m_embedding = true;
        else if (m_commandLinePath.isEmpty())
            m_commandLinePath = arg;   // the first argument is the workspace
    }
    // The rich-text control is part of Qt Widgets: nothing to load (string 181 kept).

    DebugLog("InitInstance #7\n");
    if (!g_AppPreferences.FirstStartDone) {
        m_firstStart = true;
        g_AppPreferences.FirstStartDone = 1;
        g_AppPreferences.Save();
    }

    DebugLog("InitInstance #8\n");
    SetOptionPricingDefaults(g_AppPreferences.GreekIRate, g_AppPreferences.GreekCOC,
                             g_AppPreferences.GreekUseLast);
    if (g_AppPreferences.RemoveTemp)
        DeleteFolderTree(ProgramHomePath(QStringLiteral("Temp")).toStdString());
    if (g_AppPreferences.RemoveCorpActs)
        QFile::remove(ProgramHomePath(QStringLiteral("corpacts.inf")));

    DebugLog("InitInstance #9\n");
    DebugLog("InitInstance #10\n");
    DebugLog("InitInstance #11\n");
    if (auto& discover = GetPluginHostHooks().discoverPlugins)
        discover(SplashStatus);

    DebugLog("InitInstance #12\n");
    CreateBuiltInProviders();
    DebugLog("InitInstance #13\n");
    CreateDataServiceProvider();
    if (auto& create = GetPluginHostHooks().createPluginProviders)
        create();

    DebugLog("InitInstance #14\n");
    for (CColumnProvider* provider : ProviderArray())
        if (!StartProvider(provider))
            return ReleaseProviders(), false;   // the provider told the user why

    DebugLog("InitInstance #15\n");
    // The data-service log-on runs only while the brand's maker flag is clear: a brand file
    // with "Tolvane=0" (the shipped brand keeps it set).
    if (!g_Brand.MakerFlag) {
        QString account;
        if (!RunServiceLogonDialog(g_Brand.HttpLogin, &account))
            return ReleaseProviders(), false;
        SetDataServiceAccountName(account);
    }

    g_pDataFeed = CreateProgramFeed();

    if (GetProfileInt(QStringLiteral("AppSettings"), QStringLiteral("LastFeed"), 0) != 1)
        DeleteSymbolCacheFile();
    g_nFeedMarker = 1;

    {
        const ProviderAccount last = LogonProviderAccount();
        const bool preset = !last.accountUser.isEmpty() && !last.accountPassword.isEmpty();
        if (RunFeedLogonDialog(preset ? last.accountUser : QString(),
                               preset ? last.accountPassword : QString()) == 2)
            return ReleaseProviders(), false;   // cancelled: the user knows
        TakeDataServiceAccountName();
        // A data service that could not be reached yet logs in later: the name comes with it.
        if (CRankDataService* service = GetRankDataService())
            service->SetAccountTextsHook(TakeDataServiceAccountName);
    }

    DebugLog("InitInstance #16\n");
    if (auto& setFeed = GetPluginHostHooks().setHostFeed)
        setFeed(g_pDataFeed);
    SetDataSetManagerFeed(g_pDataFeed);
    if (g_AppPreferences.QcBarCache)
        g_pDataFeed->SetParam(0, DWORD(g_AppPreferences.QcBarCache));
    if (g_AppPreferences.QcTsCache)
        g_pDataFeed->SetParam(1, DWORD(g_AppPreferences.QcTsCache));
    if (g_AppPreferences.QcHlCache)
        g_pDataFeed->SetParam(2, DWORD(g_AppPreferences.QcHlCache));

    SplashCreate();
    SplashSetRange(6);
    SplashStatus(QStringLiteral("Initializing..."));
    SplashStep();
    SplashStatus(QStringLiteral("Initializing AutoTier..."));
    LoadAutoTier();
    SplashStep();
    if (g_pDataFeed->GetParam(kFeedParamFeatures) & kFeedFeatureHotList)
        SplashStatus(QStringLiteral("Initializing Hotlists..."));
    m_hotListsFilled = RequestHotLists();
    SplashStep();
    CreateCounterNameTable();

    DebugLog("InitInstance #17\n");
    StartContentDownload();
    RegisterDocumentTemplates();
    RegisterAutomationServer();
    RegisterExpressionObjectServer();

    DebugLog("InitInstance #18\n");
    SplashStatus(QStringLiteral("Initializing..."));
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame()) {
        delete frame;
        return ReleaseProviders(), Fail(IDS_MAINFRAME_LOAD_FAILED, true);
    }
    m_pMainFrame = frame;

    DebugLog("InitInstance #19\n");
    // The frame took the brand's pictures as its icon when it was made (ProgramWindowIcon); the
    // application holds them for the run.
    m_icon = LoadIconFile(g_Brand.Icon);
    m_smallIcon = LoadIconFile(g_Brand.SmallIcon);
    DebugLog("InitInstance #20\n");
    SplashStep();
    SetMainTitle(QString());

    DebugLog("InitInstance #21\n");
    if (m_embedding) {
        m_workspaceSkipped = true;
        SplashClose();   // nothing else would take the splash window away
        // Automation: the frame stays hidden, but the data requests are served as in any start.
        StartIdleProcessing();
        return true;
    }
    g_pDataFeed->SetNotificationWnd(frame);

    DebugLog("InitInstance #22\n");
    if (g_AppPreferences.FirstTimeMaximize) {
        g_AppPreferences.FirstTimeMaximize = 0;
        g_AppPreferences.Save();
        frame->showMaximized();
    } else {
        frame->ShowAtStartup();
        frame->activateWindow();
    }
    frame->CheckRegistryVersion();

    DebugLog("InitInstance #23\n");
    SplashClose();

    DebugLog("InitInstance #24\n");
    bool picked = false;
    if (!m_commandLinePath.isEmpty() && QFileInfo(m_commandLinePath).isFile()) {
        picked = true;
        ReadStartupWorkspace(m_commandLinePath);
    }
    DebugLog("InitInstance #25\n");
    m_workspaceSkipped = !picked && (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    if (!picked && !m_workspaceSkipped) {
        if (m_firstStart && !g_Brand.FirstTimeWKS.isEmpty())
            OpenFirstStartWorkspace(frame, FirstStartWorkspacePath(g_Brand.FirstTimeWKS));
        else if (g_AppPreferences.AutoLoadLayout && !g_AppPreferences.AutoLoadLayoutName.isEmpty())
            ReadStartupWorkspace(g_AppPreferences.AutoLoadLayoutName);
    }

    // A first start has no symbols yet: the bar offers one, so that a new chart shows a market
    // (the symbol a first-start workspace's windows follow, when it opened any).
    if (m_firstStart)
        if (CSymbolLinkHub* hub = GetSymbolLinkHub())
            if (auto* bar = static_cast<CSymbolBar*>(hub->GetActiveBar()); bar && bar->SymbolItems().isEmpty()) {
                const QString symbol = hub->GetSymbol().isEmpty() ? QString::fromLatin1(kFirstStartSymbol)
                                                                  : hub->GetSymbol();
                bar->SetLists({symbol}, bar->IntervalItems());
                bar->ShowSymbol(symbol);
            }

    DebugLog("InitInstance #26\n");
    // By its path: two workspaces may show one name.
    SelectWorkspaceTab(WorkspacePath());

    DebugLog("InitInstance #27\n");
    if (!m_hotListsFilled)
        m_hotListsFilled = RequestHotLists();

    DebugLog("InitInstance #28\n");
    if (m_firstStart && !g_Brand.NewUserPage.isEmpty())
        OpenWebPage(g_Brand.NewUserPage);

    if (!frame->isVisible())
        frame->show();
    frame->activateWindow();
    StartIdleProcessing();
    return true;
}

int CQAppApp::ExitInstance()
{
    FlushProfile();
    return 0;
}

QString MainTitleText(const QString& workspaceName)
{
    const QString app = GetBrandAppName();
    return workspaceName.isEmpty() ? app : workspaceName + QStringLiteral(" - ") + app;
}

QString WorkspaceNameOfMainTitle(const QString& title)
{
    const QString app = GetBrandAppName();
    const QString suffix = QStringLiteral(" - ") + app;
    if (title == app)
        return QString();
    return title.endsWith(suffix) ? title.chopped(suffix.size()) : title;
}

void CQAppApp::SetMainTitle(const QString& text)
{
    if (m_pMainFrame)
        m_pMainFrame->setWindowTitle(MainTitleText(text));
}

void CQAppApp::BeginShutdownWindow()
{
    m_bShuttingDown = true;
    StopIdleProcessing();
    // The modeless "Shutting Down..." window with its status line (control 1005).
    auto* dialog = new QDialog(m_pMainFrame, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setWindowTitle(AppCaption());
    dialog->setObjectName(QStringLiteral("377"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Shutting Down..."), dialog));
    auto* status = new QLabel(dialog);
    status->setObjectName(QStringLiteral("1005"));
    status->setMinimumWidth(240);
    layout->addWidget(status);
    dialog->show();
    m_shutdownWindow = dialog;
    m_shutdownText = status;
}

void CQAppApp::SetShutdownText(const QString& text)
{
    if (m_shutdownText) {
        m_shutdownText->setText(text);
        m_shutdownText->repaint();
    }
}

void CQAppApp::CloseAllForExit()
{
    SetShutdownText(QStringLiteral("Closing All Windows"));
    DebugLog("Shutdown: Closing All Windows\n");
    m_windowsClosed = true;
    // Left to the event loop, the closed windows would be deleted after the services they read
    // (data service, providers, feed, plug-in libraries) have gone. Here, in the main frame's
    // close, no window's own code is running: every window ends now, with everything it holds,
    // before the shut-down phases.
    ::EndAllWindows();
}

void CQAppApp::EndShutdownWindow()
{
    delete m_shutdownWindow.data();
    m_shutdownWindow = nullptr;
    m_shutdownText = nullptr;
}

void CQAppApp::Shutdown()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The windows end before the services they read. The main frame's close closed them; a
    // program ended before its close ran (a signal while start-up still read the workspace)
    // closes them here.
    if (!m_windowsClosed)
        CloseAllForExit();
    SplashClose();

    auto phase = [this](const char* text) {
        SetShutdownText(QString::fromLatin1(text));
        DebugLog("Shutdown: %s\n", text);
    };

    phase("Shutting down Kestrun");
    StopContentDownload();
    // A run the user started without its workspace, and which ends with none, keeps the one
    // the next ordinary start opens: skipping it once is not choosing to lose it.
    if (g_AppPreferences.AutoLoadLayout && !(m_workspaceSkipped && WorkspacePath().isEmpty())) {
        g_AppPreferences.AutoLoadLayoutName = WorkspacePath();
        g_AppPreferences.Save();
    }

    phase("Shutting down formula engine");
    FreeExpressionObjectServer();
    ShutdownDataSetManager();
    ReleaseHotLists();

    phase("Shutting down plugins");
    ReleaseProviders();
    if (auto& shutdown = GetPluginHostHooks().shutdownPlugins)
        shutdown();
    CloseDebugLog();

    phase("Shutting down Corvell");
    if (g_pDataFeed)
        g_pDataFeed->Shutdown();

    FlushProfile();
    QApplication::restoreOverrideCursor();
}

QString CQAppApp::ReadWinrosSetting(const QString& key)
{
    return ReadPrivateProfileString(ProgramHomePath(QStringLiteral("winros.ini")),
                                    QStringLiteral("winros"), key, QString(), 130);
}

// --- Hooks -----------------------------------------------------------------------------------

void CQAppApp::RegisterDocumentTemplates() { ShellRegisterDocumentTemplates(this); }

void CQAppApp::RegisterAutomationServer() { ShellRegisterAutomationServer(); }

bool CQAppApp::ReadStartupWorkspace(const QString& path) { return ShellReadStartupWorkspace(path); }

QString CQAppApp::WorkspacePath() const { return CurrentWorkspacePath(); }

void CQAppApp::SelectWorkspaceTab(const QString& workspaceName) { ::SelectWorkspaceTab(workspaceName); }

void CQAppApp::OpenWebPage(const QString& url) { ShellOpenWebPage(url); }

void CQAppApp::OpenWebLink(const QString& link) { ShellOpenWebLink(link); }

void CQAppApp::AddSimpleAlert(const QString& symbolInterval, const LineHitInfo& line)
{
    ::AddSimpleAlert(symbolInterval, line);
}

void CQAppApp::AddCustomAlert(const QString& symbol, const QString& formula, const QString& description)
{
    ::AddCustomAlert(symbol, formula, description);
}


void CQAppApp::StartIdleProcessing() { ShellStartIdleProcessing(); }

void CQAppApp::StopIdleProcessing() { ShellStopIdleProcessing(); }
