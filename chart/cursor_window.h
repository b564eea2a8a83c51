#pragma once
// CCursorWindow: the small box inside a chart view that lists the price under the cursor and
// every study output at the cursor's bar, one row each. It sizes itself to its rows at every
// paint, is dragged by any point, and opens its properties on a right click. Its colours, font,
// place and whether it shows are the chart document's.

#include <QPointer>
#include <QWidget>

class CChartDoc;

class CCursorWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1001;
    CCursorWindow(CChartDoc* doc, QWidget* parent);

    void SetPriceText(const QString& text);
    const QString& PriceText() const { return m_priceText; }
    // The properties dialog; true when confirmed.
    bool EditProperties();
    // Moves and sizes the window to the document's rectangle and shows it per the document.
    void ApplyDocument();
    int LabelColumnWidth() const { return m_labelWidth; }
    int ValueColumnWidth() const { return m_valueWidth; }
    int TotalHeight() const { return m_height; }
    // The rows of the last paint (label, value), for tests.
    const QList<QPair<QString, QString>>& LastRows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QPointer<CChartDoc> m_doc;
    QString m_priceText;
    int m_labelWidth = 24;
    int m_valueWidth = 24;
    int m_height = 60;
    bool m_dragging = false;
    bool m_applying = false;
    QPoint m_grab;
    QList<QPair<QString, QString>> m_rows;
};
