#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "host/plugin_registry.h"

// The sheets' "Plugins" menu numbers what the registry holds: enabled column plug-ins only, and a
// number no longer names a plug-in once it is disabled.
TEST(SheetPluginRegistry, NumbersEnabledColumnPluginsOnly)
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

    const auto items = registry.NumberQuoteSheetPlugins(9200, 9300);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].first, QStringLiteral("Test column"));
    EXPECT_EQ(items[0].second, 9200);
    EXPECT_EQ(registry.FindQuoteSheetPluginByCommand(9200), path);

    ASSERT_TRUE(registry.SetEnabled(id.guid, false));
    EXPECT_TRUE(registry.NumberQuoteSheetPlugins(9200, 9300).isEmpty());
    EXPECT_TRUE(registry.FindQuoteSheetPluginByCommand(9200).isEmpty());
    // No room left: nothing is numbered past the last id.
    ASSERT_TRUE(registry.SetEnabled(id.guid, true));
    EXPECT_TRUE(registry.NumberQuoteSheetPlugins(9301, 9300).isEmpty());
    registry.Clear();
}
