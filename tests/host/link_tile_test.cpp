// Link tiles: the "[Link]" section read and written, where a click on each kind of tile leads
// from the table of contents, and the tile window's clicks and workspace round trip.

#include <QBuffer>
#include <QCoreApplication>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "framework/clipboard_formats.h"
#include "host/link_props_dlg.h"
#include "test_support.h"

#include <QLabel>
#include <gtest/gtest.h>
#include "util/profile.h"
#include "util/app_preferences.h"

#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "host/index_toc.h"
#include "host/link_doc.h"
#include "host/link_install.h"
#include "host/link_view.h"

namespace {

QByteArray Write(CLinkDoc& doc)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    doc.Serialize(buf, true);
    return buf.data();
}

void Read(CLinkDoc& doc, const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    doc.Serialize(buf, false);
}

TEST(LinkRecord, RoundTripKeepsEverySettingAndWritesTheColourSigned)
{
    CLinkDoc doc;
    doc.m_kind = CLinkDoc::GotoNext;
    doc.m_linkTitle = "Next lesson";
    doc.m_text = "On to part 2";
    doc.m_location = "/lessons/b.wkf";
    doc.m_authorMode = false;
    doc.m_image = 3;
    doc.m_color = 0x80000001u;
    const QByteArray out = Write(doc);
    EXPECT_TRUE(out.startsWith("[Link]\nFileVersion=1.00\nWndRect="));
    EXPECT_TRUE(out.contains("\nLOT=LinkGotoNext\n"));
    EXPECT_TRUE(out.contains("\nLinkColor=-2147483647\n"));
    EXPECT_TRUE(out.endsWith("[/Link]\n"));

    CLinkDoc back;
    Read(back, out);
    EXPECT_EQ(back.m_kind, CLinkDoc::GotoNext);
    EXPECT_EQ(back.m_linkTitle, "Next lesson");
    EXPECT_EQ(back.GetTitle(), "Next lesson");
    EXPECT_EQ(back.m_text, "On to part 2");
    EXPECT_EQ(back.m_location, "/lessons/b.wkf");
    EXPECT_FALSE(back.m_authorMode);
    EXPECT_EQ(back.m_image, 3);
    EXPECT_EQ(back.m_color, 0x80000001u);
    EXPECT_EQ(back.m_font.lfUnderline, 1);
}

TEST(LinkRecord, KindNamesAndForeignHeaders)
{
    const struct {
        const char* lot;
        int kind;
    } kinds[] = {{"LinkGotoNext", 3}, {"linkgotonext", 0}, {"LinkGotoFirst", 1}, {"LinkGotoPrev", 2},
                 {"LinkGotoLast", 4}, {"Bogus", 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.lot);
        CLinkDoc doc;
        Read(doc, QByteArray("[Link]\nLOT=") + k.lot + "\n[/Link]\n");
        EXPECT_EQ(doc.m_kind, k.kind);
    }
    for (const char* img : {"99", "-1"}) {
        SCOPED_TRACE(img);
        CLinkDoc bad;
        Read(bad, QByteArray("[Link]\nLinkImg=") + img + "\n[/Link]\n");
        EXPECT_EQ(bad.m_image, CLinkDoc::kNoImage);
    }
    MessageBoxRecorder boxes;
    CLinkDoc doc;
    Read(doc, "[link]\nLinkText=x\n");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Not a supported file");
    EXPECT_EQ(doc.m_text, "Shift+Ctrl+DblClk Me!");
    EXPECT_EQ(CLinkDoc::KindCaption(2), "Link Properties (Goto Previous)");
}

TEST(LinkRecord, WhereAClickLeads)
{
    CIndexToc toc;
    toc.Append("a.wkf", "A");
    toc.Append("b.wkf", "B");
    toc.Append("c.wkf", "C");
    const QString current = "/lessons/b.wkf";
    const struct {
        const char* name;
        int kind;
        QString location;
        QString at;          // display name of the open workspace
        bool follows;
        QString folder, file;
    } cases[] = {
        {"next", CLinkDoc::GotoNext, {}, "b.wkf", true, "/lessons", "c.wkf"},
        {"next on the last", CLinkDoc::GotoNext, {}, "c.wkf", false, {}, {}},
        {"next on an unlisted one", CLinkDoc::GotoNext, {}, "z.wkf", false, {}, {}},
        {"previous on the first", CLinkDoc::GotoPrev, {}, "a.wkf", false, {}, {}},
        {"previous", CLinkDoc::GotoPrev, {}, "c.wkf", true, "/lessons", "b.wkf"},
        {"first on the first", CLinkDoc::GotoFirst, {}, "a.wkf", false, {}, {}},
        {"first", CLinkDoc::GotoFirst, {}, "c.wkf", true, "/lessons", "a.wkf"},
        {"last", CLinkDoc::GotoLast, {}, "a.wkf", true, "/lessons", "c.wkf"},
        {"normal with a folder", CLinkDoc::Normal, "/other/x.wkf", "b.wkf", true, "/other", "x.wkf"},
        {"normal with a Windows folder", CLinkDoc::Normal, "C:\\w\\x.wkf", "b.wkf", true, "C:\\w", "x.wkf"},
        {"normal without a folder", CLinkDoc::Normal, "x.wkf", "b.wkf", true, "/lessons", "x.wkf"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        CLinkDoc doc;
        doc.m_kind = tc.kind;
        doc.m_location = tc.location;
        QString folder, file;
        EXPECT_EQ(doc.TargetFrom(toc, current, tc.at, &folder, &file), tc.follows);
        // An unlisted workspace is at neither end of the table: drawn in its colour, a click
        // finds nothing to go to.
        const bool unlisted = tc.at == QLatin1String("z.wkf");
        EXPECT_EQ(doc.IsDisabledAt(toc, tc.at), tc.kind != CLinkDoc::Normal && !tc.follows && !unlisted);
        if (tc.follows) {
            EXPECT_EQ(folder, tc.folder);
            EXPECT_EQ(file, tc.file);
        }
    }
    CIndexToc empty;
    CLinkDoc last;
    last.m_kind = CLinkDoc::GotoLast;
    EXPECT_TRUE(last.IsDisabledAt(empty, "a.wkf"));
}

class LinkWindowTest : public ::testing::Test {
protected:
    LinkWindowTest() : manager(&area)
    {
        InstallLinkWindows();
        area.resize(900, 700);
        area.show();
    }
    ~LinkWindowTest() override
    {
        CLinkView::SetFollowHandler({});
        CLinkView::SetPropertiesPrompt({});
        for (CBaseDoc* doc : manager.AllDocuments())
            delete doc;
    }
    static CLinkView* ViewOf(CBaseDoc* doc)
    {
        return doc->Frames().isEmpty() ? nullptr : qobject_cast<CLinkView*>(doc->Frames()[0]->widget());
    }
    QMdiArea area;
    CDocManager manager;
};

TEST_F(LinkWindowTest, ClicksEditInAuthorModeFollowOtherwiseAndShiftOnlyPresses)
{
    auto* doc = qobject_cast<CLinkDoc*>(manager.Template(DocKind::Link)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsTitleHidden());
    EXPECT_EQ(doc->GetTitle(), "Link!");
    EXPECT_EQ(doc->m_linkTitle, "Link!");
    CLinkView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    int edits = 0, follows = 0;
    CLinkView::SetPropertiesPrompt([&](CLinkDoc* d) {
        ++edits;
        d->m_authorMode = false;
        d->m_linkTitle = "Go";
        return true;
    });
    CLinkView::SetFollowHandler([&](CLinkDoc*) { ++follows; });
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(follows, 0);
    EXPECT_EQ(doc->GetTitle(), "Go");
    EXPECT_TRUE(view->IsUp());
    // The link is followed once the click is handled: the workspace it opens ends this window.
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(follows, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(follows, 1);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(follows, 1);
    EXPECT_EQ(edits, 1);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(edits, 2);
    // Title Bar shows the caption again and is checked while it shows.
    EXPECT_TRUE(view->OnCmdMsg(32876, nullptr));
    EXPECT_FALSE(doc->IsTitleHidden());
    CCmdUI ui(32876);
    EXPECT_TRUE(view->OnCmdMsg(32876, &ui));
    EXPECT_TRUE(ui.IsChecked());
}

TEST_F(LinkWindowTest, GotoNextToAPublishedWorkspaceOpensItAsEveryWorkspaceOpens)
{
    // The open workspace is a published one; Goto Next leads to the next published one.
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    auto* tile = qobject_cast<CLinkDoc*>(manager.Template(DocKind::Link)->OpenDocumentFile(QString()));
    ASSERT_NE(tile, nullptr);
    tile->m_kind = CLinkDoc::GotoNext;
    tile->m_authorMode = false;
    tile->m_text = "Lesson 3";
    ASSERT_TRUE(WriteWorkspace(dir.filePath("c.wkf"), false));
    AppIndexToc().RemoveAll();
    AppIndexToc().Append("b.wkf", "B");
    AppIndexToc().Append("c.wkf", "C");
    SetCurrentWorkspacePath(QStringLiteral("KESTRUN:/Lessons/bob~b.wkf"));
    SetWorkspaceChangedFlag(true);   // the user changed the lesson

    int questions = 0;
    QStringList fetched;
    auto& hooks = GetWorkspaceHooks();
    hooks.askSaveQuestion = [&](bool*) { ++questions; return kIdNo; };
    hooks.fetchPublished = [&](const QString& folder, const QString& name, const QString& local) {
        fetched << folder + "|" + name;
        return QFile::copy(dir.filePath("c.wkf"), local);
    };
    QTest::mouseClick(&area, Qt::LeftButton);   // no Ctrl held from the tests before (it would add)
    const bool ask = g_AppPreferences.ConfirmWorkspaceClosing;
    g_AppPreferences.ConfirmWorkspaceClosing = 1;
    EXPECT_TRUE(tile->FollowLink());
    g_AppPreferences.ConfirmWorkspaceClosing = ask;
    hooks = WorkspaceHooks();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(questions, 1);   // asked before the changed lesson closed
    EXPECT_EQ(fetched, QStringList{"/Lessons|bob~c.wkf"});
    // The lesson's windows replace the open ones, and Save writes to the published name.
    EXPECT_EQ(manager.Template(DocKind::Link)->Documents().size(), 1);
    EXPECT_EQ(CurrentWorkspacePath(), QStringLiteral("KESTRUN:/Lessons/bob~c.wkf"));
    SetCurrentWorkspacePath(QString());
    AppIndexToc().RemoveAll();
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LinkWindowTest, ATileComesBackFromASavedWorkspace)
{
    auto* doc = qobject_cast<CLinkDoc*>(manager.Template(DocKind::Link)->OpenDocumentFile(QString()));
    const QString title = doc->GetTitle();
    doc->m_text = "Lesson 2";
    doc->m_location = "/lessons/two.wkf";
    doc->m_authorMode = false;
    QCoreApplication::processEvents();
    doc->Frames()[0]->setGeometry(10, 20, 150, 90);
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    ASSERT_TRUE(WriteWorkspace(dir.filePath("links.wkf"), false));
    delete doc;
    QStringList loadingLines;
    GetWorkspaceHooks().loadingItem = [&](const QString& text) { loadingLines << text; };
    ASSERT_TRUE(ReadWorkspace(dir.filePath("links.wkf"), false));
    GetWorkspaceHooks().loadingItem = {};
    EXPECT_TRUE(loadingLines.contains(QStringLiteral("Loading Link"))) << loadingLines.join('|').toStdString();
    QCoreApplication::processEvents();
    const auto docs = manager.Template(DocKind::Link)->Documents();
    ASSERT_EQ(docs.size(), 1);
    auto* back = qobject_cast<CLinkDoc*>(docs[0]);
    EXPECT_EQ(back->m_text, "Lesson 2");
    EXPECT_EQ(back->m_location, "/lessons/two.wkf");
    EXPECT_FALSE(back->m_authorMode);
    EXPECT_TRUE(back->IsTitleHidden());
    EXPECT_EQ(back->GetTitle(), title);   // the title it had, not its kind's name
    EXPECT_EQ(back->Frames()[0]->geometry(), QRect(10, 20, 150, 90));
    EXPECT_TRUE(boxes.boxes.empty());
}

// A press that a modal window takes over (Link Properties in author mode, the error box of a
// workspace that cannot be opened) ends with it: the window takes the release, and the tile is
// drawn up again, not left sunken until the next click.
TEST_F(LinkWindowTest, APressThatOpensAModalWindowEndsWithIt)
{
    QTemporaryDir dir;
    for (bool authorMode : {true, false}) {
        SCOPED_TRACE(authorMode);
        auto* doc = qobject_cast<CLinkDoc*>(manager.Template(DocKind::Link)->OpenDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        doc->m_authorMode = authorMode;
        doc->m_location = dir.filePath("missing.wkf");
        CLinkView* view = ViewOf(doc);
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        const QImage up = view->grab().toImage();
        QString answered;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !answered.isEmpty())
                return;
            answered = QString::fromLatin1(dialog->metaObject()->className());
            QTest::mouseRelease(dialog, Qt::LeftButton);   // the user lets go over the window
            dialog->reject();
        });
        driver.start(10);
        QTest::mousePress(view, Qt::LeftButton);
        ASSERT_TRUE(tq::test::waitFor([&] { return !answered.isEmpty() && !QApplication::activeModalWidget(); }));
        driver.stop();
        EXPECT_EQ(answered, authorMode ? "CLinkPropsDlg" : "QMessageBox");
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->IsUp());
        EXPECT_EQ(view->grab().toImage(), up);
        delete doc;
    }
}

// A dropped file's whole path becomes the location, however long; a drop asks for a local file
// first and then for an explorer item, and one with neither sets nothing.
TEST_F(LinkWindowTest, DropsSetTheWholeLocationInTheirOrder)
{
    const QString longPath = QStringLiteral("/lessons/") + QString(300, QLatin1Char('x')) + QStringLiteral("/one.wkf");
    auto* doc = qobject_cast<CLinkDoc*>(manager.Template(DocKind::Link)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    CLinkView* view = ViewOf(doc);
    QCoreApplication::processEvents();
    const struct {
        QList<QUrl> urls;
        const char* explorer;   // "SqExplorer" text, none when null
        QString location;       // empty: the drop sets nothing
    } cases[] = {
        {{QUrl::fromLocalFile(longPath)}, nullptr, longPath},
        {{QUrl(QStringLiteral("https://example.com/a.wkf")), QUrl::fromLocalFile("/w/b.wkf")}, nullptr,
         QStringLiteral("/w/b.wkf")},
        {{QUrl(QStringLiteral("https://example.com/a.wkf"))}, "KESTRUN:/Lessons/bob~c.wkf\nnext\n",
         QStringLiteral("KESTRUN:/Lessons/bob~c.wkf")},
        {{QUrl(QStringLiteral("https://example.com/a.wkf"))}, nullptr, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.left(40).toStdString());
        doc->m_location = QStringLiteral("/before.wkf");
        doc->SetModifiedFlag(false);
        QMimeData data;
        data.setUrls(c.urls);
        if (c.explorer)
            data.setData(QString::fromLatin1(kClipboardSqExplorer), c.explorer);
        // As a drag brings it: entering first, which makes the tile the drop's target.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QCoreApplication::sendEvent(view, &drop);
        EXPECT_EQ(doc->m_location, c.location.isEmpty() ? QStringLiteral("/before.wkf") : c.location);
        EXPECT_EQ(doc->IsModified(), !c.location.isEmpty());
        EXPECT_EQ(drop.isAccepted(), !c.location.isEmpty());
    }
    // The long location is written and read back whole.
    doc->m_location = longPath;
    CLinkDoc back;
    Read(back, Write(*doc));
    EXPECT_EQ(back.m_location, longPath);
}

} // namespace

// --- link spaces -------------------------------------------------------------------------------

#include <QMimeData>
#include <QUrl>

#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "host/link_space_doc.h"
#include "host/link_space_view.h"
#include "framework/tab_strip.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {

TEST(LinkSpaceRecord, TabsAndTheTableOfContentsFlag)
{
    const struct {
        const char* name;
        QByteArray input;
        bool usingToc;
        QStringList tabs;
    } cases[] = {
        {"own tabs", "[LinkSpace]\nLinkTitle=Course\nUsingToc=No\nTab=a.wkf\nTab=b.wkf\n[/LinkSpace]\n", false,
         {"a.wkf", "b.wkf"}},
        {"yes in any case", "[LinkSpace]\nUsingToc=yEs\n[/LinkSpace]\n", true, {}},
        {"1 is not yes", "[LinkSpace]\nUsingToc=1\n[/LinkSpace]\n", false, {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        CLinkSpaceDoc doc;
        QBuffer in;
        in.setData(tc.input);
        in.open(QIODevice::ReadOnly);
        doc.Serialize(in, false);
        EXPECT_EQ(doc.m_usingToc, tc.usingToc);
        EXPECT_EQ(doc.m_tabs, tc.tabs);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        doc.Serialize(out, true);
        // A link space on the table of contents writes no tabs of its own.
        EXPECT_EQ(out.data().count("\nTab="), tc.usingToc ? 0 : tc.tabs.size());
    }
}

class LinkSpaceWindowTest : public LinkWindowTest {};

TEST_F(LinkSpaceWindowTest, NewSpaceDropsAndWorkspaceRoundTrip)
{
    auto* doc = qobject_cast<CLinkSpaceDoc*>(manager.Template(DocKind::LinkSpace)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    QCoreApplication::processEvents();
    // A new link space keeps its caption and shows its whole tab strip.
    EXPECT_FALSE(doc->IsTitleHidden());
    auto* view = qobject_cast<CLinkSpaceView*>(doc->Frames()[0]->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_GE(view->height(), view->Strip()->sizeHint().height());
    EXPECT_GE(view->width(), 300);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile("/w/lesson1.wkf"), QUrl::fromLocalFile("/w/lesson2.wkf")});
    EXPECT_TRUE(view->AddDroppedTabs(&drop));
    EXPECT_TRUE(view->AddDroppedTabs(&drop));   // the same files again add nothing
    QMimeData local;
    local.setData(QString::fromLatin1(kClipboardSqLocalExplorer), "/w/lesson3.wkf\n\n/w/ignored.wkf\n");
    EXPECT_TRUE(view->AddDroppedTabs(&local));
    QMimeData other;
    other.setText("plain");
    EXPECT_FALSE(view->AddDroppedTabs(&other));
    ASSERT_EQ(view->Strip()->Count(), 3);

    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    ASSERT_TRUE(WriteWorkspace(dir.filePath("space.wkf"), false));
    delete doc;
    ASSERT_TRUE(ReadWorkspace(dir.filePath("space.wkf"), false));
    QCoreApplication::processEvents();
    const auto docs = manager.Template(DocKind::LinkSpace)->Documents();
    ASSERT_EQ(docs.size(), 1);
    auto* backView = qobject_cast<CLinkSpaceView*>(docs[0]->Frames()[0]->widget());
    ASSERT_NE(backView, nullptr);
    EXPECT_EQ(backView->Strip()->Count(), 3);
    EXPECT_EQ(backView->Strip()->Keys(), (QStringList{"lesson1.wkf", "lesson2.wkf", "lesson3.wkf"}));
    EXPECT_TRUE(boxes.boxes.empty());
}

// A dropped file's tab is named by the file of its whole path, however long the path.
TEST_F(LinkSpaceWindowTest, ALongDroppedPathNamesItsTabByItsFile)
{
    auto* doc = qobject_cast<CLinkSpaceDoc*>(manager.Template(DocKind::LinkSpace)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    QCoreApplication::processEvents();
    auto* view = qobject_cast<CLinkSpaceView*>(doc->Frames()[0]->widget());
    ASSERT_NE(view, nullptr);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(QStringLiteral("/w/") + QString(300, QLatin1Char('y')) + QStringLiteral("/deep.wkf"))});
    EXPECT_TRUE(view->AddDroppedTabs(&drop));
    EXPECT_EQ(view->Strip()->Keys(), QStringList{"deep.wkf"});
}

// A new link space opens wide enough for a few tabs, with a line saying how to add the first;
// the line goes once there is a tab and comes back when the last one goes.
TEST_F(LinkSpaceWindowTest, NewSpaceOpensAtAUsableSizeAndSaysHowToAddATab)
{
    RemoveProfileEntry(QStringLiteral("LinkSpace"), QStringLiteral("Rect"));
    auto* doc = qobject_cast<CLinkSpaceDoc*>(manager.Template(DocKind::LinkSpace)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    QCoreApplication::processEvents();
    auto* view = qobject_cast<CLinkSpaceView*>(doc->Frames()[0]->widget());
    ASSERT_NE(view, nullptr);
    QLabel* line = view->HowToAddLine();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().contains(QLatin1String("To add a tab")));
    EXPECT_GE(view->width(), 400);
    // The whole line shows below the strip: nothing of it is cut.
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    EXPECT_GT(line->geometry().top(), view->Strip()->geometry().bottom());
    EXPECT_LE(line->geometry().bottom(), view->rect().bottom());
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile("/w/lesson1.wkf")});
    ASSERT_TRUE(view->AddDroppedTabs(&drop));
    EXPECT_FALSE(line->isVisible());
    view->Strip()->RemoveItem(0);
    EXPECT_TRUE(line->isVisible());
}

TEST_F(LinkSpaceWindowTest, OpeningAWorkspaceBringsItsTabForwardInEverySpace)
{
    auto* doc = qobject_cast<CLinkSpaceDoc*>(manager.Template(DocKind::LinkSpace)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    QCoreApplication::processEvents();
    auto* view = qobject_cast<CLinkSpaceView*>(doc->Frames()[0]->widget());
    for (const char* key : {"a.wkf", "b.wkf", "c.wkf"})
        view->Strip()->AddItem(key);
    SelectWorkspaceTab("B.WKF");
    EXPECT_EQ(view->Strip()->Selection(), 1);
    SelectWorkspaceTab("other.wkf");
    EXPECT_EQ(view->Strip()->Selection(), -1);
}

// "&Remove" on a link space's tab, chosen from the tab's context menu in the window, marks the
// space changed and leaves the selection on the tab it was on.
TEST_F(LinkSpaceWindowTest, RemovingATabKeepsTheSelectedTabSelected)
{
    auto* doc = qobject_cast<CLinkSpaceDoc*>(manager.Template(DocKind::LinkSpace)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    QCoreApplication::processEvents();
    auto* view = qobject_cast<CLinkSpaceView*>(doc->Frames()[0]->widget());
    ASSERT_NE(view, nullptr);
    CTabStrip* strip = view->Strip();
    const struct { int select, remove, selected; const char* stays; } cases[] = {
        {0, 2, 0, "a.wkf"}, {1, 2, 1, "b.wkf"}, {2, 0, 1, "c.wkf"}};
    for (const auto& c : cases) {
        strip->RemoveAllItems();
        for (const char* key : {"a.wkf", "b.wkf", "c.wkf"})
            strip->AddItem(key);
        strip->SelectItem(c.select, false);
        doc->SetModifiedFlag(false);
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            chooser.stop();
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String("&Remove")) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        });
        chooser.start(0);
        const QPoint at = strip->Item(c.remove).rect.center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, strip->mapToGlobal(at));
        QApplication::sendEvent(strip, &event);
        EXPECT_EQ(strip->Count(), 2) << c.select << "/" << c.remove;
        EXPECT_EQ(strip->Selection(), c.selected) << c.select << "/" << c.remove;
        if (strip->Selection() >= 0)
            EXPECT_EQ(strip->Item(strip->Selection()).key.toStdString(), c.stays);
        EXPECT_TRUE(doc->IsModified());
    }
}

} // namespace

#include <QListWidget>

#include "host/link_space_props_dlg.h"

namespace {

TEST(LinkSpaceProps, MovesStopAtTheEndsAndOkRewritesTheStrip)
{
    QWidget host;
    CTabStrip strip(1, &host, 1);
    for (const char* key : {"a.wkf", "b.wkf", "c.wkf"})
        strip.AddItem(key);
    CLinkSpacePropsDlg dlg(&strip);
    dlg.List()->setCurrentRow(0);
    dlg.MoveUp();                       // first stays first
    dlg.MoveDown();
    dlg.MoveDown();
    dlg.MoveDown();                     // last stays last
    EXPECT_EQ(dlg.List()->currentRow(), 2);
    dlg.accept();
    EXPECT_EQ(strip.Keys(), (QStringList{"b.wkf", "c.wkf", "a.wkf"}));
}

} // namespace

#include "host/link_props_dlg.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

namespace {

TEST(LinkProps, TheFontSitsUnderLinkFontAndThePreviewShowsTheChosenPicture)
{
    CLinkPropsDlg dlg(3);
    EXPECT_EQ(dlg.windowTitle(), "Link Properties (Goto Next)");
    QGroupBox* fontBox = nullptr;
    for (QGroupBox* box : dlg.findChildren<QGroupBox*>())
        if (box->title() == "Link Font")
            fontBox = box;
    ASSERT_NE(fontBox, nullptr);
    ASSERT_NE(fontBox->findChild<QPushButton*>("1047"), nullptr);
    EXPECT_EQ(fontBox->findChild<QPushButton*>("1047")->text(), "&Font...");
    ASSERT_NE(fontBox->findChild<QLabel*>("1048"), nullptr);
    EXPECT_EQ(fontBox->findChild<QLabel*>("1048")->text(), "Sample Text");

    ASSERT_NE(dlg.Preview(), nullptr);
    dlg.m_image = 14;   // no picture: the first entry
    dlg.LoadFields();
    EXPECT_EQ(dlg.Pictures()->currentRow(), 0);
    dlg.Pictures()->clearSelection();
    const QImage frameOnly = dlg.Preview()->grab().toImage();
    dlg.m_image = 0;
    dlg.LoadFields();
    const QImage withPicture = dlg.Preview()->grab().toImage();
    EXPECT_NE(frameOnly, withPicture);
    // The frame is drawn either way.
    EXPECT_EQ(frameOnly.pixelColor(0, 0), dlg.Preview()->palette().color(QPalette::WindowText));
}

// OK takes the picture of the selected entry, and 0 when no entry is selected (the list's current
// entry without a selection was taken: the preview showed only its frame, the tile a picture).
TEST(LinkProps, OkTakesTheSelectedPictureAndZeroWithoutASelection)
{
    const struct {
        int shown;        // the picture the dialog opens with
        bool deselect;    // the user takes the selection away
        int stored;
    } cases[] = {
        {5, false, 5},
        {14, false, 14},
        {5, true, 0},
        {14, true, 0},
    };
    for (const auto& c : cases) {
        CLinkPropsDlg dlg(0);
        dlg.m_image = c.shown;
        dlg.LoadFields();
        if (c.deselect)
            dlg.Pictures()->clearSelection();
        dlg.accept();
        EXPECT_EQ(dlg.m_image, c.stored) << c.shown << (c.deselect ? " deselected" : "");
    }
}

} // namespace
