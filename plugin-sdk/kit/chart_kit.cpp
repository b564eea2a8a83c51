#include "chart_kit.h"

#include "tq_plugin_feed.h"
#include "tq_plugin_scale.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace tqkit {

std::string FormatFraction(double x, int denominator, bool fractionsAlways)
{
    const double a = std::fabs(x);
    const long whole = long(a);
    const double f = a - double(whole);
    long n = long(f * denominator);
    long d = denominator;
    if (!fractionsAlways && f != double(n) / double(denominator)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", x);
        return buf;
    }
    while (n != 0 && n % 2 == 0 && d % 2 == 0) {
        n /= 2;
        d /= 2;
    }
    const std::string fraction = n != 0 ? std::to_string(n) + "/" + std::to_string(d) : std::string();
    const bool negative = x < 0;
    if (whole != 0)
        return (negative ? "-" : "") + std::to_string(whole) + " " + fraction;
    if (n != 0)
        return (negative ? "-" : "") + fraction;
    return "0";
}

std::string FormatTrimmed4(double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", x);
    std::string s(buf);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    return s;
}

std::string ExactDecimalText(double x, int minDecimals)
{
    char buf[400];
    for (int decimals = std::max(0, minDecimals); decimals <= 40; ++decimals) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
        if (std::strtod(buf, nullptr) == x)
            return buf;
    }
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

std::string PriceReadoutText(double price)
{
    const double sixteenths = price * 16;
    if (std::isfinite(price) && sixteenths == std::trunc(sixteenths))
        return FormatFraction(price, 16, false);
    char buf[400];
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(price));
    for (int decimals = 3; decimals <= 10; ++decimals) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, price);
        if (std::fabs(std::strtod(buf, nullptr) - price) <= tolerance)
            return buf;
    }
    return buf;
}

double PriceMultiplier(int priceType)
{
    if (priceType < 0 || priceType > 30)
        return 256;
    return double(tqsdk::PriceTypeDenominator(std::uint8_t(priceType)));
}

double PriceAxisStep(int n, double range)
{
    static const double table[] = {0.25, 0.5, 1, 2, 5, 10};
    double g = 1, step = 1;
    for (bool found = false; !found && g < 1e12; g *= 10) {
        for (double v : table) {
            const double span = n * v * g;
            if (span >= range) {
                step = (span > range && g == 1 && v == 1) ? 1 : g * v;
                found = true;
                break;
            }
        }
    }
    while (step > 1.0 / 64 && n * step / 2 >= range)
        step /= 2;
    // Below a sixty-fourth the fractions stop; a forex pair or a penny stock moves less than that
    // over a whole chart, and the labels would squeeze it into a strip. The steps go on in
    // decimals (5, 2.5, 2 and 1 times ten to a power) down to the smallest whose labelCount steps
    // still reach the range.
    if (range > 0 && n * step / 2 >= range) {
        static const double decimals[] = {5, 2.5, 2, 1};
        for (double g = 0.01; g >= 1e-12; g /= 10)
            for (double v : decimals) {
                const double candidate = v * g;
                if (candidate >= step)
                    continue;
                if (n * candidate < range)
                    return step;
                step = candidate;
            }
    }
    return step;
}

double PriceUnit(int priceType) { return 1.0 / PriceMultiplier(priceType); }

namespace {

void PluginPriceToBuff(void* feed, std::uint32_t price, std::uint8_t priceType, char* buffer, int length)
{
    static_cast<tqsdk::IPluginFeed*>(feed)->PriceToBuff(price, priceType, buffer, length);
}

} // namespace

std::string FeedUnitsText(tqsdk::IPluginFeed* feed, long long units, double unit, std::uint8_t priceType)
{
    return tqsdk::PriceUnitsText(units, unit, priceType, feed ? PluginPriceToBuff : nullptr, feed);
}

std::string FeedPriceText(tqsdk::IPluginFeed* feed, double price, double unit, std::uint8_t priceType)
{
    return tqsdk::PriceText(price, priceType, feed ? PluginPriceToBuff : nullptr, feed, unit);
}

double VolumeScaleTop(std::vector<double> volumes)
{
    volumes.erase(std::remove_if(volumes.begin(), volumes.end(), [](double v) { return !(v > 0); }), volumes.end());
    if (volumes.empty())
        return 0;
    const double largest = *std::max_element(volumes.begin(), volumes.end());
    const auto at = volumes.begin() + std::ptrdiff_t(double(volumes.size() - 1) * 0.95);
    std::nth_element(volumes.begin(), at, volumes.end());
    return std::min(largest, 1.25 * *at);
}

QColor ToQColor(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
std::uint32_t ContrastColor(std::uint32_t c) { return ~c & 0xFFFFFF; }

namespace {
double LogOrZero(double v) { return v > 0 ? std::log10(v) : 0.0; }
}

int PriceScale::PriceToY(double p) const
{
    double h = high, l = low, v = p;
    if (logarithmic) {
        h = LogOrZero(h);
        l = LogOrZero(l);
        v = LogOrZero(v);
    }
    const int top = chart.top(), bottom = chart.top() + chart.height();
    return tqsdk::PaneRow(h, l, v, top, bottom);   // the host's own row rule
}

double PriceScale::YToPrice(int y) const
{
    double h = high, l = low;
    if (logarithmic) {
        h = LogOrZero(h);
        l = LogOrZero(l);
    }
    const int top = chart.top(), bottom = chart.top() + chart.height();
    const int span = bottom - top - 8;
    if (span == 0)
        return h;
    return h - double(y - top - 4) / double(span) * (h - l);
}

void AppendItem(ReadoutList& list, std::uint32_t color, std::string value, std::string label)
{
    list.push_back({color, std::move(value), std::move(label)});
}

void AppendDateTimeItems(ReadoutList& list, std::uint32_t time, std::uint32_t color)
{
    if (time == 0) {
        AppendItem(list, color, "", "Date");
        AppendItem(list, color, "", "Time");
        return;
    }
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    tqsdk::EncodedTimeToYMD(time, &y, &m, &d);
    tqsdk::EncodedTimeToHMS(time, &hh, &mm, &ss);
    if (y > 1900)
        y -= 1900;
    if (y >= 100)
        y -= 100;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2.2d/%2.2d/%2.2d", m, d, y);
    AppendItem(list, color, buf, "Date");
    std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d", hh, mm, ss);
    AppendItem(list, color, buf, "Time");
}

void AppendPriceItem(ReadoutList& list, double price, std::uint32_t color, const std::string& label)
{
    AppendItem(list, color, PriceReadoutText(price), label);
}

void DrawArrowMark(QPainter& p, std::uint32_t color, int x, int y, int direction)
{
    if (direction != 0 && direction != 2)
        return;
    const int s = direction == 0 ? -1 : 1;
    p.save();
    p.setPen(QPen(ToQColor(color), 1));
    p.drawLine(x, y, x + s * 8, y);
    for (int i = 1; i <= 3; ++i)
        p.drawLine(x + s * (8 - i), y - i, x + s * (8 - i), y + i);
    p.restore();
}

bool CursorTracker::MouseMove(int x, int y, std::uint32_t* time)
{
    if (time)
        *time = 0;
    if (!tracking)
        return false;
    int nx = -1;
    passed = 0;
    for (int i = int(columns.size()) - 1, count = 0; i >= 0; --i, --count) {
        if (columns[size_t(i)].x <= x) {
            nx = columns[size_t(i)].x;
            passed = count;
            if (time)
                *time = columns[size_t(i)].time;
            break;
        }
    }
    // Off the rows there is no price to snap to: the horizontal line goes, the price stays.
    int ny = -1;
    if (!scale.chart.isEmpty() && y - 2 >= scale.chart.top() && y - 2 <= scale.chart.bottom()) {
        const double price = scale.YToPrice(y - 2);
        const double real = scale.logarithmic ? std::pow(10.0, price) : price;
        // Down to the grid step below, also under zero, where truncating would round up.
        trackedPrice = std::floor(real * multiplier) / multiplier;
        ny = scale.PriceToY(trackedPrice);
    }
    const bool moved = nx != lineX || ny != lineY;
    lineX = nx;
    lineY = ny;
    return moved;
}

bool CursorTracker::SyncTime(std::uint32_t time)
{
    if (!tracking || columns.empty())
        return false;
    const int old = lineX;
    if (time == 0xFFFFFFFFu || time > columns.back().time || time < columns.front().time) {
        lineX = -1;
        return old != lineX;
    }
    for (int i = int(columns.size()) - 1; i >= 0; --i)
        if (columns[size_t(i)].time <= time) {
            lineX = columns[size_t(i)].x;
            break;
        }
    return old != lineX;
}

void CursorTracker::Draw(QPainter& p, std::uint32_t gridColor, std::uint32_t backgroundColor) const
{
    if (!tracking)
        return;
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(ToQColor((gridColor ^ backgroundColor) & 0xFFFFFF), 1));
    const QRect& c = scale.chart;
    if (lineX >= c.left() && lineX <= c.right())
        p.drawLine(lineX, c.top(), lineX, c.bottom());
    if (lineY >= c.top() && lineY <= c.bottom())
        p.drawLine(c.left(), lineY, c.right(), lineY);
    p.restore();
}

std::string CursorWindow::HeaderText(double price, bool fractional)
{
    // A decimal price cut to sixteenths would read wrong on any stock quoted in cents and on
    // every forex pair.
    return fractional ? PriceReadoutText(price) : FormatTrimmed4(price);
}

void CursorWindow::Draw(QPainter& p, const QFont& font, double price, bool fractional)
{
    if (visible)
        Draw(p, font, HeaderText(price, fractional));
}

void CursorWindow::Draw(QPainter& p, const QFont& font, const std::string& header)
{
    if (!visible)
        return;
    const QFontMetrics fm(font);
    if (rect.isEmpty())
        labelWidth = valueWidth = 0;
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(QStringLiteral("PriceX")));
    valueWidth = std::max(valueWidth, fm.horizontalAdvance(QString::fromStdString(header)));
    int height = fm.height();
    for (const auto& item : items) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(QString::fromStdString(item.label + "X")));
        valueWidth = std::max(valueWidth, fm.horizontalAdvance(QString::fromStdString(item.value)));
        height += fm.height();
    }
    if (rect.width() < labelWidth + valueWidth + 4)
        rect.setWidth(labelWidth + valueWidth + 4);
    if (rect.height() < height)
        rect.setHeight(height);
    p.save();
    p.setFont(font);
    p.fillRect(rect, ToQColor(background));
    p.setPen(ToQColor(ContrastColor(background)));
    int y = rect.top();
    p.drawText(QRect(rect.left() + 2, y, labelWidth, fm.height()), Qt::AlignVCenter, QStringLiteral("Price"));
    p.drawText(QRect(rect.left() + 2 + labelWidth, y, valueWidth, fm.height()), Qt::AlignVCenter,
               QString::fromStdString(header));
    for (const auto& item : items) {
        y += fm.height();
        p.fillRect(QRect(rect.left(), y, rect.width(), fm.height()), ToQColor(item.color));
        p.drawText(QRect(rect.left() + 2, y, labelWidth, fm.height()), Qt::AlignVCenter,
                   QString::fromStdString(item.label));
        p.drawText(QRect(rect.left() + 2 + labelWidth, y, valueWidth, fm.height()), Qt::AlignVCenter,
                   QString::fromStdString(item.value));
    }
    p.restore();
}

} // namespace tqkit
