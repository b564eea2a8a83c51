#include "framework/idle_processor.h"

#include <algorithm>
#include <chrono>

namespace {
std::vector<CIdleQueue*> g_liveGrids;   // main thread only
CIdleProcessor* g_idleProcessor = nullptr;
}

void RegisterGridCtrl(CIdleQueue* grid, bool add)
{
    if (!grid)
        return;
    if (add) {
        g_liveGrids.push_back(grid);
        return;
    }
    auto it = std::find(g_liveGrids.begin(), g_liveGrids.end(), grid);
    if (it != g_liveGrids.end())
        g_liveGrids.erase(it);
}

const std::vector<CIdleQueue*>& LiveGridList() { return g_liveGrids; }

CIdleProcessor* GetIdleProcessor() { return g_idleProcessor; }
void SetIdleProcessor(CIdleProcessor* processor) { g_idleProcessor = processor; }

CIdleProcessor::CIdleProcessor(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CIdleProcessor::RunPass);
}

CIdleProcessor::~CIdleProcessor()
{
    if (g_idleProcessor == this)
        g_idleProcessor = nullptr;
}

void CIdleProcessor::Start() { m_timer.start(0); }
void CIdleProcessor::Stop() { m_timer.stop(); }

void CIdleProcessor::RunPass()
{
    const bool more = OnIdle();
    m_timer.start(more ? 0 : kPollIntervalMs);
}

std::int64_t CIdleProcessor::Now() const
{
    if (m_ticks)
        return m_ticks();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CIdleProcessor::OnIdle()
{
    if ((m_shuttingDown && m_shuttingDown()) || (m_source && m_source->AreRequestsHeld()))
        return false;

    int remaining = m_source ? m_source->GetPendingRequestCount() : 0;
    for (CIdleQueue* grid : g_liveGrids)
        remaining += grid->GetPendingRequestCount();

    if (remaining > 0) {
        if (m_statusSink)
            m_statusSink(QStringLiteral("Working, %1 Items Remaining").arg(remaining));
        m_busyDisplay = true;
    } else if (m_busyDisplay) {
        if (m_statusSink)
            m_statusSink(QStringLiteral("Ready"));
        m_busyDisplay = false;
    }

    // The queues are asked even when nothing is counted: the manager keeps work that is not
    // "remaining" to the user (a refused subscription waiting to be tried again) and only it
    // knows when that is due.
    const std::int64_t start = Now();
    bool more = false;
    if (m_source)
        more = m_source->ProcessRequestQueue(kSliceMs);

    // Every live grid gets a turn on every pass, however long the manager took: what is left of
    // the slice, and never less than a short turn (a grid's turn always moves at least one
    // request). The grid that opens the round moves on each pass. A grid may be destroyed by
    // work done here, so the list is re-read every step.
    const size_t count = g_liveGrids.size();
    if (m_nextGrid >= count)
        m_nextGrid = 0;
    const size_t first = m_nextGrid;
    for (size_t done = 0; done < count && done < g_liveGrids.size(); ++done) {
        const int left = kSliceMs - int(Now() - start);
        const size_t index = (first + done) % g_liveGrids.size();
        if (g_liveGrids[index]->ProcessRequestQueue(std::max(left, kGridTurnMs)))
            more = true;
    }
    if (!g_liveGrids.empty())
        m_nextGrid = (first + 1) % g_liveGrids.size();
    return more;
}
