#pragma once
// Small drawing routines shared by study markers, caption bars, dialogs and printouts, the link
// colours with their caption images, sound playback, and the colour-button set-up.

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <array>
#include <functional>
#include <cstdint>
#include <ctime>


// Colour reference (red in the low byte) <-> QColor at the drawing boundary.
QColor ColorFromRef(uint32_t colorRef);
uint32_t RefFromColor(const QColor& color);

// The colours of the eight link colour groups (0 White .. 7 Black).
QColor LinkGroupColor(int group);

// One-pixel outline drawn with a raster operation (QPainter::RasterOp_NotDestination inverts).
void PatBltFrame(QPainter& painter, const QRect& rect,
                 QPainter::CompositionMode rop = QPainter::RasterOp_NotDestination);
// Focus rectangle; with selected, also a black frame one pixel inside it.
void DrawItemFocus(QPainter& painter, const QRect& rect, bool selected);
// Unchecked or checked box (16 x 16) at a point.
void DrawCheckImage(QPainter& painter, const QPoint& at, bool checked);
// Eight-pixel horizontal arrow from a point: direction 0 to the left, 2 to the right; other
// directions draw nothing.
void DrawArrowMarker(QPainter& painter, const QPoint& from, int direction, const QColor& color);
void DrawBitmapAt(QPainter& painter, const QPixmap& bitmap, const QPoint& at);
// Page header at the top of the printable area: title, " - ", the brand's print copyright
// (or the application name), the owner alone for an empty title; the print date at the right;
// a rule under it. Returns the header's height.
int DrawPrintHeader(QPainter& painter, const QRect& printable, const QString& title);
// The date and time every printout shows (page headers, the sheet's footer): the C library's
// "%c" form of the local time, in the user's locale.
QString PrintDateText(std::time_t when);
QString PrintDateText();

// The caption images: 16 x 15 link-colour images (n: first link group's colour n, n + 8: the
// second group's) and the third caption button's image (the plug-in help picture). Built once.
void LoadCaptionImages();
void DrawLinkColorImage(QPainter& painter, int n, const QPoint& at);
void DrawLinkColorImage2(QPainter& painter, int n, const QPoint& at);
// The picture of a link group wherever one is shown (caption buttons, the chart's strips, the
// link-colour pickers): the first image set for a symbol group, the second for an interval group.
void DrawLinkGroupImage(QPainter& painter, int group, bool intervalGroup, const QPoint& at);
void DrawThirdCaptionImage(QPainter& painter, const QPoint& at);
// One caption link button, as every caption that carries them draws it (a frame's title bar, a
// chart's caption strip while its title bar is hidden, a plug-in window's caption): the group's
// link-colour image at `at` (the first image set for the symbol group, the second for the
// interval group), 16 x 15, with a raised edge around it. Returns the button's rectangle.
QRect DrawCaptionLinkButton(QPainter& painter, const QPoint& at, int group, bool intervalGroup);
// The plug-in help button, as every caption that carries one draws it: the third caption image
// at `at`, 16 x 15, with the link buttons' raised edge. Returns the button's rectangle.
QRect DrawCaptionHelpButton(QPainter& painter, const QPoint& at);
// The island lock button of a frame's caption: the frame's own 20 x 15 picture for a lock that is
// on (a closed padlock) or off (an open one), without an edge. Returns the button's rectangle.
QRect DrawCaptionIslandButton(QPainter& painter, const QPoint& at, bool locked);
// Up to three caption buttons from the caption's right edge leftwards (16 x 15, raised edge, 21
// pixels between starts): the second group's button when secondGroup >= 0, the first group's,
// then the help button when asked. Rectangles of buttons not drawn are empty.
struct LinkButtonRects {
    QRect second, first, third;
};
LinkButtonRects DrawLinkButtons(QPainter& painter, const QRect& caption, int firstGroup,
                                int secondGroup, bool third);
// Where DrawLinkButtons puts them, without drawing.
LinkButtonRects PlaceLinkButtons(const QRect& caption, bool second, bool third);
// The pen widths, in pixels, that a user can give a line: the width lists offer these.
inline constexpr int kLinePenWidthMin = 1;
inline constexpr int kLinePenWidthMax = 8;
// A line width read from a file or the settings, kept to those a user can give: a damaged value
// must neither draw a line a screen wide nor widen a drawing tool's reach to every click.
int PenWidthInRange(int width);
// True when any corner of inner lies inside outer (both non-empty).
bool RectCornerInRect(const QRect& outer, const QRect& inner);

// Plays a wave file without waiting; nothing for an empty path; no sound device is no error.
// Paths are resolved as ResolveWavePath does. The one wave player (util/wave_player.h) plays it:
// a broken file plays nothing, and no sound keeps a window or the program from ending.
void PlayWaveFile(const QString& path);
// Where played sounds go: the sound device by default; tests record them here (the resolved
// path of each file played). An empty function restores the device.
void SetWavePlayer(std::function<void(const QString& resolvedPath)> player);
// A stored wave path as a file of this machine: backslashes become slashes (files written on
// another system keep "Sounds\Default.wav"), and a relative path is looked for in the home
// folder first, then beside the program and then in its "Sounds" folder, where the shipped
// sounds are ("Chime.wav" names the shipped chime). Empty for an empty path; a missing file
// keeps its resolved name.
QString ResolveWavePath(const QString& path);
// The alert sounds shipped with the program ("Sounds" beside it), full paths in name order;
// the sound choosers offer them after the user's recent files.
QStringList ShippedSoundFiles();

// The application style's standard picture, loaded once per style: the style reads its picture
// files on every request, which a list of a thousand folders would otherwise pay a thousand times.
QIcon StandardIcon(QStyle::StandardPixmap picture);
