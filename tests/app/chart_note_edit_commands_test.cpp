// A chart note being written, in the real main frame: the Edit menu's Cut, Copy and Paste, the
// toolbar's buttons and the keys act on the note's text, and opening the program's own menus (the
// Edit menu, the editor's own menu) does not end the note; a click elsewhere in the chart does.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "test_support.h"

#include "app/main_frame.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/app_command_ids.h"
#include "framework/base_frame.h"
#include "host/host_install.h"
#include "util/command_ids.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

using tq::test::waitFor;

constexpr int kCut = AppCommandIds::ID_EDIT_CUT;
constexpr int kCopy = AppCommandIds::ID_EDIT_COPY;
constexpr int kPaste = AppCommandIds::ID_EDIT_PASTE;

class ChartNoteEditCommandsTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs};
        parts.activeFrame = parts.linkIbmDaily = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
        CBaseDoc* chart = NewWindow(CMainFrame::ID_NEW_CHART);
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->Frames().size(), 1);
        chart->Frames()[0]->setGeometry(10, 10, 600, 400);
        view = qobject_cast<CChartView*>(chart->Frames()[0]->widget());
        ASSERT_NE(view, nullptr);
        Settle();
        // The note is written in the main window, in front of the tool windows the start shows.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }

    // A new note's editor with "buy here" in it and "here" selected, with the keyboard's focus.
    QPlainTextEdit* OpenEditor()
    {
        view->OpenNoteEditor(nullptr, CChartPoint{}, QPoint(40, 40));
        auto* editor = qobject_cast<QPlainTextEdit*>(view->NoteEditor());
        if (!editor)
            return nullptr;
        editor->setPlainText(QStringLiteral("buy here"));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(4);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        editor->setFocus();
        if (!waitFor([&] { return editor->hasFocus(); })) {
            ADD_FAILURE() << "focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                          << " active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
                          << " editor still: " << (view->NoteEditor() != nullptr);
            return nullptr;
        }
        return editor;
    }

    QMenu* EditMenu() const
    {
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && FindCommand(top->menu(), kCopy))
                return top->menu();
        return nullptr;
    }

    // The toolbar's button of a command (the button shares the menu item's action).
    QWidget* ToolbarButton(int id) const
    {
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (CommandIdOf(a) == id && !a->menu())
                    return bar->widgetForAction(a);
        return nullptr;
    }

    // Opens the Edit menu and picks the item with the keyboard, as the user does.
    void PickFromEditMenu(int id, bool* editorOpenWhileShown)
    {
        QMenu* edit = EditMenu();
        ASSERT_NE(edit, nullptr);
        edit->popup(frame->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == edit; }));
        Settle();
        *editorOpenWhileShown = view->NoteEditor() != nullptr;
        QAction* item = FindCommand(edit, id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << id;
        edit->setActiveAction(item);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
        Settle();
    }

    CChartView* view = nullptr;
};

TEST_F(ChartNoteEditCommandsTest, EditMenuToolbarAndKeysActOnTheNoteText)
{
    struct Case {
        const char* how;
        int id;
        bool fromMenu;            // the Edit menu's item, else the key
        const char* clipboard;    // after the command
        const char* text;         // the editor's, after the command
    } cases[] = {
        {"Edit > Copy", kCopy, true, "here", "buy here"},
        {"Edit > Cut", kCut, true, "here", "buy "},
        {"Edit > Paste", kPaste, true, "pasted", "buy pasted"},
        {"Ctrl+C", kCopy, false, "here", "buy here"},
        {"Ctrl+X", kCut, false, "here", "buy "},
        {"Ctrl+V", kPaste, false, "pasted", "buy pasted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QPointer<QPlainTextEdit> editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        if (c.fromMenu) {
            bool openWhileShown = false;
            ASSERT_NO_FATAL_FAILURE(PickFromEditMenu(c.id, &openWhileShown));
            EXPECT_TRUE(openWhileShown);
        } else {
            // The key is the menu item's: the program's command runs, as from the menu.
            QAction* item = FindCommand(EditMenu(), c.id);
            ASSERT_NE(item, nullptr);
            frame->UpdateAllCommandUI();
            QSignalSpy ran(item, &QAction::triggered);
            const Qt::Key key = c.id == kCopy ? Qt::Key_C : c.id == kCut ? Qt::Key_X : Qt::Key_V;
            QTest::keyClick(editor.data(), key, Qt::ControlModifier);
            Settle();
            EXPECT_EQ(ran.count(), 1);
        }
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(view->NoteEditor(), editor.data());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.clipboard));
        EXPECT_EQ(editor->toPlainText(), QString::fromLatin1(c.text));
        EXPECT_TRUE(waitFor([&] { return editor && editor->hasFocus(); }));

        // A click elsewhere in the chart ends the note.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
        EXPECT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return editor.isNull();
        }));
        EXPECT_EQ(view->NoteEditor(), nullptr);
    }
}

// The toolbar's Cut and Copy follow the note's selection, Paste the clipboard, as the Edit menu's
// items do (they are one command each).
TEST_F(ChartNoteEditCommandsTest, ToolbarButtonsFollowTheNoteSelection)
{
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QPointer<QPlainTextEdit> editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    QWidget* cut = ToolbarButton(kCut);
    QWidget* copy = ToolbarButton(kCopy);
    QWidget* paste = ToolbarButton(kPaste);
    ASSERT_TRUE(cut && copy && paste);
    frame->UpdateAllCommandUI();
    EXPECT_TRUE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(paste->isEnabled());

    editor->moveCursor(QTextCursor::End);   // nothing selected
    frame->UpdateAllCommandUI();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(paste->isEnabled());

    QTest::mouseClick(copy, Qt::LeftButton);   // greyed: nothing happens, the note stays
    Settle();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("pasted"));
    QTest::mouseClick(paste, Qt::LeftButton);
    Settle();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("buy herepasted"));
    EXPECT_EQ(view->NoteEditor(), editor.data());
}

// A right click inside the note shows the editor's own menu; the note is still being written.
TEST_F(ChartNoteEditCommandsTest, RightClickInsideTheNoteKeepsItOpen)
{
    QPointer<QPlainTextEdit> editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    const QPoint at(5, 5);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor->viewport(), &menu);
    Settle();
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    Settle();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(view->NoteEditor(), editor.data());
    EXPECT_TRUE(editor->isVisible());
}

} // namespace
