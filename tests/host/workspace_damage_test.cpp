// A workspace of every window kind, damaged the ways crashes, editors and disks damage files:
// between two sections, inside a section, and in a quote sheet's own counts. Every window whose
// section is whole opens with what it held, the user is told where the damage is, auto-save
// leaves a file alone that lost something, and a save keeps every byte a whole window or the
// damage held.

#include <QApplication>
#include <QBuffer>
#include <functional>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "sim_market_options.h"
#include "test_support.h"
#include "written_sections.h"

#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "formula_ui/simple_alert_install.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "framework/auto_proxy.h"
#include "host/host_install.h"
#include "host/kestrun_install.h"
#include "host/lii_doc.h"
#include "tests/host/ftp_store_peer.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheets_install.h"
#include "host/link_doc.h"
#include "host/notepad_doc.h"
#include "studies/chart_study.h"
#include "studies/line_tool.h"
#include "studies/line_tool_note.h"
#include "util/message_boxes.h"
#include "util/record_section.h"
#include "util/text_record.h"

namespace {

QByteArray ReadAll(const QString& path) { return tq::test::fileBytes(path); }

void WriteAll(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(tq::test::writeFileBytes(path, bytes));
}

using Section = tq::test::WrittenSection;
using tq::test::SectionsOf;

// The damage a crash or an editor leaves.
struct Damage {
    const char* name;
    QByteArray bytes;
    bool insideToo;   // also placed inside a section (stray text there is an unknown key)
    bool holdsText;   // what lies between sections is kept only where it holds text
};

QList<Damage> Damages()
{
    QByteArray zeros(4096, '\0');
    zeros += '\n';
    QByteArray longLine(kMaxRecordLineBytes + 10, 'x');
    longLine += '\n';
    return {
        {"an empty line", "\n", true, false},
        {"a zero-filled block", zeros, true, false},
        {"a line over 1 MiB", longLine, true, true},
        {"stray text", "garbage left by an editor\n", false, true},
        {"kept text cut short", "[KeptText]\ngarbage kept from before\n", false, true},
    };
}

class WorkspaceDamageTest : public ::testing::Test {
protected:
    WorkspaceDamageTest() : client(tq::test::ManualMarket(50)), feed(&client), manager(&area)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        SetSymbolLinkHub(&hub);
        GetWorkspaceHooks() = WorkspaceHooks();
        GetWorkspaceHooks().reportProblems = [this](const QString&, const QStringList& lines) { told << lines; };
        GetWorkspaceHooks().askDamagedSave = [this](const QString&) {
            ++damagedQuestions;
            return DamagedSaveAnswer::Cancel;
        };
        GetWorkspaceHooks().askSaveQuestion = [](bool*) { return kIdNo; };
        InstallPluginHost();
        InstallChartWindow();
        InstallSimpleAlerts();
        InstallSheets();
        hub.SetSymbol("IBM", 0, 0);
        hub.SetInterval("D", 0, 0);
        area.resize(1200, 900);
        area.show();
    }
    ~WorkspaceDamageTest() override
    {
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GetWorkspaceHooks() = WorkspaceHooks();
        SetCurrentWorkspacePath(QString());
        SetSymbolLinkHub(nullptr);
        g_pDataFeed = nullptr;
    }

    // Lets every window take the market's answers, so that what it writes no longer changes.
    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
        }
    }

    CBaseDoc* New(DocKind kind)
    {
        CBaseDoc* doc = manager.Template(kind)->OpenDocumentFile(QString());
        client.Pump();
        QCoreApplication::processEvents();
        return doc;
    }

    // A workspace of every window kind, written and read once, so that what it holds is what a
    // save writes back.
    QByteArray EveryKindWorkspace()
    {
        // No window may wait on a dialog here: one that asks is answered Cancel (and then fails
        // the test below instead of hanging it).
        QTimer refuse;
        QObject::connect(&refuse, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        refuse.start(50);
        for (DocKind kind : {DocKind::Chart, DocKind::QuoteSheet, DocKind::LevelII, DocKind::Notepad,
                             DocKind::Link, DocKind::LinkSpace, DocKind::Explorer, DocKind::SimpleAlert})
            EXPECT_NE(New(kind), nullptr) << int(kind);
        // The sheets that ask what to list when made new come from a workspace of their own.
        const QString asking = dir.filePath("asking.wkf");
        WriteAll(asking, "[Workspace]\nFileVersion=1.00\n[HotList]\nTitle=Hot\n[/HotList]\n"
                         "[Scanner]\nTitle=Scan\n[/Scanner]\n[OptionSheet]\nTitle=Chain\n[/OptionSheet]\n");
        EXPECT_TRUE(ReadWorkspace(asking, false));
        for (DocKind kind : {DocKind::HotList, DocKind::Scanner, DocKind::OptionSheet})
            EXPECT_EQ(manager.Template(kind)->Documents().size(), 1) << int(kind);
        auto* sheet = qobject_cast<CSgDoc*>(New(DocKind::QuoteSheet));
        EXPECT_NE(sheet, nullptr);
        if (sheet)
            sheet->AppendSymbols({"KO", "XOM", "GE", "AAPL"}, true);
        const QString first = dir.filePath("first.wkf");
        EXPECT_TRUE(WriteWorkspace(first, false));
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(OpenWorkspaceFile(first));
        Settle();
        const QString again = dir.filePath("again.wkf");
        EXPECT_TRUE(WriteWorkspace(again, false));
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
        return ReadAll(again);
    }

    int OpenWindows() const
    {
        int n = 0;
        for (CBaseDoc* doc : manager.AllDocuments())
            n += doc->IsClosing() ? 0 : 1;
        return n;
    }

    // Opens the damaged bytes as the user would and checks what they are told. A file that lost
    // something (losesSomething) is not written over unasked; one whose damage was all kept is
    // written by auto-save and Save without a question. Then saves elsewhere and returns what that
    // save wrote.
    QByteArray OpenDamagedAndSaveAs(const QByteArray& damaged, int wholeWindows, const std::string& what,
                                    bool losesSomething)
    {
        SCOPED_TRACE(what);
        const QString path = dir.filePath("damaged.wkf");
        WriteAll(path, damaged);
        told.clear();
        damagedQuestions = 0;
        EXPECT_TRUE(OpenWorkspaceFile(path));
        Settle();
        EXPECT_GE(OpenWindows(), wholeWindows);
        EXPECT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.join('\n').contains(path)) << told.join('\n').toStdString();
        EXPECT_EQ(IsCurrentWorkspaceDamaged(), losesSomething);
        SetWorkspaceChangedFlag(true);
        if (losesSomething) {
            // Neither auto-save nor Save (answered Cancel) writes over it.
            EXPECT_FALSE(AutoSaveWorkspace());
            EXPECT_FALSE(SaveWorkspace());
            EXPECT_EQ(damagedQuestions, 1);
            EXPECT_EQ(ReadAll(path), damaged);
        } else {
            EXPECT_TRUE(AutoSaveWorkspace());
            EXPECT_TRUE(SaveWorkspace());
            EXPECT_EQ(damagedQuestions, 0);
        }
        const QString saved = dir.filePath("saved.wkf");
        EXPECT_TRUE(SaveWorkspaceTo(saved));
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
        return ReadAll(saved);
    }

    MessageBoxRecorder boxes;
    DravixClient client;
    CDravixFeed feed;
    CSymbolLinkHub hub;
    QMdiArea area;
    CDocManager manager;
    QTemporaryDir dir;
    QStringList told;
    int damagedQuestions = 0;
};

TEST_F(WorkspaceDamageTest, DamageBeforeInsideOrAfterAnySectionLosesNoWholeWindow)
{
    const QByteArray whole = EveryKindWorkspace();
    const QList<Section> sections = SectionsOf(whole);
    ASSERT_GE(sections.size(), 12) << whole.left(2000).toStdString();
    // The file read whole is no damage.
    {
        WriteAll(dir.filePath("whole.wkf"), whole);
        told.clear();
        ASSERT_TRUE(OpenWorkspaceFile(dir.filePath("whole.wkf")));
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        EXPECT_FALSE(IsCurrentWorkspaceDamaged());
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const int windows = int(sections.size()) - 1;   // the information block opens none

    for (const Damage& damage : Damages()) {
        // Before each section, and after the last: every window is whole and the damage is kept.
        for (int s = 0; s <= sections.size(); ++s) {
            const bool atEnd = s == sections.size();
            const std::string where = std::string(damage.name) + (atEnd ? " at the end"
                                                                        : " before " + sections[s].opening.toStdString());
            QByteArray damaged = whole;
            damaged.insert(atEnd ? whole.size() : sections[s].at, damage.bytes);
            if (atEnd && damage.bytes == "\n")
                continue;   // empty lines at the end of a file are no damage (below)
            const QByteArray saved = OpenDamagedAndSaveAs(damaged, windows, where, false);
            for (const Section& kept : sections)
                EXPECT_TRUE(saved.contains(kept.bytes)) << where << ": lost " << kept.opening.toStdString();
            if (damage.holdsText) {
                EXPECT_TRUE(saved.contains(damage.bytes)) << where << ": the text of the damage was not kept";
            }
        }
        // Inside a section, after its first line: that window shows what it could read; every
        // other window is whole.
        for (const Section& section : sections) {
            if (!damage.insideToo || section.opening == "[AppInfo]")
                continue;
            const std::string where = std::string(damage.name) + " inside " + section.opening.toStdString();
            QByteArray damaged = whole;
            damaged.insert(section.at + section.bytes.indexOf('\n') + 1, damage.bytes);
            const QByteArray saved = OpenDamagedAndSaveAs(damaged, windows - 1, where, true);
            for (const Section& kept : sections) {
                if (kept.at != section.at && kept.opening != "[AppInfo]") {
                    EXPECT_TRUE(saved.contains(kept.bytes)) << where << ": lost " << kept.opening.toStdString();
                }
            }
        }
    }
    // Empty lines at the end of the file are no damage.
    WriteAll(dir.filePath("trailing.wkf"), whole + "\n\r\n\n");
    told.clear();
    ASSERT_TRUE(OpenWorkspaceFile(dir.filePath("trailing.wkf")));
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    EXPECT_FALSE(IsCurrentWorkspaceDamaged());
    EXPECT_EQ(OpenWindows(), windows);
}

// A line over the reader's bound inside a chart's section reads as its first part: the chart
// keeps everything after it (its symbol, its studies), a Save As writes them, and the user is told
// which line was cut.
TEST_F(WorkspaceDamageTest, AChartWithALineOverTheBoundKeepsWhatFollowsIt)
{
    auto* made = dynamic_cast<CChartDoc*>(New(DocKind::Chart));
    ASSERT_NE(made, nullptr);
    const std::string symbol = made->GetSymbol();
    const int studies = made->StudyCount();
    ASSERT_FALSE(symbol.empty());
    ASSERT_GT(studies, 0);
    const QString written = dir.filePath("chart.wkf");
    ASSERT_TRUE(WriteWorkspace(written, false));
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QByteArray bytes = ReadAll(written);
    const qsizetype chartAt = bytes.indexOf("[Chart]\n");
    ASSERT_GE(chartAt, 0);
    const qsizetype afterVersion = bytes.indexOf('\n', bytes.indexOf('\n', chartAt) + 1) + 1;
    bytes.insert(afterVersion, "Junk=" + QByteArray(int(2 * kMaxRecordLineBytes), 'x') + "\n");
    const QString path = dir.filePath("long.wkf");
    WriteAll(path, bytes);
    const int line = int(bytes.left(afterVersion).count('\n')) + 1;

    told.clear();
    ASSERT_TRUE(OpenWorkspaceFile(path));
    Settle();
    const auto charts = manager.Template(DocKind::Chart)->Documents();
    ASSERT_EQ(charts.size(), 1);
    auto* chart = dynamic_cast<CChartDoc*>(charts[0]);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetSymbol(), symbol);
    EXPECT_EQ(chart->StudyCount(), studies);
    const QString words = told.join('\n');
    EXPECT_TRUE(words.contains(QStringLiteral("File \"%1\", line %2 is longer than 1 MiB: only its first 1 MiB was read.")
                                   .arg(path).arg(line))) << words.toStdString();

    const QString saved = dir.filePath("saved.wkf");
    ASSERT_TRUE(SaveWorkspaceTo(saved));
    const QByteArray back = ReadAll(saved);
    const QByteArray section = back.mid(back.indexOf("[Chart]\n"), back.indexOf("[/Chart]\n") - back.indexOf("[Chart]\n"));
    EXPECT_TRUE(section.contains("\nSymbol=" + QByteArray::fromStdString(symbol) + "\n"));
    EXPECT_EQ(section.count("\n<Study>\n"), studies);
}

TEST_F(WorkspaceDamageTest, AQuoteSheetsCountsCannotReadIntoTheWindowsAfterIt)
{
    const QByteArray whole = EveryKindWorkspace();
    const QList<Section> sections = SectionsOf(whole);
    // A sheet, and after it the sheet holding KO, XOM, GE and AAPL.
    int sheet = -1, listed = -1;
    for (int s = 0; s < sections.size(); ++s)
        if (sections[s].opening == "[QuoteSheet]")
            (sections[s].bytes.contains("\nAAPL\n") ? listed : sheet) = s;
    ASSERT_GE(sheet, 0);
    ASSERT_GT(listed, sheet);
    const Section& target = sections[sheet];

    const struct {
        const char* name;
        QByteArray from, to;   // the first line starting with `from` becomes `to` ("" drops it)
    } cases[] = {
        {"a row count of two billion", "Rows=", "Rows=2000000000"},
        {"one row more than it holds", "Rows=", "+1"},
        {"too many alert links", "NumAlertLinks=", "NumAlertLinks=100000"},
        {"no end of its symbol list", "[/Symbols]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = target.bytes;
        const qsizetype at = bytes.indexOf("\n" + c.from) + 1;
        ASSERT_GT(at, 0) << c.name;
        const qsizetype end = bytes.indexOf('\n', at) + 1;
        QByteArray replacement = c.to;
        if (replacement == "+1")
            replacement = "Rows=" + QByteArray::number(RecordAtoi(bytes.mid(at + 5, end - at - 6).toStdString()) + 1);
        bytes.replace(at, end - at, replacement.isEmpty() ? QByteArray() : replacement + "\n");
        QByteArray damaged = whole;
        damaged.replace(target.at, target.bytes.size(), bytes);
        const QByteArray saved = OpenDamagedAndSaveAs(damaged, int(sections.size()) - 1, c.name, true);
        for (const Section& kept : sections) {
            if (kept.at != target.at && kept.opening != "[AppInfo]") {
                EXPECT_TRUE(saved.contains(kept.bytes)) << c.name << ": lost " << kept.opening.toStdString();
            }
        }
        // The sheet after it keeps its symbols.
        for (const char* symbol : {"\nKO\n", "\nXOM\n", "\nGE\n", "\nAAPL\n"})
            EXPECT_TRUE(saved.contains(symbol)) << c.name << ": lost " << symbol;
    }
}

TEST_F(WorkspaceDamageTest, AChartCutBeforeItsStudyListKeepsItsSymbolAndAPriceStudy)
{
    auto* chart = qobject_cast<CChartDoc*>(New(DocKind::Chart));
    ASSERT_NE(chart, nullptr);
    hub.SetSymbol("MSFT", 0, 0);
    chart->OnLinkChange(QStringLiteral("MSFT"), QStringLiteral("D"), 0, 0, 0, 1);
    const QString path = dir.filePath("chart.wkf");
    ASSERT_TRUE(WriteWorkspace(path, false));
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QByteArray bytes = ReadAll(path);
    const qsizetype studies = bytes.indexOf("\n<Study>");
    ASSERT_GT(studies, 0);
    WriteAll(path, bytes.left(studies + 1));

    told.clear();
    ASSERT_TRUE(OpenWorkspaceFile(path));
    QCoreApplication::processEvents();
    ASSERT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 1);
    auto* back = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->Documents()[0]);
    ASSERT_GE(back->StudyCount(), 1);
    EXPECT_EQ(back->GetStudy(0)->GetStudyType(), kStudyPrice);
    EXPECT_TRUE(back->GetTitle().startsWith("MSFT")) << back->GetTitle().toStdString();
    EXPECT_TRUE(IsCurrentWorkspaceDamaged());
    // It can be given another symbol.
    back->OnLinkChange(QStringLiteral("IBM"), QStringLiteral("D"), 0, 0, 0, 1);
    EXPECT_TRUE(back->GetTitle().startsWith("IBM")) << back->GetTitle().toStdString();
}

// What a window writes, it reads back whole: values a user may type that look like the lines
// that frame a section, and a price with more than four decimals.
TEST_F(WorkspaceDamageTest, WhatAWindowWritesItReadsBackWhole)
{
    const auto point = [](FeedTime time, double price) {
        CChartPoint p;
        p.time = time;
        p.price = price;
        p.tag = 0;
        return p;
    };
    const struct {
        const char* name;
        DocKind kind;
        std::function<void(CBaseDoc*)> make;
        std::function<void(CBaseDoc*)> check;
    } cases[] = {
        {"a notepad titled \"Ideas [/Notepad]\"", DocKind::Notepad,
         [](CBaseDoc* doc) { doc->SetTitle("Ideas [/Notepad]"); },
         [](CBaseDoc* doc) { EXPECT_EQ(doc->GetTitle(), "Ideas [/Notepad]"); }},
        {"a link titled \"Next [/Link]\"", DocKind::Link,
         [](CBaseDoc* doc) { qobject_cast<CLinkDoc*>(doc)->m_linkTitle = "Next [/Link]"; },
         [](CBaseDoc* doc) { EXPECT_EQ(qobject_cast<CLinkDoc*>(doc)->m_linkTitle, "Next [/Link]"); }},
        {"a chart note with the lines [Chart] and [/Chart]", DocKind::Chart,
         [&](CBaseDoc* doc) {
             auto note = std::make_unique<CLtNote>("IBM", point(1700000000, 101.5));
             note->SetText("[Chart]\r\n[/Chart]\r\n<EndText>\r\n\\[/Chart]\r\nlast");
             qobject_cast<CChartDoc*>(doc)->AddLineTool(std::move(note));
         },
         [](CBaseDoc* doc) {
             auto* chart = qobject_cast<CChartDoc*>(doc);
             ASSERT_EQ(chart->LineTools().size(), 1u);
             auto* note = dynamic_cast<CLtNote*>(chart->LineTools()[0].get());
             ASSERT_NE(note, nullptr);
             EXPECT_EQ(note->GetText(), "[Chart]\r\n[/Chart]\r\n<EndText>\r\n\\[/Chart]\r\nlast");
             EXPECT_GE(chart->StudyCount(), 1);
         }},
        {"a line on a five-decimal pair", DocKind::Chart,
         [&](CBaseDoc* doc) {
             qobject_cast<CChartDoc*>(doc)->AddLineTool(std::make_unique<CLtLine>(
                 LtLine, "EURUSD", point(1700000000, 1.07657), point(1700086400, 1.0766)));
         },
         [](CBaseDoc* doc) {
             auto* chart = qobject_cast<CChartDoc*>(doc);
             ASSERT_EQ(chart->LineTools().size(), 1u);
             EXPECT_EQ(chart->LineTools()[0]->Anchor().price, 1.07657);
             EXPECT_EQ(chart->LineTools()[0]->SecondPoint().price, 1.0766);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBaseDoc* doc = New(c.kind);
        ASSERT_NE(doc, nullptr);
        c.make(doc);
        const int studies = c.kind == DocKind::Chart ? qobject_cast<CChartDoc*>(doc)->StudyCount() : 0;
        const QString path = dir.filePath("whole.wkf");
        ASSERT_TRUE(WriteWorkspace(path, false));
        const QByteArray first = ReadAll(path);
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        told.clear();
        ASSERT_TRUE(OpenWorkspaceFile(path));
        Settle();
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        EXPECT_FALSE(IsCurrentWorkspaceDamaged());
        EXPECT_EQ(OpenWindows(), 1);
        const QList<CBaseDoc*> docs = manager.Template(c.kind)->Documents();
        ASSERT_EQ(docs.size(), 1);
        c.check(docs[0]);
        if (c.kind == DocKind::Chart) {
            EXPECT_EQ(qobject_cast<CChartDoc*>(docs[0])->StudyCount(), studies);
        }
        ASSERT_TRUE(WriteWorkspace(path, false));
        EXPECT_EQ(ReadAll(path), first);
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
    }
}

// A file with damage between its windows heals at its first save: all of it was kept, so Save
// writes over it without a question (or it is saved under another name), and it reads back with
// nothing told, every window, and auto-save working for it.
TEST_F(WorkspaceDamageTest, ADamagedFileHealsOnceTheUserHasItWritten)
{
    const QByteArray whole = EveryKindWorkspace();
    const QList<Section> sections = SectionsOf(whole);
    const int windows = int(sections.size()) - 1;
    GetWorkspaceHooks().askDamagedSave = [this](const QString&) {
        ++damagedQuestions;
        return DamagedSaveAnswer::Overwrite;
    };
    for (const Damage& damage : Damages()) {
        for (const bool saveAs : {false, true}) {
            const std::string where = std::string(damage.name) + (saveAs ? ", saved under another name" : ", overwritten");
            SCOPED_TRACE(where);
            QByteArray damaged = whole;
            damaged.insert(sections[1].at, damage.bytes);
            const QString path = dir.filePath("damaged.wkf");
            WriteAll(path, damaged);
            told.clear();
            damagedQuestions = 0;
            ASSERT_TRUE(OpenWorkspaceFile(path));
            Settle();
            EXPECT_FALSE(told.isEmpty());
            EXPECT_FALSE(IsCurrentWorkspaceDamaged());
            const QString written = saveAs ? dir.filePath("other.wkf") : path;
            ASSERT_TRUE(saveAs ? SaveWorkspaceTo(written) : SaveWorkspace());
            EXPECT_EQ(damagedQuestions, 0);
            const QByteArray once = ReadAll(written);
            if (damage.holdsText) {
                EXPECT_TRUE(once.contains(damage.bytes)) << "the text between the windows was lost";
            }
            EXPECT_FALSE(once.contains("\n\n[")) << "an empty line was kept";
            // Restarted: nothing told, every window there, and auto-save on.
            CloseAllWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            SetCurrentWorkspacePath(QString());
            told.clear();
            ASSERT_TRUE(OpenWorkspaceFile(written));
            Settle();
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            EXPECT_FALSE(IsCurrentWorkspaceDamaged());
            EXPECT_EQ(OpenWindows(), windows);
            SetWorkspaceChangedFlag(true);
            EXPECT_TRUE(AutoSaveWorkspace());
            // Written again, it neither grows nor changes.
            EXPECT_EQ(ReadAll(written), once);
            CloseAllWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            SetCurrentWorkspacePath(QString());
        }
    }
}

// A window of a kind this program does not know (one of a later version, or of another build's
// plug-in kind) stands in the file as a whole section: it is told, and kept as it was, where it
// stood among the windows, by auto-save and Save alike, so a program that knows it finds it.
// Text before it that frames no section is still kept in a section of its own.
TEST_F(WorkspaceDamageTest, AWindowOfAnUnknownKindIsWrittenBackAsItWasWhereItStood)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(New(DocKind::Notepad), nullptr);
    const QString written = dir.filePath("notepads.wkf");
    ASSERT_TRUE(WriteWorkspace(written, false));
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<Section> sections = SectionsOf(ReadAll(written));
    ASSERT_GE(sections.size(), 3);
    ASSERT_EQ(sections[0].opening, "[Notepad]");
    ASSERT_EQ(sections[1].opening, "[Notepad]");
    const QByteArray journal = "[TradeJournal]\r\nFileVersion=2.00\nTitle=Journal [/TradeJournal]\n"
                               "[Entry]\nNote=bought IBM\n\\escaped already\n[/Entry]\n<Trade>\nQty=100\n</Trade>\n"
                               "[/TradeJournal]\n";
    const QByteArray stray = "stray words\n";
    const QByteArray file = ReadAll(written).left(sections[1].at) + stray + journal + ReadAll(written).mid(sections[1].at);
    const QString path = dir.filePath("journal.wkf");
    WriteAll(path, file);
    told.clear();
    ASSERT_TRUE(OpenWorkspaceFile(path));
    Settle();
    EXPECT_EQ(manager.Template(DocKind::Notepad)->Documents().size(), 2);
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("text that belongs to no window")) << told[0].toStdString();
    EXPECT_TRUE(told[1].contains("[TradeJournal]")) << told[1].toStdString();
    EXPECT_FALSE(IsCurrentWorkspaceDamaged());
    const QByteArray notepadEnd = "[/Notepad]\n";
    const struct {
        const char* how;
        std::function<bool()> save;
    } saves[] = {{"auto-save", [] { return AutoSaveWorkspace(); }}, {"Save", [] { return SaveWorkspace(); }}};
    for (const auto& s : saves) {
        SetWorkspaceChangedFlag(true);
        ASSERT_TRUE(s.save()) << s.how;
        const QByteArray back = ReadAll(path);
        const qsizetype at = back.indexOf(journal);
        ASSERT_GE(at, 0) << s.how << ":\n" << back.toStdString();
        EXPECT_EQ(back.count("[TradeJournal]"), 1) << s.how;
        // Between the two notepads, after the stray text, as it stood.
        EXPECT_TRUE(back.left(at).endsWith(notepadEnd + "[KeptText]\n" + stray + "[/KeptText]\n")) << s.how;
        EXPECT_TRUE(back.mid(at + journal.size()).startsWith("[Notepad]")) << s.how;
    }
    EXPECT_EQ(damagedQuestions, 0);
}

} // namespace

namespace {

// A notepad section as its window writes it, its text counted; without its closing line when
// `closed` is clear.
QByteArray NotepadSection(const QByteArray& title, const QByteArray& text, bool closed = true)
{
    return "[Notepad]\nFileVersion=1.05\nTitle=" + title + "\nRichTextLen=" + QByteArray::number(text.size()) + "\n"
         + text + (closed ? "[/Notepad]\n" : "");
}

QString NotepadText(CBaseDoc* doc) { return qobject_cast<CWordPadDoc*>(doc)->TextDocument()->toPlainText(); }

} // namespace

// A section cut short (its closing line lost) ends where the next section opens, whatever its
// kind: a window of a kind this program does not know after it is neither swallowed by the cut
// window nor lost by the next save.
TEST_F(WorkspaceDamageTest, ACutWindowEndsWhereASectionOfAnUnknownKindOpens)
{
    const QByteArray journal = "[TradeJournal]\nFileVersion=2.00\nNote=bought IBM\n[/TradeJournal]\n";
    const QByteArray after = NotepadSection("After", "{\\rtf1 sell at the close}");
    const struct {
        const char* name;
        QByteArray cut;
    } cases[] = {
        {"a notepad cut before its text", "[Notepad]\nFileVersion=1.05\nTitle=Plan\n"},
        {"a notepad whose closing line is lost after its text",
         NotepadSection("Plan", "{\\rtf1 Buy at the open}", false)},
        {"a notepad whose closing line is lost after a text ending in a line feed",
         NotepadSection("Plan", "{\\rtf1 Buy at the open}\n", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray damaged = "[Workspace]\nFileVersion=1.00\n" + c.cut + journal + after;
        const QByteArray saved = OpenDamagedAndSaveAs(damaged, 2, c.name, true);
        EXPECT_TRUE(saved.contains(journal)) << saved.toStdString();
        EXPECT_EQ(saved.count("[TradeJournal]"), 1);
        EXPECT_TRUE(saved.contains("Title=Plan\n"));
        EXPECT_TRUE(saved.contains("Title=After\n"));
    }
}

// A closing line inside a notepad's counted text is text: it closes no section before the
// notepad, so an opening line without a closing line of its own does not take the notepad in.
TEST_F(WorkspaceDamageTest, AClosingLineInANotepadsTextClosesNoSectionBeforeIt)
{
    const QByteArray note = NotepadSection("Plan", "{\\rtf1 a\n[/Orphan]\nb}");
    const QByteArray damaged = "[Workspace]\nFileVersion=1.00\n[Orphan]\nValue=1\n" + note;
    const QString path = dir.filePath("orphan.wkf");
    WriteAll(path, damaged);
    told.clear();
    ASSERT_TRUE(OpenWorkspaceFile(path));
    Settle();
    const QList<CBaseDoc*> notes = manager.Template(DocKind::Notepad)->Documents();
    ASSERT_EQ(notes.size(), 1) << told.join('\n').toStdString();
    EXPECT_EQ(notes[0]->GetTitle(), "Plan");
    EXPECT_TRUE(NotepadText(notes[0]).contains("[/Orphan]")) << NotepadText(notes[0]).toStdString();
    // The opening line and the line after it are kept as the text between windows is.
    EXPECT_FALSE(IsCurrentWorkspaceDamaged());
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("[Orphan]")) << told[0].toStdString();
    const QString saved = dir.filePath("saved.wkf");
    ASSERT_TRUE(SaveWorkspaceTo(saved));
    const QByteArray back = ReadAll(saved);
    EXPECT_TRUE(back.contains("[KeptText]\n\\[Orphan]\nValue=1\n[/KeptText]\n[Notepad]\n")) << back.toStdString();
}

namespace {

// What a user sees of a window that a lost closing line could cut short: a sheet's columns and
// rows, a chart's studies and tools, a notepad's text, else its title.
std::string Shape(CBaseDoc* doc)
{
    std::string out = doc->GetTitle().toStdString();
    if (auto* sheet = qobject_cast<CSgDoc*>(doc)) {
        for (const auto& grid : sheet->Grids()) {
            if (!grid)
                continue;
            out += "|cols " + std::to_string(grid->GetColumnCount()) + " rows";
            for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r)
                out += " " + grid->GetRowSymbol(r);
        }
    } else if (auto* chart = qobject_cast<CChartDoc*>(doc)) {
        out += "|studies " + std::to_string(chart->StudyCount()) + " tools " + std::to_string(chart->LineTools().size());
    } else if (auto* note = qobject_cast<CWordPadDoc*>(doc)) {
        out += "|" + note->TextDocument()->toPlainText().toStdString();
    }
    return out;
}

} // namespace

// A window whose closing line is lost ends where the next window opens: it opens with everything
// it held (a sheet's columns and rows: its own blocks are read inside it), the cut is told once,
// Save As writes the window whole, and that file reads back with nothing told. Every kind, the
// sheets' grid blocks included.
TEST_F(WorkspaceDamageTest, AWindowWhoseClosingLineIsLostOpensWithAllItHeldAndIsWrittenBackWhole)
{
    const QByteArray whole = EveryKindWorkspace();
    const QList<Section> sections = SectionsOf(whole);
    const int windows = int(sections.size()) - 1;
    auto shapes = [this] {
        std::multiset<std::string> out;
        for (CBaseDoc* doc : manager.AllDocuments())
            if (!doc->IsClosing())
                out.insert(Shape(doc));
        return out;
    };
    WriteAll(dir.filePath("whole.wkf"), whole);
    ASSERT_TRUE(OpenWorkspaceFile(dir.filePath("whole.wkf")));
    Settle();
    const std::multiset<std::string> wholeShapes = shapes();
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCurrentWorkspacePath(QString());
    bool sawSheetBlocks = false;
    for (const Section& section : sections) {
        if (section.opening == "[AppInfo]")
            continue;
        const std::string where = "no closing line in " + section.opening.toStdString();
        SCOPED_TRACE(where);
        const QByteArray closing = "[/" + QByteArray::fromStdString(SectionNameOfOpening(section.opening.toStdString())) + "]\n";
        ASSERT_TRUE(section.bytes.endsWith(closing)) << section.bytes.right(200).toStdString();
        sawSheetBlocks = sawSheetBlocks || section.bytes.contains("\n[Formula]\n");
        QByteArray damaged = whole;
        damaged.replace(section.at, section.bytes.size(), section.bytes.left(section.bytes.size() - closing.size()));
        const QString path = dir.filePath("cut.wkf");
        WriteAll(path, damaged);
        told.clear();
        ASSERT_TRUE(OpenWorkspaceFile(path));
        Settle();
        EXPECT_EQ(OpenWindows(), windows);
        EXPECT_EQ(shapes(), wholeShapes);
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].contains("closing line is missing")) << told[0].toStdString();
        const QString saved = dir.filePath("saved.wkf");
        ASSERT_TRUE(SaveWorkspaceTo(saved));
        const QByteArray back = ReadAll(saved);
        for (const Section& kept : sections)
            if (kept.opening != "[AppInfo]") {
                EXPECT_TRUE(back.contains(kept.bytes)) << "not written back whole: " << kept.opening.toStdString();
            }
        EXPECT_FALSE(back.contains("[KeptText]")) << back.toStdString();
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
        // The file written reads back with nothing told.
        told.clear();
        ASSERT_TRUE(OpenWorkspaceFile(saved));
        Settle();
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        EXPECT_FALSE(IsCurrentWorkspaceDamaged());
        EXPECT_EQ(shapes(), wholeShapes);
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
    }
    EXPECT_TRUE(sawSheetBlocks);
}

// A sheet sent alone (through the room) without its closing line opens with its columns and
// rows, and the user hears once that it arrived damaged.
TEST_F(WorkspaceDamageTest, ASheetSentWithoutItsClosingLineOpensWithItsColumnsAndRows)
{
    auto* sheet = qobject_cast<CSgDoc*>(New(DocKind::QuoteSheet));
    ASSERT_NE(sheet, nullptr);
    sheet->AppendSymbols({"KO", "XOM"}, true);
    const std::string shape = Shape(sheet);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    sheet->Serialize(buffer, true);
    QByteArray bytes = buffer.data();
    ASSERT_TRUE(bytes.endsWith("\n[/QuoteSheet]\n"));
    ASSERT_TRUE(bytes.contains("\n[Formula]\n"));
    bytes.chop(int(strlen("[/QuoteSheet]\n")));
    const QString path = dir.filePath("sent.txt");
    WriteAll(path, bytes);
    told.clear();
    ASSERT_TRUE(ReadSingleSection(path));
    const QList<CBaseDoc*> sheets = manager.Template(DocKind::QuoteSheet)->Documents();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(Shape(sheets[1]).substr(Shape(sheets[1]).find('|')), shape.substr(shape.find('|')));
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("arrived damaged")) << told[0].toStdString();
}

// A line that announces a notepad's counted text is a counted text only inside a notepad: in a
// window of a kind this program does not know, it is a line like any other, and that window is
// kept as the section it was, save after save.
TEST_F(WorkspaceDamageTest, ACountedTextLineOutsideANotepadCountsNothing)
{
    ASSERT_NE(New(DocKind::Notepad), nullptr);
    const QString written = dir.filePath("note.wkf");
    ASSERT_TRUE(WriteWorkspace(written, false));
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QByteArray file = ReadAll(written);
    const qsizetype note = file.indexOf("[Notepad]\n");
    ASSERT_GT(note, 0);
    // The count runs exactly to the next window's opening line, over the journal's closing line.
    const QByteArray journal = "[TradeJournal]\nRichTextLen=22\nNote=\n[/TradeJournal]\n";
    const QString path = dir.filePath("journal.wkf");
    WriteAll(path, file.left(note) + journal + file.mid(note));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "after a save" : "as found");
        told.clear();
        ASSERT_TRUE(OpenWorkspaceFile(path));
        Settle();
        EXPECT_EQ(manager.Template(DocKind::Notepad)->Documents().size(), 1);
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].contains("[TradeJournal]") && told[0].contains("no window of that kind"))
            << told[0].toStdString();
        EXPECT_FALSE(IsCurrentWorkspaceDamaged());
        SetWorkspaceChangedFlag(true);
        ASSERT_TRUE(SaveWorkspace());
        const QByteArray back = ReadAll(path);
        EXPECT_TRUE(back.contains(journal)) << back.toStdString();
        EXPECT_FALSE(back.contains("[KeptText]")) << back.toStdString();
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetCurrentWorkspacePath(QString());
}

// A window whose closing line is lost and a closing line of its kind further on, past the windows
// after it (an editor moved it there): that line is not the window's, which ends where the next
// window opens. Every window opens, the user is told in words what was read of the cut window and
// where the stray line stands, and the next save writes every window whole, read back with nothing
// told.
TEST_F(WorkspaceDamageTest, AStrayClosingLineOfACutWindowSwallowsNoWindowBeforeIt)
{
    const struct {
        const char* fixture;
        std::vector<DocKind> windows;
        const char* cut;   // the cut window's opening line, its title and its lines in the file
        const char* title;
        int firstLine, lastLine;
        const char* stray;
        int strayLine;
    } cases[] = {
        {"link_closing_line_moved.wkf", {DocKind::Link, DocKind::LinkSpace, DocKind::Chart}, "[Link]",
         "Morning notes", 3, 7, "[/Link]", 18},
        {"quote_sheet_stray_closing_line.wkf", {DocKind::QuoteSheet, DocKind::Link, DocKind::Chart}, "[QuoteSheet]",
         "Watch list", 3, 5, "[/QuoteSheet]", 15},
    };
    auto windowsOpen = [&](const std::vector<DocKind>& kinds) {
        for (DocKind kind : kinds)
            EXPECT_EQ(manager.Template(kind)->Documents().size(), 1) << int(kind);
        ASSERT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 1);
        auto* chart = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->Documents()[0]);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->GetSymbol(), "MSFT");
        EXPECT_EQ(OpenWindows(), int(kinds.size()));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = dir.filePath(c.fixture);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(tq::test::dataPath("framework") + "/" + c.fixture, path));
        told.clear();
        ASSERT_TRUE(OpenWorkspaceFile(path));
        Settle();
        windowsOpen(c.windows);
        ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
        const QString cut = told[0];
        EXPECT_TRUE(cut.startsWith(QStringLiteral("File \"%1\", line %2: %3 \"%4\"").arg(path).arg(c.firstLine)
                                       .arg(c.cut, c.title))) << cut.toStdString();
        EXPECT_TRUE(cut.contains("closing line is missing")) << cut.toStdString();
        EXPECT_TRUE(cut.contains(QStringLiteral("lines %1 to %2").arg(c.firstLine).arg(c.lastLine))) << cut.toStdString();
        EXPECT_TRUE(cut.contains(QStringLiteral("everything from line %1 on was read").arg(c.lastLine + 1)))
            << cut.toStdString();
        EXPECT_FALSE(cut.contains("cut short") || cut.contains("only what could be read")) << cut.toStdString();
        EXPECT_TRUE(told[1].contains(QStringLiteral("line %1: a closing line, %2, that closes no window")
                                         .arg(c.strayLine).arg(c.stray)))
            << told[1].toStdString();

        const QString saved = dir.filePath("saved.wkf");
        ASSERT_TRUE(SaveWorkspaceTo(saved));
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
        told.clear();
        ASSERT_TRUE(OpenWorkspaceFile(saved));
        Settle();
        windowsOpen(c.windows);
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        EXPECT_FALSE(IsCurrentWorkspaceDamaged());
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentWorkspacePath(QString());
    }
}

// Every kind of window sent alone through the store (a real FTP server on 127.0.0.1) and
// received as a room receives it opens as the same section opens from a workspace, its links off
// included: its own symbol, its book or rows, its title, what it writes back.
TEST_F(WorkspaceDamageTest, EveryWindowKindReceivedOpensAsTheWorkspaceOpensIt)
{
    const QList<tq::test::WrittenSection> sections = tq::test::SectionsOf(EveryKindWorkspace());
    tq::test::FtpStorePeer store;
    ASSERT_TRUE(store.Start({{QStringLiteral("alice"), QStringLiteral("secret")}}));
    store.MakeFolder(QStringLiteral("SkellanCast"));
    store.PointBrandHere(QStringLiteral("alice"), QStringLiteral("secret"));
    InstallExplorerStore();
    std::set<std::string> kinds;
    int sent = 0;
    for (const auto& written : sections) {
        if (written.opening == "[AppInfo]" || written.opening == "[SimpleAlert]")
            continue;
        SCOPED_TRACE(written.opening.toStdString());
        // The window's own links are off: only what the section holds may give it its symbol.
        QByteArray section = written.bytes;
        for (const char* key : {"SymStatus=", "IntvStatus="})
            for (qsizetype at = section.indexOf(key); at >= 0; at = section.indexOf(key, at + 1)) {
                const qsizetype end = section.indexOf('\n', at);
                section.replace(at, end - at, QByteArray(key) + "Black");
            }
        CDocTemplate* t = manager.TemplateForOpeningLine(written.opening.toStdString());
        ASSERT_NE(t, nullptr);
        kinds.insert(t->Info().docName);

        auto opened = [&](const std::function<bool()>& open) -> std::string {
            const QList<CBaseDoc*> before = t->Documents();
            told.clear();
            EXPECT_TRUE(open());
            Settle();
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            const QList<CBaseDoc*> after = t->Documents();
            EXPECT_EQ(after.size(), before.size() + 1);
            CBaseDoc* doc = after.isEmpty() ? nullptr : after.last();
            if (!doc || before.contains(doc))
                return {};
            std::string shape = Shape(doc) + "|" + doc->StoredSection().toStdString();
            if (auto* book = qobject_cast<CLIIDoc*>(doc)) {
                EXPECT_NE(book->GetLevelIISet(), nullptr);
                shape += "|book " + book->GetSymbol().toStdString();
            }
            CloseAllWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return shape;
        };
        const QString name = QStringLiteral("bob~%1.sqc").arg(++sent);
        store.Put(QStringLiteral("SkellanCast/") + name, section);
        const std::string received = opened([&] { return CAutoProxy::Instance()->ReceiveSkellanCast(name); });
        const QString path = dir.filePath("one.wkf");
        WriteAll(path, "[Workspace]\nFileVersion=1.00\n" + section);
        const std::string fromWorkspace = opened([&] { return ReadWorkspace(path, false); });
        EXPECT_FALSE(received.empty());
        EXPECT_EQ(received, fromWorkspace);
    }
    // Every kind a workspace holds was sent.
    EXPECT_GE(kinds.size(), 10u);
}
