#include "util/brand.h"
#include "util/color_field_wnd.h"
#include "util/color_math.h"
#include "util/flip_splitter_wnd.h"
#include "util/mask_edit.h"
#include "util/multi_column_combo.h"
#include "util/picture_background.h"
#include "util/wait_cursor.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(MaskEdit, TimeRuleRefusesSilentlyOtherRefusalsBeep)
{
    CMaskEdit edit;
    edit.SetDateMode(false);
    edit.SetMask("00:00", "__:__");
    QSignalSpy refused(&edit, &CMaskEdit::characterRefused);
    QTest::keyClicks(&edit, "25");
    EXPECT_EQ(edit.text(), "2_:__");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_FALSE(refused[0][1].toBool());   // silent
    QTest::keyClicks(&edit, "3");
    EXPECT_EQ(edit.text(), "23:__");        // the colon is typed automatically
    QTest::keyClicks(&edit, "59");
    EXPECT_EQ(edit.text(), "23:59");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "23:59");        // swallowed while the mask is on

    CMaskEdit digits;
    digits.SetMask("999", "___");
    QSignalSpy beeps(&digits, &CMaskEdit::characterRefused);
    QTest::keyClicks(&digits, "x");
    ASSERT_EQ(beeps.size(), 1);
    EXPECT_TRUE(beeps[0][1].toBool());
    EXPECT_EQ(digits.text(), "___");

    const struct { char mask; char c; bool ok; } cases[] = {
        {'#', 'k', true}, {'#', 'x', false}, {'?', ' ', true}, {'?', '1', false},
        {'A', '7', true}, {'A', ' ', false}, {'L', 'q', true}, {'a', ' ', true},
        {'&', '%', true}, {'Z', 'a', false},
    };
    for (const auto& c : cases) {
        CMaskEdit one;
        one.SetMask(QString(QChar(c.mask)), "_");
        EXPECT_EQ(one.Accepts(0, QChar(c.c)), c.ok) << c.mask << " " << c.c;
    }
    // Typed end to end: an always-accepted character is taken before the end of the mask is
    // looked at, so it is typed even past the mask; anything else there is refused.
    const struct { const char* keys; const char* literals; const char* text; int beeps; } typed[] = {
        {"1234-", "-", "12:34-", 0},
        {"12345", "-", "12:34", 1},
        {"12-", "-", "12:-_", 0},
    };
    for (const auto& t : typed) {
        CMaskEdit one;
        one.SetDateMode(false);
        one.SetMask("00:00", "__:__");
        one.SetLiterals(t.literals);
        QSignalSpy refusals(&one, &CMaskEdit::characterRefused);
        QTest::keyClicks(&one, t.keys);
        EXPECT_EQ(one.text(), t.text) << t.keys;
        EXPECT_EQ(refusals.size(), t.beeps) << t.keys;
    }
    CMaskEdit date;
    date.SetMask("00/00", "__/__");
    EXPECT_FALSE(date.Accepts(0, '4'));
    EXPECT_TRUE(date.Accepts(3, '1'));
    EXPECT_FALSE(date.Accepts(3, '2'));
}

TEST(MultiColumnCombo, ReportsTheOtherColumn)
{
    CMultiColumnCombo combo;
    combo.setEditable(true);
    combo.Init(2, 0, 1);
    combo.AddRow({"MSFT", "Microsoft"});
    EXPECT_EQ(combo.AddRow({"IBM", "International Business Machines"}), 1);
    combo.lineEdit()->setText("ibm");
    EXPECT_EQ(combo.ReportedText(), "International Business Machines");
    combo.lineEdit()->setText("XYZ");
    EXPECT_EQ(combo.ReportedText(), "");
    combo.SetReportedText("microsoft");
    EXPECT_EQ(combo.lineEdit()->text(), "MSFT");
}

TEST(FlipSplitter, KeepsBothPanes)
{
    CFlipSplitterWnd splitter;
    auto* a = new QLabel("a", &splitter);
    auto* b = new QLabel("b", &splitter);
    splitter.resize(400, 300);
    splitter.Arrange(true);
    EXPECT_TRUE(splitter.IsStacked());
    EXPECT_EQ(splitter.widget(0), a);
    EXPECT_EQ(splitter.widget(1), b);
    splitter.Arrange(false);
    EXPECT_FALSE(splitter.IsStacked());
}

TEST(PictureBackground, PictureByFeedKind)
{
    g_Brand.HighColorAppBG = "/pics/default.png";
    g_Brand.VEderozHighColorAppBG = "/pics/dravix.png";
    g_Brand.DAZHighColorAppBG.clear();
    EXPECT_EQ(CPictureBackground::PictureFileFor(1, true), "/pics/dravix.png");
    EXPECT_EQ(CPictureBackground::PictureFileFor(64, true), "/pics/default.png");
    EXPECT_EQ(CPictureBackground::PictureFileFor(1, false), "/pics/default.png");

    QTemporaryDir dir;
    QImage tile(10, 10, QImage::Format_RGB32);
    tile.fill(Qt::red);
    ASSERT_TRUE(tile.save(dir.filePath("tile.png")));
    g_Brand.HighColorAppBG = dir.filePath("tile.png");
    g_Brand.BgCentered = true;
    CPictureBackground background(0, false);
    ASSERT_TRUE(background.HasPicture());
    QImage out(30, 30, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    background.Paint(p, out.rect());
    p.end();
    EXPECT_EQ(out.pixelColor(15, 15), QColor(Qt::red));     // one copy, centred
    EXPECT_NE(out.pixelColor(2, 2), QColor(Qt::red));
    g_Brand = CBrand();
    EXPECT_TRUE(LoadPictureFile("").isNull());
}

TEST(ColorField, PressPicksHueAndSaturation)
{
    CColorFieldWnd field;
    field.resize(222, 226);   // field 200 x 200
    uint32_t seen = 0xFFFFFFFF;
    field.SetChangeCallback([&](uint32_t c) { seen = c; });
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_DOUBLE_EQ(field.Saturation(), 0.5);
    EXPECT_DOUBLE_EQ(field.Hue(), 0.25);
    EXPECT_EQ(seen, field.CurrentColor());
    QTest::mouseClick(&field, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 100));
    EXPECT_DOUBLE_EQ(field.Saturation(), 0.5);   // Ctrl keeps x
    EXPECT_DOUBLE_EQ(field.Hue(), 0.5);
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(field.BarRect().center().x(), 150));
    EXPECT_DOUBLE_EQ(field.Lightness(), 0.75);
}

} // namespace

// The wait cursor shows for the life of its guard and is given back on every way out of the
// command that holds it (an early return, an exception), nested guards each giving back theirs.
TEST(WaitCursorGuard, GivesTheCursorBackOnEveryWayOut)
{
    const auto shown = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    ASSERT_EQ(shown(), -1);
    const auto command = [&](int way) {
        CWaitCursor wait;
        EXPECT_EQ(shown(), int(Qt::WaitCursor));
        if (way == 1)
            return 1;   // a failure that returns early
        if (way == 2)
            throw std::runtime_error("failed");
        {
            CWaitCursor inner;
            EXPECT_EQ(shown(), int(Qt::WaitCursor));
        }
        EXPECT_EQ(shown(), int(Qt::WaitCursor)) << "the inner guard took the outer's cursor";
        return 0;
    };
    for (int way : {0, 1, 2}) {
        try {
            command(way);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(shown(), -1) << "way " << way;
    }
}
