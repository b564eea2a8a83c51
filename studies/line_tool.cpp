/*
 * Implements the line-shaped drawing tools, the drawing and hit helpers they share, and the
 * manager that creates, previews, drags, snaps, hit-tests and reads them. CLtLine serves plain
 * lines, rays and extended lines, choosing geometry, profile section and file tag by kind;
 * CLtSpeedResistance keeps the user's two points and derives a base, an end and two thirds from
 * them in Recalc, which every change of those points must call. Tools are saved as tagged blocks
 * of key=value lines read back through ReadKeyLines, with points carried as comma lists by
 * FormatPointValue and ParsePointValue. The manager holds the drawing in progress in m_drawing and
 * the drag in m_drag: BeginTool starts a drawing, DrawPreview draws a throwaway tool on each move,
 * CreateFromMouse builds the final tool, and TrackMouse applies drags by the part that was
 * grabbed.
 */
#include "studies/line_tool.h"
#include "studies/line_tool_channels.h"
#include "studies/line_tool_note.h"
#include "studies/chart_study.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "util/draw_helpers.h"
#include "util/profile.h"
#include "util/text_record.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/feed_sets.h"

namespace {

LineToolEditor& Editor()
{
    // A function-local static holds whatever editor SetLineToolEditor last installed.
    static LineToolEditor editor;
    return editor;
}

// Feed times are unsigned 32-bit: "-1" (not placed) and values past the signed range both read.
FeedTime ParseFeedTimeField(std::string_view text)
{
    // Leading blanks are skipped, one sign is allowed, and digits are read up to the first
    // non-digit.
    size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
        ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) {
        negative = text[k] == '-';
        ++k;
    }
    unsigned long long v = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        v = v * 10 + unsigned(text[k] - '0');
        // Clamped after each digit so the accumulator cannot overflow; any larger value reads as
        // 0xFFFFFFFF.
        if (v > 0xFFFFFFFFull)
            v = 0xFFFFFFFFull;
    }
    // Negation wraps modulo 2^32, so "-1" gives 0xFFFFFFFF, which is kLtUnplaced.
    return negative ? FeedTime(-(long long)v) : FeedTime(v);
}

// Line tools share their "Color", "Thickness" and "Style" entries per section.
const char* LineSection(int kind)
{
    // Every kind but ray and extended falls to LineLine; LineDefaultColor and LineTag below choose
    // by the same cases.
    switch (kind) {
    case LtRay: return "LineRay";
    case LtExtended: return "LineExtended";
    default: return "LineLine";
    }
}
uint32_t LineDefaultColor(int kind)
{
    switch (kind) {
    case LtRay: return 255u;
    case LtExtended: return 16711680u;
    default: return 8421376u;
    }
}
const char* LineTag(int kind)
{
    switch (kind) {
    case LtRay: return "Ray";
    case LtExtended: return "Extended";
    default: return "Line";
    }
}

void WritePointLine(QIODevice& file, const char* key, const CChartPoint& p)
{
    // One key=value line with the point in FormatPointValue's comma form.
    WriteRecordLine(file, "%s=%s\n", key, FormatPointValue(p));
}

} // namespace

void ReadKeyLines(QIODevice& file, const std::string& closing,
                  const std::function<void(const std::string& key, const std::string& value)>& onKey)
{
    std::string line;
    for (;;) {
        // The position before the read lets a boundary line be pushed back for the reader that
        // owns it.
        const qint64 before = file.pos();
        // Stops at the end of the file, at a blank line or at the closing tag, which is consumed.
        if (!TryReadRecordLine(file, line) || line.empty() || line == closing)
            return;
        // A tool's lines are keys; a tag line (the next tool, the list's end) or the end of the
        // chart shows the closing line was lost, and is left to the reader that owns it.
        if (IsTagOrBlockBoundary(line)) {
            UnreadRecordLine(file, before, line);
            return;
        }
        // Callers match upper-case keys, and the value is the text after the '='.
        onKey(UpperKeyOfLine(line), TextAfterEquals(line));
    }
}

void SetLineToolEditor(LineToolEditor editor) { Editor() = std::move(editor); }

int CLtTool::EditProperties(QWidget* parent)
{
    // 0 while no editor is installed, otherwise the editor's own result.
    return Editor() ? Editor()(parent, this) : 0;
}

bool CLtTool::IsForSymbol(const std::string& symbol) const
{
    // Compared through IsSameInstrument rather than plain string equality.
    return IsSameInstrument(m_symbol, symbol);
}

// --- geometry --------------------------------------------------------------------------------

std::string FormatChartPointText(const CChartPoint& point, std::uint8_t priceType)
{
    using namespace std::chrono;
    const FeedDate d = FeedTimeToDate(point.time);
    // Flooring to whole days gives the calendar date; the remainder gives hours, minutes and
    // seconds.
    const auto day = floor<days>(d);
    const year_month_day ymd(day);
    const hh_mm_ss hms(d - day);
    char buf[96];
    // Year/month/day and hours:minutes:seconds, then the price in the feed's notation once
    // priceType is known, else as a grouped number, all inside parentheses.
    snprintf(buf, sizeof buf, "(%d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d %s)", int(ymd.year()), unsigned(ymd.month()),
             unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
             int(hms.seconds().count()),
             (priceType != 0 ? FeedPriceText(point.price, priceType) : FormatGroupedNumber(point.price)).c_str());
    return buf;
}

std::string FormatChartPointPair(const CChartPoint& a, const CChartPoint& b, std::uint8_t priceType)
{
    return FormatChartPointText(a, priceType) + " - " + FormatChartPointText(b, priceType);
}

LtPenShape ToolPenShape(int style, int thickness)
{
    LtPenShape shape;
    shape.style = style;
    shape.width = std::max(1, thickness);
    // Square caps only for an odd style with a pen of width 2 or more; width is never below 1.
    shape.geometric = (style & 1) != 0 && thickness >= 2;
    return shape;
}

int DrawToolLine(QPainter& dc, CLtView& view, int geometry, uint32_t color, int thickness, int style,
                 const CChartPoint& a, const CChartPoint& b, bool handles, QRect* out)
{
    if (out)
        *out = QRect();
    const LineDrawContext& c = view.Context();
    // No price range yet: neither handles nor the line are drawn.
    if (c.drawMin == 0.0 && c.drawMax == 0.0)
        return 0;
    if (handles) {
        // The handle's half size grows with thickness: 1 gives 3 and 6 gives 5, a square 9 pixels
        // wide.
        const int half = thickness / 3 + 3;
        for (const CChartPoint* end : {&a, &b}) {
            // Handles are drawn even when the line clips away, but only for ends inside the
            // visible box.
            if (!IsInVisibleBox(view, *end))
                continue;
            const QPoint centre(view.Context().PointToX(*end), view.PriceToY(end->price));
            dc.save();
            dc.setPen(QPen(ColorFromRef(view.HandleColor()), 1));
            dc.setBrush(Qt::NoBrush);
            dc.drawRect(QRect(centre.x() - half, centre.y() - half, 2 * half - 1, 2 * half - 1));
            dc.restore();
        }
    }
    QPoint p1, p2;
    if (!ClipToolLine(view, geometry, a, b, &p1, &p2))
        return 0;
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                               Qt::DashDotDotLine};
    const LtPenShape shape = ToolPenShape(style, thickness);
    QPen pen(ColorFromRef(color));
    pen.setWidth(shape.width);
    // Styles outside 0 to 4 fall back to a solid pen.
    pen.setStyle(style >= 0 && style < 5 ? kStyles[style] : Qt::SolidLine);
    pen.setCapStyle(shape.geometric ? Qt::SquareCap : Qt::FlatCap);
    dc.save();
    dc.setPen(pen);
    dc.drawLine(p1, p2);
    dc.restore();
    // out stays empty when nothing was drawn, else gets the unnormalized rectangle from p1 to p2.
    if (out)
        *out = QRect(p1, p2);
    return 1;
}

void FillLineHitInfo(CLtView& view, LineHitInfo* info, int kind, int geometry, const CChartPoint& a,
                     const CChartPoint& b)
{
    if (!info)
        return;
    // Fresh points first, so only tag, time, price and tick place carry over, not the chart view's
    // other fields.
    info->anchor = CChartPoint();
    info->anchor.CopyPosition(a);
    info->point = CChartPoint();
    info->point.CopyPosition(b);
    info->kind = kind;
    info->geometry = geometry;
    info->description = FormatChartPointPair(a, b, view.Context().priceType);
    info->slope = LineSlope(view, a, b);
    info->logScale = view.Context().logScale;
    // The newest data bar's time, 0 without bars.
    info->newestBar = view.Context().NewestDataBar();
    // Vertical needs both ends on one bar (same time and tick place) with different prices; equal
    // prices count as horizontal, even on one bar.
    info->vertical = a.IsOnBarOf(b) && a.price != b.price ? 1 : 0;
    info->horizontal = a.price == b.price ? 1 : 0;
}

std::string FormatPointValue(const CChartPoint& p, bool extras)
{
    // QString's formatting keeps '.' as the decimal point whatever the user's locale; the price
    // keeps every decimal it needs to read back equal.
    const QByteArray price = QByteArray::fromStdString(FormatRecordPrice(p.price));
    // With extras the order is tag, time, price, extra2, extra3, extra1, so extra1 is the sixth
    // field.
    if (extras)
        return QString::asprintf("%d,%lu,%s,%d,%d,%d", p.tag, (unsigned long)p.time, price.constData(), p.extra2,
                                 p.extra3, p.extra1)
            .toStdString();
    // A tick's place among the ticks of its time is a fourth field, written only where there is
    // one: other points keep the three fields the files have always held.
    if (p.extra1 != 0)
        return QString::asprintf("%d,%lu,%s,%d", p.tag, (unsigned long)p.time, price.constData(), p.extra1)
            .toStdString();
    // Tag 3 at time 1000 gives "3,1000," followed by the formatted price.
    return QString::asprintf("%d,%lu,%s", p.tag, (unsigned long)p.time, price.constData()).toStdString();
}

void ParsePointValue(std::string_view value, CChartPoint& p, bool extras)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Splits at every comma and keeps empty fields: "a,,b" yields three fields, an empty value one
    // empty field.
    for (size_t k = 0; k <= value.size(); ++k)
        if (k == value.size() || value[k] == ',') {
            fields.push_back(value.substr(start, k - start));
            start = k + 1;
        }
    // Fields that are missing reach the readers as empty views.
    p.tag = RecordAtoi(fields.size() > 0 ? fields[0] : std::string_view());
    p.time = ParseFeedTimeField(fields.size() > 1 ? fields[1] : std::string_view());
    p.price = StoredDecimal(fields.size() > 2 ? fields[2] : std::string_view());
    if (!extras) {
        // In the short form a fourth field is the tick place, clamped at 0: "3,1000,12.5,2" sets
        // extra1 to 2, and three fields set it to 0.
        p.extra1 = fields.size() > 3 ? std::max(0, RecordAtoi(fields[3])) : 0;
        return;
    }
    // A lone empty fourth field (a trailing comma) counts as no extras; otherwise fields 4 to 6
    // fill extra2, extra3 and extra1, and extrasRead notes that they were read.
    if (fields.size() > 3 && !(fields.size() == 4 && fields[3].empty())) {
        p.extra2 = RecordAtoi(fields[3]);
        p.extra3 = fields.size() > 4 ? RecordAtoi(fields[4]) : 0;
        p.extra1 = fields.size() > 5 ? RecordAtoi(fields[5]) : 0;
        p.extrasRead = 1;
    }
}

// --- line, ray, extended line ----------------------------------------------------------------

CLtLine::CLtLine(int kind, bool defaults) : CLtTool(kind)
{
    // Without defaults the look stays as constructed until ReadBlock or SetLook sets it.
    if (defaults)
        LoadDefaults();
}

CLtLine::CLtLine(int kind, const std::string& symbol, const CChartPoint& a, const CChartPoint& b) : CLtTool(kind)
{
    m_symbol = symbol;
    // CopyPosition takes tag, time, price and tick place only; the chart view's other fields keep
    // their defaults.
    m_anchor.CopyPosition(a);
    m_point.CopyPosition(b);
    LoadDefaults();
}

int CLtLine::Geometry() const
{
    // Plain lines and any other kind map to a segment.
    return m_kind == LtRay ? LtGeoRay : m_kind == LtExtended ? LtGeoExtended : LtGeoSegment;
}

void CLtLine::ReadBlock(QIODevice& file)
{
    // The closing tag mirrors the opening one for the kind, e.g. </Ray>; keys may come in any
    // order, and unknown keys are ignored.
    ReadKeyLines(file, std::string("</") + LineTag(m_kind) + ">", [&](const std::string& key, const std::string& v) {
        if (key == "SYMBOL")
            m_symbol = v;
        else if (key == "COLOR")
            m_color = ParseColorField(v);
        else if (key == "THICKNESS")
            m_thickness = RecordAtoi(v);
        else if (key == "STYLE")
            m_style = RecordAtoi(v);
        else if (key == "ANCHOR")
            ParsePointValue(v, m_anchor);
        else if (key == "POINT")
            ParsePointValue(v, m_point);
    });
    // A block without the key keeps the empty tool's 0: in range too, so it reads back the same.
    m_thickness = PenWidthInRange(m_thickness);
}

void CLtLine::WriteBlock(QIODevice& file) const
{
    // Each key written here is one ReadBlock matches after upper-casing, so a written block reads
    // back.
    WriteRecordLine(file, "<%s>\n", LineTag(m_kind));
    WriteRecordLine(file, "Symbol=%s\n", m_symbol);
    WriteRecordLine(file, "Color=%lu\n", (unsigned long)m_color);
    WriteRecordLine(file, "Thickness=%d\n", m_thickness);
    WriteRecordLine(file, "Style=%d\n", m_style);
    WritePointLine(file, "Anchor", m_anchor);
    WritePointLine(file, "Point", m_point);
    WriteRecordLine(file, "</%s>\n", LineTag(m_kind));
}

std::string CLtLine::GetDescription(CLtView& view) const
{
    return FormatChartPointPair(m_anchor, m_point, view.Context().priceType);
}

bool CLtLine::HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    // The body test uses the tool's geometry, so a ray is hit past its point and an extended line
    // past both ends, though only where visible.
    if (!HitTestLineBody(view, Geometry(), at, m_anchor, m_point, m_thickness))
        return false;
    FillLineHitInfo(view, info, m_kind, Geometry(), m_anchor, m_point);
    return true;
}

void CLtTool::FillAlertLine(CLtView& view, LineHitInfo* info)
{
    // The base version offers the anchor-to-second-point segment; CLtLine below gives its own
    // geometry instead.
    FillLineHitInfo(view, info, m_kind, LtGeoSegment, m_anchor, SecondPoint());
}

void CLtLine::FillAlertLine(CLtView& view, LineHitInfo* info)
{
    FillLineHitInfo(view, info, m_kind, Geometry(), m_anchor, m_point);
}

int CLtLine::HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    const int part = NearHandle(view, at, m_anchor, m_point);
    if (part != LtPartNone)
        FillLineHitInfo(view, info, m_kind, Geometry(), m_anchor, m_point);
    return part;
}

void CLtLine::MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before)
{
    // Both ends move by the same bar and price delta, so the line keeps its shape.
    ShiftChartPoint(view, m_anchor, now, before);
    ShiftChartPoint(view, m_point, now, before);
}

std::unique_ptr<CLtTool> CLtLine::Clone() const
{
    auto copy = std::make_unique<CLtLine>(m_kind);
    copy->m_symbol = m_symbol;
    // Whole points: the property sheet edits a clone and hands it back, and the fields the
    // chart view carries in a point must survive that.
    copy->m_anchor = m_anchor;
    copy->m_point = m_point;
    copy->SetLook(m_color, m_thickness, m_style);
    return copy;
}

void CLtLine::Draw(QPainter& dc, CLtView& view, const QRect&, bool track)
{
    // In tracking mode with Shift held, the tool's own point is constrained, so the preview shows
    // the end where it would land.
    if (track && view.ShiftDown())
        ConstrainToAxis(view, m_anchor, m_point);
    // Handles are drawn only while the tool is selected.
    DrawToolLine(dc, view, Geometry(), m_color, m_thickness, m_style, m_anchor, m_point, m_selected != 0);
}

void CLtLine::LoadDefaults()
{
    const QString section = QString::fromLatin1(LineSection(m_kind));
    // Each kind reads its own profile section with LineDefaultColor as fallback; thickness passes
    // through PenWidthInRange, as read values do.
    m_color = uint32_t(GetProfileInt(section, QStringLiteral("Color"), int(LineDefaultColor(m_kind))));
    m_thickness = PenWidthInRange(GetProfileInt(section, QStringLiteral("Thickness"), 1));
    m_style = GetProfileInt(section, QStringLiteral("Style"), 0);
}

void CLtLine::SaveDefaults() const
{
    const QString section = QString::fromLatin1(LineSection(m_kind));
    WriteProfileInt(section, QStringLiteral("Color"), int(m_color));
    WriteProfileInt(section, QStringLiteral("Thickness"), m_thickness);
    WriteProfileInt(section, QStringLiteral("Style"), m_style);
}

// --- speed-resistance ------------------------------------------------------------------------

CLtSpeedResistance::CLtSpeedResistance(bool defaults) : CLtTool(LtSpeedResistance)
{
    if (defaults)
        LoadDefaults();
}

CLtSpeedResistance::CLtSpeedResistance(const std::string& symbol, const CChartPoint& a, const CChartPoint& b)
    : CLtTool(LtSpeedResistance)
{
    m_symbol = symbol;
    m_anchor.CopyPosition(a);
    m_point.CopyPosition(b);
    LoadDefaults();
    Recalc();
}

void CLtSpeedResistance::Recalc()
{
    // The base is the earlier point and the end the later (a tie keeps the anchor as base), so the
    // fan opens forward in time whichever end was dragged.
    if (!m_anchor.IsNotAfter(m_point)) {
        m_base.CopyPosition(m_point);
        m_end.CopyPosition(m_anchor);
    } else {
        m_base.CopyPosition(m_anchor);
        m_end.CopyPosition(m_point);
    }
    // With base 100 and end 130, d is 10, so the thirds sit at 120 and 110; the fan runs from the
    // base through the end and both thirds.
    const double d = (m_end.price - m_base.price) / 3.0;
    // The thirds stand on the end's own bar (its tick among those of its time). They are places
    // the fan computes, not points a user set: they keep no tag of the end's.
    for (CChartPoint* third : {&m_twoThirds, &m_oneThird}) {
        third->time = m_end.time;
        third->extra1 = m_end.extra1;
    }
    m_twoThirds.price = m_end.price - d;
    m_oneThird.price = m_end.price - 2.0 * d;
}

void CLtSpeedResistance::ReadBlock(QIODevice& file)
{
    ReadKeyLines(file, "</SpeedResistance>", [&](const std::string& key, const std::string& v) {
        if (key == "SYMBOL")
            m_symbol = v;
        else if (key == "UPCOLOR")
            m_upColor = ParseColorField(v);
        else if (key == "DOWNCOLOR")
            m_downColor = ParseColorField(v);
        else if (key == "THICKNESS")
            m_thickness = RecordAtoi(v);
        else if (key == "STYLE")
            m_style = RecordAtoi(v);
        else if (key == "ANCHOR")
            ParsePointValue(v, m_anchor);
        else if (key == "POINT")
            ParsePointValue(v, m_point);
    });
    m_thickness = PenWidthInRange(m_thickness);
    // The derived points are not stored in the block, so they are rebuilt after reading.
    Recalc();
}

void CLtSpeedResistance::WriteBlock(QIODevice& file) const
{
    WriteRecordLine(file, "%s\n", "<SpeedResistance>");
    WriteRecordLine(file, "Symbol=%s\n", m_symbol);
    WriteRecordLine(file, "UpColor=%lu\n", (unsigned long)m_upColor);
    WriteRecordLine(file, "DownColor=%lu\n", (unsigned long)m_downColor);
    WriteRecordLine(file, "Thickness=%d\n", m_thickness);
    WriteRecordLine(file, "Style=%d\n", m_style);
    WritePointLine(file, "Anchor", m_anchor);
    WritePointLine(file, "Point", m_point);
    WriteRecordLine(file, "%s\n", "</SpeedResistance>");
}

std::string CLtSpeedResistance::GetDescription(CLtView& view) const
{
    return FormatChartPointPair(m_anchor, m_point, view.Context().priceType);
}

bool CLtSpeedResistance::HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    // The end ray first, then two thirds, then one third; the first ray hit is the one reported.
    for (const CChartPoint* far : {&m_end, &m_twoThirds, &m_oneThird}) {
        // A far point with time 0 is skipped.
        if (far->time == 0)
            continue;
        if (HitTestLineBody(view, LtGeoRay, at, m_base, *far, m_thickness)) {
            FillLineHitInfo(view, info, m_kind, LtGeoRay, m_base, *far);
            return true;
        }
    }
    return false;
}

void CLtSpeedResistance::FillAlertLine(CLtView& view, LineHitInfo* info)
{
    // Alerts follow the base-to-end ray only.
    FillLineHitInfo(view, info, m_kind, LtGeoRay, m_base, m_end);
}

int CLtSpeedResistance::HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    const int part = NearHandle(view, at, m_anchor, m_point);
    if (part != LtPartNone)
        FillLineHitInfo(view, info, m_kind, LtGeoRay, m_base, m_end);
    return part;
}

void CLtSpeedResistance::SetAnchor(CLtView&, const CChartPoint& p)
{
    m_anchor.CopyPosition(p);
    // Any change to a user point must rebuild the base, end and thirds.
    Recalc();
}

void CLtSpeedResistance::SetPoint(CLtView&, const CChartPoint& p)
{
    m_point.CopyPosition(p);
    Recalc();
}

void CLtSpeedResistance::MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before)
{
    // The derived points are shifted as well, without Recalc, so all six move by the same rounded
    // delta.
    for (CChartPoint* p : {&m_anchor, &m_point, &m_base, &m_end, &m_twoThirds, &m_oneThird})
        ShiftChartPoint(view, *p, now, before);
}

std::unique_ptr<CLtTool> CLtSpeedResistance::Clone() const
{
    // Built without defaults, with the look copied through SetLook; user points are copied whole,
    // derived points by position only.
    auto copy = std::make_unique<CLtSpeedResistance>(false);
    copy->m_symbol = m_symbol;
    copy->m_anchor = m_anchor;
    copy->m_point = m_point;
    copy->m_base.CopyPosition(m_base);
    copy->m_end.CopyPosition(m_end);
    copy->m_twoThirds.CopyPosition(m_twoThirds);
    copy->m_oneThird.CopyPosition(m_oneThird);
    copy->SetLook(m_upColor, m_downColor, m_thickness, m_style);
    return copy;
}

void CLtSpeedResistance::Draw(QPainter& dc, CLtView& view, const QRect&, bool)
{
    const uint32_t color = CurrentColor();
    // Only the base-to-end ray draws handles, so a selected fan shows one pair.
    DrawToolLine(dc, view, LtGeoRay, color, m_thickness, m_style, m_base, m_end, m_selected != 0);
    DrawToolLine(dc, view, LtGeoRay, color, m_thickness, m_style, m_base, m_twoThirds, false);
    DrawToolLine(dc, view, LtGeoRay, color, m_thickness, m_style, m_base, m_oneThird, false);
}

void CLtSpeedResistance::LoadDefaults()
{
    const QString section = QStringLiteral("LineSpeedResistance");
    m_upColor = uint32_t(GetProfileInt(section, QStringLiteral("UpColor"), 16711680));
    m_downColor = uint32_t(GetProfileInt(section, QStringLiteral("DownColor"), 255));
    m_thickness = PenWidthInRange(GetProfileInt(section, QStringLiteral("Thickness"), 1));
    m_style = GetProfileInt(section, QStringLiteral("Style"), 0);
}

void CLtSpeedResistance::SaveDefaults() const
{
    const QString section = QStringLiteral("LineSpeedResistance");
    WriteProfileInt(section, QStringLiteral("UpColor"), int(m_upColor));
    WriteProfileInt(section, QStringLiteral("DownColor"), int(m_downColor));
    WriteProfileInt(section, QStringLiteral("Thickness"), m_thickness);
    WriteProfileInt(section, QStringLiteral("Style"), m_style);
}

// --- manager ---------------------------------------------------------------------------------

std::unique_ptr<CLtTool> CLtManager::MakeTool(CLtView* view, int kind, const std::string& symbol,
                                              const CChartPoint& a, const CChartPoint& b)
{
    // Unknown kinds give null: CreateFromMouse passes it on, and DrawPreview then draws nothing.
    switch (kind) {
    case LtLine:
    case LtRay:
    case LtExtended:
        return std::make_unique<CLtLine>(kind, symbol, a, b);
    case LtSpeedResistance:
        return std::make_unique<CLtSpeedResistance>(symbol, a, b);
    case LtRetracement:
        return std::make_unique<CLtRetracement>(symbol, a, b);
    case LtNote:
        return std::make_unique<CLtNote>(symbol, a);
    case LtRegression:
        return std::make_unique<CLtRegression>(view, symbol, a, b);
    default:
        return nullptr;
    }
}

void CLtManager::BeginTool(CLtView* view, const std::string& symbol, int kind, CChartPoint anchor, CChartPoint point,
                           bool magnet)
{
    // Notes are never snapped and keep exactly the clicked price.
    if (view && magnet && kind != LtNote) {
        SnapToBar(*view, anchor);
        SnapToBar(*view, point);
    }
    m_drawing.symbol = symbol;
    m_drawing.kind = kind;
    m_drawing.anchor.CopyPosition(anchor);
    m_drawing.point.CopyPosition(point);
    m_drawing.drawing = 1;
}

std::unique_ptr<CLtTool> CLtManager::CreateFromMouse(CLtView* view)
{
    const int kind = m_drawing.kind;
    // The Shift constraint applies only to the three straight line kinds.
    if (view && view->ShiftDown() && (kind == LtLine || kind == LtRay || kind == LtExtended))
        ConstrainToAxis(*view, m_drawing.anchor, m_drawing.point);
    // Nothing is made while a needed end lies where no bar is; a note needs only its anchor.
    if (!m_drawing.anchor.IsPlaced() || (kind != LtNote && !m_drawing.point.IsPlaced()))
        return nullptr;
    return MakeTool(view, kind, m_drawing.symbol, m_drawing.anchor, m_drawing.point);
}

void CLtManager::DrawPreview(QPainter& dc, CLtView* view, const QRect& plot, bool magnet)
{
    if (!view || !m_drawing.anchor.IsPlaced() || !m_drawing.point.IsPlaced() || m_drawing.kind == LtNote)
        return;
    // The point is snapped, or the anchor while both still share one bar; regression previews are
    // never snapped.
    if (magnet && m_drawing.kind != LtRegression)
        SnapToBar(*view, m_drawing.anchor.IsOnBarOf(m_drawing.point) ? m_drawing.anchor : m_drawing.point);
    // A throwaway tool is built on each call and drawn in tracking mode, so the Shift constraint
    // shows in the preview.
    if (auto tool = MakeTool(view, m_drawing.kind, m_drawing.symbol, m_drawing.anchor, m_drawing.point))
        tool->Draw(dc, *view, plot, true);
}

void CLtManager::TrackMouse(CLtView& view, CChartPoint point, bool magnet)
{
    CLtTool* tool = m_drag.tool;
    if (!point.IsPlaced() || !tool)
        return;
    // A body drag moves the whole tool by the change since the last mouse point, then keeps this
    // point for the next move.
    if (m_drag.mode == LtPartBody) {
        tool->MoveBy(view, point, m_drag.last);
        m_drag.last.CopyPosition(point);
        return;
    }
    if (magnet && tool->Kind() != LtRegression && tool->Kind() != LtNote)
        SnapToBar(view, point);
    // On bars an end's sixth field is no tick's place: the end keeps it, as it keeps the others.
    if (!view.Context().IsTickChart())
        point.extra1 = (m_drag.mode == LtPartAnchor ? tool->Anchor() : tool->SecondPoint()).extra1;
    if (m_drag.mode == LtPartAnchor)
        tool->SetAnchor(view, point);
    else if (m_drag.mode == LtPartPoint)
        tool->SetPoint(view, point);
}

void CLtManager::SnapToBar(CLtView& view, CChartPoint& point)
{
    double open = 0, high = 0, low = 0, close = 0;
    if (!view.GetBarOHLC(view.PointToIndex(point), &open, &high, &low, &close))
        return;   // no bar there (the right margin): nothing to snap to, not a price of 0
    const LineDrawContext& c = view.Context();
    const double range = std::abs(c.drawMax - c.drawMin);
    if (range == 0.0)
        return;
    // A price is accepted within 2.5% of the drawn range: on a 0 to 200 range, within 5.
    auto accepted = [&](double candidate) { return std::abs(point.price - candidate) / range <= 0.025; };
    // At or above the high only the high is tried, at or below the low only the low; inside the
    // bar the first of high, low, close and open within reach wins.
    if (point.price >= high) {
        if (accepted(high))
            point.price = high;
        return;
    }
    if (point.price <= low) {
        if (accepted(low))
            point.price = low;
        return;
    }
    for (double candidate : {high, low, close, open})
        if (accepted(candidate)) {
            point.price = candidate;
            return;
        }
}

CLtTool* CLtManager::FindToolAt(CLtView& view, const LineToolList& list, const std::string& symbol,
                                const CChartPoint& at)
{
    // The context is this chart's own, whichever chart painted last.
    view.RefreshContext();
    // The first hit in list order is selected and returned; the selection of other tools is left
    // as it is.
    for (const auto& tool : list)
        if (tool->IsForSymbol(symbol) && tool->HitTest(view, at, nullptr)) {
            tool->SetSelected(true);
            return tool.get();
        }
    return nullptr;
}

CLtTool* CLtManager::HitToolAt(CLtView& view, const LineToolList& list, const std::string& symbol,
                               const CChartPoint& at, int* part, LineHitInfo* info)
{
    view.RefreshContext();
    *part = LtPartNone;
    for (const auto& tool : list) {
        if (!tool->IsForSymbol(symbol))
            continue;
        // Handles are tested before the body of each tool, so a grab near an end resizes it; a
        // tool earlier in the list still wins over a later one's handle.
        const int r = tool->HitTestHandle(view, at, info);
        if (r != LtPartNone) {
            *part = r;
            return tool.get();
        }
        if (tool->HitTest(view, at, info)) {
            *part = LtPartBody;
            return tool.get();
        }
    }
    return nullptr;
}

std::unique_ptr<CLtTool> CLtManager::ReadLineList(QIODevice& file, const std::string& tagLine)
{
    std::unique_ptr<CLtTool> tool;
    // Unknown tags give null, and their block is left unread for the caller.
    if (tagLine == "<Line>")
        tool = std::make_unique<CLtLine>(LtLine);
    else if (tagLine == "<Ray>")
        tool = std::make_unique<CLtRay>();
    else if (tagLine == "<Extended>")
        tool = std::make_unique<CLtExtended>();
    else if (tagLine == "<Note>")
        tool = std::make_unique<CLtNote>(false);
    else if (tagLine == "<Retracement>")
        tool = std::make_unique<CLtRetracement>(false);
    else if (tagLine == "<Regression>")
        tool = std::make_unique<CLtRegression>(false);
    else if (tagLine == "<SpeedResistance>")
        tool = std::make_unique<CLtSpeedResistance>(false);
    if (tool)
        tool->ReadBlock(file);
    return tool;
}
