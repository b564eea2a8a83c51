#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "host/plugin_registry.h"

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
