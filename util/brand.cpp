#include "util/brand.h"

#include "util/home_folder.h"
#include "util/private_profile.h"
#include "util/text_format.h"

#include <QDir>
#include <QFile>

CBrand g_Brand;

namespace {
constexpr int kBrandValueMax = 255;

} // namespace

QString BrandFilePath(const QString& name)
{
    return QDir(ProgramExeFolder()).filePath(name);
}

QString BrandIniPath()
{
    const QString home = ProgramHomePath(QStringLiteral("Brand.ini"));
    return QFile::exists(home) ? home : BrandFilePath(QStringLiteral("Brand.ini"));
}

QString ReadBrandString(const QString& section, const QString& key)
{
    return ReadPrivateProfileString(BrandIniPath(), section, key, QString(), kBrandValueMax);
}

int ReadBrandInt(const QString& section, const QString& key)
{
    return ReadPrivateProfileInt(BrandIniPath(), section, key, 0);
}

QString GetBrandAppName() { return g_Brand.AppName; }

int ParseCorvellList(const QString& list)
{
    static const struct { const char* token; int bit; } sources[] = {
        {"dravix", 1}, {"tc2000", 2}, {"csv", 4}, {"quotesplus", 8},
        {"yahoo", 16}, {"atfi", 32}, {"esignal", 64}, {"lycos", 128},
    };
    int set = 0;
    // A list written by hand reads "eSignal, CSV": the blank after a comma is the writer's, not
    // part of a name, and a source it hid would be left out without a word.
    for (const QString& token : list.split(QLatin1Char(','))) {
        for (const auto& s : sources)
            if (token.trimmed().compare(QLatin1String(s.token), Qt::CaseInsensitive) == 0)
                set |= s.bit;
    }
    return set == 0 ? 1 : set;
}

CBrand::CBrand() = default;

void CBrand::Load(const QString& path)
{
    m_path = path.isEmpty() ? BrandIniPath() : path;
    const QString section = QStringLiteral("Brand");
    auto read = [&](const char* key) {
        return ReadPrivateProfileString(m_path, section, QLatin1String(key), QString(), kBrandValueMax);
    };
    auto text = [&](const char* key, QString& field) {
        const QString v = read(key);
        if (!v.isEmpty())
            field = v;
    };
    auto file = [&](const char* key, QString& field) {
        const QString v = read(key);
        if (!v.isEmpty())
            field = BrandFilePath(v);
    };
    auto colour = [&](const char* key, std::optional<uint32_t>& field) {
        const QString v = read(key);
        if (!v.isEmpty())
            field = ParseRgbText(v.toStdString());
    };

    // The maker's own brand: set unless the file says "Tolvane=0", which is how a distributor's
    // brand reaches the web log-on and the Login Status window at start-up.
    if (const QString maker = read("Tolvane"); !maker.isEmpty())
        MakerFlag = maker.trimmed() == QLatin1String("0") ? 0 : 1;
    const QString corvell = read("Corvell");
    if (!corvell.isEmpty())
        Corvell = ParseCorvellList(corvell);

    const QString appName = read("appname");
    if (!appName.isEmpty() && appName != QLatin1String("SkellanQuote"))
        AppName = appName;
    text("ProductID", ProductID);
    text("copyright", Copyright);
    text("printcopyright", PrintCopyright);
    text("HttpLoginProxy", HttpLoginProxy);
    text("HttpLoginProxyPort", HttpLoginProxyPort);
    if (const QString v = read("HttpLogin"); !v.isEmpty())
        HttpLogin = ReadPrivateProfileInt(m_path, section, QStringLiteral("HttpLogin"), 0);
    text("url", Url);
    file("PublishBanner", PublishBanner);
    text("email", Email);
    text("icon", Icon);
    text("smallicon", SmallIcon);
    file("splash", Splash);
    file("HighColorSplash", HighColorSplash);
    file("AniSplash", AniSplash);
    text("HomeSite", HomeSite);
    text("HelpSite", HelpSite);
    text("NewUserPage", NewUserPage);
    text("FeedbackUrl", FeedbackUrl);
    file("HighColorAppBG", HighColorAppBG);
    file("DAZHighColorAppBG", DAZHighColorAppBG);
    file("VEderozHighColorAppBG", VEderozHighColorAppBG);
    if (const QString v = read("BGFlags"); !v.isEmpty()) {
        BgTiled = v.size() > 0 && v[0] == QLatin1Char('1');
        BgCentered = v.size() > 1 && v[1] == QLatin1Char('1');
    }
    if (const QString v = read("SplashDelay"); !v.isEmpty())
        SplashDelay = ReadPrivateProfileInt(m_path, section, QStringLiteral("SplashDelay"), 0);
    text("FirstTimeWKS", FirstTimeWKS);
    text("ChatServer", ChatServer);
    text("PubSubServer", PubSubServer);
    text("PubSubServerUser", PubSubServerUser);
    text("PubSubServerRoot", PubSubServerRoot);
    text("PubSubServerPassword", PubSubServerPassword);
    text("SkellanCastServer", SkellanCastServer);
    colour("SplashFG", SplashFG);
    colour("SplashBG", SplashBG);
}

QString CBrand::GetPluginHelpUrl(const QString& guidText) const
{
    return ReadPrivateProfileString(m_path.isEmpty() ? BrandIniPath() : m_path,
                                    QStringLiteral("pluginhelp"), guidText, QString(), kBrandValueMax);
}
