// Every sheet kind's styles and auto-cycler where a trader looks for them: the whole-sheet menu
// and the frame's Quote Sheet menu while the sheet is active; a style moved between kinds; the
// default style a new sheet of the kind opens in; the cycled sheet stepped at the cycler's rate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <map>

#include "app/app_commands.h"
#include "framework/app_command_ids.h"
#include "marketdata/data_feed.h"
#include "framework/base_frame.h"
#include "framework/workspace_file.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "fake_market_data.h"
#include "sheet_file_helpers.h"

namespace {

using Ids = AppCommandIds;

const char* KindName(SheetKind kind) { return CSgDoc::TypeName(kind); }

QMenu* SubMenu(const QMenu& menu, const QString& title)
{
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

QAction* ItemOf(const QMenu& menu, int id)
{
    for (QAction* a : menu.actions())
        if (CommandIdOf(a) == id || (a->data().isValid() && a->data().toInt() == id))
            return a;
    return nullptr;
}

// Answers the application's file dialog that opens next with the given file, as a user types
// its name and presses OK.
void AnswerFileDialogWith(const QString& path)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, path] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files)
            return;
        poll->stop();
        poll->deleteLater();
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            files->reject();
            return;
        }
        name->setText(path);
        QMetaObject::invokeMethod(files, "accept");
        if (files->isVisible())
            files->reject();   // not taken: the checks that follow fail
    });
    poll->start();
}

class SheetStylesInTheFrame : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        InstallSheetDocuments();
        g_AppPreferences.UserDir = dir.path();
    }
    void TearDown() override
    {
        CSgDoc::SetCycledSheet(nullptr);
        MainFrameTest::TearDown();
    }
    void Write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    CSgDoc* NewSheet(SheetKind kind)
    {
        switch (kind) {
        case SheetKind::Alert: {
            GetNewDocumentHandOver().alertSheet = true;
            CBaseDoc* doc = GetDocManager()->Template(DocKind::QuoteSheet)->OpenDocumentFile(QString());
            GetNewDocumentHandOver().alertSheet = false;
            return qobject_cast<CSgDoc*>(doc);
        }
        case SheetKind::Option:
            // A chain chosen beforehand: the sheet asks for none.
            PendingSheetContent().underlying = "IBM";
            return qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::OptionSheet)->OpenDocumentFile(QString()));
        default:
            return qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        }
    }
    // One window of every sheet kind; the hot list and the scanner, which ask what to list when
    // made new, come from a workspace.
    std::map<SheetKind, CSgDoc*> OpenEveryKind()
    {
        std::map<SheetKind, CSgDoc*> docs;
        for (SheetKind kind : {SheetKind::Quote, SheetKind::Option, SheetKind::Alert})
            docs[kind] = NewSheet(kind);
        const QString asking = dir.filePath("asking.wkf");
        Write(asking, "[Workspace]\nFileVersion=1.00\n[HotList]\nTitle=Hot\n[/HotList]\n"
                      "[Scanner]\nTitle=Scan\n[/Scanner]\n");
        EXPECT_TRUE(ReadWorkspace(asking, false));
        docs[SheetKind::HotList] = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::HotList)->Documents().value(0));
        docs[SheetKind::Scanner] = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::Scanner)->Documents().value(0));
        for (const auto& [kind, doc] : docs)
            EXPECT_TRUE(doc && doc->Kind() == kind) << KindName(kind);
        return docs;
    }
    static CSgView* ViewOf(CSgDoc* doc)
    {
        return doc && !doc->Frames().isEmpty() ? doc->Frames().value(0)->findChild<CSgView*>() : nullptr;
    }
    void Activate(CSgDoc* doc)
    {
        frame->MdiArea()->setActiveSubWindow(doc->Frames().value(0));
        ASSERT_EQ(frame->MdiArea()->currentSubWindow(), doc->Frames().value(0));
    }
    // The menu bar's Quote Sheet menu, opened as a user opens it (its Styles pop-up too).
    QMenu* QuoteSheetMenu()
    {
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->text() == QLatin1String("&Quote Sheet")) {
                emit top->menu()->aboutToShow();
                if (QMenu* styles = SubMenu(*top->menu(), QStringLiteral("Styles")))
                    emit styles->aboutToShow();
                return top->menu();
            }
        return nullptr;
    }
    // The whole-sheet menu: opened on a cell right of the symbol column, below the headings; in
    // a sheet whose one column is the symbol's (a new scanner), on the empty space right of it.
    static std::unique_ptr<QMenu> WholeSheetMenu(CSgView& view)
    {
        QRect cell;
        const CGridCtrl& g = *view.Grid();
        const int last = g.GetColumnCount() - 1;
        if (!g.CellRect(g.GetFixedRowCount(), last, &cell))
            return nullptr;
        const QPoint at = last == g.FindSymbolColumn() ? QPoint(cell.right() + 10, cell.center().y()) : cell.center();
        return std::unique_ptr<QMenu>(view.BuildContextMenu(at));
    }

    QTemporaryDir dir;
    tq::test::ScopedFakeMarketData fake;
    MessageBoxRecorder boxes;
};

} // namespace

// The five style commands and the auto-cycler switch of every sheet kind, on its whole-sheet menu
// and in the menu bar while the sheet is active; the switch ticked while the sheet is the cycled
// one; each item run from the menu bar acts on the active sheet.
TEST_F(SheetStylesInTheFrame, EverySheetKindOffersItsStylesAndTheAutoCyclerInBothMenus)
{
    frame->show();
    const std::map<SheetKind, CSgDoc*> docs = OpenEveryKind();
    const QString recent = dir.filePath("recent.QS");
    for (const auto& [kind, doc] : docs) {
        SCOPED_TRACE(KindName(kind));
        ASSERT_NE(doc, nullptr);
        CSgView* view = ViewOf(doc);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(doc->SaveStyle(recent));
        ASSERT_TRUE(doc->LoadSheetStyle(recent));   // one recent style of its own

        std::unique_ptr<QMenu> context = WholeSheetMenu(*view);
        ASSERT_NE(context, nullptr);
        QMenu* styles = SubMenu(*context, QStringLiteral("Styles"));
        ASSERT_NE(styles, nullptr) << "no Styles on the whole-sheet menu";
        for (int id : {int(Ids::ID_LOAD_STYLE), int(Ids::ID_SAVE_STYLE), int(Ids::ID_SET_DEFAULT_STYLE),
                       int(Ids::ID_LOAD_DEFAULT_STYLE), int(Ids::ID_RECENT_STYLE_FIRST)}) {
            QAction* item = ItemOf(*styles, id);
            ASSERT_NE(item, nullptr) << id;
            EXPECT_TRUE(item->isEnabled()) << id;
        }
        EXPECT_TRUE(ItemOf(*styles, Ids::ID_RECENT_STYLE_FIRST)->text().endsWith(recent));
        QAction* cycler = ItemOf(*context, Ids::ID_AUTO_CYCLE_SHEET);
        ASSERT_NE(cycler, nullptr) << "no auto-cycler switch on the whole-sheet menu";
        EXPECT_TRUE(cycler->isCheckable() && !cycler->isChecked());

        Activate(doc);
        QMenu* bar = QuoteSheetMenu();
        ASSERT_NE(bar, nullptr);
        QMenu* barStyles = SubMenu(*bar, QStringLiteral("Styles"));
        ASSERT_NE(barStyles, nullptr);
        EXPECT_TRUE(barStyles->menuAction()->isEnabled());
        QAction* setDefault = ItemOf(*barStyles, Ids::ID_SET_DEFAULT_STYLE);
        ASSERT_NE(setDefault, nullptr);
        ASSERT_NE(ItemOf(*barStyles, Ids::ID_RECENT_STYLE_FIRST), nullptr);
        QFile::remove(doc->DefaultStylePath());
        setDefault->trigger();
        EXPECT_TRUE(QFileInfo::exists(doc->DefaultStylePath())) << doc->DefaultStylePath().toStdString();
        EXPECT_TRUE(doc->DefaultStylePath().endsWith(QLatin1String(CSgDoc::StyleFileName(kind))));

        QAction* barCycler = ItemOf(*bar, Ids::ID_AUTO_CYCLE_SHEET);
        ASSERT_NE(barCycler, nullptr);
        EXPECT_TRUE(barCycler->isEnabled());
        barCycler->trigger();
        EXPECT_EQ(CSgDoc::CycledSheet(), doc);
        QuoteSheetMenu();
        EXPECT_TRUE(barCycler->isChecked());
        context = WholeSheetMenu(*view);
        EXPECT_TRUE(ItemOf(*context, Ids::ID_AUTO_CYCLE_SHEET)->isChecked());
    }
}

// A quote sheet's style loaded into a hot list and an option sheet brings its columns and
// colours; the option sheet's rows stay, each of its kind (a hot list's rows are its lists',
// asked for again after the load).
TEST_F(SheetStylesInTheFrame, AQuoteSheetsStyleCarriesIntoAHotListAndAnOptionSheet)
{
    const std::map<SheetKind, CSgDoc*> docs = OpenEveryKind();
    CSgDoc* quote = docs.at(SheetKind::Quote);
    CGridCtrl& q = *quote->MainGrid();
    q.InsertFormulaColumn(-1, "Vol", "Volume");
    q.m_settings.textBkColour = 0x123456;
    q.m_settings.subTotalBG = 0x654321;
    const QString style = dir.filePath("quote.QS");
    ASSERT_TRUE(quote->SaveStyle(style));
    std::vector<std::string> headings;
    for (int c = 0; c < q.GetColumnCount(); ++c)
        headings.push_back(q.GetItemText(0, c));

    for (SheetKind kind : {SheetKind::HotList, SheetKind::Option}) {
        SCOPED_TRACE(KindName(kind));
        CSgDoc* doc = docs.at(kind);
        CGridCtrl& g = *doc->MainGrid();
        const bool ownRows = kind != SheetKind::HotList;
        if (ownRows) {
            doc->AppendSymbols({"IBM", "MSFT"}, true);
            g.InsertRow(std::string(), g.FindRowBySymbol("MSFT"), true, kRowSubTotal);
        }
        std::vector<int> kinds;
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            kinds.push_back(g.GetRowRecord(r)->m_flags & (kRowSubTotal | kRowGrandTotal));
        const std::vector<std::string> symbols = Symbols(g);
        ASSERT_TRUE(doc->LoadSheetStyle(style));
        std::vector<std::string> loaded;
        for (int c = 0; c < g.GetColumnCount(); ++c)
            loaded.push_back(g.GetItemText(0, c));
        EXPECT_EQ(loaded, headings);
        EXPECT_EQ(g.m_settings.textBkColour, 0x123456u);
        EXPECT_EQ(g.m_settings.subTotalBG, 0x654321u);
        if (!ownRows)
            continue;
        EXPECT_EQ(Symbols(g), symbols);
        std::vector<int> after;
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            after.push_back(g.GetRowRecord(r)->m_flags & (kRowSubTotal | kRowGrandTotal));
        EXPECT_EQ(after, kinds);
    }
}

// Set as Default Style from the menu bar, then File > New of that kind: the new sheet opens in
// the style (each kind its own file).
TEST_F(SheetStylesInTheFrame, SetAsDefaultStyleThenANewSheetOfThatKindOpensInIt)
{
    frame->show();
    for (SheetKind kind : {SheetKind::Quote, SheetKind::Option, SheetKind::Alert}) {
        SCOPED_TRACE(KindName(kind));
        CSgDoc* doc = NewSheet(kind);
        ASSERT_NE(doc, nullptr);
        const std::string column = std::string("Mine") + KindName(kind);
        doc->MainGrid()->InsertFormulaColumn(-1, column, "Volume");
        Activate(doc);
        QMenu* bar = QuoteSheetMenu();
        ASSERT_NE(bar, nullptr);
        QMenu* styles = SubMenu(*bar, QStringLiteral("Styles"));
        ASSERT_TRUE(styles && ItemOf(*styles, Ids::ID_SET_DEFAULT_STYLE));
        ItemOf(*styles, Ids::ID_SET_DEFAULT_STYLE)->trigger();

        CSgDoc* fresh = NewSheet(kind);
        ASSERT_NE(fresh, nullptr);
        EXPECT_GE(fresh->MainGrid()->FindColumnByHeading(column), 0);
        // Another kind keeps its own default.
        CSgDoc* other = NewSheet(kind == SheetKind::Quote ? SheetKind::Option : SheetKind::Quote);
        ASSERT_NE(other, nullptr);
        EXPECT_LT(other->MainGrid()->FindColumnByHeading(column), 0);
    }
}

// Switched on from the menu bar, the cycled sheet steps to its next symbol row at the
// auto-cycler's rate, and the linked symbol follows.
TEST_F(SheetStylesInTheFrame, TheCycledSheetStepsAtTheAutoCyclersRate)
{
    frame->show();
    CSgDoc* doc = NewSheet(SheetKind::Quote);
    ASSERT_NE(doc, nullptr);
    doc->AppendSymbols({"IBM", "MSFT", "KO"}, true);
    CGridCtrl& g = *doc->MainGrid();
    g.MoveFocusTo(g.FindRowBySymbol("IBM"), g.FirstDataColumn());
    Activate(doc);
    QMenu* bar = QuoteSheetMenu();
    ASSERT_NE(bar, nullptr);
    ItemOf(*bar, Ids::ID_AUTO_CYCLE_SHEET)->trigger();
    ASSERT_EQ(CSgDoc::CycledSheet(), doc);
    // The frame's auto-cycler runs every AutoRate seconds (one second here).
    g_AppPreferences.AutoRate = 1;
    frame->RestartAutoCycler();
    QTRY_COMPARE_WITH_TIMEOUT(g.GetFocusCell().row, g.FindRowBySymbol("MSFT"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(g.GetFocusCell().row, g.FindRowBySymbol("KO"), 3000);
}

// The auto-cycler is the window's, never its style's. Switched on from a cell's menu, then Set as
// Default Style: the default style holds no cycler, and the next sheet opened from the toolbar
// leaves the cycling with the first. A style an earlier run wrote with the cycler in it, taken as
// the default or through Load Style..., moves it nowhere either. The workspace keeps it with its
// sheet.
TEST_F(SheetStylesInTheFrame, TheAutoCyclerStaysWithItsSheetAndNeverTravelsInAStyle)
{
    frame->show();
    // A feed that offers quotes, which File > New asks of a sheet, and the commands behind the
    // toolbar's buttons.
    class QuoteFeed final : public CBaseDataFeed {
    public:
        DWORD GetParam(int id) override { return id == 20006 ? 1 : 0; }
        const char* GetServerName() override { return "test"; }
    } feed;
    CDataFeed* const saved = g_pDataFeed;
    g_pDataFeed = &feed;
    const auto restore = qScopeGuard([saved] { g_pDataFeed = saved; });
    CAppCommands commands;
    commands.Attach(frame.get());
    const auto detach = qScopeGuard([this] { frame->SetApplicationTarget(nullptr); });
    QAction* newSheet = nullptr;
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (CommandIdOf(a) == Ids::ID_NEW_QUOTESHEET)
                newSheet = a;
    ASSERT_NE(newSheet, nullptr) << "no Quote Sheet button on the toolbar";
    frame->UpdateCommandUI(newSheet);
    ASSERT_TRUE(newSheet->isEnabled());
    const auto openFromToolbar = [&]() -> CSgDoc* {
        const int before = int(GetDocManager()->Template(DocKind::QuoteSheet)->Documents().size());
        newSheet->trigger();
        const auto docs = GetDocManager()->Template(DocKind::QuoteSheet)->Documents();
        return int(docs.size()) == before + 1 ? qobject_cast<CSgDoc*>(docs.last()) : nullptr;
    };
    CSgDoc* first = openFromToolbar();
    ASSERT_NE(first, nullptr);
    // A right click on a cell, then "Auto Cycle This Sheet" clicked in the menu it opens.
    CGridCtrl& g = *first->MainGrid();
    QRect cell;
    ASSERT_TRUE(g.CellRect(g.GetFixedRowCount(), g.GetColumnCount() - 1, &cell));
    bool clicked = false;
    QTimer::singleShot(0, [&clicked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Auto Cycle This Sheet")) {
                clicked = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        menu->close();
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(), g.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(g.viewport(), &rightClick);
    ASSERT_TRUE(clicked) << "no \"Auto Cycle This Sheet\" on the cell's menu";
    ASSERT_EQ(CSgDoc::CycledSheet(), first);
    // Styles > Set as Default Style of the menu bar, the sheet active.
    Activate(first);
    QMenu* bar = QuoteSheetMenu();
    ASSERT_NE(bar, nullptr);
    ItemOf(*SubMenu(*bar, QStringLiteral("Styles")), Ids::ID_SET_DEFAULT_STYLE)->trigger();
    QFile stored(first->DefaultStylePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray style = stored.readAll();
    stored.close();
    EXPECT_FALSE(style.toUpper().contains("AUTOCYCLER")) << style.toStdString();

    CSgDoc* second = openFromToolbar();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CSgDoc::CycledSheet(), first) << "a new sheet took the cycler";

    // A style written with the cycler by an earlier run.
    QByteArray older = style;
    older.replace("FileVersion=1.01\n", "FileVersion=1.01\nAutoCycler=Yes\n");
    ASSERT_NE(older, style);
    Write(first->DefaultStylePath(), older);
    CSgDoc* third = openFromToolbar();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(CSgDoc::CycledSheet(), first) << "an old default style took the cycler";
    const QString olderStyle = dir.filePath("older.QS");
    Write(olderStyle, older);
    AnswerFileDialogWith(olderStyle);
    Activate(second);
    bar = QuoteSheetMenu();
    ItemOf(*SubMenu(*bar, QStringLiteral("Styles")), Ids::ID_LOAD_STYLE)->trigger();
    EXPECT_EQ(second->RecentStyles().value(0), olderStyle) << "Load Style... read no file";
    EXPECT_EQ(CSgDoc::CycledSheet(), first) << "a style loaded took the cycler";

    const QString title = first->GetTitle();
    const QString workspace = dir.filePath("cycled.wkf");
    ASSERT_TRUE(WriteWorkspace(workspace, false));
    CloseAllWindows();
    ASSERT_EQ(CSgDoc::CycledSheet(), nullptr);
    ASSERT_TRUE(ReadWorkspace(workspace, false));
    ASSERT_NE(CSgDoc::CycledSheet(), nullptr) << "the workspace lost the cycler";
    EXPECT_EQ(CSgDoc::CycledSheet()->GetTitle().toStdString(), title.toStdString());
}

// A sheet read with its title hidden tells its views so with hint 1, one read with its title
// shown with hint 2; the window read from a workspace with a hidden title opens without its
// caption and keeps it off through a style that hides it too, and gets it back from one that
// shows it.
TEST_F(SheetStylesInTheFrame, AHiddenTitleIsReadAsHiddenAndStaysHidden)
{
    frame->show();
    const QString workspace = dir.filePath("bare.wkf");
    Write(workspace, "[Workspace]\nFileVersion=1.00\n[QuoteSheet]\nFileVersion=1.01\nTitle=Bare\n"
                     "HideTitle=Yes\n[/QuoteSheet]\n");
    ASSERT_TRUE(ReadWorkspace(workspace, false));
    auto* doc = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::QuoteSheet)->Documents().value(0));
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(doc->Frames().isEmpty());
    QWidget* window = doc->Frames().value(0);
    EXPECT_TRUE(doc->IsTitleHidden());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint) << "the workspace's hidden title shows";

    std::vector<qint64> hints;
    QObject::connect(doc, &CBaseDoc::viewsUpdated, doc, [&hints](QObject*, qint64 hint, QObject*) {
        if (hint == 1 || hint == 2)
            hints.push_back(hint);
    });
    const struct {
        const char* hideTitle;
        qint64 hint;
        bool frameless;
    } cases[] = {{"Yes", 1, true}, {"No", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hideTitle);
        hints.clear();
        const QString style = dir.filePath(QStringLiteral("title%1.QS").arg(QLatin1String(c.hideTitle)));
        Write(style, QByteArray("[QuoteSheet]\nFileVersion=1.01\nHideTitle=") + c.hideTitle + "\n[/QuoteSheet]\n");
        ASSERT_TRUE(doc->LoadSheetStyle(style));
        EXPECT_EQ(hints, std::vector<qint64>{c.hint});
        EXPECT_EQ(bool(window->windowFlags() & Qt::FramelessWindowHint), c.frameless);
    }
}

// A sheet's positions travel in its workspace as the binary row records after "[/RowMaster]";
// figures whose bytes are line feeds, carriage returns and NULs (an empty line, a CR LF, a
// record of zeros) come back as they were, and the workspace reads whole.
TEST_F(SheetStylesInTheFrame, PositionsWhoseBytesLookLikeLineEndsReadBackFromTheWorkspace)
{
    frame->show();
    CSgDoc* doc = NewSheet(SheetKind::Quote);
    ASSERT_NE(doc, nullptr);
    doc->AppendSymbols({"IBM", "MSFT"}, true);
    CGridCtrl& g = *doc->MainGrid();
    CGridRow& row = *g.GetRowRecord(g.FindRowBySymbol("MSFT"));
    row.m_long = 0;
    row.m_shares = 0x0A0A;       // "\n\n"
    row.m_multiplier = 0x0A0D;   // "\r\n"
    row.m_basis = 10.0 + 10.0 / 256;
    row.m_stop = 0.0;
    row.m_commission = 13.13;
    const QString title = doc->GetTitle();
    const QString workspace = dir.filePath("positions.wkf");
    ASSERT_TRUE(WriteWorkspace(workspace, false));
    CloseAllWindows();
    ASSERT_TRUE(ReadWorkspace(workspace, false));
    EXPECT_FALSE(IsCurrentWorkspaceDamaged()) << CurrentWorkspaceLosses().join('|').toStdString();
    auto* read = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::QuoteSheet)->Documents().value(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTitle().toStdString(), title.toStdString());
    CGridCtrl& r = *read->MainGrid();
    ASSERT_GE(r.FindRowBySymbol("MSFT"), 0);
    const CGridRow& back = *r.GetRowRecord(r.FindRowBySymbol("MSFT"));
    EXPECT_EQ(back.m_long, 0);
    EXPECT_EQ(back.m_shares, 0x0A0A);
    EXPECT_EQ(back.m_multiplier, 0x0A0D);
    EXPECT_DOUBLE_EQ(back.m_basis, 10.0 + 10.0 / 256);
    EXPECT_DOUBLE_EQ(back.m_commission, 13.13);
    EXPECT_EQ(r.GetRowRecord(r.FindRowBySymbol("IBM"))->m_shares, 0);
}
