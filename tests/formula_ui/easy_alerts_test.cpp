#include "tests/formula_ui/dialog_driver.h"

#include "app/app_services.h"
#include "formula_ui/easy_alert_list.h"
#include "formula_ui/easy_alerts_dlg.h"
#include "formula/parser.h"
#include "util/text_record.h"
#include "studies/formula_study_dialogs.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

const QByteArray kTwoEntries =
    "[EasyAlerts]\r\n"
    "<FormulaDefinition>\r\n"
    "Category=Price\r\n"
    "Type=Cross\r\n"
    "Name=Above MA\r\n"
    "<FORMULA>\r\n"
    "Last > MA(C,20,0,[Interval])   \r\n"
    "and Last > [Interval]\r\n"
    "</FORMULA>\r\n"
    "<HELP>\n"
    "Crosses its average.\n"
    "</help>\n"
    "</FormulaDefinition>\n"
    "<formuladefinition>\n"
    "category = ignored\n"
    "CATEGORY=Price\n"
    "Name=Gap\n"
    "Name=Gap Up\n"
    "</FORMULADEFINITION>\n"
    "[/EasyAlerts]\n"
    "<FormulaDefinition>\nName=after the end\n</FormulaDefinition>\n";

TEST(EasyAlertListTest, ReadsEntriesAsTheFileStatesThem)
{
    struct Case {
        const char* name;
        QByteArray text;
        int entries;
    } cases[] = {
        {"two entries", kTwoEntries, 2},
        {"first line not exact", QByteArray("[easyalerts]\n") + kTwoEntries.mid(13), 0},
        {"leading blank", " " + kTwoEntries, 0},
        {"entry never closed", "[EasyAlerts]\n<FormulaDefinition>\nName=x\n", 0},
        {"a stray second close", "[EasyAlerts]\n<FormulaDefinition>\nName=x\n</FormulaDefinition>\n</FormulaDefinition>\n", 1},
        {"a close without an open", "[EasyAlerts]\nName=x\n</formuladefinition>\n[/EasyAlerts]\n", 0},
        {"keys after a close, closed again",
         "[EasyAlerts]\n<FormulaDefinition>\nName=x\n</FormulaDefinition>\nName=y\n</FormulaDefinition>\n", 1},
        {"empty", "", 0},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SqEasyAlerts.inf"));
    for (const Case& c : cases) {
        WriteFile(path, c.text);
        CEasyAlertList list;
        list.Read(path);
        EXPECT_EQ(int(list.Entries().size()), c.entries) << c.name;
    }
    WriteFile(path, kTwoEntries);
    CEasyAlertList list;
    list.Read(path);
    ASSERT_EQ(list.Entries().size(), 2u);
    const CEasyAlert& first = list.Entries()[0];
    EXPECT_EQ(first.m_category, QStringLiteral("Price"));
    EXPECT_EQ(first.m_type, QStringLiteral("Cross"));
    EXPECT_EQ(first.m_formula, QStringLiteral("Last > MA(C,20,0,[Interval])\r\nand Last > [Interval]"));
    EXPECT_EQ(first.m_help, QStringLiteral("Crosses its average."));
    EXPECT_EQ(list.Entries()[1].m_name, QStringLiteral("Gap Up"));
    EXPECT_EQ(list.Entries()[1].m_type, QString());   // emptied by the entry's start

    CEasyAlertList missing;
    missing.Read(dir.filePath(QStringLiteral("none.inf")));
    EXPECT_TRUE(missing.Entries().empty());
}

TEST(EasyAlertListTest, LongLinesAreReadWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.inf"));
    WriteFile(path, "[EasyAlerts]\n<FormulaDefinition>\nName=" + QByteArray(20000, 'x')
                        + "\nType=t\n</FormulaDefinition>\n");
    CEasyAlertList list;
    list.Read(path);
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].m_name.size(), 20000);
    EXPECT_EQ(list.Entries()[0].m_type, QStringLiteral("t"));
}

// A line longer than any the record reader takes neither swallows the lines after it nor is
// held whole.
TEST(EasyAlertListTest, AnOverLongLineIsBoundedAndReadingGoesOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.inf"));
    WriteFile(path, "[EasyAlerts]\n<FormulaDefinition>\nName=" + QByteArray(kMaxRecordLineBytes + 100, 'x')
                        + "\nType=t\n</FormulaDefinition>\n");
    CEasyAlertList list;
    list.Read(path);
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_LE(list.Entries()[0].m_name.size(), kMaxRecordLineBytes);
    EXPECT_EQ(list.Entries()[0].m_type, QStringLiteral("t"));
}

TEST(EasyAlertListTest, PlaceholderIsReplacedWithoutSearchingWhatWasInserted)
{
    struct Case {
        const char* formula;
        const char* interval;
        const char* expected;
    } cases[] = {
        {"MA(C,5,0,[Interval]) > [Interval]", "15", "MA(C,5,0,15) > 15"},
        {"x([Interval])", "[Interval]", "x([Interval])"},
        {"x([interval])", "D", "x([interval])"},
        {"no placeholder", "D", "no placeholder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillIntervalPlaceholder(QString::fromLatin1(c.formula), QString::fromLatin1(c.interval)),
                  QString::fromLatin1(c.expected));
}

TEST(EasyAlertListTest, ANewInstallOffersTheShippedListAndEveryFormulaIsAnAlertCondition)
{
    ASSERT_FALSE(QFile::exists(CEasyAlertList::DownloadedPath()));
    CEasyAlertList list;
    list.Read();
    ASSERT_GE(list.Entries().size(), 5u);
    for (const CEasyAlert& entry : list.Entries())
        for (const char* interval : {"D", "15"}) {
            SCOPED_TRACE((entry.m_name + QStringLiteral(" at ") + QLatin1String(interval)).toStdString());
            const QString formula = FillIntervalPlaceholder(entry.m_formula, QLatin1String(interval));
            TParser parser("IBM", interval, formula.toStdString(), 0);
            parser.Parse(0, 0, 0, 0);
            EXPECT_EQ(parser.GetErrorCount(), 0) << (parser.GetErrorCount() ? parser.GetErrorString(0) : "");
            EXPECT_EQ(parser.GetResultType(), TParser::kResultCondition);
        }

    // A list the content service delivered takes the shipped one's place.
    WriteFile(CEasyAlertList::DownloadedPath(),
              "[EasyAlerts]\n<FormulaDefinition>\nName=Mine\n<FORMULA>\nLast > 1\n</FORMULA>\n</FormulaDefinition>\n");
    list.Read();
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].m_name, QStringLiteral("Mine"));
    QFile::remove(CEasyAlertList::DownloadedPath());
}

class EasyAlertsDlgTest : public FormulaDialogTest {
protected:
    void SetUp() override
    {
        FormulaDialogTest::SetUp();
        WriteFile(CEasyAlertList::DownloadedPath(),
                  "[EasyAlerts]\n"
                  "<FormulaDefinition>\nCategory=Volume\nName=Spike\n<FORMULA>\nVolume > 2\n</FORMULA>\n</FormulaDefinition>\n"
                  "<FormulaDefinition>\nCategory=Price\nName=Zeta\n<FORMULA>\nLast > MA(C,5,0,[Interval])\nor Last < 1\n</FORMULA>\n</FormulaDefinition>\n"
                  "<FormulaDefinition>\nCategory=price\nName=Lower\n<FORMULA>\nLast > 1\n</FORMULA>\n</FormulaDefinition>\n"
                  "<FormulaDefinition>\nCategory=Price\nName=Alpha\n<FORMULA>\nLast > 2\n</FORMULA>\n</FormulaDefinition>\n"
                  "[/EasyAlerts]\n");
    }
    void TearDown() override { QFile::remove(CEasyAlertList::DownloadedPath()); }
};

TEST_F(EasyAlertsDlgTest, IntervalIsNormalisedBeforeItFillsThePlaceholder)
{
    struct Case {
        const char* given;
        const char* shown;
    } cases[] = {{"", "D"}, {"15", "15"}, {"Daily", "D"}, {"W", "W"}, {"3D", "3D"}, {"15 Min", "15 Min"}, {"0", "0"}};
    for (const Case& c : cases) {
        CEasyAlertsDlg dialog(nullptr, 0, nullptr, QString(), QString::fromLatin1(c.given));
        dialog.InitDialog();
        EXPECT_EQ(Ctl<QLineEdit>(&dialog, 1052)->text(), QString::fromLatin1(c.shown)) << c.given;
    }
}

TEST_F(EasyAlertsDlgTest, TreeGroupsByExactCategoryAndShowsTheChosenFormula)
{
    CEasyAlertsDlg dialog(nullptr, 0, nullptr, QString(), QStringLiteral("15"));
    dialog.InitDialog();
    auto* tree = Ctl<QTreeWidget>(&dialog, 1213);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Price"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("price"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Volume"));
    QTreeWidgetItem* price = tree->topLevelItem(0);
    ASSERT_EQ(price->childCount(), 2);
    EXPECT_EQ(price->child(0)->text(0), QStringLiteral("Alpha"));

    auto* formula = Ctl<QPlainTextEdit>(&dialog, 1539);
    tree->setCurrentItem(price->child(1));
    EXPECT_EQ(formula->toPlainText(), QStringLiteral("Last > MA(C,5,0,15)\nor Last < 1"));
    EXPECT_EQ(Ctl<QLineEdit>(&dialog, 1335)->text(), QStringLiteral("Zeta"));

    auto* interval = Ctl<QLineEdit>(&dialog, 1052);
    interval->selectAll();
    interval->insert(QStringLiteral(" 60 "));   // as typed
    EXPECT_EQ(formula->toPlainText(), QStringLiteral("Last > MA(C,5,0,60)\nor Last < 1"));
    interval->selectAll();
    interval->del();
    EXPECT_EQ(formula->toPlainText(), QStringLiteral("Last > MA(C,5,0,D)\nor Last < 1"));

    tree->setCurrentItem(price);
    EXPECT_TRUE(formula->toPlainText().isEmpty());
    EXPECT_TRUE(Ctl<QLineEdit>(&dialog, 1335)->text().isEmpty());
}

// The formula shown is the selected entry's: once the user takes the selection off (Ctrl+click),
// the entry the focus frame stays on shows nothing, and a new interval brings nothing back.
TEST_F(EasyAlertsDlgTest, OnlyTheSelectedEntryShowsItsFormula)
{
    CEasyAlertsDlg dialog(nullptr, 0, nullptr, QString(), QStringLiteral("15"));
    dialog.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* tree = Ctl<QTreeWidget>(&dialog, 1213);
    auto* formula = Ctl<QPlainTextEdit>(&dialog, 1539);
    auto* name = Ctl<QLineEdit>(&dialog, 1335);
    QTreeWidgetItem* zeta = tree->topLevelItem(0)->child(1);
    tree->expandItem(tree->topLevelItem(0));
    const QPoint at = tree->visualItemRect(zeta).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(name->text(), QStringLiteral("Zeta"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(tree->currentItem(), zeta);
    ASSERT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_TRUE(formula->toPlainText().isEmpty());
    EXPECT_TRUE(name->text().isEmpty());
    auto* interval = Ctl<QLineEdit>(&dialog, 1052);
    interval->setFocus();
    interval->selectAll();
    QTest::keyClicks(interval, QStringLiteral("60"));
    EXPECT_TRUE(formula->toPlainText().isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(formula->toPlainText(), QStringLiteral("Last > MA(C,5,0,60)\nor Last < 1"));
}

// The tree reads alphabetically at both levels whatever the letter case, as a sorted tree does;
// categories that differ only in case stay two.
TEST_F(EasyAlertsDlgTest, CategoriesAndNamesStandAlphabeticallyWhateverTheirCase)
{
    QByteArray file = "[EasyAlerts]\n";
    const char* const entries[][2] = {{"beta", "zed"},  {"Alpha", "One"}, {"Zeta", "x"},  {"beta", "Apple"},
                                      {"beta", "banana"}, {"price", "q"},   {"Price", "p"}};
    for (const auto& e : entries)
        file += QByteArray("<FormulaDefinition>\nCategory=") + e[0] + "\nName=" + e[1]
                + "\n<FORMULA>\nLast > 1\n</FORMULA>\n</FormulaDefinition>\n";
    file += "[/EasyAlerts]\n";
    WriteFile(CEasyAlertList::DownloadedPath(), file);

    CEasyAlertsDlg dialog(nullptr, CEasyAlertsDlg::kOriginApp, nullptr, QString(), QString());
    dialog.InitDialog();
    auto* tree = Ctl<QTreeWidget>(&dialog, 1213);
    QStringList roots;
    for (int r = 0; r < tree->topLevelItemCount(); ++r)
        roots << tree->topLevelItem(r)->text(0);
    EXPECT_EQ(roots, QStringList({"Alpha", "beta", "Price", "price", "Zeta"}));
    QStringList names;
    QTreeWidgetItem* beta = tree->topLevelItem(1);
    for (int c = 0; beta && c < beta->childCount(); ++c)
        names << beta->child(c)->text(0);
    EXPECT_EQ(names, QStringList({"Apple", "banana", "zed"}));
}

TEST_F(EasyAlertsDlgTest, AddHandsTheFormulaToTheChosenTarget)
{
    QString symbol, formula, description;
    GetSimpleAlertHooks().addAlert = [&](const QString& s, const QString& f, const QString& d) {
        symbol = s;
        formula = f;
        description = d;
    };
    QWidget* chartView = nullptr;
    GetChartStudyRequests().addColorStudy = [&](QWidget* view, const QString& f, const QString& d) {
        chartView = view;
        formula = f;
        description = d;
    };
    QWidget origin;
    {
        CEasyAlertsDlg dialog(nullptr, CEasyAlertsDlg::kOriginChart, &origin, QStringLiteral("MSFT"), QStringLiteral("D"));
        dialog.InitDialog();
        // No quote sheets here: their items are not offered.
        ASSERT_EQ(dialog.Targets().size(), 2u);
        EXPECT_EQ(dialog.Targets()[0].text, QStringLiteral("Add as Simple Alert for: MSFT"));
        EXPECT_EQ(dialog.Targets()[1].commandId, 1002);
        EXPECT_EQ(dialog.Targets()[1].text, QStringLiteral("Add to Current Chart as Color Study"));
        auto* tree = Ctl<QTreeWidget>(&dialog, 1213);
        dialog.OnAddCommand(1001);   // nothing chosen yet
        EXPECT_EQ(BoxTexts(boxes), QStringList{QStringLiteral("You must provide an expression")});
        EXPECT_TRUE(symbol.isEmpty());
        tree->setCurrentItem(tree->topLevelItem(0)->child(1));
        dialog.OnAddCommand(1001);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(symbol, QStringLiteral("MSFT"));
        EXPECT_EQ(formula, QStringLiteral("Last > MA(C,5,0,D)\r\nor Last < 1"));
        EXPECT_EQ(description, QStringLiteral("Zeta"));

        dialog.OnAddCommand(1002);
        EXPECT_EQ(chartView, &origin);
    }
    CEasyAlertsDlg plain(nullptr, CEasyAlertsDlg::kOriginApp, nullptr, QString(), QString());
    plain.InitDialog();
    ASSERT_EQ(plain.Targets().size(), 1u);
    EXPECT_EQ(plain.Targets()[0].text, QStringLiteral("Add as Simple Alert"));
    GetSimpleAlertHooks().addAlert = nullptr;
    GetChartStudyRequests().addColorStudy = nullptr;
}

} // namespace
