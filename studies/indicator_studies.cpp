/*
 * Implements the built-in indicator studies, which plot series read from the feed's bar record
 * set. CIndicatorStudy holds the shared machinery: constructors register parameters by id with
 * AddParam, BindFields maps the study's field names to record-set columns in m_fields (-1 when
 * unbound), and Draw calls the subclass's Paint and then rebuilds cursor values through
 * FillCursorValues. CalcMinMax overrides set m_dataMax and m_dataMin under a feed read lock and
 * return 1 when the range moved. GetFormulaText and GetAlertFormulas turn the current parameters
 * into formula text ending in ExpressionTail. Pivot points compute each bar's levels from the
 * previous record.
 */
#include "studies/indicator_studies.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "util/draw_helpers.h"
#include "util/text_format.h"

namespace {
// Parameter ids shared by several studies. A study registers only the ones it uses, and
// GetParamInt returns 0 for an id it never registered.
constexpr int kIdLength = 1108;
constexpr int kIdOffset = 1035;
constexpr int kIdSource = 1110;
constexpr int kIdColor = 1109;
constexpr int kIdThickness = 1122;
constexpr int kIdExponential = 1119;
constexpr int kIdDisplayThickness = 1036;
constexpr int kIdBasisDisplay = 1124;
constexpr int kIdBasisColor = 1111;
constexpr int kIdBasisThickness = 1123;
// Colour references keep red in the low byte and blue in the high byte, so kBlue is 0xFF0000.
constexpr uint32_t kBlue = 0xFF0000, kRed = 0x0000FF, kBlack = 0, kTeal = 0x808000, kGrey = 0x808080;
// Threshold for the record set's interval DWORD. At or above it, volumes are scaled by 256.
constexpr int kLongIntervals = 216000;
} // namespace

// --- shared ---------------------------------------------------------------------------------------

CIndicatorStudy::CIndicatorStudy(int type, int dialog, bool overlay, std::vector<const char*> fields)
    : m_fieldNames(std::move(fields))
{
    m_studyType = type;
    m_dialogTemplate = dialog;
    // Overlay studies go in the price pane, which also stops BeginDraw from drawing a title label.
    m_pricePane = overlay ? 1 : 0;
}

void CIndicatorStudy::BindFields()
{
    // Every slot starts unbound (-1), so a missing record set or a short name list leaves those
    // fields to the field < 0 checks in the range code.
    m_fields.fill(-1);
    if (!m_recordSet)
        return;
    // Names past the fixed slot count are ignored. Slot i follows the i-th constructor name, so
    // Bollinger's Upper, Lower and Basis land in slots 0, 1 and 2.
    for (size_t i = 0; i < m_fieldNames.size() && i < m_fields.size(); ++i)
        m_fields[i] = BarFieldIx(*m_recordSet, m_fieldNames[i]);
}

void CIndicatorStudy::BuildCursorValues(int cursorOffset, const CChartDocSettings* doc)
{
    // The offset is stored before FillCursorValues runs, so subclasses read values at the new
    // cursor position. The list is rebuilt from empty each time.
    m_cursorOffset = cursorOffset;
    m_cursorValues.clear();
    FillCursorValues(doc);
}

void CIndicatorStudy::Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    // Cursor values are cleared and refilled after each paint, so every frame leaves one fresh set
    // built by FillCursorValues.
    Paint(painter, doc, leftLimit);
    m_cursorValues.clear();
    FillCursorValues(doc);
}

std::string CIndicatorStudy::GetDialogCaption() const
{
    // Captions for the built-in study types; any other type falls back to its title.
    switch (m_studyType) {
    case kStudyMov: return "Moving Average";
    case kStudyVolume: return "Volume";
    case kStudyOI: return "Open Interest";
    case kStudyStoch: return "Stochastic";
    case kStudyOBV: return "On Balance Volume";
    case kStudyChop: return "Choppiness Index";
    case kStudyMOM: return "Momentum";
    case kStudyROC: return "ROC";
    case kStudyRSI: return "RSI";
    case kStudyADX: return "Directional Movement";
    case kStudyMACD: return "MACD";
    case kStudyBBand: return "Bollinger Bands";
    case kStudyDonchian: return "Donchian Channel";
    case kStudyEnvelope: return "Envelope";
    case kStudyPivotPoints: return "Pivot Points";
    case kStudyDMAChannel: return "DMA Channel";
    case kStudyATR: return "Average True Range";
    case kStudyAD: return "Accumulation / Distribution";
    case kStudyCCI: return "Commodity Channel Index (CCI)";
    default: return GetTitle();
    }
}

void CIndicatorStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    // A nonzero offset-parameter id means the study has an offset parameter. Its value is copied
    // into m_barOffset before the base call, so the base class works with the new displacement.
    if (const int id = OffsetParamId())
        m_barOffset = GetParamInt(id);
    CChartStudy::SetSymbolInterval(symbol, interval, allSessions);
}

void CIndicatorStudy::Refresh()
{
    // Same order as SetSymbolInterval: the offset is taken up before the base refresh.
    if (const int id = OffsetParamId())
        m_barOffset = GetParamInt(id);
    CChartStudy::Refresh();
}

int CIndicatorStudy::WriteBlock(QIODevice& file)
{
    // Bar basics are written before the study fields, and ReadBlock reads them in the same order,
    // so the two methods must change together.
    WriteBarBasics(file);
    WriteStudyFields(file);
    return 1;
}

int CIndicatorStudy::ReadBlock(QIODevice& file, double fileVersion)
{
    ReadBarBasics(file, fileVersion);
    ReadStudyFields(file);
    return 1;
}

int CIndicatorStudy::GetParamInt(int id) const
{
    // An id the study never registered reads as 0 (and as 0.0 in GetParamDouble) rather than
    // failing.
    const CStudyParam* p = FindParam(id);
    return p ? p->IntValue() : 0;
}

double CIndicatorStudy::GetParamDouble(int id) const
{
    const CStudyParam* p = FindParam(id);
    return p ? p->DoubleValue() : 0.0;
}

std::string CIndicatorStudy::SeriesField(const std::string& barField) const
{
    // Maps a bar field name to its name at the study's interval.
    return BarFieldNameFor(barField.c_str(), m_interval.c_str());
}

std::string CIndicatorStudy::ExpressionTail() const
{
    // Appended to every generated formula so it carries the study's interval and, when all
    // sessions are on, the Colon255Suffix text. For example, OBV becomes "OBV(sym)" followed by a
    // comma and the interval.
    return "," + m_interval + Colon255Suffix(m_allSessions != 0);
}

int CIndicatorStudy::FieldRange(short field, double factor)
{
    // An unbound field (-1) or no record set leaves the range untouched and reports no change.
    if (!m_recordSet || field < 0)
        return 0;
    // Both extremes are read under one read lock, so they come from the same state of the set.
    CFeedReadLock lock(m_recordSet);
    // The factor scales both extremes to match the scale used when drawing, such as volume's 256.
    const double maximum = m_recordSet->GetMaxDoubleInField(field) * factor;
    const double minimum = m_recordSet->GetMinDoubleInField(field) * factor;
    // Returns 1 when either bound moved and 0 otherwise.
    const int changed = maximum != m_dataMax || minimum != m_dataMin;
    m_dataMax = maximum;
    m_dataMin = minimum;
    return changed;
}

int CIndicatorStudy::ZeroBasedRange(short field, double factor)
{
    if (!m_recordSet || field < 0)
        return 0;
    CFeedReadLock lock(m_recordSet);
    const double maximum = m_recordSet->GetMaxDoubleInField(field) * factor;
    // Only the maximum follows the data. m_dataMin is left as it stands, so the lower bound stays
    // wherever it was set before.
    const int changed = maximum != m_dataMax;
    m_dataMax = maximum;
    return changed;
}

int CIndicatorStudy::FixedRange(double minimum, double maximum)
{
    // Takes bounds computed by the caller (envelope, pivot points) and reports a change the same
    // way FieldRange does.
    const int changed = maximum != m_dataMax || minimum != m_dataMin;
    m_dataMax = maximum;
    m_dataMin = minimum;
    return changed;
}

void CIndicatorStudy::BeginDraw(QPainter& painter)
{
    ClearLists();
    // Overlays in the price pane draw no title label of their own.
    if (!m_pricePane)
        DrawLabelText(painter, GetTitle(), false);
}

void CIndicatorStudy::BeginBandedDraw(QPainter& painter, const BandParams& ids, double upper, double lower,
                                      bool lowerFirst)
{
    ClearLists();
    // The zone fill comes first so the title and level lines are drawn over it. It uses field 0
    // and the inside and outside colours from the parameters.
    if (GetParamInt(ids.hiliteId))
        DrawZoneFill(painter, m_fields[0], upper, lower, uint32_t(GetParamInt(ids.insideId)),
                     uint32_t(GetParamInt(ids.outsideId)));
    DrawLabelText(painter, GetTitle(), false);
    const uint32_t color = uint32_t(GetParamInt(ids.colorId));
    const int thickness = GetParamInt(ids.thicknessId);
    // Both levels share one colour and thickness; lowerFirst only swaps which one is drawn first.
    DrawLevelLine(painter, 0, thickness, color, lowerFirst ? lower : upper);
    DrawLevelLine(painter, 0, thickness, color, lowerFirst ? upper : lower);
}

void CIndicatorStudy::Line(QPainter& painter, const CChartDocSettings* doc, short field, int colorId, int widthId,
                           const std::string& label, const int* leftLimit, double percent)
{
    // Colour and width are looked up by parameter id at each draw, so edited values show on the
    // next paint. The percent shifts the line, as the envelope does with +p and -p.
    DrawSeriesLine(painter, doc, m_recordSet, field, 0, GetParamInt(widthId), uint32_t(GetParamInt(colorId)), label,
                   leftLimit, percent);
}

int CIndicatorStudy::BarWidth(const CChartDocSettings* doc) const
{
    // A null settings pointer gives a bar width of 1.
    return doc ? doc->GetSeries(0).barWidth : 1;
}

// --- Volume, Open Interest, On Balance Volume --------------------------------------------------

CVolumeStudy::CVolumeStudy() : CIndicatorStudy(kStudyVolume, 1572, false, {"Volume"})
{
    // Volume has only a colour parameter. Its histogram width comes from the chart's first series.
    AddParam(kIdColor, kParamColor, int(kBlack), "Color");
}

double CVolumeStudy::IntervalFactor() const
{
    if (!m_recordSet)
        return 1.0;
    // Example: with an interval DWORD of 216000 or more, a volume of 1000 reads and draws as
    // 256000.
    return m_recordSet->GetIntervalDWord() >= DWORD(kLongIntervals) ? 256.0 : 1.0;
}

bool CVolumeStudy::IsBarInRange(long record)
{
    // Volumes never push the price scale: the bar is always in range.
    if (m_recordSet && m_fields[0] >= 0) {
        CFeedReadLock lock(m_recordSet);
        double v = 0.0;
        m_recordSet->GetRecDouble(record, m_fields[0], &v);
    }
    return true;
}

void CVolumeStudy::FillCursorValues(const CChartDocSettings*)
{
    // Uses the same factor as the histogram and the range, so cursor readouts match the bars.
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), "Vol", IntervalFactor());
}

void CVolumeStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    DrawHistogram(painter, doc, m_fields[0], BarWidth(doc), uint32_t(GetParamInt(kIdColor)), "Vol", leftLimit,
                  IntervalFactor());
}

int CVolumeStudy::CalcMinMax()
{
    // Only the top of volume's scale follows the data; the bottom is whatever m_dataMin already
    // holds.
    return ZeroBasedRange(m_fields[0], IntervalFactor());
}

COIStudy::COIStudy() : CIndicatorStudy(kStudyOI, 1571, false, {"OpenInt"})
{
    AddParam(kIdColor, kParamColor, int(kBlack), "Color");
}

void COIStudy::FillCursorValues(const CChartDocSettings*)
{
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), "OI");
}

void COIStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    // Open interest is drawn unscaled, with a factor of 1.0.
    DrawHistogram(painter, doc, m_fields[0], BarWidth(doc), uint32_t(GetParamInt(kIdColor)), "OI", leftLimit, 1.0);
}

COBVStudy::COBVStudy() : CIndicatorStudy(kStudyOBV, 1557, false, {"OBV"})
{
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
}

bool COBVStudy::IsBarInRange(long record)
{
    if (m_recordSet && m_fields[0] >= 0) {
        CFeedReadLock lock(m_recordSet);
        double v = 0.0;
        m_recordSet->GetRecDouble(record, m_fields[0], &v);
    }
    return true;
}

std::string COBVStudy::GetFormulaText() const
{
    return "OBV(" + m_symbol + ")" + ExpressionTail();
}

void COBVStudy::FillCursorValues(const CChartDocSettings*)
{
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), "OBV");
}

void COBVStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    Line(painter, doc, m_fields[0], kIdColor, kIdThickness, "OBV", leftLimit);
}

// --- Momentum and Rate of Change -----------------------------------------------------------------

namespace {
constexpr int kIdCenterLine = 1144, kIdCenterColor = 1118, kIdCenterThickness = 1119;
}

// mode is passed through as the last argument of MOM(). The title and cursor strings are printf
// formats that take the length.
CMomentumStudyBase::CMomentumStudyBase(int type, int dialog, int mode, const char* title, const char* cursor,
                                       const char* spin)
    : CIndicatorStudy(type, dialog, false, {"Momentum"}), m_mode(mode), m_titleFormat(title), m_cursorFormat(cursor)
{
    AddParam(kIdLength, kParamPositiveInt, 12, "Length");
    AddParam(kIdSource, kParamPriceField, kPriceClose, "Source");
    AddParam(kIdColor, kParamColor, int(kBlue), "Display Color");
    AddParam(kIdDisplayThickness, kParamLineWidth, 1, "Display Thickness");
    AddParam(kIdCenterLine, kParamCheck, 1, "Display Center Line");
    AddParam(kIdCenterColor, kParamColor, int(kBlack), "Center Line Color");
    AddParam(kIdCenterThickness, kParamLineWidth, 1, "Center Line Thickness");
    AddParam(1041, kParamSpin1000, 0, spin);
}

std::string CMomentumStudyBase::GetTitle() const
{
    // A length of 12 gives "Momentum(12)" for MOM and "ROC(12)" for ROC.
    return StringPrintf(m_titleFormat, GetParamInt(kIdLength));
}

std::string CMomentumStudyBase::CursorLabel() const
{
    return StringPrintf(m_cursorFormat, GetParamInt(kIdLength));
}

std::string CMomentumStudyBase::GetFormulaText() const
{
    // Both variants use the MOM function. For example, length 12 in ROC mode gives
    // MOM(sym,source,12,1) followed by the interval tail.
    return StringPrintf("MOM(%s,%s,%d,%d)", m_symbol.c_str(), SourceField(kIdSource).c_str(),
                        GetParamInt(kIdLength), m_mode)
        + ExpressionTail();
}

void CMomentumStudyBase::FillCursorValues(const CChartDocSettings*)
{
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), CursorLabel().c_str());
}

void CMomentumStudyBase::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    // The center line is a horizontal level at 0.0, drawn before the series so the series lies on
    // top.
    if (GetParamInt(kIdCenterLine))
        DrawLevelLine(painter, 0, GetParamInt(kIdCenterThickness), uint32_t(GetParamInt(kIdCenterColor)), 0.0);
    Line(painter, doc, m_fields[0], kIdColor, kIdDisplayThickness, CursorLabel(), leftLimit);
}

// MOM passes mode 0 and ROC mode 1; apart from the dialog, mode and formats they share everything.
CMOMStudy::CMOMStudy() : CMomentumStudyBase(kStudyMOM, 1556, 0, "Momentum(%d)", "MOM(%d)", "zzz") {}
CROCStudy::CROCStudy() : CMomentumStudyBase(kStudyROC, 1570, 1, "ROC(%d)", "ROC(%d)", "zz") {}

// --- Moving Average ---------------------------------------------------------------------------------

CMovStudy::CMovStudy() : CIndicatorStudy(kStudyMov, 202, true, {"Close"})
{
    AddParam(kIdLength, kParamPositiveInt, 10, "Length");
    AddParam(kIdOffset, kParamInt, 0, "Offset");
    AddParam(kIdSource, kParamPriceField, kPriceClose, "Source");
    AddParam(kIdExponential, kParamCheck, 0, "Exponential");
    AddParam(kIdColor, kParamColor, int(kBlue), "Color");
    AddParam(kIdThickness, kParamLineWidth, 1, "Thickness");
    AddParam(1041, kParamSpin1000, 0, "zzz");
    AddParam(1042, kParamSpinSigned, 0, "zzz");
}

std::string CMovStudy::GetTitle() const
{
    const int length = GetParamInt(kIdLength), offset = GetParamInt(kIdOffset);
    const bool e = GetParamInt(kIdExponential) != 0;
    // The offset appears only when nonzero. Length 10, offset 2 and exponential give "MA(10,2,e)";
    // with offset 0 the same settings give "MA(10,e)".
    if (offset == 0)
        return StringPrintf(e ? "MA(%d,e)" : "MA(%d)", length);
    return StringPrintf(e ? "MA(%d,%d,e)" : "MA(%d,%d)", length, offset);
}

std::string CMovStudy::CursorLabel() const
{
    // The cursor label never shows the offset.
    return StringPrintf(GetParamInt(kIdExponential) ? "MA(%d,e)" : "MA(%d)", GetParamInt(kIdLength));
}

std::string CMovStudy::GetFormulaText() const
{
    // The offset never enters the expression: the bar offset displaces the drawn series.
    return std::string(GetParamInt(kIdExponential) ? "EMA(" : "MA(") + m_symbol + ","
        + SourceField(kIdSource) + "," + IntToText(GetParamInt(kIdLength)) + ",0)"
        + ExpressionTail();
}

void CMovStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    // Alerts use MOV rather than MA for the simple average and, unlike GetFormulaText, include the
    // offset. Each direction gets one formula, such as "Last > MOV(source,10,0,interval)".
    const char* fn = GetParamInt(kIdExponential) ? "EMA" : "MOV";
    const std::string source = PriceFieldName(GetParamInt(kIdSource));
    for (const char* op : {">", "<"})
        out.push_back(StringPrintf("Last %s %s(%s,%d,%d,%s)", op, fn, source.c_str(), GetParamInt(kIdLength),
                                   GetParamInt(kIdOffset), m_interval.c_str()));
}

void CMovStudy::FillCursorValues(const CChartDocSettings*)
{
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), CursorLabel().c_str());
}

void CMovStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    Line(painter, doc, m_fields[0], kIdColor, kIdThickness, CursorLabel(), leftLimit);
}

// --- Bollinger Bands ---------------------------------------------------------------------------------

namespace {
constexpr int kIdStdDev = 1121;
}

CBBandStudy::CBBandStudy() : CIndicatorStudy(kStudyBBand, 1553, true, {"Upper", "Lower", "Basis"})
{
    AddParam(kIdLength, kParamPositiveInt, 20, "Length");
    AddParamDouble(kIdStdDev, kParamDouble, 2.0, "Std Deviation");
    AddParam(kIdSource, kParamPriceField, kPriceClose, "Source");
    AddParam(kIdColor, kParamColor, int(kBlue), "Display Color");
    AddParam(kIdDisplayThickness, kParamLineWidth, 1, "Display Thickness");
    AddParam(kIdBasisDisplay, kParamCheck, 1, "BasisDisplay");
    AddParam(kIdBasisColor, kParamColor, int(kRed), "Basis Color");
    AddParam(kIdBasisThickness, kParamLineWidth, 1, "Basis Thickness");
    AddParam(1041, kParamSpin1000, 0, "zzz");
}

std::string CBBandStudy::GetTitle() const
{
    // %g drops trailing zeros, so length 20 and 2.0 deviations give "BB(20,2)".
    return StringPrintf("BB(%d,%g)", GetParamInt(kIdLength), GetParamDouble(kIdStdDev));
}

std::string CBBandStudy::Label(const char* part) const
{
    // For example, Label("Upr") gives "BB(20,2)Upr".
    return GetTitle() + part;
}

std::string CBBandStudy::GetFormulaText() const
{
    return StringPrintf("BB(%s,%s,%d,%g)", m_symbol.c_str(), SourceField(kIdSource).c_str(),
                        GetParamInt(kIdLength), GetParamDouble(kIdStdDev))
        + ExpressionTail();
}

void CBBandStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    const std::string source = PriceFieldName(GetParamInt(kIdSource));
    // Two alerts: last price above the upper band, and last price below the lower band.
    for (const char* fn : {"Last > BBUpper", "Last < BBLower"})
        out.push_back(StringPrintf("%s(%s,%d,%g,%s)", fn, source.c_str(), GetParamInt(kIdLength),
                                   GetParamDouble(kIdStdDev), m_interval.c_str()));
}

void CBBandStudy::FillCursorValues(const CChartDocSettings*)
{
    // The basis comes first in the cursor list when shown, then the upper and lower bands, both in
    // the display colour.
    if (GetParamInt(kIdBasisDisplay))
        AddFieldCursorValue(m_fields[2], uint32_t(GetParamInt(kIdBasisColor)), Label("Bas").c_str());
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdColor)), Label("Upr").c_str());
    AddFieldCursorValue(m_fields[1], uint32_t(GetParamInt(kIdColor)), Label("Lwr").c_str());
}

void CBBandStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    Line(painter, doc, m_fields[0], kIdColor, kIdDisplayThickness, Label("Upr"), leftLimit);
    Line(painter, doc, m_fields[1], kIdColor, kIdDisplayThickness, Label("Lwr"), leftLimit);
    // The basis is drawn last, over the bands.
    if (GetParamInt(kIdBasisDisplay))
        Line(painter, doc, m_fields[2], kIdBasisColor, kIdBasisThickness, Label("Bas"), leftLimit);
}

// Upper above, lower below: the channel's own extremes bound it.
static int ChannelRange(CFeedTRecordSet* set, short upper, short lower, double* top, double* bottom)
{
    if (!set)
        return 0;
    CFeedReadLock lock(set);
    const double maximum = set->GetMaxDoubleInField(upper);
    const double minimum = set->GetMinDoubleInField(lower);
    // Only the upper field's maximum and the lower field's minimum are read. Taking the bounds by
    // pointer lets both channel studies share this helper.
    const int changed = maximum != *top || minimum != *bottom;
    *top = maximum;
    *bottom = minimum;
    return changed;
}

int CBBandStudy::CalcMinMax()
{
    return ChannelRange(m_recordSet, m_fields[0], m_fields[1], &m_dataMax, &m_dataMin);
}

// --- Donchian Channel ---------------------------------------------------------------------------------

namespace {
constexpr int kIdChannelsColor = 1021;
}

CDonchianStudy::CDonchianStudy() : CIndicatorStudy(kStudyDonchian, 1566, true, {"Upper", "Lower", "Mid"})
{
    AddParam(kIdLength, kParamPositiveInt, 20, "Length");
    AddParam(kIdOffset, kParamInt, 0, "Offset");
    AddParam(kIdChannelsColor, kParamColor, int(kTeal), "Channels Color");
    AddParam(kIdDisplayThickness, kParamLineWidth, 1, "Channels Thickness");
    AddParam(kIdBasisDisplay, kParamCheck, 1, "MidPointDisplay");
    AddParam(kIdBasisColor, kParamColor, int(kGrey), "Midpoint Color");
    AddParam(kIdBasisThickness, kParamLineWidth, 1, "Midpoint Thickness");
    AddParam(1041, kParamSpin1000, 0, "zz");
    AddParam(1042, kParamSpinSigned, 0, "zz");
}

std::string CDonchianStudy::GetTitle() const
{
    const int length = GetParamInt(kIdLength), offset = GetParamInt(kIdOffset);
    return offset == 0 ? StringPrintf("Donchian(%d)", length) : StringPrintf("Donchian(%d,%d)", length, offset);
}

std::string CDonchianStudy::GetFormulaText() const
{
    // The offset never enters the expression; the third argument is always 0.
    return StringPrintf("PRC(%s,%d,%d)", m_symbol.c_str(), GetParamInt(kIdLength), 0) + ExpressionTail();
}

void CDonchianStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    // Above the upper channel, below the lower one.
    for (const char* fn : {"Last > PRCUpper", "Last < PRCLower"})
        out.push_back(StringPrintf("%s(%d,%d,%s)", fn, GetParamInt(kIdLength), GetParamInt(kIdOffset),
                                   m_interval.c_str()));
}

void CDonchianStudy::FillCursorValues(const CChartDocSettings*)
{
    const uint32_t channels = uint32_t(GetParamInt(kIdChannelsColor));
    // The midpoint comes first when shown, then both channels in one colour, with labels such as
    // "DC(20)Upper".
    if (GetParamInt(kIdBasisDisplay))
        AddFieldCursorValue(m_fields[2], uint32_t(GetParamInt(kIdBasisColor)), Label("MidPoint").c_str());
    AddFieldCursorValue(m_fields[0], channels, Label("Upper").c_str());
    AddFieldCursorValue(m_fields[1], channels, Label("Lower").c_str());
}

std::string CDonchianStudy::Label(const char* part) const
{
    return StringPrintf("DC(%d)%s", GetParamInt(kIdLength), part);
}

void CDonchianStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    // The midpoint is drawn first, so the channel lines lie over it.
    if (GetParamInt(kIdBasisDisplay))
        Line(painter, doc, m_fields[2], kIdBasisColor, kIdBasisThickness, Label("MidPoint"), leftLimit);
    Line(painter, doc, m_fields[0], kIdChannelsColor, kIdDisplayThickness, Label("Upper"), leftLimit);
    Line(painter, doc, m_fields[1], kIdChannelsColor, kIdDisplayThickness, Label("Lower"), leftLimit);
}

int CDonchianStudy::CalcMinMax()
{
    return ChannelRange(m_recordSet, m_fields[0], m_fields[1], &m_dataMax, &m_dataMin);
}

// --- Envelope -------------------------------------------------------------------------------------------

namespace {
constexpr int kIdPercent = 1132;
}

CEnvelopeStudy::CEnvelopeStudy() : CIndicatorStudy(kStudyEnvelope, 1558, true, {"Close"})
{
    AddParam(kIdLength, kParamPositiveInt, 20, "MA Length");
    AddParam(kIdOffset, kParamInt, 0, "MA Offset");
    AddParam(kIdSource, kParamPriceField, kPriceClose, "MA Source");
    AddParam(kIdExponential, kParamCheck, 0, "MAExponential");
    AddParamDouble(kIdPercent, kParamPercent, 10.0, "Envelope Percent");
    AddParam(kIdColor, kParamColor, int(kBlue), "Envelope Color");
    AddParam(kIdDisplayThickness, kParamLineWidth, 1, "Envelope Thickness");
    AddParam(kIdBasisDisplay, kParamCheck, 1, "BasisDisplay");
    AddParam(kIdBasisColor, kParamColor, int(kRed), "Basis Color");
    AddParam(kIdBasisThickness, kParamLineWidth, 1, "Basis Thickness");
    AddParam(1041, kParamSpin1000, 0, "zz");
    AddParam(1042, kParamSpinSigned, 0, "zz");
}

std::string CEnvelopeStudy::GetTitle() const
{
    const int length = GetParamInt(kIdLength), offset = GetParamInt(kIdOffset);
    // The percent is truncated to an int in the title and labels: 10.0 shows as 10% and 7.5 as 7%.
    const int p = int(GetParamDouble(kIdPercent));
    // Length 20, offset 3, 10% and exponential give "Envelope(20,3,10%,e)".
    std::string t = offset == 0 ? StringPrintf("Envelope(%d,%d%%", length, p)
                                : StringPrintf("Envelope(%d,%d,%d%%", length, offset, p);
    return t + (GetParamInt(kIdExponential) ? ",e)" : ")");
}

std::string CEnvelopeStudy::Label(const char* part) const
{
    return StringPrintf("Env(%d,%d%%)%s", GetParamInt(kIdLength), int(GetParamDouble(kIdPercent)), part);
}

std::string CEnvelopeStudy::GetFormulaText() const
{
    // As with the moving average, the offset is left out and the fourth argument is 0.
    return StringPrintf("%s(%s,%s,%d,%d)", GetParamInt(kIdExponential) ? "EMA" : "MA", m_symbol.c_str(),
                        SourceField(kIdSource).c_str(), GetParamInt(kIdLength), 0)
        + ExpressionTail();
}

void CEnvelopeStudy::FillCursorValues(const CChartDocSettings*)
{
    const uint32_t color = uint32_t(GetParamInt(kIdColor));
    const double p = GetParamDouble(kIdPercent);
    // The basis and both bands read field 0; each band is that value shifted by +p or -p percent.
    if (GetParamInt(kIdBasisDisplay))
        AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kIdBasisColor)), Label("Bas").c_str());
    AddFieldCursorValuePercent(m_fields[0], color, Label("Upr").c_str(), p);
    AddFieldCursorValuePercent(m_fields[0], color, Label("Lwr").c_str(), -p);
}

void CEnvelopeStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    BeginDraw(painter);
    const double p = GetParamDouble(kIdPercent);
    if (GetParamInt(kIdBasisDisplay))
        Line(painter, doc, m_fields[0], kIdBasisColor, kIdBasisThickness, Label("Bas"), leftLimit);
    Line(painter, doc, m_fields[0], kIdColor, kIdDisplayThickness, Label("Upr"), leftLimit, p);
    Line(painter, doc, m_fields[0], kIdColor, kIdDisplayThickness, Label("Lwr"), leftLimit, p * -1.0);
}

int CEnvelopeStudy::CalcMinMax()
{
    if (!m_recordSet)
        return 0;
    const double p = GetParamDouble(kIdPercent);
    double top = 0.0, bottom = 0.0;
    {
        CFeedReadLock lock(m_recordSet);
        const double M = m_recordSet->GetMaxDoubleInField(m_fields[0]);
        const double m = m_recordSet->GetMinDoubleInField(m_fields[0]);
        // Each bound widens the field's extreme by p percent: a maximum of 200, a minimum of 150
        // and p of 10 give a top of 220 and a bottom of 135.
        top = M + p * M * 0.01;
        bottom = m - m * p * 0.01;
    }
    return FixedRange(bottom, top);
}

// --- Pivot Points ----------------------------------------------------------------------------------------

namespace {
struct PivotLevelParams {
    // For each level: parameter ids for colour, thickness and show flag, the default colour, the
    // names they are registered under, and the cursor label.
    int colorId, thicknessId, showId;
    uint32_t color;
    const char *colorName, *thicknessName, *showName, *label;
};
// In drawing order: R2, R1, pivot, S1, S2.
constexpr PivotLevelParams kPivotLevels[5] = {
    {1367, 1368, 1366, 0x0000FF, "R2Color", "R2Thickness", "R2Show", "PivotR2"},
    {1369, 1370, 1371, 0xFF0000, "R1Color", "R1Thickness", "R1Show", "PivotR1"},
    {1378, 1379, 1380, 0x000000, "PivotColor", "PivotThickness", "PivotShow", "PivotPt"},
    {1372, 1373, 1374, 0xFF0000, "S1Color", "S1Thickness", "S1Show", "PivotS1"},
    {1375, 1376, 1377, 0x0000FF, "S2Color", "S2Thickness", "S2Show", "PivotS2"},
};
// Maps each kPivotLevels row to the level code LevelAt switches on, in the same drawing order.
constexpr int kPivotLevelCode[5] = {CPivotPointsStudy::kR2, CPivotPointsStudy::kR1, CPivotPointsStudy::kPivot,
                                    CPivotPointsStudy::kS1, CPivotPointsStudy::kS2};
// The typical price is formed by multiplying by this constant instead of dividing by 3.
constexpr double kThird = 0.3333333333333333;
} // namespace

CPivotPointsStudy::CPivotPointsStudy() : CIndicatorStudy(kStudyPivotPoints, 1586, true, {"High", "Low", "Close"})
{
    // The file order: the five colours (pivot first), the thicknesses, the show flags.
    static constexpr int order[5] = {2, 1, 0, 3, 4};
    // The order indices pick pivot, R1, R2, S1 and S2 from kPivotLevels. All three loops use them,
    // so colours, thicknesses and show flags register in matching order, each level defaulting to
    // thickness 1 and shown.
    for (int i : order)
        AddParam(kPivotLevels[i].colorId, kParamColor, int(kPivotLevels[i].color), kPivotLevels[i].colorName);
    for (int i : order)
        AddParam(kPivotLevels[i].thicknessId, kParamLineWidth, 1, kPivotLevels[i].thicknessName);
    for (int i : order)
        AddParam(kPivotLevels[i].showId, kParamCheck, 1, kPivotLevels[i].showName);
}

bool CPivotPointsStudy::LevelAt(long record, int level, double* value) const
{
    // Each bar's levels come from the previous record's high, low and close. A missing field or a
    // failed read returns false and leaves *value untouched.
    double high = 0.0, low = 0.0, close = 0.0;
    if (!m_recordSet || m_fields[0] < 0 || m_fields[1] < 0 || m_fields[2] < 0
        || !m_recordSet->GetRecDouble(record - 1, m_fields[0], &high)
        || !m_recordSet->GetRecDouble(record - 1, m_fields[1], &low)
        || !m_recordSet->GetRecDouble(record - 1, m_fields[2], &close))
        return false;
    // Example: high 110, low 100 and close 105 give pivot 105, R1 110, S1 100, R2 115 and S2 95.
    const double p = (low + high + close) * kThird;
    switch (level) {
    case kR2: *value = (high - low) + p; break;
    case kR1: *value = 2 * p - low; break;
    case kS1: *value = 2 * p - high; break;
    case kS2: *value = p - (high - low); break;
    // Any other level code yields the pivot itself.
    default: *value = p; break;
    }
    return true;
}

int CPivotPointsStudy::CalcMinMax()
{
    if (!m_recordSet || m_fields[0] < 0 || m_fields[1] < 0 || m_fields[2] < 0)
        return 0;
    double top = 0.0, bottom = 0.0;
    {
        CFeedReadLock lock(m_recordSet);
        long first = 0, last = 0;
        // Without a record range, top and bottom stay at 0.0, which FixedRange then stores.
        if (m_recordSet->GetRecRange(&first, &last)) {
            // The range covers the levels drawn: each bar's R2 and S2 from the record before it.
            for (long rec = last; rec > first; --rec) {
                // rec stays above first, so LevelAt's read of rec - 1 stays inside the range.
                double r2 = 0.0, s2 = 0.0;
                if (!LevelAt(rec, kR2, &r2) || !LevelAt(rec, kS2, &s2))
                    continue;
                // A pair of zeros counts as not yet seeded. The first bar with both levels sets
                // the bounds, and later bars can only widen them.
                if (top == 0.0 && bottom == 0.0) {
                    top = r2;
                    bottom = s2;
                    continue;
                }
                if (s2 <= bottom)
                    bottom = s2;
                if (r2 >= top)
                    top = r2;
            }
        }
    }
    // FixedRange stores bottom and top and reports whether either moved.
    return FixedRange(bottom, top);
}

void CPivotPointsStudy::DrawLevel(QPainter* painter, const CChartDocSettings* doc, int level, int thickness,
                                  uint32_t color, const char* label)
{
    if (!m_recordSet || m_fields[0] < 0 || m_fields[1] < 0 || m_fields[2] < 0) {
        // Even without bound fields the level still gets an empty cursor entry, so each shown
        // level keeps its row in the cursor window.
        if (m_showInCursorWindow)
            AddCursorText({}, color, label);
        return;
    }
    // Bounds of exactly zero are taken as not yet computed, so the range is built here before any
    // row is mapped.
    if (m_dataMax == 0.0 && m_dataMin == 0.0)
        CalcMinMax();
    // RowOf maps values between these transformed draw top and bottom limits.
    const double tTop = Transform(m_drawTop), tBottom = Transform(m_drawBottom);
    const int spacing = BarSpacingOf(doc);
    QVector<QLine> segments;
    bool penDown = false, firstPoint = true;
    QPoint previous;
    // The lock is held for the whole walk and for the painting that follows.
    CFeedReadLock lock(m_recordSet);
    long first = 0, last = 0;
    if (!m_recordSet->GetRecRange(&first, &last))
        return;
    // The bars the pane shows are walked, and the one before them, so that the line runs on to
    // the pane's edge as every series line does: the work stays with the pane's width however
    // much history the set holds.
    last -= m_barOffset;
    // Example: last 500, bar offset 0 and 100 visible bars walk records 500 down to 400, which is
    // 101 bars. An offset of 5 shifts the walk to 495..395, and it never goes below the set's
    // first record.
    first = std::max(first, last - long(m_visibleBars));
    // x starts at the newest bar's column and steps one spacing left per record, in step with the
    // counter 0, -1, ... that the cursor offset is compared against.
    int x = NewestBarX(spacing);
    for (long rec = last, counter = 0; rec >= first; --rec, --counter, x -= spacing) {
        double value = 0.0;
        // A failed LevelAt is turned into 0.0 so the cursor entry is still written.
        const bool has = LevelAt(rec, level, &value);
        if (!has)
            value = 0.0;
        // A missing level and a level of exactly 0.0 both show as empty cursor text. The entry is
        // added even when the walk only gathers values (null painter).
        if (m_showInCursorWindow && counter == m_cursorOffset)
            AddCursorText(value == 0.0 ? std::string() : FormatGroupedNumber(value), color, label);
        if (!painter)
            continue;
        // A missing value lifts the pen, so the line breaks there instead of bridging the gap.
        if (!has) {
            penDown = false;
            continue;
        }
        const int y = RowOf(tTop, tBottom, value);
        // A value outside the pane also lifts the pen and clears firstPoint. The axis label is
        // therefore added only when an in-pane value comes before any off-pane one in the walk.
        if (y < m_paneRect.top || y > m_paneRect.bottom) {
            penDown = false;
            firstPoint = false;
            continue;
        }
        if (firstPoint) {
            AddAxisLabelValue(value, color, y, "");
            firstPoint = false;
        }
        const QPoint p(x, y);
        // Segments join consecutive in-pane values only; the first point after a lift just sets
        // the start.
        if (penDown)
            segments.append(QLine(previous, p));
        previous = p;
        penDown = true;
    }
    if (painter) {
        // All segments go out in one drawLines call with the level's pen. save and restore keep
        // that pen from affecting later drawing.
        painter->save();
        painter->setPen(QPen(ColorFromRef(color), thickness, Qt::SolidLine));
        painter->drawLines(segments);
        painter->restore();
    }
}

void CPivotPointsStudy::FillCursorValues(const CChartDocSettings* doc)
{
    // Runs DrawLevel without a painter for each shown level, so only cursor entries are produced,
    // in R2, R1, pivot, S1, S2 order.
    for (int i = 0; i < 5; ++i)
        if (GetParamInt(kPivotLevels[i].showId))
            DrawLevel(nullptr, doc, kPivotLevelCode[i], 1, uint32_t(GetParamInt(kPivotLevels[i].colorId)),
                      kPivotLevels[i].label);
}

void CPivotPointsStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int*)
{
    // Levels draw in table order; hidden levels add neither lines nor cursor text. The left limit
    // is not used.
    BeginDraw(painter);
    for (int i = 0; i < 5; ++i)
        if (GetParamInt(kPivotLevels[i].showId))
            DrawLevel(&painter, doc, kPivotLevelCode[i], GetParamInt(kPivotLevels[i].thicknessId),
                      uint32_t(GetParamInt(kPivotLevels[i].colorId)), kPivotLevels[i].label);
}
