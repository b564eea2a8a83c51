// Workspaces the program wrote, each damaged by one edit in a text editor (a closing line moved
// below a whole window of the same kind or of another, a window pasted into a sheet's symbol list,
// a cut window inside a cut window's span, a notepad's count running over the windows after it or
// to the end of the file, a sheet cut after a plug-in column's line before a plug-in window), then
// opened through File > Open Workspace in the real main frame. Every window placed whole opens as
// its own, the user is told what was read and what was not, neither auto-save nor Ctrl+S writes
// over the file unasked, and the file saved reads back with every window and nothing told.
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim_market_options.h"
#include "test_support.h"
#include "written_sections.h"

#include "app/app_commands.h"
#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "host/link_doc.h"
#include "host/notepad_doc.h"
#include "sheets/grid/grid_model.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheets_install.h"
#include "util/message_boxes.h"
#include "util/record_section.h"
#include "util/text_record.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

class WorkspaceDamageOpenTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, [] { InstallSheets(); }};
        parts.pluginDir = QStringLiteral(TQ_PROGRAM_PLUGIN_DIR);
        parts.plugins = {"boxvolume"};
        parts.linkIbmDaily = parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    void TearDown() override
    {
        EndAllWindows();
        SetCurrentWorkspacePath(QString());
        ManualMarketProgram::TearDown();
    }

    // What the user sees of each open window, one text a window.
    static std::multiset<std::string> Windows()
    {
        std::multiset<std::string> out;
        for (CBaseDoc* doc : GetDocManager()->AllDocuments()) {
            if (doc->IsClosing())
                continue;
            std::string d;
            if (auto* chart = qobject_cast<CChartDoc*>(doc)) {
                d = "chart " + chart->GetSymbol();
            } else if (auto* sheet = qobject_cast<CSgDoc*>(doc)) {
                d = "sheet";
                const CGridModel& g = *sheet->MainGrid();
                for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
                    if (!g.GetRowSymbol(r).empty())   // the empty row a sheet keeps for typing
                        d += " " + g.GetRowSymbol(r);
            } else if (auto* link = qobject_cast<CLinkDoc*>(doc)) {
                d = "link " + link->m_linkTitle.toStdString();
            } else if (auto* note = qobject_cast<CWordPadDoc*>(doc)) {
                d = "notepad " + note->TextDocument()->toPlainText().toStdString();
            } else {
                d = std::to_string(int(doc->GetDocTemplate()->Kind()));
            }
            out.insert(d);
        }
        return out;
    }

    QString Told() const
    {
        QStringList texts;
        for (const MessageBoxRequest& box : boxes.boxes)
            texts << box.text;
        return texts.join(QLatin1Char('\n'));
    }

    // The workspace of the files, written by the program: two charts, two sheets, two
    // links, a link space, a notepad, Level II and a plug-in window.
    QByteArray WriteBase()
    {
        for (const char* symbol : {"IBM", "MSFT"}) {
            auto* chart = qobject_cast<CChartDoc*>(NewWindow(CMainFrame::ID_NEW_CHART));
            EXPECT_NE(chart, nullptr);
            if (chart)
                chart->OnLinkChange(QString::fromLatin1(symbol), QStringLiteral("D"), 0, 0, 0, 1);
        }
        for (const std::vector<std::string>& symbols :
             {std::vector<std::string>{"IBM", "MSFT"}, std::vector<std::string>{"KO"}}) {
            auto* sheet = qobject_cast<CSgDoc*>(NewWindow(CMainFrame::ID_NEW_QUOTESHEET));
            EXPECT_NE(sheet, nullptr);
            if (sheet)
                sheet->AppendSymbols(symbols, true);
        }
        for (const char* title : {"First link", "Second link"}) {
            auto* link = qobject_cast<CLinkDoc*>(NewWindow(CMainFrame::ID_NEW_LINK));
            EXPECT_NE(link, nullptr);
            if (link)
                link->m_linkTitle = QString::fromLatin1(title);
        }
        EXPECT_NE(NewWindow(CMainFrame::ID_NEW_LINKSPACE), nullptr);
        auto* note = qobject_cast<CWordPadDoc*>(NewWindow(CMainFrame::ID_NEW_NOTEPAD));
        EXPECT_NE(note, nullptr);
        if (note)
            QTextCursor(note->TextDocument()).insertText(QStringLiteral("Buy on the dip."));
        EXPECT_NE(NewWindow(CMainFrame::ID_NEW_LEVEL2), nullptr);
        EXPECT_NE(Opened([&] {
                      CAppCommands::SetPendingDisplayPlugin(UserPlugin("boxvolume"));
                      commands->NewDocument(DocKind::Display);
                  }),
                  nullptr);
        Settle();
        const QString path = Path("base.wkf");
        SaveAndClose(path);
        return tq::test::fileBytes(path);
    }

    MessageBoxRecorder boxes;
};

using Section = tq::test::WrittenSection;
using tq::test::SectionsOf;

// The file with its sections in a new order, each as given (the header first).
QByteArray Strung(const QByteArray& file, const QList<QByteArray>& sections)
{
    QByteArray out = file.left(file.indexOf('\n', file.indexOf('\n') + 1) + 1);
    for (const QByteArray& s : sections)
        out += s;
    return out;
}

struct Row {
    const char* name;
    std::function<QByteArray(const QByteArray& file, const QList<Section>&)> damage;
    std::vector<std::pair<std::string, std::string>> changed;   // a window's text before -> after ("" none)
    std::vector<const char*> told;
};

TEST_F(WorkspaceDamageOpenTest, EveryWholeWindowOfADamagedFileOpensAndTheFileSavedReadsBackWhole)
{
    const QByteArray base = WriteBase();
    const QList<Section> sections = SectionsOf(base);
    ASSERT_GE(sections.size(), 11) << base.left(3000).toStdString();
    auto nth = [&](const char* opening, int n) -> const Section& {
        for (const Section& s : sections)
            if (s.opening == opening && n-- == 0)
                return s;
        ADD_FAILURE() << opening;
        return sections[0];
    };
    auto index = [&](const Section& s) { return int(&s - &sections[0]); };
    auto allBut = [&](const std::vector<int>& skip) {
        QList<QByteArray> out;
        for (int i = 0; i < sections.size(); ++i)
            if (std::find(skip.begin(), skip.end(), i) == skip.end())
                out << sections[i].bytes;
        return out;
    };
    // A window's closing line moved below the next window of its kind.
    auto closingBelowNext = [&](const char* opening, const QByteArray& closing) {
        return [=, &base](const QByteArray&, const QList<Section>&) {
            const Section& first = nth(opening, 0);
            const Section& second = nth(opening, 1);
            QByteArray a = first.bytes;
            a.chop(closing.size());
            QList<QByteArray> strung = allBut({index(first), index(second)});
            strung.prepend(a + second.bytes + closing);
            return Strung(base, strung);
        };
    };
    // The notepad's count made larger by `more` (the file from the notepad on: notepad, link, link
    // space, then the rest).
    auto countOver = [&](bool toTheEnd) {
        return [=, &base](const QByteArray&, const QList<Section>&) {
            const Section& note = nth("[Notepad]", 0);
            const Section& link = nth("[Link]", 0);
            const Section& space = nth("[LinkSpace]", 0);
            QList<QByteArray> rest = allBut({index(note), index(link), index(space)});
            QByteArray n = note.bytes;
            const qsizetype key = n.indexOf("\nRichTextLen=") + 1;
            const qsizetype lf = n.indexOf('\n', key);
            const qint64 count = RecordAtoi(n.mid(key + 12, lf - key - 12).toStdString());
            qint64 more = qint64(strlen("[/Notepad]\n")) + link.bytes.size();
            if (toTheEnd) {
                more += space.bytes.size();
                for (const QByteArray& r : rest)
                    more += r.size();
            }
            n.replace(key, lf - key, "RichTextLen=" + QByteArray::number(count + more));
            rest.prepend(space.bytes);
            rest.prepend(link.bytes);
            rest.prepend(n);
            return Strung(base, rest);
        };
    };

    const Row rows[] = {
        {"a chart's closing line below the next chart's", closingBelowNext("[Chart]", "[/Chart]\n"), {},
         {"[Chart]", "closing line is missing", "a closing line, [/Chart], that closes no window"}},
        {"a link's closing line below the next link's", closingBelowNext("[Link]", "[/Link]\n"), {},
         {"\"First link\" is damaged", "closing line is missing", "a closing line, [/Link], that closes no window"}},
        {"a sheet's closing line below the next sheet's", closingBelowNext("[QuoteSheet]", "[/QuoteSheet]\n"), {},
         {"[QuoteSheet]", "closing line is missing", "a closing line, [/QuoteSheet], that closes no window"}},
        {"a sheet's symbol list and section closing lines below the next window",
         [&](const QByteArray&, const QList<Section>&) {
             const Section& sheet = nth("[QuoteSheet]", 0);
             const Section& link = nth("[Link]", 0);
             QByteArray s = sheet.bytes;
             s.replace("\n[/Symbols]\n", "\n");
             s.chop(int(strlen("[/QuoteSheet]\n")));
             QList<QByteArray> strung = allBut({index(sheet), index(link)});
             strung.prepend(s + link.bytes + "[/Symbols]\n[/QuoteSheet]\n");
             return Strung(base, strung);
         },
         {}, {"[QuoteSheet]", "closing line is missing", "a closing line, [/Symbols], that closes no window"}},
        {"a link pasted into a sheet's symbol list between IBM and MSFT",
         [&](const QByteArray&, const QList<Section>&) {
             const Section& sheet = nth("[QuoteSheet]", 0);
             QByteArray s = sheet.bytes;
             s.replace("\nIBM\nMSFT\n", "\nIBM\n" + nth("[Link]", 1).bytes + "MSFT\n");
             QList<QByteArray> strung = allBut({index(sheet)});
             strung.prepend(s);
             return Strung(base, strung);
         },
         {{"sheet IBM MSFT", "sheet IBM"}, {"", "link Second link"}},
         {"[QuoteSheet]", "closing line is missing", "text that belongs to no window", "kept in the workspace"}},
        {"a cut chart inside a cut sheet's span, then a whole Level II",
         [&](const QByteArray&, const QList<Section>&) {
             const Section& sheet = nth("[QuoteSheet]", 0);
             const Section& chart = nth("[Chart]", 1);
             const Section& lii = nth("[LevelII]", 0);
             QByteArray s = sheet.bytes, c = chart.bytes;
             s.chop(int(strlen("[/QuoteSheet]\n")));
             c.chop(int(strlen("[/Chart]\n")));
             QList<QByteArray> strung = allBut({index(sheet), index(chart), index(lii)});
             strung.prepend(s + c + "[/QuoteSheet]\n" + lii.bytes);
             return Strung(base, strung);
         },
         {}, {"[QuoteSheet]", "[Chart]", "closing line is missing", "a closing line, [/QuoteSheet], that closes no window"}},
        {"a notepad's count over its closing line and the next window", countOver(false), {},
         {"[Notepad]", "counts do not agree"}},
        {"a notepad's count running to the end of the file", countOver(true), {},
         {"[Notepad]", "counts do not agree"}},
        {"a sheet cut after a plug-in column's line, then a plug-in window",
         [&](const QByteArray&, const QList<Section>&) {
             const Section& sheet = nth("[QuoteSheet]", 1);
             const Section& display = nth("[Plugin]", 0);
             QByteArray s = sheet.bytes;
             const qsizetype column = s.indexOf("\nColumn=");
             s = s.left(s.indexOf('\n', column + 1) + 1);
             QList<QByteArray> strung = allBut({index(sheet), index(display)});
             strung.prepend(s + display.bytes);
             return Strung(base, strung);
         },
         {{"sheet KO", "sheet"}}, {"[QuoteSheet]", "closing line is missing"}},
    };

    // The base as read back: what every row starts from.
    nextFileName = Path("base.wkf");
    ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
    Settle();
    const std::multiset<std::string> whole = Windows();
    ASSERT_EQ(whole.count("chart IBM"), 1u);
    ASSERT_EQ(whole.count("chart MSFT"), 1u);
    ASSERT_EQ(whole.count("sheet IBM MSFT"), 1u) << ::testing::PrintToString(whole);
    ASSERT_EQ(whole.size(), size_t(sections.size() - 1));
    EXPECT_TRUE(Told().isEmpty()) << Told().toStdString();
    CloseAll();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray damaged = row.damage(base, sections);
        std::multiset<std::string> expected = whole;
        for (const auto& [from, to] : row.changed) {
            if (!from.empty() && expected.count(from))
                expected.erase(expected.find(from));
            if (!to.empty())
                expected.insert(to);
        }
        const QString path = Path("damaged.wkf");
        ASSERT_TRUE(tq::test::writeFileBytes(path, damaged));
        boxes.boxes.clear();
        nextFileName = path;
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
        Settle();
        EXPECT_EQ(Windows(), expected);
        const QString told = Told();
        for (const char* words : row.told)
            EXPECT_TRUE(told.contains(QString::fromUtf8(words))) << words << "\n" << told.toStdString();
        // Not read whole: auto-save leaves the file alone, and Ctrl+S asks before it writes.
        EXPECT_TRUE(IsCurrentWorkspaceDamaged());
        SetWorkspaceChangedFlag(true);
        EXPECT_FALSE(AutoSaveWorkspace());
        EXPECT_EQ(tq::test::fileBytes(path), damaged);
        boxes.boxes.clear();
        boxes.answers.push_back(QMessageBox::No);   // "No: overwrite the file."
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE));
        EXPECT_TRUE(Told().contains("was not read whole")) << Told().toStdString();
        EXPECT_NE(tq::test::fileBytes(path), damaged);
        CloseAll();
        // Read back: every window of the damaged open, nothing told.
        boxes.boxes.clear();
        boxes.answers.clear();
        nextFileName = path;
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
        Settle();
        EXPECT_EQ(Windows(), expected);
        EXPECT_TRUE(Told().isEmpty()) << Told().toStdString();
        EXPECT_FALSE(IsCurrentWorkspaceDamaged());
        CloseAll();
    }
}

// A sheet's plug-in column block is closed by its closing line in any case ("[/plugin]" from an
// editor or an older writer), as the grid reader reads it; the same line opens a plug-in window, so
// the workspace must end the block there too, not cut the sheet. A block with no closing line at
// all is still damage, and told.
TEST_F(WorkspaceDamageOpenTest, ASheetsPlugInColumnClosedInAnyCaseOpensWholeAndAMissingCloseIsTold)
{
    const std::string guid = "{7E570D15-0000-4000-8000-0000000000AA}";   // installed nowhere: kept as written
    auto* sheet = qobject_cast<CSgDoc*>(NewWindow(CMainFrame::ID_NEW_QUOTESHEET));
    ASSERT_NE(sheet, nullptr);
    sheet->AppendSymbols({"IBM", "MSFT"}, true);
    CGridModel& grid = *sheet->MainGrid();
    const int pluginAt = grid.InsertPluginColumnByGuid(grid.GetFixedColumnCount(), guid, "P=1");
    ASSERT_GE(pluginAt, 0);
    ASSERT_LT(pluginAt + 1, grid.GetColumnCount());   // columns written after the block
    const int columns = grid.GetColumnCount();
    auto* link = qobject_cast<CLinkDoc*>(NewWindow(CMainFrame::ID_NEW_LINK));
    ASSERT_NE(link, nullptr);
    link->m_linkTitle = QStringLiteral("After the sheet");
    Settle();
    const QString path = Path("column.wkf");
    SaveAndClose(path);
    const QByteArray written = tq::test::fileBytes(path);
    ASSERT_EQ(written.count("\n[/Plugin]\n"), 1) << written.toStdString();

    // What the sheet holds as the user sees it: its symbols, its columns, its plug-in column.
    auto sheetSeen = []() -> std::string {
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            if (auto* s = qobject_cast<CSgDoc*>(doc); s && !doc->IsClosing()) {
                const CGridModel& g = *s->MainGrid();
                std::string seen = std::to_string(g.GetColumnCount()) + " columns";
                for (int c = 0; c < g.GetColumnCount(); ++c)
                    if (const CGridColumn* col = g.GetColumnRecord(c); col && !col->m_placeholderGuid.empty())
                        seen += ", plug-in " + std::to_string(c) + " " + col->m_placeholderGuid + " " + col->m_placeholderParms;
                return seen;
            }
        return "no sheet";
    };
    const std::string whole = std::to_string(columns) + " columns, plug-in " + std::to_string(pluginAt) + " " + guid + " P=1";

    const struct {
        const char* name;
        QByteArray closing;   // what stands for the block's closing line
        bool damaged;
    } cases[] = {
        {"as written", "[/Plugin]\n", false},
        {"in lower case", "[/plugin]\n", false},
        {"in upper case", "[/PLUGIN]\n", false},
        {"missing", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file = written;
        file.replace("\n[/Plugin]\n", "\n" + c.closing);
        ASSERT_TRUE(tq::test::writeFileBytes(path, file));
        boxes.boxes.clear();
        nextFileName = path;
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
        Settle();
        EXPECT_EQ(IsCurrentWorkspaceDamaged(), c.damaged);
        if (c.damaged) {
            EXPECT_FALSE(Told().isEmpty());
        } else {
            EXPECT_TRUE(Told().isEmpty()) << Told().toStdString();
            EXPECT_EQ(Windows(), (std::multiset<std::string>{"sheet IBM MSFT", "link After the sheet"}));
            EXPECT_EQ(sheetSeen(), whole);
        }
        CloseAll();
    }
}

} // namespace
