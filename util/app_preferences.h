#pragma once
// CAppPreferences: the one record of program-wide settings (profile section "AppPreferences"),
// read directly by every subsystem through g_AppPreferences. Load() runs once at start-up before
// any reader; Save() at start-up milestones, when the preferences dialog closes with OK, when a
// "Don't ask me again." box turns a confirmation off, and at shut-down.
//
// Flags are ints 0/1 stored as "Yes"/"No". The publishing password is not part of the profile:
// it lives in the secret store (Load/SavePublishingPassword).

#include "util/log_font.h"

#include <QString>
#include <cstdint>
#include <string>

class QIODevice;
#include <QStringList>

// Link colour groups: 0 White .. 7 Black.
const char* ColorGroupName(int index);            // "" for any other index
int ColorGroupFromName(const QString& name);      // exact spelling; 0 (White) otherwise
inline constexpr int kColorGroupCount = 8;
inline constexpr int kColorGroupBlack = 7;

// The auto-save period in minutes, as the preferences dialog stores it and the profile is read
// back: 1 to 30 stand; 0 becomes 1 (0 would save at every tick of the frame's timer); anything
// else falls back to 10, and so does text that is no whole number (an empty box among them).
int AutoSaveRateOf(int minutes);
int AutoSaveRateOf(const QString& typed);

class CAppPreferences {
public:
    CAppPreferences();

    void Load();
    void Save() const;

    // The publishing password given this session, else the secret store's; empty when neither.
    QString LoadPublishingPassword() const;
    // Keeps it for the session and in the secret store (or removes it when empty); false when no
    // service stored it.
    bool SavePublishingPassword(const QString& password) const;

    static const QString& Section();   // "AppPreferences"

    int RemoveCorpActs = 0;
    int AutoSaveEnabled = 0;
    int AutoSaveRate = 5;              // minutes
    QString UserDir;
    int Silence = 0;
    int SetFullMenu = 0;
    int DontUpdateExprBar = 0;
    int AutoRate = 15;                 // seconds
    int HideIsland = 0;
    int ConfirmWindowClosing = 1;
    int ConfirmWorkspaceClosing = 1;
    int ConfirmColDelete = 1;
    QString AutoLoadLayoutName;
    int AutoLoadLayout = 0;
    int QcBarCache = 100000;           // a stored value below 1000 reads as 100000
    int QcTsCache = 10000;             // below 1000 reads as 10000
    int QcHlCache = 100;               // 0 reads as 100
    int QuestionableBad = 0;
    double GreekCOC = 0.05;
    double GreekIRate = 0.05;
    int GreekUseLast = 0;
    int RemoveTemp = 1;
    int PublishMarkerWidth = 1024;
    int PublishMarkerHeight = 768;
    int ShowPublishMarker = 0;
    int AutoLogon = 0;
    int AlwaysOnTop = 0;
    int SavePassword = 0;
    int MruFiles = 4;                  // above 10 reads as 10
    int ServerTimeout = 5;             // seconds
    int AutoReconnect = 0;
    uint32_t BgBadConn = 0xC0C0C0;     // colour reference
    int DenoteBadConn = 0;
    int FormulaBars = 0;
    int FirstTimeMaximize = 1;
    int FirstStartDone = 0;            // the first-start marker: set by the first start
    int SisCom = kColorGroupBlack;     // link groups, stored as names
    int SisSend = kColorGroupBlack;
    int SisReceive = kColorGroupBlack;
    LogFont DefaultFont;
    int PublishingUseDefaults = 1;
    QString PublishingServer;
    QString PublishingLogin;
    QString PublishingBaseDir;
    int AllSessions = 0;
};

extern CAppPreferences g_AppPreferences;

// The user folder joined with the file name when the preferences hold one; else the name.
QString MakeUserDirPath(const QString& fileName);

// The data-service account name: empty until start-up sets it, and set again by a log-in that
// succeeds only later; the workspace writer, publishing, the content download and the display
// plug-ins read it when they need it, never a copy.
QString DataServiceAccountName();
void SetDataServiceAccountName(const QString& name);
// The user's own folder on the publish/subscribe store: "/MyPubSub/" and the account name.
QString MyPubSubFolder();

// The program's version number as the workspace "[AppInfo]" block stores it ("Version=%lX").
inline constexpr unsigned long kProgramVersionNumber = 0x261;
inline constexpr const char* kProgramVersionText = "Version 2.61";

// The "[AppInfo]" block of a workspace file.
void WriteAppInfo(QIODevice& file);
// Reads the block when the next line opens it, keeping every line as read; else reads one line.
void ReadAppInfo(QStringList& lines, QIODevice& file);
