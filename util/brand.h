#pragma once
// CBrand: the distributor's re-labelling of the program, read once at start-up from "Brand.ini"
// (section "Brand") into g_Brand, which the rest of the program reads. "Brand.ini" is looked for
// in the program home folder first, then beside the executable. Keys compare without regard to
// case; an absent or empty key keeps the built-in value.

#include <QString>
#include <cstdint>
#include <optional>

// Where a file the brand names lies: a name without a folder is taken from the program folder
// (where the executable lies), an absolute path as it stands.
QString BrandFilePath(const QString& name);

class CBrand {
public:
    CBrand();

    // Reads "Brand.ini" at path (default: BrandIniPath()); a missing file keeps every built-in.
    void Load(const QString& path = {});

    // The help address of a plug-in by its GUID text (section "pluginhelp"); empty when none.
    QString GetPluginHelpUrl(const QString& guidText) const;

    QString AppName = QStringLiteral("TolvaneQuote");
    QString ProductID = QStringLiteral("TolvaneQuote");
    QString Copyright = QStringLiteral("Copyright (C) Quindle. All rights reserved.");
    QString PrintCopyright;
    QString HttpLoginProxy;
    QString HttpLoginProxyPort;
    int HttpLogin = 0;
    QString Url = QStringLiteral("https://www.example.com/tolvanequote");
    QString PublishBanner;        // file names below are joined to the program folder
    QString Email = QStringLiteral("support@example.com");
    QString Icon;
    QString SmallIcon;
    QString Splash;
    QString HighColorSplash;
    QString AniSplash;
    QString HomeSite;
    QString HelpSite;
    QString NewUserPage;
    QString FeedbackUrl;
    QString HighColorAppBG;
    QString DAZHighColorAppBG;
    QString VEderozHighColorAppBG;
    bool BgTiled = false;         // "BGFlags" first character "1"
    bool BgCentered = false;      // "BGFlags" second character "1"
    int SplashDelay = 0;
    QString FirstTimeWKS;
    QString ChatServer;
    QString PubSubServer;
    QString PubSubServerUser;
    QString PubSubServerRoot;
    QString PubSubServerPassword;
    QString SkellanCastServer;
    std::optional<uint32_t> SplashFG;   // colour reference; nullopt: the system's button text
    std::optional<uint32_t> SplashBG;   // nullopt: the system's button face
    int Corvell = 1;              // bit set of outside data sources
    int MakerFlag = 1;            // set unless "Tolvane" is "0": start-up then runs the web log-on

private:
    QString m_path;
};

extern CBrand g_Brand;

// Where "Brand.ini" is read from: the home folder's when present, else the one beside the program.
QString BrandIniPath();
// Text value of "Brand.ini" (at most 255 characters, empty when absent) and its atoi.
QString ReadBrandString(const QString& section, const QString& key);
int ReadBrandInt(const QString& section, const QString& key);
// A copy of the application name.
QString GetBrandAppName();
// The bit set of a "Corvell" list ("esignal,csv" -> 68); 1 when no token is known.
int ParseCorvellList(const QString& list);
