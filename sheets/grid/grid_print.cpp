/*
 * Splits a grid's data rows into pages and prints them through a QPrinter. GridPageStarts turns
 * the row heights into the index of each page's first row. PrintTo scales drawing so that the
 * grid's width plus four character widths of margin on each side spans the paper. On every page it
 * then draws a title band, the fixed heading rows, that page's data rows with their grid lines,
 * and a page-number footer. Print only adds the print dialog in front of PrintTo, and m_busy holds
 * 1 for the whole job.
 */
#include "sheets/grid/grid_print.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>

#include "sheets/grid/grid_ctrl.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/print_job.h"

// Example with heights {10,10,10} and dataHeight 25: the sums are 10, 20, then 30, which passes 25
// at row 2, so the answer is {0,2}. With {30,5}, row 0 alone passes 25 but already starts its
// page, so row 1 starts the next one: {0,1}.
std::vector<int> GridPageStarts(const std::vector<int>& heights, int dataHeight)
{
    std::vector<int> starts;
    if (heights.empty())
        return starts;
    starts.push_back(0);
    // Summed in 64 bits so that many tall rows cannot overflow the total.
    long long sum = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        sum += heights[i];
        if (sum > dataHeight && i > size_t(starts.back())) {
            starts.push_back(int(i));
            // The new page's running height starts with the row that opened it.
            sum = heights[i];
        } else if (sum > dataHeight && i == size_t(starts.back())) {
            // A row taller than a page fills its page alone.
            continue;
        }
    }
    return starts;
}

bool CGridCtrl::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!ExecPrintDialog(printer, this))
        return false;
    return PrintTo(printer);
}

bool CGridCtrl::PrintTo(QPrinter& printer)
{
    const int dataEnd = DataRowEnd();
    // No rows past the fixed ones means there is nothing to print, and the job is never begun.
    if (dataEnd <= m_fixedRows) {
        TellNothingPrinted(this, QStringLiteral("the sheet has no rows"));
        return false;
    }
    // The previous busy value is restored on each return after this point.
    const int savedBusy = m_busy;
    m_busy = 1;
    QPainter p;
    printer.setDocName(QApplication::applicationDisplayName());
    if (!BeginPrintJob(p, printer, this)) {
        m_busy = savedBusy;
        return false;
    }
    QFont font("Times New Roman");
    font.setPixelSize(9);
    p.setFont(font);
    const QFontMetrics fm(font, &printer);
    const QString letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ";
    // Average character width, kept at least 1 so that the margins and the window width built from
    // it are never zero.
    const int charW = std::max(1, QFontMetrics(font).horizontalAdvance(letters) / 52);
    const int charH = QFontMetrics(font).height();
    // The page is mapped so that the grid's full width plus margins fills the paper width.
    const QRect device = printer.pageLayout().paintRectPixels(printer.resolution());
    const int paperW = GetVirtualWidth() + 8 * charW;
    // The page height in window units keeps the paper's aspect ratio. For example, paperW 1000 on
    // a 4800x6600 paint rect gives 1375.
    const int pageH = int(qint64(paperW) * device.height() / std::max(1, device.width()));
    // Rows get what is left after six lines of header, gap and footer, and after the fixed rows,
    // which repeat on every page.
    const int dataH = pageH - 6 * charH - GetFixedRowHeight();
    std::vector<int> heights;
    for (int r = m_fixedRows; r < dataEnd; ++r)
        heights.push_back(GetRowHeight(r));
    const std::vector<int> starts = GridPageStarts(heights, dataH);
    const int pages = int(starts.size());
    // The window starts four characters left of column 0, which gives the left margin; the other
    // four of the eight in paperW fall at the right.
    p.setWindow(-4 * charW, 0, paperW, pageH);
    p.setViewport(0, 0, device.width(), device.height());
    const QString title = QApplication::applicationDisplayName();
    QString caption;
    for (QWidget* w = this; w && caption.isEmpty(); w = w->parentWidget())
        caption = w->windowTitle();
    const QString printed = PrintDateText();

    bool ok = true;
    for (int page = 0; page < pages && ok; ++page) {
        if (page > 0)
            ok = printer.newPage();
        if (!ok)
            break;
        const int bandW = paperW - 8 * charW;
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::black);
        const QRect header(0, 0, bandW, 2 * charH);
        p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, title);
        p.drawText(header, Qt::AlignHCenter | Qt::AlignVCenter, caption);
        p.drawLine(header.bottomLeft(), header.bottomRight());
        p.setFont(font);
        // Grid lines of rows from..to, whose first starts at top: a line below every row and right
        // of every column, and around the outside the top and left edges the cells do not draw.
        const auto drawGridLines = [&](int from, int to, int top) {
            p.setPen(QPen(Qt::black, 0));
            int bottom = top;
            for (int r = from; r <= to; ++r)
                bottom += GetRowHeight(r);
            // An empty range, such as no fixed rows (from 0, to -1), draws no lines.
            if (bottom == top)
                return;
            // A gridLines of 1 or 3 draws horizontal lines; a value of 2 or 3 draws vertical ones.
            if (m_settings.gridLines == 3 || m_settings.gridLines == 1) {
                p.drawLine(0, top, GetVirtualWidth() - 1, top);
                for (int r = from, yy = top; r <= to; yy += GetRowHeight(r), ++r)
                    p.drawLine(0, yy + GetRowHeight(r) - 1, GetVirtualWidth() - 1, yy + GetRowHeight(r) - 1);
            }
            if (m_settings.gridLines == 3 || m_settings.gridLines == 2) {
                p.drawLine(0, top, 0, bottom - 1);
                for (int c = 0, xx = 0; c < GetColumnCount(); xx += GetColumnWidth(c), ++c)
                    p.drawLine(xx + GetColumnWidth(c) - 1, top, xx + GetColumnWidth(c) - 1, bottom - 1);
            }
        };
        int y = 3 * charH;
        // Column headings on every page.
        const int headingsTop = y;
        for (int r = 0; r < m_fixedRows; ++r) {
            int x = 0;
            for (int c = 0; c < GetColumnCount(); ++c) {
                const QRect rect(x, y, GetColumnWidth(c), GetRowHeight(r));
                if (rect.width() > 0 && rect.height() > 0)
                    DrawFixedCell(p, r, c, rect, true);
                x += GetColumnWidth(c);
            }
            y += GetRowHeight(r);
        }
        drawGridLines(0, m_fixedRows - 1, headingsTop);
        const int first = m_fixedRows + starts[size_t(page)];
        // With starts {0,2}, five data rows and one fixed row, page 0 prints rows 1 to 2 and page
        // 1 prints rows 3 to 5.
        const int last = m_fixedRows + (page + 1 < pages ? starts[size_t(page) + 1] : int(heights.size())) - 1;
        const int top = y;
        for (int r = first; r <= last; ++r) {
            int x = 0;
            for (int c = 0; c < GetColumnCount(); ++c) {
                const QRect rect(x, y, GetColumnWidth(c), GetRowHeight(r));
                if (rect.width() > 0 && rect.height() > 0)
                    DrawCell(p, r, c, rect, true);
                x += GetColumnWidth(c);
            }
            y += GetRowHeight(r);
        }
        drawGridLines(first, last, top);
        p.setPen(QPen(Qt::black, 0));
        // The footer: a rule, then the page number at the left and the print time at the right,
        // in the bold print font, half a line below the rule.
        const QRect footer(0, pageH - 2 * charH, bandW, 2 * charH);
        p.drawLine(footer.topLeft(), footer.topRight());
        p.setFont(bold);
        const QRect footerText = footer.translated(0, charH / 2);
        p.drawText(footerText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                   QString::asprintf("Page %d of %d", page + 1, pages));
        p.drawText(footerText, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, printed);
        p.setFont(font);
    }
    if (!ok) {
        // A printout cut short is no printout: the job is aborted, and a file already begun is
        // not left behind as if it were whole.
        const bool aborted = printer.abort();
        p.end();
        if (!aborted && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
    } else {
        p.end();
    }
    // Restored before the warning box is shown, so the grid is no longer marked busy while the
    // message waits.
    m_busy = savedBusy;
    if (!ok)
        ShowMessageBox(this, QStringLiteral("The printout stopped early: the printer did not take a new page."),
                       QMessageBox::Warning, QMessageBox::Ok);
    return ok;
}
