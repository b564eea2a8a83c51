// A toolbar button dragged while the Customize sheet is up, through Qt's own drag loop, the one
// the desktop platforms run: Escape cancels the drag and the button stays where it was; let go
// off the bars, the button is gone; let go on another bar, it moves there. The offscreen platform
// has no drag loop (its drag ends as it starts), so this program runs on the minimal platform,
// which needs no display either.
#include <QApplication>
#include <QDrag>
#include <QMdiArea>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/main_frame.h"
#include "app/toolbar_customize.h"
#include "stand_in_doc.h"
#include "toolbar_customize_test.h"

static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// Before the application object is made.
const bool g_minimalPlatform = [] { return setenv("QT_QPA_PLATFORM", "minimal:fontconfig", 1) == 0; }();

constexpr int kDragged = 32799;   // a button of the Tool Bar as shipped

enum class Over { ChartBar, Workspace };
enum class Ending { Escape, LetGo };

struct DragCase {
    const char* name;
    Over over;           // where the pointer is when the drag ends; it passes over the Chart Bar first
    Ending ending;
    bool onToolBar;      // where the button is afterwards
    bool onChartBar;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

const DragCase kDragCases[] = {
    {"Escape off the bars", Over::Workspace, Ending::Escape, true, false},
    {"Escape over another bar", Over::ChartBar, Ending::Escape, true, false},
    {"let go off the bars", Over::Workspace, Ending::LetGo, false, false},
    {"let go on another bar", Over::ChartBar, Ending::LetGo, false, true},
};

class ToolbarDragTest : public ToolbarCustomizeTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ToolbarDragTest, EndsAsTheUserEndsIt)
{
    ASSERT_TRUE(g_minimalPlatform);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("minimal"));
    Show();
    QToolBar* toolBar = frame->Bar(CMainFrame::ID_TOOLBAR);
    QToolBar* chartBar = frame->Bar(CMainFrame::ID_CHARTBAR);
    QAction* command = frame->Command(kDragged);
    ASSERT_TRUE(toolBar && chartBar && command);
    ASSERT_TRUE(toolBar->actions().contains(command));
    ASSERT_FALSE(chartBar->actions().contains(command));
    const QList<int> chartButtons = CToolbarCustomizer::ButtonCommands(chartBar);

    WithSheet([&](CCustomizeSheet* sheet) {
        // Clear of the frame, so that the drag finds the bars and the workspace under the pointer.
        sheet->move(frame->frameGeometry().right() + 20, 0);
        QWidget* button = toolBar->widgetForAction(command);
        ASSERT_NE(button, nullptr);
        QWidget* end = GetParam().over == Over::ChartBar ? static_cast<QWidget*>(chartBar) : frame->centralWidget();
        const QPoint endAt = GetParam().over == Over::ChartBar ? QPoint(chartBar->width() - 4, chartBar->height() / 2)
                                                               : end->rect().center();

        // The user's part once the drag is under way (the drag's loop runs while they move).
        bool ended = false;
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!toolBar->findChild<QDrag*>())
                return;
            user.stop();
            QCoreApplication::sendPostedEvents();   // what the drag's start left queued
            QTest::mouseMove(chartBar, chartBar->rect().center());
            QTest::mouseMove(end, endAt);
            if (GetParam().ending == Ending::Escape)
                QTest::keyClick(sheet, Qt::Key_Escape);
            else
                QTest::mouseRelease(end, Qt::LeftButton, Qt::NoModifier, endAt);
            ended = true;
        });
        user.start();
        const QPoint at = button->rect().center();
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(button, at + QPoint(0, 4 * QApplication::startDragDistance()));   // returns when the drag ends
        ASSERT_TRUE(ended);
        if (GetParam().ending == Ending::Escape)
            QTest::mouseRelease(end, Qt::LeftButton, Qt::NoModifier, endAt);
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(sheet->isVisible());   // the Escape was the drag's, not the sheet's
    });
    EXPECT_EQ(toolBar->actions().contains(command), GetParam().onToolBar);
    EXPECT_EQ(chartBar->actions().contains(command), GetParam().onChartBar);
    QList<int> expected = chartButtons;
    if (GetParam().onChartBar)
        expected << kDragged;   // let go past the last button
    EXPECT_EQ(CToolbarCustomizer::ButtonCommands(chartBar), expected);
}

INSTANTIATE_TEST_SUITE_P(Drags, ToolbarDragTest, ::testing::ValuesIn(kDragCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

} // namespace
