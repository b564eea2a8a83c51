#include "util/owner_draw_combo.h"

#include "util/app_preferences.h"
#include "util/draw_helpers.h"

#include <QApplication>
#include <QPaintEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// The owner-draw pattern every picker follows: the window colour under an item that is not
// selected (a selected one keeps what lies under it; there is no highlight fill), the item's own
// drawing, then, for a focused item, the focus rectangle with the black frame of a selected one.
template <class DrawTheItem>
void DrawOwnerDrawItem(QPainter& painter, const QRect& rect, bool selected, bool focused, DrawTheItem drawTheItem)
{
    if (!selected)
        painter.fillRect(rect, QApplication::palette().color(QPalette::Base));
    drawTheItem();
    if (focused)
        DrawItemFocus(painter, rect, selected);
}

// A line across an item, vertically centred, in the window-text colour.
void DrawLineAcross(QPainter& painter, const QRect& rect, const QPen& pen)
{
    painter.save();
    painter.setPen(pen);
    const int y = rect.center().y();
    painter.drawLine(rect.left() + 4, y, rect.right() - 4, y);
    painter.restore();
}

class OwnerDrawDelegate final : public QStyledItemDelegate {
public:
    explicit OwnerDrawDelegate(COwnerDrawCombo* combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_combo->drawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected,
                          option.state & QStyle::State_HasFocus);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width() > 0 ? option.rect.width() : 60, m_combo->itemHeight());
    }

private:
    COwnerDrawCombo* m_combo;
};

void SelectByData(QComboBox* combo, int64_t data)
{
    const int found = data == -1 ? -1 : combo->findData(QVariant::fromValue<qlonglong>(data));
    combo->setCurrentIndex(found >= 0 ? found : (combo->count() ? 0 : -1));
}

void FillNumbers(QComboBox* combo, int from, int to, int selected)
{
    combo->setUpdatesEnabled(false);
    combo->clear();
    for (int v = from; v <= to; ++v)
        combo->addItem(QString::number(v), QVariant::fromValue<qlonglong>(v));
    SelectByData(combo, selected);
    combo->setUpdatesEnabled(true);
    combo->update();
}

} // namespace

Qt::PenStyle PenStyleOf(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

void DrawColorComboItem(QPainter& painter, const QRect& rect, int64_t itemData, bool selected, bool focused)
{
    DrawOwnerDrawItem(painter, rect, selected, focused, [&] {
        const QPalette pal = QApplication::palette();
        painter.fillRect(rect, pal.color(QPalette::Base));
        if (itemData == -1) {
            painter.save();
            painter.setPen(pal.color(QPalette::Text));
            painter.drawText(rect.adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("More..."));
            painter.restore();
            PatBltFrame(painter, rect);
        } else {
            painter.fillRect(rect.adjusted(4, 4, -4, -4), ColorFromRef(uint32_t(itemData)));
            PatBltFrame(painter, rect.adjusted(3, 3, -3, -3));
        }
        if (selected)
            PatBltFrame(painter, rect.adjusted(1, 1, -1, -1));
    });
}

void DrawLineWidthComboItem(QPainter& painter, const QRect& rect, int width, bool selected, bool focused)
{
    DrawOwnerDrawItem(painter, rect, selected, focused, [&] {
        DrawLineAcross(painter, rect, QPen(QApplication::palette().color(QPalette::Text), qMax(1, width),
                                           Qt::SolidLine, Qt::FlatCap));
    });
}

void DrawLineStyleComboItem(QPainter& painter, const QRect& rect, int style, bool selected, bool focused)
{
    DrawOwnerDrawItem(painter, rect, selected, focused, [&] {
        DrawLineAcross(painter, rect, QPen(QApplication::palette().color(QPalette::Text), 2, PenStyleOf(style),
                                           Qt::SquareCap));
    });
}

void DrawLinkColorComboItem(QPainter& painter, const QRect& rect, int group, bool intervalGroup, bool selected,
                            bool focused)
{
    DrawOwnerDrawItem(painter, rect, selected, focused, [&] {
        painter.fillRect(rect, QColor(192, 192, 192));
        DrawLinkGroupImage(painter, group, intervalGroup,
                           QPoint(rect.left() + 2, rect.top() + (rect.height() - 15) / 2));
        painter.save();
        painter.setPen(Qt::black);
        painter.drawText(rect.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromLatin1(ColorGroupName(group)));
        painter.restore();
        if (selected)
            PatBltFrame(painter, rect);
    });
}

COwnerDrawCombo::COwnerDrawCombo(Kind kind, QWidget* parent) : QComboBox(parent), m_kind(kind)
{
    setItemDelegate(new OwnerDrawDelegate(this));
}

int COwnerDrawCombo::itemHeight() const
{
    switch (m_kind) {
    case Kind::Color: return MeasureColorComboItem();
    case Kind::LinkColor: return MeasureLinkColorComboItem();
    default: return MeasureLineComboItem();
    }
}

void COwnerDrawCombo::drawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool focused) const
{
    if (index < 0 || index >= count()) {   // an empty combo: the focus alone
        if (focused)
            DrawItemFocus(painter, rect, false);
        return;
    }
    const qlonglong data = itemData(index).toLongLong();
    switch (m_kind) {
    case Kind::Color: DrawColorComboItem(painter, rect, data, selected, focused); break;
    case Kind::LineWidth: DrawLineWidthComboItem(painter, rect, int(data), selected, focused); break;
    case Kind::LineStyle: DrawLineStyleComboItem(painter, rect, int(data), selected, focused); break;
    case Kind::LinkColor:
        DrawLinkColorComboItem(painter, rect, int(data), m_intervalGroupImages, selected, focused);
        break;
    }
}

QSize COwnerDrawCombo::WithRoomForTheLine(QSize hint) const
{
    if (m_kind != Kind::LineWidth && m_kind != Kind::LineStyle)
        return hint;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(), hint);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (field.width() < kLineComboFieldWidth)
        hint.rwidth() += kLineComboFieldWidth - field.width();
    return hint;
}

QSize COwnerDrawCombo::sizeHint() const { return WithRoomForTheLine(QComboBox::sizeHint()); }
QSize COwnerDrawCombo::minimumSizeHint() const { return WithRoomForTheLine(QComboBox::minimumSizeHint()); }

void COwnerDrawCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    drawItem(painter, field, currentIndex(), false, hasFocus());
}

int64_t SelectedItemData(const QComboBox* combo, int64_t fallback)
{
    if (!combo || combo->currentIndex() < 0)
        return fallback;
    return combo->currentData().toLongLong();
}

void FillLineWidthCombo(QComboBox* combo, int selectedWidth)
{
    FillNumbers(combo, kLinePenWidthMin, kLinePenWidthMax, selectedWidth);
}
void FillLineStyleCombo(QComboBox* combo, int selectedStyle) { FillNumbers(combo, 0, 4, selectedStyle); }

void FillLinkColorCombo(QComboBox* combo, int selectedGroup)
{
    combo->setUpdatesEnabled(false);
    combo->clear();
    for (int g = 0; g < kColorGroupCount; ++g)
        combo->addItem(QString::fromLatin1(ColorGroupName(g)), QVariant::fromValue<qlonglong>(g));
    SelectByData(combo, selectedGroup);
    combo->setUpdatesEnabled(true);
    combo->update();
}

void FillColorCombo(QComboBox* combo, const std::vector<uint32_t>& colors, int64_t selected, bool withMore)
{
    combo->setUpdatesEnabled(false);
    combo->clear();
    for (uint32_t c : colors)
        combo->addItem(ColorFromRef(c).name(), QVariant::fromValue<qlonglong>(c));
    if (withMore)
        combo->addItem(QStringLiteral("More..."), QVariant::fromValue<qlonglong>(-1));
    SelectByData(combo, selected);
    combo->setUpdatesEnabled(true);
    combo->update();
}
