#pragma once
// TWordLock: a mutex in four bytes, for objects made by the hundred thousand whose lock is
// taken on every pushed update (a formula). std::mutex takes 40 bytes, which pushes the fields
// an update writes onto a second cache line; this one fits beside them. Not re-entrant, no
// try_lock beyond what the standard lock types need; waiters sleep in the kernel (futex through
// std::atomic::wait), so a long hold costs no spinning.
//
// States: 0 free, 1 held, 2 held with possible waiters (only then does unlock wake one).

#include <atomic>
#include <cstdint>

class TWordLock {
public:
    TWordLock() = default;
    TWordLock(const TWordLock&) = delete;
    TWordLock& operator=(const TWordLock&) = delete;

    void lock()
    {
        std::uint32_t state = kFree;
        if (m_state.compare_exchange_strong(state, kHeld, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            return;
        // Held: mark it contended and sleep until it is free, then take it still marked, since
        // another waiter may be asleep behind this one.
        if (state != kContended)
            state = m_state.exchange(kContended, std::memory_order_acquire);
        while (state != kFree) {
            m_state.wait(kContended, std::memory_order_relaxed);
            state = m_state.exchange(kContended, std::memory_order_acquire);
        }
    }
    bool try_lock()
    {
        std::uint32_t state = kFree;
        return m_state.compare_exchange_strong(state, kHeld, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }
    void unlock()
    {
        if (m_state.exchange(kFree, std::memory_order_release) == kContended)
            m_state.notify_one();
    }

private:
    static constexpr std::uint32_t kFree = 0, kHeld = 1, kContended = 2;
    std::atomic<std::uint32_t> m_state{kFree};
};
