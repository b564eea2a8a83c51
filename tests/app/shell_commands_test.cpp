// Application commands: new windows of every type, the workspace commands, the web, display
// plug-in and publish commands, and the file-dialog filters of the templates.
#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QTimer>
#include <QFile>
#include <QRegularExpression>
#include <QMdiArea>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "app/loading_workspace_dlg.h"
#include "app/main_frame.h"
#include "app/symbol_bar.h"
#include "stand_in_doc.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// A feed that answers only its capability bits (parameter 20006).
class CapabilityFeed final : public CBaseDataFeed {
public:
    explicit CapabilityFeed(DWORD bits) : m_bits(bits) {}
    DWORD GetParam(int id) override { return id == 20006 ? m_bits : 0; }
    const char* GetServerName() override { return "test"; }

private:
    DWORD m_bits;
};

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_AppPreferences = CAppPreferences();
        g_AppPreferences.ConfirmWorkspaceClosing = 0;
        SetSymbolLinkHub(&hub);
        GetWorkspaceHooks() = WorkspaceHooks();
        CAppCommands::Services() = AppCommandServices();
        SetCurrentWorkspacePath(QString());
        commands = std::make_unique<CAppCommands>();
        commands->SetFilePrompt([this](bool save, const QString&) {
            return save ? nextSavePath : nextOpenPath;
        });
    }
    void TearDown() override
    {
        // Closed documents go before their templates do.
        EndAllWindows();
        commands.reset();
        CAppCommands::Services() = AppCommandServices();
        GetWorkspaceHooks() = WorkspaceHooks();
        SetSymbolLinkHub(nullptr);
        delete g_pDataFeed;
        g_pDataFeed = nullptr;
    }
    int Count(DocKind kind) const { return int(manager.Template(kind)->Documents().size()); }

    QTemporaryDir dir;
    QMdiArea area;
    CDocManager manager{&area};
    CSymbolLinkHub hub;
    std::unique_ptr<CAppCommands> commands;
    QString nextSavePath;
    QString nextOpenPath;
};

TEST_F(CommandsTest, DataWindowsFollowTheFeedsCapabilities)
{
    struct Case { int id; DWORD bit; };
    const Case cases[] = {
        {CAppCommands::ID_NEW_QUOTESHEET, 1}, {CAppCommands::ID_NEW_ALERTSHEET, 1},
        {CAppCommands::ID_NEW_HOTLIST, 2},
        {CAppCommands::ID_NEW_OPTIONSHEET, 4}, {CAppCommands::ID_NEW_SCANNER, 16},
        {CAppCommands::ID_NEW_LEVEL2, 32}, {CAppCommands::ID_NEW_CHART, 64},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(commands->IsCommandEnabled(c.id)) << c.id << " with no feed";
    }
    EXPECT_TRUE(commands->IsCommandEnabled(CAppCommands::ID_NEW_NOTEPAD));
    EXPECT_FALSE(commands->IsCommandEnabled(CAppCommands::ID_BACK_TESTER));

    g_pDataFeed = new CapabilityFeed(64 | 1);
    for (const Case& c : cases) {
        EXPECT_EQ(commands->IsCommandEnabled(c.id), c.bit == 64 || c.bit == 1) << c.id;
    }

    // A disabled command opens nothing.
    EXPECT_FALSE(commands->OnCommand(CAppCommands::ID_NEW_LEVEL2));
    EXPECT_EQ(Count(DocKind::LevelII), 0);
    EXPECT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_CHART));
    EXPECT_EQ(Count(DocKind::Chart), 1);
}

TEST_F(CommandsTest, EveryNewWindowCommandOpensItsType)
{
    g_pDataFeed = new CapabilityFeed(255);
    struct Case { int id; DocKind kind; int linkMode; };
    const Case cases[] = {
        {CAppCommands::ID_NEW_CHART, DocKind::Chart, -1},
        {CAppCommands::ID_NEW_QUOTESHEET, DocKind::QuoteSheet, -1},
        {CAppCommands::ID_NEW_HOTLIST, DocKind::HotList, -1},
        {CAppCommands::ID_NEW_OPTIONSHEET, DocKind::OptionSheet, -1},
        {CAppCommands::ID_NEW_LEVEL2, DocKind::LevelII, -1},
        {CAppCommands::ID_NEW_SCANNER, DocKind::Scanner, -1},
        {CAppCommands::ID_NEW_NOTEPAD, DocKind::Notepad, -1},
        {CAppCommands::ID_NEW_KESTRUN, DocKind::Explorer, -1},
        {CAppCommands::ID_NEW_WEB, DocKind::Web, -1},
        {CAppCommands::ID_NEW_LINKSPACE, DocKind::LinkSpace, -1},
        {CAppCommands::ID_NEW_LINK, DocKind::Link, 0},
        {CAppCommands::ID_LINK_FIRST, DocKind::Link, 1},
        {CAppCommands::ID_LINK_PREVIOUS, DocKind::Link, 2},
        {CAppCommands::ID_LINK_NEXT, DocKind::Link, 3},
        {CAppCommands::ID_LINK_LAST, DocKind::Link, 4},
        {CAppCommands::ID_SKELLANCAST, DocKind::Display, -1},
        {CAppCommands::ID_NEW_CHAT_WINDOW, DocKind::Display, -1},
        {CAppCommands::ID_ADD_ROOM, DocKind::Display, -1},
        {CAppCommands::ID_VIEW_ALERTS, DocKind::SimpleAlert, -1},
    };
    for (const Case& c : cases) {
        const int before = Count(c.kind);
        EXPECT_TRUE(commands->OnCommand(c.id)) << c.id;
        EXPECT_EQ(Count(c.kind), before + 1) << c.id;
        if (c.linkMode >= 0) {
            EXPECT_EQ(CAppCommands::NewLinkMode(), c.linkMode) << c.id;
        }
    }
    // View Alerts shows the one alert window; it never makes a second.
    commands->OnCommand(CAppCommands::ID_VIEW_ALERTS);
    EXPECT_EQ(Count(DocKind::SimpleAlert), 1);
}

TEST_F(CommandsTest, WebAddresses)
{
    struct Case { const char* address; bool opens; };
    const Case cases[] = {
        {"http://example.org/", true}, {"HTTPS://example.org/", true}, {"www.example.org", false},
        {"file:///etc/passwd", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commands->OpenWebLink(QString::fromLatin1(c.address)) != nullptr, c.opens) << c.address;
        if (c.opens) {
            EXPECT_EQ(CAppCommands::PendingWebAddress(), QString::fromLatin1(c.address));
            EXPECT_EQ(CAppCommands::PendingWebMode(), 3);
        }
    }
    // The program's own pages (the brand's new-user page) open as they are named.
    EXPECT_NE(commands->OpenWebPage("www.example.org/welcome"), nullptr);
    commands->OnCommand(CAppCommands::ID_NEW_WEB);
    EXPECT_EQ(CAppCommands::PendingWebMode(), 0);
    EXPECT_TRUE(CAppCommands::PendingWebAddress().isEmpty());
    // A web-link command takes its address from the link list, with mode 2.
    CAppCommands::Services().webLinkForCommand = [](int id) {
        return id == 8781 ? QStringLiteral("http://links.example.org/") : QString();
    };
    const int before = Count(DocKind::Web);
    commands->OnCommand(8781);
    commands->OnCommand(8782);   // no link behind it: nothing opens
    EXPECT_EQ(Count(DocKind::Web), before + 1);
    EXPECT_EQ(CAppCommands::PendingWebMode(), 2);
}

TEST_F(CommandsTest, WorkspacesSaveAsNewOpenAndRecent)
{
    QStringList recent;
    GetWorkspaceHooks().addToRecent = [&](const QString& p) { recent << p; };
    commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD);
    commands->OnCommand(CAppCommands::ID_NEW_LINKSPACE);

    // Save with no path is Save As; a cancelled dialog writes nothing.
    EXPECT_FALSE(commands->SaveWorkspaceAs());
    EXPECT_TRUE(CurrentWorkspacePath().isEmpty());
    nextSavePath = dir.filePath("day.wkf");
    commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE);
    EXPECT_EQ(CurrentWorkspacePath(), nextSavePath);
    EXPECT_TRUE(QFile::exists(nextSavePath));
    EXPECT_FALSE(IsWorkspaceModified());

    commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE);
    EXPECT_TRUE(IsWorkspaceEmpty());
    EXPECT_TRUE(CurrentWorkspacePath().isEmpty());
    EXPECT_TRUE(GetAutoSavePermission());

    nextOpenPath = nextSavePath;
    EXPECT_TRUE(commands->OpenWorkspace());
    EXPECT_EQ(Count(DocKind::Notepad), 1);
    EXPECT_EQ(Count(DocKind::LinkSpace), 1);
    EXPECT_EQ(CurrentWorkspacePath(), nextSavePath);
    EXPECT_FALSE(IsWorkspaceModified());

    // The open dialog cancelled: nothing closes.
    nextOpenPath.clear();
    EXPECT_FALSE(commands->OpenWorkspace());
    EXPECT_EQ(Count(DocKind::Notepad), 1);
}

// "All Files" names no type: only a workspace extension stays; any other name becomes a
// workspace file. The main title names that file; its tab shows it less only that extension.
TEST_F(CommandsTest, SaveAsGivesTheNameTheWorkspaceExtension)
{
    QString title;
    GetWorkspaceHooks().setMainTitle = [&](const QString& name) { title = name; };
    commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD);
    const struct { const char* typed; const char* saved; const char* shown; } cases[] = {
        {"plain", "plain.wkf", "plain"}, {"my.day", "my.day.wkf", "my.day"}, {"my.day.wkf", "my.day.wkf", "my.day"},
        {"kept.WKF", "kept.WKF", "kept"}, {"old.lo", "old.lo", "old"}, {"x.png", "x.png.wkf", "x.png"},
        {"x.abc", "x.abc.wkf", "x.abc"}, {"ends.", "ends.wkf", "ends"},
    };
    for (const auto& c : cases) {
        nextSavePath = dir.filePath(QString::fromLatin1(c.typed));
        QFile::remove(dir.filePath(QString::fromLatin1(c.saved)));
        ASSERT_TRUE(commands->SaveWorkspaceAs()) << c.typed;
        EXPECT_EQ(CurrentWorkspacePath(), dir.filePath(QString::fromLatin1(c.saved))) << c.typed;
        EXPECT_TRUE(IsWorkspaceFile(dir.filePath(QString::fromLatin1(c.saved)))) << c.typed;
        EXPECT_EQ(title.toStdString(), c.saved) << c.typed;
        EXPECT_EQ(WorkspaceDisplayName(CurrentWorkspacePath()).toStdString(), c.shown) << c.typed;
    }
    for (const char* never : {"plain", "my.day", "x.png", "x.abc"})
        EXPECT_FALSE(QFile::exists(dir.filePath(QString::fromLatin1(never)))) << never;
}

// Save Workspace As through its own dialog, the name entered and Save chosen: the question
// before replacing names the file the workspace is really written to, and "No" to it returns to
// the dialog (cancelled there, or another name saved).
TEST_F(CommandsTest, SaveAsThroughItsDialogAsksBeforeReplacingTheFileItWrites)
{
    commands->SetFilePrompt({});
    commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD);
    {
        QFile f(dir.filePath("2026.12.13.wkf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("yesterday\n");
    }
    g_AppPreferences.UserDir = dir.path();
    const struct {
        const char* typed;
        int answer;
        const char* asked;
        const char* again;   // typed when the dialog asks again; null: cancelled there
        const char* written;
    } cases[] = {
        {"2026.12.13", QMessageBox::No, "2026.12.13.wkf", nullptr, nullptr},
        {"2026.12.13", QMessageBox::No, "2026.12.13.wkf", "2026.12.14", "2026.12.14.wkf"},
        {"my.day", 0, nullptr, nullptr, "my.day.wkf"},
        {"2026.12.13", QMessageBox::Yes, "2026.12.13.wkf", nullptr, "2026.12.13.wkf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SetCurrentWorkspacePath(QString());
        MessageBoxRecorder boxes;
        if (c.answer)
            boxes.answers = {QMessageBox::StandardButton(c.answer)};
        int shown = 0;
        std::function<void()> answer = [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files)
                return;   // the name was taken: no dialog asks again
            const char* typed = ++shown == 1 ? c.typed : c.again;
            if (!typed || shown > 2) {
                files->reject();
                return;
            }
            files->setDirectory(dir.path());
            // The name as typed into the dialog's name box (asked again, the box has the focus,
            // where selectFile leaves it as it was), then its Save.
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromLatin1(typed));
            QTimer::singleShot(0, answer);
            QMetaObject::invokeMethod(files, "accept");
        };
        QTimer::singleShot(0, answer);
        const bool saved = commands->SaveWorkspaceAs();
        QCoreApplication::processEvents();   // the answer waiting for a dialog that did not come
        EXPECT_EQ(saved, c.written != nullptr);
        EXPECT_EQ(shown, c.answer == QMessageBox::No ? 2 : 1);
        if (c.asked) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromLatin1(c.asked) + " already exists."))
                << boxes.boxes[0].text.toStdString();
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
        EXPECT_EQ(CurrentWorkspacePath(), c.written ? dir.filePath(QString::fromLatin1(c.written)) : QString());
        EXPECT_FALSE(QFile::exists(dir.filePath(QString::fromLatin1(c.typed))));
    }
    EXPECT_TRUE(IsWorkspaceFile(dir.filePath("2026.12.13.wkf")));
}

// A Save As into a folder that is not there fails; the next Save As opens in the user folder, not
// in the folder above the missing one, where a workspace would land unnoticed.
TEST_F(CommandsTest, SaveAsAfterAFailedSaveIntoAMissingFolderOpensInTheUserFolder)
{
    commands->SetFilePrompt({});
    commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD);
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("User") && root.mkpath("elsewhere"));
    g_AppPreferences.UserDir = root.filePath("User");
    WriteProfileString(QStringLiteral("MyFileDialog"), QStringLiteral("App"), QString());
    SetCurrentWorkspacePath(QString());
    MessageBoxRecorder boxes;
    QStringList opened;
    std::function<void()> answer = [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        opened << files->directory().absolutePath();
        if (opened.size() > 1) {
            files->reject();
            return;
        }
        files->selectFile(root.filePath("elsewhere/missing/day.wkf"));
        QMetaObject::invokeMethod(files, "accept");
    };
    QTimer::singleShot(0, answer);
    EXPECT_FALSE(commands->SaveWorkspaceAs());
    EXPECT_FALSE(QFile::exists(root.filePath("elsewhere/missing/day.wkf")));
    QTimer::singleShot(0, answer);
    EXPECT_FALSE(commands->SaveWorkspaceAs());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QDir(root.filePath("User")).absolutePath());
    EXPECT_EQ(opened[1], QDir(root.filePath("User")).absolutePath()) << "not " << root.filePath("elsewhere").toStdString();
    EXPECT_TRUE(CurrentWorkspacePath().isEmpty());
}

// A name that names no file (dots alone, a folder, a bare extension) is refused, typed or entered
// in the dialog: nothing is written (".wkf" once was), and the dialog says why and asks again.
TEST_F(CommandsTest, SaveAsRefusesANameThatNamesNoFile)
{
    commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD);
    const QDir folder(dir.path());
    const auto written = [&] { return folder.entryList(QDir::Files | QDir::Hidden | QDir::System).join('|').toStdString(); };
    for (const QString& typed : {dir.filePath("."), dir.filePath(".."), dir.filePath("..."), dir.filePath(" . "),
                                 dir.filePath(".wkf"), dir.path() + "/"}) {
        nextSavePath = typed;
        EXPECT_FALSE(commands->SaveWorkspaceAs()) << typed.toStdString();
        EXPECT_EQ(written(), "") << typed.toStdString();
        EXPECT_TRUE(CurrentWorkspacePath().isEmpty()) << typed.toStdString();
    }
    commands->SetFilePrompt({});
    g_AppPreferences.UserDir = dir.path();
    MessageBoxRecorder boxes;
    int shown = 0;
    std::function<void()> answer = [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        if (++shown > 1) {   // asked again: cancelled
            files->reject();
            return;
        }
        files->setDirectory(dir.path());
        files->selectFile(QStringLiteral(".wkf"));
        QTimer::singleShot(0, answer);
        QMetaObject::invokeMethod(files, "accept");
        if (files->isVisible() && shown == 1 && boxes.boxes.empty())
            files->reject();
    };
    QTimer::singleShot(0, answer);
    EXPECT_FALSE(commands->SaveWorkspaceAs());
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, dir.filePath(".wkf") + "\nThe file name is not valid.");
    EXPECT_EQ(written(), "");
}

TEST_F(CommandsTest, SaveAsAsksAboutTheNameTheFileReallyGets)
{
    commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD);
    const QString existing = dir.filePath("day13.wkf");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("yesterday\n");
    }
    nextSavePath = dir.filePath("day13");   // typed without the extension
    MessageBoxRecorder boxes;
    boxes.answers = {QMessageBox::No};
    EXPECT_FALSE(commands->SaveWorkspaceAs());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("day13.wkf")) << boxes.boxes[0].text.toStdString();
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "yesterday\n");
    EXPECT_TRUE(CurrentWorkspacePath().isEmpty());

    boxes.answers = {QMessageBox::Yes};
    EXPECT_TRUE(commands->SaveWorkspaceAs());
    EXPECT_EQ(CurrentWorkspacePath(), existing);
    EXPECT_TRUE(IsWorkspaceFile(existing));
}

TEST_F(CommandsTest, SaveAsThatCannotWriteKeepsTheWorkspaceWhereItWas)
{
    commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD);
    nextSavePath = dir.filePath("day.wkf");
    ASSERT_TRUE(commands->SaveWorkspaceAs());
    SetWorkspaceChangedFlag(true);
    MessageBoxRecorder boxes;
    nextSavePath = dir.filePath("no/such/folder/other.wkf");
    EXPECT_FALSE(commands->SaveWorkspaceAs());
    EXPECT_EQ(boxes.boxes.size(), 1u);   // the failure is told
    EXPECT_EQ(CurrentWorkspacePath(), dir.filePath("day.wkf"));
    EXPECT_TRUE(IsWorkspaceModified());
    // Auto-save goes on writing where the workspace was saved.
    EXPECT_TRUE(AutoSaveWorkspace());
}

TEST_F(CommandsTest, DisplayPluginsInTheNewMenuOnceAndTheirCommands)
{
    EXPECT_FALSE(commands->IsCommandEnabled(CAppCommands::ID_NEW_WORKSPACE_PLUGIN));
    CAppCommands::Services().displayPlugins = [] {
        return QList<AppCommandServices::DisplayPlugin>{{"Tribreak", 9400, {}}, {"Profile Bars", 9401, {}}};
    };
    CAppCommands::Services().chooseDisplayPlugin = [](QWidget*) { return QStringLiteral("Tribreak"); };
    EXPECT_TRUE(commands->IsCommandEnabled(CAppCommands::ID_NEW_WORKSPACE_PLUGIN));

    QMenu menu;
    AddCommand(&menu, "&Chart", CAppCommands::ID_NEW_CHART);
    commands->UpdateMenu(&menu);
    commands->UpdateMenu(&menu);   // opened twice: the items are there once
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[3]->text(), "Profile Bars");

    menu.actions()[3]->trigger();
    EXPECT_EQ(CAppCommands::PendingDisplayPlugin(), "Profile Bars");
    commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE_PLUGIN);
    EXPECT_EQ(CAppCommands::PendingDisplayPlugin(), "Tribreak");
    EXPECT_EQ(Count(DocKind::Display), 2);
}

TEST_F(CommandsTest, PublishToSupportNeedsAPathAndLeavesTheModifiedStateAlone)
{
    EXPECT_FALSE(commands->IsCommandEnabled(CAppCommands::ID_PUBLISH_TO_SUPPORT));
    commands->OnCommand(CAppCommands::ID_NEW_LINKSPACE);
    SetCurrentWorkspacePath(dir.filePath("day.wkf"));
    ClearModifiedFlags();
    EXPECT_TRUE(commands->IsCommandEnabled(CAppCommands::ID_PUBLISH_TO_SUPPORT));

    GetWorkspaceHooks().accountName = [] { return QStringLiteral("alice"); };
    QString folder, name, uploaded;
    GetWorkspaceHooks().remotePut = [&](const QString& local, const QString& f, const QString& n) {
        folder = f, name = n;
        QFile file(local);
        uploaded = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        return true;
    };
    QString noteText;
    CAppCommands::Services().publishPrompt = [](QWidget*, QString* message) {
        *message = QStringLiteral("charts look wrong");
        return true;
    };
    CAppCommands::Services().setNotepadText = [&](CBaseDoc*, const QString& text) { noteText = text; };

    MessageBoxRecorder boxes;
    EXPECT_TRUE(commands->PublishWorkspaceToSupport());
    EXPECT_EQ(folder, "/Support");
    EXPECT_EQ(name, "alice~day.wkf");
    EXPECT_EQ(noteText, "charts look wrong");
    EXPECT_TRUE(uploaded.startsWith("[Workspace]\n"));
    EXPECT_TRUE(uploaded.contains("[Notepad]"));   // the message travels as a notepad window
    EXPECT_EQ(Count(DocKind::Notepad), 0);          // ... which is closed again
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, CAppCommands::kSentToSupport);
    EXPECT_FALSE(IsWorkspaceModified());

    // Cancelled: nothing is sent.
    CAppCommands::Services().publishPrompt = [](QWidget*, QString*) { return false; };
    name.clear();
    EXPECT_FALSE(commands->PublishWorkspaceToSupport());
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(CommandsTest, TemplateFileFilters)
{
    QString suffix;
    EXPECT_EQ(TemplateFileFilter(manager.Template(DocKind::Chart), &suffix),
              "Chart Files (*.chart);;All Files (*)");
    EXPECT_EQ(suffix, "chart");
    EXPECT_EQ(TemplateFileFilter(manager.Template(DocKind::Web), &suffix), "All Files (*)");
    EXPECT_TRUE(suffix.isEmpty());
    const QString all = TemplateFileFilter(nullptr, &suffix);
    EXPECT_TRUE(all.startsWith("Chart Files (*.chart);;Quote Sheet Files (*.QS);;"));
    EXPECT_FALSE(all.contains("Web"));
    EXPECT_TRUE(all.endsWith(";;All Files (*)"));
    EXPECT_EQ(suffix, "chart");
}

// A document that may be broadcast.
class BroadcastDoc final : public CBaseDoc {
public:
    BroadcastDoc() { EnableBroadcast(true); }
};

TEST_F(CommandsTest, SkellanCastItSavesUploadsAndTellsTheChosenPlugin)
{
    BroadcastDoc doc;
    BroadcastServices& services = GetBroadcastServices();
    services = BroadcastServices();
    EXPECT_FALSE(doc.CanBroadcast());   // no plug-in takes it
    int a = 0, b = 0;
    services.targets = [&] {
        return QList<BroadcastServices::Target>{{&a, "Room A"}, {&b, "Room B"}};
    };
    EXPECT_TRUE(doc.CanBroadcast());

    QString folder, name, uploaded, told;
    void* toldWrapper = nullptr;
    int toldNumber = 0;
    services.remotePutFile = [&](const QString& local, const QString& f, const QString& n) {
        folder = f, name = n;
        QFile file(local);
        uploaded = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        return true;
    };
    services.setString = [&](void* wrapper, int number, const QString& text) {
        toldWrapper = wrapper, toldNumber = number, told = text;
    };
    services.screenName = [] { return QStringLiteral("trader"); };

    services.chooseTarget = [](QWidget*, const QList<BroadcastServices::Target>&) { return -1; };
    EXPECT_FALSE(doc.BroadcastIt(nullptr));   // chooser cancelled: nothing sent
    EXPECT_TRUE(name.isEmpty());

    services.chooseTarget = [](QWidget*, const QList<BroadcastServices::Target>&) { return 1; };
    g_AppPreferences.UserDir = dir.path();
    EXPECT_TRUE(doc.BroadcastIt(nullptr));
    EXPECT_EQ(folder, "/SkellanCast");
    EXPECT_TRUE(name.startsWith("trader"));
    EXPECT_TRUE(uploaded.contains("GUID=" + doc.GetGuid().toString(QUuid::WithoutBraces)));
    EXPECT_EQ(toldWrapper, &b);
    EXPECT_EQ(toldNumber, 5);
    EXPECT_EQ(told, "/SkellanCast\\" + name);
    EXPECT_TRUE(QDir(dir.path()).entryList({"SkellanCast*.tmp"}).isEmpty());   // the temporary file is gone

    // The name becomes the receivers' cast identifier: only its plain characters, 31 at most.
    services.screenName = [] { return QStringLiteral("Ann Lee@desk/../averyveryverylongname"); };
    EXPECT_TRUE(doc.BroadcastIt(nullptr));
    EXPECT_TRUE(QRegularExpression("^AnnLeedeskaveryveryve\\d+$").match(name).hasMatch()) << name.toStdString();
    EXPECT_LE(name.size(), 31);
    services = BroadcastServices();
}

TEST(ShellWiring, WorkspaceReadHoldsTheDataSetManagersSubscriptions)
{
    QTemporaryDir dir;
    QObject owner;
    ShellRegisterDocumentTemplates(&owner);
    CDocManager* manager = GetDocManager();
    ASSERT_NE(manager, nullptr);
    QMdiArea area;
    manager->SetMdiArea(&area);
    bool heldWhileOpening = false;
    manager->Template(DocKind::Notepad)->SetDocFactory([&](CDocTemplate* t) -> CBaseDoc* {
        heldWhileOpening = TheDataSetManager().AreRequestsHeld();
        return new CStandInDoc(t->Info());
    });
    const QString path = dir.filePath("w.wkf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Workspace]\nFileVersion=1.00\n[Notepad]\n[/Notepad]\n");
    file.close();
    EXPECT_TRUE(ReadWorkspace(path, false));
    EXPECT_TRUE(heldWhileOpening);
    EXPECT_FALSE(TheDataSetManager().AreRequestsHeld());
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GetWorkspaceHooks() = WorkspaceHooks();
}

// The ids of a menu's items, sub-menus included, in order.
void CollectIds(const QMenu* menu, QList<int>& ids)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            CollectIds(a->menu(), ids);
        else if (!a->isSeparator())
            ids << CommandIdOf(a);
    }
}

TEST(ShellWiring, TheFramesMenusCarryEveryCommand)
{
    QTemporaryDir dir;
    QObject owner;
    ShellRegisterDocumentTemplates(&owner);
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    QList<int> ids;
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu())
            CollectIds(top->menu(), ids);
    const int expected[] = {
        CAppCommands::ID_NEW_CHART, CAppCommands::ID_NEW_QUOTESHEET, CAppCommands::ID_NEW_OPTIONSHEET,
        CAppCommands::ID_NEW_SCANNER, CAppCommands::ID_NEW_HOTLIST, CAppCommands::ID_NEW_LEVEL2,
        CAppCommands::ID_NEW_NOTEPAD, CAppCommands::ID_NEW_KESTRUN, CAppCommands::ID_NEW_WEB,
        CAppCommands::ID_NEW_LINK, CAppCommands::ID_NEW_LINKSPACE, CAppCommands::ID_LINK_FIRST,
        CAppCommands::ID_LINK_PREVIOUS, CAppCommands::ID_LINK_NEXT, CAppCommands::ID_LINK_LAST,
        CAppCommands::ID_NEW_WORKSPACE_PLUGIN, CAppCommands::ID_SKELLANCAST, CAppCommands::ID_VIEW_ALERTS,
        CAppCommands::ID_NEW_WORKSPACE, CAppCommands::ID_OPEN_WORKSPACE, CAppCommands::ID_SAVE_WORKSPACE,
        CAppCommands::ID_SAVE_WORKSPACE_AS, CAppCommands::ID_AUTOLOAD_LAST_WORKSPACE,
        CAppCommands::ID_PUBLISH_TO_SUPPORT, CAppCommands::ID_SKELLANCAST_IT, CAppCommands::ID_LESSON_TOC,
        CAppCommands::ID_BACK_TESTER,
    };
    for (int id : expected) {
        EXPECT_EQ(ids.count(id), 1) << id;
    }
    // Without a feed the data windows are greyed in the menus and on the toolbars alike.
    GetAppCommands()->UpdateCommandStates();
    EXPECT_FALSE(frame.Command(CAppCommands::ID_NEW_CHART)->isEnabled());
    EXPECT_TRUE(frame.Command(CAppCommands::ID_NEW_NOTEPAD)->isEnabled());
    GetWorkspaceHooks() = WorkspaceHooks();
}

// The symbol bar's default command, run through the frame, applies the bar that holds the
// keyboard focus, and only that one.
TEST(ShellWiring, TheSymbolBarsCommandAppliesTheFocusedBar)
{
    QTemporaryDir dir;
    QObject owner;
    ShellRegisterDocumentTemplates(&owner);
    g_AppPreferences = CAppPreferences();
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    auto* bar = frame.findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    ASSERT_NE(hub, nullptr);
    QLineEdit* symbolEdit = bar->SymbolCombo()->lineEdit();
    ASSERT_NE(symbolEdit, nullptr);

    auto* elsewhere = new QLineEdit(frame.MdiArea());   // a field of the frame outside the bar
    elsewhere->show();

    const struct {
        const char* typed;
        QWidget* focus;
        bool applied;
    } cases[] = {
        {"csco", elsewhere, false},   // the focus elsewhere: the bar is not the one meant
        {"msft", bar->SymbolCombo(), true},
    };
    for (const auto& c : cases) {
        symbolEdit->selectAll();
        QTest::keyClicks(symbolEdit, QString::fromLatin1(c.typed));
        // The frame's tool windows may take the activation as they show: the frame takes it back.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            frame.activateWindow();
            c.focus->setFocus(Qt::OtherFocusReason);
            return QApplication::focusWidget() == c.focus;
        }, 5000)) << c.typed;
        EXPECT_TRUE(frame.RouteCommand(CAppCommands::ID_SYMBOL_BAR_APPLY)) << c.typed;
        EXPECT_EQ(hub->CurrentSymbol() == QLatin1String(c.typed), c.applied) << c.typed;
        EXPECT_EQ(bar->SymbolItems().contains(QString::fromLatin1(c.typed)), c.applied) << c.typed;
    }
    frame.close();
    GetWorkspaceHooks() = WorkspaceHooks();
}

TEST(ShellWiring, CtrlOAsksOverEditedWindowsAndReplacesThem)
{
    QTemporaryDir dir;
    QObject owner;
    ShellRegisterDocumentTemplates(&owner);
    g_AppPreferences = CAppPreferences();
    g_AppPreferences.ConfirmWorkspaceClosing = 1;
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    GetDocManager()->SetMdiArea(frame.MdiArea());
    CAppCommands* commands = GetAppCommands();
    ASSERT_TRUE(commands);
    commands->Attach(&frame);
    const QString saved = dir.filePath("saved.wkf");
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Workspace]\nFileVersion=1.00\n[Notepad]\n[/Notepad]\n");
    file.close();
    commands->SetFilePrompt([&](bool, const QString&) { return saved; });
    int questions = 0;
    GetWorkspaceHooks().askSaveQuestion = [&](bool*) { ++questions; return kIdNo; };
    // The hold is taken in the middle of the read: the main window must take no input then.
    bool enabledWhileReading = true;
    QString loadingTitle;
    bool loadingTakesInput = false;
    GetWorkspaceHooks().holdRequests = [&](bool hold) {
        if (!hold)
            return;
        enabledWhileReading = frame.isEnabled();
        // The loading window shows from the start of the read, the one window taking input.
        if (auto* loading = frame.findChild<CLoadingWorkspaceDlg*>()) {
            loadingTitle = loading->findChild<QLabel*>(QStringLiteral("1313"))->text();
            loadingTakesInput = loading->isVisible() && loading->isEnabled();
        }
    };

    commands->OnCommand(CAppCommands::ID_NEW_LINKSPACE);
    commands->OnCommand(CAppCommands::ID_NEW_LINKSPACE);
    SetWorkspaceChangedFlag(true);   // the user has edited them
    ASSERT_TRUE(IsWorkspaceModified());
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(GetDocManager()->Template(DocKind::LinkSpace)->Documents().isEmpty());
    EXPECT_EQ(GetDocManager()->Template(DocKind::Notepad)->Documents().size(), 1);
    EXPECT_EQ(CurrentWorkspacePath(), saved);
    EXPECT_FALSE(enabledWhileReading);
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(loadingTitle, QStringLiteral("saved.wkf"));
    EXPECT_TRUE(loadingTakesInput);
    EXPECT_EQ(frame.findChild<CLoadingWorkspaceDlg*>(), nullptr);
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCurrentWorkspacePath(QString());
    GetWorkspaceHooks() = WorkspaceHooks();
}

} // namespace
