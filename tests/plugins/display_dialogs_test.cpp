// The chart displays' properties dialogs as a user meets them: opened over settings and closed
// with OK untouched, they keep every value exactly; their play button plays the sound the list
// names.
#include "alert_sound.h"
#include "plugin_module.h"
#include "spreadbars_props_dlg.h"
#include "spreadbars_wnd.h"
#include "tapetones_dialogs.h"
#include "tribreak_props_dlg.h"
#include "tribreak_wnd.h"
#include "xogrid_props_dlg.h"
#include "xogrid_wnd.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

#include "picture_buttons.h"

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

tqkit::PluginModule& TapeTonesModule()
{
    static tqkit::PluginModule module("tapetones", "Tolvane T&S Display", "Quindle");
    return module;
}

namespace {

// Runs act on the next modal dialog once it shows, then presses OK; a dialog that refuses OK is
// cancelled, so a refusal shows as a false answer rather than a test that never ends.
// message, when given, receives the text of a message the dialog raises on OK.
void WhenDialogOpens(std::function<void(QDialog&)> act, QString* message = nullptr)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, message] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        poll->deleteLater();
        act(*dlg);
        // Set before OK is pressed: a refusal's message box runs its own loop inside the click.
        QTimer::singleShot(100, dlg, [dlg, message] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()); box && box != dlg) {
                if (auto* text = qobject_cast<QMessageBox*>(box); text && message)
                    *message = text->text();
                box->reject();
            }
            QTimer::singleShot(50, dlg, &QDialog::reject);
        });
        dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    poll->start(10);
}

// What a user reads beside a dialog's control: the title of the group it sits in, then the text
// of the label or check box heading its form row (or its own text for a button), as "group|label".
QString CaptionOf(QDialog& dlg, const QString& id)
{
    auto* w = dlg.findChild<QWidget*>(id);
    if (!w)
        return QStringLiteral("<missing>");
    QString label;
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        label = button->text();
    for (QFormLayout* form : dlg.findChildren<QFormLayout*>()) {
        for (int r = 0; r < form->rowCount() && label.isEmpty(); ++r) {
            QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
            const bool here = field && (field->widget() == w || (field->layout() && field->layout()->indexOf(w) >= 0));
            if (!here)
                continue;
            QLayoutItem* head = form->itemAt(r, QFormLayout::LabelRole);
            if (auto* text = head ? qobject_cast<QLabel*>(head->widget()) : nullptr)
                label = text->text();
            else if (auto* button = head ? qobject_cast<QAbstractButton*>(head->widget()) : nullptr)
                label = button->text();
        }
    }
    QString group;
    for (QWidget* up = w->parentWidget(); up && up != &dlg; up = up->parentWidget())
        if (auto* g = qobject_cast<QGroupBox*>(up)) {
            group = g->title();
            break;
        }
    return group + QLatin1Char('|') + label;
}

struct Caption {
    const char* id;
    const char* text;   // "group|label"
};

void ExpectCaptions(QDialog& dlg, const char* title, std::initializer_list<Caption> captions)
{
    EXPECT_EQ(dlg.windowTitle().toStdString(), title);
    for (const Caption& c : captions)
        EXPECT_EQ(CaptionOf(dlg, QString::fromLatin1(c.id)).toStdString(), c.text) << c.id;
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

// What OK does with what is typed in the filters dialog: a price bound may be below 0 (a spread
// trades there) and is stored as typed, in decimals or a fraction; a text that is no number is
// refused, and so is a volume outside 0..4294967295 (the feed reads the threshold unsigned). An
// edit whose box is unticked stops nothing: what reads as a value is stored, the rest stays.
TEST_F(DialogHome, TapeFiltersStoreWhatIsTypedOrRefuseIt)
{
    const char* const kVolumeRefused = "The volume must be a whole number of shares, 0 or more.";
    const char* const kPricesRefused = "The prices must be numbers.";
    const struct {
        bool byVolume;
        const char* volume;
        bool byPrice;
        const char* minimum;
        const char* maximum;
        const char* refusal;   // null: stored
        std::uint32_t storedVolume;
        double storedMin, storedMax;
    } cases[] = {
        {true, "500", true, "-2.5", "-0.25", nullptr, 500, -2.5, -0.25},
        {true, "0", true, "-1 1/4", "3", nullptr, 0, -1.25, 3},
        {true, "4294967295", true, "-0.0001", "0", nullptr, 4294967295u, -0.0001, 0},
        {false, "-5", false, "abc", "-3", nullptr, 7, 1, -3},
        {true, "-5", true, "1", "2", kVolumeRefused, 7, 1, 2},
        {true, "4294967296", true, "1", "2", kVolumeRefused, 7, 1, 2},
        {true, "many", true, "1", "2", kVolumeRefused, 7, 1, 2},
        {true, "", true, "1", "2", kVolumeRefused, 7, 1, 2},
        {true, "500", true, "abc", "2", kPricesRefused, 7, 1, 2},
        {true, "500", true, "-1", "", kPricesRefused, 7, 1, 2},
        {true, "500", true, "--5", "2", kPricesRefused, 7, 1, 2},
        {true, "500", true, "-1", "- 5", kPricesRefused, 7, 1, 2},
        {true, "500", true, "1 -1/4", "2", kPricesRefused, 7, 1, 2},
        {true, "500", true, "1", "1/-4", kPricesRefused, 7, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + " | " + c.minimum + " | " + c.maximum);
        tapetones::TapeFilters f;
        f.volume = 7;
        f.priceMin = 1;
        f.priceMax = 2;
        QString message;
        WhenDialogOpens([&c](QDialog& dlg) {
            dlg.findChild<QCheckBox*>(QStringLiteral("18020"))->setChecked(c.byVolume);
            dlg.findChild<QLineEdit*>(QStringLiteral("18021"))->setText(QString::fromLatin1(c.volume));
            dlg.findChild<QCheckBox*>(QStringLiteral("18040"))->setChecked(c.byPrice);
            dlg.findChild<QLineEdit*>(QStringLiteral("18042"))->setText(QString::fromLatin1(c.minimum));
            dlg.findChild<QLineEdit*>(QStringLiteral("18041"))->setText(QString::fromLatin1(c.maximum));
        }, &message);
        EXPECT_EQ(RunTapeFilters(nullptr, f), c.refusal == nullptr);
        EXPECT_EQ(message.toStdString(), c.refusal ? c.refusal : "");
        EXPECT_EQ(f.volume, c.storedVolume);
        EXPECT_EQ(f.priceMin, c.storedMin);
        EXPECT_EQ(f.priceMax, c.storedMax);
        if (!c.refusal) {
            EXPECT_EQ(f.byVolume, c.byVolume);
            EXPECT_EQ(f.byPrice, c.byPrice);
        }
    }
}

TEST_F(DialogHome, PlayButtonsPlayTheNamedSound)
{
    const QString wave = home.filePath(QStringLiteral("ding.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_DEFAULT_SOUND), wave));
    const auto playAndCheck = [&](QDialog& dlg, int playId) {
        auto* play = dlg.findChild<QAbstractButton*>(QString::number(playId));
        ASSERT_NE(play, nullptr) << playId;
        // The program's own drawn play button, and a real click on it plays.
        tq::test::ExpectDrawnPlayButton(play, std::to_string(playId));
        QTest::mouseClick(play, Qt::LeftButton);
        // The sound is the module's, not the dialog's: closing the dialog does not cut it off.
        EXPECT_TRUE(dlg.findChildren<QSoundEffect*>().isEmpty()) << playId;
        const auto effects = tqkit::AlertSoundOwner()->findChildren<QSoundEffect*>(QStringLiteral("AlertSound"));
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

// Cancel changes nothing: neither the sound shown at opening nor one picked with "..." reaches
// the module's list of recent sounds. OK keeps them, the chosen sound on top.
TEST_F(DialogHome, RecentSoundsChangeOnlyWithOk)
{
    const QString wave = home.filePath(QStringLiteral("ding.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_DEFAULT_SOUND), wave));
    struct Display {
        const char* name;
        tqkit::PluginModule& module;
        std::function<bool(std::string& sound)> run;   // opens the real dialog over a sound
    };
    const Display displays[] = {
        {"3Point Break", TriBreakModule(),
         [](std::string& sound) {
             TriBreakSettings s;
             s.alertWave = sound;
             const bool ok = RunTriBreakProperties(nullptr, s);
             sound = s.alertWave;
             return ok;
         }},
        {"PNF", XoGridModule(),
         [](std::string& sound) {
             XoGridSettings s;
             s.alertWave = sound;
             const bool ok = RunXoGridProperties(nullptr, s);
             sound = s.alertWave;
             return ok;
         }},
    };
    for (const Display& d : displays) {
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(std::string(d.name) + (ok ? " OK" : " Cancel"));
            QSettings& ini = d.module.Settings();
            ini.remove(QStringLiteral("MRU"));
            ini.setValue(QStringLiteral("MRU/MRU1"), QStringLiteral("Sounds\\Older.wav"));
            ini.sync();
            const auto stored = [&] {
                QFile f(ini.fileName());
                return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<unreadable>");
            };
            const std::string before = stored();

            std::string atOpening;
            QString shown;
            bool picked = false;
            // Each step runs inside the modal loop of the dialog before it; a step that finds no
            // dialog, or a dialog that will not close, cancels rather than leaving the test waiting.
            QTimer::singleShot(0, [&] {
                auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dlg)
                    return;
                QTimer::singleShot(30000, dlg, &QDialog::reject);
                atOpening = stored();
                QTimer::singleShot(0, [&] {
                    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!files)
                        return;
                    QTimer::singleShot(30000, files, &QDialog::reject);
                    files->selectFile(wave);
                    static_cast<QDialog*>(files)->accept();   // as its Open button does
                    picked = true;
                });
                dlg->findChild<QToolButton*>(QStringLiteral("1266"))->click();
                shown = dlg->findChild<QComboBox*>(QStringLiteral("1265"))->currentText();
                dlg->findChild<QDialogButtonBox*>()
                    ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                    ->click();
            });
            std::string sound = "Sounds\\Default.wav";
            EXPECT_EQ(d.run(sound), ok);
            EXPECT_TRUE(picked);
            EXPECT_EQ(shown, wave);
            EXPECT_EQ(atOpening, before);
            if (!ok) {
                EXPECT_EQ(sound, "Sounds\\Default.wav");
                EXPECT_EQ(stored(), before);
            } else {
                EXPECT_EQ(sound, wave.toStdString());
                EXPECT_EQ(tqkit::RecentList(ini, QStringLiteral("MRU"), 16).Entries(),
                          (QStringList{wave, QStringLiteral("Sounds\\Default.wav"), QStringLiteral("Sounds\\Older.wav")}));
            }
            ini.remove(QStringLiteral("MRU"));
            ini.sync();
        }
    }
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

// A chart display's properties dialog opens centred over its chart window, which lies off the
// centre of the frame that holds it.
TEST_F(DialogHome, ChartPropertiesOpenCentredOnTheirChartWindow)
{
    const struct {
        const char* name;
        std::function<bool(QWidget*)> run;
    } dialogs[] = {
        {"3Point Break", [](QWidget* chart) { TriBreakSettings s; return RunTriBreakProperties(chart, s); }},
        {"Bid Ask", [](QWidget* chart) { SpreadBarsSettings s; return RunSpreadBarsProperties(chart, s); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        QWidget frame;
        frame.setGeometry(0, 0, 1400, 1000);
        auto* chart = new QWidget(&frame);
        chart->setGeometry(700, 500, 600, 450);
        frame.show();
        const QPoint chartCentre = chart->mapToGlobal(chart->rect().center());
        QPoint dialogCentre;
        WhenDialogOpens([&](QDialog& dlg) { dialogCentre = dlg.frameGeometry().center(); });
        EXPECT_TRUE(d.run(chart));
        EXPECT_LE((dialogCentre - chartCentre).manhattanLength(), 2);
    }
}

// The labels each properties dialog shows beside its controls, as the user reads them.
TEST_F(DialogHome, DialogsLabelTheirControls)
{
    TriBreakSettings tri;
    WhenDialogOpens([](QDialog& dlg) {
        ExpectCaptions(dlg, "3Point Break Properties",
                       {{"13008", "|Chart Color:"}, {"13009", "|Text Color:"}, {"13010", "|Grid Color:"},
                        {"13012", "Todays Bars|Up Bar:"}, {"13013", "Todays Bars|Down Bar:"},
                        {"13014", "All other days|Up Bar:"}, {"13015", "All other days|Down Bar:"},
                        {"13016", "|Reversal/Breakout Color"}, {"19000", "|Show"},
                        {"13017", "|Last Price Color"}, {"19001", "|Show"}, {"19002", "|Alert on Reversals"},
                        {"13011", "|Show Grid"}, {"19008", "|Show 3PB bars after completion (close of bar)"},
                        {"19009", "|Method:"}, {"1265", "|Sound:"}, {"1266", "|..."}, {"19010", "|Font..."}});
    });
    EXPECT_TRUE(RunTriBreakProperties(nullptr, tri));
    XoGridSettings xo;
    WhenDialogOpens([](QDialog& dlg) {
        ExpectCaptions(dlg, "PNF Properties",
                       {{"13008", "|Chart Color:"}, {"13009", "|Text BG Color:"}, {"13010", "|Grid Color:"},
                        {"13011", "|Show Grid"}, {"13012", "|Rev/BO FG Color:"}, {"13013", "|Last Price FG Color:"},
                        {"13004", "|Gap Color:"}, {"13006", "|Today's X:"}, {"13015", "|Today's X:"},
                        {"13007", "|All other days X:"}, {"13016", "|All other days X:"}, {"13014", "|Show Last"},
                        {"13003", "|Color code price gaps (eg: The opening gap)"},
                        {"13005", "|Show Breakout and Reversal points"}, {"13001", "|Reversal Amount:"},
                        {"13002", "|Method:"}, {"13018", "|Double Top"}, {"13019", "|Double Bottom"},
                        {"13020", "|Triple Top"}, {"13021", "|Triple Bottom"}, {"1265", "|Sound:"},
                        {"19008", "|Show PNF bars after completion (close of bar)"}});
    });
    EXPECT_TRUE(RunXoGridProperties(nullptr, xo));
    SpreadBarsSettings ba;
    WhenDialogOpens([](QDialog& dlg) {
        // A check box heads its row; the combos beside it are its colour and dot width.
        ExpectCaptions(dlg, "Properties",
                       {{"1082", "|BG Color:"}, {"1107", "|Text Color:"}, {"1001", "|Show Bid"}, {"1000", "|Show Ask"},
                        {"1007", "|Show Grid"}, {"1008", "|Progress on Price Changes"}, {"1018", "|Center Bid/Ask"},
                        {"1087", "|Show Bid"}, {"1088", "|Show Ask"}, {"1084", "|Show Grid"},
                        {"1002", "|Show Trades Between Bid/Ask"}, {"1089", "|Show Trades Between Bid/Ask"},
                        {"1090", "|Show Trades Between Bid/Ask"}, {"1041", "|Show Trades Outside Bid/Ask"},
                        {"1092", "|Show Trades Outside Bid/Ask"}, {"1093", "|Show Trades Outside Bid/Ask"},
                        {"1042", "Volume|Show Volume"}, {"1043", "Volume|Separate Bid/Ask Volume"},
                        {"1044", "Volume|Use Trades for Computing Volume"},
                        {"1045", "Volume|Use Bid/Ask for Computing Volume"}, {"1085", "Volume|Volume Color:"},
                        {"1086", "Volume|Bid Volume Color"}, {"1091", "Volume|Ask Volume Color"},
                        {"1047", "Font|&Font"}});
    });
    EXPECT_TRUE(RunSpreadBarsProperties(nullptr, ba));
    tapetones::TapeColors colors;
    WhenDialogOpens([](QDialog& dlg) {
        // The two trade labels stand on two lines each.
        ExpectCaptions(dlg, "Colors",
                       {{"18100", "Cells|Text:"}, {"18101", "Cells|Back:"}, {"18102", "Cells|Empty:"},
                        {"18103", "Cells|Grid:"}, {"18104", "Highlights|Bid:"},
                        {"18105", "Highlights|Trade at or\nbelow Bid:"}, {"18106", "Highlights|High:"},
                        {"18107", "Highlights|Ask:"}, {"18108", "Highlights|Trade at or\nabove Ask:"},
                        {"18109", "Highlights|Low:"}, {"18110", "Highlights|Canceled:"},
                        {"18111", "Highlights|Filtered:"}, {"18112", "Highlights|Sequence:"}});
    });
    EXPECT_TRUE(RunTapeColors(nullptr, colors));
    tapetones::TapeFilters filters;
    WhenDialogOpens([](QDialog& dlg) {
        ExpectCaptions(dlg, "Properties",
                       {{"18010", "Types|Filter by Type:"}, {"18011", "Types|Trades"}, {"18012", "Types|Bids"},
                        {"18013", "Types|Asks"}, {"18014", "Types|Info"}, {"18020", "Volume|Filter by Volume"},
                        {"18030", "Exchange|Filter by Exchange"}, {"18040", "Price|Filter by Price"},
                        {"18041", "Price|Maximum:"}, {"18042", "Price|Minimum:"}});
    });
    EXPECT_TRUE(RunTapeFilters(nullptr, filters));
}

} // namespace
