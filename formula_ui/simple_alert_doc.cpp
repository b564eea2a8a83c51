#include "formula_ui/simple_alert_doc.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "util/profile.h"
#include "framework/workspace_file.h"
#include "formula/parser.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/feed_sets.h"
#include "studies/bar_timeline.h"
#include "studies/line_geometry.h"

namespace {
const QString kProfileSection = QStringLiteral("SimpleAlert");
const QString kProfileRect = QStringLiteral("Rect");

struct LineTypeRow {
    int code;
    const char* name;
};
constexpr LineTypeRow kLineTypes[] = {{1, "Line"},        {2, "Ray"},        {3, "Extended"},
                                      {4, "Retracement"}, {5, "Regression"}, {7, "Speed Resistance"}};

// Records a line point as "tag,time,price". The price is written with enough digits to read back
// the same value, so an alert on a line compares against the line the user drew.
std::string FormatLinePoint(const AlertLinePoint& p)
{
    char buffer[96];
    // A tick's place among the ticks of its time is a fourth field, written only where there is
    // one: other points keep the three fields the files have always held.
    if (p.within != 0)
        std::snprintf(buffer, sizeof buffer, "%d,%lu,%.17g,%d", p.tag, static_cast<unsigned long>(p.time), p.price,
                      p.within);
    else
        std::snprintf(buffer, sizeof buffer, "%d,%lu,%.17g", p.tag, static_cast<unsigned long>(p.time), p.price);
    return buffer;
}

AlertLinePoint ParseLinePoint(const std::string& value)
{
    AlertLinePoint p;
    p.tag = RecordAtoi(value);
    const std::string rest = TextAfterComma(value);
    p.time = static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
    const std::string price = TextAfterComma(rest);
    p.price = StoredDecimal(price);
    const std::string within = TextAfterComma(price);
    p.within = within.empty() ? 0 : std::max(0, RecordAtoi(within));
    return p;
}

std::string FormatSlope(double slope)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", slope);
    return buffer;
}

uint32_t ParseColor(const std::string& value)
{
    return static_cast<uint32_t>(std::strtoull(value.c_str(), nullptr, 10));
}
} // namespace

std::string LineTypeName(int code)
{
    for (const LineTypeRow& row : kLineTypes)
        if (row.code == code)
            return row.name;
    return "NA";
}

int LineTypeCode(std::string_view name)
{
    for (const LineTypeRow& row : kLineTypes)
        if (name == row.name)
            return row.code;
    return 0;
}

std::string AlertConditionText(const CAlertProfile& alert)
{
    if (alert.m_custom)
        return alert.m_formula;
    return alert.m_field + (alert.m_direction == 1 ? " >= " : " <= ") + alert.m_target;
}

std::string AlertText(const CAlertProfile& alert)
{
    if (!alert.m_description.empty())
        return alert.m_description;
    if (alert.m_onLine)
        return (alert.m_direction == 1 ? ">= " : "<= ") + alert.m_lineDesc;
    if (alert.m_custom)
        return alert.m_formula;
    return AlertConditionText(alert);
}

CFeedTRecordSet* AlertWatchSet(const CAlertProfile& alert)
{
    return static_cast<CFeedTRecordSet*>(alert.m_recordSet.get());
}

void BuildAlertCondition(CAlertProfile& alert)
{
    if (alert.m_onLine) {
        alert.m_recordSet.reset();
        CDataFeed* feed = g_pDataFeed;
        if (CFeedTRecordSet* set = feed ? feed->CreateTRecordSet(alert.m_symbol.c_str()) : nullptr) {
            // The set goes back to the feed that made it; a feed already gone took its sets along.
            alert.m_recordSet = std::shared_ptr<void>(set, [feed](void* p) {
                if (g_pDataFeed == feed)
                    feed->DeleteTRecordSet(static_cast<CFeedTRecordSet*>(p));
            });
            set->Init(5, 0);
        }
    } else {
        const std::string condition = AlertConditionText(alert);
        alert.m_parser.reset();
        alert.m_triggered = 0;
        auto parser = std::make_unique<TParser>(ParseQualifySymbol(alert.m_symbol), std::string(), condition, 0);
        parser->Parse(1, 0, 0, 0);
        if (parser->GetErrorCount() == 0)
            alert.m_parser = std::move(parser);
    }
    alert.m_triggered = 0;
    alert.m_lineReachTime = 0;
    alert.m_lineReachWithin = 0;
    alert.m_lineReachBars = 0.0;
}

void ReadyAlertAsRead(CAlertProfile& alert)
{
    if (!alert.m_triggered)
        BuildAlertCondition(alert);
}

bool IsInLineSpan(const CAlertProfile& alert, std::uint32_t t, int within)
{
    // Bars in order: by time, ticks of one time by their place among them.
    using Place = std::pair<std::uint32_t, int>;
    const Place a{alert.m_lineAnchor.time, alert.m_lineAnchor.within};
    const Place b{alert.m_lineOther.time, alert.m_lineOther.within};
    const Place at{t, within};
    switch (alert.m_lineAlertType) {
    case 1:
        return a <= b ? (at >= a && at <= b) : (at >= b && at <= a);
    case 2:
        return b <= a ? at <= a : at >= a;
    case 3:
        return true;
    default:
        return false;
    }
}

std::string LineAlertNotice(const CAlertProfile& alert, std::uint32_t newestBar)
{
    if (alert.m_lineAlertType == LtGeoSegment && newestBar != 0
        && std::max(alert.m_lineAnchor.time, alert.m_lineOther.time) < newestBar)
        return "This line ends before the newest bar, so the alert can never fire. A Ray or an "
               "Extended Line continues past its points; with a right margin set on the chart, a "
               "line can also be drawn to end in the future.";
    return {};
}

namespace {
// The watch set of a sloped line grows to reach the line's anchor, up to this many records.
constexpr long kMaxLineWatchRecords = 5000;
// Records a grown watch set holds beyond the anchor, for those arriving while it grows.
constexpr long kLineWatchSlack = 16;
} // namespace

bool AlertConditionHolds(CAlertProfile& alert)
{
    if (!alert.m_onLine) {
        TParser* parser = alert.m_parser.get();
        return parser && parser->HasValue() && parser->GetValue() == 1.0;
    }
    CFeedTRecordSet* set = AlertWatchSet(alert);
    if (!set)
        return false;
    FeedTime t = 0;
    double close = 0.0;
    // Bars from the line's anchor to the newest bar, on the watch set's own bar timeline.
    double bars = 0.0;
    long wanted = 0;
    {
        CFeedReadLock lock(set);
        long first = 0, last = 0;
        const int count = set->GetRecRange(&first, &last);
        if (count == 0)
            return false;
        if (!set->GetETime(last, 0, &t))
            return false;
        // The newest record's place among the held records of its time (ticks).
        int within = 0;
        for (DWORD before = 0; last - within > first && set->GetETime(last - within - 1, 0, &before) && before == t;)
            ++within;
        if (!IsInLineSpan(alert, t, within))
            return false;
        const short field = OhlcFieldsOf(*set).close;
        if (field == kNoField || !set->GetRecDouble(last, field, &close))
            return false;
        if (alert.m_lineSlope != 0.0) {
            CBarTimeline timeline;
            timeline.interval = set->GetIntervalDWord();
            timeline.bars.resize(size_t(count));
            set->GetETimes(first, count, timeline.bars.data());
            // A time's bar is placed once the set holds every bar of that time.
            auto held = [&](FeedTime time) { return timeline.HoldsFrom(time); };
            const double anchor = timeline.Position(alert.m_lineAnchor.time, alert.m_lineAnchor.within);
            const double newest = double(count - 1);
            bars = newest - anchor;
            if (anchor >= 0.0 && held(alert.m_lineAnchor.time)) {
                alert.m_lineReachTime = t;
                alert.m_lineReachWithin = timeline.WithinAt(newest);
                alert.m_lineReachBars = bars;
            } else if (alert.m_lineReachTime != 0 && held(alert.m_lineReachTime)) {
                bars = alert.m_lineReachBars + newest - timeline.Position(alert.m_lineReachTime, alert.m_lineReachWithin);
            } else {
                // Until the records reach back to the anchor the alert is undecided: a guess at
                // the bars between could fire it before the price has crossed. Once the feed has
                // no older records (or the set is as large as it grows) the calendar counts them.
                // The set keeps its size as records come in, so the ask leaves room for those
                // that come before it is answered, and for the ticks that share the anchor's time
                // before it: asking for the bare shortfall, a busy tick stream moves the set on
                // as fast as it grows and the anchor is never held.
                const long shortfall = std::max(0L, long(std::ceil(-anchor))) + alert.m_lineAnchor.within + 1;
                const long reach = std::min(kMaxLineWatchRecords, long(count) + shortfall + std::max(kLineWatchSlack, long(count) / 4));
                if (reach > set->GetNRecs())
                    wanted = reach;
                else if (set->IsRequestPending())
                    return false;
            }
        }
    }
    if (wanted > 0) {
        set->SetNRecs(wanted, true);
        return false;
    }
    const double linePrice = LinePriceAlong(alert.m_lineAnchor.price, alert.m_lineSlope, bars, alert.m_lineLogScale != 0);
    return alert.m_direction == 1 ? close >= linePrice : close <= linePrice;
}

// --- the document ----------------------------------------------------------------------------

CSimpleAlertDoc::CSimpleAlertDoc() = default;
CSimpleAlertDoc::~CSimpleAlertDoc() = default;

QString CSimpleAlertDoc::NextTitle()
{
    static int counter = 0;
    return QStringLiteral("Alerts%1").arg(++counter);
}

bool CSimpleAlertDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument())
        return false;
    const WinRect rect = GetProfileRect(kProfileSection, kProfileRect);
    if (!rect.isEmpty()) {
        m_pendingState = std::make_unique<CSimpleAlertStateHint>();
        m_pendingState->rect = rect;
    }
    SetTitle(NextTitle());
    SetModifiedFlag(false);
    return true;
}

void CSimpleAlertDoc::OnCloseDocument()
{
    if (IsClosing())
        return;
    CSimpleAlertStateHint state;
    UpdateAllViews(nullptr, SimpleAlertHint::GetState, &state);
    if (!state.rect.isEmpty())
        WriteProfileRect(kProfileSection, kProfileRect, state.rect);
    CBaseDoc::OnCloseDocument();
}

CAlertProfile* CSimpleAlertDoc::AddAlert(std::unique_ptr<CAlertProfile> alert)
{
    m_alerts.push_back(std::move(alert));
    return m_alerts.back().get();
}

int CSimpleAlertDoc::IndexOf(const CAlertProfile* alert) const
{
    for (size_t i = 0; i < m_alerts.size(); ++i)
        if (m_alerts[i].get() == alert)
            return int(i);
    return -1;
}

void CSimpleAlertDoc::DeleteAlert(CAlertProfile* alert)
{
    const int i = IndexOf(alert);
    if (i >= 0)
        m_alerts.erase(m_alerts.begin() + i);
}

void CSimpleAlertDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing)
        WriteAlerts(file);
    else
        ReadAlerts(file);
}

void CSimpleAlertDoc::WriteAlerts(QIODevice& file)
{
    CSimpleAlertStateHint state;
    state.hidden = m_hidden;
    UpdateAllViews(nullptr, SimpleAlertHint::GetState, &state);

    WriteSectionOpen(file, kSection);
    WriteFileVersionLine(file, "1.00");
    WriteRectLine(file, "SaRect", state.rect);
    WriteRecordLine(file, "SaPlacement=%s\n", state.placement);
    WriteRecordLine(file, "DefaultFG=%lu\n", static_cast<unsigned long>(m_defaultFG));
    WriteRecordLine(file, "DefaultBG=%lu\n", static_cast<unsigned long>(m_defaultBG));
    WriteYesNoLine(file, "Hidden", state.hidden);
    WriteRecordLine(file, "Title=%s\n", GetTitle());
    for (const auto& a : m_alerts) {
        WriteBlockOpen(file, "SimpleAlert");
        WriteRecordLine(file, "AlertListFG=%lu\n", static_cast<unsigned long>(a->m_foreColor));
        WriteRecordLine(file, "AlertListBG=%lu\n", static_cast<unsigned long>(a->m_backColor));
        WriteRecordLine(file, "Sound=%s\n", a->m_sound);
        WriteRecordLine(file, "Desc=%s\n", a->m_description);
        WriteRecordLine(file, "Target=%s\n", a->m_target);
        WriteRecordLine(file, "Symbol=%s\n", a->m_symbol);
        WriteRecordLine(file, "Field=%s\n", a->m_field);
        WriteRecordLine(file, "AlertDirection=%d\n", a->m_direction);
        WriteYesNoLine(file, "AlertOnLine", a->m_onLine);
        if (a->m_onLine) {
            WriteRecordLine(file, "LineType=%s\n", LineTypeName(a->m_lineType));
            WriteRecordLine(file, "LineAlertType=%s\n", LineTypeName(a->m_lineAlertType));
            WriteRecordLine(file, "LineSlope=%s\n", FormatSlope(a->m_lineSlope));
            if (a->m_lineLogScale)
                WriteYesNoLine(file, "LineLogScale", a->m_lineLogScale);
            WriteRecordLine(file, "LineDesc=%s\n", a->m_lineDesc);
            WriteYesNoLine(file, "LinePureH", a->m_linePureH);
            WriteYesNoLine(file, "LinePureV", a->m_linePureV);
            WriteRecordLine(file, "LineAnchor=%s\n", FormatLinePoint(a->m_lineAnchor));
            WriteRecordLine(file, "LineOther=%s\n", FormatLinePoint(a->m_lineOther));
        }
        WriteYesNoLine(file, "AutoReset", a->m_autoReset);
        WriteYesNoLine(file, "Triggered", a->m_triggered);
        WriteYesNoLine(file, "Custom", a->m_custom);
        WriteRecordLine(file, "FORMULA\n");
        WritePlainExpressionBlock(file, a->m_formula);
        WriteBlockClose(file, "SimpleAlert");
    }
    CBaseDoc::Serialize(file, true);
    WriteSectionClose(file, kSection);
}

std::unique_ptr<CAlertProfile> CSimpleAlertDoc::ReadAlert(QIODevice& file)
{
    auto a = std::make_unique<CAlertProfile>();
    std::string line;
    while (TryReadRecordLine(file, line) && !line.empty()) {
        const std::string key = UpperKeyOfLine(line);
        const std::string value = TextAfterEquals(line);
        if (key == "</SIMPLEALERT>")
            break;
        if (key == "ALERTLISTFG")
            a->m_foreColor = ParseColor(value);
        else if (key == "ALERTLISTBG")
            a->m_backColor = ParseColor(value);
        else if (key == "ALERTDIRECTION")
            a->m_direction = RecordAtoi(value);
        else if (key == "SOUND")
            a->m_sound = value;
        else if (key == "DESC")
            a->m_description = value;
        else if (key == "TARGET")
            a->m_target = value;
        else if (key == "SYMBOL")
            a->m_symbol = value;
        else if (key == "FIELD")
            a->m_field = value;
        else if (key == "LINEDESC")
            a->m_lineDesc = value;
        else if (key == "TRIGGERED")
            a->m_triggered = IsYesText(value);
        else if (key == "AUTORESET")
            a->m_autoReset = IsYesText(value);
        else if (key == "CUSTOM")
            a->m_custom = IsYesText(value);
        else if (key == "ALERTONLINE")
            a->m_onLine = IsYesText(value);
        else if (key == "LINEPUREH")
            a->m_linePureH = IsYesText(value);
        else if (key == "LINEPUREV")
            a->m_linePureV = IsYesText(value);
        else if (key == "LINETYPE")
            a->m_lineType = LineTypeCode(value);
        else if (key == "LINEALERTTYPE")
            a->m_lineAlertType = LineTypeCode(value);
        else if (key == "LINESLOPE")
            a->m_lineSlope = StoredDecimal(value);
        else if (key == "LINELOGSCALE")
            a->m_lineLogScale = IsYesText(value);
        else if (key == "LINEANCHOR")
            a->m_lineAnchor = ParseLinePoint(value);
        else if (key == "LINEOTHER")
            a->m_lineOther = ParseLinePoint(value);
        else if (key == "FORMULA")
            a->m_formula = ReadPlainExpressionBlock(file);
    }
    return a;
}

void CSimpleAlertDoc::ReadAlerts(QIODevice& file)
{
    std::string line;
    TryReadRecordLine(file, line);
    if (line != "[SimpleAlert]")
        return;
    SetLoadingWorkspaceItem(QStringLiteral("Loading Alerts"));
    auto state = std::make_unique<CSimpleAlertStateHint>();
    bool hidden = false;
    ReadSectionLines(file, kSection, [&](const std::string& l) {
        const std::string key = UpperKeyOfLine(l);
        const std::string value = TextAfterEquals(l);
        if (key == "FILEVERSION") {
            // every version reads the same way
        } else if (key == "TITLE") {
            if (!IsLoadingStyle())
                SetTitle(QString::fromStdString(value));
            m_titleRead = true;
            if (!value.empty())
                SetLoadingWorkspaceItem(QStringLiteral("Loading ") + QString::fromStdString(value));
        } else if (key == "SARECT") {
            state->rect = ParseRectLine(l);
        } else if (key == "SAPLACEMENT") {
            state->placement = value;
        } else if (key == "HIDDEN") {
            hidden = IsYesText(value);
        } else if (key == "DEFAULTBG") {
            m_defaultBG = ParseColor(value);
        } else if (key == "DEFAULTFG") {
            m_defaultFG = ParseColor(value);
        } else if (key == "<SIMPLEALERT>") {
            std::unique_ptr<CAlertProfile> alert = ReadAlert(file);
            ReadyAlertAsRead(*alert);
            m_alerts.push_back(std::move(alert));
        } else {
            ReadBaseKey(key, l, file);
        }
    });
    if (!m_titleRead && !IsLoadingStyle())
        SetTitle(NextTitle());
    UpdateAllViews(nullptr, IsTitleHidden() ? SimpleAlertHint::HideCaption : SimpleAlertHint::ShowCaption);
    m_hidden = hidden;
    if (!IsLoadingStyle()) {
        m_stateAsRead = std::make_unique<CSimpleAlertStateHint>();
        m_stateAsRead->rect = state->rect;
        m_stateAsRead->placement = state->placement;
        m_stateAsRead->hidden = hidden;
    }
    if (!state->rect.isEmpty() && (IsNewDocument() || !IsLoadingStyle())) {
        state->hidden = hidden;
        state->keepPosition = IsLoadingStyle();
        if (Frames().isEmpty())
            m_pendingState = std::move(state);
        else
            UpdateAllViews(nullptr, SimpleAlertHint::SetState, state.get());
    }
    UpdateAllViews(nullptr, SimpleAlertHint::FillTree);
    SetModifiedFlag(false);
}
