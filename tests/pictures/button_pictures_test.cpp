// The button pictures: each one drawn, told apart from the others, drawn afresh for a screen of
// twice the pixels, and faded when its button is disabled.
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>
#include <set>

#include "pictures/button_pictures.h"

namespace {

const ImageButtonBitmap kPictures[] = {
    kBitmapSave,        kBitmapLoad,         kBitmapDelete,      kBitmapMoveUp,   kBitmapMoveDown,
    kBitmapAdd,         kPictureBold,        kPictureItalic,     kPictureUnderline, kPictureTextColor,
    kPictureBackColor,  kPictureAlignLeft,   kPictureAlignCenter, kPictureAlignRight, kPictureBullets,
};

int Coverage(const QImage& image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 0;
    return covered;
}

QImage Shown(ImageButtonBitmap picture, qreal scale, QIcon::Mode mode = QIcon::Normal)
{
    return ButtonPictureIcon(picture).pixmap(QSize(16, 16), scale, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(ButtonPictures, EachIsDrawnApartAndSharpOnADenserScreen)
{
    std::set<QByteArray> seen;
    for (ImageButtonBitmap picture : kPictures) {
        SCOPED_TRACE(int(picture));
        const QImage normal = Shown(picture, 1.0);
        ASSERT_EQ(normal.size(), QSize(16, 16));
        EXPECT_GT(Coverage(normal), 16);                         // something is drawn
        EXPECT_LT(Coverage(normal), 16 * 16);                    // and it is not a filled square
        EXPECT_TRUE(seen.insert(QByteArray(reinterpret_cast<const char*>(normal.constBits()), normal.sizeInBytes())).second);
        const QImage dense = Shown(picture, 2.0);
        EXPECT_EQ(dense.size(), QSize(32, 32));                  // drawn for the denser screen,
        EXPECT_NE(dense, normal.scaled(32, 32));                 // with its own detail
        EXPECT_NE(Shown(picture, 1.0, QIcon::Disabled), normal); // faded when disabled
    }
}

TEST(ButtonPictures, AnImageButtonShowsItsPictureAndReadsByItsText)
{
    QWidget parent;
    QPushButton* save = MakeImageButton(&parent, QStringLiteral("&Save"), 1258, kBitmapSave);
    EXPECT_EQ(save->objectName(), QStringLiteral("1258"));
    EXPECT_TRUE(save->text().isEmpty());
    EXPECT_FALSE(save->icon().isNull());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save"));
    EXPECT_EQ(save->accessibleName(), QStringLiteral("Save"));
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
}
