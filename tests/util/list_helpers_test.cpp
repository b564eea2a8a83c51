#include "util/command_ids.h"
#include "util/app_preferences.h"
#include "util/list_helpers.h"

#include <QComboBox>
#include <QMenu>
#include <climits>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

QListWidget* MakeList(QWidget* parent, int rows)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int i = 0; i < rows; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("item %1").arg(i), list);
        item->setData(Qt::UserRole, 100 + i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

TEST(ListHelpers, Selection)
{
    QWidget owner;
    QListWidget* empty = MakeList(&owner, 0);
    EXPECT_EQ(GetFirstSelectedItem(empty), -1);
    EXPECT_EQ(GetSelectedListItemData(empty), 0);
    EXPECT_EQ(GetSelectedListItemData(nullptr), 0);

    QListWidget* list = MakeList(&owner, 5);
    EXPECT_EQ(GetSelectedListItemData(list), 0);
    SelectListItem(list, 3);
    SelectListItem(list, 1);
    EXPECT_TRUE(IsListItemSelected(list, 3));
    EXPECT_EQ(GetFirstSelectedItem(list), 1);
    EXPECT_EQ(GetSelectedListItemData(list), 101);
    list->selectionModel()->setCurrentIndex(list->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(GetFocusedSelectedItem(list), 3);
    DeselectListItem(list, 3);
    EXPECT_FALSE(IsListItemSelected(list, 3));
    EXPECT_EQ(GetFocusedSelectedItem(list), 1);
    EXPECT_EQ(SelectListItemData(list, 104), 4);
    EXPECT_EQ(SelectListItemData(list, 999), -1);

    SetListItemCheck(list, 2, true);
    EXPECT_EQ(GetListItemCheck(list, 2), 1);
    EXPECT_EQ(GetListItemCheck(list, 0), 0);
}

TEST(ListHelpers, Combos)
{
    QComboBox combo;
    combo.addItem("Daily", 1);
    combo.addItem("Weekly", 2);
    combo.addItem("Monthly", 3);
    combo.setCurrentIndex(0);
    const struct { const char* text; int index; int selectedAfter; } cases[] = {
        {"Week", -1, 0},       // a part matches nothing
        {"WEEKLY", 1, 1},      // case does not matter
        {"monthly", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectComboString(&combo, c.text), c.index) << c.text;
        EXPECT_EQ(combo.currentIndex(), c.selectedAfter) << c.text;
    }
    EXPECT_EQ(SelectComboItemData(&combo, 2), 1);
    EXPECT_EQ(GetComboSelData(&combo), 2);
    EXPECT_EQ(GetComboSelData(nullptr), 0);
    QComboBox none;
    EXPECT_EQ(GetComboSelData(&none), 0);
}

TEST(ListHelpers, CatalogMenu)
{
    CSymbolCatalog indices;
    indices.name = "Indices";
    indices.flags = 1;
    indices.symbols = {{"INDEX:INDU", -1, 0, false, 7}, {"INDEX:COMPX", -1, 0, true, 7},
                       {"INDEX:SPX", -1, 0x10000000, false, 7}};
    CSymbolCatalog sectors;
    sectors.name = "Sectors";
    sectors.flags = 2;
    sectors.categories = {"Energy", "Tech"};
    sectors.symbols = {{"XOM", 0}, {"MSFT", 1}};
    sectors.hasSectorChoice = true;
    SymbolCatalogs() = {indices, sectors};

    QMenu parent;
    std::vector<std::unique_ptr<QMenu>> menus;
    int next = 5000;
    EXPECT_EQ(BuildCatalogMenu(&parent, 8, next, menus), 0);
    EXPECT_TRUE(parent.actions().isEmpty());
    for (const auto& catalog : SymbolCatalogs())
        for (const auto& s : catalog.symbols) {
            EXPECT_EQ(s.commandId, -1);
        }

    EXPECT_EQ(BuildCatalogMenu(&parent, 3, next, menus), 1);
    EXPECT_EQ(parent.actions().size(), 2);
    EXPECT_EQ(SymbolCatalogs()[0].symbols[0].commandId, 5000);
    EXPECT_EQ(SymbolCatalogs()[0].symbols[1].commandId, -1);   // hidden
    EXPECT_EQ(SymbolCatalogs()[0].symbols[2].commandId, -1);   // excluded flag
    EXPECT_EQ(SymbolCatalogs()[1].symbols[1].commandId, 5002);
    EXPECT_EQ(SymbolCatalogs()[1].sectorCommandId, 5003);
    EXPECT_EQ(next, 5004);
    SymbolCatalogs().clear();

    QMenu plain;
    AddCommand(&plain, "A", 10);
    plain.addSeparator();
    AddCommand(&plain, "B", 20);
    EXPECT_EQ(FindMenuItemPos(&plain, 20), 2);
    EXPECT_EQ(FindMenuItemPos(&plain, 30), -1);
    EXPECT_EQ(FindMenuItemPos(nullptr, 20), -1);
}

// What a catalogue's pop-up holds: its categories' pop-ups (a symbol of no category in a catalogue
// with categories is in none), nothing for a catalogue with neither categories nor symbols even
// where it offers the sector choice, and never an id past the last one allowed.
TEST(ListHelpers, CatalogMenuShapes)
{
    using Symbol = CSymbolCatalog::Symbol;
    const struct Case {
        const char* name;
        CSymbolCatalog catalog;
        uint32_t mask;
        int lastId;
        int returned;
        QStringList items;        // the catalogue pop-up's items; none when it is left out
        std::vector<int> ids;     // the symbols' command ids
        int next;
    } cases[] = {
        {"no category beside categories", {"Sectors", 2, {"Energy", "Tech"}, {Symbol{"LOOSE"}, {"XOM", 0}, {"MSFT", 1}}, true},
         2, INT_MAX, 1, {"Energy", "Tech", "&Sector/Industry..."}, {-1, 5000, 5001}, 5003},
        {"empty with the sector choice", {"Ranks", 2, {}, {}, true}, 2, INT_MAX, 0, {}, {}, 5000},
        {"categories without symbols", {"Bare", 1, {"A"}, {}, false}, 1, INT_MAX, 1, {"A"}, {}, 5000},
        {"ids run out", {"Flat", 1, {}, {Symbol{"A"}, Symbol{"B"}, Symbol{"C"}}, true}, 3, 5001, 1, {"A", "B"},
         {5000, 5001, -1}, 5002},
    };
    for (const Case& c : cases) {
        std::vector<CSymbolCatalog> catalogs{c.catalog};
        QMenu parent;
        std::vector<std::unique_ptr<QMenu>> menus;
        int next = 5000;
        EXPECT_EQ(BuildCatalogMenu(catalogs, &parent, c.mask, next, menus, c.lastId), c.returned) << c.name;
        QStringList items;
        if (!parent.actions().isEmpty() && parent.actions()[0]->menu())
            for (QAction* a : parent.actions()[0]->menu()->actions())
                items << a->text();
        EXPECT_EQ(items, c.items) << c.name;
        std::vector<int> ids;
        for (const Symbol& s : catalogs[0].symbols)
            ids.push_back(s.commandId);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(next, c.next) << c.name;
    }
}

TEST(ListHelpers, LinkColorMenu)
{
    EXPECT_FALSE(IsColorMenuActive());
    {
        CLinkColorMenu menu(true);
        EXPECT_TRUE(IsColorMenuActive());
        ASSERT_EQ(menu.Menu()->actions().size(), 8);
        EXPECT_EQ(CommandIdOf(menu.Menu()->actions()[1]), 33038);
        EXPECT_EQ(menu.Menu()->actions()[7]->data().toInt(), 32944);
    }
    EXPECT_FALSE(IsColorMenuActive());
    // Both sets read the same, and the names stored in files stay as they were.
    const QStringList texts{"White (all)", "Yellow", "Cyan", "Blue", "Magenta", "Green", "Red", "Black (off)"};
    for (const bool second : {false, true}) {
        CLinkColorMenu menu(second);
        QStringList shown;
        for (QAction* a : menu.Menu()->actions())
            shown << a->text();
        EXPECT_EQ(shown, texts) << second;
    }
    EXPECT_STREQ(ColorGroupName(6), "BrightRed");
    EXPECT_STREQ(ColorGroupName(7), "Black");
}

} // namespace
