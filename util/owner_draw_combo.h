#pragma once
// The owner-drawn pickers: colour, line width, line style and link colour combo boxes. Each kind
// has one drawing function used for the list items and the closed combo alike; item data
// (Qt::UserRole) is the colour reference (-1: the "More..." entry), the width in pixels, the pen
// style 0..4 (solid, dash, dot, dash-dot, dash-dot-dot) or the link colour group.

#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cstdint>
#include <vector>

// Item heights.
inline constexpr int kColorComboItemHeight = 19;
inline constexpr int kLineComboItemHeight = 12;
inline constexpr int kLinkColorComboItemHeight = 14;
// The least width of a closed line picker's field: its line (4 pixels in from either side) must be
// long enough to tell the widths and the pen styles apart.
inline constexpr int kLineComboFieldWidth = 48;

void DrawColorComboItem(QPainter& painter, const QRect& rect, int64_t itemData, bool selected, bool focused);
void DrawLineWidthComboItem(QPainter& painter, const QRect& rect, int width, bool selected, bool focused);
void DrawLineStyleComboItem(QPainter& painter, const QRect& rect, int style, bool selected, bool focused);
// A link group's item shows the symbol groups' pictures, or with intervalGroup the interval groups'.
void DrawLinkColorComboItem(QPainter& painter, const QRect& rect, int group, bool intervalGroup, bool selected,
                            bool focused);
inline int MeasureColorComboItem() { return kColorComboItemHeight; }
inline int MeasureLineComboItem() { return kLineComboItemHeight; }
inline int MeasureLinkColorComboItem() { return kLinkColorComboItemHeight; }

// The pen style of a stored line style (0 solid .. 4 dash-dot-dot).
Qt::PenStyle PenStyleOf(int style);

class COwnerDrawCombo : public QComboBox {
    Q_OBJECT
public:
    enum class Kind { Color, LineWidth, LineStyle, LinkColor };
    explicit COwnerDrawCombo(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    // A link-colour picker of interval groups shows the interval groups' pictures; one of symbol
    // groups (the default) the symbol groups'.
    void SetIntervalGroupImages(bool intervalGroup) { m_intervalGroupImages = intervalGroup; update(); }

    // The draw function of this kind for one item.
    void drawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool focused) const;
    int itemHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A line picker's hint widened until its field holds a readable line; the base hint measures
    // the item texts ("1" to "8"), which the picker never shows.
    QSize WithRoomForTheLine(QSize hint) const;

    Kind m_kind;
    bool m_intervalGroupImages = false;
};

// Item data of the selected item; `fallback` when nothing is selected.
int64_t SelectedItemData(const QComboBox* combo, int64_t fallback = 0);

// Fill functions: clear, add the items, select the item whose data is `selected` (-1 or none
// found: the first item).
void FillLineWidthCombo(QComboBox* combo, int selectedWidth);
void FillLineStyleCombo(QComboBox* combo, int selectedStyle);
void FillLinkColorCombo(QComboBox* combo, int selectedGroup);
// The colours given, and the "More..." entry (data -1) when asked.
void FillColorCombo(QComboBox* combo, const std::vector<uint32_t>& colors, int64_t selected, bool withMore);
