#include "util/color_button.h"
#include "util/color_math.h"
#include "util/command_ids.h"
#include "util/draw_helpers.h"
#include "util/owner_draw_combo.h"
#include "util/profile.h"
#include "util/recent_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/line_picker_shown.h"

namespace {

TEST(ColorMath, KnownColours)
{
    const struct { uint32_t rgb; Hls hls; } cases[] = {
        {MakeColorRef(255, 255, 255), {21844, 32766, 0}},
        {MakeColorRef(0, 0, 0), {21844, 0, 0}},
        {MakeColorRef(255, 0, 0), {0, 16383, 32766}},
        {MakeColorRef(0, 255, 0), {10922, 16383, 32766}},
        {MakeColorRef(0, 0, 255), {21844, 16383, 32766}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RgbToHls(c.rgb), c.hls) << std::hex << c.rgb;
        EXPECT_EQ(HlsToRgb(c.hls), c.rgb) << std::hex << c.rgb;
    }
}

TEST(ColorMath, RoundTripStaysClose)
{
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                const uint32_t back = HlsToRgb(RgbToHls(MakeColorRef(r, g, b)));
                EXPECT_LE(std::abs(RedOf(back) - r), 1);
                EXPECT_LE(std::abs(GreenOf(back) - g), 1);
                EXPECT_LE(std::abs(BlueOf(back) - b), 1);
            }
    // Hues just below red (blue above green) stay at the top of the scale.
    const Hls pinkish = RgbToHls(MakeColorRef(255, 0, 10));
    EXPECT_GT(pinkish.hue, 32000);
    EXPECT_EQ(HlsToRgbF(0.0, 0.5, 1.0), MakeColorRef(255, 0, 0));
    EXPECT_EQ(HlsToRgbF(0.3, 0.25, 0.0), MakeColorRef(63, 63, 63));
}

TEST(Pickers, FillCombos)
{
    COwnerDrawCombo width(COwnerDrawCombo::Kind::LineWidth);
    FillLineWidthCombo(&width, 5);
    EXPECT_EQ(width.count(), 8);
    EXPECT_EQ(width.currentIndex(), 4);
    EXPECT_EQ(SelectedItemData(&width), 5);
    FillLineWidthCombo(&width, -1);
    EXPECT_EQ(width.currentIndex(), 0);
    FillLineWidthCombo(&width, 42);   // unknown: the first
    EXPECT_EQ(width.currentIndex(), 0);

    QComboBox style;
    FillLineStyleCombo(&style, 3);
    EXPECT_EQ(style.count(), 5);
    EXPECT_EQ(SelectedItemData(&style), 3);

    COwnerDrawCombo link(COwnerDrawCombo::Kind::LinkColor);
    FillLinkColorCombo(&link, 6);
    EXPECT_EQ(link.count(), 8);
    EXPECT_EQ(link.currentText(), "BrightRed");

    COwnerDrawCombo colors(COwnerDrawCombo::Kind::Color);
    FillColorCombo(&colors, {0x0000FF, 0x00FF00}, 0x00FF00, true);
    EXPECT_EQ(colors.count(), 3);
    EXPECT_EQ(colors.currentIndex(), 1);
    EXPECT_EQ(colors.itemData(2).toLongLong(), -1);
    QImage image(60, 19, QImage::Format_RGB32);
    QPainter p(&image);
    colors.drawItem(p, image.rect(), 0, false, false);
    p.end();
    EXPECT_EQ(image.pixelColor(30, 9), QColor(255, 0, 0));   // red in the low byte
}

// A selected item is not filled with the highlight: each picker draws its item as it always does
// (on the window colour the list left under it), then, when the item has the focus, the focus
// rectangle and a black frame one pixel inside it.
TEST(Pickers, SelectedItemsKeepTheirOwnLookUnderTheFocusMarks)
{
    const QPalette pal = QApplication::palette();
    const QColor window = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
    const QColor highlight = pal.color(QPalette::Highlight);
    const struct {
        COwnerDrawCombo::Kind kind;
        int index;
        int column;      // a column that crosses the item's own drawing
        QColor colour;   // the colour it shows there
    } cases[] = {
        {COwnerDrawCombo::Kind::Color, 0, 30, QColor(255, 0, 0)},
        {COwnerDrawCombo::Kind::LineWidth, 2, 30, text},
        {COwnerDrawCombo::Kind::LineStyle, 0, 30, text},
        {COwnerDrawCombo::Kind::LinkColor, 3, 40, QColor(192, 192, 192)},
    };
    for (const auto& c : cases) {
        COwnerDrawCombo combo(c.kind);
        switch (c.kind) {
        case COwnerDrawCombo::Kind::Color: FillColorCombo(&combo, {0x0000FF, 0x00FF00}, 0x0000FF, true); break;
        case COwnerDrawCombo::Kind::LineWidth: FillLineWidthCombo(&combo, 1); break;
        case COwnerDrawCombo::Kind::LineStyle: FillLineStyleCombo(&combo, 0); break;
        case COwnerDrawCombo::Kind::LinkColor: FillLinkColorCombo(&combo, 0); break;
        }
        const QRect rect(0, 0, 60, 19);
        for (const bool focused : {false, true}) {
            QImage image(rect.size(), QImage::Format_RGB32);
            image.fill(window);
            QPainter p(&image);
            combo.drawItem(p, rect, c.index, true, focused);
            p.end();
            int highlighted = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    highlighted += image.pixelColor(x, y) == highlight;
            const int kind = int(c.kind);
            EXPECT_EQ(highlighted, 0) << kind << " focused " << focused;
            bool drawn = false;
            for (int y = 0; y < image.height(); ++y)
                drawn = drawn || image.pixelColor(c.column, y) == c.colour;
            EXPECT_TRUE(drawn) << kind << " focused " << focused;
            if (focused) {
                // The black frame one pixel inside the focus rectangle, all round.
                for (const QPoint& frame : {QPoint(1, 9), QPoint(58, 9), QPoint(30, 1), QPoint(30, 17)})
                    EXPECT_EQ(image.pixelColor(frame), QColor(Qt::black)) << kind << " at " << frame.x() << "," << frame.y();
            }
        }
    }
    // The same in a real drop-down list: the chosen width's row shows its line, not the highlight.
    COwnerDrawCombo widths(COwnerDrawCombo::Kind::LineWidth);
    FillLineWidthCombo(&widths, 4);
    widths.show();
    widths.showPopup();
    QAbstractItemView* view = widths.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QImage row = view->viewport()->grab().toImage().copy(view->visualRect(widths.model()->index(3, 0)));
    int highlighted = 0, line = 0;
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x) {
            highlighted += row.pixelColor(x, y) == highlight;
            line += row.pixelColor(x, y) == text;
        }
    EXPECT_EQ(highlighted, 0);
    EXPECT_GE(line, 4 * 20);   // four pixels thick, across the row
    widths.hidePopup();
}

// A closed line picker shows its line long enough to be read even at the smallest size a layout
// gives it; measured by its item texts ("1" to "8") it would show a dash of a few pixels.
TEST(Pickers, ALinePickerShowsItsLineAtItsSmallestSize)
{
    const struct {
        COwnerDrawCombo::Kind kind;
        int value;
    } cases[] = {{COwnerDrawCombo::Kind::LineWidth, 1}, {COwnerDrawCombo::Kind::LineWidth, 8},
                 {COwnerDrawCombo::Kind::LineStyle, 0}};
    for (const auto& c : cases) {
        COwnerDrawCombo combo(c.kind);
        if (c.kind == COwnerDrawCombo::Kind::LineWidth)
            FillLineWidthCombo(&combo, c.value);
        else
            FillLineStyleCombo(&combo, c.value);
        combo.resize(combo.minimumSizeHint());
        EXPECT_GE(tq::test::ShownLineLength(&combo), 30) << int(c.kind) << " " << c.value;
    }
}

TEST(DrawHelpers, ArrowMarkerDirections)
{
    for (int direction = 0; direction < 4; ++direction) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DrawArrowMarker(p, QPoint(20, 10), direction, Qt::black);
        p.end();
        int dark = 0;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 20; ++y)
                dark += image.pixelColor(x, y) != QColor(Qt::white);
        if (direction == 0 || direction == 2) {
            EXPECT_GT(dark, 8) << direction;
            const int tipX = direction == 0 ? 12 : 28;
            EXPECT_NE(image.pixelColor(tipX, 10), QColor(Qt::white)) << direction;
        } else {
            EXPECT_EQ(dark, 0) << direction;
        }
    }
    EXPECT_TRUE(RectCornerInRect(QRect(0, 0, 10, 10), QRect(8, 8, 10, 10)));
    EXPECT_FALSE(RectCornerInRect(QRect(0, 0, 10, 10), QRect(20, 20, 5, 5)));
    EXPECT_FALSE(RectCornerInRect(QRect(), QRect(0, 0, 5, 5)));
}

TEST(DrawHelpers, LinkButtonsFromTheRight)
{
    QImage image(200, 20, QImage::Format_ARGB32);
    QPainter p(&image);
    const LinkButtonRects r = DrawLinkButtons(p, QRect(0, 0, 200, 20), 3, 5, true);
    p.end();
    EXPECT_EQ(r.second.size(), QSize(16, 15));
    EXPECT_EQ(r.second.left() - r.first.left(), 21);
    EXPECT_EQ(r.first.left() - r.third.left(), 21);
    QImage other(200, 20, QImage::Format_ARGB32);
    QPainter q(&other);
    const LinkButtonRects s = DrawLinkButtons(q, QRect(0, 0, 200, 20), 3, -1, false);
    EXPECT_TRUE(s.second.isNull());
    EXPECT_EQ(s.first, r.second);
}

TEST(ColorButton, PaletteAndCustomColours)
{
    WriteProfileInt("UserPalette", "Count", 2);
    WriteProfileInt("UserPalette", "PalEntry0", 0);          // black: already in the palette
    WriteProfileInt("UserPalette", "PalEntry1", 0x123456);
    CColorButton button;
    InitColorButton(&button, -1);
    EXPECT_EQ(button.Color(), 0u);
    EXPECT_EQ(button.findChildren<QPushButton*>().size(), 17);   // 16 palette + 1 custom
}

TEST(RecentList, AddMovesAndDropsEntries)
{
    CRecentList list("RecentTest", 4);
    for (const char* item : {"d", "c", "b", "a"})
        list.Add(item);
    EXPECT_EQ(list.Entries(), (QStringList{"a", "b", "c", "d"}));
    list.Add("C");   // equals entry 2 ignoring case
    EXPECT_EQ(list.Entries(), (QStringList{"C", "a", "b", "d"}));
    list.Add("   ");
    list.Add("e");
    EXPECT_EQ(list.Entries(), (QStringList{"e", "C", "a", "b"}));
    CRecentList again("RecentTest", 4);   // written at once
    EXPECT_EQ(again.Entries(), list.Entries());

    QMenu menu;
    AddCommand(&menu, "Other", 100);
    list.AppendToMenu(&menu);
    list.AppendToMenu(&menu);
    int separators = 0, items = 0;
    for (QAction* a : menu.actions()) {
        separators += a->isSeparator();
        items += CommandIdOf(a) >= CRecentList::kFirstCommand;
    }
    EXPECT_EQ(separators, 1);
    EXPECT_EQ(items, 4);
    EXPECT_EQ(FindCommand(&menu, 8700)->text(), "&1 e");
    EXPECT_EQ(list.GetEntryForCommand(8701), "C");
}

// A chooser filled from a recent list lists every sound and chooses none, whatever it showed
// before: with nothing chosen its sound is empty (no sound).
TEST(RecentList, AFilledChooserListsTheSoundsAndChoosesNone)
{
    CRecentList list("RecentChooserTest", 4);
    list.Add("/s/b.wav");
    list.Add("/s/a.wav");
    list.SetOfferedItems({"/shipped/Chime.wav"});
    for (const bool editable : {true, false}) {
        QComboBox chooser;
        chooser.setEditable(editable);
        chooser.addItem("earlier", "/s/earlier.wav");
        chooser.setCurrentIndex(0);
        list.FillComboBox(&chooser);
        ASSERT_EQ(chooser.count(), 3) << editable;
        EXPECT_EQ(chooser.itemData(0).toString(), "/s/a.wav") << editable;
        EXPECT_EQ(chooser.itemText(2), "Chime") << editable;
        EXPECT_EQ(chooser.currentIndex(), -1) << editable;
        EXPECT_EQ(chooser.currentText(), "") << editable;
        EXPECT_EQ(ChosenSoundPath(&chooser), "") << editable;
    }
}

} // namespace
