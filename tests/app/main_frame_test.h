#pragma once
// A fixture with the whole main frame: the document templates, the application's commands and
// a loaded frame, closed again after each test.

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/app_shell.h"
#include "framework/base_doc.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "app/main_frame.h"
#include "util/app_preferences.h"

#include <QString>

// The preferences of a test that drives the whole program: fresh ones, with the user folder (where
// Set as Default Style and the other commands write) the test's own, never the folder the tests
// run in, where other test programs would read it; and no close questions.
inline void UseTestPreferences(const QString& userDir)
{
    g_AppPreferences = CAppPreferences();
    g_AppPreferences.UserDir = userDir;
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    g_AppPreferences.ConfirmWindowClosing = 0;
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_AppPreferences = CAppPreferences();
        g_AppPreferences.ConfirmWorkspaceClosing = 0;
        BeforeFrame();
        ShellRegisterDocumentTemplates(&owner);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
    }
    void TearDown() override
    {
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            doc->OnCloseDocument();
        // Closed documents go from the event loop: before their templates do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
    }
    // Settings and makers the frame must find when it is created.
    virtual void BeforeFrame() {}

    QObject owner;
    std::unique_ptr<CMainFrame> frame;
};

// A command's item as its target sets it: "E" enabled, "G" greyed; then "+" ticked, "-"
// unticked, nothing for an item without a tick; "unanswered" when the target passes it on.
inline std::string CommandItemState(CCmdTarget& target, int id)
{
    CCmdUI ui(id);
    if (!target.OnCmdMsg(id, &ui))
        return "unanswered";
    std::string state = ui.IsEnabled() ? "E" : "G";
    if (ui.IsCheckable())
        state += ui.IsChecked() ? "+" : "-";
    return state;
}
