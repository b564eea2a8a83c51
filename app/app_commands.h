#pragma once

#include <QAction>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "framework/app_command_ids.h"
#include "framework/command_target.h"
#include "framework/file_prompt.h"

class CMainFrame;
class QMenu;
class QWidget;
class CBaseDoc;
class CDocTemplate;
enum class DocKind;


// The application's commands: a new window of every document type, the workspace commands
// (new, open, save, save as, the recent list) and the auto-load toggle. Commands arrive as
// designed command ids from the main frame's menus and toolbars, as the last target of the
// frame's command routing (after the active window and the frame).
class CAppCommands : public QObject, public CCmdTarget, public AppCommandIds {
    Q_OBJECT
public:

    explicit CAppCommands(QObject* parent = nullptr);
    ~CAppCommands() override;

    static AppCommandServices& Services();

    // Connects to the frame's commands and menus and adds the items the frame does not carry.
    void Attach(CMainFrame* frame);
    // The main frame the commands were attached to (null before).
    QWidget* Window() const;

    // Runs a command; false when the id is not one of these.
    bool OnCommand(int id);
    // Whether the id is one of these commands.
    static bool HandlesCommand(int id);
    // The routing's entry: runs a command or fills in its state.
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    bool IsCommandEnabled(int id) const;
    // Enables, disables and checks the items of a menu that is about to show.
    void UpdateMenu(QMenu* menu);
    // Enables and disables the frame's own items and buttons of these commands (toolbar buttons
    // share them with the menus); the frame's timer of update handlers calls it every second.
    void UpdateCommandStates();

    // The file dialog of Open (save false) and Save As (save true); empty when cancelled.
    // Replaceable for tests.
    void SetFilePrompt(std::function<QString(bool save, const QString& start)> prompt) { m_prompt = std::move(prompt); }

    bool NewWorkspace();
    bool OpenWorkspace();
    bool SaveWorkspaceAs();
    // Writes the workspace to "~Publish.sav" and uploads it to the support folder with an
    // optional message; leaves the workspace as modified or unmodified as it was.
    bool PublishWorkspaceToSupport();
    CBaseDoc* NewDocument(DocKind kind);
    // The document of the active window, or null.
    static CBaseDoc* ActiveDocument();
    // Opens an address beginning "HTTP:" or "HTTPS:" (any case) in a new web document; others
    // are ignored (the path of addresses handed over by outside programs).
    CBaseDoc* OpenWebLink(const QString& address);
    // Opens a link of the user's web-links library (the Web Links menu, the explorer).
    CBaseDoc* OpenLibraryWebLink(const QString& address);
    // Opens an address the program itself names (the brand's new-user page) in a web document.
    CBaseDoc* OpenWebPage(const QString& address);

    // Process-wide hand-over values read by the documents while their template creates them.
    static int NewLinkMode();              // 0 new link, 1 first, 2 previous, 3 next, 4 last
    // True while File > New > Alert Sheet opens its window: an alert sheet has no template of its
    // own and is made by the quote-sheet template's factory.
    static bool NewSheetIsAlert();
    static QString PendingWebAddress();
    static int PendingWebMode();           // 0 home, 1 help, 2 a web link, 3 an address of the program
    static void ClearPendingWebAddress();  // the web document took it
    static QString PendingDisplayPlugin(); // the display plug-in the next display document loads
    static void SetPendingDisplayPlugin(const QString& plugin);

private:
    QString PromptFile(bool save);
    CBaseDoc* NewDisplayDocument(const QString& plugin);

    QPointer<QWidget> m_window;
    QTimer* m_updateTimer = nullptr;
    QMap<int, QPointer<QAction>> m_added;   // the items these commands added to the frame's menus
    std::function<QString(bool, const QString&)> m_prompt;
};

CAppCommands* GetAppCommands();

// The name a workspace chosen in the save dialog is written under: with ".wkf" added unless it
// ends in ".wkf" or ".lo".
QString WorkspaceSaveName(const QString& chosen);
