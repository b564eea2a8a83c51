#include "framework/mdi_client.h"

#include "marketdata/data_feed.h"

#include <QPainter>
#include <QPaintEvent>

CMdiClient::CMdiClient(QWidget* parent) : QMdiArea(parent)
{
    ReloadBackground();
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
