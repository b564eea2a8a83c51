// A .sym list with two headings, imported into a quote sheet of the whole program through the
// sheet's own command, the workspace saved through Save Workspace As; then a fresh process of
// this test opens the file as the program opens the workspace it is started with, and walks the
// sheet as a user does: Return on each row, Space round it, the auto-cycler round it, Copy. The
// chart and Level II linked to the sheet show no heading, and the feed is asked for none. The
// same file as it was written before headings were marked opens as it always did: its headings
// are read as symbols.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QFile>
#include <QMdiArea>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "sim_market_options.h"
#include "test_support.h"
#include "tests/sheets/heading_walk.h"
#include "tests/sheets/sheet_file_helpers.h"

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "host/lii_doc.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "formula/formula_token.h"
#include "platform/dravix/dravix_client.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view_extras.h"
#include "sheets/sheets_install.h"
#include "util/app_preferences.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

// The simulated market's feed, with every request's expression noted on the way.
class RecordingFeed final : public CDataFeed {
public:
    explicit RecordingFeed(CDataFeed& feed) : CDataFeed(feed.GetFeedKind()), m_feed(feed) {}
    std::vector<std::string> asked;

    const char* GetUserName() override { return m_feed.GetUserName(); }
    const char* GetUserPswd(bool flag) override { return m_feed.GetUserPswd(flag); }
    void Disconnect() override { m_feed.Disconnect(); }
    void NextServer() override { m_feed.NextServer(); }
    void Shutdown() override { m_feed.Shutdown(); }
    std::uint32_t GetServerIP() override { return m_feed.GetServerIP(); }
    CFeedTopListSet* CreateTopListSet(const char* e) override { return Note(e), m_feed.CreateTopListSet(e); }
    void DeleteTopListSet(CFeedTopListSet* set) override { m_feed.DeleteTopListSet(set); }
    DWORD GetServerDelay() override { return m_feed.GetServerDelay(); }
    DWORD GetNBytesReceived() override { return m_feed.GetNBytesReceived(); }
    void PriceToBuff(DWORD price, BYTE type, char* buffer, int length) override
    {
        m_feed.PriceToBuff(price, type, buffer, length);
    }
    std::uint16_t GetServerPort() override { return m_feed.GetServerPort(); }
    DWORD GetBytesInRecvMessageQ() override { return m_feed.GetBytesInRecvMessageQ(); }
    const char* GetLogonResultString() override { return m_feed.GetLogonResultString(); }
    int GetConnectionStatus() override { return m_feed.GetConnectionStatus(); }
    const char* GetConnectionStatusText(bool ask, bool* known) override
    {
        return m_feed.GetConnectionStatusText(ask, known);
    }
    void SetNotificationWnd(QObject* target) override { m_feed.SetNotificationWnd(target); }
    DWORD GetParam(int id) override { return m_feed.GetParam(id); }
    void SetParam(int id, DWORD value) override { m_feed.SetParam(id, value); }
    CFeedLevelIISet* CreateLevelIISet(const char* e) override { return Note(e), m_feed.CreateLevelIISet(e); }
    void DeleteLevelIISet(CFeedLevelIISet* set) override { m_feed.DeleteLevelIISet(set); }
    CFeedSymbolSet* CreateSymbolSet(const char* e) override { return Note(e), m_feed.CreateSymbolSet(e); }
    void DeleteSymbolSet(CFeedSymbolSet* set) override { m_feed.DeleteSymbolSet(set); }
    bool Connect(QObject* target) override { return m_feed.Connect(target); }
    void SendLogon(const char* user, const char* password) override { m_feed.SendLogon(user, password); }
    CFeedTRecordSet* CreateTRecordSet(const char* e) override { return Note(e), m_feed.CreateTRecordSet(e); }
    void DeleteTRecordSet(CFeedTRecordSet* set) override { m_feed.DeleteTRecordSet(set); }
    CFeedSnapshotSet* CreateSnapshotSet(const char* e) override { return Note(e), m_feed.CreateSnapshotSet(e); }
    void DeleteSnapshotSet(CFeedSnapshotSet* set) override { m_feed.DeleteSnapshotSet(set); }
    void GetServerTime(FeedSystemTime* out) override { m_feed.GetServerTime(out); }
    const char* GetServerName() override { return m_feed.GetServerName(); }

    // Whether any request named the text.
    bool Asked(const std::string& text) const
    {
        for (const std::string& e : asked)
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    void Note(const char* expression) { asked.emplace_back(expression ? expression : ""); }
    CDataFeed& m_feed;
};

// The whole program's windows over the simulated market: every subsystem installed, the main
// frame loaded, the feed's requests noted.
class WholeProgram : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, [] { InstallSheets(); }};
        parts.feed = &feed;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    // The sheets' cells reach the feed as the program's do: through the data-set manager.
    void BeforeFrame() override
    {
        TheDataSetManager().SetFeed(&feed);
        SetFormulaMarketData(&TheFormulaMarketData());
    }
    void TearDown() override
    {
        GetSheetIoHooks() = {};
        ManualMarketProgram::TearDown();
        SetFormulaMarketData(nullptr);
        TheDataSetManager().SetFeed(nullptr);
    }

    // The market answers and the windows take what it said.
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            while (TheDataSetManager().ProcessPendingRequests()) {
            }
            ManualMarketProgram::Settle(1);
        }
    }
    template <class Doc>
    Doc* Only(DocKind kind) const
    {
        const auto docs = GetDocManager()->Template(kind)->Documents();
        return docs.size() == 1 ? qobject_cast<Doc*>(docs.first()) : nullptr;
    }
    // What the linked chart and Level II show, when it changed since the last time it was asked.
    std::string Told()
    {
        auto* chart = Only<CChartDoc>(DocKind::Chart);
        auto* level2 = Only<CLIIDoc>(DocKind::LevelII);
        const std::string now = (chart ? chart->GetSymbol() : "no chart") + " / "
                              + (level2 ? level2->GetSymbol().toStdString() : "no Level II");
        return std::exchange(m_shown, now) == now ? std::string() : now;
    }

    RecordingFeed feed{dravix};
    std::string m_shown;
};

const char* const kWorkspaceVariable = "TQ_SHEET_HEADINGS_WORKSPACE";
const char* const kExpectVariable = "TQ_SHEET_HEADINGS_EXPECT";

} // namespace

// The first half, in this process: the list imported, the sheet cycled, a chart and Level II
// beside it, Save Workspace As. The second half runs in a fresh process, once on the file as
// written and once on the file as it was written before headings were marked.
TEST_F(WholeProgram, ImportedHeadingsAreHeadingsWhenTheSavedWorkspaceOpensInAFreshProcess)
{
    frame->RouteCommand(AppCommandIds::ID_NEW_CHART);
    frame->RouteCommand(AppCommandIds::ID_NEW_LEVEL2);
    frame->RouteCommand(AppCommandIds::ID_NEW_QUOTESHEET);
    Settle();
    auto* sheet = Only<CSgDoc>(DocKind::QuoteSheet);
    ASSERT_NE(sheet, nullptr);
    const QString list = home.filePath(QStringLiteral("Lists.sym"));
    ASSERT_TRUE(tq::test::writeFileBytes(list, "Tech stocks\n=IBM\n=MSFT\nBanks\n=JPM\n"));
    GetSheetIoHooks().chooseFile = [&](QWidget*, const SheetFileRequest&) { return list; };
    SetImportReplaces(false);
    // Import > VEderoz SYM file, and the sheet made the cycled one, from the active sheet's menu.
    frame->RouteCommand(32995);
    frame->RouteCommand(AppCommandIds::ID_AUTO_CYCLE_SHEET);
    Settle();
    ASSERT_EQ(RowKinds(*sheet->MainGrid()),
              (std::vector<std::string>{"H:Tech stocks", "S:IBM", "S:MSFT", "H:Banks", "S:JPM", "H:"}));
    ASSERT_EQ(CSgDoc::CycledSheet(), sheet);

    const QString path = home.filePath(QStringLiteral("Headings.wkf"));
    commands->SetFilePrompt([&](bool, const QString&) { return path; });
    ASSERT_TRUE(commands->OnCommand(AppCommandIds::ID_SAVE_WORKSPACE_AS));
    const QByteArray written = tq::test::fileBytes(path);
    ASSERT_TRUE(written.contains("[Symbols]\nTech stocks\nIBM\nMSFT\nBanks\nJPM\n<blank>\n[/Symbols]\n"))
        << written.toStdString();
    ASSERT_TRUE(written.contains("AutoCycler=Yes\n"));
    // The same file as it was written before headings were marked: without the key that marks them.
    QByteArray before = written;   // binary row records follow: bytes, not text
    for (qsizetype at; (at = before.indexOf("HeadingRows=")) >= 0;)
        before.remove(at, before.indexOf('\n', at) + 1 - at);
    const QString old = home.filePath(QStringLiteral("Before.wkf"));
    ASSERT_TRUE(tq::test::writeFileBytes(old, before));

    for (const auto& [file, expect] : {std::pair{path, "headings"}, std::pair{old, "symbols"}}) {
        SCOPED_TRACE(expect);
        QProcess fresh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWorkspaceVariable), file);
        env.insert(QString::fromLatin1(kExpectVariable), QString::fromLatin1(expect));
        fresh.setProcessEnvironment(env);
        fresh.setProcessChannelMode(QProcess::MergedChannels);
        fresh.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WholeProgram.TheSavedWorkspaceOpened")});
        ASSERT_TRUE(fresh.waitForFinished(300000));
        const QByteArray said = fresh.readAll();
        EXPECT_EQ(fresh.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(fresh.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    }
}

// The second half, in the fresh process the first half starts (skipped when run alone): the
// workspace opened as the program opens the one it is started with.
TEST_F(WholeProgram, TheSavedWorkspaceOpened)
{
    const QString path = qEnvironmentVariable(kWorkspaceVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "run by ImportedHeadingsAreHeadingsWhenTheSavedWorkspaceOpensInAFreshProcess";
    const bool headings = qEnvironmentVariable(kExpectVariable) == QLatin1String("headings");
    // Whatever the open asks or tells in a window of its own (beside its progress) is answered
    // and noted.
    QStringList asked;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->windowTitle() != QLatin1String("Loading Workspace...")) {
            const auto* box = qobject_cast<QMessageBox*>(dialog);
            asked << dialog->windowTitle() + QStringLiteral(": ") + (box ? box->text() : QString());
            dialog->reject();
        }
    });
    closer.start();
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::CommandLine, path, true));
    Settle();
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('\n')).toStdString();
    auto* sheet = Only<CSgDoc>(DocKind::QuoteSheet);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(Only<CChartDoc>(DocKind::Chart), nullptr);
    ASSERT_NE(Only<CLIIDoc>(DocKind::LevelII), nullptr);
    EXPECT_EQ(CSgDoc::CycledSheet(), sheet);
    EXPECT_TRUE(feed.Asked("IBM"));
    if (!headings) {
        // Written before: the headings are read as the symbols the file lists.
        EXPECT_EQ(RowKinds(*sheet->MainGrid()),
                  (std::vector<std::string>{"S:Tech stocks", "S:IBM", "S:MSFT", "S:Banks", "S:JPM", "H:"}));
        EXPECT_TRUE(feed.Asked("Tech stocks"));
        return;
    }
    EXPECT_EQ(RowKinds(*sheet->MainGrid()),
              (std::vector<std::string>{"H:Tech stocks", "S:IBM", "S:MSFT", "H:Banks", "S:JPM", "H:"}));
    const auto walk = WalkTheSheet(*sheet, [this] {
        Settle();
        return Told();
    });
    // A symbol row takes the feed's qualified form ("NYSE:IBM") at a refresh of the grid, sooner
    // or later: the walk is read without the exchange.
    std::vector<std::string> plain;
    for (const std::string& step : walk)
        plain.push_back(QString::fromStdString(step)
                            .remove(QRegularExpression(QStringLiteral("\\b[A-Z]+:(?=[A-Z])")))
                            .toStdString());
    EXPECT_EQ(plain, (std::vector<std::string>{
                         "Return on Tech stocks: ", "Return on IBM: IBM / IBM", "Return on MSFT: MSFT / MSFT",
                         "Return on Banks: ", "Return on JPM: JPM / JPM", "Return on : ", "Space: IBM / IBM",
                         "Space: MSFT / MSFT", "Space: JPM / JPM", "cycle: IBM / IBM", "cycle: MSFT / MSFT",
                         "cycle: JPM / JPM", "copied: IBM\nMSFT\nJPM"}));
    EXPECT_FALSE(feed.Asked("Tech stocks"));
    EXPECT_FALSE(feed.Asked("Banks"));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('\n')).toStdString();
}
