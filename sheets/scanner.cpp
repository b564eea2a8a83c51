#include "sheets/scanner.h"

#include <QElapsedTimer>
#include <algorithm>
#include <unordered_set>

#include "formula/parser.h"
#include "sheets/my_lists.h"

std::vector<std::string> BuildScanSymbols(const QStringList& listFiles)
{
    QStringList lines;
    for (const QString& name : listFiles) {
        const QString path = ScanListFilePath(name);
        if (!path.isEmpty())
            LoadMyListFile(path, &lines);
    }
    std::vector<std::string> symbols;
    symbols.reserve(size_t(lines.size()));
    for (QString line : lines) {
        if (line.startsWith(QLatin1Char('=')))
            line.remove(0, 1);
        if (!line.isEmpty())
            symbols.push_back(line.toStdString());
    }
    return symbols;
}

bool ScanIsDue(const CScannerSettings& s, bool requested, bool running, std::int64_t lastStartMs, std::int64_t nowMs)
{
    if (requested)
        return true;
    return s.autoScan && !running && nowMs - lastStartMs >= std::int64_t(s.refreshMinutes) * 60000;
}

struct CScanPass::Item {
    std::int64_t subscribedAt = -1;   // until the formula first reports it subscribed
    std::unique_ptr<TParser> formula;
    std::string symbol;
};

CScanPass::CScanPass() = default;
CScanPass::~CScanPass() = default;

bool CScanPass::HasSubscribed(const TParser& parser)
{
    return parser.IsParsed() != 0;
}

void CScanPass::Start(const std::vector<std::string>& symbols, std::string criteria)
{
    m_criteria = std::move(criteria);
    for (const std::string& symbol : symbols) {
        auto item = std::make_unique<Item>();
        item->symbol = symbol;
        m_items.push_back(std::move(item));
    }
    m_notPassed.clear();
    m_passed.clear();
    m_cancelled = false;
    m_total = int(m_items.size());
    m_done = 0;
    m_position = 0;
    m_peakLive = m_live;
}

void CScanPass::Finish(size_t index, bool passed)
{
    Item& item = *m_items[index];
    auto held = std::find_if(m_passed.begin(), m_passed.end(), [&](const std::string& s) {
        return QString::fromStdString(s).compare(QString::fromStdString(item.symbol), Qt::CaseInsensitive) == 0;
    });
    if (passed && held == m_passed.end())
        m_passed.push_back(item.symbol);
    else if (!passed && held != m_passed.end())
        m_passed.erase(held);
    ++m_position;
    if (item.formula)
        --m_live;
    m_items.erase(m_items.begin() + std::ptrdiff_t(index));
}

bool CScanPass::Step(std::int64_t nowMs, std::int64_t budgetMs)
{
    if (m_cancelled) {
        // Items not yet built never start.
        for (size_t i = m_items.size(); i-- > 0;)
            if (!m_items[i]->formula)
                m_items.erase(m_items.begin() + std::ptrdiff_t(i));
    }
    bool anyValue = false;
    QElapsedTimer slice;
    slice.start();
    for (size_t i = 0; i < m_items.size();) {
        if (slice.elapsed() >= budgetMs)
            break;
        Item& item = *m_items[i];
        if (!item.formula) {
            if (m_live >= kMaxLiveFormulas || m_criteria.empty()) {
                ++i;
                continue;
            }
            ++m_position;
            auto parser = std::make_unique<TParser>(item.symbol, std::string(), m_criteria, 0);
            parser->Parse(1, 0, 0, 0);
            if (parser->GetErrorCount() != 0) {
                ++m_done;
                Finish(i, false);
                continue;
            }
            item.formula = std::move(parser);
            m_peakLive = std::max(m_peakLive, ++m_live);
        }
        TParser& f = *item.formula;
        if (!f.IsWaiting() && f.IsComputed() && f.GetValue() != TParser::kNoValue) {
            ++m_done;
            anyValue = true;
            Finish(i, f.GetValue() == 1.0);
            continue;
        }
        ++i;
    }
    if (!anyValue || m_cancelled) {
        for (size_t i = 0; i < m_items.size();) {
            Item& item = *m_items[i];
            if (item.formula && HasSubscribed(*item.formula) && item.subscribedAt < 0)
                item.subscribedAt = nowMs;
            const bool timedOut = item.subscribedAt >= 0 && nowMs - item.subscribedAt >= kNoDataTimeoutMs;
            if (timedOut || m_cancelled) {
                ++m_done;
                m_notPassed.push_back(item.symbol);
                Finish(i, false);
                continue;
            }
            ++i;
        }
    }
    return !m_items.empty();
}

std::vector<std::string> CScanPass::TakePassed()
{
    if (IsRunning())
        return {};
    return std::exchange(m_passed, {});
}
