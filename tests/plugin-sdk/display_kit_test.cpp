// The display kit's own pieces: exact decimal texts, the palette colour combo, the alert sound
// player and the price-axis step.
#include "alert_sound.h"
#include "chart_kit.h"
#include "color_button.h"
#include "plugin_module.h"
#include "plugin_text_io.h"
#include "private_profile_settings.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QFormLayout>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

// The host's stream over a byte string, as a workspace block gives it to a plug-in.
struct MemoryStream {
    TqStream stream{sizeof(TqStream), this, nullptr, &MemoryStream::Read, &MemoryStream::Write};
    std::string bytes;
    size_t at = 0;
    static int32_t Read(TqStream* self, void* buffer, int32_t count)
    {
        auto* m = static_cast<MemoryStream*>(self->context);
        const size_t n = std::min(size_t(count), m->bytes.size() - m->at);
        std::memcpy(buffer, m->bytes.data() + m->at, n);
        m->at += n;
        return int32_t(n);
    }
    static int32_t Write(TqStream* self, const void* buffer, int32_t count)
    {
        static_cast<MemoryStream*>(self->context)->bytes.append(static_cast<const char*>(buffer), size_t(count));
        return count;
    }
};

TEST(DisplayKit, EveryValueTheKitWritesReadsBackEqual)
{
    const std::string values[] = {
        "Arial\r", "Ari\ral", "\r", "\r\r", "two\nlines", "\n", "end\r\n", "esc\x1Bn", "\x1B",
        "tab\tbell\abs\b", "trailing  ", "  leading", std::string(2000, 'x') + "\r", "C:\\path\\r",
    };
    for (const std::string& value : values) {
        MemoryStream m;
        tqkit::WriteKeyLine(&m.stream, "Face", value);
        tqkit::WriteKeyLine(&m.stream, "Next", "1");
        EXPECT_EQ(std::count(m.bytes.begin(), m.bytes.end(), '\n'), 2) << value;   // one line each
        EXPECT_EQ(tqkit::ValueAfter(tqkit::ReadLine(&m.stream)), value);
        EXPECT_EQ(tqkit::ReadLine(&m.stream), "Next=1") << value;
    }
    // A face read from a line ending CR CR LF (written before values were marked) keeps its
    // carriage return through the next write and read.
    MemoryStream old;
    old.bytes = "Font=-11,400,0,0,0,0,Face\r\r\n";
    TqLogFont font{};
    tqkit::ParseFont(tqkit::ValueAfter(tqkit::ReadLine(&old.stream)), font);
    EXPECT_STREQ(font.faceName, "Face\r");
    MemoryStream again;
    tqkit::WriteFontLine(&again.stream, "Font", font);
    TqLogFont back{};
    tqkit::ParseFont(tqkit::ValueAfter(tqkit::ReadLine(&again.stream)), back);
    EXPECT_STREQ(back.faceName, "Face\r");
}

// Every number of a font line lives through a read and the next save, pitch-and-family too.
TEST(DisplayKit, FontLineReadsAndSavesBackUnchanged)
{
    const char* lines[] = {
        "Font=-11,400,0,0,0,34,Arial",
        "Font=-13,700,5,1,1,49,Courier New",
        "Font=12,400,0,0,0,0,MS Sans Serif",
        "Font=-8,400,0,1,0,255,Face, with comma",
    };
    for (const char* line : lines) {
        MemoryStream in;
        in.bytes = std::string(line) + "\n";
        TqLogFont font{};
        tqkit::ParseFont(tqkit::ValueAfter(tqkit::ReadLine(&in.stream)), font);
        MemoryStream out;
        tqkit::WriteFontLine(&out.stream, "Font", font);
        EXPECT_EQ(out.bytes, std::string(line) + "\n");
    }
}

TEST(DisplayKit, ExactDecimalTextReadsBackToTheSameValue)
{
    const struct {
        double value;
        int minDecimals;
        const char* text;
    } cases[] = {
        {12.34, 0, "12.34"}, {1.085, 0, "1.085"}, {0.0005, 0, "0.0005"}, {0, 0, "0"},
        {0.125, 2, "0.125"}, {1, 2, "1.00"}, {0.5, 4, "0.5000"}, {0.00005, 4, "0.00005"},
        {1e-9, 4, "0.000000001"}, {-2.5, 0, "-2.5"},
    };
    for (const auto& c : cases) {
        const std::string text = tqkit::ExactDecimalText(c.value, c.minDecimals);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    }
    EXPECT_EQ(std::strtod(tqkit::ExactDecimalText(4.9e-324).c_str(), nullptr), 4.9e-324);
}

// The cursor window's prices: sixteenths where they are exact, else every decimal the price has
// (a forex pair's pip, a penny stock's), never a computed level's noise digits.
TEST(DisplayKit, CursorWindowPricesKeepTheirDecimals)
{
    const struct {
        double price;
        const char* item;     // a price item's value
        const char* header;   // the tracked price of a chart that shows fractions
    } cases[] = {
        {3.5, "3 1/2", "3 1/2"}, {2, "2 ", "2 "}, {82.98, "82.980", "82.980"}, {1.3, "1.300", "1.300"},
        {1.0855, "1.0855", "1.0855"}, {1.08553, "1.08553", "1.08553"}, {0.0123, "0.0123", "0.0123"},
        {0.1 * 3, "0.300", "0.300"}, {108.7, "108.700", "108.700"}, {-0.25, "-1/4", "-1/4"},
    };
    for (const auto& c : cases) {
        tqkit::ReadoutList list;
        tqkit::AppendPriceItem(list, c.price, 0, "High");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].value, c.item) << c.price;
        EXPECT_EQ(tqkit::CursorWindow::HeaderText(c.price, true), c.header) << c.price;
    }
    EXPECT_EQ(tqkit::CursorWindow::HeaderText(1.0855, false), "1.0855");
    EXPECT_EQ(tqkit::CursorWindow::HeaderText(2, false), "2.");
}

// The cursor window's columns only widen: its header value keeps its place when the cursor moves
// from a column with a long label to none, and the box keeps its size.
TEST(DisplayKit, CursorWindowColumnsOnlyWiden)
{
    tqkit::CursorWindow box;
    box.visible = true;
    box.rect = QRect(10, 10, 0, 0);
    const QFont font(QStringLiteral("DejaVu Sans"));
    const auto draw = [&] {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        box.Draw(p, font, "71.25");
        p.end();
        // The header line alone.
        return image.copy(QRect(10, 10, 390, QFontMetrics(font).height()));
    };
    tqkit::AppendItem(box.items, 0, "71.50", "A long label");
    const QImage withLabel = draw();
    const QRect first = box.rect;
    box.items.clear();
    const QImage without = draw();
    EXPECT_EQ(box.rect, first);
    EXPECT_TRUE(without == withLabel) << "the header value moved";
    box.rect = QRect();   // a new box starts its columns again
    (void)draw();
    EXPECT_LT(box.rect.width(), first.width());
}

TEST(DisplayKit, PriceAxisStepKeepsItsTableAndGoesOnInDecimals)
{
    const struct {
        int labels;
        double range, step;
    } cases[] = {
        {5, 100, 20}, {5, 7, 2}, {5, 0.1, 1.0 / 32}, {5, 0.05, 1.0 / 64},     // the table's steps
        {5, 0.02, 0.005}, {5, 0.003, 0.001}, {5, 0.0009, 0.0002},               // a forex pair, a penny stock
        {10, 0.00003, 0.000005}, {5, 1e-13, 1e-12},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(tqkit::PriceAxisStep(c.labels, c.range), c.step) << c.range;
}

// Every line of a price axis lies on the instrument's price grid and its label is that line's
// price in the instrument's decimals: no running sum of an inexact step, no cents on a pip.
TEST(DisplayKit, PriceAxisLabelsAreTheirLinesPricesInTheInstrumentsDecimals)
{
    const struct {
        const char* name;
        int priceType, labels;
        double low, high;
        std::vector<std::string> texts;   // bottom to top
    } cases[] = {
        {"forex, four decimals", 14, 5, 1.0831, 1.0859, {"1.0820", "1.0830", "1.0840", "1.0850", "1.0860"}},
        {"forex, many labels", 14, 12, 1.0831, 1.0859,
         {"1.0825", "1.0830", "1.0835", "1.0840", "1.0845", "1.0850", "1.0855", "1.0860"}},
        {"cents", 12, 5, 20.01, 20.04, {"20.00", "20.01", "20.02", "20.03", "20.04"}},
        {"penny", 14, 5, 0.005, 0.013, {"0.0020", "0.0040", "0.0060", "0.0080", "0.0100", "0.0120", "0.0140"}},
        {"stock", 12, 5, 95, 110, {"90.00", "95.00", "100.00", "105.00", "110.00"}},
        {"32nds bond", 5, 5, 98.5, 99.5, {"98.25000", "98.50000", "98.75000", "99.00000", "99.25000", "99.50000"}},
        {"32nds bond, narrow", 5, 5, 98.5, 98.6,
         {"98.46875", "98.50000", "98.53125", "98.56250", "98.59375", "98.62500"}},
        {"whole numbers", 0, 5, 3, 4, {"2", "3", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double unit = tqkit::PriceUnit(c.priceType);
        const tqkit::PriceAxisLines lines =
            tqkit::PriceAxisLinesOver(c.labels, c.low, c.high, unit, tqkit::HasDecimalSteps(c.priceType));
        std::vector<std::string> texts;
        for (int k = 0; k < lines.count; ++k) {
            texts.push_back(tqkit::FeedUnitsText(nullptr, lines.Units(k), unit, std::uint8_t(c.priceType)));
            // The line's price is the label's, read back exactly.
            EXPECT_EQ(lines.Price(k), std::strtod(texts.back().c_str(), nullptr)) << texts.back();
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_LE(lines.First(), c.low);
        EXPECT_GE(lines.Last(), c.high);
    }
}

// A price as the feed writes it: the nearest unit (a computed 1.0831 lies a hair below it), and
// a sign the feed's unsigned prices cannot carry, never a wrapped 42949672.92.
TEST(DisplayKit, FeedPriceTextRoundsToTheUnitAndKeepsTheSign)
{
    const struct {
        double price;
        int priceType;
        const char* text;
    } cases[] = {
        {1.0831, 14, "1.0831"}, {1.0801 + 0.003, 14, "1.0831"}, {0.1 * 3, 12, "0.30"},
        {-0.04, 12, "-0.04"}, {-1.99, 14, "-1.9900"}, {0.0049999, 14, "0.0050"}, {0, 12, "0.00"},
        {5e12, 12, "5000000000000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tqkit::FeedPriceText(nullptr, c.price, tqkit::PriceUnit(c.priceType), std::uint8_t(c.priceType)), c.text)
            << c.price;
}

TEST(DisplayKit, VolumeScaleTopLetsNoOutlierFlattenTheRest)
{
    const struct {
        std::vector<double> volumes;
        double top;
    } cases[] = {
        {{}, 0}, {{0, 0}, 0}, {{100}, 100},
        {{1000, 1200, 900, 1100, 191600}, 1500},   // a start-up spike: the scale is the others'
        {{1000, 1200, 900, 1100, 1400}, 1400},     // a busy bar within reach keeps the largest
        {{0, 0, 1000, 0, 1200, 0, 50000}, 1500},   // volumes of 0 count for nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(tqkit::VolumeScaleTop(c.volumes), c.top);
}

struct DisplayKitHome : ::testing::Test {
    QTemporaryDir home;
    void SetUp() override { qputenv("TOLVANEQUOTE_HOME", home.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("TOLVANEQUOTE_HOME"); }
};

std::vector<std::uint32_t> ComboColors(const QComboBox& combo)
{
    std::vector<std::uint32_t> out;
    for (int i = 0; i < combo.count(); ++i)
        out.push_back(std::uint32_t(combo.itemData(i).toLongLong()));
    return out;
}

TEST_F(DisplayKitHome, ColorComboListsThePaletteTheCurrentColourAndMore)
{
    std::uint32_t color = 0x0000FF;
    QWidget parent;
    QComboBox* combo = tqkit::ColorCombo(&parent, &color, 13008);
    EXPECT_EQ(combo->objectName(), QStringLiteral("13008"));
    ASSERT_EQ(combo->count(), 17);   // the 16 standard colours and "More..."
    EXPECT_EQ(combo->itemText(16), QStringLiteral("More..."));
    EXPECT_EQ(combo->itemData(16).toLongLong(), -1);
    EXPECT_EQ(combo->currentData().toLongLong(), 0x0000FF);
    combo->setCurrentIndex(2);   // as the user picks it
    emit combo->activated(2);
    EXPECT_EQ(color, 0x008000u);

    // The user's palette replaces the standard one; a colour it lacks joins before "More...".
    QDir(home.path()).mkpath(QStringLiteral("Quindle"));
    {
        QSettings profile(home.filePath(QStringLiteral("Quindle/TolvaneQuote.ini")), QSettings::IniFormat);
        profile.setValue(QStringLiteral("PaletteList/Count"), 3);
        profile.setValue(QStringLiteral("PaletteList/Pal0"), 0x102030);
        profile.setValue(QStringLiteral("PaletteList/Pal1"), -1);   // a missing entry is skipped
        profile.setValue(QStringLiteral("PaletteList/Pal2"), 0xFFFFFF);
    }
    std::uint32_t other = 0x123456;
    QComboBox* user = tqkit::ColorCombo(&parent, &other, 1);
    EXPECT_EQ(ComboColors(*user), (std::vector<std::uint32_t>{0x102030, 0xFFFFFF, 0x123456, 0xFFFFFFFFu}));
    EXPECT_EQ(user->currentIndex(), 2);

    // A palette combo starts on the palette's first colour.
    QComboBox* levels = tqkit::PaletteCombo(&parent, 27005);
    EXPECT_EQ(ComboColors(*levels), (std::vector<std::uint32_t>{0x102030, 0xFFFFFF, 0xFFFFFFFFu}));
    EXPECT_EQ(levels->currentIndex(), 0);
    EXPECT_EQ(tqkit::ComboColor(levels), 0x102030u);
    tqkit::SelectComboColor(levels, 0xFFFFFF);
    EXPECT_EQ(levels->currentIndex(), 1);
    EXPECT_EQ(tqkit::ComboColor(levels), 0xFFFFFFu);
}

TEST_F(DisplayKitHome, ColorComboItemsAreDrawnSwatchesFourPixelsIn)
{
    std::uint32_t color = 0x0000FF;   // red
    QWidget parent;
    QComboBox* combo = tqkit::ColorCombo(&parent, &color, 13008);
    const QColor window = combo->palette().color(QPalette::Base);
    const QColor inverted(255 - window.red(), 255 - window.green(), 255 - window.blue());
    QAbstractItemDelegate* delegate = combo->view()->itemDelegate();
    const auto drawn = [&](int index, bool selected) {
        QImage image(60, 14, QImage::Format_RGB32);
        image.fill(Qt::green);
        QStyleOptionViewItem option;
        option.initFrom(combo->view());
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        QPainter painter(&image);
        delegate->paint(&painter, option, combo->model()->index(index, 0));
        return image;
    };
    const int red = combo->findData(qlonglong(0x0000FF));
    ASSERT_GE(red, 0);
    EXPECT_EQ(delegate->sizeHint(QStyleOptionViewItem(), combo->model()->index(red, 0)).height(), 14);
    const QImage item = drawn(red, false);
    EXPECT_EQ(item.pixelColor(0, 0), window);
    EXPECT_EQ(item.pixelColor(2, 2), window);
    EXPECT_EQ(item.pixelColor(3, 3), inverted);      // the inverting outline, three pixels in
    EXPECT_EQ(item.pixelColor(56, 10), inverted);
    EXPECT_EQ(item.pixelColor(4, 4), QColor(255, 0, 0));   // the swatch, four pixels in
    EXPECT_EQ(item.pixelColor(55, 9), QColor(255, 0, 0));
    EXPECT_EQ(drawn(red, true).pixelColor(1, 1), QColor(Qt::black));   // a selected item's frame
    EXPECT_EQ(item.pixelColor(1, 1), window);
}

TEST_F(DisplayKitHome, AlertSoundPlaysAnExistingWaveFileAndNothingElse)
{
    EXPECT_TRUE(tqkit::AlertSoundPath("").isEmpty());
    EXPECT_TRUE(tqkit::AlertSoundPath("Sounds\\NoSuchSound.wav").isEmpty());
    const QString wave = home.filePath(QStringLiteral("ding.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_DEFAULT_SOUND), wave));
    EXPECT_EQ(tqkit::AlertSoundPath(wave.toStdString()), wave);

    QObject* owner = tqkit::AlertSoundOwner();
    ASSERT_NE(owner, nullptr);
    delete owner->findChild<QSoundEffect*>(QStringLiteral("AlertSound"));
    tqkit::PlayAlertSound("");
    tqkit::PlayAlertSound("Sounds\\NoSuchSound.wav");
    EXPECT_EQ(owner->findChild<QSoundEffect*>(), nullptr);
    tqkit::PlayAlertSound(wave.toStdString());
    tqkit::PlayAlertSound(wave.toStdString());   // the same effect plays again
    const auto effects = owner->findChildren<QSoundEffect*>(QStringLiteral("AlertSound"));
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects[0]->source(), QUrl::fromLocalFile(wave));
}

// A sound asked for from a window (the play button of a display's dialog, an alert delivered)
// belongs to the module: closing the window does not cut it off, and the application releases it
// at its end.
TEST_F(DisplayKitHome, ASoundOutlivesTheWindowThatPlayedIt)
{
    const QString wave = home.filePath(QStringLiteral("ding.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_DEFAULT_SOUND), wave));
    tqkit::PluginModule module("mod", "Module", "");
    tqkit::RecentList recent(module.Settings(), QStringLiteral("Sounds"), 3);
    QPointer<QSoundEffect> effect;
    {
        QDialog dialog;
        auto* form = new QFormLayout(&dialog);
        tqkit::AddSoundRow(form, &dialog, recent, wave.toStdString(), 1267);
        auto* play = dialog.findChild<QPushButton*>(QStringLiteral("1267"));
        ASSERT_NE(play, nullptr);
        play->click();
        // Wherever the sound lives, in the dialog or with the application.
        auto found = dialog.findChildren<QSoundEffect*>(QStringLiteral("AlertSound"));
        found += QCoreApplication::instance()->findChildren<QSoundEffect*>(QStringLiteral("AlertSound"));
        ASSERT_EQ(found.size(), 1);
        effect = found[0];
    }
    // Whatever its load was doing when the dialog went, the sound stays.
    EXPECT_TRUE(tq::test::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return effect.isNull() || effect->status() != QSoundEffect::Loading;
    }));
    ASSERT_TRUE(effect) << "the sound went with the window that played it";
    EXPECT_EQ(effect->source(), QUrl::fromLocalFile(wave));
    QObject* owner = effect->parent();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->parent(), QCoreApplication::instance());
}

// A file the sound library could never read to its end is not handed to it: its load would stay
// open for good and hold every sound of the process (the program's own too) from being let go,
// so the program could not end.
TEST_F(DisplayKitHome, AWaveFileCutShortIsNeverHandedToTheSoundLibrary)
{
    const QString cut = home.filePath(QStringLiteral("cut.wav"));
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    tqkit::PlayAlertSound(cut.toStdString());
    for (const QSoundEffect* effect :
         QCoreApplication::instance()->findChildren<QSoundEffect*>(QStringLiteral("AlertSound")))
        EXPECT_NE(effect->source(), QUrl::fromLocalFile(cut));
}

} // namespace

// A module's profile file reads as the platform's profile functions read it, whoever wrote it,
// and is written in their form.
TEST(PrivateProfile, ReadsThePlatformsFormAndWhatQtWroteAndWritesThePlatformsForm)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("module.ini"));
    const auto put = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    put("before=1\r\n[Levels]\r\n  RI0 = 255,3,1.5,Q1 \r\n; RI1=0,0,0,comment\r\nRI1=\r\n\r\nRI2=\"65280,2,0.38,T1\"\r\n"
        "RI3='a'\r\nRI2=second\r\nno value line\r\n[My Style]\r\nName=a=b\r\n");
    {
        const auto ini = tqkit::OpenPrivateProfile(path);
        const std::vector<std::pair<QString, QVariant>> rows = {
            {"Levels/RI0", "255,3,1.5,Q1"}, {"Levels/RI1", ""}, {"Levels/RI2", "65280,2,0.38,T1"},
            {"Levels/RI3", "a"}, {"My Style/Name", "a=b"}, {"before", QVariant()}, {"Levels/RI4", QVariant()}};
        for (const auto& [key, value] : rows)
            EXPECT_EQ(ini->value(key), value) << key.toStdString();
        EXPECT_EQ(ini->childGroups(), (QStringList{"Levels", "My Style"}));
    }

    // What Qt's INI writer made of the same values reads as it did.
    const QByteArray bytes("\0\x01\xff" "7;,=\"\\ a", 11);
    QFile::remove(path);
    {
        QSettings qt(path, QSettings::IniFormat);
        qt.setValue("Levels/RI0", "65280,2,0.38,T1");
        qt.setValue("My Style/RI0", "a; b, c");
        qt.setValue("Sheet/LcHeaderState", bytes);
        qt.setValue("MRU/MRU1", "IBM");
        qt.setValue("Nested/Deep/Key", 7);
    }
    const auto check = [&](QSettings& ini) {
        EXPECT_EQ(ini.value("Levels/RI0").toString(), "65280,2,0.38,T1");
        EXPECT_EQ(ini.value("My Style/RI0").toString(), "a; b, c");
        EXPECT_EQ(ini.value("Sheet/LcHeaderState").toByteArray(), bytes);
        EXPECT_EQ(ini.value("MRU/MRU1").toString(), "IBM");
        EXPECT_EQ(ini.value("Nested/Deep/Key").toInt(), 7);
    };
    {
        const auto ini = tqkit::OpenPrivateProfile(path);
        check(*ini);
        ini->setValue("Levels/RI1", "255,3,1.5,Q1");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Levels]\nRI0=65280,2,0.38,T1\nRI1=255,3,1.5,Q1\n")) << text.constData();
    EXPECT_TRUE(text.contains("[My Style]\nRI0=a; b, c\n")) << text.constData();
    const auto again = tqkit::OpenPrivateProfile(path);
    check(*again);
}

// The module object's settings and its recent list go through that format.
TEST_F(DisplayKitHome, ModuleSettingsAreThePrivateProfile)
{
    {
        QFile f(home.filePath(QStringLiteral("mod.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[MRU]\nMRU1=IBM,MSFT\nMRU2=\"T\"\n");
    }
    tqkit::PluginModule module("mod", "Module", "");
    EXPECT_EQ(module.Settings().format(), tqkit::PrivateProfileFormat());
    tqkit::RecentList recent(module.Settings(), QStringLiteral("MRU"), 3);
    EXPECT_EQ(recent.Entries(), (QStringList{"IBM,MSFT", "T"}));
    recent.Add(QStringLiteral("AAPL"));
    QFile f(home.filePath(QStringLiteral("mod.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[MRU]\nMRU1=AAPL\nMRU2=IBM,MSFT\nMRU3=T\n"));
}

// A display plug-in is loaded with its window and unloaded after it; its profile must read the
// same on the twentieth window as on the first (Qt keeps a registered format's functions for the
// rest of the process, and has room for sixteen formats).
TEST_F(DisplayKitHome, AModuleLoadedAgainAndAgainStillReadsItsProfile)
{
    const QString path = home.filePath(QStringLiteral("reload.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Levels]\nRI0=255,3,1.5,Q1\n");
    }
    for (int load = 1; load <= 20; ++load) {
        void* lib = dlopen(TQ_PROFILE_READER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        using Read = int (*)(const char*, const char*, char*, int);
        auto read = reinterpret_cast<Read>(dlsym(lib, "ReadProfileValue"));
        ASSERT_NE(read, nullptr);
        char value[64] = {};
        EXPECT_EQ(read(path.toUtf8().constData(), "Levels/RI0", value, int(sizeof value)), 1) << "load " << load;
        EXPECT_STREQ(value, "255,3,1.5,Q1") << "load " << load;
        dlclose(lib);
    }
}
