// The explorer window and the publishing it drives, against a real FTP(S) server on 127.0.0.1.
#include "framework/doc_template.h"
#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "framework/workspace_file.h"
#include "host/content_download.h"
#include "host/control_panel_permissions.h"
#include "host/directory_picker_dlg.h"
#include "host/editable_list_ctrl.h"
#include "host/explorer_dir_view.h"
#include "host/explorer_file_view.h"
#include "util/sorted_names.h"
#include "host/index_toc.h"
#include "host/index_toc_dlg.h"
#include "host/kestrun_doc.h"
#include "host/kestrun_frame.h"
#include "host/kestrun_install.h"
#include "host/publish_dialogs.h"
#include "host/store_task.h"
#include "host/web_link_dialogs.h"
#include "host/web_link_list.h"
#include "app/app_commands.h"
#include "app/app_services.h"
#include "framework/auto_proxy.h"
#include "util/debug_log.h"
#include "util/home_folder.h"
#include "tests/host/ftp_store_peer.h"

#include <QApplication>
#include <QTcpServer>
#include <QBuffer>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using tq::test::FtpStorePeer;

namespace {

class ExplorerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallExplorerStore();
        s_peer = new FtpStorePeer;
        // A second account whose downloads the server holds back: a fetch still under way when
        // the user cancels it.
        s_peer->downloadBytesPerSecond[QStringLiteral("slowreader")] = 1024;
        s_started = s_peer->Start({{QStringLiteral("alice"), QStringLiteral("secret")},
                                   {QStringLiteral("slowreader"), QStringLiteral("slow")}});
        if (!s_started)
            return;
        s_peer->MakeFolder(QStringLiteral("PubSub/Charts"));
        s_peer->MakeFolder(QStringLiteral("PubSub/Closed"));
        s_peer->Put(QStringLiteral("PubSub/Closed/NoSave.inf"), "");
        s_peer->Put(QStringLiteral("PubSub/Charts/bob~Night.wkf"), "[Workspace]\nFileVersion=1.00\n");
        SetDataServiceAccountName(QStringLiteral("alice"));
        ContentDownloadSetup setup;
        setup.programFolder = s_home.path();
        StartKestrunContentDownload(setup);
    }
    static void TearDownTestSuite()
    {
        StopKestrunContentDownload();
        delete s_peer;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started);
        s_peer->PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
        ASSERT_TRUE(tq::test::waitFor([] { return IsContentDownloadDone(); }));
        doc = qobject_cast<CExplorerDoc*>(manager.Template(DocKind::Explorer)->OpenDocumentFile({}));
        ASSERT_TRUE(doc);
        auto* frame = qobject_cast<CExplorerFrame*>(doc->Frames().value(0));
        ASSERT_TRUE(frame);
        splitter = frame->Splitter();
        ASSERT_TRUE(splitter);
        tree = splitter->DirView();
        files = splitter->FileView();
    }
    void TearDown() override
    {
        for (const auto& t : manager.Templates())
            t->CloseAllDocuments();
        // Closed documents go before their templates and window area do.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Selects "Sharewell" and then the named sub-folder.
    void OpenPublicFolder(const QString& name)
    {
        ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
        QTreeWidgetItem* root = tree->RootItem(CExplorerDirView::kRootPublic);
        ASSERT_TRUE(root);
        tree->setCurrentItem(root);
        root->setExpanded(true);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name)
                tree->setCurrentItem(root->child(i));
        ASSERT_EQ(doc->CurrentFolder(), QStringLiteral("/PubSub/") + name);
        WaitForTheStore();
    }
    // Store work runs beside the event loop; this waits until every transfer is over.
    static void WaitForTheStore()
    {
        ASSERT_TRUE(tq::test::waitFor([] { return RunningStoreTasks() == 0; }));
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < files->topLevelItemCount(); ++i)
            rows << files->topLevelItem(i)->text(0) + QLatin1Char('|') + files->topLevelItem(i)->text(1);
        rows.sort();
        return rows;
    }
    void Select(const QString& owner)
    {
        files->clearSelection();
        for (int i = 0; i < files->topLevelItemCount(); ++i)
            if (files->topLevelItem(i)->text(0) == owner) {
                files->setCurrentItem(files->topLevelItem(i), 0, QItemSelectionModel::NoUpdate);
                files->topLevelItem(i)->setSelected(true);
            }
    }

    static inline FtpStorePeer* s_peer = nullptr;
    static inline bool s_started = false;
    static inline QTemporaryDir s_home;
    QMdiArea area;
    CDocManager manager{&area};
    CExplorerDoc* doc = nullptr;
    CExplorerSplitter* splitter = nullptr;
    CExplorerDirView* tree = nullptr;
    CExplorerFileView* files = nullptr;
};

} // namespace

TEST_F(ExplorerTest, TreeShowsTheRootsAndTheServersFolders)
{
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    QStringList roots;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        roots << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(roots, (QStringList{QStringLiteral("Lessons"), QStringLiteral("Local Workspaces"),
                                  QStringLiteral("My Sharewell"), QStringLiteral("Sharewell"),
                                  QStringLiteral("Web Links")}));
    QTreeWidgetItem* root = tree->RootItem(CExplorerDirView::kRootPublic);
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    EXPECT_EQ(children, (QStringList{QStringLiteral("Charts"), QStringLiteral("Closed")}));
    tree->setCurrentItem(tree->RootItem(CExplorerDirView::kRootMine));
    EXPECT_EQ(doc->CurrentFolder(), QStringLiteral("/MyPubSub/alice"));
    tree->setCurrentItem(tree->RootItem(CExplorerDirView::kRootWebLinks));
    EXPECT_EQ(doc->ExplorerKind(), CExplorerDoc::kKindWebLinks);
}

// Each kind of item of the tree and the file list has its picture: items of one picture look
// alike, items of different pictures differ, and a folder or "Lessons" shows another picture
// while selected.
TEST_F(ExplorerTest, PicturesFollowTheKindOfItem)
{
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    struct UserDirScope {
        QString was = g_AppPreferences.UserDir;
        ~UserDirScope() { g_AppPreferences.UserDir = was; }
    } userDirScope;
    g_AppPreferences.UserDir = local.path();
    QFile day(local.filePath(QStringLiteral("Day.wkf")));
    ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    day.close();
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    tree->setCurrentItem(tree->RootItem(CExplorerDirView::kRootLocal));
    ASSERT_EQ(files->topLevelItemCount(), 1);
    const QIcon localRow = files->topLevelItem(0)->icon(0);
    OpenPublicFolder(QStringLiteral("Charts"));
    ASSERT_GE(files->topLevelItemCount(), 1);
    const QIcon publishedRow = files->topLevelItem(0)->icon(0);

    CExplorerDirView loading(nullptr);   // the roots as built, before the download fills them
    QTreeWidgetItem* charts = tree->RootItem(CExplorerDirView::kRootPublic)->child(0);
    ASSERT_NE(charts, nullptr);
    QTreeWidgetItem localItem, publishedItem;
    localItem.setIcon(0, localRow);
    publishedItem.setIcon(0, publishedRow);
    const struct {
        QTreeWidgetItem* item;
        int picture;
        int selectedPicture;
    } rows[] = {
        {tree->RootItem(CExplorerDirView::kRootLocal), 3, 3},
        {tree->RootItem(CExplorerDirView::kRootWebLinks), 7, 7},
        {tree->RootItem(CExplorerDirView::kRootMine), 2, 2},
        {tree->RootItem(CExplorerDirView::kRootPublic), 2, 2},
        {tree->RootItem(CExplorerDirView::kRootLessons), 9, 10},
        {charts, 0, 1},
        {loading.RootItem(CExplorerDirView::kRootPublic), 8, 8},
        {loading.RootItem(CExplorerDirView::kRootLessons), 11, 11},
        {loading.RootItem(CExplorerDirView::kRootMine), 2, 2},
        {&localItem, 4, 4},
        {&publishedItem, 5, 5},
    };
    std::vector<std::pair<int, QImage>> shown;
    for (const auto& row : rows) {
        ASSERT_NE(row.item, nullptr) << row.picture;
        shown.push_back({row.picture, row.item->icon(0).pixmap(16, 16, QIcon::Normal).toImage()});
        shown.push_back({row.selectedPicture, row.item->icon(0).pixmap(16, 16, QIcon::Selected).toImage()});
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_EQ(shown[i].second == shown[j].second, shown[i].first == shown[j].first)
                << "pictures " << shown[i].first << " and " << shown[j].first;
}

// Opening a server folder for the first time lists its sub-folders and shows the folder.
TEST_F(ExplorerTest, OpeningAFolderShowsIt)
{
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    QTreeWidgetItem* root = tree->RootItem(CExplorerDirView::kRootPublic);
    tree->setCurrentItem(root);
    WaitForTheStore();
    QTreeWidgetItem* charts = root->child(0);
    ASSERT_EQ(charts->text(0), QStringLiteral("Charts"));
    charts->setExpanded(true);
    WaitForTheStore();
    EXPECT_EQ(tree->currentItem(), charts);
    EXPECT_EQ(doc->CurrentFolder(), QStringLiteral("/PubSub/Charts"));
    WaitForTheStore();
    EXPECT_TRUE(Rows().contains(QStringLiteral("bob|Night.wkf"))) << Rows().join(QLatin1Char(' ')).toStdString();
}

// With no publish/subscribe server configured the explorer says so: its folders once listed
// empty and its publishing ended in silence.
// The file list's View menu checks the style it shows and lines up only icons; before a folder is
// chosen the list has no heading (it read "1").
TEST_F(ExplorerTest, ViewMenuChecksTheStyleShown)
{
    EXPECT_EQ(files->headerItem()->text(0).trimmed(), QString());
    const int styles[] = {CExplorerFileView::kSmallIcons, CExplorerFileView::kLargeIcons,
                          CExplorerFileView::kListStyle, CExplorerFileView::kDetails};
    const struct {
        int chosen;   // 0: as the explorer opens
        int checked;
        bool lineUp;
    } cases[] = {
        {0, CExplorerFileView::kDetails, false},
        {CExplorerFileView::kSmallIcons, CExplorerFileView::kSmallIcons, true},
        {CExplorerFileView::kLargeIcons, CExplorerFileView::kLargeIcons, true},
        {CExplorerFileView::kListStyle, CExplorerFileView::kListStyle, false},
        {CExplorerFileView::kDetails, CExplorerFileView::kDetails, false},
    };
    for (const auto& c : cases) {
        if (c.chosen) {
            ASSERT_TRUE(files->OnCommand(c.chosen)) << c.chosen;
        }
        std::unique_ptr<QMenu> menu(files->MakeContextMenu(nullptr));
        QMenu* view = nullptr;
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QStringLiteral("&View"))
                view = a->menu();
        ASSERT_NE(view, nullptr);
        QAction* lineUp = nullptr;
        for (QAction* a : view->actions()) {
            const int id = a->data().toInt();
            if (id == CExplorerFileView::kLineUp)
                lineUp = a;
            if (std::find(std::begin(styles), std::end(styles), id) != std::end(styles)) {
                EXPECT_TRUE(a->isCheckable()) << id;
                EXPECT_EQ(a->isChecked(), id == c.checked) << c.chosen << ": " << id;
            }
        }
        ASSERT_NE(lineUp, nullptr) << c.chosen;
        EXPECT_EQ(lineUp->isEnabled(), c.lineUp) << c.chosen;
        EXPECT_EQ(files->OnCommand(CExplorerFileView::kLineUp), c.lineUp) << c.chosen;
    }
}

// Each view style lays the files out as its name says: small icons in rows that wrap, the list
// in columns, large icons on a grid with their names beneath, details in rows under the heading.
// Before, the three non-detail styles all stood in rows, small icons and the list alike.
TEST_F(ExplorerTest, EachViewStyleLaysTheFilesOutAsItsNameSays)
{
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    struct UserDirScope {
        QString was = g_AppPreferences.UserDir;
        ~UserDirScope() { g_AppPreferences.UserDir = was; }
    } userDirScope;
    g_AppPreferences.UserDir = local.path();
    for (const char* name : {"Day.wkf", "Night.wkf"}) {
        QFile f(local.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Workspace]\nFileVersion=1.00\n");
    }
    auto* frame = qobject_cast<CExplorerFrame*>(doc->Frames().value(0));
    ASSERT_TRUE(frame);
    frame->resize(640, 360);
    area.show();
    frame->show();
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    tree->setCurrentItem(tree->RootItem(CExplorerDirView::kRootLocal));
    ASSERT_EQ(files->topLevelItemCount(), 2);

    enum Place { Right, Below };
    const struct {
        int style;
        bool iconView;    // shown through the icon view, else the details rows
        Place second;     // where the second file stands beside the first
        int iconSize;     // 0: as the details row has it
        bool nameBeneath; // the name under the picture
    } cases[] = {
        {CExplorerFileView::kSmallIcons, true, Right, 16, false},
        {CExplorerFileView::kListStyle, true, Below, 16, false},
        {CExplorerFileView::kLargeIcons, true, Right, 32, true},
        {CExplorerFileView::kDetails, false, Below, 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(files->OnCommand(c.style)) << c.style;
        QCoreApplication::processEvents();
        auto* icons = files->findChild<QListView*>();
        ASSERT_NE(icons, nullptr) << c.style;
        ASSERT_EQ(!icons->isHidden(), c.iconView) << c.style;
        QAbstractItemView* shown = c.iconView ? static_cast<QAbstractItemView*>(icons) : files;
        icons->doItemsLayout();
        const QRect first = shown->visualRect(files->model()->index(0, 0));
        const QRect second = shown->visualRect(files->model()->index(1, 0));
        if (c.second == Right) {
            EXPECT_GT(second.left(), first.left()) << c.style;
            EXPECT_EQ(second.top(), first.top()) << c.style;
        } else {
            EXPECT_EQ(second.left(), first.left()) << c.style;
            EXPECT_GT(second.top(), first.top()) << c.style;
        }
        if (c.iconSize) {
            EXPECT_EQ(shown->iconSize().width(), c.iconSize) << c.style;
        }
        EXPECT_EQ(c.iconView && icons->viewMode() == QListView::IconMode, c.nameBeneath) << c.style;
    }
}

TEST_F(ExplorerTest, WithoutAServerTheExplorerSaysSo)
{
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    g_Brand.PubSubServer.clear();   // the next test's set-up points it back here
    const QString off = QStringLiteral("No publish/subscribe server is configured.");
    MessageBoxRecorder boxes;
    tree->setCurrentItem(tree->RootItem(CExplorerDirView::kRootPublic));
    WaitForTheStore();
    ASSERT_EQ(doc->CurrentFolder(), QStringLiteral("/PubSub"));
    EXPECT_EQ(files->topLevelItemCount(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, off);
    ASSERT_TRUE(files->PublishWorkspace(QStringLiteral("Day.wkf")));
    WaitForTheStore();
    ASSERT_GE(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, off);
}

TEST_F(ExplorerTest, PublishListsDeletesOwnAndRefusesOthers)
{
    OpenPublicFolder(QStringLiteral("Charts"));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("bob|Night.wkf")});
    EXPECT_TRUE(files->IsCommandEnabled(CExplorerFileView::kPublishAs));
    ASSERT_TRUE(files->PublishWorkspace(QStringLiteral("Day.wkf")));
    WaitForTheStore();
    EXPECT_TRUE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Day.wkf"))));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("alice|Day.wkf"), QStringLiteral("bob|Night.wkf")}));

    // Publishing over another owner's title adds the user's own file beside it.
    Select(QStringLiteral("bob"));
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kPublish));
    WaitForTheStore();
    EXPECT_TRUE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Night.wkf"))));
    EXPECT_TRUE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/bob~Night.wkf"))));

    {
        MessageBoxRecorder boxes;
        Select(QStringLiteral("bob"));
        EXPECT_FALSE(files->DeleteSelected());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("another user")));
        EXPECT_TRUE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/bob~Night.wkf"))));
    }
    {
        // The user's own rows go at once, as the Delete key or menu item asks: no question first.
        MessageBoxRecorder boxes;
        boxes.answers = {QMessageBox::No};
        Select(QStringLiteral("alice"));
        EXPECT_TRUE(files->DeleteSelected());
        WaitForTheStore();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_FALSE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Day.wkf"))));
        EXPECT_FALSE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Night.wkf"))));
    }
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("bob|Night.wkf")});
}

TEST_F(ExplorerTest, NoSaveFolderRefusesPublishingWithoutPermission)
{
    OpenPublicFolder(QStringLiteral("Closed"));
    EXPECT_EQ(doc->FolderFlags(), int(kFolderNoSave));
    EXPECT_FALSE(files->IsCommandEnabled(CExplorerFileView::kPublish));
    ControlPanelPermissions().PermitSave = 1;
    EXPECT_TRUE(files->IsCommandEnabled(CExplorerFileView::kPublish));
    ControlPanelPermissions().PermitSave = 0;
}

TEST_F(ExplorerTest, SubscribingFetchesAndReadsThePublishedWorkspace)
{
    ClearModifiedFlags();   // no close question in the way
    EXPECT_TRUE(OpenWorkspaceFile(QStringLiteral("KESTRUN:/PubSub/Charts/bob~Night.wkf")));
    EXPECT_EQ(CurrentWorkspacePath(), QStringLiteral("KESTRUN:/PubSub/Charts/bob~Night.wkf"));
    MessageBoxRecorder boxes;
    EXPECT_FALSE(OpenWorkspaceFile(QStringLiteral("KESTRUN:/PubSub/Charts/bob~Gone.wkf")));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("bob~Gone.wkf")));
    // A published file that is no workspace is refused with a word, and never becomes current.
    s_peer->Put(QStringLiteral("PubSub/Charts/bob~notes.txt"), "my notes\n");
    SetCurrentWorkspacePath({});
    ClearModifiedFlags();   // no close question in the way
    EXPECT_FALSE(OpenWorkspaceFile(QStringLiteral("KESTRUN:/PubSub/Charts/bob~notes.txt")));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].text.contains(QStringLiteral("not a workspace"))) << boxes.boxes[1].text.toStdString();
    EXPECT_TRUE(CurrentWorkspacePath().isEmpty());
    QFile::remove(s_peer->Path(QStringLiteral("PubSub/Charts/bob~notes.txt")));
    // Saving one's own published workspace writes it back; another owner's is refused.
    SetCurrentWorkspacePath({});
    EXPECT_TRUE(WriteWorkspace(QStringLiteral("KESTRUN:/PubSub/Charts/alice~Mine.wkf"), false));
    EXPECT_TRUE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Mine.wkf"))));
    EXPECT_FALSE(WriteWorkspace(QStringLiteral("KESTRUN:/PubSub/Charts/bob~Night.wkf"), false));
    QFile::remove(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Mine.wkf")));
}

// A published workspace opened from the explorer is fetched before anything of the open windows
// changes: a Cancel in "Retrieving File..." or a fetch that fails leaves every window open and the
// workspace as it was; only a workspace that has come replaces them.
TEST_F(ExplorerTest, APublishedWorkspaceReplacesTheOpenWindowsOnlyOnceItHasCome)
{
    // Far more than the held-back account fetches before the user has cancelled.
    s_peer->Put(QStringLiteral("PubSub/Charts/bob~Big.wkf"),
                "[Workspace]\nFileVersion=1.00\n" + QByteArray(4 << 20, ';'));
    // The user's windows: this explorer and a second one.
    CBaseDoc* second = manager.Template(DocKind::Explorer)->OpenDocumentFile({});
    ASSERT_TRUE(second);
    const QString mine = s_home.filePath(QStringLiteral("mine.wkf"));
    SetCurrentWorkspacePath(mine);
    ClearModifiedFlags();   // no close question in the way
    const auto openWindows = [this] { return manager.Template(DocKind::Explorer)->Documents().size(); };
    ASSERT_EQ(openWindows(), 2);

    s_peer->PointBrandHere(QStringLiteral("slowreader"), QStringLiteral("slow"));
    ASSERT_NO_FATAL_FAILURE(OpenPublicFolder(QStringLiteral("Charts")));
    files->clearSelection();
    bool listed = false;
    for (int i = 0; i < files->topLevelItemCount(); ++i)
        if (files->topLevelItem(i)->text(1) == QStringLiteral("Big.wkf")) {
            files->setCurrentItem(files->topLevelItem(i), 0, QItemSelectionModel::NoUpdate);
            files->topLevelItem(i)->setSelected(true);
            listed = true;
        }
    ASSERT_TRUE(listed) << Rows().join(' ').toStdString();
    ASSERT_TRUE(files->IsCommandEnabled(CExplorerFileView::kSubscribe));

    // The user presses Escape in the progress window the fetch shows.
    bool cancelled = false;
    QTimer escape;
    escape.setInterval(20);
    QObject::connect(&escape, &QTimer::timeout, [&cancelled] {
        auto* progress = qobject_cast<CRetrievingFileDlg*>(QApplication::activeModalWidget());
        if (!progress || cancelled)
            return;
        cancelled = true;
        QKeyEvent escapeKey(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(progress, &escapeKey);
    });
    escape.start();
    MessageBoxRecorder boxes;
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kSubscribe));   // "&Subscribe" of its menu
    ASSERT_TRUE(tq::test::waitFor([&] { return cancelled && RunningStoreTasks() == 0; }));
    escape.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openWindows(), 2);
    EXPECT_TRUE(manager.Template(DocKind::Explorer)->Documents().contains(second));
    EXPECT_EQ(CurrentWorkspacePath(), mine);
    EXPECT_TRUE(boxes.boxes.empty());   // a Cancel the user chose is not told back

    // A fetch that fails is told, and changes nothing either.
    s_peer->PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
    EXPECT_FALSE(OpenWorkspaceFile(QStringLiteral("KESTRUN:/PubSub/Charts/bob~Gone.wkf")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(openWindows(), 2);
    EXPECT_EQ(CurrentWorkspacePath(), mine);

    // One that comes replaces them.
    EXPECT_TRUE(OpenWorkspaceFile(QStringLiteral("KESTRUN:/PubSub/Charts/bob~Night.wkf")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openWindows(), 0);
    EXPECT_EQ(CurrentWorkspacePath(), QStringLiteral("KESTRUN:/PubSub/Charts/bob~Night.wkf"));
    QFile::remove(s_peer->Path(QStringLiteral("PubSub/Charts/bob~Big.wkf")));
}

// A table of contents published in the store and subscribed to from the explorer is fetched and
// shown in the table-of-contents window; the explorer and the current workspace stay, and the
// window keeps its items once the fetched copy is gone.
TEST_F(ExplorerTest, APublishedTableOfContentsSubscribedToIsShownInTheTableWindow)
{
    s_peer->Put(QStringLiteral("PubSub/Charts/bob~Index.TOC"),
                "[IndexTOC]\nVersion=1.0\nItem=Night.wkf,night\nItem=Day.wkf,day\n");
    const QString mine = s_home.filePath(QStringLiteral("mine.wkf"));
    SetCurrentWorkspacePath(mine);
    ClearModifiedFlags();
    auto& fetch = GetWorkspaceHooks().fetchPublished;
    const auto storeFetch = fetch;
    // Whatever the outcome, the store's own fetch comes back and the table leaves the store.
    const struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        fetch = storeFetch;
        QFile::remove(s_peer->Path(QStringLiteral("PubSub/Charts/bob~Index.TOC")));
    }};
    QStringList copies;
    fetch = [&](const QString& folder, const QString& name, const QString& local) {
        copies << local;
        return storeFetch(folder, name, local);
    };
    ASSERT_NO_FATAL_FAILURE(OpenPublicFolder(QStringLiteral("Charts")));
    files->clearSelection();
    bool listed = false;
    for (int i = 0; i < files->topLevelItemCount(); ++i)
        if (files->topLevelItem(i)->text(1) == QStringLiteral("Index.TOC")) {
            files->setCurrentItem(files->topLevelItem(i), 0, QItemSelectionModel::NoUpdate);
            files->topLevelItem(i)->setSelected(true);
            listed = true;
        }
    ASSERT_TRUE(listed) << Rows().join(' ').toStdString();
    MessageBoxRecorder boxes;
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kSubscribe));
    const auto shownWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* toc = qobject_cast<CIndexTocDlg*>(w); toc && toc->isVisible())
                return toc;
        return static_cast<CIndexTocDlg*>(nullptr);
    };
    ASSERT_TRUE(tq::test::waitFor([&] { return shownWindow() != nullptr || !boxes.boxes.empty(); }))
        << "nothing shown";
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    CIndexTocDlg* window = shownWindow();
    ASSERT_NE(window, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_FALSE(QFile::exists(copies[0]));
    ASSERT_EQ(window->List()->topLevelItemCount(), 2);
    EXPECT_EQ(window->List()->topLevelItem(0)->text(0), QStringLiteral("Night.wkf"));
    EXPECT_EQ(window->List()->topLevelItem(1)->text(1), QStringLiteral("day"));
    EXPECT_EQ(manager.Template(DocKind::Explorer)->Documents().size(), 1);
    EXPECT_EQ(CurrentWorkspacePath(), mine);

    window->hide();
}

TEST_F(ExplorerTest, DragCarriesPublishSubscribePaths)
{
    OpenPublicFolder(QStringLiteral("Charts"));
    Select(QStringLiteral("bob"));
    std::unique_ptr<QMimeData> data(files->model()->mimeData(files->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(data);
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("application/x-tolvanequote-sqexplorer"))),
              QStringLiteral("Kestrun:/PubSub/Charts/bob~Night.wkf"));
}

// A file dragged in from the desktop is offered a copy only where dropping it publishes it: a
// store folder. Local Workspaces and web-link folders refuse the drag, and a drop there does
// nothing.
TEST_F(ExplorerTest, FilesDraggedInAreTakenOnlyWhereTheyArePublished)
{
    QTemporaryDir dir;
    ASSERT_TRUE(tq::test::writeFileBytes(dir.filePath("Dropped.wkf"), "[Workspace]\nFileVersion=1.00\n"));
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    const struct {
        const char* name;
        int root;          // 0: the store folder "Sharewell/Charts"
        bool takes;
    } cases[] = {
        {"Local Workspaces", CExplorerDirView::kRootLocal, false},
        {"Web Links", CExplorerDirView::kRootWebLinks, false},
        {"Sharewell/Charts", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root)
            tree->setCurrentItem(tree->RootItem(CExplorerDirView::Root(c.root)));
        else
            OpenPublicFolder(QStringLiteral("Charts"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir.filePath("Dropped.wkf"))});
        const QPoint at = files->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(files->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.takes);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(files->viewport(), &move);
        EXPECT_EQ(move.isAccepted(), c.takes);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(files->viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.takes);
        WaitForTheStore();
        EXPECT_EQ(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Dropped.wkf"))), c.takes);
    }
    QFile::remove(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Dropped.wkf")));
}

TEST_F(ExplorerTest, BlockRoundTripAndPublishModeLeavesItOut)
{
    doc->SetCurrentFolder(CExplorerDoc::kKindStore, QStringLiteral("/PubSub/Charts"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    doc->Serialize(buffer, true);
    const QByteArray text = buffer.data();
    EXPECT_TRUE(text.startsWith("[DasKestrun]\nFileVersion=1.00\n"));
    EXPECT_TRUE(text.contains("CWD=/PubSub/Charts\nExpType=1\n"));
    EXPECT_TRUE(text.endsWith("[/DasKestrun]\n"));
    CExplorerDoc other;
    buffer.seek(0);
    other.Serialize(buffer, false);
    EXPECT_EQ(other.GetRestoreFolder(), QStringLiteral("/PubSub/Charts"));
    EXPECT_EQ(other.RestoreKind(), 1);
    doc->SetPublishMode(true);
    QBuffer empty;
    empty.open(QIODevice::ReadWrite);
    doc->Serialize(empty, true);
    EXPECT_TRUE(empty.data().isEmpty());
    doc->SetPublishMode(false);
}

TEST_F(ExplorerTest, TableOfContentsIsPublishedAndReadBackFromTheStore)
{
    CIndexTocDlg dialog(nullptr);
    dialog.AddDroppedFile(QStringLiteral("Night.wkf"));
    dialog.AddDroppedFile(QStringLiteral("Day.wkf"));
    ASSERT_TRUE(dialog.Save(QStringLiteral("Kestrun:/PubSub/Charts"), false));
    EXPECT_TRUE(QFile::exists(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Index.TOC"))));
    CIndexToc toc;
    toc.Load(QStringLiteral("KESTRUN:/PubSub/Charts/alice~Night.wkf"));
    ASSERT_EQ(toc.Items().size(), 2u);
    EXPECT_EQ(toc.GetNext(QStringLiteral("Night.wkf")), QStringLiteral("Day.wkf"));
    QFile::remove(s_peer->Path(QStringLiteral("PubSub/Charts/alice~Index.TOC")));
}

TEST_F(ExplorerTest, ClosingTheExplorerWhileTheStoreIsSlowCancelsAndTouchesNothing)
{
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    // A server that takes the connection and never answers keeps the listing waiting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    g_Brand.PubSubServer = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    QPointer<QWidget> frame = doc->Frames().value(0);
    ASSERT_TRUE(frame);
    MessageBoxRecorder boxes;   // nothing may be told to a window that is gone
    g_AppPreferences.ConfirmWindowClosing = 0;
    // Closed as the user closes it, and gone as the event loop would take it away.
    QTimer::singleShot(200, qApp, [frame] {
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QTreeWidgetItem* root = tree->RootItem(CExplorerDirView::kRootPublic);
    tree->setCurrentItem(root->child(0));
    EXPECT_TRUE(tq::test::waitFor([&] { return !frame; }));
    // The cancelled listing ends well before the connection would time out.
    EXPECT_TRUE(tq::test::waitFor([] { return RunningStoreTasks() == 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(boxes.boxes.empty());
    s_peer->PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
}

// The Directory Picker opens at once whatever the store does: its folders are listed while every
// window keeps running, the folder being listed says so, the walk to the folder it opens on goes
// on as the folders arrive, and a store that cannot be reached is told.
TEST_F(ExplorerTest, TheDirectoryPickerListsTheStoreWhileEveryWindowKeepsRunning)
{
    MessageBoxRecorder boxes;
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(10);
    const auto root = [](CDirectoryPickerDlg& picker, const QString& name) -> QTreeWidgetItem* {
        for (int i = 0; i < picker.Tree()->topLevelItemCount(); ++i)
            if (picker.Tree()->topLevelItem(i)->text(0) == name)
                return picker.Tree()->topLevelItem(i);
        return nullptr;
    };
    const auto children = [](QTreeWidgetItem* item) {
        QStringList names;
        for (int i = 0; item && i < item->childCount(); ++i)
            names << item->child(i)->text(0);
        return names;
    };
    const QStringList listing{QStringLiteral("Listing folders...")};
    {
        SCOPED_TRACE("a store that takes the connection and never answers");
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        g_Brand.PubSubServer = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        {
            CDirectoryPickerDlg picker(nullptr, QStringLiteral("Kestrun:/PubSub/Charts"));
            // Open without having waited for the store.
            QTreeWidgetItem* pubsub = root(picker, QStringLiteral("PubSub"));
            ASSERT_TRUE(pubsub);
            EXPECT_EQ(children(pubsub), listing);
            picker.show();
            const int before = ticks;
            EXPECT_TRUE(tq::test::waitFor([&] { return ticks >= before + 3; }));
            EXPECT_EQ(children(pubsub), listing);
            EXPECT_TRUE(boxes.boxes.empty());
        }
        // Closing the picker cancels the listing.
        EXPECT_TRUE(tq::test::waitFor([] { return RunningStoreTasks() == 0; }));
        EXPECT_TRUE(boxes.boxes.empty());
    }
    {
        SCOPED_TRACE("the store answering");
        s_peer->PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
        CDirectoryPickerDlg picker(nullptr, QStringLiteral("Kestrun:/PubSub/Charts"));
        picker.show();
        ASSERT_TRUE(tq::test::waitFor([&] { return picker.ChosenPath() == QLatin1String("/PubSub/Charts"); }))
            << picker.ChosenPath().toStdString();
        EXPECT_TRUE(children(root(picker, QStringLiteral("PubSub"))).contains(QStringLiteral("Closed")));
        EXPECT_TRUE(tq::test::waitFor([] { return RunningStoreTasks() == 0; }));
        picker.accept();
        EXPECT_EQ(picker.ChosenPath(), QStringLiteral("Kestrun:/PubSub/Charts"));
        EXPECT_TRUE(boxes.boxes.empty());
    }
    {
        SCOPED_TRACE("a store that is down");
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        g_Brand.PubSubServer = QStringLiteral("127.0.0.1:%1").arg(port);
        CDirectoryPickerDlg picker(nullptr, QStringLiteral("Kestrun:/PubSub/Charts"));
        picker.show();
        ASSERT_TRUE(tq::test::waitFor([&] { return !boxes.boxes.empty(); }));
        EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("cannot be reached"))) << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(children(root(picker, QStringLiteral("PubSub"))).isEmpty());
        EXPECT_EQ(picker.ChosenPath(), QStringLiteral("/PubSub"));
    }
    EXPECT_GT(ticks, 0);
    s_peer->PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
}

// The explorer's place is kept for the next one opened, whether the user closes it with its
// close box or leaves the program with it open.
TEST_F(ExplorerTest, TheWindowsPlaceIsKeptOnEveryClose)
{
    g_AppPreferences.ConfirmWindowClosing = 0;
    area.resize(1000, 800);
    area.show();
    const auto placeKept = [this](const std::function<void(QWidget*)>& close, const QRect& where) {
        CExplorerDoc* opened = doc ? doc : qobject_cast<CExplorerDoc*>(manager.Template(DocKind::Explorer)->OpenDocumentFile({}));
        doc = nullptr;
        ASSERT_TRUE(opened);
        QPointer<QWidget> frame = opened->Frames().value(0);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(tq::test::waitFor([&] { return frame->isVisible(); }));
        frame->setGeometry(where);
        ASSERT_TRUE(tq::test::waitFor([&] { return frame->geometry() == where; }));
        const WinRect expected = StoredWindowRect(frame);
        WriteProfileRect(QStringLiteral("DasKestrun"), QStringLiteral("WndRect"), WinRect{1, 2, 3, 4});
        close(frame);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(frame);
        EXPECT_EQ(GetProfileRect(QStringLiteral("DasKestrun"), QStringLiteral("WndRect")), expected);
    };
    {
        SCOPED_TRACE("close box");
        placeKept([](QWidget* frame) { frame->close(); }, QRect(30, 40, 500, 360));
    }
    {
        SCOPED_TRACE("exit");
        placeKept([](QWidget*) { EndAllWindows(); }, QRect(60, 20, 520, 380));
    }
}

// Drives the next modal web-link dialog: fills what is given and presses OK.
template <typename Dialog>
void AnswerNextDialog(const QString& name, const QString& address = {})
{
    QTimer::singleShot(0, [name, address] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->NameEdit()->setText(name);
        if constexpr (std::is_same_v<Dialog, CWebLinkUrlDlg>)
            dialog->AddressEdit()->setText(address);
        dialog->accept();
    });
}

TEST_F(ExplorerTest, WebLinksAreMadeEditedOpenedAndDeletedFromTheExplorer)
{
    CWebLinkList& library = CWebLinkList::Instance();
    library.Clear();
    QFile::remove(CWebLinkList::DefaultPath());
    CAppCommands commands;
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    QTreeWidgetItem* root = tree->RootItem(CExplorerDirView::kRootWebLinks);
    tree->setCurrentItem(root);
    ASSERT_EQ(doc->ExplorerKind(), CExplorerDoc::kKindWebLinks);
    EXPECT_FALSE(tree->IsCommandEnabled(CExplorerDirView::kDeleteWebLinkFolder));   // not the root

    // A folder under the root, then a link in it.
    AnswerNextDialog<CWebLinkFolderDlg>(QStringLiteral("News"));
    ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kAddWebLinkFolder));
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(tree->currentItem(), root->child(0));
    EXPECT_EQ(doc->CurrentFolder(), QStringLiteral("/News"));
    AnswerNextDialog<CWebLinkUrlDlg>(QStringLiteral("Wire"), QStringLiteral("http://wire.example/"));
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kNewWebLink));
    ASSERT_EQ(files->topLevelItemCount(), 1);
    EXPECT_EQ(files->topLevelItem(0)->text(0), QStringLiteral("Wire"));
    EXPECT_EQ(files->topLevelItem(0)->text(1), QStringLiteral("http://wire.example/"));

    // Written to the library file: a new start reads it back.
    {
        CWebLinkList saved;
        saved.Load();
        ASSERT_EQ(saved.folders.size(), 1u);
        ASSERT_EQ(saved.folders[0]->links.size(), 1u);
        EXPECT_EQ(saved.folders[0]->links[0]->address, QStringLiteral("http://wire.example/"));
    }

    files->topLevelItem(0)->setSelected(true);
    files->setCurrentItem(files->topLevelItem(0));
    AnswerNextDialog<CWebLinkUrlDlg>(QStringLiteral("Wire Service"), QStringLiteral("https://wire.example/x"));
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kEditWebLink));
    EXPECT_EQ(files->topLevelItem(0)->text(0), QStringLiteral("Wire Service"));

    files->topLevelItem(0)->setSelected(true);
    files->setCurrentItem(files->topLevelItem(0));
    files->OpenSelected();
    EXPECT_EQ(CAppCommands::PendingWebAddress(), QStringLiteral("https://wire.example/x"));
    EXPECT_EQ(CAppCommands::PendingWebMode(), 2);

    files->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kDelete));
    EXPECT_EQ(files->topLevelItemCount(), 0);

    // The folder renamed, then deleted with its content.
    AnswerNextDialog<CWebLinkFolderDlg>(QStringLiteral("Wires"));
    ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kEditWebLinkFolder));
    EXPECT_EQ(doc->CurrentFolder(), QStringLiteral("/Wires"));
    ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kDeleteWebLinkFolder));
    EXPECT_EQ(tree->RootItem(CExplorerDirView::kRootWebLinks)->childCount(), 0);
    CWebLinkList saved;
    saved.Load();
    EXPECT_TRUE(saved.folders.empty());
    library.Clear();
}

// The list keeps the order saved in "SharewellExplorer" for web links and local workspaces
// alike: rows compare their texts byte-wise with case, in the saved column and direction ("No" in
// any case is descending). A column click re-sorts local workspaces and is ignored for web links.
// A saved column the listing does not have leaves the rows in the order they were listed.
TEST_F(ExplorerTest, RowsAreSortedByTheSavedColumnAndDirection)
{
    QTemporaryDir local;
    for (const char* name : {"beta.wkf", "Zed.wkf", "alpha.wkf"}) {
        QFile f(local.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct UserDirScope {
        QString was = g_AppPreferences.UserDir;
        ~UserDirScope() { g_AppPreferences.UserDir = was; }
    } userDir;
    g_AppPreferences.UserDir = local.path();
    CWebLinkList& library = CWebLinkList::Instance();
    library.Clear();
    QFile::remove(CWebLinkList::DefaultPath());
    // Added in this order; their addresses sort the other way round.
    for (auto [title, address] : {std::pair{"Alpha", "http://z.example/"}, {"Mid", "http://m.example/"},
                                  {"Zeta", "http://a.example/"}}) {
        auto link = std::make_unique<CWebLinkEntry>();
        link->title = QString::fromLatin1(title);
        link->address = QString::fromLatin1(address);
        library.links.push_back(std::move(link));
    }
    const struct {
        CExplorerDirView::Root root;
        int sortCol;
        const char* ascending;
        int clicked;   // -1: no click
        QStringList rows;
    } cases[] = {
        {CExplorerDirView::kRootWebLinks, 1, "Yes", -1, {"Zeta", "Mid", "Alpha"}},
        {CExplorerDirView::kRootWebLinks, 0, "yes", -1, {"Alpha", "Mid", "Zeta"}},
        {CExplorerDirView::kRootWebLinks, 0, "nO", -1, {"Zeta", "Mid", "Alpha"}},
        {CExplorerDirView::kRootWebLinks, 1, "Yes", 0, {"Zeta", "Mid", "Alpha"}},
        {CExplorerDirView::kRootLocal, 0, "Yes", -1, {"Zed.wkf", "alpha.wkf", "beta.wkf"}},
        {CExplorerDirView::kRootLocal, 0, "NO", -1, {"beta.wkf", "alpha.wkf", "Zed.wkf"}},
        {CExplorerDirView::kRootLocal, 0, "Yes", 0, {"beta.wkf", "alpha.wkf", "Zed.wkf"}},
        // A column the listing lacks compares equal: the rows keep the folder's order.
        {CExplorerDirView::kRootLocal, 1, "Yes", -1, {"alpha.wkf", "beta.wkf", "Zed.wkf"}},
        {CExplorerDirView::kRootLocal, 1, "No", -1, {"alpha.wkf", "beta.wkf", "Zed.wkf"}},
        {CExplorerDirView::kRootWebLinks, 2, "Yes", -1, {"Alpha", "Mid", "Zeta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.root << " " << c.sortCol << " " << c.ascending << " " << c.clicked);
        WriteProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SortCol"), c.sortCol);
        WriteProfileString(QStringLiteral("SharewellExplorer"), QStringLiteral("SortAscending"),
                           QString::fromLatin1(c.ascending));
        auto* listed = qobject_cast<CExplorerDoc*>(manager.Template(DocKind::Explorer)->OpenDocumentFile({}));
        ASSERT_TRUE(listed);
        auto* frame = qobject_cast<CExplorerFrame*>(listed->Frames().value(0));
        ASSERT_TRUE(frame && frame->Splitter());
        CExplorerDirView* dirs = frame->Splitter()->DirView();
        CExplorerFileView* list = frame->Splitter()->FileView();
        ASSERT_TRUE(tq::test::waitFor([dirs] { return dirs->IsReady(); }));
        dirs->setCurrentItem(dirs->RootItem(c.root));
        if (c.clicked >= 0)
            list->header()->sectionClicked(c.clicked);
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0);
        EXPECT_EQ(rows.join(QLatin1Char(',')).toStdString(), c.rows.join(QLatin1Char(',')).toStdString());
        listed->OnCloseDocument();
    }
    WriteProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SortCol"), 1);
    WriteProfileString(QStringLiteral("SharewellExplorer"), QStringLiteral("SortAscending"), QStringLiteral("Yes"));
    library.Clear();
}

// Each listing has exactly its own columns, whichever listing the pane showed before: a refill
// takes the old columns away with the rows.
TEST_F(ExplorerTest, EachListingShowsOnlyItsOwnColumnsWhateverCameBefore)
{
    QTemporaryDir local;
    struct UserDirScope {
        QString was = g_AppPreferences.UserDir;
        ~UserDirScope() { g_AppPreferences.UserDir = was; }
    } userDir;
    g_AppPreferences.UserDir = local.path();
    const QString store = QStringLiteral("Charts");   // a folder of the store, under "Sharewell"
    const struct {
        QString root;
        QStringList columns;
    } listings[] = {
        {store, {"Author", "Workspace", "Date"}},
        {QStringLiteral("links"), {"Name", "URL"}},
        {QStringLiteral("local"), {"Name"}},
    };
    auto show = [&](const QString& root) {
        if (root == store)
            OpenPublicFolder(store);
        else
            tree->setCurrentItem(tree->RootItem(root == QLatin1String("links") ? CExplorerDirView::kRootWebLinks
                                                                               : CExplorerDirView::kRootLocal));
        WaitForTheStore();
    };
    auto headings = [&] {
        QStringList shown;
        for (int c = 0; c < files->columnCount(); ++c)
            shown << files->headerItem()->text(c);
        return shown.join(QLatin1Char(',')).toStdString();
    };
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    for (const auto& before : listings)
        for (const auto& after : listings) {
            SCOPED_TRACE((before.root + QStringLiteral(" then ") + after.root).toStdString());
            show(before.root);
            ASSERT_EQ(headings(), before.columns.join(QLatin1Char(',')).toStdString());
            show(after.root);
            EXPECT_EQ(headings(), after.columns.join(QLatin1Char(',')).toStdString());
        }
}

namespace {

// Runs `meanwhile` once the next modal web-link dialog is open, then fills it and presses OK:
// what another window does while the user types a name.
template <typename Dialog>
void AnswerNextDialogAfter(std::function<void()> meanwhile, const QString& name, const QString& address = {})
{
    QTimer::singleShot(0, [meanwhile = std::move(meanwhile), name, address] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        meanwhile();
        dialog->NameEdit()->setText(name);
        if constexpr (std::is_same_v<Dialog, CWebLinkUrlDlg>)
            dialog->AddressEdit()->setText(address);
        dialog->accept();
    });
}

QStringList LinkTitles(const CWebLinkFolder* folder)
{
    QStringList titles;
    if (folder)
        for (const auto& link : folder->links)
            titles << link->title;
    return titles;
}

void SelectWebLinkFolder(CExplorerDirView* tree, const QString& name)
{
    QTreeWidgetItem* root = tree->RootItem(CExplorerDirView::kRootWebLinks);
    tree->setCurrentItem(root);
    root->setExpanded(true);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            tree->setCurrentItem(root->child(i));
}

void SelectRow(CExplorerFileView* files, const QString& title)
{
    files->clearSelection();
    for (int i = 0; i < files->topLevelItemCount(); ++i)
        if (files->topLevelItem(i)->text(0) == title) {
            files->setCurrentItem(files->topLevelItem(i));
            files->topLevelItem(i)->setSelected(true);
        }
}

} // namespace

TEST_F(ExplorerTest, TwoExplorersChangeTheLibraryInAnyOrderWithoutHarm)
{
    CWebLinkList& library = CWebLinkList::Instance();
    library.Clear();
    QFile::remove(CWebLinkList::DefaultPath());
    auto* doc2 = qobject_cast<CExplorerDoc*>(manager.Template(DocKind::Explorer)->OpenDocumentFile({}));
    ASSERT_TRUE(doc2);
    auto* frame2 = qobject_cast<CExplorerFrame*>(doc2->Frames().value(0));
    ASSERT_TRUE(frame2);
    CExplorerDirView* tree2 = frame2->Splitter()->DirView();
    CExplorerFileView* files2 = frame2->Splitter()->FileView();
    ASSERT_TRUE(tq::test::waitFor([&] { return tree->IsReady() && tree2->IsReady(); }));

    auto makeFolderWithLinks = [&] {
        SelectWebLinkFolder(tree, QString());
        AnswerNextDialog<CWebLinkFolderDlg>(QStringLiteral("A"));
        ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kAddWebLinkFolder));
        for (const char* title : {"L1", "L2", "L3"}) {
            AnswerNextDialog<CWebLinkUrlDlg>(QString::fromLatin1(title), QStringLiteral("https://x.example/") + title);
            ASSERT_TRUE(files->OnCommand(CExplorerFileView::kNewWebLink));
        }
        SelectWebLinkFolder(tree2, QStringLiteral("A"));
        // The other explorer lists what this one added, without being told by hand.
        ASSERT_EQ(files2->topLevelItemCount(), 3);
    };

    // Deleted in one explorer while the other renames it: the rename finds nothing to rename.
    makeFolderWithLinks();
    AnswerNextDialogAfter<CWebLinkFolderDlg>([&] {
        SelectWebLinkFolder(tree, QStringLiteral("A"));
        ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kDeleteWebLinkFolder));
    }, QStringLiteral("Renamed"));
    EXPECT_FALSE(tree2->OnCommand(CExplorerDirView::kEditWebLinkFolder));
    EXPECT_TRUE(library.folders.empty());
    EXPECT_EQ(tree2->RootItem(CExplorerDirView::kRootWebLinks)->childCount(), 0);
    EXPECT_EQ(doc2->CurrentFolder(), QString());   // it shows the folder above the one that went

    // Deleted in one while the other adds a folder inside it.
    makeFolderWithLinks();
    AnswerNextDialogAfter<CWebLinkFolderDlg>([&] {
        SelectWebLinkFolder(tree, QStringLiteral("A"));
        ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kDeleteWebLinkFolder));
    }, QStringLiteral("Inner"));
    EXPECT_FALSE(tree2->OnCommand(CExplorerDirView::kAddWebLinkFolder));
    EXPECT_TRUE(library.folders.empty());

    // Deleted in one, then edited from the other's tree as it now stands: nothing to edit.
    makeFolderWithLinks();
    SelectWebLinkFolder(tree, QStringLiteral("A"));
    ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kDeleteWebLinkFolder));
    EXPECT_FALSE(tree2->IsCommandEnabled(CExplorerDirView::kEditWebLinkFolder));
    EXPECT_FALSE(tree2->OnCommand(CExplorerDirView::kEditWebLinkFolder));

    // A link removed in one explorer: the other removes the link the user chose, not the one
    // that now sits at the row's old place.
    makeFolderWithLinks();
    SelectWebLinkFolder(tree, QStringLiteral("A"));
    SelectRow(files, QStringLiteral("L1"));
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kDelete));
    SelectRow(files2, QStringLiteral("L2"));
    ASSERT_TRUE(files2->OnCommand(CExplorerFileView::kDelete));
    EXPECT_EQ(LinkTitles(library.FindFolder({QStringLiteral("A")})), QStringList{QStringLiteral("L3")});

    // A link edited in one while the other deletes the one before it.
    SelectRow(files, QStringLiteral("L3"));
    AnswerNextDialogAfter<CWebLinkUrlDlg>([&] {
        AnswerNextDialog<CWebLinkUrlDlg>(QStringLiteral("L0"), QStringLiteral("https://x.example/L0"));
        ASSERT_TRUE(files2->OnCommand(CExplorerFileView::kNewWebLink));
        SelectRow(files2, QStringLiteral("L0"));
        ASSERT_TRUE(files2->OnCommand(CExplorerFileView::kDelete));
    }, QStringLiteral("L3 edited"), QStringLiteral("https://x.example/L3e"));
    ASSERT_TRUE(files->OnCommand(CExplorerFileView::kEditWebLink));
    EXPECT_EQ(LinkTitles(library.FindFolder({QStringLiteral("A")})), QStringList{QStringLiteral("L3 edited")});
    EXPECT_EQ(files2->topLevelItemCount(), 1);
    EXPECT_EQ(files2->topLevelItem(0)->text(0), QStringLiteral("L3 edited"));

    // What both did is on disk.
    CWebLinkList saved;
    saved.Load();
    EXPECT_EQ(LinkTitles(saved.FindFolder({QStringLiteral("A")})), QStringList{QStringLiteral("L3 edited")});
    library.Clear();
}

TEST_F(ExplorerTest, SiblingWebLinkFoldersOfOneNameAreEachTheirOwnFolder)
{
    // A library may hold two folders of one name side by side (stored files do, and Add Folder
    // accepts a name already used): every command acts on the one the user picked.
    CWebLinkList& library = CWebLinkList::Instance();
    library.Clear();
    QFile::remove(CWebLinkList::DefaultPath());
    for (const char* link : {"First", "Second"}) {
        auto folder = std::make_unique<CWebLinkFolder>();
        folder->name = QStringLiteral("Dup");
        auto entry = std::make_unique<CWebLinkEntry>();
        entry->title = QString::fromLatin1(link);
        entry->address = QStringLiteral("https://x.example/") + link;
        folder->links.push_back(std::move(entry));
        library.folders.push_back(std::move(folder));
    }
    emit WebLinkListSignals().changed();
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    const CWebLinkFolder* first = library.folders[0].get();
    const CWebLinkFolder* second = library.folders[1].get();
    auto pick = [&](const CWebLinkFolder* folder) {
        QTreeWidgetItem* root = tree->RootItem(CExplorerDirView::kRootWebLinks);
        root->setExpanded(true);
        for (int i = 0; i < root->childCount(); ++i)
            if (CWebLinkFolder::FolderOfItem(root->child(i)) == folder)
                tree->setCurrentItem(root->child(i));
        ASSERT_EQ(tree->SelectedWebLinkFolder(), folder);
    };

    pick(second);
    ASSERT_EQ(files->topLevelItemCount(), 1);
    EXPECT_EQ(files->topLevelItem(0)->text(0), QStringLiteral("Second"));
    pick(first);
    ASSERT_EQ(files->topLevelItemCount(), 1);
    EXPECT_EQ(files->topLevelItem(0)->text(0), QStringLiteral("First"));

    // Edit renames the one picked, and it stays shown.
    pick(second);
    AnswerNextDialog<CWebLinkFolderDlg>(QStringLiteral("Renamed"));
    ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kEditWebLinkFolder));
    EXPECT_EQ(first->name, QStringLiteral("Dup"));
    EXPECT_EQ(second->name, QStringLiteral("Renamed"));
    EXPECT_EQ(tree->SelectedWebLinkFolder(), second);

    // A third of that name added beside them, then Delete on the first: the others stay with
    // their links.
    SelectWebLinkFolder(tree, QString());
    AnswerNextDialog<CWebLinkFolderDlg>(QStringLiteral("Dup"));
    ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kAddWebLinkFolder));
    ASSERT_EQ(library.folders.size(), 3u);
    const CWebLinkFolder* third = library.folders[2].get();
    EXPECT_EQ(tree->SelectedWebLinkFolder(), third);
    EXPECT_EQ(files->topLevelItemCount(), 0);
    pick(first);
    ASSERT_TRUE(tree->OnCommand(CExplorerDirView::kDeleteWebLinkFolder));
    ASSERT_EQ(library.folders.size(), 2u);
    EXPECT_EQ(library.folders[0].get(), second);
    EXPECT_EQ(LinkTitles(second), QStringList{QStringLiteral("Second")});
    EXPECT_EQ(library.folders[1].get(), third);
    library.Clear();
}

// A workspace saved with the explorer on the local workspaces folder, opened again through the
// real open: the explorer comes back on that folder with its files listed, as when the user picks
// the folder.
TEST_F(ExplorerTest, AnOpenedWorkspaceListsTheFilesOfTheFolderItWasSavedOn)
{
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    struct UserDirScope {
        QString was = g_AppPreferences.UserDir;
        ~UserDirScope() { g_AppPreferences.UserDir = was; }
    } userDirScope;
    g_AppPreferences.UserDir = local.path();
    for (const char* name : {"Day.wkf", "Night.wkf"}) {
        QFile f(local.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Workspace]\nFileVersion=1.00\n");
    }
    const QStringList both{QStringLiteral("Day.wkf"), QStringLiteral("Night.wkf")};
    const auto listed = [](CExplorerFileView* view) {
        QStringList rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            rows << view->topLevelItem(i)->text(0);
        rows.sort();
        return rows;
    };
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    tree->setCurrentItem(tree->RootItem(CExplorerDirView::kRootLocal));
    ASSERT_EQ(listed(files), both) << "the user's pick lists the folder";

    QTemporaryDir saved;
    const QString workspace = saved.filePath(QStringLiteral("Explorer.wkf"));
    ASSERT_TRUE(WriteWorkspace(workspace, false));
    ClearModifiedFlags();
    ASSERT_TRUE(OpenWorkspaceFile(workspace));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    CExplorerDoc* reopened = FindExplorerDoc();
    ASSERT_TRUE(reopened);
    auto* frame = qobject_cast<CExplorerFrame*>(reopened->Frames().value(0));
    ASSERT_TRUE(frame && frame->Splitter());
    EXPECT_EQ(reopened->ExplorerKind(), CExplorerDoc::kKindLocal);
    EXPECT_EQ(frame->Splitter()->DirView()->currentItem(),
              frame->Splitter()->DirView()->RootItem(CExplorerDirView::kRootLocal));
    EXPECT_EQ(listed(frame->Splitter()->FileView()), both);
}

namespace {

// The folder pane keeps the width the user left it at, whatever size the window opens at: the
// explorer shown at its normal size and closed, or shown and maximised and closed, three times
// each, stores the same width each time and shows it each time; the file list takes what the
// window gains.
TEST_F(ExplorerTest, TheFolderPaneKeepsItsWidthOverReopens)
{
    WriteProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SplitterCX"), 180);
    for (const auto& t : manager.Templates())
        t->CloseAllDocuments();
    area.resize(1400, 900);
    area.show();
    for (const bool maximised : {false, true}) {
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(::testing::Message() << (maximised ? "maximised, run " : "normal, run ") << run);
            auto* opened = qobject_cast<CExplorerDoc*>(manager.Template(DocKind::Explorer)->OpenDocumentFile({}));
            ASSERT_TRUE(opened);
            auto* frame = qobject_cast<CExplorerFrame*>(opened->Frames().value(0));
            ASSERT_TRUE(frame && frame->Splitter());
            ASSERT_TRUE(tq::test::waitFor([&] { return frame->isVisible() && frame->Splitter()->isVisible(); }));
            if (maximised)
                frame->showMaximized();   // as the user maximises it, or as it opens beside a maximised window
            const int wide = maximised ? 1000 : 300;
            ASSERT_TRUE(tq::test::waitFor([&] { return frame->Splitter()->width() > wide; }));
            const QList<int> sizes = frame->Splitter()->sizes();
            ASSERT_EQ(sizes.size(), 2);
            EXPECT_EQ(sizes[0], 180) << "the folder pane at " << sizes[0] << " of " << sizes[0] + sizes[1];
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(GetProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SplitterCX"), 0), 180);
        }
    }
}

} // namespace

// Sibling folders stand in alphabetical order whatever the case of their names, however they
// come into the tree: listed from the server when a folder opens, created by the user, or kept in
// the web-links library; the directory picker lists the server's folders in the same order.
TEST_F(ExplorerTest, SiblingFoldersStandInAlphabeticalOrderWhateverTheirCase)
{
    const QStringList stored{QStringLiteral("beta"), QStringLiteral("Marked"), QStringLiteral("alpha"),
                             QStringLiteral("Zeta")};
    struct Cleanup {
        QStringList paths;
        ~Cleanup()
        {
            for (const QString& p : paths)
                QDir(p).removeRecursively();
            CWebLinkList::Instance().Clear();
        }
    } cleanup;
    for (const QString& name : stored) {
        s_peer->MakeFolder(QStringLiteral("PubSub/Charts/") + name);
        cleanup.paths << s_peer->Path(QStringLiteral("PubSub/Charts/") + name);
    }
    auto children = [](QTreeWidgetItem* parent) {
        QStringList names;
        for (int i = 0; i < parent->childCount(); ++i)
            names << parent->child(i)->text(0);
        return names;
    };
    auto findChild = [](QTreeWidgetItem* parent, const QString& name) -> QTreeWidgetItem* {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == name)
                return parent->child(i);
        return nullptr;
    };
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));

    // Listed from the server.
    QTreeWidgetItem* charts = findChild(tree->RootItem(CExplorerDirView::kRootPublic), QStringLiteral("Charts"));
    ASSERT_TRUE(charts);
    tree->setCurrentItem(charts);
    charts->setExpanded(true);
    const QStringList alphabetical{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("Marked"),
                                   QStringLiteral("Zeta")};
    ASSERT_TRUE(tq::test::waitFor([&] { return children(charts) == alphabetical; })) << children(charts).join(',').toStdString();
    WaitForTheStore();

    // Created by the user in the folder shown.
    tree->setCurrentItem(charts);
    ASSERT_EQ(doc->CurrentFolder(), QStringLiteral("/PubSub/Charts"));
    cleanup.paths << s_peer->Path(QStringLiteral("PubSub/Charts/gamma"));
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<CCreateRoomDlg*>(QApplication::activeModalWidget())) {
            dialog->findChild<QLineEdit*>()->setText(QStringLiteral("gamma"));
            dialog->accept();
        }
    });
    ASSERT_TRUE(doc->CreateFolder(tree));
    const QStringList withCreated{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                                  QStringLiteral("Marked"), QStringLiteral("Zeta")};
    ASSERT_TRUE(tq::test::waitFor([&] { return children(charts) == withCreated; })) << children(charts).join(',').toStdString();

    // Kept in the web-links library.
    CWebLinkList& library = CWebLinkList::Instance();
    library.Clear();
    for (const QString& name : stored) {
        auto folder = std::make_unique<CWebLinkFolder>();
        folder->name = name;
        library.folders.push_back(std::move(folder));
    }
    ASSERT_TRUE(SaveWebLinks(tree));
    EXPECT_EQ(children(tree->RootItem(CExplorerDirView::kRootWebLinks)), alphabetical);

    // Listed from the server into the directory picker.
    WaitForTheStore();
    CDirectoryPickerDlg picker(nullptr, {});
    QTreeWidgetItem* pubsub = nullptr;
    for (int i = 0; i < picker.Tree()->topLevelItemCount(); ++i)
        if (picker.Tree()->topLevelItem(i)->text(0) == QLatin1String("PubSub"))
            pubsub = picker.Tree()->topLevelItem(i);
    ASSERT_TRUE(pubsub);
    pubsub->setExpanded(true);
    // Listed in the background: the folders arrive as the server answers.
    ASSERT_TRUE(tq::test::waitFor([&] { return findChild(pubsub, QStringLiteral("Charts")) != nullptr; }))
        << children(pubsub).join(',').toStdString();
    QTreeWidgetItem* pickedCharts = findChild(pubsub, QStringLiteral("Charts"));
    pickedCharts->setExpanded(true);
    EXPECT_TRUE(tq::test::waitFor([&] { return children(pickedCharts) == withCreated; }))
        << children(pickedCharts).join(',').toStdString();

    // Every item of the tree, however it was made, sorts by the one order.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        EXPECT_TRUE(dynamic_cast<CNameSortedTreeItem*>(item)) << item->text(0).toStdString();
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
}

// A workspace saved on a folder two levels under a root opens on that folder: the walk down the
// saved path goes on through folders that are listed from the server only as it opens them.
TEST_F(ExplorerTest, AnOpenedWorkspaceComesBackOnAFolderDeepUnderItsRoot)
{
    struct Cleanup {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup{s_peer->Path(QStringLiteral("PubSub/Charts/Deep"))};
    s_peer->MakeFolder(QStringLiteral("PubSub/Charts/Deep/Deeper"));
    s_peer->Put(QStringLiteral("PubSub/Charts/Deep/Deeper/carol~Dawn.wkf"), "[Workspace]\nFileVersion=1.00\n");
    auto child = [](QTreeWidgetItem* parent, const QString& name) -> QTreeWidgetItem* {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == name)
                return parent->child(i);
        return nullptr;
    };
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    QTreeWidgetItem* item = tree->RootItem(CExplorerDirView::kRootPublic);
    for (const char* name : {"Charts", "Deep", "Deeper"}) {
        QTreeWidgetItem* parent = item;
        parent->setExpanded(true);
        ASSERT_TRUE(tq::test::waitFor([&] { return child(parent, QString::fromLatin1(name)) != nullptr; })) << name;
        item = child(parent, QString::fromLatin1(name));
        WaitForTheStore();
    }
    tree->setCurrentItem(item);
    ASSERT_EQ(doc->CurrentFolder(), QStringLiteral("/PubSub/Charts/Deep/Deeper"));
    WaitForTheStore();

    QTemporaryDir saved;
    const QString workspace = saved.filePath(QStringLiteral("Explorer.wkf"));
    ASSERT_TRUE(WriteWorkspace(workspace, false));
    // The folder as saved; then the same workspace once its deepest folder is gone from the
    // server, when the walk stops at the last folder it finds.
    const struct {
        bool removeDeepest;
        const char* shown;
        const char* folder;
    } cases[] = {{false, "Deeper", "/PubSub/Charts/Deep/Deeper"}, {true, "Deep", "/PubSub/Charts/Deep"}};
    for (const auto& c : cases) {
        if (c.removeDeepest)
            QDir(s_peer->Path(QStringLiteral("PubSub/Charts/Deep/Deeper"))).removeRecursively();
        ClearModifiedFlags();
        ASSERT_TRUE(OpenWorkspaceFile(workspace));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CExplorerDoc* reopened = FindExplorerDoc();
        ASSERT_TRUE(reopened);
        auto* frame = qobject_cast<CExplorerFrame*>(reopened->Frames().value(0));
        ASSERT_TRUE(frame && frame->Splitter());
        CExplorerDirView* reopenedTree = frame->Splitter()->DirView();
        // The walk has ended once nothing is being listed and the deepest folder reached is shown.
        EXPECT_TRUE(tq::test::waitFor([&] {
            return RunningStoreTasks() == 0 && reopenedTree->currentItem()
                   && reopenedTree->currentItem()->text(0) == QString::fromLatin1(c.shown);
        })) << c.shown << ": " << (reopenedTree->currentItem() ? reopenedTree->currentItem()->text(0).toStdString() : "none");
        EXPECT_EQ(reopened->CurrentFolder(), QString::fromLatin1(c.folder));
        // The folder the walk ends on is opened as every one before it.
        EXPECT_TRUE(reopenedTree->currentItem() && reopenedTree->currentItem()->isExpanded()) << c.shown;
        WaitForTheStore();
    }
}

// A window sent through a room that cannot be received is no question for the user: the call
// (another program's, or a room's network event) gets the reason back at once, the debug log
// keeps it, and no message box waits for a click inside the call.
TEST_F(ExplorerTest, AWindowSentThatCannotBeReceivedIsToldToTheCallerAndTracedNeverInABox)
{
    s_peer->MakeFolder(QStringLiteral("SkellanCast"));
    s_peer->Put(QStringLiteral("SkellanCast/bob~odd.sqc"), "[NoSuchWindow]\nKey=1\n[/NoSuchWindow]\n");
    std::vector<std::string> traced;
    SetDebugLogSink([&traced](const std::string& text) { traced.push_back(text); });
    const struct {
        const char* name;
        bool server;
        const char* told;
    } cases[] = {
        {"bob~missing.sqc", true, "the file is not on the server"},
        {"bob~odd.sqc", true, "cannot be opened here ([NoSuchWindow])"},
        {"bob~odd.sqc", false, "No publish/subscribe server is configured."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.server)
            s_peer->PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
        else
            g_Brand.PubSubServer.clear();
        traced.clear();
        MessageBoxRecorder boxes;
        const int windows = int(manager.AllDocuments().size());
        QString failure;
        EXPECT_FALSE(CAutoProxy::Instance()->ReceiveSkellanCast(QString::fromLatin1(c.name), &failure));
        EXPECT_TRUE(failure.contains(QLatin1String(c.told))) << failure.toStdString();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_NE(traced[0].find("ReceiveSkellanCast"), std::string::npos) << traced[0];
        EXPECT_NE(traced[0].find(c.told), std::string::npos) << traced[0];
        EXPECT_EQ(int(manager.AllDocuments().size()), windows);
    }
    SetDebugLogSink({});
}

namespace {

// The progress windows of windows being received that stand at this moment.
int ReceivingProgressWindows()
{
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CRetrievingFileDlg*>(w) && w->windowTitle() == QStringLiteral("Receiving SkellanCast..."))
            ++shown;
    return shown;
}

} // namespace

// Windows sent at once (several programs' calls, a room's events) come in while the first is
// still being fetched, since a fetch lets events through: every one opens, each with a progress
// window of its own, and no file of theirs is left behind.
TEST_F(ExplorerTest, WindowsSentTogetherAllOpenThoughTheyArriveWhileOneIsFetched)
{
    s_peer->MakeFolder(QStringLiteral("SkellanCast"));
    const QByteArray section = doc->StoredSection();
    constexpr int kSent = 4;
    for (int i = 0; i < kSent; ++i)
        s_peer->Put(QStringLiteral("SkellanCast/bob~together%1.sqc").arg(i), section);
    const auto windows = [this] { return manager.Template(DocKind::Explorer)->Documents().size(); };
    const qsizetype before = windows();

    int running = 0, deepest = 0;
    QList<int> progressAtStart;
    QStringList failures;
    int received = 0;
    const auto receive = [&](int i) {
        progressAtStart << ReceivingProgressWindows();
        deepest = std::max(deepest, ++running);
        QString failure;
        if (CAutoProxy::Instance()->ReceiveSkellanCast(QStringLiteral("bob~together%1.sqc").arg(i), &failure))
            ++received;
        else
            failures << failure;
        --running;
    };
    // Each fetch, as it starts, lets the next call in: it runs while this one's fetch is under way.
    auto& fetch = CAutoProxy::Services().remoteGetFile;
    const auto realFetch = fetch;
    int next = 1;
    fetch = [&](const QString& folder, const QString& name, const QString& local, QString* error) {
        if (next < kSent)
            QTimer::singleShot(0, qApp, [&receive, i = next] { receive(i); });
        ++next;
        return realFetch(folder, name, local, error);
    };
    receive(0);
    fetch = realFetch;
    ASSERT_TRUE(tq::test::waitFor([&] { return received + failures.size() == kSent; }));
    WaitForTheStore();

    EXPECT_EQ(deepest, kSent) << "every call started before the first one ended";
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    EXPECT_EQ(received, kSent);
    EXPECT_EQ(windows(), before + kSent);
    // Each call found the progress windows of the calls still running around it standing.
    EXPECT_EQ(progressAtStart, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(ReceivingProgressWindows(), 0);
    const QStringList left = QDir(ProgramHomePath(QStringLiteral("Temp"))).entryList(QDir::Files)
                             + QDir(ProgramHomeFolder()).entryList({QStringLiteral("rxskellancast*")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// A window sent to the user is one the saved workspace does not hold: New Workspace asks before
// it closes it, as it asks for a window the user made.
TEST_F(ExplorerTest, NewWorkspaceAsksBeforeClosingAWindowReceived)
{
    s_peer->MakeFolder(QStringLiteral("SkellanCast"));
    s_peer->Put(QStringLiteral("SkellanCast/bob~asked.sqc"), doc->StoredSection());
    WaitForTheStore();
    ClearModifiedFlags();
    ASSERT_FALSE(IsWorkspaceModified());
    g_AppPreferences.ConfirmWorkspaceClosing = 1;
    QString failure;
    ASSERT_TRUE(CAutoProxy::Instance()->ReceiveSkellanCast(QStringLiteral("bob~asked.sqc"), &failure))
        << failure.toStdString();
    WaitForTheStore();
    ASSERT_EQ(manager.Template(DocKind::Explorer)->Documents().size(), 2);

    MessageBoxRecorder boxes;
    boxes.defaultAnswer = QMessageBox::Cancel;
    CAppCommands commands;
    EXPECT_TRUE(commands.OnCommand(CAppCommands::ID_NEW_WORKSPACE));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, WorkspaceChangedQuestion());
    // Cancel keeps every window.
    EXPECT_EQ(manager.Template(DocKind::Explorer)->Documents().size(), 2);
}

// On a store that tells case apart, "Gamma" and then "gamma" made in one folder are two folders:
// the tree shows both at once, as a new explorer lists them, and the directory picker goes to
// the one it is given.
TEST_F(ExplorerTest, FoldersMadeInAnotherCaseOfOneNameShowAsTheStoreHasThem)
{
    struct Cleanup {
        QStringList paths;
        ~Cleanup()
        {
            for (const QString& p : paths)
                QDir(p).removeRecursively();
        }
    } cleanup;
    auto children = [](QTreeWidgetItem* parent) {
        QStringList names;
        for (int i = 0; parent && i < parent->childCount(); ++i)
            names << parent->child(i)->text(0);
        return names;
    };
    auto findChild = [](QTreeWidgetItem* parent, const QString& name) -> QTreeWidgetItem* {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == name)
                return parent->child(i);
        return nullptr;
    };
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    QTreeWidgetItem* charts = findChild(tree->RootItem(CExplorerDirView::kRootPublic), QStringLiteral("Charts"));
    ASSERT_TRUE(charts);
    tree->setCurrentItem(charts);
    charts->setExpanded(true);
    ASSERT_TRUE(tq::test::waitFor([&] { return charts->childCount() == 0 || !children(charts).contains(QString()); }));
    WaitForTheStore();
    const QStringList before = children(charts);

    for (const QString name : {QStringLiteral("Gamma"), QStringLiteral("gamma")}) {
        SCOPED_TRACE(name.toStdString());
        cleanup.paths << s_peer->Path(QStringLiteral("PubSub/Charts/") + name);
        tree->setCurrentItem(charts);
        ASSERT_EQ(doc->CurrentFolder(), QStringLiteral("/PubSub/Charts"));
        QTimer::singleShot(0, [name] {
            if (auto* dialog = qobject_cast<CCreateRoomDlg*>(QApplication::activeModalWidget())) {
                dialog->findChild<QLineEdit*>()->setText(name);
                dialog->accept();
            }
        });
        ASSERT_TRUE(doc->CreateFolder(tree));
        WaitForTheStore();
        ASSERT_TRUE(QDir(s_peer->Path(QStringLiteral("PubSub/Charts/") + name)).exists());
    }
    QStringList expected = before;
    expected << QStringLiteral("Gamma") << QStringLiteral("gamma");
    QStringList shown = children(charts);
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);

    // A new explorer lists the folder from the server: the same folders.
    CExplorerDirView again(doc);
    again.InitialUpdate();
    ASSERT_TRUE(tq::test::waitFor([&] { return again.IsReady(); }));
    QTreeWidgetItem* listed = findChild(again.RootItem(CExplorerDirView::kRootPublic), QStringLiteral("Charts"));
    ASSERT_TRUE(listed);
    listed->setExpanded(true);
    ASSERT_TRUE(tq::test::waitFor([&] { return !children(listed).contains(QString()); }));
    WaitForTheStore();
    QStringList fromServer = children(listed);
    std::sort(fromServer.begin(), fromServer.end());
    EXPECT_EQ(fromServer, expected);

    // The directory picker opened on either folder walks to that one.
    for (const QString name : {QStringLiteral("Gamma"), QStringLiteral("gamma")}) {
        SCOPED_TRACE(name.toStdString());
        CDirectoryPickerDlg picker(nullptr, QStringLiteral("Kestrun:/PubSub/Charts/") + name);
        picker.show();
        EXPECT_TRUE(tq::test::waitFor([&] { return picker.ChosenPath() == QStringLiteral("/PubSub/Charts/") + name; }))
            << picker.ChosenPath().toStdString();
        WaitForTheStore();
    }
}

// Choosing a folder in the tree shows the wait cursor while the choice is taken, and gives the
// cursor back after.
TEST_F(ExplorerTest, ChoosingAFolderShowsTheWaitCursorWhileItIsTaken)
{
    ASSERT_TRUE(tq::test::waitFor([this] { return tree->IsReady(); }));
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    std::vector<int> shapes;
    const auto watch = QObject::connect(doc, &CBaseDoc::viewsUpdated, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapes.push_back(cursor ? int(cursor->shape()) : -1);
    });
    for (CExplorerDirView::Root root : {CExplorerDirView::kRootLocal, CExplorerDirView::kRootPublic,
                                        CExplorerDirView::kRootWebLinks})
        tree->setCurrentItem(tree->RootItem(root));
    QObject::disconnect(watch);
    WaitForTheStore();
    EXPECT_EQ(shapes, std::vector<int>(3, int(Qt::WaitCursor)));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// At start-up the content download tells the user once of a store address that is no FTP URL
// (every one of its steps fails on it); a server that cannot be reached is not told.
TEST(ContentDownloadAtStartUp, TellsOnceOfAnAddressThatIsNoFtpUrl)
{
    InstallExplorerStore();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString unreachable = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const struct {
        const char* name;
        QString server;
        std::vector<QString> told;
    } cases[] = {
        {"an http address", QStringLiteral("http://127.0.0.1/store"), {QStringLiteral("Please enter a valid FTP URL")}},
        {"a server nobody answers at", unreachable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder boxes;
        g_Brand.PubSubServer = c.server;
        StartContentDownload();
        ASSERT_TRUE(tq::test::waitFor([] { return IsContentDownloadDone(); }));
        if (!c.told.empty())
            ASSERT_TRUE(tq::test::waitFor([&] { return !boxes.boxes.empty(); }));
        QCoreApplication::processEvents();
        std::vector<QString> told;
        for (const MessageBoxRequest& box : boxes.boxes)
            told.push_back(box.text);
        EXPECT_EQ(told, c.told);
        StopContentDownload();
    }
    g_Brand.PubSubServer.clear();
}
