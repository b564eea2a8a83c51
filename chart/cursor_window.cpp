/*
 * Draws the cursor box as a two-column table, with a price row followed by one row per study
 * cursor value, and resizes the window to fit those rows after each paint. The box's font,
 * colours, rectangle and visibility are kept in the chart document's settings. ApplyDocument reads
 * them, and two things write the rectangle back: a paint that changes the size, and any move the
 * code did not make itself. The m_applying flag marks the code's own moves and resizes so that
 * moveEvent leaves the document alone during them. A left-button drag moves the box, and a right
 * click runs the properties dialog through the replaceable dialog table.
 */
#include "chart/cursor_window.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "util/cell_text.h"
#include "util/draw_helpers.h"
#include "util/profile_widgets.h"
#include "util/text_format.h"
#include "chart/chart_doc.h"
#include "chart/chart_side_dialogs.h"
#include "chart/chart_side_dlgs.h"
#include "studies/chart_study.h"

ChartSideDialogs& GetChartSideDialogs()
{
    // The chart's own dialogs by default; tests put fakes in their place.
    static ChartSideDialogs dialogs = [] {
        ChartSideDialogs d;
        d.runLines = RunLinesDialog;
        d.runCursorWindowProps = RunCursorWindowPropsDialog;
        d.makeOverlaySymbolsPage = MakeOverlaySymbolsPage;
        return d;
    }();
    return dialogs;
}

// Starts hidden so that ApplyDocument decides visibility. The opaque-paint attribute holds because
// paintEvent fills the whole rectangle before drawing.
CCursorWindow::CCursorWindow(CChartDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName(QString::number(kControlId));
    setWindowTitle(QStringLiteral("Cursor"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::SizeAllCursor);
    hide();
}

void CCursorWindow::SetPriceText(const QString& text)
{
    m_priceText = text;
    // repaint paints at once instead of queuing a paint, so the self-sizing in paintEvent follows
    // the new text without waiting for the event loop.
    repaint();
}

void CCursorWindow::ApplyDocument()
{
    if (!m_doc)
        return;
    const ChartSettings& s = m_doc->Settings();
    m_applying = true;
    const WinRect r = s.CursorWndRect;
    move(r.left, r.top);
    // An empty stored rectangle only places the window and keeps its current size.
    if (!r.isEmpty())
        resize(r.width(), r.height());
    m_applying = false;
    setVisible(s.CursorWindow != 0);
}

void CCursorWindow::paintEvent(QPaintEvent*)
{
    if (!m_doc)
        return;
    ChartSettings& s = m_doc->Settings();
    QFont font;
    CreateFontWithFallback(font, s.CursorWndFont);
    const QFontMetrics fm(font);
    const int average = std::max(1, fm.averageCharWidth());
    const int inset = average / 2;

    // The rows first, so that every row is drawn in the final columns.
    struct Row {
        QString label, value;
        uint32_t back;
    };
    std::vector<Row> rows{{QStringLiteral("Price"), m_priceText, s.CursorWindowBG}};
    for (const auto& study : m_doc->Studies())
        for (const StudyCursorValue& v : study->CursorValues())
            rows.push_back({QString::fromStdString(v.label), QString::fromStdString(v.text), v.color});
    // Each column is at least 24 pixels, and otherwise one average character wider than its widest
    // text; e.g. with a 6-pixel average and a 30-pixel widest label, the label column is 36.
    int labelWidth = 24, valueWidth = 24, height = 0;
    std::vector<int> rowHeights;
    for (const Row& row : rows) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(row.label) + average);
        valueWidth = std::max(valueWidth, fm.horizontalAdvance(row.value) + average);
        const int h = std::max(fm.boundingRect(row.label).height(), fm.boundingRect(row.value).height());
        // A row is never shorter than the font's line height, even when both texts are empty.
        rowHeights.push_back(std::max(h, fm.height()));
        height += rowHeights.back();
    }

    QPainter p(this);
    p.setFont(font);
    p.fillRect(rect(), ColorFromRef(s.CursorWindowBG));
    p.setPen(ColorFromRef(s.CursorWindowFG));
    m_rows.clear();
    int y = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int h = rowHeights[i];
        const QRect labelCell(0, y, labelWidth, h);
        const QRect valueCell(labelWidth, y, valueWidth, h);
        const QColor back = ColorFromRef(row.back);
        for (const auto& [cell, text] : {std::pair{labelCell, row.label}, std::pair{valueCell, row.value}}) {
            p.fillRect(cell, back);
            p.save();
            p.setClipRect(cell);
            DrawOneLineCellText(p, cell.adjusted(inset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            p.restore();
        }
        m_rows.append({row.label, row.value});
        y += h;
    }
    p.end();
    // Resizing only when a measure changed stops the repaint caused by the resize from resizing
    // again, since that paint measures the same rows.
    if (labelWidth != m_labelWidth || valueWidth != m_valueWidth || height != m_height) {
        m_labelWidth = labelWidth;
        m_valueWidth = valueWidth;
        m_height = height;
        m_applying = true;   // a size change is no move by the user
        resize(labelWidth + valueWidth, height);
        m_applying = false;
        // The chart file keeps the window's rectangle as it is when written.
        m_doc->Settings().CursorWndRect = WinRect::fromQRect(geometry());
    }
}

bool CCursorWindow::EditProperties()
{
    if (!m_doc)
        return false;
    auto& run = GetChartSideDialogs().runCursorWindowProps;
    if (!run)
        return false;
    ChartSettings& s = m_doc->Settings();
    // The dialog works on copies of the font and colours, so a cancelled dialog leaves the
    // settings as they were.
    LogFont font = s.CursorWndFont;
    uint32_t text = s.CursorWindowFG, back = s.CursorWindowBG;
    std::vector<CChartStudy*> studies;
    for (const auto& study : m_doc->Studies())
        studies.push_back(study.get());
    if (!run(this, &font, &text, &back, studies))
        return false;
    for (CChartStudy* study : studies)
        study->BuildCursorValues(study->GetCursorOffset(), m_doc);
    s.CursorWindowFG = text;
    s.CursorWindowBG = back;
    s.CursorWndFont = font;
    QFont made;
    CreateFontWithFallback(made, s.CursorWndFont);
    m_doc->SetModifiedFlag();
    update();
    return true;
}

void CCursorWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The grab point is in the window's own coordinates, so during a drag the window's
        // top-left is placed at the pointer minus this offset.
        m_grab = event->position().toPoint();
    }
    event->accept();
}

void CCursorWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // As a child window dragged by its caption: the window follows the pointer, and the pointer is
    // held inside the view, so the window may reach past the view's edges but the point it was
    // grabbed by stays inside, where it can be grabbed again.
    QPoint pointer = mapToParent(event->position().toPoint());
    if (parentWidget()) {
        const QRect area = parentWidget()->rect();
        // std::max keeps the upper bound at or above the lower one, as std::clamp requires, even
        // for a parent of zero width or height.
        pointer.setX(std::clamp(pointer.x(), area.left(), std::max(area.left(), area.right())));
        pointer.setY(std::clamp(pointer.y(), area.top(), std::max(area.top(), area.bottom())));
    }
    move(pointer - m_grab);
    event->accept();
}

void CCursorWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    else if (event->button() == Qt::RightButton)
        EditProperties();
    event->accept();
}

void CCursorWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Skips the moves made by ApplyDocument and by the self-sizing in paintEvent.
    if (!m_doc || m_applying)
        return;
    // The chart file keeps the place; a move by the user is a change of the chart.
    m_doc->Settings().CursorWndRect = WinRect::fromQRect(geometry());
    m_doc->SetModifiedFlag();
}
