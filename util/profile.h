#pragma once
// The application profile: small per-user settings in sections and entries, the way the whole
// program keeps them. It is a QSettings INI file in the program home folder
// ("Quindle/TolvaneQuote.ini"), organisation "Quindle", application "TolvaneQuote"; sections
// and entries are spelled as the windows that own them spell them (case matters in the file).
//
// Integers are written as numbers, everything else as text; flags are "Yes"/"No". Text
// readers treat the stored text "xxx" (any case) as a missing entry, as the profile always has.
//
// Use from the GUI thread; the functions take a lock, so a worker thread may read a value too.
// Secrets never go here: see util/secret_store.h.

#include "util/log_font.h"
#include "util/text_record.h"

#include <QString>
#include <cstdint>
#include <vector>

class QSettings;

// Path of the profile file (ProgramHomeFolder()/Quindle/TolvaneQuote.ini).
QString ProfilePath();
// Writes pending changes to disk (at shut-down and after a batch of writes).
void FlushProfile();

int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
void WriteProfileInt(const QString& section, const QString& entry, int value);
QString GetProfileString(const QString& section, const QString& entry,
                         const QString& defaultValue = {});
void WriteProfileString(const QString& section, const QString& entry, const QString& value);
bool HasProfileEntry(const QString& section, const QString& entry);
void RemoveProfileEntry(const QString& section, const QString& entry);
// How many entries of a counted list to read: the stored count (countEntry), but never past the
// last entry named itemPrefix followed by its index that the section holds, so a damaged count
// cannot make a reader walk billions of absent entries. 0 for a missing or negative count.
int ProfileListLength(const QString& section, const QString& countEntry, const QString& itemPrefix);

// The typed helpers every window uses.
inline int GetProfileIntValue(const QString& s, const QString& e, int d) { return GetProfileInt(s, e, d); }
inline void WriteProfileIntValue(const QString& s, const QString& e, int v) { WriteProfileInt(s, e, v); }
// 1 for "yes" in any case, the default when missing (or "xxx"), 0 for any other text.
int GetProfileYesNo(const QString& section, const QString& entry, int defaultFlag);
void WriteProfileYesNo(const QString& section, const QString& entry, int flag);
// The stored number ("%.10f"), or the default when missing.
double GetProfileDouble(const QString& section, const QString& entry, double defaultValue);
void WriteProfileDouble(const QString& section, const QString& entry, double value);
// top,left,bottom,right; the empty rectangle when missing.
WinRect GetProfileRect(const QString& section, const QString& entry);
void WriteProfileRect(const QString& section, const QString& entry, const WinRect& rect);

// Fonts: entries FontHeight, FontWeight, FontWidth, FontItalic, FontUnderline,
// FontPitchAndFamily, FontFaceName in the section. FontHeight 0 or missing: no font stored.
void GetDefaultLogFont(LogFont& font);       // Arial, height -11, weight 400
void GetDefaultBoldLogFont(LogFont& font);   // the same, weight 700
// 1 when a font was stored; 0 when the default was given.
int LoadProfileFont(const QString& section, LogFont& font);
void SaveProfileFont(const QString& section, const LogFont& font);

// The application colour palette (section "PaletteList"), colour references (red in the low
// byte). Loaded once at start-up, saved by the preferences dialog.
extern std::vector<uint32_t> PaletteColors;
void LoadPaletteList(std::vector<uint32_t>& palette);
void SavePaletteList(const std::vector<uint32_t>& palette);
// The user colours of section "UserPalette", read once per run on first use.
const std::vector<uint32_t>& UserPaletteColors();

// Folder remembered for a file-dialog key (section "MyFileDialog"); empty when none, or when it
// is not there. A folder that is not there is not remembered.
QString GetRememberedFolder(const QString& key);
void SetRememberedFolder(const QString& key, const QString& folder);
