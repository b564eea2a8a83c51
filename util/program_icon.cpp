/*
 * Builds the icon of the program's own windows from the brand's named picture files, with a drawn
 * lettered badge when neither picture loads. When only one loads it is used alone; when both load,
 * the large one's icon takes the small one's sizes as extra pixmaps.
 */
#include "util/program_icon.h"

#include "util/brand.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

QIcon BrandIconFile(const QString& name)
{
    // An unnamed picture gives a null icon without touching the file system, and ProgramWindowIcon
    // treats a null icon as absent.
    if (name.isEmpty())
        return {};
    const QPixmap picture(BrandFilePath(name));
    // A file that is missing or fails to load gives a null pixmap, and so a null icon.
    return picture.isNull() ? QIcon() : QIcon(picture);
}

} // namespace

QIcon LetteredBadgeIcon(const QColor& face, const QString& letters)
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        // The half-pixel inset keeps the antialiased edge inside the square; the corner radius is
        // a fifth of the side, 3.2 pixels at 16.
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        QFont font = painter.font();
        font.setBold(true);
        // Integer arithmetic: 16 pixels give a 7-pixel font, 48 give 21.
        font.setPixelSize(size * 9 / 20);
        painter.setFont(font);
        painter.setPen(QColor(Qt::white));
        painter.drawText(picture.rect(), Qt::AlignCenter, letters);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

QIcon ProgramWindowIcon()
{
    const QIcon large = BrandIconFile(g_Brand.Icon);
    const QIcon small = BrandIconFile(g_Brand.SmallIcon);
    if (large.isNull() && small.isNull()) {
        // Its colours are its own: the brand's splash colours belong to the splash and the
        // About box.
        return LetteredBadgeIcon(QColor(Qt::darkBlue), QStringLiteral("TQ"));
    }
    if (large.isNull())
        return small;
    QIcon icon = large;
    for (const QSize& size : small.availableSizes())
        icon.addPixmap(small.pixmap(size));
    return icon;
}
