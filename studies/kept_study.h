#pragma once
// CKeptStudy: a study of a kind this build cannot draw yet (or of a type name no kind has). It
// holds its pane like any study and draws nothing; its chart-file block passes through unchanged,
// so a chart file loses nothing by being opened and saved in this build.
//
// Every kind's block opens with <BarBasics>; the kept study reads that part through the base
// (so the pane number stays right when panes are removed, and a positional block of an older
// file is written back in the keyed form that the file version written with it promises) and
// keeps every further line verbatim. A block that does not open with <BarBasics> is kept whole.
// Made from scratch (a new chart's volume pane), it writes a fresh block of its kind.

#include <string>
#include <vector>

#include "studies/chart_study.h"

class CKeptStudy final : public CChartStudy {
public:
    // The type name as the chart file gives it; the study type is its number (24 when no kind
    // has that name).
    explicit CKeptStudy(std::string typeName);

    std::string GetStudyTypeName() const override { return m_typeName; }
    // The lines after the <BarBasics> part (or the whole block when it had none), as read.
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool WasRead() const { return m_read; }

    void BuildCursorValues(int cursorOffset, const CChartDocSettings*) override { m_cursorOffset = cursorOffset; }
    std::string GetTitle() const override { return m_typeName; }
    std::string GetFormulaText() const override { return {}; }
    void BindFields() override {}
    void Draw(QPainter&, const CChartDocSettings*, const int*) override { ClearLists(); }
    int CalcMinMax() override { return 0; }
    // Kept studies ask the feed for nothing.
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    void Refresh() override {}
    int WriteBlock(QIODevice& file) override;
    // Reads up to, not including, the framing's closing line "<end>" (exact: the closing line of
    // inner blocks is written "<End>"), or to the end of the file, so the chart reader drops that
    // line itself as for every kind.
    int ReadBlock(QIODevice& file, double fileVersion) override;

private:
    std::string m_typeName;
    std::vector<std::string> m_lines;
    bool m_read = false;       // the block came from a file
    bool m_hasBasics = true;   // write a <BarBasics> part
};
