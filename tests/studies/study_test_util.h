#pragma once
// Small helpers of the study tests: a concrete study that exposes its scale fields, chart
// settings with the chart's defaults, and a view link that records what reaches it.

#include <QBuffer>
#include <QObject>
#include <QThread>
#include <string>
#include <vector>

#include "studies/chart_study.h"
#include "studies/study_view_link.h"

namespace studytest {

class ScaleStudy final : public CChartStudy {
public:
    ScaleStudy() { m_studyType = kStudyMov; }
    void SetDataRange(double minimum, double maximum) { m_dataMin = minimum; m_dataMax = maximum; }
    void SetPane(const WinRect& pane) { m_paneRect = pane; }
    void SetShowInCursorWindow(int flag) { m_showInCursorWindow = flag; }
    void SetBarOffsetForTest(int offset) { m_barOffset = offset; }

    void BuildCursorValues(int offset, const CChartDocSettings*) override { m_cursorOffset = offset; }
    std::string GetTitle() const override { return "Scale"; }
    std::string GetFormulaText() const override { return m_symbol + "," + m_interval; }
    void BindFields() override { ++binds; }
    void Draw(QPainter&, const CChartDocSettings*, const int*) override {}
    int CalcMinMax() override { ++calcs; return 0; }
    int WriteBlock(QIODevice& file) override { WriteBarBasics(file); WriteStudyFields(file); return 1; }
    int ReadBlock(QIODevice& file, double version) override
    {
        ReadBarBasics(file, version);
        ReadStudyFields(file);
        return 1;
    }
    int binds = 0;
    int calcs = 0;
};

class Settings final : public CChartDocSettings {
public:
    Settings()
    {
        series[1].chartType = series[2].chartType = 2;
        series[1].axisScaleType = series[2].axisScaleType = 1;
    }
    int GetBarSpacing() const override { return spacing; }
    const ChartSeriesSettings& GetSeries(int s) const override { return series[s < 0 || s > 2 ? 0 : s]; }
    uint32_t GetChartBackground() const override { return background; }
    uint32_t GetNeutralColor() const override { return neutral; }
    uint32_t GetFilterColor() const override { return 65535; }
    bool ColorByPreviousBar() const override { return byPrevious; }
    bool SymbolCaption() const override { return symbolCaption; }
    bool KeepSymbolPrefix() const override { return false; }
    bool OverlayCaptions() const override { return true; }
    bool NumberOverlayCaptions() const override { return true; }
    std::string GetSecondarySymbol() const override { return secondary; }
    std::string GetTertiarySymbol() const override { return tertiary; }

    ChartSeriesSettings series[3];
    int spacing = 4;
    uint32_t background = 16777215;
    uint32_t neutral = 0x00808080;
    bool byPrevious = false;
    bool symbolCaption = false;
    std::string secondary, tertiary;
};

struct SeriesCall {
    CChartStudy* study;
    long code, a, b;
    QThread* thread;
};

class RecordingView final : public CStudyViewLink {
public:
    void OnSeriesChanged(CChartStudy* study, CFeedTRecordSet*, long code, long a, long b) override
    {
        calls.push_back({study, code, a, b, QThread::currentThread()});
    }
    void InvalidateView() override { ++invalidations; }
    QObject* ViewObject() override { return &object; }

    QObject object;
    std::vector<SeriesCall> calls;
    int invalidations = 0;
};

// The text a block writer produced.
template <class Fn>
std::string Written(Fn&& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(static_cast<QIODevice&>(buffer));
    return bytes.toStdString();
}

// A read-only buffer over a text (kept alive by the caller).
inline void OpenText(QBuffer& buffer, QByteArray& bytes, const std::string& text)
{
    bytes = QByteArray::fromStdString(text);
    buffer.setBuffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
}

} // namespace studytest
