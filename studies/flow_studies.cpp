// Average true range, accumulation/distribution and the commodity channel index.

#include <QPainter>

#include "app/util/text_format.h"
#include "studies/indicator_studies.h"

namespace {
constexpr int kIdLength = 1108, kIdOffset = 1035, kIdSource = 1110, kIdColor = 1109, kIdThickness = 1122;
constexpr uint32_t kBlue = 0xFF0000;
} // namespace

CATRStudy::CATRStudy() : CIndicatorStudy(kStudyATR, 3019, false, {"ATR"})
{
    AddParam(kIdLength, kParamPositiveInt, 14, "Length");
    AddParam(kIdOffset, kParamInt, 0, "Offset");
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
    AddParam(1041, kParamSpin1000, 0, "zzz");
    AddParam(1042, kParamSpinSigned, 0, "zzz");
}

std::string CATRStudy::GetTitle() const
{
    return StringPrintf("ATR(%d,%d)", GetParamInt(kIdLength), GetParamInt(kIdOffset));
}

std::string CATRStudy::GetFormulaText() const
{
    return StringPrintf("ATR(%s,%d,%d)", m_symbol.c_str(), GetParamInt(kIdLength), GetParamInt(kIdOffset))
        + ExpressionTail();
}

void CATRStudy::BuildCursorValues(int cursorOffset, const CChartDocSettings*)
{
    m_cursorOffset = cursorOffset;
    m_cursorValues.clear();
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), GetTitle().c_str());
}

void CATRStudy::Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    Line(painter, doc, m_fields[0], kIdColor, kIdThickness, GetTitle(), leftLimit);
}

CADStudy::CADStudy() : CIndicatorStudy(kStudyAD, 3020, false, {"ADI"})
{
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
}

std::string CADStudy::GetFormulaText() const
{
    return "ADI(" + m_symbol + ")" + ExpressionTail();
}

void CADStudy::BuildCursorValues(int cursorOffset, const CChartDocSettings*)
{
    m_cursorOffset = cursorOffset;
    m_cursorValues.clear();
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), "A/D");
}

void CADStudy::Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    Line(painter, doc, m_fields[0], kIdColor, kIdThickness, "A/D", leftLimit);
}

namespace {
constexpr int kIdUpper = 1117, kIdLower = 1120, kIdBandsColor = 1118, kIdBandsThickness = 1119, kIdHistogram = 1324;
}

CCCIStudy::CCCIStudy() : CIndicatorStudy(kStudyCCI, 3021, false, {"CCI"})
{
    AddParam(kIdLength, kParamPositiveInt, 14, "Length");
    AddParam(kIdSource, kParamPriceField, kPriceAvgHLC, "Source");
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
    AddParam(1041, kParamSpin1000, 0, "zzz");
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
    return StringPrintf("CCI(%s,%s,%d)", m_symbol.c_str(), PriceFieldName(GetParamInt(kIdSource)).c_str(),
                        GetParamInt(kIdLength))
        + ExpressionTail();
}

void CCCIStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    const std::string source = PriceFieldName(GetParamInt(kIdSource));
    out.push_back(StringPrintf("CCI(%s,%d,%s) > %g", source.c_str(), GetParamInt(kIdLength), m_interval.c_str(),
                               GetParamDouble(kIdUpper)));
    out.push_back(StringPrintf("CCI(%s,%d,%s) < %g", source.c_str(), GetParamInt(kIdLength), m_interval.c_str(),
                               GetParamDouble(kIdLower)));
}

void CCCIStudy::BuildCursorValues(int cursorOffset, const CChartDocSettings*)
{
    m_cursorOffset = cursorOffset;
    m_cursorValues.clear();
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), GetTitle().c_str());
}

void CCCIStudy::Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    const uint32_t bands = uint32_t(GetParamInt(kIdBandsColor));
    DrawLevelLine(painter, 0, GetParamInt(kIdBandsThickness), bands, GetParamDouble(kIdUpper));
    DrawLevelLine(painter, 0, GetParamInt(kIdBandsThickness), bands, GetParamDouble(kIdLower));
    if (GetParamInt(kIdHistogram))
        DrawHistogram(painter, doc, m_fields[0], BarWidth(doc), uint32_t(GetParamInt(kIdColor)), "CCI", leftLimit, 1.0);
    else
        Line(painter, doc, m_fields[0], kIdColor, kIdThickness, "CCI", leftLimit);
}
