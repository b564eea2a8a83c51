#pragma once
// How much of its line a closed line-width or line-style picker shows: the pixels of the text
// colour along the middle row of its field, as it is drawn at its present size.

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "util/owner_draw_combo.h"

namespace tq::test {

inline int ShownLineLength(COwnerDrawCombo* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect = combo->rect();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QImage shot = combo->grab().toImage();
    const QColor text = QApplication::palette().color(QPalette::Text);
    const qreal ratio = shot.devicePixelRatio();
    int length = 0;
    for (int x = field.left(); x <= field.right(); ++x)
        if (shot.pixelColor(QPoint(x, field.center().y()) * ratio) == text)
            ++length;
    return length;
}

} // namespace tq::test
