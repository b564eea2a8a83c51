// The web links library: the file read and written, the menu with its ids in menu order, the
// command lookup, removal, and the two naming dialogs.

#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "app/app_services.h"
#include "util/command_ids.h"
#include "util/debug_log.h"
#include "util/message_boxes.h"
#include "host/web_link_dialogs.h"
#include "host/web_link_install.h"
#include "host/web_link_list.h"

namespace {

// A sample library. The header ends in CRLF while every other line ends in LF. ">" opens a folder,
// followed by Title, NumItems, that many "title~address" lines, then NumFolders and that many
// nested folders, indented by depth. The "Home" line splits at its first '~': the title comes out
// trimmed, while the address keeps its leading space and its second '~'. Charts holds Deep, and
// Empty holds nothing.
const QByteArray kFile =
    "[WebLinks]\r\n"
    "Version=1.00\n"
    ">\n"
    "Title=My Links\n"
    "NumItems=2\n"
    "Home ~ https://example.com/?a=1~2\n"
    "News~http://news.example\n"
    "NumFolders=2\n"
    "    >\n"
    "    Title=Charts\n"
    "    NumItems=1\n"
    "    Intraday~https://charts.example/intra\n"
    "    NumFolders=1\n"
    "        >\n"
    "        Title=Deep\n"
    "        NumItems=1\n"
    "        Bottom~https://deep.example\n"
    "        NumFolders=0\n"
    "    >\n"
    "    Title=Empty\n"
    "    NumItems=0\n"
    "    NumFolders=0\n";

// Always writes to "WebLinks.inf" in the directory, overwriting it on each call. The name also
// shows up in the debug log line checked by the depth test. Neither the open nor the write is
// checked.
QString WriteTemp(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath("WebLinks.inf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(WebLinkList, ReadsTheTreeAndWritesItBackTheSame)
{
    QTemporaryDir dir;
    CWebLinkList list;
    // Load reports nothing here, so the test judges the read by the tree it builds.
    list.Load(WriteTemp(dir, kFile));
    EXPECT_EQ(list.name, "My Links");
    ASSERT_EQ(list.links.size(), 2u);
    EXPECT_EQ(list.links[0]->title, "Home");
    EXPECT_EQ(list.links[0]->address, " https://example.com/?a=1~2");   // the address may hold '~'
    ASSERT_EQ(list.folders.size(), 2u);
    EXPECT_EQ(list.folders[0]->folders[0]->links[0]->address, "https://deep.example");
    EXPECT_TRUE(list.HasLinks());

    const QString copy = dir.filePath("copy.inf");
    // Saves, reloads, saves again and compares the two saves, not kFile. The writer's layout need
    // not match the sample, only stay the same on each save.
    ASSERT_TRUE(list.Save(copy));
    CWebLinkList again;
    again.Load(copy);
    QFile a(copy);
    a.open(QIODevice::ReadOnly);
    ASSERT_TRUE(again.Save(dir.filePath("copy2.inf")));
    QFile b(dir.filePath("copy2.inf"));
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(again.folders[0]->folders[0]->name, "Deep");
}

TEST(WebLinkList, DamagedOrForeignFilesLeaveAnEmptyOrPartialTree)
{
    // Expected counts of the root's links and folders. Counts larger than the lines that follow
    // keep only what is present (one link from 500,000). A huge folder count with no folders, or
    // negative counts, give nothing, and a wrong header or no root marker leaves the tree empty.
    const struct {
        const char* name;
        QByteArray bytes;
        size_t links;
        size_t folders;
    } cases[] = {
        {"wrong header", "[Links]\nVersion=1.00\n>\nTitle=x\nNumItems=1\na~b\nNumFolders=0\n", 0, 0},
        {"no root marker", "[WebLinks]\nVersion=1.00\nTitle=x\nNumItems=1\na~b\n", 0, 0},
        {"counts past the end", "[WebLinks]\nVersion=1.00\n>\nTitle=x\nNumItems=500000\na~b\n", 1, 0},
        {"huge folder count", "[WebLinks]\nVersion=1.00\n>\nTitle=x\nNumItems=0\nNumFolders=99999999\n", 0, 0},
        {"negative counts", "[WebLinks]\nVersion=1.00\n>\nTitle=x\nNumItems=-4\nNumFolders=-1\n", 0, 0},
    };
    QTemporaryDir dir;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        CWebLinkList list;
        list.Load(WriteTemp(dir, tc.bytes));
        EXPECT_EQ(list.links.size(), tc.links);
        EXPECT_EQ(list.folders.size(), tc.folders);
    }
    // A file that does not exist leaves a list with no links.
    CWebLinkList missing;
    missing.Load(dir.filePath("absent.inf"));
    EXPECT_FALSE(missing.HasLinks());
}

TEST(WebLinkList, AFileNestedThousandsDeepReadsToABoundedDepthAndSaysSo)
{
    // Generated without indentation (the reader trims it): 100,000 levels, then a sibling of
    // the first folder, which must still be read.
    constexpr int kLevels = 100000;
    // The root declares two folders. The first is a chain of kLevels folders, each with one link
    // and one child except the last. The second, "after", is read only if the reader gets past the
    // chain's unread levels.
    QByteArray bytes = "[WebLinks]\nVersion=1.00\n>\nTitle=root\nNumItems=0\nNumFolders=2\n";
    for (int d = 1; d <= kLevels; ++d)
        bytes += ">\nTitle=level\nNumItems=1\nlink~https://deep.example\nNumFolders=" + QByteArray(d < kLevels ? "1" : "0")
                 + "\n";
    bytes += ">\nTitle=after\nNumItems=1\nlast~https://after.example\nNumFolders=0\n";
    QTemporaryDir dir;
    CWebLinkList list;
    list.Load(WriteTemp(dir, bytes));
    ASSERT_EQ(list.folders.size(), 2u);
    EXPECT_EQ(list.folders[1]->name, "after");
    ASSERT_EQ(list.folders[1]->links.size(), 1u);
    int depth = 0;
    // Walks the chain of first children, counting the folders kept, and checks that each kept
    // folder still has its link.
    for (const CWebLinkFolder* f = &list; !f->folders.empty(); f = f->folders[0].get()) {
        ++depth;
        ASSERT_EQ(f->folders[0]->links.size(), 1u);
    }
    EXPECT_EQ(depth, CWebLinkFolder::kMaxReadDepth);
    // The cut is reported in the debug log, named by the file's "WebLinks.inf" name from
    // WriteTemp.
    QFile log(QString::fromStdString(DebugLogPath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("WebLinks.inf: folders nested deeper than 100 levels were left out"));
    // What was kept writes and reads back whole.
    const QString copy = dir.filePath("copy.inf");
    ASSERT_TRUE(list.Save(copy));
    CWebLinkList again;
    again.Load(copy);
    EXPECT_EQ(again.folders.size(), 2u);
}

TEST(WebLinkList, FoldersTooDeepToReadAreWrittenBackAsTheyWere)
{
    // Three levels past the read depth, each with its own numbered address, so every one of them,
    // read or not, can be found in the save.
    const int levels = CWebLinkFolder::kMaxReadDepth + 3;
    QByteArray bytes = "[WebLinks]\nVersion=1.00\n>\nTitle=root\nNumItems=0\nNumFolders=2\n";
    for (int d = 1; d <= levels; ++d)
        bytes += ">\nTitle=level" + QByteArray::number(d) + "\nNumItems=1\nlink~https://deep.example/"
                 + QByteArray::number(d) + "\nNumFolders=" + QByteArray(d < levels ? "1" : "0") + "\n";
    bytes += ">\nTitle=after\nNumItems=1\nlast~https://after.example\nNumFolders=0\n";
    QTemporaryDir dir;
    CWebLinkList list;
    list.Load(WriteTemp(dir, bytes));
    const QString first = dir.filePath("first.inf");
    ASSERT_TRUE(list.Save(first));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    for (int d = 1; d <= levels; ++d)
        EXPECT_TRUE(saved.contains("https://deep.example/" + QByteArray::number(d) + "\n")) << d;
    EXPECT_TRUE(saved.contains("https://after.example"));
    // Read and written again, nothing changes.
    CWebLinkList again;
    again.Load(first);
    const QString second = dir.filePath("second.inf");
    ASSERT_TRUE(again.Save(second));
    QFile g(second);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    // A second load and save must give the first save's bytes, unread levels included.
    EXPECT_EQ(g.readAll(), saved);
    ASSERT_EQ(again.folders.size(), 2u);
    EXPECT_EQ(again.folders[1]->name, "after");
}

// Folders kept unread go back through the one line writer: as the reader takes their lines,
// never with a carriage return or a zero byte of the file they came from.
TEST(WebLinkList, FoldersTooDeepToReadAreWrittenBackAsTheirLinesRead)
{
    const int levels = CWebLinkFolder::kMaxReadDepth + 2;
    // CRLF line ends, plus a zero byte and trailing text inside each deep address.
    QByteArray bytes = "[WebLinks]\r\nVersion=1.00\r\n>\r\nTitle=root\r\nNumItems=0\r\nNumFolders=1\r\n";
    for (int d = 1; d <= levels; ++d)
        bytes += ">\r\nTitle=level" + QByteArray::number(d) + "\r\nNumItems=1\r\nlink~https://deep.example/"
                 + QByteArray::number(d) + QByteArray("\0ignored", 8) + "\r\nNumFolders=" + QByteArray(d < levels ? "1" : "0")
                 + "\r\n";
    QTemporaryDir dir;
    CWebLinkList list;
    list.Load(WriteTemp(dir, bytes));
    const QString saved = dir.filePath("saved.inf");
    ASSERT_TRUE(list.Save(saved));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // No carriage return or zero byte is written, and each address ends right after its number, so
    // the part from the zero byte on is dropped.
    EXPECT_FALSE(written.contains('\r'));
    EXPECT_FALSE(written.contains('\0'));
    for (int d = 1; d <= levels; ++d)
        EXPECT_TRUE(written.contains("link~https://deep.example/" + QByteArray::number(d) + "\n")) << d;
}

TEST(WebLinkList, TheTreeHoldsEveryFolderSortedAndNoLinks)
{
    QTemporaryDir dir;
    CWebLinkList list;
    list.Load(WriteTemp(dir, kFile));
    // Added last, but the tree sorts folders by name, so "Alpha" comes first.
    auto zed = std::make_unique<CWebLinkFolder>();
    zed->name = "Alpha";
    list.folders.push_back(std::move(zed));
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {"Web Links"});
    // Folders only: "Deep" holds a link yet gets no child items. FolderOfItem maps an item back to
    // its folder, the root item to the list itself and null to null.
    list.FillTreeRoot(root);
    EXPECT_EQ(CWebLinkFolder::FolderOfItem(root), &list);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), "Alpha");
    EXPECT_EQ(root->child(1)->text(0), "Charts");
    EXPECT_EQ(root->child(2)->text(0), "Empty");
    EXPECT_EQ(CWebLinkFolder::FolderOfItem(root->child(1)), list.folders[0].get());
    ASSERT_EQ(root->child(1)->childCount(), 1);
    EXPECT_EQ(root->child(1)->child(0)->text(0), "Deep");
    EXPECT_EQ(root->child(1)->child(0)->childCount(), 0);
    EXPECT_EQ(CWebLinkFolder::FolderOfItem(nullptr), nullptr);
}

TEST(WebLinkList, MenuIdsRunDepthFirstWithFoldersBeforeLinks)
{
    QTemporaryDir dir;
    CWebLinkList list;
    list.Load(WriteTemp(dir, kFile));
    QMenu menu;
    // An action already in the menu. FillMenu adds a separator, then folder submenus, then links.
    menu.addAction("Organize...");
    list.FillMenu(&menu);
    const QList<QAction*> top = menu.actions();
    ASSERT_EQ(top.size(), 6);   // the existing item, a separator, two folders, two links
    EXPECT_TRUE(top[1]->isSeparator());
    ASSERT_NE(top[2]->menu(), nullptr);
    EXPECT_EQ(top[2]->text(), "Charts");
    EXPECT_EQ(top[4]->text(), "Home");
    // Charts' sub-folder link first, then Charts' own link, then the root's links.
    EXPECT_EQ(list.folders[0]->folders[0]->links[0]->commandId, 8780);
    EXPECT_EQ(list.folders[0]->links[0]->commandId, 8781);
    EXPECT_EQ(list.links[0]->commandId, 8782);
    EXPECT_EQ(list.links[1]->commandId, 8783);
    EXPECT_EQ(CommandIdOf(top[5]), 8783);
    ASSERT_NE(list.FindByCommand(8781), nullptr);
    EXPECT_EQ(list.FindByCommand(8781)->title, "Intraday");
    // No link holds 8790.
    EXPECT_EQ(list.FindByCommand(8790), nullptr);

    // A popup that already lists the links is not filled twice.
    list.FillMenu(&menu);
    EXPECT_EQ(menu.actions().size(), 6);
}

TEST(WebLinkList, LinksPastTheLastIdStayOutOfTheMenu)
{
    CWebLinkList list;
    // 230 links at the root. Ids run from 8780 to 8999, which is 220 ids, so links 0 to 219 get
    // one and links 220 to 229 keep 0 and get no menu entry.
    for (int i = 0; i < 230; ++i)
        list.links.push_back(std::make_unique<CWebLinkEntry>(CWebLinkEntry{0, QString::number(i), "https://x"}));
    QMenu menu;
    list.FillMenu(&menu);
    EXPECT_EQ(list.links[219]->commandId, 8999);
    EXPECT_EQ(list.links[220]->commandId, 0);
    // Links without an id are never found by lookup.
    EXPECT_EQ(list.FindByCommand(0), nullptr);
    EXPECT_EQ(menu.actions().size(), 221);   // separator and 220 links
}

TEST(WebLinkList, RemovingLinksAndFolders)
{
    QTemporaryDir dir;
    CWebLinkList list;
    list.Load(WriteTemp(dir, kFile));
    // Kept only to compare, so the second removal, of a folder no longer in the tree, returns
    // false.
    const CWebLinkFolder* deep = list.folders[0]->folders[0].get();
    EXPECT_TRUE(list.RemoveFolder(deep));
    EXPECT_TRUE(list.folders[0]->folders.empty());
    EXPECT_FALSE(list.RemoveFolder(deep));
    // Removing "Home" leaves "News" as the only root link.
    EXPECT_TRUE(list.RemoveLink(list.links[0].get()));
    ASSERT_EQ(list.links.size(), 1u);
    EXPECT_EQ(list.links[0]->title, "News");
}

TEST(WebLinkList, TheShellFindsTheLibraryThroughItsHooks)
{
    // Registers the hooks the shell uses to load the library. The file is then written to the
    // default path, loaded through the hooks, and given ids by FillMenu, so 8783 gives News's
    // address and an id that no link holds gives an empty string.
    InstallWebLinks();
    ASSERT_TRUE(GetPluginHostHooks().loadWebLinks);
    QFile f(CWebLinkList::DefaultPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kFile);
    f.close();
    LoadLibraryFiles();
    QMenu menu;
    CWebLinkList::Instance().FillMenu(&menu);
    EXPECT_EQ(CAppCommands::Services().webLinkForCommand(8783), "http://news.example");
    EXPECT_EQ(CAppCommands::Services().webLinkForCommand(8999), "");
}

// Each control carries its dialog id as its name.
TEST(WebLinkDialogs, ControlsAreFoundByTheirIds)
{
    // Each control's object name is its numeric dialog id. "1" and "2" are push buttons, and only
    // the address dialog has "1140".
    CWebLinkFolderDlg folder("f");
    CWebLinkUrlDlg url("n", "https://x");
    const struct {
        QDialog* dialog;
        const char* id;
        QWidget* control;   // null: a button of the dialog
    } cases[] = {
        {&folder, "1049", folder.NameEdit()}, {&folder, "1", nullptr}, {&folder, "2", nullptr},
        {&url, "1049", url.NameEdit()},       {&url, "1140", url.AddressEdit()},
        {&url, "1", nullptr},                 {&url, "2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog->windowTitle().toStdString() + " " + c.id);
        QWidget* found = c.dialog->findChild<QWidget*>(QString::fromLatin1(c.id));
        ASSERT_NE(found, nullptr);
        if (c.control)
            EXPECT_EQ(found, c.control);
        else
            EXPECT_NE(qobject_cast<QPushButton*>(found), nullptr);
    }
    EXPECT_EQ(folder.findChild<QWidget*>(QStringLiteral("1140")), nullptr);
}

TEST(WebLinkDialogs, EmptyFieldsKeepTheDialogOpenWithTheirMessage)
{
    // Records message boxes instead of showing them. A blank folder name is refused and a padded
    // one accepted trimmed. An empty name, then a blank address, are each refused with their own
    // message. A name keeps no '~' while the address keeps it, and a name of only "~" and spaces
    // is refused. That makes four boxes in this order.
    MessageBoxRecorder boxes;
    CWebLinkFolderDlg folder("  ");
    folder.accept();
    EXPECT_EQ(folder.result(), QDialog::Rejected);
    folder.NameEdit()->setText("  Charts ");
    folder.accept();
    EXPECT_EQ(folder.result(), QDialog::Accepted);
    EXPECT_EQ(folder.Name(), "Charts");

    CWebLinkUrlDlg url("", "https://x");
    url.accept();
    url.NameEdit()->setText("X");
    url.AddressEdit()->setText("   ");
    url.accept();
    EXPECT_EQ(url.result(), QDialog::Rejected);
    url.AddressEdit()->setText(" https://x ");
    url.accept();
    EXPECT_EQ(url.Address(), "https://x");
    // A title keeps no '~' (the file's separator): the name taken is the one the library keeps,
    // and a name of nothing else is no name.
    CWebLinkUrlDlg tilde(" News~Wire ", "https://x~y");
    tilde.accept();
    EXPECT_EQ(tilde.result(), QDialog::Accepted);
    EXPECT_EQ(tilde.Name(), "NewsWire");
    EXPECT_EQ(tilde.Address(), "https://x~y");
    CWebLinkUrlDlg onlyTilde(" ~ ", "https://x");
    onlyTilde.accept();
    EXPECT_EQ(onlyTilde.result(), QDialog::Rejected);
    ASSERT_EQ(boxes.boxes.size(), 4u);
    EXPECT_EQ(boxes.boxes[0].text, "Please provide a weblink folder name");
    EXPECT_EQ(boxes.boxes[1].text, "Please provide a weblink item name");
    EXPECT_EQ(boxes.boxes[2].text, "Please provide an URL");
    EXPECT_EQ(boxes.boxes[3].text, "Please provide a weblink item name");
}

} // namespace
