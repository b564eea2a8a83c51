/*
 * Builds the symbols to scan and runs one pass of the criteria over them in timed slices. A pass
 * holds one item per symbol. Step builds an item's formula when a live slot is free and finishes
 * the item on a value, an unknown symbol, a time-out or a cancel. Finish records the result and
 * leaves a null, which Compact removes. Passed symbols are kept once in any letter case, and
 * TakePassed hands them over only after the last item is gone.
 */
#include "sheets/scanner.h"

#include <QElapsedTimer>
#include <algorithm>
#include <unordered_set>

#include "formula/parser.h"
#include "formula_ui/scan_refresh_rate.h"
#include "sheets/my_lists.h"

std::vector<std::string> BuildScanSymbols(const QStringList& listFiles)
{
    QStringList lines;
    for (const QString& name : listFiles) {
        const QString path = ScanListFilePath(name);
        // A name that resolves to no path is skipped; the lines of every loaded list gather into
        // one list, in file order.
        if (!path.isEmpty())
            LoadMyListFile(path, &lines);
    }
    std::vector<std::string> symbols;
    symbols.reserve(size_t(lines.size()));
    // "=IBM" in one list and "ibm" in another are one symbol too: scanned twice it would be
    // offered twice when it has no data.
    std::unordered_set<std::string> taken;
    // Each line is a copy, so dropping the "=" leaves the list as read. The first spelling met is
    // kept: "=IBM" then "ibm" gives only "IBM".
    for (QString line : lines) {
        if (line.startsWith(QLatin1Char('=')))
            line.remove(0, 1);
        if (!line.isEmpty() && taken.insert(line.toUpper().toStdString()).second)
            symbols.push_back(line.toStdString());
    }
    return symbols;
}

bool ScanIsDue(const CScannerSettings& s, bool requested, bool running, std::int64_t lastStartMs, std::int64_t nowMs)
{
    if (requested)
        return true;
    // A requested pass starts even while one runs, with Start appending to the items still
    // pending. Otherwise the minutes become milliseconds: 5 gives 300000 ms after lastStartMs.
    return s.autoScan && !running && nowMs - lastStartMs >= std::int64_t(ScanRefreshMinutesInRange(s.refreshMinutes)) * 60000;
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
    m_passedKeys.clear();
    m_cancelled = false;
    // The total counts leftover items too, and the peak starts again from the formulas already
    // live.
    m_total = int(m_items.size());
    m_done = 0;
    m_position = 0;
    m_peakLive = m_live;
}

// Each finish moves the progress on by one, and building moved it once before, so n items built
// and finished reach the range of 2n.
void CScanPass::Finish(size_t index, Outcome outcome)
{
    Item& item = *m_items[index];
    ++m_done;
    const bool passed = outcome == Outcome::Passed;
    if (outcome == Outcome::NoAnswer)
        m_notPassed.push_back(item.symbol);
    const std::string key = QString::fromStdString(item.symbol).toUpper().toStdString();
    // A symbol queued twice can finish twice: a pass adds it once, and a later failure or no
    // answer takes it back out of both m_passedKeys and m_passed.
    if (passed && m_passedKeys.insert(key).second) {
        m_passed.push_back(item.symbol);
    } else if (!passed && m_passedKeys.erase(key)) {
        m_passed.erase(std::find_if(m_passed.begin(), m_passed.end(), [&](const std::string& s) {
            return QString::fromStdString(s).toUpper().toStdString() == key;
        }));
    }
    ++m_position;
    // Only a built item held a live slot, so only such an item frees one.
    if (item.formula)
        --m_live;
    // Removed items are dropped together at the end of the tick: one compaction, not one shift
    // of the whole list per item.
    m_items[index].reset();
}

void CScanPass::Compact()
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
}

bool CScanPass::Step(std::int64_t nowMs, std::int64_t budgetMs)
{
    if (m_cancelled) {
        // Items not yet built never start.
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [](const auto& item) { return !item->formula; }),
                      m_items.end());
    }
    bool anyValue = false;
    QElapsedTimer slice;
    slice.start();
    for (size_t i = 0; i < m_items.size();) {
        // The budget is checked before each item, so one item's work can carry a slice past
        // budgetMs.
        if (slice.elapsed() >= budgetMs)
            break;
        Item& item = *m_items[i];
        if (!item.formula) {
            // Formulas are built in list order, so the items that have one come first: the
            // rest wait for a free slot.
            if (m_live >= kMaxLiveFormulas || m_criteria.empty())
                break;
            // Progress moves at build whether or not the formula parses. A parse error finishes
            // the item as Failed before it takes a live slot.
            ++m_position;
            auto parser = std::make_unique<TParser>(item.symbol, std::string(), m_criteria, 0);
            parser->Parse(1, 0, 0, 0);
            if (parser->GetErrorCount() != 0) {
                Finish(i++, Outcome::Failed);
                continue;
            }
            item.formula = std::move(parser);
            m_peakLive = std::max(m_peakLive, ++m_live);
        }
        TParser& f = *item.formula;
        // A symbol the feed answered it does not know has no value to wait for.
        if (f.IsSymbolUnknown()) {
            Finish(i++, Outcome::NoAnswer);
            continue;
        }
        if (!f.IsWaiting() && f.HasValue()) {
            anyValue = true;
            // Only a value of exactly 1.0 passes; any other value fails.
            Finish(i++, f.GetValue() == 1.0 ? Outcome::Passed : Outcome::Failed);
            continue;
        }
        ++i;
    }
    Compact();
    // Time-outs are checked only on ticks where no item gave a value, or after a cancel, which
    // finishes every remaining built item as NoAnswer.
    if (!anyValue || m_cancelled) {
        for (size_t i = 0; i < m_items.size();) {
            Item& item = *m_items[i];
            if (!item.formula && !m_cancelled)
                break;
            // The wait runs from the first tick on which the formula reports it subscribed:
            // subscribed at 10000 ms, it times out at nowMs 40000.
            if (item.formula && HasSubscribed(*item.formula) && item.subscribedAt < 0)
                item.subscribedAt = nowMs;
            const bool timedOut = item.subscribedAt >= 0 && nowMs - item.subscribedAt >= kNoDataTimeoutMs;
            if (timedOut || m_cancelled) {
                Finish(i++, Outcome::NoAnswer);
                continue;
            }
            ++i;
        }
        Compact();
    }
    return !m_items.empty();
}

std::vector<std::string> CScanPass::TakePassed()
{
    // While items remain, results can still change, so nothing is handed over.
    if (IsRunning())
        return {};
    m_passedKeys.clear();
    // The keys are cleared along with the list, so a later pass can pass the same symbols again.
    return std::exchange(m_passed, {});
}
