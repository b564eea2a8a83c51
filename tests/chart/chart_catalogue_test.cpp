// The chart menu's catalogue items make expression studies from the column providers' fields and
// sector/industry choices; the snapshot strip's "Fields" and "Plugins" submenus fill the cell the
// menu was opened on.

#include <QAction>
#include <QMenu>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

#include "app/app_services.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "chart/snapshot_wnd.h"
#include "chart/snapshot_widget.h"
#include "sheets/field_catalogue.h"
#include "marketdata/column_provider.h"
#include "marketdata/rank_data_service.h"
#include "util/command_ids.h"
#include "util/list_helpers.h"
#include "sheets/grid/grid_column_plugin.h"
#include "studies/formula_studies.h"

namespace {

QAction* FindAction(QObject* menu, const QString& text)
{
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == text && !a->menu())
            return a;
    return nullptr;
}

QMenu* FindMenu(QObject* menu, const QString& title)
{
    for (QMenu* m : menu->findChildren<QMenu*>())
        if (m->title() == title)
            return m;
    return nullptr;
}

// A research provider: two chart fields in two categories, a function and a hidden field that no
// menu lists, and a sector/industry choice that answers with a group number, a caption and a
// series.
class ResearchProvider final : public CColumnProvider {
public:
    explicit ResearchProvider(std::string name, unsigned mask) : CColumnProvider(std::move(name), mask)
    {
        AddColumn(0, 0, 0, 0, "", "Group Ranks", 1, "t7vGRank", "", "Group Rank", "GR");
        AddColumn(0, 0, 0, 0, "", "Momentum", 2, "rsMom", "", "Momentum Score", "MS");
        AddColumn(0, 0, 1, 0, "#", "Momentum", 3, "rsAvg", "rsAvg(Length)", "Momentum Average", "MA");
        AddColumn(0, 0, 0, 0x10000000, "", "Momentum", 4, "rsRaw", "", "Raw Momentum", "RM");
        m_sectorIndustry = 1;
    }
    bool ChooseSectorIndustry(QWidget*, std::string& inOut, std::string& out1, std::string& out2) override
    {
        ++asked;
        if (!answer)
            return false;
        inOut = "1207";
        out1 = "Semiconductors(Group Rank)";
        out2 = "t7vGRank";
        return true;
    }
    bool answer = true;
    int asked = 0;
};

class ChartCatalogueTest : public ::testing::Test {
protected:
    ChartCatalogueTest()
    {
        ProviderArray().push_back(&charts);
        ProviderArray().push_back(&sheetsOnly);
        doc.OnNewDocument();
        doc.OnLinkChange("IBM", "D", 0, 0, 0, 1);
        view = std::make_unique<CChartView>(&doc);
        view->resize(640, 480);
    }
    ~ChartCatalogueTest() override
    {
        view.reset();
        std::erase(ProviderArray(), &charts);
        std::erase(ProviderArray(), &sheetsOnly);
    }
    ResearchProvider charts{"Research", 2};
    ResearchProvider sheetsOnly{"Sheet Research", 1};
    CChartDoc doc;
    std::unique_ptr<CChartView> view;
};

TEST_F(ChartCatalogueTest, CatalogueItemsAddExpressionStudies)
{
    const struct Case {
        const char* item;
        const char* name;
        const char* text;
        const char* symbol;     // the study's symbol: the chart's unless the provider chose one
        const char* category;   // kept only for the rank categories
    } cases[] = {
        {"Group Rank", "t7vGRank", "t7vGRank", "IBM", "Group Ranks"},
        {"Momentum Score", "rsMom", "rsMom", "IBM", ""},
        {"&Sector/Industry...", "Semiconductors(Group Rank)", "t7vGRank", "1207", ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
        QAction* item = FindAction(menu.get(), QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        const int before = doc.StudyCount();
        doc.SetModifiedFlag(false);
        item->trigger();
        ASSERT_EQ(doc.StudyCount(), before + 1) << c.item;
        auto* study = dynamic_cast<CExpressionStudy*>(doc.GetStudy(before));
        ASSERT_NE(study, nullptr) << c.item;
        EXPECT_EQ(study->Name(), c.name);
        EXPECT_EQ(study->Text(), c.text);
        EXPECT_EQ(study->GetSymbol(), c.symbol);
        EXPECT_EQ(study->Category(), c.category);
        EXPECT_TRUE(doc.IsModified()) << c.item;
    }
}

TEST_F(ChartCatalogueTest, MenuListsOnlyChartFieldsAndADeclinedChoiceAddsNothing)
{
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    EXPECT_NE(FindMenu(menu.get(), QStringLiteral("Research")), nullptr);
    EXPECT_EQ(FindMenu(menu.get(), QStringLiteral("Sheet Research")), nullptr);
    EXPECT_EQ(FindAction(menu.get(), QStringLiteral("Momentum Average")), nullptr);   // takes arguments
    EXPECT_EQ(FindAction(menu.get(), QStringLiteral("Raw Momentum")), nullptr);       // hidden
    // The categories are submenus of the provider's.
    QMenu* momentum = FindMenu(menu.get(), QStringLiteral("Momentum"));
    ASSERT_NE(momentum, nullptr);
    EXPECT_EQ(momentum->actions().size(), 1);

    charts.answer = false;
    const int before = doc.StudyCount();
    FindAction(menu.get(), QStringLiteral("&Sector/Industry..."))->trigger();
    EXPECT_EQ(charts.asked, 1);
    EXPECT_EQ(doc.StudyCount(), before);
    // Ids outside the catalogue's range are not its commands.
    EXPECT_FALSE(view->OnCatalogCommand(kSnapshotCommandId));
}

// The chart's catalogue menu is the program's one catalogue menu: every item is the command of
// its id, found by it as any menu's command is; a provider with categories lists its fields by
// category only, so a field of no category is in none of its menus.
TEST_F(ChartCatalogueTest, TheCatalogueMenuIsTheOneCatalogueMenu)
{
    charts.AddColumn(0, 0, 0, 0, "", "", 5, "rsVol", "", "Research Volume", "RV");
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    QMenu* research = FindMenu(menu.get(), QStringLiteral("Research"));
    ASSERT_NE(research, nullptr);
    QStringList shape;
    int items = 0;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            ++items;
            const int id = a->data().toInt();
            EXPECT_EQ(CommandIdOf(a), id) << a->text().toStdString();
            EXPECT_GE(FindMenuItemPos(m, id), 0) << a->text().toStdString();
        }
    };
    walk(research);
    for (QAction* a : research->actions())
        shape << a->text();
    EXPECT_EQ(items, 3);
    EXPECT_EQ(shape, (QStringList{"Group Ranks", "Momentum", "&Sector/Industry..."}));
    EXPECT_EQ(FindAction(menu.get(), QStringLiteral("Research Volume")), nullptr);
}

// The data service's catalogue in the chart's Studies menu: its listed categories in the order the
// service lists them (the unlisted ones, and a record whose flags keep it out of menus, nowhere),
// each item adding the series it names.
class ChartDataServiceCatalogueTest : public ::testing::Test {
protected:
    ChartDataServiceCatalogueTest()
    {
        ProviderArray().push_back(&service);
        doc.OnNewDocument();
        doc.OnLinkChange("IBM", "D", 0, 0, 0, 1);
        view = std::make_unique<CChartView>(&doc);
        view->resize(640, 480);
    }
    ~ChartDataServiceCatalogueTest() override
    {
        view.reset();
        std::erase(ProviderArray(), &service);
    }
    static std::string Texts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        return texts.join(QLatin1Char('|')).toStdString();
    }
    static QMenu* SubMenu(QMenu* menu, const QString& title)
    {
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (a->menu() && a->text() == title)
                return a->menu();
        return nullptr;
    }
    CRankDataService service{[](const std::string&, const std::string&) { return std::string(); }};
    CChartDoc doc;
    std::unique_ptr<CChartView> view;
};

TEST_F(ChartDataServiceCatalogueTest, CategoriesStandInTheServicesOrderAndEachItemAddsItsSeries)
{
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    QMenu* tolvane = FindMenu(menu.get(), QStringLiteral("Tolvane"));
    ASSERT_NE(tolvane, nullptr);
    EXPECT_EQ(Texts(tolvane), "Issues|Options|Short Interest|Group Ranks|Group Indicators|Sector Ranks|"
                              "Sector Indicators|Ford Data|Other Options|&Sector/Industry...");
    QMenu* options = SubMenu(tolvane, QStringLiteral("Options"));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(Texts(options), "Tolvane Options Rank (D)|Tolvane Option Composite (D)|"
                              "Put/Call Ratio 10-Day Average (D)|Call/Put Ratio 10-Day Average (D)|"
                              "Put/Call Tolvane Ratio 10-Day Average (D)|Call/Put Tolvane Ratio 10-Day Average (D)|"
                              "Put Open Interest 10-Day Average (D)|Call Open Interest 10-Day Average (D)|"
                              "Put/Call Flow Ratio 10-Day Average (D)");

    const struct Case {
        const char* category;
        const char* item;
        const char* series;
    } cases[] = {
        {"Options", "Tolvane Options Rank (D)", "t7vTolvaneOptionsRank"},
        {"Issues", "TechRank (D)", "t7vIssuesTechRank"},
        {"Group Ranks", "Rank (D)", "t7vGroupIssueRank"},
        {"Sector Ranks", "Rank (D)", "t7vSectorIssueRank"},
        {"Short Interest", "Shares Short (M)", "t7vSharesShort"},
        {"Other Options", "Put/Call Ratio (D)", "t7vPutCallRatio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        menu.reset(view->BuildChartMenu(nullptr));
        QMenu* category = SubMenu(FindMenu(menu.get(), QStringLiteral("Tolvane")), QString::fromLatin1(c.category));
        ASSERT_NE(category, nullptr);
        QAction* item = FindAction(category, QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        const int before = doc.StudyCount();
        item->trigger();
        ASSERT_EQ(doc.StudyCount(), before + 1);
        auto* study = dynamic_cast<CExpressionStudy*>(doc.GetStudy(before));
        ASSERT_NE(study, nullptr);
        EXPECT_EQ(study->Name(), c.series);
        EXPECT_EQ(study->Text(), c.series);
        EXPECT_EQ(study->GetSymbol(), "IBM");
    }
}

// Every provider's pop-up in the chart's menu lists its categories as the provider orders them.
TEST_F(ChartDataServiceCatalogueTest, EveryProvidersCategoriesStandInItsOwnOrder)
{
    ResearchProvider research{"Research", 2};
    ProviderArray().push_back(&research);
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    for (CColumnProvider* provider : ProviderArray()) {
        if (!(provider->UsageMask() & 2))
            continue;
        SCOPED_TRACE(provider->GetName());
        QMenu* popup = FindMenu(menu.get(), QString::fromStdString(provider->GetName()));
        ASSERT_NE(popup, nullptr);
        QStringList shown, expected;
        for (QAction* a : popup->actions())
            if (a->menu())
                shown << a->text();
        for (const std::string& category : ProviderMenuCategories(*provider))
            expected << QString::fromStdString(category);
        EXPECT_EQ(shown, expected);
    }
    std::erase(ProviderArray(), &research);
}

class SnapshotMenusTest : public ::testing::Test {
protected:
    const QString kPlugin = QStringLiteral(TQ_TEST_COLUMN_PLUGIN);
    const QUuid kGuid{QStringLiteral("1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809")};

    void SetUp() override
    {
        GridPluginServices ps;
        ps.load = LoadGridColumnPluginLibrary;
        ps.pathForGuid = [this](const QUuid& g) { return registered && g == kGuid ? kPlugin : QString(); };
        ps.enabledPlugins = [this] {
            return registered ? std::vector<GridPluginListing>{{kGuid, QStringLiteral("Test column")}}
                              : std::vector<GridPluginListing>{};
        };
        SetGridPluginServices(ps);
        strip = new CSnapshotWidget(&doc, &chart);
        wnd = strip->Model();
    }
    void TearDown() override { SetGridPluginServices({}); }
    QPoint CellPoint(int i) const { return wnd->m_cells[size_t(i)]->m_rect.center(); }

    bool registered = true;
    CChartDoc doc;
    QWidget chart;
    CSnapshotWidget* strip = nullptr;
    CSnapshotWnd* wnd = nullptr;
};

TEST_F(SnapshotMenusTest, FieldsSetTheCellTheMenuWasOpenedOn)
{
    const struct Case {
        const char* item;
        const char* expression;
        const char* shortDesc;
        int format, align;
        bool rules;   // Net and Net% are coloured by their sign
    } cases[] = {
        {"Last", "Trade", "T", kSsDontCare, 1, false},
        {"Symbol", "Symbol", "Sym", kSsString, 0, false},
        {"Net%", "NetPct", "%", kSsDontCare, 1, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMenu> menu(strip->BuildMenu(CellPoint(2)));
        QAction* item = FindAction(menu.get(), QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr) << c.item;
        doc.SetModifiedFlag(false);
        item->trigger();
        const CSsCell& cell = *wnd->m_cells[2];
        EXPECT_EQ(cell.m_expression, c.expression) << c.item;
        EXPECT_EQ(cell.ShortDesc, c.shortDesc) << c.item;
        EXPECT_EQ(cell.FullDesc, c.item);
        EXPECT_EQ(cell.ColFormat, c.format) << c.item;
        EXPECT_EQ(cell.ColAlign, c.align) << c.item;
        EXPECT_EQ(cell.ColorRules() != nullptr, c.rules) << c.item;
        EXPECT_TRUE(doc.IsModified()) << c.item;
    }
}

TEST_F(SnapshotMenusTest, PluginsListTheEnabledColumnPluginsAndSkipOneThatLeft)
{
    wnd->SetSymbol("IBM");
    std::unique_ptr<QMenu> menu(strip->BuildMenu(CellPoint(1)));
    QAction* item = FindAction(menu.get(), QStringLiteral("Test column"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(wnd->m_cells[1]->IsPluginCell());
    EXPECT_EQ(wnd->m_cells[1]->m_pluginPath, kPlugin);

    // A plug-in removed while its menu was up does nothing.
    menu.reset(strip->BuildMenu(CellPoint(0)));
    registered = false;
    FindAction(menu.get(), QStringLiteral("Test column"))->trigger();
    EXPECT_FALSE(wnd->m_cells[0]->IsPluginCell());

    // Off the cells both submenus are greyed; with no plug-in the Plugins menu is too.
    menu.reset(strip->BuildMenu(QPoint(2, 2)));
    EXPECT_FALSE(FindMenu(menu.get(), QStringLiteral("Fields"))->isEnabled());
    EXPECT_FALSE(FindMenu(menu.get(), QStringLiteral("Plugins"))->isEnabled());
    menu.reset(strip->BuildMenu(CellPoint(0)));
    EXPECT_TRUE(FindMenu(menu.get(), QStringLiteral("Fields"))->isEnabled());
    EXPECT_FALSE(FindMenu(menu.get(), QStringLiteral("Plugins"))->isEnabled());
}

} // namespace
