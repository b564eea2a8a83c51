#pragma once
// Helpers shared by the formula engine's library files ("FormulaLib.inf", "ColorRules.inf",
// "ColorStudyLib.inf", "TimeAlerts.inf", "AlertProfile.inf", "AutoTier.inf").
//
// The files live in the program's home folder. Saving writes a temporary file beside the old
// one and renames it over the old one only when everything was written, so a failed save never
// loses the library; the failure is traced and reported to the caller.

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tq_formula_files {

// The path of a library file in the program's home folder.
QString LibraryPath(const char* fileName);

// Writes the file through write(file) into a temporary file and renames it over path; false
// (and a trace line) when the folder, a write or the rename failed, with the system's reason in
// *error when asked for.
bool SaveLibraryFile(const QString& path, const std::function<void(QIODevice&)>& write,
                     QString* error = nullptr);

// Which of `count` names (nameAt(0) ...) a name means: the one spelled exactly so, else the first
// that differs from it only in case; -1 when none. Library names are meant to be unique without
// regard to case, yet a file may hold two that differ only in case, and each of them must stay
// reachable; every other name keeps meaning the first entry of its spelling in any case. The
// libraries and the name boxes that show their names ask this one question.
int FindLibraryName(int count, const std::function<std::string(int)>& nameAt, const std::string& name);

// Opens path for reading; false when it is missing or unreadable.
bool OpenLibraryFile(QFile& file, const QString& path);

// A colour reference or other 32-bit word written as "%lu" or "%d": the decimal number at the
// front of the text, wrapped to 32 bits; 0 when there is none.
std::uint32_t ParseWord32(std::string_view text);

// A formula kept on one record line: line breaks become blanks (a line break and a blank both
// separate tokens), so the line stays whole and the formula keeps its meaning.
std::string FormulaOnOneLine(std::string_view formula);

} // namespace tq_formula_files
