#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include "host/plugin_registry.h"
#include "host/sheets_links.h"
#include "sheets/grid/grid_model.h"
#include "sheets/sheets_install.h"
#include "util/brand.h"

// The sheets' "Plugins" menus list what the registry holds: enabled column plug-ins only, and a
// plug-in disabled after the menu was built no longer gives its library.
TEST(SheetPluginRegistry, ListsEnabledColumnPluginsOnly)
{
    CPluginRegistry& registry = CPluginRegistry::Instance();
    registry.Clear();
    const QString folder = CPluginRegistry::UserPluginFolder();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/column.so");
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_TEST_COLUMN_PLUGIN), path));
    const PluginIdentity id = CPluginRegistry::IdentifyPlugin(path);
    ASSERT_EQ(id.kind, TQ_PLUGIN_QUOTE_SHEET_COLUMN);
    ASSERT_TRUE(registry.AddPluginIfNew(path, id.guid, 1));

    const auto items = registry.EnabledQuoteSheetPlugins();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].first, id.guid);
    EXPECT_EQ(items[0].second, QStringLiteral("Test column"));
    EXPECT_EQ(registry.EnabledQuoteSheetPluginPath(id.guid), path);

    ASSERT_TRUE(registry.SetEnabled(id.guid, false));
    EXPECT_TRUE(registry.EnabledQuoteSheetPlugins().isEmpty());
    EXPECT_TRUE(registry.EnabledQuoteSheetPluginPath(id.guid).isEmpty());
    EXPECT_TRUE(registry.EnabledQuoteSheetPluginPath(QUuid::createUuid()).isEmpty());
    registry.Clear();
}

// A column's help is the brand's page for the plug-in when the brand names one, and only then
// the plug-in's own: the grid asks the plug-in nothing when the registry has an address.
TEST(SheetPluginRegistry, ColumnHelpIsTheBrandsPageBeforeThePluginsOwn)
{
    const struct {
        const char* brand;
        const char* help;
        int asked;   // how often the plug-in was asked for its own address
    } cases[] = {
        {"[Brand]\n[pluginhelp]\n{1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809}=https://help.example.org/column\n",
         "https://help.example.org/column", 0},
        {"[Brand]\n", "https://plugin.example/column-help", 1},
    };
    struct Restore {
        ~Restore()
        {
            g_Brand = CBrand();
            SetGridPluginServices({});
            CPluginRegistry::Instance().Clear();
        }
    } restore;
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Brand.ini"));
        QFile brand(ini);
        ASSERT_TRUE(brand.open(QIODevice::WriteOnly));
        brand.write(c.brand);
        brand.close();
        g_Brand.Load(ini);

        CPluginRegistry& registry = CPluginRegistry::Instance();
        registry.Clear();
        const QString folder = CPluginRegistry::UserPluginFolder();
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/column.so");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_TEST_COLUMN_PLUGIN), path));
        const PluginIdentity id = CPluginRegistry::IdentifyPlugin(path);
        ASSERT_TRUE(registry.AddPluginIfNew(path, id.guid, 1));
        InstallGridPlugins(PluginHostSheetsLinks());
        // The counter of the copy the grid loads, not of the library it was copied from.
        QLibrary library(path);
        auto helpAsked = reinterpret_cast<int32_t (*)()>(library.resolve("TestHelpAsked"));
        ASSERT_NE(helpAsked, nullptr);

        CGridModel grid;
        grid.SetRowCount(2);
        grid.SetFixedRowCount(1);
        const int c0 = grid.InsertPluginColumnByGuid(-1, "1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809", "");
        ASSERT_GE(c0, 0) << c.brand;
        ASSERT_EQ(grid.GetColumnRecord(c0)->m_kind, kColPlugin);
        const int before = helpAsked();
        EXPECT_EQ(grid.GetColumnHelpUrl(c0), c.help) << c.brand;
        EXPECT_EQ(helpAsked() - before, c.asked) << c.brand;
    }
}
