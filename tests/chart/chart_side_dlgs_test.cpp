// The chart's side dialogs driven offscreen through their control ids.

#include "chart/chart_side_dlgs.h"

#include <QBuffer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <gtest/gtest.h>

#include "util/message_boxes.h"
#include "chart/chart_doc.h"
#include "chart/chart_property_sheet.h"
#include "chart/chart_template.h"
#include "chart/cursor_window.h"
#include "text_reader.h"
#include "formula/overlay_symbol_table.h"
#include "studies/chart_study.h"
#include "studies/line_tool.h"
#include "studies/line_tool_sheet.h"

namespace {

// Looks up a dialog control by its numeric id, which the dialogs use as the child widget's object
// name. When no child has that name, it records a non-fatal failure that carries the id and
// returns null, so the failing id is reported before any caller dereferences the result.
template <class W>
W* Control(QWidget* dialog, int id)
{
    W* w = dialog->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// The overlay table is a process-wide singleton, so each test starts from the same two rows: MSFT
// with only a secondary, and IBM with both a secondary and a tertiary.
class ChartSideDlgsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        COverlaySymbolTable& t = COverlaySymbolTable::Instance();
        t.m_entries.clear();
        t.m_entries.emplace_back("MSFT", "NDX", "");
        t.m_entries.emplace_back("IBM", "SPX", "DJI");
    }
    void TearDown() override
    {
        // The defaults are cleared as well as the rows, because Save Defaults (1307) writes them
        // and they would otherwise carry over into the next test.
        COverlaySymbolTable& t = COverlaySymbolTable::Instance();
        t.m_entries.clear();
        t.m_defaultSecondary.clear();
        t.m_defaultTertiary.clear();
    }
};

TEST_F(ChartSideDlgsTest, OverlaySymbolsPageValidatesAddsReplacesAndRemoves)
{
    MessageBoxRecorder boxes;
    DlgAutoTier page(nullptr, QStringLiteral("AAPL"));
    auto* symbol = Control<QLineEdit>(&page, 1255);
    auto* secondary = Control<QLineEdit>(&page, 1235);
    auto* tertiary = Control<QLineEdit>(&page, 1236);
    auto* add = Control<QPushButton>(&page, 1029);
    EXPECT_EQ(symbol->text(), "AAPL");
    // Each step fills the three fields and clicks Add (1029). It then expects either exactly one
    // message box with the given text or none, and checks the table's row count. A symbol or
    // secondary of spaces alone counts as empty. "AAPL" with only QQQ is appended, so the count
    // goes from 2 to 3.
    const struct {
        const char *sym, *sec, *ter, *message;
        size_t entries;
    } steps[] = {
        {"  ", "X", "", "Provide a symbol name (eg: YHOO)", 2},
        {"AAPL", " ", "", "You must provide a Secondary or Tertiary symbol.", 2},
        {"AAPL", "", "QQQ", nullptr, 3},
        {"ibm", "RUT", "", nullptr, 3},   // already there (any case): replaced, not added
    };
    for (const auto& s : steps) {
        symbol->setText(QString::fromLatin1(s.sym));
        secondary->setText(QString::fromLatin1(s.sec));
        tertiary->setText(QString::fromLatin1(s.ter));
        // Boxes are cleared before each click, so the size check counts only what this Add raised.
        boxes.boxes.clear();
        add->click();
        if (s.message) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text.toStdString(), s.message);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
        EXPECT_EQ(COverlaySymbolTable::Instance().m_entries.size(), s.entries) << s.sym;
    }
    const auto& entries = COverlaySymbolTable::Instance().m_entries;
    // Row 1 is still IBM from SetUp. The replace was done in place at the same index, and it
    // overwrote DJI with the empty tertiary rather than keeping it.
    EXPECT_EQ(entries[1].m_secondary, "RUT");
    EXPECT_EQ(entries[1].m_tertiary, "");
    // The replaced row is the selected one; Clear Secondary empties record and cell.
    QTreeWidget* list = page.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->currentItem()->text(0), "IBM");
    Control<QPushButton>(&page, 1239)->click();
    EXPECT_EQ(entries[1].m_secondary, "");
    EXPECT_EQ(list->currentItem()->text(1), "");

    // Sorting reorders only the list, giving AAPL, IBM, MSFT. AAPL was appended third to the
    // table, so removing it (1241) leaves MSFT at table index 0.
    page.SortByColumn(0);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "AAPL");
    list->setCurrentItem(list->topLevelItem(0));
    Control<QPushButton>(&page, 1241)->click();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_primary, "MSFT");
    EXPECT_EQ(list->topLevelItemCount(), 2);

    // The default is typed with surrounding spaces and is expected to be stored trimmed to "SPY".
    Control<QLineEdit>(&page, 1237)->setText(QStringLiteral(" SPY "));
    Control<QPushButton>(&page, 1307)->click();
    EXPECT_EQ(COverlaySymbolTable::Instance().m_defaultSecondary, "SPY");
}

// The overlay table as the program has it: read from its file at start, edited on the page of
// the real "Overlay Symbols" sheet.
class OverlayTableFile : public ChartSideDlgsTest {
protected:
    // Reads the whole table file. If the file can't be opened it returns a readable marker, so a
    // comparison with the expected bytes fails with text instead of an empty string.
    static std::string FileBytes()
    {
        QFile file(COverlaySymbolTable::DefaultPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(no file)");
    }
    // Truncates and rewrites the file with exactly these bytes. It then empties the in-memory
    // table and its defaults before Load, so what the page shows comes only from the file. An
    // ASSERT failure here returns from this helper only.
    static void Start(const QByteArray& bytes)
    {
        QFile file(COverlaySymbolTable::DefaultPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        COverlaySymbolTable& t = COverlaySymbolTable::Instance();
        t.m_entries.clear();
        t.m_defaultSecondary.clear();
        t.m_defaultTertiary.clear();
        t.Load();
    }
    // Joins the three columns with a single backslash, the same separator the file's lines use.
    // MSFT with both columns empty therefore reads as MSFT followed by two backslashes.
    static QStringList Rows(DlgAutoTier* page)
    {
        QStringList rows;
        for (int i = 0; i < page->List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = page->List()->topLevelItem(i);
            rows << item->text(0) + '\\' + item->text(1) + '\\' + item->text(2);
        }
        return rows;
    }
    CChartDoc doc;
};

// Opening the sheet and leaving it, without changing the table, writes nothing: an older file
// stays as the user had it, and a newer one keeps its defaults.
TEST_F(OverlayTableFile, LeavingTheSheetWithoutAChangeLeavesTheFileAsItWas)
{
    // Two file forms: the older header at version 1.0 with no default lines, and the newer header
    // at 1.01 with defaults. Each is left by both exits, and it must come back byte for byte.
    const QByteArray files[] = {
        "[VqAutoTier]\nVersion=1.0\nIBM\\SPX\\DJI\nMSFT\\NDX\\\n",
        "[AutoTier]\nVersion=1.01\nDefaultSecondary=SPY\nDefaultTertiary=DIA\nIBM\\SPX\\DJI\nMSFT\\NDX\\\n",
    };
    for (const QByteArray& bytes : files) {
        for (const char* leave : {"2", "1"}) {   // Cancel, OK
            // The first 12 bytes are enough to tell the two headers apart in a failure.
            SCOPED_TRACE(bytes.left(12).toStdString() + " " + leave);
            Start(bytes);
            {
                CChartPropertySheet sheet(nullptr, &doc, QStringLiteral("IBM"));
                auto* page = sheet.findChild<DlgAutoTier*>();
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(Rows(page).size(), 2);
                // After the sort the rows are IBM then MSFT, so row 1 is MSFT. MSFT has no
                // tertiary, so Clear Tertiary (1240) has nothing to remove.
                page->SortByColumn(0);   // the list's order only
                // A Clear of an empty symbol, and an Add of the row as it stands, change nothing.
                page->List()->setCurrentItem(page->List()->topLevelItem(1));
                ASSERT_EQ(page->List()->currentItem()->text(0), QStringLiteral("MSFT"));
                Control<QPushButton>(page, 1240)->click();
                // The sheet was opened on IBM, so this Add gives IBM the secondary and tertiary it
                // already has.
                Control<QLineEdit>(page, 1235)->setText(QStringLiteral("SPX"));
                Control<QLineEdit>(page, 1236)->setText(QStringLiteral("DJI"));
                Control<QPushButton>(page, 1029)->click();
                // The string "2" or "1" becomes the id of the sheet's Cancel or OK button. Leaving
                // the block destroys the sheet before the file is compared.
                Control<QPushButton>(&sheet, QString::fromLatin1(leave).toInt())->click();
            }
            EXPECT_EQ(FileBytes(), bytes.toStdString());
        }
    }
}

// Each change the user makes on the page is in the file as it is made, and the page reopened on
// the file shows what was saved.
TEST_F(OverlayTableFile, EachChangeIsInTheFileAsItIsMade)
{
    // Starts from the older form. The first change rewrites the whole file under the newer header,
    // with empty default lines, as every expected file below shows.
    Start("[VqAutoTier]\nVersion=1.0\nIBM\\SPX\\DJI\nMSFT\\NDX\\\n");
    const QByteArray head = "[AutoTier]\nVersion=1.01\n";
    {
        CChartPropertySheet sheet(nullptr, &doc, QStringLiteral("AAPL"));
        auto* page = sheet.findChild<DlgAutoTier*>();
        ASSERT_NE(page, nullptr);
        QTreeWidget* list = page->List();
        // Each step acts on the page and then requires the file to equal its expected bytes at
        // once, without OK being pressed.
        const struct {
            const char* step;
            std::function<void()> act;
            QByteArray file;
        } steps[] = {
            {"add",
             [&] {
                 // The symbol field holds AAPL, the symbol the sheet was opened on, so Add appends
                 // AAPL with secondary QQQ as the last line.
                 Control<QLineEdit>(page, 1235)->setText(QStringLiteral("QQQ"));
                 Control<QPushButton>(page, 1029)->click();
             },
             head + "DefaultSecondary=\nDefaultTertiary=\nIBM\\SPX\\DJI\nMSFT\\NDX\\\nAAPL\\QQQ\\\n"},
            {"clear tertiary",
             [&] {
                 // The list is unsorted here, so row 0 is IBM in table order. Clear Tertiary drops
                 // its DJI.
                 list->setCurrentItem(list->topLevelItem(0));
                 Control<QPushButton>(page, 1240)->click();
             },
             head + "DefaultSecondary=\nDefaultTertiary=\nIBM\\SPX\\\nMSFT\\NDX\\\nAAPL\\QQQ\\\n"},
            {"clear secondary",
             [&] {
                 // Row 1 is MSFT. Clearing NDX leaves MSFT with two empty columns.
                 list->setCurrentItem(list->topLevelItem(1));
                 Control<QPushButton>(page, 1239)->click();
             },
             head + "DefaultSecondary=\nDefaultTertiary=\nIBM\\SPX\\\nMSFT\\\\\nAAPL\\QQQ\\\n"},
            {"remove",
             [&] {
                 list->setCurrentItem(list->topLevelItem(0));
                 Control<QPushButton>(page, 1241)->click();
             },
             head + "DefaultSecondary=\nDefaultTertiary=\nMSFT\\\\\nAAPL\\QQQ\\\n"},
            {"save defaults",
             [&] {
                 Control<QLineEdit>(page, 1237)->setText(QStringLiteral("SPY"));
                 Control<QLineEdit>(page, 1238)->setText(QStringLiteral("DIA"));
                 Control<QPushButton>(page, 1307)->click();
             },
             head + "DefaultSecondary=SPY\nDefaultTertiary=DIA\nMSFT\\\\\nAAPL\\QQQ\\\n"},
        };
        for (const auto& s : steps) {
            s.act();
            EXPECT_EQ(FileBytes(), s.file.toStdString()) << s.step;
        }
        // The sheet is left by Cancel. The reopen below reads the file as it now stands, so it
        // checks that the changes written along the way remain.
        Control<QPushButton>(&sheet, 2)->click();
    }
    Start(QByteArray::fromStdString(FileBytes()));
    CChartPropertySheet sheet(nullptr, &doc, QStringLiteral("AAPL"));
    auto* page = sheet.findChild<DlgAutoTier*>();
    ASSERT_NE(page, nullptr);
    // Rows keep the file's order: MSFT with two empty columns, then AAPL with QQQ. The defaults
    // come back into 1237 and 1238.
    EXPECT_EQ(Rows(page).join(QLatin1Char('|')).toStdString(), "MSFT\\\\|AAPL\\QQQ\\");
    EXPECT_EQ(Control<QLineEdit>(page, 1237)->text(), QStringLiteral("SPY"));
    EXPECT_EQ(Control<QLineEdit>(page, 1238)->text(), QStringLiteral("DIA"));
}

TEST_F(ChartSideDlgsTest, OverlaySymbolsPageLabelsItsFieldsAndItsDefaultsBox)
{
    DlgAutoTier page(nullptr, QString());
    QStringList labels;
    for (const QLabel* label : page.findChildren<QLabel*>())
        labels << label->text();
    // The second Secondary and Tertiary pair labels the default fields.
    EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(), "Symbol:|Secondary|Tertiary|Secondary|Tertiary");
    // The two default fields and the save button must each sit directly in a group box titled
    // Defaults.
    for (int id : {1237, 1238, 1307}) {
        const auto* box = qobject_cast<const QGroupBox*>(Control<QWidget>(&page, id)->parentWidget());
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(box->title(), "Defaults");
    }
}

TEST_F(ChartSideDlgsTest, CursorWindowPropertiesWritesStudyFlagsOnlyOnOk)
{
    CChartDoc doc;
    // A minimal chart text with one Price study in pane 0. The buffer is opened read-only, so
    // Serialize here loads the document from it.
    QByteArray chart("[Chart]\nFileVersion=1.07\n<PaneDefs>\nPane(1)=100,0\n<end>\n<Study>\n"
                     "StudyType=Price\n<BarBasics>\nPaneID=0\n</BarBasics>\n<end>\n[/Chart]\n");
    QBuffer buffer(&chart);
    buffer.open(QIODevice::ReadOnly);
    doc.Serialize(buffer, false);
    std::vector<CChartStudy*> studies;
    for (const auto& s : doc.Studies())
        studies.push_back(s.get());
    ASSERT_GE(studies.size(), 1u);
    LogFont font;
    font.setFaceName("Arial");
    {
        // The dialog shows one checkable row per study, checked while the study shows in the
        // cursor window.
        CCursorWindowPropsDlg dlg(font, 0x0000FF, 0xFFFFFF, studies);
        auto* list = Control<QTreeWidget>(&dlg, 1027);
        ASSERT_EQ(list->topLevelItemCount(), int(studies.size()));
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        // Reject leaves the study's flag as it was. The same dialog accepted afterwards writes the
        // unchecked state, so the flags change only on OK.
        dlg.reject();
        EXPECT_TRUE(studies[0]->ShowsInCursorWindow());
        dlg.accept();
        EXPECT_FALSE(studies[0]->ShowsInCursorWindow());
        // The text colour comes back as given, since no colour was edited.
        EXPECT_EQ(dlg.m_text, 0x0000FFu);
    }
}

TEST_F(ChartSideDlgsTest, LinesListSortsByKindAndRemovesSelectedTools)
{
    CChartDoc doc;
    // Three tools: an MSFT ray, an MSFT line and an IBM line. Marking the document unmodified
    // makes the removals the only change.
    doc.AddLineTool(std::make_unique<CLtLine>(LtRay));
    doc.LineTools().back()->SetSymbol("MSFT");
    doc.AddLineTool(std::make_unique<CLtLine>(LtLine));
    doc.LineTools().back()->SetSymbol("MSFT");
    doc.AddLineTool(std::make_unique<CLtLine>(LtLine));
    doc.LineTools().back()->SetSymbol("IBM");
    doc.SetModifiedFlag(false);
    CLinesDlg dlg(&doc, nullptr);
    QTreeWidget* list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Lines first (IBM before MSFT), then the ray.
    EXPECT_EQ(list->topLevelItem(0)->text(1), "IBM");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "MSFT");
    EXPECT_EQ(list->topLevelItem(2)->toolTip(0), "Ray");
    // Sorting by symbol gives the IBM line, the MSFT line, then the MSFT ray.
    dlg.SortByColumn(1);
    EXPECT_EQ(list->topLevelItem(1)->toolTip(0), "Line");   // MSFT's line before its ray
    // Selects the IBM line and the MSFT ray. Remove (1055) takes both, leaving only the MSFT line
    // in the document and in the list.
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    Control<QPushButton>(&dlg, 1055)->click();
    ASSERT_EQ(doc.LineTools().size(), 1u);
    EXPECT_EQ(doc.LineTools()[0]->Kind(), LtLine);
    EXPECT_EQ(doc.LineTools()[0]->Symbol(), "MSFT");
    EXPECT_EQ(list->topLevelItemCount(), 1);
}

// Preferences... and a double click open the row's tool sheet as soon as the chart window is
// installed: nothing else (a tool's Properties from the chart's menu) has to open it first. The
// row stays the chosen one.
TEST_F(ChartSideDlgsTest, LinesPreferencesOpenTheToolSheetInAFreshSession)
{
    SetLineToolEditor({});   // as in a session that has opened no tool's properties yet
    InstallChartWindow();
    CChartDoc doc;
    doc.AddLineTool(std::make_unique<CLtLine>(LtLine));
    doc.LineTools().back()->SetSymbol("IBM");
    doc.AddLineTool(std::make_unique<CLtLine>(LtRay));
    doc.LineTools().back()->SetSymbol("IBM");
    const struct {
        const char* gesture;
        std::function<void(CLinesDlg&, QTreeWidgetItem*)> choose;
    } gestures[] = {
        {"Preferences...", [](CLinesDlg& dlg, QTreeWidgetItem*) { Control<QPushButton>(&dlg, 1427)->click(); }},
        {"double click",
         [](CLinesDlg& dlg, QTreeWidgetItem* item) {
             // As the window system delivers a double click: press, release, then the second
             // press as a double click, and its release.
             QWidget* rows = dlg.List()->viewport();
             const QPointF at = dlg.List()->visualItemRect(item).center();
             const QPointF global = rows->mapToGlobal(at);
             // Each event is sent at the centre of the row's rectangle in viewport coordinates.
             // The buttons value is the state after the event, so each release carries no button.
             for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                                 std::pair{QEvent::MouseButtonRelease, Qt::NoButton},
                                                 std::pair{QEvent::MouseButtonDblClick, Qt::LeftButton},
                                                 std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
                 QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
                 QApplication::sendEvent(rows, &event);
             }
         }},
    };
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.gesture);
        CLinesDlg dlg(&doc, nullptr);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTreeWidgetItem* row = dlg.List()->topLevelItem(1);
        dlg.List()->setCurrentItem(row);
        QStringList opened;
        // The tool sheet is modal, so choose() does not return while it is open. Every 10 ms this
        // timer looks for a modal dialog other than the list, records its title and rejects it,
        // which lets choose() return. If no sheet opens, nothing is recorded.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()); modal && modal != &dlg) {
                opened << modal->windowTitle();
                modal->reject();
            }
        });
        closer.start(10);
        g.choose(dlg, row);
        // Exactly one sheet opens, and it has this title.
        EXPECT_EQ(opened, QStringList{QStringLiteral("Line Tool Properties")});
        ASSERT_NE(dlg.List()->currentItem(), nullptr);
        // Row 1 must still be current and selected after the sheet closes.
        EXPECT_EQ(dlg.List()->indexOfTopLevelItem(dlg.List()->currentItem()), 1);
        EXPECT_TRUE(dlg.List()->currentItem()->isSelected());
    }
}

} // namespace

// The cursor window sizes itself to its rows, so every figure it lists reads whole, the
// longest ones too.
TEST(CursorWindowFigures, EveryFigureReadsWhole)
{
    CChartDoc doc;
    QWidget parent;
    parent.resize(600, 400);
    CCursorWindow window(&doc, &parent);
    window.show();
    // The strings vary in width and form: thousands separators with many decimals, a fraction, a
    // small negative number and a percentage.
    for (const char* price : {"-1,234,567.8912", "12 127/256", "-0.0001", "1.24%"}) {
        SCOPED_TRACE(price);
        window.SetPriceText(QString::fromLatin1(price));   // paints and fits itself to the rows
        TextReader reader(window.size());
        window.render(&reader);
        // The value column starts after the label column and spans the window's full height. The
        // first line read from it must be the whole price, so no character may be clipped.
        const QRect value(window.LabelColumnWidth(), 0, window.ValueColumnWidth(), window.TotalHeight());
        EXPECT_EQ(reader.Read(value).split(QLatin1Char('\n')).value(0), QString::fromLatin1(price));
    }
}
