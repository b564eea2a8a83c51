#include "framework/mdi_client.h"

#include "marketdata/data_feed.h"

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>

CMdiClient::CMdiClient(QWidget* parent) : QMdiArea(parent)
{
    ReloadBackground();
}

void TileSubWindowsOnce(QMdiArea* area)
{
    if (!area)
        return;
    area->tileSubWindows();
    // The area forgets that it tiled when one of its windows tells it of a move (it watches
    // them); a move to where the window already stands tells it without moving anything.
    for (QMdiSubWindow* w : area->subWindowList())
        if (!w->isHidden() && !w->isMinimized()) {
            QMoveEvent stay(w->pos(), w->pos());
            QCoreApplication::sendEvent(w, &stay);
            break;
        }
}

void CMdiClient::ReloadBackground()
{
    m_background = std::make_unique<CPictureBackground>(g_pDataFeed ? g_pDataFeed->GetFeedKind() : 0,
                                                        g_pDataFeed != nullptr);
    viewport()->update();
}

void CMdiClient::SetReservedColumn(int width)
{
    if (width != viewportMargins().right())
        setViewportMargins(0, 0, width, 0);
}

void CMdiClient::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    m_background->Paint(painter, viewport()->rect());
}
