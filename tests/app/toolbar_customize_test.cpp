// View > Customize... and the bars' menu through the real main frame: a user toolbar made in the
// sheet, commands dropped onto it as the sheet's drag drops them, its buttons running the
// commands' one route, the bars' menu listing it, its removal, and the profile that brings it
// back at the next start, damaged or not.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>

#include "app/main_frame.h"
#include "app/toolbar_customize.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "main_frame_test.h"
#include "stand_in_doc.h"
#include "test_support.h"
#include "toolbar_customize_test.h"
#include "util/command_ids.h"
#include "util/profile.h"

static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

using tq::test::waitFor;

// A user toolbar made in the sheet takes commands dragged onto it at the drop place; each button
// is the menu's own item: greyed while the command is, and it runs the command. The next start
// has the toolbar with its buttons back.
TEST_F(ToolbarCustomizeTest, AToolbarMadeInTheSheetRunsItsDroppedCommandsAndComesBack)
{
    Show();
    const int pause = CMainFrame::ID_PAUSE_AUTO_CYCLER;
    const int tile = CMainFrame::ID_WINDOW_TILE;
    WithSheet([&](CCustomizeSheet* sheet) {
        AnswerNamePrompt(QStringLiteral("My Bar"));
        sheet->NewButton()->click();
        QToolBar* bar = frame->Toolbars()->UserToolbar(0);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(waitFor([&] { return ItemWith(sheet->BarList(), bar->objectName()) != nullptr; }));
        ASSERT_TRUE(DropCommand(sheet, QStringLiteral("Tools"), pause, bar, bar->rect().center()));
        // Before the button already there: on its left half.
        QWidget* first = bar->widgetForAction(frame->Command(pause));
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(waitFor([&] { return first->isVisible() && first->width() > 0; }));   // laid out
        const QPoint leftHalf = first->geometry().center() - QPoint(first->width() / 4, 0);
        ASSERT_TRUE(DropCommand(sheet, QStringLiteral("Window"), tile, bar, leftHalf));
        EXPECT_EQ(CToolbarCustomizer::ButtonCommands(bar), (QList<int>{tile, pause}));
        // A button dragged along the bar moves there (once its own drag has ended).
        std::unique_ptr<QMimeData> moved(CToolbarCustomizer::ButtonMimeData(bar, pause));
        QWidget* tileButton = bar->widgetForAction(frame->Command(tile));
        ASSERT_TRUE(waitFor([&] { return tileButton->isVisible() && tileButton->x() < first->x(); }));
        ASSERT_TRUE(Drop(bar, tileButton->geometry().topLeft() + QPoint(1, 1), moved.get()));
        EXPECT_TRUE(waitFor([&] { return CToolbarCustomizer::ButtonCommands(bar) == QList<int>{pause, tile}; }));
    });
    QToolBar* bar = frame->Toolbars()->UserToolbar(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("My Bar"));
    EXPECT_FALSE(bar->isHidden());
    ASSERT_EQ(CToolbarCustomizer::ButtonCommands(bar), (QList<int>{pause, tile}));
    EXPECT_EQ(bar->actions().first(), frame->Command(pause));

    // Greyed with no chart and no cycled sheet: a click runs nothing.
    frame->UpdateAllCommandUI();
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(frame->Command(pause)));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(frame->IsAutoCyclerPaused());
    // A chart open: the click pauses the auto-cycler, as the menu's item does.
    CBaseDoc* chart = GetDocManager()->Template(DocKind::Chart)->OpenDocumentFile(QString());
    ASSERT_NE(chart, nullptr);
    frame->UpdateAllCommandUI();
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(frame->IsAutoCyclerPaused());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(frame->IsAutoCyclerPaused());

    Restart();
    QToolBar* again = frame->Toolbars()->UserToolbar(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->windowTitle(), QStringLiteral("My Bar"));
    EXPECT_FALSE(again->isHidden());
    EXPECT_EQ(CToolbarCustomizer::ButtonCommands(again), (QList<int>{pause, tile}));
    EXPECT_EQ(again->actions().first(), frame->Command(pause));
}

// The bars' menu: the View menu's bar toggles as View names them, the user's toolbars by name
// (ticked while shown), "Customize..."; choosing a toolbar's item shows or hides it, which the
// next start keeps.
TEST_F(ToolbarCustomizeTest, TheBarsMenuListsTheUserToolbarsWithTheirTicks)
{
    Show();
    QToolBar* mine = frame->Toolbars()->CreateUserToolbar(QStringLiteral("Mine & Yours"));
    QToolBar* other = frame->Toolbars()->CreateUserToolbar(QStringLiteral("Other"));
    ASSERT_TRUE(mine && other);
    const QList<MenuItem> items = BarsMenuOn(frame->Bar(CMainFrame::ID_TOOLBAR));
    QList<int> ids;
    for (const MenuItem& item : items)
        ids << item.id;
    EXPECT_EQ(ids, (QList<int>{59392, 32777, 33554, 32961, 32783, 33354, 33407, 33338, 59393, kFirstUserCommand,
                               kFirstUserCommand + 1, CMainFrame::ID_CUSTOMIZE}));
    EXPECT_EQ(UserItems(items), (QList<MenuItem>{{kFirstUserCommand, QStringLiteral("Mine && Yours"), true},
                                                 {kFirstUserCommand + 1, QStringLiteral("Other"), true}}));

    // Chosen from the menu a right click on the toolbar itself popped up.
    BarsMenuOn(mine, kFirstUserCommand);
    EXPECT_TRUE(mine->isHidden());
    EXPECT_EQ(UserItems(BarsMenuOn(other)),
              (QList<MenuItem>{{kFirstUserCommand, QStringLiteral("Mine && Yours"), false},
                               {kFirstUserCommand + 1, QStringLiteral("Other"), true}}));

    Restart();
    ASSERT_NE(frame->Toolbars()->UserToolbar(0), nullptr);
    EXPECT_TRUE(frame->Toolbars()->UserToolbar(0)->isHidden());
    EXPECT_EQ(frame->Toolbars()->UserToolbar(0)->windowTitle(), QStringLiteral("Mine & Yours"));
    EXPECT_EQ(CommandItemState(*frame, kFirstUserCommand), "E-");
    EXPECT_EQ(CommandItemState(*frame, kFirstUserCommand + 1), "E+");
}

// Delete in the sheet takes the toolbar away and frees its command for the next new one; at most
// ten exist.
TEST_F(ToolbarCustomizeTest, DeleteFreesTheToolbarsIdAndTenIsTheMost)
{
    Show();
    WithSheet([&](CCustomizeSheet* sheet) {
        for (const char* name : {"One", "Two"}) {
            AnswerNamePrompt(QString::fromLatin1(name));
            sheet->NewButton()->click();
        }
        QToolBar* one = frame->Toolbars()->UserToolbar(0);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(frame->Toolbars()->UserToolbar(1), nullptr);
        QPointer<QToolBar> gone(one);
        sheet->BarList()->setCurrentItem(ItemWith(sheet->BarList(), one->objectName()));
        ASSERT_TRUE(sheet->DeleteButton()->isEnabled());
        sheet->DeleteButton()->click();
        EXPECT_FALSE(gone);
        EXPECT_EQ(frame->Toolbars()->UserToolbar(0), nullptr);
        EXPECT_EQ(ItemWith(sheet->BarList(), QString::number(CToolbarCustomizer::kFirstUserToolbarControl)), nullptr);
        AnswerNamePrompt(QStringLiteral("Three"));
        sheet->NewButton()->click();
        ASSERT_NE(frame->Toolbars()->UserToolbar(0), nullptr);
        EXPECT_EQ(frame->Toolbars()->UserToolbar(0)->windowTitle(), QStringLiteral("Three"));
        // A built-in bar is neither renamed nor deleted.
        sheet->BarList()->setCurrentItem(ItemWith(sheet->BarList(), QString::number(kToolBarControl)));
        EXPECT_FALSE(sheet->DeleteButton()->isEnabled());
        EXPECT_FALSE(sheet->RenameButton()->isEnabled());
        EXPECT_TRUE(sheet->ResetButton()->isEnabled());
    });
    EXPECT_EQ(UserItems(BarsMenuOn(frame->Bar(CMainFrame::ID_TOOLBAR))),
              (QList<MenuItem>{{kFirstUserCommand, QStringLiteral("Three"), true},
                               {kFirstUserCommand + 1, QStringLiteral("Two"), true}}));
    EXPECT_EQ(CommandItemState(*frame, kFirstUserCommand + 2), "G-");

    for (int n = 2; n < CToolbarCustomizer::kUserToolbarCount; ++n)
        ASSERT_NE(frame->Toolbars()->CreateUserToolbar(QStringLiteral("Bar %1").arg(n)), nullptr);
    EXPECT_EQ(frame->Toolbars()->CreateUserToolbar(QStringLiteral("Eleventh")), nullptr);
    WithSheet([](CCustomizeSheet* sheet) { EXPECT_FALSE(sheet->NewButton()->isEnabled()); });
}

// Stored button lists: a command the program no longer has is skipped; a damaged list is read up
// to its first damaged item; a user toolbar without a name is no toolbar. Reset gives a built-in
// bar its own buttons again.
struct StoredCase {
    const char* name;
    const char* toolBar;     // the Tool Bar's stored list
    QList<int> buttons;      // what it holds after the start
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
const StoredCase kStoredCases[] = {
    {"plain", "32800,32798", {32800, 32798}},
    {"a command no longer made", "32798,99999,32800", {32798, 32800}},
    {"a damaged item ends it", "32798,abc,32800", {32798}},
    {"a trailing comma", "32799,", {32799}},
    {"a negative id", "32798,-5,32800", {32798}},
    {"spaces around the ids", " 32798 , 32799", {32798, 32799}},
    {"emptied by the user", "", {}},
    {"nothing readable", "garbage", {}},
};

class StoredButtonsTest : public ToolbarCustomizeTest, public ::testing::WithParamInterface<StoredCase> {
protected:
    void Stored() override
    {
        WriteProfileString(kSection, QStringLiteral("Toolbar%1Buttons").arg(kToolBarControl),
                           QString::fromLatin1(GetParam().toolBar));
        WriteProfileString(kSection, QStringLiteral("UserToolbar1"), QStringLiteral("Kept"));
        WriteProfileString(kSection, QStringLiteral("Toolbar%1Buttons").arg(CToolbarCustomizer::kFirstUserToolbarControl + 1),
                           QString::fromLatin1(GetParam().toolBar));
        WriteProfileString(kSection, QStringLiteral("UserToolbar2"), QStringLiteral("  "));
    }
};

TEST_P(StoredButtonsTest, AreReadAsFarAsTheyHold)
{
    const QToolBar* toolBar = frame->Bar(CMainFrame::ID_TOOLBAR);
    EXPECT_EQ(CToolbarCustomizer::ButtonCommands(toolBar), GetParam().buttons);
    ASSERT_NE(frame->Toolbars()->UserToolbar(1), nullptr);
    EXPECT_EQ(frame->Toolbars()->UserToolbar(1)->windowTitle(), QStringLiteral("Kept"));
    EXPECT_EQ(CToolbarCustomizer::ButtonCommands(frame->Toolbars()->UserToolbar(1)), GetParam().buttons);
    EXPECT_EQ(frame->Toolbars()->UserToolbar(2), nullptr);
    EXPECT_EQ(frame->Toolbars()->UserToolbarCount(), 1);

    Show();
    WithSheet([&](CCustomizeSheet* sheet) {
        sheet->BarList()->setCurrentItem(ItemWith(sheet->BarList(), QString::number(kToolBarControl)));
        sheet->ResetButton()->click();
    });
    EXPECT_EQ(CToolbarCustomizer::ButtonCommands(toolBar),
              (QList<int>{32798, 32799, 32800, 57607, 57635, 57634, 57637}));
    EXPECT_FALSE(HasProfileEntry(kSection, QStringLiteral("Toolbar%1Buttons").arg(kToolBarControl)));
}

INSTANTIATE_TEST_SUITE_P(Lists, StoredButtonsTest, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The offscreen platform's drag ends as soon as it starts, the button still held down: as a drag
// cancelled with Escape ends. The button stays where it was, also once it is let go.
TEST_F(ToolbarCustomizeTest, ADragEndedBeforeTheButtonIsLetGoKeepsTheButton)
{
    Show();
    QToolBar* toolBar = frame->Bar(CMainFrame::ID_TOOLBAR);
    const QList<int> shipped = CToolbarCustomizer::ButtonCommands(toolBar);
    ASSERT_TRUE(shipped.contains(32799));
    WithSheet([&](CCustomizeSheet*) {
        QWidget* button = toolBar->widgetForAction(frame->Command(32799));
        ASSERT_NE(button, nullptr);
        const QPoint at = button->rect().center();
        const QPoint away = at + QPoint(0, 4 * QApplication::startDragDistance());
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(button, away);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(CToolbarCustomizer::ButtonCommands(toolBar), shipped);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, away);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(CToolbarCustomizer::ButtonCommands(toolBar), shipped);
    });
    EXPECT_EQ(CToolbarCustomizer::ButtonCommands(toolBar), shipped);
}

// The sheet's check boxes show and hide the bars through their View commands.
TEST_F(ToolbarCustomizeTest, TheSheetsCheckBoxesShowAndHideTheBars)
{
    Show();
    QToolBar* chartBar = frame->Bar(CMainFrame::ID_CHARTBAR);
    QToolBar* workspaceBar = frame->WorkspaceBar();
    ASSERT_FALSE(chartBar->isHidden());
    ASSERT_TRUE(workspaceBar->isHidden());
    WithSheet([&](CCustomizeSheet* sheet) {
        for (QToolBar* bar : {chartBar, static_cast<QToolBar*>(workspaceBar)}) {
            QListWidgetItem* item = ItemWith(sheet->BarList(), bar->objectName());
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->checkState() == Qt::Checked, !bar->isHidden());
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    });
    EXPECT_TRUE(chartBar->isHidden());
    EXPECT_FALSE(workspaceBar->isHidden());
    EXPECT_EQ(CommandItemState(*frame, CMainFrame::ID_VIEW_CHART_BAR), "E-");
    EXPECT_EQ(CommandItemState(*frame, CMainFrame::ID_VIEW_WORKSPACE_BAR), "E+");
}

} // namespace

namespace {

// Closing the frame while the sheet is up ends the sheet first, then the frame closes as ever.
TEST_F(ToolbarCustomizeTest, ClosingTheFrameEndsTheSheetFirst)
{
    Show();
    WithSheet([&](CCustomizeSheet* sheet) {
        EXPECT_FALSE(frame->close());
        EXPECT_FALSE(frame->IsDestroyed());
        EXPECT_FALSE(sheet->isVisible());
    });
    EXPECT_TRUE(waitFor([&] { return frame->IsDestroyed(); }));
    EXPECT_FALSE(frame->Toolbars()->IsCustomizing());
}

} // namespace
