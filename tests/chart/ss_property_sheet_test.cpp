// The snapshot cell sheet through the strip's own menu: what "Formula..." and "Cell Properties"
// leave in the cell, seen on the strip and in the sheet opened again (offscreen).

#include "chart/ss_property_sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "chart/chart_doc.h"
#include "chart/chart_property_sheet.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_model.h"
#include "chart/snapshot_widget.h"
#include "chart/snapshot_wnd.h"
#include "formula/parser.h"
#include "util/message_boxes.h"

namespace {

template <class W>
W* Control(QWidget* parent, int id)
{
    auto* w = parent->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Right-clicks the strip at `at`, picks the menu item `command` and, while the sheet it opens is
// up, hands it to `fill`. The whole run ends before this returns (menu and sheet are modal).
void RunFromMenu(CSnapshotWidget* strip, const QPoint& at, int command,
                 const std::function<void(CSsPropertySheet&)>& fill)
{
    bool picked = false, filled = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!picked) {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (a->data().toInt() == command) {
                        picked = true;
                        menu->setActiveAction(a);
                        // From a call of its own: the sheet the item opens runs its loop inside
                        // it, and a timer's slot is not entered again while it runs.
                        QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Return); });
                        return;
                    }
            }
            return;
        }
        if (!filled)
            if (auto* sheet = qobject_cast<CSsPropertySheet*>(QApplication::activeModalWidget())) {
                filled = true;
                fill(*sheet);
            }
    });
    driver.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, strip->mapToGlobal(at));
    QCoreApplication::sendEvent(strip, &event);
    driver.stop();
    EXPECT_TRUE(picked);
    EXPECT_TRUE(filled);
}

void Press(QWidget* sheet, int id)
{
    auto* button = Control<QPushButton>(sheet, id);
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

class CellSheetFromMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.Settings().Symbol = "IBM";   // cells compile their formulas only with a symbol
        strip = new CSnapshotWidget(&doc, &chart);
        wnd = strip->Model();
    }
    QPoint OnCell(int index) const { return wnd->m_cells[size_t(index)]->m_rect.center(); }

    MessageBoxRecorder boxes;
    CChartDoc doc;
    QWidget chart;
    CSnapshotWidget* strip = nullptr;
    CSnapshotWnd* wnd = nullptr;
};

// Everything the user sets on the sheet of a new cell reaches the cell "Formula..." was asked on:
// its decimals and alerts as well as its formula, rules and layout.
TEST_F(CellSheetFromMenu, FormulaTakesOverEverySettingTheSheetEdits)
{
    RunFromMenu(strip, OnCell(1), CSnapshotWidget::kFormula, [](CSsPropertySheet& sheet) {
        QWidget* formulaPage = sheet.Tabs()->widget(0);
        Control<QComboBox>(formulaPage, 1005)->setEditText(QStringLiteral("Dbl"));
        Control<QLineEdit>(formulaPage, 1049)->setText(QStringLiteral("D"));
        Control<QPlainTextEdit>(formulaPage, 1004)->setPlainText(QStringLiteral("22 / 7"));
        Control<QRadioButton>(&sheet, 1070)->click();
        Control<QRadioButton>(&sheet, 1075)->click();
        Control<QComboBox>(&sheet, 1077)->setCurrentIndex(1);
        Control<QRadioButton>(&sheet, 1089)->click();
        Control<QCheckBox>(&sheet, 1267)->click();
        Control<QCheckBox>(&sheet, 1474)->click();
        Control<QLineEdit>(&sheet, 1039)->setText(QStringLiteral("Up!"));
        Control<QLineEdit>(&sheet, 1042)->setText(QStringLiteral("Down!"));
        Press(&sheet, 1);
    });
    CSsCell& cell = *wnd->m_cells[1];
    EXPECT_EQ(cell.m_expression, "22 / 7");
    EXPECT_EQ(cell.FullDesc, "Dbl");
    EXPECT_EQ(cell.ShortDesc, "D");
    ASSERT_NE(cell.Parser(), nullptr);
    cell.Parser()->Recompute();
    EXPECT_EQ(cell.Look(false, false).value, "3.1");
    EXPECT_EQ(cell.ColAlign, 0);
    ASSERT_NE(cell.ColorRules(), nullptr);
    EXPECT_EQ(cell.ColorRules()->m_useDefault, 0);
    EXPECT_TRUE(cell.CustomAlerts);
    EXPECT_TRUE(cell.AutoReset);
    EXPECT_EQ(cell.AlertTrueText, "Up!");
    EXPECT_EQ(cell.AlertFalseText, "Down!");
    EXPECT_TRUE(doc.IsModified());

    // Opened again, the sheet shows what was set.
    RunFromMenu(strip, OnCell(1), CSnapshotWidget::kCellProperties, [](CSsPropertySheet& sheet) {
        EXPECT_TRUE(Control<QRadioButton>(&sheet, 1075)->isChecked());
        EXPECT_EQ(Control<QComboBox>(&sheet, 1077)->currentText(), QStringLiteral("1"));
        EXPECT_TRUE(Control<QCheckBox>(&sheet, 1267)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(&sheet, 1474)->isChecked());
        EXPECT_EQ(Control<QLineEdit>(&sheet, 1039)->text(), QStringLiteral("Up!"));
        EXPECT_TRUE(Control<QRadioButton>(&sheet, 1089)->isChecked());
        sheet.reject();
    });
    EXPECT_TRUE(boxes.boxes.empty());
}

// A new formula on the Net cell through "Formula...", its colours left as the sheet opens: the
// cell keeps its green and red rules and its own alert settings, in the strip and in the block
// written and read back.
TEST_F(CellSheetFromMenu, FormulaWithoutRulesKeepsTheCellsRulesAndAlerts)
{
    CSsCell& net = *wnd->m_cells[4];
    ASSERT_EQ(net.FullDesc, "Net");
    net.CustomAlerts = true;
    net.AutoReset = true;
    net.AlertTrueText = "Mine";
    net.DefaultTrueAlertWave = "Sounds\\Own.wav";
    net.AlertTrueBG = 0x123456;
    RunFromMenu(strip, OnCell(4), CSnapshotWidget::kFormula, [](CSsPropertySheet& sheet) {
        QWidget* formulaPage = sheet.Tabs()->widget(0);
        Control<QComboBox>(formulaPage, 1005)->setEditText(QStringLiteral("NetTwo"));
        Control<QLineEdit>(formulaPage, 1049)->setText(QStringLiteral("N2"));
        Control<QPlainTextEdit>(formulaPage, 1004)->setPlainText(QStringLiteral("Net"));
        Press(&sheet, 1);
    });
    ASSERT_TRUE(boxes.boxes.empty());

    QBuffer file;
    file.open(QIODevice::WriteOnly);
    wnd->WriteBlock(file);
    const std::string text = file.data().toStdString();
    EXPECT_NE(text.find("FullDesc=NetTwo\nShortDesc=N2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[CFR]\nColorRulesUseDefault=No\n"), std::string::npos) << text;

    CChartDoc reopened;
    reopened.Settings().Symbol = "IBM";
    QByteArray bytes = file.data();
    bytes.remove(0, bytes.indexOf('\n') + 1);   // the chart reader takes the "<Snapshot>" line
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    reopened.Snapshot()->ReadBlock(in);
    for (CSnapshotWnd* strip : {wnd, reopened.Snapshot()}) {
        ASSERT_EQ(strip->m_cells.size(), 5u);
        const CSsCell& cell = *strip->m_cells[4];
        EXPECT_EQ(cell.m_expression, "Net");
        EXPECT_EQ(cell.FullDesc, "NetTwo");
        ASSERT_NE(cell.ColorRules(), nullptr);
        EXPECT_EQ(cell.ColorRules()->m_useDefault, 0);
        ASSERT_EQ(cell.ColorRules()->m_rules.size(), 2u);
        EXPECT_EQ(cell.ColorRules()->m_rules[0].m_backColor, 0x00FF00u);
        EXPECT_EQ(cell.ColorRules()->m_rules[1].m_backColor, 0x0000FFu);
        EXPECT_TRUE(cell.CustomAlerts);
        EXPECT_TRUE(cell.AutoReset);
        EXPECT_EQ(cell.AlertTrueText, "Mine");
        EXPECT_EQ(cell.DefaultTrueAlertWave, "Sounds\\Own.wav");
        EXPECT_EQ(cell.AlertTrueBG, 0x123456u);
    }
}

// Apply writes the pages into the cell and leaves the sheet open: the strip shows the change at
// once, a refused formula writes nothing, and Cancel afterwards keeps what was applied.
TEST_F(CellSheetFromMenu, ApplyWritesThePagesAndKeepsTheSheetOpen)
{
    for (int command : {CSnapshotWidget::kCellProperties, CSnapshotWidget::kFormula}) {
        SCOPED_TRACE(command);
        doc.SetModifiedFlag(false);
        RunFromMenu(strip, OnCell(0), command, [&](CSsPropertySheet& sheet) {
            QWidget* formulaPage = sheet.Tabs()->widget(0);
            auto* formula = Control<QPlainTextEdit>(formulaPage, 1004);
            Control<QComboBox>(formulaPage, 1005)->setEditText(QStringLiteral("Third"));
            formula->setPlainText(QStringLiteral("10 +* 3"));
            Control<QRadioButton>(&sheet, 1075)->click();
            Control<QComboBox>(&sheet, 1077)->setCurrentIndex(2);
            Press(&sheet, 12321);
            EXPECT_EQ(boxes.boxes.size(), 1u);   // the parser's errors
            EXPECT_NE(wnd->m_cells[0]->m_expression, "10 +* 3");
            EXPECT_FALSE(doc.IsModified());

            formula->setPlainText(QStringLiteral("10 / 3"));
            Press(&sheet, 12321);
            EXPECT_TRUE(sheet.isVisible());
            CSsCell& cell = *wnd->m_cells[0];
            EXPECT_EQ(cell.m_expression, "10 / 3");
            EXPECT_EQ(cell.Decimals, 2);
            ASSERT_NE(cell.Parser(), nullptr);
            EXPECT_TRUE(doc.IsModified());
            Press(&sheet, 2);
        });
        CSsCell& cell = *wnd->m_cells[0];
        ASSERT_NE(cell.Parser(), nullptr);
        cell.Parser()->Recompute();
        EXPECT_EQ(cell.Look(false, false).value, "3.33");
        EXPECT_EQ(cell.FullDesc, "Third");
        boxes.boxes.clear();
        wnd->m_cells[0]->SetFormula("DailyOpen", "O", "Open", kSsDontCare, 1, -1);
    }
}

// Every property sheet ends with OK, Cancel and Apply; Apply can be pressed where the sheet
// gives it something to do, and is disabled where no page marks itself changed.
TEST(PropertySheetButtons, EverySheetOffersApply)
{
    CSnapshotWnd wnd;
    CSsCell cell(&wnd);
    CSsPropertySheet cellSheet(&cell);
    CChartDoc doc;
    CChartPropertySheet chartSheet(nullptr, &doc);
    CGridModel grid;
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    const int column = grid.InsertFormulaColumn(-1, "Spread", "Ask - Bid");
    CSgPropertySheet columnSheet(nullptr, grid, column, {});
    const struct {
        QDialog* sheet;
        bool applyEnabled;
    } cases[] = {{&cellSheet, true}, {&chartSheet, false}, {&columnSheet, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet->windowTitle().toStdString());
        for (int id : {1, 2})
            EXPECT_TRUE(Control<QPushButton>(c.sheet, id)->isEnabled()) << id;
        auto* apply = Control<QPushButton>(c.sheet, 12321);
        ASSERT_NE(apply, nullptr);
        EXPECT_EQ(apply->isEnabled(), c.applyEnabled);
    }
}

// The label of that text that names the control: its buddy, else the nearest one left of it on
// its row (the sheet is laid out).
QLabel* LabelBeside(QWidget* control, const QString& text)
{
    QLabel* nearest = nullptr;
    for (QLabel* label : control->parentWidget()->findChildren<QLabel*>()) {
        if (label->text() != text)
            continue;
        if (label->buddy() == control)
            return label;
        const QRect l = label->geometry(), c = control->geometry();
        if (l.top() <= c.center().y() && c.center().y() <= l.bottom() && l.right() <= c.left()
            && (!nearest || l.right() > nearest->geometry().right()))
            nearest = label;
    }
    if (nearest)
        return nearest;
    ADD_FAILURE() << "no label " << text.toStdString() << " for " << control->objectName().toStdString();
    return nullptr;
}

// Under "Use Default Quote Sheet Colors" the cell's own default colours are not used: their
// buttons and labels are disabled with the rule controls, and enabled again by "Custom Colors".
TEST(CellSheetColours, DefaultColourButtonsFollowCustomColors)
{
    CSnapshotWnd wnd;
    CSsCell cell(&wnd);
    CSsPropertySheet sheet(&cell);
    sheet.show();
    sheet.Tabs()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    QWidget* fg = Control<QWidget>(&sheet, 1091);
    QWidget* bg = Control<QWidget>(&sheet, 1092);
    QWidget* controls[] = {fg, bg, LabelBeside(fg, "Default FG:"), LabelBeside(bg, "Default BG:"),
                           Control<QWidget>(&sheet, 1095), Control<QWidget>(&sheet, 1094)};
    for (bool custom : {true, false, true}) {
        Control<QRadioButton>(&sheet, custom ? 1089 : 1088)->click();
        for (QWidget* w : controls)
            if (w)
                EXPECT_EQ(w->isEnabled(), custom) << w->objectName().toStdString() << " custom " << custom;
    }
}

// On the alerts page each colour button sits beside its own label, on both sides.
TEST(CellSheetColours, AlertColourButtonsSitBesideTheirLabels)
{
    CSnapshotWnd wnd;
    CSsCell cell(&wnd);
    CSsPropertySheet sheet(&cell);
    sheet.resize(900, 700);   // wider than it needs: the room must not go between label and button
    sheet.show();
    sheet.Tabs()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    for (const auto& [id, text] : {std::pair{1037, "BG:"}, {1038, "FG:"}, {1040, "BG:"}, {1041, "FG:"}}) {
        QWidget* button = Control<QWidget>(&sheet, id);
        QLabel* label = LabelBeside(button, QString::fromLatin1(text));
        if (!label)
            continue;
        // Where the label's text ends, not its box: a label stretched over a wide cell keeps its
        // text at the side of its alignment.
        const QRect l = label->geometry(), b = button->geometry();
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        const QRect contents = label->contentsRect().translated(l.topLeft());
        const int textEnd = (label->alignment() & Qt::AlignRight) ? contents.right()
                            : (label->alignment() & Qt::AlignHCenter) ? contents.center().x() + textWidth / 2
                                                                       : contents.left() + textWidth;
        EXPECT_GE(b.left(), textEnd) << id;
        EXPECT_LE(b.left() - textEnd, 24) << id << " text ends at " << textEnd << ", button starts at " << b.left();
    }
}

} // namespace
