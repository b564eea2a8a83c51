#include "app/app_shell.h"
#include "app/main_frame_bus.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QFileInfo>
#include <QMdiArea>
#include <QPointer>
#include <QToolBar>

#include "app/app_commands.h"
#include "framework/auto_proxy.h"
#include "framework/doc_template.h"
#include "framework/idle_processor.h"
#include "app/loading_workspace_dlg.h"
#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "framework/registered_messages.h"
#include "app/server_switch.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "framework/tab_strip.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/debug_log.h"
#include "util/message_boxes.h"
#include "util/recent_list.h"
#include "marketdata/data_set_manager.h"

namespace {
QPointer<CLoadingWorkspaceDlg> g_loading;
QPointer<QWidget> g_loadingParent;

// The main frame: the application's, or the one the commands serve.
QWidget* LoadingParent()
{
    if (CQAppApp* app = GetApp(); app && app->MainFrame())
        return app->MainFrame();
    CAppCommands* commands = GetAppCommands();
    return commands ? commands->Window() : nullptr;
}
QPointer<CIdleProcessor> g_idle;

// The data-set manager's queued subscriptions, as the idle handler drains them.
class CDataSetManagerQueue final : public CIdleRequestSource {
public:
    int GetPendingRequestCount() const override { return TheDataSetManager().GetPendingCount(); }
    // The manager works within the slice it is given, so that the grids after it get theirs.
    bool ProcessRequestQueue(int budgetMs) override
    {
        return TheDataSetManager().ProcessPendingRequests(budgetMs);
    }
    bool AreRequestsHeld() const override { return TheDataSetManager().AreRequestsHeld(); }
};
CDataSetManagerQueue g_dataSetQueue;

CSymbolBar* FindSymbolBar(CMainFrame* frame)
{
    return frame ? frame->findChild<CSymbolBar*>() : nullptr;
}
} // namespace

void ShellRegisterDocumentTemplates(QObject* owner)
{
    new CDocManager(nullptr, owner);
    new CAppCommands(owner);

    WorkspaceHooks& hooks = GetWorkspaceHooks();
    hooks.setMainTitle = [](const QString& name) {
        if (QWidget* frame = LoadingParent())
            frame->setWindowTitle(MainTitleText(name));
    };
    hooks.addToRecent = [](const QString& path) {
        if (CQAppApp* app = GetApp(); app && app->RecentWorkspaces())
            app->RecentWorkspaces()->Add(path);
    };
    // A workspace read holds the data-set manager's subscriptions until every window is in;
    // closing every window drops what is still queued.
    hooks.holdRequests = [](bool hold) { TheDataSetManager().HoldRequests(hold); };
    hooks.clearPendingRequests = [] { TheDataSetManager().ClearPendingRequests(); };
    // The close question with its "Don't ask me again." box.
    // The prompt shows only while closing is confirmed: its box starts unticked, and Cancel
    // keeps the workspace open.
    hooks.askSaveQuestion = [](bool* dontAskAgain) {
        CQAppApp* app = GetApp();
        *dontAskAgain = false;
        const auto answer = AskYesNoCancelDontAsk(
            app ? app->MainFrame() : nullptr,
            WorkspaceChangedQuestion(), dontAskAgain, /*noCancel=*/false);
        return answer == QMessageBox::Yes ? kIdYes : answer == QMessageBox::No ? kIdNo : kIdCancel;
    };
    // The loading window: shown for the whole read; its Cancel ends the read after the current
    // window. The main window takes no input meanwhile: nothing typed or clicked may start a
    // second read or close a window under the reader.
    hooks.loadingBegin = [](const QString& title) {
        QWidget* parent = LoadingParent();
        if (!parent)
            return;
        parent->setEnabled(false);
        auto* dialog = new CLoadingWorkspaceDlg(parent, WorkspaceTitleName(title));
        dialog->setEnabled(true);
        g_loading = dialog;
        g_loadingParent = parent;
    };
    hooks.loadingPumpAndCancelled = [] {
        if (!g_loading)
            return false;
        QCoreApplication::processEvents();
        return g_loading && g_loading->IsCancelled();
    };
    hooks.loadingEnd = [] {
        delete g_loading.data();
        if (g_loadingParent) {
            g_loadingParent->setEnabled(true);
            g_loadingParent->activateWindow();
        }
        g_loadingParent = nullptr;
    };
    hooks.loadingItem = [](const QString& text) {
        if (g_loading)
            g_loading->SetItem(text);
    };
    hooks.loadingDetail = [](const QString& text) {
        if (g_loading)
            g_loading->SetDetail(text);
    };
}

void ShellRegisterAutomationServer()
{
    CAutoProxy* proxy = CAutoProxy::Instance();
    // The server setting steps the feed to the named server of its list.
    CAutoProxy::Services().switchFeedServer = [](const QString& server) {
        SwitchFeedServer(server);
        return true;
    };
    if (!proxy->RegisterOnSessionBus())
        DebugLog("Automation object not published: no session bus, or another copy serves it\n");
    // The frame takes links from other programs from its creation on (ShellAttachMainFrame).
    if (!CMainFrameBus::RegisterOnSessionBus())
        DebugLog("Main window not published: no session bus, or another copy serves it\n");
    auto* exchange = new CRegisteredMessages(QCoreApplication::instance());
    exchange->Connect();
}

void ShellCreateSymbolLinkHub()
{
    if (!GetSymbolLinkHub())
        SetSymbolLinkHub(new CSymbolLinkHub);
}

void ShellDeleteSymbolLinkHub()
{
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    SetSymbolLinkHub(nullptr);
    delete hub;
}

void ShellAttachMainFrame(CMainFrame* frame)
{
    CMainFrameBus::SetFrame(frame);
    if (CDocManager* manager = GetDocManager())
        manager->SetMdiArea(frame->MdiArea());
    if (QToolBar* holder = frame->SymbolBarHolder()) {
        auto* bar = new CSymbolBar(holder);
        bar->SetCommandRoute([frame](int id) { frame->RouteCommand(id); });
        holder->addWidget(bar);
        if (CSymbolLinkHub* hub = GetSymbolLinkHub())
            hub->AddSymbolBar(bar);
        bar->Initialise();
    }
    if (CAppCommands* commands = GetAppCommands())
        commands->Attach(frame);
}

QWidget* ShellCreateTabStrip(QWidget* parent)
{
    auto* strip = new CTabStrip(1, parent, 101);
    strip->LoadTabs();
    SetWorkspaceTabStrip(strip);
    return strip;
}

void ShellSaveSymbolBarLists(CMainFrame* frame)
{
    if (CSymbolBar* bar = FindSymbolBar(frame))
        bar->SaveLists();
}

bool ShellQueryEndSession()
{
    return !IsWorkspaceModified() || AskSaveWorkspace() != kIdCancel;
}

void ShellStartIdleProcessing()
{
    if (g_idle)
        return;
    auto* idle = new CIdleProcessor(QCoreApplication::instance());
    idle->SetRequestSource(&g_dataSetQueue);
    idle->SetStatusSink([](const QString& text) {
        if (CQAppApp* app = GetApp(); app && app->MainFrame())
            app->MainFrame()->SetRoutineStatusText(text);
    });
    idle->SetShuttingDownTest([] { return GetApp() && GetApp()->IsShuttingDown(); });
    SetIdleProcessor(idle);
    g_idle = idle;
    idle->Start();
}

void ShellStopIdleProcessing()
{
    if (g_idle)
        g_idle->Stop();
}

bool ShellReadStartupWorkspace(const QString& path)
{
    return OpenWorkspaceFrom(WorkspaceEntry::Startup, path);
}

void ShellOpenWebPage(const QString& url)
{
    if (CAppCommands* commands = GetAppCommands())
        commands->OpenWebPage(url);
}

void ShellClearAutomationLink()
{
    CAutoProxy::Instance()->UnregisterFromSessionBus();
    // The frame's window goes with it: other programs' links no longer reach it.
    CMainFrameBus::UnregisterFromSessionBus();
}
