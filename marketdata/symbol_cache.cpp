/*
 * Keeps a list of typed symbols and their qualified forms and moves it to and from one text file
 * in the set folder. Load appends parsed lines, Lookup scans in order for the first
 * case-insensitive match, Add appends without checking duplicates, and Save rewrites the whole
 * file from the list.
 */
#include "marketdata/symbol_cache.h"
#include "util/record_line_report.h"

#include "util/text_record.h"

#include <QFile>
#include <QString>

#include <strings.h>

namespace {

// Trims both spaces and tabs.
std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

std::string CSymbolCache::FilePath() const
{
    std::string path = m_folder;
    // An empty folder yields the bare file name, a path relative to the working directory.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + kFileName;
}

bool CSymbolCache::Lookup(const std::string& typed, std::string* qualified) const
{
    if (typed.empty())
        return false;
    for (const Entry& e : m_entries) {
        // Entries with an empty typed text, such as file lines without a backslash, never match.
        if (!e.typed.empty() && strcasecmp(e.typed.c_str(), typed.c_str()) == 0) {
            if (qualified)
                *qualified = e.qualified;
            return true;
        }
    }
    return false;
}

void CSymbolCache::Add(const std::string& typed, const std::string& qualified)
{
    // A second Add for the same typed symbol is shadowed, since Lookup returns the first match.
    m_entries.push_back({typed, qualified});
}

void CSymbolCache::Load()
{
    QFile file(QString::fromStdString(FilePath()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const CRecordLineErrorTeller teller(file);
    std::string line;
    while (TryReadRecordLine(file, line)) {
        // Only the qualified part is trimmed; "X:ABC \abc" gives qualified "X:ABC" and typed
        // "abc", and a line without a backslash gives a qualified symbol alone.
        const size_t slash = line.find('\\');
        Entry e;
        if (slash == std::string::npos) {
            e.qualified = Trimmed(line);
        } else {
            e.qualified = Trimmed(line.substr(0, slash));
            e.typed = line.substr(slash + 1);
        }
        m_entries.push_back(std::move(e));
    }
}

void CSymbolCache::Save() const
{
    QFile file(QString::fromStdString(FilePath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const Entry& e : m_entries) {
        WriteRecordLine(file, "%s\\%s\n", e.qualified, e.typed);
        if (file.error() != QFileDevice::NoError)
            return;
    }
}

void CSymbolCache::DeleteFile()
{
    QFile::remove(QString::fromStdString(FilePath()));
    // The list is cleared even when removing the file fails.
    Clear();
}
