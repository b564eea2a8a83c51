#include "framework/idle_processor.h"

#include <QElapsedTimer>
#include <algorithm>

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
    if (remaining == 0)
        return false;

    QElapsedTimer clock;
    clock.start();
    bool more = false;
    if (m_source)
        more = m_source->ProcessRequestQueue(kSliceMs);

    // Grids share what is left of the slice; one that does not get a turn now goes first next
    // time. A grid may be destroyed by work done here, so the list is re-read every step.
    const size_t count = g_liveGrids.size();
    if (m_nextGrid >= count)
        m_nextGrid = 0;
    for (size_t done = 0; done < count && done < g_liveGrids.size(); ++done) {
        const int left = kSliceMs - int(clock.elapsed());
        if (left <= 0) {
            more = true;
            break;
        }
        const size_t index = (m_nextGrid + done) % g_liveGrids.size();
        if (g_liveGrids[index]->ProcessRequestQueue(left))
            more = true;
        m_nextGrid = (index + 1) % std::max<size_t>(1, g_liveGrids.size());
    }
    return more;
}
