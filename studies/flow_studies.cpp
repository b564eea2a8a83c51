// Average true range, accumulation/distribution and the commodity channel index.

#include <QPainter>

#include "util/text_format.h"
#include "marketdata/data_feed.h"
#include "studies/indicator_studies.h"
#include "studies/study_set_sink.h"

namespace {
// Ids are shared by the ATR, CCI and DMA channel studies; each study registers only the ids it
// uses, and its title, formula and paint code read them back by the same id, so an id passed to
// AddParam must match the one passed to GetParamInt.
constexpr int kIdLength = 1108, kIdOffset = 1035, kIdSource = 1110, kIdColor = 1109, kIdThickness = 1122;
// Default line colour for the ATR, A/D and CCI studies; it is stored as an int parameter and cast
// back to uint32_t wherever it is drawn.
constexpr uint32_t kBlue = 0xFF0000;
} // namespace

// The single output field is named "ATR", and m_fields[0] is read as its bound index by the cursor
// and paint code.
CATRStudy::CATRStudy() : CIndicatorStudy(kStudyATR, 3019, false, {"ATR"})
{
    // Length and Offset both feed the title and the feed formula, so with the defaults the title
    // reads "ATR(14,0)".
    AddParam(kIdLength, kParamPositiveInt, 14, "Length");
    AddParam(kIdOffset, kParamInt, 0, "Offset");
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
    AddParam(1041, kParamSpin1000, 0, "zzz");
    AddParam(1042, kParamSpinSigned, 0, "zzz");
}

std::string CATRStudy::GetTitle() const
{
    // The title doubles as the cursor label and the line legend, so changing it changes both;
    // Length 20 and Offset 2 give "ATR(20,2)".
    return StringPrintf("ATR(%d,%d)", GetParamInt(kIdLength), GetParamInt(kIdOffset));
}

std::string CATRStudy::GetFormulaText() const
{
    // The expression asked of the feed is the symbol, length and offset followed by
    // ExpressionTail(); for symbol "ABC" and the defaults it starts "ATR(ABC,14,0)".
    return StringPrintf("ATR(%s,%d,%d)", m_symbol.c_str(), GetParamInt(kIdLength), GetParamInt(kIdOffset))
        + ExpressionTail();
}

void CATRStudy::FillCursorValues(const CChartDocSettings*)
{
    // The cursor value is drawn in the line's colour parameter, cast back to uint32_t, and
    // labelled with the same text as the title.
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), GetTitle().c_str());
}

void CATRStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    // Line looks up the colour and thickness by parameter id, not by value, so it reads whatever
    // the user last set.
    Line(painter, doc, m_fields[0], kIdColor, kIdThickness, GetTitle(), leftLimit);
}

// A/D takes no length or offset, so its labels are the fixed text "A/D" and its formula carries
// only the symbol.
CADStudy::CADStudy() : CIndicatorStudy(kStudyAD, 3020, false, {"ADI"})
{
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
}

std::string CADStudy::GetFormulaText() const
{
    // For symbol "ABC" this gives "ADI(ABC)" followed by the tail.
    return "ADI(" + m_symbol + ")" + ExpressionTail();
}

void CADStudy::FillCursorValues(const CChartDocSettings*)
{
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), "A/D");
}

void CADStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    Line(painter, doc, m_fields[0], kIdColor, kIdThickness, "A/D", leftLimit);
}

namespace {
// Ids for the CCI bands and for the switch between a line and a histogram.
constexpr int kIdUpper = 1117, kIdLower = 1120, kIdBandsColor = 1118, kIdBandsThickness = 1119, kIdHistogram = 1324;
}

// CCI adds a price source, which defaults to the average of high, low and close, and horizontal
// bands at +100 and -100.
CCCIStudy::CCCIStudy() : CIndicatorStudy(kStudyCCI, 3021, false, {"CCI"})
{
    AddParam(kIdLength, kParamPositiveInt, 14, "Length");
    AddParam(kIdSource, kParamPriceField, kPriceAvgHLC, "Source");
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
    AddParam(1041, kParamSpin1000, 0, "zzz");
    // Band levels are doubles, read by GetParamDouble both when painting and when building alerts.
    AddParamDouble(kIdUpper, kParamDouble, 100.0, "Bands Upper");
    AddParamDouble(kIdLower, kParamDouble, -100.0, "Bands Lower");
    AddParam(kIdBandsColor, kParamColor, 0, "Bands Color");
    AddParam(kIdBandsThickness, kParamLineWidth, 1, "Bands Thickness");
    AddParam(kIdHistogram, kParamCheck, 0, "Histogram");
}

std::string CCCIStudy::GetTitle() const
{
    return StringPrintf("CCI(%d)", GetParamInt(kIdLength));
}

std::string CCCIStudy::GetFormulaText() const
{
    // The source is spelled through SourceField, so the feed formula reads
    // "CCI(symbol,source,length)" followed by the tail.
    return StringPrintf("CCI(%s,%s,%d)", m_symbol.c_str(), SourceField(kIdSource).c_str(),
                        GetParamInt(kIdLength))
        + ExpressionTail();
}

void CCCIStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    // The alerts name the source through PriceFieldName, not SourceField, and put the interval
    // after the length.
    const std::string source = PriceFieldName(GetParamInt(kIdSource));
    // One alert per band; %g drops trailing zeros, so the defaults give "CCI(source,14,interval) >
    // 100" and "... < -100".
    out.push_back(StringPrintf("CCI(%s,%d,%s) > %g", source.c_str(), GetParamInt(kIdLength), m_interval.c_str(),
                               GetParamDouble(kIdUpper)));
    out.push_back(StringPrintf("CCI(%s,%d,%s) < %g", source.c_str(), GetParamInt(kIdLength), m_interval.c_str(),
                               GetParamDouble(kIdLower)));
}

void CCCIStudy::FillCursorValues(const CChartDocSettings*)
{
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), GetTitle().c_str());
}

void CCCIStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    // The bands are painted before the study's own series, so the CCI line or histogram is drawn
    // over them.
    const uint32_t bands = uint32_t(GetParamInt(kIdBandsColor));
    DrawLevelLine(painter, 0, GetParamInt(kIdBandsThickness), bands, GetParamDouble(kIdUpper));
    DrawLevelLine(painter, 0, GetParamInt(kIdBandsThickness), bands, GetParamDouble(kIdLower));
    // The histogram switch chooses between bars of BarWidth(doc) in the line colour and a line
    // drawn with the colour and thickness parameters.
    if (GetParamInt(kIdHistogram))
        DrawHistogram(painter, doc, m_fields[0], BarWidth(doc), uint32_t(GetParamInt(kIdColor)), GetTitle(), leftLimit,
                      1.0);
    else
        Line(painter, doc, m_fields[0], kIdColor, kIdThickness, GetTitle(), leftLimit);
}

// --- DMA channel ---------------------------------------------------------------------------------------

namespace {
constexpr int kIdUpperColor = 1185, kIdUpperThickness = 1186, kIdLowerColor = 1418, kIdLowerThickness = 1188,
              kIdChannelDisplay = 1612, kIdChannelColor = 1613;
}

// The upper line comes from the base record set; the lower line comes from a second record set,
// m_lower, which this study creates and deletes itself, and ScrollsWithStudy is given the address
// of that pointer, not its value.
CDMAChannelStudy::CDMAChannelStudy() : CIndicatorStudy(kStudyDMAChannel, 3018, true, {"Close"})
{
    AddParam(kIdLength, kParamPositiveInt, 6, "Length");
    AddParam(kIdOffset, kParamInt, 4, "Offset");
    AddParam(kIdUpperColor, kParamColor, 0x008000, "Upper Color");
    AddParam(kIdUpperThickness, kParamLineWidth, 1, "Upper Thickness");
    AddParam(kIdLowerColor, kParamColor, 0x0000FF, "Lower Color");
    AddParam(kIdLowerThickness, kParamLineWidth, 1, "Lower Thickness");
    AddParam(kIdChannelDisplay, kParamCheck, 1, "Channel Display");
    AddParam(kIdChannelColor, kParamColor, 0x00FFFF, "Channel Color");
    AddParam(1041, kParamSpin1000, 0, "zz");
    AddParam(1042, kParamSpinSigned, 0, "zz");
    // Passing &m_lower lets the base reach whichever set RequestLower later stores there.
    ScrollsWithStudy(&m_lower);
}

CDMAChannelStudy::~CDMAChannelStudy()
{
    // The lower set belongs to this study, so it is handed back to the feed here.
    ReleaseLower();
}

std::string CDMAChannelStudy::GetTitle() const
{
    const int length = GetParamInt(kIdLength), offset = GetParamInt(kIdOffset);
    // A zero offset is left out of the title: 6 and 4 give "DMAChannel(6,4)", while 6 and 0 give
    // "DMAChannel(6)".
    return offset ? StringPrintf("DMAChannel(%d,%d)", length, offset) : StringPrintf("DMAChannel(%d)", length);
}

std::string CDMAChannelStudy::Label() const
{
    const int length = GetParamInt(kIdLength), offset = GetParamInt(kIdOffset);
    // The short form is used for the cursor rows and both line legends, e.g. "DMAC(6,4)".
    return offset ? StringPrintf("DMAC(%d,%d)", length, offset) : StringPrintf("DMAC(%d)", length);
}

std::string CDMAChannelStudy::AverageExpression(const char* source) const
{
    // The displacement is drawn, never asked of the feed.
    return StringPrintf("MA(%s,%s,%d,0)", m_symbol.c_str(), SeriesField(source).c_str(), GetParamInt(kIdLength))
        + ExpressionTail();
}

void CDMAChannelStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    // One alert for a last price above the moving High and one for a last price below the moving
    // Low, each with the length, offset and interval.
    for (const char* f : {"Last > MOV(High,%d,%d,%s)", "Last < MOV(Low,%d,%d,%s)"})
        out.push_back(StringPrintf(f, GetParamInt(kIdLength), GetParamInt(kIdOffset), m_interval.c_str()));
}

void CDMAChannelStudy::BindFields()
{
    // The base binds the upper set's fields first; the lower index is -1 when there is no lower
    // set, and CalcMinMax and FillCursorValues check for that value.
    CIndicatorStudy::BindFields();
    m_lowerField = m_lower ? BarFieldIx(*m_lower, "Close") : short(-1);
}

void CDMAChannelStudy::ReleaseLower()
{
    // The set is deleted only when a feed exists, but the pointer and the field index are cleared
    // either way, so a second call does nothing.
    if (m_lower && g_pDataFeed)
        g_pDataFeed->DeleteTRecordSet(m_lower);
    m_lower = nullptr;
    m_lowerField = -1;
}

void CDMAChannelStudy::RequestLower()
{
    // Any earlier set is released first, so at most one lower set is ever held.
    ReleaseLower();
    // Without a symbol, an interval, a feed or a sink, no set is made and m_lower stays null.
    if (m_symbol.empty() || m_interval.empty() || !g_pDataFeed || !m_sink)
        return;
    m_lower = g_pDataFeed->CreateTRecordSet(AverageExpression("Low").c_str());
    if (!m_lower)
        return;
    m_lowerField = BarFieldIx(*m_lower, "Close");
    // The base's notifier: its notices are dropped with the upper set's once the study asks anew.
    m_lower->SetSink(m_sink.get());
    // When Init returns 2 the range is recomputed at once, so the lower minimum is taken in.
    if (m_lower->Init(RecordsAsked(), 0) == 2)
        CalcMinMax();
}

void CDMAChannelStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    // An empty symbol or interval leaves the study and its current lower set untouched.
    if (symbol.empty() || interval.empty())
        return;
    // Release, base update, then request: the new lower set is built from the m_symbol and
    // m_interval that the base has just set.
    ReleaseLower();
    CIndicatorStudy::SetSymbolInterval(symbol, interval, allSessions);
    RequestLower();
}

void CDMAChannelStudy::Refresh()
{
    if (m_symbol.empty() || m_interval.empty())
        return;
    // Same order as SetSymbolInterval, so the lower set is rebuilt against the refreshed base.
    ReleaseLower();
    CIndicatorStudy::Refresh();
    RequestLower();
}

int CDMAChannelStudy::CalcMinMax()
{
    // Returns 0 and leaves the range alone unless both sets and both field indexes are present.
    if (!m_recordSet || !m_lower || m_fields[0] < 0 || m_lowerField < 0)
        return 0;
    double top = 0.0, bottom = 0.0;
    {
        // Each set is locked only while its own extreme is read, so the two locks are never held
        // together.
        CFeedReadLock upper(m_recordSet);
        top = m_recordSet->GetMaxDoubleInField(m_fields[0]);
    }
    {
        CFeedReadLock lower(m_lower);
        bottom = m_lower->GetMinDoubleInField(m_lowerField);
    }
    // The range runs from the lower set's minimum to the upper set's maximum, e.g. a bottom of
    // 95.2 and a top of 110.8.
    return FixedRange(bottom, top);
}

void CDMAChannelStudy::FillCursorValues(const CChartDocSettings*)
{
    const std::string label = Label();
    // The upper value is always listed; the lower row is added only when the cursor window is
    // shown.
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdUpperColor)), label.c_str());
    if (!m_showInCursorWindow)
        return;
    if (!m_lower || m_lowerField < 0) {
        // With no lower data, a blank row in the lower colour still keeps the row in place.
        AddCursorText({}, uint32_t(GetParamInt(kIdLowerColor)), label.c_str());
        return;
    }
    CFeedReadLock lock(m_lower);
    long first = 0, last = 0;
    if (m_lower->GetRecRange(&first, &last))
        AddCursorValue(m_lower, last - m_barOffset + m_cursorOffset, m_lowerField,
                       uint32_t(GetParamInt(kIdLowerColor)), label.c_str());
    else
        AddCursorText({}, uint32_t(GetParamInt(kIdLowerColor)), label.c_str());
}

void CDMAChannelStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    // The channel fill is painted before either line, so both lines stay visible on top of it.
    if (GetParamInt(kIdChannelDisplay))
        DrawBandFill(painter, doc, m_recordSet, m_fields[0], m_lower, m_lowerField,
                     uint32_t(GetParamInt(kIdChannelColor)), leftLimit);
    const std::string label = Label();
    // Both lines carry the same short label and use offset 0, since the displacement is applied
    // when drawing.
    DrawSeriesLine(painter, doc, m_recordSet, m_fields[0], 0, GetParamInt(kIdUpperThickness),
                   uint32_t(GetParamInt(kIdUpperColor)), label, leftLimit, 0.0);
    DrawSeriesLine(painter, doc, m_lower, m_lowerField, 0, GetParamInt(kIdLowerThickness),
                   uint32_t(GetParamInt(kIdLowerColor)), label, leftLimit, 0.0);
}
