/*
 * Implements what every dravix set shares: allocation from the set arena, the re-entrant read
 * lock, sink replacement and the text accessors. The accessors take m_readLock so that title,
 * expression, status and pending flag are read consistently, and they copy through CopyText, which
 * always terminates a usable buffer and returns false when the text was cut short.
 */
#include "platform/dravix/dravix_set.h"

#include <cstring>

#include "platform/dravix/rec_set_sink.h"
#include "platform/dravix/set_arena.h"

ITRecSetSink::~ITRecSetSink() = default;

// The base handlers for snapshot and Level II notices do nothing and return 0, so a sink overrides
// only the notices it takes.
long ITRecSetSink::OnSnapshotFields(SnapshotSet*, int, const unsigned char*) { return 0; }

long ITRecSetSink::OnLevelIIUpdate(LevelIISet*, long, long, long, long) { return 0; }

DravixSet::DravixSet(std::string expression) : m_expression(std::move(expression)) {}

DravixSet::~DravixSet() = default;

void* DravixSet::operator new(std::size_t bytes) { return dravix::detail::SetArena::Allocate(bytes); }

void DravixSet::operator delete(void* block, std::size_t bytes) noexcept
{
    dravix::detail::SetArena::Free(block, bytes);
}

void DravixSet::EnterRead() { m_readLock.lock(); }

void DravixSet::LeaveRead() { m_readLock.unlock(); }

void DravixSet::SetSink(ITRecSetSink* sink)
{
    // The new sink is stored first; the wait then releases m_sinkMutex until m_activeCalls reaches
    // 0, so calls already running on other threads end before this returns.
    std::unique_lock<std::mutex> lock(m_sinkMutex);
    m_sink = sink;
    // A sink that clears itself from inside its own call cannot wait for that call.
    if (m_callingThread != std::this_thread::get_id())
        m_sinkIdle.wait(lock, [this] { return m_activeCalls == 0; });
}

ITRecSetSink* DravixSet::GetSink() const
{
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    return m_sink;
}

namespace {
bool CopyText(const std::string& text, char* buffer, int length)
{
    if (!buffer || length <= 0) return false;
    const size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n == text.size();
}
} // namespace

bool DravixSet::GetTitle(char* buffer, int length) const
{
    std::lock_guard<std::recursive_mutex> lock(m_readLock);
    if (m_title.empty()) {
        if (buffer && length > 0) buffer[0] = '\0';
        return false;
    }
    return CopyText(m_title, buffer, length);
}

bool DravixSet::GetExpr(char* buffer, int length, bool bWithInterval, std::uint32_t* pStatus) const
{
    std::lock_guard<std::recursive_mutex> lock(m_readLock);
    if (pStatus) *pStatus = m_status;
    std::string text = m_resolvedExpr.empty() ? m_expression : m_resolvedExpr;
    if (!bWithInterval && !m_resolvedExpr.empty()) {
        // Record sets keep ",interval" at the end of their resolved expression.
        const auto comma = text.rfind(',');
        // A comma after the last ')' is stripped with what follows: "NYSE:IBM,43200" becomes
        // "NYSE:IBM", while a list expression whose commas all sit inside parentheses stays whole.
        const auto close = text.rfind(')');
        if (comma != std::string::npos && (close == std::string::npos || comma > close)) text.resize(comma);
    }
    return CopyText(text, buffer, length);
}

bool DravixSet::IsRequestPending() const
{
    std::lock_guard<std::recursive_mutex> lock(m_readLock);
    return m_pending;
}
