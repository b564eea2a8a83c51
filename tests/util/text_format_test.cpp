#include "util/home_folder.h"
#include "util/text_format.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(TextFormat, Numbers)
{
    const std::string sep = ThousandsSeparator();
    const struct { std::string got, expected; } cases[] = {
        {FormatLargeNumber(999), "999"},
        {FormatLargeNumber(1500), "1.50K"},
        {FormatLargeNumber(2500000), "2.50 mil"},
        {FormatLargeNumber(3000000000.0), "3.00 bil"},
        {FormatGroupedDecimals(123.456, 2), "123.46"},
        {FormatGroupedDecimals(-1234567.5, 1), "-1,234,567.5"},
        {FormatGroupedDecimals(1234, 0), "1,234"},
        {FormatGroupedInt(-1234567), "-1" + sep + "234" + sep + "567"},
        {FormatGroupedInt(999), "999"},
        {FormatGroupedNumber(1234.5), "1" + sep + "234.5"},
        {FormatGroupedNumber(-0.25), "-0.25"},
        {FormatGroupedNumber(0.99999), "1"},
        {FormatGroupedNumber(12), "12"},
        {FormatTrimmedDecimal(2.0), "2."},
        {FormatTrimmedDecimal(2.125), "2.125"},
        {FormatFraction(16.18, 64), "16 11/64"},
        {FormatFraction(-2.5, 256), "-2 1/2"},
        {FormatFraction(0.375, 8), "3/8"},
        {FormatFraction(0.0, 32), "0"},
        {FormatFraction(5.0, 16), "5 "},
        {FormatDecimals(1.23456, 3), "1.235"},
        {FormatTwoDecimals(0.5), "0.50"},
        {Colon255Suffix(true), ":255"},
        {Colon255Suffix(false), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

// Every grouped figure reads as the program's other figures do, whatever the desktop's language:
// "," between thousands and "." before the decimals, like the columns beside it and the formulas
// that drop its commas. Checked in runs under the C, a German and a French desktop, whose own
// marks ("." and ","; a blank and ",") would make 1234.5 read as another number.
TEST(TextFormat, GroupedFiguresReadAlikeUnderEveryDesktopLocale)
{
    const QString locale = tq::test::localeOfThisRun();
    if (locale.isEmpty()) {
        for (const char* name : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            QByteArray said;
            EXPECT_TRUE(tq::test::runUnderLocale(
                QStringLiteral("TextFormat.GroupedFiguresReadAlikeUnderEveryDesktopLocale"),
                QString::fromLatin1(name), &said))
                << name << "\n" << said.toStdString();
        }
        return;
    }
    // The run really is under that desktop: otherwise the table below would prove nothing.
    if (locale.startsWith(QLatin1String("de_")))
        EXPECT_EQ(QLocale::system().groupSeparator(), QStringLiteral("."));
    if (locale.startsWith(QLatin1String("fr_")))
        EXPECT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
    const struct { std::string got, expected; } cases[] = {
        {FormatGroupedNumber(1234.5), "1,234.5"},
        {FormatGroupedNumber(-1234567.25), "-1,234,567.25"},
        {FormatGroupedNumber(1000), "1,000"},
        {FormatGroupedNumber(999.125), "999.125"},
        {FormatGroupedNumber(-0.5), "-0.5"},
        {FormatGroupedInt(-1234567), "-1,234,567"},
        {FormatGroupedInt(999), "999"},
        {FormatGroupedDecimals(1234.5, 2), "1,234.50"},
        {FormatLargeNumber(999), "999"},
        {ThousandsSeparator(), ","},
        // A formula built from a grouped figure drops its commas and must keep its value.
        {RemoveCommas(FormatGroupedNumber(1234567.5)), "1234567.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << locale.toStdString();
}

TEST(TextFormat, DecimalsAsPrintfWritesThem)
{
    // Sheets format every change they show without printf; the text must stay printf's, to the
    // last rounded digit, grouped or not, except that a value rounding to zero has no sign.
    const double values[] = {0.0, -0.0, 0.005, 0.015, 0.125, 1.005, 2.675, -0.004, -0.005,
                             99.995, 999.5, 1234.5678, -1234567.891, 1e15 + 0.3, 123456789012.5,
                             5e-324, 1.7976931348623157e308};
    for (const double v : values) {
        for (int decimals = 0; decimals <= 10; ++decimals) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            std::string plain = expected;
            if (plain[0] == '-' && plain.find_first_not_of("0.", 1) == std::string::npos)
                plain.erase(0, 1);
            EXPECT_EQ(FormatDecimals(v, decimals), plain) << v << " " << decimals;
            std::string grouped = plain;
            const std::size_t sign = grouped[0] == '-' ? 1 : 0;
            for (std::size_t at = std::min(grouped.find('.'), grouped.size()); at > sign + 3;)
                grouped.insert(at -= 3, ",");
            EXPECT_EQ(FormatGroupedDecimals(v, decimals), grouped) << v << " " << decimals;
        }
    }
    // Values that round to zero, in every form a sheet's Decimal and Percent formats write.
    const struct {
        std::string text;
        const char* expected;
    } zeros[] = {
        {FormatTwoDecimals(-0.001), "0.00"},          {FormatTwoDecimals(-0.0), "0.00"},
        {FormatGroupedDecimals(-0.004, 2), "0.00"},   {FormatGroupedDecimals(-0.4, 0), "0"},
        {FormatGroupedDecimals(-0.00004, 4), "0.0000"}, {FormatDecimals(-1e-12, 10), "0.0000000000"},
        {FormatGroupedDecimals(-0.006, 2), "-0.01"},  {FormatDecimals(-0.5001, 0), "-1"},
    };
    for (const auto& z : zeros)
        EXPECT_EQ(z.text, z.expected);
    EXPECT_EQ(FormatGroupedDecimals(-999999.999, 2), "-1,000,000.00");
    // What the buffer cannot hold, and what is no number, still reads as printf writes it.
    EXPECT_EQ(FormatTwoDecimals(1.0 / 0.0), "inf");
    EXPECT_EQ(FormatGroupedDecimals(-1.0 / 0.0, 2), "-inf");
    char small[8];
    EXPECT_EQ(FormatDecimalsInto(1234.5, 2, true, small, sizeof small), 0u);
    EXPECT_EQ(FormatDecimalsInto(234.5, 2, true, small, sizeof small), 6u);
    EXPECT_STREQ(small, "234.50");
    EXPECT_EQ(FormatDecimalsInto(1.0, -1, false, small, sizeof small), 0u);
}

TEST(TextFormat, TimesAndDates)
{
    const struct { int h, m, s; bool suffix; const char* expected; } cases[] = {
        {12, 30, 0, true, "12:30:00 PM"},
        {0, 15, 0, true, "12:15:00 AM"},
        {13, 5, 9, true, "01:05:09 PM"},
        {11, 59, 59, true, "11:59:59 AM"},
        // The market's time reads on the 24-hour clock: a 12-hour time never goes without AM/PM.
        {23, 0, 0, false, "23:00:00"},
        {14, 24, 40, false, "14:24:40"},
        {0, 0, 5, false, "00:00:05"},
        {12, 0, 0, false, "12:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTimeOfDay(c.h, c.m, c.s, c.suffix), c.expected);
    }
    EXPECT_EQ(FormatDateMDY(2024, 3, 7), "03/07/2024");
    EXPECT_EQ(TwoDigitYear(1999), 99);
    EXPECT_EQ(TwoDigitYear(2005), 5);
}

TEST(TextFormat, FeedTimeWords)
{
    EXPECT_EQ(FeedTimeToDate(43200), MakeFeedDate(1801, 1, 2));
    EXPECT_EQ(FeedTimeToDate(1), MakeFeedDate(1801, 1, 1, 0, 0, 2));
    EXPECT_EQ(DateToFeedTime(MakeFeedDate(1801, 1, 2, 12, 0, 3)), 64801u);
    EXPECT_EQ(DateToFeedTime(MakeFeedDate(1800, 12, 31)), 0u);
    const FeedTime now = DateToFeedTime(MakeFeedDate(2024, 6, 28, 15, 59, 58));
    EXPECT_EQ(FeedTimeToDate(now), MakeFeedDate(2024, 6, 28, 15, 59, 58));
    EXPECT_EQ(FeedTimeToDate(0xFFFFFFFFu) - FeedTimeZero(), std::chrono::seconds(2 * 4294967295LL));
}

TEST(TextFormat, Prices)
{
    const struct { const char* text; double expected; } cases[] = {
        {"12 3/8", 12.375}, {"3/8", 0.375}, {"12", 12.0}, {"12.25", 12.25},
        {"5 1/0", 5.0}, {"-2 1/2", -1.5}, {"", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ParsePriceText(c.text), c.expected) << c.text;
    }
}

TEST(TextFormat, Texts)
{
    EXPECT_EQ(CutAtComma("MSFT,Microsoft"), "MSFT");
    EXPECT_EQ(TextBeforeLastComma("a,b,c"), "a,b");
    EXPECT_EQ(TextAfterColon("ISLD:MSFT"), "MSFT");
    EXPECT_EQ(TextAfterColon("MSFT"), "MSFT");
    EXPECT_EQ(RemoveCommas("1,234,567"), "1234567");
    EXPECT_EQ(ExpandNewlineEscapes("a\\nb"), "a\r\nb");
    EXPECT_EQ(FirstLetterIfNotNumber("Daily"), "D");
    EXPECT_EQ(FirstLetterIfNotNumber("15"), "15");
    EXPECT_TRUE(IsIsldSymbol("isld:msft"));
    EXPECT_TRUE(IsKestrunSymbol("Kestrun:Layout"));
    EXPECT_FALSE(IsKestrunSymbol("KESTRUN"));
    EXPECT_EQ(StripKestrunPrefix("KESTRUN:Layout"), "Layout");
    EXPECT_EQ(ParseRgbText("255,128,1"), 0x0180FFu);

    char buf[] = "a,,b";
    std::vector<std::string> tokens;
    for (char* t = NextToken(buf, ','); t; t = NextToken(nullptr, ','))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b"}));
    char word[] = "MSFT Microsoft";
    CutAtSpace(word);
    EXPECT_STREQ(word, "MSFT");

    const std::string secret = "pa55word";
    const std::string scrambled = ScrambleText(secret);
    for (size_t i = 0; i < secret.size(); ++i) {
        EXPECT_NE(scrambled[i], secret[i]);
    }
    EXPECT_EQ(UnscrambleText(scrambled), secret);

    std::array<uint8_t, 16> guid{};
    EXPECT_EQ(GuidFromText("840A6081-FE0C-11d3-97AA-0060977EE84E", guid), 0);
    EXPECT_EQ(GuidToText(guid), "840A6081-FE0C-11D3-97AA-0060977EE84E");
    EXPECT_NE(GuidFromText("not a guid", guid), 0);

    std::unique_ptr<QMimeData> data(MakeTextDataSource("MSFT", "text/plain"));
    ASSERT_TRUE(data);
    EXPECT_EQ(GetDataObjectText(data.get(), "text/plain"), "MSFT");
    EXPECT_EQ(GetDataObjectText(data.get(), "application/x-other"), "");
    EXPECT_EQ(MakeTextDataSource("", "text/plain"), nullptr);
}

TEST(TextFormat, Paths)
{
    const struct { const char* path; const char* file; const char* folder; const char* ext; } cases[] = {
        {"C:\\Data\\", "C:\\Data\\", "C:\\Data", ""},
        {"chart.qnc", "chart.qnc", "", "qnc"},
        {"/home/u/a.b/file", "file", "/home/u/a.b", ""},
        {"User\\Lists\\my.list.txt", "my.list.txt", "User\\Lists", "txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameOfPath(c.path), c.file) << c.path;
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtensionOfPath(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(StripExtension("a/b.txt"), "a/b");
    EXPECT_EQ(AddSlash(""), "/");
    EXPECT_EQ(AddSlash("MyPubSub"), "MyPubSub/");
    EXPECT_EQ(AddBackslash("dir\\"), "dir\\");
    EXPECT_EQ(JoinPath("/tmp/x", "f.txt"), "/tmp/x/f.txt");
}

TEST(TextFormat, DeleteFolderTreeStaysInsideTheHomeFolder)
{
    namespace fs = std::filesystem;
    const fs::path home = ProgramHomeFolder().toStdString();
    const fs::path outside = fs::path(home).parent_path() / (home.filename().string() + "-outside");
    fs::create_directories(outside / "keep");
    std::ofstream(outside / "keep" / "precious.txt") << "x";
    fs::create_directories(home / "Temp" / "sub");
    std::ofstream(home / "Temp" / "sub" / "f.tmp") << "x";
    fs::create_directory_symlink(outside / "keep", home / "Temp" / "link");
    fs::create_directory_symlink(outside, home / "Out");

    EXPECT_FALSE(DeleteFolderTree(outside.string()));
    EXPECT_FALSE(DeleteFolderTree((home / "Out" / "keep").string()));   // a link leads out
    EXPECT_FALSE(DeleteFolderTree((home / "Temp" / ".." / "..").string()));
    EXPECT_FALSE(DeleteFolderTree(home.string()));
    EXPECT_TRUE(DeleteFolderTree((home / "Temp").string()));
    EXPECT_FALSE(fs::exists(home / "Temp"));
    EXPECT_TRUE(fs::exists(outside / "keep" / "precious.txt"));
    EXPECT_TRUE(DeleteFolderTree((home / "NotThere").string()));
    fs::remove_all(outside);
}

} // namespace
