#include "util/profile.h"

#include "util/home_folder.h"
#include "util/numbered_list.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>
#include <mutex>

std::vector<uint32_t> PaletteColors;

namespace {

std::recursive_mutex g_profileMutex;   // guards g_settings
std::unique_ptr<QSettings> g_settings;

// The one settings object, re-opened when the home folder changes (each test has its own).
QSettings& Settings()
{
    const QString path = ProfilePath();
    if (!g_settings || g_settings->fileName() != path) {
        if (g_settings)
            g_settings->sync();
        g_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *g_settings;
}

QString Key(const QString& section, const QString& entry)
{
    return section + QLatin1Char('/') + entry;
}

const QString kMissing = QStringLiteral("xxx");

bool IsMissingText(const QString& text)
{
    return text.compare(kMissing, Qt::CaseInsensitive) == 0;
}

QString TextOrMissing(const QString& section, const QString& entry)
{
    return GetProfileString(section, entry, kMissing);
}

constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

} // namespace

QString ProfilePath()
{
    return ProgramHomePath(QStringLiteral("Quindle/TolvaneQuote.ini"));
}

void FlushProfile()
{
    std::lock_guard lock(g_profileMutex);
    Settings().sync();
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    std::lock_guard lock(g_profileMutex);
    const QVariant v = Settings().value(Key(section, entry));
    if (!v.isValid())
        return defaultValue;
    return RecordAtoi(v.toString().toStdString());
}

void WriteProfileInt(const QString& section, const QString& entry, int value)
{
    std::lock_guard lock(g_profileMutex);
    Settings().setValue(Key(section, entry), value);
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    std::lock_guard lock(g_profileMutex);
    const QVariant v = Settings().value(Key(section, entry));
    if (!v.isValid())
        return defaultValue;
    if (v.typeId() == QMetaType::QStringList)   // an unquoted value with commas
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    std::lock_guard lock(g_profileMutex);
    Settings().setValue(Key(section, entry), value);
}

bool HasProfileEntry(const QString& section, const QString& entry)
{
    std::lock_guard lock(g_profileMutex);
    return Settings().contains(Key(section, entry));
}

int ProfileListLength(const QString& section, const QString& countEntry, const QString& itemPrefix)
{
    const int count = GetProfileInt(section, countEntry, 0);
    if (count <= 0)
        return 0;
    std::lock_guard lock(g_profileMutex);
    QSettings& settings = Settings();
    settings.beginGroup(section);
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    return HeldListLength(count, keys, itemPrefix);
}

void RemoveProfileEntry(const QString& section, const QString& entry)
{
    std::lock_guard lock(g_profileMutex);
    Settings().remove(Key(section, entry));
}

int GetProfileYesNo(const QString& section, const QString& entry, int defaultFlag)
{
    const QString text = TextOrMissing(section, entry);
    if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return 1;
    return IsMissingText(text) ? defaultFlag : 0;
}

void WriteProfileYesNo(const QString& section, const QString& entry, int flag)
{
    WriteProfileString(section, entry, flag ? QStringLiteral("Yes") : QStringLiteral("No"));
}

double GetProfileDouble(const QString& section, const QString& entry, double defaultValue)
{
    const QString text = TextOrMissing(section, entry);
    return IsMissingText(text) ? defaultValue : StoredDecimal(text.toStdString());
}

void WriteProfileDouble(const QString& section, const QString& entry, double value)
{
    WriteProfileString(section, entry, QString::asprintf("%.10f", value));   // Qt: always '.'
}

WinRect GetProfileRect(const QString& section, const QString& entry)
{
    const std::string text = GetProfileString(section, entry).toStdString();
    if (text.empty())
        return {};
    // The same top,left,bottom,right list as a record value line.
    return ParseRectLine("=" + text);
}

void WriteProfileRect(const QString& section, const QString& entry, const WinRect& r)
{
    // The stored text has always ended in a line feed; readers ignore it.
    WriteProfileString(section, entry,
                       QString::asprintf("%d,%d,%d,%d\n", r.top, r.left, r.bottom, r.right));
}

void GetDefaultLogFont(LogFont& font)
{
    font = LogFont{};
    font.lfHeight = -11;
    font.lfWeight = 400;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    font.lfPitchAndFamily = 2;
    font.setFaceName("Arial");
}

void GetDefaultBoldLogFont(LogFont& font)
{
    GetDefaultLogFont(font);
    font.lfWeight = 700;
}

int LoadProfileFont(const QString& section, LogFont& font)
{
    font = LogFont{};
    font.lfHeight = GetProfileInt(section, QStringLiteral("FontHeight"), 0);
    if (font.lfHeight != 0) {
        font.lfWeight = GetProfileInt(section, QStringLiteral("FontWeight"), 0);
        font.lfWidth = GetProfileInt(section, QStringLiteral("FontWidth"), 0);
        font.lfItalic = uint8_t(GetProfileInt(section, QStringLiteral("FontItalic"), 0));
        font.lfUnderline = uint8_t(GetProfileInt(section, QStringLiteral("FontUnderline"), 0));
        font.lfPitchAndFamily = uint8_t(GetProfileInt(section, QStringLiteral("FontPitchAndFamily"), 0));
        font.setFaceName(GetProfileString(section, QStringLiteral("FontFaceName")).toStdString());
        return 1;
    }
    // Every face resolves to some font under Qt, so the default never needs the stock fallback.
    GetDefaultLogFont(font);
    return 0;
}

void SaveProfileFont(const QString& section, const LogFont& font)
{
    WriteProfileInt(section, QStringLiteral("FontHeight"), font.lfHeight);
    if (font.lfHeight == 0)
        return;
    WriteProfileInt(section, QStringLiteral("FontWidth"), font.lfWidth);
    WriteProfileInt(section, QStringLiteral("FontWeight"), font.lfWeight);
    WriteProfileInt(section, QStringLiteral("FontItalic"), font.lfItalic);
    WriteProfileInt(section, QStringLiteral("FontUnderline"), font.lfUnderline);
    WriteProfileInt(section, QStringLiteral("FontPitchAndFamily"), font.lfPitchAndFamily);
    WriteProfileString(section, QStringLiteral("FontFaceName"), QString::fromStdString(font.faceName()));
}

void LoadPaletteList(std::vector<uint32_t>& palette)
{
    palette.clear();
    const QString section = QStringLiteral("PaletteList");
    const int count = ProfileListLength(section, QStringLiteral("Count"), QStringLiteral("Pal"));
    for (int i = 0; i < count; ++i) {
        const int c = GetProfileInt(section, QStringLiteral("Pal%1").arg(i), -1);
        if (c != -1)
            palette.push_back(uint32_t(c));
    }
    if (palette.empty())
        palette = {Rgb(0, 0, 0),       Rgb(128, 0, 0),     Rgb(0, 128, 0),   Rgb(128, 128, 0),
                   Rgb(0, 0, 128),     Rgb(128, 0, 128),   Rgb(0, 128, 128), Rgb(128, 128, 128),
                   Rgb(192, 192, 192), Rgb(255, 0, 0),     Rgb(0, 255, 0),   Rgb(255, 255, 0),
                   Rgb(0, 0, 255),     Rgb(255, 0, 255),   Rgb(0, 255, 255), Rgb(255, 255, 255)};
}

void SavePaletteList(const std::vector<uint32_t>& palette)
{
    const QString section = QStringLiteral("PaletteList");
    WriteProfileInt(section, QStringLiteral("Count"), int(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i)
        WriteProfileInt(section, QStringLiteral("Pal%1").arg(i), int(palette[i]));
}

const std::vector<uint32_t>& UserPaletteColors()
{
    static const std::vector<uint32_t> colors = [] {
        std::vector<uint32_t> out;
        const QString section = QStringLiteral("UserPalette");
        const int count = ProfileListLength(section, QStringLiteral("Count"), QStringLiteral("PalEntry"));
        for (int i = 0; i < count; ++i)
            out.push_back(uint32_t(GetProfileInt(section, QStringLiteral("PalEntry%1").arg(i), 0)));
        return out;
    }();
    return colors;
}

QString GetRememberedFolder(const QString& key)
{
    const QString folder = GetProfileString(QStringLiteral("MyFileDialog"), key);
    // A folder that is not there (a save into a folder never made, or one removed since) is not
    // offered: the dialog would open in the folder above it, and a file could land there unnoticed.
    return folder.isEmpty() || QFileInfo(folder).isDir() ? folder : QString();
}

void SetRememberedFolder(const QString& key, const QString& folder)
{
    // Chosen but not there (the save into it is about to fail): the last folder that is stays.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return;
    WriteProfileString(QStringLiteral("MyFileDialog"), key, folder);
}
