// The price-projection study: level prices and rows, label texts, what a draw places and refuses,
// its block, the level profiles and the settings dialog.
#include "dialog_centre.h"
#include "fake_plugin_host.h"
#include "pricereach_dlg.h"
#include "pricereach_profiles.h"
#include "plugin_module.h"
#include "pricereach_study.h"
#include "private_profile_settings.h"
#include "tq_plugin_scale.h"
#include "test_support.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace pricereach;

namespace {

// A study over a fake feed whose newest two bars close at 101 and (the one before) 100.
struct StudyFixture {
    FakeFeed feed;
    CPluginHost host;
    std::unique_ptr<PriceProjectionStudy> study;
    explicit StudyFixture(std::vector<double> closes = {99, 100, 101}, bool allFields = true)
    {
        feed.closes = std::move(closes);
        feed.allFields = allFields;
        host = MakeFakeHost(&feed, nullptr);
        study = std::make_unique<PriceProjectionStudy>(&host, nullptr);
        study->SetRects(TqRect{0, 0, 400, 408}, TqRect{}, TqRect{}, 0, 0);
        study->SetMinMax(80, 120);
        study->RequestSymbol("MSFT", 0);
    }
    std::vector<TqValueItem> Draw(QPainter* painter = nullptr)
    {
        study->Draw(painter);
        const TqValueList* l = study->Labels();
        return {l->items, l->items + l->count};
    }
};

std::string Written(const ProjectionSettings& s)
{
    MemoryStream m;
    WriteBlock(&m.s, s);
    return m.data;
}

} // namespace

TEST(PriceReach, DefaultLevelsLieAroundThePreviousClose)
{
    StudyFixture f;
    EXPECT_EQ(f.feed.requests, std::vector<std::string>{"MSFT,D"});
    const auto labels = f.Draw();
    const double expected[] = {100.38, 100.62, 101.62, 102.62, 103.62, 106.62, 111.62,
                               99.62,  99.38,  98.38,  96.38,  93.38,  88.38};
    ASSERT_EQ(labels.size(), std::size(expected));
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_NEAR(labels[i].level, expected[i], 1e-9) << i;
        // 400 rows for 40 points below the host's 4-row margin, as the chart's price axis.
        EXPECT_EQ(labels[i].y, 4 + int(std::trunc((120 - expected[i]) * 10 + 1e-7))) << i;
    }
    EXPECT_STREQ(labels[0].value, "PC:, T1:0.38");
    EXPECT_EQ(f.study->NeedsRedraw(), 0);
}

TEST(PriceReach, RedrawFlagFollowsRequestsDataAndDraws)
{
    StudyFixture f;
    EXPECT_EQ(f.study->NeedsRedraw(), 1) << "after a request";
    f.Draw();
    EXPECT_EQ(f.study->NeedsRedraw(), 0);
    FakeRecordSet* set = f.feed.sets.back();
    ASSERT_NE(set->sink, nullptr);
    set->sink->OnUpdate(set, 0, 0, 0);
    EXPECT_EQ(f.study->NeedsRedraw(), 1) << "new data";
    // A request without a symbol keeps the set it has; a new symbol replaces it.
    f.study->RequestSymbol("", 0);
    EXPECT_EQ(f.feed.live, 1);
    EXPECT_EQ(f.study->RecordSet(), set);
    f.study->Settings().interval = "15";
    f.study->RequestSymbol("IBM", 1);
    EXPECT_EQ(f.feed.requests.back(), "IBM,15:255");
    EXPECT_EQ(f.feed.live, 1);
    f.study.reset();
    EXPECT_EQ(f.feed.live, 0) << "handed back when the study goes";
}

TEST(PriceReach, RowsOfTheScale)
{
    int row = 0;
    EXPECT_TRUE(LevelRow(120, 80, 120, false, 10, 418, &row));
    EXPECT_EQ(row, 14) << "the top value lies on the host's top row, 4 below the pane's top";
    EXPECT_TRUE(LevelRow(80, 80, 120, false, 10, 418, &row));
    EXPECT_EQ(row, 414) << "the bottom value 4 above the pane's bottom";
    EXPECT_TRUE(LevelRow(10, 0, 100, true, 0, 208, &row));
    EXPECT_EQ(row, 4 + 100) << "log scale down to 0: log10(10) halfway";
    EXPECT_FALSE(LevelRow(100, 50, 50, false, 0, 200, &row)) << "a range without height";
}

TEST(PriceReach, DrawPlacesNothingWithoutAUsableRangeSourceOrFields)
{
    const struct {
        const char* name;
        double min, max;
        int source;
        bool allFields;
        size_t labels;
    } rows[] = {
        {"top equals bottom", 100, 100, 4, true, 0},
        {"no range yet", 0, 0, 4, true, 0},
        {"source 0", 80, 120, 0, true, 0},
        {"source 10", 80, 120, 10, true, 0},
        {"custom value", 80, 120, 9, true, 13},
        {"no High field", 80, 120, 4, false, 0},
    };
    for (const auto& r : rows) {
        StudyFixture f({99, 100, 101}, r.allFields);
        f.study->Settings().barSource = r.source;
        f.study->Settings().customValue = 100;
        f.study->SetMinMax(r.min, r.max);
        QImage image(400, 408, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        EXPECT_EQ(f.Draw(&p).size(), r.labels) << r.name;
        EXPECT_EQ(f.study->NeedsRedraw(), 0) << r.name;
    }
    // A level above the top is left out, one at the top kept.
    StudyFixture f;
    f.study->Settings().levels = {{0xFF, 1, 20, "A"}, {0xFF, 1, 21, "B"}};
    f.study->SetMinMax(80, 120);
    const auto labels = f.Draw();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].y, 4) << "the top row of the host's scale";
}

TEST(PriceReach, LinesAndTagsAreDrawnInTheLevelColours)
{
    StudyFixture f;
    f.study->Settings().align = 1;
    f.study->Settings().levels = {{0x0000FF00, 1, 0.38, "T1"}};
    QImage image(400, 408, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    f.Draw(&p);
    const int cy = QFontMetrics(p.font()).height();
    p.end();
    const int y = 4 + int(std::trunc((120 - 100.38) * 10 + 1e-7));
    EXPECT_EQ(image.pixel(10, y) & 0xFFFFFF, 0x00FF00u);
    // The right-aligned tag above the line, filled in the level colour up to the right edge.
    int green = 0;
    for (int row = y - cy; row < y; ++row)
        for (int x = 330; x < 400; ++x)
            green += (image.pixel(x, row) & 0xFFFFFF) == 0x00FF00u;
    EXPECT_GT(green, 70 * cy / 3);
    EXPECT_NE(image.pixel(399, y - 2) & 0xFFFFFF, 0x00FF00u) << "one pixel left free at the edge";
}

TEST(PriceReach, LabelTexts)
{
    const ProjectionLevel t1{0, 2, 0.38, "T1"};
    const struct {
        int labels, tags, prices, percent;
        double price;
        const char* axis;
        const char* pane;
    } rows[] = {
        {1, 1, 1, 1, 100.38, "PC:, T1:[0.38] 100.380", "PrevClose, T1:([0.38] 100.380)"},
        {0, 1, 0, 0, 100.38, "T1:", "T1:"},
        {0, 0, 1, 0, 100.375, "100 3/8", "(100 3/8)"},
        {1, 0, 0, 1, 100.38, "PC:0.38", "PrevClose(0.38)"},
        {0, 0, 0, 0, 100.38, "", ""},
    };
    for (const auto& r : rows) {
        ProjectionSettings s;
        s.showLabels = r.labels;
        s.showNameTag = r.tags;
        s.showPrices = r.prices;
        s.showPercent = r.percent;
        const LevelTexts t = MakeLevelTexts(s, t1, PriceText(r.price));
        EXPECT_EQ(t.axis, r.axis);
        EXPECT_EQ(t.pane, r.pane);
    }
}

TEST(PriceReach, PercentAndNumberTexts)
{
    const struct {
        double value;
        const char* text;
    } percents[] = {{0.38, "0.38"}, {-0.38, "-0.38"}, {-1.62, "-1.62"}, {2.5, "2.5"}, {3, "3"},
                    {1234.5, "1,234.5"}, {-1234567, "-1,234,567"}, {0.99999, "1"}, {0, "0"}};
    for (const auto& r : percents)
        EXPECT_EQ(FormatPercentTrimmed(r.value, ","), r.text) << r.value;
    const struct {
        const char* text;
        double value;
    } numbers[] = {{"100.25", 100.25}, {"100 3/8", 100.375}, {"3/8", 0.375}, {"-1 1/4", -1.25}, {"-1/4", -0.25},
                   {"1/0", 0}, {"abc", 0}};
    for (const auto& r : numbers)
        EXPECT_DOUBLE_EQ(ParseNumberText(r.text), r.value) << r.text;
}

TEST(PriceReach, BlockRoundTripAndItsReadingRules)
{
    ProjectionSettings s;
    s.showPrices = 1;
    s.barSource = 8;
    s.customValue = 12.5;
    s.align = 0;
    s.levels = {{0xFF8000, 3, 1.5, "A,B"}, {0, 1, -2.25, ""}};
    const std::string text = Written(s);
    EXPECT_EQ(text.substr(0, text.find('\n')), "[64D6B862-6F41-11d4-97F2-0060977EE84E]");
    EXPECT_NE(text.find("RetracementItem=16744448,3,1.500000,A,B\n"), std::string::npos);
    MemoryStream in;
    in.data = text;
    ProjectionSettings r;
    ASSERT_TRUE(ReadBlock(&in.s, r));
    EXPECT_EQ(r.levels, s.levels);
    EXPECT_EQ(Written(r), text);

    const struct {
        const char* name;
        std::string block;
        bool accepted;
        int showLabels;
        size_t levels;
        const char* title;
    } rows[] = {
        {"upper-case GUID refused", "[64D6B862-6F41-11D4-97F2-0060977EE84E]\nShowLabels=No\n", false, 1, 13,
         "PriceProjections Study(D,PC:)"},
        {"no level line", "[64D6B862-6F41-11d4-97F2-0060977EE84E]\nBarSource=0\n", true, 1, 0,
         "PriceProjections Study(D)"},
        {"yes in lower case", "[64D6B862-6F41-11d4-97F2-0060977EE84E]\nshowlabels=yes\n", true, 1, 0,
         "PriceProjections Study(D,PC:)"},
        {"1 is not yes", "[64D6B862-6F41-11d4-97F2-0060977EE84E]\nShowLabels=1\nRetracementItem=1\n", true, 0, 1,
         "PriceProjections Study(D,PC:)"},
    };
    for (const auto& row : rows) {
        MemoryStream m;
        m.data = row.block;
        ProjectionSettings t;
        t.levels = DefaultLevels();
        EXPECT_EQ(ReadBlock(&m.s, t), row.accepted) << row.name;
        EXPECT_EQ(t.showLabels, row.showLabels) << row.name;
        EXPECT_EQ(t.levels.size(), row.levels) << row.name;
        EXPECT_EQ(StudyTitle(t), row.title) << row.name;
    }
}

// A stored value the dialog could not have written reads as the dialog allows: a pen of 1 to 8,
// no level without a finite percent, a custom value that is no finite number as 0. The block and
// a style read alike, and what is read is what is written back.
TEST(PriceReach, StoredValuesReadAsTheDialogAllows)
{
    const struct {
        const char* item;
        std::vector<ProjectionLevel> levels;
    } rows[] = {
        {"1,99999,0.5,wide", {{1, 8, 0.5, "wide"}}},
        {"1,0,0.5,none", {{1, 1, 0.5, "none"}}},
        {"1,-3,0.5,neg", {{1, 1, 0.5, "neg"}}},
        {"1,8,0.5,eight", {{1, 8, 0.5, "eight"}}},
        {"1,99999,nan,", {}},
        {"1,2,inf,x", {}},
        {"1,2,-1e999,x", {}},
    };
    QTemporaryDir dir;
    const auto profile = tqkit::OpenPrivateProfile(dir.filePath("pricereach.ini"));
    for (const auto& row : rows) {
        MemoryStream in;
        in.data = std::string(kBlockOpen) + "\nCustomValue=1e999\nRetracementItem=" + row.item + "\n" + kBlockClose + "\n";
        ProjectionSettings s;
        s.customValue = 5;
        ASSERT_TRUE(ReadBlock(&in.s, s)) << row.item;
        EXPECT_EQ(s.levels, row.levels) << row.item;
        EXPECT_EQ(s.customValue, 0.0) << row.item;
        const std::string written = Written(s);
        EXPECT_NE(written.find("CustomValue=0.0000\n"), std::string::npos) << written;
        EXPECT_EQ(written.find("inf"), std::string::npos) << written;
        EXPECT_EQ(written.find("nan"), std::string::npos) << written;
        MemoryStream again;
        again.data = written;
        ProjectionSettings r;
        ASSERT_TRUE(ReadBlock(&again.s, r));
        EXPECT_EQ(Written(r), written) << row.item;

        profile->setValue("RetracementProfile/Count", 1);
        profile->setValue("RetracementProfile/RpName0", "Odd");
        profile->setValue("RetracementProfileOdd/RetracementItems", 1);
        profile->setValue("RetracementProfileOdd/RI0", row.item);
        std::vector<ProjectionLevel> loaded{{9, 9, 9, "before"}};
        ASSERT_TRUE(ProfileStore(*profile).Load("Odd", &loaded)) << row.item;
        EXPECT_EQ(loaded, row.levels) << row.item;
    }

    // The dialog's typed values follow the same rule: a percent that is no finite number is
    // neither added nor taken by Update; the custom value reads as 0.
    ProjectionSettings s;
    s.barSource = 9;
    s.levels = {{1, 2, 0.5, "a"}};
    ProjectionDialog dialog(nullptr, s, false, *profile);
    auto* list = dialog.findChild<QTreeWidget*>("27003");
    list->topLevelItem(0)->setSelected(true);
    for (const char* typed : {"nan", "inf", "1e999"}) {
        dialog.findChild<QLineEdit*>("27004")->setText(typed);
        dialog.AddLevel();
        dialog.UpdateLevel();
        EXPECT_EQ(dialog.Result().levels, s.levels) << typed;
    }
    dialog.findChild<QLineEdit*>("27001")->setText("1e999");
    dialog.accept();
    EXPECT_EQ(dialog.Result().customValue, 0.0);
}

TEST(PriceReach, LevelProfiles)
{
    QTemporaryDir dir;
    const auto profile = tqkit::OpenPrivateProfile(dir.filePath("pricereach.ini"));
    QSettings& settings = *profile;
    ProfileStore store(settings);
    const std::vector<ProjectionLevel> three = {{1, 1, 0.5, "x,y"}, {2, 2, 1.5, "b"}, {3, 3, 2.5, "c"}};
    EXPECT_FALSE(store.Save("", three));
    ASSERT_TRUE(store.Save("Wide", three));
    // Another letter case adds no name but keeps its levels under the name as typed: the stored
    // name's levels stay, and a third spelling without levels of its own reads the stored one's.
    ASSERT_TRUE(store.Save("WIDE", {three[0]}));
    EXPECT_EQ(store.Names(), QStringList{"Wide"});
    std::vector<ProjectionLevel> loaded;
    ASSERT_TRUE(store.Load("WIDE", &loaded));
    EXPECT_EQ(loaded, std::vector<ProjectionLevel>{three[0]});
    ASSERT_TRUE(store.Load("Wide", &loaded));
    EXPECT_EQ(loaded, three);
    ASSERT_TRUE(store.Load("wide", &loaded));
    EXPECT_EQ(loaded, three);
    ASSERT_TRUE(store.Save("Wide", three));
    ASSERT_TRUE(store.Load("Wide", &loaded));
    EXPECT_EQ(loaded, three);
    EXPECT_FALSE(store.Load("Narrow", &loaded));
    EXPECT_EQ(loaded, three) << "an unknown name changes nothing";

    // An empty line in the middle is skipped.
    settings.setValue("RetracementProfileWide/RI1", "");
    ASSERT_TRUE(store.Load("wide", &loaded));
    EXPECT_EQ(loaded.size(), 2u);

    // Deleting the name leaves its levels; saving it again overwrites them.
    store.Delete("wIDE");
    EXPECT_TRUE(store.Names().isEmpty());
    EXPECT_EQ(settings.value("RetracementProfileWide/RetracementItems").toInt(), 3);
    ASSERT_TRUE(store.Save("Wide", {three[2]}));
    ASSERT_TRUE(store.Load("Wide", &loaded));
    EXPECT_EQ(loaded, std::vector<ProjectionLevel>{three[2]});

    // The values survive the file.
    settings.sync();
    const auto reopened = tqkit::OpenPrivateProfile(dir.filePath("pricereach.ini"));
    QSettings& again = *reopened;
    ASSERT_TRUE(ProfileStore(again).Load("Wide", &loaded));
    EXPECT_EQ(loaded, std::vector<ProjectionLevel>{three[2]});
    SaveColumnLayout(again, {{2, 0, 1}, {40, 50, 60}});
    const ColumnLayout layout = LoadColumnLayout(again);
    EXPECT_EQ(layout.order, (QList<int>{2, 0, 1}));
    EXPECT_EQ(layout.widths, (QList<int>{40, 50, 60}));
}

// A damaged count (two billion) in the module's file, with two entries under it: each list reads
// the two entries at once. A walk to the count would take hours and hold billions of names; the
// watch ends the run with a failure long before that.
TEST(PriceReach, LevelProfilesWithADamagedCountReadTheEntriesTheFileHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pricereach.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[RetracementProfile]\nCount=2000000000\nRpName0=Fib\nRpName1=Wide\n\n"
               "[RetracementProfileFib]\nRetracementItems=2000000000\nRI0=1,2,0.5,a\nRI1=3,4,1.5,b\n");
    file.close();
    const auto profile = tqkit::OpenPrivateProfile(path);
    const struct {
        const char* list;
        std::function<QStringList()> read;
        QStringList expected;
    } rows[] = {
        {"names", [&] { return ProfileStore(*profile).Names(); }, {"Fib", "Wide"}},
        {"levels",
         [&] {
             std::vector<ProjectionLevel> levels;
             EXPECT_TRUE(ProfileStore(*profile).Load("Fib", &levels));
             QStringList tags;
             for (const ProjectionLevel& level : levels)
                 tags << QString::fromStdString(level.nameTag);
             return tags;
         },
         {"a", "b"}},
    };
    for (const auto& row : rows) {
        QStringList read;
        tq::test::runWithin(std::chrono::seconds(30), row.list, [&] { read = row.read(); });
        EXPECT_EQ(read, row.expected) << row.list;
    }
}

TEST(PriceReach, DialogEditsACopyAndAddsNoDuplicatePercent)
{
    QTemporaryDir dir;
    const auto profile = tqkit::OpenPrivateProfile(dir.filePath("pricereach.ini"));
    QSettings& settings = *profile;
    ProjectionSettings s;
    s.levels = DefaultLevels();
    ProjectionDialog dialog(nullptr, s, false, settings);
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("14000")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("27001")->isEnabled()) << "custom value only for Custom";
    dialog.findChild<QLineEdit*>("27004")->setText("0.38");
    dialog.AddLevel();
    EXPECT_EQ(dialog.Result().levels.size(), 13u) << "0.38 is in the list already";
    dialog.findChild<QLineEdit*>("27004")->setText("50");
    dialog.findChild<QLineEdit*>("27012")->setText("  Half  ");
    dialog.AddLevel();
    // The list writes a percent in four decimals without their trailing zeros.
    std::vector<std::string> shown;
    auto* list = dialog.findChild<QTreeWidget*>("27003");
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        shown.push_back(list->topLevelItem(row)->text(0).toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"-11.62", "-6.62", "-3.62", "-1.62", "-0.62", "-0.38", "0.38", "0.62",
                                               "1.62", "2.62", "3.62", "6.62", "11.62", "50."}));
    auto* source = dialog.findChild<QComboBox*>("27000");
    source->setCurrentIndex(source->findData(9));
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("27001")->isEnabled());
    dialog.findChild<QLineEdit*>("27001")->setText("100 1/2");
    dialog.findChild<QCheckBox*>("14017")->setChecked(true);
    dialog.accept();
    const ProjectionSettings& r = dialog.Result();
    ASSERT_EQ(r.levels.size(), 14u);
    EXPECT_EQ(r.levels.back().nameTag, "Half");
    EXPECT_EQ(r.barSource, 9);
    EXPECT_EQ(r.customValue, 100.5);
    EXPECT_EQ(r.showPrices, 1);
    EXPECT_EQ(r.interval, "D");
    EXPECT_EQ(s.levels.size(), 13u) << "the study's own settings are untouched";
    EXPECT_EQ(settings.value("DlgSettings/LcColCount").toInt(), 3);
}

// The Styles' Load of the settings dialog over the module's own profile file, as the plug-in
// opens it: a file in the stored form (every level line as written by the platform's profile
// functions, unquoted, one of them empty) and a file this module wrote before (through Qt's INI
// writer: quoted lines, a name with a blank escaped in the section) both load their levels; a
// Save writes the stored form, which loads again.
TEST(PriceReach, StylesLoadTheStoredFormAndTheEarlierFileAndSaveTheStoredForm)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("TOLVANEQUOTE_HOME", home.path().toUtf8());
    const QString path = home.filePath("pricereach.ini");
    const std::vector<ProjectionLevel> earlier = {{65280, 2, 0.38, "T1"}, {255, 1, 0.62, "a,b"}};
    struct Case {
        const char* name;
        std::function<void()> write;
        QString style;
        std::vector<ProjectionLevel> levels;
    };
    const std::vector<Case> cases = {
        {"the stored form",
         [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("[RetracementProfile]\r\nCount=1\r\nRpName0=Quarter\r\n\r\n"
                     "[RetracementProfileQuarter]\r\nRetracementItems=3\r\nRI0=255,3,1.5,Q1\r\n"
                     "RI1=\r\n\r\nRI2=65280,2,-2,Q2\r\n");
         },
         "Quarter", {{255, 3, 1.5, "Q1"}, {65280, 2, -2, "Q2"}}},
        {"a file written before",
         [&] {
             QFile::remove(path);
             QSettings qtIni(path, QSettings::IniFormat);
             ASSERT_TRUE(ProfileStore(qtIni).Save("Old Fib", earlier));
             qtIni.sync();
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QByteArray text = f.readAll();
             ASSERT_TRUE(text.contains("RI0=\"65280,2,0.38,T1\"")) << text.toStdString();
         },
         "Old Fib", earlier},
    };
    for (const Case& c : cases) {
        c.write();
        tqkit::PluginModule module("pricereach", "Tolvane Study PriceProjections", "");
        ProjectionSettings s;
        s.levels = DefaultLevels();
        ProjectionDialog dialog(nullptr, s, false, module.Settings());
        auto* styles = dialog.findChild<QComboBox*>("27014");
        ASSERT_TRUE(styles) << c.name;
        ASSERT_EQ(styles->count(), 1) << c.name;
        EXPECT_EQ(styles->itemText(0), c.style) << c.name;
        styles->setCurrentIndex(0);
        dialog.findChild<QPushButton*>("27016")->click();
        EXPECT_EQ(dialog.Result().levels, c.levels) << c.name;

        // Saved under another name, the levels are written in the stored form, and load again.
        styles->setEditText("Kept");
        dialog.findChild<QPushButton*>("27015")->click();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains(QStringLiteral("\n[RetracementProfileKept]\nRetracementItems=%1\nRI0=")
                                      .arg(c.levels.size())
                                      .toUtf8()))
            << text.toStdString();
        EXPECT_FALSE(text.contains('"')) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("RI0=%1,%2,%3,%4\n")
                                      .arg(c.levels[0].color)
                                      .arg(c.levels[0].thickness)
                                      .arg(c.levels[0].percent)
                                      .arg(QString::fromStdString(c.levels[0].nameTag))
                                      .toUtf8()))
            << text.toStdString();
        std::vector<ProjectionLevel> again;
        const auto reopened = tqkit::OpenPrivateProfile(path);
        ASSERT_TRUE(ProfileStore(*reopened).Load("Kept", &again)) << c.name;
        EXPECT_EQ(again, c.levels) << c.name;
        ASSERT_TRUE(ProfileStore(*reopened).Load(c.style, &again)) << c.name;
        EXPECT_EQ(again, c.levels) << c.name << ": the loaded style is still there";
    }
    qunsetenv("TOLVANEQUOTE_HOME");
}

// The styles are read from the file at each command: a style another program saved while the
// dialog was open loads, and a Save keeps that program's name in the list.
TEST(PriceReach, StylesReadTheFileAfreshAtEachCommand)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("TOLVANEQUOTE_HOME", home.path().toUtf8());
    const QString path = home.filePath("pricereach.ini");
    const auto writeFile = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    writeFile("[RetracementProfile]\r\nCount=1\r\nRpName0=First\r\n\r\n"
              "[RetracementProfileFirst]\r\nRetracementItems=1\r\nRI0=1,1,1,F\r\n");
    tqkit::PluginModule module("pricereach", "Tolvane Study PriceProjections", "");
    ProjectionSettings s;
    s.levels = DefaultLevels();
    ProjectionDialog dialog(nullptr, s, false, module.Settings());
    auto* styles = dialog.findChild<QComboBox*>("27014");
    ASSERT_EQ(styles->count(), 1);

    // Another instance of the program saves a second style behind the dialog's back.
    writeFile("[RetracementProfile]\r\nCount=2\r\nRpName0=First\r\nRpName1=Second\r\n\r\n"
              "[RetracementProfileFirst]\r\nRetracementItems=1\r\nRI0=1,1,1,F\r\n\r\n"
              "[RetracementProfileSecond]\r\nRetracementItems=2\r\nRI0=2,2,2,S\r\nRI1=3,3,3,T\r\n");
    styles->setEditText("Second");
    dialog.findChild<QPushButton*>("27016")->click();
    EXPECT_EQ(dialog.Result().levels, (std::vector<ProjectionLevel>{{2, 2, 2, "S"}, {3, 3, 3, "T"}}));

    styles->setEditText("Third");
    dialog.findChild<QPushButton*>("27015")->click();
    const auto reopened = tqkit::OpenPrivateProfile(path);
    EXPECT_EQ(ProfileStore(*reopened).Names(), (QStringList{"First", "Second", "Third"}));

    // The module's settings, as every other dialog of a plug-in takes them, read the file afresh.
    writeFile("[RetracementProfile]\r\nCount=1\r\nRpName0=Only\r\n");
    EXPECT_EQ(module.Settings().value("RetracementProfile/RpName0").toString(), "Only");
    qunsetenv("TOLVANEQUOTE_HOME");
}

// The level list's columns are each as wide as their text, the last as well (it filled the list
// and was stored so), and the stored widths are those. The module's file holds its keys in the
// order they are written: "RI10" after "RI9", not after "RI1".
TEST(PriceReach, ColumnsAsWideAsTheirTextAndKeysInWriteOrder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("TOLVANEQUOTE_HOME", home.path().toUtf8());
    const QString path = home.filePath("pricereach.ini");
    {
        tqkit::PluginModule module("pricereach", "Tolvane Study PriceProjections", "");
        ProjectionSettings s;
        s.levels = DefaultLevels();   // thirteen levels: RI0 to RI12
        ProjectionDialog dialog(nullptr, s, false, module.Settings());
        dialog.show();
        auto* list = dialog.findChild<QTreeWidget*>("27003");
        ASSERT_NE(list, nullptr);
        const QFontMetrics metrics(list->font());
        QList<int> expected;
        for (const char* text : {"PercentXX", "ColorX", "Name TagX"})
            expected << metrics.horizontalAdvance(QString::fromLatin1(text)) + 12;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(list->columnWidth(c), expected[c]) << c;
        auto* styles = dialog.findChild<QComboBox*>("27014");
        styles->setEditText("Fib");
        dialog.findChild<QPushButton*>("27015")->click();
        dialog.accept();
        QStringList widths;
        for (int w : expected)
            widths << QString::number(w);
        EXPECT_EQ(module.Settings().value("DlgSettings/LcWidthProfile").toString(), widths.join(','));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList keys;
    bool inFib = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith('['))
            inFib = line == "[RetracementProfileFib]";
        else if (inFib && line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('=')));
    }
    QStringList written{"RetracementItems"};
    for (int i = 0; i < 13; ++i)
        written << QStringLiteral("RI%1").arg(i);
    EXPECT_EQ(keys, written);
    qunsetenv("TOLVANEQUOTE_HOME");
}

// The settings dialog opens centred over the chart window it was opened for, which lies off the
// centre of the frame that holds it.
TEST(PriceReach, TheDialogOpensCentredOnItsChartWindow)
{
    QTemporaryDir dir;
    const auto profile = tqkit::OpenPrivateProfile(dir.filePath("pricereach.ini"));
    dialog_centre::OffCentreWindow chart;
    ProjectionSettings s;
    s.levels = DefaultLevels();
    const QPoint centre = dialog_centre::DialogOpenedBy([&] {
        ProjectionDialog dialog(chart.window, s, false, *profile);
        dialog.exec();
    }).centre;
    EXPECT_LE((centre - chart.Centre()).manhattanLength(), 2);
}
