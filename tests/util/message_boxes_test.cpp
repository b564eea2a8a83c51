#include "util/debug_log.h"
#include "util/message_boxes.h"
#include "util/string_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <cstdlib>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(MessageBoxes, CarryTheCaptionAndRecordAnswers)
{
    RegisterStringTable({{9001, "From the table"}});
    SetAppCaption("TolvaneQuote Test");
    MessageBoxRecorder rec;
    rec.answers = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    EXPECT_TRUE(AskYesNo(nullptr, "Sure?"));
    EXPECT_FALSE(AskYesNo(nullptr, "Sure?"));
    EXPECT_FALSE(AskYesNoFromId(nullptr, 9001));   // closed any other way: false
    MessageBoxFromId(nullptr, 9001);
    ASSERT_EQ(rec.boxes.size(), 4u);
    EXPECT_EQ(rec.boxes[2].text, "From the table");
    EXPECT_EQ(rec.boxes[3].icon, QMessageBox::Information);
    EXPECT_EQ(rec.boxes[3].buttons, QMessageBox::Ok);
    for (const auto& b : rec.boxes) {
        EXPECT_EQ(b.caption, "TolvaneQuote Test");
    }
    SetAppCaption("TolvaneQuote");
}

TEST(MessageBoxes, DebugWindowShowsNewestFirst)
{
    QListWidget list;
    SetDebugLogWindow(&list);
    DebugLog("one\n");
    DebugLog("two\n");
    SetDebugLogWindow(nullptr);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "two");
    EXPECT_EQ(list.item(0)->data(Qt::UserRole).toInt(), 0);
}

// The close prompt wears its own caption whatever the brand's, and Cancel still tells the box.
TEST(MessageBoxes, ConfirmPromptHasItsCaptionAndReportsTheBoxWithCancel)
{
    SetAppCaption("Some Brand");
    QString caption;
    QStringList buttons;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;   // not up yet: asked again at the next tick
        answer.stop();
        caption = box->windowTitle();
        for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            buttons << box->button(b)->text();
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::Cancel)->click();
    });
    answer.start(10);
    bool dontAsk = false;
    EXPECT_EQ(AskYesNoCancelDontAsk(nullptr, "Close?", &dontAsk, false), QMessageBox::Cancel);
    EXPECT_EQ(caption.toStdString(), "Tolvane Quote");
    EXPECT_EQ(buttons.join(QLatin1Char('|')).toStdString(), "&Yes|&No|&Cancel");
    EXPECT_TRUE(dontAsk);
    SetAppCaption("TolvaneQuote");
}

// The caller's inputs reach the prompt: the first state of "Don't ask me again." (1604) and
// whether "&Cancel" may be chosen; the text shows in 1603; every answer reports the box.
TEST(MessageBoxes, ConfirmPromptTakesItsTickAndItsNoCancelFlag)
{
    const struct {
        bool tickedAtStart, noCancel;
        bool tick;                              // the state the user leaves the box in
        QMessageBox::StandardButton click;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {false, false, false, QMessageBox::Yes, QMessageBox::Yes},
        {true, false, true, QMessageBox::No, QMessageBox::No},
        {true, false, false, QMessageBox::Cancel, QMessageBox::Cancel},
        {false, true, true, QMessageBox::Yes, QMessageBox::Yes},
        {true, true, true, QMessageBox::No, QMessageBox::No},
    };
    for (const auto& c : cases) {
        bool seenTick = !c.tickedAtStart, cancelEnabled = false, named = false;
        QString text;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;   // not up yet: asked again at the next tick
            answer.stop();
            auto* check = box->findChild<QCheckBox*>(QStringLiteral("1604"));
            auto* label = box->findChild<QLabel*>(QStringLiteral("1603"));
            named = check && label;
            if (check)
                seenTick = check->isChecked();
            if (label)
                text = label->text();
            cancelEnabled = box->button(QMessageBox::Cancel)->isEnabled();
            box->checkBox()->setChecked(c.tick);
            box->button(c.click)->click();
        });
        answer.start(10);
        bool dontAsk = c.tickedAtStart;
        EXPECT_EQ(AskYesNoCancelDontAsk(nullptr, "Close?", &dontAsk, c.noCancel), c.answer);
        ASSERT_TRUE(named);
        EXPECT_EQ(text.toStdString(), "Close?");
        EXPECT_EQ(seenTick, c.tickedAtStart) << c.tickedAtStart << c.noCancel;
        EXPECT_EQ(cancelEnabled, !c.noCancel) << c.tickedAtStart << c.noCancel;
        EXPECT_EQ(dontAsk, c.tick) << c.tickedAtStart << c.noCancel;
    }
}

// Without Cancel the user must answer Yes or No: Escape and the close box leave the prompt up.
// With Cancel they are Cancel. Whatever ends it, the answer reads the box back.
TEST(MessageBoxes, ConfirmPromptWithoutCancelIgnoresEscapeAndTheCloseBox)
{
    enum class Way { Escape, Close };
    const struct {
        bool noCancel;
        Way way;
        bool staysUp;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {true, Way::Escape, true, QMessageBox::Yes},
        {true, Way::Close, true, QMessageBox::Yes},
        {false, Way::Escape, false, QMessageBox::Cancel},
        {false, Way::Close, false, QMessageBox::Cancel},
    };
    for (const auto& c : cases) {
        const int row = int(&c - cases);
        bool tried = false, stayedUp = false, guardFired = false;
        QPointer<QMessageBox> prompt;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;   // not up yet: asked again at the next tick
            if (!tried) {
                tried = true;
                prompt = box;
                box->checkBox()->setChecked(true);
                if (c.way == Way::Escape) {
                    QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
                    QTest::keyClick(focus, Qt::Key_Escape);
                } else {
                    box->close();   // what the window's close box sends
                }
                return;   // the next tick sees whether it is still up
            }
            answer.stop();
            stayedUp = box == prompt;
            box->button(QMessageBox::Yes)->click();
        });
        answer.start(10);
        QTimer guard;   // ends a prompt nothing else ended, as a failure
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                guardFired = true;
                box->done(QMessageBox::Abort);
            }
        });
        guard.start(10000);
        bool dontAsk = false;
        EXPECT_EQ(AskYesNoCancelDontAsk(nullptr, "Close?", &dontAsk, c.noCancel), c.answer) << row;
        answer.stop();
        guard.stop();
        EXPECT_FALSE(guardFired) << row;
        EXPECT_TRUE(tried) << row;
        EXPECT_EQ(stayedUp, c.staysUp) << row;
        EXPECT_TRUE(dontAsk) << row;
    }
}

} // namespace

// A message box with a short text and a long caption comes out wide enough for its title.
TEST(MessageBoxes, AreWideEnoughForTheirWholeTitle)
{
    const QString titles[] = {QStringLiteral("TolvaneQuote"), QStringLiteral("TolvaneQuote - Workspace Save Problems")};
    for (const QString& title : titles) {
        QMessageBox box(QMessageBox::Information, title, QStringLiteral("OK?"), QMessageBox::Ok);
        FitMessageBoxToTitle(box);
        box.show();
        EXPECT_GE(box.width(), WindowWidthForTitle(&box, title)) << title.toStdString();
        box.hide();
    }
}

// A pump inside a handler runs while the program's loop still stands: the pump that meets a quit
// (asked before it from the handler, or during it) answers 0, once; a quit a window refused is no
// quit. Run in a fresh process, whose one event loop the quit ends.
TEST(PumpWaitingMessagesDeathTest, AnswersZeroForTheQuitItMeets)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int code = 0;
            QTimer::singleShot(0, [&code] {
                code += PumpWaitingMessages() == 1 ? 0 : 1;       // nothing asked yet
                QCoreApplication::quit();
                code += PumpWaitingMessages() == 0 ? 0 : 10;      // the quit asked before it
                code += PumpWaitingMessages() == 1 ? 0 : 100;     // told once
            });
            QCoreApplication::exec();
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            int code = 0;
            QTimer::singleShot(0, [&code] {
                QTimer::singleShot(0, [] { QCoreApplication::quit(); });
                code += PumpWaitingMessages() == 0 ? 0 : 10;      // asked while it pumps
            });
            QCoreApplication::exec();
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            struct Stubborn : QWidget {
                void closeEvent(QCloseEvent* e) override { e->ignore(); }
            } window;
            window.show();
            int code = 0;
            QTimer::singleShot(0, [&code] {
                QCoreApplication::quit();   // refused: the window stays
                code += PumpWaitingMessages() == 1 ? 0 : 10;
                std::exit(code);
            });
            QCoreApplication::exec();
            std::exit(50);
        },
        ::testing::ExitedWithCode(0), "");
}
