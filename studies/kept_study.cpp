#include "studies/kept_study.h"

#include <QBuffer>
#include <algorithm>
#include <QIODevice>

namespace {
// Kinds whose blocks are <BarBasics> followed by a <StudyFields> block of their parameters.
bool HasStudyFields(int type)
{
    return type != kStudyPrice && type != kStudyPlugin && type != kStudyExpression
        && type != kStudyFormula && type != kStudyColor && type >= 0 && type < kStudyTypeCount;
}

// Puts a line back in front of the device's read position.
} // namespace

CKeptStudy::CKeptStudy(std::string typeName) : m_typeName(std::move(typeName))
{
    m_studyType = StudyTypeFromName(m_typeName);
}

void CKeptStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    if (symbol.empty() || interval.empty())
        return;
    m_symbol = symbol;
    m_interval = interval;
    m_allSessions = allSessions;
}

int CKeptStudy::ReadBlock(QIODevice& file, double fileVersion)
{
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        const qint64 before = file.pos();
        if (!TryReadRecordLine(file, line))
            break;
        // The framing's closing line ends the block; the next study or the section's end ends
        // a damaged block that lost it, so the kept study never swallows what follows.
        if (IsBlockBoundary(line)) {
            UnreadRecordLine(file, before, line);
            break;
        }
        lines.push_back(line);
    }
    m_read = true;

    // The <BarBasics> part: keyed from 1.07 on, else three to five positional lines. A keyed
    // block is taken as one whatever version the file claims: kept as raw lines, it would be
    // written under the present version and read back as basics, so the study would change.
    const bool keyed = fileVersion >= 1.07 - 1e-9 || (!lines.empty() && lines[0] == "<BarBasics>");
    const size_t positional = fileVersion >= 1.04 - 1e-9 ? 5 : fileVersion >= 1.02 - 1e-9 ? 4 : 3;
    size_t basicsEnd = 0;
    if (keyed && !lines.empty() && lines[0] == "<BarBasics>") {
        basicsEnd = 1;
        while (basicsEnd < lines.size() && !lines[basicsEnd].empty() && lines[basicsEnd] != "</BarBasics>")
            ++basicsEnd;
        if (basicsEnd < lines.size())
            ++basicsEnd;   // the closing line
    } else if (!keyed && lines.size() >= positional && UpperKeyOfLine(lines[0]) == "PANEID") {
        basicsEnd = positional;
    }
    m_hasBasics = basicsEnd > 0;
    if (m_hasBasics) {
        QByteArray bytes;
        for (size_t i = 0; i < basicsEnd; ++i)
            bytes.append(lines[i].data(), qsizetype(lines[i].size())).append('\n');
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ReadBarBasics(buffer, keyed ? std::max(fileVersion, 1.07) : fileVersion);
    }
    m_lines.assign(lines.begin() + qsizetype(basicsEnd), lines.end());
    return 1;
}

int CKeptStudy::WriteBlock(QIODevice& file)
{
    if (m_hasBasics)
        WriteBarBasics(file);
    if (!m_read) {
        // A fresh study of a kind not built yet: an empty parameter block, so the kind reads its
        // defaults once it exists.
        if (HasStudyFields(m_studyType)) {
            WriteRecordLine(file, "<StudyFields>\n");
            WriteRecordLine(file, "<End>\n");
        }
        return 1;
    }
    for (const std::string& line : m_lines)
        WriteRecordLine(file, "%s\n", line);
    return 1;
}
