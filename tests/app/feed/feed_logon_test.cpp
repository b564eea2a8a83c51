// The feed log-on: the server list file, the Login Status window's steps, the log-on dialog by
// hand and by auto log-on over the dravix library's simulated market, and the processor meter.
#include "app/cpu_load_meter.h"
#include "app/feed_logon.h"
#include "app/feed_server_list.h"
#include "util/app_preferences.h"
#include "util/dialog_fitting.h"
#include "util/debug_log.h"
#include "util/home_folder.h"
#include "util/logon_pictures.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/text_format.h"
#include "marketdata/data_service_login_dlg.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/service_logon_dlg.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "test_support.h"

#include <QApplication>
#include <functional>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file and an empty file
// compare the same in the expectations below.
QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Truncates before writing, so each call replaces the whole file. A failed open fails the test,
// but ASSERT_TRUE here only leaves this helper, and the calling test goes on.
void WriteAll(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Reads the whole debug log on every call and drops empty lines. Tests take its size before an
// action and slice with mid() afterwards, so only lines written by that action are checked. A log
// that cannot be opened gives an empty list.
QStringList DebugLines()
{
    QFile f(QString::fromStdString(DebugLogPath()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}


// Runs `action` once the log-on dialog is open (polling the top-level windows).
void WhenDialogOpen(std::function<void(CFeedLogonDlg*)> action)
{
    // The timer has no parent and frees itself with deleteLater once a dialog is found. Polling
    // every 5 ms is needed because RunFeedLogon and exec block in the dialog's own event loop: the
    // action must be scheduled before that call and then fire from inside the loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CFeedLogonDlg*>(w); d && d->isVisible()) {
                // Stopped before the action runs, so an action that itself spins an event loop
                // cannot be started a second time by this timer.
                poll->stop();
                poll->deleteLater();
                action(d);
                return;
            }
    });
    poll->start(5);
}

// --- Server list -----------------------------------------------------------------------------

// The program reads the server lines by the library's rule: the key in any case with blanks
// around it, empty lines read past, a server without a name named by its host, a line without
// a host no server.
TEST(FeedServerList, ReadsServerLinesOnly)
{
    // Each test works in its own temporary directory, which is removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DravixClient.ini"));
    // Four of these lines are servers: host1, host2, bare and the lower-case " server = " line.
    // "Servers=" is another key, and "Server=:3" has no host, so neither gives an entry.
    WriteAll(path, QStringLiteral("AutoUpdateServerList=true\nUser=\n"
                                  "Server=host1:1234 5 x y (Name One)\n"
                                  "no equals sign here\n"
                                  "Server=host2:99 7 p q (Cut)here)\n"
                                  "Server=bare\n"
                                  "\n"
                                  " server = lower:1 1 a b (Lower)\n"
                                  "Servers=not:2 1 a b (Not A Server)\n"
                                  "Server=:3 1 a b (No Host)\n"));
    CFeedServerList list;
    list.Read(path);
    ASSERT_EQ(list.GetSize(), 4);
    const CFeedServerEntry& e = list.At(0);
    EXPECT_EQ(e.host, "host1");
    EXPECT_EQ(e.port, "1234");
    EXPECT_EQ(e.number, 5u);
    EXPECT_EQ(e.fieldA, "x");
    EXPECT_EQ(e.fieldB, "y");
    EXPECT_EQ(e.displayName, "Name One");
    EXPECT_EQ(list.GetDisplayName(1), QStringLiteral("Cut"));   // cut at the first ")"
    EXPECT_EQ(list.At(2).host, "bare");                          // malformed: empty fields
    EXPECT_EQ(list.At(2).displayName, "bare");                   // named by its host
    EXPECT_EQ(list.At(3).host, "lower");
    // Find tries display names first. The host2 lookup below shows it falls back to hosts when no
    // name matches.
    EXPECT_EQ(list.Find(QStringLiteral("Name One")), 0);
    EXPECT_EQ(list.Find(QStringLiteral("host2")), 1);   // by host when no name matches
    EXPECT_EQ(list.Find(QStringLiteral("Lower")), 3);
    // An empty name finds nothing and gives -1.
    EXPECT_EQ(list.Find(QString()), -1);

    // The library lists the same servers, in the same order.
    const std::vector<dravix::ServerEntry> library = dravix::ReadServerList(path.toStdString());
    // Both readers must agree on the count and on every display name in order.
    ASSERT_EQ(int(library.size()), list.GetSize());
    for (int i = 0; i < list.GetSize(); ++i)
        EXPECT_EQ(library[size_t(i)].displayName, list.At(i).displayName);

    // Reading a missing file empties the list; the four entries from the earlier read do not
    // survive.
    list.Read(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(list.GetSize(), 0);
}

// A line the list does not hold (another key, or a server line without a host, which names no
// server) stays where it stood: a rewrite loses nothing the user wrote.
TEST(FeedServerList, WriteRoundTripsWithForeignLinesKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DravixClient.ini"));
    // The file mixes a comment, both settings, another key placed between servers, a lower-case
    // server line, a host-less server line and a further section.
    WriteAll(path, QStringLiteral("; comment line\n"
                                  "AutoUpdateServerList=false\n"
                                  "User=someone\n"
                                  "Server=a:1 9 f1 g1 (Alpha)\n"
                                  "Timeout=30\n"
                                  "Server=b:2 8 f2 g2 (Beta)\n"
                                  "server=c:3 7 f3 g3 (Gamma lower)\n"
                                  "Server=d:4 6 f4 g4 (Delta)\n"
                                  "Server=:5 0 a b (NoHost)\n"
                                  "[Other]\nKey=Value\n"));
    CFeedServerList list;
    list.Read(path);
    ASSERT_EQ(list.GetSize(), 4);
    // Write's first argument indexes the list. Here -1 and 4 (equal to GetSize) are out of range
    // and return false.
    EXPECT_FALSE(list.Write(-1, path));
    EXPECT_FALSE(list.Write(4, path));
    // Writing index 3 traces as follows. Delta moves to the front with its number rewritten to 1,
    // and Alpha, Beta and Gamma follow with 9, 8 and 7 kept. The lower-case key comes back as
    // "Server=". The settings are forced to true and an empty user. The servers are written as one
    // block, so Timeout, which stood between Alpha and Beta, now follows them.
    ASSERT_TRUE(list.Write(3, path));
    EXPECT_EQ(ReadAll(path), QStringLiteral("; comment line\n"
                                            "AutoUpdateServerList=true\n"
                                            "User=\n"
                                            "Server=d:4 1 f4 g4 (Delta)\n"
                                            "Server=a:1 9 f1 g1 (Alpha)\n"
                                            "Server=b:2 8 f2 g2 (Beta)\n"
                                            "Server=c:3 7 f3 g3 (Gamma lower)\n"
                                            "Timeout=30\n"
                                            "Server=:5 0 a b (NoHost)\n"
                                            "[Other]\nKey=Value\n"));
    // A fresh reader checks that the rewritten file parses back to four entries, with Delta first
    // as number 1.
    CFeedServerList again;
    again.Read(path);
    ASSERT_EQ(again.GetSize(), 4);
    EXPECT_EQ(again.GetDisplayName(0), QStringLiteral("Delta"));
    EXPECT_EQ(again.At(0).number, 1u);
    EXPECT_EQ(again.GetDisplayName(3), QStringLiteral("Gamma lower"));

    // A file without the settings gets them first.
    const QString bare = dir.filePath(QStringLiteral("bare.ini"));
    // With no setting lines at all, the pair is inserted just before the server line, and the
    // number 2 becomes 1.
    WriteAll(bare, QStringLiteral("Server=a:1 2 x y (A)\n"));
    CFeedServerList one;
    one.Read(bare);
    ASSERT_TRUE(one.Write(0, bare));
    EXPECT_EQ(ReadAll(bare), QStringLiteral("AutoUpdateServerList=true\nUser=\nServer=a:1 1 x y (A)\n"));
}

// The two settings stay a pair, AutoUpdateServerList first and User second, wherever the old file
// had either of them (or at the top), and ahead of the server lines.
TEST(FeedServerList, TheTwoSettingsAreWrittenAsAPairAheadOfTheServers)
{
    // Each case gives the old file text and the exact text expected after writing the one-server
    // list. In the third case the pair lands where User stood, the first of the two, and the later
    // AutoUpdateServerList line is dropped. In the fourth, the pair moves ahead of the server even
    // though the old setting came after it. In the fifth, with no servers, pair and server go to
    // the top.
    struct {
        const char* old;
        const char* written;
    } cases[] = {
        {"AutoUpdateServerList=false\nServer=a:1 2 x y (A)\n",
         "AutoUpdateServerList=true\nUser=\nServer=a:1 1 x y (A)\n"},
        {"; kept\nUser=someone\nServer=a:1 2 x y (A)\n",
         "; kept\nAutoUpdateServerList=true\nUser=\nServer=a:1 1 x y (A)\n"},
        {"User=someone\n; kept\nAutoUpdateServerList=false\nServer=a:1 2 x y (A)\n",
         "AutoUpdateServerList=true\nUser=\n; kept\nServer=a:1 1 x y (A)\n"},
        {"Server=a:1 2 x y (A)\nTimeout=30\nAutoUpdateServerList=false\n",
         "AutoUpdateServerList=true\nUser=\nServer=a:1 1 x y (A)\nTimeout=30\n"},
        {"; kept\nTimeout=30\n",
         "AutoUpdateServerList=true\nUser=\nServer=a:1 1 x y (A)\n; kept\nTimeout=30\n"},
    };
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.ini"));
    // The entries come from a separate source file, so a case's target file only supplies the
    // lines that are merged around the server block.
    WriteAll(source, QStringLiteral("Server=a:1 2 x y (A)\n"));
    CFeedServerList list;
    list.Read(source);
    ASSERT_EQ(list.GetSize(), 1);
    for (const auto& c : cases) {
        // The same target path is reused for every case; WriteAll truncates it, so each case
        // starts from its own old text.
        const QString path = dir.filePath(QStringLiteral("DravixClient.ini"));
        WriteAll(path, QString::fromLatin1(c.old));
        ASSERT_TRUE(list.Write(0, path));
        // Streaming c.old labels a failure with the input that caused it.
        EXPECT_EQ(ReadAll(path).toStdString(), std::string(c.written)) << c.old;
    }
}

// The writer gives back every line it keeps as it was, however long: a long comment or key stays
// one line, and a long server line leaves no tail behind.
TEST(FeedServerList, WriteKeepsLongLinesWhole)
{
    const std::string comment = "; " + std::string(1498, 'c');
    const std::string other = "Other=" + std::string(4994, 'o');
    const std::string longName(1500, 'N');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DravixClient.ini"));
    WriteAll(path, QString::fromStdString(comment + "\nServer=a:1 2 x y (A)\n" + other +
                                          "\nServer=b:2 3 x y (" + longName + ")\n"));
    CFeedServerList list;
    list.Read(path);
    ASSERT_EQ(list.GetSize(), 2);
    ASSERT_TRUE(list.Write(1, path));
    // With no setting lines, the pair goes just ahead of the first server line, after the comment.
    // Server b leads with number 1, a keeps 2, and the Other line follows the server block
    // unchanged.
    EXPECT_EQ(ReadAll(path).toStdString(),
              comment + "\nAutoUpdateServerList=true\nUser=\nServer=b:2 1 x y (" + longName +
                  ")\nServer=a:1 2 x y (A)\n" + other + "\n");
}

// A server the switch knows is one the list shows: the same rule, past empty lines too.
TEST(FeedServerList, KnownServerTestFollowsTheListsRule)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DravixClient.ini"));
    // The file holds a lower-case "server=" line, a "SERVERS=" line of another key, an empty line
    // before a later server, and a server without a name.
    WriteAll(path, QStringLiteral("server=x:1 1 a b (Main)\nSERVERS=y:2 1 a b (Second)\n\nServer=z:3 1 a b (Later)\n"
                                  "Server=unnamed:4 1 a b\n"));
    // Names match case-sensitively ("main" is unknown). A Servers line names no server. A server
    // without a name is known by its host, and the empty name is never known.
    struct { const char* name; bool known; } cases[] = {
        {"Main", true}, {"main", false}, {"Second", false}, {"Later", true}, {"unnamed", true}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsKnownFeedServer(QString::fromLatin1(c.name), path), c.known) << c.name;
    }
    // A missing settings file knows no server at all.
    EXPECT_FALSE(IsKnownFeedServer(QStringLiteral("Main"), dir.filePath(QStringLiteral("none.ini"))));
}

// --- Login Status window ---------------------------------------------------------------------

TEST(LoginStatus, StepsOnlyMoveForward)
{
    // The pause is static and shared by every status window, so zeroing it here holds for all
    // later windows too; the fixture sets it again.
    CLoginStatusDlg::s_stepPauseMs = 0;
    CLoginStatusDlg status;
    EXPECT_EQ(status.windowTitle(), QStringLiteral("TolvaneQuote Login Status"));
    // Codes 5 to 8 become rows 0 to 3 in the order they are added.
    for (int code = 5; code <= 8; ++code)
        status.AddStep(code, QStringLiteral("Step %1").arg(code));
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(status.StepState(row), CLoginStatusDlg::kWaiting);
    }

    // SetStepState takes a step code, not a row; code 5 is row 0.
    status.SetStepState(5, CLoginStatusDlg::kInProgress);
    EXPECT_EQ(status.StepState(0), CLoginStatusDlg::kInProgress);
    // Moving to code 7 marks every earlier row done and leaves later rows waiting.
    status.SetStepState(7, CLoginStatusDlg::kInProgress);
    EXPECT_EQ(status.StepState(0), CLoginStatusDlg::kDone);
    EXPECT_EQ(status.StepState(1), CLoginStatusDlg::kDone);
    EXPECT_EQ(status.StepState(2), CLoginStatusDlg::kInProgress);
    EXPECT_EQ(status.StepState(3), CLoginStatusDlg::kWaiting);
    // Marking step 6 done after step 7 changes nothing.
    status.SetStepState(6, CLoginStatusDlg::kFailed);
    EXPECT_EQ(status.StepState(1), CLoginStatusDlg::kDone);
    // A code no row carries turns every row done.
    status.SetStepState(9, CLoginStatusDlg::kInProgress);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(status.StepState(row), CLoginStatusDlg::kDone);
    }
}

TEST(LoginStatus, ListHasOneStatusColumnHeldToTheWindowsWidth)
{
    CLoginStatusDlg status;
    // The list is found by its object name, the control id written as a string, the same lookup
    // the fixture's Child helper uses.
    auto* list = status.findChild<QTreeWidget*>(QStringLiteral("1027"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isHeaderHidden());
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Status"));
    for (const int width : {300, 520}) {
        status.resize(width, 200);
        // Posted resize and layout events are delivered first, so the column width is read after
        // the window has laid out its children.
        QCoreApplication::sendPostedEvents();
        // At both widths the single column fills the viewport less 8 pixels, so a resize never
        // brings up a horizontal scroll bar.
        EXPECT_EQ(list->columnWidth(0), list->viewport()->width() - 8) << width;
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << width;
    }
}

// --- Log-on dialog ---------------------------------------------------------------------------

class FeedLogonTest : public ::testing::Test {
protected:
    // Every static hook of the dialog is reset before each test. Pauses are zeroed and no command
    // line is set. Modifier keys and the password store are redirected to this fixture's fields,
    // so a test can hold CTRL or inspect saved secrets through plain members.
    void SetUp() override
    {
        CLoginStatusDlg::s_stepPauseMs = 0;
        CFeedLogonDlg::s_openPauseMs = 0;
        CFeedLogonDlg::SetCommandLine(QString());
        CFeedLogonDlg::SetModifiersSource([this] { return modifiers; });
        CFeedLogonDlg::SetPasswordStore({
            [this](const QString& key) -> std::optional<QString> {
                if (!secrets.contains(key))
                    return std::nullopt;
                return secrets.value(key);
            },
            [this](const QString& key, const QString& s) { secrets[key] = s; return true; },
            [this](const QString& key) { secrets.remove(key); return true; },
        });
        dravix::SimOptions options = tq::test::ManualMarket(50);
        // One millisecond per simulated log-on step keeps each full log-on short.
        options.logonStepMs = 1;
        client = std::make_unique<DravixClient>(options);
        feed = std::make_unique<CDravixFeed>(client.get());
        // The global feed pointer is what the dialog and RunFeedLogon talk to; TearDown clears it
        // before the feed is destroyed.
        g_pDataFeed = feed.get();
        // Two servers, Sim East then Sim West, give the dialog's server box a default entry plus
        // these two.
        WriteAll(CFeedServerList::SettingsFilePath(),
                 QStringLiteral("AutoUpdateServerList=true\nUser=\nServer=127.0.0.1:7001 1 a b (Sim East)\n"
                                "Server=127.0.0.1:7002 2 a b (Sim West)\n"));
        // Preferences and Login profile entries are cleared so no state carries over between tests
        // through globals or the profile file.
        g_AppPreferences.AutoLogon = 0;
        g_AppPreferences.SavePassword = 0;
        for (const char* e : {"Name", "QCPassword", "Server", "Password"})
            RemoveProfileEntry(QStringLiteral("Login"), QString::fromLatin1(e));
    }
    // The global is nulled first, then the feed is released before the client whose pointer it was
    // built with.
    void TearDown() override
    {
        g_pDataFeed = nullptr;
        feed.reset();
        client.reset();
        CFeedLogonDlg::SetPasswordStore({});
        CFeedLogonDlg::SetModifiersSource({});
        // Covers tests that create a status window and leave it behind; deleting null does
        // nothing.
        delete g_pLoginStatusDlg;
        g_pLoginStatusDlg = nullptr;
    }

    // Finds a child whose object name is the numeric control id.
    template <typename T> static T* Child(QWidget* w, int id)
    {
        return w->findChild<T*>(QString::number(id));
    }

    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QMap<QString, QString> secrets;
    std::unique_ptr<DravixClient> client;
    std::unique_ptr<CDravixFeed> feed;
};

TEST_F(FeedLogonTest, LogsOnThroughTheDialogWithProgressAndStatusTexts)
{
    // RunFeedLogon drives this global status window and destroys it before returning, as the check
    // after the call shows.
    g_pLoginStatusDlg = new CLoginStatusDlg;
    MessageBoxRecorder boxes;
    // The log size is taken before the run, so the status-line check reads only lines this log-on
    // wrote.
    const int logStart = int(DebugLines().size());
    int result = -1;
    WhenDialogOpen([&](CFeedLogonDlg* dialog) {
        // Centred on the screen, within the frame's few pixels that are not known before it shows.
        const QPoint centre = dialog->screen()->availableGeometry().center();
        const QPoint shown = dialog->frameGeometry().center();
        // The frame's centre may be off by at most 3 pixels on either axis.
        EXPECT_LE(std::max(std::abs(shown.x() - centre.x()), std::abs(shown.y() - centre.y())), 3)
            << shown.x() << "," << shown.y() << " not " << centre.x() << "," << centre.y();
        auto* server = Child<QComboBox>(dialog, CFeedLogonDlg::IDC_SERVER);
        // Three items: the default entry, then the two servers from the settings file.
        ASSERT_EQ(server->count(), 3);
        EXPECT_EQ(server->itemText(0), QStringLiteral("<Default (Use DravixClient.ini)>"));
        EXPECT_EQ(server->currentIndex(), 0);
        server->setCurrentIndex(2);   // "Sim West"
        Child<QLineEdit>(dialog, CFeedLogonDlg::IDC_USERNAME)->setText(QStringLiteral("newcomer"));
        // Blanks around the password are trimmed; the store ends up holding "pw".
        Child<QLineEdit>(dialog, CFeedLogonDlg::IDC_PASSWORD)->setText(QStringLiteral("  pw  "));
        Child<QCheckBox>(dialog, CFeedLogonDlg::IDC_SAVEPASSWORD)->setChecked(true);
        // Clicking the button named 1 starts the log-on, and the server box is disabled while it
        // runs.
        Child<QPushButton>(dialog, 1)->click();
        EXPECT_FALSE(server->isEnabled());
    });
    // Blocks in the dialog's event loop; the action queued above runs from inside it.
    result = RunFeedLogon(QString(), QString());

    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_pLoginStatusDlg, nullptr);   // destroyed at the end
    EXPECT_EQ(client->GetConnectionStatus(), dravix::STATUS_LOGGED_ON);
    EXPECT_STREQ(client->GetServerName(), "Sim West");
    EXPECT_TRUE(boxes.boxes.empty());
    // Every status text of the library passed through the status line, in order.
    const QStringList shown = DebugLines().mid(logStart).filter(QStringLiteral("CLIENTMSG_STATUS("));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("CLIENTMSG_STATUS(Connecting to Sim West...)"),
                                  QStringLiteral("CLIENTMSG_STATUS(Connected to Sim West)"),
                                  QStringLiteral("CLIENTMSG_STATUS(Logging on as newcomer...)"),
                                  QStringLiteral("CLIENTMSG_STATUS(Logged on to Sim West)")}));

    // Profile and secret store: the password only in the store, the server by name.
    EXPECT_EQ(GetProfileString(QStringLiteral("Login"), QStringLiteral("Name")), QStringLiteral("newcomer"));
    EXPECT_EQ(GetProfileString(QStringLiteral("Login"), QStringLiteral("QCPassword")), QString());
    EXPECT_EQ(GetProfileString(QStringLiteral("Login"), QStringLiteral("Server")), QStringLiteral("Sim West"));
    EXPECT_EQ(secrets.value(QStringLiteral("Login")), QStringLiteral("pw"));
    // The whole profile file is searched to confirm the password text lives only in the secret
    // store.
    EXPECT_FALSE(ReadAll(ProfilePath()).contains(QStringLiteral("pw")));
    EXPECT_EQ(g_AppPreferences.SavePassword, 1);
    // The chosen server leads the settings file now.
    CFeedServerList list;
    // Read with no path reads the settings file.
    list.Read();
    EXPECT_EQ(list.GetDisplayName(0), QStringLiteral("Sim West"));

    const QStringList log = DebugLines();
    // Each marker is searched only after the previous one. A marker not found gives -1, which
    // fails the greater-than check, so absence and wrong order both fail.
    int at = -1;
    for (const char* line : {"OnOK1", "OnOK2", "OnOK3", "OnOK4", "OnOK5", "OnOK6", "PreConnect", "SendLogon",
                             "CLIENTMSG_LOGON", "CLIENTMSG_LOGONRESULT", "CLIENTMSG_READY"}) {
        const int next = log.indexOf(QString::fromLatin1(line), at + 1);
        EXPECT_GT(next, at) << line;
        at = next;
    }
}

TEST_F(FeedLogonTest, StatusWindowFollowsTheFeedSteps)
{
    g_pLoginStatusDlg = new CLoginStatusDlg;
    // The QPointer turns null if the window is destroyed. RunFeedLogon deletes the window at its
    // end, and the finished handler reads it before that happens.
    QPointer<CLoginStatusDlg> status = g_pLoginStatusDlg;
    std::vector<int> statesAtReady;
    WhenDialogOpen([&](CFeedLogonDlg* dialog) {
        ASSERT_EQ(status->StepCount(), 4);
        EXPECT_EQ(status->StepText(0), QStringLiteral("Dravix: Connecting"));
        EXPECT_EQ(status->StepText(3), QStringLiteral("Dravix: Logon Complete"));
        EXPECT_EQ(status->StepState(0), CLoginStatusDlg::kInProgress);
        Child<QLineEdit>(dialog, CFeedLogonDlg::IDC_USERNAME)->setText(QStringLiteral("anyone"));
        // Accepting starts the log-on instead of closing the dialog; right after, row 2 is in
        // progress.
        dialog->accept();
        EXPECT_EQ(status->StepState(2), CLoginStatusDlg::kInProgress);   // logging on
        // States are captured as the dialog finishes, and compared below by their numeric values.
        QObject::connect(dialog, &QDialog::finished, [&] {
            for (int r = 0; r < status->StepCount(); ++r)
                statesAtReady.push_back(status->StepState(r));
        });
    });
    EXPECT_EQ(RunFeedLogon(QString(), QString()), 1);
    EXPECT_EQ(statesAtReady, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(FeedLogonTest, AutoLogonStartsOnceFromStoredNameAndPassword)
{
    // A stored name, a stored secret and both preferences on give auto log-on everything it needs.
    WriteProfileString(QStringLiteral("Login"), QStringLiteral("Name"), QStringLiteral("stored"));
    secrets[QStringLiteral("Login")] = QStringLiteral("secret");
    g_AppPreferences.AutoLogon = 1;
    g_AppPreferences.SavePassword = 1;
    CFeedLogonDlg dialog;
    int oks = 0;
    QObject::connect(&dialog, &QDialog::finished, [&] {});
    const QStringList before = DebugLines();
    // Accepted with no user input, so the auto log-on ran on its own.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.AutoLogonStarted());
    const QStringList log = DebugLines().mid(before.size());
    // Only lines since the dialog opened are counted; exactly one OnOK1 means the log-on started
    // once.
    oks = int(log.count(QStringLiteral("OnOK1")));
    EXPECT_EQ(oks, 1);
    EXPECT_STREQ(client->GetUserName(), "stored");
    // The password field is filled from the store.
    EXPECT_EQ(Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_PASSWORD)->text(), QStringLiteral("secret"));
}

TEST_F(FeedLogonTest, AutoLogonWaitsForTheUser)
{
    // CTRL held, "/logon" on the command line, a user name of blanks, no stored password:
    // each keeps the dialog waiting; the user then cancels.
    struct Case { const char* what; Qt::KeyboardModifiers mods; const char* commandLine; const char* name; const char* password; };
    // Each case breaks one condition and keeps the others as in the accepted auto log-on case.
    const Case cases[] = {
        {"ctrl", Qt::ControlModifier, "", "stored", "secret"},
        {"/logon", Qt::NoModifier, "/LogOn", "stored", "secret"},
        {"blank name", Qt::NoModifier, "", "   ", "secret"},
        {"no password", Qt::NoModifier, "", "stored", ""},
    };
    g_AppPreferences.AutoLogon = 1;
    for (const Case& c : cases) {
        modifiers = c.mods;
        // "/LogOn" in mixed case still holds the dialog, so the switch is matched without regard
        // to case.
        CFeedLogonDlg::SetCommandLine(QString::fromLatin1(c.commandLine));
        WriteProfileString(QStringLiteral("Login"), QStringLiteral("Name"), QString::fromLatin1(c.name));
        secrets[QStringLiteral("Login")] = QString::fromLatin1(c.password);
        CFeedLogonDlg dialog;
        QTimer::singleShot(700, &dialog, &QDialog::reject);   // four ticks of the auto log-on timer
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << c.what;
        EXPECT_FALSE(dialog.AutoLogonStarted()) << c.what;
        // One client serves every case, and none of them may have logged it on.
        EXPECT_NE(client->GetConnectionStatus(), dravix::STATUS_LOGGED_ON) << c.what;
    }
    // Anything more after "/logon" does not count.
    modifiers = Qt::NoModifier;
    // With text after the switch, auto log-on proceeds and exec returns Accepted without a timer.
    CFeedLogonDlg::SetCommandLine(QStringLiteral("/logon x"));
    WriteProfileString(QStringLiteral("Login"), QStringLiteral("Name"), QStringLiteral("stored"));
    secrets[QStringLiteral("Login")] = QStringLiteral("secret");
    CFeedLogonDlg dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(FeedLogonTest, FailedLogonShowsTheLibraryTextAndStaysOpen)
{
    MessageBoxRecorder boxes;
    CFeedLogonDlg dialog;
    bool retried = false;
    // Accepting with an empty user name is refused, and the library's text arrives as a message
    // box caught by the recorder.
    QTimer::singleShot(0, [&] { dialog.accept(); });   // an empty user name fails
    QTimer poll;
    // The poll waits for the first box, then retries once; the retried flag keeps later ticks from
    // acting again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (retried || boxes.boxes.empty())
            return;
        retried = true;
        EXPECT_TRUE(dialog.isVisible());
        // After the failure the server box stays disabled while the name field is editable again,
        // so the retry keeps the server.
        EXPECT_FALSE(Child<QComboBox>(&dialog, CFeedLogonDlg::IDC_SERVER)->isEnabled());
        EXPECT_TRUE(Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_USERNAME)->isEnabled());
        // OK again with a name repeats the whole sequence and logs on.
        Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_USERNAME)->setText(QStringLiteral("second try"));
        dialog.accept();
    });
    poll.start(10);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(retried);
    // Only one box: the second try logs on without any message.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Invalid user name or password."));
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Information);
}

TEST_F(FeedLogonTest, SavePasswordOffForgetsThePasswordAndDefaultServerLeavesTheFile)
{
    // A snapshot of the settings file; choosing the default server must leave it byte for byte
    // unchanged.
    const QString before = ReadAll(CFeedServerList::SettingsFilePath());
    secrets[QStringLiteral("Login")] = QStringLiteral("old");
    // A scrambled password in the profile, besides the store entry; unticking Save Password clears
    // both.
    WriteProfileString(QStringLiteral("Login"), QStringLiteral("QCPassword"),
                       QString::fromStdString(ScrambleText("legacy")));
    CFeedLogonDlg dialog;
    QTimer::singleShot(0, [&] {
        Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_USERNAME)->setText(QStringLiteral("u"));
        Child<QCheckBox>(&dialog, CFeedLogonDlg::IDC_SAVEPASSWORD)->setChecked(false);
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(secrets.contains(QStringLiteral("Login")));
    EXPECT_EQ(GetProfileString(QStringLiteral("Login"), QStringLiteral("QCPassword")), QString());
    // Choosing the default entry stores its item text as the profile's server.
    EXPECT_EQ(GetProfileString(QStringLiteral("Login"), QStringLiteral("Server")),
              CFeedServerList::DefaultItemText());
    EXPECT_EQ(ReadAll(CFeedServerList::SettingsFilePath()), before);
}

// Emptying the password field with "Save Password" ticked saves that empty password: the one
// kept before is gone, and the next start fills no password.
TEST_F(FeedLogonTest, AnEmptyPasswordSavedLeavesNoneForTheNextStart)
{
    secrets[QStringLiteral("Login")] = QStringLiteral("old");
    g_AppPreferences.SavePassword = 1;
    {
        CFeedLogonDlg dialog;
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_EQ(Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_PASSWORD)->text(), QStringLiteral("old"));
            Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_USERNAME)->setText(QStringLiteral("u"));
            // Blanks trim to an empty password, and saving it removes the store entry instead of
            // keeping "old".
            Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_PASSWORD)->setText(QStringLiteral("   "));
            dialog.accept();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    }
    EXPECT_FALSE(secrets.contains(QStringLiteral("Login")));
    CFeedLogonDlg next;
    QTimer::singleShot(0, &next, [&] {
        EXPECT_EQ(Child<QLineEdit>(&next, CFeedLogonDlg::IDC_PASSWORD)->text(), QString());
        next.reject();
    });
    EXPECT_EQ(next.exec(), QDialog::Rejected);
}

// A feed of another kind (eSignal) over nothing: records the log-on it is given.
class CESignalTestFeed final : public CBaseDataFeed {
public:
    // Connect always succeeds. SendLogon copies both strings into std::string members so the test
    // can read them after the call.
    CESignalTestFeed() : CBaseDataFeed(kFeedKindESignal) {}
    bool Connect(QObject*) override { return true; }
    void SendLogon(const char* user, const char* password) override { sentUser = user; sentPassword = password; }
    std::string sentUser, sentPassword;
};

TEST_F(FeedLogonTest, WinrosCredentialsFillTheFieldsButThePasswordIsNeverStored)
{
    CESignalTestFeed esignal;
    g_pDataFeed = &esignal;
    // The profile section name depends on the global feed's kind.
    EXPECT_EQ(CFeedLogonDlg::ProfileSection(), QStringLiteral("LogineSignal"));
    // A winros.ini in the program's home folder supplies the user name and password the dialog
    // shows.
    WriteAll(ProgramHomePath(QStringLiteral("winros.ini")),
             QStringLiteral("[winros]\nInternetUserName=dazuser\nInternetPassword=dazpass\n"));
    g_AppPreferences.SavePassword = 1;
    CFeedLogonDlg dialog;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("DAZ/eSignal Login"));
        EXPECT_EQ(Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_USERNAME)->text(), QStringLiteral("dazuser"));
        EXPECT_EQ(Child<QLineEdit>(&dialog, CFeedLogonDlg::IDC_PASSWORD)->text(), QStringLiteral("dazpass"));
        // Accepting sends the log-on to the test feed; the reject that follows ends exec.
        dialog.accept();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(esignal.sentUser, "dazuser");
    EXPECT_EQ(esignal.sentPassword, "dazpass");
    // Even with SavePassword on, the store stays empty and the profile lacks the password.
    EXPECT_TRUE(secrets.isEmpty());
    EXPECT_FALSE(ReadAll(ProfilePath()).contains(QStringLiteral("dazpass")));
    // The file is removed and the fixture's feed restored, so later tests see the Dravix feed
    // again.
    QFile::remove(ProgramHomePath(QStringLiteral("winros.ini")));
    g_pDataFeed = feed.get();
}

// The row of eight icons shows eSignal's picture for an eSignal feed and ATFI's for an ATFI feed;
// any other feed keeps the dialog's own icons, which are neither.
TEST_F(FeedLogonTest, IconRowShowsThePictureOfAFeedThatNamesItself)
{
    // Both pictures are rendered at 16 by 16 so they compare pixel for pixel with the labels'
    // pixmaps.
    const QImage esignal = LogonPicture(kLogonPictureESignal).pixmap(16, 16).toImage();
    const QImage atfi = LogonPicture(kLogonPictureATFI).pixmap(16, 16).toImage();
    ASSERT_FALSE(esignal == atfi);
    // A picture of 0 means no feed picture is expected, only the dialog's own icons.
    const struct { FeedKind kind; int picture; } cases[] = {
        {kFeedKindESignal, kLogonPictureESignal}, {kFeedKindATFI, kLogonPictureATFI}, {kFeedKindDravix, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A plain base feed carries nothing but the kind the dialog looks at.
        CBaseDataFeed kindFeed(c.kind);
        g_pDataFeed = &kindFeed;
        CFeedLogonDlg dialog;
        // The eight labels carry consecutive ids starting at IDC_ICON_FIRST.
        for (int id = CFeedLogonDlg::IDC_ICON_FIRST; id < CFeedLogonDlg::IDC_ICON_FIRST + 8; ++id) {
            auto* icon = Child<QLabel>(&dialog, id);
            ASSERT_NE(icon, nullptr) << id;
            const QImage shown = icon->pixmap().toImage();
            ASSERT_FALSE(shown.isNull()) << id;
            if (c.picture) {
                EXPECT_TRUE(shown == LogonPicture(c.picture).pixmap(16, 16).toImage()) << id;
            } else {
                EXPECT_FALSE(shown == esignal) << id;
                EXPECT_FALSE(shown == atfi) << id;
            }
        }
        g_pDataFeed = feed.get();
    }
}

// --- Processor load meter --------------------------------------------------------------------

TEST(CpuLoadMeter, LoadFromProcStatSamples)
{
    CpuSample a, b;
    // For the first sample, idle is 700 idle plus 100 iowait, giving 800, and total is the sum of
    // all fields, 1000. The cpu0 line is ignored.
    ASSERT_TRUE(ParseProcStat("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n", &a));
    EXPECT_EQ(a.idle, 800u);
    EXPECT_EQ(a.total, 1000u);
    ASSERT_TRUE(ParseProcStat("cpu  200 0 200 1300 100 0 0 0 0 0\n", &b));
    // Sample b has total 1800 and idle 1400. Against a, 800 ticks passed and 600 were idle,
    // leaving 200 busy, which is 25 percent.
    EXPECT_DOUBLE_EQ(CpuLoadBetween(a, b), 25.0);   // 200 busy of 800
    EXPECT_DOUBLE_EQ(CpuLoadBetween(a, a), 0.0);    // no time passed
    // Reversed samples give 0 rather than a negative load.
    EXPECT_DOUBLE_EQ(CpuLoadBetween(b, a), 0.0);
    // Input with no cpu line, or a cpu line with too few fields, is refused.
    EXPECT_FALSE(ParseProcStat("intr 1 2 3\n", &a));
    EXPECT_FALSE(ParseProcStat("cpu  1 2\n", &a));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stat"));
    WriteAll(path, QStringLiteral("cpu  100 0 100 700 100 0 0 0\n"));
    // Points the meter at this file instead of the system's stat file.
    SetProcStatPath(path.toStdString());
    EXPECT_DOUBLE_EQ(GetCpuLoadPercent(), 0.0);   // both samples in the first call
    WriteAll(path, QStringLiteral("cpu  500 0 100 700 100 0 0 0\n"));
    // Against the previous sample, total rose from 1000 to 1400 and idle stayed at 800. That is
    // 400 of 400 busy, or 100 percent.
    EXPECT_DOUBLE_EQ(GetCpuLoadPercent(), 100.0);
    WriteAll(path, QStringLiteral("garbage\n"));
    // An unreadable sample yields 0.
    EXPECT_DOUBLE_EQ(GetCpuLoadPercent(), 0.0);
    // An empty path restores the system file, whose load can only be checked to be non-negative.
    SetProcStatPath({});
    const double real = GetCpuLoadPercent();
    EXPECT_GE(real, 0.0);
    EXPECT_GT(AvailablePhysicalMemory(), 0u);
}

// The three log-on dialogs (the feed's, the data service's and the web log-on) keep the size their
// layout gives them: under a window manager they showed an empty strip along the bottom edge, the
// resizing handle of a window that gains nothing from being resized.
TEST(LogonDialogs, KeepTheirLayoutsSizeWithNoStripBelowTheButtons)
{
    // Installs the fitting on the application object, so it applies to every dialog shown
    // afterwards.
    InstallDialogFitting(QCoreApplication::instance());
    CDataServiceSettings settings;
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<CFeedLogonDlg>());
    dialogs.push_back(std::make_unique<CDataServiceLoginDlg>(settings));
    dialogs.push_back(std::make_unique<CServiceLogonDlg>());
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        // Each dialog is oversized by 40 by 60 pixels before showing, so the check proves it was
        // pulled back.
        dialog->resize(dialog->sizeHint() + QSize(40, 60));   // as a stored or generous size would
        dialog->show();
        QCoreApplication::processEvents();
        // Equal minimum and maximum sizes fix the dialog's size, leaving nothing to resize.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_EQ(dialog->size(), dialog->minimumSize());
        // The fixed width still leaves room for the whole title.
        EXPECT_GE(dialog->width(), WindowWidthForTitle(dialog.get(), dialog->windowTitle()));
        // Finds the lowest edge among visible direct children; the space under it may be no more
        // than the layout's bottom margin.
        int lowest = 0;
        for (const QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                lowest = std::max(lowest, child->geometry().bottom() + 1);
        EXPECT_LE(dialog->height() - lowest, dialog->layout()->contentsMargins().bottom());
        dialog->hide();
    }
}

} // namespace
