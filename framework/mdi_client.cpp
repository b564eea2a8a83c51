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

void CMdiClient::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    m_background->Paint(painter, viewport()->rect());
}
