#pragma once
// CQAppApp: the application object. One instance (GetApp()) lives from main() to the end of the
// process. InitInstance brings up every shared service in a fixed order, each step marked by a
// numbered trace line in "debug.log"; the main frame's close and destroy handlers run the
// shut-down phases; the destructor releases what the application owns.
//
// Hook points for the shell parts built beside it are the methods marked "Hook" below: their
// bodies are the one place where documents, workspaces and the like join start-up.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "framework/clipboard_formats.h"

class CMainFrame;
class CRecentList;
class QDialog;
class QLabel;

// String-table ids of the application's messages.
enum AppStringId : int {
    IDS_OLE_INIT_FAILED = 133,
    IDS_RICHEDIT_LOAD_FAILED = 181,
    IDS_MAINFRAME_LOAD_FAILED = 200,
    IDS_SOCKETS_INIT_FAILED = 201,
};

struct LineHitInfo;

class CQAppApp : public QObject {
    Q_OBJECT
public:
    // Deletes "debug.log" and "dbcdebug.log" of the home folder (each run starts a new log).
    CQAppApp();
    ~CQAppApp() override;
    CQAppApp(const CQAppApp&) = delete;
    CQAppApp& operator=(const CQAppApp&) = delete;

    // arguments: the program's arguments without its name. The first one is the workspace to
    // open; "-Embedding" / "-Automation" (any case, '-' or '/') start hidden for automation.
    // False ends the program before the event loop.
    bool InitInstance(const QStringList& arguments);
    int ExitInstance();

    // "text - AppName", or the brand application name alone for an empty text.
    void SetMainTitle(const QString& text);

    // Shut-down, as the main frame's close and destroy handlers call it.
    void BeginShutdownWindow();
    void SetShutdownText(const QString& text);
    void CloseAllForExit();
    void EndShutdownWindow();
    void Shutdown();
    bool IsShuttingDown() const { return m_bShuttingDown; }

    CMainFrame* MainFrame() const { return m_pMainFrame; }
    CRecentList* RecentWorkspaces() const { return m_recentWorkspaces.get(); }
    // Reads the recent-workspace list again from the profile, as long as "MruFiles" now says
    // (start-up, and the preferences' OK).
    void RebuildRecentWorkspaces();
    bool IsFirstStart() const { return m_firstStart; }
    bool IsEmbedded() const { return m_embedding; }
    // The folder the program writes its files to (the home folder), with a trailing '/'.
    static QString ProgramFolder();
    // The application's lock, shared with the data-set manager and the host object.
    std::recursive_mutex& AppLock() { return m_appLock; }

    // Value of key in section "winros" of "winros.ini" (home folder), at most 130 characters.
    static QString ReadWinrosSetting(const QString& key);

    // The notepad's rich-text defaults.
    static constexpr int kPageMarginLeft = 1800, kPageMarginTop = 1440;
    static constexpr int kPageMarginRight = 1800, kPageMarginBottom = 1440;   // twips

    // --- Hooks -------------------------------------------------------------------------------
    // Registers the thirteen document templates with the main frame's MDI area.
    void RegisterDocumentTemplates();
    // Registers the automation object on the session bus.
    void RegisterAutomationServer();
    // Reads a workspace (adding it to the recent list); true when it was read.
    bool ReadStartupWorkspace(const QString& path);
    // The current workspace path (empty when none).
    QString WorkspacePath() const;
    // Selects the workspace's tab and the matching tab of every link-space document.
    void SelectWorkspaceTab(const QString& workspaceName);
    // Opens an address in a new web document (mode 3).
    void OpenWebPage(const QString& url);
    // Opens a link handed over by another program ("HTTP:" addresses in a web document).
    void OpenWebLink(const QString& link);
    // Opens the simple-alert window's add dialog (creating the window when none is open) for a
    // chart line ("symbol,interval" and the line's point record) or for a formula alert.
    static void AddSimpleAlert(const QString& symbolInterval, const LineHitInfo& line);
    static void AddCustomAlert(const QString& symbol, const QString& formula, const QString& description);
    // Starts and stops the idle processing (queued subscriptions and grid requests).
    void StartIdleProcessing();
    void StopIdleProcessing();

private:
    bool Fail(int stringId, bool exclamation);

    std::recursive_mutex m_appLock;
    bool m_bShuttingDown = false;
    bool m_windowsClosed = false;   // CloseAllForExit has run
    bool m_firstStart = false;
    bool m_embedding = false;
    // The start opened no workspace because the user said so (Shift held, an automation start).
    bool m_workspaceSkipped = false;
    bool m_hotListsFilled = false;
    QString m_commandLinePath;
    QIcon m_icon;
    QIcon m_smallIcon;
    std::unique_ptr<CRecentList> m_recentWorkspaces;
    QPointer<CMainFrame> m_pMainFrame;
    QPointer<QDialog> m_shutdownWindow;
    QPointer<QLabel> m_shutdownText;
};

// The application object; null before main() creates it and after it is gone.
CQAppApp* GetApp();
// The main window's title for a workspace name: "name - AppName", or the brand application name
// alone for no workspace.
QString MainTitleText(const QString& workspaceName);
// The workspace name a main window title was made from by MainTitleText; "" for none.
QString WorkspaceNameOfMainTitle(const QString& title);
