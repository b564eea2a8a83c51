// Every list the program keeps in its profile as a count entry and numbered item entries, read
// through its real reader from a profile whose count is damaged (two billion) while the section
// holds two items. A reader that walks to the count makes two billion profile reads, which takes
// hours: the watch ends the run with a failure long before that, and long after a read that
// stops at the items on a machine busy with a build.

#include "app/status_bar.h"
#include "app/symbol_bar.h"
#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/formula_panel.h"
#include "framework/tab_strip.h"
#include "host/web_viewer.h"
#include "sheets/my_lists.h"
#include "studies/line_tool_channels.h"
#include "util/profile.h"
#include "test_support.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace {

constexpr int kDamagedCount = 2000000000;
constexpr std::chrono::seconds kReadLimit{30};

QStringList ComboItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

QStringList LevelTexts(const RetracementItemList& levels)
{
    QStringList texts;
    for (const RetracementItem& level : levels)
        texts << QString::fromStdString(FormatRetracementItem(level));
    return texts;
}

QStringList ColorTexts(const std::vector<uint32_t>& colors)
{
    QStringList texts;
    for (uint32_t c : colors)
        texts << QString::number(c);
    return texts;
}

struct CountedList {
    const char* reader;
    const char* section;
    const char* countEntry;
    const char* itemPrefix;
    QStringList items;      // stored as itemPrefix0 and itemPrefix1
    QStringList expected;   // what the reader gives back
    std::function<QStringList()> read;
    std::function<void()> prepare = {};   // what else the reader needs in the profile
};

void PrintTo(const CountedList& list, std::ostream* out) { *out << list.reader; }

const QStringList kLevels = {"255,1,0,38.2000,1", "65280,2,1,61.8000,1"};

const CountedList kLists[] = {
    {"CTabStrip::LoadTabs", "WorkspaceBar", "TabCount", "TabEntry", {"a.wkf", "b.wkf"}, {"a.wkf", "b.wkf"},
     [] {
         CTabStrip strip(1, nullptr);
         strip.LoadTabs();
         return strip.Keys();
     }},
    {"FillIntervalCombo", "AddStudyFormula", "IntervalCount", "Interval", {"5", "D"}, {"5", "D"},
     [] {
         QComboBox combo;
         FillIntervalCombo(&combo, QStringLiteral("AddStudyFormula"));
         return ComboItems(combo);
     }},
    {"MyListNames", "MyLists", "Count", "List", {"/lists/a.txt", "/lists/b.txt"}, {"/lists/a.txt", "/lists/b.txt"},
     [] { return MyListNames(); }},
    // Rewriting the list clears the entries past the new end: as far as the section holds them.
    {"AddKnownMyList", "MyLists", "Count", "List", {"/lists/a.txt", "/lists/b.txt"},
     {"/lists/a.txt", "/lists/b.txt", "/lists/c.txt"},
     [] {
         AddKnownMyList(QStringLiteral("/lists/c.txt"));
         return MyListNames();
     }},
    {"RetracementProfileStore names", "RetracementProfile", "Count", "RpName", {"Fib", "Wide"}, {"Fib", "Wide"},
     [] {
         const RetracementProfileStore store;
         QStringList names;
         for (const std::string& name : store.Names())
             names << QString::fromStdString(name);
         return names;
     }},
    {"RetracementProfileStore::LoadProfile", "RetracementProfileFib", "RetracementItems", "RI", kLevels, kLevels,
     [] {
         RetracementProfileStore store;
         store.LoadProfile("Fib");
         return LevelTexts(store.Levels());
     },
     [] {
         WriteProfileInt(QStringLiteral("RetracementProfile"), QStringLiteral("Count"), kDamagedCount);
         WriteProfileString(QStringLiteral("RetracementProfile"), QStringLiteral("RpName0"), QStringLiteral("Fib"));
     }},
    {"CLtRetracement::LoadDefaults", "LineRetracement", "RetracementItems", "RI", kLevels, kLevels,
     [] { return LevelTexts(CLtRetracement(true).levels); }},
    {"CWebViewer::LoadHistory", "WebAddress", "WebAddressCount", "Addr", {"http://a.example/", "http://b.example/"},
     {"http://a.example/", "http://b.example/"},
     [] {
         CWebViewer viewer(nullptr, nullptr);
         return ComboItems(*viewer.AddressBox());
     }},
    {"LoadStatusBarSettings", "StatusBarSettings", "Count", "Entry", {"Server Name", "DJIA"}, {"Server Name", "DJIA"},
     [] {
         BuildStatusPaneCatalog();
         LoadStatusBarSettings();
         QStringList names;
         for (const CStatusPaneKind* kind : ShownPanesInOrder())
             names << kind->name;
         FreeStatusPaneCatalog();
         return names;
     }},
    {"CSymbolBar::Initialise", CSymbolBar::kCaption, "SymbolCount", "Symbol", {"IBM", "MSFT"}, {"IBM", "MSFT"},
     [] {
         CSymbolBar bar;
         bar.Initialise();
         return bar.SymbolItems();
     }},
    {"LoadPaletteList", "PaletteList", "Count", "Pal", {"255", "65280"}, {"255", "65280"},
     [] {
         std::vector<uint32_t> palette;
         LoadPaletteList(palette);
         return ColorTexts(palette);
     }},
    {"UserPaletteColors", "UserPalette", "Count", "PalEntry", {"255", "65280"}, {"255", "65280"},
     [] { return ColorTexts(UserPaletteColors()); }},
};

class CountedListTest : public ::testing::TestWithParam<CountedList> {};

TEST_P(CountedListTest, ADamagedCountReadsTheHeldItemsAtOnce)
{
    const CountedList& list = GetParam();
    const QString section = QString::fromLatin1(list.section);
    if (list.prepare)
        list.prepare();
    WriteProfileInt(section, QString::fromLatin1(list.countEntry), kDamagedCount);
    for (int i = 0; i < list.items.size(); ++i)
        WriteProfileString(section, QString::fromLatin1(list.itemPrefix) + QString::number(i), list.items[i]);
    QStringList read;
    tq::test::runWithin(kReadLimit, list.reader, [&] { read = list.read(); });
    EXPECT_EQ(read, list.expected) << list.reader;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, CountedListTest, ::testing::ValuesIn(kLists),
                         [](const ::testing::TestParamInfo<CountedList>& info) {
                             std::string name;
                             for (const char* c = info.param.reader; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
