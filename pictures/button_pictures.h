#pragma once
// Picture buttons: buttons that show a drawn picture instead of their text. The text stays the
// button's tool tip and accessible name, and its mnemonic stays the button's key, so the command
// reads and works as it did. Pictures are drawn as vectors at whatever size and pixel ratio they
// are shown, so they stay crisp on any screen.

#include <QIcon>
#include <QPainter>
#include <QRect>
#include <QString>

class QAbstractButton;
class QPushButton;
class QWidget;

// The pictures. The library buttons keep their bitmap numbers (Save, Load, Delete, MoveUp,
// MoveDn and Add...), as do the menu images of plug-in and web-link items; the notepad format
// bar's glyphs follow.
enum ImageButtonBitmap {
    kBitmapPluginItem = 411,
    kBitmapWebLinkItem = 412,
    kBitmapSave = 413,
    kBitmapLoad = 414,
    kBitmapDelete = 415,
    kBitmapMoveUp = 416,
    kBitmapMoveDown = 417,
    kBitmapAdd = 418,
    kPictureBold = 1000,
    kPictureItalic,
    kPictureUnderline,
    kPictureTextColor,
    kPictureBackColor,
    kPictureAlignLeft,
    kPictureAlignCenter,
    kPictureAlignRight,
    kPictureBullets,
};

// Draws the picture scaled into box (a square picture, centred); disabled draws it faded.
void DrawButtonPicture(QPainter& painter, const QRectF& box, ImageButtonBitmap picture, bool disabled = false);
// The picture as an icon, drawn afresh for every size and mode it is asked for.
QIcon ButtonPictureIcon(ImageButtonBitmap picture);

// Turns a button into a picture button: the picture as its icon, no text shown, the text
// (without its '&') as tool tip and accessible name, and the text's mnemonic as its shortcut.
void SetButtonPicture(QAbstractButton* button, const QString& text, ImageButtonBitmap picture);
// A dialog's picture push button, found by its dialog id (the id is its object name). Whether
// Enter presses it while it has the focus stays the dialog's choice, as for its other buttons.
QPushButton* MakeImageButton(QWidget* parent, const QString& text, int id, ImageButtonBitmap picture);

// The small play-sound button: its face, a raised frame (flat when pressed; the host presses it
// while it has the focus), a right-pointing triangle of vertical lines in its middle.
void DrawPlayButton(QPainter& painter, const QRect& rect, bool pressed);
// The play button of a sound row: 24 pixels wide, drawn by DrawPlayButton, its tool tip naming it
// ("Play" when empty), its id its object name.
QPushButton* MakePlayButton(QWidget* parent, const QString& toolTip, int id);
