// The oscillators: studies in a pane of their own with bands, zones, histograms and several lines.

#include <QPainter>

#include "util/text_format.h"
#include "studies/indicator_studies.h"

namespace {
constexpr uint32_t kBlue = 0xFF0000, kRed = 0x0000FF, kBlack = 0, kGrey = 0x808080, kYellow = 0x00FFFF,
                   kMagenta = 0xFF00FF;

// The maximum and minimum of the fields that the set has; false when none of them is there.
bool FieldsRange(CFeedTRecordSet* set, std::initializer_list<short> fields, double* top, double* bottom, bool seeded)
{
    // With seeded true the incoming top and bottom already count as a range and each field only
    // widens it; with false the first present field overwrites them. Example: seeded false, fields
    // {-1, 4}, field 4 spanning 10..70: -1 is skipped, top becomes 70, bottom 10, and true is
    // returned.
    bool any = seeded;
    for (short f : fields) {
        // A negative field number means the set lacks that field, so it adds nothing to the range.
        if (f < 0)
            continue;
        const double hi = set->GetMaxDoubleInField(f), lo = set->GetMinDoubleInField(f);
        *top = any ? std::max(*top, hi) : hi;
        *bottom = any ? std::min(*bottom, lo) : lo;
        any = true;
    }
    // False only when seeded was false and every field was negative; top and bottom are then left
    // as they came in.
    return any;
}
} // namespace

// --- Stochastic --------------------------------------------------------------------------------------

namespace stoch {
// Parameter ids are per study: each namespace's numbers are registered on its own study's
// parameters, so one number (1117, 1122) can stand for different parameters in two namespaces.
constexpr int kKLength = 1111, kKSmoothing = 1121, kKColor = 1113, kKThickness = 1114, kDSmoothing = 1112,
              kDColor = 1115, kDThickness = 1116, kUpper = 1117, kLower = 1120, kBandsColor = 1118,
              kBandsThickness = 1119, kHistogram = 1324, kHilite = 1323, kInside = 1122, kOutside = 1123;
// Groups the band and zone ids; Paint hands it to BeginBandedDraw together with the two band
// levels.
constexpr CIndicatorStudy::BandParams kBands{kBandsColor, kBandsThickness, kHilite, kInside, kOutside};
}

// Two output series: below, m_fields[0] is used as %K and m_fields[1] as %D.
CStochStudy::CStochStudy() : CIndicatorStudy(kStudyStoch, 203, false, {"StocK", "StocD"})
{
    using namespace stoch;
    AddParam(kKLength, kParamPositiveInt, 14, "KLength");
    AddParam(kKSmoothing, kParamInt8, 1, "KSmoothing");
    AddParam(kKColor, kParamColor, int(kBlue), "KColor");
    AddParam(kKThickness, kParamLineWidth, 1, "KThickness");
    AddParam(kDSmoothing, kParamInt8, 3, "DSmoothing");
    AddParam(kDColor, kParamColor, int(kRed), "DColor");
    AddParam(kDThickness, kParamLineWidth, 1, "DThickness");
    // The stochastic bands are whole numbers, read with GetParamInt in Paint, while Choppiness and
    // RSI keep theirs as doubles.
    AddParam(kUpper, kParamInt8, 80, "Bands Upper");
    AddParam(kLower, kParamInt8, 20, "Bands Lower");
    AddParam(kBandsColor, kParamColor, int(kBlack), "Bands Color");
    AddParam(kBandsThickness, kParamLineWidth, 1, "Bands Thickness");
    AddParam(kHistogram, kParamCheck, 0, "Histogram");
    AddParam(kHilite, kParamCheck, 0, "HiliteZone");
    AddParam(kInside, kParamColor, int(kYellow), "InsideZoneColor");
    AddParam(kOutside, kParamColor, int(kBlack), "OutsideZoneColor");
    AddParam(1041, kParamSpin1000, 0, "zzz");
    AddParam(1048, kParamSpin1000b, 0, "zzz");
    AddParam(1043, kParamSpin1000b, 0, "zzz");
    AddParam(1045, kParamSpin100, 0, "zzz");
    AddParam(1047, kParamSpin100, 0, "zzz");
}

std::string CStochStudy::GetTitle() const
{
    using namespace stoch;
    // The order is K length, D smoothing, K smoothing; the defaults give "Stochastic(14,3,1)".
    // GetFormulaText and the alerts use the same order.
    return StringPrintf("Stochastic(%d,%d,%d)", GetParamInt(kKLength), GetParamInt(kDSmoothing), GetParamInt(kKSmoothing));
}

std::string CStochStudy::GetFormulaText() const
{
    using namespace stoch;
    return StringPrintf("STOC(%s,%d,%d,%d)", m_symbol.c_str(), GetParamInt(kKLength), GetParamInt(kDSmoothing),
                        GetParamInt(kKSmoothing))
        + ExpressionTail();
}

void CStochStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    using namespace stoch;
    // The alert levels are fixed; they do not follow the bands.
    for (const char* f : {"STOCK(%d,%d,%d,%s) > 80", "STOCK(%d,%d,%d,%s) < 20"})
        out.push_back(StringPrintf(f, GetParamInt(kKLength), GetParamInt(kDSmoothing), GetParamInt(kKSmoothing),
                                   m_interval.c_str()));
}

std::string CStochStudy::KLabel() const
{
    // "%%" prints a literal percent sign, so the defaults give "%K(14,1)".
    return StringPrintf("%%K(%d,%d)", GetParamInt(stoch::kKLength), GetParamInt(stoch::kKSmoothing));
}

std::string CStochStudy::DLabel() const
{
    return StringPrintf("%%D(%d)", GetParamInt(stoch::kDSmoothing));
}

void CStochStudy::FillCursorValues(const CChartDocSettings*)
{
    using namespace stoch;
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kKColor)), KLabel().c_str());
    // In histogram mode Paint draws no %D line, so %D is left out of the cursor values as well.
    if (!GetParamInt(kHistogram))
        AddFieldCursorValue(m_fields[1], uint32_t(GetParamInt(kDColor)), DLabel().c_str());
}

void CStochStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    using namespace stoch;
    // Bands and zones are set up before the histogram's early return, so they show in both modes.
    BeginBandedDraw(painter, kBands, GetParamInt(kUpper), GetParamInt(kLower));
    if (GetParamInt(kHistogram)) {
        // The histogram is of %K alone; the K and D colors serve as its two colors.
        DrawUpDownHistogram(painter, doc, m_fields[0], GetParamInt(kKThickness), uint32_t(GetParamInt(kKColor)),
                            uint32_t(GetParamInt(kDColor)), KLabel());
        return;
    }
    Line(painter, doc, m_fields[0], kKColor, kKThickness, KLabel(), leftLimit);
    Line(painter, doc, m_fields[1], kDColor, kDThickness, DLabel(), leftLimit);
}

// --- Choppiness ---------------------------------------------------------------------------------------

namespace chop {
constexpr int kLength = 1108, kColor = 1109, kThickness = 1122, kUpper = 1117, kLower = 1120, kBandsColor = 1118,
              kBandsThickness = 1119, kHilite = 1323, kInside = 1123, kOutside = 1124;
constexpr CIndicatorStudy::BandParams kBands{kBandsColor, kBandsThickness, kHilite, kInside, kOutside};
}

CChopStudy::CChopStudy() : CIndicatorStudy(kStudyChop, 204, false, {"Chop"})
{
    using namespace chop;
    AddParam(kLength, kParamPositiveInt, 14, "Length");
    AddParam(kColor, kParamColor, int(kBlue), "Color");
    AddParam(kThickness, kParamLineWidth, 1, "Thickness");
    // Percent parameters hold doubles; CalcMinMax and Paint read them with GetParamDouble.
    AddParamDouble(kUpper, kParamPercent, 61.8, "Bands Upper");
    AddParamDouble(kLower, kParamPercent, 38.2, "Bands Lower");
    AddParam(kBandsColor, kParamColor, int(kGrey), "Bands Color");
    AddParam(kBandsThickness, kParamLineWidth, 1, "Bands Thickness");
    AddParam(kHilite, kParamCheck, 0, "HiliteZone");
    AddParam(kInside, kParamColor, int(kYellow), "InsideZoneColor");
    AddParam(kOutside, kParamColor, int(kBlack), "OutsideZoneColor");
    AddParam(1041, kParamSpin1000, 0, "zzz");
}

std::string CChopStudy::GetTitle() const
{
    return StringPrintf("Choppiness(%d)", GetParamInt(chop::kLength));
}

std::string CChopStudy::GetFormulaText() const
{
    return StringPrintf("CHOP(%s,%d)", m_symbol.c_str(), GetParamInt(chop::kLength)) + ExpressionTail();
}

void CChopStudy::FillCursorValues(const CChartDocSettings*)
{
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(chop::kColor)), "Chop");
}

int CChopStudy::CalcMinMax()
{
    using namespace chop;
    const int changed = FieldRange(m_fields[0]);
    // Without a record set or a Chop field the bands are not added and FieldRange's result is
    // passed on.
    if (!m_recordSet || m_fields[0] < 0)
        return changed;
    // The returned value is FieldRange's alone; this widening is not reported as a change.
    m_dataMax = std::max(m_dataMax, GetParamDouble(kUpper));
    m_dataMin = std::min(m_dataMin, GetParamDouble(kLower));
    return changed;
}

void CChopStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    using namespace chop;
    // Choppiness has no histogram mode: just the banded line.
    BeginBandedDraw(painter, kBands, GetParamDouble(kUpper), GetParamDouble(kLower));
    Line(painter, doc, m_fields[0], kColor, kThickness, "Chop", leftLimit);
}

// --- RSI ----------------------------------------------------------------------------------------------

namespace rsi {
constexpr int kLength = 1108, kColor = 1109, kThickness = 1122, kUpper = 1117, kLower = 1120, kBandsColor = 1118,
              kBandsThickness = 1119, kHistogram = 1348, kDnColor = 1110, kHilite = 1323, kInside = 1344,
              kOutside = 1345;
constexpr CIndicatorStudy::BandParams kBands{kBandsColor, kBandsThickness, kHilite, kInside, kOutside};
}

CRSIStudy::CRSIStudy() : CIndicatorStudy(kStudyRSI, 1555, false, {"RSI"})
{
    using namespace rsi;
    AddParam(kLength, kParamPositiveInt, 14, "Length");
    AddParam(kColor, kParamColor, int(kBlue), "Color");
    AddParam(kThickness, kParamLineWidth, 1, "Thickness");
    AddParamDouble(kUpper, kParamPercent, 70.0, "Bands Upper");
    AddParamDouble(kLower, kParamPercent, 30.0, "Bands Lower");
    AddParam(kBandsColor, kParamColor, int(kBlack), "Bands Color");
    AddParam(kBandsThickness, kParamLineWidth, 1, "Bands Thickness");
    AddParam(1041, kParamSpin1000, 0, "zzz");
    AddParam(1043, kParamSpin100, 0, "zzz");
    AddParam(1044, kParamSpin100, 0, "zzz");
    AddParam(kHistogram, kParamCheck, 0, "ShowHistogram");
    AddParam(kDnColor, kParamColor, int(kRed), "DnColor");
    AddParam(kHilite, kParamCheck, 0, "HiliteZone");
    AddParam(kInside, kParamColor, int(kYellow), "InsideZoneColor");
    AddParam(kOutside, kParamColor, int(kBlack), "OutsideZoneColor");
}

std::string CRSIStudy::GetTitle() const
{
    return StringPrintf("RSI(%d)", GetParamInt(rsi::kLength));
}

std::string CRSIStudy::GetFormulaText() const
{
    return StringPrintf("RSI(%s,%d)", m_symbol.c_str(), GetParamInt(rsi::kLength)) + ExpressionTail();
}

void CRSIStudy::GetAlertFormulas(std::vector<std::string>& out, double)
{
    // As with the stochastic, the levels 70 and 30 are fixed in the text and do not read kUpper or
    // kLower.
    for (const char* f : {"RSI(%d,%s) > 70", "RSI(%d,%s) < 30"})
        out.push_back(StringPrintf(f, GetParamInt(rsi::kLength), m_interval.c_str()));
}

void CRSIStudy::FillCursorValues(const CChartDocSettings*)
{
    // The cursor label is the title, e.g. "RSI(14)" with defaults.
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(rsi::kColor)), GetTitle().c_str());
}

void CRSIStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    using namespace rsi;
    BeginBandedDraw(painter, kBands, GetParamDouble(kUpper), GetParamDouble(kLower), true);
    // Histogram mode shows the single RSI field in kColor and kDnColor instead of a line.
    if (GetParamInt(kHistogram))
        DrawUpDownHistogram(painter, doc, m_fields[0], GetParamInt(kThickness), uint32_t(GetParamInt(kColor)),
                            uint32_t(GetParamInt(kDnColor)), GetTitle());
    else
        Line(painter, doc, m_fields[0], kColor, kThickness, GetTitle(), leftLimit);
}

// --- Directional Movement -----------------------------------------------------------------------------

namespace adx {
constexpr int kLength = 1019, kDIDisplay = 1148, kPlusColor = 1173, kMinusColor = 1132, kDIThickness = 1174,
              kSmoothing = 1126, kADXColor = 1175, kADXThickness = 1176, kShowADX = 1319;
}

// Three output series: below, m_fields[0] is used as ADX, [1] as +DI and [2] as -DI.
CADXStudy::CADXStudy() : CIndicatorStudy(kStudyADX, 1569, false, {"ADX", "+DI", "-DI"})
{
    using namespace adx;
    AddParam(kLength, kParamPositiveInt, 14, "DI Length");
    AddParam(kDIDisplay, kParamCheck, 1, "DI Display");
    AddParam(kPlusColor, kParamColor, int(kBlue), "+DI Color");
    AddParam(kMinusColor, kParamColor, int(kRed), "-DI Color");
    AddParam(kDIThickness, kParamLineWidth, 1, "DI Thickness");
    AddParam(kSmoothing, kParamInt8, 14, "ADX Smoothing");
    AddParam(kADXColor, kParamColor, int(kMagenta), "ADX Color");
    AddParam(kADXThickness, kParamLineWidth, 2, "ADX Thickness");
    AddParam(kShowADX, kParamCheck, 1, "Show ADX");
    AddParam(1020, kParamSpin1000, 0, "zzz");
    AddParam(1043, kParamSpin1000b, 0, "zzz");
}

std::string CADXStudy::GetTitle() const
{
    return StringPrintf("Directional Movement(%d,%d)", GetParamInt(adx::kLength), GetParamInt(adx::kSmoothing));
}

std::string CADXStudy::GetFormulaText() const
{
    return StringPrintf("ADX(%s,%d,%d)", m_symbol.c_str(), GetParamInt(adx::kLength), GetParamInt(adx::kSmoothing))
        + ExpressionTail();
}

// Cursor values follow Paint's order: -DI, +DI, then ADX, each only when its display check is on.
void CADXStudy::FillCursorValues(const CChartDocSettings*)
{
    using namespace adx;
    if (GetParamInt(kDIDisplay)) {
        AddFieldCursorValue(m_fields[2], uint32_t(GetParamInt(kMinusColor)), "-DI");
        AddFieldCursorValue(m_fields[1], uint32_t(GetParamInt(kPlusColor)), "+DI");
    }
    if (GetParamInt(kShowADX))
        AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kADXColor)), "ADX");
}

int CADXStudy::CalcMinMax()
{
    using namespace adx;
    // With no record set, 0 is returned and the data range is left untouched.
    if (!m_recordSet)
        return 0;
    double top = 0.0, bottom = 0.0;
    const bool showADX = GetParamInt(kShowADX) != 0, showDI = GetParamInt(kDIDisplay) != 0;
    {
        // The lock covers only the field reads; FixedRange runs after it is released at the
        // block's end.
        CFeedReadLock lock(m_recordSet);
        // Fields the set lacks add nothing to the range.
        if (showADX)
            FieldsRange(m_recordSet, {m_fields[0]}, &top, &bottom, false);
        // Seeded with true, so the DI range merges with what top and bottom already hold: the ADX
        // range when it was read, otherwise the starting 0.0, which keeps zero in range. Example:
        // ADX hidden, DI spanning 12..40 gives 0..40.
        if (showDI)
            FieldsRange(m_recordSet, {m_fields[1], m_fields[2]}, &top, &bottom, true);
    }
    // With neither series shown, the range falls back to a fixed 0..100.
    if (!showADX && !showDI) {
        top = 100.0;
        bottom = 0.0;
    }
    // Both bounds reach FixedRange whichever branch set them.
    return FixedRange(bottom, top);
}

void CADXStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    using namespace adx;
    // Plain BeginDraw: this study has no band or zone parameters.
    BeginDraw(painter);
    if (GetParamInt(kDIDisplay)) {
        // Drawn in this order, ADX is painted last and lies over the DI lines.
        Line(painter, doc, m_fields[2], kMinusColor, kDIThickness, "-DI", leftLimit);
        Line(painter, doc, m_fields[1], kPlusColor, kDIThickness, "+DI", leftLimit);
    }
    if (GetParamInt(kShowADX))
        Line(painter, doc, m_fields[0], kADXColor, kADXThickness, "ADX", leftLimit);
}

// --- MACD ---------------------------------------------------------------------------------------------

namespace macd {
constexpr int kLength1 = 1125, kLength2 = 1126, kSource = 1110, kSimple = 1253, kColor = 1130, kThickness = 1131,
              kDropLines = 1254, kSmoothing = 1127, kSignalColor = 1128, kSignalThickness = 1129,
              kCenterLine = 1144, kCenterColor = 1118, kCenterThickness = 1119, kHistogram = 1139,
              kOverlay = 1148, kHistogramColor = 1150;
}

// Three output series: below, m_fields[0] is used as MACD, [1] as Signal and [2] as the Diff
// histogram.
CMACDStudy::CMACDStudy() : CIndicatorStudy(kStudyMACD, 1554, false, {"MACD", "Signal", "Diff"})
{
    using namespace macd;
    AddParam(kLength1, kParamPositiveInt, 12, "Length1");
    AddParam(kLength2, kParamPositiveInt, 26, "Length2");
    AddParam(kSource, kParamPriceField, kPriceClose, "Source");
    AddParam(kSimple, kParamCheck, 0, "SimpleMA");
    AddParam(kColor, kParamColor, int(kBlue), "MACD Color");
    AddParam(kThickness, kParamLineWidth, 1, "MACD Thickness");
    AddParam(kDropLines, kParamCheck, 0, "Drop Lines");
    AddParam(kSmoothing, kParamInt8, 9, "Signal Smoothing");
    AddParam(kSignalColor, kParamColor, int(kRed), "Signal Color");
    AddParam(kSignalThickness, kParamLineWidth, 1, "Signal Thickness");
    AddParam(kCenterLine, kParamCheck, 1, "Display Center Line");
    AddParam(kCenterColor, kParamColor, int(kBlack), "Center Line Color");
    AddParam(kCenterThickness, kParamLineWidth, 1, "Center Line Thickness");
    AddParam(kHistogram, kParamCheck, 1, "HistogramDisplay");
    // Overlay defaults to on, so with defaults the lines and the histogram are drawn together and
    // share one range.
    AddParam(kOverlay, kParamCheck, 1, "HistogramOverlay");
    AddParam(kHistogramColor, kParamColor, int(kMagenta), "Histogram Color");
    AddParam(1041, kParamSpin1000, 0, "zzz");
    AddParam(1042, kParamSpin1000, 0, "zzz");
    AddParam(1044, kParamSpin1000b, 0, "zzz");
}

std::string CMACDStudy::GetTitle() const
{
    using namespace macd;
    // " (Osc)" is appended only when SimpleMA equals 1; the defaults give "MACD(12,26,9)".
    return StringPrintf("MACD(%d,%d,%d)%s", GetParamInt(kLength1), GetParamInt(kLength2), GetParamInt(kSmoothing),
                        GetParamInt(kSimple) == 1 ? " (Osc)" : "");
}

std::string CMACDStudy::GetFormulaText() const
{
    using namespace macd;
    // The source price field and the SimpleMA check go into the formula, though the title shows
    // neither.
    return StringPrintf("MACD(%s,%s,%d,%d,%d,%d)", m_symbol.c_str(), SourceField(kSource).c_str(),
                        GetParamInt(kLength1), GetParamInt(kLength2), GetParamInt(kSmoothing), GetParamInt(kSimple))
        + ExpressionTail();
}

void CMACDStudy::FillCursorValues(const CChartDocSettings*)
{
    using namespace macd;
    AddFieldCursorValue(m_fields[0], uint32_t(GetParamInt(kColor)), "MACD");
    AddFieldCursorValue(m_fields[1], uint32_t(GetParamInt(kSignalColor)), "Signal");
    if (GetParamInt(kHistogram))
        AddFieldCursorValue(m_fields[2], uint32_t(GetParamInt(kHistogramColor)), "MACD-Diff");
}

int CMACDStudy::CalcMinMax()
{
    using namespace macd;
    // Any of the three fields missing returns 0 before the lock is taken.
    if (!m_recordSet || m_fields[0] < 0 || m_fields[1] < 0 || m_fields[2] < 0)
        return 0;
    double top = 0.0, bottom = 0.0;
    {
        CFeedReadLock lock(m_recordSet);
        // Histogram shown but not overlaid: the range comes from Diff alone, as Paint then draws
        // no MACD or Signal line. Example: Diff spanning 0.4..1.2 gives 0..1.2.
        if (GetParamInt(kHistogram) && !GetParamInt(kOverlay)) {
            // The histogram alone: its zero line is always in view.
            top = std::max(0.0, m_recordSet->GetMaxDoubleInField(m_fields[2]));
            bottom = std::min(0.0, m_recordSet->GetMinDoubleInField(m_fields[2]));
        } else {
            // Otherwise all three fields count, even when the histogram is hidden and Diff is not
            // drawn.
            FieldsRange(m_recordSet, {m_fields[0], m_fields[1], m_fields[2]}, &top, &bottom, false);
        }
    }
    return FixedRange(bottom, top);
}

void CMACDStudy::Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    using namespace macd;
    BeginDraw(painter);
    // The center line is drawn first, at value 0.0, so the lines and bars are painted over it.
    if (GetParamInt(kCenterLine))
        DrawLevelLine(painter, 0, GetParamInt(kCenterThickness), uint32_t(GetParamInt(kCenterColor)), 0.0);
    const bool histogram = GetParamInt(kHistogram) != 0;
    // MACD and Signal are drawn as lines when there is no histogram or when the histogram is
    // overlaid on them.
    if (!histogram || GetParamInt(kOverlay)) {
        // Drop lines draw MACD itself as bars of BarWidth beneath its line.
        if (GetParamInt(kDropLines))
            DrawHistogram(painter, doc, m_fields[0], BarWidth(doc), uint32_t(GetParamInt(kColor)), "MACD", leftLimit,
                          1.0);
        Line(painter, doc, m_fields[0], kColor, kThickness, "MACD", leftLimit);
        Line(painter, doc, m_fields[1], kSignalColor, kSignalThickness, "Signal", leftLimit);
    }
    // The Diff histogram is painted last, over any lines, whenever HistogramDisplay is on.
    if (histogram)
        DrawHistogram(painter, doc, m_fields[2], BarWidth(doc), uint32_t(GetParamInt(kHistogramColor)), "MACD-Diff",
                      leftLimit, 1.0);
}
