// Tools > Lesson TOC... > Use Current on the real main frame with the host's windows: the table
// of contents it takes is that of the folder the workspace was last saved into or opened from,
// whichever command put it there; and the table a link space shows after a workspace of a
// folder opens, as that folder's table file stands then.
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "host/index_toc.h"
#include "host/editable_list_ctrl.h"
#include "host/index_toc_dlg.h"
#include "host/link_space_view.h"
#include "framework/tab_strip.h"
#include "util/command_ids.h"
#include "util/content_menu.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"

namespace {

class LessonTocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTestPreferences(home.path());
        InstallPluginHost();
        ShellRegisterDocumentTemplates(&owner);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        commands = GetAppCommands();
        ASSERT_NE(commands, nullptr);
        commands->SetFilePrompt([this](bool, const QString&) { return nextSaveName; });
        frame->show();
        AppIndexToc().Reset();
    }
    void TearDown() override
    {
        EndAllWindows();
        SetCurrentWorkspacePath(QString());
        AppIndexToc().Reset();
        frame.reset();
    }

    // Tools > Lesson TOC..., then its Use Current button clicked: what it told and what it lists.
    QStringList UseCurrent(std::vector<QString>* told)
    {
        MessageBoxRecorder boxes;
        EXPECT_TRUE(commands->OnCommand(CAppCommands::ID_LESSON_TOC));
        CIndexTocDlg* dialog = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* toc = qobject_cast<CIndexTocDlg*>(w); toc && toc->isVisible())
                dialog = toc;
        if (!dialog)
            return {QStringLiteral("no Lesson TOC window")};
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("1477"));
        if (!button)
            return {QStringLiteral("no Use Current button")};
        QTest::mouseClick(button, Qt::LeftButton);
        shown = dialog;
        for (const MessageBoxRequest& box : boxes.boxes)
            told->push_back(box.text);
        QStringList files;
        for (const CIndexTocItem& item : dialog->Toc().Items())
            files << item.file;
        return files;
    }

    QTemporaryDir home;
    QObject owner;
    std::unique_ptr<CMainFrame> frame;
    CAppCommands* commands = nullptr;
    QString nextSaveName;
    CIndexTocDlg* shown = nullptr;   // the Lesson TOC window the last Use Current clicked in
};

// A new workspace saved (by Save Workspace As, or by Save, which asks for a name) is the current
// workspace of its folder: Use Current takes that folder's table of contents, or says the folder
// has none; after New Workspace there is no current folder again.
TEST_F(LessonTocTest, UseCurrentTakesTheTableOfTheFolderANewWorkspaceWasSavedInto)
{
    QTemporaryDir withToc;
    {
        QFile toc(withToc.filePath("Index.TOC"));
        ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
        toc.write("[IndexTOC]\nVersion=1.0\nItem=First.wkf,one\nItem=Second.wkf,two\n");
    }
    QTemporaryDir without;
    const struct {
        int command;
        QString path;
        QStringList listed;
        const char* told;
    } cases[] = {
        {CAppCommands::ID_SAVE_WORKSPACE_AS, without.filePath("w1.wkf"), {}, "has no table of contents"},
        {CAppCommands::ID_SAVE_WORKSPACE, withToc.filePath("w2.wkf"), {"First.wkf", "Second.wkf"}, nullptr},
        {CAppCommands::ID_SAVE_WORKSPACE_AS, without.filePath("w3.wkf"), {}, "has no table of contents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
        std::vector<QString> told;
        UseCurrent(&told);   // the list the author built stays
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].contains("has not been saved yet")) << told[0].toStdString();

        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD));
        nextSaveName = c.path;
        ASSERT_TRUE(commands->OnCommand(c.command));
        ASSERT_EQ(CurrentWorkspacePath(), c.path);
        told.clear();
        EXPECT_EQ(UseCurrent(&told), c.listed);
        if (c.told) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_TRUE(told[0].contains(QString::fromLatin1(c.told))) << told[0].toStdString();
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

// A table made in the folder after the workspace was saved there (by another program, or copied
// in) is what Use Current takes at its next press, not the "no table" it found before.
TEST_F(LessonTocTest, UseCurrentReadsATableMadeAfterItsLastPress)
{
    QTemporaryDir folder;
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD));
    nextSaveName = folder.filePath("w.wkf");
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
    std::vector<QString> told;
    EXPECT_EQ(UseCurrent(&told), QStringList());
    ASSERT_EQ(told.size(), 1u);
    {
        QFile toc(folder.filePath("Index.TOC"));
        ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
        toc.write("[IndexTOC]\nVersion=1.0\nItem=Late.wkf,late\n");
    }
    told.clear();
    EXPECT_EQ(UseCurrent(&told), QStringList{QStringLiteral("Late.wkf")});
    EXPECT_TRUE(told.empty());
}

// A table saved from the Lesson TOC window is read again at its next use: Use Current then lists
// what was saved, for a workspace saved or opened in its folder and for one handed to the
// program on its command line, which had not read its folder's table yet.
TEST_F(LessonTocTest, UseCurrentAfterSavingTheTableListsWhatWasSaved)
{
    QTemporaryDir lesson;
    {
        QFile toc(lesson.filePath("Index.TOC"));
        ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
        toc.write("[IndexTOC]\nVersion=1.0\nItem=First.wkf,one\nItem=Second.wkf,two\n");
    }
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD));
    nextSaveName = lesson.filePath("First.wkf");
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
    std::vector<QString> told;
    ASSERT_EQ(UseCurrent(&told), (QStringList{"First.wkf", "Second.wkf"}));
    ASSERT_NE(shown, nullptr);

    // The author drops the first lesson and saves the table into the lesson's folder.
    shown->List()->setCurrentItem(shown->List()->topLevelItem(0));
    shown->DeleteSelected();
    ASSERT_TRUE(shown->Save(lesson.path(), false));
    EXPECT_EQ(UseCurrent(&told), QStringList{"Second.wkf"});
    EXPECT_TRUE(told.empty()) << told.front().toStdString();

    // A workspace handed to the program on its command line.
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE));
    AppIndexToc().Reset();
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::CommandLine, lesson.filePath("First.wkf"), true));
    ASSERT_EQ(CurrentWorkspacePath(), lesson.filePath("First.wkf"));
    EXPECT_EQ(UseCurrent(&told), QStringList{"Second.wkf"});
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
}

// A link space that shows the table of contents as tabs shows the table the folder has when a
// workspace of it is opened: one made after a workspace was saved there (when the folder had
// none), one changed since, and none once it is removed.
TEST_F(LessonTocTest, ALinkSpaceShowsTheTableTheFolderHasWhenAWorkspaceOpens)
{
    QTemporaryDir lesson;
    const QString first = lesson.filePath("First.wkf");
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_LINKSPACE));
    const auto views = frame->MdiArea()->findChildren<CLinkSpaceView*>();
    ASSERT_EQ(views.size(), 1);
    views.first()->SetUsesIndexToc(true);
    nextSaveName = first;
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
    ASSERT_EQ(CurrentWorkspacePath(), first);

    const auto tabsAfterOpen = [&] {
        EXPECT_TRUE(OpenWorkspaceFile(first));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const auto shown = frame->MdiArea()->findChildren<CLinkSpaceView*>();
        return shown.size() == 1 ? shown.first()->Strip()->Keys() : QStringList{QStringLiteral("no one link space")};
    };
    const auto writeToc = [&](const QByteArray& items) {
        QFile toc(lesson.filePath("Index.TOC"));
        ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
        toc.write("[IndexTOC]\nVersion=1.0\n" + items);
    };
    writeToc("Item=First.wkf,one\nItem=Second.wkf,two\n");
    EXPECT_EQ(tabsAfterOpen(), (QStringList{"First.wkf", "Second.wkf"}));
    writeToc("Item=First.wkf,one\nItem=Second.wkf,two\nItem=Third.wkf,three\n");
    EXPECT_EQ(tabsAfterOpen(), (QStringList{"First.wkf", "Second.wkf", "Third.wkf"}));
    ASSERT_TRUE(QFile::remove(lesson.filePath("Index.TOC")));
    EXPECT_EQ(tabsAfterOpen(), QStringList{});
}

// Every way a workspace opens takes its folder's table of contents before its windows are
// read: a link space that shows the table as tabs shows them whichever way its workspace came.
TEST_F(LessonTocTest, ALinkSpaceShowsTheFoldersTableWhicheverWayItsWorkspaceOpens)
{
    QTemporaryDir lesson;
    const QString first = lesson.filePath("First.wkf");
    {
        QFile toc(lesson.filePath("Index.TOC"));
        ASSERT_TRUE(toc.open(QIODevice::WriteOnly));
        toc.write("[IndexTOC]\nVersion=1.0\nItem=First.wkf,one\nItem=Second.wkf,two\n");
    }
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_LINKSPACE));
    const auto views = frame->MdiArea()->findChildren<CLinkSpaceView*>();
    ASSERT_EQ(views.size(), 1);
    views.first()->SetUsesIndexToc(true);
    nextSaveName = first;
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));

    const struct {
        const char* entry;
        std::function<bool(const QString&)> open;
    } entries[] = {
        {"File > Open Workspace", [](const QString& p) { return OpenWorkspaceFrom(WorkspaceEntry::OpenDialog, p, true); }},
        {"the recent list", [](const QString& p) { return OpenWorkspaceFile(p); }},
        {"the tab strip", [](const QString& p) { return OpenWorkspaceTab(p); }},
        {"the command line", [](const QString& p) { return OpenFileAsWorkspace(p, true); }},
        {"start-up", [](const QString& p) { return ShellReadStartupWorkspace(p); }},
    };
    for (const auto& e : entries) {
        // A fresh program state: no windows, no workspace, no table read.
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_WORKSPACE)) << e.entry;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppIndexToc().Reset();
        ASSERT_TRUE(e.open(first)) << e.entry;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const auto shown = frame->MdiArea()->findChildren<CLinkSpaceView*>();
        ASSERT_EQ(shown.size(), 1) << e.entry;
        EXPECT_EQ(shown.first()->Strip()->Keys(), (QStringList{"First.wkf", "Second.wkf"})) << e.entry;
    }
}

// A table of contents published in the store and chosen from the content menu is shown in the
// Lesson TOC window, as one chosen in Open is: the open windows and the current workspace stay,
// and the window keeps its items when the fetched copy it was read from is gone.
TEST_F(LessonTocTest, APublishedTableChosenFromTheContentMenuIsShownInTheTableWindow)
{
    QTemporaryDir dir;
    const QString content = dir.filePath("SqContent.ini");
    {
        QFile index(content);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Content]\nCount=1\nContent1=Course Table,/Lessons/bob~Index.TOC\n");
    }
    g_ContentMenu = CContentMenu();
    g_ContentMenu.SetContentFile(content);
    g_ContentMenu.LoadIndex();
    const auto storeFetch = GetWorkspaceHooks().fetchPublished;
    QStringList fetched;
    QString fetchedCopy;
    GetWorkspaceHooks().fetchPublished = [&](const QString& folder, const QString& name, const QString& local) {
        fetched << folder + "|" + name;
        fetchedCopy = local;
        QFile copy(local);
        return copy.open(QIODevice::WriteOnly)
               && copy.write("[IndexTOC]\nVersion=1.0\nItem=First.wkf,one\nItem=Second.wkf,two\n") > 0;
    };
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_NEW_NOTEPAD));
    const QString mine = dir.filePath("mine.wkf");
    SetCurrentWorkspacePath(mine);

    // The user opens the menu that holds the content items and picks the table.
    QAction* item = nullptr;
    for (QAction* top : frame->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        bool holdsContent = false;
        for (QAction* a : menu->actions())
            holdsContent = holdsContent || CommandIdOf(a) == CContentMenu::kAnchorCommand;
        if (!holdsContent)
            continue;
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Course Table"))
                item = a;
    }
    ASSERT_NE(item, nullptr);
    MessageBoxRecorder boxes;
    item->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    EXPECT_EQ(fetched, QStringList{"/Lessons|bob~Index.TOC"});
    EXPECT_FALSE(QFile::exists(fetchedCopy));
    CIndexTocDlg* window = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* toc = qobject_cast<CIndexTocDlg*>(w); toc && toc->isVisible())
            window = toc;
    ASSERT_NE(window, nullptr) << (boxes.boxes.empty() ? std::string() : boxes.boxes[0].text.toStdString());
    ASSERT_EQ(window->List()->topLevelItemCount(), 2);
    EXPECT_EQ(window->List()->topLevelItem(0)->text(0), QStringLiteral("First.wkf"));
    EXPECT_EQ(window->List()->topLevelItem(1)->text(1), QStringLiteral("two"));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(GetDocManager()->Template(DocKind::Notepad)->Documents().size(), 1);
    EXPECT_EQ(CurrentWorkspacePath(), mine);

    GetWorkspaceHooks().fetchPublished = storeFetch;
    g_ContentMenu = CContentMenu();
}

} // namespace
