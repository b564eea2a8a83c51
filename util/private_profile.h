#pragma once
// Private-profile files ("Brand.ini", the feed library's server list, "winros.ini") read and
// written with Windows profile semantics: sections and keys compare without regard to case,
// blanks around keys and values are dropped, a value in matching quotes loses them, lines
// starting with ';' are comments, the first section and key of a name win. Files are UTF-8 (ASCII
// in practice); a missing file reads as empty. Lines end in LF or CR LF and are read whole,
// however long; a value holds any other character, a CR or a NUL included, and reads whole.

#include <QString>
#include <QList>
#include <QStringList>
#include <utility>
#include <optional>

// The value, or defaultValue when the file, section or key is missing. At most maxChars
// characters (the fixed buffers of the callers: 255 for "Brand.ini").
QString ReadPrivateProfileString(const QString& path, const QString& section, const QString& key,
                                 const QString& defaultValue = {}, int maxChars = 65535);
// atoi of the value; defaultValue when missing.
int ReadPrivateProfileInt(const QString& path, const QString& section, const QString& key,
                          int defaultValue = 0);
// The keys of a section in file order (empty when missing).
QStringList ReadPrivateProfileKeys(const QString& path, const QString& section);
// The key and value of every entry of a section in file order (empty when missing); the file is
// read once, however many entries it has.
QList<std::pair<QString, QString>> ReadPrivateProfileSection(const QString& path, const QString& section);
// Sets a key (nullopt deletes it), creating the section at the end when missing; keeps every
// other line byte for byte as it was, its line end included (new lines end as the file's do).
// The value reads back as written: line ends (LF, CR LF) are dropped, and a value with blanks at
// either end or in matching quotes is written in double quotes. False when the file cannot be
// written.
bool WritePrivateProfileString(const QString& path, const QString& section, const QString& key,
                               const std::optional<QString>& value);
