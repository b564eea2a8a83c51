#include "formula/formula_lib.h"
#include "util/record_line_report.h"

#include <QFile>
#include <strings.h>

#include "util/text_record.h"
#include "formula/library_file.h"

using namespace tq_formula_files;

namespace {
bool SameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}
} // namespace

CFormulaLib& CFormulaLib::Instance()
{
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
    if (head != "[AlertMgr]" && head != "[VqAlertMgr]")
        return;
    ReadRecordLine(file);   // version, not used
    const int count = ValueAfterEqualsInt(ReadRecordLine(file));
    for (int i = 0; i < count && !file.atEnd(); ++i) {
        const std::string name = TextAfterEquals(ReadRecordLine(file));
        std::string formula = ReadPlainExpressionBlock(file);
        if (!name.empty() && !formula.empty())
            m_entries.push_back({name, std::move(formula)});
    }
}

bool CFormulaLib::Save(const QString& path) const
{
    return SaveLibraryFile(path, [this](QIODevice& file) {
        WriteRecordLine(file, "[AlertMgr]\n");
        WriteRecordLine(file, "Version=1.0\n");
        WriteRecordLine(file, "Count=%d\n", int(m_entries.size()));
        for (const auto& e : m_entries) {
            WriteRecordLine(file, "Name=%s\n", e.m_name);
            WritePlainExpressionBlock(file, e.m_formula);
        }
    });
}

void CFormulaLib::SetFormula(const std::string& name, const std::string& formula)
{
    for (auto& e : m_entries) {
        if (SameName(e.m_name, name)) {
            e.m_formula = formula;
            return;
        }
    }
    m_entries.push_back({name, formula});
}

bool CFormulaLib::RemoveFormula(const std::string& name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (SameName(it->m_name, name)) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

std::string CFormulaLib::GetFormula(const std::string& name) const
{
    for (const auto& e : m_entries)
        if (SameName(e.m_name, name))
            return e.m_formula;
    return {};
}
