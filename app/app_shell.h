#pragma once
// Where the shell's parts join the application object and the main frame: each function is
// called from one hook of CQAppApp or CMainFrame.

#include "framework/shell_hooks.h"

class CMainFrame;
class QObject;
class QString;
class QWidget;

// Start-up, before the frame exists: the thirteen document templates, the application
// commands and the workspace services (title, recent list, loading window).
void ShellRegisterDocumentTemplates(QObject* owner);
// The automation object on the session bus and the message exchange with outside programs.
void ShellRegisterAutomationServer();
// The frame's creation: its MDI area for the templates, the symbol bar registered with the hub,
// the command handlers.
void ShellAttachMainFrame(CMainFrame* frame);
QWidget* ShellCreateTabStrip(QWidget* parent);
void ShellCreateSymbolLinkHub();
void ShellDeleteSymbolLinkHub();
void ShellSaveSymbolBarLists(CMainFrame* frame);
// The frame's close question: false when the user cancelled the workspace's save question.
bool ShellQueryEndSession();
void ShellStartIdleProcessing();
void ShellStopIdleProcessing();
// Reads the start-up workspace; on success it becomes the current workspace path.
bool ShellReadStartupWorkspace(const QString& path);
// An address the program names (the brand's new-user page) opens as it is; a link handed over by
// an outside program opens only when it is a web address.
void ShellOpenWebPage(const QString& url);
// ShellOpenWebLink (framework/shell_hooks.h) asks the application's commands.
// The frame is being destroyed: outside programs lose their way in through the automation object
// and the frame's window on the bus.
void ShellClearAutomationLink();
