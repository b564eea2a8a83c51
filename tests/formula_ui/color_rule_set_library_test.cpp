// The colour-rule set library's Save, Load and Delete, clicked on both pages that offer them: the
// sheet's column colours page and the snapshot cell's rules page. Each step runs on each page and
// reads "ColorRules.inf" back from disk.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "chart/snapshot_wnd.h"
#include "chart/ss_property_sheet.h"
#include "formula/color_rules_mgr.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_model.h"
#include "util/color_button.h"
#include "util/message_boxes.h"

// Failures show the texts, not their bytes.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Gives both pages one set of steps, with each subclass supplying the page widget. Controls are
// found by an object name equal to their id, and a missing one fails the test but returns null.
class RulesPage {
public:
    virtual ~RulesPage() = default;
    virtual QWidget* Page() = 0;
    template <class W>
    W* Control(int id)
    {
        W* w = Page()->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Shows the page, picks "Custom Colors" (the snapshot page enables its library buttons only
    // then) and a blue default text colour.
    void Open(QWidget& dialog)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* custom = Control<QRadioButton>(1089);
        // Clicks 4 pixels in from the left edge, on the radio's indicator, so it is a real user
        // click that triggers the page's handlers.
        QTest::mouseClick(custom, Qt::LeftButton, {}, QPoint(4, custom->height() / 2));
        Control<CColorButton>(1091)->SetColor(0xFF0000);
    }
    void AddRule(const char* value)
    {
        // The comparison combo is recognised by its six rows starting with "Equal (=)"; every such
        // combo on the page is set.
        for (QComboBox* c : Page()->findChildren<QComboBox*>())
            if (c->count() == 6 && c->itemText(0) == QStringLiteral("Equal (=)"))
                c->setCurrentIndex(1);   // >=
        Control<QLineEdit>(1049)->setText(QString::fromLatin1(value));
        QTest::mouseClick(Control<QPushButton>(1094), Qt::LeftButton);
    }
    void ClearRules()
    {
        auto* list = Control<QTreeWidget>(1093);
        // Each click removes the current row, so the loop ends when the list is empty.
        while (list->topLevelItemCount() > 0) {
            list->setCurrentItem(list->topLevelItem(0));
            QTest::mouseClick(Control<QPushButton>(1096), Qt::LeftButton);
        }
    }
    QStringList Names()
    {
        QStringList rows;
        auto* names = Control<QComboBox>(1005);
        for (int i = 0; i < names->count(); ++i)
            rows << names->itemText(i);
        return rows;
    }
};

class ColumnColoursPage final : public RulesPage {
public:
    ColumnColoursPage()
    {
        // One fixed header row and a user column come before the formula column the sheet is
        // opened on.
        m_grid.SetRowCount(1);
        m_grid.SetFixedRowCount(1);
        m_grid.InsertUserColumn(-1, "Symbol");
        const int column = m_grid.InsertFormulaColumn(-1, "Spread", "Ask - Bid");
        m_sheet = std::make_unique<CSgPropertySheet>(nullptr, m_grid, column, ColumnAbilities{});
        auto* tabs = m_sheet->findChild<QTabWidget*>();
        // Chooses the tab titled "Colors"; if there is none, the page stays on the current tab.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("Colors"))
                tabs->setCurrentIndex(i);
        m_page = tabs->currentWidget();
        Open(*m_sheet);
    }
    QWidget* Page() override { return m_page; }

private:
    CGridModel m_grid;
    std::unique_ptr<CSgPropertySheet> m_sheet;
    QWidget* m_page = nullptr;
};

class SnapshotRulesPage final : public RulesPage {
public:
    // Members are built in declaration order, so the window exists before the cell and the cell
    // before the sheet that is given it.
    SnapshotRulesPage() : m_cell(&m_wnd), m_sheet(&m_cell)
    {
        m_sheet.Tabs()->setCurrentWidget(m_sheet.RulesPage());
        Open(m_sheet);
    }
    QWidget* Page() override { return m_sheet.RulesPage(); }

private:
    CSnapshotWnd m_wnd;
    CSsCell m_cell;
    CSsPropertySheet m_sheet;
};

// The library as the file holds it: "name:rules:use-default:default text colour" per set.
QStringList FileSets()
{
    // A separate manager loads from disk, so this shows what was written, not what the singleton
    // holds. The colour is printed in hex without padding, so 0xFF0000 reads "ff0000".
    CColorRulesMgr back;
    back.Load(CColorRulesMgr::DefaultPath());
    QStringList sets;
    for (const auto& s : back.Sets())
        sets << QStringLiteral("%1:%2:%3:%4")
                    .arg(QString::fromStdString(s->m_name))
                    .arg(s->m_rules.size())
                    .arg(s->m_useDefault ? "Yes" : "No")
                    .arg(s->m_defaultTextColor, 0, 16);
    return sets;
}

} // namespace

TEST(ColorRuleSetLibrary, ButtonsDecideAlikeOnBothPages)
{
    // The text a failed save is expected to show, naming the library's path.
    const QString blocked = QStringLiteral("Can not save file: ") + CColorRulesMgr::DefaultPath();
    const struct Step {
        const char* what;
        bool reopen;            // the library read back from its file, then a fresh page opened
        const char* addRule;    // a ">=" rule added first
        bool clearRules;        // the page's rules removed first
        bool blockFile;         // the file's place taken by a folder: writing fails
        int button;
        const char* name;
        QString message;
        QStringList file;       // the sets read back from the file afterwards
        QStringList rows;       // the name combo's rows afterwards
        int pageRules;          // rules listed on the page afterwards
    } steps[] = {
        {"a new set is saved under the trimmed name", false, "5", false, false, 1258, "  Mine ", {},
         {"Mine:1:No:ff0000"}, {"Mine"}, 1},
        {"a blank name is refused", false, nullptr, false, false, 1258, "   ",
         "Provide a name (simple description of formula)", {"Mine:1:No:ff0000"}, {"Mine"}, 1},
        {"saving under another case replaces the set", false, "7", false, false, 1258, "MINE", {},
         {"Mine:2:No:ff0000"}, {"Mine"}, 2},
        {"a fresh page lists the stored names", true, nullptr, false, false, 0, "", {},
         {"Mine:2:No:ff0000"}, {"Mine"}, 0},
        {"load finds the set by its trimmed name", false, nullptr, true, false, 1259, " mine ", {},
         {"Mine:2:No:ff0000"}, {"Mine"}, 2},
        {"a name no set has loads nothing", false, nullptr, true, false, 1259, "Other", {},
         {"Mine:2:No:ff0000"}, {"Mine"}, 0},
        {"a file that cannot be written is said", false, "1", false, true, 1258, "Other", blocked,
         {}, {"Mine", "Other"}, 1},
        {"delete removes the trimmed name's set and row", false, nullptr, false, false, 1026, " mine ", {},
         {"Other:1:No:ff0000"}, {"Other"}, 1},
    };
    const struct {
        const char* page;
        std::function<std::unique_ptr<RulesPage>()> open;
    } pages[] = {
        {"column colours", [] { return std::unique_ptr<RulesPage>(new ColumnColoursPage); }},
        {"snapshot cell rules", [] { return std::unique_ptr<RulesPage>(new SnapshotRulesPage); }},
    };
    const QString path = CColorRulesMgr::DefaultPath();
    for (const auto& p : pages) {
        // Each page starts from an empty library with neither a file nor a folder at the path.
        CColorRulesMgr::Instance().Clear();
        QFile::remove(path);
        QDir(path).removeRecursively();
        std::unique_ptr<RulesPage> page = p.open();
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(p.page) + ": " + s.what);
            MessageBoxRecorder boxes;
            if (s.reopen) {
                // The old page is destroyed before the singleton reloads from disk, and a new page
                // then lists what was read.
                page.reset();
                CColorRulesMgr::Instance().Clear();
                CColorRulesMgr::Instance().Load();
                page = p.open();
            }
            if (s.clearRules)
                page->ClearRules();
            if (s.addRule)
                page->AddRule(s.addRule);
            if (s.blockFile) {
                QFile::remove(path);
                // A folder at the file's path makes the save fail; it is removed once the step's
                // checks are done.
                ASSERT_TRUE(QDir().mkpath(path));
            }
            // A step with button 0 only checks state and clicks nothing.
            if (s.button) {
                page->Control<QComboBox>(1005)->setEditText(QString::fromLatin1(s.name));
                QTest::mouseClick(page->Control<QPushButton>(s.button), Qt::LeftButton);
            }
            QStringList messages;
            for (const auto& b : boxes.boxes)
                messages << b.text;
            EXPECT_EQ(messages, s.message.isEmpty() ? QStringList() : QStringList{s.message});
            EXPECT_EQ(FileSets(), s.file);
            EXPECT_EQ(page->Names(), s.rows);
            // The number of rules on the page shows what a load put there or what the earlier
            // steps left.
            EXPECT_EQ(page->Control<QTreeWidget>(1093)->topLevelItemCount(), s.pageRules);
            if (s.blockFile)
                QDir(path).removeRecursively();
        }
    }
}

// A file may hold two sets whose names differ only in case: the one the user names, spelled so,
// is the one loaded and deleted, and the other stays in the file.
TEST(ColorRuleSetLibrary, OfTwoNamesDifferingInCaseTheOneSpelledSoIsLoadedAndDeleted)
{
    // Builds a set of the given number of greater-than rules, with no default and text colour
    // 0xFF0000.
    const auto setOf = [](int rules) {
        CColorRuleSet set;
        set.m_useDefault = 0;
        set.m_defaultTextColor = 0xFF0000;
        for (int i = 0; i < rules; ++i)
            set.m_rules.push_back({CColorRule::kGreater, double(i), 255, 0, 0});
        return set;
    };
    const QString path = CColorRulesMgr::DefaultPath();
    const struct {
        const char* page;
        std::function<std::unique_ptr<RulesPage>()> open;
    } pages[] = {
        {"column colours", [] { return std::unique_ptr<RulesPage>(new ColumnColoursPage); }},
        {"snapshot cell rules", [] { return std::unique_ptr<RulesPage>(new SnapshotRulesPage); }},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        MessageBoxRecorder boxes;
        QDir(path).removeRecursively();
        CColorRulesMgr twins;
        twins.ReplaceRuleSet("Net", setOf(1));
        twins.ReplaceRuleSet("Twin", setOf(2));
        ASSERT_TRUE(twins.Save(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Saving through the pages replaces a name in any case, as the step table shows, so the
        // twin names are made by renaming "Twin" to "net" in the saved text.
        const QByteArray text = file.readAll().replace("Name=Twin\n", "Name=net\n");
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        CColorRulesMgr::Instance().Clear();
        CColorRulesMgr::Instance().Load();

        std::unique_ptr<RulesPage> page = p.open();
        ASSERT_EQ(page->Names(), (QStringList{"Net", "net"}));
        auto* names = page->Control<QComboBox>(1005);
        page->ClearRules();
        names->setEditText(QStringLiteral("net"));
        QTest::mouseClick(page->Control<QPushButton>(1259), Qt::LeftButton);
        // "net" loads the renamed set of two rules, and "Net" loads the single one, so the match
        // is exact when both spellings exist.
        EXPECT_EQ(page->Control<QTreeWidget>(1093)->topLevelItemCount(), 2);
        page->ClearRules();
        names->setEditText(QStringLiteral("Net"));
        QTest::mouseClick(page->Control<QPushButton>(1259), Qt::LeftButton);
        EXPECT_EQ(page->Control<QTreeWidget>(1093)->topLevelItemCount(), 1);

        names->setEditText(QStringLiteral("net"));
        QTest::mouseClick(page->Control<QPushButton>(1026), Qt::LeftButton);
        // Deleting "net" leaves the file holding only "Net" with its one rule.
        EXPECT_EQ(FileSets(), QStringList{"Net:1:No:ff0000"});
        EXPECT_EQ(page->Names(), QStringList{"Net"});
        EXPECT_TRUE(boxes.boxes.empty());
    }
    // Leaves neither library state nor a file behind for other tests.
    CColorRulesMgr::Instance().Clear();
    QFile::remove(path);
}
