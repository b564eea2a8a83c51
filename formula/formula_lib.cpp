/*
 * Holds the formula library in memory and reads or writes it as a fixed-order record file. Load
 * appends entries read by position from the file, and Save writes every entry back through
 * SaveLibraryFile. SetFormula, RemoveFormula and GetFormula find an entry through IndexOf, which
 * hands FindLibraryName the entry count and an accessor for each name.
 */
#include "formula/formula_lib.h"
#include "util/record_line_report.h"

#include <QFile>

#include "util/text_record.h"
#include "formula/library_file.h"

using namespace tq_formula_files;

CFormulaLib& CFormulaLib::Instance()
{
    // A function-local static, built on the first call.
    static CFormulaLib lib;
    return lib;
}

QString CFormulaLib::DefaultPath() { return LibraryPath("FormulaLib.inf"); }

void CFormulaLib::Load(const QString& path)
{
    QFile file;
    if (!OpenLibraryFile(file, path))
        return;
    const CRecordLineErrorTeller teller(file);
    const std::string head = ReadRecordLine(file);
    // Any other first line makes the whole file count as foreign, so nothing is appended.
    if (head != "[AlertMgr]" && head != "[VqAlertMgr]")
        return;
    ReadRecordLine(file);   // version, not used
    // The loop stops at Count entries or at the end of the file, whichever comes first; a Count
    // larger than the file holds reads only what is there.
    const int count = ValueAfterEqualsInt(ReadRecordLine(file));
    for (int i = 0; i < count && !file.atEnd(); ++i) {
        const std::string name = TextAfterEquals(ReadRecordLine(file));
        // A block the end of the file cut off is no entry: kept, it would be written back whole.
        ExpressionBlockRead block = ReadExpressionBlockToItsEnd(file);
        // An entry with an empty name or an empty formula is skipped as well, and its block has
        // still been read past.
        if (block.whole && !name.empty() && !block.formula.empty())
            m_entries.push_back({name, std::move(block.formula)});
    }
}

bool CFormulaLib::Save(const QString& path, QString* error) const
{
    return SaveLibraryFile(path, [this](QIODevice& file) {
        // The header is always written as "[AlertMgr]", so a file read with "[VqAlertMgr]" is
        // saved with the other header.
        WriteRecordLine(file, "[AlertMgr]\n");
        WriteRecordLine(file, "Version=1.0\n");
        WriteRecordLine(file, "Count=%d\n", int(m_entries.size()));
        for (const auto& e : m_entries) {
            WriteRecordLine(file, "Name=%s\n", e.m_name);
            WritePlainExpressionBlock(file, e.m_formula);
        }
    }, error);
}

int CFormulaLib::IndexOf(const std::string& name) const
{
    return FindLibraryName(int(m_entries.size()), [this](int i) { return m_entries[size_t(i)].m_name; }, name);
}

void CFormulaLib::SetFormula(const std::string& name, const std::string& formula)
{
    const int index = IndexOf(name);
    // An existing entry keeps its place in the list; only new names go to the end.
    if (index >= 0)
        m_entries[size_t(index)].m_formula = formula;
    else
        m_entries.push_back({name, formula});
}

bool CFormulaLib::RemoveFormula(const std::string& name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return false;
    // Erasing shifts every later entry down by one, so any index taken earlier no longer points to
    // the same entry.
    m_entries.erase(m_entries.begin() + index);
    return true;
}

std::string CFormulaLib::GetFormula(const std::string& name) const
{
    const int index = IndexOf(name);
    return index < 0 ? std::string() : m_entries[size_t(index)].m_formula;
}
