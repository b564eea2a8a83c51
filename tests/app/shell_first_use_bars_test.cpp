// The symbol bar and the status bar of a first start, driven as the keyboard and the window
// system drive them: keys go to the widget that holds the focus, the frame has its first size.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QAbstractItemView>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

#include "app/feed_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "util/draw_helpers.h"
#include "util/owner_draw_combo.h"
#include "util/profile.h"
#include "app/status_bar.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "main_frame_test.h"

namespace {

class FirstUseBarsTest : public MainFrameTest {
protected:
    // The tool windows stay closed: they would take the keyboard from the frame.
    void BeforeFrame() override
    {
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 0);
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 0);
    }
    void TearDown() override
    {
        CSymbolLinkHub::SetSymbolQualifier({});
        MainFrameTest::TearDown();
    }
    void ShowActive()
    {
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
};

// A click in the field and typing, as a user does: the keys reach whichever widget the
// application gives the focus, not the field itself.
TEST_F(FirstUseBarsTest, ReturnAfterTypingInTheBarAppliesTheQualifiedSymbol)
{
    CSymbolLinkHub::SetSymbolQualifier([](const QString& s) {
        return s.trimmed().compare(QLatin1String("msft"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("NASDAQ:MSFT") : s.trimmed();
    });
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    struct Case { bool inInterval; const char* typed; const char* symbol; const char* interval; Qt::Key key; };
    const Case cases[] = {
        {false, "msft", "NASDAQ:MSFT", "1", Qt::Key_Return},
        {true, "5", "NASDAQ:MSFT", "5", Qt::Key_Enter},
    };
    for (const Case& c : cases) {
        QComboBox* combo = c.inInterval ? bar->IntervalCombo() : bar->SymbolCombo();
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, QString::fromLatin1(c.typed));
        QTest::keyClick(focus, c.key);
        EXPECT_EQ(GetSymbolLinkHub()->CurrentSymbol(), QString::fromLatin1(c.symbol)) << c.typed;
        EXPECT_EQ(GetSymbolLinkHub()->CurrentInterval(), QString::fromLatin1(c.interval)) << c.typed;
        EXPECT_EQ(bar->SymbolCombo()->currentText(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(combo->lineEdit()->selectedText(), combo->currentText()) << "the applied text is selected";
    }
}

TEST_F(FirstUseBarsTest, StatusPanesNeverOverlapAtTheFirstFrameSize)
{
    ShowActive();
    QStatusBar* status = frame->statusBar();
    for (int width : {853, 700, 1280}) {
        frame->resize(width, 600);
        QApplication::processEvents();
        QList<QLabel*> panes;
        for (QLabel* l : status->findChildren<QLabel*>())
            if (l->objectName().startsWith(QLatin1String("StatusPane")) && l->isVisible())
                panes << l;
        ASSERT_GE(panes.size(), 8);
        for (QLabel* a : panes) {
            for (QLabel* b : panes)
                if (a != b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << width << " " << a->objectName().toStdString() << " " << b->objectName().toStdString();
                }
            EXPECT_LE(a->geometry().right(), status->width()) << width << " " << a->objectName().toStdString();
        }
        // The market time stays readable in full.
        QLabel* clock = status->findChild<QLabel*>(QStringLiteral("StatusPane%1").arg(ID_PANE_MARKET_TIME));
        ASSERT_NE(clock, nullptr);
        EXPECT_GE(clock->contentsRect().width(), clock->fontMetrics().horizontalAdvance(QStringLiteral("88:88:88")))
            << width;
    }
}

// Every built-in interval reads whole in the symbol bar's field ("Quarterly" was cut to
// "Qua...rly").
TEST_F(FirstUseBarsTest, IntervalsReadWholeInTheField)
{
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    QComboBox* intervals = bar->IntervalCombo();
    QApplication::processEvents();
    for (const QString& interval : CSymbolBar::DefaultIntervals())
        EXPECT_GE(intervals->lineEdit()->width(), intervals->fontMetrics().horizontalAdvance(interval))
            << interval.toStdString();
}

// Each of the bar's lists drops down as tall as its items, up to the screen, and as wide as its
// widest item: the intervals showed 10 of their 12 ("Yearly" and "Tick" needed scrolling), the
// link groups read "Bri...Red".
TEST_F(FirstUseBarsTest, DropDownsShowEveryItemWhole)
{
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList symbols;
    for (int i = 0; i < 14; ++i)
        symbols << QStringLiteral("SYM%1").arg(i);
    symbols << QStringLiteral("NASDAQ:AVERYLONGSYMBOLNAME");
    bar->SetLists(symbols, CSymbolBar::DefaultIntervals());
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many << QStringLiteral("S%1").arg(i);
    const struct {
        const char* combo;
        QStringList symbols;   // empty: as set above
        bool whole;            // every item shows; else the list reaches the screen's height
    } cases[] = {
        {"1015", {}, true}, {"1008", {}, true}, {"1085", {}, true}, {"1086", {}, true}, {"1015", many, false},
    };
    for (const auto& c : cases) {
        if (!c.symbols.isEmpty())
            bar->SetLists(c.symbols, CSymbolBar::DefaultIntervals());
        auto* combo = bar->findChild<QComboBox*>(QString::fromLatin1(c.combo));
        ASSERT_NE(combo, nullptr) << c.combo;
        QApplication::processEvents();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window())) << c.combo;
        const QRect screen = combo->screen()->geometry();
        if (c.whole) {
            for (int row = 0; row < combo->count(); ++row) {
                const QModelIndex index = combo->model()->index(row, 0);
                const QRect item = view->visualRect(index);
                EXPECT_TRUE(item.top() >= 0 && item.bottom() < view->viewport()->height())
                    << c.combo << " row " << row << " at " << item.top() << " of " << view->viewport()->height();
                EXPECT_GE(view->viewport()->width(), view->sizeHintForIndex(index).width())
                    << c.combo << " " << combo->itemText(row).toStdString();
            }
        } else {
            EXPECT_GT(view->window()->height(), screen.height() / 2) << c.combo;
        }
        EXPECT_LE(view->window()->height(), screen.height()) << c.combo;
        EXPECT_EQ(view->textElideMode(), Qt::ElideNone) << c.combo;
        combo->hidePopup();
    }
}

// Only Enter and a pick from a list apply the bar. Text left in a field without Enter goes
// nowhere when the user moves on (a click in a window, Tab), even text equal to a list item.
TEST_F(FirstUseBarsTest, TextLeftInTheBarWithoutEnterIsNotApplied)
{
    CSymbolLinkHub::SetSymbolQualifier([](const QString& s) {
        return s.trimmed().compare(QLatin1String("msft"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("NASDAQ:MSFT") : s.trimmed();
    });
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    // A window of the frame that takes the focus when clicked, as a chart does.
    auto* elsewhere = new QLineEdit;
    std::unique_ptr<QMdiSubWindow> window(frame->MdiArea()->addSubWindow(elsewhere));
    window->show();
    const auto typeInto = [&](QComboBox* combo, const char* text, Qt::Key key) {
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, QString::fromLatin1(text));
        if (key != Qt::Key_unknown)
            QTest::keyClick(focus, key);
    };
    typeInto(bar->SymbolCombo(), "msft", Qt::Key_Return);
    typeInto(bar->SymbolCombo(), "IBM", Qt::Key_Return);
    ASSERT_EQ(bar->SymbolItems(), (QStringList{"NASDAQ:MSFT", "IBM"}));
    ASSERT_EQ(hub->CurrentSymbol(), "IBM");
    ASSERT_EQ(hub->CurrentInterval(), "1");

    struct Case { bool inInterval; const char* typed; bool tab; };
    const Case cases[] = {
        {false, "NASDAQ:MSFT", false},   // a list item, then a click in a window
        {true, "30", false},
        {false, "zzzz", true},           // Tab on to the next control
        {false, "NASDAQ:MSFT", true},
        {true, "Daily", true},
    };
    for (const Case& c : cases) {
        QComboBox* combo = c.inInterval ? bar->IntervalCombo() : bar->SymbolCombo();
        typeInto(combo, c.typed, c.tab ? Qt::Key_Tab : Qt::Key_unknown);
        if (!c.tab)
            QTest::mouseClick(elsewhere, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_FALSE(combo->hasFocus()) << c.typed;
        EXPECT_EQ(hub->CurrentSymbol(), "IBM") << c.typed;
        EXPECT_EQ(hub->CurrentInterval(), "1") << c.typed;
        // Nor later: "All" hands over the item the bar holds, which is still the applied one.
        QTest::mouseClick(bar->findChild<QCheckBox*>(QStringLiteral("1114")), Qt::LeftButton);
        EXPECT_EQ(hub->CurrentSymbol(), "IBM") << c.typed;
        EXPECT_EQ(hub->CurrentInterval(), "1") << c.typed;
    }

    // A pick from the list applies at once, with the mouse or with the keys in the list.
    QComboBox* symbols = bar->SymbolCombo();
    symbols->showPopup();
    QAbstractItemView* view = symbols->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(symbols->model()->index(0, 0)).center());
    EXPECT_EQ(hub->CurrentSymbol(), "NASDAQ:MSFT");
    QComboBox* intervals = bar->IntervalCombo();
    QTest::mouseClick(intervals->lineEdit(), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(intervals->view()->window()));
    QWidget* list = QApplication::focusWidget();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(hub->CurrentInterval(), "30");
    window.reset();   // before the frame goes
}

// Enter anywhere in the bar presses its default button: the bar's texts are applied from each
// of its controls alike.
TEST_F(FirstUseBarsTest, EnterAnywhereInTheBarAppliesIt)
{
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    struct Case { const char* control; const char* symbol; Qt::Key key; };
    const Case cases[] = {
        {"1085", "AAA", Qt::Key_Return}, {"1086", "BBB", Qt::Key_Enter}, {"1114", "CCC", Qt::Key_Return},
        {"1016", "DDD", Qt::Key_Return}, {"1015", "EEE", Qt::Key_Return}, {"1008", "FFF", Qt::Key_Enter},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(bar->SymbolCombo()->lineEdit(), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.symbol));
        auto* control = bar->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        control->setFocus(Qt::TabFocusReason);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == control || control->isAncestorOf(focus)) << c.control;
        QTest::keyClick(focus, c.key);
        EXPECT_EQ(hub->CurrentSymbol(), QString::fromLatin1(c.symbol)) << c.control;
        EXPECT_TRUE(bar->SymbolItems().contains(QString::fromLatin1(c.symbol))) << c.control;
    }
}

// The bar's two link-group pickers draw their items as every dialog's link-colour pickers do: the
// group's colour image on a light grey ground, in the list and in the closed combo.
TEST_F(FirstUseBarsTest, LinkGroupPickersAreTheOwnerDrawnLinkColourPickers)
{
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    const QColor grey(192, 192, 192);
    auto holds = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    for (const char* id : {"1085", "1086"}) {
        auto* combo = bar->findChild<COwnerDrawCombo*>(QString::fromLatin1(id));
        ASSERT_NE(combo, nullptr) << id;
        EXPECT_EQ(combo->kind(), COwnerDrawCombo::Kind::LinkColor) << id;
        ASSERT_EQ(combo->count(), 8) << id;
        combo->setCurrentIndex(3);   // Blue
        QApplication::processEvents();
        const QImage closed = combo->grab().toImage();
        EXPECT_TRUE(holds(closed, grey)) << id;
        EXPECT_TRUE(holds(closed, LinkGroupColor(3))) << id;
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window())) << id;
        const QImage list = view->viewport()->grab().toImage();
        for (int row = 0; row < combo->count(); ++row) {
            const QRect item = view->visualRect(combo->model()->index(row, 0));
            EXPECT_EQ(item.height(), MeasureLinkColorComboItem()) << id << " row " << row;
            const QImage one = list.copy(item);
            EXPECT_TRUE(holds(one, LinkGroupColor(row))) << id << " row " << row;
            if (row != combo->currentIndex()) {
                EXPECT_TRUE(holds(one, grey)) << id << " row " << row;
            }
        }
        combo->hidePopup();
    }
}

// Whether the opaque pixels of a link-colour picture are drawn at some point of `shown` (its
// transparent margin takes the colour of whatever lies under it, and a list row may be lower
// than the whole picture).
bool ShowsLinkPicture(const QImage& shown, const QImage& picture)
{
    QRect opaque;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) == 255)
                opaque |= QRect(x, y, 1, 1);
    const QImage needle = picture.copy(opaque);
    for (int top = 0; top + needle.height() <= shown.height(); ++top)
        for (int left = 0; left + needle.width() <= shown.width(); ++left) {
            bool same = true;
            for (int y = 0; y < needle.height() && same; ++y)
                for (int x = 0; x < needle.width() && same; ++x)
                    if (qAlpha(needle.pixel(x, y)) == 255)
                        same = shown.pixelColor(left + x, top + y) == needle.pixelColor(x, y);
            if (same)
                return true;
        }
    return false;
}

// The symbol group picker shows the first link image set, the interval group picker the second
// (the one with the bar across its foot), as the caption buttons and the chart's strips do: in
// the closed combo and in its list.
TEST_F(FirstUseBarsTest, EachGroupPickerShowsItsOwnLinkImageSet)
{
    ShowActive();
    auto* bar = frame->findChild<CSymbolBar*>();
    ASSERT_NE(bar, nullptr);
    auto picture = [](int group, bool intervalSet) {
        QImage image(16, 15, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        if (intervalSet)
            DrawLinkColorImage2(p, group, QPoint(0, 0));
        else
            DrawLinkColorImage(p, group, QPoint(0, 0));
        return image;
    };
    const struct {
        const char* id;
        bool intervalSet;
    } cases[] = {{"1085", false}, {"1086", true}};
    for (const auto& c : cases) {
        auto* combo = bar->findChild<COwnerDrawCombo*>(QString::fromLatin1(c.id));
        ASSERT_NE(combo, nullptr) << c.id;
        for (int group : {0, 3, 7}) {
            combo->setCurrentIndex(group);
            QApplication::processEvents();
            const QImage closed = combo->grab().toImage();
            EXPECT_TRUE(ShowsLinkPicture(closed, picture(group, c.intervalSet))) << c.id << " group " << group;
            EXPECT_FALSE(ShowsLinkPicture(closed, picture(group, !c.intervalSet))) << c.id << " group " << group;
        }
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window())) << c.id;
        const QImage list = view->viewport()->grab().toImage();
        const QImage row = list.copy(view->visualRect(combo->model()->index(5, 0)));
        EXPECT_TRUE(ShowsLinkPicture(row, picture(5, c.intervalSet))) << c.id;
        EXPECT_FALSE(ShowsLinkPicture(row, picture(5, !c.intervalSet))) << c.id;
        combo->hidePopup();
    }
}

class FirstUseToolWindowsTest : public FirstUseBarsTest {
protected:
    void BeforeFrame() override
    {
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);
        for (const char* section : {"MarketClock", "MemoryStats"})
            WriteProfileString(QString::fromLatin1(section), QStringLiteral("WindowPos"), QString());
    }
};

// With no stored places, the clock and the memory figures open side by side over the frame, not
// one on top of the other where the lower one cannot be seen.
TEST_F(FirstUseToolWindowsTest, ToolWindowsOfAFirstStartOpenClearOfEachOther)
{
    frame->resize(853, 600);
    ShowActive();
    QWidget* clock = FeedFrameMarketClock(frame.get());
    QWidget* stats = FeedFrameMemoryStats(frame.get());
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(clock));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stats));
    EXPECT_FALSE(clock->frameGeometry().intersects(stats->frameGeometry()));
    const QRect frameRect = frame->frameGeometry();
    EXPECT_TRUE(frameRect.contains(clock->frameGeometry())) << "the clock lies over the frame";
    EXPECT_TRUE(frameRect.contains(stats->frameGeometry())) << "the memory figures lie over the frame";
}

} // namespace
