// The Level II window over the simulated market: opened from its template, painting both books
// with level colours, change highlights that fade, side by side or stacked with the meter, and
// saved and reopened with every setting.

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QListWidget>
#include <QMdiArea>
#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>

#include "no_printer.h"
#include "print_to_pdf.h"
#include "recent_menu_items.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/recent_list.h"

#include <gtest/gtest.h>

#include "sim_market_options.h"

#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include <QTemporaryDir>
#include "framework/symbol_link_hub.h"
#include "util/color_button.h"
#include "util/color_math.h"
#include "host/level_ii_book.h"
#include "util/draw_helpers.h"
#include "util/flip_splitter_wnd.h"
#include "host/lii_dialogs.h"
#include "host/lii_doc.h"
#include "host/lii_frame.h"
#include "host/lii_template.h"
#include "host/lii_view.h"
#include "host/window_print.h"
#include "framework/command_target.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "test_support.h"
#include "text_reader.h"

namespace {

class LIIWindowTest : public ::testing::Test {
protected:
    LIIWindowTest() : client(tq::test::ManualMarket(20)), feed(&client), manager(&area)
    {
        client.SimLogon("tester");
        // Recent styles are the kind's, kept in the profile: each test starts as a new user.
        for (int i = 0; i < 4; ++i)
            RemoveProfileEntry(QStringLiteral("LevelII"), QStringLiteral("MRU%1").arg(i));
        g_pDataFeed = &feed;
        SetSymbolLinkHub(&hub);
        InstallLevelIIWindow();
        hub.SetSymbol("IBM", 0, 0);
        area.resize(900, 700);
        area.show();
    }
    ~LIIWindowTest() override
    {
        for (CBaseDoc* doc : manager.AllDocuments())
            delete doc;
        SetSymbolLinkHub(nullptr);
        g_pDataFeed = nullptr;
    }
    CLIIDoc* NewWindow()
    {
        auto* doc = qobject_cast<CLIIDoc*>(manager.Template(DocKind::LevelII)->OpenDocumentFile(QString()));
        client.Pump();
        QCoreApplication::processEvents();
        return doc;
    }
    static CLIIFrame* FrameOf(CBaseDoc* doc) { return qobject_cast<CLIIFrame*>(doc->Frames().value(0)); }
    static CLIIClient* ClientOf(CBaseDoc* doc) { return FrameOf(doc) ? FrameOf(doc)->Client() : nullptr; }

    DravixClient client;
    CDravixFeed feed;
    QMdiArea area;
    CDocManager manager;
    CSymbolLinkHub hub;
};

TEST_F(LIIWindowTest, NewWindowPaintsBothBooksByLevel)
{
    CLIIDoc* doc = NewWindow();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetSymbol(), "IBM");
    ASSERT_NE(doc->GetLevelIISet(), nullptr);
    CLIIClient* c = ClientOf(doc);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->BidPane()->Side(), kBidSide);
    EXPECT_EQ(c->AskPane()->Header()->model()->headerData(2, Qt::Horizontal).toString(), "Ask");
    c->BidPane()->RenderToBuffer();
    c->AskPane()->RenderToBuffer();
    const auto bids = c->BidPane()->DrawnRows();
    ASSERT_GT(bids.size(), 3u);
    EXPECT_GT(c->AskPane()->DrawnRows().size(), 3u);
    // Rows go downward under the header; the first price cell has level colour 0.
    EXPECT_LT(bids[0].rect.top(), bids[1].rect.top());
    const QImage image = c->BidPane()->Buffer().toImage();
    QHeaderView* h = c->BidPane()->Header();
    const QPoint priceCell(h->sectionViewportPosition(2) + h->sectionSize(2) - 2, bids[0].rect.center().y());
    EXPECT_EQ(image.pixelColor(priceCell), ColorFromRef(doc->Settings().LevelColor[0]));
    EXPECT_TRUE(doc->GetTitle().contains("IBM", Qt::CaseInsensitive) || !doc->GetTitle().isEmpty());
}

// The books of the simulated stocks, prices in cents, in penny mode and with increments of 2 and
// 5 cents: each price cell takes the colour of its level as whole cents count it (a price at or
// beyond the last level's price less, or plus, the step opens the next), on both sides. Binary
// rounding once let 69.98 share 69.99's colour.
TEST_F(LIIWindowTest, EveryPriceCellTakesTheColourOfItsLevelInWholeCents)
{
    CLIIDoc* doc = NewWindow();
    ASSERT_NE(doc, nullptr);
    CLIIClient* c = ClientOf(doc);
    ASSERT_NE(c, nullptr);
    const struct {
        int mode;
        double increment;
        long stepCents;
    } modes[] = {{kLevelModePenny, 0.05, 1}, {kLevelModeValue, 0.02, 2}, {kLevelModeValue, 0.05, 5}};
    int checked = 0;
    for (const char* symbol : {"IBM", "MSFT", "INTC", "CSCO", "AAPL", "ORCL", "DELL", "AMZN", "QCOM", "AMGN", "SBUX",
                               "GE", "BA", "KO", "XOM", "JPM", "WMT", "DIS", "MMM", "CAT"}) {
        doc->OnLinkChange(symbol, QString(), 0, 0, 0, true);
        client.Pump();
        QCoreApplication::processEvents();
        CFeedLevelIISet* set = doc->GetLevelIISet();
        ASSERT_NE(set, nullptr) << symbol;
        for (const auto& m : modes) {
            doc->MutableSettings().Mode = m.mode;
            doc->MutableSettings().Increment = m.increment;
            const auto& colours = doc->Settings().LevelColor;
            for (CLIIView* pane : {c->BidPane(), c->AskPane()}) {
                const int side = pane->Side();
                pane->RenderToBuffer();
                const auto rows = pane->DrawnRows();
                const QImage image = pane->Buffer().toImage();
                QHeaderView* h = pane->Header();
                ASSERT_EQ(BookPriceDivisor(set, side), 100.0) << symbol;
                long threshold = 0;
                int level = 0;
                for (size_t i = 0; i < rows.size(); ++i) {
                    std::uint32_t units = 0;
                    ASSERT_TRUE(ReadBookDWord(set, side, long(i), 1, &units));
                    const long cents = long(units), step = side == kBidSide ? -m.stepCents : m.stepCents;
                    if (threshold == 0)
                        threshold = cents + step;
                    else if (side == kBidSide ? cents <= threshold : cents >= threshold)
                        ++level, threshold = cents + step;
                    if (level >= int(colours.size()))
                        break;
                    const QPoint cell(h->sectionViewportPosition(2) + h->sectionSize(2) - 2, rows[i].rect.center().y());
                    EXPECT_EQ(image.pixelColor(cell), ColorFromRef(colours[size_t(level)]))
                        << symbol << (side == kBidSide ? " bid " : " ask ") << cents << " cents, step " << m.stepCents;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 200);
}

TEST_F(LIIWindowTest, FeedChangesHighlightRowsThatFadeAndRepaintOncePerBatch)
{
    uint32_t now = 50000;
    CLIIDoc::SetTickSource([&] { return now; });
    CLIIDoc* doc = NewWindow();
    CLIIClient* c = ClientOf(doc);
    int repaints = 0;
    QObject::connect(doc, &CBaseDoc::viewsUpdated, doc, [&](QObject*, qint64 hint, QObject*) {
        repaints += hint == LIIHint::BookChanged;
    });
    for (int i = 0; i < 40 && doc->ChangeCount() == 0; ++i)
        client.Step(50);
    ASSERT_GT(doc->ChangeCount(), 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(repaints, 1);
    now += 3001;
    c->BidPane()->OnTimerTick();
    c->AskPane()->OnTimerTick();
    EXPECT_EQ(doc->ChangeCount(), 0u);
    CLIIDoc::SetTickSource({});
}

TEST_F(LIIWindowTest, StackedAsksSitOnTopDrawnUpwardAndTheMeterStripComesAndGoes)
{
    CLIIDoc* doc = NewWindow();
    CLIIFrame* frame = FrameOf(doc);
    CLIIClient* c = ClientOf(doc);
    frame->resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(c->Splitter()->geometry().top(), kLIIMeterStrip);
    frame->OnCommand(CLIIFrame::ID_STACKED);
    EXPECT_TRUE(frame->IsCommandChecked(CLIIFrame::ID_STACKED));
    // The one header left, on top, is the asks' own; the bid pane below shows none.
    auto heading = [](CLIIView* pane) { return pane->Header()->model()->headerData(2, Qt::Horizontal).toString(); };
    EXPECT_EQ(heading(c->AskPane()), "Ask");
    EXPECT_EQ(heading(c->BidPane()), "Bid");
    EXPECT_TRUE(c->AskPane()->Header()->isVisibleTo(c->AskPane()));
    EXPECT_EQ(c->Splitter()->widget(0), c->AskPane());
    EXPECT_EQ(c->Splitter()->geometry().left(), kLIIMeterStrip);
    EXPECT_FALSE(c->BidPane()->Header()->isVisibleTo(c->BidPane()));
    c->AskPane()->RenderToBuffer();
    const auto asks = c->AskPane()->DrawnRows();
    ASSERT_GT(asks.size(), 1u);
    EXPECT_GT(asks[0].rect.top(), asks[1].rect.top());
    EXPECT_EQ(asks[0].rect.bottom(), c->AskPane()->height() - 1);
    frame->OnCommand(CLIIFrame::ID_METER);
    EXPECT_FALSE(doc->Settings().Meter);
    EXPECT_EQ(c->Splitter()->geometry(), c->rect());
    frame->OnCommand(CLIIFrame::ID_SIDE_BY_SIDE);
    EXPECT_EQ(heading(c->AskPane()), "Ask");
    EXPECT_EQ(heading(c->BidPane()), "Bid");
    EXPECT_TRUE(c->BidPane()->Header()->isVisibleTo(c->BidPane()));
}

// Stacked and Side by Side split the panes anew and leave the window as it stands: back and forth,
// with the meter shown or not, the frame keeps its size and place to the pixel, and the panes share
// it evenly.
TEST_F(LIIWindowTest, TheLayoutCommandsKeepTheWindowsSizeThroughEveryRoundTrip)
{
    CLIIDoc* doc = NewWindow();
    CLIIFrame* frame = FrameOf(doc);
    CLIIClient* c = ClientOf(doc);
    frame->setGeometry(40, 30, 560, 372);
    QCoreApplication::processEvents();
    area.setActiveSubWindow(frame);
    const QList<CCmdTarget*> route = ActiveWindowRoute(&area);
    const QRect placed = frame->geometry();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) {
            ASSERT_TRUE(RouteCmdMsg(route, CLIIFrame::ID_METER, nullptr));
        }
        for (const int id : {CLIIFrame::ID_STACKED, CLIIFrame::ID_SIDE_BY_SIDE}) {
            ASSERT_TRUE(RouteCmdMsg(route, id, nullptr));
            EXPECT_EQ(c->IsStacked(), id == CLIIFrame::ID_STACKED);
            EXPECT_EQ(frame->geometry(), placed);
            QCoreApplication::processEvents();
            EXPECT_EQ(frame->geometry(), placed);
            const QList<int> sizes = c->Splitter()->sizes();
            ASSERT_EQ(sizes.size(), 2);
            EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1) << sizes[0] << " " << sizes[1];
        }
    }
}

TEST_F(LIIWindowTest, TheWindowMenusArrangementCommandsActOnTheActiveLevelIIWindow)
{
    CLIIDoc* doc = NewWindow();
    area.setActiveSubWindow(FrameOf(doc));
    const QList<CCmdTarget*> route = ActiveWindowRoute(&area);
    CCmdUI ui(CLIIFrame::ID_STACKED);
    ASSERT_TRUE(RouteCmdMsg(route, CLIIFrame::ID_STACKED, &ui));
    EXPECT_FALSE(ui.IsChecked());
    ASSERT_TRUE(RouteCmdMsg(route, CLIIFrame::ID_STACKED, nullptr));
    EXPECT_TRUE(ClientOf(doc)->IsStacked());
    CCmdUI after(CLIIFrame::ID_STACKED);
    RouteCmdMsg(route, CLIIFrame::ID_STACKED, &after);
    EXPECT_TRUE(after.IsChecked());
}

TEST(LIIColours, EveryDefaultBackgroundKeepsItsTextReadable)
{
    const LIISettings s;
    std::vector<uint32_t> backgrounds = s.LevelColor;
    backgrounds.push_back(s.BackColor);
    backgrounds.push_back(s.ChangeColor);
    for (uint32_t back : backgrounds) {
        SCOPED_TRACE(back);
        EXPECT_GE(ContrastRatio(ReadableTextColor(s.TextColor, back), back), kReadableContrast);
    }
    // The user's own text colour stays wherever it reads well.
    EXPECT_EQ(ReadableTextColor(0x000000, 0xFFFFFF), 0x000000u);
    EXPECT_EQ(ReadableTextColor(0x000000, 0xFF0000), 0xFFFFFFu);   // black on blue becomes white
}

TEST_F(LIIWindowTest, PricesOnTheDarkestLevelAreDrawnInALightColour)
{
    CLIIDoc* doc = NewWindow();
    doc->MutableSettings().Mode = 0;   // a level per cent: the book reaches the fourth colour
    CLIIClient* c = ClientOf(doc);
    c->BidPane()->RenderToBuffer();
    const QImage image = c->BidPane()->Buffer().toImage();
    QHeaderView* h = c->BidPane()->Header();
    const QColor darkest = ColorFromRef(doc->Settings().LevelColor.back());
    bool seen = false;
    for (const auto& row : c->BidPane()->DrawnRows()) {
        const int left = h->sectionViewportPosition(2), right = left + h->sectionSize(2) - 2;
        if (image.pixelColor(right, row.rect.center().y()) != darkest)
            continue;
        seen = true;
        int light = 0;
        for (int y = row.rect.top(); y < row.rect.bottom(); ++y)
            for (int x = left + 1; x < right; ++x)
                light += image.pixelColor(x, y).lightness() > 200;
        EXPECT_GT(light, 5) << "row at " << row.rect.top();
    }
    EXPECT_TRUE(seen);
}

TEST_F(LIIWindowTest, TheFirstColumnTellsAnElectronicNetworkFromAMarketMaker)
{
    CLIIDoc* doc = NewWindow();
    CFeedLevelIISet* set = doc->GetLevelIISet();
    ASSERT_NE(set, nullptr);
    CFeedReadLock lock(set);
    ASSERT_GT(BookRowCount(set, kBidSide), 0);
    for (long row = 0; row < BookRowCount(set, kBidSide); ++row) {
        std::string id, code;
        ReadBookText(set, kBidSide, row, 3, id);
        ReadBookText(set, kBidSide, row, 5, code);
        EXPECT_EQ(code, id == "ISLD" || id == "ARCA" || id == "INCA" || id == "BRUT" || id == "REDI" ? "E" : "M") << id;
    }
}

TEST_F(LIIWindowTest, HiddenMarketMakerLeavesNoGapAndTrackersColourTheNameCell)
{
    CLIIDoc* doc = NewWindow();
    CLIIView* bid = ClientOf(doc)->BidPane();
    bid->RenderToBuffer();
    const auto before = bid->DrawnRows();
    ASSERT_GT(before.size(), 2u);
    bid->HitTestRow(before[1].rect.center());
    EXPECT_EQ(bid->RowId(), before[1].id);
    EXPECT_TRUE(bid->TrackerId().empty());
    bid->OnCommand(CLIIView::ID_HIDE_MM);
    ASSERT_TRUE(doc->IsHidden(before[1].id));
    bid->RenderToBuffer();
    const auto after = bid->DrawnRows();
    for (const auto& row : after)
        EXPECT_NE(row.id, before[1].id);
    EXPECT_EQ(after[1].rect, before[1].rect);   // the next row moved up into the place

    doc->AddTracker(after[0].id, 0xFFFFFF, 0x000080, true);
    bid->RenderToBuffer();
    QHeaderView* h = bid->Header();
    const QPoint nameCell(h->sectionViewportPosition(1) + h->sectionSize(1) - 2, after[0].rect.center().y());
    EXPECT_EQ(bid->Buffer().toImage().pixelColor(nameCell), ColorFromRef(0x000080));
    bid->HitTestRow(after[0].rect.center());
    EXPECT_EQ(bid->TrackerId(), after[0].id);
    std::unique_ptr<QMenu> menu(bid->BuildMenu(nullptr));
    bool editEnabled = false;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == CLIIView::ID_EDIT_TRACKER)
            editEnabled = a->isEnabled();
    EXPECT_TRUE(editEnabled);

    // Unhide dialog: one entry per hidden line.
    CLIIUnhideDlg dlg(doc);
    auto* list = dlg.findChild<QListWidget*>("1027");
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    dlg.findChild<QPushButton*>("1364")->click();
    EXPECT_FALSE(doc->IsHidden(before[1].id));
    EXPECT_EQ(list->count(), 0);
}

// The menu lists the window's recent styles as every window's menus list recent items: after a
// separator, "&1 " and the newest, with the commands 8700 onward; choosing one loads it.
TEST_F(LIIWindowTest, TheMenuListsRecentStylesNumberedAfterASeparator)
{
    CLIIDoc* doc = NewWindow();
    ASSERT_NE(doc, nullptr);
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.L2")), newer = dir.filePath(QStringLiteral("newer.L2"));
    ASSERT_TRUE(doc->SaveStyle(older));
    ASSERT_TRUE(doc->SaveStyle(newer));
    ASSERT_TRUE(doc->LoadLevelIIStyle(older));
    ASSERT_TRUE(doc->LoadLevelIIStyle(newer));
    std::unique_ptr<QMenu> menu(ClientOf(doc)->BidPane()->BuildMenu(nullptr));
    const QList<QAction*> items = menu->actions();
    tq::test::expectRecentItemsAtEnd(items, {newer, older});
    ASSERT_FALSE(items.isEmpty());
    items.last()->trigger();
    EXPECT_EQ(doc->RecentStyles().value(0), older);
}

namespace {

// Answers the next file dialog with a path typed into its name box and OK.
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
        QMetaObject::invokeMethod(files, "accept");   // the dialog's OK
        if (files->isVisible())
            files->reject();   // not taken: the checks that follow fail
    });
    poll->start();
}

} // namespace

// Recent styles are the Level II kind's, kept in the profile: a style saved and loaded through
// the menu's Save Style and Load Style in one window is offered by a second window, and by the
// next run (a fresh read of the profile file). Four are kept; one loaded again, in any letter
// case, moves to the top.
TEST_F(LIIWindowTest, RecentStylesAreTheKindsAndOutliveTheWindowAndTheRun)
{
    CLIIDoc* first = NewWindow();
    ASSERT_NE(first, nullptr);
    QTemporaryDir dir;
    const QString mine = dir.filePath(QStringLiteral("Mine.L2"));
    AnswerFileDialogWith(mine);
    ClientOf(first)->BidPane()->OnCommand(CLIIDoc::ID_SAVE_STYLE);
    ASSERT_TRUE(QFileInfo::exists(mine)) << "Save Style wrote no file";
    AnswerFileDialogWith(mine);
    ClientOf(first)->BidPane()->OnCommand(CLIIDoc::ID_LOAD_STYLE);
    EXPECT_EQ(first->RecentStyles().value(0).toStdString(), mine.toStdString());

    CLIIDoc* second = NewWindow();
    ASSERT_NE(second, nullptr);
    std::unique_ptr<QMenu> menu(ClientOf(second)->BidPane()->BuildMenu(nullptr));
    QStringList offered;
    for (QAction* a : menu->actions())
        if (CommandIdOf(a) >= CRecentList::kFirstCommand)
            offered << a->text();
    EXPECT_TRUE(offered.contains(QStringLiteral("&1 ") + mine)) << offered.join(QLatin1Char('|')).toStdString();

    FlushProfile();
    QSettings profile(ProfilePath(), QSettings::IniFormat);
    EXPECT_EQ(profile.value(QStringLiteral("LevelII/MRU0")).toString().toStdString(), mine.toStdString()) << "the next run's profile";

    QStringList paths;
    for (const char* name : {"a.L2", "b.L2", "c.L2", "d.L2", "e.L2"}) {
        paths << dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(second->SaveStyle(paths.last()));
        ASSERT_TRUE(second->LoadLevelIIStyle(paths.last()));
    }
    const auto listed = [](CLIIDoc* doc) { return doc->RecentStyles().join(QLatin1Char('|')).toStdString(); };
    EXPECT_EQ(listed(first), QStringList({paths[4], paths[3], paths[2], paths[1]}).join(QLatin1Char('|')).toStdString());
    const QString sameButCase = dir.filePath(QStringLiteral("C.L2"));
    ASSERT_TRUE(first->SaveStyle(sameButCase));
    ASSERT_TRUE(first->LoadLevelIIStyle(sameButCase));
    EXPECT_EQ(listed(second), QStringList({sameButCase, paths[4], paths[3], paths[1]}).join(QLatin1Char('|')).toStdString());
}

TEST_F(LIIWindowTest, AStoredSplitKeepsItsSizeThroughEveryLoadAndSave)
{
    CLIIDoc* doc = NewWindow();
    FrameOf(doc)->resize(640, 420);
    QCoreApplication::processEvents();
    CLIIClient* c = ClientOf(doc);
    for (bool stacked : {false, true}) {
        c->Arrange(stacked, 200);
        for (int round = 0; round < 5; ++round) {   // save, load, save, ...
            const int stored = c->Splitter()->sizes().value(0);
            EXPECT_EQ(stored, 200) << "stacked " << stacked << ", round " << round;
            c->Arrange(stacked, stored);
        }
    }
}

TEST_F(LIIWindowTest, TitleBarAndPrintOfTheMainMenusAreThisWindows)
{
    CLIIDoc* doc = NewWindow();
    area.setActiveSubWindow(FrameOf(doc));
    const QList<CCmdTarget*> route = ActiveWindowRoute(&area);
    CCmdUI state(32876);
    ASSERT_TRUE(RouteCmdMsg(route, 32876, &state));
    EXPECT_TRUE(state.IsChecked());
    ASSERT_TRUE(RouteCmdMsg(route, 32876, nullptr));
    EXPECT_TRUE(doc->IsTitleHidden());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(FrameOf(doc)->windowFlags() & Qt::FramelessWindowHint);
    // Chosen again, the caption comes back and the window stays shown.
    ASSERT_TRUE(RouteCmdMsg(route, 32876, nullptr));
    EXPECT_FALSE(doc->IsTitleHidden());
    EXPECT_FALSE(FrameOf(doc)->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(FrameOf(doc)->isVisible());
    CCmdUI print(57607);
    EXPECT_TRUE(RouteCmdMsg(route, 57607, &print));   // not left to the workspace's printout
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lii.pdf"));
    const std::time_t before = std::time(nullptr);
    {
        QPdfWriter pdf(path);
        PrintWindowPage(pdf, FrameOf(doc), doc->GetTitle());
    }
    const std::time_t after = std::time(nullptr);
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_TRUE(PrintToPdfFile::ShowsPrintDate(PrintToPdfFile::Text(path), before, after));
}

// The window's Print (through the print dialog) and Print Direct (without it) with no printer
// installed say that nothing was printed and why.
TEST_F(LIIWindowTest, PrintWithNoPrinterSaysNothingWasPrinted)
{
    CLIIDoc* doc = NewWindow();
    area.setActiveSubWindow(FrameOf(doc));
    const struct {
        int id;
        int dialogs;
    } commands[] = {{CLIIFrame::ID_FILE_PRINT, 1}, {CLIIFrame::ID_FILE_PRINT_DIRECT, 0}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.id);
        NoPrinterInstalled noPrinter;
        CCmdUI state(c.id);
        ASSERT_TRUE(RouteCmdMsg(ActiveWindowRoute(&area), c.id, &state));
        EXPECT_TRUE(state.IsEnabled());
        ASSERT_TRUE(RouteCmdMsg(ActiveWindowRoute(&area), c.id, nullptr));
        EXPECT_EQ(noPrinter.dialogs, c.dialogs);
        EXPECT_EQ(noPrinter.Told(), NoPrinterInstalled::NoPrinterText());
    }
}

// Print Direct stands on the File menu right after Print while a Level II window is active.
TEST_F(LIIWindowTest, PrintDirectFollowsPrintOnTheFileMenu)
{
    CLIIDoc* doc = NewWindow();
    area.setActiveSubWindow(FrameOf(doc));
    QMenu file;
    SetCommandId(file.addAction(QStringLiteral("&Print...\tCtrl+P")), CLIIFrame::ID_FILE_PRINT);
    SetCommandId(file.addAction(QStringLiteral("Print Workspace...")), 33378);
    for (CCmdTarget* target : ActiveWindowRoute(&area))
        if (target->OnInitMenuPopup(&file))
            break;
    ASSERT_EQ(file.actions().size(), 3);
    EXPECT_EQ(CommandIdOf(file.actions()[1]), CLIIFrame::ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(file.actions()[1]->text(), QStringLiteral("Print Direct"));
}

TEST_F(LIIWindowTest, WindowSavesAndReopensWithEverySetting)
{
    CLIIDoc* doc = NewWindow();
    CLIIFrame* frame = FrameOf(doc);
    CLIIClient* c = ClientOf(doc);
    frame->setGeometry(30, 40, 640, 420);
    frame->OnCommand(CLIIFrame::ID_STACKED);
    c->BidPane()->Header()->moveSection(4, 0);
    c->BidPane()->Header()->resizeSection(1, 77);
    c->BidPane()->RenderToBuffer();   // auto sync hands the columns to the ask pane
    EXPECT_EQ(c->AskPane()->Header()->logicalIndex(0), 4);
    doc->OnCommand(CLIIDoc::ID_LII_DECIMALS_0 + 3);
    doc->HideMarketMaker("NITE");
    doc->AddTracker("ARCA", 1, 2, true);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc->Serialize(buffer, true);
    const QByteArray text = buffer.data();
    EXPECT_TRUE(text.contains("SplitterInfo=1,"));
    EXPECT_TRUE(text.contains("BidOrder=5,4,0,1,2,3\n"));

    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    QStringList loadingLines;
    GetWorkspaceHooks().loadingItem = [&](const QString& text) { loadingLines << text; };
    SetWorkspaceOpenFile(&buffer);
    auto* reopened = qobject_cast<CLIIDoc*>(manager.Template(DocKind::LevelII)->OpenDocumentFile(QStringLiteral("xx")));
    SetWorkspaceOpenFile(nullptr);
    GetWorkspaceHooks().loadingItem = {};
    EXPECT_EQ(loadingLines, QStringList{QStringLiteral("Loading Level II - IBM")});
    ASSERT_NE(reopened, nullptr);
    // The frame exists only after the document read its section: the template's frame asks for
    // the stored layout when the panes are made.
    CLIIClient* rc = ClientOf(reopened);
    ASSERT_NE(rc, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened->GetSymbol(), "IBM");
    EXPECT_TRUE(rc->IsStacked());
    EXPECT_EQ(rc->BidPane()->Header()->logicalIndex(0), 4);
    EXPECT_EQ(rc->BidPane()->Header()->sectionSize(1), 77);
    EXPECT_EQ(FrameOf(reopened)->geometry(), frame->geometry());
    EXPECT_TRUE(reopened->IsHidden("NITE"));
    EXPECT_NE(reopened->FindTracker("ARCA"), nullptr);
    EXPECT_EQ(reopened->Settings().LiiDecimals, 3);
    EXPECT_FALSE(reopened->IsModified());
}

TEST_F(LIIWindowTest, PreferencesRefuseAnOutOfRangeIncrementAndWriteBackOnOk)
{
    CLIIDoc* doc = NewWindow();
    CLIIPrefsDlg dlg(doc);
    auto* increment = dlg.findChild<QLineEdit*>("1049");
    auto* levels = dlg.findChild<QListWidget*>("1251");
    ASSERT_EQ(levels->count(), 4);
    increment->setText("0.001");
    MessageBoxRecorder boxes;
    dlg.accept();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(dlg.result(), 0);
    // Text that reads as no number or as an endless one lies in no range.
    increment->setText("2.5");
    for (const char* text : {"nan", "inf", "-nan", "1e999"}) {
        for (const char* id : {"1049", "1190"}) {
            auto* edit = dlg.findChild<QLineEdit*>(id);
            ASSERT_NE(edit, nullptr) << id;
            const QString before = edit->text();
            edit->setText(text);
            MessageBoxRecorder refused;
            dlg.setResult(0);
            dlg.accept();
            EXPECT_EQ(refused.boxes.size(), 1u) << id << " " << text;
            EXPECT_EQ(dlg.result(), 0) << id << " " << text;
            edit->setText(before);
        }
    }
    increment->setText("2.5");
    dlg.findChild<QRadioButton*>("1607")->setChecked(true);
    levels->setCurrentRow(0);
    dlg.findChild<QPushButton*>("1055")->click();
    auto* insert = dlg.findChild<QPushButton*>("1215");
    auto* colour = dlg.findChild<CColorButton*>("1029");
    colour->SetColor(0x123456);
    emit colour->colorChanged(0x123456);
    levels->clearSelection();
    insert->click();                      // no selection: appended
    ASSERT_EQ(levels->count(), 4);
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(doc->Settings().Mode, 2);
    EXPECT_DOUBLE_EQ(doc->Settings().Increment, 2.5);
    ASSERT_EQ(doc->Settings().LevelColor.size(), 4u);
    EXPECT_EQ(doc->Settings().LevelColor.back(), 0x123456u);
}

// The level colour button starts with no colour chosen and shows "none", not a black swatch; Add
// and Insert then say what is missing and add nothing. Black picked from its pop-up is a colour
// like any other, and both add it.
TEST_F(LIIWindowTest, TheLevelColourButtonShowsNoneUntilAColourIsChosenAndAddSaysSo)
{
    CLIIDoc* doc = NewWindow();
    for (const char* button : {"1252", "1215"}) {
        SCOPED_TRACE(button);
        CLIIPrefsDlg dlg(doc);
        auto* levels = dlg.findChild<QListWidget*>("1251");
        auto* colour = dlg.findChild<CColorButton*>("1029");
        const int before = levels->count();
        EXPECT_FALSE(colour->HasColor());
        // The swatch is not filled black: "none" is written in it, whole, as the dialog lays it out.
        dlg.show();
        QCoreApplication::processEvents();
        EXPECT_GE(colour->width() - 21, colour->fontMetrics().horizontalAdvance(QStringLiteral("none")));
        const QImage shown = colour->grab().toImage();
        const QRect swatch = QRect(QPoint(0, 0), colour->size()).adjusted(6, 6, -17, -6);
        int black = 0;
        for (int y = swatch.top(); y <= swatch.bottom(); ++y)
            for (int x = swatch.left(); x <= swatch.right(); ++x)
                black += shown.pixelColor(x, y) == Qt::black ? 1 : 0;
        EXPECT_LT(black, swatch.width() * swatch.height() / 2);

        MessageBoxRecorder boxes;
        levels->setCurrentRow(0);
        dlg.findChild<QPushButton*>(button)->click();
        EXPECT_EQ(levels->count(), before);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].text.contains("Choose a colour")) << boxes.boxes[0].text.toStdString();

        // Black from the pop-up's palette, as the user picks it.
        QPushButton* blackSwatch = nullptr;
        for (QPushButton* b : colour->menu()->findChildren<QPushButton*>())
            if (b->toolTip() == QStringLiteral("#000000") && !blackSwatch)
                blackSwatch = b;
        ASSERT_NE(blackSwatch, nullptr);
        blackSwatch->click();
        EXPECT_TRUE(colour->HasColor());
        dlg.findChild<QPushButton*>(button)->click();
        ASSERT_EQ(levels->count(), before + 1);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        const int at = QString(button) == "1215" ? 0 : before;
        EXPECT_EQ(levels->item(at)->data(Qt::UserRole).toUInt(), 0u);
    }
}

TEST_F(LIIWindowTest, TrackerDialogKeepsItsIdAndOffersRemoveOnlyForAnExistingTracker)
{
    CLIITrackerDlg fresh("", 0xFFFFFF, 0x000080, true);
    EXPECT_FALSE(fresh.findChild<QPushButton*>("1055")->isEnabled());
    fresh.findChild<CColorButton*>("1082")->SetColor(0x00FF00);
    fresh.accept();
    EXPECT_EQ(fresh.Id(), "");
    EXPECT_EQ(fresh.BackColor(), 0x00FF00u);
    EXPECT_EQ(fresh.TextColor(), 0xFFFFFFu);
    CLIITrackerDlg existing("INCA", 1, 2, false);
    existing.findChild<QLineEdit*>("1000")->setText("OTHER");
    QPushButton* remove = existing.findChild<QPushButton*>("1055");
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(existing.result(), CLIITrackerDlg::kRemoveResult);
    EXPECT_EQ(existing.Id(), "INCA");
}

} // namespace

namespace {

TEST_F(LIIWindowTest, WorkspaceFileReopensTheWindow)
{
    CLIIDoc* doc = NewWindow();
    FrameOf(doc)->OnCommand(CLIIFrame::ID_STACKED);
    doc->OnCommand(CLIIDoc::ID_LII_GRID_LINES);
    QTemporaryDir dir;
    const QString path = dir.filePath("l2.wkf");
    MessageBoxRecorder boxes;
    ASSERT_TRUE(WriteWorkspace(path, false));
    delete doc;
    ASSERT_TRUE(ReadWorkspace(path, false));
    QCoreApplication::processEvents();
    const auto docs = manager.Template(DocKind::LevelII)->Documents();
    ASSERT_EQ(docs.size(), 1);
    auto* reopened = qobject_cast<CLIIDoc*>(docs[0]);
    EXPECT_EQ(reopened->GetSymbol(), "IBM");
    EXPECT_FALSE(reopened->Settings().Grid);
    EXPECT_NE(reopened->GetLevelIISet(), nullptr);
    ASSERT_NE(ClientOf(reopened), nullptr);
    EXPECT_TRUE(ClientOf(reopened)->IsStacked());
}

} // namespace

// A book column narrower than its figures shows each figure whole or visibly cut at its end: a
// clipped price read as a shorter one, a clipped size (right-aligned) as a smaller one.
TEST_F(LIIWindowTest, AFigureWiderThanItsColumnIsCutVisibly)
{
    CLIIDoc* doc = NewWindow();
    ASSERT_NE(doc, nullptr);
    CLIIView* pane = ClientOf(doc)->BidPane();
    QHeaderView* h = pane->Header();
    // What the book's first row shows in a column, drawn as the pane's paint draws it.
    auto firstRowOf = [&](int column) {
        pane->RenderToBuffer();
        const auto rows = pane->DrawnRows();
        if (rows.empty())
            return QString();
        TextReader reader(pane->size());
        {
            QPainter p(&reader);
            p.setFont(doc->BaseFontObject());
            pane->DrawBook(p, QRect(0, rows[0].rect.top(), pane->width(), pane->height() - rows[0].rect.top()));
        }
        return reader.Read(QRect(h->sectionViewportPosition(column), rows[0].rect.top(), h->sectionSize(column),
                                 rows[0].rect.height()));
    };
    for (const auto& [column, what] : {std::pair{2, "price"}, std::pair{3, "size"}, std::pair{4, "time"}}) {
        SCOPED_TRACE(what);
        h->resizeSection(column, 200);
        const QString whole = firstRowOf(column);
        ASSERT_FALSE(whole.isEmpty());
        h->resizeSection(column, QFontMetrics(doc->BaseFontObject()).horizontalAdvance(whole) / 2 + 4);
        const QString read = firstRowOf(column);
        EXPECT_TRUE(ReadsWholeOrVisiblyCut(read, whole)) << "\"" << whole.toStdString() << "\" reads \"" << read.toStdString() << "\"";
    }
}
