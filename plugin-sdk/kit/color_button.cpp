#include "color_button.h"

#include "chart_kit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QPushButton>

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

} // namespace tqkit
