#pragma once
// What every picture button of the program shows: its picture and no text, its text as its tool
// tip, and the play buttons drawn as the small play button.

#include <QAbstractButton>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

#include "pictures/button_pictures.h"

namespace tq::test {

// The picture button's icon, no text, its tool tip and (when given) its mnemonic key.
inline void ExpectPictureButton(const QAbstractButton* button, const char* toolTip, const char* key = nullptr)
{
    ASSERT_NE(button, nullptr) << toolTip;
    EXPECT_FALSE(button->icon().isNull()) << toolTip;
    EXPECT_TRUE(button->text().isEmpty()) << toolTip;
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(toolTip));
    if (key) {
        EXPECT_EQ(button->shortcut(), QKeySequence(QString::fromLatin1(key))) << toolTip;
    }
}

// A picture button by dialog id, with its tool tip and mnemonic key.
struct PictureButtonCase {
    int id;
    const char* toolTip;
    const char* key;
};
// The library row's Save, Load and Delete (formulas, retracement profiles, colour-rule sets).
inline constexpr PictureButtonCase kLibraryPictureButtons[] = {
    {1258, "Save", "Alt+S"}, {1259, "Load", "Alt+L"}, {1026, "Delete", "Alt+D"}};

// Each case's button, found by its id under host, is a picture button.
template <class Cases>
void ExpectPictureButtons(const QWidget* host, const Cases& cases)
{
    for (const PictureButtonCase& c : cases) {
        SCOPED_TRACE(c.id);
        ExpectPictureButton(host->findChild<QAbstractButton*>(QString::number(c.id)), c.toolTip, c.key);
    }
}

// The button shows exactly what DrawPlayButton draws over its whole face, and reads "Play".
inline void ExpectDrawnPlayButton(QAbstractButton* button, const std::string& where)
{
    ASSERT_NE(button, nullptr) << where;
    EXPECT_EQ(button->toolTip(), QStringLiteral("Play")) << where;
    EXPECT_TRUE(button->text().isEmpty()) << where;
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(shown.size(), QImage::Format_RGB32);
    expected.fill(Qt::magenta);
    {
        QPainter painter(&expected);
        DrawPlayButton(painter, QRect(QPoint(0, 0), button->size()), button->hasFocus());
    }
    EXPECT_EQ(shown, expected) << where;
}

} // namespace tq::test
