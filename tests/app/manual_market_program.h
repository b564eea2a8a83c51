#pragma once
// The whole program composed in the test's own process over the manual simulated market: the
// market's client and feed, the test's preferences, the subsystems the test installs, the
// plug-ins the user added, the document templates and the main frame loaded and shown; ended
// again after each test. A fixture names what it installs and adds its own steps around.

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QList>
#include <QMdiArea>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/plugin_registry.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "main_frame_test.h"

class ManualMarketProgram : public ::testing::Test {
protected:
    // What differs from one whole-program test to the next.
    struct Parts {
        // The subsystems' installers, in order (the plug-in host, the chart window, ...).
        std::vector<std::function<void()>> installers;
        // The plug-in libraries the user added, from the folder the build puts them in: copied to
        // the user's plug-in folder and listed in the registry's cache, as the program finds them.
        QString pluginDir;
        std::vector<const char*> plugins;
        // The feed the program reads; the simulated market's own when none.
        CDataFeed* feed = nullptr;
        QSize frameSize{1400, 1000};
        // The frame made the active window before the test goes on.
        bool activeFrame = false;
        // The symbol link hub at IBM, daily, as a user's first window starts.
        bool linkIbmDaily = false;
        // A file name asked of the user is the test's nextFileName.
        bool fileNamesFromTest = false;
    };

    ManualMarketProgram() : client(tq::test::ManualMarket(40)), dravix(&client) {}

    // Call from SetUp through ASSERT_NO_FATAL_FAILURE.
    void Start(const Parts& parts)
    {
        client.SimLogon("tester");
        g_pDataFeed = parts.feed ? parts.feed : &dravix;
        UseTestPreferences(home.path());
        if (!parts.plugins.empty()) {
            QDir().mkpath(CPluginRegistry::UserPluginFolder());
            QByteArray cache = "[Plugins]\nVersion=1.00\n";
            for (const char* library : parts.plugins) {
                QFile::remove(UserPlugin(library));
                QFile::copy(parts.pluginDir + QLatin1Char('/') + QString::fromLatin1(library) + QStringLiteral(".so"),
                            UserPlugin(library));
                cache += "1," + UserPlugin(library).toUtf8() + "\n";
            }
            ASSERT_TRUE(tq::test::writeFileBytes(CPluginRegistry::CachePath(), cache));
            CPluginRegistry::Instance().Clear();
            CPluginRegistry::Instance().LoadCache();
        }
        for (const auto& install : parts.installers)
            install();
        BeforeFrame();
        ShellRegisterDocumentTemplates(&owner);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        GetShellRequests().mainFrame = [this]() -> IMainFrame* { return frame.get(); };
        commands = GetAppCommands();
        ASSERT_NE(commands, nullptr);
        if (parts.fileNamesFromTest)
            commands->SetFilePrompt([this](bool, const QString&) { return nextFileName; });
        frame->resize(parts.frameSize);
        frame->show();
        if (parts.activeFrame) {
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        }
        if (parts.linkIbmDaily)
            if (CSymbolLinkHub* hub = GetSymbolLinkHub()) {
                hub->SetSymbol("IBM", 0, 0);
                hub->SetInterval("D", 0, 0);
            }
    }
    void TearDown() override
    {
        if (CDocManager* manager = GetDocManager())
            for (CBaseDoc* doc : manager->AllDocuments())
                doc->OnCloseDocument();
        // Closed documents go from the event loop: before their templates do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CPluginRegistry::Instance().ReleaseLoadedPlugins();
        GetShellRequests().mainFrame = nullptr;
        frame.reset();
        g_pDataFeed = nullptr;
    }
    // Settings and makers the frame must find when it is created.
    virtual void BeforeFrame() {}

    static QString UserPlugin(const char* library)
    {
        return CPluginRegistry::UserPluginFolder() + QLatin1Char('/') + QString::fromLatin1(library)
            + QStringLiteral(".so");
    }

    // The market answers and the windows take what it said.
    void Settle(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i) {
            client.Pump();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // The document the step opened (a File > New, a read), none when it opened none.
    CBaseDoc* Opened(const std::function<void()>& open)
    {
        const QList<CBaseDoc*> before = GetDocManager()->AllDocuments();
        open();
        Settle();
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            if (!before.contains(doc))
                return doc;
        return nullptr;
    }
    // A new window of the kind, as File > New opens it.
    CBaseDoc* NewWindow(int commandId)
    {
        return Opened([&] { frame->RouteCommand(commandId); });
    }

    QString Path(const char* name) const { return home.filePath(QString::fromLatin1(name)); }
    QMdiArea* Area() const { return frame->MdiArea(); }

    // The places a workspace is opened from, each through its real open.
    struct Entry {
        const char* name;
        std::function<bool(const QString&)> open;
    };
    std::vector<Entry> Entries()
    {
        return {
            {"File > Open Workspace", [this](const QString& path) {
                 nextFileName = path;
                 return commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE);
             }},
            {"the recent list", [](const QString& path) { return OpenWorkspaceFrom(WorkspaceEntry::RecentList, path); }},
            {"a workspace tab", [](const QString& path) { return OpenWorkspaceTab(path); }},
            {"a file handed to the program", [](const QString& path) { return OpenFileAsWorkspace(path, true); }},
            {"start-up", [](const QString& path) { return ShellReadStartupWorkspace(path); }},
        };
    }
    // File > New Workspace, every window closed and no workspace current.
    void CloseAll()
    {
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
    }
    // File > Save Workspace As, then File > New Workspace: the workspace saved, every window closed.
    void SaveAndClose(const QString& path)
    {
        QFile::remove(path);
        nextFileName = path;
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
        ASSERT_EQ(CurrentWorkspacePath(), path);
        CloseAll();
        ASSERT_TRUE(Area()->subWindowList().isEmpty());
    }

    DravixClient client;
    CDravixFeed dravix;
    QTemporaryDir home;
    QObject owner;
    std::unique_ptr<CMainFrame> frame;
    CAppCommands* commands = nullptr;
    QString nextFileName;
};
