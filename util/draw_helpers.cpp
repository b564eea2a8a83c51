#include "util/draw_helpers.h"

#include "util/brand.h"
#include "util/color_math.h"
#include "util/home_folder.h"
#include "util/wave_player.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

QColor ColorFromRef(uint32_t c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

uint32_t RefFromColor(const QColor& color) { return MakeColorRef(color.red(), color.green(), color.blue()); }

QColor LinkGroupColor(int group)
{
    static const QColor colors[8] = {QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255),
                                     QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 0),
                                     QColor(255, 0, 0),     QColor(0, 0, 0)};
    return group >= 0 && group < 8 ? colors[group] : QColor(128, 128, 128);
}

void PatBltFrame(QPainter& painter, const QRect& rect, QPainter::CompositionMode rop)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(rop);
    const QColor white(Qt::white);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), white);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), white);
    painter.fillRect(QRect(rect.left(), rect.top() + 1, 1, rect.height() - 2), white);
    painter.fillRect(QRect(rect.right(), rect.top() + 1, 1, rect.height() - 2), white);
    painter.restore();
}

void DrawItemFocus(QPainter& painter, const QRect& rect, bool selected)
{
    painter.save();
    QPen dotted(Qt::black, 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    if (selected) {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(rect.adjusted(1, 1, -2, -2));
    }
    painter.restore();
}

void DrawCheckImage(QPainter& painter, const QPoint& at, bool checked)
{
    QStyleOptionButton option;
    option.rect = QRect(at, QSize(16, 16));
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
}

void DrawArrowMarker(QPainter& painter, const QPoint& from, int direction, const QColor& color)
{
    if (direction != 0 && direction != 2)
        return;
    const int sign = direction == 0 ? -1 : 1;
    const QPoint tip(from.x() + sign * 8, from.y());
    painter.save();
    painter.setPen(QPen(color, 1));
    painter.drawLine(from, tip);
    painter.drawLine(tip, QPoint(tip.x() - sign * 3, tip.y() - 3));
    painter.drawLine(tip, QPoint(tip.x() - sign * 3, tip.y() + 3));
    painter.restore();
}

void DrawBitmapAt(QPainter& painter, const QPixmap& bitmap, const QPoint& at)
{
    painter.drawPixmap(at, bitmap);
}

int DrawPrintHeader(QPainter& painter, const QRect& printable, const QString& title)
{
    const QString owner = g_Brand.PrintCopyright.isEmpty() ? g_Brand.AppName : g_Brand.PrintCopyright;
    const QString left = title.isEmpty() ? owner : title + QStringLiteral(" - ") + owner;
    const QString right = PrintDateText();
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = metrics.height();
    painter.save();
    painter.setPen(Qt::black);
    painter.drawText(QRect(printable.left(), printable.top(), printable.width(), height),
                     Qt::AlignLeft | Qt::AlignVCenter, left);
    painter.drawText(QRect(printable.left(), printable.top(), printable.width(), height),
                     Qt::AlignRight | Qt::AlignVCenter, right);
    const int ruleY = printable.top() + height + 2;
    painter.drawLine(printable.left(), ruleY, printable.right(), ruleY);
    painter.restore();
    return height + 4;
}

QString PrintDateText(std::time_t when)
{
    char text[128] = {};
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(text, sizeof text, "%c", &local);
    return QString::fromLocal8Bit(text);
}

QString PrintDateText()
{
    return PrintDateText(std::time(nullptr));
}

namespace {

std::array<QPixmap, 16>& LinkImages()
{
    static std::array<QPixmap, 16> images;
    return images;
}

QPixmap& ThirdImage()
{
    static QPixmap image;
    return image;
}

QPixmap MakeLinkImage(int group, bool second)
{
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QRect swatch(2, 2, 12, 11);
    p.fillRect(swatch, LinkGroupColor(group));
    p.setPen(QColor(64, 64, 64));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    if (second) {   // the interval group's button carries a bar across its foot
        p.setPen(group == 7 ? Qt::white : Qt::black);
        p.drawLine(4, 10, 11, 10);
    }
    return pixmap;
}

// The third caption button's picture: a dark question mark on a white face framed as the
// link-colour swatches are, so that it reads as help on any caption colour.
QPixmap MakeHelpImage()
{
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QRect face(2, 2, 12, 11);
    p.fillRect(face, QColor(255, 255, 255));
    p.setPen(QColor(64, 64, 64));
    p.drawRect(face.adjusted(0, 0, -1, -1));
    // Two pixels thick: the hook, the stem and the dot.
    const QColor ink(0, 0, 128);
    const QRect strokes[] = {{6, 3, 4, 1}, {5, 4, 2, 1}, {9, 4, 2, 2}, {8, 6, 2, 1},
                             {7, 7, 2, 2}, {7, 10, 2, 1}};
    for (const QRect& r : strokes)
        p.fillRect(r, ink);
    return pixmap;
}

// The island lock pictures of a frame's caption, 20 x 15: a padlock, closed on a gold body while
// island quotes are locked on, its shackle lifted open on a grey body while they are not.
QPixmap MakeIslandImage(bool locked)
{
    QPixmap pixmap(20, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor outline(64, 64, 64);
    const QRect body(5, 7, 10, 7);
    p.fillRect(body, locked ? QColor(230, 190, 60) : QColor(192, 192, 192));
    p.setPen(outline);
    p.drawRect(body.adjusted(0, 0, -1, -1));
    p.fillRect(9, 9, 2, 3, outline);   // the keyhole
    const int lift = locked ? 0 : 2;
    p.drawLine(8, 3 - lift, 11, 3 - lift);
    p.drawLine(12, 4 - lift, 12, 6);            // the leg that stays in the body
    p.drawLine(7, 4 - lift, 7, locked ? 6 : 3);  // the leg that comes out of it when open
    return pixmap;
}

std::array<QPixmap, 2>& IslandImages()
{
    static std::array<QPixmap, 2> images;
    if (images[0].isNull()) {
        images[0] = MakeIslandImage(true);
        images[1] = MakeIslandImage(false);
    }
    return images;
}

} // namespace

void LoadCaptionImages()
{
    for (int i = 0; i < 8; ++i) {
        LinkImages()[size_t(i)] = MakeLinkImage(i, false);
        LinkImages()[size_t(i + 8)] = MakeLinkImage(i, true);
    }
    ThirdImage() = MakeHelpImage();
}

static const QPixmap& LinkImage(int index)
{
    if (LinkImages()[0].isNull())
        LoadCaptionImages();
    static const QPixmap none;
    return index >= 0 && index < 16 ? LinkImages()[size_t(index)] : none;
}

void DrawLinkColorImage(QPainter& painter, int n, const QPoint& at)
{
    if (n >= 0 && n < 8)
        painter.drawPixmap(at, LinkImage(n));
}

void DrawLinkColorImage2(QPainter& painter, int n, const QPoint& at)
{
    if (n >= 0 && n < 8)
        painter.drawPixmap(at, LinkImage(n + 8));
}

void DrawLinkGroupImage(QPainter& painter, int group, bool intervalGroup, const QPoint& at)
{
    if (intervalGroup)
        DrawLinkColorImage2(painter, group, at);
    else
        DrawLinkColorImage(painter, group, at);
}

void DrawThirdCaptionImage(QPainter& painter, const QPoint& at)
{
    if (ThirdImage().isNull())
        LoadCaptionImages();
    painter.drawPixmap(at, ThirdImage());
}

namespace {

// The raised edge one pixel around a caption button.
void DrawRaisedEdgeAround(QPainter& painter, const QRect& button)
{
    painter.save();
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(button.left() - 1, button.top() - 1, button.right() + 1, button.top() - 1);
    painter.drawLine(button.left() - 1, button.top() - 1, button.left() - 1, button.bottom() + 1);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(button.left() - 1, button.bottom() + 1, button.right() + 1, button.bottom() + 1);
    painter.drawLine(button.right() + 1, button.top() - 1, button.right() + 1, button.bottom() + 1);
    painter.restore();
}

} // namespace

QRect DrawCaptionLinkButton(QPainter& painter, const QPoint& at, int group, bool intervalGroup)
{
    const QRect button(at, QSize(16, 15));
    DrawLinkGroupImage(painter, group, intervalGroup, at);
    DrawRaisedEdgeAround(painter, button);
    return button;
}

QRect DrawCaptionHelpButton(QPainter& painter, const QPoint& at)
{
    const QRect button(at, QSize(16, 15));
    DrawThirdCaptionImage(painter, at);
    DrawRaisedEdgeAround(painter, button);
    return button;
}

QRect DrawCaptionIslandButton(QPainter& painter, const QPoint& at, bool locked)
{
    painter.drawPixmap(at, IslandImages()[locked ? 0 : 1]);
    return QRect(at, QSize(20, 15));
}

LinkButtonRects PlaceLinkButtons(const QRect& caption, bool second, bool third)
{
    LinkButtonRects rects;
    int x = caption.right() - 16 - 2;
    const int y = caption.top() + (caption.height() - 15) / 2;
    if (second) {
        rects.second = QRect(x, y, 16, 15);
        x -= 21;
    }
    rects.first = QRect(x, y, 16, 15);
    x -= 21;
    if (third)
        rects.third = QRect(x, y, 16, 15);
    return rects;
}

LinkButtonRects DrawLinkButtons(QPainter& painter, const QRect& caption, int firstGroup,
                                int secondGroup, bool third)
{
    const LinkButtonRects rects = PlaceLinkButtons(caption, secondGroup >= 0, third);
    if (!rects.second.isEmpty())
        DrawCaptionLinkButton(painter, rects.second.topLeft(), secondGroup, true);
    DrawCaptionLinkButton(painter, rects.first.topLeft(), firstGroup, false);
    if (!rects.third.isEmpty())
        DrawCaptionHelpButton(painter, rects.third.topLeft());
    return rects;
}

int PenWidthInRange(int width) { return std::clamp(width, kLinePenWidthMin, kLinePenWidthMax); }

bool RectCornerInRect(const QRect& outer, const QRect& inner)
{
    if (outer.isEmpty() || inner.isEmpty())
        return false;
    return outer.contains(inner.topLeft()) || outer.contains(inner.topRight())
        || outer.contains(inner.bottomLeft()) || outer.contains(inner.bottomRight());
}

namespace {
std::function<void(const QString&)>& WavePlayer()
{
    static std::function<void(const QString&)> player;
    return player;
}
} // namespace

void SetWavePlayer(std::function<void(const QString& resolvedPath)> player) { WavePlayer() = std::move(player); }

QString ResolveWavePath(const QString& stored)
{
    QString path = stored.trimmed();
    if (path.isEmpty())
        return {};
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(path).isAbsolute())
        return path;
    const QString inHome = ProgramHomePath(path);
    if (QFileInfo::exists(inHome))
        return inHome;
    const QString beside = QDir(ProgramExeFolder()).filePath(path);
    if (QFileInfo::exists(beside))
        return beside;
    // A shipped sound named by its file name alone ("Chime.wav", as a user types it).
    const QString shipped = QDir(ProgramExeFolder()).filePath(QStringLiteral("Sounds/") + path);
    return QFileInfo::exists(shipped) ? shipped : inHome;
}

QStringList ShippedSoundFiles()
{
    const QDir folder(ShippedSoundsFolder());
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        files << folder.filePath(name);
    return files;
}

void PlayWaveFile(const QString& stored)
{
    const QString path = ResolveWavePath(stored);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (WavePlayer()) {
        WavePlayer()(path);
        return;
    }
    PlayWholeWaveFile(path);
}

namespace {
QStyle* g_iconsLoadedFrom = nullptr;
QHash<int, QIcon> g_loadedIcons;
}

QIcon StandardIcon(QStyle::StandardPixmap picture)
{
    QStyle* style = QApplication::style();
    if (style != g_iconsLoadedFrom) {
        // Pictures go with the application that made them, not at the end of the process.
        if (!g_iconsLoadedFrom)
            qAddPostRoutine([] {
                g_loadedIcons.clear();
                g_iconsLoadedFrom = nullptr;
            });
        g_loadedIcons.clear();
        g_iconsLoadedFrom = style;
    }
    auto& loaded = g_loadedIcons;
    auto it = loaded.find(int(picture));
    if (it == loaded.end())
        it = loaded.insert(int(picture), style->standardIcon(picture));
    return *it;
}
