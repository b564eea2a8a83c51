#include "formula/color_study_lib.h"
#include "util/record_line_report.h"

#include <QFile>

#include "util/text_record.h"
#include "formula/library_file.h"

using namespace tq_formula_files;

CColorStudyLib& CColorStudyLib::Instance()
{
    static CColorStudyLib lib;
    return lib;
}

QString CColorStudyLib::DefaultPath() { return LibraryPath("ColorStudyLib.inf"); }

void CColorStudyLib::Load(const QString& path)
{
    QFile file;
    if (!OpenLibraryFile(file, path))
        return;
    const CRecordLineErrorTeller teller(file);
    if (ReadRecordLine(file) != "[ColorStudyMgr]")
        return;
    ReadRecordLine(file);   // version
    const int count = ValueAfterEqualsInt(ReadRecordLine(file));
    for (int i = 0; i < count && !file.atEnd(); ++i) {
        CColorStudyLibEntry entry;
        entry.m_name = TextAfterEquals(ReadRecordLine(file));
        const int rules = ValueAfterEqualsInt(ReadRecordLine(file));
        for (int r = 0; r < rules && !file.atEnd(); ++r) {
            entry.m_colors.push_back(ParseWord32(TextAfterEquals(ReadRecordLine(file))));
            entry.m_formulas.push_back(ReadPlainExpressionBlock(file));
        }
        m_entries.push_back(std::move(entry));
    }
}

bool CColorStudyLib::Save(const QString& path, QString* error) const
{
    return SaveLibraryFile(path, [this](QIODevice& file) {
        WriteRecordLine(file, "[ColorStudyMgr]\n");
        WriteRecordLine(file, "Version=1.0\n");
        WriteRecordLine(file, "Count=%d\n", int(m_entries.size()));
        for (const auto& e : m_entries) {
            WriteRecordLine(file, "Name=%s\n", e.m_name);
            WriteRecordLine(file, "Count=%d\n", int(e.m_formulas.size()));
            for (size_t r = 0; r < e.m_formulas.size(); ++r) {
                const std::uint32_t color = r < e.m_colors.size() ? e.m_colors[r] : 0;
                WriteRecordLine(file, "Color=%lu\n", (unsigned long)color);
                WritePlainExpressionBlock(file, e.m_formulas[r]);
            }
        }
    }, error);
}
