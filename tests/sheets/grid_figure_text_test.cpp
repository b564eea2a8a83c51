// Figures in sheet cells narrower than they are: the Position columns of a real quote sheet, their
// format chosen from the heading menu, drawn by the grid's own painting and read as a user
// reads them. A figure shows whole, or visibly cut at its end; never split over lines, so that
// a hidden line takes its sign or its fraction and the rest reads as another number.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <memory>

#include "text_reader.h"

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "marketdata/column_provider.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"

namespace {

void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FigureCells : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSgDoc::ResetTitleCounters();
        area.resize(1000, 600);
        area.show();
        InstallSheetDocuments();
        SetFormulaMarketData(&TheFormulaMarketData());
        provider.reset(CreatePositionColumnProvider());
        ProviderArray().push_back(provider.get());
        RegisterProviderFields(provider.get());
        doc = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        view = qobject_cast<CSgView*>(doc->Frames().value(0)->widget());
        ASSERT_NE(view, nullptr);
        Flush();
    }
    void TearDown() override
    {
        for (CBaseDoc* d : GetDocManager()->AllDocuments())
            d->OnCloseDocument();
        Flush();
        std::erase(ProviderArray(), provider.get());
        provider.reset();
        SetFormulaMarketData(nullptr);
    }
    CGridCtrl& G() { return *view->Grid(); }

    // A command of the heading menu of column c, as the user picks it there.
    bool HeadingCommand(int c, int command)
    {
        QRect head;
        if (!G().CellRect(0, c, &head))
            return false;
        std::unique_ptr<QMenu> menu(view->BuildContextMenu(head.center()));
        return view->OnCmdMsg(command, nullptr);
    }
    // A Position field inserted from the heading menu's Fields menu; its column, or -1.
    int AddField(const char* title)
    {
        QRect head;
        if (!G().CellRect(0, 1, &head))
            return -1;
        std::unique_ptr<QMenu> menu(view->BuildContextMenu(head.center()));
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->text() == title && a->data().isValid())
                return view->InsertFieldColumn(a->data().toInt()) < 0 ? -1 : 1;
        return -1;
    }
    // A symbol row holding a position valued at its exit price, written as the Position
    // window's Apply writes it.
    int Held(const std::string& symbol, int shares, bool isLong, double basis, double exit)
    {
        const int r = G().InsertRow(symbol, G().GetRowCount() - 1, true);
        TheDataSetManager().ProcessPendingRequests();
        CGridRow& row = *G().GetRowRecord(r);
        row.m_shares = shares;
        row.m_long = isLong;
        row.m_basis = basis;
        row.m_exitPrice = exit;
        view->UpdatePositionRow(row);
        return r;
    }
    // What the cell shows, drawn by the grid's painting as a repaint of the window draws it.
    QString Read(int r, int c)
    {
        TextReader reader(G().viewport()->size());
        QRect cell;
        if (!G().CellRect(r, c, &cell))
            return QStringLiteral("<no cell>");
        {
            QPainter p(&reader);
            G().DrawGrid(p, QRect(QPoint(0, 0), G().viewport()->size()));
        }
        return reader.Read(cell);
    }

    QMdiArea area;
    CDocManager manager{&area};
    std::unique_ptr<CColumnProvider> provider;
    CSgDoc* doc = nullptr;
    CSgView* view = nullptr;
    MessageBoxRecorder boxes;
};

} // namespace

// MSFT short 200 from 32, out at 31.6025: worth -6,320.50, a return of 1.2421875 %. IBM long 50
// from 140, out at 145.12: worth 7,256.00.
TEST_F(FigureCells, ANarrowCellShowsItsFigureWholeOrVisiblyCutInEveryFormat)
{
    ASSERT_EQ(AddField("Position: Value"), 1);
    ASSERT_EQ(AddField("Position: Return"), 1);
    const int value = G().FindColumnByHeading("Value");
    const int ret = G().FindColumnByHeading("Return");
    const int msft = Held("MSFT", 200, false, 32.0, 31.6025);
    const int ibm = Held("IBM", 50, true, 140.0, 145.12);
    struct Case {
        const char* what;
        int column, row, format;
        const char* whole;
    };
    const Case cases[] = {
        {"negative value, 2 decimals", value, msft, CSgView::ID_DECIMALS_0 + 2, "-6,320.50"},
        {"negative value, 4 decimals", value, msft, CSgView::ID_DECIMALS_4, "-6,320.5000"},
        {"negative value, 1/256", value, msft, CSgView::ID_FRACTION_256, "-6320 1/2"},
        {"wide value, 4 decimals", value, ibm, CSgView::ID_DECIMALS_4, "7,256.0000"},
        {"percent, 2 decimals", ret, msft, CSgView::ID_DECIMALS_0 + 2, "1.24%"},
        {"percent, 4 decimals", ret, msft, CSgView::ID_DECIMALS_4, "1.2422%"},
        {"percent, 1/256", ret, msft, CSgView::ID_FRACTION_256, "1 31/128%"},
    };
    const QFontMetrics fm(FontFromLogFont(G().m_settings.font));
    const int margin = fm.horizontalAdvance(QLatin1Char(' '));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(HeadingCommand(k.column, k.format));
        ASSERT_EQ(G().GetCellLook(k.row, k.column).text, k.whole);
        const int textWidth = fm.horizontalAdvance(QString::fromLatin1(k.whole));
        // Room to spare: the figure reads whole, as it did before.
        G().SetColumnWidth(k.column, textWidth + 2 * margin + 12);
        EXPECT_EQ(Read(k.row, k.column), QString::fromLatin1(k.whole));
        // The user narrows the column: the width stays the user's, the figure is cut visibly.
        // Down to a cell that holds the cut mark alone.
        const int markWidth = fm.horizontalAdvance(QChar(u'\u2026'));
        for (int width : {textWidth * 3 / 4, textWidth / 2, std::max(markWidth, textWidth / 4)}) {
            G().SetColumnWidth(k.column, width + 2 * margin);
            const QString read = Read(k.row, k.column);
            EXPECT_TRUE(ReadsWholeOrVisiblyCut(read, QString::fromLatin1(k.whole)))
                << "width " << width << " reads \"" << read.toStdString() << "\"";
            EXPECT_EQ(G().GetColumnWidth(k.column), width + 2 * margin);
        }
    }
}

// A text cell keeps breaking between its words: a heading row's text too long for its cell
// shows its first words whole on the cell's one line.
TEST_F(FigureCells, ATextCellStillBreaksBetweenItsWords)
{
    const int r = G().InsertRow("Tech stocks of the year", G().GetRowCount() - 1, false);
    const int c = G().FirstDataColumn();
    const QFontMetrics fm(FontFromLogFont(G().m_settings.font));
    G().SetColumnWidth(c, fm.horizontalAdvance(QStringLiteral("Tech stocks of")) + 2 * fm.horizontalAdvance(QLatin1Char(' ')) - 2);
    EXPECT_EQ(Read(r, c), QStringLiteral("Tech stocks"));
}
