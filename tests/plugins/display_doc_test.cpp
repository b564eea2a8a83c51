#include "fake_plugin_host.h"
#include "plugin_test_support.h"
#include "test_support.h"

#include "host/display_doc.h"
#include "host/plugin_host.h"
#include "host/plugin_install.h"
#include "host/plugin_registry.h"
#include "host/plugin_wrappers.h"
#include "host/room_chooser_dlg.h"

#include "app/app_commands.h"
#include "app/app_services.h"
#include "app/symbol_bar.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/profile.h"
#include "util/command_ids.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "framework/shell_hooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QFileDialog>
#include <QThread>
#include <QTimer>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "util/profile.h"

namespace {

class DisplayDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(CPluginRegistry::UserPluginFolder()).removeRecursively();
        registry.Clear();
        // The test plug-in kind's recent styles are kept in the profile: each test starts as a new user.
        for (int i = 0; i < CBaseDoc::kRecentStyleCount; ++i)
            RemoveProfileEntry(QStringLiteral("MRUTSTD"), QStringLiteral("MRU%1").arg(i));
        SetSymbolLinkHub(&hub);
        commands = std::make_unique<CAppCommands>();
        InstallPluginRegistry();
        displayPath = InstallTestPlugin("test_display", "test_display.so");
        alertPath = InstallTestPlugin("recording_alert", "recording_alert.so");
        QFile::remove(CPluginRegistry::UserPluginFolder() + "/tribreak.so");
        QFile::copy(QStringLiteral(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so"), CPluginRegistry::UserPluginFolder() + "/tribreak.so");
        tribreakPath = CPluginRegistry::UserPluginFolder() + "/tribreak.so";
        WriteCache("[Plugins]\nVersion=1.00\n1," + displayPath.toUtf8() + "\n1," + alertPath.toUtf8() +
                   "\n1," + tribreakPath.toUtf8() + "\n");
        registry.LoadCache();
    }
    void TearDown() override
    {
        CloseWindowsAndPlugins(manager);
        SetSymbolLinkHub(nullptr);
    }
    // A shipped display plug-in copied into the user's folder as the only registered plug-in;
    // empty when it could not be copied.
    QString RegisterOnlyShipped(const QString& file)
    {
        const QString path = CPluginRegistry::UserPluginFolder() + "/" + file;
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral(TQ_PROGRAM_PLUGIN_DIR "/") + file, path))
            return {};
        WriteCache("[Plugins]\nVersion=1.00\n1," + path.toUtf8() + "\n");
        registry.LoadCache();
        return path;
    }
    CDisplayDoc* Open(const QString& path)
    {
        CAppCommands::SetPendingDisplayPlugin(path);
        return static_cast<CDisplayDoc*>(manager.Template(DocKind::Display)->OpenDocumentFile({}));
    }

    CPluginRegistry& registry = CPluginRegistry::Instance();
    QMdiArea area;
    CDocManager manager{&area};
    CSymbolLinkHub hub;
    std::unique_ptr<CAppCommands> commands;
    QString displayPath, alertPath, tribreakPath;
    QTemporaryDir dir;
};

// Display windows over the simulated market's feed (which lets intervals and all sessions be
// chosen), with the symbol bar the hub shows windows in, opened from File > New.
class DisplayFeedTest : public DisplayDocTest {
protected:
    DisplayFeedTest() : client(tq::test::ManualMarket(20)), feed(&client) {}
    void SetUp() override
    {
        DisplayDocTest::SetUp();
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        TheDataSetManager().ClearSymbolCache();
        SetDataSetManagerFeed(&feed);
        hub.AddSymbolBar(&bar);
        savedHideIsland = g_AppPreferences.HideIsland;
        g_AppPreferences.HideIsland = 0;
        roomPath = CPluginRegistry::UserPluginFolder() + "/roombeam.so";
        QFile::remove(roomPath);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_PROGRAM_PLUGIN_DIR "/roombeam.so"), roomPath));
        // The 3 Point Break library under a name of its own: its windows' title numbers are this
        // fixture's, not those the other tests count on.
        chartPath = CPluginRegistry::UserPluginFolder() + "/tribreak_linked.so";
        QFile::remove(chartPath);
        ASSERT_TRUE(QFile::copy(tribreakPath, chartPath));
        registry.Clear();
        WriteCache("[Plugins]\nVersion=1.00\n1," + roomPath.toUtf8() + "\n1," + chartPath.toUtf8() + "\n");
        registry.LoadCache();
    }
    void TearDown() override
    {
        DisplayDocTest::TearDown();
        g_AppPreferences.HideIsland = savedHideIsland;
        SetDataSetManagerFeed(nullptr);
        CSymbolLinkHub::SetSymbolQualifier({});
        TheDataSetManager().ClearSymbolCache();
        g_pDataFeed = nullptr;
    }
    // The window File > New opens for the item of that text.
    CDisplayDoc* NewFromFileMenu(const QString& item)
    {
        QMenu menu;
        AddCommand(&menu, "&Chart", CAppCommands::ID_NEW_CHART);
        commands->UpdateMenu(&menu);
        for (QAction* a : menu.actions())
            if (a->text() == item) {
                const int before = int(manager.Template(DocKind::Display)->Documents().size());
                a->trigger();
                const auto docs = manager.Template(DocKind::Display)->Documents();
                return docs.size() > before ? static_cast<CDisplayDoc*>(docs.last()) : nullptr;
            }
        return nullptr;
    }

    DravixClient client;
    CDravixFeed feed;
    CSymbolBar bar;
    int savedHideIsland = 0;
    QString roomPath, chartPath;
};

// What a display plug-in says it links by decides its window's caption and what the symbol bars
// take of it: the room's window shows no link buttons and links by symbol only (its SymbolCasts
// go to its symbol group); a chart plug-in's links by both, and offers the island lock.
TEST_F(DisplayFeedTest, FileNewGivesEachPlugInsWindowTheLinksItSaysItTakes)
{
    const struct {
        const char* item;
        bool symbolButton, intervalButton, islandButton;
        bool barTakesInterval;
    } cases[] = {
        {"Tolvane Add-In: SkellanCast", false, false, false, false},
        {"Tolvane Add-In: 3 Point Break", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        CDisplayDoc* doc = NewFromFileMenu(QString::fromLatin1(c.item));
        ASSERT_NE(doc, nullptr);
        auto* frame = doc->Frames().value(0);
        ASSERT_NE(frame, nullptr);
        frame->show();
        frame->LayoutCaptionButtons();
        EXPECT_EQ(!frame->SymbolButtonRect().isEmpty(), c.symbolButton);
        EXPECT_EQ(!frame->IntervalButtonRect().isEmpty(), c.intervalButton);
        EXPECT_EQ(!frame->IslandButtonRect().isEmpty(), c.islandButton);
        // A group chosen on the window shows the window's groups in the bar: only those it links by.
        bar.SetSymbolGroup(3);
        bar.SetIntervalGroup(4);
        doc->SetSymbolGroup(2);
        EXPECT_EQ(bar.SymbolGroup(), 2);
        EXPECT_EQ(bar.IntervalGroup(), c.barTakesInterval ? doc->GetIntervalStatus() : 4);
    }
}

// A new window starts on the symbol bar's symbol in the feed's qualified form, whatever the bar
// shows (a workspace read leaves what it read there as typed).
TEST_F(DisplayFeedTest, ANewWindowTakesTheBarsSymbolInTheFeedsQualifiedForm)
{
    bar.ShowSymbolAndInterval(QStringLiteral("IBM"), QStringLiteral("1"));
    CDisplayDoc* doc = NewFromFileMenu(QStringLiteral("Tolvane Add-In: 3 Point Break"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Symbol(), "NYSE:IBM");
    EXPECT_EQ(doc->Interval(), "1");
}

// Save As proposes the window's title up to its first blank (or "#%;/\\"), with the plug-in's
// extension.
TEST_F(DisplayFeedTest, SaveAsProposesTheTitleUpToItsFirstBlankWithThePlugInsExtension)
{
    CDisplayDoc* doc = Open(chartPath);
    ASSERT_NE(doc, nullptr);
    doc->SetTitle(QStringLiteral("NYSE:IBM,1, 3 Point Break"));   // as the plug-in titles it
    QMenu* system = doc->Frames().value(0)->systemMenu();
    ASSERT_NE(system, nullptr);
    QAction* saveAs = nullptr;
    for (QAction* a : system->actions())
        if (a->text() == QStringLiteral("Save &As..."))
            saveAs = a;
    ASSERT_NE(saveAs, nullptr);
    QString proposed;
    bool seen = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            proposed = name->text();
        dialog->reject();
    });
    look.start();
    saveAs->trigger();
    look.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(proposed, "NYSE:IBM,1,.QN3PB");
}

TEST_F(DisplayDocTest, TitlesCountPerPluginAndAreNeverReused)
{
    CDisplayDoc* first = Open(displayPath);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), "TestDisp1");
    EXPECT_EQ(Open(displayPath)->GetTitle(), "TestDisp2");
    first->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Open(displayPath)->GetTitle(), "TestDisp3");
    // A library that is no display plug-in opens nothing.
    EXPECT_EQ(Open(alertPath), nullptr);
}

TEST_F(DisplayDocTest, MenuListsEnabledDisplayPluginsFrom9400)
{
    const auto plugins = CAppCommands::Services().displayPlugins();
    ASSERT_EQ(plugins.size(), 2);
    EXPECT_EQ(plugins[0].commandId, 9400);
    EXPECT_EQ(plugins[1].commandId, 9401);
    EXPECT_EQ(plugins[0].description, "Test Display");
    EXPECT_EQ(plugins[1].description, "Tolvane Add-In: 3 Point Break");
}

TEST_F(DisplayDocTest, TheNewMenuListsOnlyEnabledDisplayPluginsInTheRegistrysOrder)
{
    QMenu menu;
    AddCommand(&menu, "&Chart", CAppCommands::ID_NEW_CHART);
    AddCommand(&menu, "&Notepad", CAppCommands::ID_NEW_NOTEPAD);
    auto items = [&menu] {
        QStringList texts;
        for (QAction* a : menu.actions())
            if (a->isVisible())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    };
    commands->UpdateMenu(&menu);
    EXPECT_EQ(items(), (QStringList{"&Chart", "&Notepad", "-", "Test Display", "Tolvane Add-In: 3 Point Break"}));

    // Disabled in the PlugIns manager: gone from the menu at its next opening.
    const QUuid display = CPluginRegistry::IdentifyPlugin(displayPath).guid;
    ASSERT_TRUE(registry.SetEnabled(display, false));
    commands->UpdateMenu(&menu);
    EXPECT_EQ(items(), (QStringList{"&Chart", "&Notepad", "-", "Tolvane Add-In: 3 Point Break"}));
    ASSERT_TRUE(registry.SetEnabled(CPluginRegistry::IdentifyPlugin(tribreakPath).guid, false));
    commands->UpdateMenu(&menu);
    EXPECT_EQ(items(), (QStringList{"&Chart", "&Notepad"}));
    ASSERT_TRUE(registry.SetEnabled(display, true));
    commands->UpdateMenu(&menu);
    EXPECT_EQ(items(), (QStringList{"&Chart", "&Notepad", "-", "Test Display"}));
    // The item opens the plug-in it names.
    menu.actions().last()->trigger();
    EXPECT_EQ(CAppCommands::PendingDisplayPlugin(), displayPath);
}

TEST_F(DisplayDocTest, NewInstancesLearnTheScreenNameAndTheChatServer)
{
    SetDataServiceAccountName(QStringLiteral("jdoe"));
    g_Brand.ChatServer = QStringLiteral("rooms.example.test");
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    QLibrary library(displayPath);
    auto log = reinterpret_cast<const char* (*)()>(library.resolve("TestDisplayLog"));
    ASSERT_NE(log, nullptr);
    const std::string text = log();
    EXPECT_NE(text.find("string:4=jdoe;"), std::string::npos) << text;
    EXPECT_NE(text.find("string:7=rooms.example.test;"), std::string::npos) << text;
    g_Brand.ChatServer.clear();
    SetDataServiceAccountName(QString());
}

TEST_F(DisplayDocTest, WorkspaceBlockRoundTripsThroughThePluginThatClaimsIt)
{
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    doc->Wrapper()->DisplaySetString(doc->Instance(), 9, "kept value");
    doc->OnLinkChange("MSFT", "15", 1, 0, 0, 1);
    EXPECT_EQ(doc->GetTitle(), "Test Sales Window");   // the first "Sales0" loses its 0
    const QString path = dir.filePath("w.wkf");
    ASSERT_TRUE(WriteWorkspace(path, false));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Plugin]\n[{7E570D15-0000-4000-8000-000000000001}]\nFileVersion=1.00\nValue=kept value\n"));
    EXPECT_TRUE(text.contains("Plugin=Test Display\nSymbol=MSFT\nInterval=15\nAllSessions=Yes\n"));
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(ReadWorkspace(path, false));
    const auto docs = manager.Template(DocKind::Display)->Documents();
    ASSERT_EQ(docs.size(), 1);
    auto* back = static_cast<CDisplayDoc*>(docs[0]);
    EXPECT_EQ(back->Symbol(), "MSFT");
    EXPECT_EQ(back->Interval(), "15");
    EXPECT_EQ(back->AllSessions(), 1);
    QBuffer again;
    again.open(QIODevice::ReadWrite);
    back->Serialize(again, true);
    EXPECT_TRUE(again.data().contains("Value=kept value\n"));
}

// A plug-in disabled in the PlugIns manager leaves its window in the workspace: the user is told
// once that it is kept, and nothing else changes: the workspace is no damage, auto-save and Save
// write it without a question, the block goes back whole, and the window opens again once its
// plug-in is enabled.
TEST_F(DisplayDocTest, AWindowOfADisabledPlugInIsKeptAndIsNoDamage)
{
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    doc->Wrapper()->DisplaySetString(doc->Instance(), 9, "kept value");
    const QString path = dir.filePath("kept.wkf");
    ASSERT_TRUE(WriteWorkspace(path, false));
    const QByteArray written = tq::test::fileBytes(path);
    const qsizetype from = written.indexOf("[Plugin]\n"), to = written.indexOf("[/Plugin]\n");
    ASSERT_TRUE(from > 0 && to > from);
    const QByteArray block = written.mid(from, to + 10 - from);
    ASSERT_TRUE(block.contains("Value=kept value\n"));
    const QUuid display = CPluginRegistry::IdentifyPlugin(displayPath).guid;
    ASSERT_TRUE(registry.SetEnabled(display, false));

    WorkspaceHooks& hooks = GetWorkspaceHooks();
    QStringList told;
    int damagedQuestions = 0;
    hooks.reportProblems = [&](const QString&, const QStringList& lines) { told << lines; };
    hooks.askDamagedSave = [&](const QString&) {
        ++damagedQuestions;
        return DamagedSaveAnswer::Cancel;
    };
    hooks.askSaveQuestion = [](bool*) { return kIdNo; };
    ASSERT_TRUE(OpenWorkspaceFile(path));
    EXPECT_TRUE(manager.Template(DocKind::Display)->Documents().isEmpty());
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("\"Test Display\"")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("kept")) << told[0].toStdString();
    EXPECT_FALSE(IsCurrentWorkspaceDamaged());
    EXPECT_TRUE(CurrentWorkspaceLosses().isEmpty());

    // Auto-save writes it, Save asks nothing, and each writes the block back whole.
    QFile::remove(path);
    EXPECT_TRUE(AutoSaveWorkspace());
    EXPECT_TRUE(tq::test::fileBytes(path).contains(block)) << tq::test::fileBytes(path).toStdString();
    QFile::remove(path);
    EXPECT_TRUE(SaveWorkspace());
    EXPECT_EQ(damagedQuestions, 0);
    EXPECT_TRUE(tq::test::fileBytes(path).contains(block)) << tq::test::fileBytes(path).toStdString();
    EXPECT_EQ(told.size(), 1);

    // Enabled again, the plug-in takes its window back.
    ASSERT_TRUE(registry.SetEnabled(display, true));
    told.clear();
    ASSERT_TRUE(OpenWorkspaceFile(path));
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    ASSERT_EQ(manager.Template(DocKind::Display)->Documents().size(), 1);
    hooks.reportProblems = nullptr;
    hooks.askDamagedSave = nullptr;
    hooks.askSaveQuestion = nullptr;
    SetCurrentWorkspacePath(QString());
}

// A plug-in window sent alone (through a room) opens by the rule a workspace's does: through the
// installed, enabled plug-in that claims its block, with its settings. One whose plug-in is
// disabled or not installed is not opened, and the receiver is told why.
TEST_F(DisplayDocTest, APlugInWindowSentAloneOpensAsInAWorkspace)
{
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    doc->Wrapper()->DisplaySetString(doc->Instance(), 9, "sent value");
    doc->OnLinkChange("MSFT", "15", 0, 0, 0, 1);
    const QString sent = dir.filePath("sent.txt");
    ASSERT_TRUE(doc->SaveStyle(sent));
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QByteArray unknown = tq::test::fileBytes(sent);
    ASSERT_TRUE(unknown.contains("7E570D15-0000-4000-8000-000000000001"));
    unknown.replace("7E570D15-0000-4000-8000-000000000001", "7E570D15-0000-4000-8000-0000000000FF");
    const QString unknownPath = dir.filePath("unknown.txt");
    QFile out(unknownPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(unknown) == unknown.size());
    out.close();
    const QUuid display = CPluginRegistry::IdentifyPlugin(displayPath).guid;

    const struct {
        const char* what;
        QString path;
        bool enabled;
        bool opens;
    } cases[] = {
        {"its plug-in enabled", sent, true, true},
        {"its plug-in disabled", sent, false, false},
        {"no plug-in of its kind installed", unknownPath, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(registry.SetEnabled(display, c.enabled));
        QStringList words;
        EXPECT_EQ(ReadSingleSection(c.path, &words), c.opens);
        const auto docs = manager.Template(DocKind::Display)->Documents();
        if (c.opens) {
            EXPECT_TRUE(words.isEmpty()) << words.join('\n').toStdString();
            ASSERT_EQ(docs.size(), 1);
            auto* back = static_cast<CDisplayDoc*>(docs[0]);
            EXPECT_EQ(back->Symbol(), "MSFT");
            EXPECT_TRUE(back->StoredSection().contains("Value=sent value\n"));
            back->OnCloseDocument();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            EXPECT_TRUE(docs.isEmpty());
            ASSERT_EQ(words.size(), 1);
            EXPECT_TRUE(words[0].contains("plug-in window") && words[0].contains("disabled or missing"))
                << words[0].toStdString();
        }
    }
    ASSERT_TRUE(registry.SetEnabled(display, true));
}

// Every way a window pops up its link-colour menu shows the one menu: the eight colours by name,
// each with its swatch and its command, a check mark at the window's group, the colour-menu flag
// up while it shows; the colour picked becomes the window's group.
TEST_F(DisplayFeedTest, EveryLinkColourMenuIsTheOneMenu)
{
    // A plug-in whose window links by symbol and by interval.
    CDisplayDoc* doc = Open(chartPath);
    ASSERT_NE(doc, nullptr);
    auto* frame = qobject_cast<CBaseFrame*>(doc->Frames().value(0));
    ASSERT_NE(frame, nullptr);
    area.resize(900, 700);
    area.show();
    frame->show();
    ASSERT_TRUE(tq::test::waitFor([&] { return frame->isVisible(); }));

    auto rightClick = [frame](bool symbol) {
        const QRect button = frame->LinkButtonRect(symbol);
        ASSERT_FALSE(button.isEmpty());
        const QPoint at = button.center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(frame->mapToGlobal(at)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &press);
    };
    const struct {
        const char* way;
        bool symbol;
        std::function<void()> popUp;
    } ways[] = {
        {"the frame's symbol button", true, [&] { rightClick(true); }},
        {"the frame's interval button", false, [&] { rightClick(false); }},
        {"the plug-in's own symbol button", true, [&] { GetPluginHostObject()->ShowSymbolLinkMenu(doc->Instance(), 10, 10); }},
        {"the plug-in's own interval button", false, [&] { GetPluginHostObject()->ShowIntervalLinkMenu(doc->Instance(), 10, 10); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        doc->SetSymbolGroup(3);
        doc->SetIntervalGroup(6);
        QStringList names;
        QList<int> commands;
        int swatches = 0, checked = -1;
        bool flagUp = false;
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            flagUp = IsColorMenuActive();
            const QList<QAction*> items = popup->actions();
            for (int i = 0; i < items.size(); ++i) {
                names << items[i]->text();
                commands << items[i]->data().toInt();
                swatches += items[i]->icon().isNull() ? 0 : 1;
                if (items[i]->isChecked())
                    checked = i;
            }
            popup->setActiveAction(items.value(4));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(popup, &enter);
        });
        way.popUp();
        EXPECT_EQ(names, (QStringList{"White (all)", "Yellow", "Cyan", "Blue", "Magenta", "Green", "Red", "Black (off)"}));
        const int* ids = way.symbol ? CLinkColorMenu::kFirstGroupIds : CLinkColorMenu::kSecondGroupIds;
        EXPECT_EQ(commands, QList<int>(ids, ids + 8));
        EXPECT_EQ(swatches, 8);
        EXPECT_EQ(checked, way.symbol ? 3 : 6);
        EXPECT_TRUE(flagUp);
        EXPECT_FALSE(IsColorMenuActive());
        EXPECT_EQ(way.symbol ? doc->GetSymbolStatus() : doc->GetIntervalStatus(), 4);
    }
}

// A plug-in window whose closing line is lost ends where the next window opens: the plug-in's own
// block inside it (named by its GUID) is read inside it, so the window opens with its settings,
// the cut is told once, Save As writes the block whole, and that file reads back with nothing told.
TEST_F(DisplayDocTest, APlugInWindowWithoutItsClosingLineOpensWithItsOwnBlock)
{
    const QString boxPath = RegisterOnlyShipped(QStringLiteral("boxvolume.so"));
    ASSERT_FALSE(boxPath.isEmpty());
    CDisplayDoc* doc = Open(boxPath);
    ASSERT_NE(doc, nullptr);
    doc->OnLinkChange("MSFT", "15", 0, 0, 0, 1);
    const QString path = dir.filePath("cut.wkf");
    ASSERT_TRUE(WriteWorkspace(path, false));
    const QByteArray written = tq::test::fileBytes(path);
    const qsizetype from = written.indexOf("[Plugin]\n"), to = written.indexOf("[/Plugin]\n");
    ASSERT_TRUE(from > 0 && to > from);
    const QByteArray block = written.mid(from, to + 10 - from);
    ASSERT_TRUE(block.contains("\n[/840A6081-FE0C-11d3-97AA-0060977EE84E]\n")) << block.toStdString();
    tq::test::writeFileBytes(path, written.left(to) + written.mid(to + 10));
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    WorkspaceHooks& hooks = GetWorkspaceHooks();
    QStringList told;
    hooks.reportProblems = [&](const QString&, const QStringList& lines) { told << lines; };
    hooks.askSaveQuestion = [](bool*) { return kIdNo; };
    auto openAlone = [&](const QString& file) {
        ASSERT_TRUE(OpenWorkspaceFile(file));
        const auto docs = manager.Template(DocKind::Display)->Documents();
        ASSERT_EQ(docs.size(), 1);
        EXPECT_EQ(static_cast<CDisplayDoc*>(docs[0])->Symbol(), "MSFT");
        EXPECT_EQ(static_cast<CDisplayDoc*>(docs[0])->Interval(), "15");
    };
    openAlone(path);
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("closing line is missing")) << told[0].toStdString();
    const QString saved = dir.filePath("saved.wkf");
    ASSERT_TRUE(SaveWorkspaceTo(saved));
    EXPECT_TRUE(tq::test::fileBytes(saved).contains(block)) << tq::test::fileBytes(saved).toStdString();
    told.clear();
    openAlone(saved);
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    EXPECT_FALSE(IsCurrentWorkspaceDamaged());
    hooks.reportProblems = nullptr;
    hooks.askSaveQuestion = nullptr;
    SetCurrentWorkspacePath(QString());
}

// A chat window titled by its room keeps the room in its title when a symbol is broadcast to it.
TEST_F(DisplayDocTest, ABroadcastKeepsTheRoomInTheTitle)
{
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    doc->ShowStatus(QStringLiteral("Room1"));
    EXPECT_EQ(doc->GetTitle(), "SkellanCast: Room1");
    doc->OnLinkChange("MSFT", "15", 0, 0, 0, 1);
    EXPECT_EQ(doc->GetTitle(), "SkellanCast: Room1");
}

// The all-sessions state travels with the symbol link when the preference ties it there, else
// with the interval link: a window that takes only the other side keeps its own state.
TEST_F(DisplayDocTest, AllSessionsFollowsOnlyTheLinkThePreferenceTiesItTo)
{
    const int saved = g_AppPreferences.AllSessions;
    const struct { int tiedToSymbol, sentSymbolGroup, sentIntervalGroup, expected; } cases[] = {
        {1, 1, 7, 1}, {1, 7, 2, 0}, {0, 1, 7, 0}, {0, 7, 2, 1},
    };
    for (const auto& c : cases) {
        CDisplayDoc* doc = Open(displayPath);
        ASSERT_NE(doc, nullptr);
        doc->OnLinkChange("MSFT", "15", 0, 0, 0, 1);
        doc->SetSymbolGroup(1);
        doc->SetIntervalGroup(2);
        g_AppPreferences.AllSessions = c.tiedToSymbol;
        doc->OnLinkChange("IBM", "5", 1, c.sentSymbolGroup, c.sentIntervalGroup, 0);
        g_AppPreferences.AllSessions = saved;
        EXPECT_EQ(doc->AllSessions(), c.expected) << c.tiedToSymbol << " " << c.sentSymbolGroup;
        doc->OnCloseDocument();
    }
}

// A new display window starts on the symbol and interval the program last passed on, as a new
// chart does, even without a symbol bar to read them from.
TEST_F(DisplayDocTest, NewWindowsTakeTheCurrentSymbolAndInterval)
{
    hub.SetSymbol(QStringLiteral("IBM"), 0, 0);
    hub.SetInterval(QStringLiteral("15"), 0, 0);
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Symbol(), "IBM");
    EXPECT_EQ(doc->Interval(), "15");
}

TEST_F(DisplayDocTest, CommandsBecomePropertyCodes)
{
    PluginRecorder recorder(displayPath);
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    recorder.Clear();
    const struct { int id; const char* sent; } cases[] = {
        {32864, "prop:3=1;"},    // Auto Scale: not checked before, so on
        {32775, "prop:4=1;"},
        {32813, "prop:10=1;"}, {32815, "prop:11=1;"}, {32816, "prop:9=1;"},
        {32834, "prop:7=0;"}, {32835, "prop:8=0;"}, {32840, "prop:5=0;"}, {32841, "prop:6=0;"},
        {32842, "prop:12=0;"},
    };
    for (const auto& c : cases) {
        recorder.Clear();
        EXPECT_TRUE(doc->OnCommand(c.id));
        EXPECT_EQ(recorder.Records(), c.sent) << c.id;
    }
    EXPECT_FALSE(doc->OnCommand(32807));
}

TEST_F(DisplayDocTest, HostObjectActsOnTheDocumentOfAnInstanceOnly)
{
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    CPluginHost* host = GetPluginHostObject();
    doc->SetSymbolGroup(3);
    host->ToggleSymbolLink(doc->Instance());
    EXPECT_EQ(doc->GetSymbolStatus(), 0);
    host->ToggleSymbolLink(doc->Instance());
    EXPECT_EQ(doc->GetSymbolStatus(), 7);
    int other = 0;
    host->ToggleSymbolLink(&other);   // no document holds it: nothing happens
    host->ToggleIntervalLink(nullptr);
    EXPECT_EQ(doc->GetSymbolStatus(), 7);

    QPixmap image(200, 100);
    QPainter painter(&image);
    const TqRect client{0, 0, 200, 100};
    TqRect symbol{}, interval{}, help{1, 1, 1, 1};
    host->DrawLinkButtonsEx(doc->Instance(), &painter, &client, &symbol, &interval, &help);
    EXPECT_GT(symbol.right, symbol.left);
    EXPECT_GT(interval.right, interval.left);
    EXPECT_LE(symbol.right, interval.left);
    EXPECT_EQ(help.right, help.left);   // no help address: no help button
    TqRect untouched{5, 5, 6, 6};
    host->DrawLinkButtonsEx(&other, &painter, &client, &untouched, &interval, &help);
    EXPECT_EQ(untouched.left, 5);
}

// A plug-in with a help address offers one help item named by the plug-in, and its help opens
// as every plug-in's help does, from that menu and from the plug-in itself; the caption buttons
// the host draws into the plug-in's window are those of every caption, its help button too.
TEST_F(DisplayDocTest, PluginHelpIsNamedByThePluginAndOpensAsEveryHelpDoes)
{
    const QString ini = dir.filePath("Brand.ini");
    QFile brandFile(ini);
    ASSERT_TRUE(brandFile.open(QIODevice::WriteOnly));
    brandFile.write("[Brand]\n[pluginhelp]\n{7E570D15-0000-4000-8000-000000000001}=https://help.example.org/display\n");
    brandFile.close();
    struct BrandScope {
        ~BrandScope() { g_Brand = CBrand(); }
    } brandScope;
    g_Brand.Load(ini);
    registry.Clear();
    registry.LoadCache();   // the entries learn their help addresses
    QStringList opened;
    struct OpenScope {
        std::function<void(const QString&)> was = GetShellRequests().openWebLink;
        ~OpenScope() { GetShellRequests().openWebLink = was; }
    } openScope;
    GetShellRequests().openWebLink = [&opened](const QString& link) { opened << link; };

    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->HasPluginHelp());
    QStringList items;
    bool menuUp = false;
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        menuUp = IsColorMenuActive();
        for (QAction* a : popup->actions())
            items << a->text();
        popup->setActiveAction(popup->actions().value(0));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &enter);
    });
    doc->ShowPluginHelpMenu(doc->Frames().value(0), 10, 10);
    EXPECT_EQ(items, QStringList{QStringLiteral("Test Display")});
    EXPECT_TRUE(menuUp);
    EXPECT_FALSE(IsColorMenuActive());
    GetPluginHostObject()->OpenHelpUrl(doc->Instance());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://help.example.org/display"),
                                   QStringLiteral("https://help.example.org/display")}));

    doc->SetSymbolGroup(3);
    doc->SetIntervalGroup(6);
    QImage shown(200, 100, QImage::Format_ARGB32);
    shown.fill(Qt::darkCyan);
    QPainter painter(&shown);
    const TqRect client{0, 0, 200, 100};
    TqRect symbol{}, interval{}, help{};
    GetPluginHostObject()->DrawLinkButtonsEx(doc->Instance(), &painter, &client, &symbol, &interval, &help);
    painter.end();
    const auto rectOf = [](const TqRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); };
    ASSERT_EQ(rectOf(help).size(), QSize(16, 15));
    QImage expected = shown.copy();
    QPainter again(&expected);
    DrawCaptionLinkButton(again, rectOf(symbol).topLeft(), 3, false);
    DrawCaptionLinkButton(again, rectOf(interval).topLeft(), 6, true);
    DrawCaptionHelpButton(again, rectOf(help).topLeft());
    again.end();
    for (const TqRect& r : {symbol, interval, help}) {
        const QRect edged = rectOf(r).adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(shown.copy(edged) == expected.copy(edged)) << edged.x();
    }
}

TEST_F(DisplayDocTest, ChartMenuGetsOnePluginsPopUpAfterStudies)
{
    CAppCommands::Services().chartStudyPlugins = [] {
        return QList<AppCommandServices::DisplayPlugin>{{"/p/a.so", 9001, "Study A"}};
    };
    QMenu menu;
    AddCommand(&menu, "Chart Preferences...", CAppCommands::ID_CHART_PREFERENCES);
    menu.addAction("Studies");
    menu.addAction("Other");
    commands->UpdateMenu(&menu);
    commands->UpdateMenu(&menu);   // rebuilt, never doubled
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Chart Preferences...", "Studies", "Plugins", "Other"}));
    QMenu* plugins = menu.actions()[2]->menu();
    ASSERT_NE(plugins, nullptr);
    ASSERT_EQ(plugins->actions().size(), 1);
    EXPECT_EQ(CommandIdOf(plugins->actions()[0]), 9001);
}

TEST_F(DisplayDocTest, DefaultStyleIsKeptPerPluginAndTakenByNewWindows)
{
    g_AppPreferences.UserDir = dir.path();
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    doc->Wrapper()->DisplaySetString(doc->Instance(), 9, "styled");
    doc->OnLinkChange("MSFT", "15", 0, 0, 0, 1);
    ASSERT_TRUE(doc->SaveAsDefaultStyle());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Default.TSTD")));
    CDisplayDoc* next = Open(displayPath);
    ASSERT_NE(next, nullptr);
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    next->Serialize(saved, true);
    EXPECT_TRUE(saved.data().contains("Value=styled\n")) << saved.data().constData();
    EXPECT_TRUE(next->Symbol().isEmpty());   // a style keeps the window's own symbol
    g_AppPreferences.UserDir.clear();
}

TEST_F(DisplayDocTest, RecentStylesAreOfferedInTheWindowsMenuAndLoadInPlace)
{
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    doc->Wrapper()->DisplaySetString(doc->Instance(), 9, "styled");
    ASSERT_TRUE(doc->SaveStyle(dir.filePath("one.TSTD")));
    doc->OnLinkChange("IBM", "5", 0, 0, 0, 1);
    ASSERT_TRUE(doc->LoadStyleKeepingPlace(dir.filePath("one.TSTD")));
    EXPECT_EQ(doc->Symbol(), "IBM");   // a style keeps the window's symbol
    QMenu* menu = doc->Frames().first()->systemMenu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    emit menu->aboutToShow();   // listed afresh, never doubled
    QStringList recent;
    for (QAction* a : menu->actions())
        if (a->property("recentStyle").isValid())
            recent << a->text();
    EXPECT_EQ(recent, QStringList{"&1 " + dir.filePath("one.TSTD")});
    EXPECT_TRUE(doc->LoadRecentStyle(0));
    EXPECT_FALSE(doc->LoadRecentStyle(1));
}

TEST_F(DisplayDocTest, LinkGroupsChosenOnTheFrameReachThePlugin)
{
    PluginRecorder recorder(displayPath);
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    recorder.Clear();
    doc->SetSymbolGroup(3);   // the frame's caption menu
    EXPECT_NE(recorder.Records().find("prop:19=3;"), std::string::npos) << recorder.Records();
    recorder.Clear();
    doc->SetIntervalGroup(kLinkBlack);
    EXPECT_NE(recorder.Records().find("prop:20=7;"), std::string::npos) << recorder.Records();
}

class BroadcastableDoc : public CBaseDoc {
public:
    BroadcastableDoc() { EnableBroadcast(true); }
};

TEST_F(DisplayDocTest, SkellanCastItSendsTheWindowToTheDisplayThatAcceptsIt)
{
    PluginRecorder recorder(displayPath);
    ASSERT_NE(Open(displayPath), nullptr);
    recorder.Clear();
    BroadcastServices& services = GetBroadcastServices();
    QString uploaded;
    services.remotePutFile = [&](const QString& local, const QString& folder, const QString& name) {
        uploaded = folder + "/" + name;
        return QFile::exists(local);
    };
    BroadcastableDoc chart;
    ASSERT_TRUE(chart.CanBroadcast());
    ASSERT_TRUE(chart.BroadcastIt(nullptr));
    const std::string records = recorder.Records();
    EXPECT_EQ(records.rfind("string:5=/SkellanCast\\", 0), 0u) << records;
    services.remotePutFile = nullptr;
}

TEST_F(DisplayDocTest, SkellanCastItReachesTheRoomTheUserPicks)
{
    ASSERT_NE(Open(displayPath), nullptr);
    ASSERT_NE(Open(displayPath), nullptr);
    BroadcastServices& services = GetBroadcastServices();
    const auto targets = services.targets();
    ASSERT_EQ(targets.size(), 2);
    services.remotePutFile = [](const QString& local, const QString&, const QString&) { return QFile::exists(local); };
    const auto send = services.setString;
    void* reached = nullptr;
    services.setString = [&](void* wrapper, int number, const QString& text) {
        reached = wrapper;
        send(wrapper, number, text);
    };
    QStringList rows;
    // The chooser lists the rooms by their names; the second row is picked.
    QTimer::singleShot(0, [&rows] {
        auto* chooser = qobject_cast<CRoomChooserDlg*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        for (int i = 0; i < chooser->List()->count(); ++i)
            rows << chooser->List()->item(i)->text();
        chooser->List()->setCurrentRow(1);
        chooser->accept();
    });
    BroadcastableDoc chart;
    ASSERT_TRUE(chart.BroadcastIt(nullptr));
    // Each room by its own name (never the plug-in's description, the same for every room).
    EXPECT_EQ(rows, (QStringList{targets[0].name, targets[1].name}));
    EXPECT_NE(targets[0].name, targets[1].name);
    EXPECT_TRUE(targets[1].name.startsWith("Room"));
    EXPECT_EQ(reached, targets[1].wrapper);
    services.remotePutFile = nullptr;
    services.setString = send;
}

TEST_F(DisplayDocTest, WindowCommandsOfTheMainMenusReachTheDisplayWindow)
{
    PluginRecorder recorder(displayPath);
    CDisplayDoc* doc = Open(displayPath);
    ASSERT_NE(doc, nullptr);
    area.setActiveSubWindow(doc->Frames().first());
    const QList<CCmdTarget*> route = ActiveWindowRoute(&area);
    // Title Bar hides this window's caption (not the main window's) and the plug-in hears it.
    CCmdUI state(CDisplayFrame::ID_TITLE_BAR);
    ASSERT_TRUE(RouteCmdMsg(route, CDisplayFrame::ID_TITLE_BAR, &state));
    EXPECT_TRUE(state.IsChecked());
    recorder.Clear();
    ASSERT_TRUE(RouteCmdMsg(route, CDisplayFrame::ID_TITLE_BAR, nullptr));
    EXPECT_TRUE(doc->IsTitleHidden());
    EXPECT_NE(recorder.Records().find("prop:18=1;"), std::string::npos) << recorder.Records();
    ASSERT_TRUE(RouteCmdMsg(route, CDisplayFrame::ID_TITLE_BAR, nullptr));
    EXPECT_NE(recorder.Records().find("prop:18=0;"), std::string::npos) << recorder.Records();
    // Print, Export and Publish are this window's, so File > Print does not print the workspace.
    for (int id : {int(CDisplayFrame::ID_FILE_PRINT), int(CDisplayFrame::ID_EXPORT_IMAGE),
                   int(CDisplayFrame::ID_PUBLISH_IMAGE)}) {
        CCmdUI ui(id);
        EXPECT_TRUE(RouteCmdMsg(route, id, &ui)) << id;
        EXPECT_TRUE(ui.IsEnabled()) << id;
    }
    // The printout is the plug-in's own, below the heading.
    recorder.Clear();
    QPdfWriter pdf(dir.filePath("display.pdf"));
    PrintDisplay(pdf, doc, doc->Frames().first());
    EXPECT_EQ(recorder.Records(), "print;");
    EXPECT_GT(QFileInfo(dir.filePath("display.pdf")).size(), 0);
}

TEST_F(DisplayDocTest, TribreakReversalReachesTheAlertPluginThroughTheFanOut)
{
    PluginRecorder recorder(alertPath);
    FakeFeed feed;
    for (int i = 0; i < 120; ++i)
        feed.closes.push_back(10 + i);
    CPluginHost* host = GetPluginHostObject();
    void* const ownFeed = host->feed;
    host->feed = static_cast<tqsdk::IPluginFeed*>(&feed);
    CDisplayDoc* doc = Open(tribreakPath);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "3PB1");
    doc->OnLinkChange("MSFT", "5", 0, 0, 0, 1);
    doc->Frames().first()->resize(340, 260);
    QWidget* view = doc->Frames().first()->widget();
    (void)view->grab();
    ASSERT_FALSE(feed.sets.empty());
    feed.sets.back()->closes.push_back(5);
    (void)view->grab();
    QCoreApplication::processEvents();
    EXPECT_NE(recorder.Records().find("alert:MSFT|3PB(5) Bearish Reversal|time;"), std::string::npos)
        << recorder.Records();
    // The alert's sound loads on the sound library's own thread; a window closed in the middle of
    // that load leaves the library's loader holding the sample, which the leak checker reports.
    if (QObject* sound = doc->Frames().first()->findChild<QObject*>(QStringLiteral("AlertSound"))) {
        constexpr int kLoading = 1;
        EXPECT_TRUE(tq::test::waitFor([&] { return sound->property("status").toInt() != kLoading; },
                                      std::chrono::seconds(60)));
    }
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host->feed = ownFeed;
    EXPECT_EQ(feed.live, 0);
}

// The market profile's interval fall-back is said in its window, never in the frame's title,
// which the caption shows whole through every change of symbol and interval.
TEST_F(DisplayDocTest, TheMarketProfilesFallBackStaysOutOfTheWholeTitle)
{
    const QString profilePath = RegisterOnlyShipped(QStringLiteral("profilebars.so"));
    ASSERT_FALSE(profilePath.isEmpty());
    FakeFeed feed;
    feed.allFields = true;
    for (int i = 0; i < 120; ++i)
        feed.closes.push_back(20 + (i % 9) * 0.25);
    CPluginHost* host = GetPluginHostObject();
    void* const ownFeed = host->feed;
    host->feed = static_cast<tqsdk::IPluginFeed*>(&feed);
    area.resize(1400, 900);
    area.show();
    CDisplayDoc* doc = Open(profilePath);
    ASSERT_NE(doc, nullptr);
    CBaseFrame* frame = doc->Frames().first();
    frame->resize(360, 260);
    frame->show();
    const struct { const char* symbol; const char* interval; } steps[] = {
        {"MSFT", "30"}, {"MSFT", "7"}, {"MSFT", "30"}, {"MSFT", "15"}, {"IBM", "15"},
        {"IBM", "60"},  {"IBM", "m"},  {"IBM", "7"},   {"IBM", "D"},   {"MSFT", "30"},
    };
    const QString message = QStringLiteral("Valid Intervals are (Y,M,W,D,60,30)");
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.symbol) + " " + step.interval);
        doc->OnLinkChange(step.symbol, step.interval, 0, 0, 0, 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(frame->windowTitle().contains(message)) << frame->windowTitle().toStdString();
        EXPECT_GE(frame->width(), frame->WidthShowingWholeTitle()) << frame->windowTitle().toStdString();
    }
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host->feed = ownFeed;
    EXPECT_EQ(feed.live, 0);
}

} // namespace
