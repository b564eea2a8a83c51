#include "pricereach_study.h"

#include "chart_kit.h"
#include "tq_plugin_scale.h"
#include "plugin_text_io.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace pricereach {

namespace {

struct Source {
    const char* name;
    const char* tag;
};
constexpr Source kSources[] = {
    {"PrevOpen", "PO:"}, {"PrevHigh", "PH:"}, {"PrevLow", "PL:"}, {"PrevClose", "PC:"},
    {"CurOpen", "CO:"}, {"CurHigh", "CH:"}, {"CurLow", "CL:"}, {"CurClose", "CC:"}, {"Custom", "CV:"},
};

bool IsSource(int barSource) { return barSource >= 1 && barSource <= 9; }

bool IsEmpty(const TqRect& r) { return r.right <= r.left || r.bottom <= r.top; }

std::string GroupDigits(const std::string& digits, const std::string& separator)
{
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

std::vector<ProjectionLevel> DefaultLevels()
{
    return {
        {0x0000FF00, 2, 0.38, "T1"},   {0x00FF0000, 2, 0.62, "T2"},  {0, 2, 1.62, "T3"},
        {0, 2, 2.62, "T4"},            {0x00800000, 2, 3.62, "T5"},  {0x0000FFFF, 2, 6.62, "T8"},
        {0x000000FF, 2, 11.62, "T13"}, {0, 2, -0.38, "T1"},          {0, 2, -0.62, "T2"},
        {0, 2, -1.62, "T3"},           {0, 2, -3.62, "T5"},          {0, 2, -6.62, "T8"},
        {0, 2, -11.62, "T13"},
    };
}

const char* SourceName(int barSource) { return IsSource(barSource) ? kSources[barSource - 1].name : ""; }
const char* SourceTag(int barSource) { return IsSource(barSource) ? kSources[barSource - 1].tag : ""; }

std::string FormatPercentTrimmed(double value, const std::string& groupSeparator)
{
    // Rounded to the four decimals shown, so a fraction that rounds up carries into the whole.
    const double scaled = std::fabs(value) * 10000.0;
    if (!std::isfinite(value) || scaled >= 9e15) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", value);
        return buf;
    }
    const long long units = std::llround(scaled);
    const long long whole = units / 10000;
    const int fraction = int(units % 10000);
    std::string out = value < 0 && units != 0 ? "-" : "";
    out += GroupDigits(std::to_string(whole), groupSeparator);
    if (fraction != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04d", fraction);
        std::string digits(buf);
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += "." + digits;
    }
    return out;
}

const std::string& LocaleGroupSeparator()
{
    static const std::string separator = QLocale::system().groupSeparator().toStdString();
    return separator;
}

std::string PriceText(double price) { return tqkit::FormatFraction(price, 32, false); }

double ParseNumberText(const std::string& text)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::atof(text.c_str());
    // "w n/d": the whole part before the last blank ahead of the fraction.
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return 0.0;
    const size_t blank = text.rfind(' ', slash);
    const bool negative = text[start] == '-';
    double whole = 0.0;
    size_t numeratorAt = start;
    if (blank != std::string::npos && blank > start) {
        whole = std::fabs(std::atof(text.c_str() + start));
        numeratorAt = blank + 1;
    }
    const double numerator = std::fabs(std::atof(text.c_str() + numeratorAt));
    const double denominator = std::atof(text.c_str() + slash + 1);
    const double fraction = denominator != 0.0 ? numerator / denominator : 0.0;
    const double value = whole + fraction;
    return negative ? -value : value;
}

double LevelPrice(double base, double percent) { return base + base * percent * 0.01; }

bool LevelRow(double value, double valueMin, double valueMax, bool logScale, int top, int bottom, int* row)
{
    double t = valueMax, b = valueMin, v = value;
    if (logScale) {
        t = t > 0 ? std::log10(t) : 0.0;
        b = b > 0 ? std::log10(b) : 0.0;
        v = v > 0 ? std::log10(v) : 0.0;
    }
    // A range with no height places nothing.
    if (t == b)
        return false;
    // The host's row rule: the lines sit on the chart's own price scale.
    *row = tqsdk::PaneRow(t, b, v, top, bottom);
    return true;
}

LevelTexts MakeLevelTexts(const ProjectionSettings& s, const ProjectionLevel& level, const std::string& priceText)
{
    LevelTexts out;
    if (!s.showLabels && !s.showNameTag && !s.showPrices && !s.showPercent)
        return out;
    std::string axisHead = s.showLabels ? SourceTag(s.barSource) : "";
    std::string paneHead = s.showLabels ? SourceName(s.barSource) : "";
    if (s.showNameTag) {
        axisHead += (axisHead.empty() ? "" : ", ") + level.nameTag + ":";
        paneHead += (paneHead.empty() ? "" : ", ") + level.nameTag + ":";
    }
    const std::string percent = FormatPercentTrimmed(level.percent, LocaleGroupSeparator());
    out.axis = axisHead;
    if (s.showPercent)
        out.axis += (s.showPrices ? "[" : "") + percent + (s.showPrices ? "] " + priceText : "");
    else if (s.showPrices)
        out.axis += priceText;
    out.pane = paneHead;
    if (s.showPercent || s.showPrices) {
        out.pane += "(";
        if (s.showPercent)
            out.pane += (s.showPrices ? "[" : "") + percent + (s.showPrices ? "] " : "");
        if (s.showPrices)
            out.pane += priceText;
        out.pane += ")";
    }
    return out;
}

std::string StudyTitle(const ProjectionSettings& s)
{
    std::string title = "PriceProjections Study(" + s.interval;
    if (IsSource(s.barSource))
        title += std::string(",") + SourceTag(s.barSource);
    return title + ")";
}

void WriteBlock(TqStream* file, const ProjectionSettings& s)
{
    char buf[64];
    tqkit::WriteText(file, std::string(kBlockOpen) + "\n");
    tqkit::WriteKeyLine(file, "FileVersion", "1.00");
    tqkit::WriteYesNoLine(file, "ShowLabels", s.showLabels);
    tqkit::WriteYesNoLine(file, "ShowNameTag", s.showNameTag);
    tqkit::WriteYesNoLine(file, "ShowPrices", s.showPrices);
    tqkit::WriteYesNoLine(file, "ShowPercent", s.showPercent);
    tqkit::WriteIntLine(file, "BarSource", s.barSource);
    std::snprintf(buf, sizeof buf, "%.4f", s.customValue);
    tqkit::WriteKeyLine(file, "CustomValue", buf);
    tqkit::WriteIntLine(file, "Align", s.align);
    for (const ProjectionLevel& level : s.levels) {
        std::snprintf(buf, sizeof buf, "%d,%d,%.6f,", int32_t(level.color), level.thickness, level.percent);
        tqkit::WriteKeyLine(file, "RetracementItem", buf + level.nameTag);
    }
    tqkit::WriteText(file, std::string(kBlockClose) + "\n");
}

std::optional<ProjectionLevel> ParseLevel(const std::string& value)
{
    ProjectionLevel level;
    level.color = std::uint32_t(std::atol(value.c_str()));
    size_t at = value.find(',');
    if (at != std::string::npos) {
        level.thickness = std::clamp(std::atoi(value.c_str() + at + 1), kThinnestPen, kThickestPen);
        at = value.find(',', at + 1);
    }
    if (at != std::string::npos) {
        level.percent = std::atof(value.c_str() + at + 1);
        at = value.find(',', at + 1);
    }
    if (at != std::string::npos)
        level.nameTag = value.substr(at + 1);
    if (!std::isfinite(level.percent))
        return std::nullopt;
    return level;
}

double UsableCustomValue(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

bool ReadBlock(TqStream* file, ProjectionSettings& s)
{
    if (tqkit::ReadLine(file) != kBlockOpen)
        return false;
    // An accepted block replaces the whole list, even with no level in it.
    s.levels.clear();
    for (;;) {
        const std::string line = tqkit::ReadLine(file);
        if (line.empty() || line == kBlockClose)
            break;
        const std::string key = tqkit::KeyOfLine(line);
        const std::string value = tqkit::ValueAfter(line);
        if (key == "SHOWLABELS")
            s.showLabels = tqkit::IsYes(value) ? 1 : 0;
        else if (key == "SHOWNAMETAG")
            s.showNameTag = tqkit::IsYes(value) ? 1 : 0;
        else if (key == "SHOWPRICES")
            s.showPrices = tqkit::IsYes(value) ? 1 : 0;
        else if (key == "SHOWPERCENT")
            s.showPercent = tqkit::IsYes(value) ? 1 : 0;
        else if (key == "CUSTOMVALUE")
            s.customValue = UsableCustomValue(std::atof(value.c_str()));
        else if (key == "BARSOURCE")
            s.barSource = std::atoi(value.c_str());
        else if (key == "ALIGN")
            s.align = std::atoi(value.c_str());
        else if (key == "RETRACEMENTITEM") {
            if (std::optional<ProjectionLevel> level = ParseLevel(value))
                s.levels.push_back(*level);
        }
    }
    return true;
}

long ProjectionSink::OnUpdate(tqsdk::IPluginRecordSet*, long, long, long)
{
    m_study->OnData();
    return 0;
}

PriceProjectionStudy::PriceProjectionStudy(CPluginHost* host, QWidget* chartWindow)
    : m_chartWnd(chartWindow), m_host(host)
{
    if (host && host->structSize >= offsetof(CPluginHost, feed) + sizeof host->feed)
        m_feed = static_cast<tqsdk::IPluginFeed*>(host->feed);
    m_settings.levels = DefaultLevels();
}

PriceProjectionStudy::~PriceProjectionStudy()
{
    ClearLabels();
    if (m_recordSet && m_feed)
        m_feed->DeleteTRecordSet(m_recordSet);
    m_recordSet = nullptr;
    m_sink.reset();
}

void PriceProjectionStudy::SetRects(const TqRect& draw, const TqRect& axisA, const TqRect& axisB, int extraA,
                                    int extraB)
{
    m_drawRect = draw;
    m_axisRectA = axisA;
    m_axisRectB = axisB;
    for (TqRect* r : {&m_axisRectA, &m_axisRectB})
        if (!IsEmpty(*r)) {
            r->top = draw.top;
            r->bottom = draw.bottom;
        }
    m_extraA = extraA;
    m_extraB = extraB;
}

void PriceProjectionStudy::RequestSymbol(const std::string& symbol, int allSessions)
{
    m_symbol = symbol;
    m_allSessions = allSessions;
    Request();
}

void PriceProjectionStudy::Request()
{
    const std::string& interval = m_settings.interval;
    const std::string expression = m_symbol.empty() || interval.empty()
        ? std::string()
        : m_symbol + "," + interval + (m_allSessions ? ":255" : "");
    m_needsRedraw = 1;
    if (expression.empty())
        return;
    if (m_recordSet && m_feed)
        m_feed->DeleteTRecordSet(m_recordSet);
    m_recordSet = nullptr;
    m_closeIx = m_openIx = m_lowIx = m_highIx = -1;
    m_sink = std::make_unique<ProjectionSink>(this);
    if (!m_feed || !(m_recordSet = m_feed->CreateTRecordSet(expression.c_str())))
        return;
    m_openIx = m_recordSet->GetFieldIx("Open");
    m_highIx = m_recordSet->GetFieldIx("High");
    m_lowIx = m_recordSet->GetFieldIx("Low");
    m_closeIx = m_recordSet->GetFieldIx("Close");
    m_recordSet->SetSink(m_sink.get());
    m_recordSet->Init(4, 0);
    Invalidate();
}

void PriceProjectionStudy::Invalidate()
{
    if (!m_chartWnd)
        return;
    for (const TqRect* r : {&m_drawRect, &m_axisRectA, &m_axisRectB})
        if (r == &m_drawRect || !IsEmpty(*r))
            m_chartWnd->update(QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)));
}

void PriceProjectionStudy::OnData()
{
    Invalidate();
    m_needsRedraw = 1;
}

void PriceProjectionStudy::ClearLabels()
{
    m_labels.clear();
    m_labelItems.clear();
    m_labelList = TqValueList{0, nullptr};
}

bool PriceProjectionStudy::BasePrice(double* base) const
{
    if (m_settings.barSource == 9) {
        *base = m_settings.customValue;
        return true;
    }
    long first = 0, last = 0;
    m_recordSet->GetRecRange(&first, &last);
    const int source = m_settings.barSource;
    const long record = source <= 4 ? last - 1 : last;
    const short fields[] = {m_openIx, m_highIx, m_lowIx, m_closeIx};
    return m_recordSet->GetRecDouble(record, fields[(source - 1) % 4], base);
}

std::string PriceProjectionStudy::LevelPriceText(double price) const
{
    // In the decimals of the series' prices, as the chart's own axis writes them; a series
    // without a price type keeps the 32nds.
    const std::uint8_t type = m_recordSet && m_closeIx >= 0 ? m_recordSet->GetPriceType(m_closeIx) : 0;
    if (type == 0)
        return PriceText(price);
    return tqkit::FeedPriceText(m_feed, price, tqkit::PriceUnit(type), type);
}

void PriceProjectionStudy::Draw(QPainter* painter)
{
    ClearLabels();
    if (!m_recordSet || m_closeIx < 0 || m_highIx < 0 || m_lowIx < 0) {
        m_needsRedraw = 0;
        return;
    }
    tqsdk::PluginReadLock lock(m_recordSet);
    long first = 0, last = 0;
    if (!m_recordSet->GetRecRange(&first, &last)) {
        m_needsRedraw = m_recordSet->IsRequestPending() ? 1 : 0;
        return;
    }
    m_needsRedraw = 0;
    // No range yet, or a source no build knows (from a stored block): nothing to place.
    double base = 0.0;
    if ((m_valueMin == 0.0 && m_valueMax == 0.0) || !IsSource(m_settings.barSource) || !BasePrice(&base))
        return;
    const QColor paper = painter ? painter->background().color() : QColor(Qt::white);
    for (const ProjectionLevel& level : m_settings.levels) {
        const double price = LevelPrice(base, level.percent);
        int y = 0;
        if (!LevelRow(price, m_valueMin, m_valueMax, m_logScale != 0, m_drawRect.top, m_drawRect.bottom, &y))
            continue;   // a range without height places no level
        if (y < m_drawRect.top || y > m_drawRect.bottom)
            continue;
        const QColor color = tqkit::ToQColor(level.color);
        if (painter) {
            painter->save();
            painter->setPen(QPen(color, std::max(0, level.thickness), Qt::SolidLine));
            painter->drawLine(m_drawRect.left, y, m_drawRect.right, y);
            painter->restore();
        }
        const LevelTexts texts = MakeLevelTexts(m_settings, level, LevelPriceText(price));
        if (texts.axis.empty() && texts.pane.empty())
            continue;
        m_labels.push_back({level.color, texts.axis, price, y});
        if (!painter || m_settings.align < -1 || m_settings.align > 1)
            continue;
        // A tag filled in the level's colour, written in the paper's colour.
        const QString text = QString::fromStdString(texts.pane);
        const QFontMetrics metrics(painter->font());
        const int cx = metrics.horizontalAdvance(text);
        const int cy = metrics.height();
        const int x = m_settings.align == -1  ? m_drawRect.left + 1
                      : m_settings.align == 0 ? (m_drawRect.left + m_drawRect.right) / 2
                                              : m_drawRect.right - cx - 1;
        const QRect box(x, y - cy, cx, cy);
        painter->save();
        painter->fillRect(box, color);
        painter->setPen(paper);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
    m_labelItems.reserve(m_labels.size());
    for (const Label& l : m_labels)
        m_labelItems.push_back({l.color, l.text.c_str(), "", l.value, l.y});
    m_labelList = TqValueList{int32_t(m_labelItems.size()), m_labelItems.data()};
}

} // namespace pricereach
