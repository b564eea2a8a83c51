/*
 * Helpers the formula library files share: where a file lives, saving it through a temporary file
 * that replaces the old one only on success, finding a name that prefers exact spelling to a
 * case-blind match, and decoding two kinds of record-line text.
 */
#include "formula/library_file.h"

#include <QDir>
#include <QFileInfo>
#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "util/debug_log.h"
#include "util/home_folder.h"

namespace tq_formula_files {

QString LibraryPath(const char* fileName)
{
    return ProgramHomePath(QString::fromLatin1(fileName));
}

bool SaveLibraryFile(const QString& path, const std::function<void(QIODevice&)>& write, QString* error)
{
    // The folder is made first because the temporary file is created beside the target; if mkpath
    // fails, open fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const auto failed = [&] {
        DebugLog("Unable to save %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        if (error)
            *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    write(file);
    // Only commit puts the written data at path; before that, a failed write leaves the old file
    // as it was.
    if (!file.commit())
        return failed();
    return true;
}

int FindLibraryName(int count, const std::function<std::string(int)>& nameAt, const std::string& name)
{
    int sameButCase = -1;
    for (int i = 0; i < count; ++i) {
        const std::string candidate = nameAt(i);
        if (candidate == name)
            return i;
        // Only the first case-blind match is remembered, and an exact match later still wins: with
        // names "abc", "ABC", asking "ABC" gives 1 and "Abc" gives 0.
        if (sameButCase < 0 && strcasecmp(candidate.c_str(), name.c_str()) == 0)
            sameButCase = i;
    }
    return sameButCase;
}

bool OpenLibraryFile(QFile& file, const QString& path)
{
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

std::uint32_t ParseWord32(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::uint64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + std::uint64_t(text[i] - '0');
        // Masking at each digit keeps v small enough that v * 10 cannot overflow 64 bits;
        // "4294967297" yields 1.
        if (v > 0xFFFFFFFFull)
            v &= 0xFFFFFFFFull;   // keep the low word, as a 32-bit reader would
    }
    const auto w = std::uint32_t(v);
    // The negation wraps modulo 2^32, so "-1" yields 0xFFFFFFFF, the word "%d" wrote.
    return negative ? std::uint32_t(0u - w) : w;
}

std::string FormulaOnOneLine(std::string_view formula)
{
    std::string out;
    out.reserve(formula.size());
    for (size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is one break, so "a\r\nb" becomes "a b"; zero bytes are dropped.
            if (c == '\r' && i + 1 < formula.size() && formula[i + 1] == '\n')
                ++i;
            out.push_back(' ');
        } else if (c != '\0') {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace tq_formula_files
