/*
 * Holds the program-wide settings record, reading and writing it field by field in the
 * "AppPreferences" profile section, where Load repairs out-of-range values and Save writes every
 * field back before flushing. The publishing password never reaches the profile: it is kept for
 * the session in a file-local optional and passed to the secret store, and Load moves any
 * clear-text copy from an older profile there. The data-service account name sits behind a mutex
 * and feeds MyPubSubFolder and the "[AppInfo]" block that WriteAppInfo emits and ReadAppInfo
 * collects line by line.
 */
#include "util/app_preferences.h"

#include <algorithm>

#include "util/brand.h"
#include "util/profile.h"
#include "util/secret_store.h"
#include "util/text_format.h"
#include "util/text_record.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QIODevice>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>
#include <mutex>
#include <optional>

CAppPreferences g_AppPreferences;

namespace {

// The index in this table is the stored group number, so reordering it changes what every saved
// "SisCom", "SisSend" and "SisReceive" name loads as.
const char* const kGroupNames[kColorGroupCount] = {"White",   "Yellow", "Cyan",      "Blue",
                                                    "Magenta", "Green",  "BrightRed", "Black"};

const QString kPublishingSecretKey = QStringLiteral("Publishing");
const QString kLegacyPasswordEntry = QStringLiteral("PublishingPassword");

// Every read and write of g_accountName below takes this lock, and the getter returns a copy made
// under it.
std::mutex g_accountMutex;
QString g_accountName;

// The password the user last gave, kept for this session only: on a desktop without a secret
// service the store keeps nothing, and publishing must still work until the program ends.
std::optional<QString> g_sessionPublishingPassword;

} // namespace

const char* ColorGroupName(int index)
{
    // An index outside 0..7 gives "", which ColorGroupFromName turns back into 0, so such a group
    // is saved and reloaded as White.
    return index >= 0 && index < kColorGroupCount ? kGroupNames[index] : "";
}

int ColorGroupFromName(const QString& name)
{
    for (int i = 0; i < kColorGroupCount; ++i)
        if (name == QLatin1String(kGroupNames[i]))
            return i;
    // Any spelling not in the table, "white" or an empty string among them, falls back to White.
    return 0;
}

CAppPreferences::CAppPreferences()
{
    // Fills DefaultFont before Load runs, so a reader that comes before Load, or a profile with no
    // saved font, still finds a usable font.
    GetDefaultLogFont(DefaultFont);
}

const QString& CAppPreferences::Section()
{
    // Built on first call, so Load and Save can use it however the global preferences object is
    // initialised.
    static const QString s = QStringLiteral("AppPreferences");
    return s;
}

int AutoSaveRateOf(int minutes)
{
    if (minutes == 0)
        return 1;
    // For example, 12 stays 12, 0 becomes 1, and 45 or -3 both become 10.
    return minutes >= 1 && minutes <= 30 ? minutes : 10;
}

int AutoSaveRateOf(const QString& typed)
{
    bool ok = false;
    // Surrounding blanks are trimmed first: " 7 " gives 7; "", "abc" or "7.5" fail the conversion
    // and give 10.
    const int minutes = typed.trimmed().toInt(&ok);
    return ok ? AutoSaveRateOf(minutes) : 10;
}

void CAppPreferences::Load()
{
    const QString& s = Section();
    auto flag = [&](const char* key, int def) { return GetProfileYesNo(s, QLatin1String(key), def); };
    auto number = [&](const char* key, int def) { return GetProfileInt(s, QLatin1String(key), def); };
    auto text = [&](const char* key) { return GetProfileString(s, QLatin1String(key)); };
    // A cache size below the floor is taken for a damaged entry: the default stands instead.
    auto cacheSize = [&](const char* key, int def) {
        const int v = number(key, def);
        // For example, a stored 500 for QcBarCache reads as 100000, while a missing key returns
        // the default directly.
        return v < 1000 ? def : v;
    };
    auto group = [&](const char* key, const char* def) {
        return ColorGroupFromName(GetProfileString(s, QLatin1String(key), QLatin1String(def)));
    };

    RemoveCorpActs = flag("RemoveCorpActs", 0);
    AutoSaveEnabled = flag("AutoSaveEnabled", 0);
    // A hand-edited profile is read by the dialog's own rule.
    AutoSaveRate = AutoSaveRateOf(GetProfileString(s, QStringLiteral("AutoSaveRate"), QStringLiteral("5")));
    UserDir = text("UserDir");
    Silence = flag("Silence", 0);
    SetFullMenu = flag("SetFullMenu", 0);
    DontUpdateExprBar = flag("DontUpdateExprBar", 0);
    AutoRate = number("AutoRate", 15);
    HideIsland = flag("HideIsland", 0);
    ConfirmWindowClosing = flag("ConfirmWindowClosing", 1);
    ConfirmWorkspaceClosing = flag("ConfirmWorkspaceClosing", 1);
    ConfirmColDelete = flag("ConfirmColDelete", 1);
    AutoLoadLayoutName = text("AutoLoadLayoutName");
    AutoLoadLayout = flag("AutoLoadLayout", 0);
    QcBarCache = cacheSize("QcBarCache", 100000);
    QcTsCache = cacheSize("QcTsCache", 10000);
    QcHlCache = number("QcHlCache", 100);
    // Only 0 is repaired here; a negative stored value is kept as it is.
    if (QcHlCache == 0)
        QcHlCache = 100;
    QuestionableBad = flag("QuestionableBad", 0);
    GreekCOC = GetProfileDouble(s, QStringLiteral("GreekCOC"), 0.05);
    GreekIRate = GetProfileDouble(s, QStringLiteral("GreekIRate"), 0.05);
    RemoveTemp = flag("RemoveTemp", 1);
    PublishMarkerWidth = number("PublishMarkerWidth", 1024);
    PublishMarkerHeight = number("PublishMarkerHeight", 768);
    ShowPublishMarker = flag("ShowPublishMarker", 0);
    AutoLogon = flag("AutoLogon", 0);
    AlwaysOnTop = flag("AlwaysOnTop", 0);
    SavePassword = flag("SavePassword", 0);
    MruFiles = number("MruFiles", 4);
    // Only the upper bound is enforced: 0 or a negative stored count is kept.
    if (MruFiles > 10)
        MruFiles = 10;
    ServerTimeout = number("ServerTimeout", 5);
    AutoReconnect = flag("AutoReconnect", 0);
    // The colour travels through the profile as a signed int and is cast back here; Save casts it
    // to int the same way, so the bits round-trip.
    BgBadConn = uint32_t(number("BgBadConn", 0xC0C0C0));
    DenoteBadConn = flag("DenoteBadConn", 0);
    FormulaBars = number("FormulaBars", 0);
    FirstTimeMaximize = flag("FirstTimeMaximize", 1);
    FirstStartDone = flag("FirstStartDone", 0);
    GreekUseLast = flag("GreekUseLast", 0);
    // Missing entries default by name here, so the member initialisers do not decide what a
    // profile without these keys loads as.
    SisCom = group("SisCom", "White");
    SisSend = group("SisSend", "Black");
    SisReceive = group("SisReceive", "Black");
    LoadProfileFont(s, DefaultFont);
    PublishingUseDefaults = flag("PublishingUseDefaults", 1);
    PublishingServer = text("PublishingServer");
    PublishingLogin = text("PublishingLogin");
    PublishingBaseDir = text("PublishingBaseDir");
    AllSessions = flag("AllSessions", 0);

    // Older profiles kept the publishing password in the clear: move it to the secret store
    // (when one runs) and take it out of the profile in any case.
    if (HasProfileEntry(s, kLegacyPasswordEntry)) {
        // An empty stored password is not saved, but the entry is still removed below.
        const QString legacy = GetProfileString(s, kLegacyPasswordEntry);
        if (!legacy.isEmpty())
            SavePublishingPassword(legacy);
        // Removed whether or not the store accepted the password, so the clear-text copy never
        // survives a Load.
        RemoveProfileEntry(s, kLegacyPasswordEntry);
    }
}

void CAppPreferences::Save() const
{
    const QString& s = Section();
    // Writes each field Load reads, under the same keys; the publishing password is never among
    // them.
    auto flag = [&](const char* key, int v) { WriteProfileYesNo(s, QLatin1String(key), v); };
    auto number = [&](const char* key, int v) { WriteProfileInt(s, QLatin1String(key), v); };
    auto text = [&](const char* key, const QString& v) { WriteProfileString(s, QLatin1String(key), v); };

    flag("RemoveCorpActs", RemoveCorpActs);
    flag("AutoSaveEnabled", AutoSaveEnabled);
    number("AutoSaveRate", AutoSaveRate);
    text("UserDir", UserDir);
    flag("Silence", Silence);
    flag("SetFullMenu", SetFullMenu);
    flag("DontUpdateExprBar", DontUpdateExprBar);
    number("AutoRate", AutoRate);
    flag("HideIsland", HideIsland);
    flag("ConfirmWindowClosing", ConfirmWindowClosing);
    flag("ConfirmWorkspaceClosing", ConfirmWorkspaceClosing);
    flag("ConfirmColDelete", ConfirmColDelete);
    text("AutoLoadLayoutName", AutoLoadLayoutName);
    flag("AutoLoadLayout", AutoLoadLayout);
    number("QcBarCache", QcBarCache);
    number("QcTsCache", QcTsCache);
    number("QcHlCache", QcHlCache);
    flag("QuestionableBad", QuestionableBad);
    WriteProfileDouble(s, QStringLiteral("GreekCOC"), GreekCOC);
    WriteProfileDouble(s, QStringLiteral("GreekIRate"), GreekIRate);
    flag("RemoveTemp", RemoveTemp);
    number("PublishMarkerWidth", PublishMarkerWidth);
    number("PublishMarkerHeight", PublishMarkerHeight);
    flag("ShowPublishMarker", ShowPublishMarker);
    flag("AutoLogon", AutoLogon);
    flag("AlwaysOnTop", AlwaysOnTop);
    flag("SavePassword", SavePassword);
    number("MruFiles", MruFiles);
    number("ServerTimeout", ServerTimeout);
    flag("AutoReconnect", AutoReconnect);
    number("BgBadConn", int(BgBadConn));
    flag("DenoteBadConn", DenoteBadConn);
    number("FormulaBars", FormulaBars);
    flag("FirstTimeMaximize", FirstTimeMaximize);
    flag("FirstStartDone", FirstStartDone);
    flag("GreekUseLast", GreekUseLast);
    // Groups are written as names, so an out-of-range number is written as "" and reloads as
    // White.
    text("SisCom", QLatin1String(ColorGroupName(SisCom)));
    text("SisSend", QLatin1String(ColorGroupName(SisSend)));
    text("SisReceive", QLatin1String(ColorGroupName(SisReceive)));
    SaveProfileFont(s, DefaultFont);
    flag("PublishingUseDefaults", PublishingUseDefaults);
    text("PublishingServer", PublishingServer);
    text("PublishingLogin", PublishingLogin);
    text("PublishingBaseDir", PublishingBaseDir);
    flag("AllSessions", AllSessions);
    // Flushes only after every field has been written.
    FlushProfile();
}

QString CAppPreferences::LoadPublishingPassword() const
{
    // An engaged session value wins even when empty: after SavePublishingPassword("") this returns
    // empty without asking the secret store.
    if (g_sessionPublishingPassword)
        return *g_sessionPublishingPassword;
    return ReadSecret(kPublishingSecretKey).value_or(QString());
}

bool CAppPreferences::SavePublishingPassword(const QString& password) const
{
    // Set before the store is called, so the session keeps the password even when the write or
    // delete below fails.
    g_sessionPublishingPassword = password;
    if (password.isEmpty())
        return DeleteSecret(kPublishingSecretKey);
    return WriteSecret(kPublishingSecretKey, password);
}

QString MakeUserDirPath(const QString& fileName)
{
    // With no user folder the name is returned unchanged, as a path relative to the working
    // directory.
    if (g_AppPreferences.UserDir.isEmpty())
        return fileName;
    return QString::fromStdString(JoinPath(g_AppPreferences.UserDir.toStdString(), fileName.toStdString()));
}

QString DataServiceAccountName()
{
    std::lock_guard lock(g_accountMutex);
    return g_accountName;
}

void SetDataServiceAccountName(const QString& name)
{
    std::lock_guard lock(g_accountMutex);
    g_accountName = name;
}

QString MyPubSubFolder() { return QStringLiteral("/MyPubSub/") + DataServiceAccountName(); }

void WriteAppInfo(QIODevice& file)
{
    int cx = 0, cy = 0;
    // Without a GUI application or a primary screen, ScreenCX and ScreenCY are written as 0.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && app->primaryScreen()) {
        cx = app->primaryScreen()->size().width();
        cy = app->primaryScreen()->size().height();
    }
    // Kernel release "6.1.0-18-amd64": major, minor, and the patch level as the build number.
    const QStringList kernel = QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[.-]")));
    // A part that is missing or not a number gives 0: "5.15.20" gives 5, 15 and 20, and OSBuild is
    // written in hex as 14.
    auto part = [&](int i) { return i < kernel.size() ? kernel[i].toULong() : 0UL; };
    const QDate today = QDate::currentDate();

    WriteRecordLine(file, "[AppInfo]\n");
    WriteRecordLine(file, "FileVersion=1.00\n");
    WriteRecordLine(file, "ScreenName=%s\n", DataServiceAccountName());
    WriteRecordLine(file, "ProductID=%s\n", g_Brand.ProductID);
    WriteRecordLine(file, "AppName=%s\n", g_Brand.AppName);
    // With the %lX form, 0x261 is written as "Version=261".
    WriteRecordLine(file, "Version=%lX\n", kProgramVersionNumber);
    WriteRecordLine(file, "ScreenCX=%d\n", cx);
    WriteRecordLine(file, "ScreenCY=%d\n", cy);
    WriteRecordLine(file, "OSMajor=%lu\n", part(0));
    WriteRecordLine(file, "OSMinor=%lu\n", part(1));
    WriteRecordLine(file, "OSBuild=%lX\n", part(2));
    WriteRecordLine(file, "OSPlatformID=%lu\n", 2UL);   // the NT family
    WriteRecordLine(file, "OSCSVBersion=%s\n", QSysInfo::prettyProductName());
    WriteRecordLine(file, "Date=%s\n", FormatDateMDY(today.year(), today.month(), today.day()));
    WriteRecordLine(file, "[/AppInfo]\n");
}

void ReadAppInfo(QStringList& lines, QIODevice& file)
{
    // When the first line is anything else, that line is consumed and lines stays as it was.
    if (ReadRecordLine(file) != "[AppInfo]")
        return;
    std::string line;
    // Stops at end of file, at an empty line or at the closing tag; the closing tag itself is
    // never added.
    while (TryReadRecordLine(file, line) && !line.empty() && line != "[/AppInfo]")
        lines << QString::fromStdString(line);
}
