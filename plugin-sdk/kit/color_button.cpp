#include "color_button.h"

#include "chart_kit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QPushButton>
#include <cstdlib>

namespace tqkit {

std::uint32_t FromQColor(const QColor& c)
{
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

QPushButton* ColorButton(QWidget* parent, std::uint32_t* value, int id)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::number(id));
    auto paint = [b, value] {
        b->setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(*value).name()));
    };
    paint();
    QObject::connect(b, &QPushButton::clicked, b, [b, value, paint] {
        const QColor c = QColorDialog::getColor(ToQColor(*value), b);
        if (c.isValid()) {
            *value = FromQColor(c);
            paint();
        }
    });
    return b;
}

QCheckBox* CheckRow(QFormLayout* form, QWidget* parent, const char* text, bool value, int id)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::number(id));
    box->setChecked(value);
    form->addRow(box);
    return box;
}

bool ChooseLogFont(QWidget* parent, TqLogFont& font)
{
    bool ok = false;
    QFont current(QString::fromUtf8(font.faceName));
    if (font.height)
        current.setPixelSize(std::abs(font.height));
    current.setBold(font.weight >= 600);
    current.setItalic(font.italic != 0);
    const QFont chosen = QFontDialog::getFont(&ok, current, parent);
    if (!ok)
        return false;
    font.height = -(chosen.pixelSize() > 0 ? chosen.pixelSize() : chosen.pointSize() * 96 / 72);
    font.weight = chosen.bold() ? 700 : 400;
    font.italic = chosen.italic();
    font.underline = chosen.underline();
    qstrncpy(font.faceName, chosen.family().toUtf8().constData(), sizeof font.faceName);
    return true;
}

} // namespace tqkit
