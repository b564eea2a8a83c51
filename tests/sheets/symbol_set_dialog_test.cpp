// The Import Symbol Set dialog over the simulated market: sectors and their industries fill the
// tree while the dialog stays responsive; only an industry is a result.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "util/profile.h"
#include "dialog_controls.h"
#include "sheets/sheet_import_dialogs.h"
#include "sheets/sheet_list_requests.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"
#include "test_support.h"

TEST(ImportSymbolSetDlg, SectorsThenIndustriesAndOnlyAnIndustryIsTheResult)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(200));
    WriteProfileInt("ImportSymSet", "ImportType", 3);
    CImportSymbolSetDlg dlg(nullptr, &market.feed);
    EXPECT_TRUE(Control<QRadioButton>(dlg, 1215)->isChecked());
    ASSERT_TRUE(tq::test::waitFor([&] {
        market.client.Pump();
        return !dlg.IsLoading();
    }, std::chrono::seconds(60)));
    auto* tree = Control<QTreeWidget>(dlg, 1213);
    ASSERT_GT(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* sector = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !sector; ++i)
        if (tree->topLevelItem(i)->childCount() > 0)
            sector = tree->topLevelItem(i);
    ASSERT_NE(sector, nullptr);

    tree->setCurrentItem(sector);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);   // a sector is no symbol set
    QTreeWidgetItem* industry = sector->child(0);
    tree->setCurrentItem(industry);
    Control<QRadioButton>(dlg, 1214)->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_industry, industry->text(0));
    EXPECT_EQ(dlg.m_type, 4);
    EXPECT_EQ(GetProfileInt("ImportSymSet", "ImportType", 0), 4);

    // The chosen industry names a group whose members the sheet then inserts.
    auto members = MakeSheetListRequest(&market.feed, SheetListKind::SymbolSet, dlg.m_industry.toStdString());
    ASSERT_NE(members, nullptr);
    for (int i = 0; i < 100 && !members->Finished(); ++i)
        market.client.Pump();
    EXPECT_FALSE(members->Symbols().empty());
}

TEST(ImportSymbolSetDlg, WithoutFeedSaysSoAndStaysOpen)
{
    CImportSymbolSetDlg dlg(nullptr, nullptr);
    EXPECT_FALSE(dlg.IsLoading());
    auto* tree = Control<QTreeWidget>(dlg, 1213);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

// OK takes the industry the user selected: one the focus frame stays on after its selection was
// taken off (Ctrl+click) is no choice, and the dialog stays open.
TEST(ImportSymbolSetDlg, OkTakesOnlyTheSelectedIndustry)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(200));
    CImportSymbolSetDlg dlg(nullptr, &market.feed);
    ASSERT_TRUE(tq::test::waitFor([&] {
        market.client.Pump();
        return !dlg.IsLoading();
    }, std::chrono::seconds(60)));
    auto* tree = Control<QTreeWidget>(dlg, 1213);
    QTreeWidgetItem* sector = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !sector; ++i)
        if (tree->topLevelItem(i)->childCount() > 1)
            sector = tree->topLevelItem(i);
    ASSERT_NE(sector, nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    tree->expandItem(sector);
    auto click = [&](QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = {}) {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualItemRect(item).center());
    };
    QPushButton* ok = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("OK"))
            ok = b;
    ASSERT_NE(ok, nullptr);

    click(sector->child(0));
    click(sector->child(0), Qt::ControlModifier);
    ASSERT_EQ(tree->currentItem(), sector->child(0));
    ASSERT_TRUE(tree->selectedItems().isEmpty());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    click(sector->child(1));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_industry, sector->child(1)->text(0));
}
