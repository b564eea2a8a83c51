// The chart displays' properties dialogs as a user meets them: opened over settings and closed
// with OK untouched, they keep every value exactly; their play button plays the sound the list
// names.
#include "alert_sound.h"
#include "plugin_module.h"
#include "tapetones_dialogs.h"
#include "tribreak_props_dlg.h"
#include "tribreak_wnd.h"
#include "xogrid_props_dlg.h"
#include "xogrid_wnd.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

tqkit::PluginModule& TriBreakModule()
{
    static tqkit::PluginModule module("tribreak", "Tolvane 3 Point Break", "Tolvane");
    return module;
}

tqkit::PluginModule& XoGridModule()
{
    static tqkit::PluginModule module("xogrid", "Tolvane Workspace Point-n-Figure Plugin", "Quindle");
    return module;
}

namespace {

// Runs act on the next modal dialog once it shows, then presses OK; a dialog that refuses OK is
// cancelled, so a refusal shows as a false answer rather than a test that never ends.
void WhenDialogOpens(std::function<void(QDialog&)> act)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        poll->deleteLater();
        act(*dlg);
        // Set before OK is pressed: a refusal's message box runs its own loop inside the click.
        QTimer::singleShot(100, dlg, [dlg] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()); box && box != dlg)
                box->reject();
            QTimer::singleShot(50, dlg, &QDialog::reject);
        });
        dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    poll->start(10);
}

struct DialogHome : ::testing::Test {
    QTemporaryDir home;
    void SetUp() override { qputenv("TOLVANEQUOTE_HOME", home.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("TOLVANEQUOTE_HOME"); }
};

TEST_F(DialogHome, PointAndFigureKeepsBoxAndReversalOfAnyPriceScale)
{
    const struct {
        double box, reversal;
    } cases[] = {{0.125, 2}, {0.0005, 0.0015}, {0.00004, 0}, {1, 2.5}};
    for (const auto& c : cases) {
        XoGridSettings s;
        s.boxSize = c.box;
        s.reversal = c.reversal;
        WhenDialogOpens([](QDialog&) {});
        ASSERT_TRUE(RunXoGridProperties(nullptr, s)) << c.box;
        EXPECT_EQ(s.boxSize, c.box);
        EXPECT_EQ(s.reversal, c.reversal);
    }
}

TEST_F(DialogHome, TapeKeepsItsPriceFilterAndReadsEitherNotation)
{
    for (double price : {12.34, 1.085, 0.0005, 0.125}) {
        tapetones::TapeFilters f;
        f.byPrice = true;
        f.priceMin = price;
        f.priceMax = price * 2;
        WhenDialogOpens([](QDialog&) {});
        ASSERT_TRUE(RunTapeFilters(nullptr, f)) << price;
        EXPECT_EQ(f.priceMin, price);
        EXPECT_EQ(f.priceMax, price * 2);
    }
    tapetones::TapeFilters f;
    f.byPrice = true;
    WhenDialogOpens([](QDialog& dlg) {
        dlg.findChild<QLineEdit*>(QStringLiteral("18042"))->setText(QStringLiteral("12 5/16"));
        dlg.findChild<QLineEdit*>(QStringLiteral("18041"))->setText(QStringLiteral("13.0625"));
    });
    ASSERT_TRUE(RunTapeFilters(nullptr, f));
    EXPECT_EQ(f.priceMin, 12.3125);
    EXPECT_EQ(f.priceMax, 13.0625);
}

TEST_F(DialogHome, PlayButtonsPlayTheNamedSound)
{
    const QString wave = home.filePath(QStringLiteral("ding.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_DEFAULT_SOUND), wave));
    const auto playAndCheck = [&](QDialog& dlg, int playId) {
        auto* play = dlg.findChild<QToolButton*>(QString::number(playId));
        ASSERT_NE(play, nullptr) << playId;
        play->click();
        const auto effects = dlg.findChildren<QSoundEffect*>(QStringLiteral("AlertSound"));
        ASSERT_EQ(effects.size(), 1) << playId;
        EXPECT_EQ(effects[0]->source(), QUrl::fromLocalFile(wave));
    };
    TriBreakSettings tri;
    tri.alertWave = wave.toStdString();
    WhenDialogOpens([&](QDialog& dlg) { playAndCheck(dlg, 19003); });
    EXPECT_TRUE(RunTriBreakProperties(nullptr, tri));
    EXPECT_EQ(tri.alertWave, wave.toStdString());
    XoGridSettings xo;
    xo.alertWave = wave.toStdString();
    WhenDialogOpens([&](QDialog& dlg) { playAndCheck(dlg, 13027); });
    EXPECT_TRUE(RunXoGridProperties(nullptr, xo));
}

// The three-point-break dialog shows its chart font in a sample beside the font button.
TEST_F(DialogHome, ThreePointBreakShowsItsFontSample)
{
    TriBreakSettings tri;
    tri.font.height = -17;
    qstrncpy(tri.font.faceName, "DejaVu Sans", sizeof tri.font.faceName);
    WhenDialogOpens([](QDialog& dlg) {
        auto* sample = dlg.findChild<QLabel*>(QStringLiteral("19011"));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->font().pixelSize(), 17);
        EXPECT_EQ(sample->font().family(), QStringLiteral("DejaVu Sans"));
        EXPECT_NE(dlg.findChild<QPushButton*>(QStringLiteral("19010")), nullptr);
    });
    EXPECT_TRUE(RunTriBreakProperties(nullptr, tri));
}

} // namespace
