#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "util/message_boxes.h"
#include "dialog_controls.h"
#include "util/profile.h"
#include "sheets/sheet_import_dialogs.h"

TEST(QuickSymbolImportDlg, SheetSymbolsAppendAndOkTrimsAndKeepsTheType)
{
    WriteProfileInt("QuickImport", "ImportType", 7);   // anything but 4 means Insert
    CQuickSymbolImportDlg dlg(nullptr, [](bool hasText) { return std::string(hasText ? "\r\n" : "") + "IBM MSFT"; });
    EXPECT_TRUE(Control<QRadioButton>(dlg, 1215)->isChecked());
    auto* edit = Control<QPlainTextEdit>(dlg, 1025);
    edit->setPlainText("  INTC");
    Control<QPushButton>(dlg, 1290)->click();
    EXPECT_EQ(edit->toPlainText(), "  INTC\nIBM MSFT");   // the edit keeps CR LF as one break
    Control<QRadioButton>(dlg, 1214)->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.m_text, "INTC\nIBM MSFT");
    EXPECT_EQ(dlg.m_type, 4);
    EXPECT_EQ(GetProfileInt("QuickImport", "ImportType", 0), 4);
}

TEST(ImportHotlistDlg, OkNeedsASelectedList)
{
    MessageBoxRecorder boxes;
    CImportHotlistDlg dlg(nullptr, {"Top Gainers", "Most Active"});
    EXPECT_TRUE(Control<QRadioButton>(dlg, 1216)->isChecked());
    dlg.accept();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "You must select a hotlist");
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    Control<QListWidget>(dlg, 1027)->setCurrentRow(1);
    Control<QRadioButton>(dlg, 1215)->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_name, "Most Active");
    EXPECT_EQ(dlg.m_type, 3);
}

TEST(ImportOptionChainDlg, RequestTextAndFixedMode)
{
    WriteProfileInt("ImportHotList", "ImportType", 2);
    CImportOptionChainDlg dlg(nullptr, "IBM", false);
    EXPECT_TRUE(Control<QRadioButton>(dlg, 1219)->isChecked());
    Control<QLineEdit>(dlg, 1220)->setText("50");
    Control<QComboBox>(dlg, 1223)->setCurrentIndex(1);
    dlg.accept();
    EXPECT_EQ(dlg.m_request, "IBM,,50,,Calls");
    EXPECT_EQ(dlg.m_type, 2);

    CImportOptionChainDlg fixed(nullptr, "MSFT", true);
    EXPECT_FALSE(Control<QRadioButton>(fixed, 1218)->isEnabled());
    Control<QComboBox>(fixed, 1222)->setCurrentIndex(3);
    fixed.accept();
    EXPECT_EQ(fixed.m_request, "MSFT,Mar,,,");
    EXPECT_EQ(fixed.m_type, 4);
    EXPECT_EQ(GetProfileInt("ImportHotList", "ImportType", 0), 2);   // the user's choice stays
}

TEST(ImportDialogs, AreWideEnoughForTheirWholeTitle)
{
    QFont caption = QApplication::font();
    caption.setBold(true);
    CImportOptionChainDlg chain(nullptr, "IBM", false);
    CQuickSymbolImportDlg quick(nullptr, {});
    for (QDialog* d : std::initializer_list<QDialog*>{&chain, &quick}) {
        SCOPED_TRACE(d->windowTitle().toStdString());
        d->adjustSize();
        // The caption in bold plus room for the window manager's buttons.
        EXPECT_GE(d->width(), QFontMetrics(caption).horizontalAdvance(d->windowTitle()) + 120);
    }
}
