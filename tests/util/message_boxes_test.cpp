#include "util/debug_log.h"
#include "util/message_boxes.h"
#include "util/string_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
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
    EXPECT_EQ(AskYesNoCancelDontAsk(nullptr, "Close?", &dontAsk), QMessageBox::Cancel);
    EXPECT_EQ(caption.toStdString(), "Tolvane Quote");
    EXPECT_EQ(buttons.join(QLatin1Char('|')).toStdString(), "&Yes|&No|&Cancel");
    EXPECT_TRUE(dontAsk);
    SetAppCaption("TolvaneQuote");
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
