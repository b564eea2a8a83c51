#include "util/picture_background.h"

#include "util/app_preferences.h"
#include "util/brand.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>

QPixmap LoadPictureFile(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    QPixmap pixmap;
    return pixmap.load(path) ? pixmap : QPixmap();
}

QString CPictureBackground::PictureFileFor(int feedKind, bool haveFeed)
{
    QString name;
    if (haveFeed && feedKind == 1)
        name = g_Brand.VEderozHighColorAppBG;
    else if (haveFeed && feedKind == 64)
        name = g_Brand.DAZHighColorAppBG;
    if (name.isEmpty())
        name = g_Brand.HighColorAppBG;
    return name;
}

CPictureBackground::CPictureBackground(int feedKind, bool haveFeed)
    : m_path(PictureFileFor(feedKind, haveFeed)), m_picture(LoadPictureFile(m_path))
{
}

void CPictureBackground::Render(const QRect& rect)
{
    m_cache = QPixmap(rect.size());
    m_cachedRect = rect;
    QPainter p(&m_cache);
    p.fillRect(QRect(QPoint(0, 0), rect.size()), QApplication::palette().color(QPalette::Dark));
    if (!m_picture.isNull()) {
        const QSize size = m_picture.size();
        const int w = rect.width(), h = rect.height();
        if (g_Brand.BgCentered) {
            p.drawPixmap((w - size.width()) / 2, (h - size.height()) / 2, m_picture);
        } else {
            int x0 = 0, y0 = 0;
            if (!g_Brand.BgTiled) {   // the whole grid of tiles centred
                x0 = (w % size.width()) / 2;
                y0 = (h % size.height()) / 2;
                if (x0 > 0)
                    x0 -= size.width();
                if (y0 > 0)
                    y0 -= size.height();
            }
            for (int y = y0; y < h; y += size.height())
                for (int x = x0; x < w; x += size.width())
                    p.drawPixmap(x, y, m_picture);
        }
    }
}

void CPictureBackground::Paint(QPainter& painter, const QRect& rect)
{
    if (rect.isEmpty())
        return;
    if (m_cache.isNull() || m_cachedRect != rect)
        Render(rect);
    painter.drawPixmap(rect.topLeft(), m_cache);
    if (g_AppPreferences.ShowPublishMarker) {
        const int mw = g_AppPreferences.PublishMarkerWidth, mh = g_AppPreferences.PublishMarkerHeight;
        painter.save();
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(QRect(rect.left(), rect.top() + mh, mw + 4, 4), Qt::white);
        painter.fillRect(QRect(rect.left() + mw, rect.top(), 4, mh), Qt::white);
        painter.restore();
    }
}
