// Room windows of the real plug-in, loaded by the program's own registry, as far as the host's
// own windows: a SymbolCast moves the receiver's linked chart, a chart sent with "SkellanCast
// It!" travels through the remote file store (a real FTP server on 127.0.0.1) and opens on the
// receiving side, and a workspace opened over one hosting a room ends that room before it reads.
#include "plugin_test_support.h"
#include "sim_market_options.h"
#include "test_support.h"
#include "tests/host/ftp_store_peer.h"

#include "app/app_commands.h"
#include "framework/app_command_ids.h"
#include "framework/auto_proxy.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/home_folder.h"
#include "util/message_boxes.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "host/display_doc.h"
#include "host/kestrun_install.h"
#include "host/plugin_install.h"
#include "host/plugin_registry.h"
#include "host/plugin_wrappers.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "room_directory_server.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using tq::test::FtpStorePeer;
using tq::test::waitFor;

namespace {

class RoomCastTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_peer = new FtpStorePeer;
        s_started = s_peer->Start({{QStringLiteral("alice"), QStringLiteral("secret")}});
        if (s_started)
            s_peer->MakeFolder(QStringLiteral("SkellanCast"));
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }

    RoomCastTest() : client(tq::test::ManualMarket(50)), feed(&client), manager(&area) {}

    void SetUp() override
    {
        ASSERT_TRUE(s_started);
        s_peer->PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        SetSymbolLinkHub(&hub);
        hub.SetSymbol("IBM", 0, 0);
        hub.SetInterval("D", 0, 0);
        commands = std::make_unique<CAppCommands>();
        InstallChartWindow();
        InstallPluginRegistry();
        InstallExplorerStore();

        ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
        const quint16 directoryPort = directory.GetLocalPort();
        g_Brand.ChatServer = QStringLiteral("127.0.0.1:%1").arg(directoryPort);

        QDir(CPluginRegistry::UserPluginFolder()).removeRecursively();
        QDir().mkpath(CPluginRegistry::UserPluginFolder());
        pluginPath = CPluginRegistry::UserPluginFolder() + "/roombeam.so";
        ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_PROGRAM_PLUGIN_DIR "/roombeam.so"), pluginPath));
        registry.Clear();
        WriteCache("[Plugins]\nVersion=1.00\n1," + pluginPath.toUtf8() + "\n");
        registry.LoadCache();

        // Whatever modal window shows is answered here: the step the test waits for, or a
        // message box, which is noted and closed so a failure never hangs the test.
        dialogs.setInterval(20);
        QObject::connect(&dialogs, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                if (whileABoxIsOpen)
                    std::exchange(whileABoxIsOpen, nullptr)();
                box->reject();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && answer && answer(dialog)) {
                answer = nullptr;
            }
        });
        dialogs.start();
    }

    void TearDown() override
    {
        dialogs.stop();
        CloseWindowsAndPlugins(manager);
        SetSymbolLinkHub(nullptr);
        g_pDataFeed = nullptr;
        g_Brand.ChatServer.clear();
        GetBroadcastServices().chooseTarget = nullptr;
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    }

    // A room window as the File menu opens it, for the user `account`.
    CDisplayDoc* OpenRoomWindow(const QString& account)
    {
        SetDataServiceAccountName(account);
        CAppCommands::SetPendingDisplayPlugin(pluginPath);
        auto* doc = static_cast<CDisplayDoc*>(manager.Template(DocKind::Display)->OpenDocumentFile({}));
        return doc && doc->Instance() ? doc : nullptr;
    }

    CChartDoc* NewChart(int symbolGroup)
    {
        auto* doc = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
        if (doc)
            doc->SetSymbolGroup(symbolGroup);
        client.Pump();
        QCoreApplication::processEvents();
        return doc;
    }

    static QWidget* View(CBaseDoc* doc) { return doc->Frames().isEmpty() ? nullptr : doc->Frames()[0]->widget(); }
    template <class W>
    static W* Control(CBaseDoc* doc, const char* name)
    {
        QWidget* view = View(doc);
        return view ? view->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    static QString Chat(CBaseDoc* doc)
    {
        auto* chat = Control<QTextBrowser>(doc, "chat");
        return chat ? chat->toPlainText() : QString();
    }
    static int Users(CBaseDoc* doc)
    {
        auto* users = Control<QListWidget>(doc, "users");
        return users ? users->count() : -1;
    }

    // The owner creates the room with its Create Room button, and is its one user.
    void CreateRoom(CDisplayDoc* owner, const QString& room)
    {
        answer = [room](QDialog* d) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("1010"));
            if (!name)
                return false;
            name->setText(room);
            d->accept();
            return true;
        };
        ASSERT_NE(Control<QPushButton>(owner, "110"), nullptr);
        Control<QPushButton>(owner, "110")->click();
        ASSERT_TRUE(waitFor([&] { return Users(owner) == 1; })) << Chat(owner).toStdString();
    }

    // How many rooms of that name the directory lists.
    int Listed(const std::string& room) const
    {
        int n = 0;
        for (const auto& [id, listed] : directory.Rooms())
            n += listed.name == room;
        return n;
    }

    // The owner creates room "Desk"; the guest picks it from the Join Room list. Both then see
    // two users.
    void OpenRoom(CDisplayDoc* owner, CDisplayDoc* guest)
    {
        ASSERT_NO_FATAL_FAILURE(CreateRoom(owner, QStringLiteral("Desk")));

        answer = [](QDialog* d) {
            auto* list = d->findChild<QTreeWidget*>();
            if (!list || list->topLevelItemCount() == 0)
                return false;   // the directory's rows are still on their way
            list->setCurrentItem(list->topLevelItem(0));
            d->accept();
            return true;
        };
        Control<QPushButton>(guest, "108")->click();
        ASSERT_TRUE(waitFor([&] { return Users(owner) == 2 && Users(guest) == 2; })) << Chat(guest).toStdString();
    }

    static void Type(CBaseDoc* doc, const QString& text)
    {
        auto* input = Control<QLineEdit>(doc, "input");
        ASSERT_NE(input, nullptr);
        input->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(input, &enter);
    }

    static inline FtpStorePeer* s_peer = nullptr;
    static inline bool s_started = false;
    DravixClient client;
    CDravixFeed feed;
    QMdiArea area;
    CDocManager manager;
    CSymbolLinkHub hub;
    std::unique_ptr<CAppCommands> commands;
    CPluginRegistry& registry = CPluginRegistry::Instance();
    RoomDirectoryServer directory;
    QString pluginPath;
    QTimer dialogs;
    std::function<bool(QDialog*)> answer;
    std::function<void()> whileABoxIsOpen;
    QStringList messages;
};

} // namespace

TEST_F(RoomCastTest, SymbolCastMovesTheReceiversLinkedChartOnly)
{
    CDisplayDoc* ann = OpenRoomWindow("ann");
    CDisplayDoc* bob = OpenRoomWindow("bob");
    ASSERT_TRUE(ann && bob);
    OpenRoom(ann, bob);
    // The sender's own window is unlinked, so only the receiver's call can move a chart.
    ann->SetSymbolGroup(kLinkBlack);
    bob->SetSymbolGroup(2);
    CChartDoc* linked = NewChart(2);
    CChartDoc* other = NewChart(3);
    ASSERT_TRUE(linked && other);
    ASSERT_EQ(linked->GetSymbol(), "IBM");

    Type(ann, "/SYM:MSFT");
    ASSERT_TRUE(waitFor([&] { return linked->GetSymbol() == "MSFT"; })) << Chat(bob).toStdString();
    EXPECT_TRUE(Chat(bob).contains("SymbolCast: MSFT"));
    EXPECT_EQ(other->GetSymbol(), "IBM");

    // A symbol the room's check refuses is shown but never reaches the links.
    Type(ann, "/SYM:../../x");
    ASSERT_TRUE(waitFor([&] { return Chat(bob).contains("SymbolCast: ../../x"); }));
    EXPECT_EQ(linked->GetSymbol(), "MSFT");
}

TEST_F(RoomCastTest, ChartSentWithSkellanCastItOpensOnTheReceivingSide)
{
    CDisplayDoc* ann = OpenRoomWindow("ann");
    CDisplayDoc* bob = OpenRoomWindow("bob");
    ASSERT_TRUE(ann && bob);
    OpenRoom(ann, bob);
    CChartDoc* sent = NewChart(4);
    ASSERT_NE(sent, nullptr);
    hub.SetSymbol("AAPL", 4, 1);
    sent->OnCommand(CChartDoc::ID_LINE_CHART);
    ASSERT_EQ(sent->GetSymbol(), "AAPL");
    ASSERT_TRUE(sent->CanBroadcast());

    // Both room windows qualify; the user picks the owner's.
    GetBroadcastServices().chooseTarget = [ann](QWidget*, const QList<BroadcastServices::Target>& targets) {
        for (int i = 0; i < targets.size(); ++i)
            if (targets[i].wrapper == ann->Wrapper())
                return i;
        return -1;
    };
    SetDataServiceAccountName("ann");
    ASSERT_TRUE(sent->BroadcastIt(nullptr));
    const QStringList stored = QDir(s_peer->Path("SkellanCast")).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].startsWith("ann")) << stored[0].toStdString();
    EXPECT_TRUE(Chat(ann).contains("SkellanCasting: /SkellanCast"));

    CDocTemplate* charts = manager.Template(DocKind::Chart);
    ASSERT_TRUE(waitFor([&] { return charts->Documents().size() == 2; }, std::chrono::seconds(30)))
        << Chat(bob).toStdString();
    EXPECT_TRUE(Chat(bob).contains("Receiving SkellanCast: /SkellanCast"));
    CChartDoc* received = nullptr;
    for (CBaseDoc* doc : charts->Documents())
        if (doc != sent)
            received = qobject_cast<CChartDoc*>(doc);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetSymbol(), "AAPL");
    EXPECT_EQ(received->Settings().series[0].chartType, sent->Settings().series[0].chartType);
    EXPECT_NE(View(received), nullptr);
    // The file the cast came through is gone.
    EXPECT_TRUE(QDir(ProgramHomePath("Temp")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(ProgramHomeFolder()).entryList({"rxskellancast*"}, QDir::Files).isEmpty());
}

// File > Open of the workspace that hosts a room, over itself, twice: before the file is read, the
// old room window is gone and the directory has let go of its name, so the room read from the file
// is hosted again, each time, and nobody is told its name already exists.
TEST_F(RoomCastTest, AWorkspaceOpenedOverAnotherEndsItsRoomBeforeTheFileIsRead)
{
    CDisplayDoc* ann = OpenRoomWindow("ann");
    ASSERT_NE(ann, nullptr);
    ASSERT_NO_FATAL_FAILURE(CreateRoom(ann, QStringLiteral("Closing Bell")));
    ASSERT_TRUE(waitFor([&] { return Listed("Closing Bell") == 1; }));
    QTemporaryDir dir;
    const QString path = dir.filePath("bell.wkf");
    ASSERT_TRUE(WriteWorkspace(path, false));

    const bool ask = g_AppPreferences.ConfirmWorkspaceClosing;
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    commands->SetFilePrompt([&](bool, const QString&) { return path; });
    WorkspaceHooks& hooks = GetWorkspaceHooks();
    const WorkspaceHooks kept = hooks;
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        CDisplayDoc* old = static_cast<CDisplayDoc*>(manager.Template(DocKind::Display)->Documents().value(0));
        ASSERT_NE(old, nullptr);
        QPointer<CDisplayDoc> oldDoc = old;
        QPointer<QWidget> oldView = View(old);
        int reads = 0;
        hooks.loadingBegin = [&](const QString& title) {
            // The new file is not read yet: nothing of the old workspace lives.
            ++reads;
            EXPECT_TRUE(oldDoc.isNull());
            EXPECT_TRUE(oldView.isNull());
            EXPECT_TRUE(manager.AllDocuments().isEmpty());
            EXPECT_TRUE(waitFor([&] { return Listed("Closing Bell") == 0; }, std::chrono::seconds(3)))
                << "the old room still holds its name";
            if (kept.loadingBegin)
                kept.loadingBegin(title);
        };
        ASSERT_TRUE(commands->OnCmdMsg(AppCommandIds::ID_OPEN_WORKSPACE, nullptr));
        hooks.loadingBegin = kept.loadingBegin;
        EXPECT_EQ(reads, 1);
        const auto rooms = manager.Template(DocKind::Display)->Documents();
        ASSERT_EQ(rooms.size(), 1);
        CBaseDoc* room = rooms[0];
        EXPECT_TRUE(waitFor([&] { return Listed("Closing Bell") == 1 && Users(room) == 1; })) << Chat(room).toStdString();
        EXPECT_FALSE(Chat(room).contains("Room Name Already Exists.")) << Chat(room).toStdString();
    }
    g_AppPreferences.ConfirmWorkspaceClosing = ask;
    commands->SetFilePrompt({});
}

// A host may answer a received cast with a message box, an event loop of its own inside the
// room's delivery (here a host that tells the user that the cast names a chart the store lacks;
// this program's own receive tells no one). The room goes on talking after it: what the room
// sends later reaches the window.
TEST_F(RoomCastTest, ARoomKeepsTalkingAfterACastTheHostAnswersWithAMessage)
{
    auto& fetch = CAutoProxy::Services().remoteGetFile;
    fetch = [quiet = fetch](const QString& folder, const QString& name, const QString& local, QString* error) {
        const bool ok = quiet(folder, name, local, error);
        if (!ok)
            ShowMessageBox(nullptr, *error, QMessageBox::Warning, QMessageBox::Ok);
        return ok;
    };
    CDisplayDoc* ann = OpenRoomWindow("ann");
    CDisplayDoc* bob = OpenRoomWindow("bob");
    ASSERT_TRUE(ann && bob);
    OpenRoom(ann, bob);
    ASSERT_NE(ann->Wrapper()->DisplaySetString, nullptr);
    // The room talks on while the box is open; the pause only lets the lines travel (on a slow
    // machine they may arrive after the box, which this test then does not tell apart).
    whileABoxIsOpen = [&] {
        Type(ann, "said during the box");
        QElapsedTimer travel;
        travel.start();
        while (travel.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    ann->Wrapper()->DisplaySetString(ann->Instance(), TQ_DISPLAY_STR_SKELLANCAST, "Lost chart\\missing.chart");
    ASSERT_TRUE(waitFor([&] { return Chat(bob).contains("Receiving SkellanCast: Lost chart") && !messages.isEmpty(); }))
        << Chat(bob).toStdString();
    messages.clear();

    EXPECT_TRUE(waitFor([&] { return Chat(bob).contains("said during the box"); })) << Chat(bob).toStdString();
    Type(ann, "still here");
    EXPECT_TRUE(waitFor([&] { return Chat(bob).contains("still here"); })) << Chat(bob).toStdString();
    Type(bob, "and so am I");
    EXPECT_TRUE(waitFor([&] { return Chat(ann).contains("and so am I"); })) << Chat(ann).toStdString();
}

// A member whose room ends (its host's window closes) sees it in the window's title and user
// list, and a line typed then is not shown as sent.
TEST_F(RoomCastTest, AMemberWhoseRoomEndsShowsNoRoomAndSendsNothing)
{
    CDisplayDoc* ann = OpenRoomWindow("ann");
    CDisplayDoc* bob = OpenRoomWindow("bob");
    ASSERT_TRUE(ann && bob);
    OpenRoom(ann, bob);
    ASSERT_TRUE(waitFor([&] { return bob->GetTitle() == "SkellanCast: Desk"; })) << bob->GetTitle().toStdString();

    ann->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return Chat(bob).contains("Room has disconnected, connection no longer available."); }));
    EXPECT_TRUE(waitFor([&] { return bob->GetTitle() == "SkellanCast: Not connected to a Room"; }))
        << bob->GetTitle().toStdString();
    EXPECT_EQ(Users(bob), 0);
    Type(bob, "hello");
    EXPECT_TRUE(Chat(bob).contains("Not connected to a Room")) << Chat(bob).toStdString();
    EXPECT_FALSE(Chat(bob).contains("hello")) << Chat(bob).toStdString();
}
