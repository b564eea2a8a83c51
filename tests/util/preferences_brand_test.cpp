#include "util/app_preferences.h"
#include "util/brand.h"
#include "util/home_folder.h"
#include "util/message_boxes.h"
#include "util/private_profile.h"
#include "util/profile.h"

#include <climits>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(AppPreferences, DefaultsAndClamps)
{
    const QString s = "AppPreferences";
    const struct { const char* key; const char* stored; int CAppPreferences::*field; int expected; } cases[] = {
        {"MruFiles", "25", &CAppPreferences::MruFiles, 10},
        {"MruFiles", nullptr, &CAppPreferences::MruFiles, 4},
        {"QcBarCache", "500", &CAppPreferences::QcBarCache, 100000},
        {"QcBarCache", "5000", &CAppPreferences::QcBarCache, 5000},
        {"QcTsCache", "999", &CAppPreferences::QcTsCache, 10000},
        {"QcHlCache", "0", &CAppPreferences::QcHlCache, 100},
        {"QcHlCache", "5", &CAppPreferences::QcHlCache, 5},
        {"QcHlCache", "junk", &CAppPreferences::QcHlCache, 100},
        {"RemoveTemp", nullptr, &CAppPreferences::RemoveTemp, 1},
        {"ConfirmWindowClosing", "No", &CAppPreferences::ConfirmWindowClosing, 0},
        {"SisSend", "black", &CAppPreferences::SisSend, 0},      // names are case-sensitive: White
        {"SisSend", "Black", &CAppPreferences::SisSend, 7},
        {"SisSend", "Purple", &CAppPreferences::SisSend, 0},     // unknown: White
        {"SisCom", nullptr, &CAppPreferences::SisCom, 0},
        {"SisReceive", nullptr, &CAppPreferences::SisReceive, 7},
    };
    for (const auto& c : cases) {
        RemoveProfileEntry(s, c.key);
        if (c.stored)
            WriteProfileString(s, c.key, c.stored);
        CAppPreferences p;
        p.Load();
        EXPECT_EQ(p.*(c.field), c.expected) << c.key << "=" << (c.stored ? c.stored : "(missing)");
        RemoveProfileEntry(s, c.key);
    }
    CAppPreferences fresh;
    fresh.Load();
    EXPECT_DOUBLE_EQ(fresh.GreekCOC, 0.05);
    EXPECT_EQ(fresh.DefaultFont.faceName(), "Arial");
    EXPECT_EQ(fresh.FirstStartDone, 0);
}

TEST(AppPreferences, SaveThenLoadGivesEveryFieldBack)
{
    CAppPreferences a;
    a.Load();
    a.AutoSaveEnabled = 1; a.AutoSaveRate = 9; a.UserDir = "/data/user"; a.AutoRate = 30;
    a.AutoLoadLayoutName = "Day trading"; a.AutoLoadLayout = 1; a.QcBarCache = 2000;
    a.GreekCOC = 0.0375; a.GreekIRate = 0.0421; a.GreekUseLast = 1; a.RemoveTemp = 0;
    a.MruFiles = 7; a.BgBadConn = 0x00FF8000; a.FirstStartDone = 1; a.FirstTimeMaximize = 0;
    a.SisCom = 3; a.SisSend = 6; a.SisReceive = 1; a.PublishingServer = "pub.example.org";
    a.AllSessions = 1;
    a.DefaultFont.lfHeight = -15; a.DefaultFont.lfWeight = 700; a.DefaultFont.setFaceName("DejaVu Sans");
    a.Save();
    CAppPreferences b;
    b.Load();
    EXPECT_EQ(b.AutoSaveEnabled, 1);
    EXPECT_EQ(b.AutoSaveRate, 9);
    EXPECT_EQ(b.UserDir, "/data/user");
    EXPECT_EQ(b.AutoLoadLayoutName, "Day trading");
    EXPECT_EQ(b.QcBarCache, 2000);
    EXPECT_DOUBLE_EQ(b.GreekCOC, 0.0375);
    EXPECT_DOUBLE_EQ(b.GreekIRate, 0.0421);
    EXPECT_EQ(b.GreekUseLast, 1);
    EXPECT_EQ(b.RemoveTemp, 0);
    EXPECT_EQ(b.MruFiles, 7);
    EXPECT_EQ(b.BgBadConn, 0x00FF8000u);
    EXPECT_EQ(b.FirstStartDone, 1);
    EXPECT_EQ(b.FirstTimeMaximize, 0);
    EXPECT_EQ(b.SisCom, 3);
    EXPECT_EQ(b.SisSend, 6);
    EXPECT_EQ(b.SisReceive, 1);
    EXPECT_EQ(b.PublishingServer, "pub.example.org");
    EXPECT_EQ(b.AllSessions, 1);
    EXPECT_EQ(b.DefaultFont.lfHeight, -15);
    EXPECT_EQ(b.DefaultFont.lfWeight, 700);
    EXPECT_EQ(b.DefaultFont.faceName(), "DejaVu Sans");
    EXPECT_EQ(GetProfileString("AppPreferences", "SisSend"), "BrightRed");
}

TEST(AppPreferences, OldPlainPasswordLeavesTheProfile)
{
    WriteProfileString("AppPreferences", "PublishingPassword", "secret");
    CAppPreferences p;
    p.Load();
    EXPECT_FALSE(HasProfileEntry("AppPreferences", "PublishingPassword"));
    p.Save();
    EXPECT_FALSE(HasProfileEntry("AppPreferences", "PublishingPassword"));
}

TEST(AppPreferences, AppInfoBlock)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    WriteAppInfo(buf);
    buf.write("[Chart]\n");
    buf.seek(0);
    QStringList lines;
    ReadAppInfo(lines, buf);
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], "FileVersion=1.00");
    EXPECT_EQ(lines[3], "AppName=TolvaneQuote");
    EXPECT_EQ(lines[4], "Version=261");
    EXPECT_TRUE(lines.last().startsWith("Date="));
    QBuffer other;
    other.setData("[Chart]\nX=1\n");
    other.open(QIODevice::ReadOnly);
    QStringList none;
    ReadAppInfo(none, other);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ColorGroups, Names)
{
    EXPECT_STREQ(ColorGroupName(6), "BrightRed");
    EXPECT_STREQ(ColorGroupName(8), "");
    EXPECT_EQ(ColorGroupFromName("BRIGHTRED"), 0);
    EXPECT_EQ(ColorGroupFromName("BrightRed"), 6);
    EXPECT_EQ(ColorGroupFromName(""), 0);
}

TEST(PrivateProfile, WindowsSemantics)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("x.ini");
    WriteFile(ini, "; comment\n[Other]\nKey=other\n[ Brand ]\n  AppName =  \"Spaced Out\"  \nkey=first\nKEY=second\n[brand]\nKey=later section\n");
    EXPECT_EQ(ReadPrivateProfileString(ini, "BRAND", "appname"), "Spaced Out");
    EXPECT_EQ(ReadPrivateProfileString(ini, "brand", "Key"), "first");
    EXPECT_EQ(ReadPrivateProfileString(ini, "Brand", "Missing", "def"), "def");
    EXPECT_EQ(ReadPrivateProfileString(dir.filePath("none.ini"), "Brand", "Key", "def"), "def");
    EXPECT_EQ(ReadPrivateProfileInt(ini, "Brand", "Missing", 42), 42);

    ASSERT_TRUE(WritePrivateProfileString(ini, "other", "key", QString("new")));
    ASSERT_TRUE(WritePrivateProfileString(ini, "Other", "Added", QString("a\nInjected=1")));
    ASSERT_TRUE(WritePrivateProfileString(ini, "New", "K", QString("v")));
    ASSERT_TRUE(WritePrivateProfileString(ini, "Brand", "key", std::nullopt));
    EXPECT_EQ(ReadPrivateProfileString(ini, "Other", "Key"), "new");
    EXPECT_EQ(ReadPrivateProfileString(ini, "Other", "Added"), "aInjected=1");
    EXPECT_EQ(ReadPrivateProfileString(ini, "New", "K"), "v");
    EXPECT_EQ(ReadPrivateProfileString(ini, "Brand", "Key"), "second");
    EXPECT_EQ(ReadPrivateProfileKeys(ini, "Other"), (QStringList{"Key", "Added"}));
    // What is written reads back as written, blanks and quotes included.
    for (const QString value : {" a", "a ", " a ", "\ta\t", "'x'", "\"x\"", "\"\"x\"\"", "\"x", "", "a \"b\" c"}) {
        ASSERT_TRUE(WritePrivateProfileString(ini, "Other", "Spaced", value));
        EXPECT_EQ(ReadPrivateProfileString(ini, "Other", "Spaced").toStdString(), value.toStdString());
        ASSERT_TRUE(WritePrivateProfileString(ini, "Other", "Key", QString("again")));
        EXPECT_EQ(ReadPrivateProfileString(ini, "Other", "Spaced").toStdString(), value.toStdString());
    }
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value as a failure shows it: its first characters, control characters as "\uXXXX", its
// length, and a hash of the whole.
std::string Shown(const QString& value)
{
    std::string out;
    for (const QChar c : value.left(24))
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? std::string(1, char(c.unicode()))
                                                         : QString("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
    return out + " (" + std::to_string(value.size()) + " chars, hash " + std::to_string(qHash(value)) + ")";
}

// Every line a write does not change is written back as it was read, whatever it holds (a line
// over 1 MiB once ended the read, and the next write cut the file there); a value reads whole,
// and written back as read leaves the file as it was.
TEST(PrivateProfile, AWriteKeepsEveryLineItDoesNotChange)
{
    const QByteArray longLine(2 << 20, 'x');
    const QByteArray longValue(2 << 20, 'v');
    const struct {
        const char* name;
        QByteArray file;
        const char* section;
        const char* key;
        QString value;
    } cases[] = {
        {"a 2 MiB line between two sections", "[A]\nk=1\n" + longLine + "\n[B]\nk=2\n", "B", "k", "2"},
        {"a 2 MiB value", "[A]\nbig=" + longValue + "\n[B]\nk=2\n", "A", "big", QString::fromLatin1(longValue)},
        {"a NUL in a value", QByteArray("[S]\nk=a\0b\n[T]\nk=2\n", 19), "S", "k", QString::fromUtf16(u"a\0b", 3)},
        {"CR LF line ends", "[S]\r\nk=v\r\n[T]\r\nk=2\r\n", "S", "k", "v"},
        {"a CR inside a value", "[S]\nk=a\rb\n", "S", "k", "a\rb"},
        {"no line end at the end", "[S]\nk=v", "S", "k", "v"},
    };
    MessageBoxRecorder boxes;   // nothing to tell: every line reads
    QTemporaryDir dir;
    const QString ini = dir.filePath("x.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(ini, c.file);
        EXPECT_EQ(Shown(ReadPrivateProfileString(ini, c.section, c.key, {}, INT_MAX)), Shown(c.value));
        ASSERT_TRUE(WritePrivateProfileString(ini, "Touched", "K", QString("1")));
        EXPECT_TRUE(FileBytes(ini).startsWith(c.file));
        EXPECT_EQ(Shown(ReadPrivateProfileString(ini, c.section, c.key, {}, INT_MAX)), Shown(c.value));
        const QByteArray before = FileBytes(ini);
        ASSERT_TRUE(WritePrivateProfileString(ini, c.section, c.key, c.value));
        EXPECT_TRUE(FileBytes(ini) == before);
        EXPECT_EQ(Shown(ReadPrivateProfileString(ini, c.section, c.key, {}, INT_MAX)), Shown(c.value));
    }
    EXPECT_EQ(boxes.boxes.size(), 0u);
}

TEST(Brand, Parsing)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Brand.ini");
    const struct { const char* body; QString CBrand::*field; QString expected; } texts[] = {
        {"[Brand]\nappname=SkellanQuote\n", &CBrand::AppName, "TolvaneQuote"},
        {"[Brand]\nAPPNAME=Acme Quotes\n", &CBrand::AppName, "Acme Quotes"},
        {"[Brand]\nappname=\n", &CBrand::AppName, "TolvaneQuote"},
        {"[brand]\nFirstTimeWKS=Welcome.wks\n", &CBrand::FirstTimeWKS, "Welcome.wks"},
        {"[Brand]\nNewUserPage=https://example.org/new\n", &CBrand::NewUserPage, "https://example.org/new"},
    };
    for (const auto& c : texts) {
        WriteFile(ini, c.body);
        CBrand b;
        b.Load(ini);
        EXPECT_EQ(b.*(c.field), c.expected) << c.body;
    }
    const struct { const char* body; int corvell; bool tiled, centered; } flags[] = {
        {"[Brand]\nCorvell=esignal,csv\nBGFlags=01\n", 68, false, true},
        {"[Brand]\nCorvell=ESIGNAL, CSV\nBGFlags=1\n", 68, true, false},
        {"[Brand]\nCorvell=nothing,known\nBGFlags=11\n", 1, true, true},
        {"[Brand]\n", 1, false, false},
    };
    for (const auto& c : flags) {
        WriteFile(ini, c.body);
        CBrand b;
        b.Load(ini);
        EXPECT_EQ(b.Corvell, c.corvell) << c.body;
        EXPECT_EQ(b.BgTiled, c.tiled) << c.body;
        EXPECT_EQ(b.BgCentered, c.centered) << c.body;
        EXPECT_EQ(b.MakerFlag, 1);
    }
    // The shipped brand keeps the maker flag; a brand that says "Tolvane=0" clears it.
    const struct { const char* body; int maker; } makers[] = {
        {"[Brand]\n", 1}, {"[Brand]\nTolvane=\n", 1}, {"[Brand]\nTolvane=1\n", 1},
        {"[Brand]\nTolvane=Yes\n", 1}, {"[Brand]\nTolvane=0\n", 0}, {"[Brand]\ntolvane = 0 \n", 0},
    };
    for (const auto& c : makers) {
        WriteFile(ini, c.body);
        CBrand b;
        b.Load(ini);
        EXPECT_EQ(b.MakerFlag, c.maker) << c.body;
    }
    WriteFile(ini, "[Brand]\nsplash=splash.png\nSplashFG=255,255,0\nHttpLogin=1\nSplashDelay=3\n"
                   "[pluginhelp]\n{840A6081-FE0C-11D3-97AA-0060977EE84E}=https://help.example.org/ev\n");
    CBrand b;
    b.Load(ini);
    EXPECT_TRUE(b.Splash.endsWith("/splash.png"));
    EXPECT_EQ(b.SplashFG.value_or(0), 0x00FFFFu);
    EXPECT_FALSE(b.SplashBG.has_value());
    EXPECT_EQ(b.HttpLogin, 1);
    EXPECT_EQ(b.SplashDelay, 3);
    EXPECT_EQ(b.GetPluginHelpUrl("{840a6081-fe0c-11d3-97aa-0060977ee84e}"), "https://help.example.org/ev");
    EXPECT_EQ(b.GetPluginHelpUrl("{00000000-0000-0000-0000-000000000000}"), "");

    CBrand missing;
    missing.Load(dir.filePath("nothing.ini"));
    EXPECT_EQ(missing.AppName, "TolvaneQuote");
}

} // namespace
