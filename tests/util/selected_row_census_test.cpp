// Every list command of the program acts on the row the user selected: the focus frame that Tab
// puts on a list's first row chooses nothing. Each dialog is opened offscreen, the list is
// reached with Tab, and the command's own button is pressed; then a row is clicked and the
// command pressed again.

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/app_dialogs.h"
#include "app/app_property_sheet.h"
#include "app/market_clock.h"
#include "app/status_bar.h"
#include "app/sym_intv_properties_dlg.h"
#include "framework/tab_strip.h"
#include "host/editable_list_ctrl.h"
#include "host/index_toc_dlg.h"
#include "host/link_space_props_dlg.h"
#include "chart/chart_doc.h"
#include "chart/chart_side_dlgs.h"
#include "chart/chart_template.h"
#include "formula/overlay_symbol_table.h"
#include "sheets/my_lists.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_prefs_dlg.h"
#include "studies/line_tool.h"
#include "util/color_button.h"
#include "util/message_boxes.h"
#include "util/profile.h"

namespace {

// Looks a button up by an object name that is the decimal id, searching all descendants; returns
// nullptr when no button has that name.
QPushButton* ButtonById(QWidget* dialog, int id)
{
    return dialog->findChild<QPushButton*>(QString::number(id));
}

// Compares the whole caption, mnemonic ampersand included, so "Move &Down" has to be passed with
// its '&'; the first match in findChildren order wins, and nullptr comes back when none matches.
QPushButton* ButtonByText(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A real click on a button found when the command is pressed (a dialog may rebuild its rows, never
// its buttons, but the lookup stays with the press).
std::function<void()> Click(QWidget* dialog, std::function<QPushButton*(QWidget*)> find)
{
    // The dialog is held as a raw pointer, so the returned press is only valid while the Opened
    // that owns the window is alive; a failed ASSERT_NE returns from this lambda alone, records
    // the failure and skips the click.
    return [dialog, find] {
        QPushButton* b = find(dialog);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    };
}

// Each row becomes its first `columns` cells joined by commas, so a three-column row of IBM, SPX,
// DJI reads "IBM,SPX,DJI"; it reads the model, so rows scrolled out of view still count.
QStringList Rows(const QAbstractItemView* list, int columns = 1)
{
    QStringList out;
    const QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(QLatin1Char(','));
    }
    return out;
}

// One opened dialog and what it depends on; the test loop resets window first and then the whole
// struct, so keep always outlives the window and after runs last.
struct Opened {
    std::shared_ptr<QWidget> window;                 // destroyed before `after`
    QAbstractItemView* list = nullptr;
    std::function<void()> press;                     // the command's own button
    std::function<QStringList()> state;              // what the command changes
    std::shared_ptr<void> keep;                      // what the window needs meanwhile
    std::function<void()> after;                     // once the window is gone
};

// One row of the census; clickedRow is the row clicked before the second press, and expect turns
// the state read after that click into the state wanted after the press.
struct Case {
    const char* command;
    std::function<Opened()> open;
    int clickedRow;
    // The state after a click on clickedRow and the command, from the state before.
    std::function<QStringList(QStringList)> expect;
    // The row the focus frame is left on (clicked, then Ctrl+clicked); -1: where Tab puts it.
    int frameRow = -1;
};

// Works on a copy, e.g. A,B,C without 1 gives A,C.
QStringList Without(QStringList rows, int row)
{
    rows.removeAt(row);
    return rows;
}

// Works on a copy, e.g. A,B,C swapped at 1 and 2 gives A,C,B.
QStringList Swapped(QStringList rows, int a, int b)
{
    rows.swapItemsAt(a, b);
    return rows;
}

// Tab from the dialog's first focus stop until the list has the focus, as the user does.
void TabInto(QWidget* window, QAbstractItemView* list)
{
    // At most 60 Tabs, so a focus chain that cycles without ever reaching the list cannot loop
    // forever.
    for (int i = 0; i < 60 && QApplication::focusWidget() != list; ++i) {
        // Before anything has focus the Tab goes to the window itself.
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
        // Focus that did not move means a widget kept the Tab, and further Tabs would only repeat
        // that.
        if (QApplication::focusWidget() == from && from != list)
            break;   // a text box that takes Tab as text: the list is reached as Tab reaches it
    }
    // Focus given with Tab as its reason, as the key would have given it, so the list treats it as
    // a Tab arrival.
    if (QApplication::focusWidget() != list)
        list->setFocus(Qt::TabFocusReason);
}

// Column 0 of the row, the cell ClickRow aims at.
QModelIndex RowIndex(const QAbstractItemView* list, int row) { return list->model()->index(row, 0); }

// Scrolling first keeps the row's rectangle inside the viewport, so the click at its centre lands
// on that row; with Qt::ControlModifier the click toggles the row's selection.
void ClickRow(QAbstractItemView* list, int row, Qt::KeyboardModifiers modifiers = {})
{
    list->scrollTo(RowIndex(list, row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(RowIndex(list, row)).center());
}

// Rebuilds the pane catalog for each case and drops the saved "Count" entry before loading, so no
// case sees a count stored by an earlier one; the catalog is freed again when the last holder lets
// go.
struct StatusCatalog {
    StatusCatalog()
    {
        FreeStatusPaneCatalog();
        BuildStatusPaneCatalog();
        RemoveProfileEntry(QStringLiteral("StatusBarSettings"), QStringLiteral("Count"));
        LoadStatusBarSettings();
    }
    ~StatusCatalog() { FreeStatusPaneCatalog(); }
};

// The list to Tab into is chosen by listId, but the state always reads the IDC_CHOSEN list; the
// catalog rides in keep so it is freed only after the dialog.
Opened StatusBar(int listId, int buttonId)
{
    auto catalog = std::make_shared<StatusCatalog>();
    auto dialog = std::make_shared<CStatusBarPropertiesDlg>();
    auto* list = dialog->findChild<QListWidget*>(QString::number(listId));
    auto* chosen = dialog->findChild<QListWidget*>(QString::number(CStatusBarPropertiesDlg::IDC_CHOSEN));
    return {dialog, list, Click(dialog.get(), [buttonId](QWidget* d) { return ButtonById(d, buttonId); }),
            [chosen] { return Rows(chosen); }, catalog};
}

// Sets the global palette to three known colours for each case; the state prints the page's
// colours in hex without leading zeros, so 0x000002 reads "2". The before hook runs ahead of every
// press, both the one with only the frame and the one after the click.
Opened Palette(const char* button, std::function<void(QWidget*)> before = {})
{
    PaletteColors = {0x000001, 0x000002, 0x000003};
    auto page = std::make_shared<CAppPropertyPage4>();
    const QString text = QString::fromLatin1(button);
    auto click = Click(page.get(), [text](QWidget* d) { return ButtonByText(d, text); });
    QWidget* w = page.get();
    return {page, page->m_list,
            [w, before, click] {
                if (before)
                    before(w);
                click();
            },
            [w = page.get()] {
                QStringList out;
                for (uint32_t c : static_cast<CAppPropertyPage4*>(w)->Colors())
                    out << QString::number(c, 16);
                return out;
            }};
}

// The field takes a colour of its own through the RGB edits and "Apply &RGB" before "&Modify".
void FieldToRgb(QWidget* page)
{
    const auto edits = page->findChildren<QLineEdit*>();
    // Returns from this function alone on failure, so the click below is skipped.
    ASSERT_GE(edits.size(), 3);
    edits[0]->setText(QStringLiteral("64"));
    edits[1]->setText(QStringLiteral("80"));
    edits[2]->setText(QStringLiteral("96"));
    QTest::mouseClick(ButtonByText(page, QStringLiteral("Apply &RGB")), Qt::LeftButton);
}

// Starts from an empty alert list and adds three alerts through the dialog's own Add button:
// 9:00-9:30, 10:00-10:30 and 11:00-11:30.
Opened MarketClock()
{
    auto dialog = std::make_shared<CMarketClockPropertiesDlg>();
    dialog->m_alerts.clear();
    for (int hour : {9, 10, 11}) {
        dialog->StartEdit()->setTime(QTime(hour, 0));
        dialog->EndEdit()->setTime(QTime(hour, 30));
        ButtonById(dialog.get(), CMarketClockPropertiesDlg::IDC_ADD)->click();
    }
    auto* list = dialog->findChild<QTableWidget*>(QString::number(CMarketClockPropertiesDlg::IDC_ALERT_LIST));
    CMarketClockPropertiesDlg* d = dialog.get();
    // The state is the table rows followed by the alert count, e.g. three rows then "3"; removing
    // row 1 leaves two rows, and the count, now at index 2, reads "2".
    return {dialog, list,
            Click(d, [](QWidget* w) { return ButtonById(w, CMarketClockPropertiesDlg::IDC_REMOVE); }),
            [list, d] {
                QStringList out = Rows(list);
                out << QString::number(d->m_alerts.size());
                return out;
            }};
}

// Three symbols in the list named 1467; the press is button 1468.
Opened SymbolsAndIntervals()
{
    auto dialog = std::make_shared<CSymIntvPropertiesDlg>(QStringList{"IBM", "MSFT", "AAPL"}, QStringList{"D", "W"});
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("1467"));
    return {dialog, list, Click(dialog.get(), [](QWidget* d) { return ButtonById(d, 1468); }),
            [list] { return Rows(list); }};
}

// Three MDI children, One, Two and Three, under an area the dialog lists; the area rides in keep
// so it outlives the dialog.
Opened WindowList()
{
    auto area = std::make_shared<QMdiArea>();
    for (const char* title : {"One", "Two", "Three"}) {
        auto* child = new QWidget;
        child->setWindowTitle(QString::fromLatin1(title));
        area->addSubWindow(child)->show();
    }
    area->resize(400, 300);
    area->show();
    auto dialog = std::make_shared<CWindowListDlg>(area.get());
    QMdiArea* a = area.get();
    Opened o{dialog, dialog->m_list,
             Click(dialog.get(), [](QWidget* d) { return ButtonByText(d, QStringLiteral("&Close Window")); }),
             [a] {
                 // Deletes windows queued with deleteLater before counting, and only visible ones
                 // are listed, so a window closed by the press drops out either way.
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 QStringList out;
                 for (QMdiSubWindow* w : a->subWindowList(QMdiArea::CreationOrder))
                     if (w->isVisible())
                         out << w->windowTitle();
                 return out;
             },
             area};
    return o;
}

// Resets the shared overlay table to three entries; after clears it again so no later case or test
// sees them.
Opened AutoTier(int buttonId)
{
    COverlaySymbolTable& t = COverlaySymbolTable::Instance();
    t.m_entries.clear();
    t.m_entries.emplace_back("MSFT", "NDX", "");
    t.m_entries.emplace_back("IBM", "SPX", "DJI");
    t.m_entries.emplace_back("AAPL", "QQQ", "");
    auto page = std::make_shared<DlgAutoTier>(nullptr, QString());
    QTreeWidget* list = page->List();
    return {page, list, Click(page.get(), [buttonId](QWidget* d) { return ButtonById(d, buttonId); }),
            [list] {
                // Tree rows in three columns, then one "primary=secondary=tertiary" line per table
                // entry, so the state covers both what is shown and what is stored.
                QStringList out = Rows(list, 3);
                for (const auto& e : COverlaySymbolTable::Instance().m_entries)
                    out << QString::fromStdString(e.m_primary + "=" + e.m_secondary + "=" + e.m_tertiary);
                return out;
            },
            nullptr, [] { COverlaySymbolTable::Instance().m_entries.clear(); }};
}

// The tool sheets "&Preferences..." opens, by title: each is closed as soon as it shows.
struct OpenedSheets {
    QStringList titles;
    QTimer closer;
    QWidget* owner = nullptr;
    OpenedSheets()
    {
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()); modal && modal != owner) {
                titles << modal->windowTitle();
                modal->reject();
            }
        });
        closer.start(10);
    }
};

Opened Lines()
{
    // Two line tools, one for IBM and one for MSFT, on a document the dialog lists.
    SetLineToolEditor({});
    InstallChartWindow();
    auto doc = std::make_shared<CChartDoc>();
    for (const char* symbol : {"IBM", "MSFT"}) {
        doc->AddLineTool(std::make_unique<CLtLine>(LtLine));
        doc->LineTools().back()->SetSymbol(symbol);
    }
    auto sheets = std::make_shared<OpenedSheets>();
    auto dialog = std::make_shared<CLinesDlg>(doc.get(), nullptr);
    sheets->owner = dialog.get();
    QTreeWidget* list = dialog->List();
    // The document and the sheet closer go to keep as a pair, so both outlive the dialog and the
    // timer goes on closing sheets while it is shown.
    return {dialog, list, Click(dialog.get(), [](QWidget* d) { return ButtonById(d, 1427); }),
            [sheets, list] {
                // The tool whose sheet opened: the row that is selected once it closes.
                QStringList out = sheets->titles;
                for (int r = 0; r < list->topLevelItemCount(); ++r)
                    if (list->topLevelItem(r)->isSelected())
                        out << list->topLevelItem(r)->text(1);
                return out;
            },
            std::make_shared<std::pair<std::shared_ptr<CChartDoc>, std::shared_ptr<OpenedSheets>>>(doc, sheets)};
}

// The three entries are added straight into the list, so the state is the list rows alone.
Opened MyLists(const char* button)
{
    auto dialog = std::make_shared<CMyListsDlg>(nullptr);
    for (const char* s : {"IBM", "MSFT", "AAPL"})
        dialog->Entries()->addItem(QString::fromLatin1(s));
    QListWidget* list = dialog->Entries();
    const QString text = QString::fromLatin1(button);
    return {dialog, list, Click(dialog.get(), [text](QWidget* d) { return ButtonByText(d, text); }),
            [list] { return Rows(list); }};
}

// List 1093 and colour button 1109 of the quote sheet preferences; the document rides in keep
// because the dialog was given references into it.
Opened SheetColours()
{
    auto doc = std::make_shared<CSgDoc>();
    auto dialog = std::make_shared<CQuoteSheetPrefsDlg>(nullptr, *doc, *doc->MainGrid());
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("1093"));
    auto* button = dialog->findChild<CColorButton*>(QStringLiteral("1109"));
    // The state is each row's colour stored under Qt::UserRole, in hex.
    return {dialog, list,
            [button] {
                // As the button's colour chooser ends with a colour.
                button->SetColor(0x123456);
                emit button->colorChanged(0x123456);
            },
            [list] {
                QStringList out;
                for (int r = 0; r < list->topLevelItemCount(); ++r)
                    out << QString::number(list->topLevelItem(r)->data(0, Qt::UserRole).toUInt(), 16);
                return out;
            },
            doc};
}

// Works on a copy; replaces one row's text.
QStringList Set(QStringList rows, int row, const QString& value)
{
    rows[row] = value;
    return rows;
}

// The Lesson TOC dialog over four lessons; its three list buttons by their ids.
Opened LessonToc(int buttonId)
{
    // Four lesson files added as if dropped on the dialog; button 1376 moves up, 1377 moves down
    // and 1026 deletes.
    auto dialog = std::make_shared<CIndexTocDlg>(nullptr);
    for (const char* name : {"Lesson1.wkf", "Lesson2.wkf", "Lesson3.wkf", "Lesson4.wkf"})
        dialog->AddDroppedFile(QString::fromLatin1(name));
    QAbstractItemView* list = dialog->List();
    return {dialog, list, Click(dialog.get(), [buttonId](QWidget* w) { return ButtonById(w, buttonId); }),
            [list] { return Rows(list); }};
}

// LinkSpace Properties over a strip of four tabs.
Opened LinkSpaceTabs(const char* button)
{
    // The strip rides in keep because the dialog was given a raw pointer to it.
    auto strip = std::make_shared<CTabStrip>(1, nullptr);
    for (const char* key : {"one.wkf", "two.wkf", "three.wkf", "four.wkf"})
        strip->AddItem(QString::fromLatin1(key));
    auto dialog = std::make_shared<CLinkSpacePropsDlg>(strip.get());
    QAbstractItemView* list = dialog->List();
    const QString text = QString::fromLatin1(button);
    Opened o{dialog, list, Click(dialog.get(), [text](QWidget* w) { return ButtonByText(w, text); }),
             [list] { return Rows(list); }};
    o.keep = strip;
    return o;
}

// For every case, a press with only the focus frame on a row must change nothing, and a press
// after a click must change exactly the clicked row; no message box may appear in either case.
TEST(SelectedRowCensus, ListCommandsActOnlyOnTheRowTheUserSelected)
{
    const Case cases[] = {
        {"Status Bar Properties: <<", [] { return StatusBar(CStatusBarPropertiesDlg::IDC_CHOSEN, CStatusBarPropertiesDlg::IDC_REMOVE); },
         2, [](QStringList rows) { return Without(rows, 2); }},
        {"Status Bar Properties: Move Up", [] { return StatusBar(CStatusBarPropertiesDlg::IDC_CHOSEN, CStatusBarPropertiesDlg::IDC_MOVE_UP); },
         3, [](QStringList rows) { return Swapped(rows, 2, 3); }, 2},
        {"Status Bar Properties: Move Down", [] { return StatusBar(CStatusBarPropertiesDlg::IDC_CHOSEN, CStatusBarPropertiesDlg::IDC_MOVE_DOWN); },
         1, [](QStringList rows) { return Swapped(rows, 1, 2); }},
        {"Palette: Remove", [] { return Palette("Remove"); }, 1, [](QStringList rows) { return Without(rows, 1); }},
        {"Palette: Move &Down", [] { return Palette("Move &Down"); }, 0, [](QStringList rows) { return Swapped(rows, 0, 1); }},
        {"Palette: &Modify", [] { return Palette("&Modify", FieldToRgb); }, 2,
         [](QStringList rows) { return Set(rows, 2, QStringLiteral("605040")); }},
        {"Market Clock Properties: &Remove", MarketClock, 1,
         [](QStringList rows) { return Set(Without(rows, 1), 2, QStringLiteral("2")); }},
        {"Symbols and Intervals: &Remove", SymbolsAndIntervals, 1, [](QStringList rows) { return Without(rows, 1); }},
        {"Windows: &Close Window", WindowList, 1, [](QStringList rows) { return Without(rows, 1); }},
        {"Overlay Symbols: &Remove", [] { return AutoTier(1241); }, 1,
         [](QStringList rows) {
             // The row's record goes from the table too.
             const QString symbol = rows[1].section(QLatin1Char(','), 0, 0);
             rows.removeAt(1);
             rows.removeIf([&](const QString& r) { return r.startsWith(symbol + QLatin1Char('=')); });
             return rows;
         }},
        {"Overlay Symbols: Clear Secondary", [] { return AutoTier(1239); }, 2,
         [](QStringList rows) {
             // A row X,Y,Z becomes X,,Z and its record X=Y=Z becomes X==Z.
             const QStringList cells = rows[2].split(QLatin1Char(','));
             const QString record = cells[0] + QLatin1Char('=') + cells[1] + QLatin1Char('=') + cells[2];
             rows[rows.indexOf(record)] = cells[0] + QStringLiteral("==") + cells[2];
             rows[2] = cells[0] + QStringLiteral(",,") + cells[2];
             return rows;
         }},
        {"Lines: &Preferences...", Lines, 1,
         [](QStringList rows) { return QStringList{QStringLiteral("Line Tool Properties"), rows.value(0)}; }},
        {"My Lists: Remove", [] { return MyLists("Remove"); }, 1, [](QStringList rows) { return Without(rows, 1); }},
        {"My Lists: Up", [] { return MyLists("Up"); }, 2, [](QStringList rows) { return Swapped(rows, 1, 2); }, 1},
        {"My Lists: Down", [] { return MyLists("Down"); }, 0, [](QStringList rows) { return Swapped(rows, 0, 1); }},
        {"Lesson TOC: Move Up", [] { return LessonToc(1376); }, 2, [](QStringList rows) { return Swapped(rows, 1, 2); }, 1},
        {"Lesson TOC: Move Down", [] { return LessonToc(1377); }, 0, [](QStringList rows) { return Swapped(rows, 0, 1); }},
        {"Lesson TOC: &Delete", [] { return LessonToc(1026); }, 1, [](QStringList rows) { return Without(rows, 1); }},
        {"LinkSpace Properties: Move Up", [] { return LinkSpaceTabs("Move Up"); }, 2,
         [](QStringList rows) { return Swapped(rows, 1, 2); }, 1},
        {"LinkSpace Properties: Move Down", [] { return LinkSpaceTabs("Move Down"); }, 0,
         [](QStringList rows) { return Swapped(rows, 0, 1); }},
        {"Quote Sheet Preferences: color", SheetColours, 3,
         [](QStringList rows) { return Set(rows, 3, QStringLiteral("123456")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Records any message box raised during the case; it has to stay empty.
        MessageBoxRecorder boxes;
        Opened o = c.open();
        ASSERT_NE(o.list, nullptr);
        QWidget* window = o.window.get();
        // Keys and focus only reach an active window, so the case waits for activation.
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // What the dialog selected when it opened the user takes off again (Ctrl+click).
        for (int r = 0; r < o.list->model()->rowCount(); ++r)
            if (o.list->selectionModel()->isRowSelected(r, {}))
                ClickRow(o.list, r, Qt::ControlModifier);
        // Click then Ctrl+click leaves the current row on frameRow with nothing selected. Move Up
        // from row 0 changes nothing, so a frame left there could not show a command acting on it.
        if (c.frameRow >= 0) {
            ClickRow(o.list, c.frameRow);
            ClickRow(o.list, c.frameRow, Qt::ControlModifier);
        }
        // The Tabs start from the window, as when the dialog first opens.
        window->setFocus();
        TabInto(window, o.list);
        ASSERT_EQ(QApplication::focusWidget(), o.list);
        // A current index with no selection is the focus frame alone.
        ASSERT_TRUE(o.list->currentIndex().isValid());
        ASSERT_FALSE(o.list->selectionModel()->hasSelection());

        // A press with only the frame shown must leave the state as it was.
        const QStringList before = o.state();
        o.press();
        EXPECT_EQ(o.state(), before) << "with only the focus frame on a row";

        ClickRow(o.list, c.clickedRow);
        ASSERT_TRUE(o.list->selectionModel()->isRowSelected(c.clickedRow, {}));
        // Taken after the click, since for the Lines dialog the selection is itself part of the
        // state.
        const QStringList expected = c.expect(o.state());
        o.press();
        EXPECT_EQ(o.state(), expected) << "with a clicked row";
        EXPECT_TRUE(boxes.boxes.empty());
        // Copied out, because the reset below clears the struct that holds it.
        const auto after = o.after;
        // The window goes first, while keep still holds what it uses.
        o.window.reset();   // before what it uses
        // Releases keep and the rest only now that the window is gone.
        o = Opened{};
        if (after)
            after();
    }
}

} // namespace
