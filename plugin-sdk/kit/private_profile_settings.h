#pragma once
// A plug-in module's own profile file ("<module>.ini" in the program's home folder), read and
// written the way the platform's private-profile functions do, so that a line written by hand or
// by another program as "RI0=255,3,1.5,Q1" reads as the one text it is:
// - one "key=value" line per entry under a "[section]" line; blanks around keys and values are
//   dropped, a value in matching quotes (" or ') loses them, commas are part of the value;
// - lines starting with ';', lines without '=' and lines before the first section are skipped;
//   the first of two equal keys of a section wins;
// - values are written as they are, unless reading would alter them: a value with blanks at
//   either end, or already in matching quotes, is written in double quotes; text that would read
//   as bytes ("@ByteArray(...)", with any '@'s before it) gets one '@' more. Line ends (LF, CR
//   LF) are dropped (a line cannot hold them); a carriage return of its own is kept.
// - names are written as they are, but for what a name cannot hold ('%', '=', '\', control
//   characters, a leading ';' or '[', blanks at either end, half of a surrogate pair), written
//   "%XX" or "%UXXXX"; the keys outside any group are in section "General", a group named
//   "General" is "[%General]".
// - sections, and the keys of each, are written in the order a module setting them one by one
//   leaves them: numbers within names count as numbers ("RI0", "RI1", "RI2", ... "RI10") and
//   letters compare without regard to case.
// So what is set reads back as set, and a file read and saved again keeps every key and value.
// Files written before through Qt's INI format read as they did: quoted values, section and key
// names escaped with '%', "@ByteArray(...)" values (kept in that form when written again).
// Keys compare with regard to case, as the module's settings always have.

#include <QSettings>
#include <QString>
#include <memory>

namespace tqkit {

// The format, registered with QSettings once per library on first use; from then on the library
// stays loaded for the rest of the process, since Qt keeps the format's functions.
QSettings::Format PrivateProfileFormat();
// The settings of one such file.
std::unique_ptr<QSettings> OpenPrivateProfile(const QString& path);

} // namespace tqkit
