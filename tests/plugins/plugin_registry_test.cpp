#include "plugin_test_support.h"

#include "host/plugin_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PluginRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(CPluginRegistry::UserPluginFolder()).removeRecursively();
        QFile::remove(CPluginRegistry::CachePath());
        registry.Clear();
        alertPath = InstallTestPlugin("recording_alert", "a.so");
        displayPath = InstallTestPlugin("test_display", "b.so");
    }
    CPluginRegistry& registry = CPluginRegistry::Instance();
    QString alertPath, displayPath;
};

TEST_F(PluginRegistryTest, CacheRowsAreSortedByDescriptionAndWrittenBackWithComments)
{
    const QString other = InstallTestPlugin("not_a_plugin", "c.so");
    // Display first in the file, alert second: the table sorts them by description.
    WriteCache("[Plugins]\nVersion=1.00\n0," + displayPath.toUtf8() + "\n; kept comment\n\n" +
               "1," + alertPath.toUtf8() + "\nno comma here\n1,\n");
    QStringList told;
    registry.LoadCache([&](const QString& status) { told << status; });
    // The splash names each cached library as it is taken in, in the order of the file.
    EXPECT_EQ(told, (QStringList{"b.so Loading...", "Recording Alerts Loading..."}));
    registry.ScanPluginFolder();
    const auto entries = registry.Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].description, "Recording Alerts");
    EXPECT_EQ(entries[0].enabled, 1);
    // A disabled library is not loaded: known by its file name until it is enabled.
    EXPECT_EQ(entries[1].description, "b.so");
    EXPECT_FALSE(entries[1].identified);
    EXPECT_EQ(entries[1].enabled, 0);   // the scan does not re-enable a cached entry
    EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n1," + alertPath.toUtf8() + "\n0," +
                               displayPath.toUtf8() + "\n; kept comment\n");
    EXPECT_FALSE(registry.IsPathRegistered(other));
}

TEST_F(PluginRegistryTest, CacheCases)
{
    const QByteArray a = alertPath.toUtf8();
    const struct {
        const char* name;
        QByteArray cache;
        int count;
        int firstEnabled;
    } cases[] = {
        {"duplicate GUID keeps the first row", "[Plugins]\nVersion=1.00\n0," + a + "\n1," + a + "\n", 1, 0},
        {"a non-number before the comma is 0", "[Plugins]\nVersion=1.00\nx," + a + "\n", 1, 0},
        {"the old section name is read", "[VqPlugins]\nVersion=1.00\n1," + a + "\n", 1, 1},
        {"a wrong first line loads nothing", "[plugins]\nVersion=1.00\n1," + a + "\n", 0, -1},
        {"a row outside the plug-in folders is never loaded",
         "[Plugins]\nVersion=1.00\n1,/tmp/elsewhere/a.so\n", 1, 1},
    };
    for (const auto& c : cases) {
        registry.Clear();
        WriteCache(c.cache);
        registry.LoadCache();
        const auto entries = registry.Entries();
        ASSERT_EQ(entries.size(), c.count) << c.name;
        if (c.count) {
            EXPECT_EQ(entries[0].enabled, c.firstEnabled) << c.name;
        }
    }
    // The refused row is kept as "not a plug-in", so look-ups never return it.
    EXPECT_EQ(registry.Entries()[0].kind, TQ_PLUGIN_NONE);
}

// A cached flag other than 0 or 1 is kept as the row gave it: read, counted as enabled, left as
// it is when the manager enables the plug-in again, and written back.
TEST_F(PluginRegistryTest, ACachedEnabledFlagIsKeptAsGiven)
{
    const QUuid guid = CPluginRegistry::IdentifyPlugin(alertPath).guid;
    for (const int flag : {2, -1}) {
        registry.Clear();
        const QByteArray row = QByteArray::number(flag) + ',' + alertPath.toUtf8() + '\n';
        WriteCache("[Plugins]\nVersion=1.00\n" + row);
        registry.LoadCache();
        registry.ScanPluginFolder();
        ASSERT_EQ(registry.Entries().size(), 1) << flag;
        EXPECT_EQ(registry.Entries()[0].enabled, flag);
        EXPECT_EQ(registry.FindNameByGuid(guid, TQ_PLUGIN_ALERT_HANDLER), alertPath) << flag;
        EXPECT_TRUE(registry.SetEnabledByPath(alertPath, true)) << flag;
        ASSERT_TRUE(registry.SaveCache());
        EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n" + row) << flag;
    }
}

// A library's path holding a line break is written on one line: it never ends its row early nor
// adds a row of its own to the cache.
// Bytes that are no UTF-8 (a comment, a row's path written by another tool) come back as they
// were read: a path turned into replacement characters would name no file.
TEST_F(PluginRegistryTest, BytesThatAreNoUtf8ComeBackAsRead)
{
    const QByteArray latin1Path = "/tmp/caf\xe9/d\xfcr.so";
    const QByteArray cache = "[Plugins]\nVersion=1.00\n0," + latin1Path + "\n1," + alertPath.toUtf8() +
                             "\n; r\xe9sum\xe9 of my plug-ins\n;PluginIdentity=half a line \xe9\n";
    WriteCache(cache);
    registry.LoadCache();
    ASSERT_EQ(registry.Entries().size(), 2);
    ASSERT_TRUE(registry.SaveCache());
    const QByteArray saved = ReadCache();
    EXPECT_TRUE(saved.contains("\n0," + latin1Path + "\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\n; r\xe9sum\xe9 of my plug-ins\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\n;PluginIdentity=half a line \xe9\n")) << saved.toStdString();
    // Read and written again, the file stays the same.
    registry.Clear();
    registry.LoadCache();
    ASSERT_TRUE(registry.SaveCache());
    EXPECT_EQ(ReadCache(), saved);
}

TEST_F(PluginRegistryTest, APathWithALineBreakStaysOnItsRow)
{
    const QString broken = QFileInfo(alertPath).absolutePath() + QStringLiteral("/x.so\n1,") + displayPath;
    ASSERT_TRUE(registry.AddPluginIfNew(broken, QUuid::createUuid(), 0));
    ASSERT_TRUE(registry.SaveCache());
    const QByteArray cache = ReadCache();
    EXPECT_EQ(cache.count('\n'), 3) << cache.toStdString();
    EXPECT_FALSE(cache.contains("\n1," + displayPath.toUtf8() + "\n")) << cache.toStdString();
}

TEST_F(PluginRegistryTest, ScanTakesInTheProgramsPluginsButNothingDroppedIntoTheUsersFolder)
{
    InstallTestPlugin("not_a_plugin", "c.so");
    registry.ScanPluginFolder();
    for (const auto& e : registry.Entries()) {
        EXPECT_FALSE(e.path.startsWith(CPluginRegistry::UserPluginFolder())) << qPrintable(e.path);
        EXPECT_NE(e.kind, TQ_PLUGIN_NONE);
    }
    EXPECT_FALSE(registry.IsPathRegistered(alertPath));
    EXPECT_FALSE(registry.IsPathRegistered(CPluginRegistry::UserPluginFolder() + "/c.so"));
    // Once added (the user's consent) it is known by the cache, also in any letter case.
    ASSERT_TRUE(registry.AddPluginIfNew(alertPath, CPluginRegistry::IdentifyPlugin(alertPath).guid, 1));
    EXPECT_TRUE(registry.IsPathRegistered(alertPath.toUpper()));
}

TEST_F(PluginRegistryTest, ADisabledLibraryIsNeverLoaded)
{
    PluginLoadLog log;
    WriteCache("[Plugins]\nVersion=1.00\n0," + displayPath.toUtf8() + "\n");
    registry.LoadCache();
    registry.ScanPluginFolder();
    registry.BroadcastAlert(nullptr, "A", "B", 0, 0);
    EXPECT_EQ(registry.FindNameByGuid(QUuid("{7E570D15-0000-4000-8000-000000000001}"), TQ_PLUGIN_DISPLAY), "");
    EXPECT_EQ(log.Loads(), 0);
    ASSERT_EQ(registry.Entries().size(), 1);
    EXPECT_FALSE(registry.Entries()[0].identified);

    // Enabling it is the consent: it is identified then, and from the cache after that.
    ASSERT_TRUE(registry.SetEnabledByPath(displayPath, true));
    EXPECT_GT(log.Loads(), 0);
    EXPECT_EQ(registry.Entries()[0].description, "Test Display");
    EXPECT_EQ(registry.Entries()[0].kind, TQ_PLUGIN_DISPLAY);
}

TEST_F(PluginRegistryTest, TheCacheRemembersWhatADisabledLibraryIsWithoutLoadingIt)
{
    const QUuid display("{7E570D15-0000-4000-8000-000000000001}");
    for (const char* file : {"b.so", "b,100%.so"}) {
        SCOPED_TRACE(file);
        const QString path = InstallTestPlugin("test_display", file);
        registry.Clear();
        WriteCache("[Plugins]\nVersion=1.00\n1," + alertPath.toUtf8() + "\n1," + path.toUtf8() + "\n");
        registry.LoadCache();
        ASSERT_TRUE(registry.SetEnabled(display, false));
        ASSERT_TRUE(registry.SaveCache());
        const QByteArray cache = ReadCache();
        EXPECT_TRUE(cache.startsWith("[Plugins]\nVersion=1.00\n1," + alertPath.toUtf8() + "\n0," + path.toUtf8() + "\n"));

        PluginLoadLog log;
        registry.Clear();
        // Lines the reader does not know as its own are kept; a broken identity line is a comment.
        const QByteArray broken = ";PluginIdentity={7E570D15-0000-4000-8000-000000000001},x,3,/p,D\n";
        WriteCache(cache + broken);
        registry.LoadCache();
        EXPECT_EQ(log.Loads(), 0);
        const auto entries = registry.Entries();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[1].path, path);
        EXPECT_EQ(entries[1].description, "Test Display");
        EXPECT_EQ(entries[1].guid, display);
        EXPECT_EQ(entries[1].version, 0x200);
        EXPECT_EQ(entries[1].kind, TQ_PLUGIN_DISPLAY);
        EXPECT_FALSE(entries[1].identified);
        EXPECT_EQ(registry.FindNameByGuid(display, TQ_PLUGIN_DISPLAY), "");   // still disabled
        ASSERT_TRUE(registry.SaveCache());
        const QByteArray rows = "[Plugins]\nVersion=1.00\n1," + alertPath.toUtf8() + "\n0," + path.toUtf8() + "\n";
        EXPECT_EQ(ReadCache(), rows + broken + cache.mid(rows.size()));
        // Enabled again, it is loaded and its identity line goes.
        ASSERT_TRUE(registry.SetEnabled(display, true));
        EXPECT_GT(log.Loads(), 0);
        ASSERT_TRUE(registry.SaveCache());
        EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n1," + alertPath.toUtf8() + "\n1," + path.toUtf8() + "\n" + broken);
        QFile::remove(path);
    }
}

// A disabled row remembers the GUID its library said it had; another library (a copy of the same
// plug-in, or the file the user enabled instead) may have it too. Neither row is dropped for the
// other, whichever comes first: the enabled one answers for the GUID, the disabled one stays
// disabled and is never loaded, and the cache keeps both.
TEST_F(PluginRegistryTest, ADisabledRowWithAnotherLibrarysGuidIsKeptAndNotLoaded)
{
    const QUuid display("{7E570D15-0000-4000-8000-000000000001}");
    const QString copy = InstallTestPlugin("test_display", "d.so");
    const QByteArray enabledRow = "1," + displayPath.toUtf8() + "\n";
    const QByteArray disabledRow = "0," + copy.toUtf8() + "\n";
    const QByteArray identity = ";PluginIdentity={7E570D15-0000-4000-8000-000000000001},512,3," + copy.toUtf8() +
                                ",Test Display\n";
    for (const bool disabledFirst : {false, true}) {
        SCOPED_TRACE(disabledFirst ? "the disabled row first" : "the enabled row first");
        registry.Clear();
        WriteCache("[Plugins]\nVersion=1.00\n" + (disabledFirst ? disabledRow + enabledRow : enabledRow + disabledRow) +
                   identity);
        registry.LoadCache();
        registry.ScanPluginFolder();   // as at start-up
        EXPECT_EQ(registry.FindNameByGuid(display, TQ_PLUGIN_DISPLAY), displayPath);
        const auto entries = registry.Entries();
        ASSERT_EQ(entries.size(), 2);
        for (const auto& e : entries) {
            EXPECT_EQ(e.guid, display) << qPrintable(e.path);
            EXPECT_EQ(e.enabled, e.path == displayPath ? 1 : 0) << qPrintable(e.path);
            EXPECT_EQ(e.identified, e.path == displayPath) << qPrintable(e.path);   // the copy is not loaded
        }
        const QByteArray cache = ReadCache();
        EXPECT_TRUE(cache.contains("\n" + enabledRow)) << cache.toStdString();
        EXPECT_TRUE(cache.contains("\n" + disabledRow)) << cache.toStdString();
        EXPECT_TRUE(cache.contains("\n" + identity)) << cache.toStdString();
    }
    // Ticking the copy finds the GUID taken: it stays disabled. Deleting its row deletes it alone.
    EXPECT_FALSE(registry.SetEnabledByPath(copy, true));
    ASSERT_TRUE(registry.RemovePluginAtPath(copy));
    ASSERT_EQ(registry.Entries().size(), 1);
    EXPECT_EQ(registry.FindNameByGuid(display, TQ_PLUGIN_DISPLAY), displayPath);
}

// One library answers for a GUID: enabling a copy is refused while another copy is enabled (its
// path is told), and allowed once that one is disabled, whether the copy was loaded in this run or not.
TEST_F(PluginRegistryTest, OnlyOneCopyOfAPluginIsEnabledAndCopiesCanBeSwapped)
{
    const QUuid display("{7E570D15-0000-4000-8000-000000000001}");
    const QString copy = InstallTestPlugin("test_display", "d.so");
    WriteCache("[Plugins]\nVersion=1.00\n1," + displayPath.toUtf8() + "\n0," + copy.toUtf8() +
               "\n;PluginIdentity={7E570D15-0000-4000-8000-000000000001},512,3," + copy.toUtf8() + ",Test Display\n");
    registry.LoadCache();
    const auto enabledPaths = [&] {
        QStringList paths;
        for (const auto& e : registry.Entries())
            if (e.enabled)
                paths << e.path;
        return paths.join(' ').toStdString();
    };
    const struct {
        const char* step;
        QString path;
        bool enable;
        bool done;
        QString enabledCopy;
        QStringList enabledAfter;
    } steps[] = {
        {"the copy while the other is enabled", copy, true, false, displayPath, {displayPath}},
        {"the other off", displayPath, false, true, {}, {}},
        {"the copy, never loaded in this run", copy, true, true, {}, {copy}},
        {"the other, loaded in this run, while the copy is enabled", displayPath, true, false, copy, {copy}},
        {"the copy off", copy, false, true, {}, {}},
        {"the other again", displayPath, true, true, {}, {displayPath}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        QString enabledCopy;
        EXPECT_EQ(registry.SetEnabledByPath(s.path, s.enable, &enabledCopy), s.done);
        EXPECT_EQ(enabledCopy.toStdString(), s.enabledCopy.toStdString());
        EXPECT_EQ(enabledPaths(), s.enabledAfter.join(' ').toStdString());
        EXPECT_EQ(registry.FindNameByGuid(display, TQ_PLUGIN_DISPLAY), s.enabledAfter.value(0));
    }
    // Found by its GUID, the enabled copy is the one switched off, whichever row comes first.
    ASSERT_TRUE(registry.SetEnabledByPath(displayPath, false));
    ASSERT_TRUE(registry.SetEnabledByPath(copy, true));
    ASSERT_TRUE(registry.SetEnabled(display, false));
    EXPECT_EQ(enabledPaths(), "");
}

TEST_F(PluginRegistryTest, UnwritableCacheIsReported)
{
    QFile::remove(CPluginRegistry::CachePath());
    QDir().mkpath(CPluginRegistry::CachePath());   // a folder where the file should be
    EXPECT_FALSE(registry.SaveCache());
    QDir(CPluginRegistry::CachePath()).removeRecursively();
    EXPECT_TRUE(registry.SaveCache());
}

TEST_F(PluginRegistryTest, FanOutLoadsOnFirstAlertAndShutsDownOnceAtRelease)
{
    PluginRecorder recorder(alertPath);
    WriteCache("[Plugins]\nVersion=1.00\n1," + alertPath.toUtf8() + "\n");
    registry.LoadCache();
    // Identification and the properties probe never send the shut-down call.
    EXPECT_TRUE(CPluginRegistry::HasPluginProperties(alertPath));
    EXPECT_FALSE(CPluginRegistry::HasPluginProperties(displayPath));
    EXPECT_EQ(recorder.Records(), "");

    registry.BroadcastAlert(nullptr, "MSFT", "3PB(5) Bullish Reversal", TQ_NO_COLOR, TQ_NO_COLOR);
    registry.BroadcastAlert(nullptr, "IBM", "second", TQ_NO_COLOR, TQ_NO_COLOR);
    EXPECT_EQ(recorder.Records(), "alert:MSFT|3PB(5) Bullish Reversal|time;alert:IBM|second|time;");

    recorder.Clear();
    registry.ReleaseLoadedPlugins();
    EXPECT_EQ(recorder.Records(), "destroy;shutdown;");
    recorder.Clear();
    registry.Clear();
    EXPECT_EQ(recorder.Records(), "");   // released already: nothing is sent twice
}

TEST_F(PluginRegistryTest, DisabledHandlerIsNeverCalledAndRemovalShutsALoadedOneDown)
{
    PluginRecorder recorder(alertPath);
    WriteCache("[Plugins]\nVersion=1.00\n0," + alertPath.toUtf8() + "\n");
    registry.LoadCache();
    registry.BroadcastAlert(nullptr, "A", "B", 0, 0);
    EXPECT_EQ(recorder.Records(), "");

    ASSERT_TRUE(registry.SetEnabledByPath(alertPath, true));
    const QUuid guid = registry.Entries()[0].guid;
    registry.BroadcastAlert(nullptr, "A", "B", 0, 0);
    EXPECT_TRUE(registry.RemovePlugin(guid));
    EXPECT_EQ(recorder.Records(), "alert:A|B|time;shutdown;");
    EXPECT_EQ(registry.Count(), 0);
    EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n");
}

TEST_F(PluginRegistryTest, GuidsCompareAsValuesWhateverTheirLetterCase)
{
    WriteCache("[Plugins]\nVersion=1.00\n1," + displayPath.toUtf8() + "\n");
    registry.LoadCache();
    EXPECT_EQ(registry.FindNameByGuid(QUuid("{7e570d15-0000-4000-8000-000000000001}"), TQ_PLUGIN_DISPLAY), displayPath);
    EXPECT_EQ(registry.FindNameByGuid(QUuid("{7E570D15-0000-4000-8000-000000000001}"), TQ_PLUGIN_ALERT_HANDLER), "");
}

} // namespace

#include "app/app_services.h"
#include "formula/function_catalog.h"
#include "host/field_providers.h"
#include "marketdata/rank_data_service.h"

namespace {

// The field-provider fixture registered, enabled and started as at start-up.
class FieldProviderTest : public PluginRegistryTest {
protected:
    void SetUp() override
    {
        PluginRegistryTest::SetUp();
        fieldsPath = InstallTestPlugin("test_fields", "f.so");
        recorder = std::make_unique<PluginRecorder>(fieldsPath);
        WriteCache("[Plugins]\nVersion=1.00\n1," + fieldsPath.toUtf8() + "\n");
        registry.LoadCache();
        CreateFieldProviderPlugins();
        ASSERT_EQ(FieldProviderPlugins().size(), 1);
        provider = FieldProviderPlugins()[0];
    }
    QString fieldsPath;
    std::unique_ptr<PluginRecorder> recorder;
    CColumnProvider* provider = nullptr;
};

TEST_F(FieldProviderTest, FieldProviderJoinsTheProvidersAndLeavesThroughItsOwnEntries)
{
    EXPECT_EQ(provider->GetName(), "Test Fields");
    EXPECT_NE(std::find(ProviderArray().begin(), ProviderArray().end(), provider), ProviderArray().end());
    const int code = CFunctionCatalog::Instance().FindCodeByName("tstfield");
    ASSERT_NE(CFunctionCatalog::Instance().FindByCode(code), nullptr);
    EXPECT_EQ(CFunctionCatalog::Instance().FindByCode(code)->m_ownerProvider, provider);
    double value = 0;
    EXPECT_TRUE(provider->GetValue(nullptr, provider->Columns()[0].get(), "", 0, &value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(provider->Initialize());

    ASSERT_TRUE(registry.RemovePlugin(registry.Entries()[0].guid));
    const CFunctionCatalogEntry* gone = CFunctionCatalog::Instance().FindByCode(
        CFunctionCatalog::Instance().FindCodeByName("tstfield"));
    EXPECT_TRUE(!gone || gone->m_name != "tstField");
    EXPECT_TRUE(FieldProviderPlugins().isEmpty());
    EXPECT_TRUE(ProviderArray().empty());
    EXPECT_EQ(recorder->Records(), "create;init;shutdown;destroy;");
}

TEST_F(FieldProviderTest, RemovedFieldProviderLeavesItsCellsDetached)
{
    auto cell = std::make_unique<CServerDataSubscription>(nullptr, "IBM", 0, provider,
                                                          provider->Columns()[0].get());
    cell->AttachToProvider(1);
    recorder->Clear();

    ASSERT_TRUE(registry.RemovePlugin(registry.Entries()[0].guid));
    EXPECT_EQ(cell->GetProvider(), nullptr);
    EXPECT_EQ(cell->GetProviderField(), nullptr);
    EXPECT_EQ(recorder->Records(), "shutdown;unsubscribe;destroy;");
    cell.reset();   // the provider is gone: the cell must not call it
    EXPECT_EQ(recorder->Records(), "shutdown;unsubscribe;destroy;");
}

// The PlugIns manager's Delete of a row takes away the provider that row's library started, and
// no other: a copy of the library beside it (disabled, remembering the same GUID) started none,
// so deleting the copy's row leaves the live provider serving, whichever row the cache lists first.
TEST_F(FieldProviderTest, DeletingACopysRowLeavesTheProviderItsLibraryStartedServing)
{
    const auto entries = registry.Entries();
    ASSERT_EQ(entries.size(), 1);
    const QString copy = InstallTestPlugin("test_fields", "g.so");
    const QByteArray liveRow = "1," + fieldsPath.toUtf8() + "\n";
    const QByteArray copyRow = "0," + copy.toUtf8() + "\n";
    const QByteArray identity = ";PluginIdentity=" + entries[0].guid.toString().toUtf8() + "," +
                                QByteArray::number(entries[0].version) + ",5," + copy.toUtf8() + "," +
                                entries[0].description.toUtf8() + "\n";
    const auto tstField = [] {
        const CFunctionCatalogEntry* e = CFunctionCatalog::Instance().FindByCode(
            CFunctionCatalog::Instance().FindCodeByName("tstfield"));
        return e && e->m_name == "tstField" ? e->m_ownerProvider : nullptr;
    };
    for (const bool copyFirst : {false, true}) {
        SCOPED_TRACE(copyFirst ? "the copy's row first" : "the live row first");
        ReleaseFieldProviderPlugins();
        registry.Clear();
        WriteCache("[Plugins]\nVersion=1.00\n" + (copyFirst ? copyRow + liveRow : liveRow + copyRow) + identity);
        registry.LoadCache();
        CreateFieldProviderPlugins();
        ASSERT_EQ(FieldProviderPlugins().size(), 1);
        CColumnProvider* live = FieldProviderPlugins()[0];
        ASSERT_EQ(tstField(), live);
        recorder->Clear();

        ASSERT_TRUE(registry.RemovePluginAtPath(copy));
        EXPECT_EQ(FieldProviderPlugins(), QList<CColumnProvider*>{live});
        EXPECT_EQ(ProviderArray(), std::vector<CColumnProvider*>{live});
        EXPECT_EQ(tstField(), live);
        double value = 0;
        EXPECT_TRUE(live->GetValue(nullptr, live->Columns()[0].get(), "", 0, &value));
        EXPECT_EQ(value, 42);
        EXPECT_EQ(recorder->Records(), "");   // neither stopped nor destroyed

        ASSERT_TRUE(registry.RemovePluginAtPath(fieldsPath));
        EXPECT_TRUE(FieldProviderPlugins().isEmpty());
        EXPECT_TRUE(ProviderArray().empty());
        EXPECT_EQ(tstField(), nullptr);
        EXPECT_EQ(recorder->Records(), "shutdown;destroy;");
    }
}

TEST(ColumnProviders, TheDataServiceIsAColumnProvider)
{
    CRankDataService service;
    CColumnProvider* provider = &service;
    EXPECT_EQ(provider->GetName(), "Tolvane");
    EXPECT_EQ(provider->UsageMask(), 7u);
    EXPECT_FALSE(provider->GetValue(nullptr, nullptr, "", 0, nullptr));   // no cells installed
}

} // namespace
