/*
 * Keeps the process-wide table of overlay symbols per main symbol. Load appends entries parsed
 * from the file, and Save writes the header, version 1.01, both defaults and every entry. Find
 * returns the first entry whose primary symbol matches, either by the caller's rule or case-blind.
 * The Secondary and Tertiary lookups fall back to the defaults.
 */
#include "formula/overlay_symbol_table.h"
#include "util/record_line_report.h"

#include <QFile>
#include <strings.h>

#include "util/text_record.h"
#include "formula/library_file.h"

using namespace tq_formula_files;

namespace {
std::string Trimmed(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}
} // namespace

COverlaySymbolTable& COverlaySymbolTable::Instance()
{
    // A function-local static, so the table is built on its first call.
    static COverlaySymbolTable table;
    return table;
}

QString COverlaySymbolTable::DefaultPath() { return LibraryPath("AutoTier.inf"); }

void COverlaySymbolTable::Load(const QString& path)
{
    QFile file;
    if (!OpenLibraryFile(file, path))
        return;
    const CRecordLineErrorTeller teller(file);
    const std::string head = ReadRecordLine(file);
    // The header is checked before any state changes, so a foreign file leaves the table and its
    // defaults as they were.
    if (head != "[VqAutoTier]" && head != "[AutoTier]")
        return;
    const double version = ValueAfterEqualsDouble(ReadRecordLine(file));
    // Files older than 1.01 have no default lines, and the current defaults are kept.
    if (version >= 1.01) {
        m_defaultSecondary = TextAfterEquals(ReadRecordLine(file));
        m_defaultTertiary = TextAfterEquals(ReadRecordLine(file));
    }
    std::string line;
    while (TryReadRecordLine(file, line) && !line.empty()) {
        // "ES\NQ\YM" gives "ES", "NQ", "YM". Only the first two parts are trimmed, and everything
        // after the second backslash, including further backslashes, is the tertiary part.
        const size_t first = line.find('\\');
        std::string primary = Trimmed(std::string_view(line).substr(0, first));
        std::string secondary, tertiary;
        if (first != std::string::npos) {
            const std::string_view rest = std::string_view(line).substr(first + 1);
            const size_t second = rest.find('\\');
            secondary = Trimmed(rest.substr(0, second));
            if (second != std::string_view::npos)
                tertiary = std::string(rest.substr(second + 1));
        }
        // Entries are appended, so loading the same file twice holds each primary twice; Find sees
        // only the first.
        m_entries.emplace_back(std::move(primary), std::move(secondary), std::move(tertiary));
    }
}

bool COverlaySymbolTable::Save(const QString& path) const
{
    return SaveLibraryFile(path, [this](QIODevice& file) {
        WriteRecordLine(file, "[AutoTier]\n");
        WriteRecordLine(file, "Version=1.01\n");
        WriteRecordLine(file, "DefaultSecondary=%s\n", m_defaultSecondary);
        WriteRecordLine(file, "DefaultTertiary=%s\n", m_defaultTertiary);
        for (const auto& e : m_entries)
            WriteRecordLine(file, "%s\\%s\\%s\n", e.m_primary, e.m_secondary, e.m_tertiary);
    });
}

const CAutoTierEntry* COverlaySymbolTable::Find(const std::string& symbol, SameSymbolRule same) const
{
    for (const auto& e : m_entries)
        if (same ? same(e.m_primary, symbol) : strcasecmp(e.m_primary.c_str(), symbol.c_str()) == 0)
            return &e;
    return nullptr;
}

std::string COverlaySymbolTable::SecondarySymbol(const std::string& symbol, SameSymbolRule same) const
{
    const CAutoTierEntry* e = Find(symbol, same);
    // An empty field in the entry falls back to the default, so an entry may set just one tier.
    return (e && !e->m_secondary.empty()) ? e->m_secondary : m_defaultSecondary;
}

std::string COverlaySymbolTable::TertiarySymbol(const std::string& symbol, SameSymbolRule same) const
{
    const CAutoTierEntry* e = Find(symbol, same);
    return (e && !e->m_tertiary.empty()) ? e->m_tertiary : m_defaultTertiary;
}

bool SaveAutoTier() { return COverlaySymbolTable::Instance().Save(); }
