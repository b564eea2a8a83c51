// The symbol and interval bar's Properties dialog, driven by control id.

#include "app/sym_intv_properties_dlg.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(SymIntvPropertiesDlgTest, RemoveSelectsTheNextOrLastEntryAndCloseReturnsTheLists)
{
    CSymIntvPropertiesDlg dlg({"IBM", "MSFT", "AAPL"}, {"D", "15"});
    auto* symbols = dlg.findChild<QListWidget*>(QStringLiteral("1467"));
    auto* intervals = dlg.findChild<QListWidget*>(QStringLiteral("1469"));
    auto* removeSymbol = dlg.findChild<QPushButton*>(QStringLiteral("1468"));
    auto* removeInterval = dlg.findChild<QPushButton*>(QStringLiteral("1470"));
    ASSERT_TRUE(symbols && intervals && removeSymbol && removeInterval);

    const struct {
        int select;
        int selectedAfter;   // -1: the list is empty
        const char* remaining;
    } steps[] = {
        {0, 0, "MSFT,AAPL"},   // the entry now at the same place
        {1, 0, "MSFT"},        // the last entry went: the new last one
        {0, -1, ""},
    };
    for (const auto& s : steps) {
        symbols->setCurrentRow(s.select);
        removeSymbol->click();
        QStringList left;
        for (int i = 0; i < symbols->count(); ++i)
            left << symbols->item(i)->text();
        EXPECT_EQ(left.join(','), QString::fromLatin1(s.remaining));
        EXPECT_EQ(symbols->currentRow(), s.selectedAfter);
    }
    removeSymbol->click();   // nothing selected, nothing happens
    intervals->setCurrentRow(0);
    removeInterval->click();
    dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.m_symbols.isEmpty());
    EXPECT_EQ(dlg.m_intervals, QStringList{"15"});
}

} // namespace
