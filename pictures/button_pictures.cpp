#include "pictures/button_pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIconEngine>
#include <QKeySequence>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>

namespace {

// Every picture is designed on a 16 x 16 grid and scaled to the box it is drawn in.
constexpr qreal kGrid = 16.0;

const QColor kOutline(40, 40, 40);

// A letter of the format bar, centred on the grid above baseline 13.
void DrawLetter(QPainter& p, QChar letter, bool bold, bool italic)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(14);
    font.setBold(bold);
    font.setItalic(italic);
    QPainterPath path;
    path.addText(0, 0, font, QString(letter));
    const QRectF bounds = path.boundingRect();
    path.translate(8 - bounds.center().x(), 12.5 - bounds.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
}

void DrawLines(QPainter& p, const qreal (&spans)[5][2])
{
    p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 5; ++i) {
        const qreal y = 3 + i * 2.5;
        p.drawLine(QPointF(spans[i][0], y), QPointF(spans[i][1], y));
    }
}

void DrawArrow(QPainter& p, bool up)
{
    QPolygonF arrow{{8, 2}, {14, 8.5}, {10.5, 8.5}, {10.5, 14}, {5.5, 14}, {5.5, 8.5}, {2, 8.5}};
    if (!up)
        for (QPointF& point : arrow)
            point.setY(kGrid - point.y());
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(40, 110, 200));
    p.drawPolygon(arrow);
}

void DrawOnGrid(QPainter& p, ImageButtonBitmap picture)
{
    switch (picture) {
    case kBitmapSave: {   // a disk: body, label, shutter
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(50, 80, 160));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.2, 1.2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5.5));
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        p.setPen(Qt::NoPen);
        p.setBrush(kOutline);
        p.drawRect(QRectF(6, 10.5, 1.6, 3));
        break;
    }
    case kBitmapLoad: {   // an open folder: its back, and its front tilted open
        p.setPen(QPen(QColor(130, 90, 10), 0.8));
        p.setBrush(QColor(215, 160, 40));
        p.drawPolygon(QPolygonF{{1, 3}, {6, 3}, {7.5, 4.5}, {13, 4.5}, {13, 13.5}, {1, 13.5}});
        p.setBrush(QColor(250, 210, 90));
        p.drawPolygon(QPolygonF{{3.5, 7.5}, {15.5, 7.5}, {13, 13.5}, {1, 13.5}});
        break;
    }
    case kBitmapDelete:   // a red cross
        p.setPen(QPen(QColor(210, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case kBitmapMoveUp:
        DrawArrow(p, true);
        break;
    case kBitmapMoveDown:
        DrawArrow(p, false);
        break;
    case kBitmapPluginItem: {   // a plug: its body and two prongs, and the cord
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(200, 200, 205));
        p.drawRect(QRectF(2, 3.5, 2, 2));
        p.drawRect(QRectF(2, 10.5, 2, 2));
        p.setBrush(QColor(60, 120, 190));
        p.drawRoundedRect(QRectF(4, 2, 6.5, 12), 1.5, 1.5);
        p.setPen(QPen(kOutline, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 8), QPointF(14.5, 8));
        break;
    }
    case kBitmapWebLinkItem: {   // a globe: its outline, a meridian and two parallels
        p.setPen(QPen(QColor(20, 70, 140), 0.9));
        p.setBrush(QColor(110, 170, 230));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(3, 4.8), QPointF(13, 4.8));
        p.drawLine(QPointF(3, 11.2), QPointF(13, 11.2));
        break;
    }
    case kBitmapAdd:   // a green plus
        p.setPen(QPen(QColor(20, 110, 20), 0.8));
        p.setBrush(QColor(60, 170, 60));
        p.drawPolygon(QPolygonF{{6, 2}, {10, 2}, {10, 6}, {14, 6}, {14, 10}, {10, 10}, {10, 14}, {6, 14},
                                {6, 10}, {2, 10}, {2, 6}, {6, 6}});
        break;
    case kPictureBold:
        DrawLetter(p, QLatin1Char('B'), true, false);
        break;
    case kPictureItalic:
        DrawLetter(p, QLatin1Char('I'), false, true);
        break;
    case kPictureUnderline:
        DrawLetter(p, QLatin1Char('U'), false, false);
        p.fillRect(QRectF(3, 14, 10, 1.2), Qt::black);
        break;
    case kPictureTextColor:   // a letter over a bar of colour
        DrawLetter(p, QLatin1Char('A'), true, false);
        p.setPen(QPen(kOutline, 0.6));
        p.setBrush(QColor(220, 0, 0));
        p.drawRect(QRectF(2, 13.5, 12, 2));
        break;
    case kPictureBackColor:   // a swatch of background colour
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(255, 240, 0));
        p.drawRect(QRectF(2, 2, 12, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 190, 230));
        p.drawRect(QRectF(2.4, 9.5, 11.2, 4.1));
        break;
    case kPictureAlignLeft: {
        static const qreal spans[5][2] = {{2, 14}, {2, 10}, {2, 14}, {2, 10}, {2, 14}};
        DrawLines(p, spans);
        break;
    }
    case kPictureAlignCenter: {
        static const qreal spans[5][2] = {{2, 14}, {4, 12}, {2, 14}, {4, 12}, {2, 14}};
        DrawLines(p, spans);
        break;
    }
    case kPictureAlignRight: {
        static const qreal spans[5][2] = {{2, 14}, {6, 14}, {2, 14}, {6, 14}, {2, 14}};
        DrawLines(p, spans);
        break;
    }
    case kPictureBullets:   // three bullets, each before a line
        for (int i = 0; i < 3; ++i) {
            const qreal y = 3.5 + i * 4.5;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(3, y), 1.4, 1.4);
            p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(6, y), QPointF(14.5, y));
        }
        break;
    }
}

class CPictureIconEngine final : public QIconEngine {
public:
    explicit CPictureIconEngine(ImageButtonBitmap picture) : m_picture(picture) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        DrawButtonPicture(*painter, rect, m_picture, mode == QIcon::Disabled);
    }
    // Asked for in device pixels (the icon asks size x pixel ratio for a dense screen): the picture
    // is drawn afresh at that size, never scaled up from a smaller one.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new CPictureIconEngine(m_picture); }
    QString key() const override { return QStringLiteral("TqButtonPicture"); }
    bool isNull() override { return false; }

private:
    ImageButtonBitmap m_picture;
};

class CPlayButton final : public QPushButton {
public:
    CPlayButton(const QString& toolTip, QWidget* parent) : QPushButton(parent)
    {
        setToolTip(toolTip.isEmpty() ? QStringLiteral("Play") : toolTip);
        setAccessibleName(this->toolTip());
        setFixedWidth(24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        DrawPlayButton(painter, rect(), isDown() || hasFocus());
    }
};

} // namespace

void DrawButtonPicture(QPainter& painter, const QRectF& box, ImageButtonBitmap picture, bool disabled)
{
    const qreal side = qMin(box.width(), box.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    if (disabled)
        painter.setOpacity(0.35);
    DrawOnGrid(painter, picture);
    painter.restore();
}

QIcon ButtonPictureIcon(ImageButtonBitmap picture) { return QIcon(new CPictureIconEngine(picture)); }

void SetButtonPicture(QAbstractButton* button, const QString& text, ImageButtonBitmap picture)
{
    const QString plain = QString(text).remove(QLatin1Char('&'));
    button->setText(QString());
    button->setIcon(ButtonPictureIcon(picture));
    button->setToolTip(plain);
    button->setAccessibleName(plain);
    button->setShortcut(QKeySequence::mnemonic(text));
}

QPushButton* MakeImageButton(QWidget* parent, const QString& text, int id, ImageButtonBitmap picture)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::number(id));
    SetButtonPicture(button, text, picture);
    return button;
}

void DrawPlayButton(QPainter& painter, const QRect& rect, bool pressed)
{
    const QPalette palette = QApplication::palette();
    const QColor face = palette.color(QPalette::Button);
    painter.save();
    painter.fillRect(rect, face);
    // Raised: white top and left, black outer and grey inner bottom and right. Pushed: the frame
    // in the face's own colour, the triangle one pixel down and right.
    const QColor light = pressed ? face : QColor(255, 255, 255);
    const QColor outer = pressed ? face : QColor(0, 0, 0);
    const QColor inner = pressed ? face : QColor(128, 128, 128);
    painter.setPen(light);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(outer);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.setPen(inner);
    painter.drawLine(rect.left() + 1, rect.bottom() - 1, rect.right() - 1, rect.bottom() - 1);
    painter.drawLine(rect.right() - 1, rect.top() + 1, rect.right() - 1, rect.bottom() - 1);
    // A right-pointing triangle of nine vertical lines, shrinking towards its tip.
    painter.setPen(palette.color(QPalette::ButtonText));
    const int shift = pressed ? 1 : 0;
    const int x0 = rect.center().x() - 3 + shift, y0 = rect.center().y() + shift;
    for (int i = 0; i < 9; ++i)
        painter.drawLine(x0 + i, y0 - (8 - i) / 2, x0 + i, y0 + (8 - i) / 2);
    painter.restore();
}

QPushButton* MakePlayButton(QWidget* parent, const QString& toolTip, int id)
{
    auto* button = new CPlayButton(toolTip, parent);
    button->setObjectName(QString::number(id));
    return button;
}
