#include "studies/chart_study.h"

#include "studies/study_params_dialog.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "util/draw_helpers.h"
#include "util/text_format.h"
#include "marketdata/data_feed.h"
#include "studies/study_set_sink.h"
#include "studies/study_view_link.h"

namespace {
constexpr const char* kStudyTypeNames[kStudyTypeCount] = {
    "Price", "Mov", "Volume", "OI", "Stoch", "OBV", "Chop", "MOM", "ROC", "RSI", "ADX", "MACD",
    "BBand", "Donchian", "Envelope", "Plugin", "Expression", "FormulaStudy", "PivotPoints",
    "ColorStudy", "DMAChannel", "ATR", "AD", "CCI",
};

std::string CutTo63(std::string text)
{
    if (text.size() > 63)
        text.resize(63);
    return text;
}

QPen PenOf(int style, int width, uint32_t color)
{
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine};
    QPen pen(ColorFromRef(color));
    pen.setWidth(std::max(width, 1));
    pen.setStyle(style >= 0 && style < 5 ? kStyles[style] : Qt::SolidLine);
    return pen;
}

// The second value of a record set's notice 1 when its request ended without data.
constexpr long kFeedNoDataNotice = -299;

// A histogram bar of the given width centred on x, from row y to the zero row y0 (both included).
QRect BarColumn(int x, int width, int y, int y0)
{
    return QRect(x - width / 2, std::min(y, y0), width, std::abs(y - y0) + 1);
}
} // namespace

std::string StudyTypeName(int type)
{
    return type >= 0 && type < kStudyTypeCount ? kStudyTypeNames[type] : std::string();
}

int StudyTypeFromName(std::string_view name)
{
    static constexpr int kOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                     19, 18, 20, 21, 22, 23};
    for (int type : kOrder)
        if (name == kStudyTypeNames[type])
            return type;
    return kStudyNone;
}

// --- notifier ------------------------------------------------------------------------------------

long CStudySetSink::OnUpdate(CFeedSet*, long a, long b, long c, long)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return 0;
    QMetaObject::invokeMethod(app, [anchor = m_anchor, generation = m_generation, a, b, c] {
        const auto held = anchor.lock();
        if (held && held->study && held->generation == generation)
            held->study->OnRecordSetNotice(a, b, c);
    }, Qt::QueuedConnection);
    return 0;
}

// --- construction --------------------------------------------------------------------------------

CChartStudy::CChartStudy() : m_anchor(std::make_shared<Anchor>())
{
    m_anchor->study = this;
    ScrollsWithStudy(&m_recordSet);
    AddParam(kParamIdAxisLeft, kParamCheck, 0, "AxisLeft");
    AddParam(kParamIdAxisRight, kParamCheck, 1, "AxisRight");
}

CChartStudy::~CChartStudy()
{
    m_anchor->study = nullptr;
    // The set first: once its delete returned no notification runs or starts.
    if (m_recordSet && g_pDataFeed)
        g_pDataFeed->DeleteTRecordSet(m_recordSet);
    m_recordSet = nullptr;
    m_sink.reset();
}

CStudyParam* CChartStudy::AddParam(int id, int kind, int defaultValue, std::string name)
{
    m_params.push_back(std::make_unique<CStudyParam>(id, kind, defaultValue, std::move(name)));
    return m_params.back().get();
}

CStudyParam* CChartStudy::AddParamDouble(int id, int kind, double defaultValue, std::string name)
{
    CStudyParam* p = AddParam(id, kind, 0, std::move(name));
    p->SetDoubleValue(defaultValue);
    return p;
}

CStudyParam* CChartStudy::FindParam(int id) const
{
    for (const auto& p : m_params)
        if (p->Id() == id)
            return p.get();
    return nullptr;
}

// --- virtual operations --------------------------------------------------------------------------

void CChartStudy::ScrollX(int position)
{
    m_scrolledBack += position;
    bool moved = false;
    for (ScrolledSet& s : m_scrolledSets)
        moved |= ScrollOrKeep(s, position);
    if (moved)
        CalcMinMax();
}

bool CChartStudy::HoldsRecordsAsked(CFeedTRecordSet* set) const
{
    if (m_visibleBars <= 0)
        return false;
    CFeedReadLock lock(set);
    long first = 0, last = 0;
    return set->GetRecRange(&first, &last) >= RecordsAsked();
}

bool CChartStudy::ScrollOrKeep(ScrolledSet& s, int position)
{
    CFeedTRecordSet* set = *s.member;
    if (!set || position == 0)
        return false;
    // The feed drops a scroll of an empty set, and a window that grows after a scroll keeps its
    // oldest bar, so growing to the pane's width undoes the scroll: a set moves only once the
    // study has a pane and the set holds the records asked for it.
    if (!HoldsRecordsAsked(set)) {
        s.waiting += position;
        return false;
    }
    set->Scroll(position, true);
    s.kept = 0;
    return true;
}

void CChartStudy::ResizeKeepingNewest(ScrolledSet& s, int after)
{
    CFeedTRecordSet* set = *s.member;
    if (!set)
        return;
    // A window resized keeps its oldest bar: one scrolled back (and not waiting for its records)
    // is asked for the new size ending at the bar at the pane's right edge, in one request, so
    // that no reply to an earlier resize or scroll can move it. While an earlier resize is still
    // on its way, the bar it was to keep is the one to keep.
    FeedTime newest = 0;
    if (m_scrolledBack < 0 && s.waiting == 0) {
        CFeedReadLock lock(set);
        long first = 0, last = 0;
        DWORD t = 0;
        if (s.kept != 0 && set->IsRequestPending())
            newest = s.kept;
        else if (set->GetRecRange(&first, &last) > 0 && set->GetETime(last, 0, &t))
            newest = t;
    }
    if (newest != 0)
        set->SetNRecsEndingAt(after, newest, true);
    else
        set->SetNRecs(after, true);
    s.kept = newest;
}

bool CChartStudy::ApplyKeptScrolls()
{
    bool moved = false;
    for (ScrolledSet& s : m_scrolledSets)
        if (s.waiting != 0 && *s.member && HoldsRecordsAsked(*s.member))
            moved |= ScrollOrKeep(s, std::exchange(s.waiting, 0));
    return moved;
}

void CChartStudy::ScrollsWithStudy(CFeedTRecordSet* const* member)
{
    m_scrolledSets.push_back({member});
}

std::vector<CFeedTRecordSet*> CChartStudy::RecordSets() const
{
    std::vector<CFeedTRecordSet*> sets;
    for (const ScrolledSet& s : m_scrolledSets)
        sets.push_back(*s.member);
    return sets;
}

WinRect CChartStudy::GetRecentBarsRect(int n, int barSpacing) const
{
    WinRect r;
    r.left = NewestBarX(barSpacing) - (n + 1) * barSpacing;
    r.top = m_paneRect.top;
    r.right = m_rightAxisRect.isEmpty() ? m_paneRect.right : m_rightAxisRect.right;
    r.bottom = m_paneRect.bottom;
    return r;
}

int CChartStudy::UsesLeftAxis() const
{
    const CStudyParam* p = FindParam(kParamIdAxisLeft);
    return p ? p->IntValue() : 0;
}

int CChartStudy::UsesRightAxis() const
{
    const CStudyParam* p = FindParam(kParamIdAxisRight);
    return p ? p->IntValue() : 0;
}

void CChartStudy::SetXAxisRange(const FeedTime* times, int count)
{
    m_barTimes = times;
    m_barTimeCount = count;
}

void CChartStudy::SetView(CStudyViewLink* view) { m_view = view; }

void CChartStudy::SetRects(const WinRect& pane, const WinRect& leftAxis, const WinRect& rightAxis,
                           int barSpacing, int)
{
    m_paneRect = pane;
    m_leftAxisRect = leftAxis;
    m_rightAxisRect = rightAxis;
    if (!m_leftAxisRect.isEmpty()) {
        m_leftAxisRect.top = pane.top;
        m_leftAxisRect.bottom = pane.bottom;
    }
    if (!m_rightAxisRect.isEmpty()) {
        m_rightAxisRect.top = pane.top;
        m_rightAxisRect.bottom = pane.bottom;
    }
    const int barSlots = BarSlotsOf(pane.right - pane.left, barSpacing);
    const int visible = barSlots - RightMarginOf(m_rightMargin, barSlots);
    if (visible != m_visibleBars) {
        m_visibleBars = visible;
        // Every set the study reads is asked for the pane's bars.
        for (ScrolledSet& set : m_scrolledSets)
            ResizeKeepingNewest(set, RecordsAsked());
        if (m_recordSet)
            m_dataMax = m_dataMin = 0.0;
    }
}

int CChartStudy::EditProperties(QWidget* parent)
{
    // Kinds without a dialog template have nothing to edit.
    if (!m_dialogTemplate)
        return 2;
    CStudyParamsDlg dialog(parent, m_dialogTemplate, GetDialogCaption(), m_params);
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}

void CChartStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    if (symbol.empty() || interval.empty())
        return;
    m_symbol = symbol;
    m_interval = interval;
    m_allSessions = allSessions;
    RequestData(GetFormulaText());
}

void CChartStudy::Refresh()
{
    if (!m_symbol.empty() && !m_interval.empty())
        RequestData(GetFormulaText());
}

void CChartStudy::RequestData(const std::string& expression)
{
    // Notices still queued for the old set are dropped by the generation check.
    ++m_anchor->generation;
    if (m_recordSet && g_pDataFeed)
        g_pDataFeed->DeleteTRecordSet(m_recordSet);
    m_recordSet = nullptr;
    m_sink.reset();
    // The range drawn last is what the chart stores until the new data draws its own: asking for
    // the data again (a style loaded, the same symbol) changes nothing the user keeps.
    if (!m_rangeAwaited)
        m_storedRange = {m_drawBottom, m_drawTop};
    m_dataMax = m_dataMin = m_drawTop = m_drawBottom = 0.0;
    m_feedSentNoData = false;
    m_rangeAwaited = false;
    // The study's sets are all asked anew: a scroll kept for the old ones is the view's to ask again.
    for (ScrolledSet& s : m_scrolledSets)
        s.waiting = 0;
    m_scrolledBack = 0;
    if (m_interval.empty())
        return;
    m_tick = IsTickInterval(m_interval.c_str()) ? 1 : 0;
    m_sink = std::make_unique<CStudySetSink>(m_anchor, m_anchor->generation);
    if (!g_pDataFeed)
        return;
    m_recordSet = g_pDataFeed->CreateTRecordSet(expression.c_str());
    if (!m_recordSet) {
        m_feedSentNoData = true;
        return;
    }
    m_rangeAwaited = true;
    BindFields();
    m_recordSet->SetSink(m_sink.get());
    if (m_recordSet->Init(RecordsAsked(), 0) == 2)
        CalcMinMax();
}

void CChartStudy::OnRecordSetNotice(long code, long a, long b)
{
    // Code 1 with -299 and another second value: the request ended without data (one changed
    // record gives two equal values).
    if (code == 1 && a == kFeedNoDataNotice && b != a) {
        m_feedSentNoData = true;
        m_rangeAwaited = false;   // nothing will draw: the range is none
    }
    else if (code == 2)
        m_feedSentNoData = false;
    if (code == 2 || code == 100) {
        // Data arrived (or the title changed): the caption may read differently now.
        if (UpdateCaption() && m_view && code == 100)
            m_view->InvalidateView();
        if (code == 100)
            return;
    }
    // The notice does not say which set it is of: each set holding the records asked now takes
    // its kept scroll.
    if (code == 2 && ApplyKeptScrolls())
        CalcMinMax();
    if (m_view)
        m_view->OnSeriesChanged(this, m_recordSet, code, a, b);
}

// --- blocks --------------------------------------------------------------------------------------

void CChartStudy::WriteBarBasics(QIODevice& file) const
{
    WriteRecordLine(file, "<BarBasics>\n");
    WriteRecordLine(file, "PaneID=%d\n", m_paneId);
    const bool kept = m_rangeAwaited;
    WriteTextLine(file, "DrawMin", FormatRecordPrice(kept ? m_storedRange.first : m_drawBottom));
    WriteTextLine(file, "DrawMax", FormatRecordPrice(kept ? m_storedRange.second : m_drawTop));
    WriteYesNoLine(file, "ShowInCursorWindow", m_showInCursorWindow != 0);
    WriteYesNoLine(file, "ShowStudyLabel", m_showStudyLabel != 0);
    WriteYesNoLine(file, "InvertScale", m_invertScale != 0);
    WriteRecordLine(file, "</BarBasics>\n");
}

StudyBlockForm OpenStudyBlock(QIODevice& file, double fileVersion, std::string_view openingLine,
                              bool positionalBefore107)
{
    if (positionalBefore107 && fileVersion < 1.07 - 1e-9)
        return StudyBlockForm::Positional;
    std::string line;
    const qint64 before = file.pos();
    if (!TryReadRecordLine(file, line))
        return StudyBlockForm::Unreadable;
    if (line == openingLine)
        return StudyBlockForm::Keyed;
    if (IsBlockBoundary(line))
        UnreadRecordLine(file, before, line);
    return StudyBlockForm::Unreadable;
}

void CChartStudy::ReadBarBasics(QIODevice& file, double fileVersion)
{
    const StudyBlockForm form = OpenStudyBlock(file, fileVersion, "<BarBasics>");
    if (form == StudyBlockForm::Unreadable)
        return;
    if (form == StudyBlockForm::Keyed) {
        for (;;) {
            const std::string line = ReadRecordLine(file);
            if (line.empty() || line == "</BarBasics>")
                return;
            const std::string key = UpperKeyOfLine(line);
            const std::string value = TextAfterEquals(line);
            if (key == "PANEID")
                m_paneId = RecordAtoi(value);
            else if (key == "DRAWMIN")
                m_drawBottom = StoredDecimal(value);
            else if (key == "DRAWMAX")
                m_drawTop = StoredDecimal(value);
            else if (key == "SHOWINCURSORWINDOW")
                m_showInCursorWindow = IsYesText(value) ? 1 : 0;
            else if (key == "SHOWSTUDYLABEL")
                m_showStudyLabel = IsYesText(value) ? 1 : 0;
            else if (key == "INVERTSCALE")
                m_invertScale = IsYesText(value) ? 1 : 0;
        }
    }
    m_paneId = ReadIntLine(file);
    m_drawBottom = ReadDoubleLine(file);
    m_drawTop = ReadDoubleLine(file);
    m_showInCursorWindow = fileVersion >= 1.02 - 1e-9 ? (ReadYesNoLine(file) ? 1 : 0) : 1;
    m_showStudyLabel = fileVersion >= 1.04 - 1e-9 ? (ReadYesNoLine(file) ? 1 : 0) : 1;
}

void CChartStudy::WriteStudyFields(QIODevice& file) const
{
    WriteRecordLine(file, "<StudyFields>\n");
    for (const auto& p : m_params)
        if (!p->IsSpinControl())
            WriteRecordLine(file, "    %s=%s\n", p->Name(), p->GetValueText());
    WriteRecordLine(file, "<End>\n");
}

void UnreadRecordLine(QIODevice& file, qint64 before, const std::string& line)
{
    if (!file.isSequential() && file.seek(before))
        return;
    file.ungetChar('\n');
    for (auto it = line.rbegin(); it != line.rend(); ++it)
        file.ungetChar(*it);
}

bool IsBlockBoundary(const std::string& line)
{
    return line == "<end>" || line == "<Study>" || line.rfind("[/", 0) == 0;
}

bool IsTagOrBlockBoundary(const std::string& line)
{
    return (!line.empty() && line.front() == '<') || IsBlockBoundary(line);
}

void CChartStudy::ReadStudyFields(QIODevice& file)
{
    std::string line;
    // A block without its parameters (or one cut short) leaves the lines that follow it to the
    // chart reader.
    qint64 before = file.pos();
    if (!TryReadRecordLine(file, line))
        return;
    if (RecordUpper(line) != "<STUDYFIELDS>") {
        UnreadRecordLine(file, before, line);
        return;
    }
    for (before = file.pos(); TryReadRecordLine(file, line); before = file.pos()) {
        // "<end>" in any case closes the parameters; the next study or the section's end means
        // the block lost its closing line.
        if (RecordUpper(line) == "<END>")
            return;
        if (IsBlockBoundary(line)) {
            UnreadRecordLine(file, before, line);
            return;
        }
        const std::string key = RecordUpper(KeyOfLine(line));
        for (const auto& p : m_params) {
            if (!p->IsSpinControl() && RecordUpper(p->Name()) == key) {
                p->SetValueText(TextAfterEquals(line));
                break;
            }
        }
    }
}

// --- scale ---------------------------------------------------------------------------------------

void CChartStudy::UpdateMinMax()
{
    if (m_dataMax == 0.0 && m_dataMin == 0.0)
        CalcMinMax();
    else if (NeedsRecalc())
        CalcMinMax();
}

void CChartStudy::SetDrawRange(double bottom, double top)
{
    m_rangeAwaited = false;
    if (m_logScale) {
        const double floor = m_dataMin > 0.0 ? 0.5 * m_dataMin : kSmallestPositive;
        if (top <= 0.0)
            top = floor;
        if (bottom <= 0.0)
            bottom = floor;
    }
    if (m_invertScale) {
        m_drawTop = bottom;
        m_drawBottom = top;
    } else {
        m_drawBottom = bottom;
        m_drawTop = top;
    }
}

void CChartStudy::SetInvertScale(int flag)
{
    m_invertScale = flag;
    std::swap(m_drawTop, m_drawBottom);
}

double CChartStudy::Transform(double v) const
{
    if (!m_logScale)
        return v;
    return std::log10(v > 0.0 ? v : kSmallestPositive);
}

double CChartStudy::YToValue(int y) const
{
    const int usable = m_paneRect.height() - 2 * kPaneMargin;
    const double f = usable != 0 ? double(y - m_paneRect.top - kPaneMargin) / usable : 0.0;
    const double tTop = Transform(m_drawTop);
    const double w = tTop - (tTop - Transform(m_drawBottom)) * f;
    return m_logScale ? std::pow(10.0, w) : w;
}

int CChartStudy::RowOf(double tTop, double tBottom, double v) const
{
    // The plug-ins place their rows by the same rule, so their lines sit on this scale.
    return tqsdk::PaneRow(tTop, tBottom, Transform(v), m_paneRect.top, m_paneRect.bottom);
}

int CChartStudy::PaneRowOf(double v) const
{
    return RowOf(Transform(m_drawTop), Transform(m_drawBottom), v);
}

int CChartStudy::ValueToY(double value) const
{
    // A scale without height has no row for a value: the view's axes, tags and tools place
    // nothing by it. The drawing primitives still put such a series on a row of the pane.
    if (Transform(m_drawTop) == Transform(m_drawBottom))
        return 0;
    return PaneRowOf(value);
}

int CChartStudy::ClampToPane(int y) const
{
    return std::clamp(y, m_paneRect.top, std::max(m_paneRect.top, m_paneRect.bottom));
}

int CChartStudy::BarSpacingOf(const CChartDocSettings* doc) const
{
    return doc ? std::max(doc->GetBarSpacing(), 1) : 4;
}

void CChartStudy::ClearLists()
{
    m_lastTitle = {};
    m_valueLabels.clear();
    m_cursorValues.clear();
}

// --- lists ---------------------------------------------------------------------------------------

namespace {

// A value of a record set's field: a price in the decimals of its price type, as every window
// writes prices; a field without one (a count) grouped.
std::string FieldValueText(CFeedTRecordSet* set, short field, double value)
{
    const PriceTypeCode type = set->GetPriceType(field);
    return CutTo63(type != 0 ? FeedPriceText(value, type) : FormatGroupedNumber(value));
}

} // namespace

std::string CChartStudy::RecordValueText(CFeedTRecordSet* set, long record, short field, bool* has,
                                         double scale)
{
    // The feed's own text of the field first: it formats prices with the price type's
    // denominator, as quotes show them; else the number, grouped.
    char buffer[64] = {};
    double value = 0.0;
    *has = false;
    if (scale != 1.0) {
        if (!set->GetRecDouble(record, field, &value))
            return {};
        *has = true;
        value *= scale;
        return value == std::trunc(value) && std::fabs(value) < 1e15 ? StringPrintf("%.0f", value)
                                                                     : CutTo63(FormatGroupedNumber(value));
    }
    if (set->GetRecString(record, field, buffer, sizeof buffer) && buffer[0]) {
        *has = true;
        return CutTo63(buffer);
    }
    if (set->GetRecDouble(record, field, &value)) {
        *has = true;
        return FieldValueText(set, field, value);
    }
    return {};
}

void CChartStudy::AddCursorValue(CFeedTRecordSet* set, long record, short field, uint32_t color, const char* label,
                                 double scale)
{
    if (!set)
        return;
    bool has = false;
    m_cursorValues.push_back({color, RecordValueText(set, record, field, &has, scale), label ? label : ""});
}

void CChartStudy::AddCursorValuePercent(CFeedTRecordSet* set, long record, short field, uint32_t color,
                                        const char* label, double percent)
{
    if (!set)
        return;
    double value = 0.0;
    std::string text;
    if (set->GetRecDouble(record, field, &value))
        text = FieldValueText(set, field, value * (1.0 + percent * 0.01));
    m_cursorValues.push_back({color, text, label ? label : ""});
}

void CChartStudy::AddCursorText(const std::string& text, uint32_t color, const char* label)
{
    m_cursorValues.push_back({color, text, label ? label : ""});
}

void CChartStudy::AddFieldCursorValue(short field, uint32_t color, const char* label, double scale)
{
    AddFieldCursorValuePercent(field, color, label, 0.0, scale);
}

void CChartStudy::AddFieldCursorValuePercent(short field, uint32_t color, const char* label, double percent,
                                             double scale)
{
    if (!m_showInCursorWindow)
        return;
    if (!m_recordSet || field < 0) {
        AddCursorText({}, color, label);
        return;
    }
    CFeedReadLock lock(m_recordSet);
    long first = 0, last = 0;
    if (!m_recordSet->GetRecRange(&first, &last)) {
        AddCursorText({}, color, label);
        return;
    }
    // The record drawn under the cursor: a displaced series shows its value there.
    const long record = last - m_barOffset + m_cursorOffset;
    if (percent != 0.0)
        AddCursorValuePercent(m_recordSet, record, field, color, label, percent);
    else
        AddCursorValue(m_recordSet, record, field, color, label, scale);
}

void CChartStudy::AddDateTimeCursorValues(uint32_t color)
{
    if (!m_showInCursorWindow)
        return;
    if (m_recordSet) {
        CFeedReadLock lock(m_recordSet);
        long first = 0, last = 0;
        if (m_recordSet->GetRecRange(&first, &last)) {
            AddRecordDateTime(m_recordSet, last + m_cursorOffset, color);
            return;
        }
    }
    AddRecordDateTime(nullptr, 0, color);
}

void CChartStudy::AddRecordDateTime(CFeedTRecordSet* set, long record, uint32_t color)
{
    std::string date, time;
    FeedTime t = 0;
    if (set && set->GetETime(record, 1, &t) && t) {
        int y, mo, d, h, mi, s;
        CDataFeed::EncodedTimeToYMD(t, &y, &mo, &d);
        CDataFeed::EncodedTimeToHMS(t, &h, &mi, &s);
        date = StringPrintf("%2.2d/%2.2d/%2.2d", mo, d, TwoDigitYear(y));
        time = StringPrintf("%2.2d:%2.2d:%2.2d", h, mi, s);
    }
    AddCursorText(date, color, "Date");
    AddCursorText(time, color, "Time");
}

void CChartStudy::AddAxisLabel(CFeedTRecordSet* set, long record, short field, uint32_t color, int y, double scale)
{
    if (!set || y < m_paneRect.top || y > m_paneRect.bottom)
        return;
    double value = 0.0;
    if (!set->GetRecDouble(record, field, &value))
        return;
    bool has = false;
    m_valueLabels.push_back({color, RecordValueText(set, record, field, &has, scale), value * scale, y});
}

void CChartStudy::AddAxisLabelPercent(CFeedTRecordSet* set, long record, short field, uint32_t color,
                                      int y, double percent)
{
    if (!set || y < m_paneRect.top || y > m_paneRect.bottom)
        return;
    double value = 0.0;
    if (!set->GetRecDouble(record, field, &value))
        return;
    value *= 1.0 + percent * 0.01;
    m_valueLabels.push_back({color, FieldValueText(set, field, value), value, y});
}

void CChartStudy::AddAxisLabelValue(double value, uint32_t color, int y, const char* prefix)
{
    if (y < m_paneRect.top || y > m_paneRect.bottom)
        return;
    std::string text = FormatGroupedNumber(value);
    if (prefix && *prefix)
        text = std::string(prefix) + " " + text;
    m_valueLabels.push_back({color, CutTo63(text), value, y});
}

// --- drawing primitives --------------------------------------------------------------------------

void CChartStudy::DrawLabelText(QPainter& painter, const std::string& text, bool opaque)
{
    const QString t = QString::fromStdString(text);
    const QFontMetrics fm = painter.fontMetrics();
    const int x = m_paneRect.left + m_labelIndent;
    const int y = m_paneRect.top + m_labelRow * fm.height();
    if (opaque)
        painter.fillRect(QRect(x, y, fm.horizontalAdvance(t), fm.height()), painter.background());
    painter.drawText(QPoint(x, y + fm.ascent()), t);
    m_lastTitle = {t, QPoint(x, y + fm.ascent()), painter.pen().color()};
}

bool CChartStudy::BeginSeries(CFeedTRecordSet* set, short field, uint32_t color, const char* label)
{
    if (!set || field < 0) {
        if (m_showInCursorWindow)
            AddCursorText({}, color, label);
        return false;
    }
    if (m_dataMax == 0.0 && m_dataMin == 0.0)
        CalcMinMax();
    return true;
}

template <typename Visit>
void CChartStudy::WalkSeries(CFeedTRecordSet* set, short field, uint32_t color, const char* label, int spacing,
                             double percent, Visit&& visit)
{
    bool cursorDone = false;
    {
        CFeedReadLock lock(set);
        long first = 0, last = 0;
        if (set->GetRecRange(&first, &last)) {
            int x = NewestBarX(spacing);
            int counter = 0;
            for (long rec = last - m_barOffset; rec >= first; --rec, x -= spacing, --counter) {
                if (m_showInCursorWindow && counter == m_cursorOffset) {
                    if (percent != 0.0)
                        AddCursorValuePercent(set, rec, field, color, label, percent);
                    else
                        AddCursorValue(set, rec, field, color, label);
                    cursorDone = true;
                }
                if (!visit(rec, first, x))
                    break;
            }
        }
    }
    if (m_showInCursorWindow && !cursorDone)
        AddCursorText({}, color, label);
}

void CChartStudy::DrawHistogram(QPainter& painter, const CChartDocSettings* doc, short field, int barWidth,
                                uint32_t color, const std::string& label, const int* leftLimit, double scale)
{
    const char* lbl = label.c_str();
    if (!BeginSeries(m_recordSet, field, color, lbl))
        return;
    const int spacing = BarSpacingOf(doc);
    const double tTop = Transform(m_drawTop), tBottom = Transform(m_drawBottom);
    const int y0 = ClampToPane(RowOf(tTop, tBottom, m_logScale ? kSmallestPositive : 0.0));
    QVector<QRect> bars;
    bool firstBar = true;
    WalkSeries(m_recordSet, field, color, lbl, spacing, 0.0, [&](long rec, long, int x) {
        if (!firstBar && leftLimit && x < *leftLimit)
            return false;
        double v = 0.0;
        if (!m_recordSet->GetRecDouble(rec, field, &v))
            return true;
        v *= scale;
        const int y = ClampToPane(RowOf(tTop, tBottom, v));
        if (firstBar) {
            AddAxisLabel(m_recordSet, rec, field, color, y, scale);
            firstBar = false;
        }
        bars.append(BarColumn(x, barWidth, y, y0));
        return true;
    });
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorFromRef(color));
    painter.drawRects(bars);
    painter.restore();
}

void CChartStudy::DrawSeriesLine(QPainter& painter, const CChartDocSettings* doc, CFeedTRecordSet* set,
                                 short field, int penStyle, int penWidth, uint32_t color,
                                 const std::string& label, const int* leftLimit, double percent)
{
    const char* lbl = label.c_str();
    if (!BeginSeries(set, field, color, lbl))
        return;
    const int spacing = BarSpacingOf(doc);
    const double tTop = Transform(m_drawTop), tBottom = Transform(m_drawBottom);
    QVector<QLine> segments;
    bool firstPoint = true, penDown = false;
    QPoint previous;
    WalkSeries(set, field, color, lbl, spacing, percent, [&](long rec, long, int x) {
        if (!firstPoint && leftLimit && x < *leftLimit - spacing - 1)
            return false;
        double v = 0.0;
        if (!set->GetRecDouble(rec, field, &v))
            return true;   // the line spans the gap
        if (percent != 0.0)
            v *= 1.0 + percent * 0.01;
        const int y = RowOf(tTop, tBottom, v);
        if (y < m_paneRect.top || y > m_paneRect.bottom) {
            penDown = false;
            firstPoint = false;
            return true;
        }
        if (firstPoint) {
            if (percent != 0.0)
                AddAxisLabelPercent(set, rec, field, color, y, percent);
            else
                AddAxisLabel(set, rec, field, color, y);
            firstPoint = false;
        }
        const QPoint p(x, y);
        if (penDown)
            segments.append(QLine(previous, p));
        previous = p;
        penDown = true;
        return true;
    });
    painter.save();
    painter.setPen(PenOf(penStyle, penWidth, color));
    painter.drawLines(segments);
    painter.restore();
}

void CChartStudy::DrawUpDownHistogram(QPainter& painter, const CChartDocSettings* doc, short field,
                                      int barWidth, uint32_t upColor, uint32_t downColor,
                                      const std::string& label)
{
    const char* lbl = label.c_str();
    if (!BeginSeries(m_recordSet, field, upColor, lbl))
        return;
    const int spacing = BarSpacingOf(doc);
    const double tTop = Transform(m_drawTop), tBottom = Transform(m_drawBottom);
    const int y0 = ClampToPane(RowOf(tTop, tBottom, m_logScale ? kSmallestPositive : 0.0));
    QVector<QRect> ups, downs;
    bool firstBar = true;
    // Every record is walked: the caller's pane may be scrolled far to the left.
    WalkSeries(m_recordSet, field, upColor, lbl, spacing, 0.0, [&](long rec, long first, int x) {
        double v = 0.0, previous = 0.0;
        if (!m_recordSet->GetRecDouble(rec, field, &v) || rec <= first
            || !m_recordSet->GetRecDouble(rec - 1, field, &previous))
            return true;
        const int y = ClampToPane(RowOf(tTop, tBottom, v));
        if (firstBar) {
            AddAxisLabel(m_recordSet, rec, field, upColor, y);
            firstBar = false;
        }
        (v >= previous ? ups : downs).append(BarColumn(x, barWidth, y, y0));
        return true;
    });
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorFromRef(upColor));
    painter.drawRects(ups);
    painter.setBrush(ColorFromRef(downColor));
    painter.drawRects(downs);
    painter.restore();
}

void CChartStudy::DrawBandFill(QPainter& painter, const CChartDocSettings* doc, CFeedTRecordSet* set1,
                               short field1, CFeedTRecordSet* set2, short field2, uint32_t color,
                               const int* leftLimit)
{
    if (!set1 || !set2 || field1 < 0 || field2 < 0)
        return;
    if (m_dataMax == 0.0 && m_dataMin == 0.0)
        CalcMinMax();
    const int spacing = BarSpacingOf(doc);
    const double tTop = Transform(m_drawTop), tBottom = Transform(m_drawBottom);
    QVector<QLine> segments;
    {
        // One lock per set; the same set twice is locked once (the lock is re-entrant anyway).
        CFeedReadLock lock1(set1);
        CFeedReadLock lock2(set2 != set1 ? set2 : nullptr);
        long first1 = 0, last1 = 0, first2 = 0, last2 = 0;
        const int count1 = set1->GetRecRange(&first1, &last1);
        const int count2 = set2->GetRecRange(&first2, &last2);
        if (count1 == 0 || count1 != count2)
            return;
        int x = NewestBarX(spacing);
        bool havePrevious = false;
        int previousY1 = 0, previousY2 = 0;
        for (long r1 = last1 - m_barOffset, r2 = last2 - m_barOffset; r1 >= first1 && r2 >= first2;
             --r1, --r2, x -= spacing) {
            if (leftLimit && x < *leftLimit - spacing - 1)
                break;
            double v1 = 0.0, v2 = 0.0;
            if (!set1->GetRecDouble(r1, field1, &v1) || !set2->GetRecDouble(r2, field2, &v2)) {
                havePrevious = false;   // a gap breaks the interpolation
                continue;
            }
            const int y1 = RowOf(tTop, tBottom, v1);
            const int y2 = RowOf(tTop, tBottom, v2) + 1;
            segments.append(QLine(x, y1, x, y2));
            if (havePrevious) {
                // The columns between the previous bar (to the right) and this one.
                const double d1 = double(previousY1 - y1) / spacing;
                const double d2 = double(previousY2 - y2) / spacing;
                double a = previousY1 - d1, b = previousY2 - d2;
                for (int xi = x + spacing - 1; xi > x; --xi, a -= d1, b -= d2)
                    segments.append(QLine(xi, int(std::trunc(a + 0.5)), xi, int(std::trunc(b))));
            }
            previousY1 = y1;
            previousY2 = y2;
            havePrevious = true;
        }
    }
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(ColorFromRef(color), 1));
    painter.drawLines(segments);
    painter.restore();
}

void CChartStudy::DrawZoneFill(QPainter& painter, short field, double upper, double lower,
                               uint32_t betweenColor, uint32_t beyondColor)
{
    if (!m_recordSet || field < 0)
        return;
    double newest = 0.0;
    bool found = false;
    {
        CFeedReadLock lock(m_recordSet);
        long first = 0, last = 0;
        if (!m_recordSet->GetRecRange(&first, &last))
            return;
        for (long rec = last; rec >= first && !found; --rec)
            found = m_recordSet->GetRecDouble(rec, field, &newest);
    }
    if (!found)
        return;
    const int yU = ClampToPane(PaneRowOf(upper));
    const int yL = ClampToPane(PaneRowOf(lower));
    QRect band;
    uint32_t color = betweenColor;
    if (newest >= upper) {
        band = QRect(QPoint(m_paneRect.left, m_paneRect.top), QPoint(m_paneRect.right - 1, yU));
        color = beyondColor;
    } else if (newest <= lower) {
        band = QRect(QPoint(m_paneRect.left, yL), QPoint(m_paneRect.right - 1, m_paneRect.bottom));
        color = beyondColor;
    } else {
        band = QRect(QPoint(m_paneRect.left, std::min(yU, yL)), QPoint(m_paneRect.right - 1, std::max(yU, yL)));
    }
    painter.fillRect(band, ColorFromRef(color));
}

void CChartStudy::DrawLevelLine(QPainter& painter, int penStyle, int penWidth, uint32_t color, double level)
{
    if (m_dataMax == 0.0 && m_dataMin == 0.0)
        CalcMinMax();
    const int y = PaneRowOf(level);
    if (y < m_paneRect.top + kPaneMargin || y > m_paneRect.bottom - kPaneMargin)
        return;
    AddAxisLabelValue(level, color, y, "");
    painter.save();
    painter.setPen(PenOf(penStyle, penWidth, color));
    painter.drawLine(m_paneRect.left, y, m_paneRect.right, y);
    painter.restore();
}
