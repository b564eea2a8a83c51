/*
 * Implements the retracement and regression-channel tools and the named retracement-level
 * profiles. A retracement works out its level prices from its two points on each call (LevelRange,
 * LevelPrice) and its level lines' time span from the chart's bar axis (LevelSpan), so drawing,
 * hit testing and alerts rebuild the same lines from the stored points and settings. A regression
 * channel instead keeps a fitted line (m_drawAnchor, m_drawPoint) and a standard deviation that
 * Fit computes from the bars between its points; Fit runs on placing and on each handle drag, and
 * again at draw time while the bars could not yet be read. Both tools read and write a keyed text
 * block, and load and save their defaults in a settings section. Level lists share one text form,
 * written per level in tool blocks and as numbered entries in settings sections.
 */
#include "studies/line_tool_channels.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "util/draw_helpers.h"
#include "util/profile.h"
#include "util/text_record.h"
#include "studies/study_param.h"

namespace {

// Settings sections that hold the defaults each tool kind's LoadDefaults reads and SaveDefaults
// writes.
const QString kRetracementSection = QStringLiteral("LineRetracement");
const QString kRegressionSection = QStringLiteral("LineRegression");
// Holds the profile name list itself; each profile's levels live in a section named by this text
// with the profile name appended, so a profile "Fib" uses "RetracementProfileFib".
const QString kProfileSection = QStringLiteral("RetracementProfile");

uint32_t ColorValue(std::string_view text) { return ParseColorField(text); }

// The levels of a settings section: a count and one "RI%d" entry per level; empty entries add
// nothing.
RetracementItemList ReadLevels(const QString& section)
{
    RetracementItemList levels;
    // Entries are numbered from 0 ("RI0", "RI1", ...), matching what WriteLevels writes.
    const int count = ProfileListLength(section, QStringLiteral("RetracementItems"), QStringLiteral("RI"));
    for (int i = 0; i < count; ++i) {
        const QString text = GetProfileString(section, QStringLiteral("RI%1").arg(i));
        // A missing or empty entry is skipped rather than parsed, so the list can come back
        // shorter than the count.
        if (!text.isEmpty())
            levels.push_back(ParseRetracementItem(text.toStdString()));
    }
    return levels;
}

void WriteLevels(const QString& section, const RetracementItemList& levels)
{
    // The count and the numbered entries together form the list ReadLevels reads back, one entry
    // per level in list order.
    WriteProfileInt(section, QStringLiteral("RetracementItems"), int(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i)
        WriteProfileString(section, QStringLiteral("RI%1").arg(i), QString::fromStdString(FormatRetracementItem(levels[i])));
}

// Flags go into tool blocks as Yes or No, any non-zero flag being Yes; ReadBlock turns them back
// with IsYesText.
void WriteYesNo(QIODevice& file, const char* key, int flag) { WriteRecordLine(file, "%s=%s\n", key, flag ? "Yes" : "No"); }

} // namespace

// --- levels ----------------------------------------------------------------------------------

std::string FormatRetracementItem(const RetracementItem& item)
{
    // Colour, thickness, style, percent with four decimals and the show flag, comma-separated;
    // ParseRetracementItem reads them in this order.
    return QString::asprintf("%lu,%d,%d,%.4f,%d", (unsigned long)item.color, item.thickness, item.style, item.percent,
                             item.show)
        .toStdString();
}

RetracementItem ParseRetracementItem(std::string_view text)
{
    // Each field is read from the front of the remaining text and TextAfterComma then drops it, so
    // the fields must come in the order FormatRetracementItem writes them.
    RetracementItem item;
    std::string rest(text);
    item.color = ColorValue(rest);
    rest = TextAfterComma(rest);
    // The thickness is kept within the pen width range whatever the stored text holds.
    item.thickness = PenWidthInRange(RecordAtoi(rest));
    rest = TextAfterComma(rest);
    item.style = RecordAtoi(rest);
    rest = TextAfterComma(rest);
    item.percent = StoredDecimal(rest);
    rest = TextAfterComma(rest);
    // When nothing is left after the percent, the level is shown.
    item.show = rest.empty() ? 1 : RecordAtoi(rest);
    return item;
}

RetracementItemList DefaultRetracementLevels()
{
    // Built-in levels, used when the settings hold none; each gets its percent and colour, and its
    // other fields keep RetracementItem's own initial values.
    static const struct {
        double percent;
        uint32_t color;
    } kLevels[] = {{0.0, 826371},      {23.6, 6998279},    {38.2, 16624563}, {50.0, 16126226},
                   {61.8, 12591610}, {100.0, 2043387}, {161.8, 3258}};
    RetracementItemList levels;
    for (const auto& l : kLevels) {
        RetracementItem item;
        item.color = l.color;
        item.percent = l.percent;
        levels.push_back(item);
    }
    return levels;
}

// --- profiles --------------------------------------------------------------------------------

RetracementProfileStore::RetracementProfileStore()
{
    // The name list is read once, when the store is built; names left empty in the settings are
    // dropped.
    const int count = ProfileListLength(kProfileSection, QStringLiteral("Count"), QStringLiteral("RpName"));
    for (int i = 0; i < count; ++i) {
        const std::string name = GetProfileString(kProfileSection, QStringLiteral("RpName%1").arg(i)).toStdString();
        if (!name.empty())
            m_names.push_back(name);
    }
}

// The name becomes part of a profile section's name, where a slash or a backslash would make a
// path of groups: the levels would be written where the name list cannot find them again.
bool RetracementProfileStore::IsValidName(const std::string& name)
{
    // An empty name is refused as well: the section would then be the name list's own section, and
    // the levels would be written among its Count and RpName entries.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos;
}

void RetracementProfileStore::SaveNames() const
{
    // The whole list is rewritten, count first and then the entries from 0, each time a name is
    // added or removed.
    WriteProfileInt(kProfileSection, QStringLiteral("Count"), int(m_names.size()));
    for (size_t i = 0; i < m_names.size(); ++i)
        WriteProfileString(kProfileSection, QStringLiteral("RpName%1").arg(i), QString::fromStdString(m_names[i]));
}

// Names match whatever their letter case: a name typed again in another case is the stored
// profile, whose section holds its levels.
const std::string* RetracementProfileStore::StoredName(const std::string& name) const
{
    // A linear scan comparing upper-cased forms; the first match wins, and the returned pointer
    // stays valid only until m_names changes.
    for (const std::string& n : m_names)
        if (RecordUpper(n) == RecordUpper(name))
            return &n;
    return nullptr;
}

bool RetracementProfileStore::SaveProfile(const std::string& name)
{
    // An invalid name is refused before anything is written, so neither the name list nor any
    // section changes.
    if (!IsValidName(name))
        return false;
    const std::string* stored = StoredName(name);
    // A known name keeps its stored spelling as the section, so saving as "FIB" after "Fib"
    // overwrites the levels under "Fib" rather than starting a second section.
    const std::string section = stored ? *stored : name;
    // Only a new name grows the list; saving an existing profile again rewrites just its levels.
    if (!stored) {
        m_names.push_back(name);
        SaveNames();
    }
    // The levels written are m_levels as they stand on the store.
    WriteLevels(kProfileSection + QString::fromStdString(section), m_levels);
    return true;
}

int RetracementProfileStore::LoadProfile(const std::string& name)
{
    // Levels are cleared first, so a failed load leaves an empty list rather than the previous
    // profile's levels.
    m_levels.clear();
    const std::string* stored = StoredName(name);
    // Names read from the settings never went through IsValidName, so the stored spelling is
    // checked before it becomes part of a section name.
    if (!stored || !IsValidName(*stored))
        return 0;
    m_levels = ReadLevels(kProfileSection + QString::fromStdString(*stored));
    // 1 once the profile's section was read, even if it held no levels.
    return 1;
}

void RetracementProfileStore::RemoveProfile(const std::string& name)
{
    // Loops until no case-insensitive match is left, so every spelling of the name goes; the erase
    // index is the pointer's offset into the vector's storage.
    while (const std::string* stored = StoredName(name))
        m_names.erase(m_names.begin() + (stored - m_names.data()));
    // Only the name list is written back, and it is written even when no name matched.
    SaveNames();
}

// --- retracement -----------------------------------------------------------------------------

CLtRetracement::CLtRetracement(bool defaults) : CLtTool(LtRetracement)
{
    // Without defaults the settings keep their member initial values until LoadDefaults or
    // ReadBlock sets them.
    if (defaults)
        LoadDefaults();
}

CLtRetracement::CLtRetracement(const std::string& symbol, const CChartPoint& a, const CChartPoint& b)
    : CLtTool(LtRetracement)
{
    m_symbol = symbol;
    m_anchor.CopyPosition(a);
    m_point.CopyPosition(b);
    // Only positions come from the mouse points; the look and the levels come from the saved
    // defaults.
    LoadDefaults();
}

// Sets base to the 0% price and range to the signed distance from it to the 100% price, so a
// level's price is base + range * percent / 100; range starts as the distance between the two
// prices, and its sign picks the end the levels count from.
void CLtRetracement::LevelRange(CLtView& view, double* base, double* range) const
{
    const double a = m_anchor.price;
    const double p = m_point.price;
    *range = std::max(a, p) - std::min(a, p);
    // Otherwise the slope's sign picks the end: a positive slope counts down from the higher price
    // (anchor 100, point 120: base 120, range -20, 38.2% at 112.36), any other slope counts up
    // from the lower one.
    const double slope = LineSlope(view, m_anchor, m_point);
    // A flat line, two points on one bar or a zero slope count from the second point: base is the
    // point's price, and range turns negative when the point is above the anchor, so 100% always
    // lands on the anchor's price.
    if (p == a || m_anchor.IsOnBarOf(m_point) || slope == 0.0) {
        *base = p;
        if (p > a)
            *range = -*range;
    } else if (slope > 0) {
        *base = p < a ? a : p;
        *range = -*range;
    } else {
        *base = p <= a ? p : a;
    }
}

double CLtRetracement::LevelPrice(CLtView& view, double percent) const
{
    double base = 0, range = 0;
    LevelRange(view, &base, &range);
    // Example: base 120, range -20 and 61.8 give -12.36 + 120 = 107.64.
    return range * percent * 0.01 + base;
}

void CLtRetracement::LevelSpan(CLtView& view, CChartPoint* start, CChartPoint* end) const
{
    // Level lines start at the later of the two points, so they run to the right of the move; only
    // its time and tick place (extra1) are kept, as LevelLine sets each level's price.
    const CChartPoint& later = m_anchor.IsNotAfter(m_point) ? m_point : m_anchor;
    *start = CChartPoint();
    start->time = later.time;
    start->extra1 = later.extra1;
    const LineDrawContext& c = view.Context();
    // Counted in bars on the chart's time axis, so a span past the newest bar keeps real times.
    const long span = std::lround(std::abs(c.PointPosition(m_anchor) - c.PointPosition(m_point)));
    // Forever: a ray to the right, whose direction only needs a later time.
    const long n = extendForever ? std::max(1L, span) : long(double(span) * lineMultiplier);
    *end = *start;
    c.ShiftPoint(*end, n);
}

std::string CLtRetracement::LevelLabel(double price, double percent) const
{
    std::string text;
    // The price shows as a grouped decimal or as a fraction from FormatFraction; with the percent
    // also on, the text reads as the price followed by the percent in parentheses.
    if (displayPrice)
        text = displayPriceAsDecimal ? FormatGroupedNumber(price) : FormatFraction(price, 64);
    if (displayPercent) {
        if (!text.empty())
            text += " (" + FormatGroupedNumber(percent) + "%)";
        else
            text = FormatGroupedNumber(percent) + "%";
    }
    // Empty when both price and percent are off; Draw then draws the line without a label.
    return text;
}

// A label belongs to its level line: it sits right over it and within the line's span, so on a
// short line (a move drawn up to the newest bar) only its head shows rather than it lying over
// the bars before the line or under the line.
QRect CLtRetracement::LevelLabelBox(const QRect& line, int textWidth, int textHeight) const
{
    // The box sits on the line's top edge and reaches the line's right end.
    const WinRect edges = WinRect::fromQRect(line);
    // Right-justified labels end at the line's right end, others start past the vertical line's
    // thickness, and the left edge never goes left of the line: a line from 100 to 160 with an
    // 80-pixel right-justified label gives 160 - 80 = 80, raised to 100, a 60-pixel box that Draw
    // clips the text to.
    const int left = std::max(rightJustify ? edges.right - textWidth : edges.left + verticalThickness, edges.left);
    return WinRect{left, edges.top - textHeight, edges.right, edges.top}.toQRect();
}

// The outputs are zeroed first, so a tool with no shown level returns false with both at 0.
bool CLtRetracement::LevelExtremes(CLtView& view, double* low, double* high) const
{
    *low = *high = 0.0;
    bool first = true;
    for (const RetracementItem& item : levels) {
        if (!item.show)
            continue;
        const double price = LevelPrice(view, item.percent);
        // The first shown level sets both bounds; later ones only widen them.
        if (first || price < *low)
            *low = price;
        if (first || price > *high)
            *high = price;
        first = false;
    }
    return !first;
}

void CLtRetracement::ReadBlock(QIODevice& file)
{
    // Settings a block leaves out keep the defaults of new tools.
    const RetracementItemList none;
    LoadDefaults();
    // The defaults' levels are dropped so that only the block's RetracementItem lines make levels;
    // otherwise they would follow the settings' levels.
    levels = none;
    // The anchor line shows unless the block says otherwise, whatever the AnchorDisplay default
    // is.
    displayAnchor = 1;
    // Keys arrive upper-cased; unknown keys are ignored, and a repeated key's last value wins,
    // except RetracementItem, which adds a level each time.
    ReadKeyLines(file, "</Retracement>", [&](const std::string& key, const std::string& v) {
        if (key == "SYMBOL") m_symbol = v;
        else if (key == "ANCHOR") ParsePointValue(v, m_anchor);
        else if (key == "POINT") ParsePointValue(v, m_point);
        else if (key == "ANCHORCOLOR") anchorColor = ColorValue(v);
        else if (key == "ANCHORTHICKNESS") anchorThickness = PenWidthInRange(RecordAtoi(v));
        else if (key == "VERTICALCOLOR") verticalColor = ColorValue(v);
        else if (key == "VERTICALTHICKNESS") verticalThickness = PenWidthInRange(RecordAtoi(v));
        else if (key == "DISPLAYVERTICAL") displayVertical = IsYesText(v);
        else if (key == "DISPLAYANCHOR") displayAnchor = IsYesText(v);
        else if (key == "DISPLAYPERCENT") displayPercent = IsYesText(v);
        else if (key == "DISPLAYPRICE") displayPrice = IsYesText(v);
        else if (key == "DISPLAYPRICEASDECIMAL") displayPriceAsDecimal = IsYesText(v);
        else if (key == "RIGHTJUSTIFY") rightJustify = IsYesText(v);
        else if (key == "EXTENDFOREVER") extendForever = IsYesText(v);
        else if (key == "LINEMULTIPLIER") lineMultiplier = StoredDecimal(v);
        else if (key == "RETRACEMENTITEM") levels.push_back(ParseRetracementItem(v));
    });
}

void CLtRetracement::WriteBlock(QIODevice& file) const
{
    // Keys are written in mixed case and matched upper-cased on reading; the levels follow the
    // settings, one RetracementItem line each, in list order.
    WriteRecordLine(file, "%s\n", "<Retracement>");
    WriteRecordLine(file, "Symbol=%s\n", m_symbol);
    WriteRecordLine(file, "Anchor=%s\n", FormatPointValue(m_anchor));
    WriteRecordLine(file, "Point=%s\n", FormatPointValue(m_point));
    WriteRecordLine(file, "AnchorColor=%lu\n", (unsigned long)anchorColor);
    WriteRecordLine(file, "AnchorThickness=%d\n", anchorThickness);
    WriteRecordLine(file, "VerticalColor=%lu\n", (unsigned long)verticalColor);
    WriteRecordLine(file, "VerticalThickness=%d\n", verticalThickness);
    WriteYesNo(file, "DisplayAnchor", displayAnchor);
    WriteYesNo(file, "DisplayVertical", displayVertical);
    WriteYesNo(file, "DisplayPercent", displayPercent);
    WriteYesNo(file, "DisplayPrice", displayPrice);
    WriteYesNo(file, "DisplayPriceAsDecimal", displayPriceAsDecimal);
    WriteYesNo(file, "RightJustify", rightJustify);
    WriteYesNo(file, "ExtendForever", extendForever);
    WriteRecordLine(file, "LineMultiplier=%.4f\n", lineMultiplier);
    for (const RetracementItem& item : levels)
        WriteRecordLine(file, "RetracementItem=%s\n", FormatRetracementItem(item));
    WriteRecordLine(file, "%s\n", "</Retracement>");
}

bool CLtRetracement::HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    // The anchor line is tested first, and only while it is shown or the tool is selected; a hit
    // sets just info's geometry, to LtGeoNote.
    if ((displayAnchor || m_selected) && HitTestLineBody(view, LtGeoSegment, at, m_anchor, m_point, anchorThickness)) {
        if (info)
            info->geometry = LtGeoNote;
        return true;
    }
    CChartPoint start, end;
    LevelSpan(view, &start, &end);
    // Extend-forever levels are tested as rays, so a point to the right of the span still hits.
    const int geometry = extendForever ? LtGeoRay : LtGeoSegment;
    for (const RetracementItem& item : levels) {
        if (!item.show)
            continue;
        CChartPoint a, b;
        LevelLine(view, item, &a, &b);
        // The first shown level hit wins, and info gets that level's line, so an alert started
        // from this point watches that level.
        if (HitTestLineBody(view, geometry, at, a, b, item.thickness)) {
            FillLineHitInfo(view, info, m_kind, geometry, a, b);
            return true;
        }
    }
    // A level at price 0 is a level like any other: the vertical line needs only a shown level.
    double low = 0, high = 0;
    // The vertical line stands at the span's start, from the lowest to the highest shown level; a
    // hit on it fills no info.
    if (displayVertical && LevelExtremes(view, &low, &high)) {
        CChartPoint a = start, b = start;
        a.price = low;
        b.price = high;
        return HitTestLineBody(view, LtGeoSegment, at, a, b, verticalThickness);
    }
    return false;
}

void CLtRetracement::LevelLine(CLtView& view, const RetracementItem& item, CChartPoint* a, CChartPoint* b) const
{
    LevelSpan(view, a, b);
    // Both ends take the one level price, so each level line is horizontal across LevelSpan's
    // bars.
    a->price = b->price = LevelPrice(view, item.percent);
}

// Without a point on a level, the alert watches the first level shown.
void CLtRetracement::FillAlertLine(CLtView& view, LineHitInfo* info)
{
    for (const RetracementItem& item : levels) {
        if (!item.show)
            continue;
        CChartPoint a, b;
        LevelLine(view, item, &a, &b);
        FillLineHitInfo(view, info, m_kind, extendForever ? LtGeoRay : LtGeoSegment, a, b);
        return;
    }
    // With no shown level, the base class supplies the line.
    CLtTool::FillAlertLine(view, info);
}

int CLtRetracement::HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    // Handles exist only where the anchor line is drawn, as in Draw.
    if (!displayAnchor && !m_selected)
        return LtPartNone;
    const int part = NearHandle(view, at, m_anchor, m_point);
    // A handle hit marks the geometry as LtGeoNote, like a hit on the anchor line.
    if (part != LtPartNone && info)
        info->geometry = LtGeoNote;
    return part;
}

void CLtRetracement::MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before)
{
    // Both points shift by the same drag offset, so the levels and their span keep their shape.
    ShiftChartPoint(view, m_anchor, now, before);
    ShiftChartPoint(view, m_point, now, before);
}

std::unique_ptr<CLtTool> CLtRetracement::Clone() const
{
    // The copy keeps the points, look and levels but starts unselected.
    auto copy = std::make_unique<CLtRetracement>(*this);
    copy->m_selected = 0;
    return copy;
}

void CLtRetracement::Draw(QPainter& dc, CLtView& view, const QRect& plot, bool)
{
    CChartPoint start, end;
    // The span is worked out once; its start also places the vertical line after the loop.
    LevelSpan(view, &start, &end);
    const int geometry = extendForever ? LtGeoRay : LtGeoSegment;
    const QFontMetrics fm(dc.font());
    for (const RetracementItem& item : levels) {
        if (!item.show)
            continue;
        CChartPoint a, b;
        LevelLine(view, item, &a, &b);
        QRect line;
        // DrawToolLine reports whether anything was drawn and gives the line's screen rectangle,
        // which places the label.
        const int drawn = DrawToolLine(dc, view, geometry, item.color, item.thickness, item.style, a, b, false, &line);
        const QString label = QString::fromStdString(LevelLabel(a.price, item.percent));
        // A level drawn off the plot, or with no label text, gets no label.
        if (!drawn || label.isEmpty())
            continue;
        // Normalized because the line's ends can come in either order.
        line = line.normalized();
        const int width = fm.horizontalAdvance(label);
        const QRect box = LevelLabelBox(line, width, fm.height());
        // An empty plot rectangle means no clipping to the plot; otherwise a label wholly outside
        // it is dropped.
        const QRect shown = plot.isEmpty() ? box : box.intersected(plot);
        if (shown.isEmpty())
            continue;
        dc.save();
        // Clipping to the visible box cuts labels wider than their line; save and restore keep the
        // clip and pen from reaching later drawing.
        dc.setClipRect(shown, Qt::IntersectClip);
        dc.setPen(ColorFromRef(item.color));
        // drawText takes a baseline, so adding the ascent puts the text's top on the box's top.
        dc.drawText(box.left(), box.top() + fm.ascent(), label);
        dc.restore();
    }
    double low = 0, high = 0;
    if (displayVertical && LevelExtremes(view, &low, &high)) {
        CChartPoint a = start, b = start;
        a.price = low;
        b.price = high;
        DrawToolLine(dc, view, LtGeoSegment, verticalColor, verticalThickness, 0, a, b, false);
    }
    // The anchor line is drawn last, over the levels, with handles while selected.
    if (displayAnchor || m_selected)
        DrawToolLine(dc, view, LtGeoSegment, anchorColor, anchorThickness, 0, m_anchor, m_point, m_selected != 0);
}

void CLtRetracement::LoadDefaults()
{
    const QString& s = kRetracementSection;
    // Each setting falls back to the given value when the section lacks it.
    displayAnchor = GetProfileYesNo(s, QStringLiteral("AnchorDisplay"), 1);
    anchorColor = uint32_t(GetProfileInt(s, QStringLiteral("AnchorColor"), 65535));
    anchorThickness = PenWidthInRange(GetProfileInt(s, QStringLiteral("AnchorThickness"), 3));
    displayVertical = GetProfileYesNo(s, QStringLiteral("VerticalDisplay"), 1);
    verticalColor = uint32_t(GetProfileInt(s, QStringLiteral("VerticalColor"), 0));
    verticalThickness = PenWidthInRange(GetProfileInt(s, QStringLiteral("VerticalThickness"), 1));
    displayPercent = GetProfileYesNo(s, QStringLiteral("DisplayPercent"), 0);
    displayPrice = GetProfileYesNo(s, QStringLiteral("DisplayPrice"), 1);
    displayPriceAsDecimal = GetProfileYesNo(s, QStringLiteral("DisplayPriceAsDecimal"), 0);
    rightJustify = GetProfileYesNo(s, QStringLiteral("RightJustify"), 0);
    extendForever = GetProfileYesNo(s, QStringLiteral("ExtendForever"), 1);
    lineMultiplier = GetProfileDouble(s, QStringLiteral("LineMultiplier"), 1.0);
    // A zero or missing level count gives the built-in levels, so a settings file without levels,
    // or with an empty list saved, still shows levels.
    if (GetProfileInt(s, QStringLiteral("RetracementItems"), 0) == 0)
        levels = DefaultRetracementLevels();
    else
        levels = ReadLevels(s);
}

void CLtRetracement::SaveDefaults() const
{
    const QString& s = kRetracementSection;
    WriteProfileIntValue(s, QStringLiteral("AnchorColor"), int(anchorColor));
    WriteProfileIntValue(s, QStringLiteral("AnchorThickness"), anchorThickness);
    WriteProfileYesNo(s, QStringLiteral("AnchorDisplay"), displayAnchor);
    WriteProfileYesNo(s, QStringLiteral("VerticalDisplay"), displayVertical);
    WriteProfileIntValue(s, QStringLiteral("VerticalColor"), int(verticalColor));
    WriteProfileIntValue(s, QStringLiteral("VerticalThickness"), verticalThickness);
    WriteProfileYesNo(s, QStringLiteral("DisplayPercent"), displayPercent);
    WriteProfileYesNo(s, QStringLiteral("DisplayPrice"), displayPrice);
    WriteProfileYesNo(s, QStringLiteral("DisplayPriceAsDecimal"), displayPriceAsDecimal);
    WriteProfileYesNo(s, QStringLiteral("RightJustify"), rightJustify);
    WriteProfileYesNo(s, QStringLiteral("ExtendForever"), extendForever);
    WriteProfileDouble(s, QStringLiteral("LineMultiplier"), lineMultiplier);
    // Levels are saved too; an empty list writes a count of 0, which LoadDefaults answers with the
    // built-in levels.
    WriteLevels(s, levels);
}

// --- regression channel ----------------------------------------------------------------------

CLtRegression::CLtRegression(bool defaults) : CLtTool(LtRegression)
{
    if (defaults)
        LoadDefaults();
}

CLtRegression::CLtRegression(CLtView* view, const std::string& symbol, const CChartPoint& a, const CChartPoint& b)
    : CLtTool(LtRegression)
{
    m_symbol = symbol;
    m_anchor.CopyPosition(a);
    m_point.CopyPosition(b);
    LoadDefaults();
    // Without a view no fit runs here, and the fitted line keeps its initial values.
    if (view)
        Fit(*view);
}

void CLtRegression::Fit(CLtView& view)
{
    // The fit always runs from the earlier point's time to the later one's, whichever point was
    // placed first.
    const bool anchorFirst = m_anchor.IsNotAfter(m_point);
    const CChartPoint& earlier = anchorFirst ? m_anchor : m_point;
    const CChartPoint& later = anchorFirst ? m_point : m_anchor;
    const FeedTime t1 = earlier.time;
    const FeedTime t2 = later.time;
    std::vector<LtBar> bars;
    // A false return means the bars could not be read yet: the fit is marked pending, and Draw
    // retries it.
    m_fitPending = !view.ReadBarsBetween(t1, t2, &bars);
    if (m_fitPending) {
        // Until the bars are in, a line never fitted runs through its own points.
        if (m_drawAnchor.time == 0 && m_drawPoint.time == 0) {
            m_drawAnchor.CopyPosition(earlier);
            m_drawPoint.CopyPosition(later);
        }
        return;
    }
    // The deviation restarts at zero, so a fit over fewer than three read bars hides the bands.
    m_stdDev = 0.0;
    const long i1 = view.TimeToIndex(t1);
    const long i2 = view.TimeToIndex(t2);
    // The record range is kept with the points; a tick chart's point keeps its tick (extra1).
    for (CChartPoint* p : {&m_anchor, &m_point}) {
        // Both points carry the same pair of bar indices.
        p->extra2 = int(i1);
        p->extra3 = int(i2);
    }
    // x is the bar's place from the first bar plus 1, so a bar that cannot be read leaves a gap
    // instead of pulling the later bars one place to the left.
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (size_t k = 0; k < bars.size(); ++k) {
        const LtBar& bar = bars[k];
        if (!bar.read)
            continue;
        double y = bar.close;
        switch (source) {
        case kPriceOpen: y = bar.open; break;
        case kPriceHigh: y = bar.high; break;
        case kPriceLow: y = bar.low; break;
        case kPriceAvgHL: y = (bar.high + bar.low) / 2; break;
        case kPriceAvgHLC: y = (bar.high + bar.low + bar.close) / 3; break;
        case kPriceAvgOHLC: y = (bar.open + bar.high + bar.low + bar.close) / 4; break;
        default: break;
        }
        const double x = double(k + 1);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    // With no readable bar, the line is the segment between the two points, and the deviation left
    // at 0 hides the bands.
    if (n == 0) {
        m_drawAnchor.CopyPosition(earlier);
        m_drawPoint.CopyPosition(later);
        return;
    }
    double b = 0.0;
    double a = sy / n;
    // Fewer than three bars leave a flat line at the mean: the slope is kept at 0, and the
    // deviation, divided by n - 2, needs three.
    if (n >= 3) {
        const double denominator = n * sxx - sx * sx;
        // Least squares: closes 10, 11 and 12 at x 1, 2 and 3 give denominator 42 - 36 = 6, b =
        // (204 - 198) / 6 = 1 and a = 11 - 2 = 9.
        b = denominator == 0.0 ? 0.0 : (n * sxy - sx * sy) / denominator;
        a = sy / n - b * sx / n;
        // The residual variance over n - 2; for the closes above it is (2 - 2) / 1 = 0, and a
        // result at or below 0 gives a deviation of 0.
        const double variance = ((syy - sy * sy / n) - b * b * (sxx - sx * sx / n)) / (n - 2);
        m_stdDev = variance > 0 ? std::sqrt(variance) : 0.0;
    }
    // The fit reads every bar of its two times: on a tick chart it runs from the first tick of
    // the earlier time to the last of the later one.
    const LineDrawContext& c = view.Context();
    m_drawAnchor = CChartPoint();
    m_drawAnchor.time = t1;
    // a + b is the fitted price at x = 1, the first bar: 10 in the example.
    m_drawAnchor.price = a + b;
    m_drawPoint = CChartPoint();
    m_drawPoint.time = t2;
    m_drawPoint.extra1 = c.WithinAt(c.Position(t2));
    // The later point may lie past the newest bar (in the right margin): the fit goes on to its
    // own bar, counted on the chart's timeline.
    const double span = std::max(double(bars.size()) - 1.0, c.PointPosition(m_drawPoint) - c.PointPosition(m_drawAnchor));
    // The far end is the fit at x = 1 + span: with a span of 2 the example gives 9 + 1 * 3 = 12.
    m_drawPoint.price = b == 0.0 ? m_drawAnchor.price : a + b * (1.0 + span);
}

CChartPoint CLtRegression::Shifted(const CChartPoint& p, double by) const
{
    CChartPoint q;
    q.CopyPosition(p);
    // by counts standard deviations: 2 puts the line two deviations above the fit, -2 two below.
    q.price += by * m_stdDev;
    return q;
}

void CLtRegression::ReadBlock(QIODevice& file)
{
    // No fit: the stored line and StdDev are drawn as read, on bars and ticks alike, so a channel
    // the user moved by its body stays where it was moved.
    m_stdDev = 0.0;
    // The draw points are read without the extras, matching WriteBlock; keys arrive upper-cased,
    // and the last value of a repeated key wins.
    ReadKeyLines(file, "</Regression>", [&](const std::string& key, const std::string& v) {
        if (key == "SYMBOL") m_symbol = v;
        else if (key == "ANCHOR") ParsePointValue(v, m_anchor);
        else if (key == "POINT") ParsePointValue(v, m_point);
        else if (key == "DRAWANCHOR") ParsePointValue(v, m_drawAnchor, false);
        else if (key == "DRAWPOINT") ParsePointValue(v, m_drawPoint, false);
        else if (key == "DISPLAYREGRESSION") displayRegression = IsYesText(v);
        else if (key == "DISPLAYUPPER") displayUpper = IsYesText(v);
        else if (key == "DISPLAYLOWER") displayLower = IsYesText(v);
        else if (key == "COLORREGRESSION") colorRegression = ColorValue(v);
        else if (key == "COLORUPPER") colorUpper = ColorValue(v);
        else if (key == "COLORLOWER") colorLower = ColorValue(v);
        else if (key == "THICKNESSREGRESSION") thicknessRegression = PenWidthInRange(RecordAtoi(v));
        else if (key == "THICKNESSUPPER") thicknessUpper = PenWidthInRange(RecordAtoi(v));
        else if (key == "THICKNESSLOWER") thicknessLower = PenWidthInRange(RecordAtoi(v));
        else if (key == "STYLEREGRESSION") styleRegression = RecordAtoi(v);
        else if (key == "STYLEUPPER") styleUpper = RecordAtoi(v);
        else if (key == "STYLELOWER") styleLower = RecordAtoi(v);
        else if (key == "STDDEVUPPER") stdDevUpper = StoredDecimal(v);
        else if (key == "STDDEVLOWER") stdDevLower = StoredDecimal(v);
        else if (key == "SOURCE") source = PriceFieldFromName(v);
        else if (key == "STDDEV") m_stdDev = StoredDecimal(v);
    });
}

void CLtRegression::WriteBlock(QIODevice& file) const
{
    WriteRecordLine(file, "%s\n", "<Regression>");
    WriteRecordLine(file, "Symbol=%s\n", m_symbol);
    WriteRecordLine(file, "Anchor=%s\n", FormatPointValue(m_anchor));
    WriteRecordLine(file, "Point=%s\n", FormatPointValue(m_point));
    WriteRecordLine(file, "DrawAnchor=%s\n", FormatPointValue(m_drawAnchor, false));
    WriteRecordLine(file, "DrawPoint=%s\n", FormatPointValue(m_drawPoint, false));
    WriteYesNo(file, "DisplayRegression", displayRegression);
    WriteYesNo(file, "DisplayUpper", displayUpper);
    WriteYesNo(file, "DisplayLower", displayLower);
    WriteRecordLine(file, "ColorRegression=%lu\n", (unsigned long)colorRegression);
    WriteRecordLine(file, "ColorUpper=%lu\n", (unsigned long)colorUpper);
    WriteRecordLine(file, "ColorLower=%lu\n", (unsigned long)colorLower);
    WriteRecordLine(file, "ThicknessRegression=%lu\n", (unsigned long)thicknessRegression);
    WriteRecordLine(file, "ThicknessUpper=%lu\n", (unsigned long)thicknessUpper);
    WriteRecordLine(file, "ThicknessLower=%lu\n", (unsigned long)thicknessLower);
    WriteRecordLine(file, "StyleRegression=%lu\n", (unsigned long)styleRegression);
    WriteRecordLine(file, "StyleUpper=%lu\n", (unsigned long)styleUpper);
    WriteRecordLine(file, "StyleLower=%lu\n", (unsigned long)styleLower);
    // Four decimals wherever they hold the value; a five-decimal pair's channel needs more.
    WriteTextLine(file, "StdDevUpper", FormatRecordPrice(stdDevUpper));
    WriteTextLine(file, "StdDevLower", FormatRecordPrice(stdDevLower));
    WriteRecordLine(file, "Source=%s\n", PriceFieldName(source));
    WriteTextLine(file, "StdDev", FormatRecordPrice(m_stdDev));
    WriteRecordLine(file, "%s\n", "</Regression>");
}

bool CLtRegression::HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    // The centre line, then the upper and lower bands, tested in the order Draw paints them; the
    // bands count only with a non-zero deviation, as in Draw.
    struct Line {
        bool shown;
        double by;
        int thickness;
    } lines[] = {{displayRegression != 0, 0.0, thicknessRegression},
                 {displayUpper && m_stdDev != 0.0, stdDevUpper, thicknessUpper},
                 {displayLower && m_stdDev != 0.0, stdDevLower, thicknessLower}};
    for (const Line& l : lines) {
        if (!l.shown)
            continue;
        const CChartPoint a = Shifted(m_drawAnchor, l.by);
        const CChartPoint b = Shifted(m_drawPoint, l.by);
        // Lines are tested as rays, so the channel hits to the right of its fitted end; the first
        // line hit fills info, so an alert watches the band or centre line that was hit.
        if (HitTestLineBody(view, LtGeoRay, at, a, b, l.thickness)) {
            FillLineHitInfo(view, info, m_kind, LtGeoRay, a, b);
            return true;
        }
    }
    return false;
}

void CLtRegression::FillAlertLine(CLtView& view, LineHitInfo* info)
{
    // An alert not chosen by a point watches the centre line.
    FillLineHitInfo(view, info, m_kind, LtGeoRay, m_drawAnchor, m_drawPoint);
}

int CLtRegression::HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    // Handles sit on the fitted line's ends, not on the placing points, and a hit reports the
    // centre line.
    const int part = NearHandle(view, at, m_drawAnchor, m_drawPoint);
    if (part != LtPartNone)
        FillLineHitInfo(view, info, m_kind, LtGeoRay, m_drawAnchor, m_drawPoint);
    return part;
}

// A handle drags the end of the fitted line that the user sees, whichever point placed it.
void CLtRegression::SetAnchor(CLtView& view, const CChartPoint& p)
{
    (m_anchor.IsNotAfter(m_point) ? m_anchor : m_point).CopyPosition(p);
    // Refitting after each handle move makes the fitted line follow the new range of bars.
    Fit(view);
}

// The later placing point moves; if a drag takes it before the other one, the roles swap on the
// next call.
void CLtRegression::SetPoint(CLtView& view, const CChartPoint& p)
{
    (m_anchor.IsNotAfter(m_point) ? m_point : m_anchor).CopyPosition(p);
    Fit(view);
}

void CLtRegression::MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before)
{
    // All four points shift together without a refit, so the channel keeps its fitted line and
    // deviation at the new place.
    for (CChartPoint* p : {&m_anchor, &m_point, &m_drawAnchor, &m_drawPoint})
        ShiftChartPoint(view, *p, now, before);
}

std::unique_ptr<CLtTool> CLtRegression::Clone() const
{
    // The copy keeps the fit and look but starts unselected.
    auto copy = std::make_unique<CLtRegression>(*this);
    copy->m_selected = 0;
    return copy;
}

void CLtRegression::Draw(QPainter& dc, CLtView& view, const QRect&, bool)
{
    // A fit left pending because the bars could not be read is retried on each draw until it reads
    // them.
    if (m_fitPending)
        Fit(view);
    // Only the centre line shows handles while selected.
    if (displayRegression)
        DrawToolLine(dc, view, LtGeoRay, colorRegression, thicknessRegression, styleRegression, m_drawAnchor,
                     m_drawPoint, m_selected != 0);
    if (displayUpper && m_stdDev != 0.0)
        DrawToolLine(dc, view, LtGeoRay, colorUpper, thicknessUpper, styleUpper, Shifted(m_drawAnchor, stdDevUpper),
                     Shifted(m_drawPoint, stdDevUpper), false);
    if (displayLower && m_stdDev != 0.0)
        DrawToolLine(dc, view, LtGeoRay, colorLower, thicknessLower, styleLower, Shifted(m_drawAnchor, stdDevLower),
                     Shifted(m_drawPoint, stdDevLower), false);
}

void CLtRegression::LoadDefaults()
{
    const QString& s = kRegressionSection;
    // The fall-backs put the bands at +2 and -2 deviations and fit on the close.
    displayRegression = GetProfileYesNo(s, QStringLiteral("DisplayRegression"), 1);
    displayUpper = GetProfileYesNo(s, QStringLiteral("DisplayUpper"), 1);
    displayLower = GetProfileYesNo(s, QStringLiteral("DisplayLower"), 1);
    colorRegression = uint32_t(GetProfileInt(s, QStringLiteral("ColorRegression"), 0));
    colorUpper = uint32_t(GetProfileInt(s, QStringLiteral("ColorUpper"), 16711680));
    colorLower = uint32_t(GetProfileInt(s, QStringLiteral("ColorLower"), 16711680));
    thicknessRegression = PenWidthInRange(GetProfileInt(s, QStringLiteral("ThicknessRegression"), 1));
    // The settings keep the lower line's look under the "Upper" names and the reverse.
    thicknessLower = PenWidthInRange(GetProfileInt(s, QStringLiteral("ThicknessUpper"), 1));
    thicknessUpper = PenWidthInRange(GetProfileInt(s, QStringLiteral("ThicknessLower"), 1));
    styleRegression = GetProfileInt(s, QStringLiteral("StyleRegression"), 0);
    styleLower = GetProfileInt(s, QStringLiteral("StyleUpper"), 0);
    styleUpper = GetProfileInt(s, QStringLiteral("StyleLower"), 0);
    stdDevUpper = GetProfileDouble(s, QStringLiteral("StddevUpperFloat"), 2.0);
    stdDevLower = GetProfileDouble(s, QStringLiteral("StddevLowerFloat"), -2.0);
    source = GetProfileInt(s, QStringLiteral("Source"), kPriceClose);
}

void CLtRegression::SaveDefaults() const
{
    const QString& s = kRegressionSection;
    WriteProfileYesNo(s, QStringLiteral("DisplayRegression"), displayRegression);
    WriteProfileYesNo(s, QStringLiteral("DisplayUpper"), displayUpper);
    WriteProfileYesNo(s, QStringLiteral("DisplayLower"), displayLower);
    WriteProfileInt(s, QStringLiteral("ColorRegression"), int(colorRegression));
    WriteProfileInt(s, QStringLiteral("ColorUpper"), int(colorUpper));
    WriteProfileInt(s, QStringLiteral("ColorLower"), int(colorLower));
    WriteProfileInt(s, QStringLiteral("ThicknessRegression"), thicknessRegression);
    // Written back under the swapped names, as LoadDefaults reads them, so a saved look comes back
    // onto the same line.
    WriteProfileInt(s, QStringLiteral("ThicknessUpper"), thicknessLower);
    WriteProfileInt(s, QStringLiteral("ThicknessLower"), thicknessUpper);
    WriteProfileInt(s, QStringLiteral("StyleRegression"), styleRegression);
    WriteProfileInt(s, QStringLiteral("StyleUpper"), styleLower);
    WriteProfileInt(s, QStringLiteral("StyleLower"), styleUpper);
    WriteProfileDouble(s, QStringLiteral("StddevUpperFloat"), stdDevUpper);
    WriteProfileDouble(s, QStringLiteral("StddevLowerFloat"), stdDevLower);
    WriteProfileInt(s, QStringLiteral("Source"), source);
}
